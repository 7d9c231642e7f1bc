// Helpers of the back end's tests: a factory without a display, scene variables, streams.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/object/Cast.h"
#include "render3d/RenderContext.h"
#include "render3d/Vocabulary.h"
#include "render3d/dx9/DisplayContexts.h"
#include "render3d/dx9/Factory.h"
#include "render3d/dx9/RenderDevice.h"
#include "render3d/dx9/Resources.h"

namespace m3d::dx9::test {

// Every test runs headless, as CI does.
inline void forgetDisplay() { unsetenv("DISPLAY"); }

// Screen positions (x right, y down, in pixels) of a width x height target to clip space.
inline ttm::TMatrix44f screenProjection(int width, int height) {
    ttm::TMatrix44f m{};
    m[0] = 2.0f / float(width);
    m[5] = -2.0f / float(height);
    m[10] = 1.0f;
    m[12] = -1.0f;
    m[13] = 1.0f;
    m[15] = 1.0f;
    return m;
}

// The three matrices a draw needs, as the world tree sets them.
inline void setMatrices(IRenderContext& context, const ttm::TMatrix44f& projection) {
    peru::P<IVariables> variables = context.getVariables();
    variables->createMatrix("ProjectionTransform")->setValue(projection);
    variables->createMatrix("ViewTransform")->setValue(ttm::TMatrix44f::identity());
    variables->createMatrix("WorldTransform")->setValue(ttm::TMatrix44f::identity());
}

template <class T>
peru::P<IVertexBuffer> makeStream(IRenderDevice& device, const std::vector<T>& elements, int elementSize) {
    peru::P<IVertexBuffer> buffer = device.createVertexBuffer();
    buffer->create(int32_t(elements.size() * sizeof(T) / elementSize), elementSize, 0);
    void* data = nullptr;
    buffer->lockForWriting(&data);
    std::memcpy(data, elements.data(), elements.size() * sizeof(T));
    buffer->unlock();
    return buffer;
}

// A render device drawing into a small offscreen context of a software factory.
struct Rig {
    peru::P<IFactory> factory;
    peru::P<IOffscreenDisplayContext> offscreen;
    peru::P<IRenderDevice> device;
    CRenderDevice* renderDevice = nullptr;
    std::shared_ptr<gpu9::Device> d3d;

    explicit Rig(int width = 2, int height = 2) {
        forgetDisplay();
        factory = createSoftwareFactory(nullptr);
        offscreen = factory->createOffscreenDisplayContext();
        offscreen->setSize(width, height);
        device = factory->createRenderDevice();
        renderDevice = peru::tryCast<CRenderDevice>(device.get());
        d3d = renderDevice->getD3DDevice();
    }
    gpu9::CallCounters counters() const { return d3d->counters(); }
};

}  // namespace m3d::dx9::test
