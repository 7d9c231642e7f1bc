// The row list's geometry without a window: mapping, lines, rows, hit
// testing and the scroll bar's values.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor/timeline/RowListGeometry.h"
#include "editor/timeline/tests/RowListTestSupport.h"

using namespace rowlist_test;

namespace {

// A list that breaks lines at its main row's whole items, as the track
// lists do.
class CMainRowMetrics : public med::IRowListMetrics {
public:
    // Taking the row by value and moving it in keeps one more strong reference to the same row the
    // geometry shows, so an item added through it later is seen by both.
    CMainRowMetrics(med::CRowListGeometry& geometry, RowP main) : m_geometry(geometry), m_main(std::move(main)) {}
    // The total comes from all rows of the geometry, while the line breaks below come from the
    // main row alone.
    double getTotalDuration() override { return m_geometry.ownTotalDuration(); }
    // Answers one window of time. With 4 s items and a window of 0 to 13.8 s, the whole items end
    // at 12, so first is 0 and next is 12, where the following line starts.
    void getLineRange(double from, double to, double& first, double& next) override {
        ++calls;
        m_main->getItemSpan(from, to, first, next);
    }
    // Grows by one for each line range asked for, so a test can tell a cached answer from a new
    // walk over the row.
    int calls = 0;

private:
    // Held by reference, so the geometry has to be constructed before the metrics and must not
    // move while they are in use.
    med::CRowListGeometry& m_geometry;
    RowP m_main;
};

// Builds a geometry with one row of the helper's default height of 50 and neither multi-line mode
// nor metrics set. The items are (start, end) pairs in seconds, zoom is pixels a second.
std::unique_ptr<med::CRowListGeometry> singleLine(double zoom, std::initializer_list<std::pair<double, double>> items,
                                                  wxSize client = {400, 200}) {
    auto owned = std::make_unique<med::CRowListGeometry>();
    med::CRowListGeometry& geometry = *owned;
    geometry.setClientSize(client);
    geometry.setScrollBarThickness(15);
    geometry.setZoom(zoom);
    geometry.addRow(makeRow(items));
    return owned;
}

TEST(RowGeometryMapping, SingleLine) {
    auto owned = singleLine(25, {{0, 40}});
    med::CRowListGeometry& geometry = *owned;
    geometry.scrollPosition().setBoth(100);
    EXPECT_EQ(geometry.getScrollOffset(), 80);
    struct Case {
        int x;
        double t;
    };
    // The content starts after a 20-pixel margin, so time is (x + 100 - 20) / 25: x 520 gives 600
    // / 25 = 24 s, and x -5 gives 75 / 25 = 3 s. Each pair is checked in both directions, and x
    // outside the 400-pixel client still maps.
    for (const Case& c : {Case{520, 24.0}, Case{80, 6.4}, Case{20, 4.0}, Case{0, 3.2}, Case{-5, 3.0}}) {
        EXPECT_DOUBLE_EQ(geometry.positionToTime(c.x, 7), c.t) << c.x;
        // The y of 7 above plays no part in a single line: the answer is one point at y 0.
        const std::vector<wxPoint> points = geometry.timeToPositions(c.t);
        ASSERT_EQ(points.size(), 1u) << c.t;
        EXPECT_EQ(points[0], wxPoint(c.x, 0)) << c.t;
    }
    // The shown position counts in whole pixels, truncated.
    geometry.scrollPosition().current = 100.9;
    EXPECT_EQ(geometry.getScrollOffset(), 80);
    // A shown position of 100.9 counts as 100, so the time under x 520 is still the 24 s found
    // above; rounding would have moved it by a pixel.
    EXPECT_DOUBLE_EQ(geometry.positionToTime(520, 0), 24.0);
    // Without the offset the matrix only scales.
    const graphics::CMatrix scale = geometry.getTimeMatrix(false);
    EXPECT_DOUBLE_EQ(graphics::transformPoint(scale, {2.0, 7.0}).x, 50.0);
    EXPECT_DOUBLE_EQ(graphics::transformPoint(scale, {2.0, 7.0}).y, 7.0);
    const graphics::CMatrix offset = geometry.getTimeMatrix(true);
    // 2 s at zoom 25 is 50 pixels, plus the margin of 20, less the scroll of 100. Only x is moved
    // in single-line mode.
    EXPECT_DOUBLE_EQ(graphics::transformPoint(offset, {2.0, 7.0}).x, 50.0 + 20 - 100);
    EXPECT_DOUBLE_EQ(graphics::transformPoint(offset, {2.0, 7.0}).y, 7.0);
}

// Main row items of 4 s; 400 x 300 client, 15-pixel bar: lines 345 pixels,
// 13.8 s at zoom 25, so lines break at 12 s and 24 s.
struct MultiLineFixture {
    med::CRowListGeometry geometry;
    RowP main = makeRow({{0, 4}, {4, 8}, {8, 12}, {12, 16}, {16, 20}, {20, 24}, {24, 28}});
    // Initialised from geometry and main, so it has to stay declared after both.
    CMainRowMetrics metrics{geometry, main};
    MultiLineFixture() {
        geometry.setClientSize({400, 300});
        geometry.setScrollBarThickness(15);
        geometry.setZoom(25);
        geometry.setMultiLine(true);
        // The geometry gets a plain pointer to a member of the same fixture, so the fixture must
        // stay where it was built.
        geometry.setMetrics(&metrics);
        geometry.addRow(main);
        geometry.addRow(makeRow({{1, 2}}, 30));
    }
};

TEST(RowGeometryMapping, MultiLine) {
    MultiLineFixture f;
    f.geometry.scrollPosition().setBoth(10);
    // In multi-line mode the scroll runs down the lines, so the offset is the scroll position
    // itself, without the 20-pixel margin taken off.
    EXPECT_EQ(f.geometry.getScrollOffset(), 10);
    EXPECT_EQ(f.geometry.getLineCount(), 3);
    const std::vector<med::CRowListGeometry::Line> lines = f.geometry.getLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], med::CRowListGeometry::Line(0, 12));
    EXPECT_EQ(lines[1], med::CRowListGeometry::Line(12, 24));
    EXPECT_EQ(lines[2], med::CRowListGeometry::Line(24, 28));
    // Line height 80: x = 25 (t - line start) + 20, y shifted by -10.
    struct Case {
        int x, y;
        double t;
    };
    for (const Case& c : {Case{20, 0, 0}, Case{70, 40, 2}, Case{70, 75, 14}, Case{145, 160, 29}, Case{20, 150, 24},
                          Case{0, 75, 11.2}}) {
        EXPECT_DOUBLE_EQ(f.geometry.positionToTime(c.x, c.y), c.t) << c.x << "," << c.y;
    }
    const graphics::CMatrix offset = f.geometry.getTimeMatrix(true);
    EXPECT_DOUBLE_EQ(graphics::transformPoint(offset, {2.0, 7.0}).x, 70.0);
    EXPECT_DOUBLE_EQ(graphics::transformPoint(offset, {2.0, 7.0}).y, -3.0);
}

