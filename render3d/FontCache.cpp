/*
 * Turns text into textured quads, with glyphs kept in a shared atlas. The font cache renders each
 * character into a memory bitmap on first use, packs it into rows one cell high and copies the
 * bitmap to the texture in flush. The render font measures a string, fills its vertex buffers in
 * batches with the rectangles the cache returns, flushes the cache and then draws. When the atlas
 * is full, the batch so far is drawn before the cache is reset, and the same character is tried
 * again. A font must be set before glyphs can be placed.
 */
#include "render3d/FontCache.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "render3d/ImageReader.h"
#include "render3d/Vocabulary.h"

namespace m3d {

// ---- CFontCache ----

CFontCache::CFontCache(ITexture* atlas) : m_pTexture(atlas) {
    m_nAtlasWidth = atlas ? atlas->getWidth() : 0;
    m_nAtlasHeight = atlas ? atlas->getHeight() : 0;
    gdi::Context* screen = gdi::getScreenContext();
    m_hDC = gdi::createMemoryContext(screen);
    m_hBitmap = gdi::createBitmap(m_nAtlasWidth, m_nAtlasHeight, nullptr);
    if (m_hDC && m_hBitmap) m_hOldBitmap = gdi::selectObject(m_hDC, m_hBitmap);
    gdi::releaseContext(screen);
    // The destructor does not run when a constructor throws, so whatever was made is deleted here
    // by hand.
    if (!m_hDC || !m_hBitmap) {
        if (m_hBitmap) gdi::deleteObject(m_hBitmap);
        if (m_hDC) gdi::deleteContext(m_hDC);
        throw std::bad_alloc();
    }
    // White text on black makes the pixel value the glyph's coverage. Baseline alignment is what
    // lets renderGlyph place text at the row's top plus the ascent.
    m_nOldTextColour = gdi::setTextColour(m_hDC, 0xFFFFFF);
    m_nOldBackground = gdi::setBackgroundColour(m_hDC, 0);
    m_nOldAlignment = gdi::setTextAlignment(m_hDC, gdi::kAlignBaseline);
}

CFontCache::~CFontCache() {
    gdi::setTextAlignment(m_hDC, m_nOldAlignment);
    gdi::setTextColour(m_hDC, m_nOldTextColour);
    gdi::setBackgroundColour(m_hDC, m_nOldBackground);
    // The context's original font and bitmap go back first, since an object still selected into a
    // context must not be deleted.
    if (m_bOldFontSaved && m_hOldFont) gdi::selectObject(m_hDC, m_hOldFont);
    if (m_hOldBitmap) gdi::selectObject(m_hDC, m_hOldBitmap);
    gdi::deleteObject(m_hBitmap);
    if (m_hFont) gdi::deleteObject(m_hFont);
    gdi::deleteContext(m_hDC);
}

void CFontCache::setFont(const gdi::FontDescription& font) {
    m_font = font;
    gdi::Font* created = gdi::createFont(font);
    // The throw comes before the new font is selected, so the context keeps its previous one.
    if (!created) throw std::runtime_error("font cannot be made");
    gdi::Font* previous = gdi::selectObject(m_hDC, created);
    // Only the first selection returns the context's original font. Later ones return a font made
    // here, which is deleted below once it is no longer selected.
    if (!m_bOldFontSaved) {
        m_hOldFont = previous;
        m_bOldFontSaved = true;
    }
    if (m_hFont) gdi::deleteObject(m_hFont);
    m_hFont = created;
    gdi::TextMetrics metrics;
    gdi::getTextMetrics(m_hDC, &metrics);
    m_nCellHeight = metrics.height;
    m_nAscent = metrics.ascent;
    // ABC widths exist for TrueType fonts only; measure uses plain widths for the others.
    m_bABCWidths = (metrics.pitchAndFamily & gdi::kPitchTrueType) != 0;
    // A new cell height moves the row boundaries, so the old glyph positions no longer hold.
    reset();
}

void CFontCache::reset() {
    m_rows.clear();
    m_glyphs.clear();
    // An atlas 256 high with cells of 15 gives 17 rows and one unused line. A cell height of 0
    // gives no rows, and canHold then refuses every glyph.
    const int32_t rows = m_nCellHeight > 0 ? m_nAtlasHeight / m_nCellHeight : 0;
    m_rows.resize(size_t(rows));
    for (SRow& row : m_rows) {
        row.nWidth = m_nAtlasWidth;
        row.nLargestFree = m_nAtlasWidth;
    }
    gdi::fillRect(m_hDC, gdi::Rect{0, 0, m_nAtlasWidth, m_nAtlasHeight}, gdi::getStockBrush(gdi::StockBrush::Black));
}

// Gives the space before the glyph, its inked width and the space after it; their sum is the pen's
// advance. The first and last may be negative where glyphs overhang. Without ABC widths the whole
// width counts as ink.
void CFontCache::measure(char16_t character, float& a, float& b, float& c) {
    if (m_bABCWidths) {
        gdi::CharABC abc;
        gdi::getCharABCWidths(m_hDC, character, character, &abc);
        a = float(abc.a);
        b = float(abc.b);
        c = float(abc.c);
    } else {
        int32_t width = 0;
        gdi::getCharWidths(m_hDC, character, character, &width);
        a = 0.0f;
        b = float(width);
        c = 0.0f;
    }
}

// Tells whether the glyph would fit an empty atlas. drawText asks this first, because resetting
// the atlas cannot help a glyph that is too wide.
bool CFontCache::canHold(int32_t width) const noexcept {
    return !m_rows.empty() && width >= 0 && width + kGlyphGap <= m_nAtlasWidth;
}

// Takes the first row with room at its right end. Rows fill from left to right and single glyphs
// are not freed, so nLargestFree is the space after the last span. With gap g and a row of 256,
// widths 10 and 20 land at 0 and 10 + g and leave 226 - 2g.
bool CFontCache::allocate(int32_t width, int32_t& x, int32_t& y) {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        SRow& row = m_rows[i];
        if (row.nLargestFree < width + kGlyphGap) continue;
        x = 0;
        if (!row.spans.empty()) {
            const auto& last = *row.spans.rbegin();
            x = last.first + last.second + kGlyphGap;
        }
        row.spans[x] = width;
        row.nLargestFree = row.nWidth - (x + width + kGlyphGap);
        y = int32_t(i) * m_nCellHeight;
        const SRect cell{x, y, x + width + kGlyphGap, y + m_nCellHeight};
        if (m_dirty.empty()) {
            m_dirty = cell;
        } else {
            m_dirty.left = std::min(m_dirty.left, cell.left);
            m_dirty.top = std::min(m_dirty.top, cell.top);
            m_dirty.right = std::max(m_dirty.right, cell.right);
            m_dirty.bottom = std::max(m_dirty.bottom, cell.bottom);
        }
        return true;
    }
    return false;
}

