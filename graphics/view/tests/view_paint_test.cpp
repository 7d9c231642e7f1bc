// What the view paints, judged by pixels of paintTo drawn into a memory
// bitmap, and one screenshot of a whole view kept for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "base/tests/SystemTestHelpers.h"
#include "graphics/XmlValues.h"
#include "graphics/view/tests/ViewTestSupport.h"

using graphics::CRect2D;
using graphics::CVector2D;
using graphics::components::CView;
using vltest::SViewPlace;

namespace {

// Some tests below compare with these colours without calling setColours, so they must equal the
// view's defaults. The end colour is darker in each channel, which the gradient test needs.
const wxColour kStart(218, 235, 253), kEnd(173, 206, 237);

// The squares are 8 pixels wide, and a pixel has the end colour when x / 8 + y / 8 is even in
// whole numbers. (100, 53) gives 12 + 6 = 18, the end colour; (392, 0) gives 49 + 0, the start
// colour.
TEST(ViewPaintTest, TheCheckerboardStartsWithTheEndColour) {
    // Without a border no frame covers the outermost pixels, so (0, 0) and (399, 299) show the
    // background itself.
    SViewPlace place(wxBORDER_NONE);
    CView& view = *place.view;
    view.setColours(graphics::CGradient(kStart, kEnd, 1));
    const wxImage image = vltest::paintedView(view);
    struct SCase {
        int x, y;
        wxColour colour;
    };
    const SCase cases[] = {{0, 0, kEnd},   {7, 7, kEnd},    {8, 0, kStart},   {0, 8, kStart},
                           {8, 8, kEnd},   {15, 0, kStart}, {16, 0, kEnd},    {399, 299, kEnd},
                           {392, 0, kStart}, {391, 0, kEnd}, {0, 296, kStart},  {100, 53, kEnd}};
    for (const SCase& c : cases) EXPECT_TRUE(vltest::pixelIs(image, c.x, c.y, c.colour));
}

TEST(ViewPaintTest, ModeZeroIsAVerticalGradientFromStartToEnd) {
    SViewPlace place(wxBORDER_NONE);
    const wxImage image = vltest::paintedView(*place.view);
    EXPECT_TRUE(vltest::pixelIs(image, 0, 0, kStart, 2));
    EXPECT_TRUE(vltest::pixelIs(image, 200, 0, kStart, 2));
    EXPECT_TRUE(vltest::pixelIs(image, 0, 299, kEnd, 2));
    EXPECT_TRUE(vltest::pixelIs(image, 399, 299, kEnd, 2));
    // Row 150 of 300 is halfway, and 128 is about half of 255, so red should be near (218 + 173) /
    // 2, or about 195. The tolerance takes up rounding.
    EXPECT_TRUE(vltest::pixelIs(image, 100, 150, vltest::blend(kStart, kEnd, 128), 3));
    // The colour only changes downwards, and steadily.
    for (int y = 0; y < 300; y += 37) {
        EXPECT_EQ(vltest::pixel(image, 0, y), vltest::pixel(image, 399, y)) << y;
        if (y > 0) {
            EXPECT_LE(vltest::pixel(image, 0, y).Red(), vltest::pixel(image, 0, y - 37).Red()) << y;
        }
    }
}

TEST(ViewPaintTest, OtherModesLeaveTheBackgroundAlone) {
    SViewPlace place(wxBORDER_NONE);
    place.view->setColours(graphics::CGradient(kStart, kEnd, 2));
    const wxImage image = vltest::paintedView(*place.view);
    // Whatever the fresh bitmap held is still there, the same everywhere.
    const wxColour corner = vltest::pixel(image, 0, 0);
    // The points would expose either pattern: (8, 0) and (0, 8) fall on other squares of a
    // checkerboard than the corner, and the lower two differ from it in a gradient.
    for (const wxPoint at : {wxPoint(8, 0), wxPoint(0, 8), wxPoint(200, 150), wxPoint(399, 299)}) {
        EXPECT_EQ(vltest::pixel(image, at.x, at.y), corner);
    }
    // Equal pixels alone would also fit a plain fill, so both gradient colours are ruled out.
    EXPECT_FALSE(vltest::colourNear(corner, kStart, 3));
    EXPECT_FALSE(vltest::colourNear(corner, kEnd, 3));
}

TEST(ViewPaintTest, ABorderedViewGetsAOnePixelFrame) {
    SViewPlace place;
    const wxImage image = vltest::paintedView(*place.view);
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    for (const wxPoint at : {wxPoint(0, 0), wxPoint(200, 0), wxPoint(0, 150), wxPoint(399, 150), wxPoint(200, 299)}) {
        EXPECT_TRUE(vltest::pixelIs(image, at.x, at.y, frame));
    }
    // The background starts right inside the frame, which shows that the frame is a single pixel
    // wide.
    EXPECT_TRUE(vltest::pixelIs(image, 1, 1, kStart, 2));
}

TEST(ViewPaintTest, TheDocumentIsPaintedWhereTheTransformPutsIt) {
    SViewPlace place;
    CView& view = *place.view;
    const auto document = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    vltest::addRectangle(*document, CRect2D(10, 10, 20, 10), wxColour(200, 30, 30));
    view.setContainer(document.get());
    const wxImage image = vltest::paintedView(view);
    // (10, 10) to (30, 20) in units are (44.8, 91.8) to (122.4, 130.6) in pixels.
    EXPECT_TRUE(vltest::pixelIs(image, 80, 110, wxColour(200, 30, 30)));
    EXPECT_FALSE(vltest::colourNear(vltest::pixel(image, 130, 110), wxColour(200, 30, 30), 10));
    // The rectangle reported is the document's whole box, not just the part where something is
    // drawn.
    EXPECT_TRUE(view.getDocumentRect().isNear(CRect2D(0, 0, 100, 50), 1e-9));
}

// Paints one colour over the view area and counts its calls.
class CFillPainter : public peru::CObject, public graphics::components::IPainter {
public:
    explicit CFillPainter(const wxColour& colour) : m_colour(colour) {}
    // Fills the document rectangle (40, 20) to (60, 30), carried to pixels by the matrix the view
    // passes in. Pen and brush get the same colour because DrawRectangle outlines with one and
    // fills with the other.
    void paint(graphics::components::IView* view, const graphics::CPaintInfo& info) override {
        ++calls;
        seen = view;
        info.m_pDC->SetPen(wxPen(m_colour));
        info.m_pDC->SetBrush(wxBrush(m_colour));
        const wxRect r = transformRect(info.m_matrix, CRect2D(40, 20, 20, 10)).toPixelBounds();
        info.m_pDC->DrawRectangle(r);
    }
    int calls = 0;
    graphics::components::IView* seen = nullptr;

private:
    wxColour m_colour;
};

// Along y = 20 the back layer covers x -20 to 30, the document 10 to 50 and the front layer 40 to
// 60. Each probe therefore has either a single owner or a known overlap.
TEST(ViewPaintTest, LayersPaintBehindAndInFrontAndWidenThePaintedRectangle) {
    SViewPlace place;
    CView& view = *place.view;
    const wxColour red(200, 30, 30), green(30, 160, 30), blue(30, 30, 200);
    const auto document = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    vltest::addRectangle(*document, CRect2D(10, 10, 40, 20), red);
    const auto back = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    vltest::addRectangle(*back, CRect2D(-20, 10, 50, 20), green);
    const auto front = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    vltest::addRectangle(*front, CRect2D(40, 10, 20, 20), blue);
    view.setContainer(document.get());
    // Layer 1 is added before layer 0, yet 0 ends up behind the document and 1 in front, so the
    // order of the calls does not decide the stacking.
    view.addGraphicLayer(1, front.get(), nullptr, false);
    view.addGraphicLayer(0, back.get(), nullptr, true);
    const wxImage image = vltest::paintedView(view);
    // Maps with the view's current transform but reads the first image, so it is of use only until
    // the view is painted again.
    auto at = [&](double x, double y) {
        const CVector2D p = view.documentToDevice({x, y});
        return vltest::pixel(image, int(p.x), int(p.y));
    };
    EXPECT_EQ(at(20, 20), red);    // the document over the back layer
    EXPECT_EQ(at(5, 20), green);  // the back layer where the document has nothing
    EXPECT_EQ(at(45, 20), blue);   // the front layer over the document
    EXPECT_EQ(at(55, 20), blue);
    // The blinking layer shows while the blink state is on, and widens what was painted.
    EXPECT_TRUE(view.getBlinkState());
    // The back layer reaches left to -20 and the document right to 100, hence a width of 120; the
    // height stays that of the box.
    EXPECT_TRUE(view.getDocumentRect().isNear(CRect2D(-20, 0, 120, 50), 1e-9));
    // A tick of the blink timer hides it until the next one.
    wxTimerEvent tick(*view.getBlinkTimer());
    // ProcessEvent runs the handler before it returns, so the test depends neither on the timer's
    // interval nor on a running event loop.
    view.GetEventHandler()->ProcessEvent(tick);
    EXPECT_FALSE(view.getBlinkState());
    const wxImage hidden = vltest::paintedView(view);
    // The point is mapped again after the second paint, since hiding the layer may change the
    // painted rectangle and with it the transform.
    const CVector2D left = view.documentToDevice({5, 20});
    EXPECT_NE(vltest::pixel(hidden, int(left.x), int(left.y)), green);
    view.GetEventHandler()->ProcessEvent(tick);
    EXPECT_TRUE(view.getBlinkState());

    const auto painter = peru::makeObject<CFillPainter>(wxColour(250, 250, 0));
    view.setPainter(painter.get());
    const wxImage painted = vltest::paintedView(view);
    EXPECT_EQ(painter->calls, 1);
    EXPECT_EQ(painter->seen, static_cast<graphics::components::IView*>(&view));
    // (45, 25) lies in the painter's rectangle and also under the document's and the front
    // layer's, so yellow here means the painter came last.
    const CVector2D p = view.documentToDevice({45, 25});
    // The painter comes after all layers.
    EXPECT_EQ(vltest::pixel(painted, int(p.x), int(p.y)), wxColour(250, 250, 0));
}

TEST(ViewPaintTest, AMaskRectangleLetsTheDocumentShowOnlyInsideIt) {
    SViewPlace place;
    CView& view = *place.view;
    const wxColour red(200, 30, 30);
    const auto document = vltest::documentWithBox(CRect2D(0, 0, 100, 50));
    vltest::addRectangle(*document, CRect2D(0, 0, 100, 50), red);
    view.setContainer(document.get());
    // The mask spans x 20 to 50 and y 10 to 30. Of the probes, (35, 20) is inside, (10, 20) is
    // left of it and (60, 40) is beyond it both ways.
    view.setMaskRectangle(CRect2D(20, 10, 30, 20));
    const wxImage image = vltest::paintedView(view);
    auto at = [&](double x, double y) {
        const CVector2D p = view.documentToDevice({x, y});
        return vltest::pixel(image, int(p.x), int(p.y));
    };
    EXPECT_EQ(at(35, 20), red);
    EXPECT_NE(at(10, 20), red);
    EXPECT_NE(at(60, 40), red);
    // Clearing the mask document also removes a mask set as a rectangle, so the point that was
    // hidden turns red again.
    view.setMaskDocument(nullptr);
    const wxImage whole = vltest::paintedView(view);
    const CVector2D p = view.documentToDevice({10, 20});
    EXPECT_EQ(vltest::pixel(whole, int(p.x), int(p.y)), red);
}

TEST(ViewPaintTest, TheLabelIsCentredInBlack) {
    SViewPlace place(wxBORDER_NONE);
    CView& view = *place.view;
    // White at both ends leaves the label as the sole source of black pixels.
    view.setColours(graphics::CGradient(*wxWHITE, *wxWHITE, 0));
    view.setCentreLabel(wxString::FromUTF8("\xe2\x96\x88\xe2\x96\x88"));
    const wxImage image = vltest::paintedView(view);
    // The bounds start beyond the opposite edges, so the first black pixel sets all four. If none
    // is found, right stays -1 and the assertion after the loops stops the test.
    int left = 400, right = -1, top = 300, bottom = -1;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            // Pure black is required, so softened edge pixels are skipped; that can shift the box
            // slightly, which the tolerances allow for.
            if (vltest::pixel(image, x, y) != *wxBLACK) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0);
    EXPECT_NEAR((left + right) / 2.0, 200, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, 150, 3.0);
}

