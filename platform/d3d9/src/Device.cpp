/*
 * Runs immediate-mode device calls on an OpenGL context. Setters check their arguments and store
 * state on the CPU; a draw or clear later turns that state into GL calls. Each draw passes through
 * drawCommon, which binds the target, vertex layout, textures, programs and render states in that
 * order, between beginScene and endScene. Buffer contents are written to a CPU copy and uploaded
 * by the next draw that uses them. Methods that issue GL calls open a GlScope, while those that
 * only touch stored state take the mutex of the shared Core, whose identity also tells the
 * device's own resources from another device's.
 */
#include "Device.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "Windows.h"

namespace gpu9::detail {

// ---- buffers and programs ---------------------------------------------------------------------

BufferStore::BufferStore(std::shared_ptr<Core> core, std::uint32_t bytes, bool dynamic)
    : core_(std::move(core)), bytes_(bytes, 0), dynamic_(dynamic) {}

// Deleting a GL name needs the context, so the destructor opens its own GlScope. Without a name
// there is nothing to do, and if the scope cannot be had the name is left to the context.
BufferStore::~BufferStore() {
    if (gl_) {
        GlScope scope(*core_);
        if (scope.ok()) glDeleteBuffers(1, &gl_);
    }
}

// Needs the caller's GlScope. Reserves the full size with undefined contents; the CPU copy goes
// over in upload. A buffer name can exist without its storage, so running out of memory is checked
// separately.
Result BufferStore::create() {
    glCreateBuffers(1, &gl_);
    if (!gl_) return failed;
    glNamedBufferData(gl_, GLsizeiptr(bytes_.size()), nullptr, dynamic_ ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    return core_->outOfMemory() ? failed : ok;
}

// Hands out the CPU copy, so no GL context is needed. The mutex covers this call only, not the
// time until unlock; locked_ is what refuses a second lock. Without readOnly the buffer counts as
// changed even if the caller writes nothing, and discard makes no difference here.
Result BufferStore::lock(void*& data, std::uint32_t flags) {
    std::lock_guard lock(core_->mutex);
    if (locked_) return invalidCall;
    locked_ = true;
    data = bytes_.data();
    if (!(flags & lockFlag::readOnly)) dirty_ = true;
    return ok;
}

Result BufferStore::unlock() {
    std::lock_guard lock(core_->mutex);
    if (!locked_) return invalidCall;
    locked_ = false;
    return ok;
}

// Called by bindLayout under the draw's GlScope. Several locks between two draws cost one upload,
// which sends the whole buffer and not just the bytes that changed.
void BufferStore::upload() {
    if (!dirty_) return;
    dirty_ = false;
    if (dynamic_)  // let the driver hand out fresh storage instead of waiting on the old
        glNamedBufferData(gl_, GLsizeiptr(bytes_.size()), bytes_.data(), GL_DYNAMIC_DRAW);
    else
        glNamedBufferSubData(gl_, 0, GLsizeiptr(bytes_.size()), bytes_.data());
}

ProgramStage::~ProgramStage() {
    if (program) {
        GlScope scope(*core_);
        if (scope.ok()) glDeleteProgram(program);
    }
}

// The new surface shares the texture's store, so the pixels outlive the Texture object while the
// surface is held. Two calls for one level give two surface objects on the same pixels. On an
// error from describe, out is left as it was.
Result TextureImpl::surfaceLevel(std::uint32_t level, std::shared_ptr<Surface>& out) {
    SurfaceDesc d;
    if (Result r = store->describe(level, d); r != ok) return r;
    auto s = std::make_shared<SurfaceImpl>(store->core(), SurfaceImpl::Kind::textureLevel, d);
    s->texture = store;
    s->level = level;
    out = s;
    return ok;
}

// ---- surfaces on framebuffers -------------------------------------------------------------------

namespace {

// Attaching renderbuffer 0 empties the slot, whether a texture or a renderbuffer was in it. A cube
// face has to be attached as a single layer, because glNamedFramebufferTexture would attach all
// six faces as a layered target.
void attachTo(GLuint fbo, GLenum slot, SurfaceImpl* s) {
    if (!s) {
        glNamedFramebufferRenderbuffer(fbo, slot, GL_RENDERBUFFER, 0);
    } else if (s->kind == SurfaceImpl::Kind::renderbuffer) {
        glNamedFramebufferRenderbuffer(fbo, slot, GL_RENDERBUFFER, s->renderbuffer);
    } else if (s->texture->faces() == 6) {
        glNamedFramebufferTextureLayer(fbo, slot, s->texture->glName(), GLint(s->level), GLint(s->face));
    } else {
        glNamedFramebufferTexture(fbo, slot, s->texture->glName(), GLint(s->level));
    }
}

}  // namespace

// Pending CPU changes of a texture go up before it is attached. Uploaded later, they would
// overwrite what had been drawn into it.
void attachColour(GLuint fbo, SurfaceImpl* s) {
    if (s && s->kind == SurfaceImpl::Kind::textureLevel) s->texture->upload();
    attachTo(fbo, GL_COLOR_ATTACHMENT0, s);
}

// Both the depth and the stencil slot are emptied first. After a change from d24s8 to d16 only the
// depth slot is filled again, and the old stencil attachment would otherwise stay behind with
// another surface's size and format.
void attachDepth(GLuint fbo, SurfaceImpl* s) {
    glNamedFramebufferRenderbuffer(fbo, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (s) attachTo(fbo, s->desc.format == Format::d24s8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, s);
}

// Copies a colour surface into rows of B, G, R, A at the given pitch. Needs the caller's GlScope,
// and to must hold pitch times height bytes. It works on a framebuffer of its own, so the
// attachments kept for drawing are untouched.
Result readSurface(GLuint readFbo, SurfaceImpl& source, std::uint8_t* to, std::uint32_t pitch) {
    if (!source.onGpu() || !isColourFormat(source.desc.format)) return invalidCall;
    attachColour(readFbo, &source);
    if (glCheckNamedFramebufferStatus(readFbo, GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return failed;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
    glNamedFramebufferReadBuffer(readFbo, GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL counts the row length in pixels, so a pitch of 2880 bytes gives 720. The division needs a
    // pitch that is a multiple of 4.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(pitch / 4));
    // Rows sit top row first in GL memory already, because drawing uses an upper-left origin.
    glReadPixels(0, 0, GLsizei(source.desc.width), GLsizei(source.desc.height), GL_BGRA, GL_UNSIGNED_BYTE, to);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL keeps the storage of a deleted image alive while an unbound framebuffer still refers to
    // it, so the surface is detached at once.
    attachColour(readFbo, nullptr);
    // xrgb8 surfaces live in RGBA8 storage, where the fourth byte holds whatever alpha was drawn.
    // The copy gets 0xFF there, so that alpha reads as 1.
    if (source.desc.format == Format::xrgb8) {
        for (std::uint32_t y = 0; y < source.desc.height; ++y) {
            std::uint8_t* row = to + std::size_t(y) * pitch;
            for (std::uint32_t x = 0; x < source.desc.width; ++x) row[x * 4 + 3] = 0xFF;
        }
    }
    return ok;
}

// A chain has exactly one back buffer, so index 0 is the only valid one.
Result SwapChainImpl::backBuffer(std::uint32_t index, std::shared_ptr<Surface>& out) {
    if (index != 0) return invalidCall;
    out = back_;
    return ok;
}

// The window is looked up anew on each call, so a sink registered later is found. A window without
// an entry or a sink gives invalidCall, though the call is still counted. rows_ belongs to the
// chain and is overwritten by the next present, so a sink that keeps the picture longer must copy
// it.
Result SwapChainImpl::present() {
    WindowEntry window;
    {
        GlScope scope(*core_);
        if (!scope.ok()) return notAvailable;
        ++core_->counters.calls[std::size_t(Call::present)];
        if (!findWindow(window_, window) || !window.sink) return invalidCall;
        const std::uint32_t pitch = back_->desc.width * 4;
        rows_.resize(std::size_t(pitch) * back_->desc.height);
        if (Result r = readSurface(core_->readFbo, *back_, rows_.data(), pitch); r != ok) return r;
    }
    // The sink runs without the device lock, so it may hand the picture to another thread.
    window.sink(rows_.data(), back_->desc.width, back_->desc.height, back_->desc.width * 4);
    return ok;
}

// ---- the device ---------------------------------------------------------------------------

namespace {

// Attribute locations by element usage; user vertex programs declare their inputs the same way.
constexpr GLuint attributePosition = 0, attributeNormal = 1, attributeColour = 2, attributeTexcoord = 4;
// Colours take locations 2 and 3 and texture coordinates 4 to 11, so the highest location is 11.
// bindLayout sizes its table of used locations by this.
constexpr GLuint attributeCount = 12;
// registers is the length of each constant file, counted in registers and not in values. Sixteen
// texture units can be set, but only eight stages have stage states.
constexpr std::uint32_t stages = 8, samplers = 16, streams = 16, registers = 256;

// Vertex stage used when no vertex program is set; bindPrograms fills its uniforms by these
// location numbers, so both must change together. The caller's matrices hold the translation in
// elements 12 to 14. Sent untransposed, those become the last column, which fits the column-vector
// product here. The output locations must match the inputs of the pixel stage in use.
const char* const fixedVertexSource = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 2) in vec4 colour;
layout(location = 4) in vec2 texcoord0;
layout(location = 0) uniform mat4 world;
layout(location = 4) uniform mat4 view;
layout(location = 8) uniform mat4 projection;
layout(location = 12) uniform int colourFromVertex;
layout(location = 13) uniform vec4 otherColour;
out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };
layout(location = 0) out vec4 diffuse;
layout(location = 2) out vec4 texcoord;
void main() {
    gl_Position = projection * view * world * position;
    gl_PointSize = 1.0;
    diffuse = colourFromVertex != 0 ? colour : otherColour;
    texcoord = vec4(texcoord0, 0.0, 1.0);
}
)";

// Pixel stage used when no pixel program is set; it evaluates texture stage 0 alone. The numbers
// are those of StageOp and StageArg: argument 2 is the texture, and all others give the diffuse
// colour, since nothing comes before stage 0 for current to refer to. Without a texture tex is
// white, so modulate returns the diffuse colour unchanged. An operation other than 2, 3 or 4
// passes the diffuse colour through.
const char* const fixedPixelSource = R"(#version 450 core
layout(location = 0) in vec4 diffuse;
layout(location = 2) in vec4 texcoord;
layout(binding = 0) uniform sampler2D texture0;
layout(location = 0) uniform ivec4 colourStage;  // op, arg1, arg2, texture bound
layout(location = 1) uniform ivec4 alphaStage;   // op, arg1, arg2
layout(location = 0) out vec4 result;
vec4 pick(int arg, vec4 tex) { return arg == 2 ? tex : diffuse; }
vec4 combine(ivec4 s, vec4 tex) {
    if (s.x == 2) return pick(s.y, tex);
    if (s.x == 3) return pick(s.z, tex);
    if (s.x == 4) return pick(s.y, tex) * pick(s.z, tex);
    return diffuse;
}
void main() {
    vec4 tex = colourStage.w != 0 ? texture(texture0, texcoord.xy) : vec4(1.0);
    result = vec4(combine(colourStage, tex).rgb, combine(alphaStage, tex).a);
}
)";

// Setters store raw numbers without checking them, so the translation happens at draw time. A
// value outside the enumeration compares as always.
GLenum compareOf(std::uint32_t v) {
    switch (Compare(v)) {
    case Compare::never: return GL_NEVER;
    case Compare::less: return GL_LESS;
    case Compare::equal: return GL_EQUAL;
    case Compare::lessEqual: return GL_LEQUAL;
    case Compare::greater: return GL_GREATER;
    case Compare::notEqual: return GL_NOTEQUAL;
    case Compare::greaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Blend::one and unknown values both end in the default, GL_ONE.
GLenum blendOf(std::uint32_t v) {
    switch (Blend(v)) {
    case Blend::zero: return GL_ZERO;
    case Blend::sourceColour: return GL_SRC_COLOR;
    case Blend::invSourceColour: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::sourceAlpha: return GL_SRC_ALPHA;
    case Blend::invSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::destAlpha: return GL_DST_ALPHA;
    case Blend::invDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::destColour: return GL_DST_COLOR;
    case Blend::invDestColour: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

// Address::wrap and unknown values both end in the default, GL_REPEAT.
GLenum addressOf(std::uint32_t v) {
    switch (Address(v)) {
    case Address::mirror: return GL_MIRRORED_REPEAT;
    case Address::clamp: return GL_CLAMP_TO_EDGE;
    default: return GL_REPEAT;
    }
}

// Decides which states setRenderState accepts. A state added to the enumeration is refused until
// it is listed here.
bool knownRenderState(RenderState s) {
    switch (s) {
    case RenderState::depthEnable: case RenderState::depthWrite: case RenderState::sourceBlend:
    case RenderState::destinationBlend: case RenderState::cullMode: case RenderState::depthFunction:
    case RenderState::blendEnable: case RenderState::lighting: case RenderState::emissiveSource:
        return true;
    }
    return false;
}

// Works in 64 bits, so 0xFFFFFFFF triangles times 3 does not wrap before drawCommon checks the
// limit. A strip needs two vertices more than it has triangles, so 2 triangles take 4. No
// primitives, or an unknown type, gives 0, which drawCommon refuses.
std::uint64_t verticesFor(Primitive type, std::uint64_t primitives) {
    switch (type) {
    case Primitive::points: return primitives;
    case Primitive::lines: return primitives * 2;
    case Primitive::triangles: return primitives * 3;
    case Primitive::triangleStrip: return primitives ? primitives + 2 : 0;
    }
    return 0;
}

// drawCommon has already refused unknown types, because verticesFor returns 0 for them, so the
// last return is not reached from there.
GLenum modeOf(Primitive type) {
    switch (type) {
    case Primitive::points: return GL_POINTS;
    case Primitive::lines: return GL_LINES;
    case Primitive::triangles: return GL_TRIANGLES;
    case Primitive::triangleStrip: return GL_TRIANGLE_STRIP;
    }
    return GL_TRIANGLES;
}

constexpr float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Keeps two pictures of the state: what the caller has set, and for textures and samplers also
// what GL was last given. Construction only stores the setup; start creates the GL objects and the
// default state, and has to succeed before any other call.
class DeviceImpl final : public Device {
public:
    explicit DeviceImpl(DeviceSetup setup) : core_(std::move(setup.core)), creation_(setup.creation),
                                             caps_(setup.caps), present_(setup.present) {}
    ~DeviceImpl() override;
    Result start();

    Result caps(DeviceCaps& out) const override { out = caps_; return ok; }
    std::uint64_t availableTextureMemory() const override;
    Result creationParams(CreationParams& out) const override { out = creation_; return ok; }

    // The device keeps only its first chain. Those made by createAdditionalSwapChain belong to the
    // caller, so no index reaches them here.
    Result swapChain(std::uint32_t index, std::shared_ptr<SwapChain>& out) override {
        if (index != 0) return invalidCall;
        out = chain0_;
        return ok;
    }
    Result createAdditionalSwapChain(const PresentParams& params, std::shared_ptr<SwapChain>& out) override;

    Result createRenderTarget(std::uint32_t w, std::uint32_t h, Format f, std::shared_ptr<Surface>& out) override;
    Result createDepthStencil(std::uint32_t w, std::uint32_t h, Format f, std::shared_ptr<Surface>& out) override;
    Result createOffscreenPlain(std::uint32_t w, std::uint32_t h, Format f, Pool pool,
                                std::shared_ptr<Surface>& out) override;
    Result createTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage, Format f,
                         Pool pool, std::shared_ptr<Texture>& out) override;
    Result createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage, Format f, Pool pool,
                             std::shared_ptr<CubeTexture>& out) override;
    Result createVertexBuffer(std::uint32_t bytes, std::uint32_t usage, Pool pool,
                              std::shared_ptr<VertexBuffer>& out) override;
    Result createIndexBuffer(std::uint32_t bytes, std::uint32_t usage, Format f, Pool pool,
                             std::shared_ptr<IndexBuffer>& out) override;
    Result createVertexLayout(const VertexElement* elements, std::shared_ptr<VertexLayout>& out) override;
    Result createVertexProgram(const std::uint32_t* code, std::size_t tokens, std::shared_ptr<VertexProgram>& out,
                               std::string* log) override;
    Result createPixelProgram(const std::uint32_t* code, std::size_t tokens, std::shared_ptr<PixelProgram>& out,
                              std::string* log) override;

    Result updateTexture(Texture& source, Texture& destination) override;
    Result updateTexture(CubeTexture& source, CubeTexture& destination) override;
    Result readRenderTarget(Surface& renderTarget, Surface& copy) override;

    Result setRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& target) override;
    Result setDepthStencil(const std::shared_ptr<Surface>& surface) override;
    Result setViewport(const Viewport& viewport) override;
    Result clear(std::uint32_t flags, std::uint32_t colour, float depth, std::uint32_t stencil) override;
    Result beginScene() override;
    Result endScene() override;

    Result setRenderState(RenderState state, std::uint32_t value) override;
    Result setSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) override;
    Result setStageState(std::uint32_t stage, StageState state, std::uint32_t value) override;
    Result setMaterial(const Material& material) override;
    Result setTransform(TransformKind kind, const float matrix[16]) override;
    Result setTexture(std::uint32_t stage, const std::shared_ptr<Texture>& texture) override;
    Result setTexture(std::uint32_t stage, const std::shared_ptr<CubeTexture>& texture) override;

    Result setVertexProgram(const std::shared_ptr<VertexProgram>& program) override;
    Result setPixelProgram(const std::shared_ptr<PixelProgram>& program) override;
    Result setVertexConstantF(std::uint32_t first, const float* v, std::uint32_t count) override {
        return setConstants(Call::setVertexConstantF, vertexF_.data(), 4, first, v, count);
    }
    Result setVertexConstantI(std::uint32_t first, const std::int32_t* v, std::uint32_t count) override {
        return setConstants(Call::setVertexConstantI, vertexI_.data(), 4, first, v, count);
    }
    // Booleans take one value per register, hence the width of 1 where the float and integer files
    // use 4.
    Result setVertexConstantB(std::uint32_t first, const std::int32_t* v, std::uint32_t count) override {
        return setConstants(Call::setVertexConstantB, vertexB_.data(), 1, first, v, count);
    }
    Result setPixelConstantF(std::uint32_t first, const float* v, std::uint32_t count) override {
        return setConstants(Call::setPixelConstantF, pixelF_.data(), 4, first, v, count);
    }
    Result setPixelConstantI(std::uint32_t first, const std::int32_t* v, std::uint32_t count) override {
        return setConstants(Call::setPixelConstantI, pixelI_.data(), 4, first, v, count);
    }
    Result setPixelConstantB(std::uint32_t first, const std::int32_t* v, std::uint32_t count) override {
        return setConstants(Call::setPixelConstantB, pixelB_.data(), 1, first, v, count);
    }

    Result setStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer, std::uint32_t offset,
                           std::uint32_t stride) override;
    Result setIndices(const std::shared_ptr<IndexBuffer>& buffer) override;
    Result setVertexLayout(const std::shared_ptr<VertexLayout>& layout) override;
    Result draw(Primitive type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    Result drawIndexed(Primitive type, std::int32_t baseVertex, std::uint32_t minIndex, std::uint32_t vertexCount,
                       std::uint32_t startIndex, std::uint32_t primitiveCount) override;

    // Returns a copy taken under the mutex, so the numbers belong to one moment even while other
    // threads make calls.
    CallCounters counters() const override {
        std::lock_guard lock(core_->mutex);
        return core_->counters;
    }
    void resetCounters() override {
        std::lock_guard lock(core_->mutex);
        core_->counters = {};
    }

private:
    // Shared by the six constant setters; nothing goes to GL until sendConstants runs in a draw.
    // The range test subtracts instead of adding, so a huge count cannot wrap round it: with first
    // = 250, a count of 6 fits and 7 is refused. A refused call changes no register.
    template <typename T>
    Result setConstants(Call call, T* file, std::uint32_t width, std::uint32_t first, const T* v, std::uint32_t count) {
        std::lock_guard lock(core_->mutex);
        core_->count(call);
        if (!v || first >= registers || count > registers - first) return invalidCall;
        std::memcpy(file + std::size_t(first) * width, v, sizeof(T) * width * count);
        return ok;
    }
    Result makeBackBuffer(const PresentParams& params, std::shared_ptr<SurfaceImpl>& out, WindowHandle& window);
    Result makeRenderbuffer(std::uint32_t w, std::uint32_t h, Format f, std::uint32_t usage,
                            std::shared_ptr<SurfaceImpl>& out);
    Result makeProgram(GLenum stage, const std::uint32_t* code, std::size_t tokens,
                       std::shared_ptr<ProgramStage>& out, std::string* log);
    Result bindTarget();  // under a GlScope
    Result drawCommon(Primitive type, bool indexed, std::int32_t baseVertex, std::uint32_t start,
                      std::uint32_t primitives, bool rangeOk, std::uint64_t lastVertex);
    bool bindLayout(std::uint64_t lastVertex, bool& hasColour);
    void bindPrograms(bool hasColour);
    void sendConstants(const ProgramStage& s, const float* f, const std::int32_t* i, const std::int32_t* b);
    void bindTextures();
    void applyRenderStates();

    // Declared first and so destroyed last, which keeps the context available while the other
    // members go.
    std::shared_ptr<Core> core_;
    CreationParams creation_;
    DeviceCaps caps_;
    PresentParams present_;
    std::shared_ptr<SwapChainImpl> chain0_;

    // One framebuffer, one vertex array and one program pipeline serve all draws of this device;
    // their contents are changed in place.
    GLuint drawFbo_ = 0, vao_ = 0, pipeline_ = 0;
    std::array<GLuint, samplers> samplerObjects_{};
    std::shared_ptr<ProgramStage> fixedVertex_, fixedPixel_;

    std::shared_ptr<SurfaceImpl> target_, depth_;
    // Starts as true so that the first draw or clear attaches the back buffer chosen in start.
    bool targetChanged_ = true;
    // Size of one rasteriser sub-pixel step in pixels; start replaces it with the value of the GL
    // in use, and drawCommon shifts the viewport by it.
    float subpixel_ = 1.0f / 256.0f;
    Viewport viewport_;
    bool inScene_ = false;
    // Indexed directly by the RenderState value. The largest one in use is 148, so 256 entries
    // cover them with gaps.
    std::array<std::uint32_t, 256> renderStates_{};
    // Indexed by the SamplerState value, 1 to 7. Entries 0 and 4 have no state and stay zero.
    std::array<std::array<std::uint32_t, 8>, samplers> samplerStates_{};
    std::array<std::array<std::uint32_t, 7>, stages> stageStates_{};
    Material material_;
    // Left uninitialised by the constructor; start fills all three with the identity.
    float world_[16], view_[16], projection_[16];
    // 2D and cube textures share these slots, so setting either kind replaces the other on that
    // stage.
    std::array<std::shared_ptr<TextureStore>, samplers> textures_{};
    // What the GL context has now, so draws send only changes.
    std::array<std::shared_ptr<TextureStore>, samplers> glTextures_{};
    std::array<std::array<std::uint32_t, 8>, samplers> glSamplerStates_{};
    // Null means that the built-in stage is used. Each is chosen separately, so a user pixel
    // program can run behind the built-in vertex stage.
    std::shared_ptr<ProgramStage> vertexProgram_, pixelProgram_;
    std::array<float, registers * 4> vertexF_{}, pixelF_{};
    std::array<std::int32_t, registers * 4> vertexI_{}, pixelI_{};
    std::array<std::int32_t, registers> vertexB_{}, pixelB_{};
    // The offset and stride are stored as given. Whether they fit the buffer is only known at a
    // draw, where bindLayout checks them.
    struct Stream {
        std::shared_ptr<BufferStore> buffer;
        std::uint32_t offset = 0, stride = 0;
    };
    std::array<Stream, streams> streams_{};
    std::shared_ptr<IndexBufferImpl> indices_;
    std::shared_ptr<VertexLayoutImpl> layout_;
};

// Drops the resources first, while core_ is still there for the destructors that need a GlScope,
// and then deletes the device's own GL names. GL ignores a name of 0, so this also works for a
// device whose start stopped half-way.
DeviceImpl::~DeviceImpl() {
    chain0_.reset();
    target_.reset();
    depth_.reset();
    fixedVertex_.reset();
    fixedPixel_.reset();
    vertexProgram_.reset();
    pixelProgram_.reset();
    textures_ = {};
    glTextures_ = {};
    streams_ = {};
    indices_.reset();
    GlScope scope(*core_);
    if (!scope.ok()) return;
    glDeleteFramebuffers(1, &drawFbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteProgramPipelines(1, &pipeline_);
    glDeleteSamplers(GLsizei(samplers), samplerObjects_.data());
}

// Creates the GL objects, the built-in programs, the default state and the first back buffer. It
// runs once, from makeDevice, and any failure means that the device is not handed out.
Result DeviceImpl::start() {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    // Direct3D's window conventions: row 0 on top, depth 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glCreateFramebuffers(1, &drawFbo_);
    glCreateFramebuffers(1, &core_->readFbo);
    glCreateVertexArrays(1, &vao_);
    glCreateProgramPipelines(1, &pipeline_);
    glCreateSamplers(GLsizei(samplers), samplerObjects_.data());
    // The first comparison in bindTextures is sure to differ, whatever the caller sets: entry 0 of
    // the wanted states stays zero, while here it is all ones.
    for (auto& s : glSamplerStates_) s.fill(~0u);  // nothing sent yet
    glEnable(GL_PROGRAM_POINT_SIZE);
    GLint bits = 0;
    glGetIntegerv(GL_SUBPIXEL_BITS, &bits);
    // With 8 sub-pixel bits the step is 1/256, with 4 bits it is 1/16. A count outside 1 to 15 is
    // not used for the shift, and 8 takes its place.
    subpixel_ = 1.0f / float(1u << (bits > 0 && bits < 16 ? bits : 8));
    std::string log;
    // A null code pointer makes makeProgram take the built-in source of that stage.
    if (makeProgram(GL_VERTEX_SHADER, nullptr, 0, fixedVertex_, &log) != ok) return failed;
    if (makeProgram(GL_FRAGMENT_SHADER, nullptr, 0, fixedPixel_, &log) != ok) return failed;

    // The defaults of the model this layer keeps.
    renderStates_[std::size_t(RenderState::depthEnable)] = present_.autoDepthStencil ? 1 : 0;
    renderStates_[std::size_t(RenderState::depthWrite)] = 1;
    renderStates_[std::size_t(RenderState::depthFunction)] = std::uint32_t(Compare::lessEqual);
    renderStates_[std::size_t(RenderState::sourceBlend)] = std::uint32_t(Blend::one);
    renderStates_[std::size_t(RenderState::destinationBlend)] = std::uint32_t(Blend::zero);
    renderStates_[std::size_t(RenderState::cullMode)] = std::uint32_t(Cull::counterClockwise);
    renderStates_[std::size_t(RenderState::lighting)] = 1;
    renderStates_[std::size_t(RenderState::emissiveSource)] = std::uint32_t(ColourSource::material);
    for (auto& s : samplerStates_) {
        s[std::size_t(SamplerState::addressU)] = s[std::size_t(SamplerState::addressV)] =
            s[std::size_t(SamplerState::addressW)] = std::uint32_t(Address::wrap);
        s[std::size_t(SamplerState::magFilter)] = s[std::size_t(SamplerState::minFilter)] = std::uint32_t(Filter::point);
        s[std::size_t(SamplerState::mipFilter)] = std::uint32_t(Filter::none);
    }
    for (std::uint32_t i = 0; i < stages; ++i) {
        auto& s = stageStates_[i];
        // Stage 0 multiplies texture and diffuse colour but takes alpha from the texture alone.
        // With no texture bound, the colour is therefore the diffuse one and the alpha is 1. The
        // later stages start disabled.
        s[std::size_t(StageState::colourOp)] = std::uint32_t(i == 0 ? StageOp::modulate : StageOp::disable);
        s[std::size_t(StageState::colourArg1)] = std::uint32_t(StageArg::texture);
        s[std::size_t(StageState::colourArg2)] = std::uint32_t(StageArg::current);
        s[std::size_t(StageState::alphaOp)] = std::uint32_t(i == 0 ? StageOp::selectArg1 : StageOp::disable);
        s[std::size_t(StageState::alphaArg1)] = std::uint32_t(StageArg::texture);
        s[std::size_t(StageState::alphaArg2)] = std::uint32_t(StageArg::current);
    }
    std::memcpy(world_, identity, sizeof world_);
    std::memcpy(view_, identity, sizeof view_);
    std::memcpy(projection_, identity, sizeof projection_);

    std::shared_ptr<SurfaceImpl> back;
    WindowHandle window = nullptr;
    if (Result r = makeBackBuffer(present_, back, window); r != ok) return r;
    chain0_ = std::make_shared<SwapChainImpl>(core_, window, back);
    // Set directly and not through setRenderTarget, so device creation does not show up in the
    // call counters.
    target_ = back;
    // The automatic depth buffer takes the back buffer's final size, so the back buffer has to be
    // made first.
    if (present_.autoDepthStencil) {
        if (Result r = makeRenderbuffer(back->desc.width, back->desc.height, present_.autoDepthStencilFormat,
                                        usage::depthStencil, depth_);
            r != ok)
            return r;
    }
    viewport_ = Viewport{0, 0, back->desc.width, back->desc.height, 0.0f, 1.0f};
    return ok;
}

// Asks the driver through whichever of two vendor extensions it lists, and otherwise reports the
// machine's physical memory. The extensions must be looked for first, because the query numbers
// are GL errors where they are missing.
std::uint64_t DeviceImpl::availableTextureMemory() const {
    GlScope scope(*core_);
    if (scope.ok()) {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        bool nvx = false, ati = false;
        for (GLint i = 0; i < count; ++i) {
            const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
            if (!e) continue;
            nvx = nvx || std::strcmp(e, "GL_NVX_gpu_memory_info") == 0;
            ati = ati || std::strcmp(e, "GL_ATI_meminfo") == 0;
        }
        // Four entries, because the ATI query writes four integers. Only the first is used,
        // converted from KiB in 64 bits: 4194304 KiB becomes 4 GiB without overflow.
        GLint kb[4] = {};
        if (nvx) {
            glGetIntegerv(0x9049 /* current available video memory, KiB */, kb);
            return std::uint64_t(kb[0]) * 1024;
        }
        if (ati) {
            glGetIntegerv(0x87FC /* free texture memory, KiB */, kb);
            return std::uint64_t(kb[0]) * 1024;
        }
    }
    // Reached when no context can be had or neither extension is listed. This is all the memory
    // installed, not what is free now; 0 means that the system gave no answer.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

// Makes the storage for back buffers, render targets and depth buffers. The caller holds the
// GlScope and has checked that the format suits the use, since colour and depth formats are both
// accepted here. out is only set on success.
Result DeviceImpl::makeRenderbuffer(std::uint32_t w, std::uint32_t h, Format f, std::uint32_t use,
                                    std::shared_ptr<SurfaceImpl>& out) {
    if (w == 0 || h == 0 || w > std::uint32_t(core_->maxTextureSize) || h > std::uint32_t(core_->maxTextureSize))
        return invalidCall;
    GLenum internal = 0;
    switch (f) {
    // xrgb8 gets an alpha channel it does not have in its format, and readSurface hides it by
    // writing 0xFF.
    case Format::argb8: case Format::xrgb8: internal = GL_RGBA8; break;
    case Format::d16: internal = GL_DEPTH_COMPONENT16; break;
    case Format::d32: internal = GL_DEPTH_COMPONENT32; break;
    case Format::d24s8: internal = GL_DEPTH24_STENCIL8; break;
    // Formats without an entry are refused here, d15s1 among them, even though it has a value in
    // Format.
    default: return invalidCall;
    }
    auto s = std::make_shared<SurfaceImpl>(core_, SurfaceImpl::Kind::renderbuffer, SurfaceDesc{f, use, Pool::gpu, w, h});
    glCreateRenderbuffers(1, &s->renderbuffer);
    if (!s->renderbuffer) return failed;
    glNamedRenderbufferStorage(s->renderbuffer, internal, GLsizei(w), GLsizei(h));
    if (core_->outOfMemory()) return failed;
    out = s;
    return ok;
}

// Resolves the window and size for a swap chain. The chain's own window wins over the device's
// focus window. A backBufferCount of 0 is accepted like 1, and either way one buffer is made.
Result DeviceImpl::makeBackBuffer(const PresentParams& params, std::shared_ptr<SurfaceImpl>& out, WindowHandle& window) {
    if (!isColourFormat(params.backBufferFormat) || params.backBufferCount > 1 || !params.windowed) return invalidCall;
    window = params.deviceWindow ? params.deviceWindow : creation_.focusWindow;
    std::uint32_t w = params.backBufferWidth, h = params.backBufferHeight;
    WindowEntry entry;
    // Only a dimension left at 0 is taken from the window: asking for 640 x 0 on an 800 x 600
    // window gives 640 x 600.
    if (findWindow(window, entry)) {
        if (w == 0) w = entry.width;
        if (h == 0) h = entry.height;
    }
    // A window nobody registered (a headless engine's focus window) gets a 1 x 1 back buffer.
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    return makeRenderbuffer(w, h, params.backBufferFormat, usage::renderTarget, out);
}

// The new chain gets a window and a back buffer of its own. The device's current target and depth
// buffer stay as they are, so the caller must set the chain's back buffer as target to draw into
// it.
Result DeviceImpl::createAdditionalSwapChain(const PresentParams& params, std::shared_ptr<SwapChain>& out) {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    std::shared_ptr<SurfaceImpl> back;
    WindowHandle window = nullptr;
    if (Result r = makeBackBuffer(params, back, window); r != ok) return r;
    out = std::make_shared<SwapChainImpl>(core_, window, back);
    return ok;
}

Result DeviceImpl::createRenderTarget(std::uint32_t w, std::uint32_t h, Format f, std::shared_ptr<Surface>& out) {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    // Has to be checked here, because makeRenderbuffer would accept a depth format too.
    if (!isColourFormat(f)) return invalidCall;
    std::shared_ptr<SurfaceImpl> s;
    if (Result r = makeRenderbuffer(w, h, f, usage::renderTarget, s); r != ok) return r;
    out = s;
    return ok;
}

Result DeviceImpl::createDepthStencil(std::uint32_t w, std::uint32_t h, Format f, std::shared_ptr<Surface>& out) {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    if (!isDepthFormat(f)) return invalidCall;
    std::shared_ptr<SurfaceImpl> s;
    if (Result r = makeRenderbuffer(w, h, f, usage::depthStencil, s); r != ok) return r;
    out = s;
    return ok;
}

// A plain block of CPU memory that lockRect and readRenderTarget work on. It issues no GL calls
// and so opens no scope. The function-level try turns a failed allocation into a Result, as the
// interface promises not to throw.
Result DeviceImpl::createOffscreenPlain(std::uint32_t w, std::uint32_t h, Format f, Pool pool,
                                        std::shared_ptr<Surface>& out) try {
    if (pool != Pool::systemMemory || !isColourFormat(f) || w == 0 || h == 0 ||
        w > std::uint32_t(core_->maxTextureSize) || h > std::uint32_t(core_->maxTextureSize))
        return invalidCall;
    auto s = std::make_shared<SurfaceImpl>(core_, SurfaceImpl::Kind::cpu, SurfaceDesc{f, 0, pool, w, h});
    // Rows are packed without padding and start as zeros. A 720 x 576 surface takes 720 * 4 * 576
    // = 1658880 bytes.
    s->bytes.assign(std::size_t(w) * 4 * h, 0);
    out = s;
    return ok;
} catch (const std::bad_alloc&) {
    return failed;
}

// Sizes and formats are checked before the scope is opened, so bad arguments cost no context
// switch. The store carries both the pixels and the GL name; TextureImpl only wraps it, and
// surfaces and texture slots share the same store.
Result DeviceImpl::createTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t use, Format f,
                                 Pool pool, std::shared_ptr<Texture>& out) try {
    const auto max = std::uint32_t(core_->maxTextureSize);
    if (w == 0 || h == 0 || w > max || h > max || !isColourFormat(f)) return invalidCall;
    // A render target has to live on the GPU, so the managed and system-memory pools are refused
    // with that usage.
    if ((use & usage::renderTarget) && pool != Pool::gpu) return invalidCall;
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    auto store = std::make_shared<TextureStore>(core_, w, h, levels, 1, use, f, pool);
    if (Result r = store->create(); r != ok) return r;
    out = std::make_shared<TextureImpl>(store);
    return ok;
} catch (const std::bad_alloc&) {
    return failed;
}

// The same path as createTexture with six faces in one store. That face count later decides how a
// face is attached and whether the built-in pixel stage may sample the texture.
Result DeviceImpl::createCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t use, Format f, Pool pool,
                                     std::shared_ptr<CubeTexture>& out) try {
    if (edge == 0 || edge > std::uint32_t(core_->maxTextureSize) || !isColourFormat(f)) return invalidCall;
    if ((use & usage::renderTarget) && pool != Pool::gpu) return invalidCall;
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    auto store = std::make_shared<TextureStore>(core_, edge, edge, levels, 6, use, f, pool);
    if (Result r = store->create(); r != ok) return r;
    out = std::make_shared<CubeTextureImpl>(store);
    return ok;
} catch (const std::bad_alloc&) {
    return failed;
}

// The pool is not looked at: whichever is passed, the buffer has both a CPU copy and GL storage.
// Only the dynamic flag matters, as it chooses how upload replaces the contents.
Result DeviceImpl::createVertexBuffer(std::uint32_t bytes, std::uint32_t use, Pool pool,
                                      std::shared_ptr<VertexBuffer>& out) try {
    if (bytes == 0) return invalidCall;
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    auto store = std::make_shared<BufferStore>(core_, bytes, (use & usage::dynamic) != 0);
    if (Result r = store->create(); r != ok) return r;
    out = std::make_shared<VertexBufferImpl>(store);
    return ok;
} catch (const std::bad_alloc&) {
    return failed;
}

// The format is kept with the buffer because drawIndexed takes no index size of its own. bytes
// need not be a multiple of the index size; drawCommon compares byte ranges.
Result DeviceImpl::createIndexBuffer(std::uint32_t bytes, std::uint32_t use, Format f, Pool pool,
                                     std::shared_ptr<IndexBuffer>& out) try {
    if (bytes == 0 || (f != Format::index16 && f != Format::index32)) return invalidCall;
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    auto store = std::make_shared<BufferStore>(core_, bytes, (use & usage::dynamic) != 0);
    if (Result r = store->create(); r != ok) return r;
    out = std::make_shared<IndexBufferImpl>(store, f);
    return ok;
} catch (const std::bad_alloc&) {
    return failed;
}

// Copies the list up to its end marker, so the caller's array can go away after the call.
Result DeviceImpl::createVertexLayout(const VertexElement* elements, std::shared_ptr<VertexLayout>& out) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::createVertexLayout);
    if (!elements) return invalidCall;
    std::vector<VertexElement> list;
    for (const VertexElement* e = elements; e->stream != 0xFF; ++e) {
        // bindLayout relies on this test: it indexes streams_ by the stream number and a table of
        // five sizes by the type, without checking either again.
        if (e->stream >= streams || e->type == ElementType::unused || std::uint32_t(e->type) > 4) return invalidCall;
        // Bounds the walk when the end marker is missing: a 65th element ends it with invalidCall.
        if (list.size() >= 64) return invalidCall;
        list.push_back(*e);
    }
    out = std::make_shared<VertexLayoutImpl>(std::move(list));
    return ok;
}

// A null code means the built-in source for the stage. The info log is passed on whether the build
// worked or not, while out is set only on success. start calls this with its own GlScope already
// open.
Result DeviceImpl::makeProgram(GLenum stage, const std::uint32_t* code, std::size_t tokens,
                               std::shared_ptr<ProgramStage>& out, std::string* log) {
    std::string text = code ? textOfCode(code, tokens)
                            : std::string(stage == GL_VERTEX_SHADER ? fixedVertexSource : fixedPixelSource);
    if (text.empty()) return invalidCall;
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    GLuint program = 0;
    std::string info;
    Result r = buildProgram(stage, text, program, info);
    if (log) *log = info;
    if (r != ok) return r;
    // The uniforms are listed once here, so that draws need not ask GL for them again. The opaque
    // mark applies only to fragment stages, and applyRenderStates uses it to leave blending off.
    out = std::make_shared<ProgramStage>(core_, program, uniformsOf(program),
                                         stage == GL_FRAGMENT_SHADER && writesOpaqueColour(text));
    return ok;
}

Result DeviceImpl::createVertexProgram(const std::uint32_t* code, std::size_t tokens,
                                       std::shared_ptr<VertexProgram>& out, std::string* log) {
    // Without this test a null pointer would reach makeProgram and quietly return the built-in
    // stage as a user program.
    if (!code) return invalidCall;
    std::shared_ptr<ProgramStage> s;
    if (Result r = makeProgram(GL_VERTEX_SHADER, code, tokens, s, log); r != ok) return r;
    out = std::make_shared<VertexProgramImpl>(s);
    return ok;
}

Result DeviceImpl::createPixelProgram(const std::uint32_t* code, std::size_t tokens,
                                      std::shared_ptr<PixelProgram>& out, std::string* log) {
    if (!code) return invalidCall;
    std::shared_ptr<ProgramStage> s;
    if (Result r = makeProgram(GL_FRAGMENT_SHADER, code, tokens, s, log); r != ok) return r;
    out = std::make_shared<PixelProgramImpl>(s);
    return ok;
}

// Only the mutex is taken, as no GL call is made here. The destination's store takes over the
// contents, and its upload runs when the texture is next bound or attached. Both textures must
// belong to this device.
Result DeviceImpl::updateTexture(Texture& source, Texture& destination) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::updateTexture);
    auto* from = dynamic_cast<TextureImpl*>(&source);
    auto* to = dynamic_cast<TextureImpl*>(&destination);
    if (!from || !to || from->store->core() != core_ || to->store->core() != core_) return invalidCall;
    return to->store->takeFrom(*from->store);
}

