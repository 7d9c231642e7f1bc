/*
 * Draws a small textured quad through the render device into an offscreen target, then checks the
 * pixels read back or the counts of calls that reached the device underneath. Each fixture test
 * starts with its own rig and its own batch of streams, texture and matrices. A display context
 * must be bound before drawing, and the pixel tests end the scene before they read. The caching
 * tests draw once to fill the state cache, reset the counters, change at most one thing and draw
 * again, so the counts show just what the second draw sent.
 */
#include <cmath>

#include "Dx9TestSupport.h"

namespace m3d::dx9 {
namespace {

using test::Rig;

// Mesa keeps two small blocks per drawing context past its end. The shader compiler's
// process-wide context keeps the driver loaded to the end, so the leak checker can still tell
// they are the driver's.
class CDriverKeeper : public ::testing::Environment {
public:
    void SetUp() override {
        test::forgetDisplay();
        gpu9::CompiledShader compiled;
        // A fatal failure here makes the test framework skip the tests altogether, and the compile
        // log is printed with it.
        ASSERT_EQ(gpu9::compileShaderText("#version 450 core\nlayout(location = 0) out vec4 c;\n"
                                          "void main() { c = vec4(1.0); }\n",
                                          "ps_2_0", compiled),
                  gpu9::ok)
            << compiled.log;
    }
};
// The framework takes ownership of the object and deletes it. Registration has to happen before
// the tests are started, which the initialiser of a namespace-scope variable ensures; the pointer
// itself is not read again.
[[maybe_unused]] ::testing::Environment* const g_pDriverKeeper =
    ::testing::AddGlobalTestEnvironment(new CDriverKeeper);

struct SQuadVertex {
    float x, y, z;
};

// A program as the shader layer will offer it: fixed-function stages, one pixel constant per
// draw, and samplers that read the texture slot a variable names.
class CTestProgram : public peru::CObject, public IShaderProgram, public IDrawProgram {
public:
    void noopFirst() override {}
    void setVertexShader(IVertexShader*) override {}
    peru::P<IVertexShader> getVertexShader() override { return nullptr; }
    peru::P<IVertexShader> getVertexShader() const override { return nullptr; }
    void setPixelShader(IPixelShader*) override {}
    peru::P<IPixelShader> getPixelShader() override { return nullptr; }
    peru::P<IPixelShader> getPixelShader() const override { return nullptr; }
    void noopLast() override {}

    // Sends one register of four floats at register 0 on every call, without comparing with the
    // last values. The repeated-draw test relies on this when it expects exactly one pixel
    // constant call.
    void applyConstants(gpu9::Device& device, CVariables*) override {
        const float value[4] = {1, 2, 3, 4};
        check(device.setPixelConstantF(0, value, 1));
    }
    std::shared_ptr<gpu9::PixelProgram> getD3DPixelShader() const override { return nullptr; }
    std::shared_ptr<gpu9::VertexProgram> getD3DVertexShader() const override { return nullptr; }
    // Returns the variable's integer without a range check, so 16 or -3 reaches the device as it
    // stands. A sampler other than 0, or a variable that is not an integer, gives -1.
    int32_t getSamplerIndex(CVariables* variables, int32_t sampler) override {
        if (sampler != 0) return -1;
        peru::P<IVariable> v = variables->getVariable("sampler0");
        auto* i = peru::tryCast<IIntVariable>(v.get());
        return i ? *i->getValue() : -1;
    }
};

// A quad over a whole width x height target, with a colour and a texture-coordinate stream.
struct Batch {
    peru::P<IRenderContext> context;
    peru::P<IResources> resources;
    peru::P<IVertexBuffer> positions, colours, uvs;
    peru::P<ITexture> texture;

