#include <gtest/gtest.h>

#include <climits>

#include "base/container/Rect.h"
#include "base/container/SimpleArray.h"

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

TEST(Rect, KeptByValueInSimpleArrays) {
    peru::TSimpleArray<CRect> rects(10);
    rects.append(CRect(1, 2, 3, 4));
    rects.append(CRect(5, 6, 7, 8));
    rects.makeRoom(1, 2);
    rects.m_pItems[1] = CRect(9, 9, 9, 9);
    rects.m_pItems[2] = CRect(0, 0, 1, 1);
    ASSERT_EQ(rects.m_nCount, 4);
    EXPECT_EQ(rects.m_pItems[0], CRect(1, 2, 3, 4));
    EXPECT_EQ(rects.m_pItems[3], CRect(5, 6, 7, 8));
    EXPECT_TRUE(rects.remove(CRect(9, 9, 9, 9)));
    EXPECT_EQ(rects.m_nCount, 3);
}
