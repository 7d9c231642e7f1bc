// The render device over the one device of a factory: creates GPU objects, binds a display
// context and draws batches, sending only what changed since the last draw.
#pragma once

#include <array>
#include <map>
#include <vector>
#include <memory>
#include <mutex>

#include "gpu9.h"
#include "render3d/RenderContext.h"
#include "render3d/RenderDevice.h"
#include "render3d/dx9/DisplayContexts.h"
#include "render3d/dx9/Factory.h"

namespace m3d::dx9 {

// What a shader program offers the render device when it draws with it.
class IDrawProgram : public virtual peru::IBase {
public:
    // Sends the pixel shader's constants, then the vertex shader's.
    virtual void applyConstants(gpu9::Device& device, CVariables* variables) = 0;
    // Null for a stage without a shader (fixed function).
    virtual std::shared_ptr<gpu9::PixelProgram> getD3DPixelShader() const = 0;
    virtual std::shared_ptr<gpu9::VertexProgram> getD3DVertexShader() const = 0;
    // The texture slot sampler reads, or -1.
    virtual int32_t getSamplerIndex(CVariables* variables, int32_t sampler) = 0;
};

class CRenderDevice : public IRenderDevice, public peru::CObject, public virtual SDirectXAPI {
public:
    CRenderDevice(const SDirectXAPI& api, std::shared_ptr<gpu9::Runtime> direct3D,
                  std::shared_ptr<gpu9::Device> device);
    ~CRenderDevice() override;

    peru::P<ITexture> createTexture() override;
    peru::P<ICubeTexture> createCubeTexture() override;
    peru::P<IVertexBuffer> createVertexBuffer() override;
    peru::P<IIndexBuffer> createIndexBuffer() override;
    peru::P<IShaderProgram> createShaderProgram() override;
    peru::P<IPixelShader> createPixelShader() override;
    peru::P<IVertexShader> createVertexShader() override;
    peru::P<IShaderDescription> createShaderDescription() override;
    peru::P<IVariables> createVariables(IVariables* parent) override;
    peru::P<IRenderContext> createRenderContext(IVariables* parent) override;
    peru::P<ITextureDisplayContext> createTextureDisplayContext() override;
    void getTextureSize(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight) override;
    void setDisplayContext(IDisplayContext* context) override;
    peru::P<IDisplayContext> getDisplayContext() override;
    void setViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) override;
    void clear(const CClearInstructions& instructions) override;
    void draw(IRenderContext* renderContext, uint32_t start, uint32_t count, uint32_t baseVertex) override;
    void endScene() override;

    const std::shared_ptr<gpu9::Device>& getD3DDevice() const noexcept { return m_pDevice; }
    const gpu9::DeviceCaps& getCaps() const noexcept { return m_caps; }

private:
    void resetStateCache();
    void applyResources(CResources* resources, CVariables* variables);
    void applyOutputParams(IOutputParams* parameters);
    void setTextureStageState(uint32_t stage, gpu9::StageState type, uint32_t value);
    void setSamplerState(uint32_t sampler, gpu9::SamplerState type, uint32_t value);
    const std::shared_ptr<gpu9::VertexLayout>& vertexLayout(const gpu9::VertexElement* elements, int count);

    static constexpr int kStreamCount = 16;
    static constexpr size_t kMaxLayouts = 16;
    struct SLayoutEntry {
        std::array<gpu9::VertexElement, kStreamCount + 1> elements;
        int count = 0;
        std::shared_ptr<gpu9::VertexLayout> layout;
    };
    std::vector<SLayoutEntry> m_layouts;

    bool m_bInScene = false;
    bool m_bForce = true;
    peru::P<CResources> m_pCachedResources;
    peru::P<CVariables> m_pCachedVariables;
    peru::P<COutputParams> m_pCachedOutputParams;
    peru::P<IDrawProgram> m_pCurrentProgram;
    // Last value sent per (stage, state); a cleared flag means the device's value is unknown.
    struct SStateCache {
        static constexpr uint32_t kStages = 8;
        static constexpr uint32_t kStates = 8;
        uint32_t values[kStages][kStates] = {};
        bool known[kStages][kStates] = {};
        // True when the value must go to the device; records it.
        bool update(uint32_t stage, uint32_t state, uint32_t value, bool force) noexcept;
        void clear() noexcept;
    };
    SStateCache m_stageCache;
    SStateCache m_samplerCache;
    peru::P<IPrivateDisplayContext> m_pDisplayContext;
    // Every texture display context made here; one only this list holds is handed out again,
    // so that render targets and their textures are made once, not per animation.
    std::vector<peru::P<CTextureDisplayContext>> m_textureContexts;
    std::mutex m_textureContextsLock;
    std::shared_ptr<gpu9::Runtime> m_pDirect3D;
    std::shared_ptr<gpu9::Device> m_pDevice;
    gpu9::DeviceCaps m_caps;
    bool m_bVertexColour = false;
};

}  // namespace m3d::dx9
