// Pixels, lines, rectangles, ellipses, glyph blending and the copies in and out.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Objects.h"

namespace gdi {
namespace detail {
namespace {

// The four bytes of a pixel in colour c, fourth byte 0.
struct PixelBytes {
    uint8_t b[4];
};

// Colour keeps red in its low byte, but memory order is blue, green, red: 0x0000FF becomes the
// bytes 0, 0, 255, 0.
inline PixelBytes pixelOf(Colour c) {
    return PixelBytes{{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0}};
}

// Rows lie top first without padding, so in a bitmap 10 wide the pixel (3, 2) starts at byte 2 *
// 40 + 12 = 92. Nothing is checked here; callers must pass a point inside the bitmap.
inline uint8_t* pixelAt(BitmapObject& bitmap, int32_t x, int32_t y) {
    return bitmap.bits() + size_t(y) * size_t(bitmap.stride()) + size_t(x) * 4;
}

void fillSpan(BitmapObject& bitmap, int32_t y, int32_t x0, int32_t x1, const PixelBytes& px) {
    uint8_t* p = pixelAt(bitmap, x0, y);
    for (int32_t x = x0; x < x1; ++x, p += 4) std::memcpy(p, px.b, 4);
}

// Span [x0, x1) of row y, cut to the visible rectangle.
void fillClippedSpan(ContextObject& c, const Rect& visible, int32_t y, int32_t x0, int32_t x1,
                     const PixelBytes& px) {
    if (y < visible.top || y >= visible.bottom) return;
    x0 = std::max(x0, visible.left);
    x1 = std::min(x1, visible.right);
    if (x0 < x1) fillSpan(*c.bitmap, y, x0, x1, px);
}

void plot(ContextObject& c, const Rect& visible, int32_t x, int32_t y, int32_t width, const PixelBytes& px) {
    if (width <= 1) {
        fillClippedSpan(c, visible, y, x, x + 1, px);
        return;
    }
    // The pen is a square around the point. Width 3 at x 10 covers columns 9 to 11; an even width
    // has its extra column on the right and its extra row below, so width 4 covers 9 to 12.
    int32_t x0 = x - (width - 1) / 2;
    int32_t y0 = y - (width - 1) / 2;
    for (int32_t row = y0; row < y0 + width; ++row) fillClippedSpan(c, visible, row, x0, x0 + width, px);
}

// Pixel columns of row y (pixel centres) inside the ellipse of centre (cx, cy) and radii
// (rx, ry); false when the row misses it.
bool ellipseSpan(double cx, double cy, double rx, double ry, int32_t y, int32_t& x0, int32_t& x1) {
    // The inner ellipse of a wide pen can shrink to nothing. This test also keeps a zero radius
    // out of the division below.
    if (rx <= 0 || ry <= 0) return false;
    double dy = (y + 0.5 - cy) / ry;
    // The row's centre is above or below the ellipse, and the square root would get a negative
    // number.
    if (dy * dy > 1.0) return false;
    double half = rx * std::sqrt(1.0 - dy * dy);
    // A column counts when its centre, x + 0.5, lies within half of cx. With cx 5 and half 3, x0
    // is ceil(1.5) = 2 and x1 is floor(7.5) + 1 = 8, so columns 2 to 7 are inside.
    x0 = int32_t(std::ceil(cx - half - 0.5));
    x1 = int32_t(std::floor(cx + half - 0.5)) + 1;
    return x0 < x1;
}

}  // namespace

void fillDeviceRect(ContextObject& c, const Rect& rect, Colour colour) {
    // Clipping once here lets every row go straight to fillSpan, which does none. Crossed edges
    // come out empty and draw nothing.
    Rect r = intersect(rect, c.visible());
    if (isEmpty(r)) return;
    PixelBytes px = pixelOf(colour);
    for (int32_t y = r.top; y < r.bottom; ++y) fillSpan(*c.bitmap, y, r.left, r.right, px);
}

void blendGlyph(ContextObject& c, const Rect& visible, int32_t x, int32_t y, const Glyph& glyph,
                const uint8_t* ink, Colour colour) {
    Rect area = intersect(Rect{x, y, x + glyph.width, y + glyph.rows}, visible);
    if (isEmpty(area)) return;
    const unsigned red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        // What clipping cuts from the glyph must be skipped in its ink too: with x at 10 and
        // area.left at 13, reading starts at the fourth byte of the row.
        const uint8_t* coverage = ink + size_t(row - y) * size_t(glyph.width) + size_t(area.left - x);
        uint8_t* p = pixelAt(*c.bitmap, area.left, row);
        for (int32_t col = area.left; col < area.right; ++col, ++coverage, p += 4) {
            const unsigned a = *coverage;
            if (a == 0) continue;
            const unsigned rest = 255 - a;
            // A mean weighted by coverage, where 127 rounds to the nearest value. Blue 255 at
            // coverage 128 over 0 gives (32640 + 127) / 255 = 128, and coverage 255 gives exactly
            // the text colour.
            p[0] = uint8_t((blue * a + p[0] * rest + 127) / 255);
            p[1] = uint8_t((green * a + p[1] * rest + 127) / 255);
            p[2] = uint8_t((red * a + p[2] * rest + 127) / 255);
            p[3] = 0;
        }
    }
}

}  // namespace detail

