// The frame's direct time-line work on the test program's Xvfb: the step
// buttons over a 25 fps clip and over a picture, the rotate buttons' enabled
// state, what follows drags, resizes, selections and removals, a new project,
// the thumbnail asked for again after a turn, and the safe-zone bands judged
// pixel by pixel against the same view without them.
#include "editor/frame/tests/MainFrameFixture.h"

#include <array>
#include <cmath>

#include <wx/menu.h>
#include <wx/uiaction.h>

#include "appbase/tests/TestSupport.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "graphics/view/OperationHistory.h"
#include "editor/media/DadirEzudivPanel.h"
#include "editor/media/videopanel/VideoEditorPanelEditor.h"

namespace {

using namespace mainframetest;
using Frame = med::CSlideshowRivazAdozezFrame;

// Three seconds of 25 fps, made once.
std::string clip25() {
    // The file is kept between calls within the same home folder, so ffmpeg runs when it is
    // missing and not for each test.
    const std::string path = (dialogtest::home() / "step25.mp4");
    if (!wxFileExists(path)) {
        // With the log level at error and the error stream joined to the output, a successful run
        // prints nothing; any text is a failure and appears in the test's message.
        const std::string output = vltest::commandOutput(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=3 "
            "-c:v mpeg4 -q:v 4 '" + path + "' 2>&1");
        EXPECT_EQ(output, "");
    }
    return path;
}

// Four still scenes of 3 s in an MPEG-2 program stream, cuts at 3, 6 and 9 s;
// each group of pictures starts a level or two off the frame before it.
std::string scenesClip() {
    const std::string path = (dialogtest::home() / "scenes.mpg");
    if (!wxFileExists(path)) {
        // The four inputs are brought to one size, pixel format and sample aspect first, because
        // concat needs matching streams. Four times 3 s gives a clip of about 12 s.
        const std::string output = vltest::commandOutput(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i smptebars=s=160x90:r=25:d=3 "
            "-f lavfi -i rgbtestsrc=s=160x90:r=25:d=3 -f lavfi -i colorchart=patch_size=16x16:r=25:d=3 "
            "-f lavfi -i yuvtestsrc=s=160x90:r=25:d=3 -filter_complex '[0]format=yuv420p,setsar=1[a];"
            "[1]format=yuv420p,setsar=1[b];[2]scale=160:90,format=yuv420p,setsar=1[c];"
            "[3]format=yuv420p,setsar=1[d];[a][b][c][d]concat=n=4:v=1:a=0' "
            "-c:v mpeg2video -b:v 200k -g 12 -f mpeg '" + path + "' 2>&1");
        EXPECT_EQ(output, "");
    }
    return path;
}

// Fixture for tests that work on the time line of a real frame. Its helpers build a frame with one
// picture or one clip; the tests then move the time with showTime or a button and compare the
// editor's position, the time markers and the selection.
class CFrameSteppingTest : public CMainFrameTest {
protected:
    void SetUp() override {
        CMainFrameTest::SetUp();
        useEditingSettings();
    }

    // Hides the base class's method of the same name and supplies the blue picture, so tests give
    // only the length.
    CTestFrame* frameWithPicture(double length) {
        return CMainFrameTest::frameWithPicture(picture("stepping-blue", *wxBLUE), length);
    }

    // Adds the clip directly, so the steps after it, onFilesAdded and the refresh, are called by
    // hand. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    CTestFrame* frameWithClip(const std::string& clip = clip25()) {
        CTestFrame* frame = makeFrame();
        frame->beginUpdate();
        wxArrayString pictures;
        pictures.Add(".png");
        EXPECT_TRUE(frame->addFileAt(wxString::FromUTF8(clip), pictures, -1.0, -1.0, -1.0));
        frame->endUpdate();
        frame->onFilesAdded();
        frame->refreshAfterListChange(true);
        vltest::pumpEvents(50);
        return frame;
    }

    // The editor panel's position is the reference that the markers and the status bar are
    // compared with.
    static double now(CTestFrame* frame) { return frame->getEditorPanel()->getPosition(); }
};

TEST_F(CFrameSteppingTest, StepCommandsMoveByWholeFrames) {
    // 6209 and 6211 are buttons too, for going to a cut and for turning a picture, but they are no
    // frame steps and so give 0.
    const struct {
        int id, frames;
    } cases[] = {{6205, -1}, {6206, 1}, {6207, -15}, {6208, 15}, {6209, 0}, {6211, 0}};
    for (const auto& c : cases) EXPECT_EQ(Frame::framesOfStepCommand(c.id), c.frames) << c.id;
}

