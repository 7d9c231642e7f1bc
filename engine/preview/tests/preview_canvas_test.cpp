// The preview's pixel work: panel alpha, blending, cover scaling, point mapping, panel
// geometry and the status texts drawn into the offscreen bitmap.
#include "engine/preview/PreviewCanvas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace reelforge;

namespace {

uint32_t pixelAt(const uint8_t* pixels, int32_t stride, int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, pixels + int64_t(y) * stride + int64_t(x) * 4, 4);
    return v;
}

TEST(PreviewCanvasPixels, PanelColoursTurnIntoPremultipliedAlpha) {
    // bytes blue, green, red, fourth
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0x00FF0000u, 0x00000000u},  // red background: transparent
        {0x000000FFu, 0xFFFFFFFFu},  // blue text: white
        {0x00000000u, 0xFF000000u},  // black shadow: black
        {0x007F0080u, 0x80808080u},  // half way from red to blue: half white
        {0x0000001Eu, 0xFF1E1E1Eu},  // the bar's inside
    };
    for (const auto& c : cases) {
        uint32_t v = c.in;
        premultiplyPanelPixels(reinterpret_cast<uint8_t*>(&v), 1);
        EXPECT_EQ(v, c.out) << std::hex << c.in;
    }
}

TEST(PreviewCanvasPixels, AlphaBlendIsSourceOverWithConstantAlpha) {
    const struct {
        uint32_t source, target;
        int32_t constant;
        uint32_t out;
    } cases[] = {
        {0xFFFFFFFFu, 0x00000000u, 255, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0x00000000u, 128, 0x80808080u},
        {0x00000000u, 0x00405060u, 255, 0x00405060u},  // transparent leaves the target
        {0x80808080u, 0x00000000u, 255, 0x80808080u},
        {0x40808080u, 0xFFFFFFFFu, 255, 0xFFFFFFFFu},  // grey at 1/4 over white: white stays
        {0xFF000000u, 0xFFFFFFFFu, 191, 0xFF404040u},  // black at 0.75 over white
    };
    for (const auto& c : cases) {
        uint32_t target = c.target;
        alphaBlend(reinterpret_cast<uint8_t*>(&target), 4, 1, 1, 0, 0, 1, 1, reinterpret_cast<const uint8_t*>(&c.source),
                   4, 1, 1, c.constant);
        EXPECT_EQ(target, c.out) << std::hex << c.source << " over " << c.target << " at " << std::dec << c.constant;
    }
}

TEST(PreviewCanvasPixels, AlphaBlendStretchesAndClips) {
    // One opaque white column stretched over 3 x 2 at (2, 1) of a 4 x 4 black target: the
    // part beyond the right edge is left out.
    std::vector<uint32_t> target(16, 0xFF000000u);
    const uint32_t column[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    alphaBlend(reinterpret_cast<uint8_t*>(target.data()), 16, 4, 4, 2, 1, 3, 2,
               reinterpret_cast<const uint8_t*>(column), 4, 1, 2, 255);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target[size_t(y * 4 + x)], (x >= 2 && y >= 1 && y < 3) ? 0xFFFFFFFFu : 0xFF000000u)
                << x << "," << y;
}

TEST(PreviewCanvasPixels, BilinearScalingInterpolatesBetweenNeighbours) {
    // A uniform picture stays uniform; a black-to-white row becomes a rising ramp that
    // starts at the first source pixel.
    std::vector<uint32_t> grey(9, 0x80808080u), out(50, 0);
    scaleBilinear(reinterpret_cast<const uint8_t*>(grey.data()), 12, 3, 3, reinterpret_cast<uint8_t*>(out.data()), 40,
                  10, 5);
    for (uint32_t v : out) EXPECT_EQ(v, 0x80808080u);

    const uint32_t ramp[4] = {0xFF000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu};  // 2 x 2
    std::vector<uint32_t> wide(8, 0);
    scaleBilinear(reinterpret_cast<const uint8_t*>(ramp), 8, 2, 2, reinterpret_cast<uint8_t*>(wide.data()), 32, 8, 1);
    EXPECT_EQ(wide[0] & 0xFF, 0u);
    for (int x = 1; x < 8; ++x) EXPECT_GT(wide[size_t(x)] & 0xFF, wide[size_t(x - 1)] & 0xFF) << x;
    EXPECT_EQ(wide[4] & 0xFF, 0x80u);
    // A one-pixel source has no neighbour: it is repeated.
    const uint32_t single = 0xFF123456u;
    std::vector<uint32_t> many(6, 0);
    scaleBilinear(reinterpret_cast<const uint8_t*>(&single), 4, 1, 1, reinterpret_cast<uint8_t*>(many.data()), 12, 3, 2);
    for (uint32_t v : many) EXPECT_EQ(v, single);
}

