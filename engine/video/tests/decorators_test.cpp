/*
 * Checks the extractors that wrap another one or stand in for it: a resizer, a plain wrapper and
 * the placeholder for a file that is not there. The first two are laid over a counting source,
 * whose tallies of opens, closes, frame reads and releases show what is passed inward. The resizer
 * owns a frame buffer that exists between its open and its close, and several tests follow that
 * buffer's life. The placeholder needs no source and is run for its clock and its unchanging
 * picture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/video/AnimationDecorators.h"

using namespace reelforge;
using peru::makeObject;
using peru::P;

namespace {

// A source of solid frames that counts what is asked of it.
class CSolidSource : public peru::CObject, public virtual IAnimationExtractor {
public:
    // The width is widened before the multiplication, so the pixel count is worked out in size_t.
    // Each pixel is one 32-bit value.
    CSolidSource(int32_t w, int32_t h, uint32_t colour) : width(w), height(h), pixels(size_t(w) * h, colour) {}
    void open() override { ++opens; }
    void close() override { ++closes; }
    void rewind() override { frame = 0; }
    // The fraction is cut off: 0.08 s gives 2.0 and so frame 2, which getTime turns back into
    // 0.08.
    void seek(double seconds, bool) override { frame = int(seconds * 25); }
    // Frame 0 is the place before the first picture. Three calls succeed, at 0.04, 0.08 and 0.12
    // s, and the fourth fails.
    bool next() override { return ++frame <= 3; }
    double getTime() override { return frame / 25.0; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return 0.12; }
    int32_t getFrameWidth() override { return width; }
    int32_t getFrameHeight() override { return height; }
    int32_t getPixelAspectX() override { return 16; }
    int32_t getPixelAspectY() override { return 15; }
    // The rate does not match the clock's 25 frames a second. It is only an unusual value that a
    // test can recognise after it has been forwarded.
    int32_t getFrameRateNumerator() override { return 30000; }
    int32_t getFrameRateDenominator() override { return 1001; }
    void getFrameBuffer(const uint8_t*& first, int32_t& stride) override {
        ++frames;
        first = reinterpret_cast<const uint8_t*>(pixels.data());
        stride = width * 4;
    }
    void releaseFrameBuffer() override { ++releases; }
    double getStartOffset() override { return 2.5; }

    int32_t width, height;
    std::vector<uint32_t> pixels;
    int frame = 0, opens = 0, closes = 0, frames = 0, releases = 0;
};

}  // namespace

TEST(AnimationResizer, StretchesEveryFrame) {
    // The two sides shrink by different factors, 720/1280 = 0.5625 and 576/720 = 0.8, so the
    // picture is stretched and not just scaled.
    auto source = makeObject<CSolidSource>(1280, 720, 0xFF336699u);
    auto resizer = makeObject<CAnimationResizer>(source.get(), 720, 576);
    resizer->open();
    EXPECT_EQ(resizer->getFrameWidth(), 720);
    EXPECT_EQ(resizer->getFrameHeight(), 576);
    EXPECT_EQ(resizer->getFrameRateNumerator(), 30000);
    EXPECT_EQ(resizer->getFrameRateDenominator(), 1001);
    EXPECT_EQ(resizer->getPixelAspectX(), 16);
    EXPECT_EQ(resizer->getPixelAspectY(), 15);
    EXPECT_DOUBLE_EQ(resizer->getStartOffset(), 2.5);
    int frames = 0;
    while (resizer->next()) {
        // The source is repainted before each read, with 0, 40 and 80 in the lowest byte, so a
        // resizer that handed out an earlier result would be caught. The size stays the same.
        source->pixels.assign(source->pixels.size(), 0xFF000000u | uint32_t(frames * 40));
        const uint8_t* first = nullptr;
        int32_t stride = 0;
        resizer->getFrameBuffer(first, stride);
        ASSERT_EQ(stride, 720 * 4);
        const auto* pixels = reinterpret_cast<const uint32_t*>(first);
        // Mixing equal pixels must give the same pixel again, so even a scaled solid frame is
        // compared exactly, to the last row and column.
        for (size_t i = 0; i < size_t(720) * 576; ++i)
            ASSERT_EQ(pixels[i], 0xFF000000u | uint32_t(frames * 40)) << i;
        ++frames;
    }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(source->frames, 3);
    // The test never releases a frame itself. The three releases are the resizer's own, one for
    // each frame it has read from the source.
    EXPECT_EQ(source->releases, 3);
}

TEST(AnimationResizer, SameSizeStillCopiesAndCloseKeepsTheInnerOpen) {
    auto source = makeObject<CSolidSource>(4, 3, 0x11223344u);
    auto resizer = makeObject<CAnimationResizer>(source.get(), 4, 3);
    resizer->open();
    const uint8_t* first = nullptr;
    int32_t stride = 0;
    resizer->getFrameBuffer(first, stride);
    // Even with nothing to scale, the caller gets the resizer's buffer and not the source's. The
    // 48 bytes compared next are 4 x 3 pixels of 4 bytes.
    EXPECT_NE(first, reinterpret_cast<const uint8_t*>(source->pixels.data()));
    EXPECT_EQ(std::memcmp(first, source->pixels.data(), 48), 0);
    resizer->close();
    EXPECT_FALSE(resizer->hasBuffer());
    // Closing the resizer drops its buffer but leaves the source open. Opening it again opens the
    // source a second time, hence two opens against no close.
    EXPECT_EQ(source->closes, 0);
    resizer->open();
    EXPECT_TRUE(resizer->hasBuffer());
    EXPECT_EQ(source->opens, 2);
}

TEST(AnimationResizer, OversizedBuffersFailBeforeWriting) {
    auto source = makeObject<CSolidSource>(4, 3, 0);
    // Each size breaks in its own way: 65536 x 65536 is 2^32 pixels and wraps to 0 in 32 bits,
    // 40000 x 30000 fits as a pixel count but needs 4.8 billion bytes, and -4 is negative.
    for (auto size : {std::pair{65536, 65536}, std::pair{40000, 30000}, std::pair{-4, 3}}) {
        auto resizer = makeObject<CAnimationResizer>(source.get(), size.first, size.second);
        EXPECT_THROW(resizer->open(), std::bad_alloc);
        const uint8_t* first = nullptr;
        int32_t stride = 0;
        // After a failed open the read must throw as well, and leave the caller's pointer as it
        // was.
        EXPECT_THROW(resizer->getFrameBuffer(first, stride), std::bad_alloc);
        EXPECT_EQ(first, nullptr);
    }
}

TEST(AnimationWrapper, ForwardsEverything) {
    auto source = makeObject<CSolidSource>(8, 6, 0);
    auto wrapper = makeObject<CAnimationWrapper>(source.get());
    wrapper->open();
    wrapper->seek(0.08, false);
    EXPECT_DOUBLE_EQ(wrapper->getTime(), 0.08);
    EXPECT_EQ(wrapper->getFrameWidth(), 8);
    EXPECT_EQ(wrapper->getPixelAspectX(), 16);
    EXPECT_DOUBLE_EQ(wrapper->getStartOffset(), 2.5);
    wrapper->close();
    EXPECT_EQ(source->opens, 1);
    // Unlike the resizer, the wrapper does pass close on to its source.
    EXPECT_EQ(source->closes, 1);
}

TEST(FileNotFoundExtractor, ClockAndPicture) {
    auto placeholder =
        makeObject<CFileNotFoundAnimationExtractor>(nullptr, 320, 180, 25, 1, 1, 1, 2.0, "/media/lost/clip.avi");
    EXPECT_EQ(placeholder->getFrameWidth(), 320);
    EXPECT_DOUBLE_EQ(placeholder->getFrameDuration(), 0.04);
    placeholder->open();
    std::vector<double> times;
    const uint8_t* firstPixels = nullptr;
    std::vector<uint8_t> firstCopy;
    while (placeholder->next()) {
        times.push_back(placeholder->getTime());
        const uint8_t* pixels = nullptr;
        int32_t stride = 0;
        placeholder->getFrameBuffer(pixels, stride);
        ASSERT_EQ(stride, 320 * 4);
        if (!firstPixels) {
            firstPixels = pixels;
            firstCopy.assign(pixels, pixels + 320 * 180 * 4);
        }
        // Each frame must come from the same address with the same bytes, so the picture does not
        // depend on the time.
        ASSERT_EQ(pixels, firstPixels);
        ASSERT_EQ(std::memcmp(pixels, firstCopy.data(), firstCopy.size()), 0);
    }
    // The end is exclusive: 2 s at 25/1 hold 50 steps, but the one at 2.0 is not delivered, which
    // leaves 0.04 to 1.96.
    ASSERT_EQ(times.size(), 49u);
    EXPECT_NEAR(times.front(), 0.04, 1e-12);
    EXPECT_NEAR(times.back(), 1.96, 1e-12);
    placeholder->seek(1.0, true);
    EXPECT_DOUBLE_EQ(placeholder->getTime(), 1.0);
    placeholder->rewind();
    EXPECT_EQ(placeholder->getTime(), 0.0);

    // With a duration of 0 even the first step reaches the end, so no frame comes.
    auto empty = makeObject<CFileNotFoundAnimationExtractor>(nullptr, 16, 16, 25, 1, 1, 1, 0.0, "x");
    empty->open();
    EXPECT_FALSE(empty->next());
}
