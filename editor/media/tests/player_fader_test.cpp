// The control fader's steps, driven tick by tick, its faded picture, and the
// player's time text.
#include <gtest/gtest.h>

#include <vector>

#include <wx/dcmemory.h>
#include <wx/image.h>

#include "editor/media/PlayerControlFader.h"
#include "editor/media/PlayerControlNotify.h"

namespace {

// Records the level shown at every repaint request.
class CNotify : public mpl::IControlNotify {
public:
    // The level is read back from the fader at the moment of the request; -1.0 is recorded if no
    // fader is being watched yet.
    void onControlResized(mpl::IPlayerControl* control) override {
        EXPECT_EQ(control, m_pExpected);
        levels.push_back(m_pFader ? m_pFader->getLevel() : -1.0);
    }
    void onControlCommand(mpl::IPlayerControl*, int) override { ADD_FAILURE() << "no commands from a fader"; }

    void watch(const mpl::CPlayerControlFaderThread* fader, mpl::IPlayerControl* control) {
        m_pFader = fader;
        m_pExpected = control;
    }
    std::vector<double> levels;

private:
    const mpl::CPlayerControlFaderThread* m_pFader = nullptr;
    mpl::IPlayerControl* m_pExpected = nullptr;
};

// With alpha, columns 0 to 2 get the given value and columns 3 to 5 get 40, so one picture can
// test an alpha above and one below the fade's level.
wxBitmap solid(const wxColour& colour, bool withAlpha, unsigned char alpha = 255) {
    wxImage image(6, 4);
    image.SetRGB(wxRect(0, 0, 6, 4), colour.Red(), colour.Green(), colour.Blue());
    if (withAlpha) {
        image.InitAlpha();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) image.SetAlpha(x, y, x < 3 ? alpha : 40);
    }
    return wxBitmap(image);
}

class FaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_normal = solid(*wxBLUE, false);
        m_highlight = solid(*wxRED, false);
    }
    // A fader settled at level 0, waiting, with nothing recorded yet.
    std::unique_ptr<mpl::CPlayerControlFaderThread> settled() {
        // The fader is given the addresses of the fixture's bitmaps and notifier, so it must go
        // before them; as a local of the test it does.
        auto fader = std::make_unique<mpl::CPlayerControlFaderThread>(m_control, &m_notify, &m_normal, &m_highlight);
        m_notify.watch(fader.get(), m_control);
        fader->start(false);
        fader->tick();
        EXPECT_TRUE(fader->isWaiting());
        // Start and the first tick together cause two repaints at level 0. They are cleared so
        // that the tests count from the first highlight.
        EXPECT_EQ(m_notify.levels, (std::vector<double>{0.0, 0.0}));
        m_notify.levels.clear();
        return fader;
    }
    static void expectLevels(const std::vector<double>& shown, const std::vector<double>& expected) {
        // The sizes must agree before the loop indexes both lists. Levels are sums of steps of
        // 0.175, hence the small tolerance.
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], expected[i], 1e-9) << i;
    }

    // An invented address; the notifier only compares it with the control the fader passes back.
    mpl::IPlayerControl* const m_control = reinterpret_cast<mpl::IPlayerControl*>(0x1234);
    CNotify m_notify;
    wxBitmap m_normal, m_highlight;
};

TEST_F(FaderTest, FadesInAndOutInSevenSteps) {
    auto fader = settled();
    fader->setHighlighted(true);
    for (int i = 0; i < 10; ++i) fader->tick();
    // Five steps of 0.175 reach 0.875 and a sixth would give 1.05, which is cut to 1.0. The start
    // level is shown too, which makes seven entries; the other three ticks find the fader waiting.
    expectLevels(m_notify.levels, {0.0, 0.175, 0.35, 0.525, 0.7, 0.875, 1.0});
    EXPECT_TRUE(fader->isWaiting());

    m_notify.levels.clear();
    fader->setHighlighted(false);
    for (int i = 0; i < 10; ++i) fader->tick();
    expectLevels(m_notify.levels, {1.0, 0.825, 0.65, 0.475, 0.3, 0.125, 0.0});
}

TEST_F(FaderTest, FadingOutDuringAFadeInReversesFromTheLevelReached) {
    auto fader = settled();
    fader->setHighlighted(true);
    for (int i = 0; i < 3; ++i) fader->tick();
    fader->setHighlighted(false);
    for (int i = 0; i < 5; ++i) fader->tick();
    // A fade from rest shows its start level first, but one turned round under way does not repeat
    // 0.35: it goes straight to 0.175 and then 0.0. The last three ticks add nothing.
    expectLevels(m_notify.levels, {0.0, 0.175, 0.35, 0.175, 0.0});
    EXPECT_TRUE(fader->isWaiting());
}

