/*
 * Compares the project's Mersenne Twister with std::mt19937 output by output, and checks how
 * seeding sets or resets its state.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/util/RandomNumberGenerator.h"

using namespace peru;

TEST(MersenneTwister, MatchesTheReferenceGenerator) {
    P<CMersenneTwisterRandomNumberGenerator> g;
    createRandomNumberGenerator(g);
    g->seed(5489);
    std::mt19937 reference(5489);
    EXPECT_EQ(g->next(), 3499211612u);
    // Drops the reference's first output, so both generators stand at output 2 when the loop
    // starts.
    reference();
    for (int i = 2; i <= 10000; ++i) {
        uint32_t got = g->next();
        ASSERT_EQ(got, reference()) << "output " << i;
        if (i == 10000) {
            EXPECT_EQ(got, 4123659995u);
        }
    }
}

TEST(MersenneTwister, SeedingRules) {
    P<CMersenneTwisterRandomNumberGenerator> a, b;
    createRandomNumberGenerator(a);
    createRandomNumberGenerator(b);
    a->seed(0);
    EXPECT_EQ(a->getStateWord(1), 1u);
    a->seed(42);
    b->seed(42);
    // The state holds 624 words, so 700 outputs go past one full refill.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(a->next(), b->next());  // across a regeneration
    a->seed(42);
    std::mt19937 reference(42);
    EXPECT_EQ(a->next(), reference());
    EXPECT_EQ(getRandomNumberGenerator(), getRandomNumberGenerator());
}
