// The row list under the mouse and the keyboard on the test program's own
// Xvfb: drags, resizes, clicks, selection with modifiers, cursors, keys, the
// context menu, scrolling and auto-scroll, and what a drag paints. Events
// are sent to the list with their modifier state; the smoothing thread
// passes only when a test lets it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/frame.h>

#include "appbase/tests/RealPointer.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "base/tests/ThreadWakeups.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/RowListSmoothScrolling.h"
#include "editor/timeline/tests/RowListTestSupport.h"

using namespace rowlist_test;

// GoogleTest finds a PrintTo by the namespace of its argument type. wxColour is a global type, so
// this has to stay outside the unnamed namespace, or failed colour comparisons would not print as
// CSS colours.
void PrintTo(const wxColour& colour, std::ostream* out) { *out << colour.GetAsString(wxC2S_CSS_SYNTAX).utf8_string(); }

namespace {

// The initialiser registers the environment before main runs, so the display is set up ahead of
// the first test. GoogleTest takes ownership of the object; the variable exists only to make the
// call happen.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using Item = med::CDynamicRowListBoxRowItem;
using Items = std::vector<Item*>;

// Lets the smoothing thread through one pass at a time; opened for good
// before the list goes, so that its thread can end.
class CPassGate {
public:
    // Runs on the smoothing thread in place of its real sleep and ignores the time asked for. It
    // counts the arrival, tells a waiting run or waitForFirst, then parks until a pass is granted
    // or the gate is open. An open gate uses up no grants.
    void sleep(int) {
        std::unique_lock<std::mutex> lock(m_lock);
        ++m_sleeps;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_allowed > 0; });
        if (!m_open) --m_allowed;
    }
    // Returns when the thread has finished n passes and is parked again. With one arrival counted,
    // run(3) waits for the fourth: the thread uses three grants, and its next arrival shows that
    // the third pass is over. This holds only if the thread was already parked at the call,
    // otherwise its pending arrival would be taken for a finished pass.
    void run(int n) {
        std::unique_lock<std::mutex> lock(m_lock);
        const int until = m_sleeps + n;
        m_allowed += n;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open || m_sleeps >= until; });
    }
    void waitForFirst() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_sleeps > 0; });
    }
    // There is no way back: once open, sleep returns at once and a waiting run returns as well.
    void open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Counts arrivals at the gate and is never lowered, so run can wait for a fixed total.
    int m_sleeps = 0;
    // Passes granted and not yet used.
    int m_allowed = 0;
    bool m_open = false;
};

// The real list with its protected parts opened to the tests and with a count of repaint requests
// and a record of context menu calls.
class CTestList : public med::CDynamicRowListBox {
public:
    explicit CTestList(wxWindow* parent) : med::CDynamicRowListBox(parent, wxID_ANY) {}
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        ++refreshes;
        med::CDynamicRowListBox::Refresh(eraseBackground, rect);
    }
    // Notes the item, null over empty space, and then the show flag as the base class left it, so
    // menus and shown keep matching indices.
    void fillContextMenu(Item* item, wxMenu& menu, bool& show) override {
        menus.push_back(item);
        med::CDynamicRowListBox::fillContextMenu(item, menu, show);
        shown.push_back(show);
    }
    wxTimer& timer() { return *m_autoScrollTimer; }
    // Sets the context item without a right press, which would also change the selection.
    void setContextItem(Item* item) { m_contextItem = item; }
    int refreshes = 0;
    Items menus;
    std::vector<bool> shown;
};

// One object listens for everything. Time, drag and resize calls go into one log, so their order
// relative to each other is checked too, while selected and removed items are kept in lists of
// their own.
class CRecorder : public med::IDynamicRowListBoxSelectTimeListener,
                  public med::IDynamicRowListBoxDragListener,
                  public med::IDynamicRowListBoxResizeListener,
                  public med::IDynamicRowItemChangeListener {
public:
    // The double click flag is read during the call, because it is already false again when the
    // event has been handled.
    void onTimeSelected(med::CDynamicRowListBox* list, double seconds, int button) override {
        add("time %.2f button %d double %d", seconds, button, int(list->isDoubleClickActive()));
    }
    void onDragStarted(med::CDynamicRowListBox*, int row, int item) override { add("drag started %d %d", row, item); }
    void onDragMoved(med::CDynamicRowListBox*, int row, int item) override { add("drag moved %d %d", row, item); }
    void onDragFinished(med::CDynamicRowListBox*, int row, int item, int x) override {
        add("drag finished %d %d at %d", row, item, x);
    }
    void onResizeStarted(med::CDynamicRowListBox*, int row, int item) override {
        add("resize started %d %d", row, item);
    }
    // The incoming values are logged before they are overwritten, so the log shows what the list
    // offers as defaults. A -1 handed back leaves that limit unset.
    void getResizeLimits(med::CDynamicRowListBox*, int row, int item, double& minDuration,
                         double& maxDuration) override {
        add("limits %d %d %g %g", row, item, minDuration, maxDuration);
        minDuration = minimum;
        maxDuration = maximum;
    }
    void onResizeFinished(med::CDynamicRowListBox*, int row, int item, int x) override {
        add("resize finished %d %d at %d", row, item, x);
    }
    void onItemSelected(med::CDynamicRowListBox*, Item* item) override { selected.push_back(item); }
    // Plain pointers do not keep a removed item alive. Tests that compare them after a removal
    // hold their own reference, so that the address cannot be reused meanwhile.
    void onItemRemoved(med::CDynamicRowListBox*, Item* item) override { removed.push_back(item); }

    void clear() {
        log.clear();
        selected.clear();
        removed.clear();
    }
    template <class... A>
    void add(const char* format, A... args) {
        // Longer texts are cut to 127 characters by snprintf. The format arrives as a plain
        // pointer, so each caller has to match it to its arguments.
        char text[128];
        std::snprintf(text, sizeof text, format, args...);
        log.emplace_back(text);
    }
    std::vector<std::string> log;
    Items selected;
    Items removed;
    double minimum = -1;
    double maximum = -1;
};

// Filled by position, shift first: {false, true} means control alone.
struct Mods {
    bool shift = false;
    bool control = false;
};

