// A render device for tests: real variable sets and render contexts, no GPU
// objects, and a record of every draw with the matrices it would send.
#pragma once

#include <new>
#include <vector>

#include "render3d/RenderContext.h"
#include "render3d/RenderDevice.h"

namespace m3d::test {

// Factories for GPU objects return null here, and calls that would change device state do nothing,
// so getDisplayContext stays null even after a set. A derived device can override just the
// factories it needs and keep the draw record.
class CFakeRenderDevice : public IRenderDevice, public peru::CObject {
public:
    struct SDraw {
        // Not owned: the record stays usable only while the caller keeps the context alive.
        IRenderContext* pContext;
        uint32_t nStart;
        uint32_t nCount;
        // A copy made at draw time, so moving the node later leaves earlier records unchanged.
        ttm::TMatrix44f world;
    };

    peru::P<ITexture> createTexture() override { return nullptr; }
    peru::P<ICubeTexture> createCubeTexture() override { return nullptr; }
    peru::P<IVertexBuffer> createVertexBuffer() override { return nullptr; }
    peru::P<IIndexBuffer> createIndexBuffer() override { return nullptr; }
    peru::P<IShaderProgram> createShaderProgram() override { return nullptr; }
    peru::P<IPixelShader> createPixelShader() override { return nullptr; }
    peru::P<IVertexShader> createVertexShader() override { return nullptr; }
    peru::P<IShaderDescription> createShaderDescription() override { return nullptr; }
    peru::P<IVariables> createVariables(IVariables* parent) override {
        return peru::makeObject<CVariables>(CVariables::find(parent));
    }
    peru::P<IRenderContext> createRenderContext(IVariables* parent) override {
        // Tested before counting, so with 2 the first two calls succeed and the third throws, as
        // does each later one while the setting stays. The default of -1 never matches a count
        // that starts at 0.
        if (m_nContextsCreated == m_nFailContextAt) throw std::bad_alloc();
        ++m_nContextsCreated;
        return peru::makeObject<CRenderContext>(parent);
    }
    peru::P<ITextureDisplayContext> createTextureDisplayContext() override { return nullptr; }
    // Each side is rounded on its own; both out pointers must be valid.
    void getTextureSize(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight) override {
        *outWidth = nextPowerOfTwo(static_cast<int32_t>(width));
        *outHeight = nextPowerOfTwo(static_cast<int32_t>(height));
    }
    void setDisplayContext(IDisplayContext*) override {}
    peru::P<IDisplayContext> getDisplayContext() override { return nullptr; }
    void setViewport(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void clear(const CClearInstructions&) override {}
    void draw(IRenderContext* context, uint32_t start, uint32_t count, uint32_t) override {
        // The context's variables must yield a WorldTransform matrix, as its value is dereferenced
        // unchecked.
        peru::P<IVariables> variables = context->getVariables();
        m_draws.push_back({context, start, count, *variables->getMatrix("WorldTransform")->getValue()});
    }
    void endScene() override {}

    std::vector<SDraw> m_draws;
    int m_nContextsCreated = 0;
    // createRenderContext fails when this many have been made.
    int m_nFailContextAt = -1;
};

}  // namespace m3d::test