void CFontCache::renderGlyph(char16_t character, int32_t x, int32_t y) {
    float a = 0, b = 0, c = 0;
    measure(character, a, b, c);
    // The cell starts where the ink starts, so the pen is pulled back by the leading space: with x
    // 40 and a 2 the text goes out at 38.
    const gdi::Rect cell{x, y, x + int32_t(b + c), y + m_nCellHeight};
    gdi::textOutOpaque(m_hDC, x - int32_t(a), y + m_nAscent, cell, &character, 1);
}

bool CFontCache::getGlyph(char16_t character, float textureRect[4]) {
    int32_t x = 0, y = 0, width = 0;
    auto found = m_glyphs.find(character);
    if (found != m_glyphs.end()) {
        x = found->second.first;
        y = found->second.second;
        // The row follows from y: with cells of 15, y 30 is row 2. The span must exist, which
        // holds because reset empties the rows and the glyph map together.
        const SRow& row = m_rows[size_t(y / m_nCellHeight)];
        width = row.spans.at(x);
    } else {
        float a = 0, b = 0, c = 0;
        measure(character, a, b, c);
        width = int32_t(b);
        // Nothing is recorded on failure, so the caller can reset the cache and ask again for the
        // same character.
        if (!allocate(width, x, y)) return false;
        renderGlyph(character, x, y);
        m_glyphs[character] = {x, y};
    }
    const float atlasWidth = float(m_pTexture->getWidth());
    const float atlasHeight = float(m_pTexture->getHeight());
    // Texture coordinates are fractions of the atlas: x 64 in a width of 256 gives 0.25. The
    // rectangle covers the inked width and the full cell height, without the gap.
    textureRect[0] = float(x) / atlasWidth;
    textureRect[1] = float(y) / atlasHeight;
    textureRect[2] = float(x + width) / atlasWidth;
    textureRect[3] = float(y + m_nCellHeight) / atlasHeight;
    return true;
}