// A break time belongs to the end of one line and the start of the next, so callers have to expect
// more than one point in multi-line mode. The points come in line order.
TEST(RowGeometryMapping, TimeAtALineBreakShowsInTwoLines) {
    MultiLineFixture f;
    f.geometry.scrollPosition().setBoth(10);
    const std::vector<wxPoint> atBreak = f.geometry.timeToPositions(12);
    ASSERT_EQ(atBreak.size(), 2u);
    EXPECT_EQ(atBreak[0], wxPoint(25 * 12 + 20, -10));  // end of line 0
    EXPECT_EQ(atBreak[1], wxPoint(20, 80 - 10));        // start of line 1
    const std::vector<wxPoint> second = f.geometry.timeToPositions(24);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0], wxPoint(25 * 12 + 20, 70));
    EXPECT_EQ(second[1], wxPoint(20, 150));
    // Single-line answers one point whatever the time.
    f.geometry.setMultiLine(false);
    EXPECT_EQ(f.geometry.timeToPositions(12).size(), 1u);
    EXPECT_EQ(f.geometry.timeToPositions(24).size(), 1u);
}

// Each case lays out one row with a line width of 345 pixels. In the long-item case the first line
// stops at 3, as the item 3..30 does not fit in 0..13.8. From then on no window holds a whole
// item, so each line takes its full window: 3..16.8, 16.8..30.6 and 30.6..44.4, the last one
// running past the final item's end at 31.
TEST(RowGeometryLines, EachLineStartsAtItsFirstWholeItem) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<double, double>> items;
        std::vector<med::CRowListGeometry::Line> lines;
    };
    // 13.8 s across.
    const Case cases[] = {
        {"gap before the first item", {{1, 3}, {3, 13}, {13, 20}}, {{1, 13}, {13, 20}}},
        {"an item longer than a line", {{0, 3}, {3, 30}, {30, 31}}, {{0, 3}, {3, 16.8}, {16.8, 30.6}, {30.6, 44.4}}},
        {"exactly a line", {{0, 13.8}, {13.8, 15}}, {{0, 13.8}, {13.8, 15}}},
        {"no items", {}, {}},
    };
    for (const auto& c : cases) {
        med::CRowListGeometry geometry;
        RowP main = makeRow(c.items);
        CMainRowMetrics metrics(geometry, main);
        geometry.setClientSize({400, 300});
        geometry.setScrollBarThickness(15);
        geometry.setZoom(25);
        geometry.setMultiLine(true);
        geometry.setMetrics(&metrics);
        geometry.addRow(main);
        const auto lines = geometry.getLines();
        ASSERT_EQ(lines.size(), c.lines.size()) << c.name;
        EXPECT_EQ(geometry.getLineCount(), int(c.lines.size())) << c.name;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Compared with a tolerance because window ends are sums of 13.8, which a double
            // cannot hold exactly.
            EXPECT_NEAR(lines[i].first, c.lines[i].first, 1e-9) << c.name << " line " << i;
            EXPECT_NEAR(lines[i].second, c.lines[i].second, 1e-9) << c.name << " line " << i;
        }
    }
}

