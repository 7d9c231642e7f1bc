// Text: drawing, measuring, metrics, face names and family enumeration.
#include <algorithm>
#include <new>

#include "Objects.h"
#include "Utf.h"

namespace gdi {
namespace detail {
namespace {

// Null stands both for a missing context and for a context without a font, so callers need a
// single test.
FontObject* fontOf(Context* context) {
    ContextObject* c = asContext(context);
    return c ? c->font : nullptr;
}

// Null text is accepted only with a count of 0.
bool validText(const char16_t* text, int count) { return count >= 0 && (count == 0 || text); }

// Width of the text in the font; the font's lock is held.
int32_t advanceOf(FontObject& font, const char16_t* text, int count) {
    int32_t width = 0;
    forEachCodePoint(text, count, [&](uint32_t c) { width += font.glyph(c).advance; });
    return width;
}

bool drawText(ContextObject& c, int32_t x, int32_t y, const Rect* opaque, const char16_t* text, int count) {
    FontObject* font = c.font;
    if (!font || !validText(text, count)) return false;
    // Held for the whole call, because measuring and drawing both use the font's shared glyph
    // store and may add to it.
    std::lock_guard<std::mutex> guard(font->lock());
    const TextMetrics& m = font->layout.metrics;
    const int32_t left = c.toDeviceX(x);
    // Under kAlignBaseline y is the baseline itself. Otherwise y is the top of the text: y 100
    // with an ascent of 12 puts the baseline at 112.
    const int32_t baseline = c.toDeviceY(y) + (c.alignment == kAlignBaseline ? 0 : m.ascent);
    // The width is needed before any glyph is drawn, since the background has to be filled first
    // and the glyphs blend onto it.
    const int32_t width = advanceOf(*font, text, count);
    // A given rectangle is filled whatever the background mode, and takes the place of the box
    // around the text.
    if (opaque)
        fillDeviceRect(c, normalised(c.toDeviceX(opaque->left), c.toDeviceY(opaque->top),
                                     c.toDeviceX(opaque->right), c.toDeviceY(opaque->bottom)),
                       c.backgroundColour);
    else if (c.backgroundMode == kOpaque)
        fillDeviceRect(c, Rect{left, baseline - m.ascent, left + width, baseline + m.descent}, c.backgroundColour);
    const Rect visible = c.visible();
    if (isEmpty(visible)) return true;
    int32_t pen = left;
    forEachCodePoint(text, count, [&](uint32_t code) {
        const Glyph& g = font->glyph(code);
        // g.top counts upwards, so baseline 112 and top 9 start the ink at row 103. The ink
        // pointer is fetched anew for each glyph because making the next one may move the store.
        // Glyphs without width, such as a space, only advance the pen.
        if (g.width > 0) blendGlyph(c, visible, pen + g.left, baseline - g.top, g, font->ink(g), c.textColour);
        pen += g.advance;
    });
    const FontLayout& l = font->layout;
    if (m.underlined)
        fillDeviceRect(c, Rect{left, baseline + l.underlineTop, left + width, baseline + l.underlineTop + l.underlineRows},
                       c.textColour);
    // Like the underline, this goes over the finished glyphs. A negative strikeTop places the bar
    // above the baseline.
    if (m.struckOut)
        fillDeviceRect(c, Rect{left, baseline + l.strikeTop, left + width, baseline + l.strikeTop + l.strikeRows},
                       c.textColour);
    return true;
}

std::u16string boundedName(const char16_t* name) {
    // Stops at the terminator or after kFaceNameCapacity - 1 characters, so a name that fills its
    // array without one still ends.
    size_t n = 0;
    while (n < size_t(kFaceNameCapacity - 1) && name[n]) ++n;
    return std::u16string(name, n);
}

}  // namespace
}  // namespace detail

using namespace detail;

Font* createFont(const FontDescription& description) { return makeFont(description, false); }

bool getObject(Font* font, FontDescription* description) {
    auto* f = static_cast<FontObject*>(font);
    if (!f || !description) return false;
    *description = f->description;
    return true;
}

bool textOut(Context* context, int32_t x, int32_t y, const char16_t* text, int count) {
    ContextObject* c = asContext(context);
    return c && drawText(*c, x, y, nullptr, text, count);
}

bool textOutOpaque(Context* context, int32_t x, int32_t y, const Rect& rect, const char16_t* text, int count) {
    ContextObject* c = asContext(context);
    return c && drawText(*c, x, y, &rect, text, count);
}

bool getTextExtent(Context* context, const char16_t* text, int count, Size* size) {
    FontObject* font = fontOf(context);
    if (!font || !size || !validText(text, count)) return false;
    // Measuring can create glyphs, so it needs the lock as well. Empty text has width 0 but the
    // font's full height.
    std::lock_guard<std::mutex> guard(font->lock());
    *size = Size{advanceOf(*font, text, count), font->layout.metrics.height};
    return true;
}

bool getCharABCWidths(Context* context, uint32_t first, uint32_t last, CharABC* widths) {
    FontObject* font = fontOf(context);
    if (!font || !widths || first > last || !font->isTrueType()) return false;
    std::lock_guard<std::mutex> guard(font->lock());
    // The caller provides last - first + 1 entries. The end test comes before the increment
    // because a last of 0xFFFFFFFF would otherwise wrap to 0 and never finish.
    for (uint32_t code = first;; ++code) {
        const Glyph& g = font->glyph(code);
        CharABC& abc = widths[code - first];
        if (g.width > 0) {
            abc.a = g.left;
            abc.b = uint32_t(g.width);
            // The three parts add up to the advance: advance 10, left 1 and width 7 leave 2. Ink
            // that reaches past the advance makes this negative.
            abc.c = g.advance - g.left - g.width;
        } else {
            abc = CharABC{0, 0, g.advance};
        }
        if (code == last) break;
    }
    return true;
}

bool getCharWidths(Context* context, uint32_t first, uint32_t last, int32_t* widths) {
    FontObject* font = fontOf(context);
    if (!font || !widths || first > last) return false;
    std::lock_guard<std::mutex> guard(font->lock());
    for (uint32_t code = first;; ++code) {
        widths[code - first] = font->glyph(code).advance;
        if (code == last) break;
    }
    return true;
}

bool getTextMetrics(Context* context, TextMetrics* metrics) {
    FontObject* font = fontOf(context);
    // The layout is const once the font is made, so it is read without the lock.
    if (!font || !metrics) return false;
    *metrics = font->layout.metrics;
    return true;
}

std::u16string getTextFace(Context* context) {
    FontObject* font = fontOf(context);
    return font ? font->faceName() : std::u16string();
}

bool enumerateFontFamilies(Context* context, const FontDescription& filter, const FamilyCallback& callback) {
    if (!context || !callback) return false;
    bool answer = true;
    for (const std::u16string& family : familiesNamed(boundedName(filter.faceName))) {
        FontDescription found;
        found.weight = kWeightNormal;
        // The character set repeats the filter's and the weight is fixed; neither is looked up for
        // the family.
        found.charSet = filter.charSet;
        const size_t n = std::min(family.size(), size_t(kFaceNameCapacity - 1));
        std::copy_n(family.data(), n, found.faceName);
        answer = callback(found);
        // The callback ends the enumeration by returning false, which is then the result. When no
        // family matches, the answer stays true.
        if (!answer) break;
    }
    return answer;
}

}  // namespace gdi
