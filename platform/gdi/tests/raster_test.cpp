// Bitmaps, contexts, primitives, clipping and the copies in and out.
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"

using gdi_test::Surface;

namespace {

constexpr gdi::Colour kRed = gdi::rgb(255, 0, 0);
constexpr gdi::Colour kGreen = gdi::rgb(0, 255, 0);
constexpr gdi::Colour kBlue = gdi::rgb(0, 0, 255);

TEST(GdiBitmap, StartsZeroedAndRefusesBadSizes) {
    // A non-null start value shows that createBitmap really writes the pointer; the refused sizes
    // below must likewise reset it to null.
    void* bits = reinterpret_cast<void*>(1);
    gdi::Bitmap* bitmap = gdi::createBitmap(3, 2, &bits);
    ASSERT_NE(bitmap, nullptr);
    gdi::BitmapInfo info;
    ASSERT_TRUE(gdi::getObject(bitmap, &info));
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    // Three pixels of four bytes, with no padding; two such rows make the 24 bytes checked below.
    EXPECT_EQ(info.stride, 12);
    EXPECT_EQ(info.bits, bits);
    const auto* p = static_cast<const uint8_t*>(bits);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 24), std::vector<uint8_t>(24, 0));
    EXPECT_TRUE(gdi::deleteObject(bitmap));

    // Zero and negative sides are refused, and so is a size whose arithmetic overflows: 70000 *
    // 70000 is 4.9 billion pixels, more than 32 bits hold even before multiplying by four.
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {-1, 5}, {5, -1}, {70000, 70000}}) {
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(gdi::createBitmap(w, h, &none), nullptr) << w << " x " << h;
        EXPECT_EQ(none, nullptr);
    }
}

// With no bitmap selected by the caller the clip is empty. setPixel reports that as
// kInvalidColour, while fillRect still succeeds because painting nothing is not an error.
TEST(GdiContext, FreshMemoryContextDrawsNothing) {
    gdi::Context* dc = gdi::createMemoryContext(nullptr);
    ASSERT_NE(dc, nullptr);
    gdi::Rect box{1, 1, 1, 1};
    EXPECT_EQ(gdi::getClipBox(dc, &box), gdi::kNullRegion);
    EXPECT_EQ(gdi::setPixel(dc, 0, 0, kRed), gdi::kInvalidColour);
    EXPECT_TRUE(gdi::fillRect(dc, gdi::Rect{0, 0, 10, 10}, gdi::getStockBrush(gdi::StockBrush::Black)));
    EXPECT_NE(gdi::getCurrentFont(dc), nullptr);  // a default font, as GDI has
    EXPECT_EQ(gdi::getPixelsPerInch(dc), 96);
    EXPECT_TRUE(gdi::deleteContext(dc));
}

TEST(GdiContext, ScreenContextMeasuresButHoldsNoBitmap) {
    gdi::Context* screen = gdi::getScreenContext();
    ASSERT_NE(screen, nullptr);
    gdi::Bitmap* bitmap = gdi::createBitmap(2, 2, nullptr);
    // Null means the selection was refused, so the bitmap remains unselected and can be deleted
    // directly below.
    EXPECT_EQ(gdi::selectObject(screen, bitmap), nullptr);
    gdi::TextMetrics metrics;
    EXPECT_TRUE(gdi::getTextMetrics(screen, &metrics));
    EXPECT_GT(metrics.height, 0);
    EXPECT_EQ(gdi::getPixelsPerInch(screen), 96);
    gdi::deleteObject(bitmap);
    EXPECT_EQ(gdi::releaseContext(screen), 1);
}

