// Pixel formats, RGBA images and their plain scans.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "AllocationProbe.h"
#include "ImagingTestHelpers.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "imaging/ImageConversionError.h"
#include "imaging/RGBAImageScan.h"

using namespace peru;
using namespace peru::gui;
using namespace imaging_test;

namespace {

using Bytes = std::vector<uint8_t>;

// The arguments are bits per pixel, then bits and offset for red, green, blue and alpha in turn.
// Offsets count from the lowest bit of a little-endian pixel, so red at 0 is the first byte in
// memory.
const CRGBAPixelFormat& rgbaOrder() {
    static const CRGBAPixelFormat format(32, 8, 0, 8, 8, 8, 16, 8, 24);
    return format;
}
const CRGBAPixelFormat& bgraOrder() {
    static const CRGBAPixelFormat format(32, 8, 16, 8, 8, 8, 0, 8, 24);
    return format;
}
// The alpha offset stays 24 although alpha has no bits. Equality compares offsets too, so it has
// to match the standard layout exactly.
const CRGBAPixelFormat& bgrxOrder() {
    static const CRGBAPixelFormat format(32, 8, 16, 8, 8, 8, 0, 0, 24);
    return format;
}
const CRGBAPixelFormat& rgb24() {
    static const CRGBAPixelFormat format(24, 8, 0, 8, 8, 8, 16, 0, 0);
    return format;
}
// Red fills the top five bits: pure red is 0xF800, stored as the bytes 0x00, 0xF8.
const CRGBAPixelFormat& rgb565() {
    static const CRGBAPixelFormat format(16, 5, 11, 6, 5, 5, 0, 0, 0);
    return format;
}
const CRGBAPixelFormat& rgb5551() {
    static const CRGBAPixelFormat format(16, 5, 10, 5, 5, 5, 0, 1, 15);
    return format;
}
// All three colour channels lie on the same eight bits, so filling with a colour whose channels
// differ would mix them.
const CRGBAPixelFormat& grey8() {
    static const CRGBAPixelFormat format(8, 8, 0, 8, 0, 8, 0, 0, 0);
    return format;
}

// Returns a copy, so a snapshot taken here does not change with later writes to the image.
Bytes bytesOf(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

}  // namespace

TEST(PixelFormat, TextNamesTheLayout) {
    EXPECT_EQ(toStdString(CRGBAPixelFormat::createRGBAOrder()->toString()),
              "RGBA pixel format (bpp: 32, r: 8 bits at 0, g:8 bits at 8, b:8 bits at 16, a:8 bits at 24)");
    EXPECT_EQ(toStdString(rgb565().toString()),
              "RGBA pixel format (bpp: 16, r: 5 bits at 11, g:6 bits at 5, b:5 bits at 0, a:0 bits at 0)");
}

TEST(PixelFormat, StandardLayouts) {
    EXPECT_TRUE(CRGBAPixelFormat::createRGBAOrder()->equals(&rgbaOrder()));
    EXPECT_TRUE(CRGBAPixelFormat::createBGRAOrder()->equals(&bgraOrder()));
    EXPECT_TRUE(CRGBAPixelFormat::createBGRXOrder()->equals(&bgrxOrder()));
    EXPECT_TRUE(CRGBAPixelFormat::createRGB24()->equals(&rgb24()));
    // The cast picks the constructor that takes the interface; without it the ordinary copy
    // constructor would be tested instead.
    CRGBAPixelFormat copy(static_cast<const IRGBAPixelFormat&>(rgb565()));
    EXPECT_TRUE(copy.equals(&rgb565()));
    EXPECT_EQ(copy.getChannelBits(kGreen), 6);
    EXPECT_EQ(copy.getChannelOffset(kRed), 11);
}

TEST(PixelFormat, EqualityNeedsEveryValue) {
    const CRGBAPixelFormat base = bgraOrder();
    // Each entry differs from the base in exactly one value, so a comparison that leaves out one
    // of these fields fails on that line.
    const CRGBAPixelFormat others[] = {
        CRGBAPixelFormat(24, 8, 16, 8, 8, 8, 0, 8, 24),  // bits per pixel
        CRGBAPixelFormat(32, 7, 16, 8, 8, 8, 0, 8, 24),  // red bits
        CRGBAPixelFormat(32, 8, 16, 8, 9, 8, 0, 8, 24),  // green offset
        CRGBAPixelFormat(32, 8, 16, 8, 8, 8, 0, 0, 24),  // alpha bits
        CRGBAPixelFormat(32, 8, 16, 8, 8, 8, 0, 8, 0),   // alpha offset
    };
    EXPECT_TRUE(base.equals(&base));
    for (const CRGBAPixelFormat& other : others) EXPECT_FALSE(base.equals(&other)) << toStdString(other.toString());
    // A format of another kind and a null pointer are both simply unequal, not errors.
    CPlanarFormat planar;
    EXPECT_FALSE(base.equals(&planar));
    EXPECT_FALSE(base.equals(nullptr));
}

TEST(PixelFormat, LayoutsBeyondThirtyTwoBitsAreRefused) {
    // Only red is given; the other channels stay at 0 bits and offset 0, so a refusal comes from
    // the pixel size or from red.
    auto make = [](int bpp, int rb, int ro) { CRGBAPixelFormat(bpp, rb, ro, 0, 0, 0, 0, 0, 0); };
    EXPECT_THROW(make(33, 8, 0), CInvalidArgError);
    EXPECT_THROW(make(-1, 8, 0), CInvalidArgError);
    // 25 + 8 = 33 ends one bit past the pixel.
    EXPECT_THROW(make(32, 8, 25), CInvalidArgError);
    EXPECT_THROW(make(32, -1, 0), CInvalidArgError);
    // An offset of 32 is refused even for a channel without bits, while 32 bits at offset 0 just
    // fit.
    EXPECT_THROW(make(32, 0, 32), CInvalidArgError);
    EXPECT_NO_THROW(make(32, 32, 0));
    EXPECT_THROW(rgbaOrder().getChannelBits(4), CInvalidArgError);
    EXPECT_THROW(rgbaOrder().getChannelOffset(-1), CInvalidArgError);
}

TEST(RGBAImage, BufferLayout) {
    // Without a stride the rows are packed with no rounding up: 3 pixels * 3 bytes = 9, and two
    // rows make 18.
    P<CRGBAImage> packed = makeObject<CRGBAImage>(CSize{3, 2}, rgb24());
    EXPECT_EQ(packed->getStride(), 9);
    EXPECT_EQ(packed->getBufferSize(), 18);
    EXPECT_EQ(packed->getFirstRow(), packed->getBuffer());
    EXPECT_FALSE(packed->isOpaque());

    // A negative stride stores the rows bottom-up. Each takes 16 bytes, 12 of them pixels, and the
    // first row is the last in memory, at 3 * 16 = 48.
    P<CRGBAImage> bottomUp = makeObject<CRGBAImage>(CSize{3, 4}, bgraOrder(), -16);
    EXPECT_EQ(bottomUp->getBufferSize(), 64);
    EXPECT_EQ(bottomUp->getFirstRow(), bottomUp->getBuffer() + 48);

    // A zero side is allowed and has no buffer, so fill has nothing to write, and the image counts
    // as opaque because no pixel says otherwise.
    P<CRGBAImage> empty = makeObject<CRGBAImage>(CSize{0, 5}, bgraOrder());
    EXPECT_EQ(empty->getBuffer(), nullptr);
    EXPECT_EQ(empty->getBufferSize(), 0);
    empty->fill(0xFFFFFF, 1.0);
    EXPECT_TRUE(empty->updateOpaque());
}

TEST(RGBAImage, WrapsCallerMemory) {
    uint8_t memory[2 * 12] = {};
    {
        // The final false leaves the memory with the caller. It has to, as this array is on the
        // stack and is read after the image has gone.
        P<CRGBAImage> image = makeObject<CRGBAImage>(memory, CSize{2, 2}, bgraOrder(), 12, false);
        EXPECT_EQ(image->getBuffer(), memory);
        EXPECT_EQ(image->getBufferSize(), 24);
        image->fill(0x0000FF, 1.0);
    }
    // Rows sit 12 bytes apart; the padding after each row is not written.
    const Bytes expected = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0,
                            0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(memory, sizeof memory), expected);
}

