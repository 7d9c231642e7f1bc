/*
 * Draws small pictures and compares the pixels read back with values worked out by hand. The usual
 * path is makeRig, selectStage for texture stage 0, a clear, drawQuad inside a scene, then
 * readBack and pixelAt. States stay on the device between draws, so tests that loop over cases set
 * again whatever a case changes and clear before each one. Other tests cover texture updates, use
 * from a second thread, indexed drawing and presenting to registered windows.
 */
#include <cstring>
#include <thread>

#include "TestSupport.h"

namespace gpu9 {
namespace {

using test::drawQuad;
using test::makeRig;
using test::pixelAt;
using test::readBack;
using Bgra = std::array<std::uint8_t, 4>;

// Opaque black, so a pixel that no quad touched reads back as 0, 0, 0, 0xFF.
constexpr std::uint32_t black = 0xFF000000;

// Compares all four bytes, alpha included. They are widened to int first so that the difference
// can be negative.
void expectNear(const Bgra& got, const Bgra& want, int tolerance, const char* what) {
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(std::abs(int(got[i]) - int(want[i])), tolerance)
            << what << " byte " << i << ": " << int(got[i]) << " vs " << int(want[i]);
}

// A texture whose texels are given top row first as 0xAARRGGBB.
std::shared_ptr<Texture> makeTexture(Device& device, std::uint32_t w, std::uint32_t h,
                                     const std::vector<std::uint32_t>& texels, Pool pool = Pool::managed) {
    // Makes a single level, and texels must hold at least w * h entries. Returns null if creation
    // fails.
    std::shared_ptr<Texture> texture;
    EXPECT_EQ(device.createTexture(w, h, 1, 0, Format::argb8, pool, texture), ok);
    if (!texture) return nullptr;
    LockedRect rect;
    EXPECT_EQ(texture->lockRect(0, rect, 0), ok);
    // The source rows are tightly packed while the texture's rows lie rect.pitch bytes apart, so
    // each row is copied separately.
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(rect.bits) + std::size_t(y) * std::size_t(rect.pitch), &texels[y * w],
                    w * 4);  // little-endian 0xAARRGGBB is the bytes B, G, R, A
    EXPECT_EQ(texture->unlockRect(0), ok);
    return texture;
}

// Gives colour and alpha the same operation and arguments, so alpha is worked out just like the
// colour. selectArg1 ignores arg2; modulate multiplies both, by default with the diffuse colour.
void selectStage(Device& device, StageOp op, StageArg arg1, StageArg arg2 = StageArg::diffuse) {
    EXPECT_EQ(device.setStageState(0, StageState::colourOp, std::uint32_t(op)), ok);
    EXPECT_EQ(device.setStageState(0, StageState::colourArg1, std::uint32_t(arg1)), ok);
    EXPECT_EQ(device.setStageState(0, StageState::colourArg2, std::uint32_t(arg2)), ok);
    EXPECT_EQ(device.setStageState(0, StageState::alphaOp, std::uint32_t(op)), ok);
    EXPECT_EQ(device.setStageState(0, StageState::alphaArg1, std::uint32_t(arg1)), ok);
    EXPECT_EQ(device.setStageState(0, StageState::alphaArg2, std::uint32_t(arg2)), ok);
}

TEST(gpu9Render, LargeClearReadsBackInEveryPixel) {
    auto rig = makeRig(720, 576);
    ASSERT_TRUE(rig.device);
    ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, 0xFF102030, 1.0f, 0), ok);
    const auto pixels = readBack(*rig.device, rig.target);
    ASSERT_EQ(pixels.size(), 720u * 576u * 4u);
    // Wrong pixels are counted and checked once, as a separate check for each of the 414720 pixels
    // could flood the log. 0xFF102030 lies in memory as 30 20 10 FF.
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        wrong += pixels[i] != 0x30 || pixels[i + 1] != 0x20 || pixels[i + 2] != 0x10 || pixels[i + 3] != 0xFF;
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(rig.device->counters().glErrors, 0u);
}