class RowListInteraction : public ::testing::Test {
protected:
    void SetUp() override {
        m_gate = std::make_shared<CPassGate>();
        const std::shared_ptr<CPassGate> gate = m_gate;
        // The function holds its own shared pointer to the gate, so the gate outlives the
        // fixture's member for as long as the list's thread can still call it.
        med::CDynamicRowListBox::setSmoothingSleep([gate](int ms) { gate->sleep(ms); });
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "rows", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        m_pList = new CTestList(m_pFrame);
        // Taken back once the list exists: the list made above keeps the gate, and lists made
        // later get their usual sleep.
        med::CDynamicRowListBox::setSmoothingSleep({});
        m_pFrame->SetClientSize(400, 120);
        m_pFrame->Show();
        // Scroll ranges, auto-scroll zones and pixel positions in the tests all count on a client
        // of 400 by 120, and the window reaches that size only through events.
        vltest::pumpEventsUntil([this] { return m_pList->GetClientSize() == wxSize(400, 120); });
        // The thread must be parked before the first run, whose count of passes starts from the
        // arrivals so far.
        m_gate->waitForFirst();
        // From here on a time t lies at x = 20 + 10 t while the view is at its start.
        m_pList->setZoom(10);
        m_pList->setItemChangeListener(&m_rec);
        m_pList->setSelectTimeListener(&m_rec);
        m_pList->setDragListener(&m_rec);
        m_pList->setResizeListener(&m_rec);
    }
    // The gate is opened before the frame goes, since a thread still parked in sleep could not end
    // with its list. The destruction of a frame is put off to the event loop, hence the events
    // pumped last.
    void TearDown() override {
        if (m_pList && m_pList->HasCapture()) m_pList->ReleaseMouse();
        m_gate->open();
        if (m_pFrame) m_pFrame->Destroy();
        vltest::pumpEvents(30);
    }

    // The event is handed to the list directly and handled before this returns. The real pointer
    // does not move, and position, button state and modifiers are just what the caller gives. The
    // rotation matters for wheel events alone.
    void mouse(wxEventType type, int x, int y, bool left, Mods mods = {}, int rotation = 0) {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.SetLeftDown(left);
        event.SetShiftDown(mods.shift);
        event.SetControlDown(mods.control);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.SetEventObject(m_pList);
        m_pList->GetEventHandler()->ProcessEvent(event);
    }
    void move(int x, int y, bool left = false) { mouse(wxEVT_MOTION, x, y, left); }
    // A move there, then the press and the release with the modifiers held.
    void click(int x, int y, Mods mods = {}) {
        // The list works from where the mouse was last seen, so a press is preceded by a move to
        // the same point.
        move(x, y);
        mouse(wxEVT_LEFT_DOWN, x, y, true, mods);
        mouse(wxEVT_LEFT_UP, x, y, false, mods);
    }
    void key(wxEventType type, int code, bool control = false) {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.SetControlDown(control);
        event.SetEventObject(m_pList);
        m_pList->GetEventHandler()->ProcessEvent(event);
    }
    // Delivers one timer event by hand, so a test decides how many auto-scroll steps happen
    // instead of waiting for the clock.
    void tick() {
        wxTimerEvent event(m_pList->timer());
        m_pList->GetEventHandler()->ProcessEvent(event);
    }
    med::CScrollPosition& scroll() { return m_pList->getGeometry().scrollPosition(); }
    // Moves the thumb, the eased position and its target together. With nothing left between
    // current and target the thread has no way to go, and the view stays where the test put it.
    void showAt(int position) {
        m_pList->getScrollBar()->SetThumbPosition(position);
        scroll().setBoth(position);
    }
    // Keeps the order in which the list holds its selection; several tests depend on that order
    // and not just on the members.
    Items selection() {
        Items items;
        for (const auto& item : m_pList->getSelectedItems()) items.push_back(item.get());
        return items;
    }

    std::shared_ptr<CPassGate> m_gate;
    wxFrame* m_pFrame = nullptr;
    CTestList* m_pList = nullptr;
    CRecorder m_rec;
};

using Log = std::vector<std::string>;

TEST_F(RowListInteraction, ADragStartsOnlyBeyondFivePixels) {
    // The item spans x 20 to 70; pressed at 45,20.
    RowP row = makeRow({{0, 5}, {6, 11}}, 40);
    m_pList->addRow(row);
    struct Case {
        int dx, dy;
        bool starts;
    };
    // The distance is taken for each axis alone: 5 right and 5 up, about 7 pixels in a straight
    // line, still starts nothing, while 6 along one axis does.
    const Case cases[] = {{5, 0, false}, {0, 5, false},  {-5, -5, false}, {5, -5, false},
                          {6, 0, true},  {0, 6, true},   {-6, 0, true},   {0, -6, true}};
    for (const auto& c : cases) {
        m_rec.clear();
        const int x = 45 + c.dx, y = 20 + c.dy;
        // Each case hovers and presses at the same point again, so the offsets are measured from a
        // fresh press.
        move(45, 20);
        mouse(wxEVT_LEFT_DOWN, 45, 20, true);
        move(x, y, true);
        EXPECT_EQ(m_pList->isDragging(), c.starts) << c.dx << "," << c.dy;
        if (c.starts) {
            EXPECT_TRUE(m_pList->HasCapture());
            EXPECT_TRUE(m_pList->timer().IsRunning());
            // A second move within the drag, which must be reported as moved and not as another
            // start.
            move(x + 30, y, true);
        }
        // A drag that started is released at the point of its second move, 30 pixels further on;
        // otherwise the release comes where the only move went.
        const int releaseX = c.starts ? x + 30 : x;
        mouse(wxEVT_LEFT_UP, releaseX, y, false);
        EXPECT_FALSE(m_pList->isDragging());
        EXPECT_FALSE(m_pList->HasCapture());
        EXPECT_FALSE(m_pList->timer().IsRunning());
        Log expected;
        if (c.starts) {
            char finished[64];
            // The finishing x is given in content coordinates, the scroll offset plus the x of the
            // release in the window.
            std::snprintf(finished, sizeof finished, "drag finished 0 0 at %d", m_pList->getScrollOffset() + releaseX);
            // The move that starts the drag is reported as started and as moved, and the second
            // move adds the other moved.
            expected = {"drag started 0 0", "drag moved 0 0", "drag moved 0 0", finished};
        }
        EXPECT_EQ(m_rec.log, expected) << c.dx << "," << c.dy;
        // The list itself moves nothing.
        EXPECT_EQ(row->getItem(0)->getStartTime(), 0.0);
        // After the release moves with the button down start nothing.
        m_rec.clear();
        move(45 + 40, 20 + 10, true);
        EXPECT_FALSE(m_pList->isDragging());
        EXPECT_TRUE(m_rec.log.empty());
    }
    // An item that may not be dragged stays put under the same moves.
    row->getItem(0)->setDraggable(false);
    move(45, 20);
    mouse(wxEVT_LEFT_DOWN, 45, 20, true);
    move(80, 20, true);
    EXPECT_FALSE(m_pList->isDragging());
    mouse(wxEVT_LEFT_UP, 80, 20, false);
}

TEST_F(RowListInteraction, ClicksOnEmptySpaceReportTheTime) {
    RowP row = makeRow({{0, 5}}, 40);
    m_pList->addRow(row);
    m_pList->selectItems({row->getItem(0)});
    // The press alone clears the selection and reports the time; the release adds nothing to the
    // log.
    mouse(wxEVT_LEFT_DOWN, 250, 20, true);
    EXPECT_TRUE(selection().empty());
    mouse(wxEVT_LEFT_UP, 250, 20, false);
    mouse(wxEVT_RIGHT_DOWN, 120, 30, false);
    // x 70 is the right border of the item at 0 to 5 s. Borders are outside, so this is empty
    // space and gives (70 - 20) / 10 = 5 s.
    mouse(wxEVT_LEFT_DCLICK, 70, 10, true);
    EXPECT_FALSE(m_pList->isDoubleClickActive());
    EXPECT_EQ(m_rec.log, (Log{"time 23.00 button 1 double 0", "time 10.00 button 2 double 0",
                              "time 5.00 button 1 double 1"}));
    // Over an item a double click reports the time as well, and unselects.
    m_pList->selectItems({row->getItem(0)});
    m_rec.clear();
    mouse(wxEVT_LEFT_DCLICK, 30, 10, true);
    EXPECT_EQ(m_rec.log, Log{"time 1.00 button 1 double 1"});
    EXPECT_TRUE(selection().empty());
}

