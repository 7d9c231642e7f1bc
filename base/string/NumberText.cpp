/*
 * Turns numbers into String text and text into numbers, with the same result under any process
 * locale. The integer parsers are thin wrappers over readInteger, which walks the text with a
 * CCharCursor, while parseDouble relies on parseDoublePrefix. The parsers that take a whole text
 * run the prefix reader and raise an error when its count differs from the text's length. Output
 * is formatted into a small stack buffer and widened to UTF-16.
 */
#include "base/string/NumberText.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "base/string/CharCursor.h"

namespace peru {

namespace {

locale_t cLocale() {
    // Made once and kept for the life of the process.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Copies at most 63 characters and passes the length along, so wide needs no terminator. A
// negative length, as snprintf returns on failure, skips the loop and gives a string of length 0.
String asciiToString(const char* text, int length) {
    char16_t wide[64];
    int n = 0;
    for (; n < length && n < 63; ++n) wide[n] = static_cast<unsigned char>(text[n]);
    return String(wide, n);
}

[[noreturn]] void throwIntegerError() { throw CParseError(String("Error parsing integer.")); }

[[noreturn]] void throwDoubleError() {
    throw CParseError(
        localize(String("peru.CDouble.parseError"), String("Error parsing floating point value.")));
}

// Letters count up to 35 whatever the base, so the caller must still compare with it: 'f' gives
// 15, a digit in base 16 but the end of the number in base 10.
int digitValue(uint32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A') + 10;
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 10;
    return -1;
}

bool isDecimalDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Reads an optionally signed number from the start of the text. The count
// covers sign and digits. Values outside the signed 32-bit range are errors
// rather than wrapping, so "4294967297" never reads as 1.
int32_t readInteger(const String& text, bool allowSign, int32_t base, int32_t* count) {
    CCharCursor cursor(text.get());
    bool more = cursor.next();
    bool negative = false;
    int32_t signCount = 0;
    if (allowSign && more && (cursor.get() == '-' || cursor.get() == '+')) {
        negative = cursor.get() == '-';
        signCount = 1;
        more = cursor.next();
    }
    // The negative range reaches one further: "-2147483648" is accepted, while "2147483648"
    // exceeds the limit of 2147483647.
    const uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
    uint64_t magnitude = 0;
    int32_t digits = 0;
    for (; more; more = cursor.next()) {
        const int digit = digitValue(cursor.get());
        if (digit < 0 || digit >= base) break;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after each digit, so magnitude is at most 2^31 before the next multiplication
        // and the 64-bit product cannot wrap, however long the text is.
        if (magnitude > limit) throwIntegerError();
        ++digits;
    }
    // Reached with no digits by an empty text, a lone sign or a foreign first character. Since
    // count is written below this, it stays untouched on every error.
    if (digits == 0) throwIntegerError();
    if (count) *count = signCount + digits;
    // Negated in 64 bits because a magnitude of 2^31 does not fit a positive int32_t.
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return static_cast<int32_t>(value);
}

}  // namespace

int printInCLocale(char* buffer, size_t size, const char* format, ...) {
    // uselocale switches the calling thread only, so other threads keep formatting in their own
    // locale; setlocale would change the whole process.
    const locale_t previous = uselocale(cLocale());
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(buffer, size, format, args);
    va_end(args);
    uselocale(previous);
    return written;
}

String intToString(int32_t value) {
    char text[16];
    // The longest result, "-2147483648", takes 11 characters and a terminator.
    const int n = snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return asciiToString(text, n);
}

String doubleToString(double value) {
    char text[32];
    // "%g" keeps six significant digits: 1234567.0 becomes "1.23457e+06".
    const int n = printInCLocale(text, sizeof text, "%g", value);
    return asciiToString(text, n);
}

int32_t parseDigits(const String& text, int32_t* count, int32_t base) {
    return readInteger(text, false, base, count);
}

int32_t parseInt(const String& text, int32_t base) {
    int32_t count = 0;
    const int32_t value = readInteger(text, false, base, &count);
    // Anything left after the digits makes the counts differ: "12 " has count 2 but length 3.
    if (count != text->getLength()) throwIntegerError();
    return value;
}

int32_t parseIntPrefix(const String& text, int32_t* count, int32_t base) {
    return readInteger(text, true, base, count);
}

int32_t parseSignedInt(const String& text, int32_t base) {
    int32_t count = 0;
    const int32_t value = readInteger(text, true, base, &count);
    if (count != text->getLength()) throwIntegerError();
    return value;
}

// length gathers sign, point and exponent, and digits is added once the mantissa is done. For
// "-1.5e+3x" that is 2 for sign and point, 2 digits, then 3 for "e+3", so count is 7.
double parseDoublePrefix(const String& text, int32_t* count) {
    // Collect the well-formed prefix as ASCII and convert only that, so the
    // count is exactly what was converted: "1e" and "1d5" read as "1".
    std::string number;
    int32_t length = 0;
    CCharCursor cursor(text.get());
    bool more = cursor.next();
    if (more && (cursor.get() == '-' || cursor.get() == '+')) {
        number += static_cast<char>(cursor.get());
        ++length;
        more = cursor.next();
    }
    int32_t digits = 0;
    for (; more && isDecimalDigit(cursor.get()); more = cursor.next()) {
        number += static_cast<char>(cursor.get());
        ++digits;
    }
    if (more && cursor.get() == '.') {
        number += '.';
        ++length;
        for (more = cursor.next(); more && isDecimalDigit(cursor.get()); more = cursor.next()) {
            number += static_cast<char>(cursor.get());
            ++digits;
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-." do not.
    if (digits == 0) throwDoubleError();
    length += digits;
    if (more && (cursor.get() == 'e' || cursor.get() == 'E')) {
        // Kept apart from number until a digit follows, so that an unfinished "e+" adds neither
        // text nor length.
        std::string exponent = "e";
        more = cursor.next();
        if (more && (cursor.get() == '-' || cursor.get() == '+')) {
            exponent += static_cast<char>(cursor.get());
            more = cursor.next();
        }
        int32_t exponentDigits = 0;
        for (; more && isDecimalDigit(cursor.get()); more = cursor.next()) {
            exponent += static_cast<char>(cursor.get());
            ++exponentDigits;
        }
        if (exponentDigits > 0) {
            number += exponent;
            length += static_cast<int32_t>(exponent.size());
        }
    }
    // Range is not checked here: "1e999" comes back as infinity, as strtod defines it.
    const double value = strtod_l(number.c_str(), nullptr, cLocale());
    if (count) *count = length;
    return value;
}

double parseDouble(const String& text) {
    int32_t count = 0;
    const double value = parseDoublePrefix(text, &count);
    if (count != text->getLength()) throwDoubleError();
    return value;
}

}  // namespace peru