// --- the caption bar ---

class ViewCaptionTest : public ::testing::Test {
protected:
    // The reference is painted with the caption hidden and everything else as in the later images.
    // Expected bar colours are blended over its pixels, so a change to the background belongs
    // before that paint.
    void SetUp() override {
        vltest::useShippedSkin();
        view.setColours(graphics::CGradient(kStart, kEnd, 1));
        view.setCaptionVisible(false);
        view.setCaption("x");
        reference = vltest::paintedView(view);
        view.setCaptionVisible(true);
    }
    // Relies on SetUp having made the caption visible. The view keeps the text, so each call
    // replaces the caption of the one before.
    wxImage captionOf(const wxString& text) {
        view.setCaption(text);
        return vltest::paintedView(view);
    }
    // The bar over the content area (1, 1, 398, 298): rows 278 to 299, columns 1 to 399, the
    // frame drawn over its last row and column.
    static constexpr int kTop = 278, kBottom = 298, kLeft = 1, kRight = 398;

    SViewPlace place;
    CView& view = *place.view;
    wxImage reference;
};

TEST_F(ViewCaptionTest, TheBarIsTranslucentRedAlongTheBottom) {
    const wxImage image = captionOf("Caption");
    ASSERT_TRUE(reference.IsOk());
    int probed = 0;
    for (int y = kTop; y <= kBottom; ++y) {
        // The columns start at 120 to stay clear of the text at the left.
        for (int x = 120; x <= kRight; x += 7) {
            const wxColour expected = vltest::blend(*wxRED, vltest::pixel(reference, x, y), 150);
            EXPECT_TRUE(vltest::pixelIs(image, x, y, expected, 2));
            ++probed;
        }
    }
    // 21 rows of 40 columns make 840 probes; the check keeps the test from passing on empty loops
    // if the constants change.
    EXPECT_GT(probed, 500);
    for (int x = kLeft; x <= kRight; x += 13) {
        // The row just above the bar must be untouched, which fixes the bar's top edge.
        EXPECT_EQ(vltest::pixel(image, x, kTop - 1), vltest::pixel(reference, x, kTop - 1)) << x;
    }
}