TEST_F(RowListInteraction, SelectionFollowsTheModifiers) {
    // Row 0 at 10 pixels a second: x = 20 + 10 t.
    RowP top = makeRow({{10, 10.5}, {10, 12}, {10.02, 10.5}, {12, 15}, {15, 18}, {20, 25}, {24.98, 26}, {24.995, 26},
                        {26, 28}},
                       40);
    RowP bottom = makeRow({{0, 5}}, 40);
    m_pList->addRow(top);
    m_pList->addRow(bottom);
    Item* early = top->getItem(0).get();
    Item* a = top->getItem(1).get();
    Item* a3 = top->getItem(2).get();
    Item* b = top->getItem(3).get();
    Item* c = top->getItem(4).get();
    Item* d = top->getItem(5).get();
    Item* h = top->getItem(6).get();
    Item* f = bottom->getItem(0).get();
    // c lies between a and d and has to be missing from the shift range because it cannot be
    // selected.
    c->setSelectable(false);
    (void)early;
    const Mods none, shift{true, false}, control{false, true};
    struct Step {
        int x, y;
        Mods mods;
        Items selection;
        Items notified;
        const char* what;
    };
    // The steps build on each other: each starts from the selection the one before left, so they
    // cannot be reordered or dropped singly. In the shift step the clicked item d comes last,
    // which is why the later plain click on b leaves d and not b.
    const Step steps[] = {
        {132, 20, none, {a}, {a}, "a plain press"},
        {155, 20, control, {a, b}, {b}, "control adds with notification"},
        {132, 20, control, {b}, {}, "control on a selected item removes it quietly"},
        {155, 20, control, {}, {}, "and again"},
        {132, 20, control, {a}, {a}, "control on an empty selection"},
        {240, 20, shift, {a, a3, b, h, d}, {a, a3, b, h, d}, "shift from 10 s to an item of 20 to 25 s"},
        {155, 20, none, {d}, {d}, "a plain click in a multiple selection keeps the one added last"},
        {30, 60, none, {f}, {f}, "another row clears the selection first"},
        {30, 60, shift, {f}, {f}, "shift on the only selected item: the anchor again"},
    };
    for (const auto& s : steps) {
        m_rec.clear();
        click(s.x, s.y, s.mods);
        EXPECT_EQ(selection(), s.selection) << s.what;
        EXPECT_EQ(m_rec.selected, s.notified) << s.what;
    }
    // The last steps were in the second row, so the selection now belongs to row index 1.
    EXPECT_EQ(m_pList->getSelectionRow(), 1);
    // Held modifiers at the release reduce nothing.
    for (const Mods held : {shift, control}) {
        m_pList->selectItems({});
        click(132, 20);
        click(155, 20, control);
        ASSERT_EQ(selection(), (Items{a, b}));
        move(132, 20);
        mouse(wxEVT_LEFT_DOWN, 132, 20, true);
        mouse(wxEVT_LEFT_UP, 132, 20, false, held);
        EXPECT_EQ(selection(), (Items{a, b}));
    }
}

TEST_F(RowListInteraction, CursorsAndTooltipsFollowTheMouse) {
    // A resizable item from x 320 to 360 in the second row, a fixed one at 20 to 70.
    RowP top = makeRow({{0, 5}}, 40);
    RowP bottom = makeRow({{30, 34}}, 40);
    m_pList->addRow(top);
    m_pList->addRow(bottom);
    // Only the second row's item gets edge cursors. The top item shows the hand even at x 22, 2
    // pixels from its border.
    bottom->getItem(0)->setResizable(true);
    bottom->getItem(0)->setToolTip("resize me");
    top->getItem(0)->setToolTip("just a box");
    struct Case {
        int x, y;
        wxStockCursor cursor;
        const char* tip;
    };
    // The last case has the x of the lower item's edge but the y of the first row, where nothing
    // lies at that time, so the arrow must come back and the tooltip must go.
    const Case cases[] = {
        {321, 60, wxCURSOR_SIZEWE, "resize me"}, {357, 60, wxCURSOR_SIZEWE, "resize me"},
        {340, 60, wxCURSOR_HAND, "resize me"},   {22, 20, wxCURSOR_HAND, "just a box"},
        {250, 20, wxCURSOR_ARROW, nullptr},      {321, 20, wxCURSOR_ARROW, nullptr},
    };
    for (const auto& c : cases) {
        move(c.x, c.y);
        EXPECT_EQ(m_pList->getStockCursor(), c.cursor) << c.x << "," << c.y;
        if (c.tip) {
            // The tooltip is not set within the move itself, so events are pumped until it shows
            // up.
            EXPECT_TRUE(vltest::pumpEventsUntil([&] { return m_pList->GetToolTipText() == c.tip; }))
                << c.x << "," << c.y << " shows " << m_pList->GetToolTipText();
        } else {
            EXPECT_TRUE(vltest::pumpEventsUntil([&] { return m_pList->GetToolTip() == nullptr; })) << c.x;
        }
    }
}

