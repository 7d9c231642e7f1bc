// The world tree: containers that group and transform, leaves that draw.
#pragma once

#include <cstddef>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "render3d/MatrixStack.h"
#include "render3d/RenderContext.h"

namespace m3d {

class CWorldNode;
class IAnimationTransform;
class IRenderDevice;
class IWorldNodeContainer;

// Scene matrix variables, kept in the tree's variable set.
inline constexpr const char* kProjectionTransform = "ProjectionTransform";
inline constexpr const char* kViewTransform = "ViewTransform";
inline constexpr const char* kWorldTransform = "WorldTransform";
inline constexpr const char* kViewProjectionTransform = "ViewProjectionTransform";
inline constexpr const char* kWorldViewTransform = "WorldViewTransform";
inline constexpr const char* kWorldViewProjectionTransform = "WorldViewProjectionTransform";
inline constexpr const char* kViewInverseTransform = "ViewInverseTransform";

class IWorldNode : public virtual peru::IBase {
public:
    virtual peru::P<IWorldNodeContainer> getParent() const = 0;
    // Stores the parent without counting it and without joining its children.
    virtual void setParent(IWorldNodeContainer* parent) = 0;
    virtual float* getVector() = 0;
    virtual CMatrixStack* getLocalTransform() = 0;
    virtual CMatrixStack* getAnimatedTransform() = 0;
    virtual void resetTransform() = 0;
    virtual void applyTransform(IAnimationTransform* transform) = 0;
    virtual void noop() = 0;
    virtual peru::P<IRenderContext> getRenderContext() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isVisible() const = 0;
    virtual void draw() = 0;
};

class IWorldNodeEnum : public virtual peru::IBase {
public:
    virtual void reset() = 0;
    // Null after the last node.
    virtual peru::P<CWorldNode> next() = 0;
};

class IWorldNodeContainer : public virtual IWorldNode {
public:
    virtual peru::P<IWorldNodeEnum> getChildren() = 0;
    // What the drawing pass walks.
    virtual peru::P<IWorldNodeEnum> getDrawEnum() = 0;
    virtual void addNode(CWorldNode* node) = 0;
    // Removes the first occurrence; a node that is no child changes nothing.
    virtual void removeNode(CWorldNode* node) = 0;
    virtual void removeAll() = 0;
};

class CWorldNode : public virtual IWorldNode, public peru::CObject {
public:
    // Joins parent's children when a parent is given; the node's variables
    // build on the parent's.
    CWorldNode(IRenderDevice* device, IWorldNodeContainer* parent);
    ~CWorldNode() override;

    peru::P<IWorldNodeContainer> getParent() const override;
    void setParent(IWorldNodeContainer* parent) override;
    float* getVector() override { return m_afVector; }
    CMatrixStack* getLocalTransform() override { return &m_localTransform; }
    CMatrixStack* getAnimatedTransform() override { return &m_animatedTransform; }
    void resetTransform() override;
    void applyTransform(IAnimationTransform* transform) override;
    void noop() override {}
    peru::P<IRenderContext> getRenderContext() override;
    void setVisible(bool visible) override { m_bVisible = visible; }
    bool isVisible() const override { return m_bVisible; }
    void draw() override {}

    peru::P<IVariables> getNodeVariables();
    IRenderDevice* getDevice() const noexcept { return m_pDevice; }

protected:
    CMatrixStack m_localTransform;
    CMatrixStack m_animatedTransform;
    float m_afVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    IRenderDevice* m_pDevice;
    peru::P<IRenderContext> m_pRenderContext;
    bool m_bVisible = true;
    IWorldNodeContainer* m_pParent;
};

// Enumerates a span of a children vector. It keeps the owner alive and reads
// by position, bounded by the vector's current size, so a change of the
// children while it runs can skip nodes but never reach freed memory.
template <class TVector>
class TWorldNodeSTLContainerEnum : public virtual IWorldNodeEnum, public peru::CObject {
public:
    TWorldNodeSTLContainerEnum(peru::IBase* owner, const TVector* children, std::size_t begin, std::size_t end)
        : m_pOwner(owner), m_pChildren(children), m_nBegin(begin), m_nEnd(end), m_nCurrent(begin) {}

    void reset() override { m_bRestart = true; }
    peru::P<CWorldNode> next() override {
        if (m_bRestart) {
            m_nCurrent = m_nBegin;
            m_bRestart = false;
        }
        if (m_nCurrent >= m_nEnd || m_nCurrent >= m_pChildren->size()) return nullptr;
        return (*m_pChildren)[m_nCurrent++];
    }

private:
    peru::P<peru::IBase> m_pOwner;
    const TVector* m_pChildren;
    std::size_t m_nBegin;
    std::size_t m_nEnd;
    std::size_t m_nCurrent;
    bool m_bRestart = true;
};

class CWorldNodeContainer : public CWorldNode, public virtual IWorldNodeContainer {
public:
    using Children = std::vector<peru::P<CWorldNode>>;

    CWorldNodeContainer(IRenderDevice* device, IWorldNodeContainer* parent);
    ~CWorldNodeContainer() override;

    peru::P<IWorldNodeEnum> getChildren() override;
    peru::P<IWorldNodeEnum> getDrawEnum() override;
    void addNode(CWorldNode* node) override;
    void removeNode(CWorldNode* node) override;
    void removeAll() override;

    std::size_t getChildCount() const noexcept { return m_children.size(); }

protected:
    Children m_children;
};

// The root of a scene; its variables hold the scene matrices.
class CWorldTree : public CWorldNodeContainer {
public:
    explicit CWorldTree(IRenderDevice* device);
};

}  // namespace m3d
