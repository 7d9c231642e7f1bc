// gpu9: the small 3D device layer the renderer draws through, run on OpenGL 4.5 core via EGL
// (Mesa, headless). It keeps the shape of the older immediate-mode device model: one runtime
// per adapter, one device with its state, resources locked through CPU copies, programs with
// constant registers. Numbers of enumerations keep the values the renderer passes.
//
// Conventions kept from that model: row 0 is the top row everywhere (uploads, targets,
// read-back, v = 0 samples the top), depth runs 0..1, pixel centres sit on integer screen
// coordinates, and 32-bit colours are stored as the bytes B, G, R, A.
//
// Every object is handed out as a shared pointer; objects made by a device keep its core
// alive. Calls return a Result and never throw.
#ifndef GPU9_GPU9_H
#define GPU9_GPU9_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gpu9 {

// ---- results --------------------------------------------------------------------------------
using Result = std::int32_t;
inline constexpr Result ok = 0;
inline constexpr Result failed = static_cast<Result>(0x80004005u);
inline constexpr Result notAvailable = static_cast<Result>(0x8876086Au);
inline constexpr Result invalidCall = static_cast<Result>(0x8876086Cu);
inline bool succeeded(Result r) { return r >= 0; }

// ---- enumerations (values as the renderer passes them) ----------------------------------------
enum class AdapterKind { hardware, software };

enum class DeviceType : std::uint32_t { hal = 1, reference = 2 };

enum class Format : std::uint32_t {
    unknown = 0,
    argb8 = 21,   // bytes B, G, R, A
    xrgb8 = 22,   // bytes B, G, R, x; alpha reads as 1
    d32 = 71,
    d15s1 = 73,
    d24s8 = 75,
    d16 = 80,
    index16 = 101,
    index32 = 102,
};

enum class Pool : std::uint32_t { gpu = 0, managed = 1, systemMemory = 2 };

namespace usage {
inline constexpr std::uint32_t renderTarget = 0x1;
inline constexpr std::uint32_t depthStencil = 0x2;
inline constexpr std::uint32_t dynamic = 0x200;
}  // namespace usage

enum class ResourceType : std::uint32_t { surface = 1, texture = 3, cubeTexture = 5 };

namespace lockFlag {
inline constexpr std::uint32_t readOnly = 0x10;
inline constexpr std::uint32_t discard = 0x2000;
}  // namespace lockFlag

namespace clearFlag {
inline constexpr std::uint32_t target = 0x1;
inline constexpr std::uint32_t depth = 0x2;
inline constexpr std::uint32_t stencil = 0x4;
}  // namespace clearFlag

enum class RenderState : std::uint32_t {
    depthEnable = 7,
    depthWrite = 14,
    sourceBlend = 19,
    destinationBlend = 20,
    cullMode = 22,
    depthFunction = 23,
    blendEnable = 27,
    lighting = 137,
    emissiveSource = 148,
};
enum class Compare : std::uint32_t {
    never = 1, less = 2, equal = 3, lessEqual = 4, greater = 5, notEqual = 6, greaterEqual = 7,
    always = 8,
};
enum class Blend : std::uint32_t {
    zero = 1, one = 2, sourceColour = 3, invSourceColour = 4, sourceAlpha = 5, invSourceAlpha = 6,
    destAlpha = 7, invDestAlpha = 8, destColour = 9, invDestColour = 10,
};
enum class Cull : std::uint32_t { none = 1, clockwise = 2, counterClockwise = 3 };
enum class ColourSource : std::uint32_t { material = 0, colour1 = 1 };

enum class SamplerState : std::uint32_t {
    addressU = 1, addressV = 2, addressW = 3, magFilter = 5, minFilter = 6, mipFilter = 7,
};
enum class Address : std::uint32_t { wrap = 1, mirror = 2, clamp = 3 };
enum class Filter : std::uint32_t { none = 0, point = 1, linear = 2 };

