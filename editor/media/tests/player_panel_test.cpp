// The player panel over the built engine's preview on the test program's
// Xvfb: its controls, the preview's set-up, its layout and its painting,
// judged by screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/wxutil/CommandEdge.h"
#include "editor/shell/ErrorTexts.h"
#include "graphics/controls/Animation.h"
#include "editor/media/BigVideoFrame.h"
#include "editor/media/DadirEzudivPanel.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlayerError.h"

#include <wx/display.h>
#include <wx/thread.h>
#include "editor/media/PlayerReelforgeHandler.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/media/tests/PlayerControlTestSupport.h"
#include "editor/media/tests/WriterTestSupport.h"

namespace {

// Puts real player panels into a frame on a virtual display and judges them by getters, synthetic
// events and screenshots. Global environments bring up the display, the player and the engine's
// store first. PanelTest uses the engine's own preview; PlayingTest wraps it in CScriptedPreview,
// which logs sub-states and pictures, injects errors and can hold a stop, and plays a written job
// of three pictures; FullScreenTest adds the enlarged frame. Commands mostly enter through
// onControlCommand, answers return through a listener, and pumping events lets timers and queued
// work arrive.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));
// The program's error texts at the command edge, as its entry chains them.
const bool g_errorTexts = [] {
    // Runs during static initialisation, so the texts are in place before the first test starts.
    med::installEngineErrorTexts();
    wxutil::commandErrorHandling().describe = &med::describeError;
    return true;
}();
auto* const g_player = ::testing::AddGlobalTestEnvironment(new controltest::CPlayerEnvironment(REELFORGE_PLUGIN_PATH));

// The engine refuses a preview without the editor's decode-info store.
class CStoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Looked up by name in the loaded engine, so the player's environment must be up already.
        // The cast has to match the exported function's signature.
        auto create = reinterpret_cast<ReelforgeDecodeInfoStore* (*)()>(
            mpl::CApp::getInstance()->getEngineHandler()->resolveFunction("Reelforge_createDecodeInfoStore"));
        ReelforgeDecodeInfoStore* store = create();
        ASSERT_NE(store, nullptr);
        mpl::CApp::getInstance()->setDecodeInfoStore(store);
    }
    void TearDown() override {
        mpl::CApp* app = mpl::CApp::getInstance();
        auto release = reinterpret_cast<int32_t (*)(ReelforgeDecodeInfoStore*)>(
            app->getEngineHandler()->resolveFunction("Reelforge_releaseDecodeInfoStore"));
        // The store goes back through the engine that made it, and the application's pointer is
        // cleared afterwards so that it does not keep a released store.
        release(app->getDecodeInfoStore());
        app->setDecodeInfoStore(nullptr);
    }
};
// GoogleTest sets environments up in the order they were registered and tears them down in
// reverse. The store therefore comes after the player and is released while the engine is still
// there.
auto* const g_store = ::testing::AddGlobalTestEnvironment(new CStoreEnvironment());

// One bit stands for one control: these seven bits make seven controls, and the 0x3B used below
// has five bits set and makes five.
constexpr int kAll = 0x7F;

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a border the client area is the full 640 by 400, which a panel of the default
        // size at 0,0 fills exactly.
        m_frame = new wxFrame(nullptr, wxID_ANY, "player", wxPoint(40, 40), wxSize(640, 400), wxBORDER_NONE);
        m_frame->Show();
    }
    void TearDown() override {
        m_frame->Destroy();
        // wxWidgets deletes a top-level window later, from the event loop. Waiting for the list to
        // empty keeps this test's frame and panels out of the next one.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    mpl::CWXDadirEzudivPanel* panel(int flags, const wxSize& size = wxSize(640, 400)) {
        // The frame owns the panel as its child, so a test that does not destroy it leaves that to
        // TearDown.
        auto* result = new mpl::CWXDadirEzudivPanel(m_frame, flags, wxID_ANY, 16.0 / 9, wxPoint(0, 0), size);
        return result;
    }
    wxImage shot(wxWindow* window, const std::string& name) {
        // Refresh only marks the window as dirty; Update paints it at once, before the picture is
        // taken. The window is remembered so that shown() can turn its coordinates into those of
        // the screen.
        window->Refresh();
        window->Update();
        m_pShown = window;
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_shots.path()) + "/" + name + ".png");
    }
    wxColour shown(const wxImage& image, int x, int y) const {
        // Needs m_pShown, set by shot() or by hand, because the screenshot covers the screen and
        // not just the window.
        const wxPoint at = m_pShown->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(image, at.x, at.y);
    }

    wxFrame* m_frame = nullptr;
    wxWindow* m_pShown = nullptr;
    vltest::CTempFolder m_shots;
};

template <class T>
bool is(const peru::P<mpl::IPlayerControl>& control) {
    return dynamic_cast<T*>(control.get()) != nullptr;
}

// Answers 0 for a control that is not a plain button, such as play/pause, the sliders or the time.
// A whole row can then be compared as one list of numbers.
int buttonCommand(const peru::P<mpl::IPlayerControl>& control) {
    auto* button = dynamic_cast<mpl::CPlayerButtonControl*>(control.get());
    return button ? button->getCommand() : 0;
}

TEST_F(PanelTest, ControlsAreMadeInTheirOrderWhateverTheBits) {
    auto* usual = panel(0x3B);
    const mpl::PlayerControlList& controls = usual->getControls();
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(buttonCommand(controls[0]), mpl::kPlayerStop);
    EXPECT_TRUE(is<mpl::CPlayerPlayPauseButtonControl>(controls[1]));
    EXPECT_TRUE(is<mpl::CPlayerTimelineControl>(controls[2]));
    EXPECT_TRUE(is<mpl::CPlayerTimeControl>(controls[3]));
    EXPECT_TRUE(is<mpl::CPlayerVolumeControl>(controls[4]));

    auto* all = panel(kAll);
    // Full screen at 5 and close at 6 are places other tests rely on by index. Leaving out the
    // close bit does not move full screen, since close comes after it.
    ASSERT_EQ(all->getControls().size(), 7u);
    EXPECT_EQ(buttonCommand(all->getControls()[5]), mpl::kPlayerFullScreen);
    EXPECT_EQ(buttonCommand(all->getControls()[6]), mpl::kPlayerClose);

    EXPECT_TRUE(panel(0)->getControls().empty());
}

TEST_F(PanelTest, PreviewIsSetUpForThePlayer) {
    auto* player = panel(0x3B);
    reelforge::IPreview* preview = player->getPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->getRenderMode(), 2);
    EXPECT_EQ(preview->getPreviewClips(), 1);
    EXPECT_EQ(preview->getCacheAnimations(), 1);
    EXPECT_EQ(preview->isBufferedPlayback(), 1);
    ASSERT_NE(player->getContext(), nullptr);
    EXPECT_EQ(player->getContext()->getSizeLimitX(), 512);
    EXPECT_EQ(player->getContext()->getSizeLimitY(), 512);
    // The focus window is the first panel's, for every later one.
    const void* focus = mpl::CApp::getInstance()->getFocusWindow();
    EXPECT_NE(focus, nullptr);
    panel(0);
    EXPECT_EQ(mpl::CApp::getInstance()->getFocusWindow(), focus);
}