TEST(GdiContext, BitmapLivesInOneContextAtATime) {
    Surface a(2, 2);
    gdi::Context* other = gdi::createMemoryContext(a.dc);
    // Refused while a.dc still holds the bitmap, even though other was created from that same
    // context.
    EXPECT_EQ(gdi::selectObject(other, a.bitmap), nullptr);
    // Given back by the first context, it can move.
    gdi::selectObject(a.dc, a.previous);
    // Whatever other held at first comes back here, and must be selected again to release
    // a.bitmap.
    gdi::Bitmap* before = gdi::selectObject(other, a.bitmap);
    EXPECT_NE(before, nullptr);
    gdi::selectObject(other, before);
    // Restores what the destructor of Surface relies on: bitmap selected in a.dc, and previous
    // holding the object it displaced.
    a.previous = gdi::selectObject(a.dc, a.bitmap);
    EXPECT_NE(a.previous, nullptr);
    gdi::deleteContext(other);
}

// Deleting a selected object succeeds at once, yet the context goes on drawing with it until
// something else is selected. The handle itself stops being selectable from the moment of
// deletion.
TEST(GdiContext, ObjectsDeletedWhileSelectedStayUsable) {
    Surface s(4, 1);
    gdi::Brush* brush = gdi::createSolidBrush(kGreen);
    gdi::Pen* pen = gdi::createSolidPen(1, kBlue);
    // The displaced brush is not kept, so the green one stays selected until the Surface is
    // destroyed.
    gdi::selectObject(s.dc, brush);
    gdi::Pen* oldPen = gdi::selectObject(s.dc, pen);
    EXPECT_TRUE(gdi::deleteObject(brush));
    EXPECT_TRUE(gdi::deleteObject(pen));
    EXPECT_EQ(gdi::selectObject(s.dc, brush), nullptr);  // deleted: no longer selectable
    EXPECT_TRUE(gdi::ellipse(s.dc, 0, 0, 4, 1));
    gdi::moveTo(s.dc, 0, 0, nullptr);
    // The end point is left out, so aiming one past the last column is what lights pixel 3.
    EXPECT_TRUE(gdi::lineTo(s.dc, 4, 0));
    EXPECT_EQ(s.colourAt(3, 0), kBlue);
    gdi::selectObject(s.dc, oldPen);  // the pen goes now
    // Stock objects survive deletion.
    gdi::Brush* black = gdi::getStockBrush(gdi::StockBrush::Black);
    EXPECT_TRUE(gdi::deleteObject(black));
    EXPECT_TRUE(gdi::fillRect(s.dc, gdi::Rect{0, 0, 4, 1}, black));
    // Colour 0 is black, and four matches mean that the whole 4 x 1 bitmap was painted with a
    // brush that had already been through deleteObject.
    EXPECT_EQ(s.countColour(0), 4);
}

TEST(GdiDraw, PrimitivesWriteColourWithFourthByteZero) {
    Surface s(6, 4);
    // A non-zero fourth byte everywhere beforehand means that a zero found there later was written
    // by the primitive.
    s.fill(0xAB);
    gdi::setPixel(s.dc, 0, 0, kRed);
    gdi::Brush* brush = gdi::createSolidBrush(kGreen);
    gdi::fillRect(s.dc, gdi::Rect{1, 1, 3, 3}, brush);
    gdi::deleteObject(brush);
    // Red sits in the third byte because pixels are stored blue first.
    EXPECT_EQ(s.bytes(0, 0), (std::array<uint8_t, 4>{0x00, 0x00, 0xFF, 0x00}));
    // The rectangle covers columns and rows 1 and 2, its right and bottom edges being exclusive,
    // so (2, 2) is the last painted pixel and (3, 3) the first spared.
    EXPECT_EQ(s.bytes(2, 2), (std::array<uint8_t, 4>{0x00, 0xFF, 0x00, 0x00}));
    EXPECT_EQ(s.bytes(3, 3), (std::array<uint8_t, 4>{0xAB, 0xAB, 0xAB, 0xAB}));  // untouched
}

