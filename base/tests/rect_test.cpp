/*
 * Tests when a rectangle counts as empty and what two rectangles have in common, down to the edge
 * of the int range.
 */
#include <gtest/gtest.h>

#include <climits>

#include "base/container/Rect.h"

using peru::CRect;

TEST(Rect, EmptyWhenWidthOrHeightBelowOne) {
    EXPECT_TRUE(CRect().isEmpty());
    EXPECT_TRUE(CRect(5, 5, 0, 3).isEmpty());
    EXPECT_TRUE(CRect(5, 5, 3, -1).isEmpty());
    EXPECT_FALSE(CRect(-5, -5, 1, 1).isEmpty());
}

TEST(Rect, Intersection) {
    struct Case {
        CRect a, b, expected;
    };
    // A case without overlap expects the all-zero rectangle, not one with a leftover origin. In
    // the last row the right edges lie past INT_MAX; the true width is (INT_MAX + 5) - (INT_MAX -
    // 2) = 7.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},          // contained
        {{-4, -4, 8, 8}, {0, 0, 8, 8}, {0, 0, 4, 4}},          // negative origin
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},         // touching edges
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},        // apart
        {{0, 0, 10, 10}, {2, 2, 0, 5}, {0, 0, 0, 0}},          // zero width
        {{0, 0, 10, 10}, {2, 2, -5, 5}, {0, 0, 0, 0}},         // negative width
        {{INT_MAX - 5, 0, 10, 10}, {INT_MAX - 2, 0, 10, 10}, {INT_MAX - 2, 0, 7, 10}},  // no wrap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.intersect(c.b), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.b.intersect(c.a), c.expected);
    }
}