TEST(RGBAImage, BadSizesAndStridesAllocateNothing) {
    struct Case {
        const char* what;
        CSize size;
        int32_t stride;
    };
    // Stride 0 means packed rows. 1000 pixels need 4000 bytes, so 3999 is short in either
    // direction; INT_MAX / 2 pixels overflow in one row, and 4000 * 1000000 only in the whole
    // buffer. INT_MIN is the stride that cannot be negated in an int.
    const Case cases[] = {
        {"negative width", {-1000, 1000}, 0},
        {"negative height", {1000, -1000}, 4000},
        {"stride one byte short", {1000, 1000}, 3999},
        {"bottom-up stride one byte short", {1000, 1000}, -3999},
        {"row beyond an int", {INT_MAX / 2, 1}, 0},
        {"buffer beyond an int", {1000, 1000000}, 0},
        {"stride of INT_MIN overflows nothing", {1, 2}, INT_MIN},
    };
    for (const Case& c : cases) {
        CAllocationProbe probe;
        EXPECT_THROW(CRGBAImage(c.size, bgraOrder(), c.stride), CInvalidArgError) << c.what;
        // Some allocation is expected, for the exception and its text; the bound only rules out a
        // pixel buffer made before the checks.
        EXPECT_LT(probe.largest(), 4096u) << c.what;
    }
    {
        // The probe sees the buffer of a good image.
        CAllocationProbe probe;
        // Without this the small readings above would prove nothing: 4000 * 1000 bytes must show
        // up in the probe.
        CRGBAImage good(CSize{1000, 1000}, bgraOrder(), 4000);
        EXPECT_GE(probe.largest(), 4000000u);
    }
    uint8_t memory[16];
    // Four pixels of 4 bytes need 16, twice the stride given; caller memory is held to the same
    // rule.
    EXPECT_THROW(CRGBAImage(memory, CSize{4, 1}, bgraOrder(), 8, false), CInvalidArgError);
    EXPECT_THROW(CRGBAImage(CSize{4, 1}, CRGBAPixelFormat()), CInvalidArgError);
}