enum class StageState : std::uint32_t {
    colourOp = 1, colourArg1 = 2, colourArg2 = 3, alphaOp = 4, alphaArg1 = 5, alphaArg2 = 6,
};
enum class StageOp : std::uint32_t { disable = 1, selectArg1 = 2, selectArg2 = 3, modulate = 4 };
enum class StageArg : std::uint32_t { diffuse = 0, current = 1, texture = 2 };

enum class TransformKind : std::uint32_t { view = 2, projection = 3, world = 256 };

enum class Primitive : std::uint32_t { points = 1, lines = 2, triangles = 4, triangleStrip = 5 };

enum class ElementType : std::uint32_t {
    float1 = 0, float2 = 1, float3 = 2, float4 = 3, colour = 4 /* bytes B, G, R, A */, unused = 17,
};
enum class ElementUsage : std::uint8_t { position = 0, normal = 3, texcoord = 5, colour = 10 };

enum class RegisterSet : std::uint32_t { boolean = 0, int4 = 1, float4 = 2, sampler = 3 };

// ---- records --------------------------------------------------------------------------------
struct AdapterInfo {
    std::string description;    // GL_RENDERER
    std::string deviceName;     // which EGL display it is
    std::string driver;         // GL_VERSION
    std::uint64_t driverVersion = 0;  // Mesa's version as 16-bit fields: major, minor, patch
    std::uint32_t vendorId = 0;
    std::uint32_t revision = 0;
};

struct DisplayMode {
    std::uint32_t width = 0, height = 0, refreshRate = 0;
    Format format = Format::unknown;
};

namespace textureCap {
inline constexpr std::uint32_t pow2 = 0x2;
inline constexpr std::uint32_t squareOnly = 0x20;
inline constexpr std::uint32_t nonPow2Conditional = 0x100;
}  // namespace textureCap

struct DeviceCaps {
    DeviceType deviceType = DeviceType::hal;
    std::uint32_t adapter = 0;
    std::uint32_t textureCaps = 0;
    std::uint32_t maxTextureWidth = 0, maxTextureHeight = 0, maxTextureAspectRatio = 0;
    std::uint32_t vertexShaderVersion = 0;  // major in bits 8-15, minor in bits 0-7
    std::uint32_t pixelShaderVersion = 0;
    std::uint32_t maxVertexShaderConsts = 256;
    struct { std::uint32_t caps = 0; std::int32_t dynamicFlowControlDepth = 0, numTemps = 0; } vs20;
    struct { std::uint32_t caps = 0; std::int32_t numTemps = 0; } ps20;
};

using WindowHandle = const void*;

struct PresentParams {
    std::uint32_t backBufferWidth = 0, backBufferHeight = 0;  // 0: the window's size
    Format backBufferFormat = Format::xrgb8;
    std::uint32_t backBufferCount = 1;
    WindowHandle deviceWindow = nullptr;
    bool windowed = true;
    bool autoDepthStencil = false;
    Format autoDepthStencilFormat = Format::d16;
};

struct CreationParams {
    std::uint32_t adapter = 0;
    DeviceType deviceType = DeviceType::hal;
    WindowHandle focusWindow = nullptr;
    std::uint32_t behaviourFlags = 0;
};

struct SurfaceDesc {
    Format format = Format::unknown;
    std::uint32_t usage = 0;
    Pool pool = Pool::gpu;
    std::uint32_t width = 0, height = 0;
};

struct LockedRect {
    std::int32_t pitch = 0;
    void* bits = nullptr;
};

