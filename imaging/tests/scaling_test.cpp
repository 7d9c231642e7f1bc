// Bilinear scaling of scans.
#include <gtest/gtest.h>

#include <vector>

#include "ImagingTestHelpers.h"
#include "base/object/Error.h"
#include "imaging/ImageConversionError.h"
#include "imaging/ScalingImageScan.h"

using namespace peru;
using namespace peru::gui;
using namespace imaging_test;

namespace {

using Bytes = std::vector<uint8_t>;


// With null passed for the format, the scan delivers rows in the image's own pixel format, which
// the same-size test depends on.
P<IImageScan> scanOf(const P<CRGBAImage>& image) { return image->createScan(nullptr, nullptr, false, nullptr); }

// Every row of a scan, top to bottom.
std::vector<Bytes> allRows(IImageScan& scan) {
    // Reading starts wherever the cursor stands, so pass a fresh or rewound scan. The scan is used
    // up afterwards.
    std::vector<Bytes> rows;
    while (scan.nextRow()) rows.push_back(rowBytes(scan));
    return rows;
}

// One BGRA pixel whose four bytes are all v.
Bytes grey(uint8_t v) { return Bytes(4, v); }

}  // namespace

// The first and last output pixels fall exactly on the first and last source pixels. Going from 4
// to 2 wide, pixel x samples position x * 3 / 1, so 0 and 3 give 10 and 40. The 20 and 30 between
// them are skipped, not averaged in.
TEST(ScalingImageScan, DownscalingSamplesTheEnds) {
    P<CRGBAImage> image = imageOf(kBGRA, 4, 1, {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40});
    // The P returned by scanOf is gone after this statement, so the test relies on the scaled scan
    // keeping its source alive itself.
    CScalingImageScan scaled(scanOf(image).get(), CSize{2, 1});
    EXPECT_EQ(scaled.getRect(), CRect(0, 0, 2, 1));
    EXPECT_EQ(allRows(scaled), (std::vector<Bytes>{{10, 10, 10, 10, 40, 40, 40, 40}}));
}

// Two source pixels spread over three put the middle one at position 0.5, halfway between its
// neighbours. The corners land on source pixels and must match exactly.
TEST(ScalingImageScan, UpscalingKeepsCornersAndAveragesBetween) {
    const uint8_t a = 0, b = 100, c = 200, d = 255;
    Bytes pixels;
    for (uint8_t v : {a, b, c, d}) {
        Bytes p = grey(v);
        pixels.insert(pixels.end(), p.begin(), p.end());
    }
    CScalingImageScan scaled(scanOf(imageOf(kBGRA, 2, 2, pixels)).get(), CSize{3, 3});
    std::vector<Bytes> rows = allRows(scaled);
    ASSERT_EQ(rows.size(), 3u);
    // One byte per pixel is enough, because grey() gives all four the same value.
    auto at = [&](int x, int y) { return rows[y][4 * x]; };
    EXPECT_EQ(at(0, 0), a);
    EXPECT_EQ(at(2, 0), b);
    EXPECT_EQ(at(0, 2), c);
    EXPECT_EQ(at(2, 2), d);
    // The centre mixes all four corners: 555 / 4 is 138 in integers. The tolerance of 1 allows for
    // fractions lost on the way.
    EXPECT_NEAR(at(1, 1), (a + b + c + d) / 4, 1);
    EXPECT_NEAR(at(1, 0), (a + b) / 2, 1);
    EXPECT_NEAR(at(0, 1), (a + c) / 2, 1);
}

// A single output column has no last pixel to line up with the source's right edge, so it stays at
// position 0. The 200s on the right would show up in the result if they were mixed in.
TEST(ScalingImageScan, WidthOneTakesTheFirstColumn) {
    // Columns: 0 on the left, 200 on the right; rows of 0 and 100 on the left.
    Bytes pixels;
    for (uint8_t v : {0, 200, 100, 200}) {
        Bytes p = grey(v);
        pixels.insert(pixels.end(), p.begin(), p.end());
    }
    CScalingImageScan scaled(scanOf(imageOf(kBGRA, 2, 2, pixels)).get(), CSize{1, 3});
    // Three rows over two source rows sit at 0, 0.5 and 1, hence 0, 50 and 100.
    EXPECT_EQ(allRows(scaled), (std::vector<Bytes>{grey(0), grey(50), grey(100)}));

    // A one-pixel-wide source spreads over the whole row.
    CScalingImageScan column(scanOf(imageOf(kBGRA, 1, 2, {0, 0, 0, 0, 200, 200, 200, 200})).get(), CSize{2, 3});
    std::vector<Bytes> rows = allRows(column);
    ASSERT_EQ(rows.size(), 3u);
    // Row 1 lies halfway between the two source rows, (0 + 200) / 2 = 100, and both output pixels
    // repeat the only column.
    EXPECT_EQ(rows[1], (Bytes{100, 100, 100, 100, 100, 100, 100, 100}));
}

