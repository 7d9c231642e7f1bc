// The row list window on the test program's own Xvfb: zoom, batches,
// removal and selection through events, painting judged on screenshots,
// and what destruction leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>

#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/tests/RowListTestSupport.h"

using namespace rowlist_test;

// Colours in failure messages as their values.
void PrintTo(const wxColour& colour, std::ostream* out) { *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string(); }

namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. Registering it during
// static initialisation means its set-up runs before the first test creates a window.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Counts what the list asks of itself.
class CCountingList : public med::CDynamicRowListBox {
public:
    explicit CCountingList(wxWindow* parent) : med::CDynamicRowListBox(parent, wxID_ANY) {}
    // Refresh is virtual, so calls the list makes on itself are counted as well as those from a
    // test. A test that wants an exact number has to zero the counter first, through settle() or
    // by hand.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        ++refreshes;
        med::CDynamicRowListBox::Refresh(eraseBackground, rect);
    }
    // The count is how the batch test tells whether the lines were worked out again: it must still
    // be zero after the inner endUpdate() and above zero after the outer one.
    void getLineRange(double from, double to, double& first, double& next) override {
        ++lineRanges;
        med::CDynamicRowListBox::getLineRange(from, to, first, next);
    }
    // Sets the inherited member directly, so that the menu test can send the delete command
    // without first opening a menu with the mouse.
    void setContextItem(med::CDynamicRowListBoxRowItem* item) { m_contextItem = item; }
    const wxTimer& timer() const { return *m_autoScrollTimer; }
    int refreshes = 0;
    int lineRanges = 0;
};

// Keeps raw pointers in the order the calls came in and does not keep the items alive. A test that
// compares them after a removal must hold its own references, or it would be comparing addresses
// of freed items.
class CChangeLog : public med::IDynamicRowItemChangeListener {
public:
    void onItemSelected(med::CDynamicRowListBox*, med::CDynamicRowListBoxRowItem* item) override {
        selected.push_back(item);
    }
    void onItemRemoved(med::CDynamicRowListBox*, med::CDynamicRowListBoxRowItem* item) override {
        removed.push_back(item);
    }
    std::vector<med::CDynamicRowListBoxRowItem*> selected;
    std::vector<med::CDynamicRowListBoxRowItem*> removed;
};

