// The buffer of a new string while its text is written: freed again if
// anything fails before a string object adopts it.
#pragma once

#include <cstdint>

#include "base/string/CString.h"

namespace peru {

struct SBuffer {
    unsigned char* p;
    explicit SBuffer(int32_t bytes)
        : p(static_cast<unsigned char*>(allocateStringBuffer(static_cast<size_t>(bytes)))) {}
    SBuffer(const SBuffer&) = delete;
    SBuffer& operator=(const SBuffer&) = delete;
    ~SBuffer() {
        if (p) freeStringBuffer(p);
    }
    unsigned char* release() {
        unsigned char* out = p;
        p = nullptr;
        return out;
    }
};

// A new string that takes over a finished, terminated buffer.
inline P<IString> adoptText(SBuffer& buffer, int32_t byteSize, int32_t charCount, const ICharEncoding* encoding) {
    P<CString> result = newCString(buffer.p, byteSize, charCount, true, encoding, CString::Adopt);
    buffer.release();
    return result;
}

}  // namespace peru