// Pictures of uneven lengths with one-second gaps between them, as a
// slideshow lays them out.
RowP slideshowRow(int pictures) {
    // Lengths repeat every five pictures as 3.0, 3.7, 4.4, 5.1 and 5.8 s. With the gaps that is 27
    // s for five, so 300 pictures last about 1620 s. The gaps are items too, so a line may also
    // break before or after one.
    RowP row = makeRow({});
    double at = 0.0;
    for (int i = 0; i < pictures; ++i) {
        const double length = 3.0 + (i % 5) * 0.7;
        row->addItem(peru::makeObject<med::CDynamicRowListBoxRowItem>(row.get(), at, at + length));
        at += length;
        row->addItem(peru::makeObject<med::CDynamicRowListBoxRowItem>(row.get(), at, at + 1.0));
        at += 1.0;
    }
    return row;
}

// The lines as the row answers each window on its own, one after another.
std::vector<med::CRowListGeometry::Line> walkedOneByOne(const med::CDynamicRowListBoxRowImpl& row,
                                                        double lineDuration) {
    // An independent walk to compare the geometry's table with: it asks the row for one window,
    // then starts the next window at the returned next time, until the row's end is reached.
    std::vector<med::CRowListGeometry::Line> lines;
    const double total = row.getEndTime();
    for (double x = 0.0; x < total;) {
        double first = 0.0, next = 0.0;
        row.getItemSpan(x, x + lineDuration, first, next);
        lines.emplace_back(first, next);
        // Without progress the walk would never end, for instance when the line duration is zero.
        if (!(next > x)) break;
        x = next;
    }
    return lines;
}

