/*
 * Checks how a picture is fitted into a frame when either may have non-square pixels. A table of
 * sizes and pixel aspects goes through fitByDisplayAspect, and the width, height and margins that
 * come back are compared. Two further tests cover input that has no fit, which gives a zero size,
 * and shapes so extreme that one side would otherwise vanish.
 */
#include "imaging/Fit.h"

#include <gtest/gtest.h>

#include <limits>

using reelforge::fitByDisplayAspect;

namespace {

struct FitCase {
    const char* what;
    int sw, sh;
    double sourceAspect;
    int tw, th;
    double targetAspect;
    int w, h, left, top;
};

// Storage pixel shapes of DVD frames as their streams are flagged.
constexpr double kPal43 = 16.0 / 15.0;
// Width over height of one stored pixel: 720 * 64 / 45 is 1024, and 1024 by 576 is 16:9.
constexpr double kPal169 = 64.0 / 45.0;
constexpr double kNtsc43 = 8.0 / 9.0;
constexpr double kNtsc169 = 32.0 / 27.0;

TEST(FitByDisplayAspect, ShapesAsDisplayed) {
    // Take 3000 x 2000 into 720 x 576 at 64/45. The shape 1.5 becomes 1.5 / (64/45), about 1.055,
    // in stored pixels, so the full height of 576 gives a width of 607.5, cut to 607. The left
    // margin, (720 - 607) / 2, is cut to 56.
    const FitCase cases[] = {
        {"square letterbox", 640, 360, 1.0, 640, 480, 1.0, 640, 360, 0, 60},
        {"square pillarbox", 480, 640, 1.0, 640, 480, 1.0, 360, 480, 140, 0},
        {"same shape", 720, 480, 1.0, 720, 480, 1.0, 720, 480, 0, 0},
        {"square source, wide frame", 100, 100, 1.0, 60, 30, 1.0, 30, 30, 15, 0},
        {"3:2 photo, PAL 16:9", 3000, 2000, 1.0, 720, 576, kPal169, 607, 576, 56, 0},
        {"3:2 photo, PAL 4:3", 3000, 2000, 1.0, 720, 576, kPal43, 720, 512, 0, 32},
        {"3:2 photo, NTSC 16:9", 3000, 2000, 1.0, 720, 480, kNtsc169, 607, 480, 56, 0},
        {"3:2 photo, NTSC 4:3", 3000, 2000, 1.0, 720, 480, kNtsc43, 720, 426, 0, 27},
        {"2:3 portrait, PAL 16:9", 2000, 3000, 1.0, 720, 576, kPal169, 270, 576, 225, 0},
        {"2:3 portrait, PAL 4:3", 2000, 3000, 1.0, 720, 576, kPal43, 360, 576, 180, 0},
        {"16:9 clip, PAL 4:3", 1920, 1080, 1.0, 720, 576, kPal43, 720, 432, 0, 72},
        {"16:9 clip, PAL 16:9", 1920, 1080, 1.0, 720, 576, kPal169, 720, 576, 0, 0},
        {"anamorphic PAL 16:9 frame on a square screen", 720, 576, kPal169, 1024, 768, 1.0, 1024, 576, 0, 96},
        {"PAL 4:3 frame on NTSC 4:3", 720, 576, kPal43, 720, 480, kNtsc43, 720, 480, 0, 0},
        {"16:9 clip thumbnail", 1920, 1080, 1.0, 160, 120, 1.0, 160, 90, 0, 15},
        {"cut, not rounded", 720, 576, 1.0, 301, 480, 1.0, 301, 240, 0, 120},
    };
    for (const auto& c : cases) {
        const auto fit = fitByDisplayAspect(c.sw, c.sh, c.sourceAspect, c.tw, c.th, c.targetAspect);
        EXPECT_EQ(fit.width, c.w) << c.what;
        EXPECT_EQ(fit.height, c.h) << c.what;
        EXPECT_EQ(fit.left, c.left) << c.what;
        EXPECT_EQ(fit.top, c.top) << c.what;
    }
}

TEST(FitByDisplayAspect, NothingForEmptySidesOrBadAspects) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad value per call. NaN needs its own case because it compares false with everything, so
    // a plain "<= 0" test lets it pass.
    for (auto fit : {fitByDisplayAspect(0, 10, 1.0, 10, 10, 1.0), fitByDisplayAspect(10, 10, 1.0, 10, -1, 1.0),
                     fitByDisplayAspect(10, 10, 0.0, 10, 10, 1.0), fitByDisplayAspect(10, 10, 1.0, 10, 10, nan),
                     fitByDisplayAspect(10, 10, -2.0, 10, 10, 1.0)}) {
        EXPECT_EQ(fit.width, 0);
        EXPECT_EQ(fit.height, 0);
    }
}

TEST(FitByDisplayAspect, ExtremeShapesKeepAPixel) {
    // 576 / 16000 is 0.036 of a pixel, which cutting alone would turn into 0; the short side is
    // held at 1.
    const auto thin = fitByDisplayAspect(1, 16000, 1.0, 720, 576, 1.0);
    EXPECT_EQ(thin.width, 1);
    EXPECT_EQ(thin.height, 576);
    const auto flat = fitByDisplayAspect(16000, 1, 1.0, 720, 576, 1.0);
    EXPECT_EQ(flat.width, 720);
    EXPECT_EQ(flat.height, 1);
}

}  // namespace