TEST(RGBAImage, FillWritesOnePixelValueEverywhere) {
    struct Case {
        const char* what;
        CRGBAPixelFormat format;
        uint32_t colour;
        double opacity;
        Bytes pixel;
        bool opaque;
    };
    // Colours are written 0xBBGGRR, so 0x0000FF is red. Opacity is scaled to the alpha bits and
    // cut: 0.5 * 255 = 127.5 gives 127, and with a single alpha bit 0.5 gives 0, leaving green as
    // 0x03E0, or the bytes 0xE0, 0x03.
    const Case cases[] = {
        {"RGBA red", rgbaOrder(), 0x0000FF, 1.0, {0xFF, 0x00, 0x00, 0xFF}, true},
        {"RGBA red at half", rgbaOrder(), 0x0000FF, 0.5, {0xFF, 0x00, 0x00, 127}, false},
        {"BGRA red", bgraOrder(), 0x0000FF, 1.0, {0x00, 0x00, 0xFF, 0xFF}, true},
        {"BGRA mixed", bgraOrder(), 0x123456, 0.0, {0x12, 0x34, 0x56, 0x00}, false},
        {"BGRX leaves the fourth byte 0", bgrxOrder(), 0x0000FF, 1.0, {0x00, 0x00, 0xFF, 0x00}, true},
        {"RGB 24", rgb24(), 0x332211, 1.0, {0x11, 0x22, 0x33}, true},
        {"5-6-5 white", rgb565(), 0xFFFFFF, 1.0, {0xFF, 0xFF}, true},
        {"5-6-5 red", rgb565(), 0x0000FF, 1.0, {0x00, 0xF8}, true},
        {"5-5-5-1 green at half", rgb5551(), 0x00FF00, 0.5, {0xE0, 0x03}, false},
        {"opacity above 1 is held to 1", rgbaOrder(), 0x0000FF, 3.0, {0xFF, 0x00, 0x00, 0xFF}, true},
        {"negative opacity is held to 0", rgbaOrder(), 0x0000FF, -1.0, {0xFF, 0x00, 0x00, 0x00}, false},
        {"grey", grey8(), 0x000080, 1.0, {0x80}, true},
    };
    for (const Case& c : cases) {
        P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{3, 2}, c.format);
        image->fill(c.colour, c.opacity);
        Bytes expected;
        // Six pixels, 3 x 2, in one run: these rows have no padding.
        for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(bytesOf(image->getBuffer(), image->getBufferSize()), expected) << c.what;
        EXPECT_EQ(image->isOpaque(), c.opaque) << c.what;
    }
}

