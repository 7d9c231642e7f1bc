// Effect DCs over memory, graphics-context and recording targets, on a virtual display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <wx/defs.h>
#include <wx/dcgraph.h>
#include <wx/dcscreen.h>
#include <wx/richtext/richtextbuffer.h>

#include "appbase/tests/TestSupport.h"
#include "graphics/EffectDC.h"
#include "graphics/tests/DrawingTestSupport.h"

namespace {

// Registered during static initialisation, so the environment is known before RUN_ALL_TESTS starts
// the first test. GoogleTest takes ownership and deletes it; g_display exists only to make the
// call happen and must not be deleted.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using graphics::CEffectGCDC;
using graphics::CEffectMemoryDC;
using vltest::CRecordingDC;
using vltest::filledBitmap;
using vltest::pixelAt;
using vltest::SRgb;
using CRecordingEffectDC = graphics::TEffectDC<CRecordingDC, wxBitmap&>;

const wxColour kRed(255, 0, 0);
const wxColour kWhite(255, 255, 255);
const wxColour kBlack(0, 0, 0);


// Three sources compete for the colour: a fixed pen or brush wins over the mask's white, and the
// mask's white wins over the colour the caller passes. The steps share one DC, so each check
// depends on the modes left by the lines before it.
TEST(EffectDCTest, PensAndBrushesFollowTheModes) {
    wxBitmap bitmap = filledBitmap(20, 20, kBlack);
    CEffectMemoryDC dc(bitmap);

    dc.setMaskMode(true);
    // No setter has run since the switch, so these reads show that setMaskMode itself recolours
    // the current text colour, brush and pen. Grey mode differs: it leaves alone what is already
    // set.
    EXPECT_EQ(dc.GetTextForeground(), kWhite);
    EXPECT_EQ(dc.GetBrush().GetColour(), kWhite);
    EXPECT_EQ(dc.GetPen().GetColour(), kWhite);
    EXPECT_EQ(dc.GetPen().GetWidth(), 1);

    // Only the colour is replaced. Width, dashes and hatch have to survive, because they decide
    // which pixels are covered, and coverage is what a mask records.
    dc.SetPen(wxPen(kRed, 3, wxPENSTYLE_SHORT_DASH));
    EXPECT_EQ(dc.GetPen().GetColour(), kWhite);
    EXPECT_EQ(dc.GetPen().GetWidth(), 3);
    EXPECT_EQ(dc.GetPen().GetStyle(), wxPENSTYLE_SHORT_DASH);
    dc.SetBrush(wxBrush(kRed, wxBRUSHSTYLE_CROSS_HATCH));
    EXPECT_EQ(dc.GetBrush().GetColour(), kWhite);
    EXPECT_EQ(dc.GetBrush().GetStyle(), wxBRUSHSTYLE_CROSS_HATCH);

    // A fixed pen is set as given and stays, even in mask mode.
    const wxPen fixedPen(wxColour(0, 0, 255), 2);
    dc.setFixedPen(&fixedPen);
    EXPECT_TRUE(dc.isPenFixed());
    EXPECT_EQ(dc.GetPen().GetColour(), wxColour(0, 0, 255));
    dc.SetPen(wxPen(kRed, 5));
    EXPECT_EQ(dc.getPen().GetColour(), wxColour(0, 0, 255));
    EXPECT_EQ(dc.getPen().GetWidth(), 2);

    const wxBrush fixedBrush(wxColour(0, 255, 0));
    dc.setFixedBrush(&fixedBrush);
    dc.SetBrush(wxBrush(kRed));
    EXPECT_EQ(dc.getBrush().GetColour(), wxColour(0, 255, 0));
    // A null pointer releases the fixed brush. Mask mode is still on, so the next red brush comes
    // out white, neither green nor red.
    dc.setFixedBrush(nullptr);
    EXPECT_FALSE(dc.isBrushFixed());
    dc.SetBrush(wxBrush(kRed));
    EXPECT_EQ(dc.getBrush().GetColour(), kWhite);

    // Switching the mask off restores nothing, but later colours are kept.
    dc.setMaskMode(false);
    EXPECT_EQ(dc.GetTextForeground(), kWhite);
    dc.SetBrush(wxBrush(kRed));
    EXPECT_EQ(dc.GetBrush().GetColour(), kRed);
}

TEST(EffectDCTest, GreyModeTurnsColoursIntoTheirLuminance) {
    struct SCase {
        wxColour colour;
        int grey;
    };
    // The greys fit the usual luma weights 0.299, 0.587 and 0.114, rounded to the nearest number:
    // red 0.299 * 255 = 76.2 gives 76, green 149.7 gives 150, blue 29.1 gives 29. Truncating would
    // turn green into 149 and fail.
    const SCase cases[] = {{kRed, 76}, {kWhite, 255}, {wxColour(0, 255, 0), 150}, {wxColour(0, 0, 255), 29}};
    wxBitmap bitmap = filledBitmap(10, 10, kBlack);
    CEffectMemoryDC dc(bitmap);
    dc.SetBrush(wxBrush(kRed));
    dc.setGreyMode(true);
    // Already set colours stay.
    EXPECT_EQ(dc.GetBrush().GetColour(), kRed);
    for (const SCase& c : cases) {
        const wxColour grey(c.grey, c.grey, c.grey, 255);
        dc.SetBrush(wxBrush(c.colour));
        dc.SetPen(wxPen(c.colour, 4, wxPENSTYLE_DOT));
        dc.SetTextForeground(c.colour);
        EXPECT_EQ(dc.GetBrush().GetColour(), grey) << c.grey;
        EXPECT_EQ(dc.GetPen().GetColour(), grey) << c.grey;
        EXPECT_EQ(dc.GetPen().GetWidth(), 4);
        EXPECT_EQ(dc.GetPen().GetStyle(), wxPENSTYLE_DOT);
        EXPECT_EQ(dc.GetTextForeground(), grey) << c.grey;
    }
}

TEST(EffectDCTest, PlainTextColoursBecomeOpaque) {
    wxBitmap bitmap = filledBitmap(10, 10, kBlack);
    CEffectMemoryDC dc(bitmap);
    dc.SetTextForeground(wxColour(10, 20, 30, 128));
    EXPECT_EQ(dc.GetTextForeground(), wxColour(10, 20, 30, 255));
}

TEST(EffectDCTest, FontFaceLockSkipsUnchangedFonts) {
    wxBitmap bitmap = filledBitmap(10, 10, kBlack);
    CRecordingEffectDC dc(bitmap);
    const wxFont small(wxFontInfo(10).FaceName("DejaVu Sans"));
    const wxFont large(wxFontInfo(20).FaceName("DejaVu Sans"));
    // The lock compares with the font already set, so one has to be in place before it is switched
    // on. Clearing the log afterwards keeps this first call out of the counts.
    dc.SetFont(small);
    dc.setFontFaceLock(true);
    dc.getTarget().log().clear();
    dc.SetFont(small);
    EXPECT_TRUE(dc.getTarget().take("font").empty());
    dc.SetFont(large);
    dc.SetFont(large);
    EXPECT_EQ(dc.getTarget().take("font").size(), 1u);
    dc.setFontFaceLock(false);
    dc.SetFont(large);
    EXPECT_EQ(dc.getTarget().take("font").size(), 2u);
}

TEST(EffectDCTest, MaskModeTurnsBitmapsIntoOpacity) {
    // Half transparent: the alpha as grey.
    wxImage translucent(4, 4);
    translucent.SetRGB(wxRect(0, 0, 4, 4), 200, 10, 10);
    translucent.InitAlpha();
    std::fill(translucent.GetAlpha(), translucent.GetAlpha() + 16, 128);
    // A mask: 255 where opaque, 0 where masked out.
    wxImage masked(4, 4);
    masked.SetRGB(wxRect(0, 0, 4, 4), 10, 200, 10);
    // Only the left two columns get the colour that becomes the mask, so drawn at x = 10 the
    // bitmap leaves 10 and 11 black and turns 12 and 13 white.
    masked.SetRGB(wxRect(0, 0, 2, 4), 1, 2, 3);
    masked.SetMaskColour(1, 2, 3);

    wxBitmap target = filledBitmap(30, 10, kBlack);
    {
        CRecordingEffectDC dc(target);
        dc.setMaskMode(true);
        dc.DrawBitmap(wxBitmap(translucent), 1, 1, true);
        dc.DrawBitmap(wxBitmap(masked), 10, 1, true);
        // Opaque without mask: a white rectangle of the bitmap's size.
        dc.DrawBitmap(filledBitmap(5, 4, wxColour(0, 0, 90)), 20, 1, false);
        const auto rectangles = dc.getTarget().take("rectangle");
        ASSERT_EQ(rectangles.size(), 1u);
        EXPECT_EQ(rectangles[0].x, 20);
        EXPECT_EQ(rectangles[0].w, 5);
        EXPECT_EQ(rectangles[0].h, 4);
        // wxWidgets wants a bitmap selected out of its memory DC before it is used elsewhere, and
        // target is converted to an image below.
        dc.getTarget().memoryDC().SelectObject(wxNullBitmap);
    }
    const wxImage result = target.ConvertToImage();
    const SRgb half = pixelAt(result, 2, 2);
    // White at alpha 128 over black is 255 * 128 / 255 = 128, but blending that rounds differently
    // gives 127, so both pass.
    EXPECT_TRUE((half == SRgb{128, 128, 128}) || (half == SRgb{127, 127, 127})) << half;
    EXPECT_EQ(pixelAt(result, 10, 2), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(result, 12, 2), (SRgb{255, 255, 255}));
    // The rectangle covers x 20 to 24: 22 lies inside it, and 26 must stay black or the width was
    // wrong.
    EXPECT_EQ(pixelAt(result, 22, 2), (SRgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(result, 26, 2), (SRgb{0, 0, 0}));
}

TEST(EffectDCTest, OutlinedTextDrawsNineOutlinesThenTheText) {
    wxBitmap bitmap = filledBitmap(100, 100, kBlack);
    CRecordingEffectDC dc(bitmap);
    dc.SetFont(wxFontInfo(10).FaceName("DejaVu Sans"));
    const wxColour outline(0, 0, 255);
    dc.drawOutlinedText("Hi", 20, 30, kRed, outline);
    const auto texts = dc.getTarget().take("text");
    ASSERT_EQ(texts.size(), 10u);
    int n = 0;
    // dx is the outer loop, so the expected order is (19, 29), (19, 30), (19, 31), then the next
    // column, up to (21, 31). The middle draw at (20, 30) is in the outline colour too, which
    // makes nine and not eight; the red text then covers it.
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy, ++n) {
            EXPECT_EQ(texts[n].x, 20 + dx);
            EXPECT_EQ(texts[n].y, 30 + dy);
            EXPECT_EQ(texts[n].colour, outline);
        }
    }
    EXPECT_EQ(texts[9].x, 20);
    EXPECT_EQ(texts[9].y, 30);
    EXPECT_EQ(texts[9].colour, kRed);

