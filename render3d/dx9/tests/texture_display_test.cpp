/*
 * Checks, by drawing real pixels and reading them back, that a texture display context can be
 * drawn into, resized, reused and then sampled as a texture. Each drawing test follows one path:
 * select a display context on the device, clear it, draw, end the scene, then copy the surface
 * into a vector and compare pixels. Scenes are drawn either straight through the device or by a
 * world draw pass over a tree whose matrices the helper sets. The drawing tests finish by
 * requiring a GL error count of zero, so a right picture made with a failing call still fails.
 */
#include <cstring>

#include "Dx9TestSupport.h"
#include "render3d/DrawableNodes.h"
#include "render3d/ResourceStore.h"
#include "render3d/WorldDrawPass.h"

namespace m3d::dx9 {
namespace {

using test::Rig;

// Returns the pixels tightly packed, row by row, so pixel (x, y) is at y * width + x whatever the
// pitch is. It reads four bytes per pixel, so the image must have a 32-bit format.
std::vector<uint32_t> readBack(IImage& image) {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    image.lockPixels(&pixels, &pitch);
    std::vector<uint32_t> out;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            uint32_t p = 0;
            // Rows start at multiples of the pitch, which may exceed width * 4; memcpy also avoids
            // reading through a cast pointer.
            std::memcpy(&p, pixels + y * pitch + x * 4, 4);
            out.push_back(p);
        }
    image.unlockPixels();
    return out;
}

// Byte i of the colour, counted from the lowest, becomes component i: 0xFF0000FF gives 1, 0, 0, 1.
void clearTo(IRenderDevice& device, uint32_t colour) {
    CClearInstructions clear(CClearInstructions::kClearColour | CClearInstructions::kClearDepth);
    for (int i = 0; i < 4; ++i) clear.m_afColour[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
    device.clear(clear);
}

// The view is the identity, so the projection alone decides where world coordinates land on the
// target.
peru::P<CWorldTree> makeTree(IRenderDevice* device, const ttm::TMatrix44f& projection) {
    auto tree = peru::makeObject<CWorldTree>(device);
    peru::P<IVariables> variables = tree->getNodeVariables();
    variables->getMatrix(kProjectionTransform)->setValue(projection);
    variables->getMatrix(kViewTransform)->setValue(ttm::TMatrix44f::identity());
    return tree;
}

TEST(m3dDx9TextureDisplay, SizesRoundUpTheTextureOnly) {
    Rig rig;
    peru::P<ITextureDisplayContext> target = rig.device->createTextureDisplayContext();
    // Taken before the resize on purpose: the same surface object must report 300 x 200
    // afterwards.
    peru::P<ISurface> surface = target->getSurface();
    EXPECT_EQ(surface->getWidth(), 1);
    target->setSize(300, 200);
    peru::P<CVirtualTexture> view = target->getTexture();
    EXPECT_EQ(view->getWidth(), 300);
    EXPECT_EQ(view->getHeight(), 200);
    // 300 goes up to 512 and 200 to 256, while the view and the surface keep the size asked for.
    EXPECT_EQ(view->getTexture()->getWidth(), 512);
    EXPECT_EQ(view->getTexture()->getHeight(), 256);
    EXPECT_EQ(surface->getWidth(), 300);
    EXPECT_EQ(surface->getHeight(), 200);
    // The context itself is the same picture.
    auto* context = peru::tryCast<CTextureDisplayContext>(target.get());
    ASSERT_TRUE(context);
    // The qualified calls reach the base class versions directly, without virtual dispatch.
    EXPECT_EQ(context->CVirtualTexture::getWidth(), 300);
    EXPECT_EQ(context->CVirtualTexture::getTexture().get(), view->getTexture().get());
}

// A context nobody holds any more is handed out again with its textures, as a new one
// would be: 1 x 1 and cleared; one still held is not.
TEST(m3dDx9TextureDisplay, AContextLetGoIsHandedOutAgainClearedWithItsTextures) {
    Rig rig(4, 4);
    IRenderDevice& device = *rig.device;
    peru::P<ITextureDisplayContext> first = device.createTextureDisplayContext();
    first->setSize(300, 200);
    device.setDisplayContext(first.get());
    device.setViewport(0, 0, 300, 200);
    clearTo(device, 0xFFFF0000);
    device.endScene();
    // Selecting another context first means the device's current-context slot no longer refers to
    // the one about to be let go.
    device.setDisplayContext(rig.offscreen.get());
    // Raw pointers, because an owning one would keep the context held; they serve only for
    // comparing addresses.
    const ITextureDisplayContext* const made = first.get();
    const IBaseTexture* const texture = first->getTexture()->getTexture().get();
    first = nullptr;

    peru::P<ITextureDisplayContext> again = device.createTextureDisplayContext();
    EXPECT_EQ(again.get(), made);
    EXPECT_EQ(again->getSurface()->getWidth(), 1);
    EXPECT_EQ(again->getTexture()->getWidth(), 1);
    // 260 x 130 rounds up to 512 x 256, the same as 300 x 200 did, so the old texture still fits
    // and its address must match.
    again->setSize(260, 130);
    EXPECT_EQ(again->getTexture()->getTexture().get(), texture);
    EXPECT_EQ(again->getTexture()->getWidth(), 260);
    const std::vector<uint32_t> pixels = readBack(*again->getSurface());
    ASSERT_EQ(pixels.size(), 260u * 130u);
    // The first use filled the surface with a non-zero colour, so leftover contents would show
    // here. ASSERT stops at the first bad pixel instead of reporting up to 33800.
    for (uint32_t pixel : pixels) ASSERT_EQ(pixel, 0u);
    // The display context the device had stays its own.
    EXPECT_EQ(device.getDisplayContext().get(), static_cast<IDisplayContext*>(rig.offscreen.get()));

    // The context in again is still held, so this call has to produce a different one.
    peru::P<ITextureDisplayContext> other = device.createTextureDisplayContext();
    EXPECT_NE(other.get(), again.get());
    EXPECT_EQ(rig.counters().glErrors, 0u);
}

TEST(m3dDx9TextureDisplay, RenderedPictureIsATextureOfAnotherScene) {
    Rig rig(4, 4);
    IRenderDevice& device = *rig.device;
    peru::P<ITextureDisplayContext> target = device.createTextureDisplayContext();
    target->setSize(4, 4);

    // First scene: blue, with a white left half.
    device.setDisplayContext(target.get());
    device.setViewport(0, 0, 4, 4);
    clearTo(device, 0xFF0000FF);
    peru::P<IRenderContext> half = device.createRenderContext(nullptr);
    test::setMatrices(*half, test::screenProjection(4, 4));
    half->setPrimitiveType(kTriangleStrip);
    // Four corners of a strip, three floats each, making two triangles. The edges lie at half
    // pixels, away from pixel centres: x from -0.5 to 1.5 covers columns 0 and 1, and y from -0.5
    // to 3.5 covers all four rows.
    peru::P<IVertexBuffer> quad = test::makeStream<float>(
        device, {-0.5f, -0.5f, 0.5f, 1.5f, -0.5f, 0.5f, -0.5f, 3.5f, 0.5f, 1.5f, 3.5f, 0.5f}, 12);
    half->getResources()->setVertexStream(0, quad.get());
    half->getResources()->setStreamName(0, kStreamXYZ);
    device.draw(half.get(), 0, 2, 0);
    device.endScene();
    const std::vector<uint32_t> picture = readBack(*target->getSurface());
    ASSERT_EQ(picture.size(), 16u);
    // Index 0 is the first pixel of the first row, inside the quad; index 3 is the last of that
    // row, which keeps the clear colour.
    EXPECT_EQ(picture[0], 0xFFFFFFFFu);
    EXPECT_EQ(picture[3], 0xFF0000FFu);

    // Second scene: a rectangle over the whole target, textured with the first.
    auto store = peru::makeObject<CResourceStore>("/nonexistent/");
    store->setRenderDevice(&device);
    peru::P<CWorldTree> tree = makeTree(&device, ttm::TMatrix44f::identity());
    auto rect = peru::makeObject<CRectWorldNode>(&device, tree.get(), store.get(),
                                                 std::vector<peru::P<CVirtualTexture>>{target->getTexture()}, 1, 1, nullptr);
    // The comparison below is exact, so white and blue texels must not be blended where the halves
    // meet.
    rect->getRenderContext()->getResources()->setTextureFilter(0, 0);  // point sampling
    device.setDisplayContext(rig.offscreen.get());
    // Black occurs nowhere in the first picture, so a pixel the rectangle misses makes the
    // comparison fail.
    clearTo(device, 0xFF000000);
    CWorldDrawPass pass;
    pass.draw(*tree, nullptr);
    device.endScene();
    EXPECT_EQ(readBack(*rig.offscreen->getSurface()), picture);
    EXPECT_EQ(rig.counters().glErrors, 0u);
}

TEST(m3dDx9TextureDisplay, TextLightsOnlyItsGlyph) {
    Rig rig(32, 32);
    IRenderDevice& device = *rig.device;
    auto store = peru::makeObject<CResourceStore>("/nonexistent/");
    store->setRenderDevice(&device);
    peru::P<CWorldTree> tree = makeTree(&device, test::screenProjection(32, 32));
    auto text = peru::makeObject<CTextWorldNode>(&device, tree.get(), store.get());
    text->setFontSize(14);
    text->setText(u"A");
    text->setAlignment(CRenderFont::kGrowDown);
    text->getLocalTransform()->multiply(ttm::makeTranslation(8, 4, 0));

    device.setDisplayContext(rig.offscreen.get());
    clearTo(device, 0xFF000000);
    CWorldDrawPass pass;
    pass.draw(*tree, nullptr);
    device.endScene();

    float a = 0, b = 0, c = 0;
    text->getFontCache()->measure(u'A', a, b, c);
    // The glyph box starts from the translation (8, 4): a shifts its left edge, b is its width,
    // and the text grows down by one cell height.
    const float left = 8 + a, right = left + b, top = 4, bottom = 4 + float(text->getFontCache()->getCellHeight());
    const std::vector<uint32_t> pixels = readBack(*rig.offscreen->getSurface());
    int lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const uint32_t p = pixels[size_t(y) * 32 + size_t(x)];
            // The mask drops alpha, which the clear set to 0xFF, leaving black as unlit.
            if ((p & 0xFFFFFF) == 0) continue;
            ++lit;
            // One pixel of slack on each side allows for the glyph's edge pixels.
            EXPECT_TRUE(x >= left - 1 && x <= right && y >= top - 1 && y <= bottom) << x << "," << y;
            // White text: the three channels shine alike.
            EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
        }
    // Without this an empty picture would pass, since the checks above run only for lit pixels.
    EXPECT_GT(lit, 10);
    EXPECT_EQ(rig.counters().glErrors, 0u);
}

}  // namespace
}  // namespace m3d::dx9
