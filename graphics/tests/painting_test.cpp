// Rendering documents to bitmaps, painting through document masks, paint contexts and the
// nine-slice painter, on a virtual display.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/defs.h>
#include <wx/dcgraph.h>

#include "appbase/tests/TestSupport.h"
#include "graphics/Painting.h"
#include "graphics/tests/DrawingTestSupport.h"

namespace {

// Registered during static initialisation, so the display is up before the first test creates a
// bitmap or a device context.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

using namespace graphics;
using vltest::filledBitmap;
using vltest::pixelAt;
using vltest::SRgb;

// Fills its box with one colour and counts its paints.
class CFillElement : public CGraphicElement {
public:
    // An element stores its centre and size, so the box is converted; getBoundingRect gives it
    // back for painting.
    CFillElement(const CRect2D& box, const wxColour& colour) : m_colour(colour) {
        setCenter(box.getCenter());
        setSize(box.getSize());
    }
    int getType() const override { return kGraphicRectangle; }
    wxString getCustomTypeName() const override { return "test-fill"; }
    void paint(const CPaintInfo& info) override {
        ++m_nPaints;
        const CRect2D r = transformRect(info.m_matrix, getBoundingRect());
        // With a pen selected, DrawRectangle would add an outline in another colour and disturb
        // the exact pixel checks.
        info.m_pDC->SetPen(*wxTRANSPARENT_PEN);
        info.m_pDC->SetBrush(wxBrush(m_colour));
        // Rounds the edges and derives the size from them, so the painted area is exactly the
        // pixels between the rounded edges. Rounding the width on its own could move the right
        // edge by a pixel.
        const int left = int(std::lround(r.left)), top = int(std::lround(r.top));
        info.m_pDC->DrawRectangle(left, top, int(std::lround(r.right())) - left, int(std::lround(r.bottom())) - top);
    }
    // Lets a test tell a cached result from a fresh painting.
    int m_nPaints = 0;

private:
    wxColour m_colour;
};

// The document holds its own reference to the element, since the temporary one ends with the
// statement that adds it.
peru::P<CGraphicDocument> documentWith(const CRect2D& box, const wxColour& colour) {
    auto document = newGraphicDocument();
    document->add(peru::makeObject<CFillElement>(box, colour).get());
    return document;
}

// An image without an alpha channel is opaque throughout, so 255 is the right answer there, and
// GetAlpha may not be called on it.
int alphaAt(const wxImage& image, int x, int y) { return image.HasAlpha() ? image.GetAlpha(x, y) : 255; }

TEST(RenderToBitmapTest, FittedContentKeepsATransparentMargin) {
    auto document = documentWith(CRect2D(10, 20, 100, 50), wxColour(200, 0, 0));
    // The fit leaves one pixel free on each side: 102 x 52 has room for 100 x 50, so the scale is
    // 1 and the content moves from (10, 20) to (1, 1).
    std::unique_ptr<wxBitmap> bitmap(renderContainerIcon(document.get(), CVector2D(102, 52)));
    ASSERT_TRUE(bitmap);
    const wxImage image = bitmap->ConvertToImage();
    ASSERT_TRUE(image.HasAlpha());
    for (int x = 0; x < 102; ++x) {
        EXPECT_EQ(alphaAt(image, x, 0), 0) << x;
        EXPECT_EQ(alphaAt(image, x, 51), 0) << x;
    }
    for (int y = 0; y < 52; ++y) {
        EXPECT_EQ(alphaAt(image, 0, y), 0) << y;
        EXPECT_EQ(alphaAt(image, 101, y), 0) << y;
    }
    // The first and last painted pixels and one in between: the content fills x 1 .. 100 and y 1
    // .. 50.
    for (const auto& [x, y] : {std::pair{1, 1}, {100, 50}, {50, 25}}) {
        EXPECT_EQ(alphaAt(image, x, y), 255) << x << "," << y;
        EXPECT_EQ(pixelAt(image, x, y), (SRgb{200, 0, 0}));
    }
    // The rendering is saved as it would be for the skin: ImageMagick sees the margin too.
    vltest::CTempFolder folder;
    const std::string path = folder / "icon.png";
    ASSERT_TRUE(bitmap->SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
    // Needs ImageMagick's convert on the machine. It prints the alpha of pixels (0, 0) and (1, 1),
    // scaled to 0 .. 255.
    EXPECT_EQ(vltest::commandOutput("convert " + path + " -format '%[fx:int(255*p{0,0}.a)] %[fx:int(255*p{1,1}.a)]' info:"),
              "0 255");
}

TEST(RenderToBitmapTest, PlacementWithAndWithoutFit) {
    struct SCase {
        const char* name;
        CRect2D content;
        wxSize size;
        bool fit;
        int firstPaintedX, lastPaintedX, firstPaintedY;
    };
    // Without fitting the content keeps its scale, its corner goes to (0, 0), and it covers x 0 ..
    // 99. With fitting, 100 x 100 in 200 x 100 gets the scale min(198, 98) / 100 = 0.98. It is
    // then 98 pixels wide and centred, from (200 - 98) / 2 = 51 to 148, and starts at y = 1.
    const SCase cases[] = {
        {"no fit starts at the corner", {10, 20, 100, 50}, {102, 52}, false, 0, 99, 0},
        {"height limits the scale", {0, 0, 100, 100}, {200, 100}, true, 51, 148, 1},
    };
    for (const SCase& c : cases) {
        auto document = documentWith(c.content, wxColour(0, 0, 255));
        std::unique_ptr<wxBitmap> bitmap(renderContainerToBitmap(document.get(), nullptr, CVector2D(c.size.x, c.size.y),
                                                                 c.content, c.fit));
        const wxImage image = bitmap->ConvertToImage();
        // A few rows into the content, so that the horizontal limits are probed away from the top
        // edge.
        const int y = c.firstPaintedY + 5;
        EXPECT_EQ(alphaAt(image, c.firstPaintedX, y), 255) << c.name;
        EXPECT_EQ(alphaAt(image, c.lastPaintedX, y), 255) << c.name;
        // Content starting at the image's edge has no pixel before it to look at.
        if (c.firstPaintedX > 0) {
            EXPECT_EQ(alphaAt(image, c.firstPaintedX - 1, y), 0) << c.name;
        }
        EXPECT_EQ(alphaAt(image, c.lastPaintedX + 1, y), 0) << c.name;
        EXPECT_EQ(alphaAt(image, c.firstPaintedX + 3, c.firstPaintedY), 255) << c.name;
        if (c.firstPaintedY > 0) {
            EXPECT_EQ(alphaAt(image, c.firstPaintedX + 3, c.firstPaintedY - 1), 0) << c.name;
        }
    }
}

TEST(RenderToBitmapTest, MasksLimitTheAlpha) {
    const CRect2D box(0, 0, 100, 50);
    auto document = documentWith(box, wxColour(0, 150, 0));
    // A mask without elements behaves like no mask. If it were taken literally, the whole picture
    // would vanish.
    auto emptyMask = peru::makeObject<CGraphicDocumentMask>();
    auto leftHalf = peru::makeObject<CGraphicDocumentMask>();
    // Covers the left half of the content. After the one-pixel margin that is x 1 .. 50, so pixel
    // 10 lies inside and pixel 90 outside.
    leftHalf->add(peru::makeObject<CFillElement>(CRect2D(0, 0, 50, 50), wxColour(255, 255, 255)).get());

    struct SCase {
        const char* name;
        CGraphicDocumentMask* mask;
        int rightAlpha;
    };
    const SCase cases[] = {{"no mask", nullptr, 255}, {"empty mask", emptyMask.get(), 255},
                           {"left half", leftHalf.get(), 0}};
    for (const SCase& c : cases) {
        std::unique_ptr<wxBitmap> bitmap(renderContainerToBitmap(document.get(), c.mask, CVector2D(102, 52), box));
        const wxImage image = bitmap->ConvertToImage();
        // Inside the mask neither opacity nor colour may change: the mask's white must not show up
        // in the result.
        EXPECT_EQ(alphaAt(image, 10, 20), 255) << c.name;
        EXPECT_EQ(pixelAt(image, 10, 20), (SRgb{0, 150, 0})) << c.name;
        EXPECT_EQ(alphaAt(image, 90, 20), c.rightAlpha) << c.name;
    }
}

TEST(RenderToBitmapTest, NothingToPaint) {
    auto document = documentWith(CRect2D(0, 0, 10, 10), wxColour(0, 0, 255));
    // A target without width gives null and no bitmap, so callers have to check the result.
    EXPECT_EQ(renderContainerToBitmap(document.get(), nullptr, CVector2D(0, 10), CRect2D(0, 0, 10, 10)), nullptr);
    // An empty content rectangle is different: there is a bitmap of the requested size, but it is
    // fully transparent, and fitting must cope with the zero size.
    std::unique_ptr<wxBitmap> empty(renderContainerToBitmap(document.get(), nullptr, CVector2D(8, 8), CRect2D()));
    ASSERT_TRUE(empty);
    EXPECT_EQ(alphaAt(empty->ConvertToImage(), 4, 4), 0);

    // Null entries are passed over, also when fitting.
    const peru::P<CGraphicContainer> containers[2] = {nullptr, document};
    std::unique_ptr<wxBitmap> second(
        renderGraphicsToBitmap(CVector2D(12, 12), CRect2D(0, 0, 10, 10), 2, containers, nullptr, true, CVector2D()));
    ASSERT_TRUE(second);
    // The 10 x 10 content fits into 12 x 12 at scale 1 with the usual margin: the middle is
    // painted, the corner is not.
    EXPECT_EQ(alphaAt(second->ConvertToImage(), 6, 6), 255);
    EXPECT_EQ(alphaAt(second->ConvertToImage(), 0, 0), 0);
}

TEST(PaintThroughMaskTest, OnlyPixelsInsideTheMaskChange) {
    wxBitmap target = filledBitmap(60, 40, wxColour(0, 0, 255));
    auto document = documentWith(CRect2D(0, 0, 60, 40), wxColour(255, 0, 0));
    auto mask = peru::makeObject<CGraphicDocumentMask>();
    mask->add(peru::makeObject<CFillElement>(CRect2D(10, 10, 20, 15), wxColour(255, 255, 255)).get());
    {
        CEffectMemoryDC dc(target);
        CPaintInfo info(&dc, nullptr);
        // No window supplies the paint information here, so the matrix and the device rectangle
        // are set by hand to cover the whole bitmap.
        info.m_matrix = makeIdentityMatrix();
        info.m_deviceRect = CRect2D(0, 0, 60, 40);
        document->paintThroughMask(info, mask.get());
        // The bitmap has to be released from the device context before it is read, as wxWidgets
        // does not support using a bitmap that is still selected.
        dc.getTarget().SelectObject(wxNullBitmap);
    }
    const wxImage image = target.ConvertToImage();
    // Counts the pixels that have the expected colour, inside the mask and outside it, so a
    // perfect result is all 60 * 40 = 2400 and not just the 300 repainted ones.
    int changed = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            // The mask's box is half open: x 10 .. 29 and y 10 .. 24.
            const bool inside = x >= 10 && x < 30 && y >= 10 && y < 25;
            const SRgb expected = inside ? SRgb{255, 0, 0} : SRgb{0, 0, 255};
            if (pixelAt(image, x, y) == expected) ++changed;
        }
    }
    EXPECT_EQ(changed, 60 * 40);
}