// Reuses one geometry across zoom changes and compares it with a new one at the same zoom, so that
// nothing left over from an earlier zoom can shift a break. The zooms go up and down and come back
// to 25 and 2.
TEST(RowGeometryLines, AfterZoomChangesTheLinesAreThoseOfAFreshLayout) {
    struct SLaidOut {
        med::CRowListGeometry geometry;
        RowP main = slideshowRow(300);
        // Must follow geometry and main, which it is built from.
        CMainRowMetrics metrics{geometry, main};
        explicit SLaidOut(double zoom) {
            geometry.setClientSize({800, 420});
            geometry.setScrollBarThickness(15);
            geometry.setZoom(zoom);
            geometry.setMultiLine(true);
            geometry.setMetrics(&metrics);
            geometry.addRow(main);
            // A row whose long item reaches over many lines.
            geometry.addRow(makeRow({{5, 400}, {6, 7}}, 30));
            geometry.rebuildLines();
        }
    };
    SLaidOut zoomed(25.0);
    for (const double zoom : {2.0, 56.13, 9.73, 25.0, 13.6, 2.0}) {
        zoomed.geometry.setZoom(zoom);
        zoomed.geometry.rebuildLines();
        SLaidOut fresh(zoom);
        const auto lines = zoomed.geometry.getLines();
        EXPECT_EQ(lines, fresh.geometry.getLines()) << zoom;
        EXPECT_EQ(zoomed.geometry.getLineCount(), fresh.geometry.getLineCount()) << zoom;
        // Lines here are 800 - 15 - 40 = 745 pixels wide, which is 29.8 s at zoom 25 and 372.5 s
        // at zoom 2.
        const auto expected = walkedOneByOne(*zoomed.main, zoomed.geometry.getLineDuration());
        // Guards the index below: the last line but one has to exist and should not be the first.
        ASSERT_GT(expected.size(), 2u) << zoom;
        // Exact equality of doubles is meant: the table has to come from the same steps as the
        // walk, not merely be close to it.
        EXPECT_EQ(lines, expected) << zoom;
        double first = 0.0, next = 0.0;
        zoomed.geometry.computeLineRange(int(expected.size()) - 2, first, next);
        EXPECT_EQ(med::CRowListGeometry::Line(first, next), expected[expected.size() - 2]) << zoom;
    }
}

TEST(RowGeometryLines, CountIsCachedUntilInvalidatedAndNotRebuiltDuringABatch) {
    MultiLineFixture f;
    EXPECT_EQ(f.geometry.getLines().size(), 3u);
    EXPECT_EQ(f.geometry.getLineCount(), 3);
    // Taken after the table has been built, so an unchanged value below proves that the second
    // count did not ask the metrics again.
    const int calls = f.metrics.calls;
    EXPECT_EQ(f.geometry.getLineCount(), 3);
    EXPECT_EQ(f.metrics.calls, calls);
    f.main->addItem(peru::makeObject<med::CDynamicRowListBoxRowItem>(f.main.get(), 28, 40));
    // Adding an item to the row does not by itself invalidate the count; the caller has to do
    // that.
    EXPECT_EQ(f.geometry.getLineCount(), 3);
    f.geometry.beginUpdate();
    f.geometry.invalidateLineCount();
    f.geometry.rebuildLines();
    EXPECT_EQ(f.geometry.getLines().size(), 3u);  // the old table stays while the batch runs
    f.geometry.endUpdate();
    f.geometry.rebuildLines();
    EXPECT_EQ(f.geometry.getLineCount(), 4);
    EXPECT_EQ(f.geometry.getLines().size(), 4u);
}

TEST(RowGeometryLines, ComputeLineRangeStepsFromTheStart) {
    MultiLineFixture f;
    // Start values that no line has show that both results are really written.
    double first = -1, next = -1;
    f.geometry.computeLineRange(0, first, next);
    EXPECT_DOUBLE_EQ(first, 0);
    EXPECT_DOUBLE_EQ(next, 12);
    f.geometry.computeLineRange(2, first, next);
    EXPECT_DOUBLE_EQ(first, 24);
    EXPECT_DOUBLE_EQ(next, 28);
}

TEST(RowGeometryLines, NoRoomAcrossStillEndsTheCount) {
    MultiLineFixture f;
    // Narrower than the bar and the margins: lines have no duration.
    f.geometry.setClientSize({40, 300});
    f.geometry.invalidateLineCount();
    // The width is 40 - 15 - 40 = -15 pixels, so a window cannot move forward in time. The count
    // has to end at 1 instead of looping, with metrics and, below, without them.
    EXPECT_EQ(f.geometry.getLineCount(), 1);
    f.geometry.setMetrics(nullptr);
    f.geometry.invalidateLineCount();
    EXPECT_EQ(f.geometry.getLineCount(), 1);
}

