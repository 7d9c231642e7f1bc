// The editor's large preview in a frame on the test program's Xvfb, over
// real time-line items, the built engine and clips made by ffmpeg from
// colour segments: the frame shown at a position, the scene-cut search with
// its live preview and caption, a stop, a failing clip, a second search and
// closing while one runs. The view is the plain graphic view.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/tests/ThreadEnd.h"
#include "editor/timeline/DynamicRowListBox.h"
#include "editor/timeline/tests/TrackItemsTestSupport.h"
#include "graphics/GraphicImage.h"
#include "graphics/view/View.h"
#include "editor/media/PlexoVideo.h"
#include "editor/media/tests/VideoPanelTestSupport.h"
#include "editor/media/videopanel/VideoEditorPanel.h"

using namespace trackitems_test;
using namespace videopanel_test;

namespace {

// Holds the search at its first progress report until opened, or until
// the search is asked to stop.
class CGate {
public:
    // Runs on the search thread. The wait wakes every 10 ms because setting the abort signal does
    // not notify m_changed; without the timeout, a stopped search would stay here until open() is
    // called.
    void hold(const peru::P<peru::ISignal>& abort) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Set before waiting, so that a test polling reached() knows the search thread is inside
        // hold(). It is not reset: it says that the gate was reached once, not that a search is
        // held now.
        m_bReached = true;
        m_changed.notify_all();
        while (!m_bOpen && !abort->isSet()) m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    // The gate stays open from here on, so later progress reports, and those of a second search,
    // pass hold() without waiting.
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_changed.notify_all();
    }
    bool reached() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bReached;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bReached = false;
    bool m_bOpen = false;
};

// The panel with the plain graphic view in "BitmapPanel".
class CTestPanel : public med::CVideoEditorPanel {
public:
    explicit CTestPanel(wxWindow* parent) : med::CVideoEditorPanel(parent) {
        setView(new graphics::components::CView(getBitmapPanel(), wxID_ANY));
    }
    // The search must end here and not in the base destructor: the search thread calls the
    // overridden onProgress, which uses m_pGate and progressCount, and both are gone once this
    // destructor is through. The gate opens first so that a held search can move on.
    ~CTestPanel() override {
        if (m_pGate) m_pGate->open();
        abortAndWaitForSearch();
    }
    // The base handles the report first and the hold comes last. When reached() turns true, the
    // first frame has therefore already been passed to the panel and counted.
    void onProgress(med::CVideoCutDetector* detector, double time, const wxImage* bitmap) override {
        med::CVideoEditorPanel::onProgress(detector, time, bitmap);
        ++progressCount;
        if (m_pGate) m_pGate->hold(m_pAbortSearch);
    }
    void showFrame(const wxBitmap* bitmap) override {
        med::CVideoEditorPanel::showFrame(bitmap);
        // Once: the call may set another.
        std::function<void()> call;
        // Swapping empties the member before the call. The function can then assign a new
        // onShowFrame without replacing itself while it runs, and a later showFrame does not
        // repeat it.
        call.swap(onShowFrame);
        if (call) call();
    }
    // Set it before a search starts: onProgress reads the pointer on the search thread without a
    // lock.
    void setGate(CGate* gate) { m_pGate = gate; }
    // Runs the timer handler directly on the calling thread, so a test needs neither a running
    // timer nor its interval to pass.
    void tick() {
        wxTimerEvent event(*getTimer());
        onTimer(event);
    }
    // Whether another thread could take the panel's lock now.
    bool lockIsFree() {
        bool free = false;
        // The attempt is made from a fresh thread because a lock that its owner may enter again
        // would look free to the thread holding it. The join makes it sound to read the result
        // afterwards.
        std::thread([&] {
            free = m_lock.TryEnter();
            if (free) m_lock.Leave();
        }).join();
        return free;
    }
    // Handing out the counted pointer lets a test read the signal after the panel itself has been
    // deleted.
    peru::P<peru::ISignal> runningSignal() const { return m_pSearchRunning; }

    // Atomic because the search thread increments it while the test thread polls it.
    std::atomic<int> progressCount{0};
    std::function<void()> onShowFrame;

private:
    CGate* m_pGate = nullptr;
};

// Collects the answers in the order they arrive. The vector has no lock, so it suits only answers
// delivered on the thread that pumps the events and reads it.
class CRecordingListener : public med::IVideoCutDetectorFinishListener {
public:
    void onFinished(double position) override { heard.push_back(position); }
    std::vector<double> heard;
};

