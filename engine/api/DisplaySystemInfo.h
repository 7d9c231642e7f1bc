// Frame size, frame rate and aspects of a DVD display system.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

namespace reelforge {

// Read-only view of one display system. Frame rate and pixel aspect come as an integer ratio and
// as a double, so callers can keep exact a rate such as 30000/1001, which a double only
// approximates.
class IDisplaySystemInfo : public virtual peru::IBase {
public:
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getFrameRateNumerator() const = 0;
    virtual int32_t getFrameRateDenominator() const = 0;
    virtual double getFrameRate() const = 0;
    virtual int32_t getPixelAspectNumerator() const = 0;
    virtual int32_t getPixelAspectDenominator() const = 0;
    virtual double getPixelAspect() const = 0;
    virtual int32_t getDisplayAspectX() const = 0;
    virtual int32_t getDisplayAspectY() const = 0;
    virtual double getDisplayAspect() const = 0;
};

}  // namespace reelforge