TEST(RGBAImage, SetAlphaTouchesOnlyAlphaBits) {
    // A 2 x 2 image inside a 3-pixel-wide, 3-row block of caller memory.
    Bytes memory(36);
    // Values 1 to 36 are all different and none is 0, so a zero written to a wrong place cannot go
    // unnoticed.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i + 1);
    const Bytes before = memory;
    P<CRGBAImage> image = makeObject<CRGBAImage>(memory.data(), CSize{2, 2}, bgraOrder(), 12, false);
    // Set by hand so that the next call has a flag to clear; otherwise isOpaque could be false
    // from the start.
    image->setOpaque(true);
    image->setAlpha(0.0);
    EXPECT_FALSE(image->isOpaque());
    for (size_t i = 0; i < memory.size(); ++i) {
        // The first two rows, the first two pixels of each, and the fourth byte of a pixel. Byte
        // 11 is an alpha byte too, but of the third pixel, outside the image, so it must stay 12.
        const bool alphaOfImage = i < 24 && i % 12 < 8 && i % 4 == 3;
        EXPECT_EQ(memory[i], alphaOfImage ? 0 : before[i]) << "byte " << i;
    }
    image->setAlpha(1.0);
    EXPECT_TRUE(image->isOpaque());
    EXPECT_EQ(memory[3], 255);

    // An alpha bit inside a 16-bit pixel leaves the colour bits around it.
    P<CRGBAImage> packed = imageOf(rgb5551(), 1, 1, {0xFF, 0x7F});
    packed->setAlpha(1.0);
    EXPECT_EQ(bytesOf(packed->getBuffer(), 2), (Bytes{0xFF, 0xFF}));
    packed->setAlpha(0.0);
    EXPECT_EQ(bytesOf(packed->getBuffer(), 2), (Bytes{0xFF, 0x7F}));
}