TEST(GdiDraw, LineLeavesOutItsEndPoint) {
    struct Case {
        gdi::Point from, to;
        std::vector<gdi::Point> lit;
    };
    // Direction matters: from (3, 0) to (0, 0) lights 3, 2 and 1 but not 0. Equal start and end
    // points light nothing.
    const Case cases[] = {
        {{0, 0}, {3, 0}, {{0, 0}, {1, 0}, {2, 0}}},
        {{3, 0}, {0, 0}, {{3, 0}, {2, 0}, {1, 0}}},
        {{0, 0}, {0, 2}, {{0, 0}, {0, 1}}},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{1, 1}, {1, 1}, {}},
    };
    for (const Case& c : cases) {
        Surface s(5, 5);
        s.fill(0xFF);
        gdi::Pen* pen = gdi::createSolidPen(1, kRed);
        gdi::Pen* old = gdi::selectObject(s.dc, pen);
        gdi::moveTo(s.dc, c.from.x, c.from.y, nullptr);
        gdi::lineTo(s.dc, c.to.x, c.to.y);
        gdi::selectObject(s.dc, old);
        gdi::deleteObject(pen);
        // The count rules out stray pixels and the loop below rules out misplaced ones, so
        // together they demand exactly the listed set.
        EXPECT_EQ(s.countColour(kRed), int(c.lit.size())) << c.to.x << "," << c.to.y;
        for (const gdi::Point& p : c.lit) EXPECT_EQ(s.colourAt(p.x, p.y), kRed) << p.x << "," << p.y;
    }
}

TEST(GdiDraw, CurrentPositionFollowsLines) {
    Surface s(4, 4);
    s.fill(0xFF);
    gdi::Point previous{-1, -1};
    // previous receives the position in force before the move, whose x is 0 in a new context.
    gdi::moveTo(s.dc, 0, 0, &previous);
    EXPECT_EQ(previous.x, 0);
    gdi::lineTo(s.dc, 3, 0);
    gdi::lineTo(s.dc, 3, 3);  // starts at (3, 0)
    EXPECT_EQ(s.colourAt(3, 0), 0u);
    EXPECT_EQ(s.colourAt(3, 2), 0u);
    // White still, because (3, 3) is the end of the second line; it nevertheless becomes the
    // current position, as the next moveTo reports.
    EXPECT_NE(s.colourAt(3, 3), 0u);
    gdi::moveTo(s.dc, 1, 1, &previous);
    EXPECT_EQ(previous.x, 3);
    EXPECT_EQ(previous.y, 3);
}

TEST(GdiDraw, WindowOriginShiftsLogicalPoints) {
    Surface s(16, 8);
    gdi::Point previous{-1, -1};
    // Device coordinates are logical minus origin, so logical (0, 0) lands on 0 - (-10) = 10 and 0
    // - (-5) = 5.
    ASSERT_TRUE(gdi::offsetWindowOrigin(s.dc, -10, -5, &previous));
    EXPECT_EQ(previous.x, 0);
    EXPECT_EQ(previous.y, 0);
    gdi::setPixel(s.dc, 0, 0, kRed);
    EXPECT_EQ(s.colourAt(10, 5), kRed);
    EXPECT_EQ(s.countColour(kRed), 1);
    gdi::Rect box;
    ASSERT_EQ(gdi::getClipBox(s.dc, &box), gdi::kSimpleRegion);
    // The clip box comes back in logical coordinates: the 16 x 8 bitmap shifted by the origin runs
    // from -10 to 6 and from -5 to 3.
    EXPECT_EQ(box.left, -10);
    EXPECT_EQ(box.top, -5);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 3);
}

