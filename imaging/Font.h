// Fonts for drawing text: a factory that makes them by face name, height and style, and
// fonts that report their metrics and derive variants of themselves.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru::gui {

// Style flags, OR-ed.
constexpr int32_t kFontStyleBold = 1;
constexpr int32_t kFontStyleItalic = 2;
constexpr int32_t kFontStyleUnderline = 4;
constexpr int32_t kFontStyleStrikeOut = 8;

// Quality: antialiased, not antialiased, or (any other value) the system's choice.
constexpr int32_t kFontQualityAntialiased = 1;
constexpr int32_t kFontQualityNotAntialiased = 0;
constexpr int32_t kFontQualityDefault = -1;

// Passed along with every font request; the drawing here makes no use of it. Callers
// pass 0 and true.
struct SFontOptions {
    int32_t nValue = 0;
    bool bEnabled = true;
};

class IFont : public virtual IBase {
public:
    // The face as the drawing reports it: an installed face standing in for the one asked
    // for when that one is not installed.
    virtual String getName() const = 0;
    virtual int32_t getStyle() const = 0;
    virtual int32_t getQuality() const = 0;
    virtual int32_t getHeight() const = 0;  // ascent + descent
    virtual int32_t getAscent() const = 0;
    virtual int32_t getDescent() const = 0;
    virtual int32_t getExternalLeading() const = 0;
    // The same face at another height (cell height) and style; -1 keeps this font's.
    virtual P<IFont> createDerivedFont(int32_t height, int32_t style, const SFontOptions& options) const = 0;
};

class IFontFactory : public virtual IBase {
public:
    // height: > 0 the cell height, < 0 the character height (em), in pixels.
    virtual P<IFont> createFont(const String& name, int32_t height, int32_t style, int32_t quality,
                                const SFontOptions& options) = 0;
    virtual bool hasFont(const String& name) = 0;
};

}  // namespace peru::gui