TEST(RGBAImage, UpdateOpaqueReadsTheAlphaBits) {
    // The fourth byte is 0, but the format gives it no alpha bits, so it does not count.
    P<CRGBAImage> noAlpha = imageOf(bgrxOrder(), 1, 1, {1, 2, 3, 0});
    EXPECT_TRUE(noAlpha->updateOpaque());

    P<CRGBAImage> image = imageOf(bgraOrder(), 2, 2, {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
    EXPECT_TRUE(image->updateOpaque());
    EXPECT_TRUE(image->isOpaque());
    // Byte 15 is the alpha of the last pixel. Even 254 is not opaque, and the scan has to reach
    // the end to see it. Writing to the buffer does not update the flag; updateOpaque does.
    image->getBuffer()[15] = 254;
    EXPECT_FALSE(image->updateOpaque());
    EXPECT_FALSE(image->isOpaque());

    // The pixels are 0x8000 and 0x7FFF: the second has every colour bit set but not the alpha bit,
    // so testing for a nonzero value would be wrong.
    P<CRGBAImage> sixteen = imageOf(rgb5551(), 2, 1, {0x00, 0x80, 0xFF, 0x7F});
    EXPECT_FALSE(sixteen->updateOpaque());
    sixteen->getBuffer()[3] = 0x80;
    EXPECT_TRUE(sixteen->updateOpaque());
}

TEST(RGBAImage, FlipHorizontalMirrorsWholePixels) {
    // One format each for pixels of 1, 2, 3 and 4 bytes.
    const CRGBAPixelFormat formats[] = {grey8(), rgb565(), rgb24(), bgraOrder()};
    for (const CRGBAPixelFormat& format : formats) {
        const int n = format.getBytesPerPixel();
        // An even width swaps every pixel; an odd one leaves the middle pixel in place.
        for (int width : {4, 3}) {
            // Pixel k of row r is filled with the byte 16 * r + k.
            Bytes bytes;
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < width; ++k) bytes.insert(bytes.end(), n, static_cast<uint8_t>(16 * r + k));
            P<CRGBAImage> image = imageOf(format, width, 2, bytes);
            image->flipHorizontal();
            Bytes expected;
            for (int r = 0; r < 2; ++r)
                for (int k = width - 1; k >= 0; --k) expected.insert(expected.end(), n, static_cast<uint8_t>(16 * r + k));
            EXPECT_EQ(bytesOf(image->getBuffer(), bytes.size()), expected) << n << " bytes, width " << width;
        }
    }
}

TEST(RGBAImage, FlipVerticalTurnsTheRowOrder) {
    P<CRGBAImage> image = imageOf(grey8(), 2, 3, {1, 1, 2, 2, 3, 3});
    uint8_t* first = image->getFirstRow();
    // No pixel moves: the stride changes sign, and the new value is returned. The first row
    // becomes the last in memory, 2 rows * 2 bytes further on, and a second flip restores both.
    EXPECT_EQ(image->flipVertical(), -2);
    EXPECT_EQ(image->getFirstRow(), first + 4);
    // A null format and a null rectangle stand for the image's own format and its whole area.
    P<IImageScan> scan = image->createScan(nullptr, nullptr, false, nullptr);
    Bytes order;
    while (scan->nextRow()) order.push_back(scan->getRowData(0)[0]);
    EXPECT_EQ(order, (Bytes{3, 2, 1}));
    EXPECT_EQ(image->flipVertical(), 2);
    EXPECT_EQ(image->getFirstRow(), first);
}

TEST(RGBAImage, AttachmentsLiveAsLongAsTheImage) {
    P<CObject> first = makeObject<CObject>();
    P<CObject> second = makeObject<CObject>();
    {
        P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{1, 1}, bgraOrder());
        image->setAttachment(first.get());
        image->setSecondAttachment(second.get());
        // One reference is held here and one by the image. Setting null, or the end of the image,
        // gives the image's reference back.
        EXPECT_EQ(first->getRefCount(), 2);
        EXPECT_EQ(image->getAttachment().get(), static_cast<IBase*>(first.get()));
        EXPECT_EQ(image->getSecondAttachment().get(), static_cast<IBase*>(second.get()));
        image->setSecondAttachment(nullptr);
        EXPECT_EQ(second->getRefCount(), 1);
    }
    EXPECT_EQ(first->getRefCount(), 1);
}

TEST(RGBAImageScan, WalksTheRowsOfItsRectangle) {
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{4, 4}, bgraOrder());
    // Left, top, width, height. The scan counts its rows from the rectangle's top, so its row 0 is
    // row 1 of the image, 16 + 4 bytes after the first pixel.
    const CRect rect(1, 1, 2, 2);
    P<IImageScan> scan = image->createScan(image->getPixelFormat().get(), &rect, false, nullptr);
    EXPECT_EQ(scan->getRect(), rect);
    // A scan starts before its first row: the row size, 2 * 4 bytes, is already known, but there
    // is no data until nextRow.
    EXPECT_EQ(scan->getRowIndex(), -1);
    EXPECT_EQ(scan->getRowData(0), nullptr);
    EXPECT_EQ(scan->getRowSize(0), 8);
    ASSERT_TRUE(scan->nextRow());
    EXPECT_EQ(scan->getRowData(0), image->getFirstRow() + 16 * 1 + 4 * 1);
    ASSERT_TRUE(scan->nextRow());
    EXPECT_EQ(scan->getRowData(0), image->getFirstRow() + 16 * 2 + 4 * 1);
    EXPECT_FALSE(scan->nextRow());
    // Running off the end leaves the index on the last row instead of moving past it.
    EXPECT_EQ(scan->getRowIndex(), 1);
    // This format has a single plane, so 0 is the only valid plane index.
    EXPECT_THROW(scan->getRowData(1), CInvalidArgError);
    EXPECT_THROW(scan->getRowSize(1), CInvalidArgError);
}