TEST(gpu9Render, ClearCoversTheViewportOnly) {
    auto rig = makeRig(4, 4);
    ASSERT_EQ(rig.device->clear(clearFlag::target, black, 1.0f, 0), ok);
    // x 1, y 2, width 2, height 1: pixels (1, 2) and (2, 2) and no others turn white. The black
    // clear came before this, while the viewport still covered the whole target.
    ASSERT_EQ(rig.device->setViewport(Viewport{1, 2, 2, 1, 0.0f, 1.0f}), ok);
    ASSERT_EQ(rig.device->clear(clearFlag::target, 0xFFFFFFFF, 1.0f, 0), ok);
    const auto pixels = readBack(*rig.device, rig.target);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixelAt(pixels, 4, x, y)[0], (y == 2 && (x == 1 || x == 2)) ? 0xFF : 0) << x << "," << y;
}

// Pixel centres sit on integer screen positions: a quad covering x 0.6 to 1.4 holds only the
// centre of column 1.
TEST(gpu9Render, PixelCentresSitOnIntegers) {
    // The last case has only = 3, which stands for the top left 3 x 3 pixels. Its quad runs from
    // -0.4 to 3.0, so centres 0, 1 and 2 are inside, and centre 3 lies on the right and bottom
    // edges and is left out.
    struct Case { float x0, y0, x1, y1; int only; } cases[] = {  // only: 0 column 1, 1 row 1, 2 all
        {0.6f, 0.0f, 1.4f, 4.0f, 0},
        {0.0f, 0.6f, 4.0f, 1.4f, 1},
        {0.0f, 0.0f, 4.0f, 4.0f, 2},  // centres on the top and left edges are inside
        {-0.4f, -0.4f, 3.0f, 3.0f, 3},  // and those on the bottom and right edges are not
    };
    auto rig = makeRig(4, 4);
    ASSERT_TRUE(rig.device);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
    for (const Case& c : cases) {
        // Without this clear the white pixels of the case before would remain and count as lit.
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        ASSERT_EQ(drawQuad(*rig.device, c.x0, c.y0, c.x1, c.y1, 0.5f, 0xFFFFFFFF, {true, false}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        const auto pixels = readBack(*rig.device, rig.target);
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 4; ++x) {
                // Picks the expected shape: a column, a row, the whole target or the 3 x 3 block.
                const bool lit = c.only == 0 ? x == 1 : c.only == 1 ? y == 1 : c.only == 2 ? true : x < 3 && y < 3;
                EXPECT_EQ(pixelAt(pixels, 4, x, y)[2], lit ? 0xFF : 0x00) << x << "," << y;
            }
    }
}

TEST(gpu9Render, PointSampledTextureReproducesItsTexelsTopRowFirst) {
    auto rig = makeRig(2, 2);
    // Red and green on the top row, blue and white below. Four different colours show a picture
    // that is flipped either way.
    const std::vector<std::uint32_t> texels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    auto texture = makeTexture(*rig.device, 2, 2, texels);
    ASSERT_TRUE(texture);
    ASSERT_EQ(rig.device->setTexture(0, texture), ok);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::texture);
    ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
    ASSERT_EQ(rig.device->beginScene(), ok);
    // The half-pixel shift puts pixel centres on texel centres. Across a width of 2 from -0.5,
    // pixel 0 gets u = 0.5 / 2 = 0.25 and pixel 1 gets 0.75, the middles of the two texels.
    ASSERT_EQ(drawQuad(*rig.device, -0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFFFFFF, {false, true}), ok);
    ASSERT_EQ(rig.device->endScene(), ok);
    const auto pixels = readBack(*rig.device, rig.target);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // Copying the integer's bytes gives the B, G, R, A order of readBack on a little-endian
        // machine.
        Bgra want;
        std::memcpy(want.data(), &texels[i], 4);
        EXPECT_EQ(pixelAt(pixels, 2, i % 2, i / 2), want) << "texel " << i;
    }
}

TEST(gpu9Render, DepthTestHidesTheFartherQuadUnlessAlways) {
    // Red at depth 0.25 is drawn first, then blue at 0.75. With lessEqual the test 0.75 <= 0.25
    // fails and red stays; with always blue covers it although it is farther away.
    struct Case { Compare compare; std::uint8_t red, blue; } cases[] = {
        {Compare::lessEqual, 0xFF, 0x00},
        {Compare::always, 0x00, 0xFF},
    };
    auto rig = makeRig(4, 4);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
    for (const Case& c : cases) {
        ASSERT_EQ(rig.device->setRenderState(RenderState::depthFunction, std::uint32_t(c.compare)), ok);
        // Depth goes back to 1.0 for each case, so the red quad passes whatever the case before
        // left in the buffer.
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 4, 0.25f, 0xFFFF0000, {true, false}), ok);
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 4, 0.75f, 0xFF0000FF, {true, false}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        const auto p = pixelAt(readBack(*rig.device, rig.target), 4, 2, 2);
        EXPECT_EQ(p[2], c.red);
        EXPECT_EQ(p[0], c.blue);
    }
}

