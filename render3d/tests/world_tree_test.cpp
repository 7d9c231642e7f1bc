/*
 * Exercises the tree of nodes and containers and the pass that draws it. A node built with a
 * parent joins that parent's children, is kept alive by it and sees the tree's variables through
 * the chain of parents. The draw pass reads the view and projection from the tree's variables,
 * multiplies the transforms on the way down, stores the combined matrices back in those variables
 * and draws the visible leaves. A fake device records the context and world matrix of each draw,
 * and the tests compare these records.
 */
#include <gtest/gtest.h>

#include <vector>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "TestNodes.h"
#include "base/object/Error.h"
#include "render3d/Animation.h"
#include "render3d/Matrix.h"
#include "render3d/WorldDrawPass.h"
#include "render3d/WorldNode.h"

namespace {

using namespace m3d;
using m3d::test::CFakeRenderDevice;
using m3d::test::CTestLeaf;
using m3d::test::make;
using peru::P;

// Reads on from the enumerator's current position and leaves it at its end, so a second drain
// needs a reset first. The raw pointers returned own nothing: the container has to keep the nodes
// alive while they are used.
std::vector<CWorldNode*> drain(IWorldNodeEnum& e) {
    std::vector<CWorldNode*> nodes;
    while (P<CWorldNode> node = e.next()) nodes.push_back(node.get());
    return nodes;
}

class WorldTree : public testing::Test {
protected:
    // The device is declared before the tree because members are initialised in order and the
    // tree's initialiser uses it.
    P<CFakeRenderDevice> m_device = make<CFakeRenderDevice>();
    P<CWorldTree> m_tree = make<CWorldTree>(m_device.get());
};

TEST_F(WorldTree, NodeBuiltWithAParentIsItsLastChild) {
    P<CWorldNode> first = make<CWorldNode>(m_device.get(), m_tree.get());
    P<CWorldNodeContainer> second = make<CWorldNodeContainer>(m_device.get(), m_tree.get());
    EXPECT_EQ(drain(*m_tree->getChildren()), (std::vector<CWorldNode*>{first.get(), second.get()}));
    EXPECT_EQ(second->getParent().get(), static_cast<IWorldNodeContainer*>(m_tree.get()));
    EXPECT_FALSE(m_tree->getParent());
    EXPECT_EQ(first->getRefCount(), 2);  // the caller's and the parent's
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getLocalTransform()->getMatrix(), ttm::TMatrix44f::identity());
    EXPECT_EQ(first->getAnimatedTransform()->getMatrix(), ttm::TMatrix44f::identity());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(first->getVector()[i], 0.0f);
}

TEST_F(WorldTree, NodeNeedsADevice) {
    EXPECT_THROW(make<CWorldNode>(nullptr, m_tree.get()), peru::CInvalidArgError);
    // The refused node must not have been left behind in its parent, so the device has to be
    // checked before the node is added.
    EXPECT_EQ(m_tree->getChildCount(), 0u);
}

TEST_F(WorldTree, RemoveNode) {
    P<CWorldNode> a = make<CWorldNode>(m_device.get(), m_tree.get());
    P<CWorldNode> b = make<CWorldNode>(m_device.get(), m_tree.get());
    // The node is already a child since its construction. Adding it again does not move it but
    // gives a second entry, so the list is a, b, a.
    m_tree->addNode(a.get());
    P<CWorldNode> stranger = make<CWorldNode>(m_device.get(), nullptr);

    // Removing a node that is not a child, or null, changes nothing.
    m_tree->removeNode(stranger.get());
    m_tree->removeNode(nullptr);
    EXPECT_EQ(drain(*m_tree->getChildren()), (std::vector<CWorldNode*>{a.get(), b.get(), a.get()}));
    EXPECT_EQ(stranger->getRefCount(), 1);

    // Takes out the first matching entry only, so b, a remains. The count of 2 is the test's
    // reference and that of the entry still in the list, and the node keeps its parent.
    m_tree->removeNode(a.get());
    EXPECT_EQ(drain(*m_tree->getChildren()), (std::vector<CWorldNode*>{b.get(), a.get()}));
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(a->getParent().get(), static_cast<IWorldNodeContainer*>(m_tree.get()));

    m_tree->removeAll();
    EXPECT_EQ(m_tree->getChildCount(), 0u);
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 1);
}

TEST_F(WorldTree, DrawEnumYieldsTheChildrenInOrderAndRestarts) {
    std::vector<CWorldNode*> expected;
    // The temporary pointer from make is gone at the end of the statement; the raw pointer stays
    // valid because the tree holds a reference.
    for (int i = 0; i < 3; ++i) expected.push_back(make<CWorldNode>(m_device.get(), m_tree.get()).get());
    P<IWorldNodeEnum> draw = m_tree->getDrawEnum();
    EXPECT_EQ(drain(*draw), expected);
    // An exhausted enumerator keeps returning null and starts over only after reset.
    EXPECT_FALSE(draw->next());
    EXPECT_FALSE(draw->next());
    draw->reset();
    EXPECT_EQ(draw->next().get(), expected[0]);
    draw->reset();
    EXPECT_EQ(drain(*draw), drain(*m_tree->getChildren()));
}