// Builds a fresh frame, panel, resolver and row for each test. The list box is there only because
// the time-line items need one; it is hidden and stays out of the sizer, so the panel fills the
// frame.
class VideoEditorPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(med::CRivazAdozezApp::getInstance()->loadXrcResources()); }

    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "panel", wxPoint(0, 0), wxDefaultSize, wxBORDER_NONE);
        m_pList = new med::CDynamicRowListBox(m_pFrame, wxID_ANY, wxPoint(0, 0), wxSize(10, 10));
        m_pList->Hide();
        m_pPanel = new CTestPanel(m_pFrame);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pPanel, 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        m_pFrame->SetClientSize(480, 300);
        m_pFrame->Show();
        m_pPanel->setListener(&m_listener);
        // Gives the shown frame time to be laid out and painted before a test measures the view or
        // takes a screenshot.
        vltest::pumpEvents(100);
        m_pResolver = peru::makeObject<med::CTrackListBoxVideoItemResolver>(&m_target);
        m_pResolver->setFinishedHandler(&m_target);
        m_pRow = peru::makeObject<med::CDynamicRowListBoxRowImpl>();
    }
    // The order matters: the panel lets go of its items, the resolver's worker runs out, the gate
    // opens, and only then are the windows destroyed. m_pPanel is null when a test has already
    // destroyed the panel itself.
    void TearDown() override {
        if (m_pPanel) m_pPanel->setItems({});
        m_pResolver->clear();
        vltest::pumpEventsUntil([&] { return !m_pResolver->isWorkerRunning(); }, 20000);
        m_gate.open();
        // The panel goes before the gate and the listener it uses.
        wxWeakRef<wxWindow> panel(m_pPanel);
        // Destroying a top-level window only schedules its deletion, so the panel still exists
        // when this returns. The events are pumped until the weak reference turns null, which
        // shows that the panel's destructor has run.
        if (m_pFrame) m_pFrame->Destroy();
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return !panel; }, 20000));
    }

    // start and end are seconds on the time line, inPoint is seconds into the file. The file time
    // at a position is position - start + inPoint: with start 20 and in-point 5, position 26 reads
    // the file at 11.
    peru::P<med::CTrackListBoxVideoClipItem> clip(const std::string& path, double start, double end,
                                                  double inPoint) {
        auto item = peru::makeObject<med::CTrackListBoxVideoClipItem>(m_pList, m_pResolver, m_pRow.get(),
                                                                      fileName(path), start, end);
        item->setInPoint(inPoint);
        return item;
    }
    peru::P<med::CTrackListBoxPictureItem> pictureItem(const std::string& path) {
        return peru::makeObject<med::CTrackListBoxPictureItem>(m_pList, m_pResolver, m_pRow.get(), fileName(path),
                                                               0.0, 10.0);
    }
    // The clip at 20 s with in-point 5, the panel at 26 (file time 11).
    void placeAtTwentySix() {
        m_pPanel->setItems({clip(cutClip(), 20.0, 32.0, 5.0)});
        // File time 11 lies in the green segment, between the cuts at file times 9 and 14. On the
        // time line these are positions 24 and 29, the answers the search tests expect.
        m_pPanel->setPosition(26.0);
    }
    // The bitmap of the background layer, as an image; invalid without one.
    wxImage shownFrame() const {
        const auto& layers = m_pPanel->getView()->getLayers();
        // A layer with no drawing, or with a number of elements other than one, counts as no
        // frame. Callers therefore check IsOk() before they read pixels.
        if (layers.empty() || !layers[0].m_drawn || layers[0].m_drawn->getCount() != 1) return wxImage();
        auto* image = peru::tryCast<graphics::CGraphicImage>(layers[0].m_drawn->getElement(0).get());
        return image ? (image->getBitmap() ? image->getBitmap()->ConvertToImage() : wxImage()) : wxImage();
    }
    // Waits for both the answer and the end of the search, since hearing the listener alone does
    // not prove that a new search may start. count is the total heard since the list was last
    // cleared, so a second search in the same test passes 2.
    bool waitForResult(size_t count = 1) {
        return vltest::pumpEventsUntil([&] { return m_listener.heard.size() >= count && !m_pPanel->isSearching(); },
                                       60000);
    }
    wxImage screenshot(const std::string& name) {
        // Refresh only marks the view as dirty; Update paints it at once, so the screenshot does
        // not catch the previous frame.
        m_pPanel->getView()->Refresh();
        m_pPanel->getView()->Update();
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name + ".png");
    }
    // Expects an image of the whole screen, because the point is converted to screen coordinates
    // and used directly as a pixel index.
    wxColour viewCentreOnScreen(const wxImage& screen) {
        graphics::components::CView* view = m_pPanel->getView();
        const wxPoint p = view->ClientToScreen(wxPoint(view->GetClientSize().x / 2, view->GetClientSize().y / 2));
        return vltest::pixelAt(screen, p.x, p.y);
    }

    vltest::CTempFolder m_folder;
    // Outlives the panel, which opens it when it goes.
    CGate m_gate;
    wxFrame* m_pFrame = nullptr;
    med::CDynamicRowListBox* m_pList = nullptr;
    CTestPanel* m_pPanel = nullptr;
    CRecordingListener m_listener;
    CRecordingTarget m_target;
    // Declared after m_target, whose address it holds, so that it is released first when the
    // fixture goes.
    peru::P<med::CTrackListBoxVideoItemResolver> m_pResolver;
    peru::P<med::CDynamicRowListBoxRowImpl> m_pRow;
};