using namespace detail;

Colour setPixel(Context* context, int32_t x, int32_t y, Colour colour) {
    ContextObject* c = asContext(context);
    if (!c) return kInvalidColour;
    const int32_t dx = c->toDeviceX(x), dy = c->toDeviceY(y);
    const Rect v = c->visible();
    // pixelAt does no checking, so the point must be tested first. A clipped point returns the
    // same value as a missing context.
    if (dx < v.left || dx >= v.right || dy < v.top || dy >= v.bottom) return kInvalidColour;
    PixelBytes px = pixelOf(colour);
    std::memcpy(pixelAt(*c->bitmap, dx, dy), px.b, 4);
    return colour & 0xFFFFFF;
}

bool moveTo(Context* context, int32_t x, int32_t y, Point* previous) {
    ContextObject* c = asContext(context);
    if (!c) return false;
    if (previous) *previous = c->current;
    c->current = Point{x, y};
    return true;
}

bool lineTo(Context* context, int32_t x, int32_t y) {
    ContextObject* c = asContext(context);
    if (!c) return false;
    int32_t x0 = c->toDeviceX(c->current.x), y0 = c->toDeviceY(c->current.y);
    const int32_t x1 = c->toDeviceX(x), y1 = c->toDeviceY(y);
    // The position moves even when nothing is visible, so the next segment starts in the right
    // place. The old position has to be read before this.
    c->current = Point{x, y};
    const Rect v = c->visible();
    if (isEmpty(v)) return true;
    const PixelBytes px = pixelOf(c->pen->colour);
    const int32_t width = c->pen->width;
    // Bresenham; the end point is left out.
    const int32_t adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // From (0, 0) to (3, 1) the error starts at 2 and the loop plots (0, 0), (1, 0) and (2, 1). A
    // line to the current position plots nothing.
    int32_t error = adx - ady;
    while (x0 != x1 || y0 != y1) {
        plot(*c, v, x0, y0, width, px);
        const int32_t twice = 2 * error;
        if (twice > -ady) {
            error -= ady;
            x0 += sx;
        }
        // Both tests use the value of twice from before the x step. When both pass, the step is
        // diagonal.
        if (twice < adx) {
            error += adx;
            y0 += sy;
        }
    }
    return true;
}

bool fillRect(Context* context, const Rect& rect, Brush* brush) {
    ContextObject* c = asContext(context);
    auto* b = static_cast<BrushObject*>(brush);
    if (!c || !b) return false;
    // A hollow brush succeeds without touching a pixel.
    if (b->hollow) return true;
    fillDeviceRect(*c, Rect{c->toDeviceX(rect.left), c->toDeviceY(rect.top), c->toDeviceX(rect.right),
                            c->toDeviceY(rect.bottom)},
                   b->colour);
    return true;
}

bool frameRect(Context* context, const Rect& rect, Brush* brush) {
    ContextObject* c = asContext(context);
    auto* b = static_cast<BrushObject*>(brush);
    if (!c || !b) return false;
    if (b->hollow || isEmpty(rect)) return true;
    const Rect r{c->toDeviceX(rect.left), c->toDeviceY(rect.top), c->toDeviceX(rect.right),
                 c->toDeviceY(rect.bottom)};
    // The top and bottom bars take the corners and the side bars only the rows between them. In a
    // rectangle one row high, the first two coincide and the side bars are empty.
    fillDeviceRect(*c, Rect{r.left, r.top, r.right, r.top + 1}, b->colour);
    fillDeviceRect(*c, Rect{r.left, r.bottom - 1, r.right, r.bottom}, b->colour);
    fillDeviceRect(*c, Rect{r.left, r.top + 1, r.left + 1, r.bottom - 1}, b->colour);
    fillDeviceRect(*c, Rect{r.right - 1, r.top + 1, r.right, r.bottom - 1}, b->colour);
    return true;
}