TEST(RowGeometryLines, OwnLineRangeCombinesTheRowsAndMovesOn) {
    med::CRowListGeometry geometry;
    geometry.addRow(makeRow({{2, 4}, {9, 12}}));
    geometry.addRow(peru::makeObject<med::CDynamicRowListBoxRowSpacer>(10));
    geometry.addRow(makeRow({{5, 7}}));
    geometry.addRow(makeRow({{-5, 50}}));
    struct Case {
        double from, to, first, next;
    };
    // Only items lying wholly in the window count, taken over all rows: in 0..8 these are 2..4 and
    // 5..7, giving 2..7. In 0..3 there is none, so the window itself is returned. The item -5..50
    // fits in no window and so never stretches a line.
    for (const Case& c : {Case{0, 8, 2, 7}, Case{0, 3, 0, 3}, Case{8, 20, 9, 12}, Case{12, 20, 12, 20}}) {
        double first = -1, next = -1;
        geometry.ownLineRange(c.from, c.to, first, next);
        EXPECT_DOUBLE_EQ(first, c.first) << c.from << ".." << c.to;
        EXPECT_DOUBLE_EQ(next, c.next) << c.from << ".." << c.to;
        // The next time has to lie after the window's start, or a walk from line to line would
        // stand still.
        EXPECT_GT(next, c.from);
    }
    // The latest end of all rows counts, here that of the long item in the last row.
    EXPECT_DOUBLE_EQ(geometry.ownTotalDuration(), 50);
}

TEST(RowGeometryExtent, IsTheTruncatedZoomTimesTotal) {
    struct Case {
        double zoom;
        double end;
        int extent;
    };
    // Fractions are cut off, not rounded: 33.3 x 3 = 99.9 gives 99, and 2.5 x 0.3 = 0.75 gives 0.
    for (const Case& c : {Case{25, 20, 500}, Case{0.3, 10.5, 3}, Case{33.3, 3, 99}, Case{1, 0, 0}, Case{2.5, 0.3, 0}}) {
        auto owned = singleLine(c.zoom, {{0, c.end}});
        med::CRowListGeometry& geometry = *owned;
        EXPECT_EQ(geometry.getContentExtent(), c.extent) << c.zoom << " x " << c.end;
    }
}

TEST(RowGeometryExtent, ContentWidthAndRect) {
    auto owned = singleLine(25, {{0, 40}}, {400, 200});
    med::CRowListGeometry& geometry = *owned;
    // A single line uses the full client width, so its duration is 400 / 25 = 16 s. Multi-line
    // mode takes off the bar's 15 pixels and a margin of 20 on both sides.
    EXPECT_EQ(geometry.getContentWidth(), 400);
    EXPECT_EQ(geometry.getContentRect(), wxRect(0, 0, 400, 200));
    EXPECT_DOUBLE_EQ(geometry.getLineDuration(), 16);
    geometry.setMultiLine(true);
    EXPECT_EQ(geometry.getContentWidth(), 400 - 15 - 40);
    EXPECT_EQ(geometry.getContentRect(), wxRect(20, 0, 345, 200));
    EXPECT_DOUBLE_EQ(geometry.getLineDuration(), 13.8);
}

TEST(RowGeometryRows, LineAndRowLookups) {
    med::CRowListGeometry geometry;
    geometry.setClientSize({400, 300});
    int top = 77;
    EXPECT_EQ(geometry.lineAt(10, top), -1);
    // When no line is found, top keeps the caller's value.
    EXPECT_EQ(top, 77);
    EXPECT_EQ(geometry.rowAt(10), -1);
    geometry.addRow(makeRow({{0, 5}}, 50));
    geometry.addRow(peru::makeObject<med::CDynamicRowListBoxRowSpacer>(10));
    geometry.addRow(makeRow({{0, 5}}, 30));
    EXPECT_EQ(geometry.getRowTop(0), 0);
    EXPECT_EQ(geometry.getRowTop(2), 60);
    EXPECT_EQ(geometry.getLineHeight(), 90);
    struct Case {
        int y;
        int line, row;
    };
    // A row's bottom edge still belongs to it: y 50 is row 0 and 51 is row 1, the spacer, which
    // counts as a row. The end of the line is exclusive, so y 90 is already outside.
    for (const Case& c : {Case{0, 0, 0}, Case{49, 0, 0}, Case{50, 0, 0}, Case{51, 0, 1}, Case{60, 0, 1},
                          Case{61, 0, 2}, Case{89, 0, 2}, Case{90, -1, -1}, Case{500, -1, -1}, Case{-1, -1, -1}}) {
        EXPECT_EQ(geometry.lineAt(c.y), c.line) << c.y;
        EXPECT_EQ(geometry.rowAt(c.y), c.row) << c.y;
    }
}