TEST(GdiDraw, FrameAndFillRectangles) {
    Surface s(5, 4);
    s.fill(0xFF);
    gdi::Brush* black = gdi::getStockBrush(gdi::StockBrush::Black);
    gdi::frameRect(s.dc, gdi::Rect{0, 0, 4, 3}, black);
    // A one-pixel frame of 4 x 3: four pixels on top, four at the bottom and two on the single row
    // between.
    EXPECT_EQ(s.countColour(0), 4 + 4 + 2);
    EXPECT_NE(s.colourAt(1, 1), 0u);  // inside stays
    EXPECT_NE(s.colourAt(4, 0), 0u);  // right edge is exclusive
    // The null brush paints nothing.
    gdi::fillRect(s.dc, gdi::Rect{0, 0, 5, 4}, gdi::getStockBrush(gdi::StockBrush::Null));
    EXPECT_EQ(s.countColour(0), 10);
    gdi::fillRect(s.dc, gdi::Rect{4, 4, 0, 0}, black);  // inverted edges: nothing
    EXPECT_EQ(s.countColour(0), 10);
}

TEST(GdiDraw, EllipseStaysInItsBoxAndIsSymmetric) {
    Surface s(12, 10);
    s.fill(0xFF);
    gdi::Pen* pen = gdi::createSolidPen(1, kRed);
    gdi::Brush* brush = gdi::createSolidBrush(kBlue);
    gdi::Pen* oldPen = gdi::selectObject(s.dc, pen);
    gdi::Brush* oldBrush = gdi::selectObject(s.dc, brush);
    gdi::ellipse(s.dc, 1, 1, 11, 9);
    // Pen and brush leave the context before they are deleted, so deletion does not have to wait
    // for the Surface to go.
    gdi::selectObject(s.dc, oldPen);
    gdi::selectObject(s.dc, oldBrush);
    gdi::deleteObject(pen);
    gdi::deleteObject(brush);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inBox = x >= 1 && x < 11 && y >= 1 && y < 9;
            if (!inBox) {
                EXPECT_EQ(s.colourAt(x, y), gdi::rgb(255, 255, 255)) << x << "," << y;
            }
            // The box spans columns 1 to 10 and rows 1 to 8, so mirrored columns add up to 11 and
            // mirrored rows to 9.
            EXPECT_EQ(s.colourAt(x, y), s.colourAt(11 - x, y)) << x << "," << y;
            EXPECT_EQ(s.colourAt(x, y), s.colourAt(x, 9 - y)) << x << "," << y;
        }
    // The outline touches every side of the box; the brush fills the middle.
    EXPECT_EQ(s.colourAt(1, 4), kRed);
    EXPECT_EQ(s.colourAt(6, 1), kRed);
    EXPECT_EQ(s.colourAt(6, 4), kBlue);
    // The curve does not reach the corner of its box, so the background shows there.
    EXPECT_EQ(s.colourAt(1, 1), gdi::rgb(255, 255, 255));
}

// The stroke grows inwards from the box: at mid-height a pen of width 3 covers columns 0 to 2, and
// column 3 is already clear. The null brush leaves the interior as it was.
TEST(GdiDraw, WidePenOutlineWithNullBrushLeavesTheMiddle) {
    Surface s(20, 20);
    s.fill(0xFF);
    gdi::Pen* pen = gdi::createSolidPen(3, kRed);
    gdi::Pen* oldPen = gdi::selectObject(s.dc, pen);
    gdi::Brush* oldBrush = gdi::selectObject(s.dc, gdi::getStockBrush(gdi::StockBrush::Null));
    gdi::ellipse(s.dc, 0, 0, 20, 20);
    gdi::selectObject(s.dc, oldPen);
    gdi::selectObject(s.dc, oldBrush);
    gdi::deleteObject(pen);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.colourAt(x, 10), kRed) << x;
    EXPECT_NE(s.colourAt(3, 10), kRed);
    EXPECT_NE(s.colourAt(10, 10), kRed);
}

