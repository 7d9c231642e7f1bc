// The player's buttons and time display on a panel of the test's own, on the
// test program's Xvfb: places, highlight, presses, tooltips, and their looks
// judged by screenshots against the skin's pictures.
#include <gtest/gtest.h>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/uiaction.h>

#include "editor/media/tests/PlayerControlTestSupport.h"

namespace {

// For every test of the program, the sliders' too.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));
// Google Test sets environments up in the order they were added and tears them down in reverse, so
// the display is there before the player's environment starts and until after it ends. The
// framework owns both objects.
auto* const g_player = ::testing::AddGlobalTestEnvironment(new controltest::CPlayerEnvironment(FAKE_ENGINE_PATH));

using controltest::CRecordingNotify;
using controltest::kPanelColour;
using controltest::mismatchesBetween;

// The negative spacing pulls the next control over this one, which the overlap test at the end
// relies on. The notify pointer is passed on raw, so its object has to outlive the button.
peru::P<mpl::CPlayerButtonControl> stopButton(mpl::IControlNotify* notify) {
    return peru::makeObject<mpl::CPlayerButtonControl>(mpl::kPlayerStop, notify, "button_stop.png",
                                                       "button_stop_highlight.png", "button_stop_pressed.png", -11);
}

class ControlTest : public ::testing::Test {
protected:
    // Google Test makes a new fixture for each test, so the counts start afresh, and the member
    // outlives the buttons that are local to a test body.
    CRecordingNotify m_notify;
};

TEST_F(ControlTest, RectangleIsTheSizeMovedByTheTranslation) {
    auto button = stopButton(&m_notify);
    ASSERT_EQ(button->getWidth(), 32);
    button->setTransform(graphics::makeTranslationMatrix(10, 20));
    EXPECT_EQ(button->getRect(), wxRect(10, 20, 32, 32));
    struct SCase {
        int x, y;
        bool hits;
    };
    // The right and bottom edges are exclusive: 32 pixels from x = 10 cover 10 to 41, so 41 hits
    // and 42 misses; from y = 20 they cover 20 to 51, so 52 misses.
    const SCase cases[] = {{10, 20, true}, {41, 51, true}, {42, 30, false}, {20, 52, false},
                           {9, 30, false}, {20, 19, false}, {25, 35, true}};
    for (const SCase& c : cases) EXPECT_EQ(button->onMouseMove(c.x, c.y), c.hits) << c.x << "," << c.y;
    // A fraction of a pixel is cut off toward zero.
    button->setTransform(graphics::makeTranslationMatrix(10.7, 20.2));
    // Rounding to the nearest pixel would have moved the left edge to 11.
    EXPECT_EQ(button->getRect(), wxRect(10, 20, 32, 32));
}

// A control has no place until setTransform() is called, which this test leaves out on purpose.
// Until then it must neither take the mouse nor draw, or it would show up at the origin before the
// first layout.
TEST_F(ControlTest, WithoutTranslationNothingIsPaintedNotEvenPressed) {
    auto button = stopButton(&m_notify);
    auto play = peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(&m_notify, 0);
    wxFrame frame(nullptr, wxID_ANY, "t");
    auto time = peru::makeObject<mpl::CPlayerTimeControl>(&frame, &m_notify);
    auto slider = peru::makeObject<mpl::CPlayerTimelineControl>(&m_notify);
    // Width, maximum and value give the slider something it could draw, so a blank result is not
    // just due to an empty slider.
    slider->setWidth(100);
    slider->setMaximum(10);
    slider->setValue(5);
    wxBitmap target(120, 40, 24);
    {
        // The inner block ends the memory DC before the bitmap is converted: a bitmap should not
        // be read while it is still selected into a DC.
        wxMemoryDC dc(target);
        dc.SetBackground(wxBrush(kPanelColour));
        dc.Clear();
        for (mpl::IPlayerControl* control : std::vector<mpl::IPlayerControl*>{button.get(), play.get(), time.get(),
                                                                             slider.get()}) {
            EXPECT_FALSE(control->onMouseMove(0, 0));
            control->paint(dc);
            control->paintPressed(dc);
        }
    }
    const wxImage image = target.ConvertToImage();
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) ASSERT_EQ(vltest::pixelAt(image, x, y), kPanelColour) << x << "," << y;
}

