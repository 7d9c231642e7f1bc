// The splash window on an Xvfb of the test program's own: its size and
// place, the fade, the wait loop with a clock of the test's own, the beta
// badge as the screen shows it, and bitmaps made from raw pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/display.h>

#include "appbase/dialog/SplashFrame.h"
#include "appbase/tests/ScreenSupport.h"

using common::dialog::wx::createBitmapFromRgba;
using common::dialog::wx::CSplashFrame;

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

wxBitmap solidPicture(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

int64_t realMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Destroys the window and puts the time manager's clock back.
class SplashTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (m_splash) m_splash->Destroy();
        vltest::pumpEvents(50);
        CSplashFrame::setClock(nullptr);
    }
    CSplashFrame* make(const wxBitmap& picture) {
        m_picture = picture;
        m_splash = new CSplashFrame(&m_picture, nullptr);
        return m_splash;
    }

    wxBitmap m_picture;
    CSplashFrame* m_splash = nullptr;
};

TEST_F(SplashTest, TakesThePicturesSizeAndStartsHiddenAndTransparent) {
    CSplashFrame* splash = make(solidPicture(400, 300, *wxRED));
    EXPECT_EQ(splash->GetClientSize(), wxSize(400, 300));
    EXPECT_FALSE(splash->IsShown());
    EXPECT_EQ(splash->getOpacity(), 0);
    EXPECT_FALSE(splash->getFadeTimer().IsRunning());
    EXPECT_EQ(splash->getFadeTimer().GetId(), 6699);
    EXPECT_EQ(splash->GetParent(), nullptr);
    EXPECT_TRUE(splash->HasFlag(wxSTAY_ON_TOP));
    EXPECT_TRUE(splash->HasFlag(wxFRAME_NO_TASKBAR));
    EXPECT_FALSE(splash->HasFlag(wxCAPTION));

    // A picture without image data gives an empty window (GTK keeps 1 x 1).
    CSplashFrame empty(&wxNullBitmap, nullptr);
    EXPECT_LE(empty.GetClientSize().x, 1);
    EXPECT_LE(empty.GetClientSize().y, 1);
}

TEST_F(SplashTest, FadeStepsByEightAndStopsAtOpaque) {
    CSplashFrame* splash = make(solidPicture(40, 30, *wxRED));
    splash->getFadeTimer().Start(1000);
    std::vector<int> seen;
    for (int tick = 0; tick < 34; ++tick) {
        wxTimerEvent event(splash->getFadeTimer());
        splash->GetEventHandler()->ProcessEvent(event);
        seen.push_back(splash->getOpacity());
        if (tick < 31) { EXPECT_TRUE(splash->getFadeTimer().IsRunning()) << "tick " << tick + 1; }
        else EXPECT_FALSE(splash->getFadeTimer().IsRunning()) << "tick " << tick + 1;
    }
    std::vector<int> expected;
    for (int value = 8; value <= 248; value += 8) expected.push_back(value);
    expected.push_back(255);
    // Ticks after the stop (none come from the stopped timer) stay opaque.
    expected.push_back(255);
    expected.push_back(255);
    EXPECT_EQ(seen, expected);
}

TEST_F(SplashTest, WaitLoopEndsAtTwoSecondsOfItsClock) {
    struct SCase {
        const char* name;
        // Clock in milliseconds, by the number of readings the loop has taken and the
        // number taken since the fade stopped (-1 while it runs): a loaded machine
        // changes how late a reading comes, not what it reads.
        std::function<int64_t(int reading, int sinceFade)> clock;
        uint32_t expected;
    };
    const std::vector<SCase> cases = {
        // Time jumps past the mark a few wake-ups after the fade has stopped: with
        // no event left, the loop must still wake up and see it.
        {"jump after the fade", [](int, int sinceFade) { return sinceFade < 3 ? 0 : 2000; }, 2000},
        {"far beyond 32 bits", [](int reading, int) { return reading < 3 ? 0 : int64_t(5000000000); },
         uint32_t(int64_t(5000000000) & 0xffffffff)},
        // A clock that goes back keeps the loop running.
        {"back, then on", [](int reading, int) { return reading < 3 ? 0 : reading < 8 ? -50000 : 2500; }, 2500},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSplashFrame* splash = make(solidPicture(100, 80, *wxBLUE));
        std::vector<int64_t> readings;
        int fadeStopped = -1;
        CSplashFrame::setClock([&] {
            const int reading = static_cast<int>(readings.size());
            if (fadeStopped < 0 && splash->getOpacity() == 255) fadeStopped = reading;
            readings.push_back(c.clock(reading, fadeStopped < 0 ? -1 : reading - fadeStopped));
            return readings.back();
        });
        EXPECT_EQ(splash->showModal(false, 0), c.expected);
        EXPECT_TRUE(splash->IsShown());
        EXPECT_EQ(wxEventLoopBase::GetActive(), nullptr);
        // It never returned before its clock said two seconds.
        for (size_t i = 0; i + 1 < readings.size(); ++i) EXPECT_LT(readings[i], 2000);
        m_splash->Destroy();
        m_splash = nullptr;
        vltest::pumpEvents(20);
    }
}

