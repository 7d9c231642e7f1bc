// The time line's ruler and subtitle rows: the ruler's marks as a table and
// on a screenshot, and the subtitle lanes.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/object/Error.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/TrackListBoxRows.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"

using namespace trackitems_test;

namespace {

using SubtitleP = peru::P<med::CTrackListBoxSubtitleItem>;

// The item is made for the row but not put into it; the caller still has to pass it to addItem.
SubtitleP subtitle(med::IDynamicRowListBoxRow* row, double start, double end) {
    return peru::makeObject<med::CTrackListBoxSubtitleItem>(row, start, end, graphics::newGraphicDocument());
}

std::vector<int> lanes(const med::CTrackListBoxSubtitleRow& row) {
    std::vector<int> result;
    for (int i = 0; i < row.getItemCount(); ++i) result.push_back(row.getSubtitleItem(i)->getLane());
    return result;
}

TEST(SubtitleRow, OverlappingSubtitlesGetLanesAgainAfterEveryChange) {
    struct SCase {
        std::vector<std::pair<double, double>> spans;
        std::vector<int> lanes;
    };
    // Lanes follow the order of the spans. In the first case the third subtitle starts at 5, just
    // where the first one ends, and still gets lane 2 instead of sharing lane 0. In the last case
    // five subtitles overlap, and the fifth goes back to lane 0 after lane 3.
    const SCase cases[] = {
        {{{0, 5}, {4, 8}, {5, 9}}, {0, 1, 2}},
        {{{0, 2}, {3, 4}}, {0, 0}},
        {{{0, 10}, {1, 9}, {2, 8}, {3, 7}, {4, 6}}, {0, 1, 2, 3, 0}},
    };
    for (const SCase& c : cases) {
        auto row = peru::makeObject<med::CTrackListBoxSubtitleRow>();
        for (const auto& [start, end] : c.spans) row->addItem(subtitle(row.get(), start, end));
        EXPECT_EQ(lanes(*row), c.lanes);
    }
    auto row = peru::makeObject<med::CTrackListBoxSubtitleRow>();
    EXPECT_EQ(row->getHeight(), 36);
    // Kept in a variable because removeItem below is given this item's own pointer.
    auto first = subtitle(row.get(), 0, 5);
    row->addItem(first);
    row->addItem(subtitle(row.get(), 4, 8));
    row->addItem(subtitle(row.get(), 5, 9));
    // The two that remain move up from lanes 1 and 2 to 0 and 1, so removal has to hand out the
    // lanes afresh.
    row->removeItem(first.get());
    EXPECT_EQ(lanes(*row), (std::vector<int>{0, 1}));
    row->removeItemAt(0);
    EXPECT_EQ(lanes(*row), (std::vector<int>{0}));
    row->getSubtitleItem(0)->setEditing(true);
    row->clearEditingMarks();
    EXPECT_FALSE(row->getSubtitleItem(0)->isEditing());
    // Subtitles stay attached to a row that lets them go.
    row->detachItems();
    EXPECT_FALSE(row->getItem(0)->isDetached());
    row->removeAllItems();
    EXPECT_EQ(row->getItemCount(), 0);
}

TEST(SubtitleRow, AnItemOfAnotherKindIsACastError) {
    auto row = peru::makeObject<med::CTrackListBoxSubtitleRow>();
    // Naming the base class picks its addItem directly, which lets a plain item into the subtitle
    // row. The mismatch then shows when the item is read as a subtitle.
    row->CDynamicRowListBoxRowImpl::addItem(peru::makeObject<med::CDynamicRowListBoxRowItem>(row.get(), 0.0, 1.0));
    EXPECT_THROW(row->getSubtitleItem(0), peru::CCastError);
}

TEST(RulerMarks, ThinOutByZoom) {
    struct SCase {
        double zoom;
        int tickStep, labelStep;
    };
    const SCase cases[] = {{1.0, 5, 60}, {25.0, 1, 5}, {0.1, 300, 600}, {10.0, 1, 10}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.zoom);
        // The first mark expected is the lowest multiple of the tick step that is not below -10.
        // With step 5 that is -10 itself; with step 300 the formula gives -10 + (300 - 290) = 0.
        const auto marks = med::CTrackListBoxTimelineRow::marks(0.0, 1800.0, c.zoom);
        ASSERT_FALSE(marks.empty());
        for (const auto& mark : marks) {
            EXPECT_EQ(mark.tick > 0, mark.second % c.tickStep == 0) << mark.second;
            EXPECT_EQ(mark.label, mark.second % c.labelStep == 0) << mark.second;
        }
        // Ten seconds either side of the span.
        EXPECT_EQ(marks.front().second, -10 + (c.tickStep - (-10 % c.tickStep + c.tickStep) % c.tickStep) % c.tickStep);
        // The far end is exclusive: 1810 is a multiple of 5 and would get a mark at zoom 1 if it
        // were included.
        EXPECT_LE(marks.back().second, 1809);
    }
    const auto coarse = med::CTrackListBoxTimelineRow::marks(0.0, 1800.0, 0.1);
    // At this zoom 0 is a multiple of both steps, while 300 is a multiple of the tick step 300 but
    // not of the label step 600, so it has a shorter tick and no label.
    EXPECT_EQ(coarse[0], (med::SRulerMark{0, 10, true}));
    EXPECT_EQ(coarse[1], (med::SRulerMark{300, 8, false}));
}