// Output row y sits at source position y * 2 / 4, which gives 0, 0.5, 1, 1.5 and 2. Whole
// positions need one source row, the others need two.
TEST(ScalingImageScan, RowsOnASourceRowReadOnlyThatRow) {
    P<CRGBAImage> image = imageOf(kBGRA, 2, 3, Bytes(24, 7));
    P<CCountingScan> source = makeObject<CCountingScan>(scanOf(image).get());
    CScalingImageScan scaled(source.get(), CSize{3, 5});  // rows 0, 2, 4 fall on source rows
    ASSERT_TRUE(scaled.nextRow());
    scaled.getRowData(0);
    // Source row 1 would have no weight here, so the source must not have moved on to it.
    EXPECT_EQ(source->getRowIndex(), 0);
    ASSERT_TRUE(scaled.nextRow());
    scaled.getRowData(0);
    // Position 0.5 blends source rows 0 and 1, which leaves the source on row 1.
    EXPECT_EQ(source->getRowIndex(), 1);
    ASSERT_TRUE(scaled.nextRow());
    scaled.getRowData(0);
    EXPECT_EQ(source->getRowIndex(), 1);
    scaled.getRowData(0);  // computed once
    // Reading afresh for each output row would take 1 + 2 + 1 = 4 reads. A count of 3 means that a
    // source row already read was used again.
    EXPECT_EQ(source->rowReads, 3);
    // The scan may stand one past its last row; the source stays on its own last one.
    EXPECT_EQ(scaled.skipRows(10), 3);
    EXPECT_EQ(scaled.getRowData(0)[0], 7);
    EXPECT_EQ(source->maxRowRead, 2);
}

// With equal sizes nothing is interpolated, so the source format stays. Scaled, 5-6-5 would come
// out as RGB 24.
TEST(ScalingImageScan, SameSizePassesThrough) {
    P<CRGBAImage> image = imageOf(kRGB565, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    P<IImageScan> source = scanOf(image);
    CScalingImageScan scaled(source.get(), CSize{2, 2});
    EXPECT_TRUE(kRGB565.equals(scaled.getPixelFormat().get()));
    ASSERT_TRUE(scaled.nextRow());
    // This compares addresses, not contents: the row is the image's own memory, without a copy.
    EXPECT_EQ(scaled.getRowData(0), image->getFirstRow());
    EXPECT_EQ(scaled.getRowSize(0), 4);
    // The source's own limit applies here. From row 0 of 2 the cursor stops on row 1, while a scan
    // that really scales goes one past its end.
    EXPECT_EQ(scaled.skipRows(5), 1);
    EXPECT_EQ(source->getRowIndex(), 1);
}

TEST(ScalingImageScan, CursorOperations) {
    P<CRGBAImage> image = imageOf(kBGRA, 1, 2, {0, 0, 0, 0, 200, 200, 200, 200});
    CScalingImageScan scaled(scanOf(image).get(), CSize{1, 5});
    EXPECT_EQ(scaled.getRowIndex(), -1);
    ASSERT_TRUE(scaled.nextRow());
    ASSERT_TRUE(scaled.nextRow());
    // Taken before the cursor moves, to compare with the same row after rewind().
    const Bytes second = rowBytes(scaled);
    // From row 1 to 5, one past the last of five rows, is 4 steps.
    EXPECT_EQ(scaled.skipRows(10), 4);
    EXPECT_EQ(scaled.getRowIndex(), 5);
    EXPECT_FALSE(scaled.nextRow());
    // Negative counts do not move the cursor back; rewind() is the way to return.
    EXPECT_EQ(scaled.skipRows(-3), 0);
    EXPECT_EQ(scaled.rewind(), -1);
    ASSERT_TRUE(scaled.nextRow());
    EXPECT_EQ(rowBytes(scaled), grey(0));
    ASSERT_TRUE(scaled.nextRow());
    // Going back to the top must not leave rows from the end of the source in use, or this blend
    // of both source rows would differ.
    EXPECT_EQ(rowBytes(scaled), second);
    // Index 0 is the only one accepted for these formats.
    EXPECT_THROW(scaled.getRowData(1), CInvalidArgError);
    EXPECT_THROW(scaled.getRowSize(1), CInvalidArgError);
}

// Formats with whole-byte channels are kept. Packed and grey ones are widened first, to RGBA if
// they carry alpha and to RGB 24 if not.
TEST(ScalingImageScan, WorkingFormat) {
    struct Case {
        const char* what;
        const CRGBAPixelFormat& source;
        const CRGBAPixelFormat& working;
    };
    const Case cases[] = {
        {"BGRA is worked on as it is", kBGRA, kBGRA},
        {"RGB 24 as it is", kRGB24, kRGB24},
        {"5-6-5 becomes RGB 24", kRGB565, kRGB24},
        {"5-5-5-1 becomes RGBA", kRGB5551, kRGBA},
        {"8-bit grey becomes RGB 24", kGrey, kRGB24},
    };
    for (const Case& c : cases) {
        P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{2, 2}, c.source);
        image->fill(0xFFFFFF, 1.0);
        // The size must differ from 2x2, or the source would pass through in its own format.
        CScalingImageScan scaled(scanOf(image).get(), CSize{3, 1});
        EXPECT_TRUE(c.working.equals(scaled.getPixelFormat().get())) << c.what;
        EXPECT_EQ(scaled.getRowSize(0), 3 * c.working.getBytesPerPixel()) << c.what;
        ASSERT_TRUE(scaled.nextRow());
        const Bytes row = rowBytes(scaled);
        for (size_t i = 0; i < row.size(); ++i) {
            // White stays white; only a 5-5-5-1 alpha of 1 bit reads as 255.
            EXPECT_EQ(row[i], 255) << c.what << " byte " << i;
        }
    }
}