TEST(GdiClip, RectanglesIntersectAndRegionsReplace) {
    Surface s(8, 8);
    // Serves as a receiver for the region queries; its initial rectangle does not matter.
    gdi::Region* region = gdi::createRectRegion(0, 0, 1, 1);
    // 0 says that no clip has been set, in contrast to the 1 returned further down once there is
    // one.
    EXPECT_EQ(gdi::getClipRegion(s.dc, region), 0);
    EXPECT_EQ(gdi::getMetaRegion(s.dc, region), 0);

    gdi::offsetWindowOrigin(s.dc, -2, -2, nullptr);  // logical (0, 0) is device (2, 2)
    EXPECT_EQ(gdi::intersectClipRect(s.dc, 0, 0, 4, 4), gdi::kSimpleRegion);
    // Narrows the first rectangle instead of replacing it: logical 0..4 and 1..10 leave 1..4 on
    // both axes, which is 3..6 in device coordinates.
    EXPECT_EQ(gdi::intersectClipRect(s.dc, 1, 1, 10, 10), gdi::kSimpleRegion);
    ASSERT_EQ(gdi::getClipRegion(s.dc, region), 1);
    gdi::Rect box;
    EXPECT_EQ(gdi::getClipBox(s.dc, &box), gdi::kSimpleRegion);
    EXPECT_EQ((std::array<int32_t, 4>{box.left, box.top, box.right, box.bottom}),
              (std::array<int32_t, 4>{1, 1, 4, 4}));
    s.fill(0xFF);
    gdi::fillRect(s.dc, gdi::Rect{-5, -5, 20, 20}, gdi::getStockBrush(gdi::StockBrush::Black));
    // The oversized fill is cut to device columns and rows 3 to 5, that is 3 * 3 pixels.
    EXPECT_EQ(s.countColour(0), 9);
    EXPECT_EQ(s.colourAt(3, 3), 0u);
    EXPECT_EQ(s.colourAt(5, 5), 0u);
    EXPECT_NE(s.colourAt(6, 6), 0u);
    // Logical (0, 0) is device (2, 2), just outside the clip, so nothing is written.
    EXPECT_EQ(gdi::setPixel(s.dc, 0, 0, kRed), gdi::kInvalidColour);

    // The region read back (device coordinates) selects the same clip again; a disjoint
    // one leaves nothing; none lifts the clip.
    gdi::Region* other = gdi::createRectRegion(7, 7, 20, 20);
    gdi::Region* both = gdi::createRectRegion(0, 0, 0, 0);
    // region ends at device 6 and other begins at 7, so they share nothing.
    EXPECT_EQ(gdi::combineRegionsAnd(both, region, other), gdi::kNullRegion);
    EXPECT_EQ(gdi::selectClipRegion(s.dc, both), gdi::kNullRegion);
    EXPECT_EQ(gdi::getClipBox(s.dc, &box), gdi::kNullRegion);
    // Replaces the empty clip; intersecting with it would leave the box empty.
    EXPECT_EQ(gdi::selectClipRegion(s.dc, region), gdi::kSimpleRegion);
    EXPECT_EQ(gdi::getClipBox(s.dc, &box), gdi::kSimpleRegion);
    // Device 3 is logical 1 again, so the origin was not applied a second time to the region.
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(gdi::selectClipRegion(s.dc, nullptr), gdi::kSimpleRegion);
    EXPECT_EQ(gdi::getClipRegion(s.dc, region), 0);
    EXPECT_EQ(gdi::getClipBox(s.dc, &box), gdi::kSimpleRegion);
    // With the clip lifted the whole bitmap counts, and its device right edge 8 is logical 6.
    EXPECT_EQ(box.right, 6);
    for (gdi::Region* r : {region, other, both}) gdi::deleteObject(r);
}

