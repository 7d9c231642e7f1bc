// Rows, timed items and the spacer without a display: spans, edges, hit
// tests, layers, visibility, ordering and detaching.
#include <gtest/gtest.h>

#include <climits>

#include "editor/timeline/tests/RowListTestSupport.h"

using namespace rowlist_test;

namespace {

// One row of items, a query window and the two ends expected for it. The initializer list only
// refers to its elements, and these live as long as the cases array that was initialised with
// them, so a case should not be copied out of the test.
struct SpanCase {
    const char* name;
    std::initializer_list<std::pair<double, double>> items;
    double from, to;
    double first, last;
};

// The expected values fit one rule: first is the least start not before the window, last is the
// greatest end not after it, each looked up on its own, and the window itself is the answer unless
// first is less than last. For {10, 5} and {1, 2} in 0 to 8 the starts give 1 and the ends give 5.
// A lone {4, 4} gives 4 and 4, so the answer is 0 to 8.
TEST(RowItemSpan, AnswersTheWholeItemsOrTheWindow) {
    const SpanCase cases[] = {
        {"two whole items", {{2, 4}, {5, 7}}, 0, 8, 2, 7},
        {"no item at all", {}, 0, 8, 0, 8},
        {"no whole item", {{-1, 3}, {6, 9}}, 0, 8, 0, 8},
        {"one whole, one across the end", {{1, 2}, {6, 9}}, 0, 8, 1, 2},
        {"items touching the window's edges", {{0, 3}, {3, 8}}, 0, 8, 0, 8},
        {"a zero-length item alone", {{4, 4}}, 0, 8, 0, 8},
        {"unsorted items", {{5, 7}, {2, 4}}, 0, 8, 2, 7},
        {"a window further on", {{10, 12}, {12, 13.5}, {13.5, 20}}, 10, 15, 10, 13.5},
        {"a long item from before the window", {{0, 30}, {11, 12}, {12, 14}}, 10, 15, 11, 14},
        {"unsorted items further on", {{20, 22}, {12, 14}, {0, 2}, {11, 12}, {30, 31}}, 10, 21, 11, 14},
        {"equal starts", {{3, 9}, {3, 4}, {3, 6}}, 2, 8, 3, 6},
        {"an item ending before it starts", {{1, 2}, {10, 5}}, 0, 8, 1, 5},
        {"a window before every item", {{10, 12}}, 0, 8, 0, 8},
    };
    // A frozen row answers from its copy of the spans, as the row itself does.
    for (const bool frozen : {false, true}) {
        for (const auto& c : cases) {
            RowP row = makeRow(c.items);
            if (frozen) row->freezeItemSpans();
            // No case expects -100, so a getItemSpan that left its out values alone would fail
            // here.
            double first = -100, last = -100;
            row->getItemSpan(c.from, c.to, first, last);
            EXPECT_DOUBLE_EQ(first, c.first) << c.name << (frozen ? " (frozen)" : "");
            EXPECT_DOUBLE_EQ(last, c.last) << c.name << (frozen ? " (frozen)" : "");
        }
    }
}

// Freezes are counted: two freezes need two thaws before the row reads its items again.
TEST(RowItemSpan, FreezingNestsAndThawingSeesChangesAgain) {
    RowP row = makeRow({{2, 4}, {5, 7}});
    double first = 0, last = 0;
    row->freezeItemSpans();
    row->freezeItemSpans();
    // The second item goes from 5..7 to 1..3. Frozen, the row still answers 2 to 7. Once thawed,
    // the live items 2..4 and 1..3 give 1 to 4.
    row->getItem(1)->setStartTime(1);
    row->getItem(1)->setEndTime(3);
    row->getItemSpan(0, 8, first, last);
    EXPECT_DOUBLE_EQ(first, 2);
    EXPECT_DOUBLE_EQ(last, 7);
    row->thawItemSpans();
    row->getItemSpan(0, 8, first, last);
    EXPECT_DOUBLE_EQ(last, 7) << "still frozen once";
    row->thawItemSpans();
    row->getItemSpan(0, 8, first, last);
    EXPECT_DOUBLE_EQ(first, 1);
    EXPECT_DOUBLE_EQ(last, 4);
    // An unmatched thaw changes nothing.
    row->thawItemSpans();
    // One freeze must be enough after the unmatched thaw. Had the count dropped below zero, this
    // call would only bring it back to zero and the query below would see the live end of 6
    // instead of 4.
    row->freezeItemSpans();
    row->getItem(0)->setEndTime(6);
    row->getItemSpan(0, 8, first, last);
    EXPECT_DOUBLE_EQ(last, 4);
    row->thawItemSpans();
    row->getItemSpan(0, 8, first, last);
    EXPECT_DOUBLE_EQ(last, 6);
}

// An item narrower than 10 pixels has no edges. From 10 pixels on, offsets below 5 are the start
// edge (-1) and offsets above width minus 5 the end edge (1). At width 10 that leaves only offset
// 5 in the middle.
TEST(RowItemEdge, NeedsTenPixelsAndFivePixelZones) {
    struct Case {
        double width;
        int x;  // from the item's left border
        int edge;
    };
    const Case cases[] = {
        {9.9, 0, 0}, {9.9, 1, 0},  {9.9, 9, 0},  {10, 4, -1}, {10, 5, 0},  {10, 0, -1},
        {10, 6, 1},  {10, 10, 1}, {40, 5, 0},  {40, 36, 1}, {40, 35, 0}, {40, -2, -1},
    };
    for (const auto& c : cases) {
        RowP row = makeRow({{0, c.width}});
        // One pixel a second, left border at 100.
        const med::SRowPaintContext context = itemContext(1.0, 100.0);
        // A point 2 pixels left of the item still answers -1, so hitEdge alone does not tell
        // whether the point lies on the item.
        EXPECT_EQ(row->getItem(0)->hitEdge(100 + c.x, 10, context), c.edge) << c.width << " at " << c.x;
    }
}

TEST(RowItemHit, BorderPointsAreOutside) {
    // With the context below, the item covers x 100 to 150 and, 40 high from y 10, y 10 to 50. All
    // four borders count as outside.
    RowP row = makeRow({{0, 50}}, 40);
    ItemP item = row->getItem(0);
    const med::SRowPaintContext context = itemContext(1.0, 100.0, 10.0);
    struct Case {
        int x, y;
        bool inside;
    };
    const Case cases[] = {{100, 20, false}, {101, 20, true},  {149, 20, true}, {150, 20, false},
                          {120, 10, false}, {120, 11, true},  {120, 49, true}, {120, 50, false},
                          {99, 20, false},  {151, 20, false}, {101, 11, true}, {149, 49, true}};
    for (const auto& c : cases) EXPECT_EQ(item->hitTest(c.x, c.y, context), c.inside) << c.x << "," << c.y;
}

TEST(RowItemHit, InvisibleOrUnselectableOrOutsideTheWindowIsNotHit) {
    RowP row = makeRow({{10, 20}});
    ItemP item = row->getItem(0);
    // For a single item the context's 100 is the item's own left border, not time 0: this one
    // starts at 10 s, and x 105 still lies on it.
    med::SRowPaintContext context = itemContext(1.0, 100.0);
    EXPECT_TRUE(item->hitTest(105, 25, context));
    item->setVisible(false);
    EXPECT_FALSE(item->hitTest(105, 25, context));
    item->setVisible(true);
    item->setSelectable(false);
    EXPECT_FALSE(item->hitTest(105, 25, context));
    item->setSelectable(true);
    // The item ends at 20 s, so a window from 20.5 misses it, while one from exactly 20 still
    // touches it and allows the hit.
    context.dVisibleStart = 20.5;
    context.dVisibleEnd = 30;
    EXPECT_FALSE(item->hitTest(105, 25, context));
    context.dVisibleStart = 20;
    EXPECT_TRUE(item->hitTest(105, 25, context));
    context.dVisibleStart = 0;
    context.dVisibleEnd = 9.5;
    EXPECT_FALSE(item->hitTest(105, 25, context));
}

TEST(RowHit, HigherLayerWinsInEitherOrderAndLaterWinsAmongEquals) {
    struct Case {
        int firstLayer, secondLayer;
        int winner;
    };
    const Case cases[] = {{0, 1, 1}, {1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {-3, -5, 0}, {2, 2, 1}};
    for (const auto& c : cases) {
        // The items overlap from 5 to 10 s. The point x 100 stands for (100 - 20) / 10 = 8 s and
        // so lies on both, which leaves the choice to layer and order.
        RowP row = makeRow({{0, 10}, {5, 15}});
        row->getItem(0)->setLayer(c.firstLayer);
        row->getItem(1)->setLayer(c.secondLayer);
        // Row context: time 0 at x = 20, zoom 10.
        const med::SRowPaintContext context = itemContext(10.0, 20.0, 100.0);
        int offsetX = 0, offsetY = 0, index = -1;
        ItemP hit = row->hitTest(context, 100, 120, offsetX, offsetY, index);
        ASSERT_TRUE(hit) << c.firstLayer << "/" << c.secondLayer;
        EXPECT_EQ(index, c.winner);
        EXPECT_EQ(hit, row->getItem(c.winner));
        // The item's top-left pixel minus the point.
        EXPECT_EQ(offsetX, (c.winner == 0 ? 20 : 70) - 100);
        EXPECT_EQ(offsetY, 100 - 120);
    }
}

TEST(RowHit, NothingUnderThePointLeavesTheOutValues) {
    RowP row = makeRow({{0, 10}});
    // The item ends at x 20 + 10 * 10 = 120, far from the point at 500. The starting values 7, 8
    // and 9 show whether a miss writes to the out values.
    const med::SRowPaintContext context = itemContext(10.0, 20.0);
    int offsetX = 7, offsetY = 8, index = 9;
    EXPECT_FALSE(row->hitTest(context, 500, 10, offsetX, offsetY, index));
    EXPECT_EQ(offsetX, 7);
    EXPECT_EQ(offsetY, 8);
    EXPECT_EQ(index, 9);
}

// Hiding the longest item drops the end from 30 to 8. With every item hidden, or none in the row,
// the end is 0.
TEST(RowEndTime, CountsOnlyVisibleItems) {
    RowP row = makeRow({{0, 5}, {2, 30}, {6, 8}});
    EXPECT_DOUBLE_EQ(row->getEndTime(), 30);
    row->getItem(1)->setVisible(false);
    EXPECT_DOUBLE_EQ(row->getEndTime(), 8);
    row->getItem(0)->setVisible(false);
    row->getItem(2)->setVisible(false);
    EXPECT_DOUBLE_EQ(row->getEndTime(), 0);
    EXPECT_DOUBLE_EQ(makeRow({})->getEndTime(), 0);
}

TEST(RowSpacer, AnswersOnlyItsHeight) {
    auto spacer = peru::makeObject<med::CDynamicRowListBoxRowSpacer>(17);
    EXPECT_EQ(spacer->getHeight(), 17);
    EXPECT_EQ(spacer->getItemCount(), 0);
    EXPECT_FALSE(spacer->getItem(0));
    spacer->removeItemAt(0);
    // Only a non-null address is wanted here, with no list box behind it. The spacer has to drop
    // it without using it, and getListBox still answers null.
    spacer->setListBox(reinterpret_cast<med::CDynamicRowListBox*>(spacer.get()));
    EXPECT_EQ(spacer->getListBox(), nullptr);
    EXPECT_DOUBLE_EQ(spacer->getEndTime(), 0);
    double first = 0, last = 0;
    spacer->getItemSpan(3, 9, first, last);
    EXPECT_DOUBLE_EQ(first, 3);
    EXPECT_DOUBLE_EQ(last, 9);
    int ox = 1, oy = 2, index = 3;
    EXPECT_FALSE(spacer->hitTest(itemContext(1, 0), 5, 5, ox, oy, index));
    EXPECT_EQ(index, 3);
    spacer->detachItems();
}

TEST(RowOrder, MovesKeepTheOthersOrder) {
    struct Case {
        bool toFirst;
        int moved;
        // Position by position, the index each item had before the move: moving 2 to the front
        // gives 2, 0, 1, 3, 4.
        std::vector<int> order;
    };
    const Case cases[] = {
        {true, 2, {2, 0, 1, 3, 4}}, {true, 0, {0, 1, 2, 3, 4}}, {true, 4, {4, 0, 1, 2, 3}},
        {false, 2, {0, 1, 3, 4, 2}}, {false, 4, {0, 1, 2, 3, 4}}, {false, 0, {1, 2, 3, 4, 0}},
    };
    for (const auto& c : cases) {
        RowP row = makeRow({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
        std::vector<ItemP> items;
        // The items are held before the move, so that the new order can be told by identity and
        // not by times.
        for (int i = 0; i < 5; ++i) items.push_back(row->getItem(i));
        if (c.toFirst)
            row->moveItemToFirst(items[size_t(c.moved)].get());
        else
            row->moveItemToLast(items[size_t(c.moved)].get());
        EXPECT_EQ(indicesOf(*row, items), c.order) << (c.toFirst ? "first " : "last ") << c.moved;
    }
}

TEST(RowItems, RemovalReplacementAndSorting) {
    RowP row = makeRow({{5, 6}, {1, 2}, {3, 4}});
    std::vector<ItemP> items{row->getItem(0), row->getItem(1), row->getItem(2)};
    RowP other = makeRow({{0, 1}});
    ItemP stranger = other->getItem(0);
    // An item of another row is no match here: removing or replacing it leaves count and order as
    // they were.
    row->removeItem(stranger.get());
    EXPECT_EQ(row->getItemCount(), 3);
    row->replaceItem(stranger.get(), stranger);
    EXPECT_EQ(indicesOf(*row, items), (std::vector<int>{0, 1, 2}));
    // Sorting goes by start time: 5, 1, 3 becomes 1, 3, 5, which are the old indices 1, 2, 0.
    row->sortItems();
    EXPECT_EQ(indicesOf(*row, items), (std::vector<int>{1, 2, 0}));
    // The replacement takes the place of the old item, which after the sort is position 1.
    ItemP fresh = peru::makeObject<med::CDynamicRowListBoxRowItem>(row.get(), 3, 4);
    row->replaceItem(items[2].get(), fresh);
    EXPECT_EQ(row->getItem(1), fresh);
    // Removing must give back exactly the one reference the row held; the vector here keeps the
    // item alive to be asked.
    const int before = items[1]->getRefCount();
    row->removeItem(items[1].get());
    EXPECT_EQ(items[1]->getRefCount(), before - 1);
    EXPECT_EQ(row->getItemCount(), 2);
    row->removeItemAt(0);
    EXPECT_EQ(row->getItem(0), items[0]);
    row->removeAllItems();
    EXPECT_EQ(row->getItemCount(), 0);
}

// The answer may lie earlier than strictly needed, but painting from it must not leave out an item
// that ends after t. Only items that have ended by t may be skipped.
TEST(RowPaintStart, BisectsSortedStarts) {
    RowP row = makeRow({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}});
    for (double t : {0.0, 0.5, 1.0, 2.5, 3.0, 5.9, 7.5, 100.0}) {
        const int start = row->findPaintStart(t);
        EXPECT_GE(start, 0) << t;
        EXPECT_LT(start, row->getItemCount()) << t;
        // Every item that ends after t lies at or after the answer.
        for (int i = 0; i < start; ++i) EXPECT_LE(row->getItem(i)->getEndTime(), t) << t << " skips " << i;
    }
    EXPECT_EQ(row->findPaintStart(0.0), 0);
    // An empty row answers 0 too, which is no valid index there, so a caller still has to check
    // the item count.
    EXPECT_EQ(makeRow({})->findPaintStart(3.0), 0);
}

TEST(RowDetach, MarksEveryItemAndTheFlagStays) {
    RowP row = makeRow({{0, 1}, {1, 2}});
    // This reference keeps the item alive past removeAllItems, so its flag can be read when the
    // row no longer holds it.
    ItemP held = row->getItem(1);
    EXPECT_FALSE(held->isDetached());
    row->detachItems();
    row->removeAllItems();
    EXPECT_TRUE(held->isDetached());
}

TEST(RowPaintContext, StartsEmptyAndCopiesTheSelection) {
    med::SRowPaintContext context;
    EXPECT_TRUE(context.matrix.isZero());
    EXPECT_TRUE(context.rcContent.IsEmpty());
    EXPECT_FALSE(context.hasWindow());
    RowP row = makeRow({{0, 1}});
    context.selection.push_back(row->getItem(0));
    // The copy has its own selection vector: clearing the original afterwards leaves one item in
    // the copy.
    med::SRowPaintContext copy = context;
    context.selection.clear();
    ASSERT_EQ(copy.selection.size(), 1u);
    EXPECT_TRUE(copy.isSelected(row->getItem(0).get()));
}

}  // namespace
