// The colour combo: its list, the lookup that grows it, and the swatches it
// draws, judged by the pixels of a bitmap.
#include <gtest/gtest.h>

#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "appbase/tests/ScreenSupport.h"
#include "graphics/controls/ColorComboBox.h"

using graphics::components::CColorComboBox;

namespace {

// Gives the test the drawing of one entry.
class CDrawableCombo : public CColorComboBox {
public:
    using CColorComboBox::CColorComboBox;
    void drawItem(wxDC& dc, const wxRect& rect, int item) const { OnDrawItem(dc, rect, item, 0); }
};

class ColorComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "combo", wxPoint(50, 50), wxSize(300, 100));
        // The combo is a child of the frame, which deletes it; the test must not delete it itself.
        combo = new CDrawableCombo(frame, 1235, wxDefaultPosition, wxSize(50, -1));
    }
    void TearDown() override {
        // Destroy only queues a top-level window for deletion, so events are pumped afterwards to
        // let it really go before the next test.
        frame->Destroy();
        vltest::pumpEvents(20);
    }
    wxFrame* frame = nullptr;
    CDrawableCombo* combo = nullptr;
};

TEST_F(ColorComboTest, StartsWithTheTwentyEightColoursInOrder) {
    // The order matters beyond this test: others rely on (123, 123, 123) being entry 15 and on red
    // being entry 5.
    const std::vector<wxColour> expected = {
        {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {192, 192, 192}, {128, 0, 0},     {255, 0, 0},
        {128, 128, 0},   {255, 255, 0},   {0, 128, 0},     {0, 255, 0},     {0, 128, 128},   {0, 255, 255},
        {0, 0, 128},     {0, 0, 255},     {128, 0, 128},   {123, 123, 123}, {128, 128, 64},  {255, 255, 128},
        {0, 64, 64},     {0, 255, 128},   {0, 128, 255},   {128, 255, 255}, {0, 64, 128},    {128, 128, 255},
        {128, 0, 255},   {255, 0, 128},   {128, 64, 0},    {255, 128, 64}};
    ASSERT_EQ(combo->GetCount(), 28u);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(combo->getColourAt(static_cast<int>(i)), expected[i]);
        EXPECT_EQ(combo->GetString(static_cast<unsigned>(i)), "");
    }
    EXPECT_EQ(combo->GetLabel(), "Colorcombo");
    EXPECT_TRUE(combo->HasFlag(wxCB_READONLY));
}

TEST_F(ColorComboTest, SetColourSelectsAListedColourOrAppendsANewOne) {
    // With nothing selected the answer is black with alpha 0, which differs from the opaque black
    // of entry 0.
    EXPECT_EQ(combo->getColour(), wxColour(0, 0, 0, 0));

    EXPECT_TRUE(combo->setColour(wxColour(123, 123, 123)));
    EXPECT_EQ(combo->GetSelection(), 15);
    EXPECT_EQ(combo->GetCount(), 28u);

    // A colour not in the list goes to the end: the count rises from 28 to 29, and the new entry
    // 28 is selected. The false answer tells that the colour was not found.
    const wxColour translucent(10, 20, 30, 128);
    EXPECT_FALSE(combo->setColour(translucent));
    EXPECT_EQ(combo->GetCount(), 29u);
    EXPECT_EQ(combo->GetSelection(), 28);
    EXPECT_EQ(combo->getColour(), translucent);
    // Found the second time, and the opaque colour of the same channels is another one.
    EXPECT_TRUE(combo->setColour(translucent));
    EXPECT_FALSE(combo->setColour(wxColour(10, 20, 30)));
    EXPECT_EQ(combo->GetCount(), 30u);

    combo->SetSelection(wxNOT_FOUND);
    EXPECT_EQ(combo->getColour(), wxColour(0, 0, 0, 0));
}

TEST_F(ColorComboTest, OutlinesAreTheChannelsTimesOnePointOneWrappedPast255) {
    struct SCase {
        wxColour colour, outline;
    };
    // The expected numbers follow from cutting off the fraction and taking 255, not 256, from a
    // product above 255. For 255: 280.5 gives 280, less 255 is 25. For 233: 256.3 gives 256, less
    // 255 is 1. For 232: 255.2 gives 255, which is not above the limit and stays. The last case
    // shows that an alpha of 0 still yields an opaque outline.
    const std::vector<SCase> cases = {
        {{255, 255, 255}, {25, 25, 25}},
        {{100, 150, 200}, {110, 165, 220}},
        {{233, 232, 0}, {1, 255, 0}},
        {{0, 0, 0, 0}, {0, 0, 0, 255}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString());
        const wxColour outline = CColorComboBox::swatchOutline(c.colour);
        EXPECT_EQ(outline, c.outline);
        EXPECT_EQ(outline.Alpha(), 255);
    }
}

// Draws entry item into a bitmap filled with green and answers the bitmap.
wxImage drawEntry(const CDrawableCombo* combo, int item) {
    wxBitmap bitmap(40, 20, 24);
    {
        // The inner block ends the memory DC's life, which releases the bitmap before it is
        // converted to an image.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(0, 200, 0)));
        dc.Clear();
        combo->drawItem(dc, wxRect(0, 0, 40, 20), item);
    }
    return bitmap.ConvertToImage();
}

TEST_F(ColorComboTest, DrawsASwatchWithItsOutlineUnlessDisabled) {
    const wxImage red = drawEntry(combo, 5);
    // The swatch spans (1, 2) to (36, 17); its outline is the rectangle's edge.
    EXPECT_EQ(vltest::pixelAt(red, 10, 10), wxColour(255, 0, 0));
    // Red's outline is 255 times 1.1, wrapped to 25, with the zero channels staying zero.
    EXPECT_EQ(vltest::pixelAt(red, 1, 10), wxColour(25, 0, 0));
    EXPECT_EQ(vltest::pixelAt(red, 10, 2), wxColour(25, 0, 0));
    EXPECT_EQ(vltest::pixelAt(red, 0, 10), wxColour(0, 200, 0));
    EXPECT_EQ(vltest::pixelAt(red, 39, 10), wxColour(0, 200, 0));

    // Drawing with no entry must leave the green background as it was.
    const wxImage none = drawEntry(combo, wxNOT_FOUND);
    EXPECT_EQ(vltest::pixelAt(none, 10, 10), wxColour(0, 200, 0));

    combo->Disable();
    const wxImage disabled = drawEntry(combo, 5);
    // Samples a 14 x 7 grid of points, dense enough to fall inside the area a swatch would fill.
    for (int x = 0; x < 40; x += 3) {
        for (int y = 0; y < 20; y += 3) ASSERT_EQ(vltest::pixelAt(disabled, x, y), wxColour(0, 200, 0)) << x << "," << y;
    }
}

}  // namespace
