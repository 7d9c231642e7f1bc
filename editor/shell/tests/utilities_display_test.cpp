// The editor's utility functions that need the toolkit on a display: bitmaps
// and windows, on an Xvfb of the test's own.
#include <gtest/gtest.h>

#include <memory>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "editor/shell/Utilities.h"

using namespace med;

namespace {

// Makes small bitmaps and windows of known size, then checks the diagonal split by single pixels
// and the centring by exact positions. A centred position is half the difference between the two
// sizes, added to the reference's origin. For panels that origin is relative to their common
// parent; for dialogs it is on the screen.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

wxBitmap filled(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), r, g, b);
    return wxBitmap(image, 24);
}

TEST(EditorDisplayTest, DiagonalSplitShowsBothFramesAndASeam) {
    const int width = 100, height = 50;
    std::unique_ptr<wxBitmap> combined(combineDiagonalSplit(filled(width, height, 200, 0, 0), filled(width, height, 0, 0, 250)));
    ASSERT_TRUE(combined && combined->IsOk());
    EXPECT_EQ(combined->GetSize(), wxSize(width, height));
    EXPECT_EQ(combined->GetDepth(), 24);
    const wxImage image = combined->ConvertToImage();
    auto rgb = [&](int x, int y) { return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)); };

    // Bottom left the first frame, top right the second.
    EXPECT_EQ(rgb(0, height - 1), wxColour(200, 0, 0));
    EXPECT_EQ(rgb(width - 1, 0), wxColour(0, 0, 250));
    // Row 25 has its seam at x = 50: transparent over black at the centre,
    // faint (alpha 90) next to it, then 180, then opaque.
    const int y = 25, x0 = 50;
    for (int x = x0 - 3; x < x0 + 3; ++x) EXPECT_EQ(rgb(x, y), wxColour(0, 0, 0)) << x;
    // Over black a channel becomes value * alpha / 255, and the added 127 rounds to nearest: (200
    // * 90 + 127) / 255 = 71 on this side and (250 * 90 + 127) / 255 = 88 on the other. At alpha
    // 180 the two are 141 and 176.
    EXPECT_EQ(rgb(x0 - 4, y), wxColour((200 * 90 + 127) / 255, 0, 0));
    EXPECT_EQ(rgb(x0 + 4, y), wxColour(0, 0, (250 * 90 + 127) / 255));
    EXPECT_EQ(rgb(x0 - 6, y), wxColour((200 * 180 + 127) / 255, 0, 0));
    EXPECT_EQ(rgb(x0 + 5, y), wxColour(0, 0, (250 * 180 + 127) / 255));
    EXPECT_EQ(rgb(x0 - 7, y), wxColour(200, 0, 0));
    EXPECT_EQ(rgb(x0 + 6, y), wxColour(0, 0, 250));
    // The first row's seam sits in the corner, clipped at the edge.
    EXPECT_EQ(rgb(0, 0), wxColour(0, 0, 0));
    EXPECT_EQ(rgb(3, 0), wxColour(0, 0, (250 * 90 + 127) / 255));
}

TEST(EditorDisplayTest, DiagonalSplitOfUnequalSizesStaysInside) {
    std::unique_ptr<wxBitmap> combined(combineDiagonalSplit(filled(64, 32, 10, 20, 30), filled(8, 8, 40, 50, 60)));
    ASSERT_TRUE(combined && combined->IsOk());
    EXPECT_EQ(combined->GetSize(), wxSize(64, 32));
    const wxImage image = combined->ConvertToImage();
    // The corner at x = 63 lies far outside the second bitmap's own 8 pixels, yet must show its
    // colour.
    EXPECT_EQ(wxColour(image.GetRed(63, 0), image.GetGreen(63, 0), image.GetBlue(63, 0)), wxColour(40, 50, 60));
}

TEST(EditorDisplayTest, CentringOneWindowOnAnother) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "centring", wxPoint(0, 0), wxSize(800, 600));
    wxPanel* reference = new wxPanel(frame, wxID_ANY, wxPoint(10, 20), wxSize(201, 101));
    wxPanel* window = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(50, 40));
    centerWindowOn(reference, window);
    // The offsets are (201 - 50) / 2 = 75 and (101 - 40) / 2 = 30, with the halves dropped.
    EXPECT_EQ(window->GetPosition(), wxPoint(10 + 75, 20 + 30));
    EXPECT_EQ(window->GetSize(), wxSize(50, 40));

    // A larger window sits up and to the left of the reference.
    window->SetSize(301, 200);
    centerWindowOn(reference, window);
    // Across it is (201 - 301) / 2 = -50. Down it is (101 - 200) / 2 = -49, because integer
    // division cuts towards zero; rounding down would give -50.
    EXPECT_EQ(window->GetPosition(), wxPoint(10 - 50, 20 - 49));
    frame->Destroy();
}

TEST(EditorDisplayTest, ADialogCentresOnTheScreenRectangleOfTheWindowThatHoldsItsReference) {
    // A 1280 x 1024 display; a frame at (100, 80) holding the reference panel at (10, 20).
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "holder", wxPoint(100, 80), wxSize(600, 400));
    wxPanel* reference = new wxPanel(frame, wxID_ANY, wxPoint(10, 20), wxSize(50, 50));
    frame->Show();
    // The window system places a shown frame in its own time, so the position is awaited; the
    // expected points below count from (100, 80).
    vltest::pumpEventsUntil([&] { return frame->GetScreenPosition() == wxPoint(100, 80); });
    wxFrame* hidden = new wxFrame(nullptr, wxID_ANY, "hidden", wxPoint(0, 0), wxSize(300, 300));
    // The frame's centre is (100 + 300, 80 + 200) = (400, 280), and less half the dialog that is
    // (300, 230). The display's centre (640, 512) gives (540, 462). The large dialog would land at
    // (-300, -270) and is held at (0, 0).
    const struct {
        const char* name;
        const wxWindow* reference;
        wxSize size;
        wxPoint expected;
    } cases[] = {
        {"on the frame, not on the panel's own position", reference, {200, 100}, {300, 230}},
        {"the frame itself as the reference", frame, {200, 100}, {300, 230}},
        {"a reference not shown: the display's centre", hidden, {200, 100}, {540, 462}},
        {"larger than the display: its top-left corner stays on it", reference, {1400, 1100}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wxDialog* dialog = new wxDialog(frame, wxID_ANY, "placed", wxDefaultPosition, c.size, wxBORDER_NONE);
        dialog->SetSize(c.size);
        centerWindowOn(c.reference, dialog);
        EXPECT_EQ(dialog->GetPosition(), c.expected);
        dialog->Destroy();
    }
    hidden->Destroy();
    frame->Destroy();
}

}  // namespace
