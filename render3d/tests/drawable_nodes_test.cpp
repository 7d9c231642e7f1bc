/*
 * Checks rectangle, model and text nodes on a render device that records its draws in memory. The
 * fixture hands that device to a resource store, then makes a world tree and fills in its
 * projection and view matrices. Nodes are built under the tree or alone and drawn by a
 * CWorldDrawPass or a direct draw(). The tests then read the recorded draws, or the streams,
 * textures and variables that a node put into its render context.
 */
#include <gtest/gtest.h>

#include "render3d/DrawableNodes.h"
#include "render3d/WorldDrawPass.h"
#include "render3d/tests/MemoryRenderDevice.h"

namespace m3d {
namespace {

using test::CMemoryRenderDevice;

class m3dDrawableNodes : public ::testing::Test {
protected:
    peru::P<CMemoryRenderDevice> device = peru::makeObject<CMemoryRenderDevice>();
    peru::P<CResourceStore> store = peru::makeObject<CResourceStore>("/nonexistent/");
    peru::P<CWorldTree> tree;

    void SetUp() override {
        store->setRenderDevice(device.get());
        tree = peru::makeObject<CWorldTree>(device.get());
        peru::P<IVariables> variables = tree->getNodeVariables();
        variables->getMatrix(kProjectionTransform)->setValue(ttm::TMatrix44f::identity());
        variables->getMatrix(kViewTransform)->setValue(ttm::TMatrix44f::identity());
    }
    // The result covers only the width x height part at the origin of a texture that may be
    // larger.
    peru::P<CVirtualTexture> virtualTexture(int32_t width, int32_t height, int32_t textureWidth, int32_t textureHeight) {
        peru::P<ITexture> texture = device->createTexture();
        texture->create(textureWidth, textureHeight, 0, 0, kFormatARGB);
        return peru::makeObject<CVirtualTexture>(texture.get(), 0, 0, width, height);
    }
};

TEST_F(m3dDrawableNodes, RectangleKeepsTheFirstTexturesAspect) {
    // The null entry makes the second texture the first real one, and the aspect comes from it:
    // 100 / 200 = 0.5 on y. The empty slot still counts, as texture i uses stream 3 + i, so this
    // texture is found at stream 4.
    auto rect = peru::makeObject<CRectWorldNode>(device.get(), tree.get(), store.get(),
                                                 std::vector<peru::P<CVirtualTexture>>{nullptr, virtualTexture(200, 100, 256, 128)},
                                                 1, 1, nullptr);
    peru::P<IResources> resources = rect->getRenderContext()->getResources();
    EXPECT_EQ(resources->getStreamName(0), kStreamXYZ);
    EXPECT_EQ(resources->getVertexStream(0).get(), store->getRectStream("rect.vertex", false).get());
    EXPECT_EQ(resources->getStreamName(1), kStreamNormal);
    EXPECT_FALSE(resources->getTexture(0));
    EXPECT_EQ(resources->getStreamName(3), getTextureStreamName(0));
    EXPECT_FALSE(resources->getVertexStream(3));
    EXPECT_TRUE(resources->getTexture(1));
    EXPECT_EQ(resources->getStreamName(4), getTextureStreamName(1));
    // The coordinates end where the used part of the texture ends: 200 / 256 and 100 / 128 are
    // both 0.78125. The store hands out one stream per name, so the pointers can be compared.
    EXPECT_EQ(resources->getVertexStream(4).get(),
              store->getRectStream("rect.texcoord[width=0.781250;height=0.781250]", false).get());
    EXPECT_EQ(rect->getRenderContext()->getPrimitiveType(), kTriangleStrip);
    const ttm::TMatrix44f& local = *rect->getLocalTransform();
    EXPECT_FLOAT_EQ(local[0], 1.0f);
    EXPECT_FLOAT_EQ(local[5], 0.5f);
    EXPECT_FLOAT_EQ(local[10], 1.0f);

    // Without textures it stays square and binds none.
    auto plain = peru::makeObject<CRectWorldNode>(device.get(), tree.get(), store.get(),
                                                  std::vector<peru::P<CVirtualTexture>>{}, 1, 1, nullptr);
    EXPECT_FLOAT_EQ((*plain->getLocalTransform())[0], 1.0f);
    EXPECT_FLOAT_EQ((*plain->getLocalTransform())[5], 1.0f);
    EXPECT_FALSE(plain->getRenderContext()->getResources()->getTexture(0));
}

TEST_F(m3dDrawableNodes, ColumnsAndRowsRepeatTheRectangle) {
    // Neighbours are 2 apart, and the offsets follow 2 * (i - (n - 1) / 2) in whole-number
    // division: three columns give -2, 0, 2 and two give 0, 2. Zero columns draw nothing.
    struct Case {
        int32_t columns, rows;
        std::vector<std::pair<float, float>> offsets;
    } cases[] = {
        {1, 1, {{0, 0}}},
        {2, 1, {{0, 0}, {2, 0}}},
        {3, 1, {{-2, 0}, {0, 0}, {2, 0}}},
        {1, 2, {{0, 0}, {0, 2}}},
        {0, 1, {}},
    };
    for (const Case& c : cases) {
        auto rect = peru::makeObject<CRectWorldNode>(device.get(), nullptr, store.get(),
                                                     std::vector<peru::P<CVirtualTexture>>{}, c.columns, c.rows, nullptr);
        peru::P<IVariables> variables = rect->getRenderContext()->getVariables();
        // No draw pass runs here, so the test sets the world matrix itself. The z of 5 must be
        // found in each copy, which shows that the offset is combined with this matrix and does
        // not replace it. Entries 12 to 14 hold the translation.
        variables->getMatrix(kWorldTransform)->setValue(ttm::makeTranslation(0, 0, 5));
        device->m_draws.clear();
        rect->draw();
        ASSERT_EQ(device->m_draws.size(), c.offsets.size()) << c.columns << "x" << c.rows;
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            EXPECT_FLOAT_EQ(device->m_draws[i].world[12], c.offsets[i].first);
            EXPECT_FLOAT_EQ(device->m_draws[i].world[13], c.offsets[i].second);
            EXPECT_FLOAT_EQ(device->m_draws[i].world[14], 5.0f);
            EXPECT_EQ(device->m_draws[i].nCount, 2u);
        }
    }
}

TEST_F(m3dDrawableNodes, InvisibleNodesDrawNothing) {
    auto model = peru::makeObject<CWorldModel>(device.get(), tree.get());
    model->setPrimitiveCount(7);
    auto rect = peru::makeObject<CRectWorldNode>(device.get(), tree.get(), store.get(),
                                                 std::vector<peru::P<CVirtualTexture>>{}, 1, 1, nullptr);
    auto text = peru::makeObject<CTextWorldNode>(device.get(), tree.get(), store.get());
    text->setText(u"A");
    CWorldDrawPass pass;
    pass.draw(*tree, nullptr);
    ASSERT_EQ(device->m_draws.size(), 3u);
    EXPECT_EQ(device->m_draws[0].nCount, 7u);

    device->m_draws.clear();
    model->setVisible(false);
    rect->setVisible(false);
    text->setVisible(false);
    // The hidden rectangle is moved so that its offset, should it end up in the tree's own world
    // matrix, would show as 3 instead of 0 in the last check.
    rect->getLocalTransform()->multiply(ttm::makeTranslation(3, 0, 0));
    pass.draw(*tree, nullptr);
    EXPECT_TRUE(device->m_draws.empty());
    // The pass still set the transforms.
    EXPECT_FLOAT_EQ((*tree->getNodeVariables()->getMatrix(kWorldTransform)->getValue())[12], 0.0f);
}

TEST_F(m3dDrawableNodes, TextNodesShareGlyphCaches) {
    auto first = peru::makeObject<CTextWorldNode>(device.get(), tree.get(), store.get());
    auto second = peru::makeObject<CTextWorldNode>(device.get(), tree.get(), store.get());
    EXPECT_EQ(first->getFontCache().get(), second->getFontCache().get());
    // A negative height is the character height in pixels. 16 matches 12 points at 96 dpi, 12 * 96
    // / 72, and the 20 points set below give 26.67, rounded to 27.
    EXPECT_EQ(first->getFontCache()->getFontDescription().height, -16);
    // Holding the old cache keeps its address from being used again, so the pointer comparison
    // after the size change means something.
    peru::P<CFontCache> before = first->getFontCache();
    first->setFontName(u"Arial");
    EXPECT_EQ(first->getFontCache().get(), before.get());
    first->setFontSize(20);
    EXPECT_NE(first->getFontCache().get(), before.get());
    EXPECT_EQ(first->getFontCache()->getFontDescription().height, -27);
    EXPECT_EQ(first->getRenderFont()->getFontCache().get(), first->getFontCache().get());

    // The render font's variables inherit from the parent's, so the scene matrices reach it.
    peru::P<IVariables> variables = first->getRenderContext()->getVariables();
    EXPECT_TRUE(variables->getVariable(kProjectionTransform));

    first->setTopColor(0xFFFF0000);
    // setColor() sets both ends of the shading, so the red top from the line before is replaced.
    first->setColor(0xFF00FF00);
    EXPECT_EQ(first->getRenderFont()->getTopColour(), 0xFF00FF00u);
    EXPECT_EQ(first->getRenderFont()->getBottomColour(), 0xFF00FF00u);
}

}  // namespace
}  // namespace m3d
