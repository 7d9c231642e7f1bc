/*
 * Gives the device tests a ready device, quads in pixel coordinates and pixels to compare. Static
 * initialisers drop DISPLAY and register an environment that compiles one shader before the first
 * test. makeRig creates runtime, device, target and depth buffer in that order and returns early,
 * with the later members null, if runtime or device is missing, so callers test rig.device.
 * drawQuad relies on the matrix from screenProjection and must run between beginScene and
 * endScene; readBack then copies the target to memory for pixelAt.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <cstring>

namespace gpu9::test {

void forgetDisplay() { unsetenv("DISPLAY"); }

namespace {
// Before any test: no display.
const bool displayForgotten = (forgetDisplay(), true);

// Mesa keeps two small blocks per drawing context past its end. The compiler's process-wide
// context keeps the driver loaded to the end, so the leak checker can still tell they are its.
class DriverKeeper : public ::testing::Environment {
public:
    // A fatal failure here makes GoogleTest skip the tests, and the compiler's log is printed with
    // it.
    void SetUp() override {
        CompiledShader compiled;
        ASSERT_EQ(compileShaderText("#version 450 core\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n",
                                    "ps_2_0", compiled),
                  ok)
            << compiled.log;
    }
};
// GoogleTest takes ownership of the environment, so it is not deleted here. The pointer exists to
// make the registration run during static initialisation, ahead of RUN_ALL_TESTS.
[[maybe_unused]] ::testing::Environment* const driverKeeper = ::testing::AddGlobalTestEnvironment(new DriverKeeper);
}  // namespace

// Uses EXPECT throughout, because a fatal ASSERT needs a function that returns void.
Rig makeRig(std::uint32_t width, std::uint32_t height, AdapterKind kind) {
    Rig rig;
    rig.width = width;
    rig.height = height;
    EXPECT_EQ(createRuntime(kind, rig.runtime), ok);
    if (!rig.runtime) return rig;
    PresentParams params;
    params.autoDepthStencil = true;  // as the renderer asks, so depth testing starts on
    EXPECT_EQ(rig.runtime->createDevice(0, DeviceType::hal, nullptr, 0x84, params, rig.device), ok);
    if (!rig.device) return rig;
    EXPECT_EQ(rig.device->createRenderTarget(width, height, Format::argb8, rig.target), ok);
    EXPECT_EQ(rig.device->createDepthStencil(width, height, Format::d16, rig.depth), ok);
    EXPECT_EQ(rig.device->setRenderTarget(0, rig.target), ok);
    EXPECT_EQ(rig.device->setDepthStencil(rig.depth), ok);
    // The matrix holds this width and height, so a test that binds a target of another size has to
    // set a new projection.
    const auto projection = screenProjection(width, height);
    EXPECT_EQ(rig.device->setTransform(TransformKind::projection, projection.data()), ok);
    // The renderer's own set-up: no culling, unlit colour from the vertex or white.
    EXPECT_EQ(rig.device->setRenderState(RenderState::cullMode, std::uint32_t(Cull::none)), ok);
    Material material;
    material.emissive = {1, 1, 1, 1};
    EXPECT_EQ(rig.device->setMaterial(material), ok);
    EXPECT_EQ(rig.device->setRenderState(RenderState::emissiveSource, std::uint32_t(ColourSource::colour1)), ok);
    return rig;
}

// Render targets refuse lockRect, hence the detour through a plain surface of the same size and
// format. Returns an empty vector if that surface cannot be made.
std::vector<std::uint8_t> readBack(Device& device, const std::shared_ptr<Surface>& target) {
    SurfaceDesc desc;
    EXPECT_EQ(target->describe(desc), ok);
    std::shared_ptr<Surface> copy;
    EXPECT_EQ(device.createOffscreenPlain(desc.width, desc.height, desc.format, Pool::systemMemory, copy), ok);
    if (!copy) return {};
    EXPECT_EQ(device.readRenderTarget(*target, *copy), ok);
    LockedRect rect;
    EXPECT_EQ(copy->lockRect(rect, lockFlag::readOnly), ok);
    std::vector<std::uint8_t> out(std::size_t(desc.width) * desc.height * 4);
    // The pitch may be larger than width * 4, so rows are copied one at a time and end up tightly
    // packed.
    for (std::uint32_t y = 0; y < desc.height; ++y)
        std::memcpy(out.data() + std::size_t(y) * desc.width * 4,
                    static_cast<const std::uint8_t*>(rect.bits) + std::size_t(y) * std::size_t(rect.pitch),
                    std::size_t(desc.width) * 4);
    EXPECT_EQ(copy->unlockRect(), ok);
    return out;
}

std::array<std::uint8_t, 4> pixelAt(const std::vector<std::uint8_t>& bgra, std::uint32_t width, std::uint32_t x,
                                    std::uint32_t y) {
    // For width 4, pixel (1, 2) starts at (2 * 4 + 1) * 4 = byte 36.
    const std::size_t i = (std::size_t(y) * width + x) * 4;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
}

std::array<float, 16> screenProjection(std::uint32_t width, std::uint32_t height) {
    std::array<float, 16> m{};
    // For width 4, x = 0 gives -1, x = 1 gives -0.5 and x = 4 gives 1. The negative y scale turns
    // the picture over, so y = 0 lands on +1, the top. Depth passes through unchanged.
    m[0] = 2.0f / float(width);
    m[5] = -2.0f / float(height);
    m[10] = 1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

Result drawQuad(Device& device, float x0, float y0, float x1, float y1, float z, std::uint32_t colour,
                Streams streams) {
    const Vertex quad[4] = {
        {x0, y0, z, colour, 0.0f, 0.0f},
        {x1, y0, z, colour, 1.0f, 0.0f},
        {x0, y1, z, colour, 0.0f, 1.0f},
        {x1, y1, z, colour, 1.0f, 1.0f},
    };
    std::shared_ptr<VertexBuffer> buffer;
    if (Result r = device.createVertexBuffer(sizeof quad, 0, Pool::managed, buffer); r != ok) return r;
    void* data = nullptr;
    if (Result r = buffer->lock(data, 0); r != ok) return r;
    std::memcpy(data, quad, sizeof quad);
    buffer->unlock();
    // The offsets follow Vertex: three floats end at byte 12, the colour at 16. A stream that is
    // switched off stays in the buffer but is not declared.
    std::vector<VertexElement> elements = {
        {0, 0, ElementType::float3, 0, ElementUsage::position, 0},
    };
    if (streams.colour) elements.push_back({0, 12, ElementType::colour, 0, ElementUsage::colour, 0});
    if (streams.texcoord) elements.push_back({0, 16, ElementType::float2, 0, ElementUsage::texcoord, 0});
    // The layout is passed as a bare pointer without a count, so the list needs its end mark.
    elements.push_back(endOfElements);
    std::shared_ptr<VertexLayout> layout;
    if (Result r = device.createVertexLayout(elements.data(), layout); r != ok) return r;
    if (Result r = device.setVertexLayout(layout); r != ok) return r;
    if (Result r = device.setStreamSource(0, buffer, 0, sizeof(Vertex)); r != ok) return r;
    return device.draw(Primitive::triangleStrip, 0, 2);
}

}  // namespace gpu9::test