TEST_F(PanelTest, RenderAreaLeavesRoomForTheControls) {
    struct SCase {
        int flags;
        bool visible;
        wxRect area;
    };
    // Five pixels stay free at each edge, which leaves 630 by 390. Visible controls take their
    // height and five pixels more: 400 - 32 - 15 is 353 with a row of controls, and 385 when the
    // row is visible but has none.
    const SCase cases[] = {
        {0, false, wxRect(5, 5, 630, 390)},
        {0, true, wxRect(5, 5, 630, 385)},
        {0x3B, true, wxRect(5, 5, 630, 400 - 32 - 15)},
        {0x3B, false, wxRect(5, 5, 630, 390)},
    };
    for (const SCase& c : cases) {
        auto* player = panel(c.flags);
        player->setControlsVisible(c.visible);
        // The detour over 401 makes the next call a real change of size, so the layout runs again
        // with the visibility just set.
        player->SetSize(0, 0, 640, 401);
        player->SetSize(0, 0, 640, 400);
        EXPECT_EQ(player->getRenderWindow()->GetRect(), c.area) << c.flags << " " << c.visible;
        EXPECT_EQ(player->getControlsHeight(), c.visible && c.flags ? 32 : 0);
        // A child window is deleted at once by Destroy, so the next case does not share the frame
        // with this panel.
        player->Destroy();
    }
}

TEST_F(PanelTest, TimeLineTakesWhatTheOthersLeaveWhenItIsEnough) {
    auto* player = panel(0x3B);
    const mpl::PlayerControlList& controls = player->getControls();
    auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(controls[2].get());
    ASSERT_NE(timeline, nullptr);
    int others = 0;
    for (const auto& control : controls)
        if (control.get() != timeline) others += control->getWidth();
    // Wide: half the panel; narrower: the rest; too narrow: none.
    struct SCase {
        int width, expected;
    };
    // Needed for the second case: at a width of others + 240, half the panel exceeds the remaining
    // 200 only if others is above 160. Otherwise the limit of one half would decide and the case
    // would test something else.
    ASSERT_GT(others, 160);
    // 40 pixels go off for spacing before the rest is given out. A rest of 200 is used in full,
    // while 100 and 125 are too little, so the time line gets 0 and not a narrow strip.
    const SCase cases[] = {{1200, 600}, {others + 40 + 200, 200}, {others + 40 + 100, 0}, {others + 40 + 125, 0}};
    for (const SCase& c : cases) {
        player->SetSize(0, 0, c.width, 400);
        EXPECT_EQ(timeline->getWidth(), c.expected) << c.width;
    }
    // The controls sit side by side, centred, play/pause 7 pixels into stop.
    player->SetSize(0, 0, 1200, 400);
    // What the controls leave free, counting 4 pixels of spacing for each; half of it lies to the
    // left of the stop button.
    int total = 1200;
    for (const auto& control : controls) total -= control->getWidth() + 4;
    auto rectOf = [](const peru::P<mpl::IPlayerControl>& control) {
        if (auto* b = dynamic_cast<mpl::CPlayerButtonControl*>(control.get())) return b->getRect();
        if (auto* p = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(control.get())) return p->getRect();
        // The slider type is the common base of the time line and the volume, so one cast serves
        // both. What is left over is taken to be the time control.
        if (auto* s = dynamic_cast<mpl::CPlayerSliderControl*>(control.get())) return s->getRect();
        return dynamic_cast<mpl::CPlayerTimeControl*>(control.get())->getRect();
    };
    EXPECT_EQ(rectOf(controls[0]).x, (total - 1) / 2);
    EXPECT_EQ(rectOf(controls[0]).y, 400 - 32 - 5);
    // GetRight names the last pixel inside a rectangle, so adding 1 gives the first one beyond it.
    // Play/pause then goes back 7 pixels over stop, while the time line keeps a gap of 4.
    EXPECT_EQ(rectOf(controls[1]).x, rectOf(controls[0]).GetRight() + 1 - 7);
    EXPECT_EQ(rectOf(controls[2]).x, rectOf(controls[1]).GetRight() + 1 + 4);
}

TEST_F(PanelTest, PaintsBackgroundsFramesControlsAndTheIdlePicture) {
    auto* player = panel(0x3B);
    const wxRect area = player->getRenderWindow()->GetRect();
    // The idle picture arrives through events, so the shot waits until the render window holds a
    // bitmap.
    vltest::pumpEventsUntil([&] { return player->getRenderWindow()->getShownBitmap().IsOk(); });
    const wxImage screen = shot(player, "panel");
    // The panel's border and the render area's frame.
    for (const wxPoint& p : {wxPoint(0, 0), wxPoint(639, 0), wxPoint(0, 399), wxPoint(639, 399), wxPoint(300, 0)})
        EXPECT_EQ(shown(screen, p.x, p.y), wxColour(75, 75, 75)) << p.x << "," << p.y;
    for (const wxPoint& p : {wxPoint(area.x - 1, 100), wxPoint(area.GetRight() + 1, 100), wxPoint(200, area.y - 1),
                             wxPoint(200, area.GetBottom() + 1)})
        EXPECT_EQ(shown(screen, p.x, p.y), wxColour(180, 180, 180)) << p.x << "," << p.y;
    // The stretched backgrounds between the frame and the border.
    EXPECT_NE(shown(screen, 2, 100), wxColour(0, 0, 0));
    // The play button.
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    const wxImage picture = controltest::skinPicture("button_play.png");
    // Only fully opaque pixels of the skin picture are compared. The others are mixed with the
    // background, and their colour on the screen cannot be read from the picture alone.
    int wrong = 0;
    const wxRect rect = play->getRect();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if (picture.GetAlpha(x, y) == 255 &&
                shown(screen, rect.x + x, rect.y + y) !=
                    wxColour(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y)))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    // The idle picture's grey shape in the render area, which is black elsewhere.
    int idle = 0, black = 0;
    // Every second pixel in both directions is enough, as the two counts are only compared with a
    // floor and with each other.
    for (int y = area.y + 1; y < area.GetBottom(); y += 2)
        for (int x = area.x + 1; x < area.GetRight(); x += 2) {
            const wxColour c = shown(screen, x, y);
            // The shape's grey is accepted within 6 for each channel, so slightly blended edge
            // pixels still count.
            if (std::abs(c.Red() - 42) <= 6 && std::abs(c.Green() - 45) <= 6 && std::abs(c.Blue() - 53) <= 6) ++idle;
            if (c == *wxBLACK) ++black;
        }
    EXPECT_GT(idle, 20);
    EXPECT_GT(black, idle);
}

TEST_F(PanelTest, TheTipUnderThePointerFollowsPlayTurningIntoPause) {
    auto* player = panel(0x3B);
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    ASSERT_NE(play, nullptr);
    const wxRect rect = play->getRect();
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
    // The event goes straight to the panel's handlers and is finished on return. The real pointer
    // is not moved.
    player->ProcessWindowEvent(move);
    EXPECT_EQ(player->getHoverTip(), "Play");
    play->setPlaying(true);
    // No further mouse event is sent: the tip has to change with the button's state under a
    // pointer that rests.
    EXPECT_EQ(player->getHoverTip(), "Pause");
    play->setPlaying(false);
    EXPECT_EQ(player->getHoverTip(), "Play");
}

TEST_F(PanelTest, VolumeCommandAndWheelSetThePreviewsVolume) {
    auto* player = panel(0x3B);
    mpl::CApp::getInstance()->setVolume(98);
    // A panel takes the application's volume when it is made, so the value set above can only be
    // seen in a new one.
    player->Destroy();
    player = panel(0x3B);
    auto* volume = dynamic_cast<mpl::CPlayerVolumeControl*>(player->getControls()[4].get());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->getValue(), 98.0);
    const wxRect rect = volume->getRect();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition(wxPoint(rect.x + 10, rect.y + 5));
    // One notch, which is 120 in wxWidgets. It takes 98 to exactly 100, and the opposite notch
    // below takes 3 to exactly 0, so the value stays within its range. The preview hears the same
    // as a fraction from 0 to 1.
    wheel.m_wheelRotation = 120;
    player->ProcessWindowEvent(wheel);
    EXPECT_EQ(volume->getValue(), 100.0);
    EXPECT_DOUBLE_EQ(player->getPreview()->getVolume(), 1.0);
    EXPECT_EQ(player->getHoverTip(), "volume (100%)");
    volume->setValue(3);
    wheel.m_wheelRotation = -120;
    player->ProcessWindowEvent(wheel);
    EXPECT_EQ(volume->getValue(), 0.0);
    EXPECT_DOUBLE_EQ(player->getPreview()->getVolume(), 0.0);
    EXPECT_EQ(mpl::CApp::getInstance()->getVolume(), 0);

    // A press on the track sets the volume there.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(rect.x + 6 + 42, rect.y + 5));
    player->ProcessWindowEvent(move);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(rect.x + 6 + 42, rect.y + 5));
    player->ProcessWindowEvent(down);
    // The track begins 6 pixels into the control and is 63 wide. A press 42 pixels along it gives
    // 42 / 63, about 66.7 percent, and the same fraction goes to the preview.
    EXPECT_NEAR(volume->getValue(), 42.0 / 63 * 100, 1e-9);
    EXPECT_NEAR(player->getPreview()->getVolume(), 42.0 / 63, 1e-9);
    wxMouseEvent up(wxEVT_LEFT_UP);
    player->ProcessWindowEvent(up);
    // The application object is shared by all tests in this program, so the volume is put back to
    // full.
    mpl::CApp::getInstance()->setVolume(100);
}