    // Each line is outlined; empty lines give nothing.
    dc.getTarget().log().clear();
    dc.drawOutlinedText("a\n\nb", 0, 0, kRed, outline);
    const auto lines = dc.getTarget().take("text");
    ASSERT_EQ(lines.size(), 20u);
    const int lineHeight = dc.GetTextExtent("a").GetHeight();
    EXPECT_EQ(lines[19].text, "b");
    // "b" sits one line height down, not two: the empty line takes no room. getMultilineTextExtent
    // leaves it out in the same way and gives two line heights for the three lines.
    EXPECT_EQ(lines[19].y, lineHeight);
    EXPECT_EQ(dc.getMultilineTextExtent("a\n\nb").GetHeight(), 2 * lineHeight);
    EXPECT_EQ(dc.getMultilineTextExtent(""), wxSize(0, 0));
}

TEST(EffectDCTest, HaloOnlyWhereTheTextWouldVanish) {
    struct SCase {
        const char* name;
        wxColour text;
        wxBrush brush;
        int backgroundMode;
        size_t draws;
    };
    // Ten draws are nine for the halo plus the text; one is the text alone. White text gets a halo
    // on white or on no background. The red brush appears twice because it counts as a background
    // only in solid mode; in transparent mode nothing is painted behind the text, so the brush
    // says nothing about contrast.
    const SCase cases[] = {
        {"white on white", kWhite, wxBrush(kWhite), wxBRUSHSTYLE_SOLID, 10},
        {"white, transparent background", kWhite, wxBrush(kRed), wxBRUSHSTYLE_TRANSPARENT, 10},
        {"black on white", kBlack, wxBrush(kWhite), wxBRUSHSTYLE_SOLID, 1},
        {"white on red, opaque", kWhite, wxBrush(kRed), wxBRUSHSTYLE_SOLID, 1},
    };
    for (const SCase& c : cases) {
        wxBitmap bitmap = filledBitmap(60, 30, kBlack);
        CRecordingEffectDC dc(bitmap);
        dc.setTextHalo(true);
        dc.SetBrush(c.brush);
        dc.SetBackgroundMode(c.backgroundMode);
        dc.SetTextForeground(c.text);
        dc.DrawText("x", 5, 5);
        const auto texts = dc.getTarget().take("text");
        ASSERT_EQ(texts.size(), c.draws) << c.name;
        if (c.draws == 10) {
            EXPECT_EQ(texts[0].colour, wxColour(127, 127, 127)) << c.name;
            EXPECT_EQ(texts[0].x, 4);
            EXPECT_EQ(texts[8].colour, wxColour(127, 127, 127)) << c.name;
        }
        EXPECT_EQ(texts.back().colour, c.text) << c.name;
        EXPECT_EQ(dc.GetTextForeground(), c.text) << c.name;
    }
}

