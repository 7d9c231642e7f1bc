// The render timings on a clock the test moves: the clock-based one on a 25 frames per
// second animation, and the audio-based one over the silent wave output.
#include "engine/preview/AnimationBasedRenderTiming.h"
#include "engine/preview/AudioBasedRenderTiming.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/core/Error.h"
#include "engine/preview/MultiMediaTimer.h"
#include "engine/testsupport/AudioFakes.h"
#include "engine/testsupport/TimingFakes.h"
#include "base/tests/ThreadWakeups.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using reelforge::CAnimationBasedRenderTiming;
using reelforge::CAudioBasedRenderTiming;
using reelforge::CAudioRenderer;
using reelforge::CError;
using reelforge::test::CFakeAnimationRenderer;
using reelforge::test::CManualClock;
using reelforge::test::CRampSource;
using reelforge::test::CSpyAudio;

TEST(ClockTiming, DelayIsOneFrameAfterTheFirstAndNoneWhenBehind) {
    CManualClock clock;
    auto animation = peru::makeObject<CFakeAnimationRenderer>(1000, 0.04);
    auto timing = peru::makeObject<CAnimationBasedRenderTiming>(animation.get(), &clock);
    ASSERT_TRUE(timing->next());
    timing->render();
    EXPECT_NEAR(timing->getDelay(), 0.04, 0.005);
    clock.advance(0.04);
    ASSERT_TRUE(timing->next());
    EXPECT_NEAR(timing->getDelay(), 0.04, 0.005);
    clock.advance(1.0);
    ASSERT_TRUE(timing->next());
    EXPECT_LE(timing->getDelay(), 0.0);
    EXPECT_EQ(animation->rendered.load(), 1);
    EXPECT_DOUBLE_EQ(timing->getTime(), 0.08);
    EXPECT_DOUBLE_EQ(timing->getDuration(), 40.0);
}

// A first frame that takes long to come (a read-ahead filling up, a picture opening) is
// not playing time: the frames after it are not rushed out to make up for it.
TEST(ClockTiming, TheWaitForTheFirstFrameIsNotCountedAsPlayingTime) {
    CManualClock clock;
    auto animation = peru::makeObject<CFakeAnimationRenderer>(1000, 0.04);
    animation->clock = &clock;
    animation->cost = 1.5;
    auto timing = peru::makeObject<CAnimationBasedRenderTiming>(animation.get(), &clock);
    ASSERT_TRUE(timing->next());
    animation->cost = 0.0;
    EXPECT_NEAR(timing->getDelay(), 0.04, 0.005);
    clock.advance(0.04);
    ASSERT_TRUE(timing->next());
    EXPECT_NEAR(timing->getDelay(), 0.04, 0.005);
}

TEST(ClockTiming, APauseWithRestartContinuesFromTheAnimationsTime) {
    CManualClock clock;
    auto animation = peru::makeObject<CFakeAnimationRenderer>(1000, 0.04);
    auto timing = peru::makeObject<CAnimationBasedRenderTiming>(animation.get(), &clock);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(timing->next());
        clock.advance(0.04);
    }
    timing->requestRestart();
    clock.advance(10.0);
    timing->resume();
    ASSERT_TRUE(timing->next());
    EXPECT_NEAR(timing->getDelay(), 0.04, 0.005);

    // Without the request the clock runs on through the pause.
    clock.advance(10.0);
    timing->resume();
    ASSERT_TRUE(timing->next());
    EXPECT_LT(timing->getDelay(), -9.0);
}

TEST(ClockTiming, TheEndOfTheAnimationEndsIt) {
    CManualClock clock;
    auto animation = peru::makeObject<CFakeAnimationRenderer>(2, 0.04);
    auto timing = peru::makeObject<CAnimationBasedRenderTiming>(animation.get(), &clock);
    EXPECT_TRUE(timing->next());
    EXPECT_TRUE(timing->next());
    EXPECT_FALSE(timing->next());
    EXPECT_FALSE(timing->isBuffering());
}

TEST(EngineClocks, MillisecondTimerCountsWholeMilliseconds) {
    reelforge::CMultiMediaTimer timer;
    const double t = timer.getTime();
    EXPECT_DOUBLE_EQ(t * 1000.0, std::round(t * 1000.0));
}