class RowListWindow : public ::testing::Test {
protected:
    // The pixel numbers in the tests rest on this set-up: a frame without borders at the screen's
    // corner and a client area of exactly 400 by 120. The size is asserted, so a test stops here
    // rather than failing later on odd coordinates.
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "rows", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        m_pList = new CCountingList(m_pFrame);
        m_pFrame->SetClientSize(400, 120);
        m_pFrame->Show();
        vltest::pumpEvents(200);
        ASSERT_EQ(m_pList->GetClientSize(), wxSize(400, 120));
        // Handlers added with Bind run before those of the class's own event table. Skip() passes
        // the event on; without it the list would never get to paint.
        m_pList->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++m_nPaints;
            e.Skip();
        });
        // Skipped for the same reason: the list has to handle the event itself for the view to
        // follow. What is kept is the position each event carries, in order of arrival.
        m_pList->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) {
            m_scrollEvents.push_back(e.GetPosition());
            e.Skip();
        });
        m_pList->setItemChangeListener(&m_log);
    }
    // The frame pointer is null when a test has already destroyed the window. Destroying a frame
    // is put off until the event loop is idle, so events are pumped here, while the change log and
    // the counters that the list and its handlers point to still exist.
    void TearDown() override {
        if (m_pFrame) m_pFrame->Destroy();
        vltest::pumpEvents(50);
    }

    // Until the toolkit stops painting (an enabled scroll bar animates for a
    // while), then the counts start again.
    void settle() {
        // Each round listens for 150 ms and a round without a paint ends the wait. The limit of 20
        // rounds makes that 3 seconds at most, after which the counters are cleared even if
        // painting goes on.
        for (int round = 0; round < 20; ++round) {
            m_nPaints = 0;
            vltest::pumpEvents(150);
            if (m_nPaints == 0) break;
        }
        m_nPaints = 0;
        m_pList->refreshes = 0;
        m_pList->lineRanges = 0;
        m_scrollEvents.clear();
    }

    // Scrolled as the scroll bar would: the thumb moves and the bar reports it.
    void scrollTo(int position) {
        m_pList->getScrollBar()->SetThumbPosition(position);
        // ProcessEvent runs the handlers before it returns, so the target read below is already
        // the one this event set.
        wxScrollEvent event(wxEVT_SCROLL_CHANGED, m_pList->getScrollBar()->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(m_pList->getScrollBar());
        m_pList->GetEventHandler()->ProcessEvent(event);
        // The view eases there on its own thread.
        waitUntilShown(m_pList->getGeometry().scrollPosition().target.load());
    }
    // Comparing a floating-point position for equality works because the last easing step covers
    // the whole remaining distance and so lands exactly on the target. A position the view isn't
    // heading for would never match.
    void waitUntilShown(int position) {
        vltest::pumpEventsUntil([&] { return m_pList->getGeometry().scrollPosition().current.load() == position; });
    }

    wxImage screenshot(const std::string& name) {
        // Update() paints what is already invalid at once; the pumping that follows gives the
        // display time to show it before the picture is taken.
        m_pList->Update();
        vltest::pumpEvents(250);
        return vltest::takeScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name + ".png");
    }
    // The picture covers the screen, not the window, so the list's client coordinates are
    // translated before the pixel is read.
    wxColour at(const wxImage& image, int x, int y) {
        const wxPoint p = m_pList->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(image, p.x, p.y);
    }

    vltest::CTempFolder m_folder;
    wxFrame* m_pFrame = nullptr;
    CCountingList* m_pList = nullptr;
    CChangeLog m_log;
    int m_nPaints = 0;
    std::vector<int> m_scrollEvents;
};

const wxColour kGreen(0, 255, 0);
const wxColour kRed(255, 0, 0);
const wxColour kBlack(0, 0, 0);

TEST_F(RowListWindow, BuildsItsPartsAsTheToolkitExpects) {
    EXPECT_EQ(m_pList->GetBackgroundStyle(), wxBG_STYLE_PAINT);
    EXPECT_FALSE(m_pList->getScrollBar()->IsVertical());
    EXPECT_EQ(m_pList->GetMinSize(), wxSize(10, 10));
    EXPECT_DOUBLE_EQ(m_pList->getZoom(), 1.0);
    EXPECT_EQ(m_pList->getSelectionRow(), -1);
    EXPECT_EQ(m_pList->timer().GetId(), 6199);
    EXPECT_FALSE(m_pList->timer().IsRunning());
    m_pList->relayout();
    wxScrollBar* bar = m_pList->getScrollBar();
    const int barHeight = bar->GetSize().GetHeight();
    // The bar keeps one pixel free at the left, right and bottom for the window's border, which
    // gives the width 398 = 400 - 2.
    EXPECT_EQ(bar->GetRect(), wxRect(1, 120 - barHeight - 1, 398, barHeight));
    EXPECT_EQ(m_pList->getContentWidth(), 400);
    EXPECT_EQ(m_pList->getContentRect(), wxRect(0, 0, 400, 120));
    m_pList->setMultiLine(true);
    m_pList->relayout();
    // Fetched again after the change of mode, since the bar with the other orientation need not be
    // the same object as before.
    bar = m_pList->getScrollBar();
    EXPECT_TRUE(bar->IsVertical());
    const int barWidth = bar->GetSize().GetWidth();
    EXPECT_GT(barWidth, 0);
    EXPECT_EQ(bar->GetRect(), wxRect(400 - barWidth - 1, 1, barWidth, 118));
    // Multi-line content gives up the bar's width and a margin of 20 pixels on each side. With a
    // bar 16 pixels wide that would leave 400 - 16 - 40 = 344, starting at x 20.
    EXPECT_EQ(m_pList->getContentWidth(), 400 - barWidth - 40);
    EXPECT_EQ(m_pList->getContentRect(), wxRect(20, 0, 400 - barWidth - 40, 120));
    m_pList->setMultiLine(false);
    // Checked without another relayout(): the switch of mode alone must bring the horizontal bar
    // back.
    EXPECT_FALSE(m_pList->getScrollBar()->IsVertical());
}

