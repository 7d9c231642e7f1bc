/*
 * Formats printf-style text one argument at a time, as a small state machine. The constructor
 * decodes the format to code points and scans to the first field; each push then serves a pending
 * "*" or formats the waiting field, and the formatter ends by scanning to the next one. Output
 * therefore always holds the literal text up to the waiting field. Integers and strings are laid
 * out by hand, while doubles and ASCII characters go through a C format rebuilt from the parsed
 * parts. Pushes must come in field order, and toString works once nothing waits.
 */
#include "base/string/StringFormat.h"

#include <algorithm>
#include <limits>
#include <new>

#include "base/object/Error.h"
#include "base/string/CharCursor.h"
#include "base/string/ICharEncoding.h"
#include "base/string/NumberText.h"

namespace peru {

namespace {

// Differs from a position equal to the format's size: a last field ending the format leaves the
// position at the size, and one more scan is needed to clear that field's state.
constexpr size_t kUsedUp = std::numeric_limits<size_t>::max();

// The widest field width or precision taken. Format strings come from
// language packs, so a number there must not decide how much memory a
// field takes. The longest meaningful precision is that of a double's exact
// decimal value (1074 fraction digits for the smallest subnormal); 4096
// leaves room above that and above any padding a layout uses.
constexpr int32_t kMaxFieldSize = 4096;

[[noreturn]] void throwArgError(const char* text) { throw CInvalidArgError(String(text), String(), nullptr); }

[[noreturn]] void throwInvalidFormat() { throwArgError("CStringFormat: invalid format string."); }

[[noreturn]] void throwMismatch() {
    throwArgError("CStringFormat: argument does not match the field's format specification.");
}

}  // namespace

// Decoding the whole format up front lets the parser look ahead by index. The scan at the end may
// throw for a bad first field, and then no object comes into being.
CStringFormat::CStringFormat(const String& format)
    : m_sFormat(format),
      m_nPosition(0),
      m_eFieldKind(None),
      m_cConversion(0),
      m_bWidthFromArgument(false),
      m_bPrecisionFromArgument(false),
      m_nWidth(-1),
      m_nPrecision(-1),
      m_bZero(false),
      m_bMinus(false),
      m_bHash(false),
      m_bPlus(false),
      m_bSpace(false) {
    CCharCursor cursor(m_sFormat.get());
    while (cursor.next()) m_aFormat.push_back(cursor.get());
    scan();
}

CStringFormat::~CStringFormat() = default;

// Past the end this yields 0, which matches no flag, digit or letter, so the parser needs no
// bounds checks of its own.
uint32_t CStringFormat::peek() const { return m_nPosition < m_aFormat.size() ? m_aFormat[m_nPosition] : 0; }

// Copies literal text until a field has been parsed or the format ends. For "a%%b%5d" the output
// gains "a%b" and the scan stops behind the "d" with a width of 5.
void CStringFormat::scan() {
    if (m_nPosition == kUsedUp) return;
    // Everything known about the previous field is reset, otherwise its flags or width would carry
    // over into the next one.
    m_eFieldKind = None;
    m_cConversion = 0;
    m_bWidthFromArgument = m_bPrecisionFromArgument = false;
    m_nWidth = m_nPrecision = -1;
    m_bZero = m_bMinus = m_bHash = m_bPlus = m_bSpace = false;
    // Collects only the flags. Width and precision may still have to come from a "*", so they are
    // added when the value is printed.
    m_sFieldFormat = "%";
    while (m_nPosition < m_aFormat.size()) {
        const uint32_t c = m_aFormat[m_nPosition];
        if (c != '%') {
            appendCodePoint(c);
            ++m_nPosition;
        } else if (m_nPosition + 1 < m_aFormat.size() && m_aFormat[m_nPosition + 1] == '%') {
            m_sOutput += u'%';
            m_nPosition += 2;
        } else {
            // A single "%" at the very end also lands here: readField then peeks 0 instead of a
            // conversion letter and throws.
            ++m_nPosition;
            try {
                readField();
            } catch (...) {
                // Nothing waits after a bad field: no push can be taken for it.
                m_eFieldKind = None;
                m_bWidthFromArgument = m_bPrecisionFromArgument = false;
                m_nPosition = kUsedUp;
                throw;
            }
            return;
        }
    }
    m_nPosition = kUsedUp;
}

// Expects the position just behind the "%" and reads flags, width, precision, length modifier and
// letter in that order, leaving the position behind the letter.
void CStringFormat::readField() {
    int flagCount = 0;
    for (;; ++m_nPosition) {
        const uint32_t c = peek();
        if (c == ' ') m_bSpace = true;
        else if (c == '#') m_bHash = true;
        else if (c == '+') m_bPlus = true;
        else if (c == '-') m_bMinus = true;
        else if (c == '0') m_bZero = true;
        else break;
        // Repeated flags count too, so a sixth flag character throws even if it is the same one
        // again.
        if (++flagCount > 5) throwArgError("CStringFormat: too many field flags specified.");
        m_sFieldFormat += static_cast<char>(c);
    }

    // A width or precision beyond the bound is a bad format.
    auto readNumber = [this] {
        // The bound is tested after each digit, so the value cannot exceed 40969 and no long run
        // of digits can overflow it. 4096 passes and 4097 throws.
        int64_t value = 0;
        for (uint32_t c = peek(); c >= '0' && c <= '9'; c = peek()) {
            value = value * 10 + (c - '0');
            if (value > kMaxFieldSize) throwInvalidFormat();
            ++m_nPosition;
        }
        return static_cast<int32_t>(value);
    };
    if (peek() == '*') {
        m_bWidthFromArgument = true;
        ++m_nPosition;
    } else if (peek() >= '1' && peek() <= '9') {
        // The flag loop has already taken any leading zeros, so "%05d" arrives here as the zero
        // flag and a width of 5.
        m_nWidth = readNumber();
    }
    if (peek() == '.') {
        ++m_nPosition;
        if (peek() == '*') {
            m_bPrecisionFromArgument = true;
            ++m_nPosition;
        } else {
            // With no digits after the point readNumber returns 0, so "%.f" means a precision of 0
            // and not the default of -1.
            m_nPrecision = readNumber();
        }
    }

    // Length modifiers are checked for form and skipped. They are left out of the rebuilt C format
    // as well, because values arrive as 64-bit integers or doubles.
    switch (peek()) {
    case 'h':
    case 'l':
        if (m_nPosition + 1 < m_aFormat.size() && m_aFormat[m_nPosition + 1] == peek()) ++m_nPosition;
        ++m_nPosition;
        break;
    case 'L':
    case 'j':
    case 'z':
    case 't':
        ++m_nPosition;
        break;
    case 'I':
        ++m_nPosition;
        if (peek() != '6') throwInvalidFormat();
        ++m_nPosition;
        if (peek() != '4') throwInvalidFormat();
        ++m_nPosition;
        break;
    default:
        break;
    }

    const uint32_t letter = peek();
    switch (letter) {
    case 'c':
    case 'C':
        m_eFieldKind = Character;
        break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        m_eFieldKind = Integer;
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        m_eFieldKind = Floating;
        break;
    case 's':
    case 'S':
        m_eFieldKind = Text;
        break;
    default:
        throwInvalidFormat();
    }
    m_cConversion = static_cast<char>(letter);
    ++m_nPosition;
}

// A pending "*" takes the push; the value is read as a C int and held to
// the same bound as a width or precision written in the format.
bool CStringFormat::serveStar(int64_t value, bool isInteger) {
    auto bounded = [](int64_t v) {
        // Only the low 32 bits count, so 4294967301 reads as 5. Negative values become 0: a width
        // of -5 pads nothing.
        const int32_t size = std::max<int32_t>(0, static_cast<int32_t>(v));
        if (size > kMaxFieldSize) throwArgError("CStringFormat: field width or precision too large.");
        return size;
    };
    // Width is served before precision, so "%*.*f" takes three pushes: width, precision, value.
    // The flag is cleared after the value has been accepted, so a rejected push leaves the "*"
    // waiting.
    if (m_bWidthFromArgument) {
        if (!isInteger) throwArgError("CStringFormat: expected integer value (field width).");
        m_nWidth = bounded(value);
        m_bWidthFromArgument = false;
        return true;
    }
    if (m_bPrecisionFromArgument) {
        if (!isInteger) throwArgError("CStringFormat: expected integer value (field precision).");
        m_nPrecision = bounded(value);
        m_bPrecisionFromArgument = false;
        return true;
    }
    return false;
}

// An integer also fits floating and character fields. With isSigned false, the bits of -1 reach a
// floating field as 18446744073709551615 and not as -1.
void CStringFormat::pushInt(int64_t value, bool isSigned) {
    if (serveStar(value, true)) return;
    switch (m_eFieldKind) {
    case Integer:
        formatInteger(value, isSigned);
        break;
    case Floating:
        formatDouble(isSigned ? static_cast<double>(value) : static_cast<double>(static_cast<uint64_t>(value)));
        break;
    case Character:
        formatChar(static_cast<uint32_t>(value));
        break;
    default:
        throwMismatch();
    }
}

void CStringFormat::pushDouble(double value) {
    // The result can be ignored: for a non-integer, serveStar either throws because a "*" waits or
    // returns false.
    serveStar(0, false);
    if (m_eFieldKind != Floating) throwMismatch();
    formatDouble(value);
}

void CStringFormat::pushChar(uint32_t codePoint) {
    // Going through int32_t makes a code point behave like a C int in integer fields and for "*":
    // 'A' prints as 65 under "%d".
    const int64_t asInteger = static_cast<int32_t>(codePoint);
    if (serveStar(asInteger, true)) return;
    switch (m_eFieldKind) {
    case Integer:
        formatInteger(asInteger, true);
        break;
    case Character:
        formatChar(codePoint);
        break;
    default:
        throwMismatch();
    }
}

void CStringFormat::pushString(String text) {
    serveStar(0, false);
    if (m_eFieldKind != Text) throwMismatch();
    formatString(text);
}

String CStringFormat::toString() const {
    // When a push runs into a bad next field, scan clears all three of these, so the text gathered
    // up to that field can still be read.
    if (m_eFieldKind != None || m_bWidthFromArgument || m_bPrecisionFromArgument) {
        // No object: its description would ask this very toString.
        throw CInvalidObjectStateError(String("CStringFormat: not all parameters have been pushed in yet."),
                                       nullptr, &typeid(CStringFormat));
    }
    return String(m_sOutput.data(), static_cast<int32_t>(m_sOutput.size()));
}

// Called last by each formatter, after its output is appended. It may throw for the next field
// although the current value has already been written.
void CStringFormat::finishField() { scan(); }

// Computes the digits first, then the zeros, then the padding, and appends only when all lengths
// are known.
void CStringFormat::formatInteger(int64_t value, bool isSigned) {
    const char conversion = m_cConversion;
    // "u" follows isSigned here, so a signed -5 prints as "-5". The "o", "x" and "X" conversions
    // show the bit pattern, so -1 under "%x" gives sixteen f's.
    const bool asSigned = isSigned && (conversion == 'd' || conversion == 'i' || conversion == 'u');
    // The magnitude is taken by unsigned subtraction, which stays defined for the smallest
    // int64_t, where plain negation would overflow.
    const bool negative = asSigned && value < 0;
    // All 64 bits are formatted: the length modifiers do not narrow.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    const char sign = negative ? '-' : !asSigned ? 0 : m_bPlus ? '+' : m_bSpace ? ' ' : 0;

    const unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
    const char* digitSet = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
    // Filled from the lowest digit up and read backwards when appended. The longest case is octal
    // with 22 digits. A value of 0 produces no digit at all.
    char digits[64];
    int32_t digitCount = 0;
    for (uint64_t rest = magnitude; rest != 0; rest /= base) digits[digitCount++] = digitSet[rest % base];

    // An unset precision counts as 1, which supplies the single "0" for the value 0. A precision
    // of 3 turns 7 into "007", and 0 with precision 0 prints no digit.
    int64_t zeros = std::max<int64_t>(0, (m_nPrecision >= 0 ? m_nPrecision : 1) - int64_t{digitCount});
    // As in C: "#o" makes sure the first digit is 0, "#x" prefixes only
    // non-zero values.
    const char* prefix = "";
    if (m_bHash && conversion == 'o' && zeros == 0) zeros = 1;
    if (m_bHash && magnitude != 0 && conversion == 'x') prefix = "0x";
    if (m_bHash && magnitude != 0 && conversion == 'X') prefix = "0X";
    const int32_t prefixLength = static_cast<int32_t>(std::char_traits<char>::length(prefix));

    const int64_t length = (sign ? 1 : 0) + prefixLength + zeros + digitCount;
    int64_t leading = 0, trailing = 0;
    // Zero padding joins the precision zeros, so it lands behind sign and prefix: "%06d" with -42
    // has length 3, gains 3 zeros and gives "-00042".
    if (m_nWidth > length) {
        if (m_bMinus) trailing = m_nWidth - length;
        else if (m_bZero) zeros += m_nWidth - length;
        else leading = m_nWidth - length;
    }

    appendRepeated(u' ', static_cast<int32_t>(leading));
    if (sign) m_sOutput += static_cast<char16_t>(sign);
    appendAscii(prefix, prefixLength);
    appendRepeated(u'0', static_cast<int32_t>(zeros));
    while (digitCount > 0) m_sOutput += static_cast<char16_t>(digits[--digitCount]);
    appendRepeated(u' ', static_cast<int32_t>(trailing));
    finishField();
}

std::string CStringFormat::completeFieldFormat(char letter) const {
    std::string fieldFormat = m_sFieldFormat;
    // A width of 0 would read as the "0" flag.
    if (m_nWidth > 0) fieldFormat += std::to_string(m_nWidth);
    // A precision of 0 has to be written out, since leaving it off would select the C default of 6
    // for "%f".
    if (m_nPrecision >= 0) fieldFormat += "." + std::to_string(m_nPrecision);
    fieldFormat += letter;
    return fieldFormat;
}

// The buffer only grows and is kept for later fields. Growing may move it, so earlier pointers
// into it must not be used afterwards.
char* CStringFormat::growPrintBuffer(size_t size) {
    if (m_aPrintBuffer.size() < size) m_aPrintBuffer.resize(size);
    return m_aPrintBuffer.data();
}

void CStringFormat::formatDouble(double value) {
    const std::string fieldFormat = completeFieldFormat(m_cConversion);
    // Room for 308 integer digits, sign, point, exponent, width and precision.
    size_t size = 330 + static_cast<size_t>(std::max(m_nWidth, 0)) + static_cast<size_t>(std::max(m_nPrecision, 0));
    int written = printInCLocale(growPrintBuffer(size), size, fieldFormat.c_str(), value);
    // A result of size or more is taken as the full length of the text, so the second try gets
    // that length plus one for the terminator.
    if (written >= 0 && static_cast<size_t>(written) >= size) {
        size = static_cast<size_t>(written) + 1;
        written = printInCLocale(growPrintBuffer(size), size, fieldFormat.c_str(), value);
    }
    if (written < 0) throw std::bad_alloc();  // more than INT_MAX characters
    appendAscii(m_aPrintBuffer.data(), written);
    finishField();
}

void CStringFormat::formatChar(uint32_t codePoint) {
    if (codePoint > 127) {
        // Formatted as a one-character string field.
        m_eFieldKind = Text;
        // Precision 0 drops the character but keeps the padding, as it would for a string.
        const int32_t shown = m_nPrecision == 0 ? 0 : 1;
        padText(shown, true);
        if (shown) appendCodePoint(codePoint);
        padText(shown, false);
        finishField();
        return;
    }
    // The letter is fixed to "c", so a "C" field prints the same way.
    const std::string fieldFormat = completeFieldFormat('c');
    size_t size = 16 + static_cast<size_t>(std::max(m_nWidth, 0));
    int written = printInCLocale(growPrintBuffer(size), size, fieldFormat.c_str(), static_cast<int>(codePoint));
    if (written < 0) throw std::bad_alloc();
    appendAscii(m_aPrintBuffer.data(), written);
    finishField();
}

void CStringFormat::formatString(const String& text) {
    const int32_t length = text->getLength();
    // Precision can only shorten: "%5.2s" with "abcd" shows 2 characters behind 3 spaces.
    const int32_t shown = m_nPrecision >= 0 && m_nPrecision < length ? m_nPrecision : length;
    padText(shown, true);
    CCharCursor cursor(text.get(), shown);
    while (cursor.next()) appendCodePoint(cursor.get());
    padText(shown, false);
    finishField();
}

// As in C, "-" wins over "0": padding after the text is always spaces.
void CStringFormat::padText(int32_t shown, bool before) {
    // Callers invoke this on both sides of the text with the same count, and the minus flag
    // decides which of the two calls pads.
    const int32_t padding = m_nWidth > shown ? m_nWidth - shown : 0;
    if (before && !m_bMinus) appendRepeated(m_bZero ? u'0' : u' ', padding);
    if (!before && m_bMinus) appendRepeated(u' ', padding);
}

// The shared UTF-16 encoder; what it cannot write (surrogates, values above
// U+10FFFF) becomes U+FFFD.
void CStringFormat::appendCodePoint(uint32_t c) {
    char16_t units[2];
    // Sizes are in bytes: U+1F600 gives 4, hence two units.
    const int bytes = getUTF16CharEncoding()->encode(c, units, static_cast<int>(sizeof units), 0);
    if (bytes == 0) m_sOutput += u'\xFFFD';
    else m_sOutput.append(units, static_cast<size_t>(bytes / 2));
}

void CStringFormat::appendRepeated(char16_t c, int32_t count) {
    if (count > 0) m_sOutput.append(static_cast<size_t>(count), c);
}

void CStringFormat::appendAscii(const char* text, int32_t length) {
    // Without the step through unsigned char, a negative char would be sign-extended to a unit
    // such as 0xFFE9.
    for (int32_t i = 0; i < length; ++i) m_sOutput += static_cast<char16_t>(static_cast<unsigned char>(text[i]));
}

}  // namespace peru