bool ellipse(Context* context, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ContextObject* c = asContext(context);
    if (!c) return false;
    const Rect box = normalised(c->toDeviceX(left), c->toDeviceY(top), c->toDeviceX(right), c->toDeviceY(bottom));
    const Rect v = intersect(box, c->visible());
    if (isEmpty(v)) return true;
    // The pen's width lies inside the box; the brush fills what the pen leaves.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    // Radii and centre are kept as doubles because a box of odd size has its centre in the middle
    // of a pixel. A box 10 wide with a pen of 2 has an outer radius of 5 and an inner one of 3.
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    const double w = c->pen->width;
    const PixelBytes pen = pixelOf(c->pen->colour);
    const PixelBytes fill = pixelOf(c->brush->colour);
    const bool filled = !c->brush->hollow;
    for (int32_t y = v.top; y < v.bottom; ++y) {
        int32_t o0, o1, i0, i1;
        if (!ellipseSpan(cx, cy, rx, ry, y, o0, o1)) continue;
        // Where the row crosses the inner ellipse, the pen gets the parts from o0 to i0 and from
        // i1 to o1. Rows that miss it, near the top and bottom or under a very wide pen, are pen
        // all the way across.
        if (ellipseSpan(cx, cy, rx - w, ry - w, y, i0, i1)) {
            if (filled) fillClippedSpan(*c, v, y, i0, i1, fill);
            fillClippedSpan(*c, v, y, o0, i0, pen);
            fillClippedSpan(*c, v, y, i1, o1, pen);
        } else {
            fillClippedSpan(*c, v, y, o0, o1, pen);
        }
    }
    return true;
}

bool copyBlit(Context* destination, int32_t x, int32_t y, int32_t width, int32_t height, Context* source,
              int32_t sourceX, int32_t sourceY) {
    ContextObject* d = asContext(destination);
    ContextObject* s = asContext(source);
    if (!d || !s || width < 0 || height < 0) return false;
    // Destination area, then cut so that its source lies inside the source bitmap.
    const int32_t shiftX = s->toDeviceX(sourceX) - d->toDeviceX(x);
    // Adding the shifts to a destination position gives its source position. Source column 5 and
    // destination column 20 give shiftX -15, so column 22 is read from column 7.
    const int32_t shiftY = s->toDeviceY(sourceY) - d->toDeviceY(y);
    Rect area = intersect(Rect{d->toDeviceX(x), d->toDeviceY(y), d->toDeviceX(x) + width, d->toDeviceY(y) + height},
                          d->visible());
    // The source bitmap's bounds, moved into destination coordinates. Without this cut the copy
    // could read outside the source's pixels.
    area = intersect(area, Rect{-shiftX, -shiftY, s->bitmap->width() - shiftX, s->bitmap->height() - shiftY});
    if (isEmpty(area)) return true;
    const size_t bytes = size_t(area.right - area.left) * 4;
    // Overlapping areas of one bitmap: walk rows against the direction of the move.
    const bool upward = s->bitmap == d->bitmap && shiftY < 0;
    for (int32_t i = 0; i < area.bottom - area.top; ++i) {
        const int32_t row = upward ? area.bottom - 1 - i : area.top + i;
        // When shiftY is 0 both ranges can overlap within one row, which memmove allows and memcpy
        // does not.
        std::memmove(pixelAt(*d->bitmap, area.left, row), pixelAt(*s->bitmap, area.left + shiftX, row + shiftY),
                     bytes);
    }
    return true;
}

int uploadRows(Context* context, int32_t x, int32_t y, int32_t width, int32_t rows, const void* pixels) {
    ContextObject* c = asContext(context);
    if (!c || !pixels || width < 0 || rows < 0) return 0;
    const int32_t dx = c->toDeviceX(x), dy = c->toDeviceY(y);
    const Rect area = intersect(Rect{dx, dy, dx + width, dy + rows}, c->visible());
    if (!isEmpty(area)) {
        const auto* from = static_cast<const uint8_t*>(pixels);
        // The caller's rows are packed at the full width, top row first, so the stride comes from
        // width and not from the clipped area.
        const size_t stride = size_t(width) * 4;
        const size_t bytes = size_t(area.right - area.left) * 4;
        for (int32_t row = area.top; row < area.bottom; ++row)
            std::memcpy(pixelAt(*c->bitmap, area.left, row),
                        from + size_t(row - dy) * stride + size_t(area.left - dx) * 4, bytes);
    }
    // Rows lost to clipping still count as handled.
    return rows;
}

int readRowsBottomUp(Context* context, Bitmap* bitmap, int32_t firstScan, int32_t count, void* destination) {
    auto* b = static_cast<BitmapObject*>(bitmap);
    // The context is only tested for null; the pixels come from the bitmap alone.
    if (!context || !b || !destination || firstScan < 0 || count < 0) return 0;
    auto* to = static_cast<uint8_t*>(destination);
    int copied = 0;
    // Scan 0 is the bottom row: with height 10 and firstScan 2, copying starts at row 7 and moves
    // up. It stops at the top of the bitmap, so the result can be less than count, or 0 when
    // firstScan is past the end.
    for (int32_t scan = firstScan; scan < b->height() && copied < count; ++scan, ++copied)
        std::memcpy(to + size_t(copied) * size_t(b->stride()), pixelAt(*b, 0, b->height() - 1 - scan),
                    size_t(b->stride()));
    return copied;
}

}  // namespace gdi