TEST_F(RowListWindow, ZoomPostsAScrollEventOnlyForMoreThanFivePixels) {
    struct Case {
        double zoom;
        std::vector<int> events;
        int refreshes;
    };
    // 8 s of items, 400 pixels across: at zoom 60 the last thumb position
    // is 140; at zoom 54.375 the content is 435 pixels, the last thumb
    // position 95; at 54.25 it is 94.
    const Case cases[] = {{60, {}, 0}, {54.375, {}, 1}, {54.25, {94}, 1}};
    RowP row = makeRow({{0, 8}});
    m_pList->addRow(row);
    // Each round goes back to zoom 60 and position 100, so the cases don't depend on where the one
    // before left the view.
    for (const auto& c : cases) {
        m_pList->setZoom(60);
        m_pList->updateScrollBar();
        scrollTo(100);
        settle();
        // The offset is the scroll position less the 20-pixel margin: 100 - 20 = 80.
        ASSERT_EQ(m_pList->getScrollOffset(), 80);
        m_pList->setZoom(c.zoom);
        // The scroll event is posted, not sent, so it arrives only once the event loop runs.
        vltest::pumpEvents(50);
        EXPECT_EQ(m_scrollEvents, c.events) << c.zoom;
        // Each scroll event that arrives adds one refresh to that of the zoom change, so the last
        // case expects 1 + 1 = 2.
        EXPECT_EQ(m_pList->refreshes, c.refreshes + int(c.events.size())) << c.zoom;
        if (c.refreshes == 0) {
            EXPECT_EQ(m_nPaints, 0);
        }
    }
    // The posted position became the view's.
    EXPECT_EQ(m_pList->getScrollBar()->GetThumbPosition(), 94);
    waitUntilShown(94);
    EXPECT_EQ(m_pList->getScrollOffset(), 94 - 20);
}

TEST_F(RowListWindow, SingleLineScrollBarFollowsTheContent) {
    RowP row = makeRow({{0, 360}});
    m_pList->addRow(row);
    m_pList->updateScrollBar();
    // At zoom 1 the item is 360 pixels wide, which just fits between the two 20-pixel margins of a
    // 400-pixel window. One second more is one pixel too many and enables the bar.
    EXPECT_FALSE(m_pList->getScrollBar()->IsEnabled());
    EXPECT_EQ(m_pList->getGeometry().scrollPosition().target.load(), 0);
    row->getItem(0)->setEndTime(361);
    m_pList->updateScrollBar();
    wxScrollBar* bar = m_pList->getScrollBar();
    EXPECT_TRUE(bar->IsEnabled());
    // The range is the content plus 60 pixels: 361 + 60 = 421. With a thumb of 400 the last
    // position is 21, which the scrolling below uses.
    EXPECT_EQ(bar->GetRange(), 421);
    EXPECT_EQ(bar->GetThumbSize(), 400);
    EXPECT_EQ(bar->GetPageSize(), 400);
    scrollTo(21);
    EXPECT_EQ(m_pList->getScrollOffset(), 1);
    row->getItem(0)->setEndTime(360);
    m_pList->updateScrollBar();
    EXPECT_FALSE(bar->IsEnabled());
    EXPECT_EQ(m_pList->getGeometry().scrollPosition().target.load(), 0);
    // Read straight after the update, without the wait that scrollTo() has: when everything fits
    // again, the view must be back at the start at once.
    EXPECT_EQ(m_pList->getGeometry().scrollPosition().shown(), 0);
}