// Each row works out a file time: 23 - 20 + 5 = 8 is red, 26 gives 11, green, and 30 gives 15,
// blue. Position -3 is raised to 0, which with in-point 10 reads the file at 10, green.
TEST_F(VideoEditorPanel, AClipShowsItsFrameAtTheFileTimeOfThePosition) {
    const struct {
        const char* name;
        double start, inPoint, position, expectedPosition;
        wxColour colour;
    } cases[] = {
        {"before the in-point's cut", 20.0, 5.0, 23.0, 23.0, kRed},  // file 8
        {"after the first cut", 20.0, 5.0, 26.0, 26.0, kGreen},      // file 11
        {"after the second cut", 20.0, 5.0, 30.0, 30.0, kBlue},      // file 15
        {"negative position", 0.0, 10.0, -3.0, 0.0, kGreen},         // file 10
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clip is only 7 seconds long, so in the first three rows it ends at 27. Position 30
        // is past that end and is still expected to show file time 15.
        m_pPanel->setItems({clip(cutClip(), c.start, c.start + 7.0, c.inPoint)});
        m_pPanel->setPosition(c.position);
        EXPECT_DOUBLE_EQ(m_pPanel->getPosition(), c.expectedPosition);
        const wxImage frame = shownFrame();
        ASSERT_TRUE(frame.IsOk());
        EXPECT_EQ(frame.GetSize(), med::CVideoEditorPanel::getDisplaySize());
        EXPECT_TRUE(near(centreOf(frame), c.colour, 40)) << centreOf(frame).GetAsString().utf8_string();
        // The whole part of the position makes the file name differ from row to row, so no
        // screenshot overwrites another.
        const wxImage screen = screenshot(std::string("clip-") + std::to_string(int(c.position)));
        EXPECT_TRUE(near(viewCentreOnScreen(screen), c.colour, 40));
    }
    // The frame is a background nobody selects, over the display area.
    auto* image = peru::tryCast<graphics::CGraphicImage>(
        m_pPanel->getView()->getLayers().at(0).m_drawn->getElement(0).get());
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->isSelectable());
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    const peru::P<graphics::CGraphicContainer> document = m_pPanel->getView()->getContainer();
    ASSERT_TRUE(document);
    // The frame lives in the background layer, so the document itself stays empty while a picture
    // is visible.
    EXPECT_EQ(document->getCount(), 0);
    EXPECT_DOUBLE_EQ(document->getContentBox().width, area.width);
    EXPECT_DOUBLE_EQ(document->getContentBox().height, area.height);
}

