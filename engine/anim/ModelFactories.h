// The geometry elements of a world ("grid", "rect", "trianglelist",
// "trianglestrip") as scene nodes. A factory lives for one element.
#pragma once

#include <tinyxml.h>

#include <cstdint>
#include <vector>

#include "engine/anim/ResourceFactories.h"
#include "render3d/Animator.h"
#include "render3d/RenderContext.h"
#include "render3d/ResourceStore.h"

namespace reelforge {

// Texture stages of one model: at most four.
struct SM3DTextureStage {
    peru::P<m3d::CVirtualTexture> texture;
    int32_t streamIndex = 0;
    peru::P<m3d::IVertexBuffer> coordinates;
};

class CM3DModelFactoryBase : public peru::CObject,
                             public virtual IM3DWorldNodeFactory,
                             public virtual IM3DVertexBufferFactory,
                             public virtual IM3DTextureFactory {
public:
    static constexpr int32_t kMaxStages = 4;

    CM3DModelFactoryBase() = default;

    virtual void setResourceStore(m3d::CResourceStore* store) { m_pStore = store; }
    virtual void setRenderDevice(m3d::IRenderDevice* device) { m_pDevice = device; }
    virtual void setTextureFactory(IM3DTextureFactory* factory) { m_pTextureFactory = factory; }
    virtual void setAnimator(m3d::CAnimator* animator) { m_pAnimator = animator; }
    virtual void setShaderFactory(IM3DShaderFactory* factory) { m_pShaderFactory = factory; }
    virtual void setAnimation(IM3DVertexBufferFactory* animation) { m_pVertexBufferFactory = animation; }
    // A new buffer of the stream's values from the element's text; scale may be null.
    virtual peru::P<m3d::IVertexBuffer> readVertexStream(const char* streamName, const TiXmlElement* element,
                                                         const std::vector<float>* scale);
    // Fills the node's render context; answers the primitive count.
    virtual int32_t buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) = 0;
    virtual void readShader(const TiXmlElement* element, m3d::IRenderContext* mesh);
    virtual void readTransforms(const TiXmlElement* element, m3d::IWorldNode* node);

    peru::P<m3d::IWorldNode> createWorldNode(const TiXmlElement* element, m3d::IWorldNodeContainer* parent) override;
    peru::P<m3d::IVertexBuffer> createVertexBuffer() override;
    peru::P<m3d::CVirtualTexture> createTexture(const TiXmlElement* element) override;

    // The stage variables ("texture%dWidth", "tex%dRectLeft", ...) of a texture.
    static void setStageVariables(m3d::IVariables* variables, int32_t stage, const m3d::CVirtualTexture& texture);

protected:
    // Raises CError 1 past four stages; sets the current scale.
    void addTextureStage(std::vector<SM3DTextureStage>& stages, int32_t streamIndex, const TiXmlElement* element);
    void applyStages(const std::vector<SM3DTextureStage>& stages, m3d::IRenderContext* mesh);
    // A required stream: CError 0 without the child; answers its vertex count.
    int32_t readRequiredStream(const TiXmlElement* element, const char* child, const char* streamName, int32_t index,
                               m3d::IRenderContext* mesh);
    // False without the child; CError 14 when its count is not expected.
    bool readOptionalStream(const TiXmlElement* element, const char* child, const char* streamName, int32_t index,
                            int32_t expected, m3d::IRenderContext* mesh);
    // The "texture"/"texcoord" pairs from stream firstIndex on; answers the stage count.
    int32_t readTextureStages(const TiXmlElement* element, int32_t firstIndex, m3d::IRenderContext* mesh);
    // A buffer of floats, floatsPerVertex to a vertex.
    peru::P<m3d::IVertexBuffer> makeBuffer(const void* data, int32_t vertexCount, int32_t vertexSize);

    peru::P<IM3DVertexBufferFactory> m_pVertexBufferFactory;
    peru::P<m3d::CResourceStore> m_pStore;
    m3d::IRenderDevice* m_pDevice = nullptr;
    peru::P<IM3DTextureFactory> m_pTextureFactory;
    peru::P<m3d::CAnimator> m_pAnimator;
    peru::P<IM3DShaderFactory> m_pShaderFactory;
    float m_afScale[2] = {1.0f, 1.0f};
};

class CM3DGridFactory : public CM3DModelFactoryBase {
public:
    explicit CM3DGridFactory(float edgeLength) : m_fEdgeLength(edgeLength) {}
    int32_t buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) override;

private:
    float m_fEdgeLength;
};

class CM3DTriangleListFactory : public CM3DModelFactoryBase {
public:
    int32_t buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) override;
};

class CM3DTriangleStripFactory : public CM3DModelFactoryBase {
public:
    int32_t buildGeometry(const TiXmlElement* element, m3d::IRenderContext* mesh) override;
};

class CM3DRectFactory : public CM3DModelFactoryBase {
public:
    peru::P<m3d::IWorldNode> createWorldNode(const TiXmlElement* element, m3d::IWorldNodeContainer* parent) override;
    // Rectangles take their geometry from the store.
    int32_t buildGeometry(const TiXmlElement*, m3d::IRenderContext*) override { return 2; }
};

// The "float" children of element into variables: constants, or noise-driven
// through the animator.
void readFloatElements(const TiXmlElement* element, m3d::IVariables* variables, m3d::CAnimator* animator);

}  // namespace reelforge