TEST_F(RowListInteraction, EdgeResizesKeepTheirLimits) {
    // The item spans 2 to 8 s (x 40 to 100); the row ends at 30 s.
    RowP row = makeRow({{2, 8}, {20, 30}}, 40);
    m_pList->addRow(row);
    Item* item = row->getItem(0).get();
    item->setResizable(true);
    struct Case {
        bool start;
        double minimum, maximum;
        int toX;
        double startTime, endTime;
        const char* what;
    };
    // Without a listener's limit the list keeps a second of length, 0 as the earliest start and
    // the row's 30 s as the latest end. Dragging the end to x 520 asks for 50 s and gets 30.
    // Dragging the start to x 90 asks for 7 s, and with a minimum of 3 s before the end at 8 it
    // gets 5.
    const Case cases[] = {
        {true, -1, -1, 100, 7, 8, "the start stops a second before the end"},
        {true, -1, -1, 0, 0, 8, "the start stops at 0"},
        {true, 3, -1, 90, 5, 8, "the start keeps a minimum of 3 s"},
        {true, -1, 4, 20, 4, 8, "the start keeps a maximum of 4 s"},
        {false, -1, -1, 520, 2, 30, "the end stops at the total duration"},
        {false, -1, 4, 200, 2, 6, "the end keeps a maximum of 4 s"},
        {false, -1, -1, 20, 2, 3, "the end stops a second after the start"},
        {false, 3, -1, 60, 2, 5, "the end keeps a minimum of 3 s"},
    };
    for (const auto& c : cases) {
        // The list changes the item itself while resizing, so each case first puts back 2 to 8 s.
        item->setStartTime(2);
        item->setEndTime(8);
        m_rec.clear();
        m_rec.minimum = c.minimum;
        m_rec.maximum = c.maximum;
        // One pixel inside the start border at 40 and two inside the end border at 100, both
        // within the 5 pixel zones.
        const int edgeX = c.start ? 41 : 98;
        move(edgeX, 20);
        ASSERT_EQ(m_pList->getStockCursor(), wxCURSOR_SIZEWE) << c.what;
        mouse(wxEVT_LEFT_DOWN, edgeX, 20, true);
        move(c.toX, 20, true);
        EXPECT_TRUE(m_pList->isResizing()) << c.what;
        EXPECT_FALSE(m_pList->isDragging()) << c.what;
        EXPECT_TRUE(m_pList->timer().IsRunning());
        EXPECT_DOUBLE_EQ(item->getStartTime(), c.startTime) << c.what;
        EXPECT_DOUBLE_EQ(item->getEndTime(), c.endTime) << c.what;
        mouse(wxEVT_LEFT_UP, c.toX, 20, false);
        EXPECT_FALSE(m_pList->isResizing());
        EXPECT_FALSE(m_pList->timer().IsRunning());
        char finished[64];
        std::snprintf(finished, sizeof finished, "resize finished 0 0 at %d", m_pList->getScrollOffset() + c.toX);
        // The limits are asked for once, after the start, with -1 for both. Moves during a resize
        // are not reported.
        EXPECT_EQ(m_rec.log, (Log{"resize started 0 0", "limits 0 0 -1 -1", finished})) << c.what;
    }
}

TEST_F(RowListInteraction, ALostCaptureEndsDragsAndResizesQuietly) {
    RowP row = makeRow({{0, 5}, {10, 20}}, 40);
    m_pList->addRow(row);
    // The first item stays fixed, so pressing it gives a drag; the second can be resized and is
    // taken at its end edge.
    row->getItem(1)->setResizable(true);
    // A drag.
    move(45, 20);
    mouse(wxEVT_LEFT_DOWN, 45, 20, true);
    move(60, 20, true);
    ASSERT_TRUE(m_pList->isDragging());
    // Set by hand, as no auto-scroll tick has run here: losing the capture has to clear slow mode
    // just as a release does.
    scroll().slow.store(true);
    m_rec.clear();
    wxMouseCaptureLostEvent lost;
    lost.SetEventObject(m_pList);
    m_pList->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(m_pList->isDragging());
    EXPECT_FALSE(m_pList->HasCapture());
    EXPECT_FALSE(m_pList->timer().IsRunning());
    EXPECT_FALSE(scroll().slow.load());
    // The late release finds no drag any more, so no finish is reported for a drag that was broken
    // off.
    mouse(wxEVT_LEFT_UP, 60, 20, false);
    EXPECT_TRUE(m_rec.log.empty());
    // A resize of the second item's end edge at x 219.
    move(218, 20);
    mouse(wxEVT_LEFT_DOWN, 218, 20, true);
    move(260, 20, true);
    ASSERT_TRUE(m_pList->isResizing());
    scroll().slow.store(true);
    m_rec.clear();
    m_pList->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(m_pList->isResizing());
    EXPECT_FALSE(scroll().slow.load());
    mouse(wxEVT_LEFT_UP, 260, 20, false);
    EXPECT_TRUE(m_rec.log.empty());
}

TEST_F(RowListInteraction, DeleteAndSelectAllStayWithTheList) {
    RowP top = makeRow({{0, 1}, {1, 2}}, 40);
    RowP bottom = makeRow({{0, 3}}, 40);
    m_pList->addRow(top);
    m_pList->addRow(bottom);
    int parentHooks = 0;
    // Counts the key hooks that the list lets through. Skip passes them on as if this handler were
    // not there.
    m_pFrame->Bind(wxEVT_CHAR_HOOK, [&parentHooks](wxKeyEvent& e) {
        ++parentHooks;
        e.Skip();
    });
    // With nothing selected, Delete removes and reports nothing, yet the list still keeps the key
    // from the frame.
    key(wxEVT_CHAR_HOOK, WXK_DELETE);
    EXPECT_EQ(top->getItemCount() + bottom->getItemCount(), 3);
    EXPECT_TRUE(m_rec.removed.empty());
    // Select all goes across both rows in row order and makes no selection calls to the listener.
    key(wxEVT_CHAR_HOOK, 'A', true);
    EXPECT_EQ(selection(), (Items{top->getItem(0).get(), top->getItem(1).get(), bottom->getItem(0).get()}));
    EXPECT_TRUE(m_rec.selected.empty());
    EXPECT_EQ(parentHooks, 0);
    // Other keys go on to the parents.
    key(wxEVT_CHAR_HOOK, 'B');
    EXPECT_EQ(parentHooks, 1);
    m_pList->selectItems({});
    // The same keys also work as an ordinary key press, without the hook event.
    key(wxEVT_KEY_DOWN, 'A', true);
    EXPECT_EQ(selection().size(), 3u);
    // Held here so that the pointer in the record can still be compared after the row has let go
    // of the item.
    ItemP gone = top->getItem(1);
    m_pList->selectItems({gone});
    key(wxEVT_CHAR_HOOK, WXK_DELETE);
    EXPECT_EQ(m_rec.removed, Items{gone.get()});
    EXPECT_EQ(top->getItemCount(), 1);
    EXPECT_EQ(parentHooks, 1);
}