TEST(DocumentMaskTest, TheMaskBitmapIsCachedUntilSomethingChanges) {
    auto mask = peru::makeObject<CGraphicDocumentMask>();
    auto element = peru::makeObject<CFillElement>(CRect2D(2, 2, 6, 6), wxColour(255, 255, 255));
    mask->add(element.get());
    wxBitmap target = filledBitmap(20, 20, wxColour(0, 0, 0));
    wxMemoryDC dc(target);
    CPaintInfo info(&dc, nullptr);
    info.m_matrix = makeIdentityMatrix();
    info.m_deviceRect = CRect2D(0, 0, 20, 20);

    wxBitmap* first = mask->getMaskBitmap(info);
    ASSERT_NE(first, nullptr);
    // The same pointer and an unchanged paint count show that the second call gave back the kept
    // bitmap without painting the element again.
    EXPECT_EQ(mask->getMaskBitmap(info), first);
    EXPECT_EQ(element->m_nPaints, 1);

    // The element is changed directly, not through the mask, and the mask still has to notice. The
    // 6 x 6 box around (6, 6) now starts at 6 - 3 = 3.
    element->setCenter(CVector2D(6, 6));
    mask->getMaskBitmap(info);
    EXPECT_EQ(element->m_nPaints, 2);
    EXPECT_EQ(mask->getBoundingBox().left, 3);

    CPaintInfo wider = info;
    // One more column in the device rectangle is enough to make the old bitmap unusable.
    wider.m_deviceRect.width = 21;
    EXPECT_EQ(mask->getMaskBitmap(wider)->GetWidth(), 21);
    EXPECT_EQ(element->m_nPaints, 3);

    // A different matrix that leaves the mask in the same pixels reuses the bitmap.
    CPaintInfo nudged = wider;
    nudged.m_matrix = makeTranslationMatrix(0.05, 0);
    mask->getMaskBitmap(nudged);
    // Shifted by 0.05, the element's left edge at 3.05 still rounds to pixel 3, so painting again
    // would give the same mask.
    EXPECT_EQ(element->m_nPaints, 3);
}

