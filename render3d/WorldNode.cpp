/*
 * Builds and edits the scene tree. A node created under a parent first derives its render context
 * from the parent's variables and then enters the parent's child vector, which counts it, while
 * the link back up is a plain pointer. Containers hand out enumerators that read that same vector
 * in place. The root has no parent and seeds the base matrix variables.
 */
#include "render3d/WorldNode.h"

#include "base/object/Error.h"
#include "render3d/Animation.h"
#include "render3d/RenderDevice.h"

namespace m3d {

namespace {
peru::P<IVariables> variablesOf(IWorldNode* node) {
    if (!node) return nullptr;
    peru::P<IRenderContext> context = node->getRenderContext();
    return context ? context->getVariables() : nullptr;
}
}  // namespace

CWorldNode::CWorldNode(IRenderDevice* device, IWorldNodeContainer* parent) : m_pDevice(device), m_pParent(parent) {
    if (!device) throw peru::CInvalidArgError(peru::String("device"), peru::String("CWorldNode"), nullptr);
    peru::P<IVariables> parentVariables = variablesOf(parent);
    m_pRenderContext = device->createRenderContext(parentVariables.get());
    // Joining comes last, so a throw from the device check or from context creation leaves the
    // parent's children unchanged.
    if (parent) parent->addNode(this);
}

CWorldNode::~CWorldNode() = default;

peru::P<IWorldNodeContainer> CWorldNode::getParent() const { return m_pParent; }

void CWorldNode::setParent(IWorldNodeContainer* parent) { m_pParent = parent; }

void CWorldNode::resetTransform() { m_animatedTransform.reset(); }

void CWorldNode::applyTransform(IAnimationTransform* transform) {
    if (const ttm::TMatrix44f* matrix = transform ? transform->getTransform() : nullptr)
        m_animatedTransform.multiply(*matrix);
}

peru::P<IRenderContext> CWorldNode::getRenderContext() { return m_pRenderContext; }

peru::P<IVariables> CWorldNode::getNodeVariables() { return variablesOf(this); }

CWorldNodeContainer::CWorldNodeContainer(IRenderDevice* device, IWorldNodeContainer* parent)
    : CWorldNode(device, parent) {}

CWorldNodeContainer::~CWorldNodeContainer() = default;

peru::P<IWorldNodeEnum> CWorldNodeContainer::getChildren() {
    // The end is fixed at the present count: with 3 children the walk stops after position 2, even
    // if a fourth is appended meanwhile.
    return peru::makeObject<TWorldNodeSTLContainerEnum<Children>>(static_cast<CWorldNode*>(this), &m_children,
                                                                  std::size_t(0), m_children.size());
}

peru::P<IWorldNodeEnum> CWorldNodeContainer::getDrawEnum() { return getChildren(); }

void CWorldNodeContainer::addNode(CWorldNode* node) {
    if (node) m_children.emplace_back(node);
}

void CWorldNodeContainer::removeNode(CWorldNode* node) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == node) {
            // Keep the node alive until it has left the vector.
            peru::P<CWorldNode> removed = std::move(*it);
            m_children.erase(it);
            return;
        }
    }
}

void CWorldNodeContainer::removeAll() {
    // The member is already empty when the nodes are released, so a destructor that looks back
    // into this container finds no children.
    Children released;
    released.swap(m_children);
}

CWorldTree::CWorldTree(IRenderDevice* device) : CWorldNodeContainer(device, nullptr) {
    peru::P<IVariables> variables = getNodeVariables();
    // Only these three matrices start as identity; the combined ones are not written here.
    for (const char* name : {kProjectionTransform, kViewTransform, kWorldTransform})
        variables->getMatrix(name)->setValue(ttm::TMatrix44f::identity());
}

}  // namespace m3d
