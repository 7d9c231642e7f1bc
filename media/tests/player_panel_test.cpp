// The player panel over the built engine's preview on the test program's
// Xvfb: its controls, the preview's set-up, its layout and its painting,
// judged by screenshots.
#include <gtest/gtest.h>

#include "appbase/tests/DialogTestSupport.h"
#include "graphics/components/Animation.h"
#include "media/DadirEzudivPanel.h"
#include "media/PlayerError.h"

#include <wx/thread.h>
#include "media/PlayerReelforgeHandler.h"
#include "media/tests/PlayerControlTestSupport.h"

namespace {

// Google Test sets environments up in the order they were added and tears them down in reverse.
// The display therefore comes first, then the player on it, then the store, which needs the loaded
// engine; at the end the store is released while the engine is still there. Keep these three
// definitions in this order.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));
auto* const g_player = ::testing::AddGlobalTestEnvironment(new controltest::CPlayerEnvironment(REELFORGE_PLUGIN_PATH));

// The engine refuses a preview without the editor's decode-info store.
class CStoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The engine's functions are looked up by name and come back without a type, so the cast
        // must match the exported signature exactly.
        auto create = reinterpret_cast<ReelforgeDecodeInfoStore* (*)()>(
            mpl::CApp::getInstance()->getEngineHandler()->resolveFunction("Reelforge_createDecodeInfoStore"));
        ReelforgeDecodeInfoStore* store = create();
        ASSERT_NE(store, nullptr);
        // The application object carries the store to the panels, and TearDown fetches it from
        // there again.
        mpl::CApp::getInstance()->setDecodeInfoStore(store);
    }
    void TearDown() override {
        mpl::CApp* app = mpl::CApp::getInstance();
        auto release = reinterpret_cast<int32_t (*)(ReelforgeDecodeInfoStore*)>(
            app->getEngineHandler()->resolveFunction("Reelforge_releaseDecodeInfoStore"));
        release(app->getDecodeInfoStore());
        // Clears the pointer so that nothing finds the released store through the application.
        app->setDecodeInfoStore(nullptr);
    }
};
auto* const g_store = ::testing::AddGlobalTestEnvironment(new CStoreEnvironment());

// The seven low bits, which give the seven controls counted below.
constexpr int kAll = 0x7F;

// Gives each test a shown frame of its own. It has no border, so a panel of the default 640 x 400
// covers it completely.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "player", wxPoint(40, 40), wxSize(640, 400), wxBORDER_NONE);
        m_frame->Show();
    }
    void TearDown() override {
        m_frame->Destroy();
        // Destroy() on a frame only marks it for deletion, which happens when events are
        // processed. Without this wait the old frame could still cover the next test's.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    mpl::CWXDadirEzudivPanel* panel(int flags, const wxSize& size = wxSize(640, 400)) {
        // The frame owns the panel as its child, so tests need not delete it. Several panels made
        // in one test lie on top of each other at the origin.
        auto* result = new mpl::CWXDadirEzudivPanel(m_frame, flags, wxID_ANY, 16.0 / 9, wxPoint(0, 0), size);
        return result;
    }
    wxImage shot(wxWindow* window, const std::string& name) {
        // Refresh only marks the window as dirty; Update paints it at once, before the screenshot.
        window->Refresh();
        window->Update();
        // Remembered for shown(), which needs the window to convert its coordinates.
        m_pShown = window;
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_shots.path()) + "/" + name + ".png");
    }
    wxColour shown(const wxImage& image, int x, int y) const {
        // The screenshot is addressed in screen coordinates, so a point in the window is moved by
        // the window's place on the screen. Call shot() first, as there is no window to convert
        // with until then.
        const wxPoint at = m_pShown->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(image, at.x, at.y);
    }

    wxFrame* m_frame = nullptr;
    wxWindow* m_pShown = nullptr;
    vltest::CTempFolder m_shots;
};

// Tells whether the control is a T or derived from it; a null control gives false.
template <class T>
bool is(const peru::P<mpl::IPlayerControl>& control) {
    return dynamic_cast<T*>(control.get()) != nullptr;
}

// Answers 0 for a control that is not a command button, so comparing with an expected command
// fails instead of crashing.
int buttonCommand(const peru::P<mpl::IPlayerControl>& control) {
    auto* button = dynamic_cast<mpl::CPlayerButtonControl*>(control.get());
    return button ? button->getCommand() : 0;
}