TEST_F(RowListInteraction, TheContextMenuDeletesWhatWasClicked) {
    RowP row = makeRow({{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 40);
    m_pList->addRow(row);
    ItemP a = row->getItem(0), b = row->getItem(1), c = row->getItem(2);
    // The base list offers no menu, over an item or empty space.
    mouse(wxEVT_RIGHT_DOWN, 25, 20, false);
    mouse(wxEVT_RIGHT_DOWN, 300, 20, false);
    // A press on empty space asks for a menu as well, with a null item.
    EXPECT_EQ(m_pList->menus, (Items{a.get(), nullptr}));
    EXPECT_EQ(m_pList->shown, (std::vector<bool>{false, false}));
    // A right press inside a selection keeps it; the command deletes it,
    // each item reported once.
    click(25, 20);
    click(35, 20, Mods{false, true});
    m_rec.clear();
    mouse(wxEVT_RIGHT_DOWN, 25, 20, false);
    EXPECT_EQ(selection(), (Items{a.get(), b.get()}));
    // The same command event is sent three times below; what it deletes depends on the context
    // item and the selection at that moment.
    wxCommandEvent command(wxEVT_MENU, med::CDynamicRowListBox::kDeleteCommandId);
    command.SetEventObject(m_pList);
    m_pList->GetEventHandler()->ProcessEvent(command);
    // The removals are reported from the last selected item back to the first.
    EXPECT_EQ(m_rec.removed, (Items{b.get(), a.get()}));
    // A right press outside the selection makes the item the selection.
    ItemP d = row->getItem(1);
    m_pList->selectItems({d});
    m_rec.clear();
    mouse(wxEVT_RIGHT_DOWN, 45, 20, false);
    EXPECT_EQ(selection(), Items{c.get()});
    m_pList->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(m_rec.removed, Items{c.get()});
    ASSERT_EQ(row->getItemCount(), 1);
    EXPECT_EQ(row->getItem(0), d);
    // A context item outside the selection goes alone.
    RowP more = makeRow({{10, 11}, {11, 12}}, 40);
    m_pList->addRow(more);
    m_pList->selectItems({more->getItem(0)});
    ItemP alone = more->getItem(1);
    // A right press would have made this item the selection, so the context item is set directly
    // to get the two apart.
    m_pList->setContextItem(alone.get());
    m_rec.clear();
    m_pList->GetEventHandler()->ProcessEvent(command);
    EXPECT_EQ(m_rec.removed, Items{alone.get()});
    EXPECT_EQ(more->getItemCount(), 1);
    EXPECT_EQ(selection(), Items{more->getItem(0).get()});
}

TEST_F(RowListInteraction, ScrollEventsAndTheWheelSetOnlyTheTarget) {
    // 100 s at 10 pixels a second: the bar ranges to 1060, the thumb to 660.
    m_pList->addRow(makeRow({{0, 100}}, 40));
    m_pList->relayout();
    wxScrollBar* bar = m_pList->getScrollBar();
    ASSERT_TRUE(bar->IsEnabled());
    ASSERT_EQ(bar->GetRange(), 1060);
    showAt(100);
    scroll().target.store(180);
    const auto scrollEvent = [this, bar](int position) {
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, bar->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(bar);
        m_pList->GetEventHandler()->ProcessEvent(event);
    };
    // The position equals the one already shown, so the event changes nothing and the target stays
    // at 180 instead of falling back to 100.
    scrollEvent(100);
    EXPECT_EQ(scroll().target.load(), 180);
    scrollEvent(300);
    EXPECT_EQ(scroll().target.load(), 300);
    // The thread is parked at the gate, so the eased position stays put however the target moves.
    EXPECT_EQ(scroll().current.load(), 100.0);

    // The wheel, with the mouse inside.
    showAt(100);
    // The list takes the wheel only while the mouse is inside, and it learns that from the enter
    // and leave events.
    mouse(wxEVT_ENTER_WINDOW, 200, 50, false);
    struct Case {
        int from, rotation, to;
    };
    // Each event moves by 50 pixels and only the sign of the rotation counts: 1 goes as far back
    // as 120, -360 as far on as -120, and 0 goes on like a negative one. The result is held
    // between 0 and 660, so 640 plus 50 ends at 660.
    const Case cases[] = {{100, 0, 150}, {100, 120, 50}, {100, -120, 150}, {100, 1, 50},
                          {30, 120, 0},  {640, -120, 660}, {660, -360, 660}};
    for (const auto& c : cases) {
        showAt(c.from);
        scroll().target.store(c.from);
        mouse(wxEVT_MOUSEWHEEL, 200, 50, false, {}, c.rotation);
        EXPECT_EQ(bar->GetThumbPosition(), c.to) << c.from << " " << c.rotation;
        EXPECT_EQ(scroll().target.load(), c.to) << c.from << " " << c.rotation;
        EXPECT_EQ(scroll().current.load(), double(c.from));
    }
    // Outside the list, or with the bar disabled, nothing moves.
    showAt(100);
    mouse(wxEVT_LEAVE_WINDOW, 500, 50, false);
    mouse(wxEVT_MOUSEWHEEL, 200, 50, false, {}, -120);
    EXPECT_EQ(bar->GetThumbPosition(), 100);
    EXPECT_EQ(scroll().target.load(), 100);
    // The mouse is brought back inside first, so that the disabled bar is the only reason left for
    // the wheel to do nothing.
    mouse(wxEVT_ENTER_WINDOW, 200, 50, false);
    bar->Enable(false);
    mouse(wxEVT_MOUSEWHEEL, 200, 50, false, {}, -120);
    EXPECT_EQ(scroll().target.load(), 100);
}

TEST_F(RowListInteraction, TheThreadEasesTheViewAndAsksForOneRepaintAtATime) {
    m_pList->addRow(makeRow({{0, 100}}, 40));
    m_pList->relayout();
    // Handles the repaints still due from adding the row, so that the count below starts from a
    // quiet list.
    vltest::pumpEvents(50);
    m_pList->refreshes = 0;
    scroll().target.store(84);
    m_gate->run(3);
    double expected = 0.0;
    // The eased position is a running sum of steps, each worked out from the distance still left,
    // so the passes have to be followed one by one.
    for (int pass = 0; pass < 3; ++pass) expected += med::smoothScrollStep(84 - expected, false);
    EXPECT_DOUBLE_EQ(scroll().current.load(), expected);
    // The passes only post a request to the main thread, and it is handled when events are pumped.
    // Three passes without pumping therefore end in a single repaint.
    EXPECT_EQ(m_pList->refreshes, 0);
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return m_pList->refreshes >= 1; }));
    vltest::pumpEvents(30);
    EXPECT_EQ(m_pList->refreshes, 1);
    // Once the earlier request has been handled, the next moving pass may post a new one.
    m_gate->run(1);
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return m_pList->refreshes >= 2; }));
    // At the target nothing more is asked for.
    scroll().setBoth(84);
    m_gate->run(3);
    vltest::pumpEvents(30);
    EXPECT_EQ(m_pList->refreshes, 2);
}

TEST_F(RowListInteraction, AutoScrollDirections) {
    // 100 s: 1000 content pixels in a client 400 wide.
    RowP row = makeRow({{0, 100}}, 40);
    m_pList->addRow(row);
    m_pList->relayout();
    struct Case {
        int shown, x, direction;
        const char* what;
    };
    // The zones are 15 pixels at either side: x 15 is in and 16 out, 385 is in and 384 out. They
    // act only while content is hidden on that side. At 20 the left margin alone has gone, and at
    // 620 the content's end, 20 + 1000 - 620 = 400, meets the client's edge, although the bar goes
    // on to 660.
    const Case cases[] = {
        {0, 5, 0, "at the left end"},    {100, 15, -1, "inside the left zone"}, {100, 16, 0, "just outside it"},
        {100, 385, 1, "the right zone"}, {100, 384, 0, "just outside it"},      {21, 0, -1, "one pixel in"},
        {20, 0, 0, "at offset 0"},       {620, 390, 0, "the content's end"},    {619, 390, 1, "a pixel before it"},
    };
    for (const auto& c : cases) {
        showAt(c.shown);
        // y 60 is below the only row and no button is down: the direction follows the plain mouse
        // position.
        move(c.x, 60);
        EXPECT_EQ(m_pList->getAutoScrollDirection(), c.direction) << c.what;
    }
    m_pList->getScrollBar()->Enable(false);
    showAt(100);
    move(5, 60);
    EXPECT_EQ(m_pList->getAutoScrollDirection(), 0);

    // Lines of 40 pixels, 25 s each: 100 s take four lines, 160 pixels.
    m_pList->setZoom(14);
    m_pList->setMultiLine(true);
    m_pList->relayout();
    ASSERT_TRUE(m_pList->getScrollBar()->IsEnabled());
    const int content = m_pList->getLineCount() * 40;
    ASSERT_GT(content, 120);
    // The second number is a y here, as the move below shows. Up and down answer -2 and 2, so
    // callers can tell them from left and right.
    const Case lines[] = {{0, 5, 0, "at the top"},
                          {10, 5, -2, "the top zone"},
                          {10, 110, 2, "the bottom zone"},
                          {content - 120, 110, 0, "the last line's end"}};
    for (const auto& c : lines) {
        showAt(c.shown);
        move(100, c.x);
        EXPECT_EQ(m_pList->getAutoScrollDirection(), c.direction) << c.what;
    }
}

