/*
 * Collects text in a caller-owned buffer and writes it to a descriptor whenever the buffer is
 * full; without a descriptor the text stays in memory. The number formatters build their digits in
 * small stack arrays and send them through character() and text(), so the capacity check sits in
 * one place. Floating-point values are converted with exact integer arithmetic before they are
 * rounded. The last, partly filled buffer reaches the descriptor only when the caller calls
 * flush(), so hasFailed() gives the final answer only after that.
 */
#include "editor/shell/crash/CrashText.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

namespace med {

size_t crashTextLength(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

CCrashText::CCrashText(char* buffer, size_t capacity, int fd) : m_pBuffer(buffer), m_nCapacity(capacity), m_fd(fd) {}

void CCrashText::flush() {
    if (m_fd < 0) return;
    size_t done = 0;
    while (done < m_nUsed) {
        const ssize_t n = ::write(m_fd, m_pBuffer + done, m_nUsed - done);
        if (n < 0 && errno == EINTR) continue;
        // A short or failed write is the end of this log: it must not look
        // complete.
        if (n <= 0) {
            m_bFailed = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Emptied after a failure too: the unwritten rest is lost, and m_bFailed, which is not reset,
    // is the lasting sign of it.
    m_nUsed = 0;
}

void CCrashText::text(const char* text, size_t length) {
    while (length > 0) {
        // Longer text goes out in pieces: with 1000 of 1024 bytes used, 24 are copied first, then
        // the buffer is flushed for the rest.
        if (m_nUsed == m_nCapacity) {
            if (m_fd < 0) {
                m_bFailed = true;
                return;
            }
            flush();
            if (m_bFailed) return;
        }
        size_t n = m_nCapacity - m_nUsed;
        if (n > length) n = length;
        for (size_t i = 0; i < n; ++i) m_pBuffer[m_nUsed + i] = text[i];
        m_nUsed += n;
        text += n;
        length -= n;
    }
}

void CCrashText::text(const char* text) {
    if (text) this->text(text, crashTextLength(text));
}

void CCrashText::character(char c) { text(&c, 1); }

void CCrashText::hex(uint64_t value, int minDigits) {
    // Sixteen digits hold 64 bits. They are produced lowest first and sent backwards: 0x2a with
    // minDigits 8 becomes 0000002a.
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < minDigits; ++i) character('0');
    while (n > 0) character(digits[--n]);
}

void CCrashText::decimal(int64_t value) {
    char digits[20];
    int n = 0;
    // Works in the negative range, which holds the smallest value too.
    const bool negative = value < 0;
    if (!negative) value = -value;
    do {
        // The remainder is 0 to -9 here because division truncates toward zero: -42 % 10 is -2,
        // and '0' + 2 is '2'.
        digits[n++] = static_cast<char>('0' - value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) character('-');
    while (n > 0) character(digits[--n]);
}

void CCrashText::rightAligned(const char* text, int width) {
    const size_t length = crashTextLength(text);
    for (size_t i = length; i < static_cast<size_t>(width > 0 ? width : 0); ++i) character(' ');
    this->text(text, length);
}

namespace {

// An unsigned integer of up to 801 decimal digits, in limbs of nine digits,
// lowest first: enough for every double scaled to an integer.
struct SBigDecimal {
    // 810 digits. The longest case, a mantissa below 2^53 times 5^1074, needs 767.
    static constexpr int kMaxLimbs = 90;
    static constexpr uint32_t kLimbBase = 1000000000;
    uint32_t limbs[kMaxLimbs];
    int count = 0;

    explicit SBigDecimal(uint64_t value) {
        do {
            limbs[count++] = static_cast<uint32_t>(value % kLimbBase);
            value /= kLimbBase;
        } while (value != 0);
    }
    // factor below 2^32.
    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < count; ++i) {
            // Below 10^9 * 2^32 even with the carry added, so it fits 64 bits.
            const uint64_t product = static_cast<uint64_t>(limbs[i]) * factor + carry;
            limbs[i] = static_cast<uint32_t>(product % kLimbBase);
            carry = product / kLimbBase;
        }
        while (carry != 0 && count < kMaxLimbs) {
            limbs[count++] = static_cast<uint32_t>(carry % kLimbBase);
            carry /= kLimbBase;
        }
    }
    // The digits, most significant first, without leading zeros; the count.
    int toDigits(char* out) const {
        int n = 0;
        uint32_t top = limbs[count - 1];
        char reversed[9];
        int r = 0;
        do {
            reversed[r++] = static_cast<char>('0' + top % 10);
            top /= 10;
        } while (top != 0);
        while (r > 0) out[n++] = reversed[--r];
        // Lower limbs keep their zeros, all nine digits of them: the limbs 5 and 1 give
        // 1000000005.
        for (int i = count - 2; i >= 0; --i) {
            uint32_t limb = limbs[i];
            for (int d = 8; d >= 0; --d) {
                out[n + d] = static_cast<char>('0' + limb % 10);
                limb /= 10;
            }
            n += 9;
        }
        return n;
    }
};

}  // namespace

void CCrashText::scientific(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const int exponentBits = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    if (exponentBits == 0x7FF) {
        if (negative) character('-');
        text(fraction != 0 ? "nan" : "inf");
        return;
    }
    if (negative) character('-');
    // The general path would print zero with an exponent of -1074. The sign is already out, so
    // negative zero keeps it.
    if (exponentBits == 0 && fraction == 0) {
        text("0.000000e+00");
        return;
    }
    // value = mantissa * 2^power exactly.
    const uint64_t mantissa = exponentBits == 0 ? fraction : fraction | (uint64_t{1} << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits: 1.0 is 2^52 * 2^-52. Subnormals
    // have no implicit leading bit and share one power.
    int power = exponentBits == 0 ? -1074 : exponentBits - 1075;
    SBigDecimal number(mantissa);
    // A negative power of two becomes the same power of five over a power
    // of ten: value = number * 10^decimalShift.
    int decimalShift = 0;
    if (power >= 0) {
        for (; power >= 29; power -= 29) number.multiply(uint32_t{1} << 29);
        if (power > 0) number.multiply(uint32_t{1} << power);
    } else {
        decimalShift = power;
        int fives = -power;
        // 5^13 is the largest power of five that fits the 32-bit factor.
        for (; fives >= 13; fives -= 13) number.multiply(1220703125);  // 5^13
        uint32_t rest = 1;
        while (fives-- > 0) rest *= 5;
        if (rest > 1) number.multiply(rest);
    }
    char digits[SBigDecimal::kMaxLimbs * 9];
    const int count = number.toDigits(digits);
    // For 0.5 the number is 2^52 * 5^53, which has 53 digits, and the shift is -53: the exponent
    // is 53 - 1 - 53 = -1.
    int exponent = count - 1 + decimalShift;
    // Seven significant digits, rounded half to even on the exact value.
    char kept[7];
    for (int i = 0; i < 7; ++i) kept[i] = i < count ? digits[i] : '0';
    bool roundUp = false;
    if (count > 7) {
        const char next = digits[7];
        if (next > '5') {
            roundUp = true;
        } else if (next == '5') {
            bool rest = false;
            // Only zeros after the 5 make a tie, which goes to the even digit: 1000000.5 gives
            // 1.000000e+06, 1000001.5 gives 1.000002e+06.
            for (int i = 8; i < count && !rest; ++i) rest = digits[i] != '0';
            roundUp = rest || ((kept[6] - '0') % 2 == 1);
        }
    }
    if (roundUp) {
        int i = 6;
        while (i >= 0 && kept[i] == '9') kept[i--] = '0';
        if (i >= 0) {
            ++kept[i];
        } else {
            // All seven digits were nines: 9999999.5 becomes 1.000000e+07.
            kept[0] = '1';
            ++exponent;
        }
    }
    character(kept[0]);
    character('.');
    text(kept + 1, 6);
    character('e');
    character(exponent < 0 ? '-' : '+');
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) character('0');
    decimal(magnitude);
}

}  // namespace med
