/*
 * Draws on small in-memory surfaces and compares the resulting pixels byte by byte. The fixture
 * supplies a 4 by 2 surface together with the image that shares its pixels, so whatever is drawn
 * through the one can be read at once through the other. Tests that need more room, or a clean
 * start for each case, make their own surface. Colour, opacity, origin and clip are state kept by
 * the surface, and each drawing call uses what was set before it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/object/Error.h"
#include "imaging/Draw.h"
#include "imaging/FontWin32.h"
#include "imaging/PixelFormat.h"
#include "imaging/RGBAImage.h"

using namespace peru;
using namespace peru::gui;
using namespace peru::gui::win32;

namespace {

// Colours keep red in the lowest byte and blue in the third, while pixels are stored as blue,
// green, red, alpha. Red is therefore 0x0000FF as a colour but {0, 0, 0xFF, 0xFF} in memory.
constexpr uint32_t kRedColour = 0x0000FF;
constexpr uint32_t kWhiteColour = 0xFFFFFF;

// Steps from the first row by the stride, so it works whichever way the rows lie in memory.
// Nothing checks the bounds; x and y must lie inside the image.
std::array<uint8_t, 4> pixelAt(const P<IRGBAImage>& image, int32_t x, int32_t y) {
    const uint8_t* p = image->getFirstRow() + image->getStride() * y + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

using Px = std::array<uint8_t, 4>;
constexpr Px kBlack{0, 0, 0, 0xFF};
constexpr Px kRedPixel{0, 0, 0xFF, 0xFF};

P<CRGBAImage> solidImage(int32_t w, int32_t h, uint32_t colour) {
    auto image = makeObject<CRGBAImage>(CSize{w, h}, *CRGBAPixelFormat::createBGRAOrder());
    image->fill(colour, 1.0);
    return image;
}

P<IFont> font(int32_t height) {
    CFontFactory factory;
    return factory.createFont(String("DejaVu Sans"), height, 0, -1, SFontOptions{});
}

int countPixels(const P<IRGBAImage>& image, const Px& value) {
    int n = 0;
    const CSize size = image->getSize();
    for (int32_t y = 0; y < size.height; ++y)
        for (int32_t x = 0; x < size.width; ++x) n += pixelAt(image, x, y) == value;
    return n;
}

class DIBDraw : public ::testing::Test {
protected:
    // Declared before image, whose initialiser calls into it; members are initialised in this
    // order.
    P<CDIBDraw> surface = makeObject<CDIBDraw>(CSize{4, 2});
    P<IRGBAImage> image = surface->getRGBAImage();
};

}  // namespace

TEST_F(DIBDraw, StartsBlackAndOpaque) {
    EXPECT_TRUE(surface->getImage()->isOpaque());
    EXPECT_EQ(countPixels(image, kBlack), 8);
}

TEST_F(DIBDraw, FillRectDirectAndBlended) {
    struct Case {
        double opacity;
        Px expected;
    };
    // Each case gets a fresh surface, because a blend depends on what lies beneath it. Red at half
    // opacity over black gives 127, or 0x7F. Pixel (2, 0) is the first one right of the
    // two-pixel-wide rectangle.
    for (const Case& c : {Case{1.0, kRedPixel}, Case{0.5, Px{0, 0, 0x7F, 0xFF}}}) {
        auto s = makeObject<CDIBDraw>(CSize{4, 2});
        s->setColour(kRedColour);
        s->setOpacity(c.opacity);
        s->fillRect(CRect(0, 0, 2, 2));
        EXPECT_EQ(pixelAt(s->getRGBAImage(), 1, 1), c.expected) << c.opacity;
        EXPECT_EQ(pixelAt(s->getRGBAImage(), 2, 0), kBlack) << c.opacity;
    }
}

TEST_F(DIBDraw, PixelsOutsideAreSkipped) {
    surface->setColour(kRedColour);
    surface->setOpacity(0.5);
    // One point left of the surface, one just past its width, one just past its height, and one at
    // the integer limits, where careless offset arithmetic would overflow.
    for (CPoint p : {CPoint{-1, 0}, CPoint{4, 1}, CPoint{0, 2}, CPoint{INT32_MAX, INT32_MIN}}) surface->drawPixel(p);
    EXPECT_EQ(countPixels(image, kBlack), 8);
}

TEST_F(DIBDraw, LinesIncludeBothEnds) {
    for (double opacity : {1.0, 0.5}) {
        auto s = makeObject<CDIBDraw>(CSize{4, 2});
        s->setColour(kWhiteColour);
        s->setOpacity(opacity);
        s->drawLine(CPoint{0, 0}, CPoint{3, 0});
        const uint8_t v = opacity == 1.0 ? 0xFF : 0x7F;
        // From x = 0 to x = 3 makes four pixels. GDI's own LineTo leaves out the end point, which
        // would give three.
        EXPECT_EQ(countPixels(s->getRGBAImage(), Px{v, v, v, 0xFF}), 4) << opacity;
        EXPECT_EQ(countPixels(s->getRGBAImage(), kBlack), 4) << opacity;
    }
}

TEST_F(DIBDraw, OpacityFactorsMultiply) {
    surface->multiplyOpacity(0.5);
    surface->multiplyOpacity(0.5);
    // Setting the opacity leaves the accumulated factor alone: 1.0 * 0.5 * 0.5 = 0.25, and 0.25 *
    // 255 = 63.75 is cut to 63.
    surface->setOpacity(1.0);
    EXPECT_DOUBLE_EQ(surface->getEffectiveOpacity(), 0.25);
    EXPECT_EQ(surface->getEffectiveOpacityInt(), 63);
    surface->setOpacity(7.0);
    EXPECT_EQ(surface->getOpacity(), 1.0);
}

TEST_F(DIBDraw, ImageClippedAtTopLeft) {
    auto picture = makeObject<CRGBAImage>(CSize{2, 2}, *CRGBAPixelFormat::createBGRAOrder());
    // Laid out row by row, so the last colour, red, is the bottom right pixel. Drawn at (-1, -1),
    // it is the only one that falls on the surface, at (0, 0).
    const uint32_t colours[4] = {0x111111, 0x222222, 0x333333, 0x0000FF};
    for (int i = 0; i < 4; ++i) {
        uint8_t* p = picture->getFirstRow() + picture->getStride() * (i / 2) + 4 * (i % 2);
        p[0] = uint8_t(colours[i] >> 16), p[1] = uint8_t(colours[i] >> 8), p[2] = uint8_t(colours[i]), p[3] = 0xFF;
    }
    picture->setOpaque(true);
    surface->drawImage(CPoint{-1, -1}, picture.get(), nullptr, false);
    EXPECT_EQ(pixelAt(image, 0, 0), kRedPixel);
    EXPECT_EQ(countPixels(image, kBlack), 7);
}

TEST_F(DIBDraw, ScaledImageFillsItsRectangle) {
    auto s = makeObject<CDIBDraw>(CSize{4, 4});
    auto red = solidImage(1, 1, kRedColour);
    s->drawImageScaled(CRect(0, 0, 3, 3), red.get(), nullptr, false);
    // One source pixel is stretched over 3 by 3, making nine; the pixel at (3, 3) lies just beyond
    // the far corner.
    EXPECT_EQ(countPixels(s->getRGBAImage(), kRedPixel), 9);
    EXPECT_EQ(pixelAt(s->getRGBAImage(), 3, 3), kBlack);
}

TEST_F(DIBDraw, TranslateMovesDrawingAndClip) {
    auto s = makeObject<CDIBDraw>(CSize{16, 8});
    s->setColour(kRedColour);
    s->translate(CPoint{10, 5});
    s->drawPixel(CPoint{0, 0});
    EXPECT_EQ(pixelAt(s->getRGBAImage(), 10, 5), kRedPixel);
    // The clip is reported in translated coordinates: the surface's corner now lies at (-10, -5),
    // while the size stays 16 by 8.
    EXPECT_EQ(s->getClip(), CRect(-10, -5, 16, 8));
}

TEST_F(DIBDraw, ClipStackKeepsItsBottom) {
    // Popping with only the bottom entry left changes nothing, so the whole surface remains the
    // clip.
    surface->popClip();
    EXPECT_EQ(surface->getClip(), CRect(0, 0, 4, 2));
    surface->setClip(CRect(1, 0, 2, 2));  // right after attach: a push
    EXPECT_EQ(surface->getClip(), CRect(1, 0, 2, 2));
    // This rectangle reaches outside the one it replaces, so it would come out smaller if it were
    // cut to the old top and not to the bottom.
    surface->setClip(CRect(0, 0, 3, 1));  // replaces the top, within the bottom
    EXPECT_EQ(surface->getClip(), CRect(0, 0, 3, 1));
    surface->setColour(kRedColour);
    surface->fillRect(CRect(0, 0, 4, 2));
    EXPECT_EQ(countPixels(image, kRedPixel), 3);
    surface->popClip();
    // The first pop removes the entry that setClip pushed; this one meets the bottom and has no
    // effect.
    surface->popClip();
    EXPECT_EQ(surface->getClip(), CRect(0, 0, 4, 2));
}

TEST_F(DIBDraw, RestoreStateBringsEverythingBack) {
    auto big = makeObject<CDIBDraw>(CSize{20, 20});
    big->setColour(kRedColour);
    big->setOpacity(0.8);
    big->multiplyOpacity(0.5);
    P<IFont> first = font(12);
    big->setFont(first.get());
    big->translate(CPoint{2, 3});
    big->pushClip(CRect(0, 0, 10, 10));
    const CRect appliedBefore = big->getAppliedClip();
    P<IDrawState> state = big->saveState();

    // From here on every saved property is changed, and the clip stack is made deeper, so that the
    // restore has to undo each of them.
    big->setColour(kWhiteColour);
    big->setOpacity(0.1);
    big->multiplyOpacity(0.0);  // a factor of 0 must not poison the restore
    P<IFont> second = font(30);
    big->setFont(second.get());
    big->translate(CPoint{5, 5});
    big->pushClip(CRect(1, 1, 2, 2));
    big->setClip(CRect(0, 0, 1, 1));

    big->restoreState(state.get());
    EXPECT_EQ(big->getColour(), kRedColour);
    EXPECT_DOUBLE_EQ(big->getOpacity(), 0.8);
    // The saved opacity and factor together: 0.8 * 0.5 = 0.4.
    EXPECT_DOUBLE_EQ(big->getEffectiveOpacity(), 0.4);
    EXPECT_EQ(big->getFont().get(), first.get());
    EXPECT_EQ(big->getOrigin(), (CPoint{2, 3}));
    EXPECT_EQ(big->getClip(), CRect(0, 0, 10, 10));
    EXPECT_EQ(big->getAppliedClip(), appliedBefore);
    // The DC clips as the restored state says: a full-surface fill stays inside it.
    big->setOpacity(1.0);
    // The restored factor is 0.5, so doubling it gives an effective opacity of 1 and the fill
    // leaves pure red that can be counted.
    big->multiplyOpacity(2.0);
    // With the origin at (2, 3) this rectangle covers the surface exactly, so the 10 by 10 clip
    // alone limits the result to 100 pixels.
    big->fillRect(CRect(-2, -3, 20, 20));
    EXPECT_EQ(countPixels(big->getRGBAImage(), kRedPixel), 100);
}

TEST_F(DIBDraw, ForeignStatesAndFontsAreRefused) {
    auto other = makeObject<CObject>();
    // Satisfies the interface but is not the class saveState returns, so the restore must refuse
    // it by its type.
    class CState : public CObject, public virtual IDrawState {};
    auto state = makeObject<CState>();
    EXPECT_THROW(surface->restoreState(state.get()), CCastError);
    class CPlainFont : public CObject, public virtual IFont {
    public:
        String getName() const override { return String("x"); }
        int32_t getStyle() const override { return 0; }
        int32_t getQuality() const override { return 0; }
        int32_t getHeight() const override { return 0; }
        int32_t getAscent() const override { return 0; }
        int32_t getDescent() const override { return 0; }
        int32_t getExternalLeading() const override { return 0; }
        P<IFont> createDerivedFont(int32_t, int32_t, const SFontOptions&) const override { return nullptr; }
    };
    auto plain = makeObject<CPlainFont>();
    EXPECT_THROW(surface->setFont(plain.get()), CCastError);
    auto red = solidImage(1, 1, kRedColour);
    EXPECT_THROW(surface->drawIcon(CPoint{}, red.get()), CCastError);
}

TEST_F(DIBDraw, TranslucentTargetTakesBlendedPaths) {
    image->setAlpha(0.5);
    ASSERT_FALSE(image->isOpaque());
    // Read back and not worked out, so the test does not depend on how 0.5 is rounded to a byte.
    const uint8_t alpha = pixelAt(image, 0, 0)[3];
    surface->setColour(kRedColour);
    surface->fillRect(CRect(0, 0, 4, 2));
    // Blended at full opacity: the colour lands, the alpha stays as it was (GDI's path
    // would have made it 255).
    EXPECT_EQ(pixelAt(image, 3, 1), (Px{0, 0, 0xFF, alpha}));
}

TEST_F(DIBDraw, TranslucentTextHalvesTheGlyph) {
    auto s = makeObject<CDIBDraw>(CSize{120, 60});
    P<IFont> f = font(40);
    s->setFont(f.get());
    s->setColour(kWhiteColour);
    s->setOpacity(0.5);
    const CSize extent = s->getTextExtent(String("H"));
    s->drawText(CPoint{10, 5}, String("H"));
    auto img = s->getRGBAImage();
    int solid = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 120; ++x) {
            const Px p = pixelAt(img, x, y);
            const bool inside = x >= 10 && x < 10 + extent.width && y >= 5 && y < 5 + extent.height;
            if (!inside) {
                EXPECT_EQ(p, kBlack) << x << "," << y;
                continue;
            }
            EXPECT_LE(p[0], 128) << x << "," << y;
            EXPECT_EQ(p[3], 0xFF);
            // Pixels wholly inside the strokes come out near 127, half of white; smoothed edges
            // are darker and are held only to the upper limit.
            if (p[0] >= 126) {
                ++solid;
                EXPECT_NEAR(p[0], 127, 1);
            }
        }
    // Guards against a pass with no text drawn, since an all-black surface would satisfy the
    // checks above.
    EXPECT_GT(solid, 20);
}

TEST_F(DIBDraw, ScratchSurfacesDoNotNest) {
    auto s = makeObject<CDIBDraw>(CSize{64, 32});
    P<IFont> f = font(16);
    s->setFont(f.get());
    s->setColour(kWhiteColour);
    s->setOpacity(0.5);
    for (int i = 0; i < 5; ++i) {
        s->drawText(CPoint{i, 0}, String("ab"));
        s->fillEllipse(CRect(0, 10, 20, 20));
        s->drawEllipse(CRect(30, 10, 20, 20), 2);
    }
    // Fifteen translucent calls of three kinds leave the depth at 1: a scratch surface is used
    // again and does not pile up or open another of its own.
    EXPECT_EQ(s->getScratchDepth(), 1);
}

TEST_F(DIBDraw, TranslucentEllipseCoversItsInsideOnly) {
    auto s = makeObject<CDIBDraw>(CSize{21, 21});
    s->setColour(kRedColour);
    s->setOpacity(0.5);
    s->fillEllipse(CRect(0, 0, 21, 21));
    EXPECT_EQ(pixelAt(s->getRGBAImage(), 10, 10), (Px{0, 0, 0x7F, 0xFF}));
    // The corner belongs to the bounding rectangle but not to the ellipse, so it must keep its
    // black even though the shape is blended.
    EXPECT_EQ(pixelAt(s->getRGBAImage(), 0, 0), kBlack);
}

TEST_F(DIBDraw, TextInRectAlignsAndMayStartLeftOfIt) {
    auto s = makeObject<CDIBDraw>(CSize{200, 40});
    P<IFont> f = font(20);
    s->setFont(f.get());
    s->setColour(kWhiteColour);
    const int32_t w = s->getTextWidth(String("W"));
    s->drawTextInRect(CRect(0, 0, 200, 40), String("W"), 1.0, 0.0, false);
    auto img = s->getRGBAImage();
    // Each bound starts at the far side, so the first lit pixel sets both.
    int rightmost = -1, leftmost = 200;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (pixelAt(img, x, y)[0] > 0) rightmost = std::max(rightmost, x), leftmost = std::min(leftmost, x);
    // Aligned to the right, the letter may use no more than the last w columns.
    EXPECT_GE(leftmost, 200 - w);
    EXPECT_LE(rightmost, 199);
    // Wider than its rectangle and centred: clipped to the rectangle, nothing outside.
    auto t = makeObject<CDIBDraw>(CSize{200, 40});
    t->setFont(f.get());
    t->setColour(kWhiteColour);
    // Four letters centred on a strip of four columns, 90 to 93, so the text begins well to the
    // left of it.
    t->drawTextInRect(CRect(90, 0, 4, 40), String("WWWW"), 0.5, 0.5, true);
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 200; ++x) {
            if (x < 90 || x >= 94) {
                EXPECT_EQ(pixelAt(t->getRGBAImage(), x, y), kBlack) << x;
            }
        }
    }
    // Any narrowing of the clip for the text must be gone once the call returns.
    EXPECT_EQ(t->getClip(), CRect(0, 0, 200, 40));
}

TEST_F(DIBDraw, ZeroOpacityDrawsNothing) {
    surface->setColour(kRedColour);
    surface->setOpacity(0.0);
    // A fill, a line and an image are each tried, as one of them ignoring the opacity would be
    // enough to mark the surface.
    surface->fillRect(CRect(0, 0, 4, 2));
    surface->drawLine(CPoint{0, 0}, CPoint{3, 1});
    auto red = solidImage(4, 2, kRedColour);
    surface->drawImage(CPoint{}, red.get(), nullptr, false);
    EXPECT_EQ(countPixels(image, kBlack), 8);
}

TEST_F(DIBDraw, ImageOutlivesTheSurface) {
    P<IRGBAImage> kept = surface->getRGBAImage();
    // Gives up the fixture's handle to the surface; the read that follows needs pixel memory that
    // lasts as long as the image does.
    surface = nullptr;
    EXPECT_EQ(pixelAt(kept, 3, 1), kBlack);
}
