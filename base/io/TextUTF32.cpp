#include "base/io/TextUTF32.h"

#include "base/string/UTF8.h"

#include <cwctype>

namespace peru::io {

int utf8SequenceLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool decodeUTF8Sequence(const unsigned char* bytes, int n, char32_t& cp) {
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (n < 2 || n > 4 || utf8SequenceLength(bytes[0]) != n) return false;
    char32_t value = bytes[0] & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return false;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    if (value < kMin[n] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    cp = value;
    return true;
}

Text utf8ToText(std::string_view utf8) {
    Text out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t size = utf8.size();
    for (size_t i = 0; i < size;) {
        unsigned char c = p[i];
        int n = utf8SequenceLength(c);
        char32_t cp;
        if (c < 0x80) {
            out.push_back(c);
            ++i;
        } else if (n && i + n <= size && decodeUTF8Sequence(p + i, n, cp)) {
            out.push_back(cp);
            i += n;
        } else {
            // Not UTF-8: read the byte as Latin-1 rather than lose it.
            out.push_back(c);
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
    if (c < 0x100 || c > 0x10FFFF) return c;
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
