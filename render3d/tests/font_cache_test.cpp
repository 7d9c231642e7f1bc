/*
 * Checks how CFontCache packs glyphs into a texture atlas and how CRenderFont turns text into
 * quads that use it. CSizedCache fixes the widths of chosen characters and cellFont() the line
 * height, so positions can be worked out by hand. The memory device keeps the vertex streams of
 * each draw, with positions in stream 0 and colours in stream 2, six vertices per glyph. Tests
 * clear these records before another drawText() when they index the draws from the start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>

#include "render3d/FontCache.h"
#include "render3d/ResourceStore.h"
#include "render3d/tests/MemoryRenderDevice.h"

namespace m3d {
namespace {

using test::CMemoryRenderDevice;
using test::CMemoryTexture;

// A cache whose characters have the widths a test gives them; others measure as the font does.
class CSizedCache : public CFontCache {
public:
    using CFontCache::CFontCache;
    // a, b and c are the space before the glyph, the width of the glyph and the space after it;
    // the text advances by their sum.
    void measure(char16_t character, float& a, float& b, float& c) override {
        ++m_measured[character];
        auto found = m_widths.find(character);
        if (found == m_widths.end()) return CFontCache::measure(character, a, b, c);
        std::tie(a, b, c) = found->second;
    }
    std::map<char16_t, std::tuple<float, float, float>> m_widths;
    std::map<char16_t, int> m_measured;
};

gdi::FontDescription cellFont(int32_t cellHeight) {
    gdi::FontDescription font = makeFontDescription(u"DejaVu Sans", 12, 400, 96);
    font.height = cellHeight;  // positive: the cell height
    return font;
}

// Has to match stream 0, three packed floats per vertex, because quads() copies the bytes straight
// into it. Each recorded draw must hold at least six such vertices.
struct SVertex {
    float x, y, z;
};

class m3dFontCache : public ::testing::Test {
protected:
    peru::P<CMemoryRenderDevice> device = peru::makeObject<CMemoryRenderDevice>();
    peru::P<CSizedCache> cache;

    void SetUp() override {
        peru::P<ITexture> atlas = device->createTexture();
        atlas->create(512, 512, 0, kTextureDynamic, kFormatARGB);
        cache = peru::makeObject<CSizedCache>(atlas.get());
        cache->setFont(cellFont(20));
        cache->m_widths = {{u'a', {0, 7, 0}}, {u'b', {0, 9, 0}},  {u'x', {1, 8, 1}},
                           {u'y', {0, 12, 0}}, {u'z', {0, 9, 0}}, {u'W', {0, 600, 0}}};
    }
    // The six positions of the quad of each draw.
    std::vector<std::vector<SVertex>> quads() const {
        std::vector<std::vector<SVertex>> out;
        for (const auto& streams : device->m_drawnStreams) {
            std::vector<SVertex> quad(6);
            std::memcpy(quad.data(), streams[0].data(), sizeof(SVertex) * 6);
            out.push_back(quad);
        }
        return out;
    }
};

TEST_F(m3dFontCache, AtlasRowsAndPlacement) {
    EXPECT_EQ(cache->getCellHeight(), 20);
    // 512 / 20 gives 25 whole rows, and the 12 pixels left over hold no row.
    EXPECT_EQ(cache->getRows().size(), 25u);
    float first[4], second[4], again[4];
    ASSERT_TRUE(cache->getGlyph(u'a', first));
    ASSERT_TRUE(cache->getGlyph(u'b', second));
    EXPECT_FLOAT_EQ(first[0], 0.0f);
    EXPECT_FLOAT_EQ(first[2], 7.0f / 512.0f);
    EXPECT_FLOAT_EQ(first[3], 20.0f / 512.0f);
    // 'a' ends at 7 and 'b' starts at 17, so 10 pixels are kept free after a glyph. 'b' ends at
    // 26, the next place is 36, and 476 pixels are left in the row.
    EXPECT_FLOAT_EQ(second[0], 17.0f / 512.0f);
    EXPECT_FLOAT_EQ(second[2], 26.0f / 512.0f);
    EXPECT_EQ(cache->getRows()[0].nLargestFree, 512 - 36);

    // A character already placed is not drawn again.
    cache->clearDirtyRect();
    ASSERT_TRUE(cache->getGlyph(u'a', again));
    EXPECT_TRUE(cache->getDirtyRect().empty());
    EXPECT_EQ(std::vector<float>(again, again + 4), std::vector<float>(first, first + 4));

    // The upload turns grey levels into alpha over white.
    cache->flush();
    auto* atlas = peru::tryCast<CMemoryTexture>(cache->getTexture().get());
    EXPECT_EQ(atlas->m_nWrites, 0);  // nothing drawn since the dirty rectangle was cleared
    // Without its entry 'x' is measured by the font itself, so a real glyph is drawn at its true
    // size and has to leave some lit pixels.
    cache->m_widths.erase(u'x');
    float rect[4];
    ASSERT_TRUE(cache->getGlyph(u'x', rect));
    cache->flush();
    EXPECT_EQ(atlas->m_nWrites, 1);
    bool lit = false;
    for (size_t i = 0; i < atlas->m_pixels.size(); i += 4) {
        // The loop covers the whole atlas, so pixels without a glyph must be white as well; only
        // alpha tells them apart.
        EXPECT_EQ(atlas->m_pixels[i], 255);
        lit = lit || atlas->m_pixels[i + 3] > 0;
    }
    EXPECT_TRUE(lit);
}

TEST_F(m3dFontCache, AlignmentAndReportedSize) {
    cache->m_widths[u'a'] = {0, 10, 0};
    cache->m_widths[u'b'] = {0, 12, 0};
    cache->m_widths[u'c'] = {0.5f, 8, 0.9f};  // truncates to 9
    auto font = peru::makeObject<CRenderFont>(device.get(), nullptr);
    font->setFontCache(cache.get());
    // The widths add up to 10 + 12 + 9 = 31. The reported width is the right edge seen from the
    // origin, not the length of the text: centring starts at -(31 / 2) = -15 and leaves 16, and
    // right alignment leaves 0. Right wins when both flags are set.
    struct Case {
        uint32_t flags;
        float firstX;
        int32_t width;
    } cases[] = {{0, 0, 31}, {CRenderFont::kAlignRight, -31, 0}, {CRenderFont::kAlignRight | CRenderFont::kAlignCentre, -31, 0},
                 {CRenderFont::kAlignCentre, -15, 16}};
    for (const Case& c : cases) {
        device->m_drawnStreams.clear();
        int32_t width = -1, height = -1;
        font->drawText(u"abc", c.flags, &width, &height);
        EXPECT_EQ(width, c.width) << c.flags;
        EXPECT_EQ(height, 20);
        ASSERT_EQ(quads().size(), 3u);
        EXPECT_FLOAT_EQ(quads()[0][4].x, c.firstX) << c.flags;
        // Vertex 4 is the bottom left corner. The third glyph starts after 10 + 12 = 22, plus its
        // own leading space of 0.5.
        EXPECT_FLOAT_EQ(quads()[2][4].x, c.firstX + 22 + 0.5f) << c.flags;
    }
    for (const auto& draw : device->m_draws) EXPECT_EQ(draw.nCount, 2u);

    device->m_drawnStreams.clear();
    int32_t width = -1, height = -1;
    font->drawText(u"", 0, &width, &height);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 20);
    EXPECT_TRUE(device->m_drawnStreams.empty());
}

TEST_F(m3dFontCache, VerticalOrigin) {
    auto font = peru::makeObject<CRenderFont>(device.get(), nullptr);
    font->setFontCache(cache.get());
    const float ascent = float(cache->getAscent());
    // The align flags choose an offset of 0, 20, 10 or the ascent, and the quad runs from -offset
    // at the bottom to 20 - offset at the top. kGrowDown swaps the two ends: with bottom alignment
    // the bottom is then at 0 and the top at -20. Bottom wins over baseline.
    struct Case {
        uint32_t flags;
        float bottom, top;  // y of vertices 4 and 0
    } cases[] = {
        {0, 0, 20},
        {CRenderFont::kGrowDown, 20, 0},
        {CRenderFont::kAlignBottom, -20, 0},
        {CRenderFont::kAlignMiddle, -10, 10},
        {CRenderFont::kAlignBaseline, -ascent, 20 - ascent},
        {CRenderFont::kAlignBottom | CRenderFont::kAlignBaseline, -20, 0},
        {CRenderFont::kGrowDown | CRenderFont::kAlignBottom, 0, -20},
    };
    for (const Case& c : cases) {
        device->m_drawnStreams.clear();
        font->drawText(u"a", c.flags, nullptr, nullptr);
        ASSERT_EQ(quads().size(), 1u);
        EXPECT_FLOAT_EQ(quads()[0][4].y, c.bottom) << c.flags;
        EXPECT_FLOAT_EQ(quads()[0][0].y, c.top) << c.flags;
    }
}

TEST_F(m3dFontCache, ColoursShadeFromTopToBottom) {
    auto font = peru::makeObject<CRenderFont>(device.get(), nullptr);
    font->setFontCache(cache.get());
    font->drawText(u"a", 0, nullptr, nullptr);
    uint32_t colours[6];
    std::memcpy(colours, device->m_drawnStreams.back()[2].data(), sizeof colours);
    for (uint32_t c : colours) EXPECT_EQ(c, 0xFFFFFFFFu);

    font->setTopColour(0xFFFF0000);
    font->setBottomColour(0xFF0000FF);
    font->drawText(u"a", 0, nullptr, nullptr);
    std::memcpy(colours, device->m_drawnStreams.back()[2].data(), sizeof colours);
    // The quad is two triangles, 0-1-2 and 3-4-5. Vertices 0, 1 and 3 lie on the top edge and 2, 4
    // and 5 on the bottom edge.
    const uint32_t expected[6] = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF};
    EXPECT_EQ(std::vector<uint32_t>(colours, colours + 6), std::vector<uint32_t>(expected, expected + 6));

    // The output state blends over what is there.
    peru::P<IOutputParams> output = font->getRenderContext()->getOutputParams();
    EXPECT_TRUE(output->getAlphaBlend());
    EXPECT_EQ(output->getSourceBlend(), kBlendSourceAlpha);
    EXPECT_EQ(output->getDestinationBlend(), kBlendInverseSourceAlpha);
}

TEST_F(m3dFontCache, FullAtlasStartsOverAndOversizedGlyphsAreSkipped) {
    auto font = peru::makeObject<CRenderFont>(device.get(), nullptr);
    font->setFontCache(cache.get());
    // 'W' cannot fit even an empty atlas: it leaves its room and draws nothing.
    int32_t width = 0;
    font->drawText(u"aWb", 0, &width, nullptr);
    EXPECT_EQ(width, 7 + 600 + 9);
    ASSERT_EQ(quads().size(), 2u);
    EXPECT_FLOAT_EQ(quads()[1][4].x, 607.0f);

    // One glyph per row: the twenty-sixth starts a new atlas.
    std::u16string text;
    for (char16_t c = u'A'; c < u'A' + 30; ++c) {
        // A glyph of 480 leaves too little of a 512 row for a second one, and 30 of them cannot
        // share 25 rows. The atlas has to start over within the text, yet each glyph must still
        // give its quad. The loop passes 'W' too, which replaces its width of 600.
        cache->m_widths[c] = {0, 480, 0};
        text.push_back(c);
    }
    device->m_drawnStreams.clear();
    font->drawText(text.c_str(), 0, &width, nullptr);
    EXPECT_EQ(width, 30 * 480);
    EXPECT_EQ(quads().size(), 30u);
}

}  // namespace
}  // namespace m3d
