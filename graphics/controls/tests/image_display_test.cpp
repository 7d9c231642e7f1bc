// The picture display and the quality gauge on the test program's Xvfb,
// judged by pixels of screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/frame.h>
#include <wx/settings.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/controls/ImageDisplay.h"

using graphics::components::CImageDisplay;
using graphics::components::CQualityControlGauge;

namespace {

// Shows a picture display or a quality gauge in a borderless frame and compares screen pixels with
// colours worked out from the sizes and values set. WindowPlaceTest supplies the frame; a test
// puts its window there, sets size and content, calls shot() to repaint and capture, then reads
// pixels with shown(), which relies on the window that shot() stored. Sizes and values that the
// windows report themselves are checked directly, without a screenshot. The frame is the parent of
// the windows, so destroying it in TearDown() also frees those a test leaves behind.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Light surroundings, a dark fill and a red picture are far apart, so one pixel tells which of the
// three is seen.
const wxColour kParent(250, 250, 210), kFill(20, 20, 90), kPicture(230, 40, 40);

wxBitmap solid(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

bool near(const wxColour& a, const wxColour& b, int tolerance = 3) {
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

::testing::AssertionResult colourNear(const wxColour& shown, const wxColour& expected, int tolerance = 3) {
    // Returning an AssertionResult instead of a bool makes a failed EXPECT_TRUE print both
    // colours.
    if (near(shown, expected, tolerance)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "shown " << shown.GetAsString(wxC2S_CSS_SYNTAX) << ", expected "
                                         << expected.GetAsString(wxC2S_CSS_SYNTAX);
}

// A borderless frame at a known place holding the window under test at its
// top left corner, and a second child so the frame does not stretch it.
class WindowPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_frame = new wxFrame(nullptr, wxID_ANY, "display", wxPoint(70, 70), wxSize(400, 300), wxBORDER_NONE);
        m_frame->SetBackgroundColour(kParent);
        // One pixel in the far corner of the 400 by 300 frame, clear of the area that the tested
        // windows cover.
        new wxWindow(m_frame, wxID_ANY, wxPoint(399, 299), wxSize(1, 1));
        m_frame->Show();
    }
    void TearDown() override {
        m_frame->Destroy();
        vltest::pumpEvents(30);
    }
    wxImage shot(wxWindow* window, const std::string& name) {
        window->Refresh();
        window->Update();
        // Remembered for shown(), which must not be called before the first shot: until then the
        // pointer is null.
        m_window = window;
        return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_folder.path()) + "/" + name + ".png");
    }
    wxColour shown(const wxImage& image, int x, int y) const {
        const wxPoint at = m_window->ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(image, at.x, at.y);
    }

    wxFrame* m_frame = nullptr;
    wxWindow* m_window = nullptr;
    vltest::CTempFolder m_folder;
};

using ImageDisplayTest = WindowPlaceTest;

TEST_F(ImageDisplayTest, PicturesFitTheWindowAndAreCentred) {
    struct SCase {
        wxSize picture, scaled;
        wxPoint first, last;  // the scaled picture's corners in the window
    };
    // The smaller ratio decides: for 400 by 100 in 200 by 200 it is 200 / 400 = 0.5, giving 200 by
    // 50. Centring leaves (200 - 50) / 2 = 75 rows above, so the picture covers rows 75 to 124.
    // The second case is the same, turned on its side.
    const SCase cases[] = {
        {wxSize(400, 100), wxSize(200, 50), wxPoint(0, 75), wxPoint(199, 124)},
        {wxSize(100, 400), wxSize(50, 200), wxPoint(75, 0), wxPoint(124, 199)},
    };
    for (const SCase& c : cases) {
        auto* display = new CImageDisplay(m_frame);
        display->SetSize(0, 0, 200, 200);
        display->setColour(kFill);
        display->setImage(solid(c.picture.x, c.picture.y, kPicture));
        ASSERT_NE(display->getScaledImage(), nullptr);
        EXPECT_EQ(display->getScaledImage()->GetSize(), c.scaled);
        const wxImage image = shot(display, "display-" + std::to_string(c.picture.x));
        ASSERT_TRUE(image.IsOk());
        // Inside the 1-pixel frame.
        const wxPoint inFirst(std::max(c.first.x, 1), std::max(c.first.y, 1));
        // The outermost pixels belong to the window's frame, so corners are moved into 1 to 198: a
        // last column of 199 is sampled at 198.
        const wxPoint inLast(std::min(c.last.x, 198), std::min(c.last.y, 198));
        EXPECT_TRUE(colourNear(shown(image, inFirst.x, inFirst.y), kPicture));
        EXPECT_TRUE(colourNear(shown(image, inLast.x, inLast.y), kPicture));
        EXPECT_TRUE(colourNear(shown(image, 100, 100), kPicture));
        // A wide picture leaves bands of fill above and below, a tall one to its left and right.
        // The samples are the pixels directly next to the picture, which would catch an offset of
        // one.
        if (c.first.y > 0) {
            EXPECT_TRUE(colourNear(shown(image, 100, c.first.y - 1), kFill));
            EXPECT_TRUE(colourNear(shown(image, 100, c.last.y + 1), kFill));
        } else {
            EXPECT_TRUE(colourNear(shown(image, c.first.x - 1, 100), kFill));
            EXPECT_TRUE(colourNear(shown(image, c.last.x + 1, 100), kFill));
        }
        // Looked up and not written as a number, because the system colour depends on the theme.
        // At (0, 100) the wide picture reaches the edge too, so the frame must be drawn over it.
        const wxColour border = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
        for (const wxPoint& p : {wxPoint(0, 100), wxPoint(199, 100), wxPoint(100, 0), wxPoint(100, 199)})
            EXPECT_TRUE(colourNear(shown(image, p.x, p.y), border, 1)) << p.x << "," << p.y;
        // Removed at once, since the next case puts its display at the same place in the same
        // frame.
        display->Destroy();
    }
}