// The stage-0 set-ups the renderer uses, each with and without the streams it needs.
TEST(gpu9Render, FixedFunctionColourSources) {
    // The texel 0xFF3264C8 is 200, 100, 50, 255 in B, G, R, A order and the vertex colour is 128
    // in each byte. Modulate gives 200 * 128 / 255 = 100, then 50, 25 and 128. Without a colour
    // stream the diffuse colour is white, so the third case expects 255 throughout although the
    // vertices in the buffer hold 0x80808080.
    struct Case {
        const char* what;
        bool texture, colourStream;
        StageOp op;
        StageArg arg1;
        Bgra want;
    } cases[] = {
        {"texture x vertex colour", true, true, StageOp::modulate, StageArg::texture, {100, 50, 25, 128}},
        {"texture alone", true, false, StageOp::selectArg1, StageArg::texture, {200, 100, 50, 255}},
        {"white", false, false, StageOp::selectArg1, StageArg::diffuse, {255, 255, 255, 255}},
        {"vertex colour", false, true, StageOp::selectArg1, StageArg::diffuse, {128, 128, 128, 128}},
    };
    auto rig = makeRig(4, 4);
    auto texture = makeTexture(*rig.device, 1, 1, {0xFF3264C8});
    // Repeats the material and emissive source that makeRig has already set; the vertex colour
    // cases depend on both.
    Material material;
    material.emissive = {1, 1, 1, 1};
    ASSERT_EQ(rig.device->setMaterial(material), ok);
    ASSERT_EQ(rig.device->setRenderState(RenderState::emissiveSource, std::uint32_t(ColourSource::colour1)), ok);
    for (const Case& c : cases) {
        if (c.texture) {
            ASSERT_EQ(rig.device->setTexture(0, texture), ok);
        } else {
            // The texture of an earlier case would otherwise stay bound to stage 0.
            ASSERT_EQ(rig.device->setTexture(0, nullptr), ok);
        }
        selectStage(*rig.device, c.op, c.arg1);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 4, 0.5f, 0x80808080, {c.colourStream, true}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        // A tolerance of 1 allows for rounding: 200 * 128 / 255 is 100.4, for example.
        expectNear(pixelAt(readBack(*rig.device, rig.target), 4, 1, 1), c.want, 1, c.what);
    }
}

TEST(gpu9Render, HalfRedBlendedOverBlue) {
    auto rig = makeRig(4, 4);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
    // The clear supplies the blue that the quad is blended over.
    ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, 0xFF0000FF, 1.0f, 0), ok);
    ASSERT_EQ(rig.device->setRenderState(RenderState::blendEnable, 1), ok);
    ASSERT_EQ(rig.device->setRenderState(RenderState::sourceBlend, std::uint32_t(Blend::sourceAlpha)), ok);
    ASSERT_EQ(rig.device->setRenderState(RenderState::destinationBlend, std::uint32_t(Blend::invSourceAlpha)), ok);
    ASSERT_EQ(rig.device->beginScene(), ok);
    // Alpha 0x80 is 128 / 255, about 0.502. Red becomes 255 * 0.502 = 128 and the blue beneath
    // keeps 255 * 0.498 = 127; either value is accepted for both.
    ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 4, 0.5f, 0x80FF0000, {true, false}), ok);
    ASSERT_EQ(rig.device->endScene(), ok);
    const auto p = pixelAt(readBack(*rig.device, rig.target), 4, 2, 1);
    EXPECT_GE(p[2], 127);
    EXPECT_LE(p[2], 128);
    EXPECT_GE(p[0], 127);
    EXPECT_LE(p[0], 128);
    EXPECT_EQ(p[1], 0);
}