// Interpolating a rising ramp must never make a pixel darker than the one to its left, whether the
// row is stretched or shrunk.
TEST(ScalingImageScan, RampStaysOrdered) {
    Bytes ramp;
    for (int x = 0; x < 256; ++x) ramp.insert(ramp.end(), {uint8_t(x), uint8_t(x), uint8_t(x)});
    for (int width : {512, 700, 100, 3}) {
        CScalingImageScan scaled(scanOf(imageOf(kRGB24, 256, 1, ramp)).get(), CSize{width, 2});
        std::vector<Bytes> rows = allRows(scaled);
        ASSERT_EQ(rows.size(), 2u);
        // Both output rows come from the only source row, so they must be identical.
        EXPECT_EQ(rows[0], rows[1]);
        EXPECT_EQ(rows[0].front(), 0) << width;
        EXPECT_GE(rows[0].back(), 254) << width;  // truncation, no rounding
        // Equal neighbours are allowed, since upscaling repeats values. The step of 3 compares the
        // first byte of each pixel.
        for (int x = 1; x < width; ++x) EXPECT_LE(rows[0][3 * (x - 1)], rows[0][3 * x]) << width << " at " << x;
    }
}

// Negative sizes and a null source are refused by the constructor, while a size of zero is valid
// on either side.
TEST(ScalingImageScan, BadInput) {
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{2, 2}, kBGRA);
    EXPECT_THROW(CScalingImageScan(scanOf(image).get(), CSize{-1, 2}), CInvalidArgError);
    EXPECT_THROW(CScalingImageScan(scanOf(image).get(), CSize{2, -1}), CInvalidArgError);
    EXPECT_THROW(CScalingImageScan(nullptr, CSize{2, 2}), CInvalidArgError);

    // Changes only the reported format, so that the scan looks as if it were outside the RGBA
    // family.
    class CPlanarScan : public CCountingScan {
    public:
        using CCountingScan::CCountingScan;
        P<IPixelFormat> getPixelFormat() const override { return makeObject<CPlanarFormat>(); }
    };
    P<CPlanarScan> planar = makeObject<CPlanarScan>(scanOf(image).get());
    // The source is 2x2, so this asks for real scaling, which needs a working format that a planar
    // source cannot be converted to.
    EXPECT_THROW(CScalingImageScan(planar.get(), CSize{4, 4}), CImageConversionError);

    // Nothing to scale from: rows come out zero.
    P<CRGBAImage> empty = makeObject<CRGBAImage>(CSize{0, 0}, kBGRA);
    CScalingImageScan fromNothing(scanOf(empty).get(), CSize{2, 1});
    // The number of rows follows the requested size, so one row exists even though the source has
    // none.
    ASSERT_TRUE(fromNothing.nextRow());
    EXPECT_EQ(rowBytes(fromNothing), Bytes(8, 0));
    CScalingImageScan toNothing(scanOf(image).get(), CSize{0, 0});
    EXPECT_FALSE(toNothing.nextRow());
}
