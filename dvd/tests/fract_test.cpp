/*
 * Checks the mixed-number fraction: normalisation, arithmetic, comparison and conversion. A value
 * is whole + numerator / denominator, kept in lowest terms with a positive denominator and a
 * fractional part from 0 up to but excluding 1. The whole part is therefore the floor, which makes
 * negative values the interesting cases.
 */
#include <gtest/gtest.h>

#include "dvd/Fract.h"

using dms::SFract;

namespace {

// Compares the stored fields instead of using ==, so a right value in a non-canonical form still
// fails.
void expectFields(const SFract& f, int64_t w, int64_t n, int64_t d) {
    EXPECT_EQ(f.whole, w);
    EXPECT_EQ(f.numerator, n);
    EXPECT_EQ(f.denominator, d);
}

struct NormaliseCase {
    int64_t w, n, d;
    int64_t ew, en, ed;
};

class FractNormalise : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(FractNormalise, ReachesCanonicalForm) {
    const auto& c = GetParam();
    expectFields(SFract(c.w, c.n, c.d), c.ew, c.en, c.ed);
}

// For example -30/25 is -1.2, stored as -2 + 4/5, and 1/-2 becomes -1 + 1/2 with the sign moved
// out of the denominator.
INSTANTIATE_TEST_SUITE_P(Cases, FractNormalise,
                         ::testing::Values(NormaliseCase{0, 7, 2, 3, 1, 2}, NormaliseCase{0, 4, 6, 0, 2, 3},
                                           NormaliseCase{0, 1, -2, -1, 1, 2}, NormaliseCase{5, 0, 7, 5, 0, 1},
                                           NormaliseCase{0, -3, 1, -3, 0, 1},
                                           // far below zero: several units borrowed at once
                                           NormaliseCase{0, -30, 25, -2, 4, 5}));

TEST(Fract, DefaultAndIntegral) {
    expectFields(SFract(), 0, 0, 1);
    SFract five;
    five.setIntegral(5);
    EXPECT_EQ(SFract(5, 0, 7), five);
    EXPECT_TRUE(SFract(3, 0, 1) == 3);
    EXPECT_FALSE(SFract(3, 1, 2) == 3);
    EXPECT_TRUE(SFract(3, 1, 2) != 3);
}

TEST(Fract, NegationFloorsTheWholePart) {
    SFract neg = -SFract(2, 1, 2);
    expectFields(neg, -3, 1, 2);
    // The whole field is -3 here, but the integer conversion of -2.5 gives -2, so it cannot simply
    // return that field.
    EXPECT_EQ(neg.toInteger(), -2);
    EXPECT_DOUBLE_EQ(neg.toDouble(), -2.5);
    // Equal whole parts do not decide the comparison: -2.5 is above -3 because of the remaining
    // 1/2.
    EXPECT_EQ(neg.compare(int64_t(-3)), 1);
    EXPECT_EQ(neg.compare(int64_t(-2)), -1);
    EXPECT_EQ(SFract(4, 0, 1).compare(int64_t(4)), 0);
}

TEST(Fract, Arithmetic) {
    expectFields(SFract(0, 1, 3) + SFract(0, 1, 6), 0, 1, 2);
    expectFields(SFract(0, 1, 2) + SFract(0, 1, 2), 1, 0, 1);
    expectFields(SFract(1, 0, 1) - SFract(0, 1, 3), 0, 2, 3);
    expectFields(SFract(2, 1, 2) * SFract(0, 2, 3), 1, 2, 3);
    expectFields(SFract(7, 0, 1) / 2, 3, 1, 2);
    expectFields(SFract(-7, 0, 1) / 2, -4, 1, 2);
    expectFields(SFract(2, 1, 2).reciprocal(), 0, 2, 5);
    expectFields(SFract(0, 1, 25) * int64_t(-2), -1, 23, 25);
    // One frame at 30000/1001 frames per second lasts exactly 3003 ticks of a 90 kHz clock, with
    // no rounding.
    expectFields(SFract(0, 1001, 30000) * int64_t(90000), 3003, 0, 1);
}

TEST(Fract, CompareOrdersValues) {
    EXPECT_EQ(SFract(0, 1, 3).compare(SFract(0, 1, 2)), -1);
    EXPECT_EQ(SFract(0, 1, 2).compare(SFract(0, 1, 3)), 1);
    EXPECT_EQ(SFract(0, 1, 2).compare(SFract(0, 2, 4)), 0);
    EXPECT_EQ(SFract(-1, 1, 2).compare(SFract(0, 0, 1)), -1);
}

}  // namespace