TEST_F(CFrameSteppingTest, StepsOverAClipMoveByItsFrameDurationAndStopAtZero) {
    CTestFrame* frame = frameWithClip();
    ASSERT_EQ(frame->getTrackList()->countVideoClipItems(), 1);
    ASSERT_GT(frame->getTrackList()->getTotalDuration(), 2.5);
    frame->showTime(1.0, false);

    // Each step starts where the one before ended.
    const struct {
        // At 25 fps a frame lasts 0.04 s and 15 frames last 0.6 s: 1.04 + 0.6 = 1.64. From 0.44
        // the step of 15 back would reach -0.16 and stops at 0.
        int id;
        double expected;
    } steps[] = {{6206, 1.04}, {6206, 1.08}, {6205, 1.04}, {6208, 1.64}, {6207, 1.04}, {6207, 0.44}, {6207, 0.0},
                 {6205, 0.0}, {6206, 0.04}};
    for (const auto& step : steps) {
        command(frame, wxEVT_BUTTON, step.id);
        // Compared with a small tolerance, as 0.04 has no exact binary form and the steps add up.
        EXPECT_NEAR(now(frame), step.expected, 1e-9) << step.id;
        EXPECT_NEAR(frame->getTrackList()->getTimeMarker(1), step.expected, 1e-9) << step.id;
        // The clip at the time becomes the selection.
        const auto selected = frame->getTrackList()->getSelectedItems();
        ASSERT_EQ(selected.size(), 1u) << step.id;
        EXPECT_TRUE(dynamic_cast<med::CTrackListBoxVideoClipItem*>(selected[0].get())) << step.id;
    }
    // Moving through the time is no change of the project.
    EXPECT_FALSE(frame->isModified());
}

TEST_F(CFrameSteppingTest, StepsOverAPictureDoNothing) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, false);
    for (int id : {6205, 6206, 6207, 6208}) {
        // Both ways are tried, the direct call and the button, and neither may move the time or
        // select the picture.
        frame->stepFrames(Frame::framesOfStepCommand(id));
        command(frame, wxEVT_BUTTON, id);
        EXPECT_DOUBLE_EQ(now(frame), 1.0) << id;
        EXPECT_TRUE(frame->getTrackList()->getSelectedItems().empty()) << id;
    }
}

TEST_F(CFrameSteppingTest, RotateButtonsFollowTheOnePictureAtTheTime) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("stepping-blue", *wxBLUE), picture("stepping-red", *wxRED)});
    frame->refreshAfterListChange(true);
    const auto items = pictures(frame);
    ASSERT_EQ(items.size(), 2u);
    // Inside a picture, on the transition between them, then with nothing
    // at the time.
    frame->showTime(items[0]->getStartTime() + 0.1, true);
    EXPECT_TRUE(frame->FindWindow(6211)->IsEnabled());
    EXPECT_TRUE(frame->FindWindow(6212)->IsEnabled());
    // The slideshow lays a transition between the two pictures.
    const auto& row = frame->getTrackList()->getPictureRow();
    // Stays negative when the row holds no transition, and the assertion after the loop then stops
    // the test.
    double transitionTime = -1.0;
    for (int i = 0; i < row->getItemCount(); ++i) {
        const auto item = row->getItem(i);
        if (dynamic_cast<med::CTrackListBoxVideoTransitionItem*>(item.get()))
            transitionTime = (item->getStartTime() + item->getEndTime()) / 2;
    }
    ASSERT_GT(transitionTime, 0.0);
    ASSERT_TRUE(frame->getTrackList()->getTransitionAt(transitionTime));
    frame->showTime(transitionTime, true);
    // On a transition two pictures share the time, so there is no single one to turn and both
    // buttons are off.
    EXPECT_FALSE(frame->FindWindow(6211)->IsEnabled());
    EXPECT_FALSE(frame->FindWindow(6212)->IsEnabled());
    frame->showTime(items[1]->getEndTime() - 0.1, true);
    EXPECT_TRUE(frame->FindWindow(6211)->IsEnabled());
    // Nothing at all past the end of the pictures: a frame with no items.
    CTestFrame* empty = makeFrame();
    empty->showTime(0.0, true);
    EXPECT_FALSE(empty->FindWindow(6211)->IsEnabled());
    EXPECT_FALSE(empty->FindWindow(6212)->IsEnabled());
}

