// The player's position time line and volume slider on a panel of the
// test's own: values under the mouse, presses, tooltips, the volume they
// keep, and the thumb and markers judged by screenshots.
#include <gtest/gtest.h>

#include "editor/media/tests/PlayerControlTestSupport.h"

namespace {

// The display and the player are the program's own, set up in
// player_controls_test.cpp.

using controltest::CRecordingNotify;
using controltest::kPanelColour;

// The skin's ends are 6 pixels wide: a slider 112 wide has a 100-pixel track.
constexpr int kEnd = 6;

// Sliders here stand alone, without a panel: the tests set width and transform by hand and call
// the mouse methods directly. The notify object records the commands sent. It is a member, so it
// outlives the sliders, which hold a pointer to it.
class SliderTest : public ::testing::Test {
protected:
    // With the defaults the slider covers x 20 to 131 and, being 14 high, y 10 to 23. Its track
    // starts at 26 and ends at 126.
    peru::P<mpl::CPlayerTimelineControl> timeline(int width = 112, int left = 20) {
        auto slider = peru::makeObject<mpl::CPlayerTimelineControl>(&m_notify);
        slider->setWidth(width);
        slider->setTransform(graphics::makeTranslationMatrix(left, 10));
        return slider;
    }
    CRecordingNotify m_notify;
};

TEST_F(SliderTest, StartsUnknownAsHighAsTheTimeLinesBackground) {
    auto slider = peru::makeObject<mpl::CPlayerTimelineControl>(&m_notify);
    EXPECT_EQ(slider->getWidth(), 0);
    EXPECT_EQ(slider->getHeight(), 14);
    EXPECT_EQ(slider->getSpacing(), 0);
    EXPECT_EQ(slider->getValue(), 0.0);
    // A maximum of -1 means that the length is not known, and a pending value of -1 that no
    // command is being sent.
    EXPECT_EQ(slider->getMaximum(), -1.0);
    EXPECT_EQ(slider->getPendingValue(), -1.0);
    EXPECT_TRUE(slider->getMarkers().empty());
    EXPECT_EQ(slider->getCommand(), mpl::kPlayerSeek);
    slider->setWidth(90);
    EXPECT_EQ(slider->getWidth(), 90);
}

TEST_F(SliderTest, WithoutMaximumEveryPlaceIsZeroAndThereIsNoTip) {
    auto slider = timeline();
    for (int x : {0, 20, 70, 131, 500}) EXPECT_EQ(slider->valueAt(x), 0.0) << x;
    // A press counts only while the slider is highlighted, so the move has to come first.
    ASSERT_TRUE(slider->onMouseMove(90, 12));
    EXPECT_EQ(slider->getToolTip(), "");
    slider->onPress(90, 12);
    ASSERT_EQ(m_notify.commands.size(), 1u);
    EXPECT_EQ(m_notify.commands[0].command, mpl::kPlayerSeek);
    EXPECT_EQ(m_notify.commands[0].pending, 0.0);
    // The pending value lives only as long as the command: the receiver saw 0.0, and afterwards it
    // is back at -1.
    EXPECT_EQ(slider->getPendingValue(), -1.0);
}

TEST_F(SliderTest, MaximumOfZeroIsIgnored) {
    auto slider = timeline();
    // Zero leaves the maximum as it was, whether that is unknown or 42.5, while -1 is accepted and
    // makes the length unknown again.
    slider->setMaximum(0);
    EXPECT_EQ(slider->getMaximum(), -1.0);
    slider->setMaximum(42.5);
    slider->setMaximum(0);
    EXPECT_EQ(slider->getMaximum(), 42.5);
    slider->setMaximum(-1);
    EXPECT_EQ(slider->getMaximum(), -1.0);
}

TEST_F(SliderTest, PressesGiveTheValueUnderTheMouseWithinTheRange) {
    struct SCase {
        int x;
        double value;
    };
    // Left 20, track from 26 to 126, maximum 50.
    const SCase cases[] = {{20, 0.0}, {25, 0.0}, {26, 0.0}, {76, 25.0}, {77, 25.5}, {126, 50.0}, {131, 50.0}};
    // At x 77 the mouse is 51 pixels along the 100-pixel track, and 51 / 100 * 50 gives 25.5. At
    // 25 and 131 it is over the ends, where the value is held at 0 and 50.
    for (const SCase& c : cases) {
        // A new receiver and slider for each case keep the command count at one and let no
        // highlight carry over. The receiver is declared first so that it is destroyed last.
        CRecordingNotify notify;
        auto slider = peru::makeObject<mpl::CPlayerTimelineControl>(&notify);
        slider->setWidth(112);
        slider->setTransform(graphics::makeTranslationMatrix(20, 10));
        slider->setMaximum(50);
        EXPECT_EQ(slider->valueAt(c.x), c.value) << c.x;
        ASSERT_TRUE(slider->onMouseMove(c.x, 15));
        slider->onPress(c.x, 15);
        ASSERT_EQ(notify.commands.size(), 1u);
        EXPECT_EQ(notify.commands[0].pending, c.value) << c.x;
        EXPECT_EQ(slider->getPendingValue(), -1.0);
    }
    // Far outside, as a drag clamps it.
    auto slider = timeline();
    slider->setMaximum(50);
    EXPECT_EQ(slider->valueAt(-400), 0.0);
    EXPECT_EQ(slider->valueAt(4000), 50.0);
}

TEST_F(SliderTest, PressOutsideTheHighlightSendsNothing) {
    auto slider = timeline();
    slider->setMaximum(10);
    // The place is inside the slider, but no move has highlighted it yet.
    slider->onPress(60, 12);
    EXPECT_TRUE(m_notify.commands.empty());
    ASSERT_TRUE(slider->onMouseMove(60, 12));
    // y 40 is below the slider's last row, 23, so this move takes the highlight away and the press
    // after it is ignored although it is inside again.
    ASSERT_FALSE(slider->onMouseMove(60, 40));
    slider->onPress(60, 12);
    EXPECT_TRUE(m_notify.commands.empty());
}

TEST_F(SliderTest, PendingValueIsClearedWhenTheCommandRaises) {
    auto slider = timeline();
    slider->setMaximum(10);
    // The receiver throws in the middle of onPress. The exception must reach the caller, and the
    // pending value must still be reset on the way out.
    m_notify.onCommand = [](mpl::IPlayerControl*, int) { throw std::runtime_error("seek failed"); };
    ASSERT_TRUE(slider->onMouseMove(76, 12));
    EXPECT_THROW(slider->onPress(76, 12), std::runtime_error);
    EXPECT_EQ(slider->getPendingValue(), -1.0);
}

TEST_F(SliderTest, TimeTipNamesTheSecondUnderTheMouse) {
    auto slider = timeline();
    slider->setMaximum(100);
    struct SCase {
        int x;
        const char* tip;
    };
    // With a maximum of 100 on a 100-pixel track each pixel is one second, so 65 pixels along is
    // 01:05. At the very start the value is 0 and there is no tip.
    const SCase cases[] = {{20 + kEnd + 65, "Skip to 01:05"}, {20 + kEnd, ""}, {20 + kEnd + 100, "Skip to 01:40"}};
    for (const SCase& c : cases) {
        ASSERT_TRUE(slider->onMouseMove(c.x, 12));
        EXPECT_EQ(slider->getToolTip(), c.tip) << c.x;
    }
    // A move outside keeps the last place inside.
    slider->onMouseMove(20 + kEnd + 65, 12);
    ASSERT_FALSE(slider->onMouseMove(400, 12));
    EXPECT_EQ(slider->getToolTip(), "Skip to 01:05");
    // The tip is worked out when it is asked for, from the place kept: 65 / 100 * 7200 is 4680
    // seconds, which is 01:18:00. No new move is needed after the maximum changes.
    slider->setMaximum(7200);
    EXPECT_EQ(slider->getToolTip(), "Skip to 01:18:00");
}

TEST_F(SliderTest, NarrowerThanItsEndsEveryPlaceIsZero) {
    // Ten pixels are fewer than the two ends of 6 together, so no track is left to divide by. The
    // places tried are the first and last columns.
    auto slider = timeline(10);
    slider->setMaximum(60);
    EXPECT_EQ(slider->valueAt(20), 0.0);
    EXPECT_EQ(slider->valueAt(29), 0.0);
}

TEST_F(SliderTest, VolumeStartsAtTheStoredVolumeAndKeepsEveryValue) {
    mpl::CApp* app = mpl::CApp::getInstance();
    // The volume has to be stored before the control is built, since the control takes its
    // starting value from the application.
    app->setVolume(40);
    auto volume = peru::makeObject<mpl::CPlayerVolumeControl>(&m_notify);
    EXPECT_EQ(volume->getWidth(), 75);
    EXPECT_EQ(volume->getHeight(), 14);
    EXPECT_EQ(volume->getValue(), 40.0);
    EXPECT_EQ(volume->getMaximum(), 100.0);
    EXPECT_EQ(volume->getCommand(), mpl::kPlayerVolume);
    EXPECT_EQ(app->getVolume(), 40);

    struct SCase {
        double value;
        int stored;
        const char* tip;
    };
    // The stored volume is cut to a whole number, not rounded (33.9 gives 33), and held between 0
    // and 100. The slider itself keeps what it was given, so 130 is stored as 100 while value and
    // tip still say 130.
    const SCase cases[] = {{33.9, 33, "volume (33%)"}, {75, 75, "volume (75%)"}, {100, 100, "volume (100%)"},
                           {0, 0, "volume (0%)"},       {130, 100, "volume (130%)"}, {-5, 0, "volume (-5%)"}};
    for (const SCase& c : cases) {
        volume->setValue(c.value);
        EXPECT_EQ(volume->getValue(), c.value);
        EXPECT_EQ(app->getVolume(), c.stored) << c.value;
        EXPECT_EQ(volume->getToolTip(), c.tip) << c.value;
    }
    // The application object is shared with other tests, so the volume is not left at the last
    // case's 0.
    app->setVolume(100);
}

TEST_F(SliderTest, VolumePressGivesPercentUnderTheMouse) {
    auto volume = peru::makeObject<mpl::CPlayerVolumeControl>(&m_notify);
    volume->setTransform(graphics::makeTranslationMatrix(0, 0));
    // A 63-pixel track from 6 to 69.
    ASSERT_TRUE(volume->onMouseMove(6 + 21, 5));
    volume->onPress(6 + 21, 5);
    ASSERT_EQ(m_notify.commands.size(), 1u);
    EXPECT_EQ(m_notify.commands[0].command, mpl::kPlayerVolume);
    // 21 of 63 pixels is a third of 100. The pending value keeps its fraction; the comparison is
    // near because a third has no exact binary form.
    EXPECT_NEAR(m_notify.commands[0].pending, 100.0 / 3, 1e-9);
}

// --- painting, on the panel ---

class SliderLookTest : public controltest::ControlPanelTest {
protected:
    // The columns of a row of the panel that show the colour.
    std::vector<int> columnsOf(const wxImage& screen, int y, const wxColour& colour) const {
        // Columns come out from left to right, so callers may take front and back as the edges of
        // what is painted, and expected lists must be in ascending order.
        std::vector<int> columns;
        for (int x = 0; x < kWidth; ++x)
            if (shown(screen, x, y) == colour) columns.push_back(x);
        return columns;
    }
    // These are compared for exact equality with screenshot pixels, so a skin picture painted in
    // other colours needs new values here.
    const wxColour kThumb{216, 219, 226}, kMarker{240, 192, 64}, kTrack{108, 155, 224};
};

TEST_F(SliderLookTest, WithoutLengthThereIsNoThumbAndNoMarker) {
    auto slider = m_panel->add(peru::makeObject<mpl::CPlayerTimelineControl>(m_panel));
    slider->setWidth(212);
    // Markers are given although no maximum is set: without a length there is no place to put
    // them.
    slider->setMarkers({10, 20});
    m_panel->layout();
    const wxRect rect = slider->getRect();
    const wxImage screen = shot("timeline-unknown");
    // The track is there; thumb and markers are not.
    EXPECT_EQ(shown(screen, rect.x + 100, rect.y + 7), kTrack);
    for (int y = rect.y; y < rect.GetBottom(); ++y) {
        EXPECT_TRUE(columnsOf(screen, y, kThumb).empty()) << y;
        EXPECT_TRUE(columnsOf(screen, y, kMarker).empty()) << y;
    }
}

TEST_F(SliderLookTest, MarkersAndThumbAreCentredOnTheirTimes) {
    auto slider = m_panel->add(peru::makeObject<mpl::CPlayerTimelineControl>(m_panel));
    slider->setWidth(212);  // a 200-pixel track
    slider->setMaximum(100);
    slider->setValue(25);
    // The track has 2 pixels for each second, so 10, 75 and 60 fall at 20, 150 and 120. The times
    // need not be given in order.
    slider->setMarkers({0, 10, 75, 60});
    m_panel->layout();
    const wxRect rect = slider->getRect();
    const int track = rect.x + kEnd;
    const wxImage screen = shot("timeline-markers");
    // The marker is 2 pixels wide: at 20, 150 and 120 along the track, none at 0.
    const std::vector<int> expected = {track + 19, track + 20, track + 119, track + 120, track + 149, track + 150};
    // Each marker starts one pixel before its time, so the one at 20 covers columns 19 and 20.
    EXPECT_EQ(columnsOf(screen, rect.y + 5, kMarker), expected);
    // The thumb, 12 wide, centred on 50 along the track.
    const std::vector<int> thumb = columnsOf(screen, rect.y + 7, kThumb);
    ASSERT_FALSE(thumb.empty());
    // The last column is inclusive, hence the 1: a thumb over columns 44 to 55 gives (44 + 55 + 1)
    // / 2 = 50.
    EXPECT_EQ((thumb.front() + thumb.back() + 1) / 2, track + 50);
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("slider_thumb.png"), track + 50 - 6, rect.y), 0);
}

