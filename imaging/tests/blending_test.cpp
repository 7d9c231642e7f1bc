// Copying and blending scan rows into 32-bit buffers.
#include <gtest/gtest.h>

#include <vector>

#include "ImagingTestHelpers.h"
#include "base/object/Error.h"
#include "imaging/ScanRowBlending.h"

using namespace peru;
using namespace peru::gui;
using namespace imaging_test;

namespace {

using Bytes = std::vector<uint8_t>;


// The image handle is a temporary, so callers depend on the scan itself keeping the pixels alive.
P<IImageScan> scanOf(const Bytes& pixels, int32_t width, int32_t height) {
    return imageOf(kBGRA, width, height, pixels)->createScan(nullptr, nullptr, false, nullptr);
}

// One pixel of each source and destination, blended by one routine.
using Blender = bool (*)(uint8_t*, int32_t, IImageScan*, int32_t, int32_t, int32_t, double);

// The destination comes in by value: the blend works on a copy and the caller's constants can be
// used again for the next case. One pixel makes a row of 4 bytes, hence the stride.
Bytes blendOne(Blender blend, const Bytes& source, Bytes destination, double opacity) {
    P<IImageScan> scan = scanOf(source, 1, 1);
    EXPECT_TRUE(blend(destination.data(), 4, scan.get(), 0, 1, 1, opacity));
    return destination;
}

}  // namespace

TEST(ScanRowBlending, OntoOpaque) {
    const Bytes white = {255, 255, 255, 255};
    const Bytes black = {0, 0, 0, 255};
    EXPECT_EQ(blendOne(&blendScanRowsOntoOpaque, white, black, 1.0), white);
    // Half of 255 is 127.5, and the expected bytes fix the rounding downwards.
    EXPECT_EQ(blendOne(&blendScanRowsOntoOpaque, white, black, 0.5), (Bytes{127, 127, 127, 255}));
    // The source's own alpha weighs too, and the destination becomes opaque.
    EXPECT_EQ(blendOne(&blendScanRowsOntoOpaque, {200, 100, 0, 0}, {10, 20, 30, 40}, 1.0), (Bytes{10, 20, 30, 255}));
    EXPECT_EQ(blendOne(&blendScanRowsOntoOpaque, white, black, 7.0), white);  // held to 1
    // A negative opacity is held to 0, which leaves the destination as it was.
    EXPECT_EQ(blendOne(&blendScanRowsOntoOpaque, white, black, -1.0), black);
}

TEST(ScanRowBlending, WithAlpha) {
    // A transparent source leaves an opaque destination as it was, and the
    // alpha of any destination within rounding.
    for (const Bytes& destination : {Bytes{10, 20, 30, 255}, Bytes{255, 128, 0, 255}, Bytes{9, 9, 9, 0},
                                     Bytes{9, 9, 9, 128}}) {
        const Bytes result = blendOne(&blendScanRowsWithAlpha, {200, 100, 50, 0}, destination, 1.0);
        // Colours are compared for opaque destinations only; for those with alpha 0 or 128 the
        // test checks nothing but the alpha.
        if (destination[3] == 255) {
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(result[c], destination[c], 1);
        }
        EXPECT_NEAR(result[3], destination[3], 1);
    }
    // Alphas combine; the opacity scales the colour weight but not the new alpha.
    const Bytes half = blendOne(&blendScanRowsWithAlpha, {255, 255, 255, 128}, {0, 0, 0, 128}, 1.0);
    // The transparencies multiply: both alphas are 128, so each lets 127 through, 127 * 127 =
    // 16129, shifted down by 8 gives 63, and 255 - 63 = 192.
    EXPECT_EQ(half[3], 255 - ((127 * 127) >> 8));
    EXPECT_EQ(half[0], 128);
    // Same pixels at half the opacity: the colour falls from 128 to 64 while the alpha stays at
    // 192.
    const Bytes faded = blendOne(&blendScanRowsWithAlpha, {255, 255, 255, 128}, {0, 0, 0, 128}, 0.5);
    EXPECT_EQ(faded[3], half[3]);
    EXPECT_EQ(faded[0], 64);
}

// The second pixel has alpha 100, so a copy that weighed or forced the alpha would show up here.
TEST(ScanRowBlending, CopyKeepsEveryByte) {
    const Bytes source = {1, 2, 3, 255, 4, 5, 6, 100};
    Bytes destination(8, 0);
    P<IImageScan> scan = scanOf(source, 2, 1);
    EXPECT_TRUE(copyScanRows(destination.data(), 8, scan.get(), 0, 2, 1));
    EXPECT_EQ(destination, source);
}