TEST_F(WorldTree, EnumeratorKeepsItsContainerAlive) {
    P<CWorldNodeContainer> group = make<CWorldNodeContainer>(m_device.get(), nullptr);
    CWorldNode* child = make<CWorldNode>(m_device.get(), group.get()).get();
    P<IWorldNodeEnum> children = group->getChildren();
    // Drops the test's only reference to the group, which in turn is the only owner of the child.
    // The next call can still return the child because the enumerator holds on to the group.
    group = nullptr;
    EXPECT_EQ(children->next().get(), child);
    EXPECT_FALSE(children->next());
}

TEST_F(WorldTree, FreshTreeHoldsIdentityMatrices) {
    P<IVariables> variables = m_tree->getNodeVariables();
    for (const char* name : {kProjectionTransform, kViewTransform, kWorldTransform}) {
        // Asked before getMatrix, because that lookup would create a missing variable and hide its
        // absence.
        ASSERT_TRUE(variables->hasVariable(name)) << name;
        EXPECT_EQ(*variables->getMatrix(name)->getValue(), ttm::TMatrix44f::identity()) << name;
    }
}

TEST_F(WorldTree, TreeVariablesAreVisibleFromAGrandchild) {
    P<CWorldNodeContainer> child = make<CWorldNodeContainer>(m_device.get(), m_tree.get());
    P<CWorldNode> grandchild = make<CWorldNode>(m_device.get(), child.get());
    const ttm::TMatrix44f moved = ttm::makeTranslation(4, 5, 6);
    m_tree->getNodeVariables()->getMatrix(kWorldTransform)->setValue(moved);
    P<IVariable> found = grandchild->getNodeVariables()->getVariable(kWorldTransform);
    ASSERT_TRUE(found);
    EXPECT_EQ(*grandchild->getNodeVariables()->getMatrix(kWorldTransform)->getValue(), moved);
    // The value is reached through the parents; the lookup leaves no variable of its own in the
    // grandchild's set.
    EXPECT_EQ(CVariables::find(grandchild->getNodeVariables().get())->findOwnVariable(kWorldTransform), nullptr);
}

TEST_F(WorldTree, ApplyAndResetTransform) {
    P<CWorldNode> node = make<CWorldNode>(m_device.get(), m_tree.get());
    // Always yields the same shift by 1 along x, so the animated matrix shows how often it was
    // applied.
    class CFixed : public IAnimationTransform, public peru::CObject {
    public:
        void reset() override {}
        int32_t getNextFrame() override { return 0; }
        bool step() override { return true; }
        const ttm::TMatrix44f* getTransform() override { return &m_matrix; }
        ttm::TMatrix44f m_matrix = ttm::makeTranslation(1, 0, 0);
    };
    P<CFixed> shift = make<CFixed>();
    node->applyTransform(shift.get());
    // The second call multiplies onto the first instead of replacing it, so the shift adds up to
    // 2.
    node->applyTransform(shift.get());
    EXPECT_EQ(node->getAnimatedTransform()->getMatrix(), ttm::makeTranslation(2, 0, 0));
    node->resetTransform();
    EXPECT_EQ(node->getAnimatedTransform()->getMatrix(), ttm::TMatrix44f::identity());
    EXPECT_EQ(node->getAnimatedTransform()->getSavedCount(), 0u);
}

// Sets the pass's input through the tree's variables and reads its results back from the same
// place. The pass object is a member so that a test can draw with it several times.
class DrawPass : public WorldTree {
protected:
    void setView(const ttm::TMatrix44f& view) {
        m_tree->getNodeVariables()->getMatrix(kViewTransform)->setValue(view);
    }
    ttm::TMatrix44f treeMatrix(const char* name) { return *m_tree->getNodeVariables()->getMatrix(name)->getValue(); }
    CWorldDrawPass m_pass;
};