// Builds something for the zoom when it paints on screen without it, as the
// time line's strips are built.
class CZoomedItem : public med::CDynamicRowListBoxRowItem {
public:
    using med::CDynamicRowListBoxRowItem::CDynamicRowListBoxRowItem;
    // An item outside the content rectangle returns before it registers, so it gets no word of a
    // zoom change. One on screen registers once, and the flag keeps further paints from doing it
    // again.
    void paint(wxDC& dc, const med::SRowPaintContext& context) override {
        if (!getPixelBounds(context).Intersects(context.rcContent)) return;
        if (!built) {
            built = true;
            dependOnZoom();
        }
        med::CDynamicRowListBoxRowItem::paint(dc, context);
    }
    // Clearing the flag makes the next paint register the item anew; a registration lasts for one
    // zoom change only.
    void onZoomChanged() override {
        built = false;
        ++zoomChanges;
    }
    bool built = false;
    int zoomChanges = 0;
};

TEST_F(RowListWindow, AZoomChangeReachesTheItemsThatPaintedForTheLastZoom) {
    m_pList->setZoom(10);
    RowP row = makeRow({});
    const auto item = [&](double start, double end) {
        auto made = peru::makeObject<CZoomedItem>(row.get(), start, end);
        row->addItem(made);
        return made;
    };
    // At zoom 10 the first two items cover 0 to 100 pixels of content, while the third starts at
    // 2000 and stays off screen at each zoom used here.
    auto a = item(0, 5), b = item(5, 10), far = item(200, 210);
    m_pList->addRow(row);
    m_pList->relayout();
    // Paints into a bitmap by a direct call, so the test decides when the items paint and needs no
    // paint event.
    const auto paint = [&] {
        wxBitmap bitmap(400, 120, 24);
        wxMemoryDC dc(bitmap);
        m_pList->paintContent(dc);
    };
    const auto changes = [&] {
        return std::vector<int>{a->zoomChanges, b ? b->zoomChanges : -1, far->zoomChanges};
    };
    // Holding a shared pointer keeps the registry readable after the list itself has been
    // destroyed.
    const std::shared_ptr<med::CZoomDependents> dependents = m_pList->getZoomDependents();
    paint();
    EXPECT_TRUE(a->built && b->built);
    EXPECT_FALSE(far->built) << "off the screen";
    EXPECT_EQ(dependents->size(), 2u);

    m_pList->setZoom(20);
    EXPECT_EQ(changes(), (std::vector<int>{1, 1, 0}));
    EXPECT_FALSE(a->built || b->built);
    EXPECT_EQ(dependents->size(), 0u);
    // The same zoom again, and a zoom with nothing painted since: no one.
    m_pList->setZoom(20);
    m_pList->setZoom(5);
    EXPECT_EQ(changes(), (std::vector<int>{1, 1, 0}));

    // An item that goes is forgotten.
    paint();
    ASSERT_EQ(dependents->size(), 2u);
    row->removeItem(b.get());
    // The test's own reference has to go as well as the row's, since the item is forgotten when it
    // is destroyed and not merely when it leaves the row.
    b = nullptr;
    EXPECT_EQ(dependents->size(), 1u);
    m_pList->setZoom(7);
    EXPECT_EQ(changes(), (std::vector<int>{2, -1, 0}));

    // Items may outlive their list.
    paint();
    m_pFrame->Destroy();
    vltest::pumpEvents(50);
    m_pFrame = nullptr;
    EXPECT_EQ(dependents->size(), 1u);
    // Both the row and the test hold the remaining registered item, so both references are dropped
    // before the registry can be empty.
    row = nullptr;
    a = nullptr;
    EXPECT_EQ(dependents->size(), 0u);
}

