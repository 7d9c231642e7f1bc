// The device through which the scene creates GPU objects and draws.
#pragma once

#include <cstdint>
#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/GpuResources.h"
#include "render3d/Shaders.h"
#include "render3d/Vocabulary.h"

namespace m3d {

class IVariables;
class IRenderContext;

class IDisplayContext : public virtual peru::IBase {
public:
    virtual peru::P<ISurface> getSurface() = 0;
};

// A window's swap chain.
class IWindowDisplayContext : public virtual IDisplayContext {
public:
    // Rebuilds the swap chain and surface, after the window changed size for example.
    virtual void reset() = 0;
    // The presenting call's result, unexamined.
    virtual int32_t present() = 0;
};

// An offscreen render target with its own depth buffer; 1 x 1 until sized.
class IOffscreenDisplayContext : public virtual IDisplayContext {
public:
    virtual void setSize(int32_t width, int32_t height) = 0;
};

// A render target that is a texture.
class ITextureDisplayContext : public virtual IDisplayContext {
public:
    virtual void setSize(int32_t width, int32_t height) = 0;
    // The rendered picture: the render texture with the rectangle (0, 0, width, height).
    virtual peru::P<CVirtualTexture> getTexture() = 0;
};

class IRenderDevice : public virtual peru::IBase {
public:
    virtual peru::P<ITexture> createTexture() = 0;
    virtual peru::P<ICubeTexture> createCubeTexture() = 0;
    virtual peru::P<IVertexBuffer> createVertexBuffer() = 0;
    virtual peru::P<IIndexBuffer> createIndexBuffer() = 0;
    virtual peru::P<IShaderProgram> createShaderProgram() = 0;
    virtual peru::P<IPixelShader> createPixelShader() = 0;
    virtual peru::P<IVertexShader> createVertexShader() = 0;
    virtual peru::P<IShaderDescription> createShaderDescription() = 0;
    // The new set builds on the CVariables found behind parent (none when null).
    virtual peru::P<IVariables> createVariables(IVariables* parent) = 0;
    // The context's own variables build on the CVariables found behind parent.
    virtual peru::P<IRenderContext> createRenderContext(IVariables* parent) = 0;
    virtual peru::P<ITextureDisplayContext> createTextureDisplayContext() = 0;
    // Each dimension rounded up to a power of two.
    virtual void getTextureSize(uint32_t width, uint32_t height, uint32_t* outWidth, uint32_t* outHeight) = 0;
    virtual void setDisplayContext(IDisplayContext* context) = 0;
    virtual peru::P<IDisplayContext> getDisplayContext() = 0;
    virtual void setViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height) = 0;
    virtual void clear(const CClearInstructions& instructions) = 0;
    virtual void draw(IRenderContext* renderContext, uint32_t start, uint32_t count, uint32_t baseVertex) = 0;
    virtual void endScene() = 0;
};

// The window the back end presents into (the handle the UI registered).
using WindowHandle = const void*;

// Entry into a rendering back end: one device shared by everything made from it.
class IFactory : public virtual peru::IBase {
public:
    virtual peru::P<IRenderDevice> createRenderDevice() = 0;
    virtual peru::P<IWindowDisplayContext> createWindowDisplayContext(WindowHandle window) = 0;
    virtual peru::P<IOffscreenDisplayContext> createOffscreenDisplayContext() = 0;
    virtual peru::P<ISurface> createSurface() = 0;
    virtual peru::P<IShaderDescription> createShaderDescription() = 0;
    virtual bool checkAdapter() = 0;
    // The capability report as XML text.
    virtual std::string getGraphicsInfo() = 0;
};

}  // namespace m3d
