// The place and character-set arguments shared by the string operations.
#pragma once

#include <cstdint>

namespace peru {

// A place in one string: character index and byte offset. (-1, -1) is "none"
// as a result and "the end" as an argument. Valid only for the string that
// produced it.
struct SStringPos {
    int32_t nIndex;
    int32_t nOffset;
    bool operator==(const SStringPos&) const = default;
    bool isNone() const { return nIndex < 0; }
};

inline constexpr SStringPos kNoStringPos{-1, -1};

// A zero-terminated set of characters: char is read as Latin-1, char16_t as
// UTF-16 (a surrogate pair is one member), uint32_t as code points. A count of
// -1 is counted on first use and stored back, so a set must not be shared by
// threads before it is counted.
template <class T>
struct TCharSet {
    const T* pChars;
    int32_t nCount;

    TCharSet(const T* chars, int32_t count = -1) : pChars(chars), nCount(count) {}
    int32_t count() {
        if (nCount < 0) {
            nCount = 0;
            if (pChars) {
                while (pChars[nCount] != 0) ++nCount;
            }
        }
        return nCount;
    }
};

}  // namespace peru
