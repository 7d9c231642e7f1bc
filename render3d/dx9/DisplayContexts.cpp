/*
 * Implements the targets a Direct3D 9 scene can be drawn into: a window's swap chain, an offscreen
 * surface with its own depth buffer, and a texture that other scenes can use. Each context creates
 * its targets on construction and binds them to the shared device in activate. The texture context
 * asks to be bound again at the next scene whenever its view changes. CSurface serves the first
 * two as colour target and reads pixels back through a copy in system memory.
 */
#include "render3d/dx9/DisplayContexts.h"

#include "base/object/Cast.h"
#include "render3d/dx9/Factory.h"
#include "render3d/dx9/RenderDevice.h"
#include "render3d/dx9/Resources.h"

namespace m3d::dx9 {

// ---- CSurface ----

CSurface::CSurface(std::shared_ptr<gpu9::Runtime> direct3D, std::shared_ptr<gpu9::Device> device,
                   std::shared_ptr<gpu9::Surface> renderTarget)
    : m_pDirect3D(std::move(direct3D)), m_pDevice(std::move(device)), m_pRenderTarget(std::move(renderTarget)) {}

CSurface::~CSurface() {
    // A lock still open at destruction is closed before the copy is released.
    if (m_pReadBack && m_bLocked) m_pReadBack->unlockRect();
}

void CSurface::setSize(int32_t width, int32_t height) {
    unlockPixels();
    // The old target goes before anything can fail. After a throw the surface has none, so its
    // width and height read 0 and lockPixels throws.
    m_pRenderTarget.reset();
    m_nWidth = width;
    m_nHeight = height;
    gpu9::CreationParams creation;
    check(m_pDevice->creationParams(creation));
    gpu9::DisplayMode mode;
    m_pDirect3D->displayMode(creation.adapter, mode);
    const gpu9::Result r = m_pDirect3D->checkDeviceFormat(creation.adapter, creation.deviceType, mode.format,
                                                          gpu9::usage::renderTarget, gpu9::ResourceType::surface,
                                                          gpu9::Format::argb8);
    // Stricter than check: a result that is not negative but differs from ok is refused too.
    if (r != gpu9::ok) throw CError(r);
    // The casts below would turn a negative size into a huge one, -1 into 4294967295.
    if (width <= 0 || height <= 0) throw CError(gpu9::invalidCall);
    std::shared_ptr<gpu9::Surface> target;
    check(m_pDevice->createRenderTarget(uint32_t(width), uint32_t(height), gpu9::Format::argb8, target));
    m_pRenderTarget = std::move(target);
}

// Copies the render target into a system memory surface and locks that copy, read only. The
// pointer is good until the next unlockPixels, lockPixels or setSize, since all of them unlock
// first. Drawing done after the call does not show in the locked pixels.
void CSurface::lockPixels(uint8_t** pixels, int32_t* pitch) {
    unlockPixels();
    if (!m_pRenderTarget) throw CError(gpu9::invalidCall);
    gpu9::SurfaceDesc target;
    check(m_pRenderTarget->describe(target));
    // The copy is kept between locks and serves again only while size and format match the target.
    // After a resize from 64 x 64 to 128 x 64 it is dropped and made anew.
    if (m_pReadBack) {
        gpu9::SurfaceDesc copy;
        if (m_pReadBack->describe(copy) < 0 || copy.width != target.width || copy.height != target.height ||
            copy.format != target.format)
            m_pReadBack.reset();
    }
    if (!m_pReadBack) {
        std::shared_ptr<gpu9::Surface> copy;
        check(m_pDevice->createOffscreenPlain(target.width, target.height, target.format, gpu9::Pool::systemMemory,
                                              copy));
        m_pReadBack = std::move(copy);
    }
    check(m_pDevice->readRenderTarget(*m_pRenderTarget, *m_pReadBack));
    gpu9::LockedRect rect;
    check(m_pReadBack->lockRect(rect, gpu9::lockFlag::readOnly));
    // Set only once the lock has succeeded, so a failure above never leads to an unlock without a
    // lock.
    m_bLocked = true;
    if (pixels) *pixels = static_cast<uint8_t*>(rect.bits);
    if (pitch) *pitch = rect.pitch;
}

void CSurface::unlockPixels() {
    if (m_pReadBack && m_bLocked) {
        m_pReadBack->unlockRect();
        m_bLocked = false;
    }
}

int32_t CSurface::getWidth() const {
    gpu9::SurfaceDesc desc;
    // The size comes from the target itself, so a surface without one reports 0 rather than the
    // size last asked for.
    if (!m_pRenderTarget || m_pRenderTarget->describe(desc) < 0) return 0;
    return int32_t(desc.width);
}

int32_t CSurface::getHeight() const {
    gpu9::SurfaceDesc desc;
    if (!m_pRenderTarget || m_pRenderTarget->describe(desc) < 0) return 0;
    return int32_t(desc.height);
}

// ---- CWindowDisplayContext ----

CWindowDisplayContext::CWindowDisplayContext(CFactory* factory, bool ownSwapChain, WindowHandle window)
    : m_pFactory(factory), m_pDevice(factory->getDevice()), m_bOwnSwapChain(ownSwapChain), m_hWindow(window) {
    if (!m_pDevice) throw CError(kResultFail);
    reset();
}

CWindowDisplayContext::~CWindowDisplayContext() {
    m_pDevice.reset();
    m_pSwapChain.reset();
    m_pSurface.reset();
    m_pFactory.reset();
}

// Fetches the chain and its back buffer again. The old references go first and the members are
// filled only when both fetches have worked; if one throws, present returns kResultFail and
// activate throws until a later reset succeeds.
void CWindowDisplayContext::reset() {
    m_pSwapChain.reset();
    m_pSurface.reset();
    std::shared_ptr<gpu9::SwapChain> chain;
    // Chain 0 is the one Direct3D creates together with the device. A context that did not cause
    // the device's creation gets an additional chain for its window.
    if (m_bOwnSwapChain)
        check(m_pDevice->swapChain(0, chain));
    else
        chain = m_pFactory->createAdditionalSwapChain(m_hWindow);
    std::shared_ptr<gpu9::Surface> back;
    check(chain->backBuffer(0, back));
    m_pSwapChain = std::move(chain);
    m_pSurface = peru::makeObject<CSurface>(m_pFactory->getDirect3D(), m_pDevice, std::move(back));
}

int32_t CWindowDisplayContext::present() { return m_pSwapChain ? m_pSwapChain->present() : kResultFail; }

peru::P<ISurface> CWindowDisplayContext::getSurface() { return m_pSurface; }

void CWindowDisplayContext::activate() {
    if (!m_pSurface) throw CError(kResultFail);
    check(m_pDevice->setRenderTarget(0, m_pSurface->getD3DSurface()));
}

// ---- COffscreenDisplayContext ----

COffscreenDisplayContext::COffscreenDisplayContext(CFactory* factory)
    : m_pFactory(factory), m_pDevice(factory->getDevice()) {
    if (!m_pDevice) throw CError(kResultFail);
    m_pSurface = peru::makeObject<CSurface>(factory->getDirect3D(), m_pDevice, nullptr);
    // A virtual call made during construction runs this class's version, even if a derived class
    // overrides it.
    recreateTargets();
}

COffscreenDisplayContext::~COffscreenDisplayContext() {
    m_pDepthBuffer.reset();
    m_pDevice.reset();
    m_pFactory.reset();
    m_pSurface.reset();
}

// Makes colour and depth in the same size, since Direct3D 9 wants a depth buffer at least as large
// as the render target. The colour surface object stays the same, so a pointer from getSurface
// sees the new target.
void COffscreenDisplayContext::recreateTargets() {
    m_pSurface->setSize(m_nWidth, m_nHeight);
    m_pDepthBuffer.reset();
    std::shared_ptr<gpu9::Surface> depth;
    check(m_pDevice->createDepthStencil(uint32_t(m_nWidth), uint32_t(m_nHeight), gpu9::Format::d16, depth));
    m_pDepthBuffer = std::move(depth);
}

void COffscreenDisplayContext::setSize(int32_t width, int32_t height) {
    m_nWidth = width;
    m_nHeight = height;
    recreateTargets();
}

peru::P<ISurface> COffscreenDisplayContext::getSurface() { return m_pSurface; }

void COffscreenDisplayContext::activate() {
    check(m_pDevice->setRenderTarget(0, m_pSurface->getD3DSurface()));
    check(m_pDevice->setDepthStencil(m_pDepthBuffer));
}

void COffscreenDisplayContext::onBeginScene() {
    if (m_bNeedsActivation) {
        activate();
        m_bNeedsActivation = false;
    }
}

// ---- CTextureDisplayContext ----

// The render device is not held: it holds its display context, and the two would keep each
// other alive. Only its texture factory and its device are needed.
CTextureDisplayContext::CTextureDisplayContext(CRenderDevice* device) : m_pDevice(device->getD3DDevice()) {
    m_pRenderTexture = device->createTexture();
    // Checked once here because activate needs the concrete texture type to reach the Direct3D
    // texture.
    if (!m_pDevice || !peru::tryCast<CTexture>(m_pRenderTexture.get())) throw CError(kResultFail);
    recreateTargets();
}

CTextureDisplayContext::~CTextureDisplayContext() {
    m_pDepthStencil.reset();
    m_pView.reset();
    m_pTexture.reset();
    m_pRenderTexture.reset();
}

peru::P<CTexture> CTextureDisplayContext::getRenderTexture() const {
    return peru::tryCast<CTexture>(m_pRenderTexture.get());
}

// Rounds the requested size up to powers of two: 300 x 200 gives a 512 x 256 texture. A later
// request for 400 x 250 rounds to the same size, keeps texture and depth buffer and only changes
// the view.
void CTextureDisplayContext::recreateTargets() {
    const uint32_t textureWidth = nextPowerOfTwo(m_nRequestedWidth);
    const uint32_t textureHeight = nextPowerOfTwo(m_nRequestedHeight);
    // Targets of the texture size there are serve again: made once, not per size asked.
    const bool keep = m_pDepthStencil && uint32_t(m_pRenderTexture->getWidth()) == textureWidth &&
                      uint32_t(m_pRenderTexture->getHeight()) == textureHeight;
    if (!keep) {
        m_pRenderTexture->create(int32_t(textureWidth), int32_t(textureHeight), 0, kTextureRenderTarget, kFormatARGB);
        // If the creation below throws, the missing depth buffer makes the next call rebuild both
        // targets.
        m_pDepthStencil.reset();
        std::shared_ptr<gpu9::Surface> depth;
        check(m_pDevice->createDepthStencil(textureWidth, textureHeight, gpu9::Format::d16, depth));
        m_pDepthStencil = std::move(depth);
    }
    describeView();
}

// Describes the requested rectangle twice: in a new view object for getTexture and in the
// inherited fields, so that the context itself can be used as that texture. Views handed out
// earlier are separate objects and are not updated here.
void CTextureDisplayContext::describeView() {
    m_pView = peru::makeObject<CVirtualTexture>(m_pRenderTexture.get(), 0, 0, m_nRequestedWidth, m_nRequestedHeight);
    m_pTexture = m_pRenderTexture.get();
    m_nLeft = 0;
    m_nTop = 0;
    m_nWidth = m_nRequestedWidth;
    m_nHeight = m_nRequestedHeight;
    m_bTargetChanged = true;
}

// Skips recreateTargets, which would replace a larger texture by a small one. A 512 x 256 texture
// thus survives and serves a following request for 300 x 200.
void CTextureDisplayContext::recycle() {
    m_nRequestedWidth = 1;
    m_nRequestedHeight = 1;
    describeView();
}

void CTextureDisplayContext::setSize(int32_t width, int32_t height) {
    m_nRequestedWidth = width;
    m_nRequestedHeight = height;
    recreateTargets();
}

void CTextureDisplayContext::activate() {
    peru::P<CTexture> texture = getRenderTexture();
    if (!texture || !texture->getD3DTexture()) throw CError(kResultFail);
    std::shared_ptr<gpu9::Surface> level;
    check(texture->getD3DTexture()->surfaceLevel(0, level));
    check(m_pDevice->setRenderTarget(0, level));
    check(m_pDevice->setDepthStencil(m_pDepthStencil));
    // Cleared only after both bindings have worked, so a failed one is tried again at the next
    // scene.
    m_bTargetChanged = false;
}

void CTextureDisplayContext::onBeginScene() {
    if (m_bTargetChanged) activate();
}

void CTextureDisplayContext::lockPixels(uint8_t** pixels, int32_t* pitch) {
    // The texture can be wider than getWidth, so rows must be stepped by the pitch, not by the
    // width.
    m_pRenderTexture->lockForReading(pixels, pitch, nullptr);
}

void CTextureDisplayContext::unlockPixels() { m_pRenderTexture->unlock(); }

}  // namespace m3d::dx9
