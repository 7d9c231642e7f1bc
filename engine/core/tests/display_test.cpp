/*
 * Checks the fixed values of the display systems and the geometry derived from them.
 * CDisplaySystemInfo supplies the real norms, while a small test display with a free size and
 * pixel aspect drives the square-pixel, layout and rounding rules with numbers that can be worked
 * out by hand.
 */
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Utilities.h"

#include <gtest/gtest.h>

namespace reelforge {
namespace {

// A display system with any pixel aspect, for the geometry rules alone.
class CTestDisplay : public peru::CObject, public virtual IDisplaySystemInfo {
public:
    CTestDisplay(int32_t width, int32_t height, int32_t aspectNumerator, int32_t aspectDenominator)
        : m_width(width), m_height(height), m_num(aspectNumerator), m_den(aspectDenominator) {}
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    int32_t getFrameRateNumerator() const override { return 25; }
    int32_t getFrameRateDenominator() const override { return 1; }
    double getFrameRate() const override { return 25.0; }
    int32_t getPixelAspectNumerator() const override { return m_num; }
    int32_t getPixelAspectDenominator() const override { return m_den; }
    double getPixelAspect() const override { return double(m_num) / m_den; }
    int32_t getDisplayAspectX() const override { return 4; }
    int32_t getDisplayAspectY() const override { return 3; }
    double getDisplayAspect() const override { return 4.0 / 3.0; }

private:
    int32_t m_width, m_height, m_num, m_den;
};

TEST(DisplaySystemTest, NormsAndAspects) {
    struct SCase {
        int32_t norm, aspect;
        int32_t height, rateNum, rateDen, paNum, paDen, daX, daY;
    };
    // Norm 1 is the 576-line system at 25 frames and norm 2 the 480-line one at 30000/1001, about
    // 29.97. Aspect 1 is 16:9 and 2 is 4:3. The pixel aspect depends on both columns.
    const SCase cases[] = {
        {1, 2, 576, 25, 1, 128, 117, 4, 3},
        {1, 1, 576, 25, 1, 512, 351, 16, 9},
        {2, 2, 480, 30000, 1001, 72, 79, 4, 3},
        {2, 1, 480, 30000, 1001, 3888, 3199, 16, 9},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "norm " << c.norm << " aspect " << c.aspect);
        CDisplaySystemInfo info(0, c.norm, c.aspect);
        EXPECT_EQ(info.getWidth(), 720);
        EXPECT_EQ(info.getHeight(), c.height);
        EXPECT_EQ(info.getFrameRateNumerator(), c.rateNum);
        EXPECT_EQ(info.getFrameRateDenominator(), c.rateDen);
        EXPECT_DOUBLE_EQ(info.getFrameRate(), double(c.rateNum) / c.rateDen);
        EXPECT_EQ(info.getPixelAspectNumerator(), c.paNum);
        EXPECT_EQ(info.getPixelAspectDenominator(), c.paDen);
        EXPECT_DOUBLE_EQ(info.getPixelAspect(), double(c.paNum) / c.paDen);
        EXPECT_EQ(info.getDisplayAspectX(), c.daX);
        EXPECT_EQ(info.getDisplayAspectY(), c.daY);
        EXPECT_DOUBLE_EQ(info.getDisplayAspect(), double(c.daX) / c.daY);
    }
}

TEST(DisplaySystemTest, CopiesKeepAllFields) {
    CDisplaySystemInfo mini(1, 2, 1);
    CDisplaySystemInfo copy(mini);
    EXPECT_EQ(copy.getFormat(), 1);
    EXPECT_EQ(copy.getPixelAspectNumerator(), 3888);
    // A copy starts with its own count and does not take over the source's.
    EXPECT_EQ(copy.getRefCount(), 1);
    // Starts with a different format, norm and aspect, so the checks below can pass only if
    // copyFrom replaced all three.
    CDisplaySystemInfo other(0, 1, 2);
    other.copyFrom(mini);
    EXPECT_EQ(other.getHeight(), 480);
    EXPECT_EQ(other.getDisplayAspectX(), 16);
    EXPECT_EQ(other.getFormat(), 1);
}

TEST(DisplayGeometryTest, SquarePixelSizes) {
    // Pixels wider than square stretch the width: 720 * 64 / 45 = 1024.
    EXPECT_EQ(getSquarePixelSize(CTestDisplay(720, 576, 64, 45)), (SSize{1024, 576}));
    // Pixels narrower than square stretch the height and leave the width alone: 480 * 9 / 8 = 540.
    EXPECT_EQ(getSquarePixelSize(CTestDisplay(720, 480, 8, 9)), (SSize{720, 540}));
    EXPECT_EQ(getSquarePixelSize(CTestDisplay(720, 576, 16, 15)), (SSize{768, 576}));
    // An odd stretched side is made even.
    EXPECT_EQ(getSquarePixelSize(CTestDisplay(721, 576, 1, 1)), (SSize{721, 576}));
    // With square pixels the height is the side that is evened, 11 to 12, while the odd width 721
    // above stays.
    EXPECT_EQ(getSquarePixelSize(CTestDisplay(10, 11, 1, 1)), (SSize{10, 12}));
    // 720 * 128 / 117 is about 787.7 and comes out as 788.
    EXPECT_EQ(getSquarePixelSize(CDisplaySystemInfo(0, 1, 2)), (SSize{788, 576}));
}

TEST(DisplayGeometryTest, GeometryOutputs) {
    SDisplayGeometry geometry = getDisplayGeometry(CTestDisplay(720, 576, 16, 15));
    EXPECT_EQ(geometry.squareWidth, 768);
    EXPECT_EQ(geometry.squareHeight, 576);
    EXPECT_EQ(geometry.frameRateNumerator, 25);
    EXPECT_EQ(geometry.frameRateDenominator, 1);
    EXPECT_EQ(geometry.aspectXTimesHeight, 4 * 576);
    // Uses the square-pixel width 768, not the stored width 720.
    EXPECT_EQ(geometry.aspectYTimesWidth, 3 * 768);
}

TEST(DisplayGeometryTest, LayoutRectanglesMapOntoTheFrame) {
    CTestDisplay pal43(720, 576, 16, 15);
    // The layout is centred in the 768 x 576 square-pixel frame without scaling, then converted
    // back to stored pixels. Horizontally (768 - 640) / 2 = 64, and 64 * 15 / 16 = 60; the width
    // 640 becomes 600, so right is 660. Vertically the margin is 48.
    EXPECT_EQ(mapLayoutRectToDisplay(pal43, SRect{0, 0, 640, 480}), (SRect{60, 48, 660, 528}));
    EXPECT_EQ(mapLayoutRectToDisplay(pal43, SRect{320, 240, 320, 240}), (SRect{360, 288, 360, 288}));
    CTestDisplay ntsc43(720, 480, 8, 9);
    // The square frame is 720 x 540, so here the vertical edges are converted: 30 * 8 / 9 = 26.7
    // gives 27, and 510 * 8 / 9 = 453.3 gives 453.
    EXPECT_EQ(mapLayoutRectToDisplay(ntsc43, SRect{0, 0, 640, 480}), (SRect{40, 27, 680, 453}));
}

TEST(DisplayGeometryTest, RoundingIsHalfAwayFromZero) {
    EXPECT_EQ(roundToInt(2.5), 3);
    EXPECT_EQ(roundToInt(-2.5), -3);
    EXPECT_EQ(roundToInt(2.49), 2);
    EXPECT_EQ(roundToInt(-0.4), 0);
    // Values beyond int32_t are held at its limits, since a plain cast would be undefined.
    EXPECT_EQ(roundToInt(1e12), INT32_MAX);
    EXPECT_EQ(roundToInt(-1e12), INT32_MIN);
}

}  // namespace
}  // namespace reelforge