TEST_F(PanelTest, ControlsAreMadeInTheirOrderWhateverTheBits) {
    // 0x3B is binary 0111011: five bits for five controls. The two clear bits, 0x04 and 0x40,
    // belong to full screen and close.
    auto* usual = panel(0x3B);
    const mpl::PlayerControlList& controls = usual->getControls();
    ASSERT_EQ(controls.size(), 5u);
    EXPECT_EQ(buttonCommand(controls[0]), mpl::kPlayerStop);
    EXPECT_TRUE(is<mpl::CPlayerPlayPauseButtonControl>(controls[1]));
    EXPECT_TRUE(is<mpl::CPlayerTimelineControl>(controls[2]));
    EXPECT_TRUE(is<mpl::CPlayerTimeControl>(controls[3]));
    EXPECT_TRUE(is<mpl::CPlayerVolumeControl>(controls[4]));

    auto* all = panel(kAll);
    ASSERT_EQ(all->getControls().size(), 7u);
    // Full screen and close come last, although one of their bits, 0x04, lies below others that
    // are set. The order of the list is fixed and does not follow the bits.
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
    // Made only for its effect on the focus window, which must stay as it was.
    panel(0);
    EXPECT_EQ(mpl::CApp::getInstance()->getFocusWindow(), focus);
}

// The area keeps 5 pixels free at the left and right, so it is 640 - 10 = 630 wide. With hidden
// controls the height is 400 - 10 = 390. Visible controls cost a row of 32 and a third gap of 5,
// giving 400 - 32 - 15 = 353. With no flags but visible controls the row has no height, yet the
// third gap stays: 385.
TEST_F(PanelTest, RenderAreaLeavesRoomForTheControls) {
    struct SCase {
        int flags;
        bool visible;
        wxRect area;
    };
    const SCase cases[] = {
        {0, false, wxRect(5, 5, 630, 390)},
        {0, true, wxRect(5, 5, 630, 385)},
        {0x3B, true, wxRect(5, 5, 630, 400 - 32 - 15)},
        {0x3B, false, wxRect(5, 5, 630, 390)},
    };
    for (const SCase& c : cases) {
        auto* player = panel(c.flags);
        player->setControlsVisible(c.visible);
        // The panel already has 640 x 400, and setting the same size again need not cause a
        // layout. The detour over 401 makes sure that the size changes and the new visibility
        // takes effect.
        player->SetSize(0, 0, 640, 401);
        player->SetSize(0, 0, 640, 400);
        EXPECT_EQ(player->getRenderWindow()->GetRect(), c.area) << c.flags << " " << c.visible;
        EXPECT_EQ(player->getControlsHeight(), c.visible && c.flags ? 32 : 0);
        // Removed at once so that the panels of the cases do not pile up in the frame.
        player->Destroy();
    }
}

TEST_F(PanelTest, TimeLineTakesWhatTheOthersLeaveWhenItIsEnough) {
    auto* player = panel(0x3B);
    const mpl::PlayerControlList& controls = player->getControls();
    auto* timeline = dynamic_cast<mpl::CPlayerTimelineControl*>(controls[2].get());
    ASSERT_NE(timeline, nullptr);
    // The summed widths of the other controls; the cases below are built on it, so they do not
    // depend on the sizes of the buttons or the text.
    int others = 0;
    for (const auto& control : controls)
        if (control.get() != timeline) others += control->getWidth();
    // Wide: half the panel; narrower: the rest; too narrow: none.
    struct SCase {
        int width, expected;
    };
    // In the second case half the panel is (others + 240) / 2, which exceeds the remaining 200
    // only when others is more than 160. Otherwise the half would be the limit and the case would
    // test something else.
    ASSERT_GT(others, 160);
    // The rest is the panel's width less the other controls and 40 pixels. A rest of 200 is used
    // in full, while 100 and 125 both give 0, so the smallest usable width lies above 125 and is
    // at most 200.
    const SCase cases[] = {{1200, 600}, {others + 40 + 200, 200}, {others + 40 + 100, 0}, {others + 40 + 125, 0}};
    for (const SCase& c : cases) {
        player->SetSize(0, 0, c.width, 400);
        EXPECT_EQ(timeline->getWidth(), c.expected) << c.width;
    }
    // The controls sit side by side, centred, play/pause 7 pixels into stop.
    player->SetSize(0, 0, 1200, 400);
    int total = 1200;
    // What remains after each control's width and a gap of 4 is split between both sides. The 7
    // pixels of overlap are not counted in this sum.
    for (const auto& control : controls) total -= control->getWidth() + 4;
    // The list holds just the common interface, so the rectangle is fetched through the concrete
    // class, trying one after the other.
    auto rectOf = [](const peru::P<mpl::IPlayerControl>& control) {
        if (auto* b = dynamic_cast<mpl::CPlayerButtonControl*>(control.get())) return b->getRect();
        if (auto* p = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(control.get())) return p->getRect();
        if (auto* s = dynamic_cast<mpl::CPlayerSliderControl*>(control.get())) return s->getRect();
        return dynamic_cast<mpl::CPlayerTimeControl*>(control.get())->getRect();
    };
    EXPECT_EQ(rectOf(controls[0]).x, (total - 1) / 2);
    // The row of 32 ends 5 pixels above the bottom: its top is at 363.
    EXPECT_EQ(rectOf(controls[0]).y, 400 - 32 - 5);
    // GetRight() is the last pixel inside, so 1 is added to reach the first one beyond. A stop
    // button at 100 with width 32 ends at 131, the next free pixel is 132, and play/pause starts
    // at 125.
    EXPECT_EQ(rectOf(controls[1]).x, rectOf(controls[0]).GetRight() + 1 - 7);
    // From here on the usual gap of 4 applies, without an overlap.
    EXPECT_EQ(rectOf(controls[2]).x, rectOf(controls[1]).GetRight() + 1 + 4);
}

