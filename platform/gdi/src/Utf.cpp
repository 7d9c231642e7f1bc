/*
 * Converts between UTF-16 and UTF-8, putting U+FFFD where input has no valid counterpart instead
 * of failing. toUtf8 lets forEachCodePoint join surrogate pairs, then writes one to four bytes for
 * each code point. toUtf16 takes the length from the lead byte, gathers the continuation bytes and
 * checks the finished value before it writes one or two units.
 */
#include "Utf.h"

#include <cstdint>

namespace gdi::detail {

std::string toUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text.data(), int(text.size()), [&](uint32_t c) {
        // A lone surrogate arrives here as itself, and UTF-8 has no valid form for it.
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    });
    return out;
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        uint32_t c = *p++;
        int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (more < 0) {
            out += u'\uFFFD';
            continue;
        }
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        bool broken = false;
        for (int i = 0; i < more; ++i) {
            // The offending byte is not consumed, so it is read again as a lead byte: E2 41 gives
            // U+FFFD, then "A".
            if (p >= end || (*p & 0xC0) != 0x80) {
                broken = true;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        // Smallest value allowed for each length: C0 80 decodes to 0, below 0x80, so it is
        // rejected as overlong.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (broken || c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\uFFFD';
        } else if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

}  // namespace gdi::detail