TEST_F(ControlTest, ButtonTakesItsNormalPicturesSizeAndIgnoresWidths) {
    auto button = stopButton(&m_notify);
    EXPECT_EQ(button->getWidth(), 32);
    EXPECT_EQ(button->getHeight(), 32);
    EXPECT_EQ(button->getSpacing(), -11);
    // The pictures alone decide the size, so a layout that hands out widths cannot stretch a
    // button.
    button->setWidth(300);
    EXPECT_EQ(button->getWidth(), 32);
    auto play = peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(&m_notify, 0);
    play->setWidth(7);
    EXPECT_EQ(play->getWidth(), 32);
    EXPECT_EQ(play->getHeight(), 32);
    EXPECT_EQ(play->getSpacing(), 0);
}

TEST_F(ControlTest, MissingPicturesMakeAnEmptyButtonThatPaintsNothing) {
    auto button = peru::makeObject<mpl::CPlayerButtonControl>(mpl::kPlayerClose, &m_notify, "none.png", "none2.png",
                                                              "none3.png", 0);
    EXPECT_EQ(button->getWidth(), 0);
    EXPECT_EQ(button->getHeight(), 0);
    // The button does get a place here, so it is the empty size that keeps it from being hit or
    // painted: a rectangle of width 0 does not even contain its own corner.
    button->setTransform(graphics::makeTranslationMatrix(2, 2));
    EXPECT_FALSE(button->onMouseMove(2, 2));
    wxBitmap target(10, 10, 24);
    {
        wxMemoryDC dc(target);
        dc.SetBackground(wxBrush(kPanelColour));
        dc.Clear();
        button->paint(dc);
        button->paintPressed(dc);
    }
    const wxImage image = target.ConvertToImage();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(vltest::pixelAt(image, x, y), kPanelColour) << x << "," << y;
}

TEST_F(ControlTest, FaderHearsOfTheHighlightOnlyWhenItChanges) {
    auto button = stopButton(&m_notify);
    button->setTransform(graphics::makeTranslationMatrix(0, 0));
    // The test steps the fader by hand with tick() and runs no event loop, so the outcome does not
    // depend on timing.
    mpl::CPlayerControlFaderThread& fader = button->getFader();
    // Settled at the bottom: a step of its own shows nothing.
    fader.tick();
    ASSERT_TRUE(fader.isWaiting());
    // The counter is set back before each quiet phase, so that a single notification is enough to
    // fail the check after it.
    m_notify.resized = 0;
    fader.tick();
    EXPECT_EQ(m_notify.resized, 0);

    EXPECT_FALSE(button->onMouseMove(50, 50));
    fader.tick();
    EXPECT_EQ(m_notify.resized, 0) << "no change, no wake";

    EXPECT_TRUE(button->onMouseMove(5, 5));
    // Eight steps are enough for a whole fade. The level must then be exactly 1.0, so it has to
    // stop at the end and not merely come near it.
    for (int i = 0; i < 8; ++i) fader.tick();
    EXPECT_EQ(fader.getLevel(), 1.0);
    ASSERT_TRUE(fader.isWaiting());
    m_notify.resized = 0;
    EXPECT_TRUE(button->onMouseMove(6, 6));
    EXPECT_TRUE(button->isHighlighted());
    fader.tick();
    EXPECT_EQ(m_notify.resized, 0) << "still inside: the fader is not woken";

    EXPECT_FALSE(button->onMouseMove(60, 6));
    EXPECT_FALSE(button->isHighlighted());
    for (int i = 0; i < 8; ++i) fader.tick();
    EXPECT_EQ(fader.getLevel(), 0.0);
    // The counter was still 0 when the pointer left, so these notifications all stem from the fade
    // back down.
    EXPECT_GT(m_notify.resized, 0);
}

