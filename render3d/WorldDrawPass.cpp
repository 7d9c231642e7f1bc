/*
 * Draws a world tree with an explicit path of containers and their enumerators instead of
 * recursion. The matrix stack moves in step with that path: two matrices per open container, local
 * then animated. Each leaf adds its own on top, writes the products to the shared shader
 * variables, draws, and takes its matrices off again.
 */
#include "render3d/WorldDrawPass.h"

#include "base/object/Cast.h"

namespace m3d {

void CWorldDrawPass::draw(CWorldTree& tree, const IOutputParams* outputParams) {
    peru::P<IVariables> variables = tree.getNodeVariables();
    const ttm::TMatrix44f projection = *variables->getMatrix(kProjectionTransform)->getValue();
    m_view = *variables->getMatrix(kViewTransform)->getValue();
    ttm::TMatrix44f viewInverse;
    // A singular view raises here, before a leaf is drawn or the stack is touched.
    ttm::invert(m_view, viewInverse);
    variables->getMatrix(kViewInverseTransform)->setValue(viewInverse);
    m_viewProjection = projection * m_view;
    variables->getMatrix(kViewProjectionTransform)->setValue(m_viewProjection);
    m_pWorld = variables->getMatrix(kWorldTransform);
    m_pWorldView = variables->getMatrix(kWorldViewTransform);
    m_pWorldViewProjection = variables->getMatrix(kWorldViewProjectionTransform);

    // Runs on exceptions too, so a leaf that throws leaves no nodes or matrices behind in the
    // members.
    struct SCleanup {
        CWorldDrawPass& pass;
        ~SCleanup() {
            pass.m_path.clear();
            pass.m_stack.reset();
        }
    } cleanup{*this};

    m_stack.reset();
    const ttm::TMatrix44f identity = ttm::TMatrix44f::identity();
    // Two identities stand for the tree itself, so that the two pops at the end of an enumerator
    // fit the root as well.
    m_stack.multiply(identity);
    m_stack.multiply(identity);
    m_path.clear();
    m_path.emplace_back(static_cast<IWorldNodeContainer*>(&tree), tree.getDrawEnum());

    while (!m_path.empty()) {
        peru::P<CWorldNode> child = m_path.back().second->next();
        if (!child) {
            m_stack.pop();
            m_stack.pop();
            m_path.pop_back();
            continue;
        }
        // A container is opened, not drawn; its children come before its next sibling.
        if (IWorldNodeContainer* container = peru::tryCast<IWorldNodeContainer>(child.get())) {
            m_stack.multiply(*container->getLocalTransform());
            m_stack.multiply(*container->getAnimatedTransform());
            peru::P<IWorldNodeEnum> children = container->getDrawEnum();
            m_path.emplace_back(container, std::move(children));
        } else {
            drawLeaf(*child, outputParams);
        }
    }
}

void CWorldDrawPass::drawLeaf(CWorldNode& leaf, const IOutputParams* outputParams) {
    int pushed = 2;
    m_stack.multiply(*leaf.getLocalTransform());
    m_stack.multiply(*leaf.getAnimatedTransform());
    float sx = 1.0f;
    float sy = 1.0f;
    if (getLeafScale(leaf, sx, sy)) {
        // Multiplied last, the scale acts on the leaf's own coordinates first, and its zero
        // flattens z. It needs a third pop.
        m_stack.multiply(ttm::makeScale(sx, sy, 0.0f));
        ++pushed;
    }
    // This refers to the stack's own matrix, so the stack must not change until the three products
    // are set.
    const ttm::TMatrix44f& world = m_stack.getMatrix();
    m_pWorld->setValue(world);
    m_pWorldView->setValue(m_view * world);
    m_pWorldViewProjection->setValue(m_viewProjection * world);
    if (outputParams) leaf.getRenderContext()->setOutputParams(outputParams);
    leaf.draw();
    while (pushed-- > 0) m_stack.pop();
}

}  // namespace m3d
