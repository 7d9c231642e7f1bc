// The main window over the shipped skin, resources, themes and plug-ins and
// the built engine, on the test program's Xvfb: its layout, titles, window
// geometry, focus window and graphics adapter, status bar, zoom, keys, cut
// search, enabled states, player preparation, closing, the command edge and
// the start-up hooks, and a screenshot with pictures on the time line.
#include <atomic>
#include <chrono>
#include <thread>

#include <wx/evtloop.h>
#include <wx/slider.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "appbase/tests/RealPointer.h"
#include "editor/frame/tests/MainFrameFixture.h"
#include "editor/media/PictureThumbnail.h"

#include <X11/Xlib.h>
// Xlib's macros clash with names of the code below.
#undef Status
#undef None
#undef Bool

namespace {

using dialogtest::CDialogScript;

using namespace mainframetest;

// Handles every answer the X server has sent so far: a round trip on the toolkit's own
// connection first, so that none is still on its way, however slow the program runs.
void handleServerAnswers() {
    // The False argument leaves the events that have arrived in the queue. With True, XSync would
    // throw them away, and the loop below would have nothing left to handle.
    XSync(wxGetX11Display(), False);
    // A test body may run while no event loop is active. The local loop is then made the active
    // one, so that handlers asking for the active loop find one, and it is taken out again at the
    // end, because the pointer would otherwise outlive the local object. A loop that was already
    // active is used as it is and stays active.
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    wxEventLoop own;
    wxEventLoopBase* loop = active ? active : &own;
    if (!active) wxEventLoopBase::SetActive(&own);
    while (loop->Pending()) loop->Dispatch();
    if (!active) wxEventLoopBase::SetActive(nullptr);
}

// Checks what a new frame holds before anything is added to it: title, field widths, button order,
// hidden buttons, zoom tools and the three theme pages. The ASSERT lines guard the pointers and
// counts that the lines after them rely on.
TEST_F(CMainFrameTest, StartsWithItsTitleStatusFieldsButtonsAndThemeLists) {
    CTestFrame* frame = makeFrame();
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project");
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    ASSERT_EQ(status->GetFieldsCount(), 4);
    const int widths[] = {270, 110, 110, 110};
    for (int field = 0; field < 4; ++field) EXPECT_EQ(status->GetStatusWidth(field), widths[field]) << field;
    EXPECT_EQ(child<wxPanel>(frame, "TracklistPanel")->GetMinSize().y, 200);

    // New Image, New Text and New Shape, in that order.
    wxWindow* buttonPanel = child<wxPanel>(frame, "ButtonPanel");
    std::vector<std::pair<int, wxString>> buttons;
    // The sizer's own order is read because it decides where the buttons stand. A spacer gives a
    // null window and a window of another class fails the cast, so neither enters the list.
    for (wxSizerItem* item : buttonPanel->GetSizer()->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(item->GetWindow())) buttons.push_back({button->GetId(), button->GetLabel()});
    const std::vector<std::pair<int, wxString>> expected = {{6203, "New Image"}, {6202, "New Text"}, {6204, "New Shape"}};
    EXPECT_EQ(buttons, expected);
    EXPECT_EQ(child<wxButton>(frame, "RivazAdozezFooterPanel_EncodeButton")->GetLabel(), "&Produce slideshow");
    EXPECT_FALSE(child<wxWindow>(frame, "SplitvideoButton")->IsShown());
    EXPECT_FALSE(child<wxWindow>(frame, "CutAreasButton")->IsShown());
    for (int id : {6211, 6212}) {
        wxWindow* rotate = frame->FindWindow(id);
        ASSERT_NE(rotate, nullptr) << id;
        EXPECT_EQ(rotate->GetSize(), wxSize(42, 22)) << id;
    }

    auto* zoom = child<wxToolBar>(frame, "ZoomButtonToolbar");
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(zoom->GetToolsCount(), 2u);
    EXPECT_EQ(zoom->GetToolByPos(0)->GetId(), 6367);
    EXPECT_EQ(zoom->GetToolByPos(0)->GetLabel(), "Zoom in");
    EXPECT_EQ(zoom->GetToolByPos(1)->GetId(), 6368);
    EXPECT_EQ(zoom->GetToolByPos(1)->GetLabel(), "Zoom out");

    wxWindow* themePanel = child<wxPanel>(frame, "ThemePanel");
    wxNotebook* notebook = nullptr;
    // GetChildren gives direct children alone, so the notebook has to sit right on the theme
    // panel. The first one found is kept.
    for (wxWindow* window : themePanel->GetChildren())
        if (!notebook) notebook = dynamic_cast<wxNotebook*>(window);
    ASSERT_NE(notebook, nullptr);
    ASSERT_EQ(notebook->GetPageCount(), 3u);
    const char* tabs[] = {"Theme", "Logos", "Subtitle"};
    for (size_t page = 0; page < 3; ++page) {
        EXPECT_EQ(notebook->GetPageText(page), tabs[page]);
        // The three lists share the id 6213, so a search by id could not tell them apart. They are
        // reached through getThemeLists, whose order must match the order of the notebook's pages.
        EXPECT_EQ(frame->getThemeLists().at(page)->GetId(), 6213);
        EXPECT_EQ(frame->getThemeLists().at(page)->GetParent(), notebook->GetPage(page));
    }
    EXPECT_EQ(frame->FindWindow(6360), nullptr);
}

// With an empty text the link control must not exist at all, not merely be hidden: FindWindow
// returns null for it. With a text, the control 6360 carries exactly that text.
TEST_F(CMainFrameTest, TheThemeLinkShowsOnlyWithText) {
    for (const wxString& linkText : {wxString(), wxString("More themes")}) {
        // The hook is set before the frame is made, since the window is looked up right after
        // makeFrame. It holds its own copy of the text.
        med::mainFrameHooks().themeLinkText = [linkText] { return linkText; };
        CTestFrame* frame = makeFrame(false);
        auto* link = dynamic_cast<wxHyperlinkCtrl*>(frame->FindWindow(6360));
        if (linkText.empty()) {
            EXPECT_EQ(link, nullptr);
        } else {
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->GetLabel(), linkText);
        }
        // Destroy on a top-level window only puts it on the list of windows to delete, and the
        // event loop deletes it later. Pumping events lets that happen before the next round makes
        // its frame.
        frame->Destroy();
        vltest::pumpEvents(20);
    }
}