Result DeviceImpl::updateTexture(CubeTexture& source, CubeTexture& destination) {
    // The work is the same as for 2D textures, but the casts go to the cube class, so the two
    // kinds cannot be mixed in one update.
    std::lock_guard lock(core_->mutex);
    core_->count(Call::updateTexture);
    auto* from = dynamic_cast<CubeTextureImpl*>(&source);
    auto* to = dynamic_cast<CubeTextureImpl*>(&destination);
    if (!from || !to || from->store->core() != core_ || to->store->core() != core_) return invalidCall;
    return to->store->takeFrom(*from->store);
}

// Copies the target into the system-memory surface before returning. There is no scaling and no
// format conversion, so both surfaces must agree in size and format; an argb8 target cannot be
// read into an xrgb8 copy.
Result DeviceImpl::readRenderTarget(Surface& renderTarget, Surface& copy) {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    core_->count(Call::readRenderTarget);
    auto* from = dynamic_cast<SurfaceImpl*>(&renderTarget);
    auto* to = dynamic_cast<SurfaceImpl*>(&copy);
    if (!from || !to || from->core != core_ || !(from->desc.usage & usage::renderTarget) ||
        to->desc.pool != Pool::systemMemory ||
        from->desc.width != to->desc.width || from->desc.height != to->desc.height ||
        from->desc.format != to->desc.format)
        return invalidCall;
    std::uint8_t* bytes = to->cpuBytes();
    // A surface without a CPU copy has nowhere to put the rows.
    if (!bytes) return invalidCall;
    return readSurface(core_->readFbo, *from, bytes, to->pitch());
}

