// What the render device draws into: a window's swap chain or an offscreen target, each with
// its colour target as a surface that can be resized and read back.
#pragma once

#include <memory>

#include "gpu9.h"
#include "render3d/RenderDevice.h"
#include "render3d/dx9/Error.h"

namespace m3d::dx9 {

class CFactory;
class CRenderDevice;
class CTexture;

// The back end's own side of a display context.
class IPrivateDisplayContext : public virtual IDisplayContext {
public:
    virtual std::shared_ptr<gpu9::Device> getDevice() = 0;
    // Binds the context as render target.
    virtual void activate() = 0;
    // Called each time the render device opens a scene.
    virtual void onBeginScene() = 0;
};

class CSurface : public ISurface, public peru::CObject {
public:
    CSurface(std::shared_ptr<gpu9::Runtime> direct3D, std::shared_ptr<gpu9::Device> device,
             std::shared_ptr<gpu9::Surface> renderTarget);
    ~CSurface() override;

    void setSize(int32_t width, int32_t height) override;
    void lockPixels(uint8_t** pixels, int32_t* pitch) override;
    void unlockPixels() override;
    int32_t getWidth() const override;
    int32_t getHeight() const override;

    std::shared_ptr<gpu9::Surface> getD3DSurface() const { return m_pRenderTarget; }
    const std::shared_ptr<gpu9::Surface>& getReadBackCopy() const noexcept { return m_pReadBack; }

private:
    int32_t m_nWidth = 0, m_nHeight = 0;
    std::shared_ptr<gpu9::Runtime> m_pDirect3D;
    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::Surface> m_pRenderTarget;
    std::shared_ptr<gpu9::Surface> m_pReadBack;
    bool m_bLocked = false;
};

class CWindowDisplayContext : public IWindowDisplayContext, public IPrivateDisplayContext, public peru::CObject {
public:
    CWindowDisplayContext(CFactory* factory, bool ownSwapChain, WindowHandle window);
    ~CWindowDisplayContext() override;

    peru::P<ISurface> getSurface() override;
    void reset() override;
    int32_t present() override;
    std::shared_ptr<gpu9::Device> getDevice() override { return m_pDevice; }
    void activate() override;
    void onBeginScene() override {}

    bool usesOwnSwapChain() const noexcept { return m_bOwnSwapChain; }

private:
    peru::P<CSurface> m_pSurface;
    peru::P<CFactory> m_pFactory;
    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::SwapChain> m_pSwapChain;
    bool m_bOwnSwapChain;
    WindowHandle m_hWindow;
};

class COffscreenDisplayContext : public IOffscreenDisplayContext, public IPrivateDisplayContext, public peru::CObject {
public:
    explicit COffscreenDisplayContext(CFactory* factory);
    ~COffscreenDisplayContext() override;

    virtual void recreateTargets();
    virtual void noop() {}

    peru::P<ISurface> getSurface() override;
    void setSize(int32_t width, int32_t height) override;
    std::shared_ptr<gpu9::Device> getDevice() override { return m_pDevice; }
    void activate() override;
    void onBeginScene() override;

    const std::shared_ptr<gpu9::Surface>& getDepthBuffer() const noexcept { return m_pDepthBuffer; }

private:
    peru::P<CSurface> m_pSurface;
    peru::P<CFactory> m_pFactory;
    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::Surface> m_pDepthBuffer;
    int32_t m_nWidth = 1, m_nHeight = 1;
    bool m_bNeedsActivation = true;
};

// Renders into a texture that another scene can draw with; the picture is the rectangle
// (0, 0, width, height) of a texture rounded up to powers of two.
class CTextureDisplayContext : public ITextureDisplayContext,
                               public IPrivateDisplayContext,
                               public ISurface,
                               public CVirtualTexture {
public:
    explicit CTextureDisplayContext(CRenderDevice* device);
    ~CTextureDisplayContext() override;

    virtual void recreateTargets();
    virtual void noop() {}

    // ITextureDisplayContext and ISurface
    void setSize(int32_t width, int32_t height) override;
    peru::P<CVirtualTexture> getTexture() override { return m_pView; }
    peru::P<ISurface> getSurface() override { return static_cast<ISurface*>(this); }
    // IPrivateDisplayContext
    std::shared_ptr<gpu9::Device> getDevice() override { return m_pDevice; }
    void activate() override;
    void onBeginScene() override;
    // IImage: the requested size, not the texture's.
    void lockPixels(uint8_t** pixels, int32_t* pitch) override;
    void unlockPixels() override;
    int32_t getWidth() const override { return m_nRequestedWidth; }
    int32_t getHeight() const override { return m_nRequestedHeight; }

    peru::P<CTexture> getRenderTexture() const;
    // Back to the size of a new context, 1 x 1, keeping the textures for a later size.
    void recycle();

private:
    void describeView();

    std::shared_ptr<gpu9::Device> m_pDevice;
    std::shared_ptr<gpu9::Surface> m_pDepthStencil;
    int32_t m_nRequestedWidth = 1, m_nRequestedHeight = 1;
    bool m_bTargetChanged = true;
    peru::P<CVirtualTexture> m_pView;
    peru::P<ITexture> m_pRenderTexture;
};

}  // namespace m3d::dx9
