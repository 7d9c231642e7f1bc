// A string whose text is a window of another string object's bytes; it keeps
// that object alive, so taking part of a string copies nothing.
#pragma once

#include "base/string/CString.h"

namespace peru {

class CStringSlice : public CString {
public:
    // Never terminated, never owns its bytes.
    CStringSlice(const void* data, int32_t byteSize, int32_t charCount, const ICharEncoding* encoding,
                 const IString* source)
        : CString(data, byteSize, charCount, false, encoding, Borrow), m_source(source) {}

private:
    PC<IBase> m_source;
};

}  // namespace peru