// Triangles that turn clockwise on screen are the front ones, as in the model kept here.
TEST(gpu9Render, CullModesFollowScreenWinding) {
    // The mode names the winding that is removed, so the clockwise quad vanishes with
    // Cull::clockwise and survives counterClockwise.
    struct Case { Cull cull; bool shown; } cases[] = {
        {Cull::none, true}, {Cull::counterClockwise, true}, {Cull::clockwise, false},
    };
    auto rig = makeRig(4, 4);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
    for (const Case& c : cases) {
        ASSERT_EQ(rig.device->setRenderState(RenderState::cullMode, std::uint32_t(c.cull)), ok);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        // The strip's first triangle (0,0) (4,0) (0,4) turns clockwise on a y-down screen.
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 4, 0.5f, 0xFFFFFFFF, {true, false}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        // Pixel (0, 0) lies in the strip's first triangle, the one whose winding is described
        // above.
        EXPECT_EQ(pixelAt(readBack(*rig.device, rig.target), 4, 0, 0)[0], c.shown ? 0xFF : 0) << unsigned(c.cull);
    }
}

TEST(gpu9Render, RenderTargetTextureReadsBackWhatWasDrawn) {
    auto rig = makeRig(4, 4);
    std::shared_ptr<Texture> target, copy;
    ASSERT_EQ(rig.device->createTexture(8, 4, 1, usage::renderTarget, Format::argb8, Pool::gpu, target), ok);
    // A level count of 0 asks for the full chain: 8 x 4, 4 x 2, 2 x 1 and 1 x 1 make the 4 levels
    // checked next.
    ASSERT_EQ(rig.device->createTexture(8, 4, 0, usage::dynamic, Format::argb8, Pool::systemMemory, copy), ok);
    EXPECT_EQ(copy->levelCount(), 4u);
    std::shared_ptr<Surface> level, copyLevel;
    ASSERT_EQ(target->surfaceLevel(0, level), ok);
    ASSERT_EQ(copy->surfaceLevel(0, copyLevel), ok);
    ASSERT_EQ(rig.device->setRenderTarget(0, level), ok);
    // The rig's depth buffer is 4 x 4 and does not fit the 8 x 4 target. With none bound, the
    // clear below names the target alone, since a depth clear would be refused.
    ASSERT_EQ(rig.device->setDepthStencil(nullptr), ok);
    // The rig's projection was made for 4 x 4; this one makes quad coordinates count pixels of the
    // 8 x 4 target.
    const auto projection = test::screenProjection(8, 4);
    ASSERT_EQ(rig.device->setTransform(TransformKind::projection, projection.data()), ok);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
    ASSERT_EQ(rig.device->clear(clearFlag::target, 0xFF0000FF, 1.0f, 0), ok);
    ASSERT_EQ(rig.device->beginScene(), ok);
    ASSERT_EQ(drawQuad(*rig.device, 0, 0, 4, 2, 0.5f, 0xFF00FF00, {true, false}), ok);
    ASSERT_EQ(rig.device->endScene(), ok);
    // The pixels go into level 0 of the copy through its surface, and the lock on the texture
    // itself then sees them.
    ASSERT_EQ(rig.device->readRenderTarget(*level, *copyLevel), ok);

    LockedRect rect;
    ASSERT_EQ(copy->lockRect(0, rect, lockFlag::readOnly), ok);
    EXPECT_GE(rect.pitch, 8 * 4);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const auto* p = static_cast<const std::uint8_t*>(rect.bits) + y * std::uint32_t(rect.pitch) + x * 4;
            // The quad covered x 0 to 4 and y 0 to 2, so green fills the top left quarter and blue
            // the rest. An upside-down read would show here.
            const bool green = x < 4 && y < 2;
            EXPECT_EQ(p[1], green ? 0xFF : 0) << x << "," << y;
            EXPECT_EQ(p[0], green ? 0 : 0xFF) << x << "," << y;
        }
    ASSERT_EQ(copy->unlockRect(0), ok);

    // Drawn with as a texture elsewhere, it shows the same picture.
    ASSERT_EQ(rig.device->setRenderTarget(0, rig.target), ok);
    // Depth buffer and projection go back together with the target. Under the 8 x 4 matrix the
    // quad below would cover only about the left half.
    ASSERT_EQ(rig.device->setDepthStencil(rig.depth), ok);
    const auto small = test::screenProjection(4, 4);
    ASSERT_EQ(rig.device->setTransform(TransformKind::projection, small.data()), ok);
    ASSERT_EQ(rig.device->setTexture(0, target), ok);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::texture);
    ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
    ASSERT_EQ(rig.device->beginScene(), ok);
    ASSERT_EQ(drawQuad(*rig.device, -0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFFFFFFFF, {false, true}), ok);
    ASSERT_EQ(rig.device->endScene(), ok);
    const auto pixels = readBack(*rig.device, rig.target);
    // Pixel (0, 0) samples u = 0.125, which is the border between texel columns 0 and 1; both are
    // green, so either gives the same answer. Pixel (3, 3) falls in the blue part in the same way.
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0)[1], 0xFF);
    EXPECT_EQ(pixelAt(pixels, 4, 3, 3)[0], 0xFF);
}

