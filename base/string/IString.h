// The immutable string interface behind every String handle.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace peru {

// A place in one string: character index and byte offset. (-1, -1) is "none"
// as a result and "the end" as an argument.
struct SStringPos {
    int32_t nIndex;
    int32_t nOffset;
    bool operator==(const SStringPos&) const = default;
};

class IString : public virtual IBase {
public:
    virtual bool isNull() const = 0;
    virtual uint32_t getEncodingId() const = 0;
    virtual bool hasEncoding(uint32_t id) const = 0;
    virtual int32_t getLength() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool isTerminated() const = 0;
    virtual const void* getData() const = 0;
    virtual int32_t getByteSize() const = 0;
};

}  // namespace peru
