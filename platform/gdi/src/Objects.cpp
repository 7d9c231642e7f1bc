// Handles: bitmaps, pens, brushes, regions, the stock set and object deletion.
#include <algorithm>
#include <climits>
#include <new>

#include "Objects.h"

namespace gdi {
namespace detail {

BitmapObject::BitmapObject(int32_t width, int32_t height, bool stock)
    : Counted(stock), m_width(width), m_height(height) {
    // Four bytes a pixel, zeroed by the trailing parentheses. When the allocation fails m_pixels
    // stays null, and createBitmap finds that out through bits().
    if (width > 0 && height > 0)
        m_pixels.reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height) * 4]());
}

BitmapObject* stockBitmap() {
    // The placeholder a fresh memory context holds: no pixels, so drawing does nothing.
    static BitmapObject* const object = new BitmapObject(0, 0, true);
    return object;
}

FontObject* stockFont() {
    // Initialised once even when several threads arrive together. A null from makeFont is kept
    // too, so later calls return null without trying again.
    static FontObject* const object = [] {
        FontDescription description;
        description.height = 16;
        description.weight = kWeightNormal;
        description.charSet = kDefaultCharSet;
        return makeFont(description, true);
    }();
    return object;
}

PenObject* stockPen() {
    static PenObject* const object = new PenObject(1, 0, true);
    return object;
}

BrushObject* stockWhiteBrush() {
    static BrushObject* const object = new BrushObject(false, 0xFFFFFF, true);
    return object;
}

BrushObject* stockNullBrush() {
    static BrushObject* const object = new BrushObject(true, 0, true);
    return object;
}

BrushObject* stockBlackBrush() {
    static BrushObject* const object = new BrushObject(false, 0, true);
    return object;
}

Rect intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Rectangles that do not meet give crossed edges: columns 0 to 10 and 20 to 30 give left 20
    // and right 10. Any such result becomes the default Rect.
    if (isEmpty(r)) return Rect{};
    return r;
}

Rect normalised(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Rect r{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    if (isEmpty(r)) return Rect{};
    return r;
}

}  // namespace detail

using namespace detail;

Bitmap* createBitmap(int32_t width, int32_t height, void** bits) {
    if (bits) *bits = nullptr;
    // The limit of 536870911 pixels keeps the byte size, at 4 bytes each, within int32_t. The
    // product is taken in 64 bits because 65536 by 65536 would overflow 32.
    if (width < 1 || height < 1 || int64_t(width) * height > INT32_MAX / 4) return nullptr;
    auto* bitmap = new (std::nothrow) BitmapObject(width, height, false);
    if (!bitmap) return nullptr;
    if (!bitmap->bits()) {
        delete bitmap;
        return nullptr;
    }
    if (bits) *bits = bitmap->bits();
    return bitmap;
}

bool getObject(Bitmap* bitmap, BitmapInfo* info) {
    auto* object = static_cast<BitmapObject*>(bitmap);
    if (!object || !info) return false;
    info->width = object->width();
    info->height = object->height();
    info->stride = object->stride();
    info->bits = object->bits();
    return true;
}

Pen* createSolidPen(int32_t width, Colour colour) {
    return new (std::nothrow) PenObject(width, colour & 0xFFFFFF, false);
}

Brush* createSolidBrush(Colour colour) {
    return new (std::nothrow) BrushObject(false, colour & 0xFFFFFF, false);
}

Brush* getStockBrush(StockBrush which) {
    return which == StockBrush::Null ? stockNullBrush() : stockBlackBrush();
}

Region* createRectRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return new (std::nothrow) RegionObject(normalised(left, top, right, bottom));
}

int combineRegionsAnd(Region* destination, Region* a, Region* b) {
    auto* d = static_cast<RegionObject*>(destination);
    auto* x = static_cast<RegionObject*>(a);
    auto* y = static_cast<RegionObject*>(b);
    if (!d || !x || !y) return kRegionError;
    // The result is complete before it is assigned, so destination may be the same region as a or
    // b.
    d->rect = intersect(x->rect, y->rect);
    return isEmpty(d->rect) ? kNullRegion : kSimpleRegion;
}

bool deleteObject(Object* object) {
    // Counted is a separate base of the concrete objects, so it takes a runtime cast to reach it.
    // A null handle stays null.
    auto* counted = dynamic_cast<Counted*>(object);
    if (!counted) return false;
    if (counted->isStock()) return true;
    // The creator's reference may be dropped only once. While a context still holds the object, a
    // second call stops here and leaves the count alone.
    if (!counted->markDeleted()) return false;
    // With one selection the count goes from 2 to 1 and the object lives on until that holder
    // releases it. Unselected, it goes from 1 to 0 and is freed now.
    if (counted->dropReference()) delete counted;
    return true;
}

}  // namespace gdi