TEST_F(CFrameSteppingTest, ATurnAsksForThePicturesThumbnailAgain) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    auto* item = dynamic_cast<med::CTrackListBoxPictureItem*>(pictures(frame).at(0).get());
    ASSERT_NE(item, nullptr);
    med::CTrackListBoxVideoItemResolver* resolver = frame->getVideoItemResolver();
    // Waits for a settled start: nothing pending and at least one thumbnail. Otherwise the counts
    // after the turn could belong to the first request.
    ASSERT_TRUE(vltest::pumpEventsUntil(
        [&] { return resolver->getPendingCount() == 0 && item->getThumbnailCount() > 0; }, 20000));
    // Held, so that the new request waits where the test can see it.
    resolver->stop();
    command(frame, wxEVT_BUTTON, 6212);
    EXPECT_EQ(item->getRotation(), -kQuarter);
    // The old thumbnails show the picture unturned, so the turn has to drop them as well as ask
    // for new ones.
    EXPECT_EQ(item->getThumbnailCount(), 0);
    EXPECT_EQ(resolver->getPendingCount(), 1);
    resolver->startThread();
    EXPECT_TRUE(vltest::pumpEventsUntil(
        [&] { return resolver->getPendingCount() == 0 && item->getThumbnailCount() > 0; }, 20000));
}

TEST_F(CFrameSteppingTest, DragsAndResizesMarkTheProjectAndShowTheTimeAgain) {
    CTestFrame* frame = frameWithPicture(10.0);
    // After a drag the selection stays empty; after a resize the one item at the time becomes
    // selected.
    const struct {
        bool resize;
        size_t selected;
    } cases[] = {{false, 0u}, {true, 1u}};
    for (const auto& c : cases) {
        frame->showTime(3.0, false);
        // Selection and changed mark are cleared in each round, so what is found afterwards comes
        // from the one call under test.
        frame->getTrackList()->selectItems({});
        frame->setModified(false);
        if (c.resize)
            frame->onResizeFinished(frame->getTrackList(), 2, 0, 10);
        else
            frame->onDragFinished(frame->getTrackList(), 2, 0, 10);
        EXPECT_TRUE(frame->isModified()) << c.resize;
        EXPECT_TRUE(frame->isAutosavePending()) << c.resize;
        EXPECT_NE(frame->GetTitle().Find('*'), wxNOT_FOUND) << c.resize;
        EXPECT_FALSE(frame->getPlayerPanel()->isPlaying()) << c.resize;
        EXPECT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(1), 3.0) << c.resize;
        EXPECT_EQ(frame->getTrackList()->getSelectedItems().size(), c.selected) << c.resize;
    }
}

TEST_F(CFrameSteppingTest, SelectingASubtitleItemSelectsItsElementsInTheEditor) {
    CTestFrame* frame = frameWithPicture(20.0);
    frame->showTime(2.0, true);
    auto* panel = dynamic_cast<med::CVideoEditorPanelEditor*>(frame->getEditorPanel());
    ASSERT_NE(panel, nullptr);
    peru::P<graphics::CGraphicElement> text;
    {
        // The answer must be in place before addText, which waits for its window to be closed. The
        // block ends it right after.
        CModalFrameAnswer confirm(wxID_OK);
        text = panel->addText();
    }
    ASSERT_TRUE(text);
    // The element's user data leads back to its time-line item: first to the subtitle interface,
    // then by a checked cast to the list's own class, which gives null if it is another kind.
    auto* item =
        dynamic_cast<med::CTrackListBoxSubtitleItem*>(static_cast<med::ISubtitleTrackItem*>(text->getUserData()));
    ASSERT_NE(item, nullptr);
    // Cleared so that the selection found below can come only from selecting the item in the list.
    panel->deselectAll();
    ASSERT_EQ(frame->getGraphicEditor()->getSelectionCount(), 0);

    frame->getTrackList()->selectItem(item, true);
    ASSERT_EQ(frame->getGraphicEditor()->getSelectionCount(), 1);
    EXPECT_EQ(frame->getGraphicEditor()->getElementAt(0).get(), text.get());

    // A picture selected leaves the editor's selection alone.
    frame->getTrackList()->selectItem(pictures(frame).at(0).get(), true);
    EXPECT_EQ(frame->getGraphicEditor()->getSelectionCount(), 1);
}