// Counts the bar's pixels that look like the colour laid over the reference at the given alpha,
// with both column bounds included. The rows repeat kTop and kBottom as numbers because a free
// function cannot reach the fixture's protected constants; change them together.
int countNear(const wxImage& image, const wxImage& reference, const wxColour& colour, int alpha, int x0, int x1) {
    int count = 0;
    for (int y = 278; y <= 298; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (vltest::colourNear(vltest::pixel(image, x, y),
                                   vltest::blend(colour, vltest::pixel(reference, x, y), alpha), 2)) {
                ++count;
            }
        }
    }
    return count;
}

TEST_F(ViewCaptionTest, TheTextIsWhite) {
    // Full blocks: solid glyphs, so their inner pixels are pure text colour.
    const wxImage image = captionOf(wxString::FromUTF8("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88"));
    EXPECT_GT(countNear(image, reference, *wxWHITE, 150, 1, 60), 40);
    // A caption of blanks is the control: the bar itself must add nothing to the count.
    EXPECT_EQ(countNear(captionOf("   "), reference, *wxWHITE, 150, 1, 60), 0);
}

TEST_F(ViewCaptionTest, AnImageTagDrawsTheKeyCap) {
    const wxBitmap* cap = graphics::CSkinManager::getInstance()->getBitmap("KEY_ALT", true);
    ASSERT_NE(cap, nullptr);
    const wxImage withCap = captionOf("img[KEY_ALT]");
    // The cap's white face, seen through the bar, over most of its width.
    EXPECT_GT(countNear(withCap, reference, *wxWHITE, 150, 1, 2 + cap->GetWidth()), cap->GetWidth() * 4);
    // From two columns past the range counted above, nothing white may remain, so the tag's own
    // text is not drawn either.
    EXPECT_EQ(countNear(withCap, reference, *wxWHITE, 150, 4 + cap->GetWidth(), kRight), 0);
    const wxImage missing = captionOf("img[NO_SUCH_PICTURE]");
    EXPECT_EQ(countNear(missing, reference, *wxWHITE, 150, 1, kRight), 0);
}