// Accepts only index 0 and a surface made with render target usage. Null is refused, so once start
// has run there is a target to draw to. The GL attachment waits for bindTarget.
Result DeviceImpl::setRenderTarget(std::uint32_t index, const std::shared_ptr<Surface>& target) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setRenderTarget);
    auto s = std::dynamic_pointer_cast<SurfaceImpl>(target);
    if (index != 0 || !s || s->core != core_ || !s->onGpu() || !(s->desc.usage & usage::renderTarget))
        return invalidCall;
    target_ = s;
    targetChanged_ = true;
    // A new target resets the viewport to its full size, so a caller who wants a smaller one must
    // call setViewport afterwards.
    viewport_ = Viewport{0, 0, s->desc.width, s->desc.height, 0.0f, 1.0f};
    return ok;
}

// Null is allowed and removes the depth buffer, which turns the depth test off in
// applyRenderStates. A non-null surface of a foreign kind casts to null, so both pointers are
// tested to tell the two cases apart.
Result DeviceImpl::setDepthStencil(const std::shared_ptr<Surface>& surface) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setDepthStencil);
    auto s = std::dynamic_pointer_cast<SurfaceImpl>(surface);
    if (surface && (!s || s->core != core_ || !isDepthFormat(s->desc.format))) return invalidCall;
    depth_ = s;
    targetChanged_ = true;
    return ok;
}