// What counts is the highlight left by the last mouse move, not the position of the press. Hence a
// press at (5, 5) sends nothing without a move before it, while one at (100, 5) does after a move
// inside.
TEST_F(ControlTest, PressSendsTheCommandOnlyWhileHighlighted) {
    struct SCase {
        const char* name;
        wxPoint moved, pressed;
        bool sends;
    };
    const SCase cases[] = {
        {"never moved, pressed inside", wxPoint(-1, -1), wxPoint(5, 5), false},
        {"moved away, pressed inside", wxPoint(100, 5), wxPoint(5, 5), false},
        {"moved inside, pressed inside", wxPoint(5, 5), wxPoint(5, 5), true},
        {"moved inside, pressed outside", wxPoint(5, 5), wxPoint(100, 5), true},
    };
    for (const SCase& c : cases) {
        // Each case has its own recorder, declared before the button so that it is destroyed after
        // it.
        CRecordingNotify notify;
        auto button = stopButton(&notify);
        button->setTransform(graphics::makeTranslationMatrix(0, 0));
        // An x of -1 marks the case in which the button never hears of the mouse at all.
        if (c.moved.x >= 0) button->onMouseMove(c.moved.x, c.moved.y);
        notify.events.clear();
        button->onPress(c.pressed.x, c.pressed.y);
        // The order matters too: the command goes out first, and the request to show the change
        // follows.
        const std::vector<std::string> expected =
            c.sends ? std::vector<std::string>{"command 3", "resized"} : std::vector<std::string>{};
        EXPECT_EQ(notify.events, expected) << c.name;
        if (c.sends) {
            // The cast yields the interface pointer that the recorder was given. at() throws if no
            // command came, since the failed EXPECT_EQ above does not stop the test.
            EXPECT_EQ(notify.commands.at(0).control, static_cast<mpl::IPlayerControl*>(button.get()));
        }
    }
}

TEST_F(ControlTest, TooltipsFollowTheCommand) {
    struct SCase {
        int command;
        const char* text;
    };
    // Command 2 has no text on a plain button; the "Pause" tooltip comes from the play/pause
    // button, which chooses it by its own state.
    const SCase cases[] = {{1, "Play"}, {3, "Stop"}, {6, "Fullscreen"}, {7, "Close player"},
                           {2, ""},     {4, ""},     {5, ""},           {0, ""}};
    for (const SCase& c : cases) {
        auto button = peru::makeObject<mpl::CPlayerButtonControl>(c.command, &m_notify, "button_stop.png",
                                                                  "button_stop_highlight.png",
                                                                  "button_stop_pressed.png", 0);
        EXPECT_EQ(button->getToolTip(), c.text) << c.command;
        EXPECT_EQ(button->getCommand(), c.command);
    }
}

TEST_F(ControlTest, PlayPauseSendsByItsPlayingState) {
    auto play = peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(&m_notify, 0);
    play->setTransform(graphics::makeTranslationMatrix(0, 0));
    ASSERT_TRUE(play->onMouseMove(3, 3));
    EXPECT_EQ(play->getToolTip(), "Play");
    m_notify.events.clear();
    play->onPress(3, 3);
    // The second press sends the same command again, because a press does not switch the button's
    // state. That is left to whoever receives the command and calls setPlaying().
    play->onPress(3, 3);
    EXPECT_EQ(m_notify.events, (std::vector<std::string>{"command 1", "resized", "command 1", "resized"}));
    EXPECT_FALSE(play->isPlaying()) << "only the panel changes the state";

    m_notify.events.clear();
    // A change of state asks for a repaint but sends no command, so the receiver of a command can
    // call this without setting off another one.
    play->setPlaying(true);
    EXPECT_EQ(m_notify.events, std::vector<std::string>{"resized"});
    EXPECT_EQ(play->getToolTip(), "Pause");
    m_notify.events.clear();
    play->onPress(3, 3);
    play->onPress(3, 3);
    EXPECT_EQ(m_notify.events, (std::vector<std::string>{"command 2", "resized", "command 2", "resized"}));
    play->setPlaying(false);
    EXPECT_EQ(play->getToolTip(), "Play");
}