// The title is built from the fixed name, the project file in brackets if that file exists on
// disk, and a star while there are unsaved changes. Marking the project as modified updates the
// title by itself and leaves an autosave pending; after setProjectFile the test calls updateTitle.
TEST_F(CMainFrameTest, TitleFollowsTheChangeFlagAndTheSavedFile) {
    CTestFrame* frame = makeFrame(false);
    frame->markModified();
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project*");
    EXPECT_TRUE(frame->isAutosavePending());

    const std::string saved = (dialogtest::home() / "saved.sedprj");
    vltest::writeFile(saved, "<project/>");
    frame->setProjectFile(wxFileName(wxString::FromUTF8(saved)));
    frame->updateTitle();
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project (" + saved + ")*");
    // This file is never written, so its path must stay out of the title, while the star for the
    // change stays: the result ends in "project*" without brackets.
    const std::string gone = (dialogtest::home() / "gone.sedprj");
    frame->setProjectFile(wxFileName(wxString::FromUTF8(gone)));
    frame->updateTitle();
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project*");
}

// A size with a zero side and the (-1, -1) pair, which is the toolkit's default value, must leave
// the frame as it stands. Of the four pairs, 1100x760 at 120,80 alone is taken over.
TEST_F(CMainFrameTest, StoredGeometryIsAppliedOnlyWhenUsable) {
    struct SCase {
        wxSize size;
        wxPoint position;
        bool sizeApplied, positionApplied;
    };
    const SCase cases[] = {
        {wxSize(0, 760), wxPoint(0, 80), false, false},    {wxSize(1100, 0), wxPoint(120, 0), false, false},
        {wxSize(1100, 760), wxPoint(120, 80), true, true}, {wxSize(-1, -1), wxPoint(-1, -1), false, false},
    };
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y << " at " << c.position.x << "," << c.position.y);
        CTestFrame* frame = makeFrame(false);
        // A known start geometry that differs from the stored values in the table. A frame still
        // at 1000x720 and 30,40 afterwards shows that nothing was applied.
        frame->SetSize(30, 40, 1000, 720);
        // The values are stored after the frame is made, so restoreWindowGeometry has to read them
        // at the moment it is called.
        services->setLastWindowSize(c.size);
        services->setLastWindowPosition(c.position);
        frame->restoreWindowGeometry();
        EXPECT_EQ(frame->GetSize(), c.sizeApplied ? c.size : wxSize(1000, 720));
        EXPECT_EQ(frame->GetPosition(), c.positionApplied ? c.position : wxPoint(30, 40));
        EXPECT_FALSE(frame->IsMaximized());
        frame->Destroy();
        vltest::pumpEvents(20);
    }
}

// The stored flag is applied before the frame is shown. The maximized state is waited for, since
// the window system carries it out and reports it through events.
TEST_F(CMainFrameTest, MaximizedStateIsRestored) {
    med::CRivazAdozezApp::getInstance()->setWindowMaximized(true);
    CTestFrame* frame = makeFrame(false);
    frame->restoreWindowGeometry();
    frame->Show();
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return frame->IsMaximized(); }, 3000));
}

// Runs the whole round: closing the first frame writes its geometry into the application services,
// and a second frame reads it from there. The first must be gone before the values are checked.
TEST_F(CMainFrameTest, ClosingStoresTheGeometryAndTheNextFrameAppliesIt) {
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    CTestFrame* frame = makeFrame();
    frame->SetSize(130, 90, 1010, 730);
    // A slow program may still get the server's answer to the frame's first showing, with the
    // old geometry, after this change: every answer so far is handled, then closing waits
    // until the frame stands where it was put.
    handleServerAnswers();
    EXPECT_TRUE(vltest::pumpEventsUntil(
        [&] { return frame->GetSize() == wxSize(1010, 730) && frame->GetPosition() == wxPoint(130, 90); }, 10000));
    frame->Close();
    // Close does not delete the frame at once. An empty list of top-level windows shows that it
    // has really gone and that closing is complete.
    ASSERT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
    EXPECT_EQ(services->getLastWindowSize(), wxSize(1010, 730));
    EXPECT_EQ(services->getLastWindowPosition(), wxPoint(130, 90));
    EXPECT_FALSE(services->isWindowMaximized());

    CTestFrame* next = makeFrame(false);
    next->restoreWindowGeometry();
    EXPECT_EQ(next->GetSize(), wxSize(1010, 730));
    EXPECT_EQ(next->GetPosition(), wxPoint(130, 90));
}

// The engine has one focus window for the whole program. The first frame finds none stored and
// hands over its own; the second hands over the stored one again, so both entries of handed are
// the first frame's id.
TEST_F(CMainFrameTest, FocusWindowIsTheFramesOwnUnlessOneIsStored) {
    std::vector<const void*> handed;
    med::mainFrameHooks().setFocusWindow = [&](const void* window) { handed.push_back(window); };
    CTestFrame* first = makeFrame(false);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_NE(handed[0], nullptr);
    EXPECT_EQ(handed[0], first->getNativeWindowId());
    EXPECT_EQ(mpl::CApp::getInstance()->getFocusWindow(), handed[0]);

    CTestFrame* second = makeFrame(false);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1], handed[0]);
    EXPECT_NE(second->getNativeWindowId(), handed[0]);
    // The second frame goes first on purpose: a frame that does not own the focus window must not
    // clear it. When the owner goes afterwards, the engine's focus window becomes null.
    second->Destroy();
    vltest::pumpEvents(20);
    // The first frame's window stays the engine's until that frame goes.
    EXPECT_EQ(mpl::CApp::getInstance()->getFocusWindow(), handed[0]);
    first->Destroy();
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    EXPECT_EQ(mpl::CApp::getInstance()->getFocusWindow(), nullptr);
}