// Filters and address modes come from the sampler states of the stage, changed between draws.
TEST(gpu9Render, SamplerStatesChooseFilterAndAddress) {
    // The four pixels sample u = 0.125, 0.375, 0.625 and 0.875, which is -0.25, 0.25, 0.75 and
    // 1.25 counted in texels from the centre of the black one. Linear filtering mixes 0.25 * 255 =
    // 64 and 0.75 * 255 = 191 in the middle. Clamp holds the outer pixels at 0 and 255, while wrap
    // mixes in a quarter of the texel from the opposite edge and gives 64 and 191.
    struct Case { Filter filter; Address address; std::uint8_t want[4]; } cases[] = {
        {Filter::point, Address::clamp, {0, 0, 255, 255}},
        {Filter::linear, Address::clamp, {0, 64, 191, 255}},
        {Filter::linear, Address::wrap, {64, 64, 191, 191}},
        {Filter::point, Address::wrap, {0, 0, 255, 255}},
    };
    auto rig = makeRig(4, 1);
    auto texture = makeTexture(*rig.device, 2, 1, {0xFF000000, 0xFFFFFFFF});
    ASSERT_EQ(rig.device->setTexture(0, texture), ok);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::texture);
    for (const Case& c : cases) {
        // Both filters are set, so the result does not depend on whether the device treats the
        // draw as magnifying or minifying.
        for (SamplerState s : {SamplerState::magFilter, SamplerState::minFilter})
            ASSERT_EQ(rig.device->setSamplerState(0, s, std::uint32_t(c.filter)), ok);
        for (SamplerState s : {SamplerState::addressU, SamplerState::addressV})
            ASSERT_EQ(rig.device->setSamplerState(0, s, std::uint32_t(c.address)), ok);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        // From -0.5 to 0.5 in y the quad covers the single row, whose centre is at 0.
        ASSERT_EQ(drawQuad(*rig.device, -0.5f, -0.5f, 3.5f, 0.5f, 0.5f, 0xFFFFFFFF, {false, true}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        const auto pixels = readBack(*rig.device, rig.target);
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_NEAR(pixelAt(pixels, 4, x, 0)[1], c.want[x], 1)
                << "filter " << unsigned(c.filter) << " address " << unsigned(c.address) << " x " << x;
    }
}

// Cube faces keep the order +x, -x, +y, -y, +z, -z, reached through a GPU cube texture
// updated from its system-memory copy.
TEST(gpu9Render, CubeFacesArriveInOrder) {
    auto rig = makeRig(1, 1);
    std::shared_ptr<CubeTexture> gpu, copy;
    ASSERT_EQ(rig.device->createCubeTexture(2, 1, usage::dynamic, Format::argb8, Pool::gpu, gpu), ok);
    ASSERT_EQ(rig.device->createCubeTexture(2, 1, usage::dynamic, Format::argb8, Pool::systemMemory, copy), ok);
    // Each face gets one flat colour, so the value read later tells which face was sampled. The
    // largest blue is 5 * 40 = 200, which still fits a byte.
    for (std::uint32_t face = 0; face < 6; ++face) {
        LockedRect rect;
        ASSERT_EQ(copy->lockRect(CubeFace(face), 0, rect, lockFlag::discard), ok);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                const std::uint32_t texel = 0xFF000000u | (face * 40u);  // blue = 40 x face
                std::memcpy(static_cast<std::uint8_t*>(rect.bits) + y * rect.pitch + x * 4, &texel, 4);
            }
        ASSERT_EQ(copy->unlockRect(CubeFace(face), 0), ok);
        ASSERT_EQ(gpu->addDirtyRect(CubeFace(face)), ok);
    }
    // One update carries all six faces, after each has been unlocked.
    ASSERT_EQ(rig.device->updateTexture(*copy, *gpu), ok);

    const std::string source = R"(#version 450 core
layout(binding = 0) uniform samplerCube cube;
layout(location = 0) uniform vec4 direction;
layout(location = 0) out vec4 result;
void main() { result = texture(cube, direction.xyz); }
)";
    // Program code is passed as 32-bit words. One word more than size / 4, filled with zeros,
    // leaves at least one zero byte after the text: 7 characters take 2 words with 1 byte over, 8
    // take 3 words with 4 over.
    std::vector<std::uint32_t> code(source.size() / 4 + 1, 0);
    std::memcpy(code.data(), source.data(), source.size());
    std::shared_ptr<PixelProgram> program;
    std::string log;
    ASSERT_EQ(rig.device->createPixelProgram(code.data(), code.size(), program, &log), ok) << log;
    ASSERT_EQ(rig.device->setPixelProgram(program), ok);
    ASSERT_EQ(rig.device->setTexture(0, gpu), ok);
    // One axis per face in the order the faces were filled. The fourth number is padding, as a
    // constant register holds four floats and the shader reads xyz.
    const float directions[6][4] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0},
                                    {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
    for (std::uint32_t face = 0; face < 6; ++face) {
        // Constant register 0 feeds the uniform at location 0, the direction.
        ASSERT_EQ(rig.device->setPixelConstantF(0, directions[face], 1), ok);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        // The program reads neither vertex colour nor texture coordinates, so both streams are
        // left out.
        ASSERT_EQ(drawQuad(*rig.device, 0, 0, 1, 1, 0.5f, 0xFFFFFFFF, {false, false}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        EXPECT_EQ(pixelAt(readBack(*rig.device, rig.target), 1, 0, 0)[0], face * 40) << "face " << face;
    }
    EXPECT_EQ(rig.device->counters().glErrors, 0u);
}

// The system-memory copy is written on a thread with no GL context; the GPU texture shows it.
TEST(gpu9Render, UpdatedSystemMemoryCopyReachesTheGpuTexture) {
    auto rig = makeRig(2, 2);
    std::shared_ptr<Texture> gpu, copy;
    ASSERT_EQ(rig.device->createTexture(2, 2, 1, usage::dynamic, Format::argb8, Pool::gpu, gpu), ok);
    // A level count of 0 gives the copy a full chain, 2 x 2 and 1 x 1, while the GPU texture has
    // one level. The update has to accept that difference.
    ASSERT_EQ(rig.device->createTexture(2, 2, 0, usage::dynamic, Format::argb8, Pool::systemMemory, copy), ok);
    const std::uint32_t texels[4] = {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC};
    // An ASSERT that fails inside the lambda leaves the lambda alone; the main thread goes on and
    // the pixel comparison below fails as well.
    std::thread writer([&] {
        LockedRect rect;
        ASSERT_EQ(copy->lockRect(0, rect, lockFlag::discard), ok);
        for (int y = 0; y < 2; ++y)
            std::memcpy(static_cast<std::uint8_t*>(rect.bits) + y * rect.pitch, &texels[y * 2], 8);
        ASSERT_EQ(copy->unlockRect(0), ok);
        ASSERT_EQ(gpu->addDirtyRect(), ok);
        ASSERT_EQ(rig.device->updateTexture(*copy, *gpu), ok);
    });
    // Joining before the device is used again keeps the two threads from calling it at the same
    // time.
    writer.join();
    ASSERT_EQ(rig.device->setTexture(0, gpu), ok);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::texture);
    ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
    ASSERT_EQ(rig.device->beginScene(), ok);
    // The half-pixel shift lines up pixels and texels, so the texels must come back exactly.
    ASSERT_EQ(drawQuad(*rig.device, -0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFFFFFFFF, {false, true}), ok);
    ASSERT_EQ(rig.device->endScene(), ok);
    const auto pixels = readBack(*rig.device, rig.target);
    for (std::uint32_t i = 0; i < 4; ++i) {
        Bgra want;
        std::memcpy(want.data(), &texels[i], 4);
        EXPECT_EQ(pixelAt(pixels, 2, i % 2, i / 2), want) << "texel " << i;
    }
}

TEST(gpu9Render, DeviceMadeOnOneThreadDrawsOnAnother) {
    auto rig = makeRig(4, 4);
    ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
    std::vector<std::uint8_t> pixels;
    // The device was created and cleared on the main thread; stage set-up, drawing and reading
    // back all happen on this one, one thread at a time.
    std::thread renderer([&] {
        selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
        ASSERT_EQ(rig.device->beginScene(), ok);
        ASSERT_EQ(drawQuad(*rig.device, 1, 1, 3, 3, 0.5f, 0xFF00FF00, {true, false}), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        pixels = readBack(*rig.device, rig.target);
    });
    renderer.join();
    // 4 * 4 pixels of 4 bytes. If an assertion on the other thread stopped it early, pixels is
    // empty, and this check ends the test before pixelAt indexes it.
    ASSERT_EQ(pixels.size(), 64u);
    // The quad from 1 to 3 covers pixels 1 and 2 each way, so (1, 1) is green and (0, 0) keeps the
    // clear colour.
    EXPECT_EQ(pixelAt(pixels, 4, 1, 1), (Bgra{0, 0xFF, 0, 0xFF}));
    EXPECT_EQ(pixelAt(pixels, 4, 0, 0), (Bgra{0, 0, 0, 0xFF}));
    // And back on the first thread.
    EXPECT_EQ(pixelAt(readBack(*rig.device, rig.target), 4, 2, 2), (Bgra{0, 0xFF, 0, 0xFF}));
}

TEST(gpu9Render, IndexedDrawWithBaseVertex) {
    auto rig = makeRig(4, 4);
    selectStage(*rig.device, StageOp::selectArg1, StageArg::diffuse);
    // Two unused vertices first; the indices count from the base vertex 2.
    const test::Vertex vertices[] = {
        {9, 9, 0, 0, 0, 0}, {9, 9, 0, 0, 0, 0},
        {0, 0, 0.5f, 0xFFFF0000, 0, 0}, {4, 0, 0.5f, 0xFFFF0000, 0, 0}, {0, 4, 0.5f, 0xFFFF0000, 0, 0},
    };
    // Runs the same triangle with 16-bit and 32-bit indices, with new buffers each time.
    for (Format format : {Format::index16, Format::index32}) {
        std::shared_ptr<VertexBuffer> vb;
        std::shared_ptr<IndexBuffer> ib;
        ASSERT_EQ(rig.device->createVertexBuffer(sizeof vertices, usage::dynamic, Pool::systemMemory, vb), ok);
        const std::uint32_t size = format == Format::index32 ? 4 : 2;
        ASSERT_EQ(rig.device->createIndexBuffer(3 * size, 0, format, Pool::managed, ib), ok);
        EXPECT_EQ(ib->format(), format);
        void* data = nullptr;
        ASSERT_EQ(vb->lock(data, lockFlag::discard), ok);
        std::memcpy(data, vertices, sizeof vertices);
        ASSERT_EQ(vb->unlock(), ok);
        ASSERT_EQ(ib->lock(data, 0), ok);
        // The indices have to be written in the width the buffer was created with, or the draw
        // would read other numbers.
        for (std::uint32_t i = 0; i < 3; ++i) {
            if (size == 4) static_cast<std::uint32_t*>(data)[i] = i;
            else static_cast<std::uint16_t*>(data)[i] = std::uint16_t(i);
        }
        ASSERT_EQ(ib->unlock(), ok);
        // Offsets follow test::Vertex as in drawQuad. The texture coordinates are not declared,
        // but the stride still has to step over them.
        const VertexElement elements[] = {{0, 0, ElementType::float3, 0, ElementUsage::position, 0},
                                          {0, 12, ElementType::colour, 0, ElementUsage::colour, 0},
                                          endOfElements};
        std::shared_ptr<VertexLayout> layout;
        ASSERT_EQ(rig.device->createVertexLayout(elements, layout), ok);
        ASSERT_EQ(rig.device->setVertexLayout(layout), ok);
        ASSERT_EQ(rig.device->setStreamSource(0, vb, 0, sizeof(test::Vertex)), ok);
        ASSERT_EQ(rig.device->setIndices(ib), ok);
        ASSERT_EQ(rig.device->clear(clearFlag::target | clearFlag::depth, black, 1.0f, 0), ok);
        ASSERT_EQ(rig.device->beginScene(), ok);
        // Indices 0 to 2 plus base vertex 2 reach vertices 2 to 4, the last three of five. If the
        // base were ignored, the unused vertices would be drawn and pixel (0, 0) would stay black.
        ASSERT_EQ(rig.device->drawIndexed(Primitive::triangles, 2, 0, 3, 0, 1), ok);
        ASSERT_EQ(rig.device->endScene(), ok);
        const auto pixels = readBack(*rig.device, rig.target);
        // The triangle's slanted edge runs from (4, 0) to (0, 4), so (0, 0) is inside and (3, 3),
        // where x + y is 6, is outside.
        EXPECT_EQ(pixelAt(pixels, 4, 0, 0)[2], 0xFF);
        EXPECT_EQ(pixelAt(pixels, 4, 3, 3)[2], 0x00);
    }
}

// A registered window gets each presented picture as top-down rows; a second window has its
// own swap chain.
TEST(gpu9Render, PresentHandsRowsToTheWindow) {
    // The addresses of these two locals serve as distinct window handles.
    int first = 0, second = 0;
    struct Seen { std::uint32_t width = 0, height = 0; std::vector<std::uint8_t> rows; } seenFirst, seenSecond;
    // The returned sink keeps a reference to its Seen, which must therefore live until the window
    // is unregistered. The rows are copied during the call, so the test does not hold on to the
    // device's pointer.
    auto sinkInto = [](Seen& seen) {
        return [&seen](const std::uint8_t* rows, std::uint32_t w, std::uint32_t h, std::uint32_t pitch) {
            seen.width = w;
            seen.height = h;
            seen.rows.assign(rows, rows + std::size_t(pitch) * h);
        };
    };
    registerWindow(&first, 6, 3, sinkInto(seenFirst));
    registerWindow(&second, 2, 2, sinkInto(seenSecond));
    std::shared_ptr<Runtime> runtime;
    ASSERT_EQ(createRuntime(AdapterKind::software, runtime), ok);
    PresentParams params;
    params.deviceWindow = &first;
    params.autoDepthStencil = true;
    std::shared_ptr<Device> device;
    ASSERT_EQ(runtime->createDevice(0, DeviceType::hal, &first, 0x84, params, device), ok);
    std::shared_ptr<SwapChain> own, extra;
    ASSERT_EQ(device->swapChain(0, own), ok);
    // The same parameters are used again for the second chain, with just the window changed.
    params.deviceWindow = &second;
    ASSERT_EQ(device->createAdditionalSwapChain(params, extra), ok);

    // Alpha 0x80 is given on purpose: the window picture has to show 0xFF instead.
    ASSERT_EQ(device->clear(clearFlag::target | clearFlag::depth, 0x80102030, 1.0f, 0), ok);
    ASSERT_EQ(own->present(), ok);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(extra->backBuffer(0, back), ok);
    // The clear goes to whichever target is bound, so the second chain's back buffer has to be
    // bound before it can be filled.
    ASSERT_EQ(device->setRenderTarget(0, back), ok);
    ASSERT_EQ(device->clear(clearFlag::target, 0xFF405060, 1.0f, 0), ok);
    ASSERT_EQ(extra->present(), ok);

    EXPECT_EQ(seenFirst.width, 6u);
    EXPECT_EQ(seenFirst.height, 3u);
    // The sink stores pitch * height bytes, so a size of 72 also shows that the rows arrive
    // without padding.
    ASSERT_EQ(seenFirst.rows.size(), 6u * 3u * 4u);
    // X8R8G8B8 reads alpha as 1.
    EXPECT_EQ(pixelAt(seenFirst.rows, 6, 5, 2), (Bgra{0x30, 0x20, 0x10, 0xFF}));
    // The second window saw its own size and colour, so the two chains do not share a back buffer.
    EXPECT_EQ(seenSecond.width, 2u);
    ASSERT_EQ(seenSecond.rows.size(), 16u);
    EXPECT_EQ(pixelAt(seenSecond.rows, 2, 1, 1), (Bgra{0x60, 0x50, 0x40, 0xFF}));

    // Presenting to a window that is no longer registered is refused, and the check after it shows
    // that no GL error results.
    unregisterWindow(&second);
    EXPECT_EQ(extra->present(), invalidCall);
    EXPECT_EQ(device->counters().glErrors, 0u);

    // A swap chain outlives its device.
    device.reset();
    // Emptied so that the pixel checked below can come from the new present alone. The sink still
    // refers to this same object.
    seenFirst = {};
    EXPECT_EQ(own->present(), ok);
    EXPECT_EQ(pixelAt(seenFirst.rows, 6, 0, 0), (Bgra{0x30, 0x20, 0x10, 0xFF}));
    // Done before seenFirst goes out of scope, as the registered sink refers to it.
    unregisterWindow(&first);
}

}  // namespace
}  // namespace gpu9