TEST_F(RowListInteraction, AutoScrollTicksLeadTheTargetAndTheThumbFollows) {
    RowP row = makeRow({{0, 100}}, 40);
    m_pList->addRow(row);
    m_pList->relayout();
    wxScrollBar* bar = m_pList->getScrollBar();
    showAt(100);
    move(390, 60);
    tick();
    // A tick puts the target 30 pixels further on and turns slow mode on, in which the thread goes
    // one pixel a pass. The first pass takes 100 to 101.
    EXPECT_EQ(scroll().target.load(), 130);
    EXPECT_TRUE(scroll().slow.load());
    m_gate->run(1);
    EXPECT_EQ(scroll().current.load(), 101.0);
    tick();
    // The lead grows from the target, 130 to 160, and not from the eased 101. The thumb is set to
    // the eased position, so it shows where the view really is.
    EXPECT_EQ(scroll().target.load(), 160);
    EXPECT_EQ(bar->GetThumbPosition(), 101);
    // Thirty more passes at a pixel each: 101 becomes 131.
    m_gate->run(30);
    EXPECT_EQ(scroll().current.load(), 131.0);
    tick();
    EXPECT_EQ(bar->GetThumbPosition(), 131);
    // Back: never below 0.
    showAt(25);
    move(5, 60);
    tick();
    // 25 less 30 would be -5, so the target is held at 0.
    EXPECT_EQ(scroll().target.load(), 0);
    // Near the bar's range the lead stops there.
    showAt(1040);
    scroll().target.store(1050);
    move(390, 60);
    // The view is already past the content's end, so the right zone has no direction to give.
    ASSERT_EQ(m_pList->getAutoScrollDirection(), 0);
    // No direction: the target stays and slow mode is left as it was.
    scroll().slow.store(false);
    showAt(300);
    move(200, 60);
    tick();
    EXPECT_EQ(scroll().target.load(), 300);
    EXPECT_FALSE(scroll().slow.load());

    // Slow mode ends with the drag.
    move(200, 20);
    // At 300 the point x 200 stands for (200 - 20 + 300) / 10 = 48 s, well within the item, so the
    // press can start a drag.
    mouse(wxEVT_LEFT_DOWN, 200, 20, true);
    move(390, 20, true);
    ASSERT_TRUE(m_pList->isDragging());
    tick();
    EXPECT_TRUE(scroll().slow.load());
    mouse(wxEVT_LEFT_UP, 390, 20, false);
    EXPECT_FALSE(scroll().slow.load());
}

// Paints its colour over its first 30 pixels and nothing else.
class CColourItem : public Item {
public:
    // The row pointer is passed on to the base; adding the item to the row is a separate step for
    // the caller.
    CColourItem(med::IDynamicRowListBoxRow* row, double start, double end, const wxColour& colour)
        : Item(row, start, end), m_colour(colour) {}
    void paint(wxDC& dc, const med::SRowPaintContext& context) override {
        // The bounds give position and height, but the width is fixed at 30, so most of a 100
        // pixel item stays unpainted and its drag image has to be transparent there.
        const wxRect r = getPixelBounds(context);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(m_colour));
        dc.DrawRectangle(r.x, r.y, 30, r.height);
    }

private:
    wxColour m_colour;
};

// Red rises and green falls with k, so neighbouring images differ clearly. From k 13 on the red
// value no longer fits a byte; the tests use 0 to 11.
wxColour itemColour(int k) { return wxColour(static_cast<unsigned char>(20 * k), static_cast<unsigned char>(220 - 15 * k), 40); }

// Layers of alpha 180 over a background, back first.
wxColour blend(wxColour under, const std::vector<wxColour>& layers) {
    // Kept as fractions through all the layers and rounded once at the end, so ten layers do not
    // add up ten rounding errors.
    double r = under.Red(), g = under.Green(), b = under.Blue();
    for (const wxColour& c : layers) {
        // The new layer counts 180 parts of 255 and what lies under it the other 75. A red of 180
        // over 255 gives (32400 + 19125) / 255, about 202.
        r = (c.Red() * 180 + r * 75) / 255.0;
        g = (c.Green() * 180 + g * 75) / 255.0;
        b = (c.Blue() * 180 + b * 75) / 255.0;
    }
    return wxColour(static_cast<unsigned char>(r + 0.5), static_cast<unsigned char>(g + 0.5),
                    static_cast<unsigned char>(b + 0.5));
}