TEST_F(ViewCaptionTest, AMissingPictureDrawsNothingAndDoesNotMoveTheText) {
    const wxString block = wxString::FromUTF8("\xe2\x96\x88");
    // Both draw the block, then the rest one block's width further on.
    const wxImage plain = captionOf(block + "font[NO_SUCH_WEIGHT]A" + block);
    const wxImage withMissing = captionOf(block + "img[NO_SUCH_PICTURE]A" + block);
    const wxImage withEmpty = captionOf(block + "img[]A" + block);
    ASSERT_EQ(plain.GetSize(), withMissing.GetSize());
    for (int y = kTop; y <= kBottom; ++y) {
        for (int x = kLeft; x <= kRight; ++x) {
            // An assertion rather than an expectation stops at the first differing pixel instead
            // of reporting thousands.
            ASSERT_EQ(vltest::pixel(plain, x, y), vltest::pixel(withMissing, x, y)) << x << ", " << y;
            ASSERT_EQ(vltest::pixel(plain, x, y), vltest::pixel(withEmpty, x, y)) << x << ", " << y;
        }
    }
}

TEST_F(ViewCaptionTest, TheSameCaptionKeepsTheCachedBar) {
    (void)captionOf("First");
    // The bar's bitmap is made while painting, so captionOf has to run before there is a cache to
    // look at.
    const wxBitmap* cached = view.getCaptionCache();
    ASSERT_NE(cached, nullptr);
    // Columns 1 to 399 and rows 278 to 299 give 399 by 22, one more each way than the part left
    // visible by the frame.
    EXPECT_EQ(cached->GetWidth(), 399);
    EXPECT_EQ(cached->GetHeight(), 22);
    view.setCaption("First");
    EXPECT_EQ(view.getCaptionCache(), cached);
    (void)vltest::paintedView(view);
    EXPECT_EQ(view.getCaptionCache(), cached);
    view.setCaption("Second");
    // A new text drops the bitmap at once, not at the next paint, so the pointer held above must
    // not be used from here on.
    EXPECT_EQ(view.getCaptionCache(), nullptr);
    (void)vltest::paintedView(view);
    // Compared with null and not with the old pointer, since a new bitmap may be given the same
    // address.
    EXPECT_NE(view.getCaptionCache(), nullptr);
}

