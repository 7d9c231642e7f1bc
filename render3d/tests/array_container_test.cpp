/*
 * Checks CArrayWorldNodeContainer, which draws its children several times over, by what a child
 * sees on each repetition. The fixture hangs one CRecordingLeaf under an array in a world tree. A
 * CWorldDrawPass walks the tree, and each draw of the leaf adds an entry to m_seen, so entry k of
 * the first pass belongs to repetition k. Count, seed and number of random values are set before
 * the pass, and the entries are then compared with values worked out by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestNodes.h"
#include "base/object/Cast.h"
#include "render3d/ArrayWorldNodeContainer.h"
#include "render3d/WorldDrawPass.h"

namespace {

using namespace m3d;
using m3d::test::CFakeRenderDevice;
using m3d::test::CTestLeaf;
using m3d::test::make;
using peru::P;

// Records, at each draw, the leaf's x offset and the array variables it sees.
class CRecordingLeaf : public CTestLeaf {
public:
    using CTestLeaf::CTestLeaf;
    // The values are copied during the draw because the array changes the same variables between
    // repetitions; afterwards only the last ones would be left. Each random number is first looked
    // up in the leaf's own set, so a missing one is skipped and the length of the list tells how
    // many the array gave, up to four.
    void draw() override {
        CTestLeaf::draw();
        P<IVariables> variables = getNodeVariables();
        SSeen seen;
        seen.x = (*variables->getMatrix(kWorldTransform)->getValue())(0, 3);
        seen.index = *variables->getFloat("array_index")->getValue();
        for (int i = 0; i < 4; ++i) {
            const std::string name = "array_rand_" + std::to_string(i);
            if (CVariables::find(variables.get())->findOwnVariable(name.c_str()))
                seen.random.push_back(*variables->getFloat(name.c_str())->getValue());
        }
        m_seen.push_back(seen);
    }
    struct SSeen {
        float x;
        float index;
        std::vector<float> random;
    };
    std::vector<SSeen> m_seen;
};

class ArrayContainer : public testing::Test {
protected:
    // The array and the leaf are made in this order because each needs its parent first. The tree
    // in turn needs the device, so m_device must stay declared before m_tree.
    ArrayContainer() {
        m_array = make<CArrayWorldNodeContainer>(m_device.get(), m_tree.get());
        m_leaf = make<CRecordingLeaf>(m_device.get(), m_array.get());
    }
    float ownFloat(CWorldNode& node, const char* name) {
        IVariable* own = CVariables::find(node.getNodeVariables().get())->findOwnVariable(name);
        EXPECT_NE(own, nullptr) << name;
        auto* typed = peru::tryCast<IFloatVariable>(own);
        return typed ? *typed->getValue() : -1.0f;
    }

    P<CFakeRenderDevice> m_device = make<CFakeRenderDevice>();
    P<CWorldTree> m_tree = make<CWorldTree>(m_device.get());
    P<CArrayWorldNodeContainer> m_array;
    P<CRecordingLeaf> m_leaf;
    CWorldDrawPass m_pass;
};

TEST_F(ArrayContainer, ChildrenLandInTheInnerContainer) {
    EXPECT_EQ(m_array->getCount(), 1);
    EXPECT_EQ(m_array->getRandomNumberCount(), 1);
    EXPECT_EQ(m_leaf->getParent().get(), static_cast<IWorldNodeContainer*>(m_array.get()));
    P<IWorldNodeEnum> children = m_array->getChildren();
    EXPECT_EQ(children->next().get(), m_leaf.get());
    EXPECT_FALSE(children->next());
    m_array->removeNode(m_leaf.get());
    EXPECT_FALSE(m_array->getChildren()->next());
}

TEST_F(ArrayContainer, SeededRandomNumbers) {
    m_array->setRandomSeed(1);
    m_array->setCount(2);
    m_array->setRandomNumberCount(1);
    m_pass.draw(*m_tree, nullptr);
    ASSERT_EQ(m_leaf->m_seen.size(), 2u);
    EXPECT_EQ(m_leaf->m_seen[0].index, 0.0f);
    EXPECT_EQ(m_leaf->m_seen[1].index, 1.0f);
    ASSERT_EQ(m_leaf->m_seen[0].random.size(), 1u);
    // Each number is the draw modulo 10000, divided by 10000: 41 gives 0.0041 and 18467 gives 8467
    // / 10000 = 0.8467.
    EXPECT_FLOAT_EQ(m_leaf->m_seen[0].random[0], 0.0041f);
    EXPECT_FLOAT_EQ(m_leaf->m_seen[1].random[0], 0.8467f);
    EXPECT_EQ(ownFloat(*m_leaf, "array_size"), 2.0f);
}

TEST_F(ArrayContainer, RandomTableIsFilledRowByRow) {
    m_array->setRandomSeed(1);
    m_array->setCount(2);
    m_array->setRandomNumberCount(2);
    m_pass.draw(*m_tree, nullptr);
    ASSERT_EQ(m_leaf->m_seen.size(), 2u);
    // Draws 41, 18467 for number 0, then 6334, 26500 for number 1.
    EXPECT_EQ(m_leaf->m_seen[0].random, (std::vector<float>{0.0041f, 0.6334f}));
    // A number is drawn for every repetition before the next number starts, so repetition 0 gets
    // the first and third draws and repetition 1 the second and fourth. 26500 leaves 6500, hence
    // 0.65.
    EXPECT_EQ(m_leaf->m_seen[1].random, (std::vector<float>{0.8467f, 0.65f}));
}

TEST_F(ArrayContainer, StepTransformMovesEachRepetition) {
    m_array->setCount(3);
    m_array->getStepTransform()->multiply(ttm::makeTranslation(2, 0, 0));
    m_array->getLocalTransform()->multiply(ttm::makeTranslation(0, 0, 5));
    m_pass.draw(*m_tree, nullptr);
    ASSERT_EQ(m_device->m_draws.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m_leaf->m_seen[k].x, 2.0f * k);
        EXPECT_EQ(m_device->m_draws[k].world, ttm::makeTranslation(2.0f * k, 0, 5));
    }
}

TEST_F(ArrayContainer, CountBelowOneDrawsNothing) {
    for (int32_t count : {0, -1, -1000000}) {
        m_array->setCount(count);
        m_array->setRandomNumberCount(3);
        m_pass.draw(*m_tree, nullptr);
        EXPECT_TRUE(m_device->m_draws.empty()) << count;
        // The size the child sees is held at 0 for negative counts too, and it is set even though
        // no repetition is drawn.
        EXPECT_EQ(ownFloat(*m_leaf, "array_size"), 0.0f);
    }
}

TEST_F(ArrayContainer, NoRandomNumbersNoRandomVariables) {
    m_array->setCount(2);
    m_array->setRandomNumberCount(0);
    m_pass.draw(*m_tree, nullptr);
    ASSERT_EQ(m_leaf->m_seen.size(), 2u);
    EXPECT_TRUE(m_leaf->m_seen[0].random.empty());
    EXPECT_FALSE(m_leaf->getNodeVariables()->hasVariable("array_rand_0"));
}

TEST_F(ArrayContainer, FramesReuseTheChildVariables) {
    m_array->setCount(4);
    m_array->setRandomNumberCount(2);
    m_pass.draw(*m_tree, nullptr);
    CVariables* own = CVariables::find(m_leaf->getNodeVariables().get());
    const std::size_t owned = own->getOwnedCount();
    EXPECT_EQ(owned, 4u);  // size, index and two random numbers
    for (int frame = 0; frame < 5; ++frame) m_pass.draw(*m_tree, nullptr);
    EXPECT_EQ(own->getOwnedCount(), owned);
    EXPECT_EQ(m_leaf->m_seen.size(), 24u);
    // Six passes of four repetitions make 24 entries, and entry i must equal entry i % 4, so entry
    // 23 equals entry 3. Each pass repeats the same random numbers and writes over the variables
    // instead of adding new ones.
    for (std::size_t i = 0; i < m_leaf->m_seen.size(); ++i)
        EXPECT_EQ(m_leaf->m_seen[i].random, m_leaf->m_seen[i % 4].random);
}

TEST_F(ArrayContainer, ChildVariablesHideTheParents) {
    // An outer "array_index" on the array node itself stays untouched.
    m_array->getNodeVariables()->createFloat("array_index")->setValue(42.0f);
    m_array->setCount(2);
    m_pass.draw(*m_tree, nullptr);
    EXPECT_EQ(m_leaf->m_seen[1].index, 1.0f);
    EXPECT_EQ(*m_array->getNodeVariables()->getFloat("array_index")->getValue(), 42.0f);
}

TEST_F(ArrayContainer, EnumeratorResetAndSnapshot) {
    m_array->setRandomSeed(99);
    m_array->setCount(3);
    m_array->getStepTransform()->multiply(ttm::makeTranslation(1, 0, 0));
    P<IWorldNodeEnum> first = m_array->getDrawEnum();
    make<CRecordingLeaf>(m_device.get(), m_array.get());  // not drawn by `first`
    std::vector<float> xs;
    while (P<CWorldNode> repetition = first->next()) {
        xs.push_back(repetition->getLocalTransform()->getMatrix()(0, 3));
        // A repetition is itself a container. Its enumerator gives the array's children as they
        // were when `first` was made, so the leaf added since then is absent.
        P<IWorldNodeEnum> children = peru::tryCast<IWorldNodeContainer>(repetition.get())->getDrawEnum();
        EXPECT_EQ(children->next().get(), m_leaf.get());
        EXPECT_FALSE(children->next());
    }
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 2}));
    first->reset();
    P<CWorldNode> again = first->next();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getLocalTransform()->getMatrix(), ttm::TMatrix44f::identity());
    EXPECT_EQ(again->getParent().get(), static_cast<IWorldNodeContainer*>(m_array.get()));

    // Two enumerators with one seed hand out the same numbers.
    const float value = ownFloat(*m_leaf, "array_rand_0");
    // `first` was rewound and advanced once, and `second` is advanced once, so both stand on
    // repetition 0 when the number is read.
    P<IWorldNodeEnum> second = m_array->getDrawEnum();
    second->next();
    EXPECT_EQ(ownFloat(*m_leaf, "array_rand_0"), value);
}

TEST_F(ArrayContainer, FailedConstructionLeavesTheParentAsItWas) {
    const std::size_t children = m_tree->getChildCount();
    // The array's own context is made, its inner container's fails.
    m_device->m_nFailContextAt = m_device->m_nContextsCreated + 1;
    // A throw in the middle of construction must leave no half-built array among the tree's
    // children.
    EXPECT_THROW(make<CArrayWorldNodeContainer>(m_device.get(), m_tree.get()), std::bad_alloc);
    EXPECT_EQ(m_tree->getChildCount(), children);
}

// These are the values that rand() of the Microsoft C runtime gives after srand(1). The
// hand-worked numbers in the seeded tests rest on them.
TEST(ArrayRandom, KnownSequence) {
    CArrayRandom random(1);
    const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
    for (int32_t value : expected) EXPECT_EQ(random.next(), value);
}

}  // namespace
