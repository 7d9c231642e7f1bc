/*
 * Does exact arithmetic on a whole part plus a fraction. The operators compute an unreduced result
 * in the fields and leave it to normalise() to bring it to 0 <= numerator < denominator and cancel
 * common factors. The comparisons lean on that form.
 */
#include "dvd/Fract.h"

namespace dms {

// Euclid's algorithm; b must not be zero. For a = 0 it returns b, which is how normalise() turns
// 0/24 into 0/1.
int64_t SFract::greatestCommonDivisor(int64_t a, int64_t b) {
    for (;;) {
        int64_t r = a % b;
        if (r == 0) return b;
        a = b;
        b = r;
    }
}

void SFract::normalise() {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    if (numerator < 0) {
        // Borrow enough whole units in one go, so products with negative
        // integers (picture distances) also end up canonical.
        int64_t borrow = (-numerator + denominator - 1) / denominator;
        // For -5/3 the borrow is (5 + 3 - 1) / 3 = 2, giving -2 + 1/3.
        whole -= borrow;
        numerator += borrow * denominator;
    }
    if (numerator >= denominator) {
        whole += numerator / denominator;
        numerator %= denominator;
    }
    int64_t g = greatestCommonDivisor(numerator, denominator);
    numerator /= g;
    denominator /= g;
}

SFract& SFract::operator+=(const SFract& o) {
    whole += o.whole;
    int64_t g = greatestCommonDivisor(denominator, o.denominator);
    // Least common denominator, divided first to keep the product small: 1/4 + 1/6 has g = 2, l =
    // 12 and the numerator 3 + 2 = 5.
    int64_t l = denominator / g * o.denominator;
    numerator = (l / denominator) * numerator + (l / o.denominator) * o.numerator;
    denominator = l;
    normalise();
    return *this;
}

SFract& SFract::operator*=(const SFract& o) {
    int64_t w = whole * o.whole;
    int64_t n = o.whole * numerator * o.denominator + whole * denominator * o.numerator +
                numerator * o.numerator;
    int64_t d = denominator * o.denominator;
    whole = w;
    numerator = n;
    denominator = d;
    normalise();
    return *this;
}

SFract& SFract::operator*=(int64_t k) {
    whole *= k;
    numerator *= k;
    normalise();
    return *this;
}

SFract& SFract::operator/=(int64_t k) {
    int64_t q = whole / k;
    int64_t r = whole % k;
    whole = q;
    // The remainder of the whole part moves into the fraction: 7 / 2 gives whole 3 and 1/2.
    numerator += denominator * r;
    denominator *= k;
    normalise();
    return *this;
}

// The value must not be zero, because the new denominator would be zero and normalise() divides by
// it.
void SFract::invert() {
    int64_t n = denominator;
    int64_t d = whole * denominator + numerator;
    whole = 0;
    numerator = n;
    denominator = d;
    normalise();
}

bool SFract::operator==(int64_t v) const {
    if (numerator == 0) return whole == v;
    if (numerator % denominator != 0) return false;
    return whole + numerator / denominator == v;
}

int SFract::compare(const SFract& other) const {
    if (*this == other) return 0;
    SFract diff = *this - other;
    if (diff.whole > 0) return 1;
    if (diff.whole < 0) return -1;
    return diff.numerator == 0 ? 0 : 1;
}

int SFract::compare(int64_t v) const {
    // Deciding by whole first works because the fraction is not negative: -2 + 1/3 is above -2.
    if (whole > v) return 1;
    if (whole < v) return -1;
    return numerator > 0 ? 1 : (numerator < 0 ? -1 : 0);
}

double SFract::toDouble() const {
    return static_cast<double>(static_cast<long double>(numerator) / static_cast<long double>(denominator) +
                               static_cast<long double>(whole));
}

}  // namespace dms