TEST_F(PanelTest, StatusTextIsOutlinedAboveTheBottomAndNothingElseIsTouched) {
    auto* player = panel(0x3B);
    constexpr int kW = 320, kH = 180;
    // Four bytes for each pixel, with rows of kW * 4 bytes and no padding; the same stride is
    // passed to paintOverlay.
    std::vector<uint8_t> pixels(kW * kH * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 10;
        pixels[i + 1] = 20;
        pixels[i + 2] = 30;
        pixels[i + 3] = 255;
    }
    const std::vector<uint8_t> original = pixels;
    player->setOverlayText(nullptr, u"");
    player->paintOverlay(nullptr, pixels.data(), kW * 4, kW, kH, 1);
    EXPECT_EQ(pixels, original) << "no text, no tip, no listener: the picture passes unchanged";

    player->setOverlayText(nullptr, u"Please wait");
    player->paintOverlay(nullptr, pixels.data(), kW * 4, kW, kH, 0);
    // The halo's light pixels: centred, in a band ending 8 pixels above the bottom.
    int left = kW, right = -1, top = kH, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &pixels[(y * kW + x) * 4];
            // The picture's own colour is 10, 20, 30, so a pixel above 60 in all three channels
            // can only come from the text's light halo.
            if (p[0] > 60 && p[1] > 60 && p[2] > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // right keeps its start value of -1 if no light pixel was found, and the bounds below would
    // then mean nothing.
    ASSERT_GE(right, 0) << "no halo";
    EXPECT_NEAR((left + right) / 2.0, kW / 2.0, 3.0);
    // The label ends 8 pixels above the bottom; its descent lies under the ink.
    EXPECT_GE(bottom, kH - 8 - 12);
    EXPECT_LE(bottom, kH - 8 - 1);
    EXPECT_GT(top, kH / 2);
    // Above the text nothing changed.
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + (top - 1) * kW * 4, original.begin()));

    // Once the text is gone the picture passes unchanged again.
    std::vector<uint8_t> again = original;
    player->setOverlayText(nullptr, u"");
    player->paintOverlay(nullptr, again.data(), kW * 4, kW, kH, 0);
    EXPECT_EQ(again, original);
}

// Hears the positions the panel reports.
class CListener : public mpl::IWXDadirEzudivListener {
public:
    void onPositionChanged(mpl::CWXDadirEzudivPanel*, double position, double duration) override {
        positions.push_back({position, duration});
    }
    // False tells the panel that there is nothing to play. Listeners that do bring a job override
    // this.
    bool onPreparePlayback(mpl::CWXDadirEzudivPanel*) override { return false; }
    void onCloseRequested(mpl::CWXDadirEzudivPanel*) override { ++closes; }
    std::vector<std::pair<double, double>> positions;
    int closes = 0;
};

// Well-formed content with an empty list of clips: it can be loaded, but there is no first entry
// to select.
const char* const kEmptyContent =
    "<reelforge><display-system format=\"dvd\" norm=\"ntsc\" aspect-ratio=\"4:3\"/><clips/></reelforge>";

TEST_F(PanelTest, RejectedJobRaisesTheEnginesReportOnceAndNothingIsLoaded) {
    // While this object lives, message boxes end up in its messages instead of waiting for a
    // click, so it has to be made before anything that may fail.
    vltest::CModalScript answers;
    auto* player = panel(0x3B);
    // Neither element is closed, so this cannot be read as XML.
    const wxString broken = "<reelforge><clips>";
    try {
        player->loadProject(broken);
        ADD_FAILURE() << "no error";
    } catch (const mpl::CError& e) {
        EXPECT_EQ(e.getCode(), mpl::kReelforgeSetThemeError);
        const std::string text = e.getString();
        // rfind with position 0 matches only at the very start, which makes it a test for a
        // prefix.
        EXPECT_EQ(text.rfind("reelforgeerror getCode=", 0), 0u) << text;
        EXPECT_NE(text.find("  getString="), std::string::npos) << text;
        EXPECT_NE(text.find("  getWhat="), std::string::npos) << text;
        EXPECT_NE(text.find("  getAdditionalCode="), std::string::npos) << text;
        EXPECT_STRNE(e.getXML(), "");
    }
    EXPECT_FALSE(player->isLoaded());
    // The rejected text is kept as the panel's job although nothing is loaded. The full-screen
    // test with a rejected job builds on this: it presses the button after such a failure.
    EXPECT_EQ(player->getJobXml(), broken);
    // The condition never comes true, so this pumps for the full 300 milliseconds and gives a late
    // message its chance to appear.
    vltest::pumpEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(answers.messages.empty()) << "the failure is the call's alone";
}

TEST_F(PanelTest, CommandsBeforeLoadingDoNothingAndStopClearsTheTimeLine) {
    vltest::CModalScript answers;
    auto* player = panel(0x3B);
    CListener listener;
    player->setPlayerListener(&listener);
    auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(player->getControls()[2].get());
    auto* time = dynamic_cast<mpl::CPlayerTimeControl*>(player->getControls()[3].get());
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    player->setMarkers({3, 4});
    // Values other than the defaults, so that a command which did act would leave a trace. 7 must
    // still be there after stop, pause and seek.
    timeline->setValue(7);
    timeline->setMaximum(20);
    for (int code : {mpl::kPlayerStop, mpl::kPlayerPause, mpl::kPlayerSeek}) player->onControlCommand(timeline, code);
    EXPECT_TRUE(listener.positions.empty());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(timeline->getValue(), 7.0);

    // Content without entries loads, but the preview cannot select its first
    // one: that error reaches the UI thread, stops, and is shown once.
    player->loadProject(kEmptyContent);
    EXPECT_TRUE(player->isLoaded());
    ASSERT_TRUE(vltest::pumpEventsUntil([&answers] { return !answers.messages.empty(); }));
    EXPECT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].caption, "Error");
    // Forgets the polls made so far, so that the count after the stop shows only what the commands
    // below cause.
    listener.positions.clear();
    player->onControlCommand(play, mpl::kPlayerPause);
    EXPECT_TRUE(player->isPlaying()) << "paused counts as active";
    EXPECT_FALSE(play->isPlaying());
    // A seek while paused resumes.
    player->onControlCommand(timeline, mpl::kPlayerSeek);
    // Button and panel differ here: the button has turned to playing, while the panel, whose
    // content holds no entry to play, does not report itself active.
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(play->isPlaying());

    // Gives the time text something to lose, so the zeros after the stop show that it was really
    // reset.
    time->setPosition(5);
    time->setDuration(9);
    player->onControlCommand(play, mpl::kPlayerStop);
    EXPECT_EQ(time->getText(), "00:00:00 / 00:00:00");
    EXPECT_FALSE(play->isPlaying());
    EXPECT_TRUE(timeline->getMarkers().empty());
    EXPECT_EQ(listener.positions.size(), 1u) << "one poll after the stop";
    // The poll gives the time line the preview's length; stopped, it knows none.
    EXPECT_LE(timeline->getMaximum(), 0.0);

    player->onControlCommand(play, mpl::kPlayerClose);
    EXPECT_EQ(listener.closes, 1);
}

