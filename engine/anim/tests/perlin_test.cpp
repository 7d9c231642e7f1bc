/*
 * Tests the seeded noise generator, the random sequence its tables are drawn from, and two
 * animations that write one value or one picture per step. The random state belongs to the thread
 * and carries over from test to test, so a test that depends on a draw seeds it first. A Perlin
 * object builds its tables from its own seed at the first evaluation, which is why two objects
 * with equal arguments can serve as each other's reference. The animation tests run against fakes
 * that count opens and rewinds, with an animator or direct calls supplying the steps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/anim/Perlin.h"
#include "engine/anim/Random.h"
#include "engine/anim/tests/AnimFakes.h"
#include "render3d/Animator.h"

namespace {

using namespace reelforge;

TEST(ThreadRandom, IsTheFifteenBitSequencePerThread) {
    reelforge::srand(1);
    EXPECT_EQ(reelforge::rand(), 41);
    EXPECT_EQ(reelforge::rand(), 18467);
    for (int i = 0; i < 100; ++i) {
        const int32_t value = reelforge::rand();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, kRandMax);
    }
    // Another thread starts from its own state, whatever this one drew.
    std::vector<int32_t> other;
    std::thread([&] {
        other.push_back(reelforge::rand());
        other.push_back(reelforge::rand());
    }).join();
    // The new thread never calls srand, yet draws what seed 1 gives: an unseeded thread starts as
    // if seeded with 1.
    EXPECT_EQ(other, (std::vector<int32_t>{41, 18467}));
    reelforge::srand(1);
    EXPECT_EQ(reelforge::rand(), 41);
}

// Evaluates all four noise functions at 40 points from -3 to about 11.4, so negative, whole and
// fractional positions are covered. Two objects give equal vectors only if all their tables agree.
std::vector<float> sample(Perlin& perlin) {
    std::vector<float> values;
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>(i) * 0.37f - 3.0f;
        values.push_back(perlin.noise1(x));
        values.push_back(perlin.noise3(x, x * 0.5f + 1.1f, 2.3f - x));
        values.push_back(perlin.octaveNoise1(x));
        values.push_back(perlin.octaveNoise3(x, 0.25f, -x));
    }
    return values;
}

TEST(Perlin, SameSeedSameValuesWhateverWasDrawnBefore) {
    reelforge::srand(99);
    for (int i = 0; i < 17; ++i) reelforge::rand();
    auto first = peru::makeObject<Perlin>(3, 0.7f, 2.0f, 1234);
    const std::vector<float> a = sample(*first);

    reelforge::srand(5);
    auto second = peru::makeObject<Perlin>(3, 0.7f, 2.0f, 1234);
    // This draw falls between construction and the first evaluation, when the tables are built; it
    // must not shift them.
    reelforge::rand();
    const std::vector<float> b = sample(*second);
    EXPECT_EQ(a, b);

    auto other = peru::makeObject<Perlin>(3, 0.7f, 2.0f, 4321);
    EXPECT_NE(sample(*other), a);
}

TEST(Perlin, FirstEvaluationReseedsTheThreadAndDrawsTheTables) {
    auto perlin = peru::makeObject<Perlin>(1, 1.0f, 1.0f, 77);
    // Seed 3 is there to be overwritten: if the first evaluation did not reseed with 77, the next
    // draw would continue the sequence of seed 3.
    reelforge::srand(3);
    perlin->noise1(0.5f);
    const int32_t after = reelforge::rand();
    // One draw for the 1D gradient, two and three for the others, then the shuffle.
    reelforge::srand(77);
    // Each table entry costs 1 + 2 + 3 = 6 draws and the shuffle one draw fewer than there are
    // entries. After that many draws from seed 77, the next one must match the draw taken after
    // the evaluation.
    for (int i = 0; i < Perlin::kTableSize * 6 + Perlin::kTableSize - 1; ++i) reelforge::rand();
    EXPECT_EQ(after, reelforge::rand());
    // Later evaluations draw nothing.
    reelforge::srand(8);
    perlin->noise3(0.1f, 0.2f, 0.3f);
    reelforge::srand(8);
    const int32_t expected = reelforge::rand();
    reelforge::srand(8);
    perlin->noise1(0.9f);
    EXPECT_EQ(reelforge::rand(), expected);
}

TEST(Perlin, ZeroAtWholeNumbers) {
    auto perlin = peru::makeObject<Perlin>(1, 0.5f, 1.0f, 42);
    // Gradient noise vanishes at lattice points, so the comparison is exact. The list includes
    // negative and large positions as well as small ones.
    for (float x : {-5000.0f, -17.0f, -1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 100.0f, 4095.0f, 100000.0f}) {
        EXPECT_EQ(perlin->noise1(x), 0.0f) << x;
    }
    // Frequency 0.5 reaches a whole number at every even frame.
    for (int frame = 0; frame < 40; frame += 2) EXPECT_EQ(perlin->octaveNoise1(static_cast<float>(frame)), 0.0f);
    // Odd frames fall on halves such as 0.5 and 1.5. A single nonzero value is enough, since the
    // noise may also cross zero between whole numbers.
    bool moved = false;
    for (int frame = 1; frame < 40; frame += 2) moved = moved || perlin->octaveNoise1(static_cast<float>(frame)) != 0.0f;
    EXPECT_TRUE(moved);
}

TEST(Perlin, NoOctavesNoNoise) {
    // A negative octave count behaves like zero: nothing is summed.
    for (int32_t octaves : {0, -3}) {
        auto perlin = peru::makeObject<Perlin>(octaves, 0.3f, 5.0f, 7);
        for (float x : {0.0f, 0.4f, 12.7f}) {
            EXPECT_EQ(perlin->octaveNoise1(x), 0.0f);
            EXPECT_EQ(perlin->octaveNoise3(x, x, x), 0.0f);
        }
    }
}

TEST(Perlin, OctavesAddHalvedAmplitudeAtDoubledFrequency) {
    auto two = peru::makeObject<Perlin>(2, 0.3f, 4.0f, 11);
    auto single = peru::makeObject<Perlin>(1, 0.3f, 4.0f, 11);
    for (float x : {0.5f, 1.7f, 9.2f}) {
        // noise1 takes the position as given, so the frequency is applied here. For x = 0.5 the
        // sum is noise1(0.15) * 4 + noise1(0.3) * 2. Both objects share seed 11, hence the same
        // tables.
        const float expected = single->noise1(0.3f * x) * 4.0f + single->noise1(0.3f * x * 2.0f) * 2.0f;
        EXPECT_FLOAT_EQ(two->octaveNoise1(x), expected);
    }
}

TEST(Perlin, ValuesStayBoundedAndFiniteFarOut) {
    // With 40 octaves the frequency doubles 39 times. At 3e38 the second octave's position,
    // 5.4e38, is already beyond the range of a float, and the result must still be finite.
    auto perlin = peru::makeObject<Perlin>(40, 0.9f, 1.0f, 3);
    for (float x : {0.3f, 250.5f, 1e6f, -1e9f, 3e38f}) {
        EXPECT_TRUE(std::isfinite(perlin->octaveNoise1(x))) << x;
        EXPECT_TRUE(std::isfinite(perlin->octaveNoise3(x, -x, 0.5f))) << x;
    }
    for (int i = 0; i < 200; ++i) {
        const float x = static_cast<float>(i) * 0.173f;
        EXPECT_LE(std::fabs(perlin->noise1(x)), 1.0f);
        EXPECT_LE(std::fabs(perlin->noise3(x, x * 0.3f, 1.0f - x)), 1.5f);
    }
}

TEST(PerlinVariableAnimation, SetsTheNoiseOfEachFrameCount) {
    auto variable = peru::makeObject<m3d::TVariable<float>>("wave");
    auto perlin = peru::makeObject<Perlin>(2, 0.35f, 3.0f, 19);
    auto reference = peru::makeObject<Perlin>(2, 0.35f, 3.0f, 19);
    auto animator = peru::makeObject<m3d::CAnimator>();
    auto animation = peru::makeObject<CPerlinVariableAnimation>(variable.get(), perlin.get());
    EXPECT_EQ(animation->getNextFrame(), 1);
    animator->addAnimation(animation.get());
    animator->reset();
    animator->advanceFrame();  // frame 0: not due yet
    EXPECT_EQ(*variable->getValue(), 0.0f);
    for (int frame = 1; frame <= 6; ++frame) {
        animator->advanceFrame();
        // The animation is first due at frame 1 and counts from zero there, so animator frame 6
        // shows the noise at 5.
        EXPECT_FLOAT_EQ(*variable->getValue(), reference->octaveNoise1(static_cast<float>(frame - 1))) << frame;
    }
    animator->reset();
    animator->advanceFrame();
    animator->advanceFrame();
    EXPECT_FLOAT_EQ(*variable->getValue(), reference->octaveNoise1(0.0f));
}

// Gives each test a fresh 8 x 4 texture; bytes nobody has written read as 0xCD.
struct VideoTexture : testing::Test {
    void SetUp() override {
        texture = peru::makeObject<test::CMemoryTexture>();
        texture->create(8, 4, 1, 0, 0);
    }
    peru::P<test::CMemoryTexture> texture;
};

TEST_F(VideoTexture, CopiesOneFramePerStepAndKeepsTheLast) {
    auto clip = peru::makeObject<test::CNumberedClip>(8, 4, 3);
    auto animation = peru::makeObject<CVideoTextureAnimation>(texture.get(), clip.get());
    auto animator = peru::makeObject<m3d::CAnimator>();
    animator->addAnimation(animation.get());
    animator->reset();
    EXPECT_EQ(animation->getNextFrame(), 0);
    std::vector<int> seen;
    for (int frame = 0; frame < 6; ++frame) {
        animator->advanceFrame();
        seen.push_back(texture->at(7, 3, 3));
        // The first byte and the last byte of the last pixel must agree, which shows that the copy
        // covered the whole texture.
        EXPECT_EQ(texture->at(0, 0), texture->at(7, 3, 3));
    }
    // Frame n of the clip is filled with n + 1. After its three frames the texture keeps the last
    // picture.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(clip->m_nOpens, 1);
    EXPECT_EQ(texture->m_nLocks, 0);

    animator->reset();
    // Resetting an open clip rewinds it; the open count stays at 1.
    EXPECT_EQ(clip->m_nRewinds, 1);
    animator->advanceFrame();
    EXPECT_EQ(texture->at(3, 1), 1);
    EXPECT_EQ(clip->m_nOpens, 1);
}

TEST_F(VideoTexture, ResetBeforeTheFirstStepOpensOnce) {
    auto clip = peru::makeObject<test::CNumberedClip>(8, 4, 2);
    auto animation = peru::makeObject<CVideoTextureAnimation>(texture.get(), clip.get());
    animation->reset();
    // A clip that has not been opened yet has nothing to rewind; the first step opens it.
    EXPECT_EQ(clip->m_nRewinds, 0);
    EXPECT_TRUE(animation->step());
    EXPECT_EQ(clip->m_nOpens, 1);
    EXPECT_EQ(animation->getNextFrame(), 1);
}

TEST_F(VideoTexture, SmallerFrameIsNotReadPastItsEnd) {
    auto clip = peru::makeObject<test::CNumberedClip>(4, 2, 1);
    auto animation = peru::makeObject<CVideoTextureAnimation>(texture.get(), clip.get());
    EXPECT_TRUE(animation->step());
    EXPECT_EQ(texture->at(3, 1), 1);
    // The 4 x 2 frame ends at pixel (3, 1). The pixel to its right and the row below keep their
    // fill.
    EXPECT_EQ(texture->at(4, 1), 0xCD);
    EXPECT_EQ(texture->at(0, 2), 0xCD);
    EXPECT_FALSE(animation->step());
}

}  // namespace