TEST_F(SliderLookTest, FullVolumePutsTheThumbAtTheTracksEnd) {
    auto volume = m_panel->add(peru::makeObject<mpl::CPlayerVolumeControl>(m_panel));
    volume->setValue(100);
    m_panel->layout();
    const wxRect rect = volume->getRect();
    ASSERT_EQ(rect.width, 75);
    const wxImage screen = shot("volume-full");
    // The thumb starts at 6 + 63 - 6 = 63 and is 12 wide, so at full volume it ends at column 74,
    // the last of the 75.
    EXPECT_EQ(mismatches(screen, controltest::skinPicture("volume_thumb.png"), rect.x + kEnd + 63 - 6, rect.y), 0);
    const std::vector<int> thumb = columnsOf(screen, rect.y + 7, kThumb);
    ASSERT_FALSE(thumb.empty());
    EXPECT_EQ((thumb.front() + thumb.back() + 1) / 2, rect.x + kEnd + 63);
    mpl::CApp::getInstance()->setVolume(100);
}

TEST_F(SliderLookTest, HighlightedThumbShowsItsHighlightPicture) {
    auto slider = m_panel->add(peru::makeObject<mpl::CPlayerTimelineControl>(m_panel));
    slider->setWidth(212);
    slider->setMaximum(100);
    slider->setValue(50);
    m_panel->layout();
    const wxRect rect = slider->getRect();
    const wxImage highlight = controltest::skinPicture("slider_thumb_highlight.png");
    // The two pictures must differ clearly, or a match with the highlight would prove nothing.
    ASSERT_GT(controltest::mismatchesBetween(controltest::skinPicture("slider_thumb.png"), highlight), 10);
    // Column 30 is over the slider but far from the thumb, which covers 100 to 111: being anywhere
    // on the slider highlights it.
    mouseMove(rect.x + 30, rect.y + 5);
    // The screenshot waits until the fade is complete, since a thumb in mid-fade need not match
    // the picture.
    ASSERT_TRUE(settled(slider->getFader(), 1.0));
    const wxImage screen = shot("timeline-highlight");
    EXPECT_EQ(mismatches(screen, highlight, rect.x + kEnd + 100 - 6, rect.y), 0);
}

}  // namespace