// An outlined text is first drawn all around in the colour that stands out from it (dark
// for light text, light for dark text), as thick as a sixteenth of its line, then itself.
TEST(EffectDCTest, OutlinedTextIsRingedInTheContrastingColour) {
    struct SCase {
        const char* name;
        wxColour text, ring;
        int points;
    };
    const SCase cases[] = {{"white", kWhite, kBlack, 20},
                           {"yellow", wxColour(255, 230, 0), kBlack, 40},
                           {"black", kBlack, kWhite, 20},
                           {"dark blue", wxColour(0, 0, 120), kWhite, 10}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxBitmap bitmap = filledBitmap(200, 100, kRed);
        CRecordingEffectDC dc(bitmap);
        dc.SetFont(wxFontInfo(c.points).FaceName("DejaVu Sans"));
        dc.setTextOutline(true);
        dc.SetTextForeground(c.text);
        dc.DrawText("Hi", 50, 30);
        const auto texts = dc.getTarget().take("text");
        // A character height of 24 gives 1.5 and so 2, and one of 32 also gives 2. A height of 7
        // gives 0.4, which max lifts to 1 so that small text keeps a ring.
        const int thickness = std::max(1, int(std::lround(dc.GetCharHeight() / 16.0)));
        ASSERT_GT(texts.size(), 4u);
        int reach = 0;
        for (size_t i = 0; i + 1 < texts.size(); ++i) {
            EXPECT_EQ(texts[i].colour, c.ring) << i;
            const int dx = texts[i].x - 50, dy = texts[i].y - 30;
            // Offsets stay within a disc, not a square: with thickness 1 the diagonal (1, 1) has 2
            // > 1 and is not allowed. The reach check below makes sure that the ring still gets
            // out to the full thickness.
            EXPECT_LE(dx * dx + dy * dy, thickness * thickness) << i;
            reach = std::max({reach, std::abs(dx), std::abs(dy)});
        }
        EXPECT_EQ(reach, thickness);
        EXPECT_EQ(texts.back().colour, c.text);
        EXPECT_EQ(texts.back().x, 50);
        EXPECT_EQ(dc.GetTextForeground(), c.text);
    }
    // In mask mode the ring is part of what is covered.
    wxBitmap mask = filledBitmap(200, 100, kBlack);
    {
        CEffectMemoryDC dc(mask);
        dc.setMaskMode(true);
        dc.setTextOutline(true);
        dc.SetFont(wxFontInfo(30).FaceName("DejaVu Sans"));
        dc.SetTextForeground(kWhite);
        dc.DrawText("I", 50, 20);
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    wxBitmap plain = filledBitmap(200, 100, kBlack);
    {
        CEffectMemoryDC dc(plain);
        dc.setMaskMode(true);
        dc.SetFont(wxFontInfo(30).FaceName("DejaVu Sans"));
        dc.SetTextForeground(kWhite);
        dc.DrawText("I", 50, 20);
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    // Red alone is enough, as mask mode paints in greys. Counting only values above 128 keeps
    // faint antialiased edges out of the comparison.
    const auto covered = [](const wxBitmap& bitmap) {
        const wxImage image = bitmap.ConvertToImage();
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) count += image.GetRed(x, y) > 128;
        return count;
    };
    EXPECT_GT(covered(mask), covered(plain) + 20);
}

TEST(EffectDCTest, TextOnACircle) {
    wxBitmap bitmap = filledBitmap(200, 200, kBlack);
    CRecordingEffectDC dc(bitmap);
    dc.SetFont(wxFontInfo(12).FaceName("DejaVu Sans"));
    // Angles are in radians and y points down, so -pi/2 is the top of the circle: 100 + 50 * cos
    // gives 100 and 100 + 50 * sin gives 50.
    const double start = -M_PI / 2;
    const auto state = dc.drawTextOnCircle("AB", 100, 100, 50, start, 0);
    const auto rotated = dc.getTarget().take("rotated");
    ASSERT_EQ(rotated.size(), 2u);
    EXPECT_EQ(rotated[0].text, "A");
    EXPECT_EQ(rotated[0].x, 100);
    EXPECT_EQ(rotated[0].y, 50);
    // A letter's rotation is 270 minus its angle in degrees, so at the top it is 270 - (-90) =
    // 360, which is upright. The angle on the circle grows clockwise while wxWidgets rotates text
    // counterclockwise, hence the minus.
    EXPECT_NEAR(rotated[0].angle, 360.0, 1e-9);
    // Each letter takes its width plus ten per cent as an arc, divided by the radius: a width of
    // 10 gives 11 / 50 = 0.22 radians, or 12.6 degrees.
    const double step = dc.GetTextExtent("A").GetWidth() * 1.1 / 50;
    EXPECT_NEAR(rotated[1].angle, 360.0 - step * 57.29577951308232, 1e-9);
    EXPECT_EQ(rotated[1].x, static_cast<int>(std::floor(100 + 50 * std::cos(start + step))));
    EXPECT_EQ(state.radius, 50);
    EXPECT_NEAR(state.travelled, step + dc.GetTextExtent("B").GetWidth() * 1.1 / 50, 1e-12);
    EXPECT_NEAR(state.angle, start + state.travelled, 1e-12);

    // No circle, nothing drawn, the state as it was.
    for (const double radius : {0.0, -5.0, std::nan("")}) {
        // NaN is in the list because a plain radius <= 0 is false for it and would let it through
        // to the drawing.
        dc.getTarget().log().clear();
        const auto none = dc.drawTextOnCircle("AB", 100, 100, radius, 1.0, 0.5);
        EXPECT_TRUE(dc.getTarget().log().empty());
        EXPECT_EQ(none.angle, 1.0);
        EXPECT_EQ(none.travelled, 0.5);
    }
}

TEST(EffectDCTest, LongCircleTextContinuesOnAnInnerRing) {
    wxBitmap bitmap = filledBitmap(200, 200, kBlack);
    CRecordingEffectDC dc(bitmap);
    dc.SetFont(wxFontInfo(12).FaceName("DejaVu Sans"));
    const wxSize extent = dc.GetTextExtent("M");
    const double step = extent.GetWidth() * 1.1 / 30;
    // The quotient is how many letters fit into 1.95 pi, and the 2 extra ones carry the run past
    // it. With a width of 14, step is 0.513 and count 11 + 2 = 13; 13 steps are 6.673, which
    // leaves 0.390 once the full turn of 2 pi is taken off. The radius shrinks by one line height
    // at the same time.
    const int count = static_cast<int>(1.95 * M_PI / step) + 2;
    const auto state = dc.drawTextOnCircle(wxString('M', count), 100, 100, 30, 0, 0);
    EXPECT_EQ(state.radius, 30 - extent.GetHeight());
    EXPECT_NEAR(state.travelled, count * step - 2 * M_PI, 1e-9);
    EXPECT_LT(state.angle, 2 * M_PI);
}

TEST(EffectDCTest, CircleTextModeContinuesRunAfterRun) {
    wxBitmap bitmap = filledBitmap(200, 200, kBlack);
    CRecordingEffectDC dc(bitmap);
    dc.SetFont(wxFontInfo(12).FaceName("DejaVu Sans"));
    dc.setCircleTextMode(true);
    dc.setCircleCenter(graphics::CVector2D(100.7, 100.2));
    dc.setCircleRadius(40);
    dc.setCircleStartAngle(0);
    // The position 3, 3 has no influence in circle mode; centre, radius and start angle decide.
    // DrawText stores the end of the run as the new start angle, which is how "B" follows "A".
    dc.DrawText("A", 3, 3);
    const double afterFirst = dc.getCircleStartAngle();
    EXPECT_GT(afterFirst, 0);
    dc.DrawText("B", 3, 3);
    const auto rotated = dc.getTarget().take("rotated");
    ASSERT_EQ(rotated.size(), 2u);
    EXPECT_EQ(rotated[0].x, 140);
    EXPECT_EQ(rotated[0].y, 100);
    EXPECT_NEAR(rotated[1].angle, 270.0 - afterFirst * 57.29577951308232, 1e-9);
    // From the start, the DC's circle state is left alone.
    const double before = dc.getCircleStartAngle();
    dc.drawTextOnCircleFromStart("C", 100, 100, 40, 0);
    EXPECT_EQ(dc.getCircleStartAngle(), before);
}

TEST(EffectDCTest, GraphicsContextDCTakesOverTheMemoryDCsEffects) {
    wxBitmap bitmap = filledBitmap(20, 20, kBlack);
    {
        CEffectMemoryDC memory(bitmap);
        memory.setMaskMode(true);
        const wxPen fixed(wxColour(0, 0, 255), 2);
        memory.setFixedPen(&fixed);
        // The effects are taken over in the constructor, so they have to be set on memory
        // beforehand. gc is declared after memory and so destroyed first, while the DC it draws to
        // still exists.
        CEffectGCDC gc(memory);
        EXPECT_TRUE(gc.isMaskMode());
        EXPECT_TRUE(gc.isPenFixed());
        EXPECT_EQ(gc.getPen().GetColour(), wxColour(0, 0, 255));
        EXPECT_FALSE(gc.isBrushFixed());
        EXPECT_FALSE(gc.isGreyMode());
    }
    {
        wxMemoryDC plain(bitmap);
        CEffectGCDC gc(plain);
        EXPECT_FALSE(gc.isMaskMode());
        EXPECT_FALSE(gc.isPenFixed());
        gc.SetBrush(wxBrush(kRed));
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.DrawRectangle(0, 0, 5, 5);
    }
    EXPECT_EQ(pixelAt(bitmap.ConvertToImage(), 2, 2), (SRgb{255, 0, 0}));
}

TEST(EffectDCTest, GraphicsContextDCForAnyDC) {
    wxBitmap bitmap = filledBitmap(20, 20, kBlack);
    {
        CEffectMemoryDC memory(bitmap);
        memory.setMaskMode(true);
        // The static type is now wxDC, so newEffectGCDC has to find the effects at run time. The
        // white pixel from a red brush shows that they are in force and not just reported.
        wxDC& anyDC = memory;
        auto gc = graphics::newEffectGCDC(anyDC);
        ASSERT_TRUE(gc);
        EXPECT_TRUE(gc->isMaskMode());
        gc->SetPen(*wxTRANSPARENT_PEN);
        gc->SetBrush(wxBrush(kRed));
        gc->DrawRectangle(0, 0, 4, 4);
    }
    EXPECT_EQ(pixelAt(bitmap.ConvertToImage(), 2, 2), (SRgb{255, 255, 255}));
    {
        wxMemoryDC plain(bitmap);
        auto gc = graphics::newEffectGCDC(plain);
        ASSERT_TRUE(gc);
        EXPECT_FALSE(gc->isMaskMode());
    }
    // Through a forwarding DC to its memory DC; a screen has none.
    wxBitmap other = filledBitmap(4, 4, kBlack);
    CRecordingDC recording(other);
    EXPECT_TRUE(graphics::newEffectGCDC(recording));
    wxScreenDC screen;
    // Null is the normal answer for a DC with no memory DC behind it, so callers have to check the
    // result before drawing.
    EXPECT_FALSE(graphics::newEffectGCDC(screen));
}

TEST(EffectDCTest, RichTextThroughAMaskModeDCComesOutWhite) {
    wxRichTextBuffer buffer;
    buffer.SetFontTable(wxRichTextFontTable());
    wxRichTextAttr style;
    style.SetFontFaceName("DejaVu Sans");
    style.SetFontSize(20);
    style.SetTextColour(kRed);
    buffer.SetBasicStyle(style);
    buffer.AddParagraph("Hello");

    wxBitmap bitmap = filledBitmap(200, 60, kBlack);
    {
        CEffectMemoryDC dc(bitmap);
        dc.setMaskMode(true);
        wxRichTextDrawingContext context(&buffer);
        const wxRect rect(0, 0, 200, 60);
        // Layout works out the positions that Draw uses, so it has to come first, and with the
        // same DC and context, so that the text is measured as it is drawn.
        buffer.Layout(dc, context, rect, rect, wxRICHTEXT_FIXED_WIDTH | wxRICHTEXT_VARIABLE_HEIGHT);
        buffer.Draw(dc, context, wxRichTextRange(0, buffer.GetOwnRange().GetEnd()), wxRichTextSelection(), rect,
                    0, 0);
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    const wxImage image = bitmap.ConvertToImage();
    int white = 0;
    int coloured = 0;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const SRgb p = pixelAt(image, x, y);
            // Antialiased edges are grey with equal channels and pass; a trace of red would not.
            // White pixels are counted as well, since a bitmap left black has no coloured pixels
            // either.
            if (p.r != p.g || p.g != p.b) ++coloured;
            if (p == SRgb{255, 255, 255}) ++white;
        }
    }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(white, 20);
}