TEST_F(PanelTest, StopRequestFromTheEngineStopsOnTheUiThread) {
    auto* player = panel(0x3B);
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    play->setPlaying(true);
    // wxQueueEvent takes ownership of the event and may be called from any thread, which makes it
    // fit for the engine's requests. Nothing stops until this thread pumps, as the wait below
    // does.
    wxQueueEvent(player, new wxCommandEvent(wxEVT_NULL, mpl::CWXDadirEzudivPanel::kStopRequestId));
    EXPECT_TRUE(vltest::pumpEventsUntil([play] { return !play->isPlaying(); }));
}

TEST_F(PanelTest, PlayPreparesOnTheUiThreadAndKeepsFurtherCommandsOut) {
    auto* player = panel(0x3B);
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(player->getControls()[2].get());
    // Neither loaded nor a listener: nothing to prepare.
    player->onControlCommand(play, mpl::kPlayerPlay);
    EXPECT_TRUE(player->getRenderWindow()->IsShown());

    struct CPreparing : CListener {
        // Called while the play command is still running. It records what the user would see at
        // that moment and then sends more commands into the same panel; calls staying at 1 proves
        // that the second play was turned away.
        bool onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) override {
            ++calls;
            onMainThread = wxThread::IsMain();
            renderHidden = !panel->getRenderWindow()->IsShown();
            animationShown = panel->getPreparationAnimation()->IsShown();
            // A second play and a seek while this one prepares.
            panel->onControlCommand(panel->getControls()[1].get(), mpl::kPlayerPlay);
            panel->onControlCommand(panel->getControls()[2].get(), mpl::kPlayerSeek);
            return false;
        }
        int calls = 0;
        bool onMainThread = false, renderHidden = false, animationShown = false;
    } listener;
    player->setPlayerListener(&listener);
    player->setMarkers({2, 5});
    // Emptied here so that the markers found at the end can only have come from the panel's own
    // list, 2 and 5, when the preparation finished.
    timeline->setMarkers({});
    // Returns only after the preparation is over, so the checks that follow need no pumping.
    player->onControlCommand(play, mpl::kPlayerPlay);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.onMainThread);
    EXPECT_TRUE(listener.renderHidden);
    EXPECT_TRUE(listener.animationShown);
    // Nothing to play: the render window is back, the rest as it was.
    EXPECT_TRUE(player->getRenderWindow()->IsShown());
    EXPECT_FALSE(player->getPreparationAnimation()->IsShown());
    EXPECT_FALSE(player->isPreparing());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(play->isPlaying());
    EXPECT_FALSE(player->isTimerRunning());
    EXPECT_EQ(timeline->getMarkers(), (std::vector<double>{2, 5}));
}

// An engine error of the test's making, handed out like the engine's copies.
class CScriptedError final : public reelforge::IError {
public:
    // Owns its text, so a copy handed out stays valid when the next raise() replaces the stored
    // error. Whoever receives a copy frees it through destroy(), so copies must come from new.
    CScriptedError(int32_t code, std::string text) : m_nCode(code), m_sText(std::move(text)) {}
    void destroy() override { delete this; }
    int32_t getCode() const override { return m_nCode; }
    const char* getString() const override { return m_sText.c_str(); }
    const char* getWhat() const override { return "scripted"; }
    int32_t getAdditionalCode() const override { return 0; }
    const char* getXML() const override { return "<error/>"; }

private:
    int32_t m_nCode;
    std::string m_sText;
};

// Stands over the engine's preview: records the sub-states its listener
// reports and the pictures it shows, can hold the stop that a preparation
// runs on its worker, and reports errors of the test's making as the engine
// does, from a thread of its own.
class CScriptedPreview : public peru::CObject, public virtual reelforge::IPreview, public reelforge::IHostSurface {
public:
    // -1 in the log: a picture whose centre is the first picture's red.
    static constexpr int kRedFrame = -1;

    // Takes over the caller's reference to the real preview; the destructor gives it back.
    explicit CScriptedPreview(reelforge::IPreview* real) : m_pReal(real) {}
    ~CScriptedPreview() override {
        // The real preview holds pointers to this object as listener and as surface. Both are cut
        // before the release, because others may keep the real preview alive and it would then
        // call into a destroyed wrapper.
        m_pReal->setListener(nullptr, nullptr);
        m_pReal->setWindow(nullptr);
        m_pReal->release();
    }