class Ruler : public ::testing::Test {
protected:
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "ruler", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        m_pList = new med::CDynamicRowListBox(m_pFrame, wxID_ANY);
        m_pFrame->SetClientSize(600, 100);
        m_pFrame->Show();
        vltest::pumpEvents(200);
        m_pRuler = peru::makeObject<med::CTrackListBoxTimelineRow>(m_pList);
    }
    void TearDown() override {
        // Destroy leaves the deletion of a top-level window to the event loop, hence the pumping
        // after it. The list box goes with its parent frame.
        m_pFrame->Destroy();
        vltest::pumpEvents(50);
    }
    vltest::CTempFolder m_folder;
    wxFrame* m_pFrame = nullptr;
    med::CDynamicRowListBox* m_pList = nullptr;
    peru::P<med::CTrackListBoxTimelineRow> m_pRuler;
};

TEST_F(Ruler, IsAsHighAsTheScreensResolutionSays) {
    wxMemoryDC dc;
    EXPECT_EQ(m_pRuler->getHeight(), dc.GetPPI().GetWidth() * 24 / 96);
    if (dc.GetPPI().GetWidth() == 96) {
        EXPECT_EQ(m_pRuler->getHeight(), 24);
    }
    EXPECT_EQ(m_pRuler->getItemCount(), 0);
    EXPECT_EQ(m_pRuler->getListBox(), m_pList);
    m_pRuler->setLength(42.0);
    EXPECT_DOUBLE_EQ(m_pRuler->getEndTime(), 42.0);
}

TEST_F(Ruler, OutsideTheContentItDrawsNothing) {
    wxBitmap target(600, 100, 24);
    wxMemoryDC dc(target);
    med::SRowPaintContext context;
    context.matrix = graphics::makeScaleMatrix(25.0, 1.0);
    // The content covers y from 50 to 89. A ruler 24 pixels high lies above it at offset 0, below
    // it at 95, and partly inside it at 40. The hidden positions come first, while no background
    // has been made yet.
    context.rcContent = wxRect(0, 50, 600, 40);
    m_pRuler->paint(dc, context);
    EXPECT_FALSE(m_pRuler->hasBackground());
    context.matrix.m[13] = 95;
    m_pRuler->paint(dc, context);
    EXPECT_FALSE(m_pRuler->hasBackground());
    context.matrix.m[13] = 40;
    m_pRuler->paint(dc, context);
    EXPECT_TRUE(m_pRuler->hasBackground());
}

TEST_F(Ruler, DrawsATickEverySecondAtZoom25) {
    m_pList->addRow(m_pRuler);
    m_pList->setZoom(25);
    m_pList->Refresh();
    // Update repaints at once, so the screenshot shows the new zoom.
    m_pList->Update();
    const wxImage image =
        vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/ruler.png");
    const int base = m_pRuler->getHeight() - 1;
    int ticks = 0, gaps = 0;
    for (int second = 1; second < 20; ++second) {
        // Multiples of 5 carry labels at this zoom and are left out, which leaves 19 - 3 = 16
        // plain ticks.
        if (second % 5 == 0) continue;
        const wxPoint p = m_pList->ClientToScreen(m_pList->timeToPositions(second).at(0) + wxPoint(0, base - 1));
        ticks += vltest::pixelAt(image, p.x, p.y) == *wxWHITE ? 1 : 0;
        // At 25 pixels a second, 12 pixels further on is about halfway to the next tick.
        gaps += vltest::pixelAt(image, p.x + 12, p.y) == *wxWHITE ? 1 : 0;
    }
    EXPECT_EQ(ticks, 16);
    EXPECT_EQ(gaps, 0);
}

}  // namespace