// --- marked-up text ---

TEST(ViewMarkedUpTextTest, FontTagsSetTheirWeightAndLightIsLight) {
    struct SCase {
        const char* text;
        wxFontWeight weight;
    };
    // Tag names ignore case and the last valid tag wins. An unknown name or a missing closing
    // bracket leaves the weight normal.
    const SCase cases[] = {
        {"a font[BOLD]b", wxFONTWEIGHT_BOLD},     {"a font[bold]b", wxFONTWEIGHT_BOLD},
        {"a font[LIGHT]b", wxFONTWEIGHT_LIGHT},   {"font[light]c", wxFONTWEIGHT_LIGHT},
        {"font[BOLD]a font[NORMAL]b", wxFONTWEIGHT_NORMAL}, {"a font[ITALIC]b", wxFONTWEIGHT_NORMAL},
        {"a font[BOLD b", wxFONTWEIGHT_NORMAL},
    };
    for (const SCase& c : cases) {
        wxBitmap bitmap(200, 40, 24);
        // Each case gets its own context, because the function leaves the last weight set in the
        // context's font and it would carry over.
        wxMemoryDC dc(bitmap);
        dc.SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS)));
        const int width = graphics::components::drawFontMarkedText(dc, c.text, 0, 0);
        EXPECT_EQ(dc.GetFont().GetWeight(), c.weight) << c.text;
        EXPECT_GT(width, 0) << c.text;
    }
}

TEST(ViewMarkedUpTextTest, TheWidthIsThatOfTheTextWithoutTags) {
    wxBitmap bitmap(200, 40, 24);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(11).Family(wxFONTFAMILY_SWISS)));
    const int plain = dc.GetTextExtent("abc").x;
    EXPECT_EQ(graphics::components::drawFontMarkedText(dc, "abc", 0, 0), plain);
    // The tag cuts the text in two, so the expected width is the sum of two extents, which kerning
    // or rounding can make differ from that of "abc".
    EXPECT_EQ(graphics::components::drawFontMarkedText(dc, "abfont[NORMAL]c", 0, 0),
              dc.GetTextExtent("ab").x + dc.GetTextExtent("c").x);
}

// --- rulers ---