    std::vector<int> log() {
        // Entries are added from the engine's threads while the test reads on its own, so a copy
        // is made under the lock.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_log;
    }
    int stops() const { return m_nStops; }
    int clears() const { return m_nClears; }
    bool listening() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_listener != nullptr;
    }
    // The next stop off the UI thread waits for release().
    void holdWorkerStop() { m_bHold = true; }
    void releaseWorkerStop() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_bHold = false;
        m_released.notify_all();
    }
    // The engine stores an error and tells the listener, on its own thread.
    void raise(int32_t code, const std::string& text) {
        {
            // The lock must be free again before the thread starts. relay() and getLastError()
            // both take it, and the join below would otherwise wait for a thread that can never go
            // on.
            std::lock_guard<std::mutex> lock(m_lock);
            m_pScripted = std::make_unique<CScriptedError>(code, text);
        }
        // Joined at once: when raise() returns, the listener has already run on the other thread.
        // Tests can therefore check straight away what the panel did there and what it left to the
        // UI thread.
        std::thread([this] { relay(this, 1, 2, 1, 0); }).join();
    }

    // The listener and the surface, recorded on the way through.
    static void relay(void* user, int32_t state, int32_t subState, int32_t previousState, int32_t previousSubState) {
        auto* self = static_cast<CScriptedPreview*>(user);
        reelforge::PreviewListener listener;
        void* target;
        {
            // The listener is copied under the lock but called after it is released. It may ask
            // for the last error, which takes the same mutex, and a std::mutex must not be locked
            // twice by one thread.
            std::lock_guard<std::mutex> lock(self->m_lock);
            self->m_log.push_back(subState);
            listener = self->m_listener;
            target = self->m_pListenerUser;
        }
        if (listener) listener(target, state, subState, previousState, previousSubState);
    }
    void getClientSize(int32_t& width, int32_t& height) override { m_pSurface->getClientSize(width, height); }
    void postFrameReady() override { m_pSurface->postFrameReady(); }
    void show(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t flag) override {
        if (pixels && width > 0 && height > 0) {
            // The middle pixel, at four bytes each: for 320 by 180 with a stride of 1280 it lies
            // at 90 * 1280 + 160 * 4 = 115840. Byte 2 is read as red, byte 0 as blue.
            const uint8_t* centre = pixels + static_cast<size_t>(height / 2) * stride + (width / 2) * 4;
            if (centre[2] > 200 && centre[1] < 60 && centre[0] < 60) {
                std::lock_guard<std::mutex> lock(m_lock);
                m_log.push_back(kRedFrame);
            }
        }
        // Called outside the lock, so the panel's surface may call back into this preview.
        m_pSurface->show(pixels, stride, width, height, flag);
    }

    void setListener(reelforge::PreviewListener listener, void* user) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_listener = listener;
            m_pListenerUser = user;
        }
        // The real preview gets relay with this object as its user pointer, or null for both. The
        // caller's own pair stays here, and relay passes the calls on to it.
        m_pReal->setListener(listener ? &CScriptedPreview::relay : nullptr, listener ? this : nullptr);
    }
    void setWindow(reelforge::IHostSurface* surface) override {
        // Stored before the real preview learns of this object, since it may ask for the client
        // size at once and that question is passed to m_pSurface.
        m_pSurface = surface;
        m_pReal->setWindow(surface ? this : nullptr);
    }
    reelforge::IError* getLastError() override {
        std::lock_guard<std::mutex> lock(m_lock);
        // A new copy each time, as the receiver destroys what it gets. Once raise() has stored an
        // error it hides the real preview's errors for the rest of this object's life.
        if (m_pScripted) return new CScriptedError(*m_pScripted);
        return m_pReal->getLastError();
    }
    void clearSubState() override {
        // Counted so that a test can tell the failure that is cleared on the spot from those that
        // are not.
        ++m_nClears;
        m_pReal->clearSubState();
    }
    void stop() override {
        // Counted before any waiting, so a held stop is already included in the number.
        ++m_nStops;
        // Only a worker waits. The UI thread is the one that calls releaseWorkerStop(), so holding
        // it here would block both for good. The wait gives up the lock while it sleeps, which
        // lets log entries and the release through.
        if (!wxThread::IsMain()) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_released.wait(lock, [this] { return !m_bHold; });
        }
        m_pReal->stop();
    }

    // From here on the calls are handed straight to the real preview. A call that a test wants to
    // watch or change has to be taken out of this plain forwarding.
    void setText(int32_t id, const char* text) override { m_pReal->setText(id, text); }
    bool loadContent(const char* xml, reelforge::IReelforgeContext* context) override {
        return m_pReal->loadContent(xml, context);
    }
    void setPreviewClips(int32_t value) override { m_pReal->setPreviewClips(value); }
    int32_t getPreviewClips() override { return m_pReal->getPreviewClips(); }
    void setCacheAnimations(int32_t value) override { m_pReal->setCacheAnimations(value); }
    int32_t getCacheAnimations() override { return m_pReal->getCacheAnimations(); }
    void setBufferedPlayback(uint8_t value) override { m_pReal->setBufferedPlayback(value); }
    uint8_t isBufferedPlayback() override { return m_pReal->isBufferedPlayback(); }
    void setRenderMode(int32_t mode) override { m_pReal->setRenderMode(mode); }
    int32_t getRenderMode() override { return m_pReal->getRenderMode(); }
    void setSize(int32_t width, int32_t height) override { m_pReal->setSize(width, height); }
    int32_t getDisplayWidth() override { return m_pReal->getDisplayWidth(); }
    int32_t getDisplayHeight() override { return m_pReal->getDisplayHeight(); }
    int32_t getFrameWidth() override { return m_pReal->getFrameWidth(); }
    int32_t getFrameHeight() override { return m_pReal->getFrameHeight(); }
    int32_t getPlayerState() override { return m_pReal->getPlayerState(); }
    int32_t getSubState() override { return m_pReal->getSubState(); }
    double getDuration() override { return m_pReal->getDuration(); }
    double getPosition() override { return m_pReal->getPosition(); }
    void seek(double seconds) override { m_pReal->seek(seconds); }
    int32_t getEntryCount() override { return m_pReal->getEntryCount(); }
    void selectMenu(int32_t entry) override { m_pReal->selectMenu(entry); }
    int32_t getSelectedMenu() override { return m_pReal->getSelectedMenu(); }
    int32_t getEntryType(int32_t entry) override { return m_pReal->getEntryType(entry); }
    int32_t getEntryOrdinal(int32_t entry) override { return m_pReal->getEntryOrdinal(entry); }
    int32_t getEntryOfType(int32_t type, int32_t n) override { return m_pReal->getEntryOfType(type, n); }
    int32_t getEntryCountOfType(int32_t type) override { return m_pReal->getEntryCountOfType(type); }
    void play() override { m_pReal->play(); }
    void pause() override { m_pReal->pause(); }
    void resume() override { m_pReal->resume(); }
    void redraw() override { m_pReal->redraw(); }
    bool canDo(int32_t command) override { return m_pReal->canDo(command); }
    void handleKey(int32_t key) override { m_pReal->handleKey(key); }
    void setMute(uint8_t mute) override { m_pReal->setMute(mute); }
    uint8_t isMuted() override { return m_pReal->isMuted(); }
    void setOverlayPainter(reelforge::IPreviewOverlayPainter* painter) override { m_pReal->setOverlayPainter(painter); }
    void setVolume(double volume) override { m_pReal->setVolume(volume); }
    double getVolume() override { return m_pReal->getVolume(); }
    void setImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) override {
        m_pReal->setImage(pixels, width, height, stride);
    }
    void onPaint() override { m_pReal->onPaint(); }
    void onFrameReady() override { m_pReal->onFrameReady(); }
    void onMouseMove(int32_t x, int32_t y) override { m_pReal->onMouseMove(x, y); }
    void onLeftButtonUp(int32_t x, int32_t y) override { m_pReal->onLeftButtonUp(x, y); }
    void onMouseLeave() override { m_pReal->onMouseLeave(); }

private:
    reelforge::IPreview* m_pReal;
    reelforge::IHostSurface* m_pSurface = nullptr;
    // Guards the log, the listener with its user pointer, and the scripted error. It is not
    // recursive, so nothing that may call back is called while it is held.
    std::mutex m_lock;
    std::condition_variable m_released;
    bool m_bHold = false;
    std::vector<int> m_log;
    reelforge::PreviewListener m_listener = nullptr;
    void* m_pListenerUser = nullptr;
    std::unique_ptr<CScriptedError> m_pScripted;
    // Atomic because stops and clears are counted on other threads while the test reads them on
    // its own.
    std::atomic<int> m_nStops{0}, m_nClears{0};
};

// Loads the job when the panel prepares to play.
class CJobListener : public CListener {
public:
    explicit CJobListener(wxString job) : m_sJob(std::move(job)) {}
    bool onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) override {
        ++prepares;
        // Noted before the job is loaded, so it shows the animation during the preparation and not
        // after it.
        animating = panel->getPreparationAnimation()->isRunning();
        panel->loadProject(m_sJob);
        // True tells the panel that a job is there and playback can start.
        return true;
    }
    void onCloseRequested(mpl::CWXDadirEzudivPanel* panel) override {
        ++closes;
        // A panel is a child window, so Destroy deletes it on the spot. The code that called this
        // must not touch the panel after it returns.
        if (closeDestroys) panel->Destroy();
    }
    int prepares = 0;
    bool closeDestroys = false;
    // The preparation's animation ran while the last preparation asked.
    bool animating = false;

private:
    wxString m_sJob;
};