// The button has one fader for its play pictures and one for its pause pictures. Both must follow
// the pointer, whichever is showing; otherwise a change of state under a resting pointer would
// switch to a picture at the wrong level.
TEST_F(ControlTest, BothFadersOfPlayPauseHearTheHighlight) {
    auto play = peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(&m_notify, 0);
    play->setTransform(graphics::makeTranslationMatrix(0, 0));
    mpl::CPlayerControlFaderThread& playFader = play->getPlayFader();
    mpl::CPlayerControlFaderThread& pauseFader = play->getPauseFader();
    ASSERT_TRUE(play->onMouseMove(3, 3));
    for (int i = 0; i < 9; ++i) {
        playFader.tick();
        pauseFader.tick();
    }
    EXPECT_EQ(playFader.getLevel(), 1.0);
    EXPECT_EQ(pauseFader.getLevel(), 1.0);
    // The button covers x from 0 to 31, so 40 is outside and both levels must fall again.
    ASSERT_FALSE(play->onMouseMove(40, 3));
    for (int i = 0; i < 9; ++i) {
        playFader.tick();
        pauseFader.tick();
    }
    EXPECT_EQ(playFader.getLevel(), 0.0);
    EXPECT_EQ(pauseFader.getLevel(), 0.0);
}

TEST_F(ControlTest, TimeDisplayIsAsLargeAsItsLongestUsualText) {
    wxFrame frame(nullptr, wxID_ANY, "t");
    auto time = peru::makeObject<mpl::CPlayerTimeControl>(&frame, &m_notify);
    wxClientDC dc(&frame);
    // The measurement only matches if the DC uses the same font as the control.
    dc.SetFont(*wxNORMAL_FONT);
    const int text = dc.GetTextExtent("00:00:00 / 00:00:00").x;
    // Guards against a font that measures next to nothing, with which the width check below would
    // say little.
    ASSERT_GT(text, 50);
    // The text's width plus 8 pixels for each of the two end pictures.
    EXPECT_EQ(time->getWidth(), text + 2 * 8);
    EXPECT_EQ(time->getHeight(), 24);
    time->setWidth(10);
    EXPECT_EQ(time->getWidth(), text + 2 * 8);
    EXPECT_EQ(time->getText(), "00:00:00 / 00:00:00");
    time->setPosition(65.5);
    time->setDuration(3725);
    // The half second of 65.5 is cut off, leaving 1 minute 5; 3725 is 3600 + 2 * 60 + 5, thus
    // 01:02:05.
    EXPECT_EQ(time->getText(), "00:01:05 / 01:02:05");
    EXPECT_EQ(time->getSpacing(), 0);
    EXPECT_FALSE(time->onMouseMove(1, 1));
    EXPECT_FALSE(time->isHighlighted());
    EXPECT_EQ(time->getToolTip(), "");
    time->onPress(1, 1);
    EXPECT_TRUE(m_notify.commands.empty());
}

TEST_F(ControlTest, FormatTimeKeepsEveryHourDigit) {
    struct SCase {
        double seconds;
        const char* text;
    };
    // Fractions are dropped and not rounded, so 59.9 stays at 59 and does not tip into the next
    // minute. Hours are padded to two digits but not limited to them: 360000 / 3600 gives 100.
    // Negative times show as zero.
    const SCase cases[] = {{0, "00:00:00"},       {5, "00:00:05"},         {59.9, "00:00:59"},
                           {60, "00:01:00"},      {3600, "01:00:00"},      {3725, "01:02:05"},
                           {36000, "10:00:00"},   {360000, "100:00:00"},   {-1, "00:00:00"},
                           {-0.5, "00:00:00"}};
    for (const SCase& c : cases) EXPECT_EQ(mpl::CPlayerTimeControl::formatTime(c.seconds), c.text) << c.seconds;
}