TEST_F(CFrameSteppingTest, RemovingTheLastItemEmptiesTheEditorAndHidesTheMarkers) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(4.0, true);
    ASSERT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(2), 10.0);
    frame->setModified(false);
    frame->getTrackList()->removeItem(pictures(frame).at(0).get());
    EXPECT_TRUE(frame->isModified());
    // A marker at -1 is hidden. Marker 2, at the end of the 10 s picture before, goes back to 0
    // instead.
    EXPECT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(0), -1.0);
    EXPECT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(1), -1.0);
    EXPECT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(2), 0.0);
    EXPECT_TRUE(frame->getEditorPanel()->getItems().empty());
    EXPECT_EQ(frame->getTrackList()->getEmptyText(), "Please add pictures");
    EXPECT_EQ(frame->statusField(1), "");
}

TEST_F(CFrameSteppingTest, ANewProjectStopsTheWorkAndTakesTheDisplaysAspect) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    med::mainFrameHooks().displayAspect = [] { return 4.0 / 3.0; };
    med::CTrackListBoxVideoItemResolver* resolver = frame->getVideoItemResolver();
    // With the thread held the request stays in the queue, so the test can see that newProject
    // removes it.
    resolver->stop();
    resolver->requestThumbnails(dynamic_cast<med::CTrackListBoxVideoItem*>(pictures(frame).at(0).get()), {0.0});
    ASSERT_EQ(resolver->getPendingCount(), 1);
    const std::vector<med::CThemeList*>& lists = frame->getThemeLists();
    ASSERT_FALSE(lists.empty());
    std::vector<int> counts;
    for (med::CThemeList* list : lists) {
        // The counts are noted before the lists are emptied; the new project has to fill each list
        // to the same number again.
        counts.push_back(list->GetItemCount());
        list->DeleteAllItems();
    }

    frame->newProject();
    // Restarted before the count is read, to show that nothing is left over once the resolver
    // works again.
    resolver->startThread();
    EXPECT_EQ(resolver->getPendingCount(), 0);
    EXPECT_DOUBLE_EQ(frame->getPlayerPanel()->getAspectRatio(), 4.0 / 3.0);
    EXPECT_FALSE(frame->getPlayerPanel()->isPlaying());
    for (size_t i = 0; i < lists.size(); ++i) EXPECT_EQ(lists[i]->GetItemCount(), counts[i]) << i;
    EXPECT_FALSE(frame->getTrackList()->isEditingEnabled());
    EXPECT_EQ(frame->getTrackList()->getEmptyText(), "Please add pictures");
    EXPECT_EQ(frame->GetTitle().Find('*'), wxNOT_FOUND);
    EXPECT_FALSE(frame->isModified());
}

