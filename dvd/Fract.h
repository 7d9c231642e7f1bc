// Exact rational time: whole + numerator / denominator, kept canonical so
// that field-wise equality is value equality.
#pragma once

#include <cstdint>

namespace dms {

// Arithmetic builds on the compound operators, which end in normalise(). Afterwards 0 <= numerator
// < denominator with no common factor, so the sign sits in whole: -1/2 is stored as -1 + 1/2. The
// fields are public, and code that writes them directly has to keep this form itself. Products are
// plain int64_t and have to fit.
struct SFract {
    int64_t whole = 0;
    int64_t numerator = 0;
    int64_t denominator = 1;

    SFract() = default;
    // d must not be zero; a negative d is accepted and its sign moved to the numerator.
    SFract(int64_t w, int64_t n, int64_t d) : whole(w), numerator(n), denominator(d) { normalise(); }

    void setIntegral(int64_t value) {
        whole = value;
        numerator = 0;
        denominator = 1;
    }

    SFract& operator+=(const SFract& other);
    SFract& operator-=(const SFract& other) { return *this += -other; }
    SFract& operator*=(const SFract& other);
    SFract& operator*=(int64_t k);
    SFract& operator/=(int64_t k);
    void invert();

    SFract operator+(const SFract& other) const { return SFract(*this) += other; }
    SFract operator-(const SFract& other) const { return SFract(*this) -= other; }
    SFract operator*(const SFract& other) const { return SFract(*this) *= other; }
    SFract operator*(int64_t k) const { return SFract(*this) *= k; }
    SFract operator/(int64_t k) const { return SFract(*this) /= k; }
    // Negating both parts breaks the canonical form, which the constructor restores: -(1 + 1/3)
    // becomes -2 + 2/3.
    SFract operator-() const { return SFract(-whole, -numerator, denominator); }
    SFract reciprocal() const {
        SFract r(*this);
        r.invert();
        return r;
    }

    bool operator==(const SFract& o) const {
        return whole == o.whole && numerator == o.numerator && denominator == o.denominator;
    }
    bool operator!=(const SFract& o) const { return !(*this == o); }
    bool operator==(int64_t v) const;
    bool operator!=(int64_t v) const { return !(*this == v); }

    int compare(const SFract& other) const;
    int compare(int64_t v) const;
    double toDouble() const;
    // Rounds towards zero: -2 + 1/3 is about -1.67 and gives -1.
    int64_t toInteger() const { return (whole < 0 && numerator > 0) ? whole + 1 : whole; }

    static int64_t greatestCommonDivisor(int64_t a, int64_t b);

private:
    void normalise();
};

}  // namespace dms
