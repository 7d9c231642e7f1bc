// The one-argument-at-a-time printf formatter.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/object/Error.h"
#include "base/string/StringFormat.h"

using namespace peru;

namespace {

// Feeds CStringFormat a format string and then one argument per push, and compares the text it
// builds or the error it throws. An Arg carries a value together with the kind that selects the
// push method, so tables of formats and argument lists can go through the same helpers. Expected
// results are either written out or taken from the C library's snprintf through cFormat. Pushes
// follow the order of the format, and a '*' width or precision takes a push of its own before the
// value. A malformed field shows up in the constructor if it comes first, otherwise in the push
// that completes the field before it.
struct Arg {
    // Decides which of the value members below is read; the others keep their defaults.
    enum EKind { Int, Double, Char, Text } kind = Int;
    // Holds unsigned values as well, as the same 64 bits; isSigned tells how they are to be read.
    int64_t i = 0;
    bool isSigned = true;
    double d = 0;
    uint32_t c = 0;
    String s;
};
Arg I(int64_t value) {
    Arg arg;
    arg.i = value;
    return arg;
}
// The largest unsigned value is stored as -1 here, and the cleared flag makes the formatter read
// it as 18446744073709551615 again.
Arg U(uint64_t value) {
    Arg arg;
    arg.i = static_cast<int64_t>(value);
    arg.isSigned = false;
    return arg;
}
Arg D(double value) {
    Arg arg;
    arg.kind = Arg::Double;
    arg.d = value;
    return arg;
}
// Takes a whole code point and not a char, so characters outside ASCII and values past the Unicode
// range can be pushed.
Arg C(uint32_t codePoint) {
    Arg arg;
    arg.kind = Arg::Char;
    arg.c = codePoint;
    return arg;
}
Arg S(const String& text) {
    Arg arg;
    arg.kind = Arg::Text;
    arg.s = text;
    return arg;
}

// The kind of the argument alone picks the call, whatever the field asks for. That is how the
// error tests bring a mismatched argument to the formatter.
void push(CStringFormat& format, const Arg& arg) {
    switch (arg.kind) {
    case Arg::Int: format.pushInt(arg.i, arg.isSigned); break;
    case Arg::Double: format.pushDouble(arg.d); break;
    case Arg::Char: format.pushChar(arg.c); break;
    case Arg::Text: format.pushString(arg.s); break;
    }
}

// Errors from the constructor, a push or str() pass through to the caller. Too few arguments
// therefore end in an exception and not in a partial text.
std::u16string run(const String& formatText, const std::vector<Arg>& args) {
    CStringFormat format(formatText);
    for (const Arg& arg : args) push(format, arg);
    return toU16String(format.str());
}

// Going through unsigned char keeps a negative char from being sign-extended: byte E9 becomes
// 0x00E9 and not 0xFFE9. The explicit length lets a NUL inside the text survive.
std::u16string widen(const char* text, int length) {
    std::u16string wide;
    for (int i = 0; i < length; ++i) wide += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    return wide;
}

template <class T>
std::u16string cFormat(const std::string& format, T value) {
    // The first call only measures. Its count leaves out the terminator, so the buffer below gets
    // one byte more. The format must name the length modifier that fits T, since snprintf cannot
    // check it.
    const int n = std::snprintf(nullptr, 0, format.c_str(), value);
    std::string buffer(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), format.c_str(), value);
    // The length comes from n because "%c" with 0 puts a NUL in the middle of the result.
    return widen(buffer.data(), n);
}

// Both sides of a comparison are converted the same way, so a failure prints readable text.
std::string printable(const std::u16string& text) { return toStdString(String(text.data(), int32_t(text.size()))); }

}  // namespace

