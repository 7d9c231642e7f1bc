// The objects behind the handles, their reference counts and the stock set.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi::detail {

// Shared by every object kind. The creator's reference is dropped by deleteObject, each
// selection into a context holds one more. Stock objects are never counted.
class Counted {
public:
    explicit Counted(bool stock = false) : m_stock(stock) {}
    virtual ~Counted() = default;

    bool isStock() const { return m_stock; }
    bool isDeleted() const { return m_deleted.load(std::memory_order_acquire); }
    void retain() {
        if (!m_stock) m_refs.fetch_add(1, std::memory_order_relaxed);
    }
    // True when this was the last reference (the caller then deletes the object).
    bool dropReference() {
        return !m_stock && m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
    }
    // The creator's reference, once.
    bool markDeleted() { return !m_deleted.exchange(true, std::memory_order_acq_rel); }

private:
    const bool m_stock;
    std::atomic<int> m_refs{1};
    std::atomic<bool> m_deleted{false};
};

template <class T>
void releaseObject(T* object) {
    if (object && object->dropReference()) delete object;
}

class ContextObject;

class BitmapObject final : public Bitmap, public Counted {
public:
    BitmapObject(int32_t width, int32_t height, bool stock);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    int32_t stride() const { return m_width * 4; }
    uint8_t* bits() { return m_pixels.get(); }

    // The one memory context that may hold it (stock bitmaps may be in many).
    ContextObject* owner = nullptr;

private:
    int32_t m_width;
    int32_t m_height;
    std::unique_ptr<uint8_t[]> m_pixels;
};

class PenObject final : public Pen, public Counted {
public:
    PenObject(int32_t width, Colour colour, bool stock) : Counted(stock), width(width < 1 ? 1 : width), colour(colour) {}
    const int32_t width;
    const Colour colour;
};

class BrushObject final : public Brush, public Counted {
public:
    BrushObject(bool hollow, Colour colour, bool stock) : Counted(stock), hollow(hollow), colour(colour) {}
    const bool hollow;
    const Colour colour;
};

class RegionObject final : public Region, public Counted {
public:
    explicit RegionObject(const Rect& rect) : rect(rect) {}
    Rect rect;  // normalised; empty rectangles are the empty region
};

// One rendered glyph: ink is coverage, 0 to 255, one byte a pixel, in the font's store.
struct Glyph {
    int32_t advance = 0;
    int32_t left = 0;  // from the pen position to the first ink column
    int32_t top = 0;   // from the baseline up to the first ink row
    int32_t width = 0;
    int32_t rows = 0;
    size_t offset = 0;
};

class FontFace;

// What a font's size makes of its face.
struct FontLayout {
    TextMetrics metrics;
    // Bars drawn with underlined and struck-out text, in rows below the baseline (a bar
    // above it has a negative top).
    int32_t underlineTop = 1;
    int32_t underlineRows = 1;
    int32_t strikeTop = -1;
    int32_t strikeRows = 1;
};

class FontObject final : public Font, public Counted {
public:
    FontObject(const FontDescription& description, std::unique_ptr<FontFace> face, const FontLayout& layout,
               bool stock);
    ~FontObject() override;

    const FontDescription description;  // as asked for
    const FontLayout layout;
    const std::u16string& faceName() const;
    bool isTrueType() const;

    // Glyphs are made on first use and kept. Hold the lock while asking for glyphs and
    // using them; ink pointers stay valid until the next glyph is made.
    std::mutex& lock() { return m_lock; }
    const Glyph& glyph(uint32_t codePoint);
    const uint8_t* ink(const Glyph& glyph) const { return m_ink.data() + glyph.offset; }

private:
    std::unique_ptr<FontFace> m_face;
    std::mutex m_lock;
    std::unordered_map<uint32_t, Glyph> m_glyphs;
    std::vector<uint8_t> m_ink;
};

// Null when the description cannot be served.
FontObject* makeFont(const FontDescription& description, bool stock);

// The families that a face name names (every installed family for an empty name).
std::vector<std::u16string> familiesNamed(const std::u16string& name);

// Stock objects, made on first use and kept for the life of the process.
BitmapObject* stockBitmap();
FontObject* stockFont();  // may be null on a system without fonts
PenObject* stockPen();
BrushObject* stockWhiteBrush();
BrushObject* stockNullBrush();
BrushObject* stockBlackBrush();

class ContextObject final : public Context {
public:
    explicit ContextObject(bool screen);
    ~ContextObject();

    const bool screen;
    BitmapObject* bitmap;
    FontObject* font;
    PenObject* pen;
    BrushObject* brush;
    Colour textColour = 0;
    Colour backgroundColour = 0xFFFFFF;
    int backgroundMode = kOpaque;
    uint32_t alignment = kAlignTopLeft;
    Point origin;   // the window origin
    Point current;  // the pen position, logical
    bool clipped = false;
    Rect clip;  // device coordinates, when clipped

    // The pixels that drawing may touch, in device coordinates.
    Rect visible() const;
    int32_t toDeviceX(int32_t x) const { return x - origin.x; }
    int32_t toDeviceY(int32_t y) const { return y - origin.y; }
};

ContextObject* asContext(Context* context);

// Rectangle helpers.
inline bool isEmpty(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }
Rect intersect(const Rect& a, const Rect& b);
Rect normalised(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Raster helpers shared by shapes and text; rectangles in device coordinates.
void fillDeviceRect(ContextObject& context, const Rect& rect, Colour colour);
void blendGlyph(ContextObject& context, const Rect& visible, int32_t x, int32_t y, const Glyph& glyph,
                const uint8_t* ink, Colour colour);

}  // namespace gdi::detail