Result DeviceImpl::setViewport(const Viewport& v) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setViewport);
    // The depth test is written as a negated condition so that a NaN in minZ or maxZ is refused as
    // well, since any comparison with NaN is false.
    if (v.width == 0 || v.height == 0 || !(v.minZ >= 0.0f && v.maxZ <= 1.0f && v.minZ <= v.maxZ)) return invalidCall;
    viewport_ = v;
    return ok;
}

// Attaches the surfaces only after a change, then makes the framebuffer current. The completeness
// check is where a colour and depth pair that GL cannot combine shows up as failed.
Result DeviceImpl::bindTarget() {
    if (!target_) return invalidCall;
    if (targetChanged_) {
        attachColour(drawFbo_, target_.get());
        attachDepth(drawFbo_, depth_.get());
        targetChanged_ = false;
    } else if (target_->kind == SurfaceImpl::Kind::textureLevel) {
        // attachColour uploads pending texture data itself, but it runs only after a change of
        // target. A texture that stayed the target may have been updated since, so it is brought
        // up to date here.
        target_->texture->upload();
    }
    if (glCheckNamedFramebufferStatus(drawFbo_, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return failed;
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
    return ok;
}

// All flags are checked before anything is touched, so a clear that asks for stencil on a d16
// buffer does not clear the colour either. It works outside beginScene and endScene too.
Result DeviceImpl::clear(std::uint32_t flags, std::uint32_t colour, float depth, std::uint32_t stencil) {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    core_->count(Call::clear);
    if (flags & ~(clearFlag::target | clearFlag::depth | clearFlag::stencil)) return invalidCall;
    if ((flags & (clearFlag::depth | clearFlag::stencil)) && !depth_) return invalidCall;
    if ((flags & clearFlag::stencil) && depth_->desc.format != Format::d24s8) return invalidCall;
    if (flags == 0) return ok;
    if (Result r = bindTarget(); r != ok) return r;
    // A clear covers the viewport only.
    glEnable(GL_SCISSOR_TEST);
    // glClear ignores the viewport but obeys the scissor box, so the viewport's rectangle is set
    // as the scissor. The test is switched off again below, because draws are not meant to be cut
    // by it.
    glScissor(GLint(viewport_.x), GLint(viewport_.y), GLsizei(viewport_.width), GLsizei(viewport_.height));
    GLbitfield mask = 0;
    if (flags & clearFlag::target) {
        // glClear obeys the write masks too. Each mask is opened before its clear, since an
        // earlier draw may have left depth writes off.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as A, R, G, B from the top byte down: 0xFF102030 gives alpha 255,
        // red 16, green 32 and blue 48, each divided by 255.
        glClearColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clearFlag::depth) {
        glDepthMask(GL_TRUE);
        glClearDepthf(depth < 0.0f ? 0.0f : depth > 1.0f ? 1.0f : depth);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & clearFlag::stencil) {
        glStencilMask(0xFF);
        glClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    return ok;
}

// Only sets a flag that drawCommon checks. Scenes do not nest: a second call before endScene is
// refused and leaves the first scene open.
Result DeviceImpl::beginScene() {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::beginScene);
    if (inScene_) return invalidCall;
    inScene_ = true;
    return ok;
}

// Takes a GlScope and not just the mutex because of the flush.
Result DeviceImpl::endScene() {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    core_->count(Call::endScene);
    if (!inScene_) return invalidCall;
    inScene_ = false;
    glFlush();  // lets the rasteriser start while the caller goes on
    return ok;
}

// The value is stored unchecked and translated at the next draw. Requests are counted per state
// before the state is judged, so the counters also show refused ones whose number is below 256.
Result DeviceImpl::setRenderState(RenderState state, std::uint32_t value) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setRenderState);
    if (std::size_t(state) < core_->counters.renderStates.size()) ++core_->counters.renderStates[std::size_t(state)];
    if (!knownRenderState(state)) return invalidCall;
    renderStates_[std::size_t(state)] = value;
    return ok;
}

