/*
 * Checks that multiplying by a table factor and shifting by 16 equals a * x / 255 for all byte
 * pairs.
 */
#include <gtest/gtest.h>

#include "imaging/OpacityFactorTable.h"

using peru::gui::g_opacityFactorTable;

TEST(OpacityFactorTable, KnownFactors) {
    EXPECT_EQ(g_opacityFactorTable.getFactor(0), 1u);
    // Rounding up matters: 258 * 255 >> 16 is 1, as wanted, while 257 would give 0.
    EXPECT_EQ(g_opacityFactorTable.getFactor(1), 258u);
    EXPECT_EQ(g_opacityFactorTable.getFactor(127), 32640u);
    EXPECT_EQ(g_opacityFactorTable.getFactor(128), 32897u);
    EXPECT_EQ(g_opacityFactorTable.getFactor(254), 65279u);
    EXPECT_EQ(g_opacityFactorTable.getFactor(255), 65537u);
}

TEST(OpacityFactorTable, ExactForEveryPair) {
    int wrong = 0;
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t x = 0; x < 256; ++x) {
            if (((g_opacityFactorTable.getFactor(a) * x) >> 16) != a * x / 255) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}