TEST_F(RowListWindow, NestedBatchesRebuildAndRepaintOnceAtTheOuterEnd) {
    m_pList->setZoom(25);
    m_pList->setMultiLine(true);
    m_pList->relayout();
    RowP row = makeRow({{0, 4}, {4, 8}});
    m_pList->addRow(row);
    m_pList->relayout();
    ASSERT_EQ(m_pList->getLineCount(), 1);
    settle();

    m_pList->beginUpdate();
    m_pList->beginUpdate();
    row->removeItemAt(0);
    // At zoom 25 the items left end at 8 s, or 200 pixels, and the new one is 12 s, or 300 pixels.
    // Together they don't fit one line, so the new item begins a second one.
    row->addItem(peru::makeObject<med::CDynamicRowListBoxRowItem>(row.get(), 8, 20));
    m_pList->getGeometry().invalidateLineCount();
    m_pList->endUpdate();
    // The inner endUpdate() only lowers the nesting: nothing is rebuilt or repainted until the
    // outer one.
    EXPECT_EQ(m_pList->lineRanges, 0);
    EXPECT_EQ(m_pList->refreshes, 0);
    EXPECT_TRUE(m_pList->isUpdating());

    // What shows now is the picture from the first begin: one line, no
    // second line with the new item.
    m_pList->Refresh();
    const wxImage during = screenshot("batch-during");
    ASSERT_TRUE(during.IsOk());
    // This pixel lies at (60 - 20) / 25 = 1.6 s, inside the item that was removed above. It is
    // still green because the batch shows the earlier picture.
    EXPECT_EQ(at(during, 60, 25), kGreen);
    EXPECT_NE(at(during, 160, 75), kGreen);
    // The Refresh() made for the screenshot was counted too, and would spoil the exact count
    // below.
    m_pList->refreshes = 0;

    m_pList->endUpdate();
    EXPECT_FALSE(m_pList->isUpdating());
    EXPECT_GT(m_pList->lineRanges, 0);
    EXPECT_EQ(m_pList->refreshes, 1);
    EXPECT_EQ(m_pList->getLineCount(), 2);
    const wxImage after = screenshot("batch-after");
    ASSERT_TRUE(after.IsOk());
    // Line 1 (y 50 to 100) shows the new item from x 20 to 320.
    EXPECT_EQ(at(after, 160, 75), kGreen);
}

TEST_F(RowListWindow, DuringABatchNothingIsHitAndMovesAreIgnored) {
    RowP row = makeRow({{0, 100}});
    m_pList->addRow(row);
    int ox = 0, oy = 0, index = 0;
    ASSERT_TRUE(m_pList->hitTest(50, 25, ox, oy, index));
    m_pList->beginUpdate();
    EXPECT_FALSE(m_pList->hitTest(50, 25, ox, oy, index));
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(50, 25));
    move.SetEventObject(m_pList);
    m_pList->GetEventHandler()->ProcessEvent(move);
    // A move during a batch is dropped, not kept for later, so the same event has to be sent again
    // after the batch to have an effect.
    EXPECT_EQ(m_pList->getMousePosition(), wxPoint(0, 0));
    EXPECT_FALSE(m_pList->getHover().pItem);
    m_pList->endUpdate();
    m_pList->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(m_pList->getMousePosition(), wxPoint(50, 25));
    EXPECT_EQ(m_pList->getHover().pItem, row->getItem(0));
}

TEST_F(RowListWindow, DeletingTheSelectionRemovesLastSelectedFirstAndRepaintsOnce) {
    RowP row = makeRow({{0, 1}, {1, 2}, {2, 3}, {3, 4}});
    m_pList->addRow(row);
    // These references keep the removed items alive, so the addresses in the log can still be
    // compared.
    std::vector<ItemP> items{row->getItem(0), row->getItem(1), row->getItem(2), row->getItem(3)};
    m_pList->addToSelection(items[0].get(), false);
    m_pList->addToSelection(items[2].get(), false);
    m_pList->addToSelection(items[1].get(), false);
    settle();
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_DELETE;
    key.SetEventObject(m_pList);
    m_pList->GetEventHandler()->ProcessEvent(key);
    // Selected in the order 0, 2, 1 and removed in the order 1, 2, 0. Three removals share a
    // single refresh, as in a batch.
    EXPECT_EQ(m_log.removed, (std::vector<med::CDynamicRowListBoxRowItem*>{items[1].get(), items[2].get(), items[0].get()}));
    EXPECT_EQ(m_pList->refreshes, 1);
    EXPECT_FALSE(m_pList->isUpdating());
    EXPECT_TRUE(m_pList->getSelectedItems().empty());
    ASSERT_EQ(row->getItemCount(), 1);
    EXPECT_EQ(row->getItem(0), items[3]);
    vltest::pumpEvents(100);
    EXPECT_GE(m_nPaints, 1);
    // With nothing selected the key removes nothing.
    m_pList->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(row->getItemCount(), 1);
    EXPECT_EQ(m_log.removed.size(), 3u);
}

