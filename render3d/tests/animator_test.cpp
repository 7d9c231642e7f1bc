/*
 * Checks frame-based translation of a scene node at three levels: one CLinearTranslationAnimation
 * alone, several combined in a CWorldNodeAnimation, and a CAnimator that decides on which frames
 * they step. The fixture's run() notes one string per frame, so after a fresh start the index in
 * an expected list is the frame number. Counting starts at -1, so the first successful
 * advanceFrame() reaches frame 0. CCountingAnimation stands in where the calls of the animator
 * themselves are counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestNodes.h"
#include "render3d/Animator.h"

namespace {

using namespace m3d;
using m3d::test::CFakeRenderDevice;
using m3d::test::make;
using peru::P;

// The offset starts at zero and grows by dx with each step: translation(1, 5, 3) gives x 0, 1, 2
// at frames 5, 6, 7.
P<CLinearTranslationAnimation> translation(float dx, int32_t first, int32_t count) {
    return make<CLinearTranslationAnimation>(ttm::makeVector(0, 0, 0, 0), ttm::makeVector(dx, 0, 0, 0), first, count);
}

// Drives an animator the way a scene does: reset the node's animated
// transform, advance, and note where the node stands ("-" when unmoved).
class Animator : public testing::Test {
protected:
    std::vector<std::string> run(int frames) {
        std::vector<std::string> seen;
        for (int f = 0; f < frames; ++f) {
            // The reset has to come before each advance. A matrix saved on the last frame would
            // otherwise still be counted, and a frame that left the node alone could not be told
            // from one that moved it.
            m_node->resetTransform();
            m_animator->advanceFrame();
            const CMatrixStack& moved = *m_node->getAnimatedTransform();
            seen.push_back(moved.getSavedCount() == 0 ? "-" : std::to_string(static_cast<int>(moved(0, 3))));
        }
        return seen;
    }

    P<CFakeRenderDevice> m_device = make<CFakeRenderDevice>();
    P<CWorldNode> m_node = make<CWorldNode>(m_device.get(), nullptr);
    P<CAnimator> m_animator = make<CAnimator>();
};

TEST(LinearTranslation, StepsThenEndsAndStaysEnded) {
    P<CLinearTranslationAnimation> t = translation(1, 5, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t->getNextFrame(), 5 + i);
        ASSERT_TRUE(t->step());
        EXPECT_EQ(*t->getTransform(), ttm::makeTranslation(static_cast<float>(i), 0, 0));
    }
    // The last good step was for frame 7, yet 8 is named next: the end is only found by the step
    // that fails there. After that, -1 means nothing is left, and the transform keeps its last
    // offset, 2.
    EXPECT_EQ(t->getNextFrame(), 8);
    EXPECT_FALSE(t->step());
    EXPECT_EQ(t->getNextFrame(), -1);
    EXPECT_FALSE(t->step());
    EXPECT_EQ(*t->getTransform(), ttm::makeTranslation(2, 0, 0));
    t->reset();
    EXPECT_EQ(t->getNextFrame(), 5);
    EXPECT_TRUE(t->step());
}

TEST(LinearTranslation, NoStepsAtAll) {
    for (int32_t count : {0, -3}) {
        P<CLinearTranslationAnimation> t = translation(1, 2, count);
        EXPECT_FALSE(t->step()) << count;
        EXPECT_EQ(t->getNextFrame(), -1);
    }
}

TEST_F(Animator, TranslationMovesTheNodeAtItsFrames) {
    P<CWorldNodeAnimation> animation = make<CWorldNodeAnimation>(m_node.get());
    animation->addTransform(translation(1, 5, 3).get());
    EXPECT_EQ(animation->getNextFrame(), 5);
    m_animator->addAnimation(animation.get());
    EXPECT_EQ(run(10), (std::vector<std::string>{"-", "-", "-", "-", "-", "0", "1", "2", "-", "-"}));
    EXPECT_EQ(m_animator->getFrame(), 8);  // the frame that ended it
    EXPECT_FALSE(m_animator->advanceFrame());  // nothing left scheduled
}

TEST_F(Animator, ResetReproducesTheSequence) {
    P<CWorldNodeAnimation> animation = make<CWorldNodeAnimation>(m_node.get());
    // Frame 1 shows the first one's 0, frame 2 the sum 1 + 0, and frame 3 shows 10 and not 11,
    // since the first has ended and no longer adds its offset.
    animation->addTransform(translation(1, 1, 2).get());
    animation->addTransform(translation(10, 2, 2).get());
    m_animator->addAnimation(animation.get());
    const std::vector<std::string> first = run(6);
    EXPECT_EQ(first, (std::vector<std::string>{"-", "0", "1", "10", "-", "-"}));
    m_animator->reset();
    EXPECT_EQ(m_animator->getFrame(), -1);
    EXPECT_EQ(run(6), first);
}

TEST_F(Animator, EmptyAnimatorHasNoFrames) {
    EXPECT_FALSE(m_animator->advanceFrame());
    EXPECT_EQ(m_animator->getFrame(), -1);
}

TEST_F(Animator, CountZeroNeverMovesTheNode) {
    P<CWorldNodeAnimation> animation = make<CWorldNodeAnimation>(m_node.get());
    animation->addTransform(translation(1, 0, 0).get());
    m_animator->addAnimation(animation.get());
    EXPECT_EQ(run(3), (std::vector<std::string>{"-", "-", "-"}));
}

TEST_F(Animator, NodeAnimationFollowsTheEarliestTransform) {
    P<CWorldNodeAnimation> animation = make<CWorldNodeAnimation>(m_node.get());
    EXPECT_EQ(animation->getNextFrame(), CWorldNodeAnimation::kNoTransforms);
    P<CLinearTranslationAnimation> early = translation(1, 3, 2);
    P<CLinearTranslationAnimation> late = translation(100, 10, 2);
    animation->addTransform(late.get());
    animation->addTransform(early.get());
    EXPECT_EQ(animation->getNextFrame(), 3);
    EXPECT_TRUE(animation->step());
    EXPECT_EQ(animation->getNextFrame(), 4);
    EXPECT_TRUE(animation->step());
    EXPECT_EQ(animation->getNextFrame(), 5);
    // The early one ends at 5; the node animation goes on to the late one.
    EXPECT_TRUE(animation->step());
    EXPECT_EQ(animation->getNextFrame(), 10);
}

TEST_F(Animator, EndedTranslationStaysPutWhileAnotherRuns) {
    P<CWorldNodeAnimation> animation = make<CWorldNodeAnimation>(m_node.get());
    animation->addTransform(translation(1, 0, 2).get());     // x 0, 1 at frames 0, 1
    animation->addTransform(translation(100, 1, 3).get());   // x 0, 100, 200 at frames 1, 2, 3
    m_animator->addAnimation(animation.get());
    EXPECT_EQ(run(5), (std::vector<std::string>{"0", "1", "100", "200", "-"}));
}

TEST_F(Animator, LaterTransformRunsAfterAnEarlierOneEnded) {
    P<CWorldNodeAnimation> animation = make<CWorldNodeAnimation>(m_node.get());
    animation->addTransform(translation(1, 1, 1).get());
    animation->addTransform(translation(1, 4, 1).get());
    m_animator->addAnimation(animation.get());
    // The first transform ends at frame 2. The node animation has to stay scheduled across the
    // gap, or frame 4 would never move the node.
    EXPECT_EQ(run(6), (std::vector<std::string>{"-", "0", "-", "-", "0", "-"}));
}

// Names its frames from a list and counts the calls it gets. step() succeeds once per entry, four
// times for {1, 1, 1, 3}, and getNextFrame() gives -1 as soon as the list is used up, so -1
// follows a step that still returned true.
class CCountingAnimation : public IAnimation, public peru::CObject {
public:
    explicit CCountingAnimation(std::vector<int32_t> frames) : m_frames(std::move(frames)) {}
    void reset() override {
        m_nNext = 0;
        ++m_nResets;
    }
    int32_t getNextFrame() override { return m_nNext < m_frames.size() ? m_frames[m_nNext] : -1; }
    bool step() override { return ++m_nNext <= m_frames.size(); }

    std::vector<int32_t> m_frames;
    std::size_t m_nNext = 0;
    int m_nResets = 0;
};

TEST_F(Animator, AnimationNamingTheCurrentFrameRunsAgainAtOnce) {
    P<CCountingAnimation> repeat = make<CCountingAnimation>(std::vector<int32_t>{1, 1, 1, 3});
    m_animator->addAnimation(repeat.get());
    EXPECT_TRUE(m_animator->advanceFrame());
    // Frame 0 comes before the first entry, so it passes without a step. Frame 1 then takes three
    // steps in one call, because the animation keeps naming that frame; frame 2 is idle and frame
    // 3 takes the fourth.
    EXPECT_EQ(repeat->m_nNext, 0u);
    EXPECT_TRUE(m_animator->advanceFrame());
    EXPECT_EQ(repeat->m_nNext, 3u);
    EXPECT_TRUE(m_animator->advanceFrame());
    EXPECT_TRUE(m_animator->advanceFrame());
    EXPECT_EQ(repeat->m_nNext, 4u);
    EXPECT_FALSE(m_animator->advanceFrame());
    m_animator->reset();
    // The animator still knows the finished animation, or it could not start it again here.
    EXPECT_EQ(repeat->m_nResets, 1);
    EXPECT_TRUE(m_animator->advanceFrame());
}

}  // namespace
