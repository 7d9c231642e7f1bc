// Progress records for the application's callback, part progress, composed progress and the
// time estimator, on an engine clock the tests set.
#include "engine/core/ComposedProgress.h"
#include "engine/core/Progress.h"
#include "engine/core/TimeEstimator.h"
#include "engine/core/Utilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace reelforge {
namespace {

class CManualTimer : public ITimer {
public:
    double getTime() override { return now; }
    double now = 1000.0;
};

class EngineClock : public ::testing::Test {
protected:
    void SetUp() override { setEngineTimer(&clock); }
    void TearDown() override { setEngineTimer(nullptr); }
    CManualTimer clock;
};

// Keeps every record as raw bytes, to check the layout the application reads.
struct SRecorder {
    std::vector<std::vector<unsigned char>> records;
    int answer = 1;
    static int callback(void* user, const SProgressInfo* info) {
        auto* self = static_cast<SRecorder*>(user);
        const auto* bytes = reinterpret_cast<const unsigned char*>(info);
        self->records.emplace_back(bytes, bytes + sizeof(SProgressInfo));
        return self->answer;
    }
};

template <class T>
T at(const std::vector<unsigned char>& record, size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

bool allZero(const std::vector<unsigned char>& record, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (record[i] != 0) return false;
    return true;
}

using ReelforgeProgressTest = EngineClock;

TEST_F(ReelforgeProgressTest, EveryKindFillsOnlyItsOwnFields) {
    SRecorder recorder;
    auto progress = peru::makeObject<CReelforgeProgress>(&SRecorder::callback, &recorder);
    const uint32_t pixels[2] = {1, 2};
    progress->setProgress(0.25);
    progress->reportValue(-7);
    progress->reportValues(11, 22, intptr_t(0x123456789));
    progress->reportImage(pixels, -8, 480);
    ASSERT_EQ(recorder.records.size(), 4u);
    for (const auto& r : recorder.records) {
        EXPECT_TRUE(allZero(r, 0, 8));
        EXPECT_EQ(at<double>(r, 8), 0.25);
        EXPECT_EQ(at<double>(r, 16), -1.0);  // no end time
    }
    const auto& plain = recorder.records[0];
    EXPECT_EQ(at<int32_t>(plain, 24), 0);
    EXPECT_TRUE(allZero(plain, 28, 72));
    const auto& one = recorder.records[1];
    EXPECT_EQ(at<int32_t>(one, 24), 1);
    EXPECT_EQ(at<int32_t>(one, 28), -7);
    EXPECT_TRUE(allZero(one, 32, 72));
    const auto& three = recorder.records[2];
    EXPECT_EQ(at<int32_t>(three, 24), 2);
    EXPECT_TRUE(allZero(three, 28, 32));
    EXPECT_EQ(at<intptr_t>(three, 32), 11);
    EXPECT_EQ(at<intptr_t>(three, 40), 22);
    EXPECT_EQ(at<intptr_t>(three, 48), intptr_t(0x123456789));
    EXPECT_TRUE(allZero(three, 56, 72));
    const auto& picture = recorder.records[3];
    EXPECT_EQ(at<int32_t>(picture, 24), 3);
    EXPECT_TRUE(allZero(picture, 28, 56));
    EXPECT_EQ(at<const void*>(picture, 56), static_cast<const void*>(pixels));
    EXPECT_EQ(at<int32_t>(picture, 64), -8);
    EXPECT_EQ(at<int32_t>(picture, 68), 480);
}

TEST_F(ReelforgeProgressTest, RemainingTimeFollowsTheEndTimeAndTheClock) {
    SRecorder recorder;
    auto progress = peru::makeObject<CReelforgeProgress>(&SRecorder::callback, &recorder);
    progress->setEndTime(1030.0);
    clock.now = 1040.0;
    progress->setProgress(0.5);
    progress->setEndTime(-1.0);
    ASSERT_EQ(recorder.records.size(), 3u);
    EXPECT_EQ(at<double>(recorder.records[0], 16), 30.0);
    EXPECT_EQ(at<double>(recorder.records[1], 16), -10.0);  // past ends stay negative, not -1
    EXPECT_EQ(at<double>(recorder.records[2], 16), -1.0);
}

TEST_F(ReelforgeProgressTest, AnAnswerZeroAbortsUntilTheNextNonZeroAnswer) {
    SRecorder recorder;
    auto progress = peru::makeObject<CReelforgeProgress>(&SRecorder::callback, &recorder);
    EXPECT_EQ(progress->setProgress(0.1), 0);
    EXPECT_FALSE(progress->isAborted());
    recorder.answer = 0;
    EXPECT_EQ(progress->reportValue(1), 1);
    EXPECT_TRUE(progress->isAborted());
    recorder.answer = 1;
    EXPECT_EQ(progress->setProgress(0.2), 0);
    EXPECT_FALSE(progress->isAborted());

    auto silent = peru::makeObject<CReelforgeProgress>(nullptr, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(silent->setProgress(i / 3.0), 0);
    EXPECT_FALSE(silent->isAborted());
}

// A frame rendered ahead on another thread reaches the callback on the job's own thread,
// with its pixels, at the next report made there.
TEST_F(ReelforgeProgressTest, APictureFromAnotherThreadWaitsForTheJobsThread) {
    struct SSeen {
        std::thread::id thread;
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> calls;
        std::vector<bool> onOwner;
        static int callback(void* user, const SProgressInfo* info) {
            auto* self = static_cast<SSeen*>(user);
            std::vector<uint8_t> pixels;
            if (info->kind == 3) {
                for (int32_t row = 0; row < info->rows; ++row) {
                    const auto* at = static_cast<const uint8_t*>(info->picture) + intptr_t(row) * info->rowStep;
                    pixels.insert(pixels.end(), at, at + 4);
                }
            }
            self->calls.emplace_back(info->kind, pixels);
            self->onOwner.push_back(std::this_thread::get_id() == self->thread);
            return 1;
        }
    } seen;
    seen.thread = std::this_thread::get_id();
    auto progress = peru::makeObject<CReelforgeProgress>(&SSeen::callback, &seen);
    // Two rows stored bottom-up: the first row is the later one in memory.
    std::vector<uint8_t> frame = {5, 6, 7, 8, 1, 2, 3, 4};
    std::thread([&] { EXPECT_EQ(progress->reportImage(frame.data() + 4, -4, 2), 0); }).join();
    frame.assign(frame.size(), 0);
    EXPECT_TRUE(seen.calls.empty());
    EXPECT_EQ(progress->setProgress(0.5), 0);
    ASSERT_EQ(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[0].first, 3);
    EXPECT_EQ(seen.calls[0].second, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(seen.calls[1].first, 0);
    EXPECT_EQ(seen.onOwner, (std::vector<bool>{true, true}));
    // On the job's own thread a picture goes out at once.
    EXPECT_EQ(progress->reportImage(frame.data(), 4, 2), 0);
    EXPECT_EQ(seen.calls.size(), 3u);
}

// Frames come from the render thread at the frame rate. A few a second are copied; a frame
// soon after a copied one hands that copy on again, so each frame still reaches the callback.
// Without a callback nothing is copied.
TEST_F(ReelforgeProgressTest, PicturesFromAnotherThreadAreCopiedAFewTimesASecond) {
    struct SPictures {
        std::vector<uint8_t> firstBytes;
        static int callback(void* user, const SProgressInfo* info) {
            if (info->kind == 3) static_cast<SPictures*>(user)->firstBytes.push_back(*static_cast<const uint8_t*>(info->picture));
            return 1;
        }
    } seen;
    auto progress = peru::makeObject<CReelforgeProgress>(&SPictures::callback, &seen);
    const uint32_t frames[4] = {1, 2, 3, 4};
    // Engine seconds of each report: the second and fourth come too soon after a copied one.
    const double times[4] = {1000.0, 1000.04, 1000.1, 1000.15};
    for (int i = 0; i < 4; ++i) {
        clock.now = times[i];
        std::thread([&] { EXPECT_EQ(progress->reportImage(&frames[i], 4, 1), 0); }).join();
        EXPECT_EQ(progress->setProgress(0.1 * i), 0);
    }
    EXPECT_EQ(seen.firstBytes, (std::vector<uint8_t>{1, 1, 3, 3}));

    // A clock set back is no reason to hold pictures back.
    clock.now = 900.0;
    std::thread([&] { progress->reportImage(&frames[3], 4, 1); }).join();
    progress->setProgress(0.5);
    EXPECT_EQ(seen.firstBytes, (std::vector<uint8_t>{1, 1, 3, 3, 4}));

    // Frames rendered far ahead come faster than the job's reports: each is handed on once,
    // one at each later report, as the latest picture copied.
    clock.now = 2000.0;
    for (int i = 0; i < 3; ++i) std::thread([&] { progress->reportImage(&frames[i], 4, 1); }).join();
    for (int i = 0; i < 4; ++i) progress->setProgress(0.6 + 0.1 * i);
    EXPECT_EQ(seen.firstBytes, (std::vector<uint8_t>{1, 1, 3, 3, 4, 1, 1, 1}));

    auto silent = peru::makeObject<CReelforgeProgress>(nullptr, nullptr);
    std::thread([&] { EXPECT_EQ(silent->reportImage(&frames[0], 4, 1), 0); }).join();
    EXPECT_EQ(silent->setProgress(1.0), 0);
}

using TimeEstimatorTest = EngineClock;

TEST_F(TimeEstimatorTest, SamplesCloserThanTheMinimumIntervalAreIgnored) {
    CTimeDoneEstimator estimator(1000, 0.1, 1.0, 0.0);
    EXPECT_EQ(estimator.getTimeDone(), -1.0);
    clock.now = 1000.05;
    estimator.update(0.1);
    EXPECT_EQ(estimator.getSampleCount(), 0);
    EXPECT_EQ(estimator.getTimeDone(), -1.0);
    clock.now = 1000.25;
    estimator.update(0.1);
    EXPECT_EQ(estimator.getSampleCount(), 1);
    EXPECT_DOUBLE_EQ(estimator.getRate(), 0.4);
    clock.now = 1000.30;  // 0.05 s after the accepted one
    estimator.update(0.9);
    EXPECT_EQ(estimator.getSampleCount(), 1);
    // 0.9 left at 0.4 per second, from the last accepted sample.
    EXPECT_DOUBLE_EQ(estimator.getTimeDone(), 1000.25 + 0.9 / 0.4);
}

TEST_F(TimeEstimatorTest, RunningMeanThenExponentialWeights) {
    CTimeDoneEstimator estimator(1000, 0.1, 1.05, 2.0);
    double value = 0.0;
    auto step = [&](double rate) {
        clock.now += 1.0;
        value += rate;
        estimator.update(value);
    };
    step(0.001);
    step(0.004);
    EXPECT_DOUBLE_EQ(estimator.getRate(), 0.0025);
    step(0.0055);  // weight 1/3
    EXPECT_DOUBLE_EQ(estimator.getRate(), 0.0025 * 2 / 3 + 0.0055 / 3);
    EXPECT_DOUBLE_EQ(estimator.getTimeRemaining(0.5), (1.05 * 0.5 + 2.0) / estimator.getRate());

    CTimeDoneEstimator capped(1000, 0.1, 1.0, 0.0);
    double v = 0.0;
    for (int i = 0; i < 1999; ++i) {
        clock.now += 1.0;
        v += 1e-4;
        capped.update(v);
    }
    const double before = capped.getRate();
    clock.now += 1.0;
    capped.update(v + 1.1e-3);  // the 2000th: weight 1/1000
    EXPECT_NEAR(capped.getRate(), before * 0.999 + 1.1e-3 / 1000, 1e-15);
}

struct SParent : peru::CObject, virtual IProgress {
    double fraction = -1, end = -2;
    int setProgress(double f) override {
        fraction = f;
        return 0;
    }
    bool isAborted() override { return false; }
    int setEndTime(double t) override {
        end = t;
        return 0;
    }
    int reportValue(int32_t) override { return 0; }
    int reportValues(intptr_t, intptr_t, intptr_t) override { return 0; }
    int reportImage(const void*, int32_t, int32_t) override { return 0; }
};

using ComposedProgressTest = EngineClock;

TEST_F(ComposedProgressTest, TheParentSeesTheWeightedSum) {
    auto parent = peru::makeObject<SParent>();
    auto composed = peru::makeObject<CComposedProgress>(parent.get());
    peru::P<IProgress> encoding = composed->addChild(0.8);
    peru::P<IProgress> authoring = composed->addRemainingChild();
    encoding->setProgress(0.5);
    authoring->setProgress(0.0);
    EXPECT_DOUBLE_EQ(parent->fraction, 0.4);
    authoring->setProgress(1.0);
    EXPECT_DOUBLE_EQ(parent->fraction, 0.6);
}

TEST_F(ComposedProgressTest, WeightsAboveTheRestAreClampedToOne) {
    auto composed = peru::makeObject<CComposedProgress>(nullptr);
    composed->addChild(0.7);
    composed->addChild(0.7);
    EXPECT_EQ(composed->getAssignedWeight(), 1.0);
    auto parent = peru::makeObject<SParent>();
    auto other = peru::makeObject<CComposedProgress>(parent.get());
    peru::P<IProgress> first = other->addChild(0.7);
    peru::P<IProgress> second = other->addChild(0.7);
    peru::P<IProgress> rest = other->addRemainingChild();
    rest->setProgress(1.0);  // weight 0: nothing
    EXPECT_DOUBLE_EQ(parent->fraction, 0.0);
    second->setProgress(1.0);
    EXPECT_DOUBLE_EQ(parent->fraction, 0.7);
}

// An estimator whose rate the test fixes: 0.01 per second.
struct SFixedEstimator : peru::CObject, virtual ITimeRemainingEstimator {
    void update(double) override {}
    double getTimeRemaining(double amountLeft) override { return rate > 0 ? amountLeft / rate : -1.0; }
    double rate = 0.01;
};

TEST_F(ComposedProgressTest, ExpectedEndFromOpenWorkAndThePartsOwnEnds) {
    auto estimator = peru::makeObject<SFixedEstimator>();
    auto composed = peru::makeObject<CComposedProgress>(nullptr, estimator.get());
    peru::P<IProgress> a = composed->addChild(0.5);
    peru::P<IProgress> b = composed->addChild(0.3);
    // No part has an end: all open work (1.0, 0.2 of it unassigned) at 0.01 per second.
    EXPECT_DOUBLE_EQ(composed->expectedEnd(), 1000.0 + 100.0);
    // A part ending in the future adds no open work and moves the base to its end.
    b->setEndTime(1500.0);
    EXPECT_DOUBLE_EQ(composed->expectedEnd(), 1500.0 + 70.0);
    a->setProgress(0.5);
    EXPECT_DOUBLE_EQ(composed->expectedEnd(), 1500.0 + 45.0);

    auto top = peru::makeObject<CDVDEncoderComposedProgress>(nullptr, estimator.get());
    top->addChild(0.5);
    EXPECT_DOUBLE_EQ(top->expectedEnd(), 1000.0 + 50.0);  // the unassigned half left out
    estimator->rate = 0.0;
    EXPECT_EQ(top->expectedEnd(), -1.0);
}

TEST_F(ComposedProgressTest, PartsForwardTheirReportsToTheTop) {
    SRecorder recorder;
    auto progress = peru::makeObject<CReelforgeProgress>(&SRecorder::callback, &recorder);
    auto composed = peru::makeObject<CComposedProgress>(progress.get());
    peru::P<IProgress> part = composed->addChild(1.0);
    part->reportValues(1, 2, 3);
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(at<int32_t>(recorder.records[0], 24), 2);
    recorder.answer = 0;
    part->reportValue(5);
    EXPECT_TRUE(part->isAborted());
}

}  // namespace
}  // namespace reelforge