TEST_F(CFrameSteppingTest, TheSafeZoneBandsBlendRedAndYellowAtAlpha100AndLeaveTheMiddleAlone) {
    CTestFrame* frame = frameWithPicture(10.0);
    frame->showTime(1.0, true);
    // Selection marks would be drawn into the pictures and disturb the comparison of pixels.
    frame->getGraphicEditor()->deselectAll(true);
    frame->Raise();
    const std::string folder = vltest::screenshotFolder((dialogtest::home() / "shots"));
    wxFileName::Mkdir(wxString::FromUTF8(folder), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    frame->getGraphicEditor()->Refresh();
    // The reference without bands. The second picture is taken with only the setting changed, so
    // each difference is due to the bands.
    const wxImage plain = vltest::takeSettledScreenshot(folder + "/frame_bands_off.png");
    med::CRivazAdozezApp::getInstance()->setDisplaySafeZone(true);
    frame->getGraphicEditor()->Refresh();
    const wxImage shot = vltest::takeSettledScreenshot(folder + "/frame_bands_on.png");
    // Switched off before the assertion, since a failed ASSERT leaves the test and would keep the
    // setting on for the tests after it.
    med::CRivazAdozezApp::getInstance()->setDisplaySafeZone(false);
    ASSERT_TRUE(plain.IsOk() && shot.IsOk());

    graphics::components::CEditor* editor = frame->getGraphicEditor();
    ASSERT_TRUE(editor->getContainer());
    // The content box is in the document's own units; the transform turns it into the editor's
    // pixels, and point() adds the editor's place on the screen.
    const graphics::CRect2D box =
        graphics::transformRect(editor->getTransform(), editor->getContainer()->getContentBox());
    const wxPoint origin = editor->GetScreenPosition();
    const auto point = [&](double fx, double fy) {
        return wxPoint(origin.x + int(box.left + fx * box.width), origin.y + int(box.top + fy * box.height));
    };
    const auto blended = [](const wxColour& under, const wxColour& over) {
        // Blending at alpha 100 of 255 leaves 155 parts of what is below. Red over pure blue gives
        // 100 for red, 0 for green and 155 for blue.
        const auto mix = [](int u, int o) { return (u * 155 + o * 100) / 255.0; };
        return std::array<double, 3>{mix(under.Red(), over.Red()), mix(under.Green(), over.Green()),
                                     mix(under.Blue(), over.Blue())};
    };
    // The places are fractions of the content box. The corner probes show that the side nearest
    // decides the colour: 0.03, 0.03 is red and 0.07, 0.07 is yellow, each blended once.
    const struct {
        double fx, fy;
        int band;  // 0 red, 1 yellow, 2 none
    } probes[] = {{0.5, 0.02, 0},  {0.5, 0.98, 0},  {0.02, 0.5, 0},  {0.98, 0.5, 0},  {0.5, 0.07, 1},
                  {0.5, 0.93, 1},  {0.07, 0.5, 1},  {0.93, 0.5, 1},  {0.3, 0.2, 2},   {0.5, 0.5, 2},
                  {0.15, 0.15, 2}, {0.85, 0.85, 2}, {0.03, 0.03, 0}, {0.97, 0.03, 0}, {0.07, 0.07, 1}};
    const wxColour bands[] = {wxColour(255, 0, 0), wxColour(255, 255, 0)};
    for (const auto& p : probes) {
        const wxPoint at = point(p.fx, p.fy);
        const wxColour under = vltest::pixelAt(plain, at.x, at.y);
        const wxColour seen = vltest::pixelAt(shot, at.x, at.y);
        if (p.band == 2) {
            // Outside the bands the pixel must be exactly the same; inside, the rounding of the
            // blend is allowed a difference of 3.
            EXPECT_EQ(seen, under) << p.fx << "," << p.fy;
            continue;
        }
        const auto want = blended(under, bands[p.band]);
        EXPECT_NEAR(seen.Red(), want[0], 3.0) << p.fx << "," << p.fy;
        EXPECT_NEAR(seen.Green(), want[1], 3.0) << p.fx << "," << p.fy;
        EXPECT_NEAR(seen.Blue(), want[2], 3.0) << p.fx << "," << p.fy;
    }
}

TEST_F(CFrameSteppingTest, SubtitlesAtTheTimeShareOneDocumentOverTheDisplayArea) {
    CTestFrame* frame = frameWithPicture(30.0);
    auto* panel = dynamic_cast<med::CVideoEditorPanelEditor*>(frame->getEditorPanel());
    ASSERT_NE(panel, nullptr);
    std::vector<peru::P<graphics::CGraphicElement>> texts;
    // One text starts at 2 s and one at 4 s, so at 5 s both are on show and at 25 s both have
    // ended.
    for (double at : {2.0, 4.0}) {
        frame->showTime(at, true);
        // Made anew in each round, as each addText opens a window of its own to be confirmed.
        CModalFrameAnswer confirm(wxID_OK);
        texts.push_back(panel->addText());
        ASSERT_TRUE(texts.back());
    }
    ASSERT_EQ(frame->getTrackList()->getSubtitleRow()->getItemCount(), 2);
    frame->showTime(5.0, true);
    const peru::P<graphics::CGraphicContainer> shown = frame->getGraphicEditor()->getContainer();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getCount(), 2);
    for (const auto& text : texts) EXPECT_GE(shown->indexOf(text.get()), 0);
    const graphics::CRect2D box = shown->getContentBox();
    const graphics::CRect2D area = med::CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    // The document covers the whole display area, not just the space its texts take up.
    EXPECT_EQ(box.left, area.left);
    EXPECT_EQ(box.top, area.top);
    EXPECT_EQ(box.width, area.width);
    EXPECT_EQ(box.height, area.height);
    // Past both items none is shown.
    frame->showTime(25.0, true);
    EXPECT_EQ(frame->getGraphicEditor()->getContainer()->getCount(), 0);
}

TEST_F(CFrameSteppingTest, TheDisplayDurationEntryCarriesItsSkinPicture) {
    CTestFrame* frame = frameWithPicture(10.0);
    wxMenu menu;
    // Builds the menu without showing it, so no popup has to be closed.
    frame->buildContextMenu(&menu);
    ASSERT_GE(menu.GetMenuItemCount(), 2u);
    const wxMenuItem* entry = menu.FindItemByPosition(0);
    EXPECT_EQ(entry->GetId(), 6365);
    const wxBitmap bitmap = entry->GetBitmap();
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(bitmap.GetWidth(), 16);
    EXPECT_EQ(bitmap.GetHeight(), 16);
    EXPECT_TRUE(menu.FindItemByPosition(1)->IsSeparator());
}