void CFontCache::flush() {
    // The dirty rectangle only decides whether to copy. The lock covers the whole texture, and the
    // rectangle stays set until clearDirtyRect.
    if (m_dirty.empty()) return;
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    m_pTexture->lockForWriting(&pixels, &pitch, nullptr);
    copyBitmapRows(pixels, pitch, m_hBitmap, 1);
    m_pTexture->unlock();
}

// ---- CRenderFont ----

namespace {

struct SPosition {
    float x, y, z;
};
struct STexCoord {
    float u, v;
};

}  // namespace

CRenderFont::CRenderFont(IRenderDevice* device, IVariables* parentVariables) : m_pDevice(device) {
    m_pPositions = device->createVertexBuffer();
    m_pTexCoords = device->createVertexBuffer();
    m_pColours = device->createVertexBuffer();
    m_pRenderContext = device->createRenderContext(parentVariables);
    m_pRenderContext->setPrimitiveType(kTriangleList);
    peru::P<IOutputParams> output = m_pRenderContext->getOutputParams();
    output->setAlphaBlend(true);
    output->setSourceBlend(kBlendSourceAlpha);
    output->setDestinationBlend(kBlendInverseSourceAlpha);
    peru::P<IResources> resources = m_pRenderContext->getResources();
    resources->setVertexStream(0, m_pPositions.get());
    resources->setStreamName(0, kStreamXYZ);
    resources->setVertexStream(1, m_pTexCoords.get());
    resources->setStreamName(1, getTextureStreamName(0));
    resources->setVertexStream(2, m_pColours.get());
    resources->setStreamName(2, kStreamColor);
    // Six vertices per glyph, two triangles each. The strides 4, 8 and 12 match the colour word,
    // STexCoord and SPosition that drawText copies in, so they must change together.
    m_pColours->create(6 * m_nCapacity, 4, kBufferDynamic);
    m_pTexCoords->create(6 * m_nCapacity, 8, kBufferDynamic);
    m_pPositions->create(6 * m_nCapacity, 12, kBufferDynamic);
}

CRenderFont::~CRenderFont() = default;

void CRenderFont::setFontCache(CFontCache* cache) {
    m_pFontCache = cache;
    m_pTexture = cache ? cache->getTexture() : nullptr;
    m_pRenderContext->getResources()->setTexture(0, m_pTexture.get());
}

