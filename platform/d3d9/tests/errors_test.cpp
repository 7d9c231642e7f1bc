/*
 * Checks the calls a device refuses and the counters it keeps. Every test builds its own rig,
 * makes calls and compares each Result with the one expected; most refusals are paired with a
 * similar call that succeeds, so that the cause is clear. Refusals have to come back as
 * invalidCall and, where the tests look at the counters, without raising a GL error. Draws need an
 * open scene, which the draw tests therefore begin first.
 */
#include <functional>

#include "TestSupport.h"

namespace gpu9 {
namespace {

using test::drawQuad;
using test::makeRig;

// Calls the device must refuse, each with the result it gives.
TEST(gpu9Errors, BadInputIsRefused) {
    auto rig = makeRig(2, 2);
    ASSERT_TRUE(rig.device);
    Device& d = *rig.device;
    DeviceCaps caps;
    ASSERT_EQ(d.caps(caps), ok);
    // One texel above the reported limit: with a limit of 2048 this is 2049.
    const std::uint32_t tooBig = caps.maxTextureWidth + 1;
    const float f[8] = {};
    const std::int32_t i[8] = {};
    std::shared_ptr<Texture> texture;
    std::shared_ptr<CubeTexture> cube;
    std::shared_ptr<Surface> surface;
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;

    // Each call is wrapped in a lambda so that it runs in the loop below, in table order and with
    // its label. The register cases turn on first + count <= 256: 254 + 3 = 257 and 250 + 8 = 258
    // are refused, while 255 + 1 = 256 is accepted. The depth clear case unbinds the depth buffer
    // and binds it again before returning, so the stencil case after it is refused for the D16
    // format and not for a missing buffer.
    struct Case { const char* what; std::function<Result()> call; Result want; } cases[] = {
        {"0 x 0 texture", [&] { return d.createTexture(0, 0, 1, 0, Format::argb8, Pool::managed, texture); }, invalidCall},
        {"0 wide texture", [&] { return d.createTexture(0, 4, 1, 0, Format::argb8, Pool::managed, texture); }, invalidCall},
        {"oversized texture", [&] { return d.createTexture(tooBig, 4, 1, 0, Format::argb8, Pool::managed, texture); }, invalidCall},
        {"oversized cube", [&] { return d.createCubeTexture(tooBig, 1, 0, Format::argb8, Pool::managed, cube); }, invalidCall},
        {"depth-format texture", [&] { return d.createTexture(4, 4, 1, 0, Format::d16, Pool::managed, texture); }, invalidCall},
        {"0 x 0 render target", [&] { return d.createRenderTarget(0, 0, Format::argb8, surface); }, invalidCall},
        {"colour depth buffer", [&] { return d.createDepthStencil(4, 4, Format::argb8, surface); }, invalidCall},
        {"empty vertex buffer", [&] { return d.createVertexBuffer(0, 0, Pool::managed, vb); }, invalidCall},
        {"index buffer of floats", [&] { return d.createIndexBuffer(12, 0, Format::argb8, Pool::managed, ib); }, invalidCall},
        {"float register 256", [&] { return d.setVertexConstantF(256, f, 1); }, invalidCall},
        {"float registers past 255", [&] { return d.setPixelConstantF(254, f, 3); }, invalidCall},
        {"int register 256", [&] { return d.setPixelConstantI(256, i, 1); }, invalidCall},
        {"bool registers past 255", [&] { return d.setVertexConstantB(250, i, 8); }, invalidCall},
        {"last float register", [&] { return d.setVertexConstantF(255, f, 1); }, ok},
        {"render state outside the set", [&] { return d.setRenderState(RenderState(9999), 1); }, invalidCall},
        {"stage 8", [&] { return d.setStageState(8, StageState::colourOp, 1); }, invalidCall},
        {"sampler 16", [&] { return d.setSamplerState(16, SamplerState::magFilter, 1); }, invalidCall},
        {"stream 16", [&] { return d.setStreamSource(16, nullptr, 0, 0); }, invalidCall},
        {"draw outside a scene", [&] { return d.draw(Primitive::triangles, 0, 1); }, invalidCall},
        {"end without begin", [&] { return d.endScene(); }, invalidCall},
        {"depth clear without depth buffer",
         [&] { d.setDepthStencil(nullptr); Result r = d.clear(clearFlag::depth, 0, 1.0f, 0); d.setDepthStencil(rig.depth); return r; },
         invalidCall},
        {"stencil clear on D16", [&] { return d.clear(clearFlag::stencil, 0, 1.0f, 0); }, invalidCall},
        {"depth buffer as render target", [&] { return d.setRenderTarget(0, rig.depth); }, invalidCall},
        {"second render target", [&] { return d.setRenderTarget(1, rig.target); }, invalidCall},
        {"empty program code", [&] { std::shared_ptr<PixelProgram> p; const std::uint32_t z = 0; return d.createPixelProgram(&z, 1, p); }, invalidCall},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
    // A bad argument has to be caught before it reaches GL, where it would be counted as an error.
    EXPECT_EQ(d.counters().glErrors, 0u);
}

// Takes each lockable kind of resource through lock, second lock, unlock and second unlock. A
// refused second lock must leave the first one in force, which the successful unlock after it
// shows.
TEST(gpu9Errors, LocksDoNotNest) {
    auto rig = makeRig(2, 2);
    Device& d = *rig.device;
    std::shared_ptr<Texture> managed, gpu;
    std::shared_ptr<CubeTexture> cube;
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<Surface> plain;
    // The resources differ in pool as well as kind, since the pool decides whether there is memory
    // to lock.
    ASSERT_EQ(d.createTexture(4, 4, 1, 0, Format::xrgb8, Pool::managed, managed), ok);
    ASSERT_EQ(d.createTexture(4, 4, 1, usage::renderTarget, Format::argb8, Pool::gpu, gpu), ok);
    ASSERT_EQ(d.createCubeTexture(4, 1, usage::dynamic, Format::argb8, Pool::systemMemory, cube), ok);
    ASSERT_EQ(d.createVertexBuffer(64, usage::dynamic, Pool::systemMemory, vb), ok);
    ASSERT_EQ(d.createOffscreenPlain(4, 4, Format::argb8, Pool::systemMemory, plain), ok);

    LockedRect rect;
    void* data = nullptr;
    ASSERT_EQ(managed->lockRect(0, rect, 0), ok);
    // Four texels of 4 bytes make 16; the pitch may be larger, so code that walks rows has to use
    // it.
    EXPECT_GE(rect.pitch, 16);
    EXPECT_EQ(managed->lockRect(0, rect, 0), invalidCall);
    EXPECT_EQ(managed->unlockRect(0), ok);
    EXPECT_EQ(managed->unlockRect(0), invalidCall);
    // The texture was created with one level, so level 1 is out of range.
    EXPECT_EQ(managed->lockRect(1, rect, 0), invalidCall);  // one level only

    EXPECT_EQ(gpu->lockRect(0, rect, 0), invalidCall);  // GPU memory has no CPU copy

    // Both faces are held at the same time here, and each is then released by its own unlock.
    ASSERT_EQ(cube->lockRect(CubeFace::negativeY, 0, rect, 0), ok);
    EXPECT_EQ(cube->lockRect(CubeFace::negativeY, 0, rect, 0), invalidCall);
    EXPECT_EQ(cube->lockRect(CubeFace::positiveZ, 0, rect, 0), ok);  // faces lock apart
    EXPECT_EQ(cube->unlockRect(CubeFace::negativeY, 0), ok);
    EXPECT_EQ(cube->unlockRect(CubeFace::positiveZ, 0), ok);

    ASSERT_EQ(vb->lock(data, lockFlag::discard), ok);
    // The first lock asked for discard and this one does not; the flags make no difference to the
    // refusal.
    EXPECT_EQ(vb->lock(data, 0), invalidCall);
    EXPECT_EQ(vb->unlock(), ok);
    EXPECT_EQ(vb->unlock(), invalidCall);

    ASSERT_EQ(plain->lockRect(rect, 0), ok);
    EXPECT_EQ(plain->lockRect(rect, 0), invalidCall);
    EXPECT_EQ(plain->unlockRect(), ok);
    EXPECT_EQ(plain->unlockRect(), invalidCall);
    // The rig's target is a render target and cannot be locked, which is why readBack goes through
    // a copy.
    EXPECT_EQ(rig.target->lockRect(rect, 0), invalidCall);
}

// A draw that would read vertices or indices past the end of its buffers is refused.
TEST(gpu9Errors, DrawsStayInsideTheirBuffers) {
    auto rig = makeRig(2, 2);
    Device& d = *rig.device;
    // Outside a scene a draw gives invalidCall too, and the refused cases would then pass for the
    // wrong reason.
    ASSERT_EQ(d.beginScene(), ok);
    ASSERT_EQ(drawQuad(d, 0, 0, 2, 2, 0.5f, 0xFFFFFFFF), ok);  // leaves a 4-vertex stream bound
    std::shared_ptr<IndexBuffer> ib;
    // Six 16-bit indices, exactly enough for two separate triangles.
    ASSERT_EQ(d.createIndexBuffer(6 * 2, 0, Format::index16, Pool::managed, ib), ok);
    ASSERT_EQ(d.setIndices(ib), ok);
    // A strip of n triangles reads n + 2 vertices, so 2 need the 4 there are and 3 need a fifth;
    // starting at vertex 1 also runs one past the end. The huge count needs 3 * 0xFFFFFFFF
    // vertices, more than 32 bits hold, so the check must not be fooled by overflow. Indexed
    // arguments are base vertex, lowest index, vertex count, first index and primitive count: 1 +
    // 0 + 4 = 5 vertices is one too many, and 3 + 2 * 3 = 9 indices exceed 6.
    struct Case { const char* what; std::function<Result()> call; Result want; } cases[] = {
        {"strip of 4", [&] { return d.draw(Primitive::triangleStrip, 0, 2); }, ok},
        {"strip of 5", [&] { return d.draw(Primitive::triangleStrip, 0, 3); }, invalidCall},
        {"strip from vertex 1", [&] { return d.draw(Primitive::triangleStrip, 1, 2); }, invalidCall},
        {"no primitives", [&] { return d.draw(Primitive::triangles, 0, 0); }, invalidCall},
        {"huge count", [&] { return d.draw(Primitive::triangles, 0, 0xFFFFFFFF); }, invalidCall},
        {"indexed inside", [&] { return d.drawIndexed(Primitive::triangles, 0, 0, 4, 0, 2); }, ok},
        {"indexed vertex range past the end", [&] { return d.drawIndexed(Primitive::triangles, 1, 0, 4, 0, 2); }, invalidCall},
        {"indices past the end", [&] { return d.drawIndexed(Primitive::triangles, 0, 0, 4, 3, 2); }, invalidCall},
        {"no vertices", [&] { return d.drawIndexed(Primitive::triangles, 0, 0, 0, 0, 1); }, invalidCall},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.want) << c.what;
    // The scene is still open after the refused draws, so it can be ended normally.
    ASSERT_EQ(d.endScene(), ok);
    EXPECT_EQ(d.counters().glErrors, 0u);
}

// GL names mean nothing in another device's context, so its resources are refused.
TEST(gpu9Errors, ResourcesOfAnotherDeviceAreRefused) {
    auto mine = makeRig(2, 2);
    auto other = makeRig(2, 2);
    Device& d = *mine.device;
    Device& o = *other.device;
    std::shared_ptr<Texture> texture, copy, own;
    std::shared_ptr<VertexBuffer> vb;
    std::shared_ptr<IndexBuffer> ib;
    // All but one of these belong to the other device. Sizes and formats match, so ownership is
    // what sets the refused calls apart.
    ASSERT_EQ(o.createTexture(2, 2, 1, 0, Format::argb8, Pool::gpu, texture), ok);
    ASSERT_EQ(o.createTexture(2, 2, 1, 0, Format::argb8, Pool::systemMemory, copy), ok);
    ASSERT_EQ(d.createTexture(2, 2, 1, 0, Format::argb8, Pool::gpu, own), ok);
    ASSERT_EQ(o.createVertexBuffer(16, 0, Pool::managed, vb), ok);
    ASSERT_EQ(o.createIndexBuffer(6, 0, Format::index16, Pool::managed, ib), ok);
    EXPECT_EQ(d.setTexture(0, texture), invalidCall);
    EXPECT_EQ(d.setStreamSource(0, vb, 0, 16), invalidCall);
    EXPECT_EQ(d.setIndices(ib), invalidCall);
    EXPECT_EQ(d.setRenderTarget(0, other.target), invalidCall);
    EXPECT_EQ(d.setDepthStencil(other.depth), invalidCall);
    // Source and destination must both belong to the device called; here the source does not.
    EXPECT_EQ(d.updateTexture(*copy, *own), invalidCall);
    // The same source goes through on its own device, so the refusal above was not due to the
    // texture.
    EXPECT_EQ(o.updateTexture(*copy, *texture), ok);
}

// The counters see every call, so a caller's state cache can be checked from outside.
TEST(gpu9Errors, CountersSeeEachCall) {
    auto rig = makeRig(2, 2);
    Device& d = *rig.device;
    ASSERT_EQ(d.clear(clearFlag::target | clearFlag::depth, 0, 1.0f, 0), ok);
    // makeRig and the clear above have already been counted, render states included, so the counts
    // start again from zero here.
    d.resetCounters();
    EXPECT_EQ(d.counters().of(Call::clear), 0u);

    // The same state is set twice on purpose: the counters count calls, not changes of value.
    ASSERT_EQ(d.setRenderState(RenderState::destinationBlend, std::uint32_t(Blend::invSourceAlpha)), ok);
    ASSERT_EQ(d.setRenderState(RenderState::destinationBlend, std::uint32_t(Blend::one)), ok);
    ASSERT_EQ(d.setRenderState(RenderState::blendEnable, 0), ok);
    const float f[4] = {};
    ASSERT_EQ(d.setPixelConstantF(0, f, 1), ok);
    ASSERT_EQ(d.beginScene(), ok);
    ASSERT_EQ(drawQuad(d, 0, 0, 2, 2, 0.5f, 0xFFFFFFFF), ok);
    ASSERT_EQ(d.endScene(), ok);

    // This is a copy, so the calls made further down do not alter the numbers compared here.
    const CallCounters c = d.counters();
    // Two destinationBlend calls and one blendEnable call add up to 3. The single layout, stream
    // and draw calls below come from the one drawQuad.
    EXPECT_EQ(c.of(Call::setRenderState), 3u);
    EXPECT_EQ(c.of(RenderState::destinationBlend), 2u);
    EXPECT_EQ(c.of(RenderState::blendEnable), 1u);
    EXPECT_EQ(c.of(RenderState::sourceBlend), 0u);
    EXPECT_EQ(c.of(Call::setPixelConstantF), 1u);
    EXPECT_EQ(c.of(Call::setVertexConstantF), 0u);
    EXPECT_EQ(c.of(Call::createVertexLayout), 1u);
    EXPECT_EQ(c.of(Call::setVertexLayout), 1u);
    EXPECT_EQ(c.of(Call::setStreamSource), 1u);
    EXPECT_EQ(c.of(Call::setIndices), 0u);
    EXPECT_EQ(c.of(Call::draw), 1u);
    EXPECT_EQ(c.of(Call::drawIndexed), 0u);
    EXPECT_EQ(c.of(Call::beginScene), 1u);
    EXPECT_EQ(c.of(Call::endScene), 1u);
    EXPECT_EQ(c.glErrors, 0u);
    EXPECT_FALSE(c.lastDraw.indexed);
    EXPECT_EQ(c.lastDraw.type, Primitive::triangleStrip);
    EXPECT_EQ(c.lastDraw.start, 0u);
    EXPECT_EQ(c.lastDraw.primitiveCount, 2u);
    // A refused draw is still recorded as asked.
    EXPECT_EQ(d.drawIndexed(Primitive::triangles, 3, 1, 5, 6, 2), invalidCall);
    // The scene has ended and no index buffer is set, so that draw could not run. Its five numbers
    // all differ, so two fields stored in each other's place would be noticed.
    const DrawRecord last = d.counters().lastDraw;
    EXPECT_TRUE(last.indexed);
    EXPECT_EQ(last.type, Primitive::triangles);
    EXPECT_EQ(last.baseVertex, 3);
    EXPECT_EQ(last.minIndex, 1u);
    EXPECT_EQ(last.vertexCount, 5u);
    EXPECT_EQ(last.start, 6u);
    EXPECT_EQ(last.primitiveCount, 2u);
    // A reset empties the record of the last draw along with the counts.
    d.resetCounters();
    EXPECT_EQ(d.counters().lastDraw.primitiveCount, 0u);
}

}  // namespace
}  // namespace gpu9