TEST_F(VideoEditorPanel, APictureShowsCentredOnACanvasOfTheDisplaySize) {
    m_pPanel->setItems({pictureItem(picture("panel-blue.jpg", "blue"))});
    m_pPanel->setPosition(1.0);
    const wxImage frame = shownFrame();
    ASSERT_TRUE(frame.IsOk());
    const wxSize display = med::CVideoEditorPanel::getDisplaySize();
    EXPECT_EQ(frame.GetSize(), display);
    EXPECT_TRUE(near(centreOf(frame), kBlue, 40));
    // A 4:3 picture on a wider canvas: black at both sides, none above or below.
    EXPECT_EQ(vltest::pixelAt(frame, 2, display.y / 2), kBlack);
    // This column mirrors the one at x = 2. Black is compared exactly since it is bare canvas,
    // while the picture's blue gets a tolerance for its JPEG coding.
    EXPECT_EQ(vltest::pixelAt(frame, display.x - 3, display.y / 2), kBlack);
    EXPECT_TRUE(near(vltest::pixelAt(frame, display.x / 2, 2), kBlue, 40));
    EXPECT_TRUE(near(viewCentreOnScreen(screenshot("picture")), kBlue, 40));
}

TEST_F(VideoEditorPanel, AMissingPictureOrClipShowsTheEnginesFileNotFoundPicture) {
    const auto picture = pictureItem(m_folder / "moved-away/panel.jpg");
    picture->setMissing(nullptr);
    const auto movie = clip(m_folder / "moved-away/panel.mp4", 0.0, 10.0, 2.0);
    movie->setMissing(nullptr);
    // The clip first: a frame it failed to show would leave the panel empty.
    const peru::P<med::CDynamicRowListBoxRowItem> items[] = {movie, picture};
    for (const auto& missing : items) {
        m_pPanel->setItems({missing});
        m_pPanel->setPosition(1.0);
        const wxImage frame = shownFrame();
        ASSERT_TRUE(frame.IsOk());
        EXPECT_EQ(frame.GetSize(), med::CVideoEditorPanel::getDisplaySize());
        // The placeholder's grey frame with its white words, not a black canvas.
        const wxColour corner = vltest::pixelAt(frame, 4, 4);
        // Equal channels mean grey, and the limits 30 and 200 rule out both a black canvas and a
        // white one.
        EXPECT_TRUE(corner.Red() == corner.Green() && corner.Green() == corner.Blue() && corner.Red() > 30 &&
                    corner.Red() < 200)
            << corner.GetAsString(wxC2S_CSS_SYNTAX).utf8_string();
        int white = 0;
        for (int y = 0; y < frame.GetHeight(); ++y)
            for (int x = 0; x < frame.GetWidth(); ++x)
                white += frame.GetRed(x, y) > 200 && frame.GetGreen(x, y) > 200 && frame.GetBlue(x, y) > 200;
        EXPECT_GT(white, 200);
    }
}

// The first item fills the lower left and the second the upper right. The blue sample sits only an
// eighth of the width right of the centre, which keeps it clear of the black bar beside the 4:3
// picture.
TEST_F(VideoEditorPanel, TwoItemsShowTheirDiagonalSplitWithTheIconCentredAndThreeShowNothingNew) {
    wxImage icon(30, 30);
    icon.SetRGB(wxRect(0, 0, 30, 30), 255, 255, 0);
    const wxBitmap overlay(icon);
    m_pPanel->setOverlayBitmap(&overlay);
    const auto first = clip(cutClip(), 0.0, 17.0, 0.0);  // red at 2
    const auto second = pictureItem(picture("panel-blue.jpg", "blue"));
    m_pPanel->setItems({first, second});
    m_pPanel->setPosition(2.0);
    const wxImage frame = shownFrame();
    ASSERT_TRUE(frame.IsOk());
    const int w = frame.GetWidth(), h = frame.GetHeight();
    EXPECT_TRUE(near(vltest::pixelAt(frame, w / 5, h * 4 / 5), kRed, 40));
    EXPECT_TRUE(near(vltest::pixelAt(frame, w / 2 + w / 8, h / 8), kBlue, 40));
    EXPECT_TRUE(near(centreOf(frame), wxColour(255, 255, 0), 10));
    const wxImage screen = screenshot("split");
    EXPECT_TRUE(near(viewCentreOnScreen(screen), wxColour(255, 255, 0), 20));

    // A third item: the split stays as it was.
    m_pPanel->setItems({first, second, pictureItem(picture("panel-white.jpg", "white"))});
    // At position 12 the first clip would be green, as 12 lies between its cuts at 9 and 14. Red
    // in the lower left therefore proves that the old split was kept and not drawn again.
    m_pPanel->setPosition(12.0);
    const wxImage kept = shownFrame();
    ASSERT_TRUE(kept.IsOk());
    EXPECT_TRUE(near(vltest::pixelAt(kept, w / 5, h * 4 / 5), kRed, 40));
    EXPECT_TRUE(near(centreOf(kept), wxColour(255, 255, 0), 10));
}