TEST_F(RowListWindow, RemovalOfItemsAndStrangers) {
    RowP row = makeRow({{0, 1}, {1, 2}});
    m_pList->addRow(row);
    RowP elsewhere = makeRow({{0, 1}});
    settle();
    // An item whose row is not in the list is left alone: no report and no repaint.
    m_pList->removeItem(elsewhere->getItem(0).get());
    EXPECT_TRUE(m_log.removed.empty());
    EXPECT_EQ(m_pList->refreshes, 0);
    ItemP second = row->getItem(1);
    m_pList->selectItem(second.get(), false);
    // Selecting may have refreshed the list; only the removal is to be counted.
    m_pList->refreshes = 0;
    m_pList->removeItem(second.get());
    EXPECT_EQ(m_log.removed, (std::vector<med::CDynamicRowListBoxRowItem*>{second.get()}));
    EXPECT_TRUE(m_pList->getSelectedItems().empty());
    EXPECT_EQ(m_pList->refreshes, 1);
    EXPECT_EQ(row->getItemCount(), 1);
}

TEST_F(RowListWindow, MenuDeleteReportsEachRemovalOnce) {
    RowP row = makeRow({{0, 1}, {1, 2}, {2, 3}});
    m_pList->addRow(row);
    // The context item outside the selection.
    CCountingList* list = m_pList;
    ItemP target = row->getItem(2);
    list->setContextItem(target.get());
    wxCommandEvent menu(wxEVT_MENU, med::CDynamicRowListBox::kDeleteCommandId);
    menu.SetEventObject(m_pList);
    m_pList->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(m_log.removed, (std::vector<med::CDynamicRowListBoxRowItem*>{target.get()}));
    // The context item inside a selection of two.
    m_log.removed.clear();
    ItemP a = row->getItem(0), b = row->getItem(1);
    m_pList->selectItems({a, b});
    list->setContextItem(a.get());
    m_pList->GetEventHandler()->ProcessEvent(menu);
    // The item is both the context item and part of the selection, yet it is reported once. The
    // order is again last selected first.
    EXPECT_EQ(m_log.removed, (std::vector<med::CDynamicRowListBoxRowItem*>{b.get(), a.get()}));
    EXPECT_EQ(row->getItemCount(), 0);
}

TEST_F(RowListWindow, SelectionRules) {
    RowP top = makeRow({{0, 1}, {1, 2}});
    RowP bottom = makeRow({{0, 3}});
    m_pList->addRow(top);
    m_pList->addRow(peru::makeObject<med::CDynamicRowListBoxRowSpacer>(5));
    m_pList->addRow(bottom);
    m_pList->selectItems({bottom->getItem(0), top->getItem(0)});
    // The spacer counts as row 1, so the lower row is row 2. The selection row is that of the
    // first item given, not the topmost one.
    EXPECT_EQ(m_pList->getSelectionRow(), 2);
    EXPECT_EQ(m_pList->getSelectedItems().size(), 2u);
    m_pList->selectItems({});
    EXPECT_TRUE(m_pList->getSelectedItems().empty());
    EXPECT_EQ(m_pList->getSelectionRow(), -1);
    RowP stranger = makeRow({{0, 1}});
    m_pList->selectItems({stranger->getItem(0)});
    EXPECT_EQ(m_pList->getSelectionRow(), -1);

    m_pList->selectItem(top->getItem(1).get(), true);
    ASSERT_EQ(m_log.selected.size(), 1u);
    m_pList->addToSelection(top->getItem(1).get(), true);
    // Adding an item that is already selected neither reports it again nor puts it in the
    // selection twice.
    EXPECT_EQ(m_log.selected.size(), 1u);
    EXPECT_EQ(m_pList->getSelectedItems().size(), 1u);
    m_pList->addToSelection(top->getItem(0).get(), true);
    EXPECT_EQ(m_log.selected.size(), 2u);

    m_log.selected.clear();
    settle();
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'A';
    key.SetControlDown(true);
    key.SetEventObject(m_pList);
    m_pList->GetEventHandler()->ProcessEvent(key);
    const std::vector<ItemP> all = m_pList->getSelectedItems();
    // Select-all gives the items row by row in row order, whatever was selected before, and does
    // so without telling the listener or calling Refresh().
    EXPECT_EQ(all, (std::vector<ItemP>{top->getItem(0), top->getItem(1), bottom->getItem(0)}));
    EXPECT_TRUE(m_log.selected.empty());
    EXPECT_EQ(m_pList->refreshes, 0);
}