Result DeviceImpl::setSamplerState(std::uint32_t sampler, SamplerState state, std::uint32_t value) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setSamplerState);
    // 4 lies inside the range but is not a SamplerState, so it is shut out by hand.
    if (sampler >= samplers || std::uint32_t(state) == 0 || std::uint32_t(state) > 7 || std::uint32_t(state) == 4)
        return invalidCall;
    samplerStates_[sampler][std::size_t(state)] = value;
    return ok;
}

// Accepts states for all eight stages, though the built-in pixel stage reads only those of stage
// 0.
Result DeviceImpl::setStageState(std::uint32_t stage, StageState state, std::uint32_t value) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setStageState);
    if (stage >= stages || std::uint32_t(state) == 0 || std::uint32_t(state) > 6) return invalidCall;
    stageStates_[stage][std::size_t(state)] = value;
    return ok;
}

// The whole material is kept, but only its emissive colour reaches the built-in vertex stage.
Result DeviceImpl::setMaterial(const Material& material) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setMaterial);
    material_ = material;
    return ok;
}

// Copies the matrix, so the caller may reuse its array at once. The value matters only while no
// vertex program is set, as a user program gets its matrices through constants.
Result DeviceImpl::setTransform(TransformKind kind, const float matrix[16]) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setTransform);
    if (!matrix) return invalidCall;
    float* to = kind == TransformKind::world ? world_ : kind == TransformKind::view ? view_
              : kind == TransformKind::projection ? projection_ : nullptr;
    if (!to) return invalidCall;
    std::memcpy(to, matrix, sizeof(float) * 16);
    return ok;
}

