// What one draw call needs: variables, bound resources, output state, program.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/GpuResources.h"
#include "render3d/Shaders.h"
#include "render3d/Variables.h"

namespace m3d {

// Both the length of the per-slot arrays in CResources and the limit that checkedSlot tests, so
// the two cannot drift apart.
constexpr int kResourceSlotCount = 16;
// Texture filter flags.
constexpr int32_t kFilterLinearMin = 1;
// The filter flags are single bits and combine with |, so linear filtering in all three respects
// is 1 | 2 | 4 = 7.
constexpr int32_t kFilterLinearMag = 2;
constexpr int32_t kFilterLinearMip = 4;
// Blend factors; any other value counts as one.
constexpr int32_t kBlendSourceAlpha = 0;
// These are plain numbers, not bits, and must not be combined.
constexpr int32_t kBlendInverseSourceAlpha = 1;
constexpr int32_t kBlendSourceColour = 2;
constexpr int32_t kBlendZero = 3;
constexpr int32_t kBlendOne = 4;
// Primitive types.
constexpr int32_t kPointList = 0;
// Also plain numbers; a new CRenderContext starts with kPointList, so a caller drawing triangles
// has to set the type first.
constexpr int32_t kLineList = 1;
constexpr int32_t kTriangleList = 2;
constexpr int32_t kTriangleStrip = 3;

// Slots 0-15; an index outside raises peru::CInvalidArgError.
class IResources : public virtual peru::IBase {
public:
    virtual void setIndexBuffer(IIndexBuffer* buffer) = 0;
    virtual peru::P<IIndexBuffer> getIndexBuffer() const = 0;
    virtual void setTexture(int index, IBaseTexture* texture) = 0;
    virtual peru::P<IBaseTexture> getTexture(int index) const = 0;
    // Replaces the whole flag set of the slot; to add one flag, read the current value first and
    // combine them.
    virtual void setTextureFilter(int index, int32_t flags) = 0;
    virtual int32_t getTextureFilter(int index) const = 0;
    virtual void setVertexStream(int index, IVertexBuffer* buffer) = 0;
    virtual peru::P<IVertexBuffer> getVertexStream(int index) const = 0;
    // name is one of the stream name constants (or null).
    virtual void setStreamName(int index, const char* name) = 0;
    virtual const char* getStreamName(int index) const = 0;
};

// One table for all bindings of a draw. A texture and its filter are stored under the same index,
// as are a vertex stream and its name, but each is set on its own: replacing a texture leaves the
// slot's filter as it was.
class CResources : public peru::CObject, public IResources {
public:
    CResources();
    ~CResources() override;

    void setIndexBuffer(IIndexBuffer* buffer) override;
    peru::P<IIndexBuffer> getIndexBuffer() const override;
    void setTexture(int index, IBaseTexture* texture) override;
    peru::P<IBaseTexture> getTexture(int index) const override;
    void setTextureFilter(int index, int32_t flags) override;
    int32_t getTextureFilter(int index) const override;
    void setVertexStream(int index, IVertexBuffer* buffer) override;
    peru::P<IVertexBuffer> getVertexStream(int index) const override;
    void setStreamName(int index, const char* name) override;
    const char* getStreamName(int index) const override;
    // Back to the state of a new object, keeping the object.
    void clear() noexcept;

private:
    // Raises peru::CInvalidArgError outside 0 to 15, otherwise hands index back.
    int checkedSlot(int index, const char* method) const;