TEST(DocumentMaskTest, UnpaintedPixelsAreMaskedOut) {
    auto mask = peru::makeObject<CGraphicDocumentMask>();
    mask->add(peru::makeObject<CFillElement>(CRect2D(4, 0, 8, 10), wxColour(255, 255, 255)).get());
    wxBitmap target = filledBitmap(16, 10, wxColour(0, 0, 255));
    {
        wxMemoryDC dc(target);
        CPaintInfo info(&dc, nullptr);
        info.m_matrix = makeIdentityMatrix();
        info.m_deviceRect = CRect2D(0, 0, 16, 10);
        wxBitmap* bitmap = mask->getMaskBitmap(info);
        // The shape is carried by the mask attached to the bitmap. The steps below depend on it,
        // so the test stops here if it is missing.
        ASSERT_TRUE(bitmap->GetMask());
        {
            // Paints all pixels of the bitmap red but leaves its attached mask alone. When it is
            // drawn, red then appears exactly where the mask lets it through.
            wxMemoryDC fill(*bitmap);
            fill.SetBackground(*wxRED_BRUSH);
            fill.Clear();
            fill.SelectObject(wxNullBitmap);
        }
        // The last argument makes the drawing respect the mask; without it the whole 16 x 10 area
        // would turn red.
        dc.DrawBitmap(*bitmap, 0, 0, true);
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage image = target.ConvertToImage();
    // The element spans x 4 .. 11, so 2 and 13 lie on either side of it and keep the blue
    // background, while 6 is inside.
    EXPECT_EQ(pixelAt(image, 2, 5), (SRgb{0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 6, 5), (SRgb{255, 0, 0}));
    EXPECT_EQ(pixelAt(image, 13, 5), (SRgb{0, 0, 255}));
}

TEST(PaintContextTest, ElementTurnAndMirror) {
    auto element = peru::makeObject<CFillElement>(CRect2D(0, 0, 10, 10), wxColour(0, 0, 0));
    wxBitmap bitmap = filledBitmap(20, 20, wxColour(0, 0, 0));
    wxMemoryDC dc(bitmap);
    const CRect2D square(0, 0, 10, 10);
    struct SCase {
        double rotation;
        bool mirrorX, mirrorY;
        CVector2D topLeftGoesTo;
    };
    // The square turns about its centre (5, 5) with y pointing down, so 90 degrees takes the top
    // left corner to the top right. Each mirror option is named after the axis that stays:
    // kOptionMirrorY swaps left and right, kOptionMirrorX top and bottom.
    const SCase cases[] = {{0, false, false, {0, 0}},
                           {90, false, false, {10, 0}},
                           {0, false, true, {10, 0}},
                           {0, true, false, {0, 10}},
                           {180, false, false, {10, 10}}};
    for (const SCase& c : cases) {
        // One element serves all cases, so the rotation and both options are set every time and
        // nothing carries over from the case before.
        element->setRotation(c.rotation);
        element->setOption(kOptionMirrorX, c.mirrorX);
        element->setOption(kOptionMirrorY, c.mirrorY);
        // Source and target are the same square and the outer matrix is the identity, so what is
        // left in the context's matrix is the element's own turn and mirroring.
        CPaintToDC context(&dc, makeIdentityMatrix(), *element, square, square);
        const CVector2D p = transformPoint(context.getMatrix(), {0, 0});
        EXPECT_NEAR(p.x, c.topLeftGoesTo.x, 1e-9) << c.rotation;
        EXPECT_NEAR(p.y, c.topLeftGoesTo.y, 1e-9) << c.rotation;
    }
}

TEST(PaintContextTest, LinesAreFlooredToPixels) {
    wxBitmap bitmap = filledBitmap(20, 20, wxColour(0, 0, 0));
    {
        wxMemoryDC dc(bitmap);
        CPaintMatrixDC lines(&dc, makeScaleMatrix(2, 2));
        lines.setPen(wxPen(wxColour(255, 255, 255), 1));
        // (3.4, 5.8) to (15.8, 5.2): floored, a line along row 5 from x = 3 to 15.
        lines.drawLine(1.7, 2.9, 7.9, 2.6);
        dc.SelectObject(wxNullBitmap);
    }
    const wxImage image = bitmap.ConvertToImage();
    // Rounding instead of flooring would give a slanted line from (3, 6) to (16, 5), so pixel 16
    // must stay black.
    EXPECT_EQ(pixelAt(image, 2, 5), (SRgb{0, 0, 0}));
    EXPECT_GT(pixelAt(image, 4, 5).r, 0);
    EXPECT_GT(pixelAt(image, 14, 5).r, 0);
    EXPECT_EQ(pixelAt(image, 16, 5), (SRgb{0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 8, 7), (SRgb{0, 0, 0}));
}

// Records each piece the painter draws, and the modes it draws with.
class CRecordingContext : public TEffectGraphicsContext {
public:
    using TEffectGraphicsContext::TEffectGraphicsContext;
    // The modes are stored with each piece because the painter sets them back afterwards; asking
    // the context at the end would show the caller's values.
    struct SPiece {
        wxSize source;
        CRect2D destination;
        wxAntialiasMode antialias;
        wxInterpolationQuality interpolation;
    };
    void drawBitmap(const wxBitmap& bitmap, double x, double y, double w, double h) override {
        pieces.push_back({bitmap.GetSize(), CRect2D(x, y, w, h), getAntialiasMode(), getInterpolationQuality()});
        // Passes the call on, so the target gets real pixels and the same run can check both the
        // calls and the picture.
        TEffectGraphicsContext::drawBitmap(bitmap, x, y, w, h);
    }
    std::vector<SPiece> pieces;
};

wxBitmap patternBitmap() {
    wxImage image(30, 30);
    for (int y = 0; y < 30; ++y) {
        // Red follows the column and green the row, up to 29 * 8 = 232, so no two pixels are alike
        // and a shift by a single pixel is noticed.
        for (int x = 0; x < 30; ++x) image.SetRGB(x, y, x * 8, y * 8, (x * 7 + y * 3) % 256);
    }
    return wxBitmap(image);
}

TEST(ImagePainterTest, NineSlicesKeepTheCornersUnscaled) {
    const wxBitmap pattern = patternBitmap();
    wxBitmap target = filledBitmap(120, 60, wxColour(0, 0, 0));
    // Declared outside the block because the context that records the pieces is gone by the time
    // they are checked. The block must end first so that the target bitmap can be read.
    std::vector<CRecordingContext::SPiece> pieces;
    {
        CEffectMemoryDC memory(target);
        CEffectGCDC gcdc(memory);
        CRecordingContext gc(gcdc.getTarget().GetGraphicsContext(), false);
        // Values different from the ones the painter uses itself, so that the checks after the
        // drawing can prove that it restores them.
        gc.setAntialiasMode(wxANTIALIAS_DEFAULT);
        gc.setInterpolationQuality(wxINTERPOLATION_GOOD);
        // The last rectangle holds insets, not a position: 10 pixels on each side. The 30 x 30
        // source splits into 10 x 10 tiles, and the 100 x 40 destination leaves 80 x 20 for the
        // middle.
        CImagePainter().drawImage(gc, CRect2D(10, 10, 100, 40), pattern, CRect2D(10, 10, 10, 10));
        EXPECT_EQ(gc.getAntialiasMode(), wxANTIALIAS_DEFAULT);
        EXPECT_EQ(gc.getInterpolationQuality(), wxINTERPOLATION_GOOD);
        pieces = gc.pieces;
    }
    ASSERT_EQ(pieces.size(), 9u);
    // Smoothing would blend neighbouring pixels and blur the seams between the pieces, so it is
    // off for all nine.
    for (const auto& piece : pieces) {
        EXPECT_EQ(piece.antialias, wxANTIALIAS_NONE);
        EXPECT_EQ(piece.interpolation, wxINTERPOLATION_NONE);
    }
    // The corners are drawn first, at their original size. The bands follow, and the centre is
    // last.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(pieces[k].source, wxSize(10, 10));
        EXPECT_EQ(pieces[k].destination.getSize().x, 10);
        EXPECT_EQ(pieces[k].destination.getSize().y, 10);
    }
    EXPECT_EQ(pieces[4].destination.width, 80);  // the top band
    EXPECT_EQ(pieces[4].destination.height, 10);
    EXPECT_EQ(pieces[5].destination.width, 80);  // the bottom band
    EXPECT_EQ(pieces[6].destination.width, 10);  // the left band
    // 40 less the two insets of 10. The left band grows in height and keeps its width.
    EXPECT_EQ(pieces[6].destination.height, 20);
    EXPECT_EQ(pieces[8].destination.width, 80);  // the centre
    EXPECT_EQ(pieces[8].destination.height, 20);
    // The middle tile is the one stretched both ways, from 10 x 10 to 80 x 20.
    EXPECT_EQ(pieces[8].source, wxSize(10, 10));

    // Pixel for pixel in the corners.
    const wxImage source = pattern.ConvertToImage();
    const wxImage result = target.ConvertToImage();
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The destination corners start at x 10 and 100 and y 10 and 40, the matching source
            // tiles at 0 and 20 in both directions.
            EXPECT_EQ(pixelAt(result, 10 + x, 10 + y), pixelAt(source, x, y));
            EXPECT_EQ(pixelAt(result, 100 + x, 10 + y), pixelAt(source, 20 + x, y));
            EXPECT_EQ(pixelAt(result, 10 + x, 40 + y), pixelAt(source, x, 20 + y));
            EXPECT_EQ(pixelAt(result, 100 + x, 40 + y), pixelAt(source, 20 + x, 20 + y));
        }
    }
    // Bands stretch only along their length.
    EXPECT_EQ(pixelAt(result, 20, 12), pixelAt(source, 10, 2));
    // The first row of the left band comes from source row 10, and column 3 stays column 3: no
    // scaling across the band.
    EXPECT_EQ(pixelAt(result, 13, 20), pixelAt(source, 3, 10));
}

TEST(ImagePainterTest, WithoutInsetsOneStretchedDraw) {
    wxBitmap target = filledBitmap(60, 60, wxColour(0, 0, 0));
    CEffectMemoryDC memory(target);
    CEffectGCDC gcdc(memory);
    CRecordingContext gc(gcdc.getTarget().GetGraphicsContext(), false);
    gc.setInterpolationQuality(wxINTERPOLATION_GOOD);
    // A default rectangle as insets means no slicing: the whole 30 x 30 picture goes out in one
    // call.
    CImagePainter().drawImage(gc, CRect2D(5, 5, 50, 20), patternBitmap(), CRect2D());
    ASSERT_EQ(gc.pieces.size(), 1u);
    EXPECT_EQ(gc.pieces[0].source, wxSize(30, 30));
    EXPECT_EQ(gc.pieces[0].destination.width, 50);
    // An ordinary stretch keeps the caller's interpolation, unlike the nine slices, which switch
    // it off.
    EXPECT_EQ(gc.pieces[0].interpolation, wxINTERPOLATION_GOOD);
}

}  // namespace