TEST_F(RowListWindow, PaintsGreenBoxesRedFramesOnTopAndTheBorder) {
    m_pList->setZoom(10);
    // Row 0: item 0..5 at x 20..70 (selected) under item 4..9 at x 60..110.
    RowP first = makeRow({{0, 5}, {4, 9}}, 50);
    // Row 1 at y 50: item 2..6 at x 40..80, and an invisible one at x 140..170.
    RowP second = makeRow({{2, 6}, {12, 15}}, 40);
    second->getItem(1)->setVisible(false);
    m_pList->addRow(first);
    m_pList->addRow(second);
    m_pList->selectItems({first->getItem(0)});
    m_pList->relayout();
    const wxImage shot = screenshot("painting");
    ASSERT_TRUE(shot.IsOk());
    const wxColour border = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    const wxColour background = m_pList->GetBackgroundColour();
    struct Case {
        int x, y;
        wxColour colour;
        const char* what;
    };
    // The points follow from x = 20 + 10 * seconds. The selected item covers columns 20 to 69 and
    // rows 0 to 49. Its red frame is painted after the items, so column 69 is red although the
    // later item covers it, while column 68 shows that item's green. The window's border comes
    // last and hides the frame's top.
    const Case cases[] = {
        {40, 25, kGreen, "inside the selected item"},
        {20, 25, kRed, "the frame's left side"},
        {40, 0, border, "the window's border over the frame's top"},
        {40, 1, kGreen, "a pixel below the frame's top"},
        {40, 48, kGreen, "a pixel above the frame's bottom"},
        {40, 49, kRed, "the frame's bottom over the box's border"},
        {69, 25, kRed, "the frame's right side over the later item"},
        {68, 25, kGreen, "the later item over the selected one"},
        {60, 25, kBlack, "the later item's left border"},
        {90, 25, kGreen, "inside the later item"},
        {40, 70, kBlack, "the second row's item's left border"},
        {60, 70, kGreen, "inside the second row's item"},
        {155, 70, background, "an invisible item"},
        {0, 25, border, "the window's left border"},
        {200, 0, border, "the window's top border"},
        {399, 25, border, "the window's right border"},
        {250, 25, background, "empty space"},
    };
    for (const auto& c : cases) EXPECT_EQ(at(shot, c.x, c.y), c.colour) << c.what << " at " << c.x << "," << c.y;
}

TEST_F(RowListWindow, MultiLineWithoutItemsPaintsOnlyItsBorder) {
    m_pList->setMultiLine(true);
    m_pList->setZoom(25);
    m_pList->addRow(makeRow({}));
    m_pList->relayout();
    EXPECT_EQ(m_pList->getLineCount(), 0);
    EXPECT_FALSE(m_pList->getScrollBar()->IsEnabled());
    const wxImage shot = screenshot("multiline-empty");
    ASSERT_TRUE(shot.IsOk());
    const wxColour border = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    const wxColour background = m_pList->GetBackgroundColour();
    EXPECT_EQ(at(shot, 0, 60), border);
    EXPECT_EQ(at(shot, 200, 0), border);
    EXPECT_EQ(at(shot, 200, 119), border);
    const int barLeft = m_pList->getScrollBar()->GetPosition().x;
    // Samples a grid inside the border: y runs from 1 to 118, just above the bottom border at 119.
    // The assertion ends the test at the first wrong pixel instead of reporting hundreds.
    for (int y = 1; y < 119; y += 9)
        for (int x = 1; x < barLeft; x += 13) ASSERT_EQ(at(shot, x, y), background) << x << "," << y;
}

