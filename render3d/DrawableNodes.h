// Leaves of the world tree that put geometry on the screen: a model of vertex streams, a
// textured rectangle repeated in columns and rows, and a line of text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render3d/FontCache.h"
#include "render3d/ResourceStore.h"
#include "render3d/WorldNode.h"

namespace m3d {

// Draws whatever its render context holds.
class CWorldModel : public CWorldNode {
public:
    CWorldModel(IRenderDevice* device, IWorldNodeContainer* parent) : CWorldNode(device, parent) {}

    void setFirstPrimitive(int32_t first) noexcept { m_nFirstPrimitive = first; }
    void setPrimitiveCount(int32_t count) noexcept { m_nPrimitiveCount = count; }
    void draw() override;

private:
    int32_t m_nFirstPrimitive = 0;
    int32_t m_nPrimitiveCount = 0;
};

// The square from -1 to 1 facing +z, textured, repeated side by side; it keeps the first
// texture's aspect ratio.
class CRectWorldNode : public CWorldNode {
public:
    // Up to four textures are used, any may be null; colours may be null.
    CRectWorldNode(IRenderDevice* device, IWorldNodeContainer* parent, CResourceStore* store,
                   const std::vector<peru::P<CVirtualTexture>>& textures, int32_t columns, int32_t rows,
                   IVertexBuffer* colours);

    void draw() override;

private:
    int32_t m_nColumns;
    int32_t m_nRows;
};

// A line of text through a render font of its own.
class CTextWorldNode : public CWorldNode {
public:
    CTextWorldNode(IRenderDevice* device, IWorldNodeContainer* parent, CResourceStore* store);

    void setText(const std::u16string& text) { m_sText = text; }
    void setFontName(const std::u16string& face);
    void setFontSize(int32_t size);
    void setFontWeight(int32_t weight);
    void setAlignment(uint32_t flags) noexcept { m_nAlignment = flags; }
    void setColor(uint32_t colour);
    void setTopColor(uint32_t colour) { m_pRenderFont->setTopColour(colour); }
    void setBottomColor(uint32_t colour) { m_pRenderFont->setBottomColour(colour); }
    void updateFont();

    peru::P<IRenderContext> getRenderContext() override { return m_pRenderFont->getRenderContext(); }
    void draw() override;

    CRenderFont* getRenderFont() const noexcept { return m_pRenderFont.get(); }
    peru::P<CFontCache> getFontCache() const { return m_pFontCache; }
    const std::u16string& getText() const noexcept { return m_sText; }

private:
    peru::P<CRenderFont> m_pRenderFont;
    peru::P<CFontCache> m_pFontCache;
    std::u16string m_sText;
    std::u16string m_sFontFace = u"Arial";
    int32_t m_nFontSize = 12;
    int32_t m_nFontWeight = 400;
    uint32_t m_nAlignment = 0;
    peru::P<CResourceStore> m_pStore;
};

}  // namespace m3d