struct Viewport {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct ColourValue { float r = 0, g = 0, b = 0, a = 0; };
struct Material {
    ColourValue diffuse, ambient, specular, emissive;
    float power = 0;
};

struct VertexElement {
    std::uint16_t stream = 0;  // 0xFF closes the list
    std::uint16_t offset = 0;
    ElementType type = ElementType::float3;
    std::uint8_t method = 0;
    ElementUsage usage = ElementUsage::position;
    std::uint8_t usageIndex = 0;
};
inline constexpr VertexElement endOfElements{0xFF, 0, ElementType::unused, 0, ElementUsage::position, 0};

// ---- windows ----------------------------------------------------------------------------------
// A window the UI draws in: its size and where presented pictures go (top-down rows of
// B, G, R, A bytes, called on the presenting thread).
using PresentSink = std::function<void(const std::uint8_t* rows, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t pitch)>;
void registerWindow(WindowHandle window, std::uint32_t width, std::uint32_t height, PresentSink sink);
void resizeWindow(WindowHandle window, std::uint32_t width, std::uint32_t height);
void unregisterWindow(WindowHandle window);

// ---- per-call counters --------------------------------------------------------------------------
enum class Call : std::size_t {
    setRenderState, setSamplerState, setStageState, setTexture, setTransform, setMaterial,
    setViewport, setVertexProgram, setPixelProgram,
    setVertexConstantF, setVertexConstantI, setVertexConstantB,
    setPixelConstantF, setPixelConstantI, setPixelConstantB,
    setStreamSource, setIndices, createVertexLayout, setVertexLayout,
    setRenderTarget, setDepthStencil, clear, beginScene, endScene, draw, drawIndexed,
    updateTexture, readRenderTarget, present,
    count_
};
inline constexpr std::size_t callKinds = static_cast<std::size_t>(Call::count_);

// The arguments of the last draw call, indexed or not.
struct DrawRecord {
    bool indexed = false;
    Primitive type = Primitive::points;
    std::int32_t baseVertex = 0;
    std::uint32_t minIndex = 0, vertexCount = 0, start = 0, primitiveCount = 0;
};

struct CallCounters {
    std::array<std::uint64_t, callKinds> calls{};
    DrawRecord lastDraw;
    std::array<std::uint64_t, 256> renderStates{};  // by RenderState value
    std::uint64_t glErrors = 0;                     // GL errors found after any call
    std::uint64_t of(Call c) const { return calls[static_cast<std::size_t>(c)]; }
    std::uint64_t of(RenderState s) const { return renderStates[static_cast<std::size_t>(s)]; }
};

// ---- resources --------------------------------------------------------------------------------
class Surface {
public:
    virtual ~Surface() = default;
    virtual Result describe(SurfaceDesc& out) const = 0;
    // Only surfaces with a CPU copy (system memory) can be locked.
    virtual Result lockRect(LockedRect& out, std::uint32_t flags) = 0;
    virtual Result unlockRect() = 0;
};

class Texture {
public:
    virtual ~Texture() = default;
    virtual std::uint32_t levelCount() const = 0;
    virtual Result describeLevel(std::uint32_t level, SurfaceDesc& out) const = 0;
    virtual Result surfaceLevel(std::uint32_t level, std::shared_ptr<Surface>& out) = 0;
    // Locks work on the CPU copy (managed and system-memory textures) and need no GL context.
    virtual Result lockRect(std::uint32_t level, LockedRect& out, std::uint32_t flags) = 0;
    virtual Result unlockRect(std::uint32_t level) = 0;
    virtual Result addDirtyRect() = 0;
};

enum class CubeFace : std::uint32_t { positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ };

class CubeTexture {
public:
    virtual ~CubeTexture() = default;
    virtual std::uint32_t levelCount() const = 0;
    virtual Result describeLevel(std::uint32_t level, SurfaceDesc& out) const = 0;
    virtual Result lockRect(CubeFace face, std::uint32_t level, LockedRect& out, std::uint32_t flags) = 0;
    virtual Result unlockRect(CubeFace face, std::uint32_t level) = 0;
    virtual Result addDirtyRect(CubeFace face) = 0;
};

class VertexBuffer {
public:
    virtual ~VertexBuffer() = default;
    virtual std::uint32_t size() const = 0;  // bytes
    virtual Result lock(void*& data, std::uint32_t flags) = 0;  // the whole buffer
    virtual Result unlock() = 0;
};

class IndexBuffer {
public:
    virtual ~IndexBuffer() = default;
    virtual std::uint32_t size() const = 0;
    virtual Format format() const = 0;
    virtual Result lock(void*& data, std::uint32_t flags) = 0;
    virtual Result unlock() = 0;
};

class VertexLayout {
public:
    virtual ~VertexLayout() = default;
    virtual const std::vector<VertexElement>& elements() const = 0;  // without the end marker
};

// A compiled GLSL stage. Its code is the GLSL text (the bytes of the token array, NUL-padded).
class VertexProgram { public: virtual ~VertexProgram() = default; };
class PixelProgram { public: virtual ~PixelProgram() = default; };

class SwapChain {
public:
    virtual ~SwapChain() = default;
    virtual Result backBuffer(std::uint32_t index, std::shared_ptr<Surface>& out) = 0;
    // Reads the back buffer back and hands the rows to the window's sink.
    virtual Result present() = 0;
};

// ---- the device ---------------------------------------------------------------------------------
class Device {
public:
    virtual ~Device() = default;

