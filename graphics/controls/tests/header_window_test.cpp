// The buffered custom window and the header banner on the test program's
// Xvfb; the banner is judged from screenshots of the whole screen.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/controls/CustomWindow.h"

using graphics::components::CCustomWindow;
using graphics::components::CHeaderWindow;

namespace {

// Puts a header window and a custom window into real frames and checks the header's size and
// drawing and the custom window's buffered painting. The header tests build an SHeaderFrame,
// capture the screen through screenshot(), which repaints first, and compare single pixels read by
// shown() with the source colours through near(). The buffering test needs no pixels, because
// CRecordingWindow notes what its paint() is given. Events are pumped after a window is shown,
// resized or destroyed, so that the checks do not run ahead of the window system.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Two of these colours differ by at least 150 in two channels, far beyond the tolerance of near(),
// so a pixel cannot match the wrong one.
const wxColour kLeft(200, 30, 30), kFirst(30, 30, 200), kSecond(30, 180, 30);

wxBitmap solid(int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    return wxBitmap(image);
}

// Its left part (below split) in one colour, the rest in another.
wxBitmap twoColours(int width, int height, int split) {
    // The split is the first column of the second colour and must lie within the width: with 100
    // and 50, columns 0 to 49 are kFirst and 50 to 99 kSecond.
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, split, height), kFirst.Red(), kFirst.Green(), kFirst.Blue());
    image.SetRGB(wxRect(split, 0, width - split, height), kSecond.Red(), kSecond.Green(), kSecond.Blue());
    return wxBitmap(image);
}

bool near(const wxColour& a, const wxColour& b) {
    // The channels are promoted to int before subtracting, so a difference may be negative; 204
    // still matches 200, 205 does not.
    return std::abs(a.Red() - b.Red()) <= 4 && std::abs(a.Green() - b.Green()) <= 4 &&
           std::abs(a.Blue() - b.Blue()) <= 4;
}