TEST(RowGeometryRows, MultiLineRowsFollowTheScroll) {
    MultiLineFixture f;  // line height 80: rows of 50 and 30
    f.geometry.scrollPosition().setBoth(30);
    struct Case {
        int y;
        int line, top, row;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{20, 0, 0, 0}, Case{21, 0, 0, 1}, Case{49, 0, 0, 1},
                          Case{50, 1, 80, 0}, Case{209, 2, 160, 1}, Case{210, -1, -1, -1}, Case{-31, -1, -1, -1}}) {
        int top = -1;
        EXPECT_EQ(f.geometry.lineAt(c.y, top), c.line) << c.y;
        EXPECT_EQ(top, c.top) << c.y;
        EXPECT_EQ(f.geometry.rowAt(c.y), c.row) << c.y;
    }
}

TEST(RowGeometryHit, FindsItemsThroughTheRows) {
    auto owned = singleLine(10, {{0, 5}, {5, 12}});
    med::CRowListGeometry& geometry = *owned;
    RowP second = makeRow({{3, 8}}, 40);
    geometry.addRow(second);
    geometry.scrollPosition().setBoth(30);  // content x 10 at the left edge
    struct Case {
        int x, y;
        int row, index;  // row -1: nothing
        int offsetX, offsetY;
    };
    // The offsets are the item's left and top edge minus the point. At (60, 25) the time is (60 +
    // 10) / 10 = 7 s, in item 5..12, whose edge is at 50 - 10 = 40, hence -20 and 0 - 25. Points
    // exactly on an edge miss: (-10, 25) is at 0 s, and (40, 50) is where the rows and the first
    // row's items meet.
    for (const Case& c : {Case{10, 25, 0, 0, -20, -25}, Case{60, 25, 0, 1, -20, -25}, Case{40, 70, 1, 0, -20, -20},
                          Case{-10, 25, -1, 0, 0, 0}, Case{40, 50, -1, 0, 0, 0}, Case{150, 70, -1, 0, 0, 0},
                          Case{40, 95, -1, 0, 0, 0}}) {
        int offsetX = 0, offsetY = 0, index = -1;
        ItemP hit = geometry.hitTest(c.x, c.y, offsetX, offsetY, index);
        if (c.row < 0) {
            EXPECT_FALSE(hit) << c.x << "," << c.y;
            continue;
        }
        ASSERT_TRUE(hit) << c.x << "," << c.y;
        EXPECT_EQ(hit, geometry.getRows()[size_t(c.row)]->getItem(c.index)) << c.x << "," << c.y;
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(offsetX, c.offsetX) << c.x << "," << c.y;
        EXPECT_EQ(offsetY, c.offsetY) << c.x << "," << c.y;
    }
    int ox = 0, oy = 0, index = 0;
    geometry.beginUpdate();
    // During a batch nothing is hit, even where an item lies; the same point answers again after
    // the batch ends.
    EXPECT_FALSE(geometry.hitTest(10, 25, ox, oy, index));
    geometry.endUpdate();
    EXPECT_TRUE(geometry.hitTest(10, 25, ox, oy, index));
    // An invisible item is neither hit nor counted.
    geometry.getRows()[0]->getItem(1)->setVisible(false);
    EXPECT_FALSE(geometry.hitTest(60, 25, ox, oy, index));
    // Without the hidden item 5..12, the second row's item ending at 8 is the latest.
    EXPECT_DOUBLE_EQ(geometry.getTotalDuration(), 8);
}