    virtual Result caps(DeviceCaps& out) const = 0;
    virtual std::uint64_t availableTextureMemory() const = 0;  // bytes
    virtual Result creationParams(CreationParams& out) const = 0;

    virtual Result swapChain(std::uint32_t index, std::shared_ptr<SwapChain>& out) = 0;
    virtual Result createAdditionalSwapChain(const PresentParams& params, std::shared_ptr<SwapChain>& out) = 0;

    virtual Result createRenderTarget(std::uint32_t width, std::uint32_t height, Format format,
                                      std::shared_ptr<Surface>& out) = 0;
    virtual Result createDepthStencil(std::uint32_t width, std::uint32_t height, Format format,
                                      std::shared_ptr<Surface>& out) = 0;
    virtual Result createOffscreenPlain(std::uint32_t width, std::uint32_t height, Format format,
                                        Pool pool, std::shared_ptr<Surface>& out) = 0;
    // levels 0: the full chain.
    virtual Result createTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                 std::uint32_t usage, Format format, Pool pool,
                                 std::shared_ptr<Texture>& out) = 0;
    virtual Result createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                     Format format, Pool pool, std::shared_ptr<CubeTexture>& out) = 0;
    virtual Result createVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                                      std::shared_ptr<VertexBuffer>& out) = 0;
    virtual Result createIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format format, Pool pool,
                                     std::shared_ptr<IndexBuffer>& out) = 0;
    // elements end with endOfElements.
    virtual Result createVertexLayout(const VertexElement* elements, std::shared_ptr<VertexLayout>& out) = 0;
    virtual Result createVertexProgram(const std::uint32_t* code, std::size_t tokens,
                                       std::shared_ptr<VertexProgram>& out, std::string* log = nullptr) = 0;
    virtual Result createPixelProgram(const std::uint32_t* code, std::size_t tokens,
                                      std::shared_ptr<PixelProgram>& out, std::string* log = nullptr) = 0;

    // Copies a system-memory texture into a GPU one; the upload waits for the device's next use.
    virtual Result updateTexture(Texture& source, Texture& destination) = 0;
    virtual Result updateTexture(CubeTexture& source, CubeTexture& destination) = 0;
    virtual Result readRenderTarget(Surface& renderTarget, Surface& systemMemoryCopy) = 0;

    virtual Result setRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& target) = 0;
    virtual Result setDepthStencil(const std::shared_ptr<Surface>& surface) = 0;
    virtual Result setViewport(const Viewport& viewport) = 0;
    virtual Result clear(std::uint32_t flags, std::uint32_t colour, float depth, std::uint32_t stencil) = 0;
    virtual Result beginScene() = 0;
    virtual Result endScene() = 0;

    virtual Result setRenderState(RenderState state, std::uint32_t value) = 0;
    virtual Result setSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) = 0;
    virtual Result setStageState(std::uint32_t stage, StageState state, std::uint32_t value) = 0;
    virtual Result setMaterial(const Material& material) = 0;
    virtual Result setTransform(TransformKind kind, const float matrix[16]) = 0;
    virtual Result setTexture(std::uint32_t stage, const std::shared_ptr<Texture>& texture) = 0;
    virtual Result setTexture(std::uint32_t stage, const std::shared_ptr<CubeTexture>& texture) = 0;
    Result setTexture(std::uint32_t stage, std::nullptr_t) { return setTexture(stage, std::shared_ptr<Texture>()); }

    virtual Result setVertexProgram(const std::shared_ptr<VertexProgram>& program) = 0;
    virtual Result setPixelProgram(const std::shared_ptr<PixelProgram>& program) = 0;
    // Registers 0..255; count is in registers (4 values each, one value for booleans).
    virtual Result setVertexConstantF(std::uint32_t first, const float* values, std::uint32_t count) = 0;
    virtual Result setVertexConstantI(std::uint32_t first, const std::int32_t* values, std::uint32_t count) = 0;
    virtual Result setVertexConstantB(std::uint32_t first, const std::int32_t* values, std::uint32_t count) = 0;
    virtual Result setPixelConstantF(std::uint32_t first, const float* values, std::uint32_t count) = 0;
    virtual Result setPixelConstantI(std::uint32_t first, const std::int32_t* values, std::uint32_t count) = 0;
    virtual Result setPixelConstantB(std::uint32_t first, const std::int32_t* values, std::uint32_t count) = 0;

    virtual Result setStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                                   std::uint32_t offset, std::uint32_t stride) = 0;
    virtual Result setIndices(const std::shared_ptr<IndexBuffer>& buffer) = 0;
    virtual Result setVertexLayout(const std::shared_ptr<VertexLayout>& layout) = 0;
    virtual Result draw(Primitive type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
    virtual Result drawIndexed(Primitive type, std::int32_t baseVertex, std::uint32_t minIndex,
                               std::uint32_t vertexCount, std::uint32_t startIndex,
                               std::uint32_t primitiveCount) = 0;

    virtual CallCounters counters() const = 0;
    virtual void resetCounters() = 0;
};