// A frame at a known place with the header on top and a filler below.
struct SHeaderFrame {
    SHeaderFrame(const wxBitmap& left, const wxBitmap& background, int width) {
        frame = new wxFrame(nullptr, wxID_ANY, "header", wxPoint(40, 40), wxDefaultSize, wxBORDER_NONE);
        header = new CHeaderWindow(frame, wxID_ANY, left, background);
        auto* filler = new wxWindow(frame, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        // Proportion 0 keeps the header at its own height while wxEXPAND gives it the full width;
        // the filler below takes the remaining height.
        sizer->Add(header, 0, wxEXPAND);
        sizer->Add(filler, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(width, 300);
        frame->Show();
        frame->Layout();
        vltest::pumpEvents(300);
    }
    ~SHeaderFrame() {
        // Destroying a top-level window is deferred, so the pump gives the deletion time to happen
        // before the next test opens its frame. The header goes with the frame, its parent.
        frame->Destroy();
        vltest::pumpEvents(30);
    }
    // The header's pixel at (x, y) as the screen shows it.
    wxColour shown(const wxImage& shot, int x, int y) const {
        const wxPoint origin = header->ClientToScreen(wxPoint(0, 0));
        return vltest::pixelAt(shot, origin.x + x, origin.y + y);
    }
    wxImage screenshot(const std::string& name) {
        // Being static, the folder is shared by all SHeaderFrame objects and lasts until the
        // program ends, so two shots of the same name would use the same file.
        static vltest::CTempFolder folder;
        header->Refresh();
        header->Update();
        vltest::pumpEvents(200);
        return vltest::takeScreenshot(vltest::screenshotFolder(folder.path()) + "/" + name + ".png");
    }
    wxFrame* frame;
    CHeaderWindow* header;
};

TEST(HeaderWindowTest, TheBackgroundIsStretchedRightOfTheLeftPicture) {
    // The free width is 800 - 200 = 600, a stretch by 6, which moves the split from 50 to 300, at
    // x = 500 in the window. The samples stay five pixels away from it, where blended columns do
    // not matter.
    SHeaderFrame place(solid(200, 100, kLeft), twoColours(100, 100, 50), 800);
    ASSERT_EQ(place.header->GetClientSize(), wxSize(800, 100));
    const wxImage shot = place.screenshot("header-stretched");
    ASSERT_TRUE(shot.IsOk());
    for (int x : {0, 100, 199}) EXPECT_TRUE(near(place.shown(shot, x, 50), kLeft)) << x;
    // 100 pixels stretched to 600: the first half up to x = 499, the second from 500 to 799.
    for (int x : {200, 300, 495}) EXPECT_TRUE(near(place.shown(shot, x, 50), kFirst)) << x;
    for (int x : {505, 700, 799}) EXPECT_TRUE(near(place.shown(shot, x, 50), kSecond)) << x;
    for (int y : {0, 99}) EXPECT_TRUE(near(place.shown(shot, 799, y), kSecond)) << y;
}

TEST(HeaderWindowTest, AWiderBackgroundIsDrawnUnscaledAndClipped) {
    // The picture is wider than the 600 free pixels. Shrunk to fit, its split would land at 200 +
    // 180 = 380, so the sample at x = 400 tells clipping from scaling.
    SHeaderFrame place(solid(200, 100, kLeft), twoColours(1000, 100, 300), 800);
    const wxImage shot = place.screenshot("header-clipped");
    ASSERT_TRUE(shot.IsOk());
    EXPECT_TRUE(near(place.shown(shot, 150, 50), kLeft));
    // Unscaled: the split lies 300 pixels right of x = 200.
    for (int x : {200, 400, 495}) EXPECT_TRUE(near(place.shown(shot, x, 50), kFirst)) << x;
    for (int x : {505, 600, 799}) EXPECT_TRUE(near(place.shown(shot, x, 50), kSecond)) << x;
}

TEST(HeaderWindowTest, TheHeightIsTheBackgroundsAndOnlyTheWidthFollowsTheFrame) {
    SHeaderFrame place(solid(200, 100, kLeft), twoColours(100, 80, 50), 800);
    // Equal minimum and maximum heights pin the header to the background's 80 pixels, although the
    // left picture is 100 high.
    EXPECT_EQ(place.header->GetMinSize().y, 80);
    EXPECT_EQ(place.header->GetMaxSize().y, 80);
    EXPECT_EQ(place.header->GetSize(), wxSize(800, 80));
    // Both dimensions grow, but the extra height must go to the filler. A background still
    // stretched for the old width would have its split at x = 500, and the sample at 590 would
    // fail.
    place.frame->SetClientSize(1000, 500);
    place.frame->Layout();
    vltest::pumpEvents(100);
    EXPECT_EQ(place.header->GetSize(), wxSize(1000, 80));
    const wxImage shot = place.screenshot("header-wider");
    ASSERT_TRUE(shot.IsOk());
    // Stretched to the new free width of 800: the split at 200 + 400.
    EXPECT_TRUE(near(place.shown(shot, 590, 40), kFirst));
    EXPECT_TRUE(near(place.shown(shot, 610, 40), kSecond));
    EXPECT_TRUE(near(place.shown(shot, 999, 40), kSecond));
}

TEST(HeaderWindowTest, AHeadingIsDrawnInWhiteOverAGreyShadow) {
    SHeaderFrame place(solid(200, 100, kLeft), solid(100, 100, wxColour(20, 20, 60)), 800);
    // Pixels of the area right of the left picture where the heading goes.
    auto countIn = [&place](const wxImage& shot, const wxColour& colour) {
        // Counts matching pixels in 41 rows of 290 columns, since the exact place of the glyphs
        // depends on the font.
        int found = 0;
        for (int y = 4; y < 45; ++y) {
            for (int x = 210; x < 500; ++x) found += near(place.shown(shot, x, y), colour) ? 1 : 0;
        }
        return found;
    };
    const wxImage before = place.screenshot("header-plain");
    EXPECT_EQ(countIn(before, *wxWHITE), 0);
    place.header->setHeading("Heading");
    const wxImage after = place.screenshot("header-heading");
    // These are low bounds, not exact counts. The shadow's bound is smaller because the white text
    // is drawn over it and hides part of it.
    EXPECT_GT(countIn(after, *wxWHITE), 50);
    EXPECT_GT(countIn(after, wxColour(128, 128, 128)), 5);
    // The left picture stays as it was.
    EXPECT_TRUE(near(place.shown(after, 100, 50), kLeft));
}

// Records every paint it is asked for.
class CRecordingWindow : public CCustomWindow {
public:
    // The size given here does not last: a wxFrame stretches its single child over its client
    // area. The test therefore compares with GetClientSize() and not with 170 by 90.
    explicit CRecordingWindow(wxWindow* parent) : CCustomWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(170, 90)) {}
    void paint(wxDC& dc) override {
        ++paints;
        // A dynamic_cast of a pointer yields null for another kind of DC instead of throwing, so
        // direct painting is counted and the test goes on.
        if (!dynamic_cast<wxMemoryDC*>(&dc)) ++notMemory;
        sizes.push_back(dc.GetSize());
        dc.SetBrush(*wxBLUE_BRUSH);
        dc.SetPen(*wxBLUE_PEN);
        dc.DrawRectangle(wxPoint(0, 0), dc.GetSize());
    }
    int paints = 0;
    int notMemory = 0;
    std::vector<wxSize> sizes;
};

TEST(CustomWindowTest, EachPaintEventPaintsOnceIntoAMemoryDCOfTheClientSize) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "custom", wxPoint(40, 40), wxSize(300, 200));
    auto* window = new CRecordingWindow(frame);
    int events = 0;
    // A handler bound at run time is called before the window's own event table. Without Skip()
    // the event would end here and paint() would not run.
    window->Bind(wxEVT_PAINT, [&events](wxPaintEvent& event) {
        ++events;
        event.Skip();
    });
    EXPECT_EQ(window->GetBackgroundStyle(), wxBG_STYLE_CUSTOM);
    frame->Show();
    vltest::pumpEvents(200);
    window->Refresh();
    window->Update();
    vltest::pumpEvents(100);
    // How many paint events arrive is up to the window system, so one is enough here; the rule
    // under test is that paints and events are equal in number.
    EXPECT_GE(events, 1);
    EXPECT_EQ(window->paints, events);
    EXPECT_EQ(window->notMemory, 0);
    for (const wxSize& size : window->sizes) EXPECT_EQ(size, window->GetClientSize());
    frame->Destroy();
    vltest::pumpEvents(30);
}

}  // namespace
