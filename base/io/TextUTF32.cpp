/*
 * Converts between UTF-8 strings and UTF-32 text and compares such text without regard to case.
 * Decoding takes one character at a time through decodeUTF8Char and falls back to single bytes, so
 * no input is refused. The String wrappers keep null apart from empty through OptText, except
 * toTextOrEmpty, which merges them.
 */
#include "base/io/TextUTF32.h"

#include "base/string/UTF8.h"

#include <algorithm>
#include <cwctype>

namespace peru::io {

int decodeUTF8Char(const unsigned char* bytes, size_t size, char32_t& cp) {
    uint32_t value = 0;
    // Four bytes are the longest UTF-8 form, and the cap also keeps a large size within int.
    const int end = utf8Decode(&value, bytes, static_cast<int>(std::min<size_t>(size, 4)), 0);
    // A lone surrogate is no character of UTF-32 text.
    if (end <= 0 || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    cp = value;
    return end;
}

Text utf8ToText(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t size = utf8.size();
    for (size_t i = 0; i < size;) {
        char32_t cp;
        if (int n = decodeUTF8Char(p + i, size - i, cp)) {
            out.push_back(cp);
            i += static_cast<size_t>(n);
        } else {
            // Not UTF-8: read the byte as Latin-1 rather than lose it.
            out.push_back(p[i]);
            ++i;
        }
    }
    return out;
}

std::string textToUTF8(const Text& text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) appendUTF8(out, c);
    return out;
}

OptText toText(const String& s) {
    if (s->isNull()) return std::nullopt;
    return utf8ToText(toStdString(s));
}

Text toTextOrEmpty(const String& s) { return s->isNull() ? Text() : utf8ToText(toStdString(s)); }

String toString(const OptText& t) { return t ? toString(*t) : String(null); }

String toString(const Text& t) { return String::fromUTF8(textToUTF8(t)); }

char32_t foldCase(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // Latin-1 letters do not depend on the locale.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    // What is left of Latin-1 stays as it is, such as the multiplication sign 0xD7, which sits
    // among the capital letters.
    if (c < 0x100 || c > 0x10FFFF) return c;
    // From here on the result depends on the C locale in force.
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(c)));
}

bool equalsIgnoreCase(const Text& a, const Text& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && foldCase(a[i]) != foldCase(b[i])) return false;
    }
    return true;
}

}  // namespace peru::io