TEST_F(VideoEditorPanel, WithoutItemsTheViewGetsAnEmptyDocumentOfTheDisplayArea) {
    m_pPanel->setPosition(4.0);
    const peru::P<graphics::CGraphicContainer> document = m_pPanel->getView()->getContainer();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->getCount(), 0);
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    EXPECT_DOUBLE_EQ(document->getContentBox().width, area.width);
    // A container of the owner's is kept, with the display area as its box.
    const auto own = peru::makeObject<graphics::CGraphicDocument>();
    // From here the view must hold this very object, not a copy; the pointer comparison below
    // checks that.
    m_pPanel->setDocument(own.get());
    EXPECT_EQ(m_pPanel->getView()->getContainer().get(), own.get());
    EXPECT_DOUBLE_EQ(own->getContentBox().height, area.height);
    // Nothing to search in.
    EXPECT_FALSE(m_pPanel->searchNextCut());
    // A picture has no cuts, so the search is refused just as it is with no items at all.
    m_pPanel->setItems({pictureItem(picture("panel-blue.jpg", "blue"))});
    EXPECT_FALSE(m_pPanel->searchNextCut());
}

// Direction 1 searches forward and 0 backward. The expected positions are the cuts' file times
// moved to the time line: 14 - 5 + 20 = 29 and 9 - 5 + 20 = 24.
TEST_F(VideoEditorPanel, ACutSearchMovesThePanelToTheCutAndTellsTheOwner) {
    const struct {
        const char* name;
        int direction;
        double expected;
    } cases[] = {{"forward to the cut at file time 14", 1, 29.0}, {"backward to the cut at file time 9", 0, 24.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts afresh: waitForResult counts the answers already in the list, and the
        // previous search has left the panel at its cut instead of at 26.
        m_listener.heard.clear();
        placeAtTwentySix();
        ASSERT_TRUE(m_pPanel->startCutSearch(c.direction));
        ASSERT_TRUE(waitForResult());
        ASSERT_EQ(m_listener.heard.size(), 1u);
        EXPECT_NEAR(m_listener.heard[0], c.expected, 0.1);
        EXPECT_NEAR(m_pPanel->getPosition(), c.expected, 0.1);
        EXPECT_FALSE(m_pPanel->getView()->isCaptionVisible());
        EXPECT_FALSE(m_pPanel->getTimer()->IsRunning());
    }
}

TEST_F(VideoEditorPanel, DuringASearchTheCaptionAndTheScannedFramesShow) {
    // The gate is the fixture's and not a local one, because the panel lives on until TearDown and
    // its destructor opens the gate.
    CGate& gate = m_gate;
    m_pPanel->setGate(&gate);
    placeAtTwentySix();
    ASSERT_TRUE(near(centreOf(shownFrame()), kGreen, 40));
    ASSERT_TRUE(m_pPanel->searchNextCut());
    EXPECT_EQ(m_pPanel->getView()->getCaption(), "img[KEY_ESC] to abort");
    EXPECT_TRUE(m_pPanel->getView()->isCaptionVisible());
    EXPECT_TRUE(m_pPanel->getTimer()->IsRunning());
    EXPECT_EQ(m_pPanel->getTimer()->GetInterval(), 200);
    // The timer shows the scanned frame: tiny, and green at file time 11.1.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] {
        // The width tells the small scanned frame from the display-size frame that
        // placeAtTwentySix left behind; both are green, so colour alone would not.
        const wxImage frame = shownFrame();
        return gate.reached() && frame.IsOk() && frame.GetWidth() < 100;
    }, 30000));
    EXPECT_TRUE(near(centreOf(shownFrame()), kGreen, 40));
    const wxImage screen = screenshot("searching");
    EXPECT_TRUE(near(viewCentreOnScreen(screen), kGreen, 40));
    // The caption line at the bottom of the view is drawn over the frame.
    graphics::components::CView* view = m_pPanel->getView();
    bool captionDrawn = false;
    const wxPoint bottom = view->ClientToScreen(wxPoint(0, view->GetClientSize().y - 6));
    for (int x = 0; x < view->GetClientSize().x; ++x) {
        const wxColour c = vltest::pixelAt(screen, bottom.x + x, bottom.y);
        // The row, 6 pixels above the lower edge, would hold only the green frame or black without
        // a caption. One pixel of another colour is enough to show that text was drawn.
        if (!near(c, kGreen, 60) && !near(c, kBlack, 20)) captionDrawn = true;
    }
    EXPECT_TRUE(captionDrawn);

    gate.open();
    ASSERT_TRUE(waitForResult());
    EXPECT_NEAR(m_listener.heard.at(0), 29.0, 0.1);
    EXPECT_FALSE(m_pPanel->getView()->isCaptionVisible());
    // The panel now stands on the cut at file time 14, where the blue segment begins. The size
    // check that follows shows that a full frame has replaced the small scanned one.
    EXPECT_TRUE(near(centreOf(shownFrame()), kBlue, 40));
    EXPECT_EQ(shownFrame().GetSize(), med::CVideoEditorPanel::getDisplaySize());
}

