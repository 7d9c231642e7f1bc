// Text in 3D scenes: a glyph cache that rasterises one font into an atlas texture, and a render
// font that lays out a line with those glyphs and draws it quad by quad.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "platform/gdi/gdi.h"
#include "render3d/RenderContext.h"
#include "render3d/RenderDevice.h"

namespace m3d {

class CFontCache : public peru::CObject {
public:
    // Glyphs are kept this many pixels apart.
    static constexpr int32_t kGlyphGap = 10;

    struct SRow {
        std::map<int32_t, int32_t> spans;  // x -> glyph width
        int32_t nLargestFree = 0;
        int32_t nWidth = 0;
    };
    struct SRect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        bool empty() const noexcept { return left == right || top == bottom; }
    };

    // atlas already has its size.
    explicit CFontCache(ITexture* atlas);
    ~CFontCache() override;

    void setFont(const gdi::FontDescription& font);
    void reset();
    // (uLeft, vTop, uRight, vBottom); false when the atlas has no room left.
    bool getGlyph(char16_t character, float textureRect[4]);
    virtual void measure(char16_t character, float& a, float& b, float& c);
    void flush();
    void clearDirtyRect() noexcept { m_dirty = SRect{}; }

    virtual int32_t getCellHeight() const { return m_nCellHeight; }
    virtual int32_t getAscent() const { return m_nAscent; }
    peru::P<ITexture> getTexture() const { return m_pTexture; }
    gdi::Context* getDeviceContext() const noexcept { return m_hDC; }
    // Whether a glyph of this width fits an empty atlas at all.
    bool canHold(int32_t width) const noexcept;

    const std::vector<SRow>& getRows() const noexcept { return m_rows; }
    const SRect& getDirtyRect() const noexcept { return m_dirty; }
    const gdi::FontDescription& getFontDescription() const noexcept { return m_font; }
    gdi::Bitmap* getBitmap() const noexcept { return m_hBitmap; }

private:
    bool allocate(int32_t width, int32_t& x, int32_t& y);
    void renderGlyph(char16_t character, int32_t x, int32_t y);

    gdi::Context* m_hDC = nullptr;
    gdi::Bitmap* m_hBitmap = nullptr;
    gdi::Bitmap* m_hOldBitmap = nullptr;
    gdi::Font* m_hOldFont = nullptr;
    bool m_bOldFontSaved = false;
    uint32_t m_nOldAlignment = 0;
    gdi::Colour m_nOldTextColour = 0;
    gdi::Colour m_nOldBackground = 0;
    gdi::Font* m_hFont = nullptr;
    gdi::FontDescription m_font{};
    int32_t m_nCellHeight = 0;
    int32_t m_nAscent = 0;
    bool m_bABCWidths = false;
    peru::P<ITexture> m_pTexture;
    int32_t m_nAtlasWidth = 0;
    int32_t m_nAtlasHeight = 0;
    std::vector<SRow> m_rows;
    std::map<char16_t, std::pair<int32_t, int32_t>> m_glyphs;
    SRect m_dirty;
};

class CRenderFont : public peru::CObject {
public:
    // Alignment flags of drawText.
    static constexpr uint32_t kAlignRight = 0x01;
    static constexpr uint32_t kAlignCentre = 0x02;
    static constexpr uint32_t kGrowDown = 0x04;
    static constexpr uint32_t kAlignBottom = 0x10;
    static constexpr uint32_t kAlignMiddle = 0x20;
    static constexpr uint32_t kAlignBaseline = 0x40;

    CRenderFont(IRenderDevice* device, IVariables* parentVariables);
    ~CRenderFont() override;

    void setFontCache(CFontCache* cache);
    peru::P<CFontCache> getFontCache() const { return m_pFontCache; }
    // text is zero-terminated; width and height may be null.
    void drawText(const char16_t* text, uint32_t flags, int32_t* width, int32_t* height);
    // 0xAARRGGBB.
    void setTopColour(uint32_t colour) noexcept { m_nTopColour = colour; }
    void setBottomColour(uint32_t colour) noexcept { m_nBottomColour = colour; }
    uint32_t getTopColour() const noexcept { return m_nTopColour; }
    uint32_t getBottomColour() const noexcept { return m_nBottomColour; }

    peru::P<IRenderContext> getRenderContext() const { return m_pRenderContext; }
    peru::P<IVertexBuffer> getPositionStream() const { return m_pPositions; }
    peru::P<IVertexBuffer> getTexCoordStream() const { return m_pTexCoords; }
    peru::P<IVertexBuffer> getColourStream() const { return m_pColours; }

private:
    peru::P<ITexture> m_pTexture;
    peru::P<IRenderDevice> m_pDevice;
    peru::P<IRenderContext> m_pRenderContext;
    peru::P<CFontCache> m_pFontCache;
    peru::P<IVertexBuffer> m_pPositions;
    peru::P<IVertexBuffer> m_pTexCoords;
    peru::P<IVertexBuffer> m_pColours;
    int32_t m_nCapacity = 1;
    uint32_t m_nTopColour = 0xFFFFFFFFu;
    uint32_t m_nBottomColour = 0xFFFFFFFFu;
};

}  // namespace m3d