    Batch(IRenderDevice& device, int width, int height) {
        context = device.createRenderContext(nullptr);
        test::setMatrices(*context, test::screenProjection(width, height));
        context->setPrimitiveType(kTriangleStrip);
        resources = context->getResources();
        // Direct3D 9 puts pixel centres on whole coordinates, so the edges lie half a pixel out.
        // For width 2 the quad runs from -0.5 to 1.5; pixel 0 then samples at u = 0.5 / 2 = 0.25,
        // the centre of the first texel, and pixel 1 at 0.75, the centre of the second. Without
        // the shift the samples would fall on texel borders.
        const float x0 = -0.5f, y0 = -0.5f, x1 = float(width) - 0.5f, y1 = float(height) - 0.5f;
        // Strip order: top left, top right, bottom left, bottom right. The last argument is the
        // size of one vertex, three floats or 12 bytes, so this makes four vertices and two
        // triangles.
        positions = test::makeStream<float>(device, {x0, y0, 0.5f, x1, y0, 0.5f, x0, y1, 0.5f, x1, y1, 0.5f}, 12);
        // Opaque white leaves the texels unchanged when the stage multiplies them by the vertex
        // colour.
        colours = test::makeStream<uint32_t>(device, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 4);
        uvs = test::makeStream<float>(device, {0, 0, 1, 0, 0, 1, 1, 1}, 8);
        // Each slot takes a buffer and a name. Tests that drop a stream clear both.
        resources->setVertexStream(0, positions.get());
        resources->setStreamName(0, kStreamXYZ);
        resources->setVertexStream(1, colours.get());
        resources->setStreamName(1, kStreamColor);
        resources->setVertexStream(2, uvs.get());
        resources->setStreamName(2, getTextureStreamName(0));
        // Red, green / blue, white, as the bytes B, G, R, A.
        texture = device.createTexture();
        texture->create(2, 2, 1, 0, kFormatARGB);
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        texture->lockForWriting(&pixels, &pitch, nullptr);
        // Read as little-endian words these are 0xAARRGGBB: 0xFFFF0000 is stored as 00 00 FF FF,
        // which is blue 0, green 0, red 255, alpha 255.
        const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        // Two texels fill 8 bytes, but the pitch may be larger, so the second row is placed by the
        // pitch and not straight after the first.
        std::memcpy(pixels, texels, 8);
        std::memcpy(pixels + pitch, texels + 2, 8);
        texture->unlock();
        resources->setTexture(0, texture.get());
        resources->setTextureFilter(0, 0);  // point sampling
    }
};

class m3dDx9RenderDevice : public ::testing::Test {
protected:
    // Must stay above the batch: members are built in order of declaration and the batch needs the
    // device at once. Destruction runs the other way, so the batch lets go of its resources before
    // the rig ends.
    Rig rig{2, 2};
    Batch batch{*rig.device, 2, 2};

