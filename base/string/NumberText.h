// Numbers to text and text to numbers. Every function here works in the "C"
// conventions whatever the process's LC_NUMERIC says, so that numbers written
// to and read from files and XML round-trip on every machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/string/String.h"

namespace peru {

// UTF-16 text of "%d" and "%g".
String intToString(int32_t value);
String doubleToString(double value);

// The value of the digits at the start of the text; a digit is 0-9, A-Z or
// a-z with a value below the base. The digit count goes through count.
// Raises CParseError "Error parsing integer." when there is no digit or the
// value does not fit a signed 32-bit integer.
int32_t parseDigits(const String& text, int32_t* count, int32_t base = 10);
// A text of digits only: no sign, no spaces.
int32_t parseInt(const String& text, int32_t base = 10);
// An optional "+" or "-" and digits at the start of the text; the count
// includes the sign.
int32_t parseIntPrefix(const String& text, int32_t* count, int32_t base = 10);
// A text of an optional sign and digits only.
int32_t parseSignedInt(const String& text, int32_t base = 10);

// The decimal number at the start of the text: an optional sign, digits with
// an optional "." (at least one digit), and an exponent only when it is
// complete ("e" or "E", an optional sign, at least one digit). The count
// receives the characters converted. Raises CParseError with the localized
// "Error parsing floating point value." when the text starts with no such
// number (leading spaces included).
double parseDoublePrefix(const String& text, int32_t* count);
// A text that is one such number and nothing else.
double parseDouble(const String& text);

// snprintf in the "C" locale, leaving the thread's locale as it was.
int printInCLocale(char* buffer, size_t size, const char* format, ...);

}  // namespace peru