class ViewRulerTest : public ::testing::Test {
protected:
    // The locale is set before the first paint and before a test asks for the unit name. The image
    // comes last, once the rulers are visible, so that it matches the transform the tests read.
    void SetUp() override {
        locale.set("LC_ALL", "C");
        document = vltest::documentWithBox(CRect2D(0, 0, 210, 100));
        view.setContainer(document.get());
        view.setRulerVisible(true);
        image = vltest::paintedView(view);
    }
    // Truncates like the tick positions do, so that the tests can compare for equality.
    int xOf(double millimetres) { return int(view.documentToDevice({millimetres, 0}).x); }
    int yOf(double millimetres) { return int(view.documentToDevice({0, millimetres}).y); }

    peru_test::CEnvironment locale;
    SViewPlace place;
    CView& view = *place.view;
    peru::P<graphics::CGraphicDocument> document;
    wxImage image;
};

TEST_F(ViewRulerTest, TopLabelsReadCentimetresEveryFiveOfThem) {
    EXPECT_EQ(graphics::getUnitName(true), "cm");
    std::vector<wxString> labels;
    std::vector<int> at;
    for (const graphics::components::SRulerTick& tick : view.getRulerTicks(true, view.getTransform())) {
        if (tick.label.empty()) continue;
        labels.push_back(tick.label);
        at.push_back(tick.position);
    }
    // Document units are millimetres, so the label "5" belongs to the tick at 50.
    EXPECT_EQ(labels, (std::vector<wxString>{"0", "5", "10", "15", "20"}));
    EXPECT_EQ(at, (std::vector<int>{xOf(0), xOf(50), xOf(100), xOf(150), xOf(200)}));
    // Each label is drawn centred over its tick in the top band, with nothing right beside it
    // (the last one runs into the unit name).
    wxBitmap scratch(10, 10, 24);
    wxMemoryDC dc(scratch);
    dc.SetFont(view.GetFont());
    // Counts dark pixels in rows 1 to 15. The longest ticks begin at row 16, so they are not taken
    // for text.
    auto darkIn = [&](int x0, int x1) {
        int dark = 0;
        for (int x = x0; x <= x1; ++x) {
            for (int y = 1; y < 16; ++y) dark += vltest::pixel(image, x, y).Red() < 100;
        }
        return dark;
    };
    for (size_t i = 0; i < at.size(); ++i) {
        const int half = dc.GetTextExtent(labels[i]).x / 2;
        EXPECT_GT(darkIn(at[i] - half - 1, at[i] + half + 1), 3) << labels[i];
        EXPECT_EQ(darkIn(at[i] - half - 8, at[i] - half - 2), 0) << labels[i];
        // The last label is skipped because the unit name may lie to its right.
        if (i + 1 < at.size()) {
            EXPECT_EQ(darkIn(at[i] + half + 2, at[i] + half + 8), 0) << labels[i];
        }
    }
}

TEST_F(ViewRulerTest, TicksEveryFiveMillimetresLongerAtTens) {
    const std::vector<graphics::components::SRulerTick> ticks = view.getRulerTicks(true, view.getTransform());
    // Ticks stand at 0, 5 and so on to 205 mm, which makes 42; the document's end at 210 gets
    // none.
    ASSERT_EQ(ticks.size(), 42u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].position, xOf(5.0 * i)) << i;
        // Even indices are whole centimetres: index 4 is 20 mm with length 6, index 3 is 15 mm
        // with length 3.
        EXPECT_EQ(ticks[i].length, i % 2 == 0 ? 6 : 3) << i;
    }
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    // The bands start at the frame, (1, 1); ticks go up from the line at 21.
    for (const double mm : {20.0, 30.0, 120.0}) {
        // A tick's tip is at 21 - length + 1, so row 16 for length 6 and row 19 for length 3. None
        // of these tens has a label, which leaves the row above the tip bare.
        EXPECT_TRUE(vltest::pixelIs(image, xOf(mm), 16, *wxBLACK)) << mm;
        EXPECT_TRUE(vltest::pixelIs(image, xOf(mm), 15, face)) << mm;
    }
    for (const double mm : {15.0, 25.0, 95.0}) {
        EXPECT_TRUE(vltest::pixelIs(image, xOf(mm), 19, *wxBLACK)) << mm;
        EXPECT_TRUE(vltest::pixelIs(image, xOf(mm), 18, face)) << mm;
    }
    // The left ruler likewise, leftwards from the line at 21.
    const std::vector<graphics::components::SRulerTick> left = view.getRulerTicks(false, view.getTransform());
    // The same rule over a height of 100 mm gives 0 to 95, or 20 ticks.
    ASSERT_EQ(left.size(), 20u);
    EXPECT_EQ(left[2].position, yOf(10));
    EXPECT_TRUE(vltest::pixelIs(image, 16, yOf(30), *wxBLACK));
    EXPECT_TRUE(vltest::pixelIs(image, 15, yOf(30), face));
    EXPECT_TRUE(vltest::pixelIs(image, 19, yOf(35), *wxBLACK));
    EXPECT_TRUE(vltest::pixelIs(image, 18, yOf(35), face));
}