TEST_F(ControlTest, PressTargetIsTheLastHighlightedControl) {
    auto stop = stopButton(&m_notify);
    auto play = peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(&m_notify, 0);
    // The order of the list decides: of several highlighted controls the later one gets the press.
    mpl::PlayerControlList list{stop, play};
    EXPECT_EQ(mpl::findPressTarget(list), nullptr);
    EXPECT_EQ(mpl::findPressTarget({}), nullptr);
    stop->setTransform(graphics::makeTranslationMatrix(0, 0));
    // Stop covers x from 0 to 31 and play starts at 25, so they share 25 to 31: x = 10 lies in
    // stop alone, x = 28 in both.
    play->setTransform(graphics::makeTranslationMatrix(25, 0));
    stop->onMouseMove(10, 5);
    play->onMouseMove(10, 5);
    EXPECT_EQ(mpl::findPressTarget(list), stop.get());
    stop->onMouseMove(28, 5);
    // Both controls are told of each move, because each one keeps its own highlight; skipping one
    // would leave its old state standing.
    play->onMouseMove(28, 5);
    EXPECT_EQ(mpl::findPressTarget(list), play.get());
}

// --- on the panel ---

using ControlLookTest = controltest::ControlPanelTest;

TEST_F(ControlLookTest, ButtonShowsItsNormalHighlightAndPressedPictures) {
    auto stop = m_panel->add(stopButton(m_panel));
    // The layout gives the button its translation; before it there is no rectangle to compare and
    // nothing is painted.
    m_panel->layout();
    const wxRect rect = stop->getRect();
    ASSERT_EQ(rect.GetSize(), wxSize(32, 32));
    const wxImage normal = controltest::skinPicture("button_stop.png");
    const wxImage highlight = controltest::skinPicture("button_stop_highlight.png");
    const wxImage pressed = controltest::skinPicture("button_stop_pressed.png");
    // The pictures differ, so the looks can be told apart.
    ASSERT_GT(mismatchesBetween(normal, highlight), 100);
    // Without a clear difference a screenshot could match the wrong picture and still pass.
    ASSERT_GT(mismatchesBetween(highlight, pressed), 100);

    wxImage screen = shot("button-normal");
    EXPECT_EQ(mismatches(screen, normal, rect.x, rect.y), 0);
    // The pixel just left of the button keeps the panel's colour, so the picture does not spill
    // over its rectangle.
    EXPECT_EQ(shown(screen, rect.x - 1, rect.y + 5), kPanelColour);

    mouseMove(rect.x + 16, rect.y + 16);
    // The fade has to be over first: a shot taken on the way would show a blend that matches
    // neither picture.
    ASSERT_TRUE(settled(stop->getFader(), 1.0));
    screen = shot("button-highlight");
    EXPECT_EQ(mismatches(screen, highlight, rect.x, rect.y), 0);

    mouseDown(rect.x + 16, rect.y + 16);
    // The mouse button has not been let go, so the pressed picture must still be showing.
    screen = shot("button-pressed");
    EXPECT_EQ(mismatches(screen, pressed, rect.x, rect.y), 0);
    ASSERT_EQ(m_panel->commands.size(), 1u);
    EXPECT_EQ(m_panel->commands[0].command, mpl::kPlayerStop);
}