TEST_F(VideoEditorPanel, StoppingASearchReturnsThePanelToItsStart) {
    CGate& gate = m_gate;
    m_pPanel->setGate(&gate);
    placeAtTwentySix();
    ASSERT_TRUE(m_pPanel->searchNextCut());
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return gate.reached(); }, 30000));
    // The gate is not opened here: the abort signal itself ends the hold. The timer has to be
    // stopped as soon as this call returns, before the search thread has answered.
    m_pPanel->stopCutSearch();
    EXPECT_FALSE(m_pPanel->getTimer()->IsRunning());
    ASSERT_TRUE(waitForResult());
    // A stopped search answers with its own start. The tolerance is tight because 26 is handed
    // back, not measured from a frame.
    EXPECT_NEAR(m_listener.heard.at(0), 26.0, 1e-6);
    EXPECT_NEAR(m_pPanel->getPosition(), 26.0, 1e-6);
    EXPECT_TRUE(near(centreOf(shownFrame()), kGreen, 40));
}

TEST_F(VideoEditorPanel, ASecondSearchIsRefusedWhileOneRuns) {
    CGate& gate = m_gate;
    m_pPanel->setGate(&gate);
    placeAtTwentySix();
    ASSERT_TRUE(m_pPanel->searchNextCut());
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return gate.reached(); }, 30000));
    // The gate still holds the first search, so both calls certainly meet a running one. Either
    // direction has to be refused.
    EXPECT_FALSE(m_pPanel->searchPreviousCut());
    EXPECT_FALSE(m_pPanel->searchNextCut());
    gate.open();
    ASSERT_TRUE(waitForResult());
    // Only the first search's answer; a second one would have moved back to 24.
    vltest::pumpEvents(50);
    EXPECT_EQ(m_listener.heard.size(), 1u);
    EXPECT_NEAR(m_pPanel->getPosition(), 29.0, 0.1);
    // Once it has ended, the next search starts.
    EXPECT_TRUE(m_pPanel->searchPreviousCut());
    // The list still holds the first answer, hence the count of 2. The search starts at 29, on the
    // cut itself, and must go past it to the one at 24.
    ASSERT_TRUE(waitForResult(2));
    EXPECT_NEAR(m_listener.heard.at(1), 24.0, 0.1);
}

TEST_F(VideoEditorPanel, ASearchWhoseReaderFailsAnswersItsStartAndEnds) {
    placeAtTwentySix();
    const std::string junk = m_folder.path() + "/junk.mp4";
    vltest::writeFile(junk, "not a video at all");
    // Atomic because the factory runs on the search thread. It proves that the failure came from
    // the reader, since a stopped search would answer with the same start position.
    std::atomic<bool> threw{false};
    m_pPanel->setCutReaderFactory([&](const wxFileName&, int mode) {
        try {
            auto reader = peru::makeObject<med::CPlexoVideo>(fileName(junk), mode);
            reader->buildGraph();
            return reader;
        } catch (...) {
            threw = true;
            // Rethrown so that the panel's search meets the failure; swallowing it would leave the
            // search without an error to handle.
            throw;
        }
    });
    ASSERT_TRUE(m_pPanel->searchNextCut());
    ASSERT_TRUE(waitForResult());
    EXPECT_TRUE(threw.load());
    EXPECT_NEAR(m_listener.heard.at(0), 26.0, 1e-6);
    EXPECT_FALSE(m_pPanel->getView()->isCaptionVisible());
    EXPECT_FALSE(m_pPanel->getTimer()->IsRunning());
}