TEST(RowGeometryHit, MultiLineUsesTheLineUnderThePoint) {
    MultiLineFixture f;
    // Line 1 starts at 12 s: the item 16..20 lies at x 120..220 of y 80..130.
    int ox = 0, oy = 0, index = -1;
    ItemP hit = f.geometry.hitTest(150, 100, ox, oy, index);
    ASSERT_TRUE(hit);
    EXPECT_EQ(index, 4);
    EXPECT_EQ(ox, 120 - 150);
    EXPECT_EQ(oy, 80 - 100);
    // Y 300 is below the three lines, which end at 240.
    EXPECT_FALSE(f.geometry.hitTest(150, 300, ox, oy, index));
    // The second row's item 1..2 only in line 0.
    hit = f.geometry.hitTest(60, 60, ox, oy, index);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit, f.geometry.getRows()[1]->getItem(0));
    // Same x and same row, but one line further down the time is 13.6 s, where the second row has
    // no item.
    EXPECT_FALSE(f.geometry.hitTest(60, 140, ox, oy, index));
}

TEST(RowGeometryPaint, ContextsPerLineAndRow) {
    MultiLineFixture f;
    f.geometry.scrollPosition().setBoth(5);
    const auto contexts = f.geometry.rowPaintContexts();
    ASSERT_EQ(contexts.size(), 6u);
    EXPECT_EQ(contexts[3].first, 1);
    EXPECT_DOUBLE_EQ(contexts[3].second.dVisibleStart, 12);
    EXPECT_DOUBLE_EQ(contexts[3].second.dVisibleEnd, 24);
    // Row 1 of line 1: time 14 at x 70, row top 80 + 50 - 5.
    const graphics::CVector2D p = graphics::transformPoint(contexts[3].second.matrix, {14.0, 0.0});
    EXPECT_DOUBLE_EQ(p.x, 70);
    EXPECT_DOUBLE_EQ(p.y, 125);
    f.geometry.setMultiLine(false);
    const auto single = f.geometry.rowPaintContexts();
    ASSERT_EQ(single.size(), 2u);
    // A single line has one context per row, and no range of visible times limits it.
    EXPECT_FALSE(single[1].second.hasWindow());
    EXPECT_EQ(single[1].second.rcContent, wxRect(0, 0, 400, 300));
    EXPECT_TRUE(med::CRowListGeometry().rowPaintContexts().empty());
}

TEST(RowGeometryPaint, OnlyLinesMeetingTheClientAreaArePainted) {
    // Lines of 80 pixels starting at 0 s, 12 s and 24 s.
    struct Case {
        int clientHeight, scroll;
        std::vector<double> lineStarts;
    };
    for (const Case& c : {Case{300, 0, {0, 12, 24}}, Case{100, 0, {0, 12}}, Case{80, 0, {0}}, Case{100, 80, {12, 24}},
                          Case{50, 170, {24}}, Case{81, 79, {0, 12}}}) {
        MultiLineFixture f;
        f.geometry.setClientSize({400, c.clientHeight});
        f.geometry.scrollPosition().setBoth(c.scroll);
        std::vector<double> starts;
        for (const auto& [row, context] : f.geometry.rowPaintContexts()) {
            // Row 0 occurs once in each painted line, so its contexts stand for the lines.
            if (row == 0) starts.push_back(context.dVisibleStart);
        }
        EXPECT_EQ(starts, c.lineStarts) << c.clientHeight << " at " << c.scroll;
        EXPECT_EQ(f.geometry.rowPaintContexts().size(), 2 * c.lineStarts.size());
    }
}