// Panels whose preview is scripted, playing a job of three pictures the
// slideshow writer wrote: red, green, then blue, twenty seconds each, so
// that even a slow sanitized run polls while the first one shows.
class PlayingTest : public PanelTest {
protected:
    // Runs once for the suite, because making the pictures and writing the job is slow. The tests
    // only read the results.
    static void SetUpTestSuite() {
        s_folder = new vltest::CTempFolder;
        auto services = writertest::makeServices(writertest::kData, writertest::shippedCatalogue());
        services->setAspectRatio(1);
        services->setTvNorm(1);
        auto writer = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, services.get());
        // Lime and not green: as a colour name lime is full green, 0, 255, 0, whereas green has
        // only 128 and would miss the limit of 200 in the full-screen tests.
        const char* const colours[] = {"red", "lime", "blue"};
        for (int i = 0; i < 3; ++i) {
            const std::string file = s_folder->file(std::string(colours[i]) + ".png");
            const std::string made = vltest::commandOutput("ffmpeg -v error -y -f lavfi -i color=c=" +
                                                           std::string(colours[i]) + ":s=160x90 -frames:v 1 '" +
                                                           file + "' 2>&1");
            // ffmpeg prints only errors here and they are joined to the output, so an empty text
            // means the picture was made.
            ASSERT_EQ(made, "") << file;
            // The pictures start at 0, 20 and 40 seconds and last 20 each. This gives the length
            // of 60 and places the green one from 20 to 40, which the full-screen tests use.
            writer->writePicture(wxFileName(wxString::FromUTF8(file)), 20.0 * i, 20, 0, nullptr);
        }
        s_dLength = writer->getDuration();
        s_job = new wxString(writer->getXML());
    }
    // Cleared as well as deleted, since the suite derived from this one fills the same static
    // pointers again.
    static void TearDownTestSuite() {
        delete s_job;
        s_job = nullptr;
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override {
        PanelTest::SetUp();
        // Outlives the panels, which poll it until the frame is gone.
        m_pListener = std::make_unique<CJobListener>(*s_job);
        // Must be installed before a panel is made, since the panel's preview is wrapped at its
        // creation. The function captures this fixture, which is why TearDown removes it again.
        mpl::CApp::getInstance()->getEngineHandler()->setPreviewWrapper([this](reelforge::IPreview* real) {
            // Points to the preview made last: a second panel, such as the one in the enlarged
            // frame, replaces it. It holds no reference, so tests that look at a preview after its
            // panel is gone keep one themselves.
            m_pScripted = new CScriptedPreview(real);
            return static_cast<reelforge::IPreview*>(m_pScripted);
        });
    }
    void TearDown() override {
        mpl::CApp::getInstance()->getEngineHandler()->setPreviewWrapper(nullptr);
        PanelTest::TearDown();
    }
    // A panel playing the job, its first picture shown.
    mpl::CWXDadirEzudivPanel* playing(CJobListener& listener) {
        auto* player = panel(0x3B);
        // The listener comes before the play command, because that command asks it for the job.
        player->setPlayerListener(&listener);
        player->onControlCommand(player->getControls()[1].get(), mpl::kPlayerPlay);
        // Sanitized builds on a loaded machine take seconds for the first picture.
        EXPECT_TRUE(vltest::pumpEventsUntil([this] { return redShown(); }, 30000)) << "no red picture";
        return player;
    }
    bool redShown() {
        // Each preview has its own log, which only grows, so a red picture of an earlier panel
        // does not count and one found here stays found.
        const std::vector<int> log = m_pScripted->log();
        return std::find(log.begin(), log.end(), CScriptedPreview::kRedFrame) != log.end();
    }

    static vltest::CTempFolder* s_folder;
    static wxString* s_job;
    static double s_dLength;
    CScriptedPreview* m_pScripted = nullptr;
    std::unique_ptr<CJobListener> m_pListener;
};

vltest::CTempFolder* PlayingTest::s_folder = nullptr;
wxString* PlayingTest::s_job = nullptr;
double PlayingTest::s_dLength = 0;

TEST_F(PlayingTest, PlaysTheWrittenJobFromItsFirstPicture) {
    ASSERT_DOUBLE_EQ(s_dLength, 60.0);
    CJobListener& listener = *m_pListener;
    auto* player = playing(listener);
    EXPECT_EQ(listener.prepares, 1);
    EXPECT_TRUE(player->isLoaded());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(player->isTimerRunning());
    EXPECT_TRUE(player->getRenderWindow()->IsShown());
    EXPECT_FALSE(player->getPreparationAnimation()->IsShown());
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    EXPECT_TRUE(play->isPlaying());

    // The preview opened its entry before the first picture came.
    const std::vector<int> log = m_pScripted->log();
    const auto red = std::find(log.begin(), log.end(), CScriptedPreview::kRedFrame);
    // The search ends at the first red picture. Getting that end back means the sub-state 1 did
    // not come before it.
    EXPECT_NE(std::find(log.begin(), red, 1), red) << "no opening sub-state before the first picture";

    // Rising positions every poll and, once the preview has started its
    // entry (a slow run may poll before), the job's length.
    auto started = [&] {
        return std::find_if(listener.positions.begin(), listener.positions.end(),
                            [](const auto& p) { return p.second > 0; });
    };
    // Waits for three positions from the first one with a known length onwards, and for the last
    // of them to be later than that first one. Three equal positions would not show that anything
    // moves.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] {
        const auto first = started();
        return listener.positions.end() - first >= 3 && listener.positions.back().first > first->first;
    })) << listener.positions.size();
    // Starts at 1, so each position has one before it. Equal neighbours are allowed, as two polls
    // may meet the same picture.
    for (size_t i = 1; i < listener.positions.size(); ++i)
        EXPECT_GE(listener.positions[i].first, listener.positions[i - 1].first) << i;
    for (auto p = started(); p != listener.positions.end(); ++p) EXPECT_NEAR(p->second, s_dLength, 0.05);
    auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(player->getControls()[2].get());
    auto* time = dynamic_cast<mpl::CPlayerTimeControl*>(player->getControls()[3].get());
    // Exact equality is possible because no events have been pumped since the wait: the controls
    // still hold what the last poll gave them.
    EXPECT_DOUBLE_EQ(timeline->getValue(), listener.positions.back().first);
    EXPECT_DOUBLE_EQ(timeline->getMaximum(), listener.positions.back().second);
    EXPECT_TRUE(time->getText().EndsWith("/ 00:01:00")) << time->getText();

    // On the screen: the first picture's red fills the render area's middle.
    const wxRect area = player->getRenderWindow()->GetRect();
    // Set by hand because shot() waits for a screen that has settled, and playback keeps changing
    // it.
    m_pShown = player;
    vltest::pumpEvents(100);
    const wxImage screen =
        vltest::takeScreenshot(vltest::screenshotFolder(m_shots.path()) + "/playing.png");
    for (const wxPoint& p : {area.GetPosition() + area.GetSize() / 2, area.GetPosition() + area.GetSize() / 4}) {
        const wxColour c = shown(screen, p.x, p.y);
        EXPECT_GT(c.Red(), 200) << p.x << "," << p.y;
        EXPECT_LT(c.Green(), 60) << p.x << "," << p.y;
        EXPECT_LT(c.Blue(), 60) << p.x << "," << p.y;
    }
}

TEST_F(PlayingTest, PausedThePlayerPollsOnceMoreThenRestsUntilPlaybackGoesOn) {
    CJobListener& listener = *m_pListener;
    auto* player = playing(listener);
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(player->getControls()[2].get());
    // The preparation's animation ran while it prepared, and went with it.
    EXPECT_TRUE(listener.animating);
    EXPECT_FALSE(player->getPreparationAnimation()->IsShown());
    EXPECT_FALSE(player->getPreparationAnimation()->isRunning());
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return listener.positions.size() >= 2; }));

    // One more poll shows where the preview came to rest, then none.
    player->onControlCommand(play, mpl::kPlayerPause);
    EXPECT_TRUE(player->isPlaying()) << "paused counts as active";
    // Taken straight after the command and before any events run, so each later entry comes from a
    // poll after the pause.
    const size_t atPause = listener.positions.size();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !player->isTimerRunning(); }));
    EXPECT_EQ(listener.positions.size(), atPause + 1);
    // Long enough for several polls if the timer were still alive; the number must not move.
    vltest::pumpEvents(600);
    EXPECT_EQ(listener.positions.size(), atPause + 1);

    // Playing on polls again.
    player->onControlCommand(play, mpl::kPlayerPlay);
    // The timer runs again as soon as the command returns, without waiting for an event.
    EXPECT_TRUE(player->isTimerRunning());
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return listener.positions.size() >= atPause + 3; }));

    // So does a seek made while paused, which plays on.
    player->onControlCommand(play, mpl::kPlayerPause);
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !player->isTimerRunning(); }));
    const size_t atSeek = listener.positions.size();
    player->onControlCommand(timeline, mpl::kPlayerSeek);
    EXPECT_TRUE(play->isPlaying());
    EXPECT_TRUE(player->isTimerRunning());
    EXPECT_TRUE(vltest::pumpEventsUntil([&] { return listener.positions.size() >= atSeek + 2; }));

    player->onControlCommand(play, mpl::kPlayerStop);
    // Unlike a pause, a stop ends the timer inside the command itself and leaves no last poll to
    // wait for.
    EXPECT_FALSE(player->isTimerRunning());
}

