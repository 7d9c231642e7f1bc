/*
 * Turns render contexts into Direct3D 9 calls, skipping those whose state the device already
 * holds. A display context must be set before drawing: setting one ends the open scene, resets the
 * caches and raises m_bForce, so the next draw sends its state in full. draw() validates its
 * input, binds the program, lets applyResources() open the scene and bind streams, textures and
 * stage states, then sends matrices and output parameters, and lowers m_bForce before issuing the
 * primitives. The caches describe the one shared device, so state set around them must be state
 * they don't track.
 */
#include "render3d/dx9/RenderDevice.h"

#include <vector>

#include "base/object/Cast.h"
#include "render3d/Vocabulary.h"
#include "render3d/dx9/Resources.h"
#include "render3d/dx9/Shaders.h"

namespace m3d::dx9 {

namespace {

// Bounds both the texture stages and the samplers: setDisplayContext() and applyResources() walk
// the same 0 to 7.
constexpr int kStageCount = 8;

// Returns false for an unknown kind and leaves out untouched; draw() turns that into an error
// before anything reaches the device.
bool toPrimitive(int32_t kind, gpu9::Primitive& out) {
    switch (kind) {
    case kPointList: out = gpu9::Primitive::points; return true;
    case kLineList: out = gpu9::Primitive::lines; return true;
    case kTriangleList: out = gpu9::Primitive::triangles; return true;
    case kTriangleStrip: out = gpu9::Primitive::triangleStrip; return true;
    default: return false;
    }
}

// An unknown factor is treated like kBlendOne, so a bad value still gives a valid device state
// instead of an error.
uint32_t toBlendFactor(int32_t factor) {
    switch (factor) {
    case kBlendSourceAlpha: return uint32_t(gpu9::Blend::sourceAlpha);
    case kBlendInverseSourceAlpha: return uint32_t(gpu9::Blend::invSourceAlpha);
    case kBlendSourceColour: return uint32_t(gpu9::Blend::sourceColour);
    case kBlendZero: return uint32_t(gpu9::Blend::zero);
    default: return uint32_t(gpu9::Blend::one);
    }
}

// A comparison with a NaN counts as a difference.
bool sameMatrix(const ttm::TMatrix44f& a, const ttm::TMatrix44f& b) {
    for (int i = 0; i < 16; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Describes one stream as a single vertex element at offset 0, since a buffer here carries one
// attribute. The name is matched by address, not by text, so it must be the shared constant
// itself; a copy with equal characters does not match. colour is set to true for a colour stream
// and otherwise left alone, which lets the caller gather it over several streams but obliges it to
// start from false.
gpu9::VertexElement elementFor(int stream, const char* name, bool& colour) {
    gpu9::VertexElement e;
    e.stream = uint16_t(stream);
    e.offset = 0;
    e.method = 0;
    e.usageIndex = 0;
    if (name == kStreamXYZ) {
        e.type = gpu9::ElementType::float3;
        e.usage = gpu9::ElementUsage::position;
    } else if (name == kStreamXYZW) {
        e.type = gpu9::ElementType::float4;
        e.usage = gpu9::ElementUsage::position;
    } else if (name == kStreamNormal) {
        e.type = gpu9::ElementType::float3;
        e.usage = gpu9::ElementUsage::normal;
    } else if (name == kStreamColor) {
        e.type = gpu9::ElementType::colour;
        e.usage = gpu9::ElementUsage::colour;
        colour = true;
    } else {
        // Starting value for a name not matched above. The loop replaces it for texture
        // coordinates: the name for i = 2 becomes a float2 texcoord with usage index 2.
        e.type = gpu9::ElementType::float1;
        e.usage = gpu9::ElementUsage::position;
        for (int i = 0; i < 4; ++i) {
            if (name == getTextureStreamName(i)) {
                e.type = gpu9::ElementType::float2;
                e.usage = gpu9::ElementUsage::texcoord;
                e.usageIndex = uint8_t(i);
                break;
            }
        }
    }
    return e;
}

// Hands out the variable's own matrix, not a copy. The local holder is gone on return, so the
// caller must keep the variable set alive while it uses the reference. A variable that is not a
// matrix raises an error.
const ttm::TMatrix44f& matrixOf(CVariables& variables, const char* name) {
    peru::P<IVariable> variable = variables.getVariable(name);
    auto* matrix = peru::tryCast<IMatrixVariable>(variable.get());
    if (!matrix) throw CError(kResultFail);
    return *matrix->getValue();
}

}  // namespace

CRenderDevice::CRenderDevice(const SDirectXAPI& api, std::shared_ptr<gpu9::Runtime> direct3D,
                             std::shared_ptr<gpu9::Device> device)
    : SDirectXAPI(api), m_pDirect3D(std::move(direct3D)), m_pDevice(std::move(device)) {
    // Tests the member, because the parameter has been moved from by now. The capabilities are
    // read once here and later supply the shader profiles.
    if (!m_pDevice) throw CError(kResultFail);
    check(m_pDevice->caps(m_caps));
}

CRenderDevice::~CRenderDevice() {
    m_layouts.clear();
    m_textureContexts.clear();
    m_pDevice.reset();
    m_pDisplayContext.reset();
    m_pCachedResources.reset();
    m_pCachedVariables.reset();
    m_pCachedOutputParams.reset();
}

peru::P<ITexture> CRenderDevice::createTexture() { return peru::makeObject<CTexture>(m_pDevice); }
peru::P<ICubeTexture> CRenderDevice::createCubeTexture() { return peru::makeObject<CCubeTexture>(m_pDevice); }
peru::P<IVertexBuffer> CRenderDevice::createVertexBuffer() { return peru::makeObject<CVertexBuffer>(m_pDevice); }
peru::P<IIndexBuffer> CRenderDevice::createIndexBuffer() { return peru::makeObject<CIndexBuffer>(m_pDevice); }

peru::P<IShaderProgram> CRenderDevice::createShaderProgram() { return peru::makeObject<CShaderProgram>(); }
peru::P<IPixelShader> CRenderDevice::createPixelShader() { return peru::makeObject<CPixelShader>(m_pDevice); }
peru::P<IVertexShader> CRenderDevice::createVertexShader() { return peru::makeObject<CVertexShader>(m_pDevice); }
// The profiles come from this device's capabilities, so shaders are compiled for what it supports.
// The cast passes just the SDirectXAPI part of this object, the table of entry points.
peru::P<IShaderDescription> CRenderDevice::createShaderDescription() {
    return peru::makeObject<CShaderDescription>(getVertexShaderProfile(m_caps), getPixelShaderProfile(m_caps),
                                                static_cast<const SDirectXAPI&>(*this));
}
// Takes a context from a pool before making a new one. The pool keeps a reference to each context
// it made, so they live until the render device goes, and one becomes reusable once its users have
// let go.
peru::P<ITextureDisplayContext> CRenderDevice::createTextureDisplayContext() {
    peru::P<CTextureDisplayContext> unused;
    {
        std::lock_guard<std::mutex> guard(m_textureContextsLock);
        for (const peru::P<CTextureDisplayContext>& context : m_textureContexts) {
            // A count of 1 means the pool's reference is the sole one left. Copying it into unused
            // under the lock raises the count to 2, so a second thread searching the pool passes
            // over it.
            if (context->getRefCount() == 1) {
                unused = context;
                break;
            }
        }
    }
    if (!unused) {
        // Made outside the lock, which guards the list alone; it is taken again for the insertion.
        auto made = peru::makeObject<CTextureDisplayContext>(this);
        std::lock_guard<std::mutex> guard(m_textureContextsLock);
        m_textureContexts.push_back(made);
        return made;
    }
    // Handed out again as a new one would be: 1 x 1, cleared to transparent black.
    unused->recycle();
    // Clearing works on the active target, so the recycled context is made current for a moment.
    // The holder keeps the previous one alive until it is restored, and may be null. Each switch
    // to a context also resets the state cache, so the next draw is a forced one.
    peru::P<IPrivateDisplayContext> previous = m_pDisplayContext;
    setDisplayContext(unused.get());
    auto clearAll = peru::makeObject<CClearInstructions>(0u);
    clearAll->m_nFlags = CClearInstructions::kClearColour | CClearInstructions::kClearDepth;
    clearAll->m_dDepth = 1.0;
    clear(*clearAll);
    endScene();
    setDisplayContext(previous.get());
    return unused;
}

peru::P<IVariables> CRenderDevice::createVariables(IVariables* parent) {
    return peru::makeObject<CVariables>(CVariables::find(parent));
}

peru::P<IRenderContext> CRenderDevice::createRenderContext(IVariables* parent) {
    return peru::makeObject<CRenderContext>(parent);
}

void CRenderDevice::getTextureSize(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight) {
    // Either output pointer may be null when the caller wants one dimension.
    if (outWidth) *outWidth = nextPowerOfTwo(static_cast<int32_t>(width));
    if (outHeight) *outHeight = nextPowerOfTwo(static_cast<int32_t>(height));
}

// Runs on every change of display context, so once per rendered frame: the cache objects are
// made once and cleared in place.
void CRenderDevice::resetStateCache() {
    if (!m_pCachedResources) {
        m_pCachedResources = peru::makeObject<CResources>();
        m_pCachedVariables = peru::makeObject<CVariables>();
        // Projection and view are the two matrices compared between draws. The names must match
        // those draw() looks up; the world matrix has no entry because it is sent with each draw.
        m_pCachedVariables->createMatrix("ProjectionTransform");
        m_pCachedVariables->createMatrix("ViewTransform");
        m_pCachedOutputParams = peru::makeObject<COutputParams>();
    } else {
        m_pCachedResources->clear();
        m_pCachedOutputParams->setDepthTest(true);
        m_pCachedOutputParams->setAlphaBlend(false);
        m_pCachedOutputParams->setSourceBlend(kBlendOne);
        m_pCachedOutputParams->setDestinationBlend(kBlendZero);
        // The forced draw that follows sends both matrices whatever the cache holds.
    }
    m_stageCache.clear();
    m_samplerCache.clear();
    m_pCurrentProgram.reset();
    // Stays set until a draw has sent all its state. If that draw throws on the way, the flag is
    // still up and the next one sends everything again.
    m_bForce = true;
}

// Ends the open scene first, while the old target is still the active one. Null just detaches: the
// caches stay as they are, and draw() refuses to run until a context is set again. An object of
// the wrong kind raises an error with the previous context still in place but its scene ended.
void CRenderDevice::setDisplayContext(IDisplayContext* context) {
    endScene();
    if (!context) {
        m_pDisplayContext.reset();
        return;
    }
    auto* target = peru::tryCast<IPrivateDisplayContext>(context);
    if (!target) throw CError(kResultFail);
    m_pDisplayContext = target;
    target->activate();
    resetStateCache();

    // Under Direct3D 9 lighting the emissive term is taken from the first vertex colour, and from
    // the material when the vertices carry none. White emissive therefore leaves uncoloured
    // geometry white instead of black.
    gpu9::Material material;
    material.emissive = {1.0f, 1.0f, 1.0f, 1.0f};
    check(m_pDevice->setMaterial(material));
    check(m_pDevice->setRenderState(gpu9::RenderState::emissiveSource, uint32_t(gpu9::ColourSource::colour1)));
    check(m_pDevice->setRenderState(gpu9::RenderState::cullMode, uint32_t(gpu9::Cull::none)));
    // Sent straight to the device, past m_samplerCache. That is sound as long as no draw changes
    // the address modes; applyResources() touches just the filters.
    for (uint32_t s = 0; s < kStageCount; ++s) {
        for (gpu9::SamplerState a : {gpu9::SamplerState::addressU, gpu9::SamplerState::addressV,
                                     gpu9::SamplerState::addressW})
            check(m_pDevice->setSamplerState(s, a, uint32_t(gpu9::Address::clamp)));
    }
}

peru::P<IDisplayContext> CRenderDevice::getDisplayContext() { return peru::P<IDisplayContext>(m_pDisplayContext.get()); }

// The depth range is fixed at 0 to 1. The viewport isn't cached, so each call reaches the device.
void CRenderDevice::setViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
    check(m_pDevice->setViewport(gpu9::Viewport{x, y, width, height, 0.0f, 1.0f}));
}

// Colour and depth are cleared on request, and with neither flag the device isn't called. The
// stencil is not among the flags.
void CRenderDevice::clear(const CClearInstructions& instructions) {
    uint32_t flags = 0;
    if (instructions.m_nFlags & CClearInstructions::kClearColour) flags |= gpu9::clearFlag::target;
    if (instructions.m_nFlags & CClearInstructions::kClearDepth) flags |= gpu9::clearFlag::depth;
    if (!flags) return;
    // Channel 0 goes to the low byte and channel 3 to the top one: {1, 0.5, 0, 1} scales to 255,
    // 127, 0, 255 and packs to 0xFF007FFF. Values above 1 wrap instead of saturating: 1.5 gives
    // 382, whose low 8 bits are 126.
    uint32_t colour = 0;
    for (int i = 0; i < 4; ++i) {
        // Truncated toward zero, low 8 bits; a channel no integer can hold (or NaN) gives 0.
        const double scaled = double(instructions.m_afColour[i]) * 255.0;
        const uint32_t channel =
            (scaled > -2147483648.0 && scaled < 2147483648.0) ? uint32_t(int32_t(scaled)) & 0xFF : 0;
        colour |= channel << (8 * i);
    }
    check(m_pDevice->clear(flags, colour, static_cast<float>(instructions.m_dDepth), 0));
}

// Harmless to call with no scene open, which lets setDisplayContext() call it unconditionally. The
// next draw opens a new scene.
void CRenderDevice::endScene() {
    if (!m_bInScene) return;
    m_pDevice->endScene();
    m_bInScene = false;
}

// Tells whether the value has to be sent, and records it. Setting a state to 4 twice gives true,
// then false; with force it gives true both times. A stage or state outside the table isn't
// remembered, so it is sent on each call.
bool CRenderDevice::SStateCache::update(uint32_t stage, uint32_t state, uint32_t value, bool force) noexcept {
    if (stage >= kStages || state >= kStates) return true;
    if (known[stage][state] && values[stage][state] == value && !force) return false;
    known[stage][state] = true;
    values[stage][state] = value;
    return true;
}

// Dropping the known flags is enough: a value is compared only when its flag is set, so the old
// numbers can stay.
void CRenderDevice::SStateCache::clear() noexcept {
    for (auto& row : known)
        for (bool& flag : row) flag = false;
}

void CRenderDevice::setTextureStageState(uint32_t stage, gpu9::StageState type, uint32_t value) {
    if (!m_stageCache.update(stage, uint32_t(type), value, m_bForce)) return;
    check(m_pDevice->setStageState(stage, type, value));
}

void CRenderDevice::setSamplerState(uint32_t sampler, gpu9::SamplerState type, uint32_t value) {
    if (!m_samplerCache.update(sampler, uint32_t(type), value, m_bForce)) return;
    check(m_pDevice->setSamplerState(sampler, type, value));
}

namespace {
// Compares field by field over count elements; the end marker is not counted.
bool sameElements(const gpu9::VertexElement* a, const gpu9::VertexElement* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (a[i].stream != b[i].stream || a[i].offset != b[i].offset || a[i].type != b[i].type ||
            a[i].method != b[i].method || a[i].usage != b[i].usage || a[i].usageIndex != b[i].usageIndex)
            return false;
    }
    return true;
}
}  // namespace

// Every forced draw (one a frame) declares its streams again; the few distinct layouts an
// animation uses are made once.
const std::shared_ptr<gpu9::VertexLayout>& CRenderDevice::vertexLayout(const gpu9::VertexElement* elements,
                                                                        int count) {
    // The returned reference points into m_layouts, and a later call may erase or move entries, so
    // use it at once or copy the pointer.
    for (const SLayoutEntry& entry : m_layouts) {
        if (entry.count == count && sameElements(entry.elements.data(), elements, count)) return entry.layout;
    }
    SLayoutEntry entry;
    entry.count = count;
    // Copies one element more than count, the end marker, so elements must be terminated and
    // entry.elements needs room for it.
    std::copy(elements, elements + count + 1, entry.elements.begin());
    // Created before the entry joins the list, so a layout that fails to build isn't kept. When
    // the list is full, the oldest entry makes room.
    check(m_pDevice->createVertexLayout(elements, entry.layout));
    if (m_layouts.size() >= kMaxLayouts) m_layouts.erase(m_layouts.begin());
    m_layouts.push_back(std::move(entry));
    return m_layouts.back().layout;
}

// Brings streams, layout, textures and stage states in line with resources. draw() must already
// have checked the display context and set m_pCurrentProgram, both of which are used here.
void CRenderDevice::applyResources(CResources* resources, CVariables* variables) {
    // The scene opens with the first draw, not with the display context. The flag goes up before
    // onBeginScene(), so endScene() closes the scene even if that call throws.
    if (!m_bInScene) {
        check(m_pDevice->beginScene());
        m_bInScene = true;
        m_pDisplayContext->onBeginScene();
    }

    // One extra place holds the end marker when all streams are bound. Empty streams leave no gap:
    // with streams 0 and 2 bound, elements 0 and 1 describe them and the marker goes to index 2.
    gpu9::VertexElement elements[kStreamCount + 1];
    int elementCount = 0;
    bool declarationChanged = false;
    // Gathered afresh for each draw from all bound streams, even when the layout is unchanged,
    // because the stage setup below depends on it.
    m_bVertexColour = false;
    for (int i = 0; i < kStreamCount; ++i) {
        peru::P<IVertexBuffer> stream = resources->getVertexStream(i);
        if (!stream) {
            if (m_pCachedResources->getVertexStream(i) || m_bForce) {
                m_pCachedResources->setVertexStream(i, nullptr);
                // Forgetting the name matters: when a named stream returns here, the name differs
                // from the cached null and the layout is declared again.
                m_pCachedResources->setStreamName(i, nullptr);
                declarationChanged = true;
                m_pDevice->setStreamSource(uint32_t(i), nullptr, 0, 0);
            }
            continue;
        }
        // Compared by identity. A different buffer under the same stream name needs a new source
        // but no new layout, so declarationChanged is left alone.
        if (!(stream == m_pCachedResources->getVertexStream(i)) || m_bForce) {
            auto* buffer = peru::tryCast<CVertexBuffer>(stream.get());
            if (!buffer) throw CError(kResultFail);
            check(m_pDevice->setStreamSource(uint32_t(i), buffer->getD3DBuffer(), 0,
                                             uint32_t(buffer->getElementSize())));
            m_pCachedResources->setVertexStream(i, stream.get());
        }
        const char* name = resources->getStreamName(i);
        if (name != m_pCachedResources->getStreamName(i) || m_bForce) {
            m_pCachedResources->setStreamName(i, name);
            declarationChanged = true;
        }
        elements[elementCount++] = elementFor(i, name, m_bVertexColour);
    }
    elements[elementCount] = gpu9::endOfElements;
    if (declarationChanged) check(m_pDevice->setVertexLayout(vertexLayout(elements, elementCount)));

    // j is the device stage and index the resource slot that feeds it. Without a program they are
    // equal; with one, the program's sampler variable picks the slot. The cache is kept by stage:
    // if sampler 1 reads slot 3, the texture comes from resources slot 3 and is remembered under
    // 1.
    for (uint32_t j = 0; j < kStageCount; ++j) {
        int32_t index = int32_t(j);
        if (m_pCurrentProgram) index = m_pCurrentProgram->getSamplerIndex(variables, int32_t(j));
        // A sampler's variable may hold any number: past the slots means no texture.
        const bool inRange = index >= 0 && index < kResourceSlotCount;
        peru::P<IBaseTexture> texture = inRange ? resources->getTexture(index) : nullptr;
        const int32_t stage = int32_t(j);
        if (!texture) {
            if (m_pCachedResources->getTexture(stage) || m_bForce) {
                m_pCachedResources->setTexture(stage, nullptr);
                m_pDevice->setTexture(j, nullptr);
            }
            // With no texture, the stage fed by slot 0 passes the vertex colour through, so
            // untextured geometry still shows. The others are disabled; fixed-function Direct3D 9
            // ends the cascade at the first disabled stage, so a texture after a gap has no effect
            // there.
            if (index == 0) {
                setTextureStageState(j, gpu9::StageState::colourArg1, uint32_t(gpu9::StageArg::diffuse));
                setTextureStageState(j, gpu9::StageState::colourOp, uint32_t(gpu9::StageOp::selectArg1));
                setTextureStageState(j, gpu9::StageState::alphaArg1, uint32_t(gpu9::StageArg::diffuse));
                setTextureStageState(j, gpu9::StageState::alphaOp, uint32_t(gpu9::StageOp::selectArg1));
            } else {
                setTextureStageState(j, gpu9::StageState::colourOp, uint32_t(gpu9::StageOp::disable));
                setTextureStageState(j, gpu9::StageState::alphaOp, uint32_t(gpu9::StageOp::disable));
            }
            continue;
        }
        // Slot 0 is multiplied by the vertex colour when a colour stream is bound; otherwise the
        // texture is used alone. The second argument isn't reset in that case, because selectArg1
        // ignores it.
        if (index == 0 && m_bVertexColour) {
            setTextureStageState(j, gpu9::StageState::colourArg1, uint32_t(gpu9::StageArg::texture));
            setTextureStageState(j, gpu9::StageState::colourArg2, uint32_t(gpu9::StageArg::diffuse));
            setTextureStageState(j, gpu9::StageState::colourOp, uint32_t(gpu9::StageOp::modulate));
            setTextureStageState(j, gpu9::StageState::alphaArg1, uint32_t(gpu9::StageArg::texture));
            setTextureStageState(j, gpu9::StageState::alphaArg2, uint32_t(gpu9::StageArg::diffuse));
            setTextureStageState(j, gpu9::StageState::alphaOp, uint32_t(gpu9::StageOp::modulate));
        } else {
            setTextureStageState(j, gpu9::StageState::colourArg1, uint32_t(gpu9::StageArg::texture));
            setTextureStageState(j, gpu9::StageState::colourOp, uint32_t(gpu9::StageOp::selectArg1));
            setTextureStageState(j, gpu9::StageState::alphaArg1, uint32_t(gpu9::StageArg::texture));
            setTextureStageState(j, gpu9::StageState::alphaOp, uint32_t(gpu9::StageOp::selectArg1));
        }
        const int32_t filter = resources->getTextureFilter(stage);
        setSamplerState(j, gpu9::SamplerState::magFilter,
                        uint32_t((filter & kFilterLinearMag) ? gpu9::Filter::linear : gpu9::Filter::point));
        setSamplerState(j, gpu9::SamplerState::minFilter,
                        uint32_t((filter & kFilterLinearMin) ? gpu9::Filter::linear : gpu9::Filter::point));
        // Without the linear bit the mip filter is none, not point, so sampling stays on the base
        // level.
        setSamplerState(j, gpu9::SamplerState::mipFilter,
                        uint32_t((filter & kFilterLinearMip) ? gpu9::Filter::linear : gpu9::Filter::none));
        if (!(texture == m_pCachedResources->getTexture(stage)) || m_bForce) {
            m_pCachedResources->setTexture(stage, texture.get());
            // Plain and cube textures are separate classes with their own device object; any other
            // kind of texture is an error.
            if (auto* plain = peru::tryCast<CTexture>(texture.get()))
                check(m_pDevice->setTexture(j, plain->getD3DTexture()));
            else if (auto* cube = peru::tryCast<CCubeTexture>(texture.get()))
                check(m_pDevice->setTexture(j, cube->getD3DTexture()));
            else
                throw CError(kResultFail);
        }
    }
}

void CRenderDevice::applyOutputParams(IOutputParams* parameters) {
    COutputParams& cache = *m_pCachedOutputParams;
    const bool depth = parameters->getDepthTest();
    if (depth != cache.getDepthTest() || m_bForce) {
        // Switching the test off means a comparison that passes for any depth. Depth writing is a
        // separate state and is not changed here.
        m_pDevice->setRenderState(gpu9::RenderState::depthFunction,
                                  uint32_t(depth ? gpu9::Compare::lessEqual : gpu9::Compare::always));
        cache.setDepthTest(depth);
    }
    const bool blend = parameters->getAlphaBlend();
    if (blend != cache.getAlphaBlend() || m_bForce) {
        m_pDevice->setRenderState(gpu9::RenderState::blendEnable, blend ? 1 : 0);
        cache.setAlphaBlend(blend);
    }
    if (!blend) return;
    const int32_t source = parameters->getSourceBlend();
    if (source != cache.getSourceBlend() || m_bForce) {
        m_pDevice->setRenderState(gpu9::RenderState::sourceBlend, toBlendFactor(source));
        cache.setSourceBlend(source);
    }
    const int32_t destination = parameters->getDestinationBlend();
    if (destination != cache.getDestinationBlend() || m_bForce) {
        m_pDevice->setRenderState(gpu9::RenderState::destinationBlend, toBlendFactor(destination));
        cache.setDestinationBlend(destination);
    }
}

void CRenderDevice::draw(IRenderContext* renderContext, uint32_t start, uint32_t count, uint32_t baseVertex) {
    // Everything a draw needs is checked before anything is sent.
    if (!m_pDisplayContext || !m_pCachedResources) throw CError(kResultFail);
    auto* context = peru::tryCast<CRenderContext>(renderContext);
    if (!context) throw CError(kResultFail);
    gpu9::Primitive primitive{};
    if (!toPrimitive(context->getPrimitiveType(), primitive)) throw CError(kResultFail);
    peru::P<IVariables> variableSet = context->getVariables();
    CVariables* variables = CVariables::find(variableSet.get());
    if (!variables) throw CError(kResultFail);
    // These are references into the variable set, which variableSet keeps alive for the rest of
    // the call. A missing world matrix is caught here too, before any device call.
    const ttm::TMatrix44f& projection = matrixOf(*variables, "ProjectionTransform");
    const ttm::TMatrix44f& view = matrixOf(*variables, "ViewTransform");
    const ttm::TMatrix44f& world = matrixOf(*variables, "WorldTransform");
    peru::P<IResources> resourceSet = context->getResources();
    auto* resources = peru::tryCast<CResources>(resourceSet.get());
    if (!resources) throw CError(kResultFail);
    peru::P<IShaderProgram> programHolder = context->getShaderProgram();
    IDrawProgram* program = peru::tryCast<IDrawProgram>(programHolder.get());

    // Runs on each draw, even with the same program, since the variables may have changed in
    // between.
    if (program) program->applyConstants(*m_pDevice, variables);
    // Must come before applyResources(), which asks m_pCurrentProgram for its sampler slots. With
    // no program, null shaders select the fixed-function pipeline.
    if (!(program == m_pCurrentProgram.get()) || m_bForce) {
        check(m_pDevice->setPixelProgram(program ? program->getD3DPixelShader() : nullptr));
        check(m_pDevice->setVertexProgram(program ? program->getD3DVertexShader() : nullptr));
        m_pCurrentProgram = program;
    }

    applyResources(resources, variables);

    // A reference into the cache object, so the assignment below updates the cached matrix in
    // place.
    ttm::TMatrix44f& cachedProjection = *m_pCachedVariables->getMatrix("ProjectionTransform")->getValue();
    if (!sameMatrix(projection, cachedProjection) || m_bForce) {
        cachedProjection = projection;
        check(m_pDevice->setTransform(gpu9::TransformKind::projection, projection.data()));
    }
    ttm::TMatrix44f& cachedView = *m_pCachedVariables->getMatrix("ViewTransform")->getValue();
    if (!sameMatrix(view, cachedView) || m_bForce) {
        cachedView = view;
        check(m_pDevice->setTransform(gpu9::TransformKind::view, view.data()));
    }
    // Sent without comparison, so world needs no cached copy and no reset.
    check(m_pDevice->setTransform(gpu9::TransformKind::world, world.data()));

    peru::P<IOutputParams> output = context->getOutputParams();
    applyOutputParams(output.get());
    // Lowered once all state has been sent; from here on, draws send differences until the display
    // context changes.
    m_bForce = false;

    peru::P<IIndexBuffer> indexHolder = resources->getIndexBuffer();
    if (auto* indices = peru::tryCast<CIndexBuffer>(indexHolder.get())) {
        m_pDevice->setIndices(indices->getD3DBuffer());
        peru::P<IVertexBuffer> stream0 = resources->getVertexStream(0);
        // Vertices left after baseVertex, from the count of stream 0. With 100 vertices, a base of
        // 40 leaves 60, and a base of 120 gives -20, which is passed as 0. Signed 64-bit
        // arithmetic is needed: in unsigned 32 bits, 100 - 120 would wrap to 4294967276.
        const int64_t vertices = (stream0 ? int64_t(stream0->getCount()) : 0) - int64_t(baseVertex);
        check(m_pDevice->drawIndexed(primitive, int32_t(baseVertex), 0, vertices > 0 ? uint32_t(vertices) : 0, start,
                                     count));
    } else {
        // Without an index buffer the vertices are read in order from start, and baseVertex plays
        // no part.
        check(m_pDevice->draw(primitive, start, count));
    }
}

}  // namespace m3d::dx9
