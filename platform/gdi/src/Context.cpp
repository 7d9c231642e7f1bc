// Contexts: selection, colours, modes, the window origin and the rectangular clip.
#include <new>

#include "Objects.h"

namespace gdi {
namespace detail {

// The bitmap slot starts with the stock bitmap, and selectObject never stores null there;
// visible() and the destructor dereference it without a check.
ContextObject::ContextObject(bool screen)
    : screen(screen), bitmap(stockBitmap()), font(stockFont()), pen(stockPen()), brush(stockWhiteBrush()) {}

ContextObject::~ContextObject() {
    // Ownership is given up while the context still holds its reference, since releaseObject may
    // free the bitmap. A bitmap that lives on can then be selected into another context.
    if (bitmap->owner == this) bitmap->owner = nullptr;
    releaseObject(bitmap);
    releaseObject(font);
    releaseObject(pen);
    releaseObject(brush);
}

// Worked out afresh in device coordinates on each call, so the clip itself may reach beyond the
// bitmap: a clip from 10 to 200 across a bitmap 100 wide shows 10 to 100, and more once a wider
// bitmap is selected.
Rect ContextObject::visible() const {
    Rect surface{0, 0, bitmap->width(), bitmap->height()};
    return clipped ? intersect(surface, clip) : surface;
}

ContextObject* asContext(Context* context) { return static_cast<ContextObject*>(context); }

namespace {

template <class T>
T* swapSelection(T*& slot, T* object) {
    if (!object || object->isDeleted()) return nullptr;
    // Retained before the old object is released, so that selecting what is already in the slot
    // cannot free it in between.
    object->retain();
    T* previous = slot;
    slot = object;
    // The caller learns of the previous object by its handle; the context's reference
    // goes, the creator's stays.
    releaseObject(previous);
    return previous;
}

// With the window origin at (10, 20), the logical edges 15, 25, 30, 40 become the device edges 5,
// 5, 20, 20.
Rect toDevice(const ContextObject& c, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return normalised(c.toDeviceX(left), c.toDeviceY(top), c.toDeviceX(right), c.toDeviceY(bottom));
}

}  // namespace
}  // namespace detail

using namespace detail;

Context* createMemoryContext(Context*) { return new (std::nothrow) ContextObject(false); }

bool deleteContext(Context* context) {
    // The cast matters: Context's destructor is protected and not virtual, so only a ContextObject
    // can be deleted. A null pointer does no harm to delete and only changes the answer.
    delete asContext(context);
    return context != nullptr;
}

// Each call makes a context of its own, so each needs its own releaseContext, and settings made in
// one do not show in another.
Context* getScreenContext() { return new (std::nothrow) ContextObject(true); }

int releaseContext(Context* context) { return deleteContext(context) ? 1 : 0; }

int getPixelsPerInch(Context* context) { return context ? 96 : 0; }

Bitmap* selectObject(Context* context, Bitmap* bitmap) {
    ContextObject* c = asContext(context);
    auto* b = static_cast<BitmapObject*>(bitmap);
    if (!c || !b || c->screen) return nullptr;
    // This comes before the deleted check, so reselecting the current bitmap succeeds even when it
    // was deleted while selected.
    if (b == c->bitmap) return b;
    if (b->isDeleted() || (!b->isStock() && b->owner && b->owner != c)) return nullptr;
    // Cleared before the swap, which may free the previous bitmap.
    if (c->bitmap->owner == c) c->bitmap->owner = nullptr;
    if (!b->isStock()) b->owner = c;
    // Null and deleted bitmaps were turned away above, so the swap cannot refuse after the owner
    // has been changed.
    return swapSelection(c->bitmap, b);
}

Font* selectObject(Context* context, Font* font) {
    ContextObject* c = asContext(context);
    auto* f = static_cast<FontObject*>(font);
    if (!c || !f) return nullptr;
    return swapSelection(c->font, f);
}

Pen* selectObject(Context* context, Pen* pen) {
    ContextObject* c = asContext(context);
    auto* p = static_cast<PenObject*>(pen);
    if (!c || !p) return nullptr;
    return swapSelection(c->pen, p);
}

Brush* selectObject(Context* context, Brush* brush) {
    ContextObject* c = asContext(context);
    auto* b = static_cast<BrushObject*>(brush);
    if (!c || !b) return nullptr;
    return swapSelection(c->brush, b);
}

Font* getCurrentFont(Context* context) {
    ContextObject* c = asContext(context);
    return c ? c->font : nullptr;
}

Colour setTextColour(Context* context, Colour colour) {
    ContextObject* c = asContext(context);
    if (!c) return kInvalidColour;
    Colour previous = c->textColour;
    // Clearing the top byte keeps a colour stored here from ever equalling kInvalidColour, which
    // callers get for a null context.
    c->textColour = colour & 0xFFFFFF;
    return previous;
}

Colour getTextColour(Context* context) {
    ContextObject* c = asContext(context);
    return c ? c->textColour : kInvalidColour;
}

Colour setBackgroundColour(Context* context, Colour colour) {
    ContextObject* c = asContext(context);
    if (!c) return kInvalidColour;
    Colour previous = c->backgroundColour;
    c->backgroundColour = colour & 0xFFFFFF;
    return previous;
}

int setBackgroundMode(Context* context, int mode) {
    ContextObject* c = asContext(context);
    if (!c || (mode != kTransparent && mode != kOpaque)) return 0;
    int previous = c->backgroundMode;
    c->backgroundMode = mode;
    return previous;
}

uint32_t setTextAlignment(Context* context, uint32_t alignment) {
    ContextObject* c = asContext(context);
    // Zero is a valid alignment (kAlignTopLeft), so refusal needs a different value;
    // setBackgroundMode can answer 0 because its modes are 1 and 2.
    if (!c || (alignment != kAlignTopLeft && alignment != kAlignBaseline)) return 0xFFFFFFFFu;
    uint32_t previous = c->alignment;
    c->alignment = alignment;
    return previous;
}

bool offsetWindowOrigin(Context* context, int32_t dx, int32_t dy, Point* previous) {
    ContextObject* c = asContext(context);
    if (!c) return false;
    if (previous) *previous = c->origin;
    // Moving the origin by 5 to the right makes later drawing land 5 pixels further left. The clip
    // is kept in device coordinates and stays where it is.
    c->origin.x += dx;
    c->origin.y += dy;
    return true;
}

int getClipBox(Context* context, Rect* box) {
    ContextObject* c = asContext(context);
    if (!c || !box) return kRegionError;
    Rect v = c->visible();
    if (isEmpty(v)) {
        *box = Rect{};
        return kNullRegion;
    }
    *box = Rect{v.left + c->origin.x, v.top + c->origin.y, v.right + c->origin.x, v.bottom + c->origin.y};
    return kSimpleRegion;
}

int getClipRegion(Context* context, Region* region) {
    ContextObject* c = asContext(context);
    auto* r = static_cast<RegionObject*>(region);
    if (!c || !r) return -1;
    // An empty clip still answers 1, so a caller can tell it from no clip and restore either
    // through selectClipRegion.
    if (!c->clipped) return 0;
    r->rect = c->clip;
    return 1;
}

int getMetaRegion(Context* context, Region* region) { return 0; }

int selectClipRegion(Context* context, Region* region) {
    ContextObject* c = asContext(context);
    if (!c) return kRegionError;
    auto* r = static_cast<RegionObject*>(region);
    c->clipped = r != nullptr;
    c->clip = r ? r->rect : Rect{};
    // The kind is judged by what remains visible: a region that is not empty but lies wholly off
    // the bitmap gives kNullRegion.
    return isEmpty(c->visible()) ? kNullRegion : kSimpleRegion;
}

int intersectClipRect(Context* context, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    ContextObject* c = asContext(context);
    if (!c) return kRegionError;
    Rect rect = toDevice(*c, left, top, right, bottom);
    // The clip can only shrink here; widening it takes selectClipRegion. The rectangle is
    // converted with the origin of this moment, so later origin moves do not carry it along.
    c->clip = c->clipped ? intersect(c->clip, rect) : rect;
    c->clipped = true;
    return isEmpty(c->visible()) ? kNullRegion : kSimpleRegion;
}

}  // namespace gdi
