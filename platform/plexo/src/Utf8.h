// Reading UTF-8 one code point at a time, broken sequences as U+FFFD; shared by the UTF-16
// conversion of strings and the XML dump.
#pragma once

#include <cstddef>

namespace plexo {

// The code point at s[i]; i moves past it. A lead byte without its continuation bytes (or
// a stray byte) takes one byte; a whole sequence that is overlong, a surrogate or beyond
// U+10FFFF is taken whole. Both give U+FFFD.
inline char32_t nextCodePoint(const unsigned char* s, size_t n, size_t& i) {
    unsigned char b = s[i];
    auto cont = [&](size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    char32_t cp = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
        cp = b;
    } else if ((b & 0xE0) == 0xC0 && cont(1)) {
        cp = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
        len = 2;
        if (cp < 0x80)
            cp = 0xFFFD;
    } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        cp = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
        len = 3;
        if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
    } else if ((b & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
        cp = ((b & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
        len = 4;
        if (cp < 0x10000 || cp > 0x10FFFF)
            cp = 0xFFFD;
    }
    i += len;
    return cp;
}

} // namespace plexo
