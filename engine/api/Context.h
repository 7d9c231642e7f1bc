// The engine context the application hands to long jobs and the progress
// sink of a running job.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

namespace reelforge {

class IProgress : public virtual peru::IBase {
public:
    virtual int setProgress(double fraction) = 0;
    virtual bool isAborted() = 0;
    virtual int setEndTime(double engineSeconds) = 0;
    virtual int reportValue(int32_t value) = 0;
    // Pointer-sized: the disc encoder passes the addresses of three texts.
    virtual int reportValues(intptr_t value0, intptr_t value1, intptr_t value2) = 0;
    virtual int reportImage(const void* firstRow, int32_t rowStep, int32_t rows) = 0;
};

class IReelforgeContext : public virtual peru::IBase {
public:
    virtual int32_t getType() const = 0;
    virtual int32_t getSizeLimitX() const = 0;
    virtual int32_t getSizeLimitY() const = 0;
    virtual void setSizeLimitX(int32_t limit) = 0;
    virtual void setSizeLimitY(int32_t limit) = 0;
    virtual double getValue() const = 0;
    virtual void setValue(double value) = 0;
};

}  // namespace reelforge