TEST_F(FaderTest, HighlightingTwiceOnlyWakesIt) {
    auto fader = settled();
    fader->setHighlighted(true);
    fader->setHighlighted(true);
    for (int i = 0; i < 7; ++i) fader->tick();
    EXPECT_NEAR(fader->getLevel(), 1.0, 1e-9);
    m_notify.levels.clear();
    // At the top the next pass clamps at once and waits again.
    fader->setHighlighted(true);
    fader->setHighlighted(true);
    for (int i = 0; i < 4; ++i) fader->tick();
    expectLevels(m_notify.levels, {1.0, 1.0});
    EXPECT_TRUE(fader->isWaiting());
}

TEST_F(FaderTest, PictureWithoutAlphaFadesAsOneAlpha) {
    auto fader = settled();
    fader->setHighlighted(true);
    for (int i = 0; i < 3; ++i) fader->tick();
    const wxImage faded = fader->getFadedBitmap()->ConvertToImage();
    ASSERT_TRUE(faded.HasAlpha());
    // 0.35 * 255 is 89.25, cut to 89. The same value is expected in every pixel, as the picture
    // brings no alpha of its own.
    const unsigned char expected = static_cast<unsigned char>(static_cast<int>(0.35 * 255.0));
    for (int y = 0; y < faded.GetHeight(); ++y)
        for (int x = 0; x < faded.GetWidth(); ++x) EXPECT_EQ(faded.GetAlpha(x, y), expected) << x << "," << y;
    EXPECT_EQ(faded.GetRed(2, 2), 255);
}

TEST_F(FaderTest, PictureWithAlphaKeepsTheSmallerAlpha) {
    m_highlight = solid(*wxRED, true, 200);
    auto fader = settled();
    fader->setHighlighted(true);
    // The five ticks show 0, 0.175, 0.35, 0.525 and 0.7; 0.7 * 255 is 178.5, cut to 178.
    for (int i = 0; i < 5; ++i) fader->tick();
    const wxImage faded = fader->getFadedBitmap()->ConvertToImage();
    ASSERT_TRUE(faded.HasAlpha());
    // Level 0.7 gives 178: below 200, above 40.
    EXPECT_EQ(faded.GetAlpha(0, 0), 178);
    EXPECT_EQ(faded.GetAlpha(5, 3), 40);
}

TEST_F(FaderTest, PaintsTheNormalPictureUnderTheFadedHighlight) {
    auto fader = settled();
    wxBitmap target(6, 4, 24);
    auto colourAt = [&](int x, int y) {
        wxMemoryDC dc(target);
        // Clearing to black first keeps an earlier call's colours from passing for a new painting.
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        fader->paint(dc, 0, 0);
        // The bitmap has to be released from the DC before it is converted, since a selected
        // bitmap must not be used elsewhere.
        dc.SelectObject(wxNullBitmap);
        const wxImage image = target.ConvertToImage();
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    };
    EXPECT_EQ(colourAt(1, 1), *wxBLUE);
    fader->setHighlighted(true);
    for (int i = 0; i < 7; ++i) fader->tick();
    EXPECT_EQ(colourAt(1, 1), *wxRED);
    fader->setHighlighted(false);
    // Four ticks down from the top show 1.0, 0.825, 0.65 and 0.475. Red is then 0.475 * 255, about
    // 121, and blue 0.525 * 255, about 134.
    for (int i = 0; i < 4; ++i) fader->tick();
    // Level 0.475: red over blue, half and half within rounding.
    const wxColour mixed = colourAt(1, 1);
    EXPECT_NEAR(mixed.Red(), 121, 3);
    EXPECT_NEAR(mixed.Blue(), 134, 3);
}

TEST_F(FaderTest, StoppedFaderNoLongerSteps) {
    auto fader = settled();
    fader->setHighlighted(true);
    fader->stop();
    fader->tick();
    EXPECT_TRUE(m_notify.levels.empty());
}

TEST(PlayerTimeTest, FormatsMinutesAndSecondsAndHoursFromOneHour) {
    // The cases sit on both sides of each change of form: 3599 is the last time without hours and
    // 3600 the first with them. 3725 is 3600 + 2 * 60 + 5, hence 01:02:05.
    const struct {
        int seconds;
        const char* text;
    } cases[] = {{0, "00:00"}, {59, "00:59"}, {60, "01:00"}, {3599, "59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}};
    for (const auto& c : cases) EXPECT_EQ(mpl::formatPlayerTime(c.seconds).ToStdString(), c.text) << c.seconds;
}

}  // namespace
