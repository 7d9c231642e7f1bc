// UTF-8 and UTF-16 for face names: fontconfig speaks one, callers the other.
#pragma once

#include <string>

namespace gdi::detail {

std::string toUtf8(const std::u16string& text);
std::u16string toUtf16(const std::string& text);  // broken sequences become U+FFFD

// Calls f with each code point of count UTF-16 units; a lone surrogate stands for itself.
template <class F>
void forEachCodePoint(const char16_t* text, int count, F f) {
    for (int i = 0; i < count;) {
        uint32_t unit = text[i++];
        if (unit >= 0xD800 && unit < 0xDC00 && i < count && text[i] >= 0xDC00 && text[i] < 0xE000)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (uint32_t(text[i++]) - 0xDC00);
        f(unit);
    }
}

}  // namespace gdi::detail