// Three ways through the choice. With hardware wanted and the check passing, adapter 0 alone is
// set. With the check failing, 0 is tried and then 1 follows, with a log line for the fallback.
// With hardware turned off, 1 is set directly and adapter 0 is never tried.
TEST_F(CMainFrameTest, GraphicsAdapterChoiceIsLogged) {
    struct SCase {
        bool hardware, checkPasses;
        std::vector<int> adapters;
        std::vector<std::string> lines;
    };
    const SCase cases[] = {
        {true, true, {0}, {"try to select hardware graphics adapter"}},
        {true,
         false,
         {0, 1},
         {"try to select hardware graphics adapter", "hardware graphics acceleration not availiable, selecting software"}},
        {false, true, {1}, {"forced the use of software graphics acceleration"}},
    };
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    int run = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(run);
        // A log file of its own for each round, adapter0.log to adapter2.log, so that lines of an
        // earlier round cannot satisfy a later search. The trace above takes the number before it
        // is raised, so it matches the file's name.
        const std::string log = (dialogtest::home() / ("adapter" + std::to_string(run++) + ".log"));
        services->setLogManager(med::createLogManager(wxString::FromUTF8(log), "1", "adapter.log"));
        services->setHardwareSupport(c.hardware);
        std::vector<int> adapters;
        med::SMainFrameHooks& hooks = med::mainFrameHooks();
        // These lambdas refer to the round's own variables. That is why the hooks are reset at the
        // end of the round, after the frame is destroyed and before those variables go.
        hooks.setGraphicsAdapter = [&](int adapter) { adapters.push_back(adapter); };
        hooks.checkGraphicsAdapter = [&] { return c.checkPasses; };
        hooks.graphicsInfo = [] { return wxString("graphics: test adapter"); };
        CTestFrame* frame = makeFrame(false);
        // Chosen once the event loop is idle, not while the frame is made.
        EXPECT_TRUE(adapters.empty());
        // The wait ends as soon as the expected number of calls is reached. The short pumping
        // after it gives a surplus call time to arrive, which the comparison of the two lists
        // would then show.
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return adapters.size() == c.adapters.size(); }));
        vltest::pumpEvents(5);
        services->setLogManager(nullptr);
        EXPECT_EQ(adapters, c.adapters);
        const std::string text = vltest::readFile(log);
        // The position moves past each line that is found, so the lines must appear in the table's
        // order and the graphics information must come after the last of them. A missing line
        // leaves the position where it is, and the search for the next one still makes sense.
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << text;
            if (found != std::string::npos) at = found + line.size();
        }
        EXPECT_NE(text.find("graphics: test adapter", at), std::string::npos) << text;
        // The two paths exclude each other in the log: a run that tries hardware must not claim
        // software was forced, and a forced run must not mention a try.
        if (c.hardware) { EXPECT_EQ(text.find("forced the use"), std::string::npos); }
        else EXPECT_EQ(text.find("try to select"), std::string::npos);
        frame->Destroy();
        vltest::pumpEvents(20);
        med::mainFrameHooks() = med::SMainFrameHooks();
    }
}

// Drives the status bar with ticks sent by hand, so that the counts are read at chosen moments and
// do not depend on when the real timer fires.
TEST_F(CMainFrameTest, StatusBarCountsPicturesThumbnailsAndTimes) {
    CTestFrame* frame = makeFrame();
    // Built from the frame's own timer, the event carries that timer's id and reaches the same
    // handler as a real tick.
    wxTimerEvent tick(*frame->getPreviewTimer());
    EXPECT_EQ(frame->statusField(0), "");
    EXPECT_EQ(frame->statusField(1), "");

    med::CTrackListBoxVideoItemResolver* resolver = frame->getVideoItemResolver();
    // With the worker stopped, the three new pictures stay pending, which makes "3 items left" a
    // fixed number. Left running, the worker could finish some before the check.
    resolver->stop();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN), picture("blue", *wxBLUE)});
    EXPECT_EQ(resolver->getPendingCount(), 3);
    frame->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(frame->statusField(0), "Creating previews: 3 items left");
    EXPECT_EQ(frame->statusField(1), "Itemcount: 3");
    // The worker now empties the queue. The next tick must clear field 0 entirely and not show a
    // count of zero.
    resolver->startThread();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return resolver->getPendingCount() == 0; }, 20000));
    frame->GetEventHandler()->ProcessEvent(tick);
    EXPECT_EQ(frame->statusField(0), "");

    const double total = frame->getTrackList()->getTotalDuration();
    ASSERT_GT(total, 0.0);
    frame->showTime(2.0);
    EXPECT_EQ(frame->statusField(2), "Position: 00:02");
    // The expected text is put together here without formatStatusTime, so this line also checks
    // that function's result from outside. The seconds become whole milliseconds, and the format
    // shows minutes and seconds.
    EXPECT_EQ(frame->statusField(3), "Duration: " + wxTimeSpan::Milliseconds(wxLongLong(long(total * 1000))).Format("%M:%S"));
}

TEST_F(CMainFrameTest, ThePreviewTimerRunsOnlyWhileThumbnailsAreMade) {
    CTestFrame* frame = makeFrame();
    wxTimer* timer = frame->getPreviewTimer();
    med::CTrackListBoxVideoItemResolver* resolver = frame->getVideoItemResolver();
    // Nothing to make: its first tick lets it rest.
    EXPECT_TRUE(vltest::pumpEventsUntil([timer] { return !timer->IsRunning(); }));

    // The worker waits at each picture until the test lets it go on.
    struct SGate {
        // Read on the worker's thread and written on the test's, hence atomic.
        std::atomic<bool> open{false};
        ~SGate() { open = true; }
    } gate;
    // The loader only delays the work. Once the gate is open it calls the normal thumbnail
    // function, so the resolver goes through its usual steps with real pictures.
    resolver->setPictureLoader([&gate](const wxString& file, double rotation, int width, double aspect) {
        while (!gate.open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return med::loadPictureThumbnail(file, rotation, width, aspect);
    });
    // The second round shows that a timer which has come to rest is started again by new pictures.
    // Nothing is pending after the first round, so the count is 2 in both.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The gate must be shut before the pictures are added. Otherwise the worker could finish
        // one before "2 items left" is seen.
        gate.open = false;
        addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
        EXPECT_TRUE(vltest::pumpEventsUntil([timer] { return timer->IsRunning(); }));
        EXPECT_TRUE(vltest::pumpEventsUntil(
            [frame] { return frame->statusField(0) == "Creating previews: 2 items left"; }));
        gate.open = true;
        // Done: the count goes, and the timer with it.
        EXPECT_TRUE(vltest::pumpEventsUntil(
            [&] { return !timer->IsRunning() && frame->statusField(0).empty(); }, 20000));
        EXPECT_EQ(resolver->getPendingCount(), 0);
    }
}