TEST(StringFormat, Fields) {
    struct Case {
        String format;
        // In push order; a '*' takes its width or precision from the list before the value itself.
        std::vector<Arg> args;
        // Width and precision count characters and not UTF-16 units: "%3.1s" of U+1F600 U+1F601
        // keeps the first, which takes two units, and pads it with two spaces.
        std::u16string expected;
    };
    // As a double this value rounds up to the next power of two, which is why "%.0f" below prints
    // 18446744073709551616.
    const uint64_t allOnes = std::numeric_limits<uint64_t>::max();
    // Several rows differ from C and must stay so. The sign comes from the push and not from the
    // conversion, so "%u" of a signed -5 prints "-5". Length modifiers are read but cut nothing:
    // "%hhd" of 300 prints 300. The zero flag fills the width even with a precision and also pads
    // strings. A negative '*' width pads nothing instead of turning to left alignment, and a
    // negative '*' precision acts like 0. Integers are accepted by floating-point fields.
    const Case cases[] = {
        // Literal text and "%%".
        {"plain text", {}, u"plain text"},
        {"", {}, u""},
        {String(null), {}, u""},
        {"100%%", {}, u"100%"},
        {"%%d%%", {}, u"%d%"},
        {"a%sb%dc", {S("x"), I(1)}, u"axb1c"},
        {"%s%08X%s", {S("/tmp/f"), U(0xDEADBEEF), S(".tmp")}, u"/tmp/fDEADBEEF.tmp"},
        {"%s%08X%s/", {S("/tmp/d"), U(255), S("")}, u"/tmp/d000000FF/"},
        {"shell error %d", {I(-3)}, u"shell error -3"},
        // Strings.
        {"%s", {S("ab")}, u"ab"},
        {"%5s", {S("ab")}, u"   ab"},
        {"%-5s", {S("ab")}, u"ab   "},
        {"%.1s", {S("abc")}, u"a"},
        {"%5.1s", {S("abc")}, u"    a"},
        {"%05s", {S("ab")}, u"000ab"},
        {"%-05s", {S("ab")}, u"ab   "},
        {"%.0s", {S("abc")}, u""},
        {"%1s", {S("abc")}, u"abc"},
        {"[%s]", {S(String(null))}, u"[]"},
        {"%S", {S("wide")}, u"wide"},
        // Integers.
        {"%08X", {U(255)}, u"000000FF"},
        {"%x", {I(-1)}, u"ffffffffffffffff"},
        {"%X", {U(allOnes)}, u"FFFFFFFFFFFFFFFF"},
        {"%d", {I(int64_t{1} << 32)}, u"4294967296"},
        {"%u", {I(-5)}, u"-5"},
        {"%u", {U(0xFFFFFFFFu)}, u"4294967295"},
        {"%d", {U(0xFFFFFFFFu)}, u"4294967295"},
        {"%d", {I(std::numeric_limits<int64_t>::min())}, u"-9223372036854775808"},
        {"%5d", {I(-42)}, u"  -42"},
        {"%05d", {I(-42)}, u"-0042"},
        {"%-5d|", {I(-42)}, u"-42  |"},
        {"%+d", {I(5)}, u"+5"},
        {"% d", {I(5)}, u" 5"},
        {"%+ d", {I(5)}, u"+5"},
        {"%#x", {U(255)}, u"0xff"},
        {"%#X", {U(255)}, u"0XFF"},
        {"%#o", {U(8)}, u"010"},
        {"%#08x", {U(255)}, u"0x0000ff"},
        {"%.3d", {I(7)}, u"007"},
        {"%.0d", {I(0)}, u""},
        {"%5.0d|", {I(0)}, u"     |"},
        {"%08.3d", {I(7)}, u"00000007"},
        {"%-+ 0#d", {I(5)}, u"+5"},
        {"%i", {I(-9)}, u"-9"},
        {"%hd %hhd %ld %lld %jd %zd %td %I64d", {I(70000), I(300), I(1), I(2), I(3), I(4), I(5), I(6)},
         u"70000 300 1 2 3 4 5 6"},
        // As in C: no prefix for a zero, "#o" gives one leading zero.
        {"%#x", {U(0)}, u"0"},
        {"%#o", {U(0)}, u"0"},
        {"%#.0o", {U(0)}, u"0"},
        {"%#.3o", {U(8)}, u"010"},
        {"%#5o", {U(8)}, u"  010"},
        // Widths and precisions from the arguments.
        {"%*d", {I(5), I(42)}, u"   42"},
        {"%-*d|", {I(4), I(7)}, u"7   |"},
        {"%*d", {I(-3), I(7)}, u"7"},
        {"%*d", {C(3), I(7)}, u"  7"},
        {"%.*s", {I(2), S("abcdef")}, u"ab"},
        {"%*.*f", {I(8), I(2), D(3.14159)}, u"    3.14"},
        {"%.*d", {I(-1), I(0)}, u""},
        {"%0*d", {I(4), I(7)}, u"0007"},
        // Floating point.
        {"%f", {D(1.5)}, u"1.500000"},
        {"%.2e", {D(-12345.678)}, u"-1.23e+04"},
        {"%G", {D(1e-10)}, u"1E-10"},
        {"%Lf", {D(0.25)}, u"0.250000"},
        {"%f", {I(3)}, u"3.000000"},
        {"%.1f", {I(-2)}, u"-2.0"},
        {"%.0f", {U(allOnes)}, u"18446744073709551616"},
        // Characters.
        {"%c", {C(65)}, u"A"},
        {"%c", {I(66)}, u"B"},
        {"%C", {C('z')}, u"z"},
        {"%3c|%-3c|", {C('a'), C('b')}, u"  a|b  |"},
        {"%d", {C(65)}, u"65"},
        {"%3c", {C(0xE9)}, u"  \u00E9"},
        {"%-3c|", {C(0x20AC)}, u"\u20AC  |"},
        {"%03c", {C(0xE9)}, u"00\u00E9"},
        {"%.0c|", {C(0xE9)}, u"|"},
        {"%c", {C(0x1F600)}, u"\U0001F600"},
        {"%c", {C(0x110000)}, u"\uFFFD"},
        // Every character of format and arguments survives.
        {u"\u00E4\u20AC %s \U0001F600", {S(u"\u65E5\u672C")}, u"\u00E4\u20AC \u65E5\u672C \U0001F600"},
        {"%s", {S(String::fromUTF8("\xC4\x8D\xC3\xA9"))}, u"\u010D\u00E9"},
        {"%3.1s|", {S(u"\U0001F600\U0001F601")}, u"  \U0001F600|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toStdString(c.format));
        EXPECT_EQ(printable(run(c.format, c.args)), printable(c.expected));
    }
}

// Runs flags, widths, precisions and conversions against each other, with the C library as the
// reference.
TEST(StringFormat, IntegersMatchTheCLibrary) {
    const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", " 0", "#0", "-#", "+ ", "-+ 0#"};
    const char* widths[] = {"", "1", "3", "8", "25"};
    const char* precisions[] = {"", ".0", ".1", ".4", ".22"};
    // The limits of both 32 and 64 bits are included, so a value cut to 32 bits or a negation that
    // overflows would show.
    const int64_t values[] = {0,
                              1,
                              -1,
                              42,
                              -42,
                              255,
                              std::numeric_limits<int32_t>::max(),
                              std::numeric_limits<int32_t>::min(),
                              int64_t{1} << 32,
                              std::numeric_limits<int64_t>::max(),
                              std::numeric_limits<int64_t>::min()};
    int failures = 0;
    for (const std::string flags : flagSets) {
        for (const std::string width : widths) {
            for (const std::string precision : precisions) {
                // The zero flag fills the width even with a precision (C ignores it there).
                if (flags.find('0') != std::string::npos && flags.find('-') == std::string::npos &&
                    !precision.empty()) {
                    // For example "%08.3d" of 7 gives "00000007" here but "     007" in C. With
                    // '-' the zero flag has no effect on either side, so those combinations stay
                    // in.
                    continue;
                }
                for (char conversion : std::string("diuoxX")) {
                    const std::string field = "%" + flags + width + precision;
                    for (int64_t value : values) {
                        std::u16string expected, got;
                        if (conversion == 'd' || conversion == 'i') {
                            // C needs "ll" to read 64 bits from its arguments; the formatter gets
                            // the full value from the push and needs no modifier.
                            expected = cFormat(field + "ll" + conversion, static_cast<long long>(value));
                            got = run(String::fromUTF8(field + conversion), {I(value)});
                        } else {
                            // These conversions expect an unsigned argument in C, and the push is
                            // marked unsigned to match.
                            expected = cFormat(field + "ll" + conversion, static_cast<unsigned long long>(value));
                            got = run(String::fromUTF8(field + conversion), {U(static_cast<uint64_t>(value))});
                            // 'u' is left out because it does follow the sign of the push and
                            // would print a minus.
                            if (conversion != 'u') {
                                // Octal and hexadecimal ignore the sign of the push.
                                EXPECT_EQ(run(String::fromUTF8(field + conversion), {I(value)}), got);
                            }
                        }
                        // The counter moves only on a mismatch. The first 20 are described, the
                        // rest are just counted.
                        if (got != expected && ++failures <= 20) {
                            ADD_FAILURE() << field << conversion << " of " << value << ": got '" << printable(got)
                                          << "', C gives '" << printable(expected) << "'";
                        }
                    }
                }
            }
        }
    }
    // Repeats the verdict with the full total, since the messages stop after 20.
    EXPECT_EQ(failures, 0);
}

TEST(StringFormat, FloatingPointMatchesTheCLibrary) {
    const char* flagSets[] = {"", "-", "+", " ", "#", "0", "-0", "+0", "#0", " #"};
    const char* widths[] = {"", "1", "12", "40"};
    const char* precisions[] = {"", ".0", ".3", ".17", ".60"};
    // Negative zero, the infinities and NaN test the sign and the padding of results that are not
    // ordinary digits; 5e-324 is the smallest positive double.
    const double values[] = {0.0,     -0.0,     1.5,      -2.25,    0.5,       2.5,         1e-7,
                             123456.789, 1e21,  DBL_MAX,  -DBL_MAX, DBL_MIN,   5e-324,      HUGE_VAL,
                             -HUGE_VAL, std::nan("")};
    int failures = 0;
    for (const std::string flags : flagSets) {
        for (const std::string width : widths) {
            for (const std::string precision : precisions) {
                // 'F' and 'a' are missing because the formatter refuses them as invalid, as the
                // error table shows.
                for (char conversion : std::string("eEfgG")) {
                    const std::string field = "%" + flags + width + precision + conversion;
                    for (double value : values) {
                        // A double needs no length modifier, so both sides get the very same
                        // field.
                        const std::u16string expected = cFormat(field, value);
                        const std::u16string got = run(String::fromUTF8(field), {D(value)});
                        if (got != expected && ++failures <= 20) {
                            ADD_FAILURE() << field << " of " << value << ": got '" << printable(got) << "', C gives '"
                                          << printable(expected) << "'";
                        }
                    }
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // The print buffer grows for wide fields and long precisions.
    EXPECT_EQ(run("%500.300f", {D(DBL_MAX)}), cFormat("%500.300f", DBL_MAX));
    // Width and precision arrive as arguments and must give the same text as the numbers written
    // into the format.
    EXPECT_EQ(run("%*.*e", {I(300), I(200), D(1.0 / 3)}), cFormat("%300.200e", 1.0 / 3));
}

TEST(StringFormat, CharactersAndStringsMatchTheCLibrary) {
    // C defines '-' for strings and characters but gives the other flags no meaning there, so only
    // this one can be compared across the board.
    const char* flagSets[] = {"", "-"};
    const char* widths[] = {"", "1", "2", "6"};
    const char* precisions[] = {"", ".0", ".2", ".9"};
    for (const std::string flags : flagSets) {
        for (const std::string width : widths) {
            for (const std::string precision : precisions) {
                const std::string field = "%" + flags + width + precision;
                for (const char* text : {"", "abc", "hello world"}) {
                    EXPECT_EQ(run(String::fromUTF8(field + "s"), {S(String::fromUTF8(text))}),
                              cFormat(field + "s", text))
                        << field << "s of '" << text << "'";
                }
                // The '%' must come out as text and not start a new field, and 0 must be kept as a
                // character inside the result.
                for (int c : {int('A'), int(' '), int('%'), 0, 127}) {
                    EXPECT_EQ(run(String::fromUTF8(field + "c"), {C(static_cast<uint32_t>(c))}),
                              cFormat(field + "c", c))
                        << field << "c of " << c;
                }
            }
        }
    }
    // C defines no effect for the zero flag with 'c', so the expected text is whatever the
    // platform's library prints.
    EXPECT_EQ(run("%05c", {C('x')}), cFormat("%05c", 'x'));
}

TEST(StringFormat, Errors) {
    // Each row names both the message and the moment of the error, since a fault is reported only
    // when the formatter reaches it.
    struct Case {
        String format;
        std::vector<Arg> args;
        size_t failingPush;  // 0: the constructor; n: the n-th push
        const char* message;
    };
    // These texts are compared exactly with the argument stored in the error.
    const char* invalid = "CStringFormat: invalid format string.";
    const char* flags = "CStringFormat: too many field flags specified.";
    const char* mismatch = "CStringFormat: argument does not match the field's format specification.";
    const char* width = "CStringFormat: expected integer value (field width).";
    const char* precision = "CStringFormat: expected integer value (field precision).";
    const char* tooLarge = "CStringFormat: field width or precision too large.";
    // Fields are read one at a time. "%d|%2147483647s" passes the constructor, and the first push
    // fills "%d", reads on and fails. "%--+ 0#d" has six flag characters, and repeated ones count
    // too. An argument pushed after the last field is reported as a mismatch, as is one pushed to
    // a format without fields.
    const Case cases[] = {
        {"%", {}, 0, invalid},
        {"abc%", {}, 0, invalid},
        {"%q", {}, 0, invalid},
        {"%5", {}, 0, invalid},
        {"%.", {}, 0, invalid},
        {"%F", {}, 0, invalid},
        {"%a", {}, 0, invalid},
        {"%n", {}, 0, invalid},
        {"%p", {}, 0, invalid},
        {"%I32d", {}, 0, invalid},
        {"%I6d", {}, 0, invalid},
        {"%Id", {}, 0, invalid},
        {"%lhd", {}, 0, invalid},
        {"%*5d", {}, 0, invalid},
        {"%99999999999d", {}, 0, invalid},
        {"%.99999999999f", {}, 0, invalid},
        // Widths and precisions stop at 4096, before any memory is taken.
        {"%.2000000000f", {D(1.0)}, 0, invalid},
        {"%4097d", {}, 0, invalid},
        {"%.4097s", {}, 0, invalid},
        {"%d|%2147483647s", {I(1)}, 1, invalid},
        {"%*d", {I(4097)}, 1, tooLarge},
        {"%.*f", {I(2000000000)}, 1, tooLarge},
        {"%*.*e", {I(8), U(0x7FFFFFFFu)}, 2, tooLarge},
        {u"%\u00E9", {}, 0, invalid},
        {"%d and %", {I(1)}, 1, invalid},
        {"%s %q", {S("x")}, 1, invalid},
        {"%--+ 0#d", {}, 0, flags},
        {"%000000d", {}, 0, flags},
        {"%*d", {D(1.0)}, 1, width},
        {"%*d", {S("4")}, 1, width},
        {"%.*s", {S("x")}, 1, precision},
        {"%*.*f", {I(1), D(2.0)}, 2, precision},
        {"%d", {D(1.0)}, 1, mismatch},
        {"%d", {S("1")}, 1, mismatch},
        {"%f", {S("1")}, 1, mismatch},
        {"%f", {C('1')}, 1, mismatch},
        {"%c", {D(1.0)}, 1, mismatch},
        {"%c", {S("a")}, 1, mismatch},
        {"%s", {I(1)}, 1, mismatch},
        {"%s", {D(1.0)}, 1, mismatch},
        {"%s", {C('a')}, 1, mismatch},
        {"plain", {I(1)}, 1, mismatch},
        {"plain", {S("x")}, 1, mismatch},
        {"%d", {I(1), I(2)}, 2, mismatch},
        {"%d%", {I(1), I(2)}, 1, invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toStdString(c.format));
        size_t pushed = 0;
        try {
            CStringFormat format(c.format);
            for (const Arg& arg : c.args) {
                // Counted before the call, so the number names the push that throws; it stays 0
                // when the constructor does.
                ++pushed;
                push(format, arg);
            }
            ADD_FAILURE() << "no error";
        } catch (const CInvalidArgError& e) {
            EXPECT_EQ(pushed, c.failingPush);
            EXPECT_EQ(toStdString(e.getArgument()), c.message);
            // No method name is recorded, which is why the full text speaks of an 'unspecified
            // method'.
            EXPECT_TRUE(e.getMethodName()->isEmpty());
            const std::string text = toStdString(e.getText());
            // Searching backward from position 0 can match only there, so this tests how the text
            // begins.
            EXPECT_EQ(text.rfind("An invalid argument was passed to method 'unspecified method' of '", 0), 0u) << text;
            const std::string end = std::string("': ") + c.message;
            // The size is checked first because the unsigned subtraction would wrap for a shorter
            // text. What stands between the fixed beginning and end is left open.
            EXPECT_TRUE(text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0)
                << text;
        }
    }
    // Five flag characters are the most a field may have.
    EXPECT_EQ(run("%-+ 0#5d|", {I(5)}), u"+5   |");
    // The bound itself is taken.
    EXPECT_EQ(run("%4096d", {I(1)}).size(), 4096u);
    // The number has 4098 characters, "0." and 4096 digits, so the equally large width adds no
    // padding.
    EXPECT_EQ(run("%*.*f", {I(4096), I(4096), D(0.5)}), cFormat("%4096.4096f", 0.5));
    // A precision is an upper limit for strings: the shorter text is neither padded nor refused.
    EXPECT_EQ(run("%.*s", {I(4096), S("ab")}), u"ab");
}

TEST(StringFormat, ResultOnlyOnceEveryArgumentIsIn) {
    const char* notYet = "CStringFormat: not all parameters have been pushed in yet.";
    // Turns the outcome of str() into text, so a missing error shows up as "no error" in the
    // comparison.
    auto stateReason = [](const CStringFormat& format) -> std::string {
        try {
            format.str();
        } catch (const CInvalidObjectStateError& e) {
            return toStdString(e.getReason());
        }
        return "no error";
    };
    CStringFormat format(String("%*d-%s."));
    EXPECT_EQ(stateReason(format), notYet);
    // Only fills the '*'. The field itself is still open and takes the next push as its value.
    format.pushInt(3, true);
    EXPECT_EQ(stateReason(format), notYet) << "the width is in, the value is not";
    format.pushInt(7, true);
    EXPECT_EQ(stateReason(format), notYet);
    // Both ways of taking the result refuse an unfinished format in the same way.
    EXPECT_THROW(format.toString(), CInvalidObjectStateError);
    format.pushString(String("x"));
    EXPECT_EQ(toStdString(format.str()), "  7-x.");
    EXPECT_EQ(toStdString(format.toString()), "  7-x.");
    EXPECT_EQ(toStdString(format.str()), "  7-x.") << "the result may be taken again";
    // All fields are filled, so there is nothing left for the argument to match.
    EXPECT_THROW(format.pushInt(1, true), CInvalidArgError);
    EXPECT_EQ(toStdString(format.str()), "  7-x.") << "a refused push changes nothing";

    // An error keeps what was written before it.
    CStringFormat broken(String("ab%dcd%q"));
    // The push writes "1" and the literal "cd" and then meets "%q", which throws.
    EXPECT_THROW(broken.pushInt(1, true), CInvalidArgError);
    // A format stopped by an error gives out its text, unlike one that is merely waiting for
    // arguments.
    EXPECT_EQ(toStdString(broken.str()), "ab1cd");
    // The error is final: later pushes are refused and the broken field is not passed over.
    EXPECT_THROW(broken.pushInt(2, true), CInvalidArgError);

    // A mismatched push leaves the field waiting for a fitting one.
    CStringFormat waiting(String("<%d>"));
    // The type is checked before anything is written, so the field stays open and the 4 pushed
    // next lands in it.
    EXPECT_THROW(waiting.pushString(String("x")), CInvalidArgError);
    waiting.pushInt(4, true);
    EXPECT_EQ(toStdString(waiting.str()), "<4>");

    // Held by a strong pointer like any object.
    P<CStringFormat> held = makeObject<CStringFormat>(String("%s!"));
    held->pushString(String("hi"));
    EXPECT_EQ(toStdString(held->toString()), "hi!");
}