TEST(PreviewCanvasPixels, CoverSizeFillsTheTargetAndCentresTheCrop) {
    const struct {
        int32_t iw, ih, tw, th;
        int32_t w, h, left, top;
    } cases[] = {
        {100, 50, 200, 200, 401, 201, 100, 0},
        {100, 50, 100, 20, 101, 51, 0, 15},
        {640, 480, 320, 240, 321, 241, 0, 0},
    };
    for (const auto& c : cases) {
        const SFitResult r = coverSize(c.iw, c.ih, c.tw, c.th);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        EXPECT_GE(r.width - r.left, c.tw);
        EXPECT_GE(r.height - r.top, c.th);
    }
}

TEST(PreviewCanvasPixels, SurfacePointsMapIntoTheFittedFrame) {
    int32_t x = -7, y = -7;
    // 720 x 576 in 640 x 480 is 600 x 480 at left 20.
    ASSERT_TRUE(mapSurfacePoint(20, 0, 640, 480, 720, 576, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(mapSurfacePoint(320, 240, 640, 480, 720, 576, x, y));
    EXPECT_EQ(x, 360);
    EXPECT_EQ(y, 288);
    ASSERT_TRUE(mapSurfacePoint(619, 479, 640, 480, 720, 576, x, y));
    EXPECT_EQ(x, 718);
    EXPECT_EQ(y, 574);
    // An empty surface, or no frame yet, maps nothing.
    x = y = -7;
    EXPECT_FALSE(mapSurfacePoint(10, 10, 0, 480, 720, 576, x, y));
    EXPECT_FALSE(mapSurfacePoint(10, 10, 640, 0, 720, 576, x, y));
    EXPECT_FALSE(mapSurfacePoint(10, 10, 640, 480, -1, -1, x, y));
    EXPECT_EQ(x, -7);
}

TEST(PreviewCanvasPixels, PanelSitsAtTheBottomWithTheBarBelowTheTexts) {
    const SPanelLayout p = layoutPanel(640, 480, 37, 0, 34, 1);
    EXPECT_EQ(p.left, 30);
    EXPECT_EQ(p.width, 580);
    // text block 71, hint gap 3, gap 3 and the bar of 30
    EXPECT_EQ(p.height, 37 + 34 + 0 + 3 + 30 + 1 + 2);
    EXPECT_EQ(p.top, 480 - p.height);
    EXPECT_EQ(p.barLeft, 1);
    EXPECT_EQ(p.barTop, 71 + 3);
    EXPECT_EQ(p.barRight, 578);
    EXPECT_EQ(p.barBottom, p.barTop + 30);
    // Narrow clients keep a panel one pixel wide.
    for (int32_t width : {60, 10, 0}) EXPECT_EQ(layoutPanel(width, 100, 10, 0, 10, 0).width, 1) << width;
    EXPECT_EQ(layoutPanel(62, 100, 10, 0, 10, 0).width, 2);
}

TEST(PreviewCanvasTexts, DefaultsUntilSetAndBufferingDots) {
    CPreviewCanvas canvas;
    EXPECT_EQ(canvas.getText(0), u"Generating Preview...");
    EXPECT_EQ(canvas.getText(1), u"You can click on 'Next' to continue\n or you can select another theme.");
    EXPECT_EQ(canvas.getText(2), u"Please wait");
    EXPECT_EQ(canvas.getText(3), u"Buffering");
    canvas.setText(2, u"Moment");
    EXPECT_EQ(canvas.getText(2), u"Moment");
    canvas.setText(2, u"");
    EXPECT_EQ(canvas.getText(2), u"Please wait");
    const struct {
        uint64_t ms;
        const char16_t* text;
    } cases[] = {{0, u"Buffering   "},    {999, u"Buffering   "},  {1000, u"Buffering.  "},
                 {2500, u"Buffering.. "},  {3999, u"Buffering..."},  {4000, u"Buffering   "}};
    for (const auto& c : cases) EXPECT_EQ(canvas.bufferingText(c.ms), c.text) << c.ms;
}

TEST(PreviewCanvasDrawing, CentredTextIsWhiteOnBlack) {
    CPreviewCanvas canvas;
    canvas.rebuild(320, 200);
    ASSERT_TRUE(canvas.isBuilt());
    canvas.fillBlack();
    canvas.drawCentredText(u"Please wait");
    int32_t left = 320, right = -1, top = 200, bottom = -1, white = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 320; ++x) {
            const uint32_t v = pixelAt(canvas.getPixels(), canvas.getStride(), x, y) & 0xFFFFFF;
            if (v == 0) continue;
            EXPECT_EQ(v & 0xFF, (v >> 8) & 0xFF);  // grey levels only
            if (v != 0xFFFFFF) continue;
            ++white;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_GT(white, 100);
    EXPECT_NEAR((left + right) / 2.0, 160, 4);
    EXPECT_NEAR((top + bottom) / 2.0, 100, 8);
    // 24 pt bold: capitals about 23 pixels high.
    EXPECT_GT(bottom - top, 18);
}

TEST(PreviewCanvasDrawing, FramesAreLetterboxedAndStillsCover) {
    CPreviewCanvas canvas;
    canvas.rebuild(64, 48);
    // A 4 x 4 frame in 64 x 48: 48 x 48 at left 8, black bars at both sides.
    std::vector<uint32_t> frame(16, 0xFF00FF00u);
    canvas.drawFrame(reinterpret_cast<const uint8_t*>(frame.data()), 4, 4);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 7, 10), 0u);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 8, 10), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 55, 47), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 56, 47), 0u);
    canvas.drawFrame(nullptr, 0, 0);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 30, 20), 0u);
    // A still of 2 x 1 (red, blue) covers all of it: no black anywhere, red left, blue right.
    const uint32_t still[2] = {0xFFFF0000u, 0xFF0000FFu};
    canvas.drawStill(reinterpret_cast<const uint8_t*>(still), 2, 1, 1);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) ASSERT_NE(pixelAt(canvas.getPixels(), canvas.getStride(), x, y) & 0xFFFFFF, 0u);
    EXPECT_GT(pixelAt(canvas.getPixels(), canvas.getStride(), 0, 24) & 0xFF0000, 0xC00000u);
    EXPECT_GT(pixelAt(canvas.getPixels(), canvas.getStride(), 63, 24) & 0xFF, 0xC0u);
}