Result DeviceImpl::setTexture(std::uint32_t stage, const std::shared_ptr<Texture>& texture) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setTexture);
    auto t = std::dynamic_pointer_cast<TextureImpl>(texture);
    // Null unbinds the stage. A texture without a GL name cannot be sampled and is refused, as is
    // one from another device. The limit is the 16 samplers, not the 8 stages.
    if (stage >= samplers || (texture && (!t || !t->store->glName() || t->store->core() != core_))) return invalidCall;
    textures_[stage] = t ? t->store : nullptr;
    return ok;
}

// Writes to the same slots as the 2D version, so whichever was set last on a stage counts. The
// built-in pixel stage treats a cube map on stage 0 as no texture.
Result DeviceImpl::setTexture(std::uint32_t stage, const std::shared_ptr<CubeTexture>& texture) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setTexture);
    auto t = std::dynamic_pointer_cast<CubeTextureImpl>(texture);
    if (stage >= samplers || (texture && (!t || !t->store->glName() || t->store->core() != core_))) return invalidCall;
    textures_[stage] = t ? t->store : nullptr;
    return ok;
}

// Null goes back to the built-in vertex stage. The device keeps the stage itself, so the caller
// may drop its program object while it is in use.
Result DeviceImpl::setVertexProgram(const std::shared_ptr<VertexProgram>& program) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setVertexProgram);
    auto p = std::dynamic_pointer_cast<VertexProgramImpl>(program);
    if (program && (!p || p->stage->core_ != core_)) return invalidCall;
    vertexProgram_ = p ? p->stage : nullptr;
    return ok;
}

Result DeviceImpl::setPixelProgram(const std::shared_ptr<PixelProgram>& program) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setPixelProgram);
    auto p = std::dynamic_pointer_cast<PixelProgramImpl>(program);
    if (program && (!p || p->stage->core_ != core_)) return invalidCall;
    pixelProgram_ = p ? p->stage : nullptr;
    return ok;
}

Result DeviceImpl::setStreamSource(std::uint32_t stream, const std::shared_ptr<VertexBuffer>& buffer,
                                   std::uint32_t offset, std::uint32_t stride) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setStreamSource);
    auto b = std::dynamic_pointer_cast<VertexBufferImpl>(buffer);
    if (stream >= streams || (buffer && (!b || b->store->core() != core_))) return invalidCall;
    // Holding the store keeps the data alive after the caller drops the VertexBuffer. Null empties
    // the stream, and a draw whose layout reads an empty stream is then refused.
    streams_[stream] = Stream{b ? b->store : nullptr, offset, stride};
    return ok;
}

Result DeviceImpl::setIndices(const std::shared_ptr<IndexBuffer>& buffer) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setIndices);
    auto b = std::dynamic_pointer_cast<IndexBufferImpl>(buffer);
    if (buffer && (!b || b->store->core() != core_)) return invalidCall;
    indices_ = b;
    return ok;
}

Result DeviceImpl::setVertexLayout(const std::shared_ptr<VertexLayout>& layout) {
    std::lock_guard lock(core_->mutex);
    core_->count(Call::setVertexLayout);
    auto l = std::dynamic_pointer_cast<VertexLayoutImpl>(layout);
    // A layout is made without a Core and holds no GL object, so there is no owner to compare as
    // there is for the other resources.
    if (layout && !l) return invalidCall;
    layout_ = l;
    return ok;
}

// Translates the layout and streams into the vertex array, and reports whether a first vertex
// colour exists, which bindPrograms needs. lastVertex is the highest vertex the draw may read. A
// false result means an empty stream or a buffer that is too short, and the draw must not go on.
bool DeviceImpl::bindLayout(std::uint64_t lastVertex, bool& hasColour) {
    hasColour = false;
    bool used[attributeCount] = {};
    std::uint32_t usedStreams = 0;
    for (const VertexElement& e : layout_->elements()) {
        const Stream& s = streams_[e.stream];
        if (!s.buffer) return false;
        // Every vertex the draw may read lies inside its buffer.
        static constexpr std::uint32_t bytes[] = {4, 8, 12, 16, 4};
        // With offset 0, stride 20 and last vertex 2, a float2 at element offset 12 ends at 40 +
        // 12 + 8 = 60, so the buffer needs 60 bytes. The sum is in 64 bits so that it cannot wrap.
        // It is checked even for elements that no attribute uses.
        const std::uint64_t end = std::uint64_t(s.offset) + lastVertex * s.stride + e.offset + bytes[std::size_t(e.type)];
        if (end > s.buffer->size()) return false;
        usedStreams |= 1u << e.stream;
        GLuint location;
        switch (e.usage) {
        case ElementUsage::position: location = attributePosition; break;
        case ElementUsage::normal: location = attributeNormal; break;
        case ElementUsage::colour:
            // Only two colours and eight texture coordinate sets have locations. Elements beyond
            // those are skipped and do not fail the draw.
            if (e.usageIndex > 1) continue;
            location = attributeColour + e.usageIndex;
            if (e.usageIndex == 0) hasColour = true;
            break;
        case ElementUsage::texcoord:
            if (e.usageIndex > 7) continue;
            location = attributeTexcoord + e.usageIndex;
            break;
        default: continue;
        }
        if (e.usageIndex != 0 && (e.usage == ElementUsage::position || e.usage == ElementUsage::normal)) continue;
        if (used[location]) continue;  // the first element of a usage feeds it
        used[location] = true;
        // GL_BGRA makes GL swap the stored B, G, R, A bytes into RGBA order and scale them to
        // 0..1. The float types are numbered from 0, so type plus 1 is the component count: float3
        // is 2 and gives 3.
        if (e.type == ElementType::colour)
            glVertexArrayAttribFormat(vao_, location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.offset);
        else
            glVertexArrayAttribFormat(vao_, location, GLint(e.type) + 1, GL_FLOAT, GL_FALSE, e.offset);
        glVertexArrayAttribBinding(vao_, location, e.stream);
    }
    // The vertex array is shared by all draws, so locations the last layout used and this one does
    // not must be switched off, or they would go on reading old buffers.
    for (GLuint i = 0; i < attributeCount; ++i) {
        if (used[i]) glEnableVertexArrayAttrib(vao_, i);
        else glDisableVertexArrayAttrib(vao_, i);
    }
    // Uploading per stream and not per element handles a buffer once however many elements read
    // it. The stream number serves as the GL binding index, matching the attribute bindings above.
    for (std::uint32_t i = 0; i < streams; ++i) {
        if (!(usedStreams & (1u << i))) continue;
        const Stream& s = streams_[i];
        s.buffer->upload();
        glVertexArrayVertexBuffer(vao_, i, s.buffer->glName(), GLintptr(s.offset), GLsizei(s.stride));
    }
    // The element buffer is part of the vertex array's state, so it is set here with the rest,
    // also for draws without indices.
    if (indices_) {
        indices_->store->upload();
        glVertexArrayElementBuffer(vao_, indices_->store->glName());
    } else {
        glVertexArrayElementBuffer(vao_, 0);
    }
    glBindVertexArray(vao_);
    return true;
}