TEST_F(ControlLookTest, TheFadersTimerRestsAtEitherEndAndAHighlightStartsIt) {
    auto stop = m_panel->add(stopButton(m_panel));
    m_panel->layout();
    const wxRect rect = stop->getRect();
    mpl::CPlayerControlFaderThread& fader = stop->getFader();
    ASSERT_TRUE(settled(fader, 0.0));
    // A fader at rest must stop its timer, or the panel would go on waking up for nothing.
    EXPECT_FALSE(fader.isTimerRunning());
    // Resting, it asks for nothing more.
    const int resized = m_panel->resized;
    // Events run for a while here, so a timer still ticking would have the chance to raise the
    // count.
    vltest::pumpEvents(300);
    EXPECT_EQ(m_panel->resized, resized);

    mouseMove(rect.x + 16, rect.y + 16);
    EXPECT_TRUE(fader.isTimerRunning());
    ASSERT_TRUE(settled(fader, 1.0));
    EXPECT_FALSE(fader.isTimerRunning());

    mouseMove(rect.x - 20, rect.y + 16);
    EXPECT_TRUE(fader.isTimerRunning());
    ASSERT_TRUE(settled(fader, 0.0));
    // The way down must end like the way up: the timer stops at level 0 as well.
    EXPECT_FALSE(fader.isTimerRunning());
}

TEST_F(ControlLookTest, PlayPauseShowsThePausePicturesWhilePlaying) {
    auto play = m_panel->add(peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(m_panel, 0));
    // As the panel does: a play command starts playing.
    m_panel->onCommand = [&play](mpl::IPlayerControl*, int command) { play->setPlaying(command == mpl::kPlayerPlay); };
    m_panel->layout();
    const wxRect rect = play->getRect();
    // The two symbols must differ, or the shots below could not tell the states apart.
    ASSERT_GT(mismatchesBetween(controltest::skinPicture("button_play.png"), controltest::skinPicture("button_pause.png")),
              20);
    wxImage screen = shot("play-normal");
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("button_play.png"), rect.x, rect.y), 0);

    play->setPlaying(true);
    screen = shot("pause-normal");
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("button_pause.png"), rect.x, rect.y), 0);

    mouseMove(rect.x + 3, rect.y + 3);
    // It is the pause pictures' fader that counts here, since the button is in its playing state.
    ASSERT_TRUE(settled(play->getPauseFader(), 1.0));
    screen = shot("pause-highlight");
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("button_pause_highlight.png"), rect.x, rect.y), 0);

    // The user pressed pause; the panel paused at once, but the button keeps
    // the look of what was pressed.
    mouseDown(rect.x + 3, rect.y + 3);
    ASSERT_EQ(m_panel->commands.size(), 1u);
    EXPECT_EQ(m_panel->commands[0].command, mpl::kPlayerPause);
    EXPECT_FALSE(play->isPlaying());
    // The state has already gone back to not playing, yet the shot must show the pressed pause
    // picture. Choosing the picture by the current state would show play's instead.
    screen = shot("pause-pressed");
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("button_pause_pressed.png"), rect.x, rect.y), 0);
}

