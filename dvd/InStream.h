// A readable byte stream of the authoring layer.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace dms {

class IInStream : public virtual peru::IBase {
public:
    virtual void open() = 0;
    virtual void close() = 0;
    // Fewer bytes than asked only at the end of the input.
    virtual int32_t read(void* data, int32_t count) = 0;
    // Exactly count bytes or an error (code 1).
    virtual int32_t readFully(void* data, int32_t count) = 0;
    virtual double getProgress() = 0;
};

}  // namespace dms