TEST_F(PlayingTest, EngineErrorsReachTheUiThread) {
    vltest::CModalScript answers;
    CJobListener& listener = *m_pListener;
    auto* player = playing(listener);
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    ASSERT_TRUE(player->isPlaying());

    // The picture reader's failure ends playback quietly.
    const int stops = m_pScripted->stops();
    // The listener has run by the time this returns. For code 25 it clears the sub-state right
    // there on the engine's thread, but the stop has to wait until the UI thread pumps, so the
    // panel still counts as playing.
    m_pScripted->raise(25, "FreeImage Error");
    EXPECT_EQ(m_pScripted->clears(), 1);
    EXPECT_TRUE(player->isPlaying()) << "stopped on the engine's thread";
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !player->isPlaying(); }));
    EXPECT_FALSE(play->isPlaying());
    EXPECT_FALSE(player->isTimerRunning());
    EXPECT_GT(m_pScripted->stops(), stops);
    EXPECT_TRUE(answers.messages.empty());

    // Any other failure is shown once, under "Error", and stops too.
    player->onControlCommand(play, mpl::kPlayerPlay);
    ASSERT_TRUE(player->isPlaying());
    m_pScripted->raise(9, "scripted failure");
    // Still 1 from the first failure: with any code but the quiet one, tried here with 9, the
    // sub-state is left as it is.
    EXPECT_EQ(m_pScripted->clears(), 1);
    EXPECT_TRUE(player->isPlaying()) << "stopped on the engine's thread";
    EXPECT_TRUE(answers.messages.empty()) << "shown on the engine's thread";
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !answers.messages.empty(); }));
    // Gives a second message time to turn up before the count is checked.
    vltest::pumpEvents(100);
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].caption, "Error");
    EXPECT_NE(answers.messages[0].text.Find("scripted failure"), wxNOT_FOUND) << answers.messages[0].text;
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(play->isPlaying());
    EXPECT_FALSE(player->isTimerRunning());
}

TEST_F(PlayingTest, CloseWhilePreparingLeavesTheDestroyedPanelAlone) {
    CJobListener& listener = *m_pListener;
    listener.closeDestroys = true;
    auto* player = panel(0x7F);
    player->setPlayerListener(&listener);
    // Keeps the control alive on its own, since the panel and its list are destroyed during the
    // command that receives it.
    peru::P<mpl::IPlayerControl> close = player->getControls()[6];
    CScriptedPreview* scripted = m_pScripted;
    // Holds the preview beyond the panel's life, so that listening() can still be asked at the
    // end.
    peru::P<reelforge::IPreview> keep(scripted);
    // The preparation's worker stops the preview only once the close is
    // under way, so the close comes while the preparation waits.
    scripted->holdWorkerStop();
    // Posted now but run from the event handling inside the play command below, while that command
    // waits for its worker. Releasing the worker first matters: a close that waits for it would
    // otherwise never finish.
    m_frame->CallAfter([player, close, scripted] {
        scripted->releaseWorkerStop();
        player->onControlCommand(close.get(), mpl::kPlayerClose);
    });
    // The panel is already destroyed when this returns. Only the listener, the frame and the kept
    // preview may be used from here on.
    player->onControlCommand(player->getControls()[1].get(), mpl::kPlayerPlay);
    EXPECT_EQ(listener.closes, 1);
    EXPECT_EQ(listener.prepares, 0) << "the destroyed panel went on preparing";
    EXPECT_TRUE(m_frame->GetChildren().empty());
    EXPECT_FALSE(scripted->listening()) << "the engine still calls the destroyed panel";
}

TEST_F(PlayingTest, TwentyPlayersPlayAndGo) {
    CJobListener& listener = *m_pListener;
    for (int i = 0; i < 20; ++i) {
        auto* player = playing(listener);
        ASSERT_TRUE(player->isPlaying()) << i;
        // Fetched anew in each round, as every panel brings its own scripted preview.
        CScriptedPreview* scripted = m_pScripted;
        peru::P<reelforge::IPreview> keep(scripted);
        // Deletes the panel at once, so the checks need no pumping; the extra reference keeps the
        // preview readable.
        player->Destroy();
        // Stopped and cut loose: the engine has no way back to the panel.
        EXPECT_FALSE(scripted->listening()) << i;
        EXPECT_GT(scripted->stops(), 0) << i;
    }
    EXPECT_EQ(listener.prepares, 20);
    const size_t heard = listener.positions.size();
    // Lets stray timers and queued events fire. A poll from a panel that is gone would raise the
    // number of positions.
    vltest::pumpEventsUntil([] { return false; }, 300);
    EXPECT_EQ(listener.positions.size(), heard);
    EXPECT_TRUE(m_frame->GetChildren().empty());
}

TEST_F(PanelTest, FailedEngineSetUpLeavesNoHalfMadePanel) {
    mpl::CApp* app = mpl::CApp::getInstance();
    ReelforgeDecodeInfoStore* store = app->getDecodeInfoStore();
    const void* focus = app->getFocusWindow();
    // Without the store the engine refuses to make a preview, so the panel fails in the middle of
    // its construction. The pointer was saved above because it has to be put back for this and the
    // following tests.
    app->setDecodeInfoStore(nullptr);
    EXPECT_ANY_THROW(panel(0x3B));
    app->setDecodeInfoStore(store);
    // The constructor threw, so there is no pointer to clean up with. The unwinding itself must
    // have taken the window out of its parent.
    EXPECT_TRUE(m_frame->GetChildren().empty());
    EXPECT_EQ(app->getFocusWindow(), focus) << "the focus is the window of a panel that never was";
    auto* player = panel(0x3B);
    EXPECT_NE(player->getPreview(), nullptr);
}

}  // namespace

