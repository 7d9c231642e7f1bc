// Number text: decimal output and the strict integer and double parsers.
#include <gtest/gtest.h>

#include "base/tests/SystemTestHelpers.h"

#include <locale.h>
#include <stdlib.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "base/object/Error.h"
#include "base/string/EncodingIds.h"
#include "base/string/NumberText.h"
#include "base/string/StringFormat.h"

using namespace peru;

namespace {

// Takes raw UTF-8 bytes, so a test case can hold characters outside ASCII, such as "\xC3\xA9".
String utf8(const std::string& text) { return String::fromUTF8(text); }

// The parse error's text, or nothing when the call succeeded.
template <class F>
std::optional<std::string> parseErrorOf(F&& call) {
    // Only CParseError is turned into text. Another exception type passes through and fails the
    // running test, so each check pins the kind of error as well as its wording.
    try {
        call();
    } catch (const CParseError& e) {
        return toStdString(e.getText());
    }
    return std::nullopt;
}

// Compared whole with the thrown text, so a change of wording in the parsers has to be made here
// too. All the integer parsers share the one message.
constexpr const char* kIntegerError = "Error parsing integer.";
constexpr const char* kDoubleError = "Error parsing floating point value.";

}  // namespace

TEST(NumberText, IntToStringWritesDecimalUTF16) {
    // The minimum is the hard case: its magnitude, 2147483648, does not fit in int32_t, so
    // negating the value before writing its digits would overflow.
    for (int32_t value : {0, 7, -1, 8080, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        String text = intToString(value);
        EXPECT_EQ(text->getEncodingId(), kEncodingUTF16);
        EXPECT_EQ(toStdString(text), std::to_string(value));
    }
}

TEST(NumberText, DoubleToStringWritesLikePercentG) {
    // With %g's six significant digits, 100000.0 stays "100000", 1234567.0 becomes "1.23457e+06"
    // and 999999.5 rounds up to "1e+06". The smallest denormal, negative zero, the infinities and
    // NaN cover the special forms.
    const double values[] = {0.0,     -0.0,    1.5,     -2000.0, 0.1,      1e-5,    123456789.0, 1234567.0,
                             1e300,   DBL_MAX, DBL_MIN, 5e-324,  1.0 / 3, 100000.0, 999999.5,
                             HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (double value : values) {
        char expected[64];
        // The C library gives the expected text, so the spelling of infinity and NaN follows the
        // platform instead of being fixed here.
        std::snprintf(expected, sizeof expected, "%g", value);
        String text = doubleToString(value);
        EXPECT_EQ(text->getEncodingId(), kEncodingUTF16);
        EXPECT_EQ(toStdString(text), expected) << value;
    }
}

TEST(NumberText, IntegerParsers) {
    // One row drives both parsers. An empty optional means that the parser must throw for this
    // text, not that the result goes unchecked.
    struct Case {
        const char* text;
        int32_t base;
        std::optional<int32_t> unsignedValue;  // parseInt
        std::optional<int32_t> signedValue;    // parseSignedInt
    };
    const std::nullopt_t fails = std::nullopt;
    // The unsigned parser refuses a plus as well as a minus. Base 0 is an error, not a request to
    // detect the base as in strtol. "zz" in base 36 is 35 * 36 + 35 = 1295. Hexadecimal 80000000
    // is 2^31, one past the maximum, yet it fits once a minus stands before it.
    const Case cases[] = {
        {"8080", 10, 8080, 8080},
        {"0", 10, 0, 0},
        {"007", 10, 7, 7},
        {"+1", 10, fails, 1},
        {"+7", 10, fails, 7},
        {"-42", 10, fails, -42},
        {" 1", 10, fails, fails},
        {"1 ", 10, fails, fails},
        {"", 10, fails, fails},
        {"-", 10, fails, fails},
        {"+", 10, fails, fails},
        {"--1", 10, fails, fails},
        {"12x", 10, fails, fails},
        {"FF", 10, fails, fails},
        {"ff", 16, 255, 255},
        {"FF", 16, 255, 255},
        {"-ff", 16, fails, -255},
        {"zz", 36, 1295, 1295},
        {"101", 2, 5, 5},
        {"102", 2, fails, fails},
        {"7", 0, fails, fails},
        {"\xEF\xBC\x91", 10, fails, fails},  // a fullwidth digit is not a digit
        // Limits of the signed 32-bit range.
        {"2147483647", 10, 2147483647, 2147483647},
        {"2147483648", 10, fails, fails},
        {"-2147483648", 10, fails, std::numeric_limits<int32_t>::min()},
        {"-2147483649", 10, fails, fails},
        {"7fffffff", 16, 0x7fffffff, 0x7fffffff},
        {"80000000", 16, fails, fails},
        {"-80000000", 16, fails, std::numeric_limits<int32_t>::min()},
        // Values past 32 bits are errors, never wrapped.
        {"4294967297", 10, fails, fails},
        {"99999999999999999999999", 10, fails, fails},
        {"100000000000000000000000000000000", 2, fails, fails},
    };
    for (const Case& c : cases) {
        // Each row runs through the same few checks, so the trace is what tells which row failed.
        SCOPED_TRACE(std::string("'") + c.text + "' base " + std::to_string(c.base));
        const String text = utf8(c.text);
        if (c.unsignedValue) {
            EXPECT_EQ(parseInt(text, c.base), *c.unsignedValue);
        } else {
            // An empty optional never equals a string, so a call that wrongly succeeds fails here
            // too.
            EXPECT_EQ(parseErrorOf([&] { parseInt(text, c.base); }), kIntegerError);
        }
        if (c.signedValue) {
            EXPECT_EQ(parseSignedInt(text, c.base), *c.signedValue);
        } else {
            EXPECT_EQ(parseErrorOf([&] { parseSignedInt(text, c.base); }), kIntegerError);
        }
    }
}

TEST(NumberText, IntegerPrefixesReportTheirCount) {
    // The count is the number of characters used up, sign included: "-42 apples" gives -42 and 3.
    // Reading stops at the first character that is no digit in the base, so "12ab" yields 12 in
    // base 10 but all four characters in base 16.
    struct Case {
        const char* text;
        int32_t base;
        bool withSign;  // parseIntPrefix, else parseDigits
        int32_t value;
        int32_t count;
    };
    const Case cases[] = {
        {"12ab", 10, false, 12, 2},
        {"12ab", 16, false, 0x12ab, 4},
        {"0x10", 10, false, 0, 1},
        {"42 apples", 10, false, 42, 2},
        {"-42 apples", 10, true, -42, 3},
        {"+7;", 10, true, 7, 2},
        {"99\xC3\xA9", 10, true, 99, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -1, so a parser that forgets to store the count is caught.
        int32_t count = -1;
        const String text = utf8(c.text);
        EXPECT_EQ(c.withSign ? parseIntPrefix(text, &count, c.base) : parseDigits(text, &count, c.base), c.value);
        EXPECT_EQ(count, c.count);
        // The count is optional.
        EXPECT_EQ(c.withSign ? parseIntPrefix(text, nullptr, c.base) : parseDigits(text, nullptr, c.base), c.value);
    }
    // A prefix parse still needs a digit at once, or right after the sign where one is allowed: "-
    // 1" fails because of the space. A null string is reported as a parse error as well. The value
    // 99 stays in place through all four failures.
    int32_t count = 99;
    EXPECT_EQ(parseErrorOf([&] { parseDigits(utf8("-1"), &count, 10); }), kIntegerError);
    EXPECT_EQ(parseErrorOf([&] { parseIntPrefix(utf8("- 1"), &count, 10); }), kIntegerError);
    EXPECT_EQ(parseErrorOf([&] { parseIntPrefix(String(null), &count, 10); }), kIntegerError);
    // A wrap-around such as 2^32 + 1 reading as 1 must not happen.
    EXPECT_EQ(parseErrorOf([&] { parseDigits(utf8("4294967297;"), &count, 10); }), kIntegerError);
    EXPECT_EQ(count, 99) << "a failure stores no count";
}

TEST(NumberText, DoubleParsing) {
    // The whole parse must use up the entire text, while the prefix parse may stop early. "1.5.2"
    // therefore fails as a whole but gives 1.5 and a count of 3 as a prefix.
    struct Case {
        const char* text;
        std::optional<double> whole;  // parseDouble
        double prefixValue;           // parseDoublePrefix, when it succeeds
        int32_t prefixCount;          // -1: the prefix parse fails too
    };
    const std::nullopt_t fails = std::nullopt;
    // The grammar is narrower than strtod's: no leading white space, no "inf" or "nan", and "0x10"
    // is just a zero followed by other text. One digit on either side of the point is enough, so
    // ".5" and "5." pass while "." fails. An exponent without digits is left unread: "1e+" gives
    // 1.0 and a count of 1.
    const Case cases[] = {
        {"1.5", 1.5, 1.5, 3},
        {"-2e3", -2000.0, -2000.0, 4},
        {".5", 0.5, 0.5, 2},
        {"5.", 5.0, 5.0, 2},
        {"+.5", 0.5, 0.5, 3},
        {"-0", -0.0, -0.0, 2},
        {"1E+2", 100.0, 100.0, 4},
        {"2.5e-3", 0.0025, 0.0025, 6},
        {"0.1", 0.1, 0.1, 3},
        {"123456789012345678901234567890", 123456789012345678901234567890.0, 123456789012345678901234567890.0, 30},
        {" 1", fails, 0, -1},
        {"\t1", fails, 0, -1},
        {"1 ", fails, 1.0, 1},
        {"abc", fails, 0, -1},
        {"", fails, 0, -1},
        {".", fails, 0, -1},
        {"-", fails, 0, -1},
        {"+.e5", fails, 0, -1},
        {"e5", fails, 0, -1},
        {"inf", fails, 0, -1},
        {"nan", fails, 0, -1},
        {"0x10", fails, 0.0, 1},
        {"1.5.2", fails, 1.5, 3},
        {"1,5", fails, 1.0, 1},
        {"7\xC3\xA9", fails, 7.0, 1},
        // Only a complete exponent is read.
        {"1e", fails, 1.0, 1},
        {"1e+", fails, 1.0, 1},
        {"1E-x", fails, 1.0, 1},
        {"1d5", fails, 1.0, 1},
        {"1e5x", fails, 1e5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        const String text = utf8(c.text);
        if (c.whole) {
            const double value = parseDouble(text);
            // The comparison is exact on purpose: the parser must arrive at the same double as the
            // compiler does for the literal, 0.1 included.
            EXPECT_EQ(value, *c.whole);
            // -0.0 compares equal to 0.0, so only the sign bit shows whether "-0" kept its minus.
            EXPECT_EQ(std::signbit(value), std::signbit(*c.whole));
        } else {
            EXPECT_EQ(parseErrorOf([&] { parseDouble(text); }), kDoubleError);
        }
        // The table never uses -7 as a count, so finding it afterwards proves that a failed parse
        // left the variable alone.
        int32_t count = -7;
        if (c.prefixCount >= 0) {
            EXPECT_EQ(parseDoublePrefix(text, &count), c.prefixValue);
            EXPECT_EQ(count, c.prefixCount);
            EXPECT_EQ(parseDoublePrefix(text, nullptr), c.prefixValue);
        } else {
            EXPECT_EQ(parseErrorOf([&] { parseDoublePrefix(text, &count); }), kDoubleError);
            EXPECT_EQ(count, -7);
        }
    }
    // Unlike the integer parsers, this one does not treat an out-of-range magnitude as an error:
    // too large becomes infinity, too small becomes zero.
    EXPECT_EQ(parseDouble(utf8("1e999")), HUGE_VAL);
    EXPECT_EQ(parseDouble(utf8("1e-999")), 0.0);
    EXPECT_EQ(parseDouble(String(u"2.25")), 2.25);
    EXPECT_EQ(parseErrorOf([&] { parseDouble(String(null)); }), kDoubleError);
}

TEST(NumberText, NumbersIgnoreTheNumericLocale) {
    peru_test::CCommaLocale locale;
    // The locale depends on the machine, so its absence skips the test instead of failing it.
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma could be set up";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // Without this check the rest could pass under a locale with a decimal point and prove
    // nothing.
    ASSERT_STREQ(probe, "1,5") << "the C library must now write a decimal comma";

    EXPECT_EQ(parseDouble(utf8("1.5")), 1.5);
    EXPECT_EQ(parseDouble(utf8("-2.5e-1")), -0.25);
    // The comma stays an ordinary character even when it is the locale's decimal sign, so "1,5"
    // gives the same results as in the table of DoubleParsing.
    EXPECT_EQ(parseErrorOf([] { parseDouble(utf8("1,5")); }), kDoubleError);
    int32_t count = 0;
    EXPECT_EQ(parseDoublePrefix(utf8("1,5"), &count), 1.0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(toStdString(doubleToString(1.5)), "1.5");
    // The formatter has to ignore the locale in each of its floating point styles. Arguments are
    // used in the order they are pushed: 1.5 for %.2f, 0.25 for %g and 3.0 for %e.
    CStringFormat format(String("%.2f|%g|%e"));
    format.pushDouble(1.5);
    format.pushDouble(0.25);
    format.pushDouble(3.0);
    EXPECT_EQ(toStdString(format.str()), "1.50|0.25|3.000000e+00");
}
