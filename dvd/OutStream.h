// A writable, seekable byte stream of the authoring layer.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace dms {

class IOutStream : public virtual peru::IBase {
public:
    virtual int64_t tell() = 0;
    virtual void seek(int64_t position) = 0;
    virtual int32_t write(const void* data, int32_t count) = 0;
    virtual void close() = 0;
};

}  // namespace dms