// The silent output on the test's clock, with a sound of the given length.
class AudioTiming : public ::testing::Test {
protected:
    void build(int32_t frames, double frameDuration, double seconds, double bufferLength) {
        backend = waveout::makeNullBackend(&clock);
        animation = peru::makeObject<CFakeAnimationRenderer>(frames, frameDuration);
        source = peru::makeObject<CRampSource>(44100, static_cast<int64_t>(seconds * 44100), 4410);
        auto output = peru::makeObject<CAudioRenderer>(source.get(), false, backend.get());
        spy = peru::makeObject<CSpyAudio>(output.get(), animation.get());
        spy->setBufferLength(bufferLength);
        spy->open();
        animation->clock = &clock;
        animation->audio = spy.get();
        timing = peru::makeObject<CAudioBasedRenderTiming>(animation.get(), spy.get(), &clock);
    }
    // Runs the render thread's passes; the number of passes until next answered false.
    int play(int limit) {
        for (int pass = 0; pass < limit; ++pass) {
            if (!timing->next()) return pass;
            timing->render();
            clock.advance(std::max(timing->getDelay(), 0.005));
        }
        return limit;
    }

    CManualClock clock;
    std::unique_ptr<waveout::Backend> backend;
    peru::P<CFakeAnimationRenderer> animation;
    peru::P<CRampSource> source;
    peru::P<CSpyAudio> spy;
    peru::P<CAudioBasedRenderTiming> timing;
};

TEST_F(AudioTiming, FollowsTheSoundFrameByFrame) {
    build(1000, 0.04, 2.0, 0.5);
    const int passes = play(2000);
    ASSERT_LT(passes, 2000);
    EXPECT_GE(animation->rendered.load(), 40) << passes;
    EXPECT_NEAR(spy->getPosition(), 2.0, 1e-6);
    EXPECT_NEAR(animation->getTime(), 2.0, 0.2) << "the animation kept up with the sound";
    EXPECT_TRUE(animation->seeks.empty());
    EXPECT_TRUE(spy->pausedBehind.empty());
    EXPECT_DOUBLE_EQ(timing->getDuration(), 2.0);
}

TEST_F(AudioTiming, ASlowAnimationIsMovedOnBySeeksNearTheSound) {
    build(100000, 0.04, 20.0, 1.0);
    animation->cost = 0.1;
    play(2000);
    ASSERT_FALSE(animation->seeks.empty());
    ASSERT_EQ(animation->seeks.size(), animation->seekPositions.size());
    for (size_t i = 0; i < animation->seeks.size(); ++i) {
        EXPECT_GT(animation->seeks[i], animation->seekPositions[i]) << i;
        EXPECT_LT(animation->seeks[i] - animation->seekPositions[i], 5.0) << i;
    }
}

// A picture change that opens its picture on the way makes one step late; the frames after
// it catch up with the sound one dropped frame at a time, never by a seek ahead, and the
// time reported is that of the frame drawn.
TEST_F(AudioTiming, ALateStepIsCaughtUpByDroppingSingleFrames) {
    build(1000, 0.04, 10.0, 0.5);
    animation->stallFrame = 50;
    animation->stallCost = 0.3;
    std::vector<double> reported;
    for (int pass = 0; pass < 4000 && animation->getTime() < 4.0; ++pass) {
        ASSERT_TRUE(timing->next());
        reported.push_back(timing->getTime());
        timing->render();
        clock.advance(std::max(timing->getDelay(), 0.005));
    }
    timing->next();
    timing = nullptr;
    EXPECT_TRUE(animation->seeks.empty());
    EXPECT_TRUE(spy->pausedBehind.empty());
    std::lock_guard<std::mutex> guard(animation->renderedLock);
    const std::vector<int32_t>& frames = animation->renderedFrames;
    ASSERT_GT(frames.size(), 80u);
    int dropped = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GE(frames[i] - frames[i - 1], 1) << i;
        EXPECT_LE(frames[i] - frames[i - 1], 2) << "at most one frame dropped before frame " << frames[i];
        dropped += frames[i] - frames[i - 1] - 1;
    }
    // 0.3 s late: a few frames are dropped, one per frame drawn.
    EXPECT_GE(dropped, 2);
    EXPECT_LE(dropped, 9);
    EXPECT_NEAR(spy->getPosition(), animation->getTime(), 0.08) << "caught up with the sound";
    for (size_t i = 1; i < reported.size(); ++i) {
        const double step = reported[i] - reported[i - 1];
        EXPECT_NEAR(step / 0.04, std::round(step / 0.04), 1e-6) << "whole frames: " << reported[i];
        EXPECT_LE(step, 0.08 + 1e-9) << reported[i];
    }
}