TEST_F(PanelTest, PaintsBackgroundsFramesControlsAndTheIdlePicture) {
    auto* player = panel(0x3B);
    const wxRect area = player->getRenderWindow()->GetRect();
    // The render window may have no bitmap yet right after the panel is made, and a screenshot
    // taken then would lack the idle picture.
    vltest::pumpEventsUntil([&] { return player->getRenderWindow()->getShownBitmap().IsOk(); });
    const wxImage screen = shot(player, "panel");
    // The panel's border and the render area's frame.
    for (const wxPoint& p : {wxPoint(0, 0), wxPoint(639, 0), wxPoint(0, 399), wxPoint(639, 399), wxPoint(300, 0)})
        EXPECT_EQ(shown(screen, p.x, p.y), wxColour(75, 75, 75)) << p.x << "," << p.y;
    // One pixel outside the render area on each side. The area spans 5 to 634 across, so the frame
    // is looked for at 4 and 635.
    for (const wxPoint& p : {wxPoint(area.x - 1, 100), wxPoint(area.GetRight() + 1, 100), wxPoint(200, area.y - 1),
                             wxPoint(200, area.GetBottom() + 1)})
        EXPECT_EQ(shown(screen, p.x, p.y), wxColour(180, 180, 180)) << p.x << "," << p.y;
    // The stretched backgrounds between the frame and the border.
    EXPECT_NE(shown(screen, 2, 100), wxColour(0, 0, 0));
    // The play button.
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    // The skin's own file is the reference. Just its fully opaque pixels are compared, since the
    // others are blended with the background behind the button.
    const wxImage picture = controltest::skinPicture("button_play.png");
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
    // Every second pixel in both directions is enough for the counts and keeps the loop short.
    for (int y = area.y + 1; y < area.GetBottom(); y += 2)
        for (int x = area.x + 1; x < area.GetRight(); x += 2) {
            const wxColour c = shown(screen, x, y);
            // A tolerance of 6 for each channel accepts small deviations from the grey (42, 45,
            // 53).
            if (std::abs(c.Red() - 42) <= 6 && std::abs(c.Green() - 45) <= 6 && std::abs(c.Blue() - 53) <= 6) ++idle;
            if (c == *wxBLACK) ++black;
        }
    EXPECT_GT(idle, 20);
    EXPECT_GT(black, idle);
}