// ---- the runtime (one adapter) ---------------------------------------------------------------
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual std::uint32_t adapterCount() const = 0;
    virtual Result adapterInfo(std::uint32_t adapter, AdapterInfo& out) const = 0;
    virtual Result caps(std::uint32_t adapter, DeviceType type, DeviceCaps& out) const = 0;
    virtual Result displayMode(std::uint32_t adapter, DisplayMode& out) const = 0;
    virtual Result checkDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                                   Format backBufferFormat, bool windowed) const = 0;
    virtual Result checkDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                     std::uint32_t usage, ResourceType resource, Format format) const = 0;
    virtual Result createDevice(std::uint32_t adapter, DeviceType type, WindowHandle focusWindow,
                                std::uint32_t behaviourFlags, const PresentParams& params,
                                std::shared_ptr<Device>& out) = 0;
};

// Starts EGL for the adapter; notAvailable when its display or a 4.5 core context cannot start.
Result createRuntime(AdapterKind kind, std::shared_ptr<Runtime>& out);
// Tests only: runtimes made afterwards report this GLSL version instead of the driver's
// (a negative major: the driver's again), to stand for a device below shader model 2.0.
void setShadingLanguageVersionForTesting(int major, int minor);

// ---- shader compiling -------------------------------------------------------------------------
struct ShaderConstant {
    std::string name;
    RegisterSet set = RegisterSet::float4;
    std::uint32_t registerIndex = 0;
    std::uint32_t registerCount = 1;
    std::vector<std::uint8_t> defaultValue;  // empty: none
    std::vector<ShaderConstant> members;     // GLSL introspection gives flat names: stays empty
};

struct CompiledShader {
    std::vector<std::uint32_t> code;         // GLSL text, NUL-padded to whole tokens
    std::vector<ShaderConstant> constants;   // by name, from program introspection
    std::string log;                         // the GL info log when compiling failed
};

// Compiles a GLSL file for the stage its profile names ("vs_..." or "ps_..."); the entry point
// must be "main". failed with the info log in out.log for broken GLSL; notAvailable when no GL
// context can start.
Result compileShaderFile(const std::string& path, const std::string& entry, const std::string& profile,
                         std::uint32_t flags, CompiledShader& out);
Result compileShaderText(const std::string& text, const std::string& profile, CompiledShader& out);

}  // namespace gpu9

#endif