TEST_F(AudioTiming, TheSoundWaitsForAnAnimationFarBehind) {
    build(100000, 0.04, 30.0, 3.0);
    animation->cost = 4.0;
    play(40);
    ASSERT_FALSE(spy->pausedBehind.empty());
    for (double behind : spy->pausedBehind) EXPECT_GT(behind, 2.0);
    EXPECT_EQ(spy->restarts, static_cast<int>(spy->pausedBehind.size()));
    for (size_t i = 0; i < animation->seeks.size(); ++i)
        EXPECT_LT(animation->seeks[i] - animation->seekPositions[i], 5.0) << i;
}

TEST_F(AudioTiming, AShortAnimationPlaysUntilTheSoundIsUsedUp) {
    build(10, 0.04, 2.0, 0.5);
    ASSERT_LT(play(2000), 2000);
    EXPECT_EQ(animation->frame, 9);
    EXPECT_NEAR(spy->getPosition(), 2.0, 1e-6);
    EXPECT_NEAR(spy->getWrittenTime(), 2.0, 1e-6);
}

TEST_F(AudioTiming, PauseAndBufferingHoldTheSound) {
    build(1000, 0.04, 5.0, 0.5);
    play(5);
    const double before = spy->getPosition();
    timing->requestRestart();
    clock.advance(3.0);
    EXPECT_DOUBLE_EQ(spy->getPosition(), before);
    timing->resume();
    timing->onBuffering();
    clock.advance(3.0);
    EXPECT_DOUBLE_EQ(spy->getPosition(), before);
    timing->onBufferingEnded();
    clock.advance(0.1);
    EXPECT_GT(spy->getPosition(), before);
    animation->buffering = true;
    EXPECT_TRUE(timing->isBuffering());
}

TEST_F(AudioTiming, AnErrorWhileRenderingIsThrownByTheNextStep) {
    const struct {
        std::function<void()> fail;
        int32_t code;
    } cases[] = {
        {[] { throw CError(19, 7, "device lost"); }, 19},
        {[] { throw std::runtime_error("broken frame"); }, 32},
        {[] { throw std::bad_alloc(); }, 34},
        {[] { throw 5; }, 32},
    };
    for (const auto& c : cases) {
        build(1000, 0.04, 5.0, 0.5);
        animation->fail = c.fail;
        ASSERT_TRUE(timing->next());
        timing->render();
        try {
            timing->next();
            ADD_FAILURE() << c.code;
        } catch (const CError& e) {
            EXPECT_EQ(e.getCode(), c.code);
        }
        animation->fail = nullptr;
        EXPECT_TRUE(timing->next()) << "the error is handed over once";
        timing = nullptr;
    }
}

// Waits until the thread's entry has left /proc: a joined thread has ended, and the
// kernel takes the entry out right after. The limit only keeps a thread that never
// ends from hanging the run.
bool leavesProc(int thread) {
    const std::string entry = "/proc/self/task/" + std::to_string(thread);
    for (int i = 0; i < 60000; ++i) {
        if (access(entry.c_str(), F_OK) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(AudioTiming, DestroyingTheTimingEndsItsWorker) {
    build(1000, 0.04, 5.0, 0.5);
    timing = nullptr;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Ids, not a count: an earlier thread that leaves /proc meanwhile changes no id.
        const std::set<int> before = peru_test::threadIds();
        auto made = peru::makeObject<CAudioBasedRenderTiming>(animation.get(), spy.get(), &clock);
        // The constructor has started the worker: exactly one thread more.
        const int worker = peru_test::newThread(before);
        ASSERT_NE(worker, 0);
        made->next();
        made->render();
        made = nullptr;
        EXPECT_TRUE(leavesProc(worker));
    }
}

}  // namespace