TEST(RGBAImageScan, SkipAndRewind) {
    P<CRGBAImage> image = imageOf(grey8(), 1, 3, {10, 20, 30});
    P<IImageScan> scan = image->createScan(nullptr, nullptr, false, nullptr);
    // The result is the number of rows really skipped. From before the first row, three steps end
    // on row 2, the last, whose data is then current.
    EXPECT_EQ(scan->skipRows(10), 3);
    EXPECT_EQ(scan->getRowIndex(), 2);
    EXPECT_EQ(scan->getRowData(0)[0], 30);
    EXPECT_EQ(scan->skipRows(1), 0);
    EXPECT_EQ(scan->rewind(), 3);
    EXPECT_EQ(scan->getRowIndex(), -1);
    ASSERT_TRUE(scan->nextRow());
    EXPECT_EQ(scan->getRowData(0)[0], 10);
    ASSERT_TRUE(scan->nextRow());
    // Rewinding in mid-scan also goes back to before the first row, so nextRow is needed again
    // before any data is read.
    scan->rewind();
    ASSERT_TRUE(scan->nextRow());
    EXPECT_EQ(scan->getRowData(0)[0], 10);
    // A negative count moves nothing; going back is done with rewind alone.
    EXPECT_EQ(scan->skipRows(-5), 0);
    EXPECT_EQ(scan->getRowIndex(), 0);
}

TEST(RGBAImageScan, RectanglesOutsideTheImageAreRefused) {
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{4, 4}, bgraOrder());
    // 3 + 2 = 5 runs past a side of 4. INT_MAX is there because adding the width to it overflows
    // an int, so a check by plain addition could let it through.
    const CRect bad[] = {{-1, 0, 2, 2}, {0, -1, 2, 2}, {3, 0, 2, 2}, {0, 3, 2, 2}, {0, 0, -1, 2},
                         {INT_MAX, 0, 2, 2}};
    for (const CRect& rect : bad) {
        EXPECT_THROW(image->createScan(nullptr, &rect, false, nullptr), CInvalidArgError)
            << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
    // An empty rectangle may sit right on the far corner, since 4 + 0 does not pass the side; its
    // scan simply has no rows.
    const CRect edge(4, 4, 0, 0);
    P<IImageScan> scan = image->createScan(nullptr, &edge, false, nullptr);
    EXPECT_FALSE(scan->nextRow());
}

TEST(RGBAImageScan, ScansInAnotherFormatConvert) {
    P<CRGBAImage> image = imageOf(bgraOrder(), 1, 1, {1, 2, 3, 4});
    // The image's own format needs no conversion and gives the plain scan; any other convertible
    // format gives a scan of a different class.
    P<IImageScan> own = image->createScan(&bgraOrder(), nullptr, false, nullptr);
    EXPECT_NE(tryCast<CRGBAImageScan>(own), nullptr);

    P<IImageScan> converted = image->createScan(&rgbaOrder(), nullptr, false, nullptr);
    EXPECT_EQ(tryCast<CRGBAImageScan>(converted), nullptr);
    EXPECT_TRUE(rgbaOrder().equals(converted->getPixelFormat().get()));
    ASSERT_TRUE(converted->nextRow());
    // The BGRA bytes 1, 2, 3, 4 mean blue 1, green 2, red 3, alpha 4, so RGBA order reads 3, 2, 1,
    // 4.
    EXPECT_EQ(rowBytes(*converted), (Bytes{3, 2, 1, 4}));

    CPlanarFormat planar;
    // When no conversion exists, the try variant answers null and the other one throws.
    EXPECT_EQ(image->tryCreateScan(&planar, nullptr, false, nullptr), nullptr);
    EXPECT_THROW(image->createScan(&planar, nullptr, false, nullptr), CImageConversionError);
}