// Laying out the time line must bring fields 2 and 3 and the position marker back in line with the
// editor panel, here at 4.0 seconds, and must leave no item selected.
TEST_F(CMainFrameTest, ALaidOutTimeLineShowsTheEditorsTimeAnew) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    frame->getEditorPanel()->setPosition(4.0);
    // Text that the frame would not write itself, so that a refresh can be told from fields that
    // were simply left alone.
    frame->GetStatusBar()->SetStatusText("stale", 2);
    frame->GetStatusBar()->SetStatusText("stale", 3);
    auto* list = static_cast<med::CSlideshowTrackListBox*>(frame->getTrackList());
    list->layoutSlideshow(nullptr, 5.0, 1.0);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return frame->statusField(2) != "stale"; }));
    EXPECT_EQ(frame->statusField(2), "Position: 00:04");
    EXPECT_EQ(frame->statusField(3), "Duration: " + med::formatStatusTime(list->getTotalDuration()));
    EXPECT_DOUBLE_EQ(list->getTimeMarker(1), 4.0);
    EXPECT_TRUE(list->getSelectedItems().empty());
}

// Parts of a second are cut off, not rounded: 65.4 gives 01:05, and 3599.9 gives 59:59 where
// rounding would give 60:00.
TEST_F(CMainFrameTest, StatusTimesAreMinutesAndSeconds) {
    EXPECT_EQ(med::formatStatusTime(65.4), "01:05");
    EXPECT_EQ(med::formatStatusTime(120.0), "02:00");
    EXPECT_EQ(med::formatStatusTime(0.0), "00:00");
    EXPECT_EQ(med::formatStatusTime(3599.9), "59:59");
}

TEST_F(CMainFrameTest, ZoomStepsThroughFifteenLevelsAndStopsAtBothEnds) {
    CTestFrame* frame = makeFrame(false);
    const std::vector<double>& levels = frame->getZoomLevels();
    ASSERT_EQ(levels.size(), 15u);
    // The span from 2 to 60 is cut into fifteen steps of 58/15, about 3.87, and the levels are the
    // lower ends of those steps. Level 4, where a new frame starts, is about 17.47 and level 14,
    // the last, about 56.13, so 60 itself is never reached.
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_DOUBLE_EQ(levels[i], 2.0 + i * 58.0 / 15.0) << i;
    EXPECT_LT(levels.back(), 60.0);
    EXPECT_EQ(frame->getZoomLevel(), 4);
    med::CTrackListBox* list = frame->getTrackList();
    EXPECT_DOUBLE_EQ(list->getZoom(), levels[4]);

    struct SStep {
        int id, level;
    };
    // From level 4, ten steps in lead to 14 and an eleventh changes nothing; then fourteen steps
    // out lead to 0 and one more changes nothing. The order matters, since the frame keeps its
    // level from step to step.
    std::vector<SStep> steps;
    for (int level = 5; level <= 14; ++level) steps.push_back({6367, level});
    steps.push_back({6367, 14});
    for (int level = 13; level >= 0; --level) steps.push_back({6368, level});
    steps.push_back({6368, 0});
    for (const SStep& step : steps) {
        // Puts the list on the exact zoom of the frame's present level first, so that an end step
        // which must change nothing is compared with a known value.
        list->setZoom(levels[static_cast<size_t>(frame->getZoomLevel())]);
        const double before = list->getZoom();
        const int levelBefore = frame->getZoomLevel();
        command(frame, wxEVT_MENU, step.id);
        EXPECT_EQ(frame->getZoomLevel(), step.level);
        if (step.level == levelBefore) { EXPECT_DOUBLE_EQ(list->getZoom(), before); }
        else EXPECT_DOUBLE_EQ(list->getZoom(), levels[static_cast<size_t>(step.level)]);
    }
}

// Left turns the selected picture by +kQuarter and Right by -kQuarter. Up, Down and Escape are
// swallowed by the frame without effect, while 'A' and F2 are passed on to the time line. In every
// case the key counts as handled.
TEST_F(CMainFrameTest, ArrowKeysRotateTheSelectedPictureAndEveryKeyIsConsumed) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    med::CTrackListBox* list = frame->getTrackList();
    auto first = pictures(frame).at(0);
    list->selectItem(first.get(), false);
    auto* item = dynamic_cast<med::CTrackListBoxPictureItem*>(first.get());
    ASSERT_NE(item, nullptr);
    int reached = 0;
    // A bound handler runs before the class's static event table, so it counts the key even if the
    // list then consumes it. Skip lets the list's own handling go on.
    list->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        ++reached;
        event.Skip();
    });

    struct SCase {
        int code;
        std::vector<double> rotations;
        int reachesList;
    };
    const SCase cases[] = {
        {WXK_LEFT, {kQuarter}, 0}, {WXK_RIGHT, {-kQuarter}, 0}, {WXK_UP, {}, 0}, {WXK_DOWN, {}, 0},
        {'A', {}, 1},              {WXK_F2, {}, 1},             {WXK_ESCAPE, {}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.code);
        frame->rotations.clear();
        reached = 0;
        const double before = item->getRotation();
        EXPECT_TRUE(key(frame, c.code));
        EXPECT_EQ(frame->rotations, c.rotations);
        EXPECT_EQ(reached, c.reachesList);
        // The cases share one picture, so the rotation adds up from case to case: after Left and
        // then Right it is back where it began. Each case is therefore measured against the
        // rotation just before it.
        double turned = 0;
        for (double r : c.rotations) turned += r;
        EXPECT_DOUBLE_EQ(item->getRotation(), before + turned);
        // Above all for Escape, which must not close or hide the main window.
        EXPECT_TRUE(frame->IsShown());
    }
    EXPECT_EQ(list->countPictureItems(), 2);
}

