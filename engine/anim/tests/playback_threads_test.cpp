// Two animations of one factory share its render device: played from two threads at
// once (the encoder's and the preview's) each gives the frames it gives alone.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "engine/anim/M3DAnimationFactory.h"
#include "engine/anim/tests/AnimFakes.h"
#include "engine/anim/tests/PlaybackFixtures.h"

namespace {

using reelforge::CM3DAnimationFactory;
using reelforge::IAnimationExtractor;
using namespace reelforge::test;

// Checks that animations sharing one factory do not disturb each other when they play at the same
// time. Each parameter value first plays both animations in turn on one thread and keeps those
// frames as the reference. Two threads then play them together for two rounds, and the results are
// compared frame by frame. The sequence here, three clips long, is the second of the two
// animations.
const std::string kSequence = "<video><m3danim-sequence>" + videoElement("solid.m3danim") +
                              videoElement("transition.m3danim") + videoElement("moving.m3danim") +
                              "</m3danim-sequence></video>";

class PlaybackThreads : public testing::TestWithParam<int> {};

TEST_P(PlaybackThreads, TwoThreadsGiveTheFramesOfEachAlone) {
    CAdapterChoice choice(GetParam());
    auto clips = peru::makeObject<CRecordingClipFactory>();
    auto factory = peru::makeObject<CM3DAnimationFactory>(clips.get(), clips.get(), nullptr, "");
    // Different sizes, so that a frame drawn into the other animation's target shows. The
    // first writes its clip's frames into a texture while stepping, outside the lock.
    peru::P<IAnimationExtractor> first = create(
        *factory, "<video src='" + dataPath("clip.m3danim") + "'><movie src='numbers.mpg'/></video>", 96, 64);
    peru::P<IAnimationExtractor> second = create(*factory, kSequence, 64, 48);
    first->open();
    second->open();
    const std::vector<SFrame> firstAlone = playAll(*first);
    const std::vector<SFrame> secondAlone = playAll(*second);
    // Fixed counts keep the later comparisons from passing on empty lists.
    ASSERT_EQ(firstAlone.size(), 50u);
    ASSERT_EQ(secondAlone.size(), 70u);

    // The second round starts from animations that have already been played side by side.
    for (int round = 0; round < 2; ++round) {
        first->rewind();
        second->rewind();
        // Each thread writes only its own list and fault, and the test reads them after the joins,
        // so they need no lock.
        std::vector<SFrame> firstTogether;
        std::vector<SFrame> secondTogether;
        // An exception leaving a thread's function would end the whole process, so it is carried
        // back here.
        std::exception_ptr firstFault;
        std::exception_ptr secondFault;
        std::thread encoder([&] {
            try {
                firstTogether = playAll(*first);
            } catch (...) {
                firstFault = std::current_exception();
            }
        });
        std::thread preview([&] {
            try {
                secondTogether = playAll(*second);
            } catch (...) {
                secondFault = std::current_exception();
            }
        });
        // Both joins come before the first ASSERT, which returns on failure: destroying a thread
        // that is still joinable calls std::terminate.
        encoder.join();
        preview.join();
        ASSERT_FALSE(firstFault);
        ASSERT_FALSE(secondFault);
        ASSERT_EQ(firstTogether.size(), firstAlone.size());
        ASSERT_EQ(secondTogether.size(), secondAlone.size());
        for (size_t i = 0; i < firstAlone.size(); ++i) EXPECT_TRUE(firstTogether[i] == firstAlone[i]) << i;
        for (size_t i = 0; i < secondAlone.size(); ++i) EXPECT_TRUE(secondTogether[i] == secondAlone[i]) << i;
    }
    first->close();
    second->close();
}

INSTANTIATE_TEST_SUITE_P(Adapters, PlaybackThreads, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Hardware") : std::string("Software");
                         });

}  // namespace