TEST(EffectDCTest, MappingAndBlitsReachTheTarget) {
    wxBitmap source = filledBitmap(10, 10, wxColour(0, 0, 200));
    wxBitmap bitmap = filledBitmap(40, 40, kBlack);
    {
        CEffectMemoryDC sourceDC(source);
        CEffectMemoryDC dc(bitmap);
        dc.SetDeviceOrigin(10, 10);
        dc.SetUserScale(2, 2);
        int x = 0, y = 0;
        // GetSize answers in device pixels, so it is 40 in spite of the scale, while the logical 5
        // maps to 10 + 5 * 2 = 20.
        dc.GetSize(&x, &y);
        EXPECT_EQ(x, 40);
        EXPECT_EQ(dc.LogicalToDeviceX(5), 20);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(kRed));
        dc.DrawRectangle(0, 0, 5, 5);  // device 10 .. 20
        // Blit takes logical coordinates too, so the mapping is reset first; otherwise 25 would
        // land on 10 + 25 * 2 = 60, outside the bitmap.
        dc.SetUserScale(1, 1);
        dc.SetDeviceOrigin(0, 0);
        dc.Blit(25, 25, 10, 10, &sourceDC, 0, 0);
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(pixelAt(image, 15, 15), (SRgb{255, 0, 0}));
    EXPECT_EQ(pixelAt(image, 21, 21), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 30, 30), (SRgb{0, 0, 200}));
}