// A dialog of the frame owns its keys: neither a typed title nor a Delete or
// an arrow in its field may touch the time line's selected picture.
TEST_F(CMainFrameTest, KeysOfADialogOfTheFrameStayInTheDialog) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    med::CTrackListBox* list = frame->getTrackList();
    list->selectItem(pictures(frame).at(1).get(), false);
    int reached = 0;
    list->Bind(wxEVT_CHAR_HOOK, [&](wxKeyEvent& event) {
        ++reached;
        event.Skip();
    });
    auto* dialog = new wxDialog(frame, wxID_ANY, "Disc settings", wxPoint(100, 100), wxSize(300, 120));
    // As in the wizards, whose help-button style replaces the dialog's
    // default: the dialog's events go on to the frame.
    dialog->SetExtraStyle(dialog->GetExtraStyle() & ~wxWS_EX_BLOCK_EVENTS);
    auto* field = new wxTextCtrl(dialog, wxID_ANY, "", wxPoint(10, 10), wxSize(200, 30));
    dialog->Show();
    vltest::pumpEvents(100);

    // The casts give the list one element type, since the WXK_ codes belong to an enum and 'A' is
    // a char.
    for (int code : {int(WXK_DELETE), int(WXK_LEFT), int('A')}) {
        SCOPED_TRACE(code);
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = code;
        event.SetEventObject(field);
        // A char hook event travels from the field up through its parents. With the dialog no
        // longer blocking, it arrives at the frame's handler, which has to see that it began in
        // another top-level window.
        field->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_EQ(reached, 0);
    EXPECT_TRUE(frame->rotations.empty());
    EXPECT_EQ(list->countPictureItems(), 2);

    // Typed for real into the focused field, as a user types a title.
    if (vltest::haveXdotool()) {
        field->SetFocus();
        vltest::xdo("search --sync --onlyvisible --name '^Disc settings$' windowfocus --sync");
        vltest::xdo("mousemove --sync 0 0");
        // Traced through the field: M and Y give "MY" with the caret at the end, Delete finds
        // nothing to its right, Left goes between the two letters and BackSpace removes the M. "Y"
        // alone remains, which proves that every one of the keys was handled by the field.
        vltest::xdo("key --delay 20 M Y Delete Left BackSpace");
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return field->GetValue() == "Y"; }, 5000)) << field->GetValue();
        EXPECT_EQ(reached, 0);
        EXPECT_TRUE(frame->rotations.empty());
        EXPECT_EQ(list->countPictureItems(), 2);
    }
    dialog->Destroy();
}

// The status is refreshed by hand only before the key. The change from 2 to 1 afterwards must come
// from the frame's own handling of Delete.
TEST_F(CMainFrameTest, DeleteRemovesTheSelectionAndRefreshesTheStatus) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    frame->updateStatusBar();
    EXPECT_EQ(frame->statusField(1), "Itemcount: 2");
    med::CTrackListBox* list = frame->getTrackList();
    list->selectItem(pictures(frame).at(1).get(), false);
    ASSERT_EQ(list->getSelectedItems().size(), 1u);
    EXPECT_TRUE(key(frame, WXK_DELETE));
    EXPECT_EQ(list->countPictureItems(), 1);
    EXPECT_EQ(frame->statusField(1), "Itemcount: 1");
}

// A screen point inside the item on the time line, found by asking the list.
wxPoint screenPointOf(med::CTrackListBox* list, med::CDynamicRowListBoxRowItem* item) {
    // The middle of the item's time span gives an x well away from its two ends. The row is not
    // known, so the loop goes down the list pixel by pixel until the hit test names this very
    // item.
    const int x = list->timeToPositions((item->getStartTime() + item->getEndTime()) / 2).at(0).x;
    for (int y = 0; y < list->GetClientSize().y; ++y) {
        int offsetX = 0, offsetY = 0, index = 0;
        // The first hit is the item's upper edge. Ten pixels further down, the click lands inside
        // the item and not on its border.
        if (list->hitTest(x, y, offsetX, offsetY, index).get() == item) return list->ClientToScreen(wxPoint(x, y + 10));
    }
    ADD_FAILURE() << "the item is not on the list";
    return wxPoint();
}

// As a user does it: a click on the picture, which gives the time line the
// keyboard, and the Delete key.
TEST_F(CMainFrameTest, DeleteOnTheTimeLineRefreshesTheItemCountAndTheEndLine) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN), picture("blue", *wxBLUE)});
    // Brings the status bar and the end line, time marker 2, up to date for three pictures, so
    // that later differences come from the deletion alone.
    frame->refreshAfterListChange(true);
    med::CTrackListBox* list = frame->getTrackList();
    ASSERT_EQ(frame->statusField(1), "Itemcount: 3");
    const double before = list->getTotalDuration();
    ASSERT_DOUBLE_EQ(list->getTimeMarker(2), before);

    const wxPoint at = screenPointOf(list, pictures(frame).at(1).get());
    wxUIActionSimulator input;
    input.MouseMove(at);
    // The X server moves the pointer in its own time. Clicking before it has arrived would hit
    // whatever lay under the old position.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return wxGetMousePosition() == at; }));
    input.MouseClick();
    // Both conditions are needed before the key is sent: a simulated key goes to the window with
    // the focus, and Delete acts on the selection.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return list->getSelectedItems().size() == 1 && list->HasFocus(); }));
    input.Char(WXK_DELETE);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return list->countPictureItems() == 2; }));
    // The item's removal ends the wait above. This gives the refresh of count, end line and
    // duration time to follow.
    vltest::pumpEvents(50);
    EXPECT_EQ(frame->statusField(1).utf8_string(), "Itemcount: 2");
    const double after = list->getTotalDuration();
    EXPECT_LT(after, before);
    EXPECT_DOUBLE_EQ(list->getTimeMarker(2), after);
    EXPECT_EQ(frame->statusField(3), "Duration: " + med::formatStatusTime(after));
}

// The slides' duration changed through its dialog: the red end line moves to
// the new end at once.
TEST_F(CMainFrameTest, ANewPictureDurationMovesTheEndLine) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    frame->refreshAfterListChange(true);
    med::CTrackListBox* list = frame->getTrackList();
    const double before = list->getTotalDuration();
    ASSERT_DOUBLE_EQ(list->getTimeMarker(2), before);
    // The script is set up before the button is clicked, because the dialog is modal: the click
    // does not return until the dialog has been closed from inside this function.
    CDialogScript script([](wxDialog* dialog) {
        auto* slider = dynamic_cast<wxSlider*>(dialog->FindWindow(XRCID("PictureLengthSlider")));
        ASSERT_NE(slider, nullptr);
        slider->SetValue(slider->GetValue() + 20);
        // SetValue moves the slider without sending an event, so the events of a drag are sent by
        // hand: moving, letting go, and the final change.
        for (wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
            wxScrollEvent event(type, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
            event.SetEventObject(slider);
            slider->GetEventHandler()->ProcessEvent(event);
        }
        vltest::clickId(dialog, XRCID("OKButton"));
    });
    vltest::clickId(frame, XRCID("ChangePictureDurationButton"));
    vltest::pumpEvents(50);
    const double after = list->getTotalDuration();
    // Twenty slider steps add 2.0 seconds to each picture, a tenth of a second a step, and with
    // two pictures the whole show grows by 4.0 seconds.
    EXPECT_NEAR(after, before + 2 * 2.0, 1e-6);
    EXPECT_DOUBLE_EQ(list->getTimeMarker(2), after);
    EXPECT_EQ(frame->statusField(3), "Duration: " + med::formatStatusTime(after));
}