TEST_F(RowListWindow, DestructionDetachesItemsAndRows) {
    RowP first = makeRow({{0, 1}, {1, 2}});
    RowP second = makeRow({{0, 1}});
    m_pList->addRow(first);
    m_pList->addRow(second);
    EXPECT_EQ(first->getListBox(), m_pList);
    // The held references let the items outlive the list, so that what destruction did to them can
    // be looked at afterwards.
    ItemP held = first->getItem(1);
    ItemP other = second->getItem(0);
    EXPECT_FALSE(held->isDetached());
    m_pList->Destroy();
    // The list has gone before its frame here; TearDown() touches only the frame.
    m_pList = nullptr;
    vltest::pumpEvents(50);
    EXPECT_TRUE(held->isDetached());
    EXPECT_TRUE(other->isDetached());
    EXPECT_EQ(first->getListBox(), nullptr);
    EXPECT_EQ(second->getListBox(), nullptr);
}

// Items that note whether they were painted.
class CPaintedItem : public med::CDynamicRowListBoxRowItem {
public:
    // The log is kept by reference and must outlive the item. The test declares it before the row,
    // so it is destroyed after it.
    CPaintedItem(med::IDynamicRowListBoxRow* row, double start, double end, std::vector<double>& log)
        : med::CDynamicRowListBoxRowItem(row, start, end), m_log(log) {}
    void paint(wxDC& dc, const med::SRowPaintContext& context) override {
        // Noted before the base class paints, so the log tells which items the row called, even if
        // one then draws nothing.
        m_log.push_back(getStartTime());
        med::CDynamicRowListBoxRowItem::paint(dc, context);
    }

private:
    std::vector<double>& m_log;
};

TEST(RowPainting, CullsToTheWindowOrPaintsAllForAnEmptyOne) {
    std::vector<double> log;
    RowP row = makeRow({});
    for (double s : {0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0})
        row->addItem(peru::makeObject<CPaintedItem>(row.get(), s, s + 3.0, log));
    wxBitmap bitmap(200, 60, 24);
    wxMemoryDC dc(bitmap);
    struct Case {
        double start, end;
        std::vector<double> painted;
    };
    // The items last 3 s and start every 2 s, so neighbours overlap. One that only touches the
    // window is left out: for 5 to 9 the item 2..5 is skipped and 4, 6 and 8 are painted. A window
    // of 0.00005 s counts as empty, and then all are painted.
    const Case cases[] = {
        {0, 0, {0, 2, 4, 6, 8, 10, 12, 14}},
        {5, 5.00005, {0, 2, 4, 6, 8, 10, 12, 14}},
        {5, 9, {4, 6, 8}},
        {4.5, 4.7, {2, 4}},
        {15, 30, {14}},
        {17, 30, {}},
        {0.5, 3, {0, 2}},
        {9, 11, {8, 10}},
    };
    for (const auto& c : cases) {
        log.clear();
        med::SRowPaintContext context = itemContext(10.0, 0.0);
        context.dVisibleStart = c.start;
        context.dVisibleEnd = c.end;
        row->paint(dc, context);
        EXPECT_EQ(log, c.painted) << c.start << ".." << c.end;
    }
    // An invisible item is skipped by its own painting.
    row->getItem(0)->setVisible(false);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    med::SRowPaintContext context = itemContext(10.0, 0.0);
    row->paint(dc, context);
    // The bitmap has to be released from the device context before it is converted, as it is not
    // to be read while still selected.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = bitmap.ConvertToImage();
    // With 10 pixels a second and no margin, x 10 lies only in the hidden item 0..3 and x 35 only
    // in the item 2..5.
    EXPECT_EQ(vltest::pixelAt(image, 10, 25), *wxWHITE);
    EXPECT_EQ(vltest::pixelAt(image, 35, 25), kGreen);
}

}  // namespace
