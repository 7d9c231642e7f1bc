// Fonts over the GDI-style drawing layer: a font owns (or borrows) one font handle.
#pragma once

#include "base/object/Base.h"
#include "imaging/Font.h"
#include "platform/gdi/gdi.h"

namespace peru::gui::win32 {

class IWin32Font : public virtual peru::gui::IFont {
public:
    virtual gdi::Font* getFontHandle() const = 0;
};

class CFontFactory : public CObject, public virtual peru::gui::IFontFactory {
public:
    P<IFont> createFont(const String& name, int32_t height, int32_t style, int32_t quality,
                        const SFontOptions& options) override;
    bool hasFont(const String& name) override;
};

class CFont : public CObject, public virtual IWin32Font {
public:
    // Wraps a handle, reading its metrics through dc (the screen's when null). An owned
    // handle is deleted with the font; a borrowed one (the font a drawing surface found
    // selected) is left alone.
    CFont(gdi::Font* handle, gdi::Context* dc, bool owns);
    ~CFont() override;
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    String getName() const override { return m_sName; }
    int32_t getStyle() const override { return m_nStyle; }
    int32_t getQuality() const override { return m_nQuality; }
    int32_t getHeight() const override { return m_nHeight; }
    int32_t getAscent() const override { return m_nAscent; }
    int32_t getDescent() const override { return m_nDescent; }
    int32_t getExternalLeading() const override { return m_nExternalLeading; }
    P<IFont> createDerivedFont(int32_t height, int32_t style, const SFontOptions& options) const override;
    gdi::Font* getFontHandle() const override { return m_hFont; }

    // A new font owning handle; the handle is deleted when that fails.
    static P<IWin32Font> adopt(gdi::Font* handle);

private:
    gdi::Font* m_hFont;
    bool m_bOwnsHandle;
    String m_sName;
    int32_t m_nStyle = 0;
    int32_t m_nQuality = -1;
    int32_t m_nHeight = 0;
    int32_t m_nAscent = 0;
    int32_t m_nDescent = 0;
    int32_t m_nExternalLeading = 0;
};

}  // namespace peru::gui::win32