TEST_F(CMainFrameTest, F5ZoomsToTheSelectionAndF8ResetsTheZoom) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED)});
    // The new text's dialog, a modal frame, is confirmed as it stands.
    std::function<void()> confirm = [&confirm, frame] {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<graphics::components::CModalFrame*>(window);
            if (dialog && dialog != frame && dialog->isModal()) {
                dialog->endModal(wxID_OK);
                return;
            }
        }
        wxTheApp->CallAfter(confirm);
    };
    // Has to be posted before the command: the command waits inside the dialog's modal loop, and
    // that loop is what runs this call.
    wxTheApp->CallAfter(confirm);
    command(frame, wxEVT_BUTTON, 6202);
    graphics::components::CEditor* editor = frame->getGraphicEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->getSelectionCount(), 1);
    // A zoom other than 1.0 is set before each of the two keys, so that the 1.0 afterwards is the
    // key's doing. F5 sets the view to the selection's bounds, and F8 takes that view away again,
    // which shows as a width of 0.
    editor->setZoom(3.0);
    EXPECT_TRUE(key(frame, WXK_F5));
    EXPECT_DOUBLE_EQ(editor->getZoom(), 1.0);
    const graphics::CRect2D selection = editor->getSelectionBounds();
    EXPECT_DOUBLE_EQ(editor->getViewRect().width, selection.width);
    EXPECT_GT(editor->getViewRect().width, 0.0);
    editor->setZoom(3.0);
    EXPECT_TRUE(key(frame, WXK_F8));
    EXPECT_DOUBLE_EQ(editor->getZoom(), 1.0);
    EXPECT_DOUBLE_EQ(editor->getViewRect().width, 0.0);
}

// One wheel notch downwards, sent to the frame itself. The frame must consume it, so that
// ProcessEvent returns true, and still keep zoom level, list zoom and change flag as they were.
TEST_F(CMainFrameTest, MouseWheelOverTheFrameChangesNothing) {
    CTestFrame* frame = makeFrame();
    const double zoom = frame->getTrackList()->getZoom();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.m_wheelRotation = -120;
    wheel.m_wheelDelta = 120;
    wheel.SetEventObject(frame);
    EXPECT_TRUE(frame->GetEventHandler()->ProcessEvent(wheel));
    EXPECT_EQ(frame->getZoomLevel(), 4);
    EXPECT_DOUBLE_EQ(frame->getTrackList()->getZoom(), zoom);
    EXPECT_FALSE(frame->isModified());
}

// The command shows the text and stops the autosave before it starts the search, and both stay
// that way after it returns, because the search goes on. Calling onFinished is what ends it and
// puts text and timer back.
TEST_F(CMainFrameTest, CutSearchShowsItsTextStopsTheAutosaveAndItsEndPutsThemBack) {
    CTestFrame* frame = makeFrame();
    struct SCase {
        int id, direction;
        const char* text;
    };
    for (const SCase c : {SCase{6209, 0, "searching for previous cut"}, SCase{6210, 1, "searching for next cut"}}) {
        SCOPED_TRACE(c.text);
        frame->restartAutosaveTimer();
        std::vector<int> directions;
        wxString textDuring;
        // Starts as true, the opposite of what is expected, so a search that is never called
        // cannot pass this check.
        bool timerDuring = true;
        frame->cutSearch = [&](int direction) {
            directions.push_back(direction);
            textDuring = frame->getOverlayText();
            timerDuring = frame->getAutosaveTimer()->IsRunning();
            return true;
        };
        command(frame, wxEVT_BUTTON, c.id);
        EXPECT_EQ(directions, std::vector<int>{c.direction});
        EXPECT_EQ(textDuring, c.text);
        EXPECT_FALSE(timerDuring);
        EXPECT_EQ(frame->getOverlayText(), c.text);
        EXPECT_FALSE(frame->getAutosaveTimer()->IsRunning());

        frame->getEditorPanel()->setPosition(1.5);
        frame->onFinished(7.0);
        // Time marker 1 is compared with wherever the editor panel stands after the search, so
        // that time line and editor agree. No fixed number is demanded.
        EXPECT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(1), frame->getEditorPanel()->getPosition());
        EXPECT_EQ(frame->getOverlayText(), "");
        EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
    }
}