::testing::AssertionResult near(const wxColour& seen, const wxColour& expected) {
    // Allowed on each channel alone, since real drawing may round every layer and so drift from
    // the single rounding in blend.
    const int tolerance = 3;
    if (std::abs(seen.Red() - expected.Red()) <= tolerance && std::abs(seen.Green() - expected.Green()) <= tolerance &&
        std::abs(seen.Blue() - expected.Blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << seen.GetAsString(wxC2S_CSS_SYNTAX) << " is not near "
                                         << expected.GetAsString(wxC2S_CSS_SYNTAX);
}

class RowListPainting : public RowListInteraction {
protected:
    wxImage screenshot(const std::string& name) {
        // Refresh only marks the window as dirty; Update paints it at once, before the picture is
        // taken.
        m_pList->Refresh();
        m_pList->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name + ".png");
    }
    wxColour at(const wxImage& image, int x, int y) {
        // The picture is looked up in screen coordinates, so client points have to be converted
        // first.
        const wxPoint p = m_pList->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(image, p.x, p.y);
    }
    vltest::CTempFolder m_folder;
};

TEST_F(RowListPainting, ADragShowsTenTranslucentImagesStackedBackToFront) {
    // Twelve items of 10 s, 100 pixels at 10 pixels a second, all selected.
    RowP row = makeRow({}, 40);
    // The items are collected here as well as in the row, because selectItems takes them in this
    // order and the drag images follow it.
    std::vector<ItemP> items;
    for (int k = 0; k < 12; ++k) {
        items.push_back(peru::makeObject<CColourItem>(row.get(), 10.0 * k, 10.0 * k + 10, itemColour(k)));
        row->addItem(items.back());
    }
    m_pList->addRow(row);
    m_pList->relayout();
    m_pList->selectItems(items);
    const wxColour background = m_pList->GetBackgroundColour();
    // The press on one item of a full selection keeps the selection whole, so the drag takes all
    // twelve.
    move(45, 20);
    mouse(wxEVT_LEFT_DOWN, 45, 20, true);
    const wxImage before = screenshot("drag-before");
    // Nothing more can be compared without a picture, hence the assertion instead of an
    // expectation.
    ASSERT_TRUE(before.IsOk());
    // The selection's frame on the first item's left side.
    EXPECT_EQ(at(before, 20, 20), *wxRED);

    move(150, 70, true);
    ASSERT_TRUE(m_pList->isDragging());
    const wxImage during = screenshot("drag-during");
    ASSERT_TRUE(during.IsOk());
    // The grab was 25 pixels right of and 20 below the item's corner: the
    // front image starts at 125,50, each one behind 2 right and 1 down.
    std::vector<wxColour> layers;
    // Image k starts at x 125 + 2 * (9 - k) and y 50 + (9 - k). The tenth item is in front at
    // 125,50, and the first at the back at 143,59, its painted part ending at pixel 172,98.
    for (int k = 0; k < 10; ++k) layers.push_back(itemColour(k));
    struct Case {
        int x, y;
        wxColour colour;
        const char* what;
    };
    const Case cases[] = {
        {126, 51, blend(background, {itemColour(9)}), "the front image's corner: the tenth item alone"},
        {172, 98, blend(background, {itemColour(0)}), "the back image's far corner: the first item alone"},
        {145, 60, blend(background, layers), "all ten over each other, the first at the back"},
        {205, 55, background, "magenta is transparent"},
        {175, 99, background, "nothing of an eleventh image"},
        {20, 20, itemColour(0), "no selection frame while dragging"},
    };
    for (const auto& c : cases) EXPECT_TRUE(near(at(during, c.x, c.y), c.colour)) << c.what;
    // Ends the drag before the fixture goes; the release that follows then finds nothing to
    // finish.
    wxMouseCaptureLostEvent lost;
    m_pList->GetEventHandler()->ProcessEvent(lost);
    mouse(wxEVT_LEFT_UP, 150, 70, false);
}

TEST_F(RowListPainting, TheEdgeBarShowsInAnActiveZoneWhenNotDragging) {
    m_pList->addRow(makeRow({{0, 100}}, 40));
    m_pList->relayout();
    const wxColour background = m_pList->GetBackgroundColour();
    const wxColour grey(128, 128, 128);
    struct Case {
        int shown, x;
        wxColour left, right;
        const char* name;
    };
    // The bar needs both a mouse in the zone and something to scroll to on that side: at 0 the
    // same x 5 that shows the left bar at 100 shows none.
    const Case cases[] = {
        {100, 390, background, grey, "edge-right"},
        {100, 5, grey, background, "edge-left"},
        {0, 5, background, background, "edge-none-at-0"},
        {100, 200, background, background, "edge-none-in-the-middle"},
    };
    for (const auto& c : cases) {
        showAt(c.shown);
        move(c.x, 60);
        const wxImage shot = screenshot(c.name);
        ASSERT_TRUE(shot.IsOk());
        // y 60 is below the row, so these pixels show either plain background or the bar.
        EXPECT_EQ(at(shot, 7, 60), c.left) << c.name;
        EXPECT_EQ(at(shot, 390, 60), c.right) << c.name;
    }
    // During a drag the bar is not drawn.
    // At thumb 100 the item's 20 to 30 s lie at x 120 to 220 in the second row.
    RowP row = makeRow({{20, 30}}, 40);
    m_pList->addRow(row);
    showAt(100);
    move(150, 60);
    mouse(wxEVT_LEFT_DOWN, 150, 60, true);
    move(390, 60, true);
    ASSERT_TRUE(m_pList->isDragging());
    ASSERT_EQ(m_pList->getAutoScrollDirection(), 1);
    // Stopped so that no real tick scrolls the view while the picture is being taken. The
    // direction was checked just before and stays 1.
    m_pList->timer().Stop();
    const wxImage shot = screenshot("edge-drag");
    ASSERT_TRUE(shot.IsOk());
    // The item was grabbed 30 pixels from its left side, so its image starts at x 360 and may
    // cover this pixel. The check therefore rules out the grey and does not ask for background.
    EXPECT_NE(at(shot, 392, 60), grey);
    wxMouseCaptureLostEvent lost;
    m_pList->GetEventHandler()->ProcessEvent(lost);
}

// With its own smoothing thread running freely.
TEST(RowListLifetime, DestroyingListsWhileTheyScrollEndsTheirThreads) {
    // Each round waits for a position 2 pixels further than the one before, so the lists are
    // destroyed at different moments of their scrolling.
    for (int round = 0; round < 8; ++round) {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "rows", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        auto* list = new med::CDynamicRowListBox(frame, wxID_ANY);
        frame->SetClientSize(300, 100);
        frame->Show();
        ASSERT_TRUE(vltest::pumpEventsUntil([list] { return list->GetClientSize() == wxSize(300, 100); }));
        list->setZoom(10);
        list->addRow(makeRow({{0, 2000}}, 40));
        list->relayout();
        ASSERT_TRUE(list->getScrollBar()->IsEnabled());
        // A pixel a step: the view is still on its way when the list goes.
        list->getGeometry().scrollPosition().slow.store(true);
        wxScrollEvent event(wxEVT_SCROLL_CHANGED, list->getScrollBar()->GetId(), 15000, wxHORIZONTAL);
        list->GetEventHandler()->ProcessEvent(event);
        ASSERT_TRUE(vltest::pumpEventsUntil(
            [list, round] { return list->getGeometry().scrollPosition().current.load() > 2.0 * round; }));
        bool gone = false;
        // The destroy event also comes up from child windows such as the scroll bar, so only the
        // one whose object is the list counts.
        list->Bind(wxEVT_DESTROY, [&gone, list](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == list) gone = true;
            e.Skip();
        });
        // Still moving, repaints outstanding.
        EXPECT_LT(list->getGeometry().scrollPosition().current.load(), 15000.0);
        // The frame is really deleted from the event loop, so the test waits for the list's own
        // destroy event before the next round.
        frame->Destroy();
        EXPECT_TRUE(vltest::pumpEventsUntil([&gone] { return gone; }));
        vltest::pumpEvents(20);
    }
}

