/*
 * Sets up and issues the draw calls of three kinds of world node. The model draws a range of
 * primitives from its render context. The rectangle fills its streams, textures and aspect scale
 * once in the constructor, then draws one quad per tile by changing the world matrix. The text
 * node hands drawing to a render font, and its font setters lead to updateFont, which fetches the
 * matching font cache from the store. Hidden nodes return before they draw.
 */
#include "render3d/DrawableNodes.h"

#include <algorithm>
#include <cstdio>

#include "render3d/Vocabulary.h"

namespace m3d {

// ---- CWorldModel ----

void CWorldModel::draw() {
    if (!m_bVisible) return;
    // The signed values are cast to unsigned, so a negative first or count would turn into a huge
    // one.
    m_pDevice->draw(m_pRenderContext.get(), uint32_t(m_nFirstPrimitive), uint32_t(m_nPrimitiveCount), 0);
}

// ---- CRectWorldNode ----

CRectWorldNode::CRectWorldNode(IRenderDevice* device, IWorldNodeContainer* parent, CResourceStore* store,
                               const std::vector<peru::P<CVirtualTexture>>& textures, int32_t columns, int32_t rows,
                               IVertexBuffer* colours)
    : CWorldNode(device, parent), m_nColumns(columns), m_nRows(rows) {
    m_pRenderContext->setPrimitiveType(kTriangleStrip);
    peru::P<IResources> resources = m_pRenderContext->getResources();
    peru::P<IVertexBuffer> vertices = store->getRectStream("rect.vertex", false);
    // Stream slots are fixed: 0 for positions, 1 for normals, 2 for colours and 3 to 6 for the
    // texture coordinates of textures 0 to 3.
    resources->setStreamName(0, kStreamXYZ);
    resources->setVertexStream(0, vertices.get());
    peru::P<IVertexBuffer> normals = store->getRectStream("rect.normal", false);
    resources->setStreamName(1, kStreamNormal);
    resources->setVertexStream(1, normals.get());
    if (colours) {
        resources->setStreamName(2, kStreamColor);
        resources->setVertexStream(2, colours);
    }
    float width = 0.0f, height = 0.0f;
    bool kept = false;
    const size_t count = std::min<size_t>(4, textures.size());
    for (size_t i = 0; i < count; ++i) {
        const int index = int(i);
        const CVirtualTexture* texture = textures[i].get();
        peru::P<IBaseTexture> underlying = texture ? texture->getTexture() : nullptr;
        // A null entry and one without an underlying texture are treated alike. The slot is
        // cleared but keeps its number, so later textures do not move up.
        if (!underlying) {
            resources->setTexture(index, nullptr);
            resources->setStreamName(index + 3, getTextureStreamName(index));
            resources->setVertexStream(index + 3, nullptr);
            continue;
        }
        resources->setTexture(index, underlying.get());
        // The image may fill only part of the underlying texture: 640 pixels in a width of 1024
        // give 0.625. A zero size gives 0 instead of a division by zero.
        const float u = underlying->getWidth() ? float(texture->getWidth()) / float(underlying->getWidth()) : 0.0f;
        const float v = underlying->getHeight() ? float(texture->getHeight()) / float(underlying->getHeight()) : 0.0f;
        char name[128];
        std::snprintf(name, sizeof name, "rect.texcoord[width=%f;height=%f]", u, v);
        peru::P<IVertexBuffer> texCoords = store->getRectStream(name, false);
        resources->setStreamName(index + 3, getTextureStreamName(index));
        resources->setVertexStream(index + 3, texCoords.get());
        // The first usable texture sets the aspect ratio, even when null entries come before it.
        if (!kept) {
            width = float(texture->getWidth());
            height = float(texture->getHeight());
            kept = true;
        }
    }
    // Keeps the divisions below from dividing by zero. Without a usable texture both sides become
    // 0.001 and the rectangle stays square.
    if (width == 0.0f) width = 0.001f;
    if (height == 0.0f) height = 0.001f;
    // The longer side keeps its full size: 1920 by 1080 gives sx 1 and sy 0.5625.
    const float sx = std::min(1.0f, width / height);
    const float sy = std::min(1.0f, height / width);
    m_localTransform.multiply(ttm::makeScale(sx, sy, 1.0f));
}

void CRectWorldNode::draw() {
    if (!m_bVisible) return;
    peru::P<IVariables> variables = m_pRenderContext->getVariables();
    peru::P<IMatrixVariable> world = variables->getMatrix(kWorldTransform);
    // Copied, because setValue in the loop overwrites the variable. It still holds the last tile's
    // matrix on return, so the world transform has to be set again before another draw.
    const ttm::TMatrix44f base = *world->getValue();
    // Tiles lie around 0, with the extra one of an even count on the positive side: 3 columns run
    // from -1 to 1, 4 from -1 to 2, and 0 draws none.
    for (int32_t i = 1 - (m_nColumns + 1) / 2; i <= m_nColumns / 2; ++i) {
        for (int32_t j = 1 - (m_nRows + 1) / 2; j <= m_nRows / 2; ++j) {
            // A step of 2 is the width of the square from -1 to 1, so neighbours touch.
            world->setValue(base * ttm::makeTranslation(2.0f * float(i), 2.0f * float(j), 0.0f));
            m_pDevice->draw(m_pRenderContext.get(), 0, 2, 0);
        }
    }
}

// ---- CTextWorldNode ----

namespace {

peru::P<IVariables> parentVariables(IWorldNodeContainer* parent) {
    if (!parent) return nullptr;
    peru::P<IRenderContext> context = parent->getRenderContext();
    return context ? context->getVariables() : nullptr;
}

}  // namespace

CTextWorldNode::CTextWorldNode(IRenderDevice* device, IWorldNodeContainer* parent, CResourceStore* store)
    : CWorldNode(device, parent), m_pStore(store) {
    peru::P<IVariables> inherited = parentVariables(parent);
    // The font must exist before updateFont, which hands it the cache. The parent's variables, if
    // there are some, become the parents of its own.
    m_pRenderFont = peru::makeObject<CRenderFont>(device, inherited.get());
    updateFont();
}

void CTextWorldNode::setFontName(const std::u16string& face) {
    m_sFontFace = face;
    updateFont();
}

void CTextWorldNode::setFontSize(int32_t size) {
    m_nFontSize = size;
    updateFont();
}

void CTextWorldNode::setFontWeight(int32_t weight) {
    m_nFontWeight = weight;
    updateFont();
}

void CTextWorldNode::setColor(uint32_t colour) {
    m_pRenderFont->setTopColour(colour);
    m_pRenderFont->setBottomColour(colour);
}

// Builds a description such as Arial[size=12;weight=400]. Each font setter repeats the lookup, so
// changing face, size and weight asks the store three times.
void CTextWorldNode::updateFont() {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "[size=%d;weight=%d]", int(m_nFontSize), int(m_nFontWeight));
    std::u16string description = m_sFontFace;
    for (const char* p = numbers; *p; ++p) description.push_back(char16_t(*p));
    m_pFontCache = m_pStore->getFont(description, false);
    m_pRenderFont->setFontCache(m_pFontCache.get());
}

void CTextWorldNode::draw() {
    if (!m_bVisible) return;
    m_pRenderFont->drawText(m_sText.c_str(), m_nAlignment, nullptr, nullptr);
}

}  // namespace m3d
