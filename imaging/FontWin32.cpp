/*
 * Builds fonts through the gdi layer and wraps their handles in objects that remember their
 * metrics. The factory and createDerivedFont both fill a description, create a handle from it and
 * pass that to adopt, which constructs the owning CFont. The constructor selects the handle into a
 * context once and stores what the drawing reports, so the getters later answer without a context.
 * A handle therefore has one owner at a time: adopt until construction succeeds, the font
 * afterwards.
 */
#include "imaging/FontWin32.h"

#include <algorithm>
#include <string>

#include "base/object/Error.h"
#include "base/object/Localize.h"

namespace peru::gui::win32 {

namespace {

// The screen's context for as long as it is needed, or the caller's.
class CMeasuringContext {
public:
    // Only a context taken here is released in the destructor; one passed in stays the caller's.
    explicit CMeasuringContext(gdi::Context* given)
        : m_pDC(given ? given : gdi::getScreenContext()), m_bTaken(!given) {}
    ~CMeasuringContext() {
        if (m_bTaken && m_pDC) gdi::releaseContext(m_pDC);
    }
    // A copy would release the same screen context a second time.
    CMeasuringContext(const CMeasuringContext&) = delete;
    CMeasuringContext& operator=(const CMeasuringContext&) = delete;
    gdi::Context* get() const { return m_pDC; }

private:
    gdi::Context* m_pDC;
    bool m_bTaken;
};

uint8_t qualityByte(int32_t quality) {
    if (quality == kFontQualityAntialiased) return gdi::kQualityAntialiased;
    if (quality == kFontQualityNotAntialiased) return gdi::kQualityNotAntialiased;
    return gdi::kQualityDefault;
}

// Sets all four attributes, clearing those not in style, because createDerivedFont passes a
// description already filled from another font. Weight becomes bold or normal, so an in-between
// weight is not carried over.
void applyStyle(gdi::FontDescription& description, int32_t style) {
    description.weight = (style & kFontStyleBold) ? gdi::kWeightBold : gdi::kWeightNormal;
    description.italic = (style & kFontStyleItalic) ? 1 : 0;
    description.underline = (style & kFontStyleUnderline) ? 1 : 0;
    description.strikeOut = (style & kFontStyleStrikeOut) ? 1 : 0;
}

// The first 31 units of the name, never half a surrogate pair.
void copyFaceName(const String& name, char16_t (&faceName)[gdi::kFaceNameCapacity]) {
    const std::u16string text = toU16String(name);
    size_t n = std::min(text.size(), size_t(gdi::kFaceNameCapacity - 1));
    // Cutting right after a high surrogate would leave half a character: if text[30] is one in a
    // 40-unit name, 30 units are copied instead of 31.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
    // Clearing the whole array first also terminates the name, since at most capacity - 1 units
    // follow.
    std::fill(std::begin(faceName), std::end(faceName), u'\0');
    std::copy_n(text.data(), n, faceName);
}

String textOrEmpty(const String& text) { return text->isNull() ? String("") : text; }

}  // namespace

CFont::CFont(gdi::Font* handle, gdi::Context* dc, bool owns) : m_hFont(handle), m_bOwnsHandle(owns) {
    gdi::FontDescription description;
    CMeasuringContext context(dc);
    // previous stays null when either the description cannot be read or the selection fails, and
    // both end in the same error. The destructor does not run then, so the handle is left to the
    // caller, as adopt expects.
    gdi::Font* previous = gdi::getObject(handle, &description) ? gdi::selectObject(context.get(), handle) : nullptr;
    if (!previous) throw CInvalidArgError(String("handle"), String("CFont"), nullptr, &typeid(CFont));
    gdi::TextMetrics metrics;
    gdi::getTextMetrics(context.get(), &metrics);
    const std::u16string face = gdi::getTextFace(context.get());
    // The former font goes back before the context is released or returns to its owner; metrics
    // and face must be read before this.
    gdi::selectObject(context.get(), previous);

    m_sName = String(face.c_str(), int32_t(face.size()));
    // A weight of 700 counts as bold, 600 does not.
    if (metrics.weight > 699) m_nStyle |= kFontStyleBold;
    if (metrics.underlined) m_nStyle |= kFontStyleUnderline;
    if (metrics.italic) m_nStyle |= kFontStyleItalic;
    if (metrics.struckOut) m_nStyle |= kFontStyleStrikeOut;
    // Quality is taken from the handle's description, unlike the style and sizes, which come from
    // the measured metrics.
    if (description.quality == gdi::kQualityAntialiased)
        m_nQuality = kFontQualityAntialiased;
    else if (description.quality == gdi::kQualityNotAntialiased)
        m_nQuality = kFontQualityNotAntialiased;
    else
        m_nQuality = kFontQualityDefault;
    m_nHeight = metrics.height;
    m_nAscent = metrics.ascent;
    m_nDescent = metrics.descent;
    m_nExternalLeading = metrics.externalLeading;
}

CFont::~CFont() {
    if (m_bOwnsHandle) gdi::deleteObject(m_hFont);
}

P<IWin32Font> CFont::adopt(gdi::Font* handle) {
    try {
        return makeObject<CFont>(handle, nullptr, true);
    } catch (...) {
        // A constructor that throws never reaches ~CFont, so the handle would leak without this.
        gdi::deleteObject(handle);
        throw;
    }
}

P<IFont> CFont::createDerivedFont(int32_t height, int32_t style, const SFontOptions&) const {
    // The stored height is the measured cell height. A font requested with character height -16
    // that measures 19 is therefore derived at 19, not at -16.
    if (height == -1) height = m_nHeight;
    if (style == -1) style = m_nStyle;
    gdi::FontDescription description;
    // Starting from the existing handle's description carries over the face, character set and
    // quality; only size and style are replaced.
    gdi::getObject(m_hFont, &description);
    description.height = height;
    // Zero lets the font mapper pick the width that suits the new height instead of stretching the
    // old one.
    description.width = 0;
    applyStyle(description, style);
    gdi::Font* handle = gdi::createFont(description);
    if (!handle)
        throw CError(localize(String("peru.gui.win32.CFont.createDerivedFont"),
                              String("Error creating a derived font from '%NAME%'."))
                         .replace(String("%NAME%"), textOrEmpty(m_sName)));
    return adopt(handle);
}

P<IFont> CFontFactory::createFont(const String& name, int32_t height, int32_t style, int32_t quality,
                                  const SFontOptions&) {
    gdi::FontDescription description;
    description.height = height;
    // Strike-out is honoured here as in derived fonts: a struck-out request must not
    // come back plain.
    applyStyle(description, style);
    description.charSet = gdi::kDefaultCharSet;
    description.outputPrecision = gdi::kPrecisionTrueType;
    description.clipPrecision = gdi::kPrecisionDefault;
    description.quality = qualityByte(quality);
    description.pitchAndFamily = 0;
    copyFaceName(name, description.faceName);
    gdi::Font* handle = gdi::createFont(description);
    if (!handle)
        throw CError(localize(String("peru.gui.win32.CFont.createFont"), String("Error creating font '%NAME%'."))
                         .replace(String("%NAME%"), textOrEmpty(name)));
    return CFont::adopt(handle);
}

bool CFontFactory::hasFont(const String& name) {
    gdi::FontDescription filter;
    filter.charSet = gdi::kDefaultCharSet;
    // Names are cut as in createFont, so both look for the same face.
    copyFaceName(name, filter.faceName);
    CMeasuringContext screen(nullptr);
    bool found = false;
    gdi::enumerateFontFamilies(screen.get(), filter, [&found](const gdi::FontDescription&) {
        found = true;
        // One match settles the question, so the enumeration need not go on.
        return false;
    });
    return found;
}

}  // namespace peru::gui::win32