// With its own smoothing thread: a list at rest leaves it asleep, and the
// scroll bar and the wheel wake it to ease the view to where they point.
TEST(RowListLifetime, AStillListsThreadSleepsUntilAScrollWakesIt) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "rows", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
    frame->SetClientSize(300, 100);
    frame->Show();
    vltest::pumpEvents(50);
    // Taken with the frame already shown and its events handled, so that threads started by the
    // toolkit are in this set and the one found after creating the list is the list's own.
    const std::set<int> before = peru_test::threadIds();
    auto* list = new med::CDynamicRowListBox(frame, wxID_ANY);
    const int thread = peru_test::newThread(before);
    ASSERT_GT(thread, 0);
    // The frame got its size before the list existed, so the list is sized by hand here.
    list->SetSize(frame->GetClientSize());
    ASSERT_TRUE(vltest::pumpEventsUntil([list] { return list->GetClientSize() == wxSize(300, 100); }));
    list->setZoom(10);
    list->addRow(makeRow({{0, 200}}, 40));
    list->relayout();
    ASSERT_TRUE(list->getScrollBar()->IsEnabled());
    vltest::pumpEvents(50);
    med::CScrollPosition& scroll = list->getGeometry().scrollPosition();
    // One wake-up is allowed for; a thread that kept polling would show many more in this time.
    EXPECT_LE(peru_test::wakeupsWhileWaiting(thread, 600), 1);

    wxScrollEvent event(wxEVT_SCROLL_CHANGED, list->getScrollBar()->GetId(), 500, wxHORIZONTAL);
    list->GetEventHandler()->ProcessEvent(event);
    // Compared exactly: the easing has to land on the target itself, because a remainder would
    // keep the thread awake and fail the next check.
    EXPECT_TRUE(vltest::pumpEventsUntil([&scroll] { return scroll.current.load() == 500.0; }, 20000));
    EXPECT_LE(peru_test::wakeupsWhileWaiting(thread, 600), 1);

    list->SetFocus();
    // Without the enter event the list would ignore the wheel.
    wxMouseEvent enter(wxEVT_ENTER_WINDOW);
    list->GetEventHandler()->ProcessEvent(enter);
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    list->GetEventHandler()->ProcessEvent(wheel);
    // Read back instead of assumed, as the test only needs the wheel to point further left than
    // 500 and the view to arrive there.
    const int target = scroll.target.load();
    EXPECT_LT(target, 500);
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return scroll.current.load() == double(target); }, 20000));
    frame->Destroy();
    vltest::pumpEvents(20);
}

// The real pointer and keyboard on the test program's display, through xdotool.
class RowListRealInput : public RowListInteraction {
protected:
    void SetUp() override {
        if (!vltest::haveXdotool()) GTEST_SKIP() << "xdotool is not installed";
        RowListInteraction::SetUp();
    }
    void xdo(const std::string& arguments) { vltest::xdo(arguments); }
    void pointerTo(int x, int y) {
        // A drag that has begun counts as arrived too, so a move that sets one off does not wait
        // for the reported position.
        auto reached = [&] { return m_pList->getMousePosition() == wxPoint(x, y) || m_pList->isDragging(); };
        // A failed assertion in a helper leaves only the helper; the test goes on with the pointer
        // wherever it is.
        ASSERT_TRUE(vltest::movePointerTo(m_pList, wxPoint(x, y), reached)) << "no move reached " << x << "," << y;
    }
    // Programs started from here inherit the variable, which sends xdotool to the test display and
    // not to the one the tests were called from.
    void setDisplay() { ::setenv("DISPLAY", vltest::CXvfbEnvironment::display().c_str(), 1); }
};

TEST_F(RowListRealInput, ThePointerDragsAnItem) {
    setDisplay();
    RowP row = makeRow({{0, 5}, {6, 11}}, 40);
    m_pList->addRow(row);
    pointerTo(45, 20);
    xdo("mousedown 1");
    // The selection shows that the press has been handled. Moving on earlier could let the move be
    // handled without a button down.
    ASSERT_TRUE(vltest::pumpEventsUntil([this] { return !m_pList->getSelectedItems().empty(); }));
    // Seven pixels to the right, just over the five that a drag needs.
    pointerTo(52, 20);
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return m_pList->isDragging(); }));
    pointerTo(150, 25);
    xdo("mouseup 1");
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return !m_pList->isDragging(); }));
    // The number of moves the server delivers is not fixed, so only the first and last entries are
    // compared, with at least one between them.
    ASSERT_GE(m_rec.log.size(), 3u);
    EXPECT_EQ(m_rec.log.front(), "drag started 0 0");
    char finished[64];
    std::snprintf(finished, sizeof finished, "drag finished 0 0 at %d", m_pList->getScrollOffset() + 150);
    EXPECT_EQ(m_rec.log.back(), finished);
    EXPECT_EQ(row->getItem(0)->getStartTime(), 0.0);
}

TEST_F(RowListRealInput, ShiftAndControlHeldOnTheKeyboardSelect) {
    setDisplay();
    RowP row = makeRow({{10, 12}, {12, 15}, {20, 25}, {26, 28}}, 40);
    m_pList->addRow(row);
    pointerTo(132, 20);
    xdo("click 1");
    ASSERT_TRUE(vltest::pumpEventsUntil([this] { return selection().size() == 1; }));
    pointerTo(240, 20);
    // The modifier goes down and up within one command, so it is not left pressed for the steps
    // after it.
    xdo("keydown shift click 1 keyup shift");
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return selection().size() == 3; }));
    // The range runs from the anchor at 10 s to the clicked item's end at 25 s; the item at 26 s
    // stays out.
    EXPECT_EQ(selection(), (Items{row->getItem(0).get(), row->getItem(1).get(), row->getItem(2).get()}));
    pointerTo(155, 20);
    // x 155 is 13.5 s, on the second item, which control takes out of the selection again.
    xdo("keydown ctrl click 1 keyup ctrl");
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return selection().size() == 2; }));
    EXPECT_EQ(selection(), (Items{row->getItem(0).get(), row->getItem(2).get()}));
}

TEST_F(RowListRealInput, KeysSelectAllAndDeleteWithoutReachingTheFrame) {
    setDisplay();
    RowP top = makeRow({{0, 1}, {1, 2}}, 40);
    RowP bottom = makeRow({{0, 3}}, 40);
    m_pList->addRow(top);
    m_pList->addRow(bottom);
    // The keys the frame saw, modifiers aside.
    std::vector<int> parentKeys;
    m_pFrame->Bind(wxEVT_CHAR_HOOK, [&parentKeys](wxKeyEvent& e) {
        // Pressing the modifier of ctrl+a makes a hook event of its own that does go on to the
        // frame, so it is left out of the record.
        if (e.GetKeyCode() != WXK_CONTROL && e.GetKeyCode() != WXK_SHIFT) parentKeys.push_back(e.GetKeyCode());
        e.Skip();
    });
    // An empty spot in the second row: the click gives the list the focus without selecting
    // anything.
    pointerTo(300, 60);
    xdo("click 1");
    ASSERT_TRUE(vltest::pumpEventsUntil([this] { return m_pList->HasFocus(); }));
    xdo("key ctrl+a");
    EXPECT_TRUE(vltest::pumpEventsUntil([this] { return selection().size() == 3; }));
    EXPECT_TRUE(m_rec.selected.empty());
    xdo("key Delete");
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return top->getItemCount() + bottom->getItemCount() == 0; }));
    EXPECT_EQ(m_rec.removed.size(), 3u);
    EXPECT_TRUE(parentKeys.empty());
    // A key the list has no use for, showing that the record was empty before because the list
    // kept its keys and not because the frame hears none. Letter key codes are upper case, hence
    // 'B'.
    xdo("key b");
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !parentKeys.empty(); }));
    EXPECT_EQ(parentKeys, std::vector<int>{'B'});
}

}  // namespace