    // The one binding without a slot number, so its accessors have no range check.
    peru::P<IIndexBuffer> m_pIndexBuffer;
    peru::P<IBaseTexture> m_apTextures[kResourceSlotCount];
    peru::P<IVertexBuffer> m_apVertexStreams[kResourceSlotCount];
    // Borrowed pointers; nothing here copies or frees the text. Null means that no name is set.
    const char* m_aszStreamNames[kResourceSlotCount];
    int32_t m_anTextureFilters[kResourceSlotCount];
};

// Depth and blend switches with their factors. The factors are kept independently of the blend
// switch, so they can be set before blending is turned on.
class IOutputParams : public virtual peru::IBase {
public:
    // Copies all four values; a null other is ignored by COutputParams.
    virtual void assign(const IOutputParams* other) = 0;
    virtual void setDepthTest(bool on) = 0;
    virtual bool getDepthTest() const = 0;
    virtual void setAlphaBlend(bool on) = 0;
    virtual bool getAlphaBlend() const = 0;
    virtual void setSourceBlend(int32_t factor) = 0;
    virtual int32_t getSourceBlend() const = 0;
    virtual void setDestinationBlend(int32_t factor) = 0;
    virtual int32_t getDestinationBlend() const = 0;
};

// Plain storage: the setters accept any factor and check nothing.
class COutputParams : public peru::CObject, public IOutputParams {
public:
    COutputParams() = default;

    void assign(const IOutputParams* other) override;
    void setDepthTest(bool on) override { m_bDepthTest = on; }
    bool getDepthTest() const override { return m_bDepthTest; }
    void setAlphaBlend(bool on) override { m_bAlphaBlend = on; }
    bool getAlphaBlend() const override { return m_bAlphaBlend; }
    void setSourceBlend(int32_t factor) override { m_nSourceBlend = factor; }
    int32_t getSourceBlend() const override { return m_nSourceBlend; }
    void setDestinationBlend(int32_t factor) override { m_nDestinationBlend = factor; }
    int32_t getDestinationBlend() const override { return m_nDestinationBlend; }

private:
    // A new object tests depth and does not blend.
    bool m_bDepthTest = true;
    bool m_bAlphaBlend = false;
    // Factor one for the source and zero for the destination make the blended result equal to the
    // source, so turning blending on alone does not alter the picture.
    int32_t m_nSourceBlend = kBlendOne;
    int32_t m_nDestinationBlend = kBlendZero;
};

// The getters hand out the context's live parts, not copies: what a caller changes through them
// takes effect in this context.
class IRenderContext : public virtual peru::IBase {
public:
    virtual void noop() = 0;
    virtual void setPrimitiveType(int32_t type) = 0;
    virtual int32_t getPrimitiveType() const = 0;
    virtual peru::P<IVariables> getVariables() = 0;
    virtual peru::P<IResources> getResources() = 0;
    // The program is shared, not copied, and may be replaced between draws.
    virtual void setShaderProgram(IShaderProgram* program) = 0;
    virtual peru::P<IOutputParams> getOutputParams() = 0;
    // Copies the values of other into this context's own output params.
    virtual void setOutputParams(const IOutputParams* other) = 0;
};

// Creates its variables, resources and output parameters in the constructor, so their getters have
// something to return from the start.
class CRenderContext : public peru::CObject, public IRenderContext {
public:
    // The own variable set builds on the CVariables found behind parent.
    explicit CRenderContext(IVariables* parent = nullptr);
    ~CRenderContext() override;

    void noop() override {}
    void setPrimitiveType(int32_t type) override { m_nPrimitiveType = type; }
    int32_t getPrimitiveType() const override { return m_nPrimitiveType; }
    peru::P<IVariables> getVariables() override;
    peru::P<IResources> getResources() override;
    void setShaderProgram(IShaderProgram* program) override;
    peru::P<IOutputParams> getOutputParams() override;
    void setOutputParams(const IOutputParams* other) override;

    // Offered on the class only, not on IRenderContext, so code that needs the program must hold a
    // CRenderContext. The result is null until a program is set.
    peru::P<IShaderProgram> getShaderProgram() const { return m_pShaderProgram; }

private:
    // Held by concrete type; the getters narrow this and the next member to their interfaces.
    peru::P<CVariables> m_pVariables;
    peru::P<CResources> m_pResources;
    peru::P<IShaderProgram> m_pShaderProgram;
    int32_t m_nPrimitiveType = kPointList;
    // Never replaced after construction; setOutputParams writes into it.
    peru::P<COutputParams> m_pOutputParams;
};

}  // namespace m3d