// No call of onFinished follows here. The command itself must clear the text and start the
// autosave again before it returns, or both would stay in the state of a running search.
TEST_F(CMainFrameTest, CutSearchThatCannotStartPutsTextAndAutosaveBackAtOnce) {
    CTestFrame* frame = makeFrame();
    frame->restartAutosaveTimer();
    command(frame, wxEVT_BUTTON, 6210);
    EXPECT_EQ(frame->getOverlayText(), "");
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

// The rows run in order on one frame. Having pictures turns on editing, the two confirming buttons
// and the graphic editor; a selection turns on delete; exactly one selected picture turns on the
// rotate buttons. With pictures alone, the buttons 6205 to 6210 and the movie editing button stay
// off.
TEST_F(CMainFrameTest, ButtonsAreEnabledBySelectionAndEditing) {
    CTestFrame* frame = makeFrame();
    med::CTrackListBox* list = frame->getTrackList();
    enum ESelection { kNone, kOnePicture, kTwoPictures };
    struct SCase {
        bool pictures;
        ESelection selection;
        bool editing, clipButtons, editMovie, del, rotate;
    };
    const SCase cases[] = {
        {false, kNone, false, false, false, false, false},
        {true, kNone, true, false, false, false, false},
        {true, kOnePicture, true, false, false, true, true},
        {true, kTwoPictures, true, false, false, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pictures << " " << c.selection);
        // The pictures are added once, in the first row that wants them, and remain for the rows
        // after it.
        if (c.pictures && list->countPictureItems() == 0)
            addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
        list->selectItems({});
        if (c.selection == kOnePicture) list->selectItem(pictures(frame).at(0).get(), false);
        if (c.selection == kTwoPictures) list->selectItems({pictures(frame).at(0), pictures(frame).at(1)});
        // Runs the update handlers of the frame and its children now. Normally this is left to
        // idle time, and the states read below could still be those of the row before.
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        for (int id : {6202, 6203, 6204}) EXPECT_EQ(frame->FindWindow(id)->IsEnabled(), c.editing) << id;
        EXPECT_EQ(child<wxWindow>(frame, "RivazAdozezFooterPanel_EncodeButton")->IsEnabled(), c.editing);
        EXPECT_EQ(child<wxWindow>(frame, "RivazAdozezLibFooterPanel_OkButton")->IsEnabled(), c.editing);
        for (int id = 6205; id <= 6210; ++id) EXPECT_EQ(frame->FindWindow(id)->IsEnabled(), c.clipButtons) << id;
        EXPECT_EQ(child<wxWindow>(frame, "EditMovieButton")->IsEnabled(), c.editMovie);
        EXPECT_EQ(child<wxWindow>(frame, "MovieDeleteButton")->IsEnabled(), c.del);
        for (int id : {6211, 6212}) EXPECT_EQ(frame->FindWindow(id)->IsEnabled(), c.rotate) << id;
        EXPECT_EQ(frame->getGraphicEditor()->isReadOnly(), !c.editing);
    }
}

// Three attempts: an empty project, a job writer that throws, and a successful one. The autosave
// is stopped by hand before each, so finding it running shows that the preparation starts it again
// on every way out, the failing ones included. The frame must also be enabled afterwards.
TEST_F(CMainFrameTest, PlayerPreparation) {
    CTestFrame* frame = makeFrame();
    mpl::CWXDadirEzudivPanel* player = frame->getPlayerPanel();
    frame->stopAutosaveTimer();
    // Nothing to play.
    EXPECT_FALSE(frame->onPreparePlayback(player));
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
    EXPECT_TRUE(frame->IsEnabled());

    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
    frame->throwingJobWriter = true;
    frame->stopAutosaveTimer();
    EXPECT_FALSE(frame->onPreparePlayback(player));
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());

    frame->throwingJobWriter = false;
    frame->stopAutosaveTimer();
    EXPECT_TRUE(frame->onPreparePlayback(player));
    EXPECT_TRUE(player->isLoaded());
    // The job handed to the player names the picture's file, so it was written from the time
    // line's present content.
    EXPECT_NE(player->getJobXml().Find("red.png"), wxNOT_FOUND);
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
}

// An unchanged project closes without a question. With changes, Cancel keeps frame, title, flag
// and pictures, and No closes it without saving.
TEST_F(CMainFrameTest, ClosingAsksOnlyAboutChangesAndCancelKeepsEverything) {
    struct SCase {
        bool modified;
        int answer;
        bool asked, closed;
    };
    const SCase cases[] = {
        {false, wxID_CANCEL, false, true}, {true, wxID_CANCEL, true, false}, {true, wxID_NO, true, true}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.modified << " " << c.answer);
        CTestFrame* frame = makeFrame();
        addPictures(frame, {picture("red", *wxRED)});
        if (c.modified) frame->markModified();
        const wxString title = frame->GetTitle();
        CDialogScript script;
        script.boxAnswer = c.answer;
        frame->Close();
        vltest::pumpEvents(50);
        ASSERT_EQ(script.boxes.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(script.boxes[0].caption, "Save changes?");
            EXPECT_EQ(script.boxes[0].message,
                      "The project has changes that are not saved. Do you want to save them first?");
            EXPECT_TRUE(script.boxes[0].style & wxYES_NO);
            EXPECT_TRUE(script.boxes[0].style & wxCANCEL);
        }
        if (c.closed) {
            EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
        } else {
            EXPECT_TRUE(frame->IsShown());
            EXPECT_TRUE(frame->isModified());
            EXPECT_EQ(frame->GetTitle(), title);
            EXPECT_EQ(frame->getTrackList()->countPictureItems(), 1);
            // A frame kept by Cancel is removed directly, without the question. The other rows
            // wait for an empty window list and would not get it while this one lived.
            frame->Destroy();
            vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
        }
    }
}

TEST_F(CMainFrameTest, TheAddButtonAddsTheChosenPicturesInTheBackground) {
    CTestFrame* frame = makeFrame();
    const wxString red = wxString::FromUTF8(picture("red", *wxRED));
    const wxString green = wxString::FromUTF8(picture("green", *wxGREEN));
    bool timerStoppedWhileAsked = false;
    // Takes the place of the file dialog and returns two chosen files. It refers to local
    // variables and is therefore taken out again right after the click.
    med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString&, const wxString&,
                                                        const wxString& wildcard, long) {
        timerStoppedWhileAsked = !frame->getAutosaveTimer()->IsRunning();
        EXPECT_NE(wildcard.Find("*.png"), wxNOT_FOUND) << wildcard;
        wxArrayString chosen;
        chosen.Add(red);
        chosen.Add(green);
        return chosen;
    };
    frame->restartAutosaveTimer();
    CDialogScript script;
    vltest::clickId(frame, XRCID("MovieAddButton"));
    med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
    // The autosave must go on running while the user is choosing files, however long that takes.
    EXPECT_FALSE(timerStoppedWhileAsked);
    // Adding the files raises no message box. The checks from here on follow the click without a
    // wait: count, title, status field and autosave must be right by then.
    EXPECT_TRUE(script.boxes.empty());
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(frame->GetTitle(), "Brindell Vistalume - SlideshowEditor project*");
    EXPECT_EQ(frame->statusField(1), "Itemcount: 2");
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_TRUE(frame->getAutosaveTimer()->IsRunning());
    EXPECT_EQ(frame->getTrackList()->getEmptyText(), "");
}

// Between beginUpdate and endUpdate a close is turned down without a question. The same call after
// endUpdate goes through, so the refusal leaves nothing behind.
TEST_F(CMainFrameTest, AClosePutToTheFrameWhileFilesAreAddedIsRefused) {
    CTestFrame* frame = makeFrame();
    frame->beginUpdate();
    CDialogScript script;
    frame->Close();
    vltest::pumpEvents(50);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(script.boxes.empty());
    frame->endUpdate();
    frame->Close();
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); }));
}

