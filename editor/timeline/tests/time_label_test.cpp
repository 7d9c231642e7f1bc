// The time line's time labels: their texts, the label bitmaps and the drawn texts,
// judged against the same text drawn plainly; on an Xvfb of the test program's own.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <cstring>
#include <memory>

#include "appbase/tests/TestSupport.h"
#include "editor/timeline/TimeLabel.h"
#include "editor/media/TextBitmap.h"

namespace {

// Runs each test once per time in the list at the end, comparing what the label code makes with a
// reference built here from the expected text. Text comes back as a string, as a 32-bit bitmap and
// as ink on a device context; the last two are turned into images and compared byte by byte. The
// environment is registered while globals are initialised, so the display is up before the first
// test touches a font or bitmap.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

wxFont labelFont() {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(10);
    return font;
}

// Sizes are compared first, because the memcmp lengths come from a alone and would overrun a
// smaller b.
bool samePixels(const wxImage& a, const wxImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    if (std::memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) != 0) return false;
    if (a.HasAlpha() != b.HasAlpha()) return false;
    return !a.HasAlpha() || std::memcmp(a.GetAlpha(), b.GetAlpha(), size_t(a.GetWidth()) * a.GetHeight()) == 0;
}

// A black surface with whatever draw puts on it.
template <class Draw>
wxImage drawn(Draw draw) {
    wxBitmap bitmap(200, 40, 24);
    {
        // The DC must be gone before the bitmap is converted, since it holds the bitmap selected;
        // hence the inner scope.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        dc.SetTextForeground(*wxWHITE);
        draw(dc);
    }
    return bitmap.ConvertToImage();
}

struct STimeCase {
    double seconds;
    const char* text;
};

class TimeLabelTest : public ::testing::TestWithParam<STimeCase> {};

TEST_P(TimeLabelTest, FormatsMinutesAndSeconds) {
    EXPECT_EQ(med::formatTimeLabel(GetParam().seconds), GetParam().text);
}

TEST_P(TimeLabelTest, LabelBitmapIsTheTextInWhiteAtTenPoints) {
    std::unique_ptr<wxBitmap> label(med::makeTimeLabelBitmap(GetParam().seconds));
    std::unique_ptr<wxBitmap> expected(med::makeTextBitmap(labelFont(), *wxWHITE, 255, GetParam().text));
    ASSERT_TRUE(label && label->IsOk());
    EXPECT_EQ(label->GetDepth(), 32);
    const wxImage image = label->ConvertToImage();
    EXPECT_TRUE(samePixels(image, expected->ConvertToImage()));
    int inked = 0, opaque = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetAlpha(x, y) > 0) {
                ++inked;
                opaque += image.GetAlpha(x, y) == 255;
                // The sum reaches 765 only when all three channels are 255, so smoothed edges may
                // differ in alpha but not in colour.
                EXPECT_EQ(image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y), 3 * 255);
            }
    EXPECT_GT(inked, 20);
    EXPECT_GT(opaque, 0);
}

TEST_P(TimeLabelTest, DrawnTextIsTheLabelAndTheFontComesBack) {
    const wxString text = GetParam().text;
    for (bool centred : {false, true}) {
        wxFont before;
        const wxImage actual = drawn([&](wxDC& dc) {
            // A face and size unlike the label's: text drawn in the caller's font, or a font left
            // changed, would show.
            dc.SetFont(wxFont(wxFontInfo(20).FaceName("DejaVu Serif")));
            before = dc.GetFont();
            med::drawTimeText(dc, 100, 10, centred, GetParam().seconds);
            EXPECT_TRUE(dc.GetFont() == before);
        });
        const wxImage expected = drawn([&](wxDC& dc) {
            dc.SetFont(labelFont());
            const int width = dc.GetTextExtent(text).GetWidth();
            dc.DrawText(text, centred ? 100 - width / 2 : 100, 10);
        });
        EXPECT_TRUE(samePixels(actual, expected)) << centred;
        // Ink on both sides of x only when centred.
        bool left = false;
        for (int y = 0; y < actual.GetHeight(); ++y)
            for (int x = 0; x < 100; ++x) left |= actual.GetRed(x, y) > 0;
        EXPECT_EQ(left, centred);
    }
}

// Fractions are cut off, not rounded: 75.5 is 1 minute 15, and 3599.999 stays 59:59 instead of
// becoming 60:00.
INSTANTIATE_TEST_SUITE_P(Times, TimeLabelTest,
                         ::testing::Values(STimeCase{75.5, "01:15"}, STimeCase{0.0, "00:00"},
                                           STimeCase{3599.999, "59:59"}));

}  // namespace