TEST(GdiCopy, BlitCopiesAllFourBytesWithinClipAndSource) {
    Surface source(4, 4);
    Surface target(4, 4);
    // Every byte gets its own value, so a match shows exactly which source byte arrived, the
    // fourth included.
    for (int i = 0; i < 64; ++i) source.bits[i] = uint8_t(i);
    target.fill(0xEE);
    // Leaves columns 0 to 2 of the target open, so column 3 is refused although the source could
    // supply it.
    gdi::intersectClipRect(target.dc, 0, 0, 3, 4);
    // Asks for more than the source has: only (2..3, 2..3) of it exists.
    ASSERT_TRUE(gdi::copyBlit(target.dc, 1, 0, 4, 4, source.dc, 2, 2));
    EXPECT_EQ(target.bytes(1, 0), source.bytes(2, 2));
    // The blit maps source (2, 2) to target (1, 0), so source (3, 3) lands one further on both
    // axes.
    EXPECT_EQ(target.bytes(2, 1), source.bytes(3, 3));
    EXPECT_EQ(target.bytes(3, 0), (std::array<uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));  // clipped
    EXPECT_EQ(target.bytes(1, 2), (std::array<uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));  // beyond the source
    EXPECT_EQ(target.bytes(0, 0), (std::array<uint8_t, 4>{0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_FALSE(gdi::copyBlit(target.dc, 0, 0, -1, 1, source.dc, 0, 0));
}

TEST(GdiCopy, BlitWithinOneBitmapHandlesOverlap) {
    Surface s(1, 4);
    for (int y = 0; y < 4; ++y) s.pixel(0, y)[0] = uint8_t(y + 1);
    // A plain top-down loop would overwrite row 1 before reading it and give 1, 1, 1, 1.
    gdi::copyBlit(s.dc, 0, 1, 1, 3, s.dc, 0, 0);  // down by one
    EXPECT_EQ((std::array<int, 4>{s.pixel(0, 0)[0], s.pixel(0, 1)[0], s.pixel(0, 2)[0], s.pixel(0, 3)[0]}),
              (std::array<int, 4>{1, 1, 2, 3}));
    // The opposite hazard: a bottom-up loop would spread the last 3 over every row.
    gdi::copyBlit(s.dc, 0, 0, 1, 3, s.dc, 0, 1);  // back up
    EXPECT_EQ((std::array<int, 4>{s.pixel(0, 0)[0], s.pixel(0, 1)[0], s.pixel(0, 2)[0], s.pixel(0, 3)[0]}),
              (std::array<int, 4>{1, 2, 3, 3}));
}

TEST(GdiCopy, RowsGoInTopDownAndComeOutBottomUp) {
    Surface s(2, 3);
    const uint8_t rows[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    // Logical row 0 becomes device row 1, leaving device row 0 untouched by the upload.
    gdi::offsetWindowOrigin(s.dc, 0, -1, nullptr);
    EXPECT_EQ(gdi::uploadRows(s.dc, 0, 0, 2, 2, rows), 2);  // device rows 1 and 2
    EXPECT_EQ(s.bytes(0, 1), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(s.bytes(1, 2), (std::array<uint8_t, 4>{13, 14, 15, 16}));
    EXPECT_EQ(s.bytes(0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    // Scan 0 is the bottom row.
    uint8_t out[3][8];
    // The filler exposes output rows that the call should not have written.
    std::memset(out, 0x55, sizeof out);
    // Scan 0 is device row 2, which holds rows[1], and scan 1 is device row 1, which holds
    // rows[0]. The window origin plays no part in reading.
    EXPECT_EQ(gdi::readRowsBottomUp(s.dc, s.bitmap, 0, 2, out), 2);
    EXPECT_EQ(std::vector<uint8_t>(out[0], out[0] + 8), std::vector<uint8_t>(rows[1], rows[1] + 8));
    EXPECT_EQ(std::vector<uint8_t>(out[1], out[1] + 8), std::vector<uint8_t>(rows[0], rows[0] + 8));
    EXPECT_EQ(out[2][0], 0x55);
    // Past the top: only what exists.
    EXPECT_EQ(gdi::readRowsBottomUp(s.dc, s.bitmap, 2, 5, out), 1);
    // The bitmap has scans 0 to 2: starting at 2 leaves one to read, and starting at 3 leaves
    // none.
    EXPECT_EQ(gdi::readRowsBottomUp(s.dc, s.bitmap, 3, 1, out), 0);
}

}  // namespace