TEST_F(CMainFrameTest, AnErrorInACommandIsShownUnderErrorAndTheFrameStays) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED)});
    frame->markModified();
    // Makes the title step of the OK button fail with an exception. It must end in a message box
    // and not leave the handler, and the project must stay as it was, with the question on closing
    // still in force.
    frame->titleStep = []() -> bool { throw med::CError(12, "the project is damaged"); };
    CDialogScript script;
    vltest::clickId(frame, XRCID("RivazAdozezLibFooterPanel_OkButton"));
    ASSERT_EQ(script.boxes.size(), 1u);
    EXPECT_EQ(script.boxes[0].caption, "Error");
    EXPECT_NE(script.boxes[0].message.Find("the project is damaged"), wxNOT_FOUND) << script.boxes[0].message;
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->isConfirmClose());
    EXPECT_TRUE(frame->isModified());
    EXPECT_EQ(frame->getTrackList()->countPictureItems(), 1);
}

TEST_F(CMainFrameTest, LibraryOkWithoutConfirmedTitleKeepsTheFrame) {
    CTestFrame* frame = makeFrame();
    frame->getSlideDuration()->setDefaultTitle(true);
    frame->getSlideDuration()->setTitle("Summer");
    // Cancels the dialog that opens. The OK button must then stop short of closing: the frame
    // stays, closing would still ask, and the title "Summer" is unchanged.
    CDialogScript script([](wxDialog* dialog) { dialog->EndModal(wxID_CANCEL); });
    vltest::clickId(frame, XRCID("RivazAdozezLibFooterPanel_OkButton"));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(frame->isConfirmClose());
    EXPECT_EQ(frame->getSlideDuration()->getTitle(), "Summer");
}

// The slideshow's buttons open the landed dialogs; only a confirmed one
// changes the project.
TEST_F(CMainFrameTest, DurationPropertiesAndMusicDialogsChangeTheProjectOnlyWhenConfirmed) {
    struct SCase {
        const char* button;
        int answer;
        bool changed;
    };
    const SCase cases[] = {
        {"ChangePictureDurationButton", wxID_CANCEL, false}, {"ChangePictureDurationButton", wxID_OK, true},
        {"PropertiesButton", wxID_CANCEL, false},            {"PropertiesButton", wxID_OK, true},
        {"MovieMusicButton", wxID_CANCEL, false},            {"MovieMusicButton", wxID_OK, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.button << " " << c.answer);
        // A new frame for each row, since the change flag set by a confirmed dialog would
        // otherwise carry over into the row after it.
        CTestFrame* frame = makeFrame();
        addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN)});
        ASSERT_FALSE(frame->isModified());
        int dialogs = 0;
        CDialogScript script([&](wxDialog* dialog) {
            ++dialogs;
            wxCommandEvent event(wxEVT_BUTTON, c.answer);
            event.SetEventObject(dialog->FindWindow(c.answer) ? dialog->FindWindow(c.answer) : dialog);
            // Where the dialog has a button with the answer's id, its event is sent, so that the
            // dialog's own handler runs and takes over the values as after a click. EndModal
            // serves a dialog without such a button.
            if (wxWindow* button = dialog->FindWindow(c.answer)) button->GetEventHandler()->ProcessEvent(event);
            else dialog->EndModal(c.answer);
        });
        vltest::clickId(frame, XRCID(c.button));
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(frame->isModified(), c.changed);
        EXPECT_EQ(frame->getTrackList()->countPictureItems(), 2);
        EXPECT_TRUE(frame->IsShown());
        frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// Follows the order of the start: creating leaves the frame hidden, showing applies the geometry
// stored beforehand, and the listener bridge made for the frame then passes a close request on to
// it.
TEST_F(CMainFrameTest, StartupHooksMakeShowAndConnectTheFrame) {
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    services->setLastWindowSize(wxSize(1020, 740));
    services->setLastWindowPosition(wxPoint(120, 80));
    med::SStartupHooks& hooks = med::startupHooks();
    wxFrame* frame = hooks.createMainFrame();
    ASSERT_NE(dynamic_cast<med::CSlideshowEditorFrame*>(frame), nullptr);
    EXPECT_FALSE(frame->IsShown());
    hooks.showMainFrame(frame);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetSize(), wxSize(1020, 740));
    EXPECT_EQ(frame->GetPosition(), wxPoint(120, 80));
    med::SStartupHooks::Listener bridge = hooks.createInetListenerBridge(frame);
    ASSERT_NE(bridge, nullptr);
    bridge->onCloseApplication();
    EXPECT_FALSE(frame->IsShown());
}

// Looks at real pixels to show that the thumbnails are drawn and not merely counted. The resolver
// must have finished first, or the items would not have their pictures yet.
TEST_F(CMainFrameTest, ScreenshotShowsThePicturesOnTheTimeLine) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("red", *wxRED), picture("green", *wxGREEN), picture("blue", *wxBLUE)});
    med::CTrackListBoxVideoItemResolver* resolver = frame->getVideoItemResolver();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return resolver->getPendingCount() == 0; }, 20000));
    frame->Raise();
    const std::string folder = vltest::screenshotFolder((dialogtest::home() / "shots"));
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxImage shot = vltest::takeSettledScreenshot(folder + "/main_frame.png");
    ASSERT_TRUE(shot.IsOk());
    const wxRect area = frame->getTrackList()->GetScreenRect();
    // The list's rectangle is in screen coordinates and is used directly to index the image. This
    // check keeps every pixel read below within its bounds.
    ASSERT_TRUE(wxRect(0, 0, shot.GetWidth(), shot.GetHeight()).Contains(area));
    int red = 0, green = 0, blue = 0;
    for (int y = area.y; y < area.GetBottom(); ++y) {
        for (int x = area.x; x < area.GetRight(); ++x) {
            const int r = shot.GetRed(x, y), g = shot.GetGreen(x, y), b = shot.GetBlue(x, y);
            // The limits leave room for slight changes of colour in scaling and still keep the
            // three apart: 255,0,0 counts as red, while a light grey such as 220,220,220 counts
            // for none.
            if (r > 200 && g < 60 && b < 60) ++red;
            if (g > 200 && r < 60 && b < 60) ++green;
            if (b > 200 && r < 60 && g < 60) ++blue;
        }
    }
    // More than 400 pixels, the area of a 20 by 20 square, are asked of each colour, so a few
    // stray pixels from an icon or a line are not enough.
    EXPECT_GT(red, 400);
    EXPECT_GT(green, 400);
    EXPECT_GT(blue, 400);
    // The status bar counts them.
    EXPECT_EQ(frame->statusField(1), "Itemcount: 3");
}

}  // namespace