    // Unpacks 0xAARRGGBB from the lowest byte up, so the channels are stored blue, green, red,
    // alpha. 0x80402010 gives 0x10, 0x20, 0x40 and 0x80, each divided by 255. Depth is cleared
    // too, so that depth left by an earlier draw has no say in the next one.
    void clearTo(uint32_t colour) {
        CClearInstructions clear(CClearInstructions::kClearColour | CClearInstructions::kClearDepth);
        for (int i = 0; i < 4; ++i) clear.m_afColour[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
        rig.device->clear(clear);
    }
    // Returns the pixels row by row from the start of the locked memory, as 0xAARRGGBB words that
    // compare directly with the texel constants. It assumes four bytes a pixel and steps rows by
    // the pitch, which may include padding.
    std::vector<uint32_t> readPixels() {
        peru::P<ISurface> surface = rig.offscreen->getSurface();
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        surface->lockPixels(&pixels, &pitch);
        std::vector<uint32_t> out;
        for (int y = 0; y < surface->getHeight(); ++y)
            for (int x = 0; x < surface->getWidth(); ++x) {
                uint32_t p = 0;
                // Copying the bytes avoids reading a 32-bit word through a byte pointer that need
                // not be aligned for it.
                std::memcpy(&p, pixels + y * pitch + x * 4, 4);
                out.push_back(p);
            }
        surface->unlockPixels();
        return out;
    }
};

TEST_F(m3dDx9RenderDevice, TexturedQuadReadsBackExactly) {
    rig.device->setDisplayContext(rig.offscreen.get());
    clearTo(0xFF000000);
    // After the context come the start, the number of primitives and the base vertex; two
    // primitives use up the four strip vertices.
    rig.device->draw(batch.context.get(), 0, 2, 0);
    rig.device->endScene();
    const std::vector<uint32_t> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
    EXPECT_EQ(readPixels(), expected);
    EXPECT_EQ(rig.counters().glErrors, 0u);
}

// The four bytes of the colour differ, so a swapped pair of channels would show up in the
// comparison.
TEST_F(m3dDx9RenderDevice, ClearPutsTheColourBytesBack) {
    rig.device->setDisplayContext(rig.offscreen.get());
    clearTo(0x80402010);
    rig.device->endScene();
    EXPECT_EQ(readPixels(), std::vector<uint32_t>(4, 0x80402010));
    // Channels past 1 keep their low byte; ones no integer holds give 0.
    CClearInstructions clear(CClearInstructions::kClearColour);
    // In the order blue, green, red, alpha: 2.0 * 255 = 510 = 0x1FE, whose low byte is FE; 1e20
    // and the NaN give 0; 1.0 gives FF. Together that is 0xFF0000FE.
    const float channels[4] = {2.0f, 1e20f, std::nanf(""), 1.0f};
    std::memcpy(clear.m_afColour, channels, sizeof channels);
    rig.device->clear(clear);
    rig.device->endScene();
    EXPECT_EQ(readPixels(), std::vector<uint32_t>(4, 0xFF0000FE));
}

// The program and the index buffer are there so that the second draw has a constant, a transform
// and indices to resend; everything else must come out of the cache.
TEST_F(m3dDx9RenderDevice, SecondIdenticalDrawSendsOnlyWhatChangesPerNode) {
    peru::P<CTestProgram> program = peru::makeObject<CTestProgram>();
    batch.context->setShaderProgram(program.get());
    peru::P<IIndexBuffer> indices = rig.device->createIndexBuffer();
    indices->create(4, 2, 0);
    void* data = nullptr;
    indices->lockForWriting(&data);
    // Indices in plain order, so the indexed strip gives the same picture as the unindexed one.
    const uint16_t order[4] = {0, 1, 2, 3};
    std::memcpy(data, order, sizeof order);
    indices->unlock();
    batch.resources->setIndexBuffer(indices.get());
    // Points sampler 0 at texture slot 0; without this variable the program would answer -1 and
    // the quad would lose its texture.
    batch.context->getVariables()->createInt("sampler0")->setValue(0);

    rig.device->setDisplayContext(rig.offscreen.get());
    clearTo(0xFF000000);
    rig.device->draw(batch.context.get(), 0, 2, 0);
    const gpu9::CallCounters first = rig.counters();
    // Proves that the first draw really sent stage states, so that their absence from the second
    // is the work of the cache.
    EXPECT_GT(first.of(gpu9::Call::setStageState), 0u);
    rig.d3d->resetCounters();
    rig.device->draw(batch.context.get(), 0, 2, 0);
    const gpu9::CallCounters second = rig.counters();
    // Walks over all call kinds, so a newly added redundant call of any kind fails here. The four
    // listed kinds are expected exactly once and the rest, stream and layout calls included, not
    // at all.
    for (size_t i = 0; i < gpu9::callKinds; ++i) {
        const auto call = gpu9::Call(i);
        uint64_t expected = 0;
        if (call == gpu9::Call::setPixelConstantF || call == gpu9::Call::setTransform ||
            call == gpu9::Call::setIndices || call == gpu9::Call::drawIndexed)
            expected = 1;
        EXPECT_EQ(second.of(call), expected) << "call kind " << i;
    }
    EXPECT_EQ(second.glErrors, 0u);
    rig.device->endScene();
    // The skipped calls must not change the result: after two draws the picture is still the four
    // texels.
    EXPECT_EQ(readPixels(), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
}

// The first draw, with blending already on, fills the cache. Only the destination factor changes
// after it.
TEST_F(m3dDx9RenderDevice, ChangingTheDestinationBlendSendsOnlyThat) {
    peru::P<IOutputParams> output = batch.context->getOutputParams();
    output->setAlphaBlend(true);
    rig.device->setDisplayContext(rig.offscreen.get());
    rig.device->draw(batch.context.get(), 0, 2, 0);
    output->setDestinationBlend(kBlendInverseSourceAlpha);
    rig.d3d->resetCounters();
    rig.device->draw(batch.context.get(), 0, 2, 0);
    const gpu9::CallCounters counters = rig.counters();
    EXPECT_EQ(counters.of(gpu9::Call::setRenderState), 1u);
    // With the total of one above, this shows that the single render state sent was the
    // destination blend.
    EXPECT_EQ(counters.of(gpu9::RenderState::destinationBlend), 1u);
}

// Taking away the texture coordinates changes the set of streams. The next draw must unbind slot 2
// and make and set a new vertex layout, once each; the draw after that must send neither streams
// nor a layout.
TEST_F(m3dDx9RenderDevice, EmptiedStreamIsUnboundAndTheDeclarationRebuilt) {
    rig.device->setDisplayContext(rig.offscreen.get());
    rig.device->draw(batch.context.get(), 0, 2, 0);
    batch.resources->setVertexStream(2, nullptr);
    batch.resources->setStreamName(2, nullptr);
    rig.d3d->resetCounters();
    rig.device->draw(batch.context.get(), 0, 2, 0);
    const gpu9::CallCounters counters = rig.counters();
    EXPECT_EQ(counters.of(gpu9::Call::setStreamSource), 1u);
    EXPECT_EQ(counters.of(gpu9::Call::createVertexLayout), 1u);
    EXPECT_EQ(counters.of(gpu9::Call::setVertexLayout), 1u);
    // Unchanged streams stay bound.
    rig.d3d->resetCounters();
    rig.device->draw(batch.context.get(), 0, 2, 0);
    EXPECT_EQ(rig.counters().of(gpu9::Call::setStreamSource), 0u);
    EXPECT_EQ(rig.counters().of(gpu9::Call::setVertexLayout), 0u);
}

TEST_F(m3dDx9RenderDevice, ClearWithoutFlagsMakesNoCall) {
    rig.device->setDisplayContext(rig.offscreen.get());
    // Comes after the binding, so calls made by the binding itself are not counted.
    rig.d3d->resetCounters();
    CClearInstructions clear(0);
    // A colour is filled in to show that the flags alone decide whether anything is cleared.
    clear.m_afColour[0] = 1.0f;
    rig.device->clear(clear);
    const gpu9::CallCounters counters = rig.counters();
    for (size_t i = 0; i < gpu9::callKinds; ++i) EXPECT_EQ(counters.calls[i], 0u) << i;
}

// The draw opens a scene, and unbinding the display context has to close it. The counters are not
// reset between the two unbinds, so a count that stays at 1 means the second one added nothing.
TEST_F(m3dDx9RenderDevice, UnbindingEndsTheSceneAndKeepsTheCache) {
    rig.device->setDisplayContext(rig.offscreen.get());
    rig.device->draw(batch.context.get(), 0, 2, 0);
    rig.d3d->resetCounters();
    rig.device->setDisplayContext(nullptr);
    EXPECT_EQ(rig.counters().of(gpu9::Call::endScene), 1u);
    EXPECT_EQ(rig.device->getDisplayContext(), nullptr);
    rig.device->setDisplayContext(nullptr);
    EXPECT_EQ(rig.counters().of(gpu9::Call::endScene), 1u) << "no scene is open any more";
    EXPECT_THROW(rig.device->draw(batch.context.get(), 0, 2, 0), CError);
    // Binding again resends everything once.
    rig.device->setDisplayContext(rig.offscreen.get());
    EXPECT_EQ(rig.device->getDisplayContext(), peru::P<IDisplayContext>(rig.offscreen.get()));
    rig.d3d->resetCounters();
    rig.device->draw(batch.context.get(), 0, 2, 0);
    // The batch fills three streams, yet all sixteen slots are sent: after a new binding the empty
    // ones are sent as well.
    EXPECT_EQ(rig.counters().of(gpu9::Call::setStreamSource), 16u);
    // The counters were reset after the binding, so this scene was opened by the draw.
    EXPECT_EQ(rig.counters().of(gpu9::Call::beginScene), 1u);
}

// Sizes are rounded up, 300 to 512 and 200 to 256. A size of 1 is already a power of two, and 0 is
// raised to 1.
TEST_F(m3dDx9RenderDevice, TextureSizesArePowersOfTwo) {
    uint32_t width = 0, height = 0;
    rig.device->getTextureSize(300, 200, &width, &height);
    EXPECT_EQ(width, 512u);
    EXPECT_EQ(height, 256u);
    rig.device->getTextureSize(1, 0, &width, &height);
    EXPECT_EQ(width, 1u);
    EXPECT_EQ(height, 1u);
}

TEST_F(m3dDx9RenderDevice, DrawArguments) {
    rig.device->setDisplayContext(rig.offscreen.get());
    // Without an index buffer the start counts vertices: vertices 1 to 3 of the strip make one
    // triangle.
    rig.device->draw(batch.context.get(), 1, 1, 0);
    gpu9::DrawRecord last = rig.counters().lastDraw;
    EXPECT_FALSE(last.indexed);
    EXPECT_EQ(last.type, gpu9::Primitive::triangleStrip);
    EXPECT_EQ(last.start, 1u);
    EXPECT_EQ(last.primitiveCount, 1u);

    peru::P<IIndexBuffer> indices = rig.device->createIndexBuffer();
    // Three indices of four bytes, matched by the 32-bit array below.
    indices->create(3, 4, 0);
    void* data = nullptr;
    indices->lockForWriting(&data);
    const uint32_t order[3] = {0, 1, 2};
    std::memcpy(data, order, sizeof order);
    indices->unlock();
    batch.resources->setIndexBuffer(indices.get());
    batch.context->setPrimitiveType(kTriangleList);
    // Base vertex 1 is added to each index, so indices 0 to 2 reach vertices 1 to 3. The vertex
    // count handed on is what remains after the base, 4 - 1 = 3.
    rig.device->draw(batch.context.get(), 0, 1, 1);
    last = rig.counters().lastDraw;
    EXPECT_TRUE(last.indexed);
    EXPECT_EQ(last.type, gpu9::Primitive::triangles);
    EXPECT_EQ(last.baseVertex, 1);
    EXPECT_EQ(last.minIndex, 0u);
    EXPECT_EQ(last.vertexCount, 3u);  // four vertices in stream 0, from vertex 1
    EXPECT_EQ(last.start, 0u);
    EXPECT_EQ(last.primitiveCount, 1u);
}

// A draw that cannot be carried out must throw before it touches the device, so that no half-sent
// state is left behind.
TEST_F(m3dDx9RenderDevice, RefusedDrawsDrawNothing) {
    // Before any display context.
    rig.d3d->resetCounters();
    try {
        rig.device->draw(batch.context.get(), 0, 2, 0);
        FAIL();
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), kResultFail);
    }
    rig.device->setDisplayContext(rig.offscreen.get());
    struct SBad {
        const char* what;
        int32_t primitive;
        const char* dropMatrix;
    };
    // Each row breaks one thing only: a primitive type on either side of the accepted range, or a
    // missing world matrix with a valid type.
    for (const SBad& bad : {SBad{"primitive type 4", 4, nullptr}, SBad{"primitive type -1", -1, nullptr},
                            SBad{"no world matrix", kTriangleStrip, "WorldTransform"}}) {
        // A fresh context for each case, so that nothing left from the one before can cause or
        // hide the failure.
        peru::P<IRenderContext> context = rig.device->createRenderContext(nullptr);
        peru::P<IVariables> variables = context->getVariables();
        for (const char* name : {"ProjectionTransform", "ViewTransform", "WorldTransform"})
            if (!bad.dropMatrix || std::strcmp(name, bad.dropMatrix) != 0)
                variables->createMatrix(name)->setValue(ttm::TMatrix44f::identity());
        context->setPrimitiveType(bad.primitive);
        context->getResources()->setVertexStream(0, batch.positions.get());
        context->getResources()->setStreamName(0, kStreamXYZ);
        rig.d3d->resetCounters();
        try {
            rig.device->draw(context.get(), 0, 1, 0);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << bad.what;
        } catch (const CError& e) {
            EXPECT_EQ(e.getCode(), kResultFail) << bad.what;
        }
        const gpu9::CallCounters counters = rig.counters();
        for (size_t i = 0; i < gpu9::callKinds; ++i) EXPECT_EQ(counters.calls[i], 0u) << bad.what << " " << i;
    }
}

TEST_F(m3dDx9RenderDevice, SamplerVariableOutsideTheSlotsSelectsNoTexture) {
    peru::P<CTestProgram> program = peru::makeObject<CTestProgram>();
    batch.context->setShaderProgram(program.get());
    peru::P<IIntVariable> slot = batch.context->getVariables()->createInt("sampler0");
    rig.device->setDisplayContext(rig.offscreen.get());
    // Each value must act like -1. A slot number used without a check would read outside the table
    // of textures.
    for (int32_t value : {16, 1000000, -3}) {
        slot->setValue(value);
        clearTo(0xFF000000);
        rig.device->draw(batch.context.get(), 0, 2, 0);
        rig.device->endScene();
        // No texture on stage 0: the stage shows the vertex colour.
        EXPECT_EQ(readPixels(), std::vector<uint32_t>(4, 0xFFFFFFFF)) << value;
    }
    // Back to a valid slot: the texture must return, so a bad value leaves no lasting mark on the
    // stage.
    slot->setValue(0);
    clearTo(0xFF000000);
    rig.device->draw(batch.context.get(), 0, 2, 0);
    rig.device->endScene();
    EXPECT_EQ(readPixels(), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
}

TEST_F(m3dDx9RenderDevice, StageZeroModulatesByVertexColour) {
    // Half-grey vertex colour halves the texels; without the colour stream they show alone.
    batch.colours = test::makeStream<uint32_t>(*rig.device, {0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080}, 4);
    batch.resources->setVertexStream(1, batch.colours.get());
    rig.device->setDisplayContext(rig.offscreen.get());
    clearTo(0xFF000000);
    rig.device->draw(batch.context.get(), 0, 2, 0);
    rig.device->endScene();
    const std::vector<uint32_t> modulated = readPixels();
    // The last texel is white, so the product is the vertex colour itself, 255 * 128 / 255 = 128 =
    // 0x80 in each channel. Alpha is masked out of the comparison.
    EXPECT_EQ(modulated[3] & 0x00FFFFFF, 0x00808080u) << std::hex << modulated[3];
    batch.resources->setVertexStream(1, nullptr);
    batch.resources->setStreamName(1, nullptr);
    clearTo(0xFF000000);
    rig.device->draw(batch.context.get(), 0, 2, 0);
    rig.device->endScene();
    EXPECT_EQ(readPixels(), (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
}

TEST_F(m3dDx9RenderDevice, VariableSetsChainToTheirParents) {
    peru::P<IVariables> parent = rig.device->createVariables(nullptr);
    parent->createFloat("x")->setValue(2.0f);
    peru::P<IVariables> child = rig.device->createVariables(parent.get());
    // The variable exists on the parent alone, so finding it through the child shows that the
    // lookup goes on upwards.
    EXPECT_NE(child->getVariable("x"), nullptr);
}

}  // namespace
}  // namespace m3d::dx9