TEST_F(ControlLookTest, TimeTextIsCentredInTheMiddlePart) {
    auto time = m_panel->add(peru::makeObject<mpl::CPlayerTimeControl>(m_panel, m_panel));
    m_panel->layout();
    const wxRect rect = time->getRect();
    // The usual text fills the middle part; one with a hundred hours is a
    // digit wider and spills over both ends alike.
    const double cases[] = {5, 360000};
    for (const double position : cases) {
        time->setPosition(position);
        time->setDuration(3725);
        // The position goes into the name, so the two cases do not share one.
        const wxImage screen = shot("time-" + std::to_string(static_cast<int>(position)));
        // The ink of the white text, within the box.
        int left = rect.GetRight(), right = rect.x, top = rect.GetBottom(), bottom = rect.y;
        for (int y = rect.y; y <= rect.GetBottom(); ++y) {
            for (int x = rect.x; x <= rect.GetRight(); ++x) {
                const wxColour c = shown(screen, x, y);
                // Only bright pixels count as ink. The middle part's own colour, (31, 34, 40), is
                // far below the limit, and so are the faintest edges of smoothed letters.
                if (c.Red() > 150 && c.Green() > 150 && c.Blue() > 150) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // The search starts with the edges swapped, left at the right end and right at the left,
        // so without any ink this check fails.
        ASSERT_LT(left, right) << "no text";
        // 8 pixels at either end belong to the end pictures; the text is centred in what lies
        // between them.
        const double middle = rect.x + 8 + (rect.width - 16) / 2.0;
        // Adding 1 turns the last ink column into the edge behind it: ink from 10 to 19 has its
        // middle at 15. The tolerance allows for the uneven blank space that glyphs have at their
        // sides.
        EXPECT_NEAR((left + right + 1) / 2.0, middle, 2.0) << position;
        EXPECT_NEAR((top + bottom + 1) / 2.0, rect.y + rect.height / 2.0, 3.0) << position;
        // The end pictures can only be compared whole with the usual text, because the longer one
        // runs across them.
        if (position == 5) {
            EXPECT_EQ(mismatches(screen, controltest::skinPicture("timebox_background_left.png"), rect.x, rect.y), 0);
            EXPECT_GE(left, rect.x + 8);
            EXPECT_LE(right, rect.GetRight() - 8);
            // GetRight() is the last column inside the box, so the 8 columns of the right end
            // start at GetRight() - 7; in a box from 0 to 99 they are 92 to 99.
            EXPECT_EQ(mismatches(screen, controltest::skinPicture("timebox_background_right.png"), rect.GetRight() - 7,
                                 rect.y),
                      0);
            // Outside the text the middle part shows its own colour.
            EXPECT_EQ(shown(screen, rect.x + 9, rect.y + 1), wxColour(31, 34, 40));
            EXPECT_EQ(shown(screen, rect.GetRight() - 9, rect.GetBottom() - 1), wxColour(31, 34, 40));
        } else {
            // The hundred-hour text must reach into the left end picture; clipping or shrinking it
            // to the middle part would fail here.
            EXPECT_LT(left, rect.x + 8);
        }
    }
}

TEST_F(ControlLookTest, PressWhereStopAndPlayOverlapSendsPlayOnly) {
    auto stop = m_panel->add(stopButton(m_panel));
    auto play = m_panel->add(peru::makeObject<mpl::CPlayerPlayPauseButtonControl>(m_panel, 0));
    m_panel->layout();
    const wxRect stopRect = stop->getRect(), playRect = play->getRect();
    // The stop button's spacing puts play/pause 7 pixels into it.
    ASSERT_EQ(playRect.x, stopRect.GetRight() + 1 - 7);

    // With the real pointer: a press in the shared strip.
    wxUIActionSimulator simulator;
    // The simulator works in screen coordinates. 3 pixels into play/pause lies within the 7
    // columns it shares with the stop button.
    const wxPoint at = m_panel->ClientToScreen(wxPoint(playRect.x + 3, playRect.y + 10));
    // The move is repeated until both buttons have noticed the pointer, since real pointer events
    // arrive in their own time. Clicking earlier could find just one of them highlighted.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] {
        simulator.MouseMove(at);
        vltest::pumpEvents(20);
        return stop->isHighlighted() && play->isHighlighted();
    }));
    simulator.MouseClick();
    ASSERT_TRUE(vltest::pumpEventsUntil([this] { return !m_panel->commands.empty(); }));
    // Gives a second command, wrongly sent by the stop button, time to arrive before the count is
    // checked.
    vltest::pumpEvents(100);
    ASSERT_EQ(m_panel->commands.size(), 1u);
    EXPECT_EQ(m_panel->commands[0].control, static_cast<mpl::IPlayerControl*>(play.get()));
    EXPECT_EQ(m_panel->commands[0].command, mpl::kPlayerPlay);

    // Play/pause is drawn over the stop button there.
    mouseMove(0, 0);
    const wxImage screen = shot("overlap");
    // The comparison covers play/pause's full rectangle, including the shared columns, where the
    // stop button would show if it were painted last.
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("button_play.png"), playRect.x, playRect.y), 0);
}

}  // namespace