TEST_F(ImageDisplayTest, WithoutSizeThePictureWaitsUnscaledForTheNextSize) {
    auto* display = new CImageDisplay(m_frame);
    display->SetSize(0, 0, 0, 0);
    vltest::pumpEvents(50);
    // Without a truly empty client area the test would not reach the case it is about, hence the
    // ASSERT.
    ASSERT_EQ(display->GetClientSize(), wxSize(0, 0));
    display->setImage(solid(400, 100, kPicture));
    ASSERT_NE(display->getScaledImage(), nullptr);
    EXPECT_EQ(display->getScaledImage()->GetSize(), wxSize(400, 100));
    // Getting a size must rescale the waiting picture without another setImage(): 400 by 100
    // becomes 200 by 50.
    display->SetSize(0, 0, 200, 200);
    vltest::pumpEvents(50);
    ASSERT_NE(display->getScaledImage(), nullptr);
    EXPECT_EQ(display->getScaledImage()->GetSize(), wxSize(200, 50));
}

TEST_F(ImageDisplayTest, AnInvalidBitmapLeavesItEmpty) {
    auto* display = new CImageDisplay(m_frame);
    display->SetSize(0, 0, 200, 200);
    display->setColour(kFill);
    display->setImage(wxBitmap());
    EXPECT_EQ(display->getScaledImage(), nullptr);
    display->setImage(solid(40, 40, kPicture));
    ASSERT_NE(display->getScaledImage(), nullptr);
    // The second invalid bitmap follows a valid one, so this also shows that the old scaled
    // picture is dropped and not merely that the display starts empty.
    display->setImage(wxNullBitmap);
    EXPECT_EQ(display->getScaledImage(), nullptr);
    const wxImage image = shot(display, "display-empty");
    EXPECT_TRUE(colourNear(shown(image, 100, 100), kFill));
    EXPECT_TRUE(colourNear(shown(image, 2, 2), kFill));
}

// --- the gauge ---

class QualityGaugeTest : public WindowPlaceTest {
protected:
    void SetUp() override {
        // The base must run first, because the gauge needs m_frame as its parent.
        WindowPlaceTest::SetUp();
        m_gauge = new CQualityControlGauge(m_frame, wxColour(200, 0, 0), wxColour(0, 230, 0));
        m_gauge->SetSize(0, 0, 200, 30);
    }
    CQualityControlGauge* m_gauge = nullptr;
};

TEST_F(QualityGaugeTest, ValuesAreCappedAtTheMaximumAndTheHeightIsKept) {
    EXPECT_EQ(m_gauge->GetMinSize(), wxSize(-1, 30));
    EXPECT_EQ(m_gauge->getMaximum(), 100);
    EXPECT_EQ(m_gauge->getValue(), 0);
    // A value above the maximum is not refused but cut to it: 150 reads back as 100.
    m_gauge->setValue(150);
    EXPECT_EQ(m_gauge->getValue(), 100);
    m_gauge->setValue(50);
    EXPECT_EQ(m_gauge->getValue(), 50);
}