TEST_F(CFrameSteppingTest, ALaidOutTimeLineKeepsTheSelectedPicture) {
    CTestFrame* frame = makeFrame();
    addPictures(frame, {picture("stepping-blue", *wxBLUE), picture("stepping-red", *wxRED)});
    frame->refreshAfterListChange(true);
    // Half a second lies in the first picture, and showing that time leaves it selected.
    frame->showTime(0.5, true);
    const auto before = frame->getTrackList()->getSelectedItems();
    ASSERT_EQ(before.size(), 1u);
    auto* list = static_cast<med::CSlideshowTrackListBox*>(frame->getTrackList());
    list->layoutSlideshow(nullptr, 5.0, 1.0);
    // The list tells the frame through a queued event; the editor marker
    // shows it has been handled.
    list->setTimeMarker(1, -1.0);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return list->getTimeMarker(1) >= 0.0; }));
    const auto after = list->getSelectedItems();
    ASSERT_EQ(after.size(), 1u);
    // Compares the objects themselves: the same item must stay selected, not another one that took
    // its place.
    EXPECT_EQ(after[0].get(), before[0].get());
    EXPECT_TRUE(frame->FindWindow(6211)->IsEnabled());
}

// The ">|" and "|<" buttons, clicked, walk the clip from cut to cut and stop
// at its ends; the time line's marker and the status bar's position follow.
TEST_F(CFrameSteppingTest, CutButtonsWalkFromSceneToSceneAndTheStatusPositionFollows) {
    CTestFrame* frame = frameWithClip(scenesClip());
    ASSERT_EQ(frame->getTrackList()->countVideoClipItems(), 1);
    const double end = frame->getTrackList()->getTotalDuration();
    // A little below the 12 s of the four scenes, as the container may give a slightly different
    // length.
    ASSERT_GT(end, 11.0);
    // The clip selected, as a click on it leaves it.
    frame->showTime(0.0, true);
    // Forward from the last cut at 9 s the next stop is the clip's end, and back from there it is
    // 9 s again. At 0 another step back stays at 0.
    const struct {
        int id;
        double expected;
    } steps[] = {{6210, 3.0}, {6210, 6.0}, {6210, 9.0}, {6210, end}, {6209, 9.0},
                 {6209, 6.0}, {6209, 3.0}, {6209, 0.0}, {6209, 0.0}};
    wxUIActionSimulator mouse;
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << step.id << " to " << step.expected);
        // A text no step would write. Without it the last step, which stays at 0, would pass with
        // the text of the step before.
        frame->GetStatusBar()->SetStatusText("stale", 2);
        // The search's end puts the marker back.
        frame->getTrackList()->setTimeMarker(1, -1.0);
        // Brings the buttons' enabled state up to date before it is checked, instead of waiting
        // for idle time.
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        wxWindow* button = frame->FindWindow(step.id);
        ASSERT_TRUE(button);
        ASSERT_TRUE(button->IsShownOnScreen());
        ASSERT_TRUE(button->IsEnabled());
        const wxPoint centre = button->ClientToScreen(wxPoint(button->GetSize().x / 2, button->GetSize().y / 2));
        mouse.MouseMove(centre);
        // The pointer moves by way of the X server, so the click waits until it has arrived;
        // sooner, it could land on the button of the step before.
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return wxGetMousePosition() == centre; }));
        mouse.MouseClick();
        // The search for a cut goes on after the click. It is over when the marker is back and the
        // overlay text is gone.
        ASSERT_TRUE(vltest::pumpEventsUntil(
            [&] { return frame->getTrackList()->getTimeMarker(1) >= 0.0 && frame->getOverlayText().empty(); }, 20000));
        // Half a frame at 25 fps, so the position has to be at the right frame; the marker must
        // then equal the position exactly.
        EXPECT_NEAR(now(frame), step.expected, 0.02);
        EXPECT_DOUBLE_EQ(frame->getTrackList()->getTimeMarker(1), now(frame));
        EXPECT_EQ(frame->statusField(2).utf8_string(), ("Position: " + med::formatStatusTime(now(frame))).utf8_string());
    }
}

}  // namespace