// A PAL 16:9 frame holds its pixels 64/45 as wide as high: shown in a 4:3 window it
// is a 16:9 picture with bars above and below, and points map through the same fit.
TEST(PreviewCanvasDrawing, FramesOfWidePixelsShowTheirDisplayShape) {
    CPreviewCanvas canvas;
    canvas.rebuild(64, 48);
    canvas.setPixelAspect(64.0 / 45.0);
    std::vector<uint32_t> frame(720 * 576, 0xFF00FF00u);
    canvas.drawFrame(reinterpret_cast<const uint8_t*>(frame.data()), 720, 576);
    // 64 x 36 at top 6.
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 32, 5), 0u);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 32, 6), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 0, 41), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(canvas.getPixels(), canvas.getStride(), 32, 42), 0u);
    int32_t x = -1, y = -1;
    ASSERT_TRUE(mapSurfacePoint(320, 240, 640, 480, 720, 576, x, y, 64.0 / 45.0));
    EXPECT_EQ(x, 360);
    EXPECT_EQ(y, 288);
    ASSERT_TRUE(mapSurfacePoint(0, 60, 640, 480, 720, 576, x, y, 64.0 / 45.0));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(PreviewCanvasDrawing, ProgressPanelShowsItsBarFilledToTheFraction) {
    CPreviewCanvas canvas;
    canvas.rebuild(400, 300);
    const SPanelLayout& p = canvas.getPanel();
    ASSERT_EQ(p.width, 340);
    ASSERT_EQ(p.top + p.height, 300);
    canvas.fillBlack();
    canvas.drawProgressPanel(1.0, 0.5);
    const int32_t barRow = p.top + p.barTop + 15;
    const int32_t filledEnd = p.left + p.barLeft + (p.barRight - p.barLeft) / 2;
    const auto level = [&](int32_t x, int32_t y) { return pixelAt(canvas.getPixels(), canvas.getStride(), x, y) & 0xFF; };
    // Outside the panel stays black; inside the bar, the filled part is lighter than the rest.
    EXPECT_EQ(level(10, barRow), 0u);
    EXPECT_EQ(level(p.left + 5, p.top - 1), 0u);
    EXPECT_GT(level(p.left + p.barLeft + 5, barRow), level(filledEnd + 20, barRow));
    EXPECT_EQ(level(filledEnd + 20, barRow), 0x1Eu);
    // The title is drawn in white at the panel's top.
    int white = 0;
    for (int32_t y = p.top; y < p.top + 30; ++y)
        for (int32_t x = p.left; x < p.left + p.width; ++x) white += level(x, y) == 0xFF ? 1 : 0;
    EXPECT_GT(white, 50);
    // At alpha 0.5 the panel is half as bright.
    canvas.fillBlack();
    canvas.drawProgressPanel(0.5, 0.0);
    EXPECT_NEAR(int(level(filledEnd + 20, barRow)), 0x1E / 2, 1);
}

}  // namespace