TEST_F(QualityGaugeTest, HalfABarRunsFromTheColourAtAHalfToTheColourAtSixTenths) {
    // The bar covers half of 200 pixels less 2, that is 98 pixels in columns 1 to 98, and column
    // 99 shows the parent's colour. At 0.5 the mix of (200, 0, 0) and (0, 230, 0) is (100, 115,
    // 0); at 0.6 it is (80, 138, 0).
    m_gauge->setValue(50);
    const wxImage image = shot(m_gauge, "gauge-50");
    ASSERT_TRUE(image.IsOk());
    // Below the gloss (rows 2 to 13) and away from the corner points.
    EXPECT_TRUE(colourNear(shown(image, 1, 20), wxColour(100, 115, 0)));
    EXPECT_TRUE(colourNear(shown(image, 98, 20), wxColour(80, 138, 0)));
    EXPECT_TRUE(colourNear(shown(image, 99, 20), kParent, 1));
    EXPECT_TRUE(colourNear(shown(image, 150, 20), kParent, 1));
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    EXPECT_TRUE(colourNear(shown(image, 0, 20), frame, 1));
    EXPECT_TRUE(colourNear(shown(image, 150, 0), frame, 1));
    // The gloss lightens the top of the bar; the corners are cut.
    const wxColour top = shown(image, 50, 3), below = shown(image, 50, 20);
    // The sum over three channels must rise by more than 150, an average of 50 for each, so a
    // slight difference from the gradient is not taken for gloss.
    EXPECT_GT(top.Red() + top.Green() + top.Blue(), below.Red() + below.Green() + below.Blue() + 150);
    for (const wxPoint& p : {wxPoint(1, 1), wxPoint(98, 1), wxPoint(1, 28), wxPoint(98, 28)})
        EXPECT_TRUE(colourNear(shown(image, p.x, p.y), kParent, 1)) << p.x << "," << p.y;
}

TEST_F(QualityGaugeTest, AtTwoThirdsBothEndsMeet) {
    double first = 0, second = 0;
    // Both ends are computed in floating point, so they are compared with a tiny margin; above two
    // thirds, as at 0.9, they lie apart again.
    m_gauge->getGradientPositions(2.0 / 3.0, first, second);
    EXPECT_NEAR(first, second, 1e-12);
    EXPECT_EQ(m_gauge->colourAt(first), m_gauge->colourAt(second));
    m_gauge->getGradientPositions(0.9, first, second);
    EXPECT_LT(first, second);
    // 67 is as near as the slider gets: a flat bar.
    m_gauge->setValue(67);
    const wxImage image = shot(m_gauge, "gauge-67");
    // The bar is 134 - 2 = 132 pixels wide, so column 130 is still inside it, near the right end.
    const wxColour left = shown(image, 1, 20), right = shown(image, 130, 20);
    EXPECT_TRUE(colourNear(left, right, 2));
    EXPECT_TRUE(colourNear(left, m_gauge->colourAt(0.67), 2));
}

TEST_F(QualityGaugeTest, ANarrowBarHasNoGlossButItsCornersAreCut) {
    m_gauge->setValue(3);  // 6 - 2 = 4 pixels
    const wxImage image = shot(m_gauge, "gauge-3");
    // Without gloss a column is one colour from top to bottom.
    const wxColour bar = shown(image, 2, 20);
    // The bar must differ clearly from its surroundings; otherwise the column comparison below
    // would also pass for a gauge that drew nothing.
    EXPECT_FALSE(colourNear(bar, kParent, 10));
    // These rows lie where a wider bar has its gloss, so a match with row 20 proves that there is
    // none.
    for (int y : {4, 5, 10}) EXPECT_TRUE(colourNear(shown(image, 2, y), bar, 1)) << y;
    // The bar fills columns 1 to 4, so columns 1 and 4 hold its corners; at the bottom right the
    // cut takes in column 3 as well.
    for (const wxPoint& p : {wxPoint(1, 1), wxPoint(4, 1), wxPoint(1, 28), wxPoint(4, 28), wxPoint(3, 28)})
        EXPECT_TRUE(colourNear(shown(image, p.x, p.y), kParent, 1)) << p.x << "," << p.y;
    EXPECT_TRUE(colourNear(shown(image, 5, 20), kParent, 1));
}

}  // namespace