// Copies registers into the uniforms of a user program, where a uniform's location is its first
// register number. Values go over on each draw, because the same files may feed different programs
// in turn. The caller passes the files of the right stage: f and i hold four values per register,
// b holds one.
void DeviceImpl::sendConstants(const ProgramStage& s, const float* f, const std::int32_t* i, const std::int32_t* b) {
    for (const Uniform& u : s.uniforms) {
        if (u.set == RegisterSet::sampler) continue;
        for (GLint element = 0; element < u.arraySize; ++element) {
            // Registers and GL locations advance differently in arrays. For a mat4 array at
            // location 8 with 4 registers per element, element 1 starts at register 12 but has GL
            // location 9.
            const std::uint32_t reg = std::uint32_t(u.location) + std::uint32_t(element) * u.registersPerElement;
            // Stops before an element that would read past the end of the register files; the
            // elements before it are still sent.
            if (reg + u.registersPerElement > registers) break;  // past the register file
            const GLint loc = u.location + element;  // GL counts a matrix as one location
            const float* fr = f + std::size_t(reg) * 4;
            const std::int32_t* ir = i + std::size_t(reg) * 4;
            switch (u.type) {
            // Scalars and short vectors take the first components of their register and ignore the
            // rest, so a float array still uses one whole register per element.
            case GL_FLOAT: glProgramUniform1fv(s.program, loc, 1, fr); break;
            case GL_FLOAT_VEC2: glProgramUniform2fv(s.program, loc, 1, fr); break;
            case GL_FLOAT_VEC3: glProgramUniform3fv(s.program, loc, 1, fr); break;
            case GL_FLOAT_VEC4: glProgramUniform4fv(s.program, loc, 1, fr); break;
            case GL_FLOAT_MAT4: glProgramUniformMatrix4fv(s.program, loc, 1, GL_FALSE, fr); break;
            case GL_INT: glProgramUniform1iv(s.program, loc, 1, ir); break;
            case GL_INT_VEC2: glProgramUniform2iv(s.program, loc, 1, ir); break;
            case GL_INT_VEC3: glProgramUniform3iv(s.program, loc, 1, ir); break;
            case GL_INT_VEC4: glProgramUniform4iv(s.program, loc, 1, ir); break;
            // Booleans come from their own file, indexed by the register alone and not multiplied
            // by 4.
            case GL_BOOL: glProgramUniform1i(s.program, loc, b[reg] != 0); break;
            default: {
                // Other matrices: each column takes the first components of one register.
                float packed[16];
                std::uint32_t rows = 4;
                switch (u.type) {
                case GL_FLOAT_MAT2: case GL_FLOAT_MAT3x2: case GL_FLOAT_MAT4x2: rows = 2; break;
                case GL_FLOAT_MAT2x3: case GL_FLOAT_MAT3: case GL_FLOAT_MAT4x3: rows = 3; break;
                default: rows = 4; break;
                }
                const std::uint32_t columns = u.registersPerElement;
                // Each component of a boolean vector takes a register of its own, so a bvec3 at
                // register 5 reads b[5], b[6] and b[7]. Components past the last register stay 0.
                if (u.type == GL_BOOL_VEC2 || u.type == GL_BOOL_VEC3 || u.type == GL_BOOL_VEC4) {
                    const GLint n = u.type == GL_BOOL_VEC2 ? 2 : u.type == GL_BOOL_VEC3 ? 3 : 4;
                    GLint v[4] = {};
                    for (GLint k = 0; k < n && reg + std::uint32_t(k) < registers; ++k) v[k] = b[reg + k] != 0;
                    if (n == 2) glProgramUniform2iv(s.program, loc, 1, v);
                    else if (n == 3) glProgramUniform3iv(s.program, loc, 1, v);
                    else glProgramUniform4iv(s.program, loc, 1, v);
                    break;
                }
                // GL wants the columns tightly packed, while each register leaves unused
                // components behind. For a mat4x3, with 4 columns of 3 rows, column 2 row 1 moves
                // from fr[9] to packed[7].
                for (std::uint32_t c = 0; c < columns; ++c)
                    for (std::uint32_t r = 0; r < rows; ++r) packed[c * rows + r] = fr[c * 4 + r];
                switch (u.type) {
                case GL_FLOAT_MAT2: glProgramUniformMatrix2fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT3: glProgramUniformMatrix3fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT2x3: glProgramUniformMatrix2x3fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT2x4: glProgramUniformMatrix2x4fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT3x2: glProgramUniformMatrix3x2fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT3x4: glProgramUniformMatrix3x4fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT4x2: glProgramUniformMatrix4x2fv(s.program, loc, 1, GL_FALSE, packed); break;
                case GL_FLOAT_MAT4x3: glProgramUniformMatrix4x3fv(s.program, loc, 1, GL_FALSE, packed); break;
                default: break;
                }
            }
            }
        }
    }
}

// Puts the two stages into the pipeline and fills their uniforms. It runs after bindLayout, which
// determines hasColour, and the built-in stages read the stored transforms, material and stage 0
// in place of the constant files.
void DeviceImpl::bindPrograms(bool hasColour) {
    const ProgramStage& vs = vertexProgram_ ? *vertexProgram_ : *fixedVertex_;
    const ProgramStage& ps = pixelProgram_ ? *pixelProgram_ : *fixedPixel_;
    glUseProgramStages(pipeline_, GL_VERTEX_SHADER_BIT, vs.program);
    glUseProgramStages(pipeline_, GL_FRAGMENT_SHADER_BIT, ps.program);
    // A program made current with glUseProgram takes precedence over a bound pipeline, so it has
    // to be cleared for the pipeline to count.
    glUseProgram(0);
    glBindProgramPipeline(pipeline_);
    if (vertexProgram_) {
        sendConstants(vs, vertexF_.data(), vertexI_.data(), vertexB_.data());
    } else {
        const GLuint p = vs.program;
        glProgramUniformMatrix4fv(p, 0, 1, GL_FALSE, world_);
        glProgramUniformMatrix4fv(p, 4, 1, GL_FALSE, view_);
        glProgramUniformMatrix4fv(p, 8, 1, GL_FALSE, projection_);
        // Lit: the emissive colour, from the vertex when the material says so; unlit: the
        // vertex colour. Either way white when nothing else is there.
        const bool lit = renderStates_[std::size_t(RenderState::lighting)] != 0;
        // With lighting on, the vertex colour is used only if emissiveSource is colour1; with
        // lighting off it is used whenever the layout has one. A layout without colour falls back
        // to otherColour in both cases.
        const bool fromVertex = hasColour && (!lit || renderStates_[std::size_t(RenderState::emissiveSource)] ==
                                                          std::uint32_t(ColourSource::colour1));
        const ColourValue& e = material_.emissive;
        auto clamp = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
        glProgramUniform1i(p, 12, fromVertex ? 1 : 0);
        // The emissive colour is limited to 0..1, so a red of 1.5 becomes 1, and its alpha is
        // replaced by 1.
        if (lit)
            glProgramUniform4f(p, 13, clamp(e.r), clamp(e.g), clamp(e.b), 1.0f);
        else
            glProgramUniform4f(p, 13, 1.0f, 1.0f, 1.0f, 1.0f);
    }
    if (pixelProgram_) {
        sendConstants(ps, pixelF_.data(), pixelI_.data(), pixelB_.data());
    } else {
        const auto& st = stageStates_[0];
        // The built-in shader samples a 2D texture, so a cube map on this stage counts as unbound
        // and the shader uses white.
        const bool texture = textures_[0] && textures_[0]->faces() == 1;
        glProgramUniform4i(ps.program, 0, GLint(st[std::size_t(StageState::colourOp)]),
                           GLint(st[std::size_t(StageState::colourArg1)]),
                           GLint(st[std::size_t(StageState::colourArg2)]), texture ? 1 : 0);
        glProgramUniform4i(ps.program, 1, GLint(st[std::size_t(StageState::alphaOp)]),
                           GLint(st[std::size_t(StageState::alphaArg1)]),
                           GLint(st[std::size_t(StageState::alphaArg2)]), 0);
    }
}