TEST_F(PanelTest, VolumeCommandAndWheelSetThePreviewsVolume) {
    auto* player = panel(0x3B);
    mpl::CApp::getInstance()->setVolume(98);
    // The panel is made anew after the application's volume was set, to show that a new panel
    // starts with the stored value.
    player->Destroy();
    player = panel(0x3B);
    auto* volume = dynamic_cast<mpl::CPlayerVolumeControl*>(player->getControls()[4].get());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->getValue(), 98.0);
    const wxRect rect = volume->getRect();
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // The position lies inside the volume control, so the wheel turn is meant for it.
    wheel.SetPosition(wxPoint(rect.x + 10, rect.y + 5));
    // 120 is one notch of the wheel. From 98 it must stop at 100 and not run past it.
    wheel.m_wheelRotation = 120;
    player->ProcessWindowEvent(wheel);
    EXPECT_EQ(volume->getValue(), 100.0);
    // The control counts from 0 to 100, the preview from 0 to 1.
    EXPECT_DOUBLE_EQ(player->getPreview()->getVolume(), 1.0);
    EXPECT_EQ(player->getHoverTip(), "volume (100%)");
    // One notch down from 3 has to end at 0, not below. The application's stored volume must
    // follow as well.
    volume->setValue(3);
    wheel.m_wheelRotation = -120;
    player->ProcessWindowEvent(wheel);
    EXPECT_EQ(volume->getValue(), 0.0);
    EXPECT_DOUBLE_EQ(player->getPreview()->getVolume(), 0.0);
    EXPECT_EQ(mpl::CApp::getInstance()->getVolume(), 0);

    // A press on the track sets the volume there.
    wxMouseEvent move(wxEVT_MOTION);
    // The track starts 6 pixels into the control and is 63 wide. A press 42 pixels along it means
    // 42 / 63, so 66.7 for the control and 0.667 for the preview.
    move.SetPosition(wxPoint(rect.x + 6 + 42, rect.y + 5));
    player->ProcessWindowEvent(move);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition(wxPoint(rect.x + 6 + 42, rect.y + 5));
    player->ProcessWindowEvent(down);
    EXPECT_NEAR(volume->getValue(), 42.0 / 63 * 100, 1e-9);
    EXPECT_NEAR(player->getPreview()->getVolume(), 42.0 / 63, 1e-9);
    wxMouseEvent up(wxEVT_LEFT_UP);
    player->ProcessWindowEvent(up);
    // The application object outlives this test, so the volume is set to full for the tests after
    // it.
    mpl::CApp::getInstance()->setVolume(100);
}

TEST_F(PanelTest, StatusTextIsOutlinedAboveTheBottomAndNothingElseIsTouched) {
    auto* player = panel(0x3B);
    constexpr int kW = 320, kH = 180;
    std::vector<uint8_t> pixels(kW * kH * 4);
    // Three different dark values, so a change in a single channel shows in the comparison.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 10;
        pixels[i + 1] = 20;
        pixels[i + 2] = 30;
        pixels[i + 3] = 255;
    }
    const std::vector<uint8_t> original = pixels;
    player->setOverlayText(nullptr, u"");
    // The row length is given in bytes: 320 pixels of 4 bytes are 1280.
    player->paintOverlay(nullptr, pixels.data(), kW * 4, kW, kH, 1);
    EXPECT_EQ(pixels, original) << "no text, no tip, no listener: the picture passes unchanged";

    player->setOverlayText(nullptr, u"Please wait");
    player->paintOverlay(nullptr, pixels.data(), kW * 4, kW, kH, 0);
    // The halo's light pixels: centred, in a band ending 8 pixels above the bottom.
    int left = kW, right = -1, top = kH, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = &pixels[(y * kW + x) * 4];
            // The background's 10, 20 and 30 stay below 60, so only painted pixels pass.
            if (p[0] > 60 && p[1] > 60 && p[2] > 60) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0) << "no halo";
    EXPECT_NEAR((left + right) / 2.0, kW / 2.0, 3.0);
    // The label ends 8 pixels above the bottom; its descent lies under the ink.
    EXPECT_GE(bottom, kH - 8 - 12);
    // With a height of 180 the lowest light row must lie between 160 and 171.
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
        // Each report is kept as a pair of position and duration, so tests can count the reports
        // too.
        positions.push_back({position, duration});
    }
    // False tells the panel that there is nothing to play.
    bool onPreparePlayback(mpl::CWXDadirEzudivPanel*) override { return false; }
    void onCloseRequested(mpl::CWXDadirEzudivPanel*) override { ++closes; }
    std::vector<std::pair<double, double>> positions;
    int closes = 0;
};

// Well-formed content with a display system but no clips: loadProject accepts it, and the error
// comes only later.
const char* const kEmptyContent =
    "<reelforge><display-system format=\"dvd\" norm=\"ntsc\" aspect-ratio=\"4:3\"/><clips/></reelforge>";