void CRenderFont::drawText(const char16_t* text, uint32_t flags, int32_t* width, int32_t* height) {
    if (!m_pFontCache) throw std::logic_error("drawText needs a font cache");
    CFontCache& cache = *m_pFontCache;
    // A null text counts as empty: no batch runs, but the height is still reported.
    size_t count = 0;
    while (text && text[count]) ++count;
    const float cellHeight = float(cache.getCellHeight());
    const float ascent = float(cache.getAscent());

    // The whole advance is needed before the first quad when text is centred or right-aligned. An
    // advance of 50 starts the pen at -25 or -50. The drawing loop truncates each glyph's sum in
    // the same way, or the text would drift from this start.
    int32_t advance = 0;
    for (size_t i = 0; i < count; ++i) {
        float a = 0, b = 0, c = 0;
        cache.measure(text[i], a, b, c);
        advance += int32_t(a + b + c);
    }
    int32_t pen = 0;
    if (flags & kAlignRight)
        pen = -advance;
    else if (flags & kAlignCentre)
        pen = -(advance / 2);
    float origin = 0.0f;
    float signedHeight = cellHeight;
    // The glyph's top edge lies at origin plus signedHeight. With a height of 20 it is at 20 over
    // a bottom of 0; growing down, it is at 0 and the bottom at 20.
    if (flags & kGrowDown) {
        origin = cellHeight;
        signedHeight = -cellHeight;
    }
    // The shift is taken off the origin in either direction. If several vertical flags are set,
    // bottom goes before middle and middle before baseline.
    const float magnitude = cellHeight < 0 ? -cellHeight : cellHeight;
    if (flags & kAlignBottom)
        origin -= magnitude;
    else if (flags & kAlignMiddle)
        origin -= magnitude / 2.0f;
    else if (flags & kAlignBaseline)
        origin -= ascent;

    size_t next = 0;
    bool atlasFull = false;
    // Each pass draws one batch, ended by the buffer capacity, the end of the text or a full
    // atlas. canHold ensures that a glyph fits after a reset, so the loop moves on.
    while (next < count) {
        // The reset waits until the previous batch has been drawn, because its quads point at the
        // places being wiped.
        if (atlasFull) cache.reset();
        atlasFull = false;
        // Forgets what earlier batches uploaded, so flush copies the bitmap only if this batch
        // added a glyph.
        cache.clearDirtyRect();
        void* positionData = nullptr;
        void* texCoordData = nullptr;
        void* colourData = nullptr;
        m_pPositions->lockForWriting(&positionData);
        m_pTexCoords->lockForWriting(&texCoordData);
        m_pColours->lockForWriting(&colourData);
        auto* positions = static_cast<SPosition*>(positionData);
        auto* texCoords = static_cast<STexCoord*>(texCoordData);
        auto* colours = static_cast<uint32_t*>(colourData);
        int32_t glyphs = 0;
        while (glyphs < m_nCapacity && next < count) {
            const char16_t character = text[next];
            float a = 0, b = 0, c = 0;
            cache.measure(character, a, b, c);
            if (!cache.canHold(int32_t(b))) {
                // No atlas could ever hold it: leave its room empty.
                pen += int32_t(a + b + c);
                // The character is used up but adds no quad, so the glyph count stays as it is.
                ++next;
                continue;
            }
            float rect[4];
            if (!cache.getGlyph(character, rect)) {
                // The character is not consumed here; the next pass resets the atlas and starts
                // with it.
                atlasFull = true;
                break;
            }
            // The atlas cell begins at the ink, so the leading space is added here and not found
            // in the texture.
            const float x = float(pen) + a;
            const float y = origin;
            const float h = signedHeight;
            // Two triangles share the diagonal from top left to bottom right. They wind in
            // opposite directions, so back-face culling would drop one of them. The coordinate and
            // shade arrays follow the same vertex order.
            const SPosition quad[6] = {{x, y + h, 0}, {x + b, y + h, 0}, {x + b, y, 0},
                                       {x, y + h, 0}, {x, y, 0},         {x + b, y, 0}};
            const STexCoord uv[6] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]},
                                     {rect[0], rect[1]}, {rect[0], rect[3]}, {rect[2], rect[3]}};
            const uint32_t shade[6] = {m_nTopColour,    m_nTopColour,    m_nBottomColour,
                                       m_nTopColour,    m_nBottomColour, m_nBottomColour};
            std::memcpy(positions + 6 * glyphs, quad, sizeof quad);
            std::memcpy(texCoords + 6 * glyphs, uv, sizeof uv);
            std::memcpy(colours + 6 * glyphs, shade, sizeof shade);
            pen += int32_t(a + b + c);
            ++glyphs;
            ++next;
        }
        m_pPositions->unlock();
        m_pTexCoords->unlock();
        m_pColours->unlock();
        // New glyphs must reach the texture before the draw below, whose quads refer to them.
        cache.flush();
        // The device refuses empty draws.
        if (glyphs > 0) m_pDevice->draw(m_pRenderContext.get(), 0, uint32_t(2 * glyphs), 0);
    }
    if (width) *width = pen;
    if (height) *height = cache.getCellHeight();
}

}  // namespace m3d
