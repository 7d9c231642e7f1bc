/*
 * Checks the arithmetic that centres a picture in a target without distorting it, and the pixel
 * copy that scales by picking the nearest source pixel. Fitting is tested on sizes and pixel
 * shapes alone; scaling runs on small arrays whose values tell which source pixel was taken. The
 * tests share no state and can run in any order.
 */
#include "engine/preview/FrameFit.h"

#include <gtest/gtest.h>

#include <vector>

using reelforge::fitFrame;
using reelforge::scaleNearest;

namespace {

// Source size, pixel width over height, target size, then the expected rectangle. For 720 x 576
// into 640 x 480 the height limits: 720 x 480 / 576 = 600 wide, and (640 - 600) / 2 = 20 on the
// left.
struct FitCase {
    int sw, sh;
    double aspect;
    int tw, th;
    int w, h, left, top;
};

TEST(FrameFitTest, FitsKeepingDisplayShapeCentred) {
    const FitCase cases[] = {
        {720, 576, 1.0, 640, 480, 600, 480, 20, 0},   // too tall as landscape: portrait wins
        {640, 360, 1.0, 640, 480, 640, 360, 0, 60},   // letterbox
        {720, 480, 1.0, 720, 480, 720, 480, 0, 0},    // same size
        {480, 640, 1.0, 640, 480, 360, 480, 140, 0},  // portrait source
        {720, 576, 16.0 / 11.25, 720, 576, 720, 405, 0, 85},  // wide pixels: 16:9
        {100, 100, 1.0, 60, 30, 30, 30, 15, 0},       // square starts as portrait
    };
    for (const auto& c : cases) {
        const auto fit = fitFrame(c.sw, c.sh, c.aspect, c.tw, c.th);
        EXPECT_EQ(fit.width, c.w) << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th;
        EXPECT_EQ(fit.height, c.h) << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th;
        EXPECT_EQ(fit.left, c.left) << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th;
        EXPECT_EQ(fit.top, c.top) << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th;
    }
}

TEST(FrameFitTest, TargetPixelsOfAnotherShape) {
    // A 16:9 clip of square pixels in a PAL 4:3 frame (pixels 16/15 wide): letterboxed.
    const auto pal43 = fitFrame(1920, 1080, 1.0, 720, 576, 16.0 / 15.0);
    // 720 pixels of 16/15 show as 768 wide, and 768 x 9 / 16 = 432 rows, leaving (576 - 432) / 2 =
    // 72 above.
    EXPECT_EQ(pal43.width, 720);
    EXPECT_EQ(pal43.height, 432);
    EXPECT_EQ(pal43.top, 72);
    // The same clip in a PAL 16:9 frame fills it.
    const auto pal169 = fitFrame(1920, 1080, 1.0, 720, 576, 64.0 / 45.0);
    // Here 720 x 64 / 45 = 1024, and 1024 x 9 / 16 = 576, the full height.
    EXPECT_EQ(pal169.width, 720);
    EXPECT_EQ(pal169.height, 576);
}

TEST(FrameFitTest, EmptyTargetOrSourceFitsNothing) {
    for (auto fit : {fitFrame(720, 576, 1.0, 0, 480), fitFrame(0, 576, 1.0, 640, 480), fitFrame(720, 576, 1.0, 640, 0)}) {
        EXPECT_EQ(fit.width, 0);
        EXPECT_EQ(fit.height, 0);
    }
}

TEST(FrameFitTest, NearestScalingKeepsCornersAndPicksNearestRows) {
    const int sw = 7, sh = 5;
    std::vector<uint32_t> src(sw * sh);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) src[y * sw + x] = uint32_t(y * 100 + x);
    for (auto [tw, th] : {std::pair{13, 9}, std::pair{3, 2}, std::pair{7, 5}, std::pair{1, 1}}) {
        // One element more than the target needs; its marker is larger than any source value, so a
        // write past the end shows.
        std::vector<uint32_t> dst(tw * th + 1, 0xDEADBEEF);
        scaleNearest(reinterpret_cast<const uint8_t*>(src.data()), sw * 4, sw, sh,
                     reinterpret_cast<uint8_t*>(dst.data()), tw * 4, tw, th);
        EXPECT_EQ(dst[0], 0u);
        // At 1 x 1 the four corners are the same pixel, so only the first check applies.
        if (tw > 1 && th > 1) {
            EXPECT_EQ(dst[tw - 1], uint32_t(sw - 1)) << tw;
            EXPECT_EQ(dst[(th - 1) * tw], uint32_t((sh - 1) * 100)) << tw;
            EXPECT_EQ(dst[th * tw - 1], uint32_t((sh - 1) * 100 + sw - 1)) << tw;
        }
        EXPECT_EQ(dst[tw * th], 0xDEADBEEFu) << "wrote past the target";
    }
}

TEST(FrameFitTest, NearestScalingHonoursStrides) {
    // A bottom-up source (negative stride) lands top-down in a padded target.
    const int sw = 2, sh = 2;
    uint32_t src[4] = {1, 2, 3, 4};
    uint32_t dst[3 * 2] = {};
    // Starts at the lower row {3, 4} and steps back 8 bytes to {1, 2}. Target rows are three
    // pixels apart, so dst[2] is padding that must stay 0.
    scaleNearest(reinterpret_cast<const uint8_t*>(src + 2), -sw * 4, sw, sh, reinterpret_cast<uint8_t*>(dst), 3 * 4,
                 2, 2);
    EXPECT_EQ(dst[0], 3u);
    EXPECT_EQ(dst[1], 4u);
    EXPECT_EQ(dst[2], 0u);
    EXPECT_EQ(dst[3], 1u);
    EXPECT_EQ(dst[4], 2u);
}

}  // namespace