TEST(RowGeometryScrollBar, SingleLine) {
    struct Case {
        double end;  // zoom 1: the extent in pixels
        int thumb;
        bool enabled;
        int position, range;
        int scroll;  // target and shown afterwards
    };
    // Client 400 wide.
    for (const Case& c : {Case{360, 50, false, 0, 0, 0}, Case{361, 0, true, 0, 421, 0}, Case{361, 50, true, 21, 421, 21},
                          Case{1000, 200, true, 200, 1060, 200}, Case{1000, 700, true, 660, 1060, 660},
                          Case{0, 0, false, 0, 0, 0}}) {
        auto owned = singleLine(1, {{0, c.end}});
        med::CRowListGeometry& geometry = *owned;
        geometry.scrollPosition().setBoth(c.thumb);
        const med::SScrollBarState state = geometry.updateScrollBar(c.thumb);
        EXPECT_EQ(state.enabled, c.enabled) << c.end << " at " << c.thumb;
        // In single-line mode the state is to be applied even when the bar is disabled, unlike in
        // multi-line mode.
        EXPECT_TRUE(state.apply);
        EXPECT_EQ(state.position, c.position) << c.end << " at " << c.thumb;
        EXPECT_EQ(state.range, c.range) << c.end;
        EXPECT_EQ(state.thumbSize, c.enabled ? 400 : 0);
        EXPECT_EQ(state.pageSize, c.enabled ? 400 : 0);
        EXPECT_EQ(geometry.scrollPosition().target.load(), c.scroll) << c.end << " at " << c.thumb;
        EXPECT_EQ(geometry.scrollPosition().shown(), c.scroll) << c.end << " at " << c.thumb;
    }
}

TEST(RowGeometryScrollBar, SingleLineKeepsAnEasingViewInRange) {
    auto owned = singleLine(1, {{0, 1000}});
    med::CRowListGeometry& geometry = *owned;
    geometry.scrollPosition().target = 300;
    geometry.scrollPosition().current = 250.0;
    const med::SScrollBarState state = geometry.updateScrollBar(300);
    EXPECT_EQ(state.position, 300);
    EXPECT_EQ(geometry.scrollPosition().target.load(), 300);
    // The shown position is still on its way to the target. As both are in range, updating the bar
    // must not make the view jump to 300.
    EXPECT_DOUBLE_EQ(geometry.scrollPosition().current.load(), 250.0);
}

TEST(RowGeometryScrollBar, MultiLine) {
    struct Case {
        int clientHeight;
        int thumb;
        bool enabled;
        int position;
        int scroll;
    };
    // Three lines of 80 pixels: 240.
    for (const Case& c : {Case{240, 30, false, 0, 0}, Case{239, 30, true, 1, 1}, Case{100, 30, true, 30, 30},
                          Case{100, 500, true, 140, 140}, Case{300, 0, false, 0, 0}}) {
        MultiLineFixture f;
        f.geometry.setClientSize({400, c.clientHeight});
        f.geometry.scrollPosition().setBoth(c.thumb);
        const med::SScrollBarState state = f.geometry.updateScrollBar(c.thumb);
        EXPECT_EQ(state.enabled, c.enabled) << c.clientHeight << " at " << c.thumb;
        // A bar that is not needed is not applied either, and its other values are then left
        // unchecked.
        EXPECT_EQ(state.apply, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(state.position, c.position) << c.clientHeight << " at " << c.thumb;
            EXPECT_EQ(state.range, 240);
            EXPECT_EQ(state.thumbSize, c.clientHeight);
            EXPECT_EQ(state.pageSize, c.clientHeight);
        }
        EXPECT_EQ(f.geometry.scrollPosition().target.load(), c.scroll);
        EXPECT_EQ(f.geometry.scrollPosition().shown(), c.scroll);
    }
}

TEST(RowGeometryScrollBar, MultiLineWithoutItemsHasNoLines) {
    med::CRowListGeometry geometry;
    geometry.setClientSize({400, 300});
    geometry.setMultiLine(true);
    geometry.setZoom(25);
    geometry.addRow(makeRow({}));
    // A row without items has no duration, so there are no lines at all. This differs from a
    // client too narrow for a line, which still counts one.
    EXPECT_EQ(geometry.getLineCount(), 0);
    EXPECT_TRUE(geometry.getLines().empty());
    EXPECT_FALSE(geometry.updateScrollBar(0).enabled);
    EXPECT_TRUE(geometry.rowPaintContexts().empty());
    EXPECT_EQ(geometry.lineAt(5), -1);
}

}  // namespace