TEST_F(PanelTest, RejectedJobRaisesTheEnginesReportOnceAndNothingIsLoaded) {
    // Records message boxes, so that a test can count them afterwards.
    vltest::CModalScript answers;
    auto* player = panel(0x3B);
    // The tags are never closed, so this is not well-formed XML.
    const wxString broken = "<reelforge><clips>";
    try {
        player->loadProject(broken);
        ADD_FAILURE() << "no error";
    } catch (const mpl::CError& e) {
        EXPECT_EQ(e.getCode(), mpl::kReelforgeSetThemeError);
        const std::string text = e.getString();
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(text.rfind("reelforgeerror getCode=", 0), 0u) << text;
        EXPECT_NE(text.find("  getString="), std::string::npos) << text;
        EXPECT_NE(text.find("  getWhat="), std::string::npos) << text;
        EXPECT_NE(text.find("  getAdditionalCode="), std::string::npos) << text;
        EXPECT_STRNE(e.getXML(), "");
    }
    EXPECT_FALSE(player->isLoaded());
    // The job text is kept although loading it failed.
    EXPECT_EQ(player->getJobXml(), broken);
    // The condition is never met, so events run until the limit is used up. A message box that
    // came late would be recorded by then.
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
    // Values of the test's own; a command that took effect would change the 7.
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
    // Drops what was reported during loading, so the count after the stop starts from zero.
    listener.positions.clear();
    player->onControlCommand(play, mpl::kPlayerPause);
    EXPECT_TRUE(player->isPlaying()) << "paused counts as active";
    EXPECT_FALSE(play->isPlaying());
    // A seek while paused resumes.
    player->onControlCommand(timeline, mpl::kPlayerSeek);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(play->isPlaying());

    // Gives the time text something to lose, so that the zeros after the stop prove a reset.
    time->setPosition(5);
    time->setDuration(9);
    player->onControlCommand(play, mpl::kPlayerStop);
    EXPECT_EQ(time->getText(), "00:00:00 / 00:00:00");
    EXPECT_FALSE(play->isPlaying());
    EXPECT_TRUE(timeline->getMarkers().empty());
    EXPECT_EQ(listener.positions.size(), 1u) << "one poll after the stop";
    // The poll gives the time line the preview's length; stopped, it knows none.
    EXPECT_LE(timeline->getMaximum(), 0.0);

    // The panel passes the wish to close on to its listener, which here just counts it.
    player->onControlCommand(play, mpl::kPlayerClose);
    EXPECT_EQ(listener.closes, 1);
}

TEST_F(PanelTest, StopRequestFromTheEngineStopsOnTheUiThread) {
    auto* player = panel(0x3B);
    auto* play = dynamic_cast<mpl::CPlayerPlayPauseButtonControl*>(player->getControls()[1].get());
    // Set by hand, without any playback, so that the button's change back shows that the request
    // was handled.
    play->setPlaying(true);
    // The queue takes ownership of the event and delivers it when the UI thread next processes
    // events. The id marks it as a stop request.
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

    // Notes the state in the middle of the preparation, as the panel has restored its windows by
    // the time the command returns.
    struct CPreparing : CListener {
        bool onPreparePlayback(mpl::CWXDadirEzudivPanel* panel) override {
            ++calls;
            onMainThread = wxThread::IsMain();
            renderHidden = !panel->getRenderWindow()->IsShown();
            animationShown = panel->getPreparationAnimation()->IsShown();
            // A second play and a seek while this one prepares.
            panel->onControlCommand(panel->getControls()[1].get(), mpl::kPlayerPlay);
            // Both commands come from inside the running one. If the nested play got through, this
            // callback would be entered again and calls would pass 1.
            panel->onControlCommand(panel->getControls()[2].get(), mpl::kPlayerSeek);
            return false;
        }
        int calls = 0;
        bool onMainThread = false, renderHidden = false, animationShown = false;
    } listener;
    player->setPlayerListener(&listener);
    player->setMarkers({2, 5});
    // Empties just the time line, after the panel was given 2 and 5. Finding them there again at
    // the end shows that the play command handed them over.
    timeline->setMarkers({});
    player->onControlCommand(play, mpl::kPlayerPlay);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.onMainThread);
    EXPECT_TRUE(listener.renderHidden);
    EXPECT_TRUE(listener.animationShown);
    // Nothing to play: the render window is back, the rest as it was.
    EXPECT_TRUE(player->getRenderWindow()->IsShown());
    EXPECT_FALSE(player->getPreparationAnimation()->IsShown());
    // The preparing state must end even though nothing was played, or later commands would stay
    // locked out.
    EXPECT_FALSE(player->isPreparing());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(play->isPlaying());
    EXPECT_FALSE(player->isTimerRunning());
    EXPECT_EQ(timeline->getMarkers(), (std::vector<double>{2, 5}));
}

}  // namespace
