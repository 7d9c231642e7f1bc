/*
 * Every constructor passes its arguments on to CString, and all but the Latin-1 one name the
 * encoding object to use. A negative byte size is also turned into a flag of its own. The null
 * strings are the same classes built over a one-element array holding just the terminator.
 */
#include "base/string/StringClasses.h"

namespace peru {

CLatin1String::CLatin1String(const char* text, int32_t length, EStorage storage)
    : CString(text, length, storage) {}

CWCharString::CWCharString(const char16_t* text, int32_t byteSize, int32_t charCount, EStorage storage)
    : CString(text, byteSize, charCount, byteSize < 0, getUTF16CharEncoding(), storage) {}
CWCharString::CWCharString(const IString* source) : CString(source, getUTF16CharEncoding()) {}

CCPString::CCPString(const char* text, int32_t byteSize, int32_t charCount, EStorage storage)
    : CString(text, byteSize, charCount, byteSize < 0, getCPCharEncoding(), storage) {}
CCPString::CCPString(const IString* source) : CString(source, getCPCharEncoding()) {}

CUTF8String::CUTF8String(const char* text, int32_t byteSize, int32_t charCount, EStorage storage)
    : CString(text, byteSize, charCount, byteSize < 0, getUTF8CharEncoding(), storage) {}
CUTF8String::CUTF8String(const IString* source) : CString(source, getUTF8CharEncoding()) {}

// The length is scaled from code points to bytes, so 3 becomes 12 bytes with a count of 3. A
// negative length must be caught first, or -1 would turn into -4.
CUTF32String::CUTF32String(const uint32_t* text, int32_t length, EStorage storage)
    : CString(text, length < 0 ? -1 : 4 * length, length, length < 0, getUTF32CharEncoding(), storage) {}

namespace {
// The single 0 is the terminator, which a length of -1 needs in order to stop at once.
template <class C>
constexpr C kEmptyText[1] = {0};
}  // namespace

template <>
TNullString<char, CLatin1String>::TNullString() : CLatin1String(kEmptyText<char>, -1, Copy) {}
template <>
TNullString<char16_t, CWCharString>::TNullString() : CWCharString(kEmptyText<char16_t>, -1, -1, Copy) {}
template <>
TNullString<unsigned char, CCPString>::TNullString() : CCPString(kEmptyText<char>, -1, -1, Copy) {}
template <>
TNullString<unsigned char, CUTF8String>::TNullString() : CUTF8String(kEmptyText<char>, -1, -1, Copy) {}
template <>
TNullString<uint32_t, CUTF32String>::TNullString() : CUTF32String(kEmptyText<uint32_t>, -1, Copy) {}

}  // namespace peru