TEST_F(DrawPass, ComposesTransformsFromTheRootDown) {
    P<CWorldNodeContainer> group = make<CWorldNodeContainer>(m_device.get(), m_tree.get());
    // The group has both a local and an animated transform, so the expected matrix depends on
    // their order.
    group->getLocalTransform()->multiply(ttm::makeScale(2, 2, 2));
    group->getAnimatedTransform()->multiply(ttm::makeTranslation(0, 1, 0));
    P<CTestLeaf> leaf = make<CTestLeaf>(m_device.get(), group.get());
    leaf->getLocalTransform()->multiply(ttm::makeTranslation(1, 0, 0));
    P<CTestLeaf> hidden = make<CTestLeaf>(m_device.get(), group.get());
    hidden->setVisible(false);
    P<CTestLeaf> top = make<CTestLeaf>(m_device.get(), m_tree.get());
    // The tree's own transforms are not applied.
    m_tree->getLocalTransform()->multiply(ttm::makeScale(9, 9, 9));

    const ttm::TMatrix44f projection = ttm::makeScale(1, 2, 0.5f);
    const ttm::TMatrix44f view = ttm::makeTranslation(0, 0, -3);
    m_tree->getNodeVariables()->getMatrix(kProjectionTransform)->setValue(projection);
    setView(view);
    P<COutputParams> params = make<COutputParams>();
    params->setAlphaBlend(true);
    m_pass.draw(*m_tree, params.get());

    ASSERT_EQ(m_device->m_draws.size(), 2u);
    // Each node contributes local times animated, with parents on the left. The leaf's origin goes
    // to (1, 0, 0), then (1, 1, 0), then (2, 2, 0); with the group's two matrices swapped it would
    // end at (2, 1, 0).
    const ttm::TMatrix44f leafWorld = ttm::makeScale(2, 2, 2) * ttm::makeTranslation(0, 1, 0) *
                                      ttm::makeTranslation(1, 0, 0);
    EXPECT_EQ(m_device->m_draws[0].pContext, leaf->getRenderContext().get());
    EXPECT_EQ(m_device->m_draws[0].world, leafWorld);
    EXPECT_EQ(m_device->m_draws[1].pContext, top->getRenderContext().get());
    EXPECT_EQ(m_device->m_draws[1].world, ttm::TMatrix44f::identity());
    // The last leaf's matrices stay behind, so does the output state it got.
    EXPECT_EQ(treeMatrix(kViewProjectionTransform), projection * view);
    // The last leaf drawn hangs directly under the tree and has an identity world matrix, so
    // world-view is just the view. Had the group's leaf come last, its transform would be
    // included.
    EXPECT_EQ(treeMatrix(kWorldViewTransform), view);
    EXPECT_EQ(treeMatrix(kWorldViewProjectionTransform), projection * view);
    EXPECT_TRUE(leaf->getRenderContext()->getOutputParams()->getAlphaBlend());
    // Hiding a leaf keeps it from being drawn, but it still receives the output state.
    EXPECT_TRUE(hidden->getRenderContext()->getOutputParams()->getAlphaBlend());
}

TEST_F(DrawPass, CameraLookingAlongXKeepsItsFrame) {
    make<CTestLeaf>(m_device.get(), m_tree.get());
    // With 1 the camera stands at x = -5 and looks along +x, with -1 at x = 5 looking along -x. In
    // both cases the camera's side axis is parallel to z, which puts a zero first on the diagonal
    // of the view matrix; an inversion that divides by the diagonal without exchanging rows would
    // fail on it.
    for (float direction : {1.0f, -1.0f}) {
        // Forgets the previous direction's draw, so that the count below stands for this pass
        // alone.
        m_device->m_draws.clear();
        const ttm::TMatrix44f view = ttm::makeLookAtMatrix(ttm::makeVector(-5 * direction, 0, 0, 1),
                                                           ttm::makeVector(0, 0, 0, 1), ttm::makeVector(0, 1, 0));
        setView(view);
        ASSERT_NO_THROW(m_pass.draw(*m_tree, nullptr));
        EXPECT_EQ(m_device->m_draws.size(), 1u);
        // glm serves as an independent reference. It reads and writes the 16 floats in one order,
        // so comparing them index by index is valid for either storage layout.
        const glm::mat4 expected = glm::inverse(glm::make_mat4(view.data()));
        const ttm::TMatrix44f inverse = treeMatrix(kViewInverseTransform);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(inverse[i], glm::value_ptr(expected)[i], 1e-5f) << i;
    }
}

TEST_F(DrawPass, SingularViewThrowsAndDrawsNothing) {
    make<CTestLeaf>(m_device.get(), m_tree.get());
    // A z scale of 0 makes the determinant 0, so the view has no inverse. The exception has to
    // come before the first leaf is drawn, which the empty list of draws confirms.
    setView(ttm::makeScale(1, 1, 0));
    EXPECT_THROW(m_pass.draw(*m_tree, nullptr), ttm::CNotInvertable);
    EXPECT_TRUE(m_device->m_draws.empty());
    // The pass is usable again.
    setView(ttm::TMatrix44f::identity());
    m_pass.draw(*m_tree, nullptr);
    EXPECT_EQ(m_device->m_draws.size(), 1u);
}

}  // namespace