// Uploads run for all set textures, even where the binding is unchanged, because the caller may
// have written new pixels since the last draw. Bindings and sampler settings are sent only where
// they differ from what GL was last given.
void DeviceImpl::bindTextures() {
    for (std::uint32_t i = 0; i < samplers; ++i) {
        const auto& t = textures_[i];
        if (t) t->upload();
        // The unit keeps its texture alive, so a GL name seen here is never a reused one.
        if (t != glTextures_[i]) {
            glBindTextureUnit(i, 0);  // clears both the 2D and the cube binding
            if (t) glBindTextureUnit(i, t->glName());
            glBindSampler(i, t ? samplerObjects_[i] : 0);
            glTextures_[i] = t;
        }
        if (!t) continue;
        const auto& s = samplerStates_[i];
        // Reached only for units with a texture, so changes made while a unit is empty are kept
        // and sent once it has one again.
        if (s == glSamplerStates_[i]) continue;
        glSamplerStates_[i] = s;
        const GLuint o = samplerObjects_[i];
        const bool magLinear = s[std::size_t(SamplerState::magFilter)] == std::uint32_t(Filter::linear);
        const bool minLinear = s[std::size_t(SamplerState::minFilter)] == std::uint32_t(Filter::linear);
        const std::uint32_t mip = s[std::size_t(SamplerState::mipFilter)];
        // GL folds the minification and mip filters into one value. With mipFilter none the plain
        // filter stays and only the base level is read; point within a level and linear between
        // levels gives GL_NEAREST_MIPMAP_LINEAR.
        GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
        if (mip == std::uint32_t(Filter::point))
            minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else if (mip == std::uint32_t(Filter::linear))
            minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        glSamplerParameteri(o, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(o, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
        glSamplerParameteri(o, GL_TEXTURE_WRAP_S, GLint(addressOf(s[std::size_t(SamplerState::addressU)])));
        glSamplerParameteri(o, GL_TEXTURE_WRAP_T, GLint(addressOf(s[std::size_t(SamplerState::addressV)])));
        glSamplerParameteri(o, GL_TEXTURE_WRAP_R, GLint(addressOf(s[std::size_t(SamplerState::addressW)])));
    }
}

// Sends the whole set on each draw without comparing it to earlier values, so state that clear
// changed, such as the depth mask, is put right here.
void DeviceImpl::applyRenderStates() {
    const auto rs = [this](RenderState s) { return renderStates_[std::size_t(s)]; };
    // Without a depth surface the test is off whatever the state says. In GL a disabled depth test
    // also stops depth writes, so depthWrite has no effect then.
    if (depth_ && rs(RenderState::depthEnable)) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(compareOf(rs(RenderState::depthFunction)));
        glDepthMask(rs(RenderState::depthWrite) ? GL_TRUE : GL_FALSE);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Blending by the source's alpha changes nothing where that alpha is always one, and
    // the software renderer then saves reading every pixel it draws over.
    const std::uint32_t source = rs(RenderState::sourceBlend), destination = rs(RenderState::destinationBlend);
    // The factors for which a source alpha of 1 gives back the plain source colour: one and
    // sourceAlpha both become 1, zero and invSourceAlpha both become 0, so the result is source *
    // 1 + destination * 0.
    const bool byOwnAlpha = (source == std::uint32_t(Blend::one) || source == std::uint32_t(Blend::sourceAlpha)) &&
                            (destination == std::uint32_t(Blend::zero) ||
                             destination == std::uint32_t(Blend::invSourceAlpha));
    if (rs(RenderState::blendEnable) && !(byOwnAlpha && pixelProgram_ && pixelProgram_->opaque)) {
        glEnable(GL_BLEND);
        glBlendFunc(blendOf(rs(RenderState::sourceBlend)), blendOf(rs(RenderState::destinationBlend)));
    } else {
        glDisable(GL_BLEND);
    }
    // With the upper-left clip origin GL judges winding as seen on screen, where y grows
    // downwards: a triangle that turns clockwise there is GL's clockwise one too.
    const std::uint32_t cull = rs(RenderState::cullMode);
    if (cull == std::uint32_t(Cull::clockwise) || cull == std::uint32_t(Cull::counterClockwise)) {
        glEnable(GL_CULL_FACE);
        // Clockwise triangles are declared the front faces, so culling clockwise ones removes the
        // front and culling the others removes the back. A cull value other than these two turns
        // culling off.
        glFrontFace(GL_CW);
        glCullFace(cull == std::uint32_t(Cull::clockwise) ? GL_FRONT : GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// Checks the call, then sets up GL from the stored state and draws. bindLayout comes before
// bindPrograms because it supplies hasColour. lastVertex counts only for indexed draws; for the
// others it is worked out from start and the vertex count.
Result DeviceImpl::drawCommon(Primitive type, bool indexed, std::int32_t baseVertex, std::uint32_t start,
                              std::uint32_t primitives, bool rangeOk, std::uint64_t lastVertex) {
    GlScope scope(*core_);
    if (!scope.ok()) return notAvailable;
    core_->count(indexed ? Call::drawIndexed : Call::draw);
    if (!inScene_ || !layout_ || (indexed && !indices_)) return invalidCall;
    const std::uint64_t vertices = verticesFor(type, primitives);
    // GL takes the count as a signed 32-bit number, hence the upper limit. A draw of no primitives
    // is an error here and not a silent success.
    if (!rangeOk || vertices == 0 || vertices > 0x7FFFFFFF) return invalidCall;
    if (Result r = bindTarget(); r != ok) return r;
    bool hasColour = false;
    // A strip of 2 triangles from vertex 0 has 4 vertices, so vertex 3 is the last one the buffers
    // must hold.
    if (!bindLayout(indexed ? lastVertex : std::uint64_t(start) + vertices - 1, hasColour)) return invalidCall;
    bindTextures();
    bindPrograms(hasColour);
    applyRenderStates();
    // Pixel centres on integer screen positions: shift the viewport by half a pixel. GL's fill
    // rule leaves out the edges that are now on top; one sub-pixel step up gives them back.
    glViewportIndexedf(0, float(viewport_.x) + 0.5f, float(viewport_.y) + 0.5f - subpixel_,
                       float(viewport_.width), float(viewport_.height));
    glDepthRangef(viewport_.minZ, viewport_.maxZ);
    if (indexed) {
        const bool wide = indices_->format() == Format::index32;
        const std::size_t size = wide ? 4 : 2;
        // Compared in bytes and 64 bits: 36 indices of 2 bytes from index 6 need (6 + 36) * 2 = 84
        // bytes.
        if ((std::size_t(start) + vertices) * size > indices_->size()) return invalidCall;
        // The pointer argument is a byte offset into the element buffer of the bound vertex array,
        // so the first index is multiplied by its size. GL adds baseVertex to each index it reads.
        glDrawElementsBaseVertex(modeOf(type), GLsizei(vertices), wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                 reinterpret_cast<const void*>(std::uintptr_t(start) * size), baseVertex);
    } else {
        glDrawArrays(modeOf(type), GLint(start), GLsizei(vertices));
    }
    glBindVertexArray(0);
    glBindProgramPipeline(0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    return ok;
}

Result DeviceImpl::draw(Primitive type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    {
        std::lock_guard lock(core_->mutex);
        // Recorded before any check, so the record also shows the arguments of a draw that is then
        // refused.
        core_->counters.lastDraw = DrawRecord{false, type, 0, 0, 0, startVertex, primitiveCount};
    }
    return drawCommon(type, false, 0, startVertex, primitiveCount, true, 0);
}

// The indices themselves are not scanned: the vertex range the caller names is checked, and the
// robust context keeps a stray index inside the buffers.
Result DeviceImpl::drawIndexed(Primitive type, std::int32_t baseVertex, std::uint32_t minIndex,
                               std::uint32_t vertexCount, std::uint32_t startIndex, std::uint32_t primitiveCount) {
    {
        std::lock_guard lock(core_->mutex);
        core_->counters.lastDraw = DrawRecord{true, type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount};
    }
    // The sum is signed and 64 bits wide so that large arguments do not wrap: base 10, lowest
    // index 0 and 4 vertices give 13. An empty range or a negative base makes rangeOk false, and
    // drawCommon then counts the call and refuses it.
    const std::int64_t last = std::int64_t(baseVertex) + minIndex + vertexCount - 1;
    const bool rangeOk = vertexCount > 0 && baseVertex >= 0;
    return drawCommon(type, true, baseVertex, startIndex, primitiveCount, rangeOk, rangeOk ? std::uint64_t(last) : 0);
}

}  // namespace

// Construction and start are separate because a constructor cannot return a Result. If start
// fails, the half-made device is destroyed on return and out keeps its old value.
Result makeDevice(DeviceSetup setup, std::shared_ptr<Device>& out) {
    auto device = std::make_shared<DeviceImpl>(std::move(setup));
    if (Result r = device->start(); r != ok) return r;
    out = device;
    return ok;
}

}  // namespace gpu9::detail
