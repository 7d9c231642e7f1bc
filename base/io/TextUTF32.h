// UTF-32 working text for the io module: the URI scans and path conversions
// run on code points and convert to and from String only at their edges.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/string/String.h"

namespace peru::io {

using Text = std::u32string;
using OptText = std::optional<std::u32string>;

// Decodes the UTF-8 character at bytes (size bytes available) into cp; its
// length, or 0 when it is not a valid, shortest-form scalar value.
int decodeUTF8Char(const unsigned char* bytes, size_t size, char32_t& cp);

Text utf8ToText(std::string_view utf8);
std::string textToUTF8(const Text& text);

// A null String gives no value.
OptText toText(const String& s);
Text toTextOrEmpty(const String& s);
// No value gives the null String.
String toString(const OptText& t);
String toString(const Text& t);

// Simple case folding for comparisons that ignore case.
char32_t foldCase(char32_t c);
bool equalsIgnoreCase(const Text& a, const Text& b);

}  // namespace peru::io