TEST_F(ViewRulerTest, TheUnitNameStandsAtTheRightOfTheTopBand) {
    wxBitmap scratch(10, 10, 24);
    wxMemoryDC dc(scratch);
    dc.SetFont(view.GetFont());
    const wxSize extent = dc.GetTextExtent("cm");
    // The band is 398 wide from column 1 and the name ends 4 pixels short of its end, so right is
    // 395. Columns 395 to 397 are checked to be empty.
    const int right = 1 + 398 - 4, left = right - extent.x;
    int dark = 0, outside = 0;
    // Stopping before row 21 keeps the ruler's black line out of the count.
    for (int y = 1; y < 1 + extent.y && y < 21; ++y) {
        for (int x = left; x <= right + 2; ++x) {
            const bool isDark = vltest::pixel(image, x, y).Red() < 100;
            if (x >= left && x < right) dark += isDark;
            else if (x >= right) outside += isDark;
        }
    }
    EXPECT_GT(dark, 5);
    EXPECT_EQ(outside, 0);
}

// --- a look at the whole ---

TEST(ViewScreenshotTest, AViewWithDocumentRulersCaptionAndBothScrollBars) {
    vltest::useShippedSkin();
    peru_test::CEnvironment locale;
    locale.set("LC_ALL", "C");
    SViewPlace place;
    CView& view = *place.view;
    const auto document = vltest::documentWithBox(CRect2D(0, 0, 210, 120));
    vltest::addRectangle(*document, CRect2D(10, 10, 90, 40), wxColour(240, 180, 40));
    vltest::addRectangle(*document, CRect2D(120, 10, 50, 30), wxColour(40, 120, 200));
    view.setContainer(document.get());
    view.setRulerVisible(true);
    view.setCaptionVisible(true);
    view.setCaption("Title img[KEY_ALT] font[BOLD]bold");
    view.setScrollBarMode(3);
    view.setZoom(1.5);
    vltest::CTempFolder folder;
    view.Refresh();
    // Refresh only marks the window as dirty; Update paints it right away, before the screen is
    // captured.
    view.Update();
    const wxImage shot =
        vltest::takeSettledScreenshot(vltest::screenshotFolder(folder.path()) + "/view-whole.png");
    ASSERT_TRUE(shot.IsOk());
    auto shown = [&](int x, int y) {
        // The shot is in screen coordinates, so view positions are converted first.
        const wxPoint at = view.ClientToScreen(wxPoint(x, y));
        return vltest::pixelAt(shot, at.x, at.y);
    };
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxRect h = view.getHorizontalScrollBar()->GetRect(), v = view.getVerticalScrollBar()->GetRect();
    // The corner where the two scroll bars meet belongs to neither and must show the plain face
    // colour.
    EXPECT_TRUE(vltest::colourNear(shown(v.x + v.width / 2, h.y + h.height / 2), face, 0));
    EXPECT_TRUE(vltest::colourNear(shown(10, 150), face, 0));
    EXPECT_TRUE(vltest::colourNear(shown(21, 150), *wxBLACK, 0));
    // The caption bar sits above the horizontal bar.
    const int barRow = h.y - 5;
    EXPECT_GT(shown(v.x - 40, barRow).Red(), 200);
    // Both background colours have a green above 200, so a value below 140 shows that the red bar
    // covers this spot.
    EXPECT_LT(shown(v.x - 40, barRow).Green(), 140);
}

}  // namespace