TEST(ScanRowBlending, ChoosesTheWorkerByOpacityAndFlags) {
    const Bytes source = {200, 200, 200, 100};
    const Bytes destination = {0, 0, 0, 128};
    struct Case {
        const char* what;
        double opacity;
        bool destinationOpaque, sourceOpaque;
        Bytes expected;
    };
    // The source pixel is the same throughout, so the expected bytes tell the workers apart. A
    // weight of 100 / 255 brings 200 down to 78, and half opacity brings that to 39. The third
    // case shows that the pixel's alpha still counts below full opacity even when the source is
    // called opaque. In the last, 155 * 127 = 19685, shifted down by 8 gives 76, and the alpha
    // becomes 179.
    const Case cases[] = {
        {"opaque source at full opacity is copied", 1.0, false, true, source},
        {"opaque destination", 1.0, true, false, {78, 78, 78, 255}},
        {"opaque source at half opacity", 0.5, true, true, {39, 39, 39, 255}},
        {"both with alpha", 1.0, false, false, {78, 78, 78, 255 - ((155 * 127) >> 8)}},
    };
    for (const Case& c : cases) {
        Bytes out = destination;
        P<IImageScan> scan = scanOf(source, 1, 1);
        EXPECT_TRUE(blendScanRows(out.data(), 4, scan.get(), 0, 1, 1, c.opacity, c.destinationOpaque, c.sourceOpaque))
            << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(ScanRowBlending, RowsStridesAndOffsets) {
    // Source 3 x 3, pixel bytes all 10 * row + column; copy columns 1..2 of
    // all three rows into a bottom-up buffer with a padded stride.
    Bytes source;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) source.insert(source.end(), 4, static_cast<uint8_t>(10 * y + x));
    // Three rows of 12 bytes: 8 for the two copied pixels and 4 of padding, which must still hold
    // 0xEE afterwards.
    Bytes buffer(3 * 12, 0xEE);
    P<IImageScan> scan = scanOf(source, 3, 3);
    // The pointer starts at the last row in memory and the stride steps backwards, so source row 0
    // lands at byte 24, row 1 at 12 and row 2 at 0.
    EXPECT_TRUE(copyScanRows(buffer.data() + 24, -12, scan.get(), 1, 2, 3));
    for (int y = 0; y < 3; ++y) {
        const uint8_t* row = buffer.data() + 24 - 12 * y;
        EXPECT_EQ(Bytes(row, row + 12), (Bytes{uint8_t(10 * y + 1), uint8_t(10 * y + 1), uint8_t(10 * y + 1),
                                               uint8_t(10 * y + 1), uint8_t(10 * y + 2), uint8_t(10 * y + 2),
                                               uint8_t(10 * y + 2), uint8_t(10 * y + 2), 0xEE, 0xEE, 0xEE, 0xEE}))
            << "row " << y;
    }
}

// Three rows are asked of a scan that has two. The rows already blended stay in the destination,
// and the third keeps its zeros.
TEST(ScanRowBlending, SourceRunningOutStopsWithFalse) {
    Bytes destination(4 * 3, 0);
    P<IImageScan> scan = scanOf({9, 9, 9, 255, 9, 9, 9, 255}, 1, 2);
    EXPECT_FALSE(blendScanRowsOntoOpaque(destination.data(), 4, scan.get(), 0, 1, 3, 1.0));
    EXPECT_EQ(destination, (Bytes{9, 9, 9, 255, 9, 9, 9, 255, 0, 0, 0, 0}));
}

TEST(ScanRowBlending, BadSpansAreRefused) {
    Bytes destination(64, 0);
    P<IImageScan> scan = scanOf(Bytes(16, 1), 2, 2);
    EXPECT_THROW(copyScanRows(destination.data(), 8, scan.get(), 0, -1, 1), CInvalidArgError);
    EXPECT_THROW(copyScanRows(destination.data(), 8, scan.get(), 0, 1, -1), CInvalidArgError);
    // Starting at column 1, two pixels would end at column 3 of a source only 2 wide.
    EXPECT_THROW(copyScanRows(destination.data(), 8, scan.get(), 1, 2, 1), CInvalidArgError);
    EXPECT_THROW(copyScanRows(destination.data(), 8, scan.get(), -1, 1, 1), CInvalidArgError);
    EXPECT_THROW(copyScanRows(nullptr, 8, scan.get(), 0, 1, 1), CInvalidArgError);
    EXPECT_THROW(blendScanRowsWithAlpha(destination.data(), 8, nullptr, 0, 1, 1, 1.0), CInvalidArgError);
    // 24-bit rows are too short for 4-byte pixels.
    P<IImageScan> narrow = imageOf(CRGBAPixelFormat(24, 8, 0, 8, 8, 8, 16, 0, 0), 2, 1, Bytes(6, 0))
                               ->createScan(nullptr, nullptr, false, nullptr);
    EXPECT_THROW(blendScanRowsOntoOpaque(destination.data(), 8, narrow.get(), 0, 2, 1, 1.0), CInvalidArgError);
    // The refused calls shared this scan, and it still stands before its first row: arguments are
    // checked before any row is consumed, so a caller may try again with the same scan.
    EXPECT_EQ(scan->getRowIndex(), -1);
}