TEST(EffectGraphicsContextTest, MaskFlagWhitensByOpacity) {
    wxImage translucent(4, 4);
    translucent.SetRGB(wxRect(0, 0, 4, 4), 200, 10, 10);
    translucent.InitAlpha();
    std::fill(translucent.GetAlpha(), translucent.GetAlpha() + 16, 255);
    wxImage masked(4, 4);
    masked.SetRGB(wxRect(0, 0, 4, 4), 10, 200, 10);
    masked.SetRGB(wxRect(0, 0, 2, 4), 1, 2, 3);
    masked.SetMaskColour(1, 2, 3);

    wxBitmap bitmap = filledBitmap(40, 20, kBlack);
    {
        CEffectMemoryDC memory(bitmap);
        memory.setMaskMode(true);
        CEffectGCDC gcdc(memory);
        auto gc = graphics::createEffectGraphicsContext(gcdc);
        // Switched off only after the context was made, which shows that the context holds its own
        // flag and does not look back at memory.
        memory.setMaskMode(false);
        EXPECT_TRUE(gc->isMaskMode());
        EXPECT_NE(gc->getNativeContext(), nullptr);
        gc->getContext()->SetAntialiasMode(wxANTIALIAS_NONE);
        gc->drawBitmap(wxBitmap(translucent), 0, 0, 4, 4);
        gc->drawBitmap(wxBitmap(masked), 10, 0, 4, 4);
        gc->setPen(*wxTRANSPARENT_PEN);
        // The brush turns white but keeps its alpha: 255 * 100 / 255 = 100 over black, whereas
        // alpha 255 below gives full white.
        gc->setBrush(wxBrush(wxColour(255, 0, 0, 100)));
        gc->drawRectangle(20, 0, 5, 5);
        gc->setBrush(wxBrush(wxColour(255, 0, 0, 255)));
        gc->drawRectangle(30, 0, 5, 5);
    }
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(pixelAt(image, 2, 2), (SRgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 10, 2), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 12, 2), (SRgb{255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 22, 2), (SRgb{100, 100, 100}));
    EXPECT_EQ(pixelAt(image, 32, 2), (SRgb{255, 255, 255}));
}

}  // namespace