namespace {

// The enlarged preview, over the same scripted previews and job.
class FullScreenTest : public PlayingTest {
protected:
    static void SetUpTestSuite() {
        // This function hides the one of the base suite, so the job is written only if that is
        // called by name.
        PlayingTest::SetUpTestSuite();
        mpl::CApp::getInstance()->loadResources();
    }
    static mpl::CBigVideoFrame* bigFrame() {
        // Searches the application's open top-level windows. A destroyed frame stays in that list
        // until events are pumped, which is why the tests wait for null.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<mpl::CBigVideoFrame*>(window)) return frame;
        return nullptr;
    }
    static wxColour shownCentre(mpl::CWXDadirEzudivPanel* player) {
        // Reads the bitmap the render window holds, not the screen. Before the first picture it
        // answers an invalid colour, which isGreen() rejects before it looks at the channels.
        const wxBitmap& shown = player->getRenderWindow()->getShownBitmap();
        if (!shown.IsOk()) return wxColour();
        const wxImage image = shown.ConvertToImage();
        return vltest::pixelAt(image, image.GetWidth() / 2, image.GetHeight() / 2);
    }
    static bool isGreen(const wxColour& c) { return c.IsOk() && c.Green() > 200 && c.Red() < 60 && c.Blue() < 60; }
    // Runs check inside the modal run once the enlarged frame shows green, then closes it.
    void whenGreen(wxWindow* poster, std::function<void(mpl::CBigVideoFrame*)> check, bool byButton) {
        // Posted before the modal run starts and carried out by its event loop. A test must
        // therefore call this before the command or run() that opens the frame, since that call
        // does not return until the frame is closed.
        poster->CallAfter([this, check, byButton] {
            mpl::CBigVideoFrame* frame = bigFrame();
            ASSERT_NE(frame, nullptr);
            EXPECT_TRUE(vltest::pumpEventsUntil([&] { return isGreen(shownCentre(frame->getPanel())); }, 20000));
            check(frame);
            // Read before closing, because closing stops the inner preview and the position would
            // be lost.
            m_dInnerPosition = frame->getPanel()->getPreview()->getPosition();
            if (byButton) {
                EXPECT_TRUE(frame->emulateButtonClick(XRCID("CloseButton")));
            } else {
                // Close is the last control of the inner panel, so back() finds it without
                // counting.
                const auto& controls = frame->getPanel()->getControls();
                frame->getPanel()->onControlCommand(controls.back().get(), mpl::kPlayerClose);
            }
        });
    }
    // Stays negative until the posted check has run, so comparing it with a real position also
    // proves that the check took place.
    double m_dInnerPosition = -1.0;
};

TEST_F(FullScreenTest, NothingOpensWithoutAJobOrWhenTheHostHasNone) {
    CListener declining;
    for (mpl::IWXDadirEzudivListener* listener : {static_cast<mpl::IWXDadirEzudivListener*>(nullptr),
                                                  static_cast<mpl::IWXDadirEzudivListener*>(&declining)}) {
        auto* player = panel(kAll & ~mpl::kControlClose);
        player->setPlayerListener(listener);
        bool opened = false;
        // Runs in the modal loop if a frame opens against expectation, and otherwise during the
        // pumping below. It ends such a frame, so the test fails instead of hanging.
        player->CallAfter([&] {
            opened = bigFrame() != nullptr;
            if (bigFrame()) bigFrame()->endModal(wxID_CANCEL);
        });
        player->onControlCommand(player->getControls()[5].get(), mpl::kPlayerFullScreen);
        vltest::pumpEvents(50);
        EXPECT_FALSE(opened);
        EXPECT_EQ(bigFrame(), nullptr);
        player->Destroy();
    }
}

TEST_F(FullScreenTest, TheJobPlaysEnlargedFromTheStartPositionAndTheSmallPanelStaysStopped) {
    CJobListener& listener = *m_pListener;
    auto* player = panel(kAll & ~mpl::kControlClose);
    player->setPlayerListener(&listener);
    player->setMarkers({20.0, 40.0});
    // 25 lies inside the second picture, from 20 to 40 seconds. Green in the enlarged frame
    // therefore shows that the start position was used; playing from the beginning would show red.
    player->setStartPosition(25.0);
    whenGreen(player, [&](mpl::CBigVideoFrame* frame) {
        EXPECT_EQ(frame->GetTitle(), "Fullscreenpreview");
        // The whole display, and Escape closes it as the close button does.
        const wxSize display = wxDisplay(0u).GetGeometry().GetSize();
        EXPECT_GE(frame->GetSize().x, display.x);
        EXPECT_GE(frame->GetSize().y, display.y);
        EXPECT_EQ(frame->getEscapeId(), XRCID("CloseButton"));
        EXPECT_TRUE(frame->isModal());
        EXPECT_EQ(frame->GetParent(), player);
        mpl::CWXDadirEzudivPanel* inner = frame->getPanel();
        // Every control but the full-screen button.
        std::vector<int> commands;
        for (const auto& control : inner->getControls()) commands.push_back(buttonCommand(control));
        // The zeros are play/pause, time line, time and volume, which are not plain buttons. Close
        // follows them directly, without a full-screen button before it.
        EXPECT_EQ(commands, (std::vector<int>{mpl::kPlayerStop, 0, 0, 0, 0, mpl::kPlayerClose}));
        EXPECT_TRUE(is<mpl::CPlayerPlayPauseButtonControl>(inner->getControls()[1]));
        EXPECT_TRUE(is<mpl::CPlayerVolumeControl>(inner->getControls()[4]));
        auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(inner->getControls()[2].get());
        ASSERT_NE(timeline, nullptr);
        EXPECT_EQ(timeline->getMarkers(), (std::vector<double>{20.0, 40.0}));
        // Allows for a seek that lands slightly before the requested second.
        EXPECT_GE(inner->getPreview()->getPosition(), 25.0 - 0.1);
        EXPECT_FALSE(player->isPlaying());
        // On the screen: the second picture's green in the middle of the enlarged render area.
        // Playing never settles: one shot after the picture was seen.
        m_pShown = inner;
        vltest::pumpEvents(100);
        const wxImage screen = vltest::takeScreenshot(vltest::screenshotFolder(m_shots.path()) + "/fullscreen.png");
        const wxRect area = inner->getRenderWindow()->GetRect();
        const wxColour c = shown(screen, area.x + area.width / 2, area.y + area.height / 2);
        EXPECT_TRUE(isGreen(c)) << c.GetAsString().utf8_string();
    }, true);
    // Comes back only after the frame has closed, so the values noted during the modal run are
    // complete here.
    player->onControlCommand(player->getControls()[5].get(), mpl::kPlayerFullScreen);
    EXPECT_GE(listener.prepares, 1);
    EXPECT_GE(m_dInnerPosition, 25.0 - 0.1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(player->isTimerRunning());
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return bigFrame() == nullptr; }));
}

TEST_F(FullScreenTest, RunReportsWhereTheInnerPreviewStoodAndStopsIt) {
    const struct {
        const char* name;
        bool byButton;
        int result;
    } cases[] = {{"close button", true, wxID_OK}, {"inner close command", false, mpl::CBigVideoFrame::kCloseResult}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* player = panel(kAll & ~mpl::kControlClose);
        // Made directly and not through the button, so run() is tested alone and the small panel
        // needs no listener.
        auto* frame = new mpl::CBigVideoFrame(player, 16.0 / 9);
        mpl::CWXDadirEzudivPanel* inner = frame->getPanel();
        whenGreen(player, [](mpl::CBigVideoFrame*) {}, c.byButton);
        // Goes in as the start and comes back as the place reached. 22 is inside the green
        // picture, so whenGreen() sees it, and leaves 18 seconds before the upper limit of 40.
        double position = 22.0;
        frame->run(*s_job, position);
        EXPECT_GE(position, 22.0);
        EXPECT_GE(position, m_dInnerPosition);
        EXPECT_LT(position, 40.0);
        // The frame still exists after run(), so the inner panel can be examined until the Destroy
        // below.
        EXPECT_FALSE(inner->isPlaying());
        EXPECT_FALSE(inner->isTimerRunning());
        ASSERT_TRUE(frame->getModalData());
        EXPECT_EQ(frame->getModalData()->getResult(), c.result);
        frame->Destroy();
        player->Destroy();
        EXPECT_TRUE(vltest::pumpEventsUntil([] { return bigFrame() == nullptr; }));
    }
}

TEST_F(FullScreenTest, AJobTheEnlargedPreviewRejectsIsShownUnderErrorAtTheButton) {
    vltest::CModalScript answers;
    auto* player = panel(kAll & ~mpl::kControlClose);
    const wxString broken = "<reelforge><clips>";
    // Fails here, but leaves the broken text behind as the panel's job, which the button press at
    // the end then hands to the enlarged preview.
    EXPECT_THROW(player->loadProject(broken), mpl::CError);
    // The frame's own run raises the panel's error of kind 3.
    {
        auto* frame = new mpl::CBigVideoFrame(player, 16.0 / 9);
        double position = 0.0;
        try {
            frame->run(broken, position);
            ADD_FAILURE() << "no error";
        } catch (const mpl::CError& e) {
            EXPECT_EQ(e.getCode(), mpl::kReelforgeSetThemeError);
        }
        // run() leaves the frame to its caller even when it throws, so it is destroyed here.
        frame->Destroy();
    }
    // Pressed on the button it ends at the command's edge.
    player->onControlCommand(player->getControls()[5].get(), mpl::kPlayerFullScreen);
    // The press returned normally: the error did not leave the command but became exactly one
    // message.
    ASSERT_EQ(answers.messages.size(), 1u);
    EXPECT_EQ(answers.messages[0].caption, "Error");
    EXPECT_TRUE(answers.messages[0].text.Contains("reelforgeerror")) << answers.messages[0].text;
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(vltest::pumpEventsUntil([] { return bigFrame() == nullptr; }));
}

}  // namespace