TEST_F(VideoEditorPanel, ClosingDuringASearchWaitsForTheSearchToEnd) {
    // A clip without cuts keeps the search busy along its 40 seconds, so it is still running when
    // the first progress report is seen.
    m_pPanel->setItems({clip(longStillClip(), 0.0, 40.0, 0.0)});
    m_pPanel->setPosition(0.0);
    ASSERT_TRUE(m_pPanel->searchNextCut());
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pPanel->progressCount > 0; }, 30000));
    // Fetched before Destroy, since the panel cannot be asked afterwards.
    const peru::P<peru::ISignal> running = m_pPanel->runningSignal();
    EXPECT_TRUE(running->isSet());
    // A child window is deleted at once, unlike the frame in TearDown. The destructor has
    // therefore waited for the search by the time this returns, and the signal can be checked on
    // the next lines without pumping events.
    m_pPanel->Destroy();
    m_pPanel = nullptr;
    EXPECT_FALSE(running->isSet());
    vltest::pumpEvents(50);
    // The events pumped before this give a late answer the chance to arrive; a closed panel must
    // not report one.
    EXPECT_TRUE(m_listener.heard.empty());
}

// Once the panel is gone its search thread has ended, whether the panel went
// during the search or right after its result: nothing of it runs on.
TEST_F(VideoEditorPanel, WhenThePanelIsGoneItsSearchThreadHasEnded) {
    for (const bool duringSearch : {true, false}) {
        SCOPED_TRACE(duringSearch ? "during the search" : "after the result");
        if (!m_pPanel) {
            // The first pass destroyed the panel but not the frame. The new one is not in the
            // sizer, so it gets its size by hand, and its progressCount starts again at 0.
            m_pPanel = new CTestPanel(m_pFrame);
            m_pPanel->SetSize(480, 300);
            m_pPanel->setListener(&m_listener);
        }
        m_listener.heard.clear();
        peru_test::CThreadEnd search;
        m_pPanel->setCutReaderFactory([&](const wxFileName& file, int mode) {
            // The factory is called on the search thread, so this marks the thread whose end is
            // checked below. The captured object is declared before the panel is destroyed and
            // outlives it within the pass.
            search.mark();
            return peru::makeObject<med::CPlexoVideo>(file, mode);
        });
        m_pPanel->setItems({clip(duringSearch ? longStillClip() : cutClip(), 0.0, duringSearch ? 40.0 : 17.0, 0.0)});
        m_pPanel->setPosition(0.0);
        ASSERT_TRUE(m_pPanel->searchNextCut());
        if (duringSearch) {
            ASSERT_TRUE(vltest::pumpEventsUntil([&] { return m_pPanel->progressCount > 0; }, 30000));
        } else {
            // The answer can arrive while the thread is still finishing, and this pass covers that
            // short stretch.
            ASSERT_TRUE(waitForResult());
        }
        m_pPanel->Destroy();
        m_pPanel = nullptr;
        ASSERT_TRUE(search.wasMarked());
        // Asked right after Destroy with no events pumped in between, so the thread must have
        // ended inside the panel's destructor and not some time later.
        EXPECT_TRUE(search.hasEnded());
    }
}

TEST_F(VideoEditorPanel, TheTimerShowsTheScannedFrameWithoutHoldingTheLock) {
    wxImage scanned(16, 9);
    scanned.SetRGB(wxRect(0, 0, 16, 9), 0, 0, 255);
    // Reports from another thread, as a search does. The join ensures that the panel has the frame
    // before the tick looks for it.
    std::thread([&] { m_pPanel->onProgress(nullptr, 1.0, &scanned); }).join();
    // What the tick dispatches runs with the lock free, so the search can go on.
    bool probed = false, freeInside = false;
    // The tick leads to showFrame, which runs this hook; the hook only queues the probe. The probe
    // then runs when the timer handler dispatches pending events, the moment at which the lock
    // must be free.
    m_pPanel->onShowFrame = [&] {
        m_pPanel->CallAfter([&] {
            probed = true;
            freeInside = m_pPanel->lockIsFree();
        });
    };
    m_pPanel->tick();
    // No events are pumped between the tick and this check, so it also proves that the handler
    // dispatched the queued call itself. Without it, a false freeInside could simply mean that the
    // probe had not run.
    EXPECT_TRUE(probed);
    EXPECT_TRUE(freeInside);
    EXPECT_TRUE(near(centreOf(shownFrame()), kBlue, 10));
}

}  // namespace