TEST_F(SplashTest, ShowModalFadesInAndWaitsTwoRealSeconds) {
    CSplashFrame* splash = make(solidPicture(200, 100, *wxGREEN));
    const int64_t begin = realMillis();
    const uint32_t waited = splash->showModal(false, 0);
    EXPECT_GE(realMillis() - begin, 2000);
    EXPECT_GE(waited, 2000u);
    // The fade goes on in the caller's loop when the two seconds did not
    // see all 32 ticks (a slow machine), and ends opaque.
    EXPECT_GT(splash->getOpacity(), 0);
    for (int i = 0; i < 400 && splash->getFadeTimer().IsRunning(); ++i) vltest::pumpEvents(50);
    EXPECT_EQ(splash->getOpacity(), 255);
    EXPECT_FALSE(splash->getFadeTimer().IsRunning());
    // Centred on the screen.
    const wxRect screen = wxDisplay(0u).GetGeometry();
    const wxRect rect = splash->GetScreenRect();
    EXPECT_NEAR(rect.x + rect.width / 2, screen.width / 2, 1);
    EXPECT_NEAR(rect.y + rect.height / 2, screen.height / 2, 1);
}

TEST_F(SplashTest, BetaBadgeSitsAboveTheOffsetOnTheScreen) {
    const wxColour background(255, 0, 255);
    CSplashFrame* splash = make(solidPicture(400, 300, background));
    const int64_t begin = realMillis();
    CSplashFrame::setClock([&] { return (realMillis() - begin) * 10; });
    splash->showModal(true, 20);
    vltest::pumpEvents(400);
    ASSERT_NE(splash->getBadgeBitmap(), nullptr);
    EXPECT_EQ(splash->getBadgeBitmap()->GetSize(), wxSize(194, 60));
    EXPECT_EQ(splash->getBadgePosition(), wxPoint(198, 220));

    vltest::CTempFolder folder;
    const wxImage shot = vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/splash-badge.png");
    ASSERT_TRUE(shot.IsOk());
    const wxPoint origin = splash->GetScreenPosition();
    const int x = origin.x + 198, y = origin.y + 220;
    EXPECT_EQ(vltest::pixelAt(shot, origin.x + 5, origin.y + 5), background);
    // The plate, blended over the picture, fills the badge's rectangle...
    for (const wxPoint& inside : {wxPoint(2, 30), wxPoint(191, 30), wxPoint(100, 2), wxPoint(100, 57)}) {
        const wxColour pixel = vltest::pixelAt(shot, x + inside.x, y + inside.y);
        EXPECT_NE(pixel, background) << inside.x << "," << inside.y;
        // Alpha 175 of a dark plate leaves some of the picture showing.
        EXPECT_GT(pixel.Red(), 40) << inside.x << "," << inside.y;
        EXPECT_LT(pixel.Red(), 140) << inside.x << "," << inside.y;
    }
    // ...and nothing outside it.
    for (const wxPoint& outside : {wxPoint(-1, 30), wxPoint(194, 30), wxPoint(100, -1), wxPoint(100, 60)}) {
        EXPECT_EQ(vltest::pixelAt(shot, x + outside.x, y + outside.y), background) << outside.x << "," << outside.y;
    }
}

TEST_F(SplashTest, NoBadgeIsMadeWhenItIsOff) {
    CSplashFrame* splash = make(solidPicture(400, 300, *wxCYAN));
    const int64_t begin = realMillis();
    CSplashFrame::setClock([&] { return (realMillis() - begin) * 10; });
    splash->showModal(false, 20);
    vltest::pumpEvents(200);
    splash->Refresh();
    splash->Update();
    EXPECT_EQ(splash->getBadgeBitmap(), nullptr);
}

TEST(BitmapFromRgbaTest, AlphaIsCappedByTheReduction) {
    struct SCase {
        uint8_t reduction, stored, expected;
    };
    for (const SCase& c : std::vector<SCase>{{80, 255, 175}, {80, 100, 100}, {80, 175, 175}, {80, 0, 0},
                                            {0, 255, 255}, {0, 100, 100}, {255, 200, 0}}) {
        const unsigned char pixels[] = {10, 20, 30, c.stored, 200, 100, 50, c.stored};
        std::unique_ptr<wxBitmap> bitmap(createBitmapFromRgba(2, 1, c.reduction, pixels));
        ASSERT_TRUE(bitmap->IsOk());
        const wxImage image = bitmap->ConvertToImage();
        ASSERT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetAlpha(0, 0), c.expected) << int(c.reduction) << "/" << int(c.stored);
        EXPECT_EQ(image.GetAlpha(1, 0), c.expected) << int(c.reduction) << "/" << int(c.stored);
        if (c.expected == 255) {
            EXPECT_EQ(vltest::pixelAt(image, 0, 0), wxColour(10, 20, 30));
            EXPECT_EQ(vltest::pixelAt(image, 1, 0), wxColour(200, 100, 50));
        }
    }
}

TEST(BitmapFromRgbaTest, RowsRunTopToBottom) {
    const unsigned char pixels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::unique_ptr<wxBitmap> bitmap(createBitmapFromRgba(2, 2, 0, pixels));
    const wxImage image = bitmap->ConvertToImage();
    EXPECT_EQ(vltest::pixelAt(image, 0, 0), wxColour(255, 0, 0));
    EXPECT_EQ(vltest::pixelAt(image, 1, 0), wxColour(0, 255, 0));
    EXPECT_EQ(vltest::pixelAt(image, 0, 1), wxColour(0, 0, 255));
    EXPECT_EQ(vltest::pixelAt(image, 1, 1), wxColour(255, 255, 255));
}

}  // namespace
