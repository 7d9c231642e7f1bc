// The concrete string classes: one per encoding, each reading its
// constructor arguments in the units natural to its kind of text, and the
// null strings made from them.
#pragma once

#include <cstdint>

#include "base/string/CString.h"

namespace peru {

class CLatin1String : public CString {
public:
    // length -1: up to the terminator (and then terminated).
    CLatin1String(const char* text, int32_t length, EStorage storage);
};

// UTF-16 text in char16_t units.
class CWCharString : public CString {
public:
    // byteSize -1: up to the terminator; charCount -1: counted.
    CWCharString(const char16_t* text, int32_t byteSize, int32_t charCount, EStorage storage);
    explicit CWCharString(const IString* source);
};

// Text in the multibyte encoding of the process's LC_CTYPE.
class CCPString : public CString {
public:
    CCPString(const char* text, int32_t byteSize, int32_t charCount, EStorage storage);
    explicit CCPString(const IString* source);
};

class CUTF8String : public CString {
public:
    CUTF8String(const char* text, int32_t byteSize, int32_t charCount, EStorage storage);
    explicit CUTF8String(const IString* source);
};

class CUTF32String : public CString {
public:
    // length in code points; -1: up to the 0 value.
    CUTF32String(const uint32_t* text, int32_t length, EStorage storage);
};

// A shared null string: an owned, terminated empty text of Base's encoding;
// the only strings whose isNull answers true.
template <class C, class Base>
class TNullString : public Base {
public:
    TNullString();
    bool isNull() const override { return true; }
};

template <>
TNullString<char, CLatin1String>::TNullString();
template <>
TNullString<char16_t, CWCharString>::TNullString();
template <>
TNullString<unsigned char, CCPString>::TNullString();
template <>
TNullString<unsigned char, CUTF8String>::TNullString();
template <>
TNullString<uint32_t, CUTF32String>::TNullString();

}  // namespace peru
