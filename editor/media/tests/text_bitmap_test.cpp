// Texts as translucent bitmaps, judged by their sizes, alpha and the rows and colours of
// their pixels; on an Xvfb of the test program's own.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/image.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "editor/media/TextBitmap.h"

namespace {

// Draws short texts with the plain and the outlined bitmap maker and checks the pixels that come
// out. Each test passes the new bitmap through imageOf(), which frees it and returns an image that
// can be read pixel by pixel; expected sizes come from measure() with the same font. The display
// registered here has to be up before fonts and device contexts are used.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

wxFont testFont() {
    return wxFont(wxFontInfo(20).FaceName("DejaVu Sans"));
}

// The text's multi-line extent and line height with the font.
void measure(const wxFont& font, const wxString& text, wxCoord& width, wxCoord& height, wxCoord& lineHeight) {
    // A memory DC needs a selected bitmap before it can measure. One pixel is enough, because the
    // extent does not depend on the bitmap's size.
    wxBitmap probe(1, 1, 24);
    wxMemoryDC dc(probe);
    dc.SetFont(font);
    dc.GetMultiLineTextExtent(text, &width, &height, &lineHeight, &font);
}

// Takes ownership: the bitmap is deleted on return, and the caller keeps just the converted image.
wxImage imageOf(wxBitmap* bitmap) {
    std::unique_ptr<wxBitmap> owned(bitmap);
    EXPECT_TRUE(owned && owned->IsOk());
    EXPECT_EQ(owned->GetDepth(), 32);
    wxImage image = owned->ConvertToImage();
    // GetAlpha() may be called only on an image with an alpha channel, and the tests rely on it.
    EXPECT_TRUE(image.HasAlpha());
    return image;
}

// Rows that hold a pixel with any alpha.
std::vector<bool> inkedRows(const wxImage& image) {
    std::vector<bool> rows(image.GetHeight(), false);
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) > 0) rows[y] = true;
    return rows;
}

TEST(TextBitmapTest, AlphaIsCappedAtTheMaximum) {
    const wxImage image = imageOf(med::makeTextBitmap(testFont(), *wxRED, 50, "Hello"));
    wxCoord w, h, line;
    measure(testFont(), "Hello", w, h, line);
    EXPECT_EQ(image.GetWidth(), w);
    EXPECT_EQ(image.GetHeight(), h);
    int atMaximum = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            // ASSERT stops the test at the first pixel above the cap instead of reporting each
            // one.
            ASSERT_LE(image.GetAlpha(x, y), 50) << x << "," << y;
            if (image.GetAlpha(x, y) == 50) {
                ++atMaximum;
                // Colour is checked only where the alpha reaches the cap; the limits leave room
                // for small deviations from pure red.
                EXPECT_GT(image.GetRed(x, y), 200);
                EXPECT_LT(image.GetGreen(x, y), 60);
            }
        }
    // An empty image would pass the cap check, so some pixels must actually reach the maximum.
    EXPECT_GT(atMaximum, 20);
}

TEST(TextBitmapTest, TwoLinesAreOneLineHeightApart) {
    const wxImage one = imageOf(med::makeTextBitmap(testFont(), *wxWHITE, 255, "H"));
    const wxImage two = imageOf(med::makeTextBitmap(testFont(), *wxWHITE, 255, "H\nH"));
    wxCoord w, h, line;
    measure(testFont(), "H\nH", w, h, line);
    EXPECT_EQ(two.GetHeight(), h);
    EXPECT_EQ(h, 2 * line);
    // The second line's ink is the first line's, one line height lower.
    const std::vector<bool> first = inkedRows(one), both = inkedRows(two);
    int inked = 0;
    for (int y = 0; y < int(first.size()); ++y) {
        inked += first[y];
        EXPECT_EQ(both[y], first[y]) << y;
        // With a line height of 24, row 5 of the single H must match rows 5 and 29 of the pair.
        // The check keeps the lower row inside the image.
        if (y + line < int(both.size())) {
            EXPECT_EQ(both[y + line], first[y]) << y;
        }
    }
    EXPECT_GT(inked, 5);
}

TEST(TextBitmapTest, OutlinedTextHasALightGreyHaloAroundBlackGlyphs) {
    const wxString text = "Hi\nthere";
    const wxImage image = imageOf(med::makeOutlinedTextBitmap(testFont(), 255, text));
    wxCoord w, h, line;
    measure(testFont(), text, w, h, line);
    // The outline adds two pixels each way: an extent of 100 by 40 gives 102 by 42.
    EXPECT_EQ(image.GetWidth(), w + 2);
    EXPECT_EQ(image.GetHeight(), h + 2);
    int black = 0, haloed = 0;
    for (int y = 1; y + 1 < image.GetHeight(); ++y)
        for (int x = 1; x + 1 < image.GetWidth(); ++x) {
            // Keeps only opaque, nearly black pixels; smoothed rims and the halo are skipped.
            if (image.GetAlpha(x, y) != 255 || image.GetRed(x, y) > 20) continue;
            ++black;
            // Each black pixel at a glyph's edge has opaque light grey next to its smoothed rim.
            bool grey = false;
            // Two pixels in each direction reach across the smoothed rim to the halo.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int u = x + dx, v = y + dy;
                    // The outer loops start at 1, so an offset of -2 can still reach -1.
                    if (u < 0 || v < 0 || u >= image.GetWidth() || v >= image.GetHeight()) continue;
                    // Each channel may lie between 197 and 203, which allows for rounding.
                    if (std::abs(image.GetRed(u, v) - 200) <= 3 && std::abs(image.GetGreen(u, v) - 200) <= 3 &&
                        std::abs(image.GetBlue(u, v) - 200) <= 3 && image.GetAlpha(u, v) >= 250)
                        grey = true;
                }
            haloed += grey;
        }
    EXPECT_GT(black, 20);
    // The glyphs' inner pixels are surrounded by black only.
    EXPECT_GT(haloed, black / 4);
    // The corner shows that the background stays fully transparent.
    EXPECT_EQ(image.GetAlpha(0, 0), 0);
}

TEST(TextBitmapTest, OutlinedAlphaIsCappedToo) {
    const wxImage image = imageOf(med::makeOutlinedTextBitmap(testFont(), 90, "Capped"));
    int atMaximum = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            ASSERT_LE(image.GetAlpha(x, y), 90);
            // Adds 1 for each pixel exactly at the cap, whether it belongs to glyph or halo.
            atMaximum += image.GetAlpha(x, y) == 90;
        }
    EXPECT_GT(atMaximum, 20);
}

}  // namespace
