// The eased scroll steps and the smoothing thread, without a display: the
// thread's waits go through a gate the test opens pass by pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/tests/ThreadWakeups.h"
#include "editor/timeline/RowListSmoothScrolling.h"

namespace {

using med::smoothScrollStep;
using CSmoothing = med::CDynamicRowListBox::CSmoothScrolling;

// Steps from shown to target as the thread would; the steps taken.
std::vector<double> walk(double shown, int target, bool slow) {
    std::vector<double> steps;
    for (int guard = 0; guard < 10000; ++guard) {
        const double step = smoothScrollStep(double(target) - shown, slow);
        if (step == 0.0) break;
        steps.push_back(step);
        shown += step;
    }
    return steps;
}

TEST(SmoothScrollStep, EasesWithTheSquareOfTheDistance) {
    struct Case {
        double distance;
        bool slow;
        double step;
    };
    const Case cases[] = {
        {64, false, 2},        {-64, false, -2},     {640, false, 101},   {-640, false, -101},
        {4095, false, 4095},   {0.5, false, 0.5},    {-0.7, false, -0.7}, {0.49, false, 0},
        {-0.49, false, 0},     {0, false, 0},        {1, false, 1},       {30, true, 1},
        {-30, true, -1},       {0.6, true, 0.6},     {0.3, true, 0},      {NAN, false, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(smoothScrollStep(c.distance, c.slow), c.step) << c.distance;
}

TEST(SmoothScrollStep, LandsExactlyOnTheTargetBothWays) {
    struct Case {
        double shown;
        int target;
    };
    const Case cases[] = {{0, 640}, {640, 0}, {0, 64}, {64, 0}, {20, 100}, {100, 20}, {0, 21}, {12.75, 1000}, {999.3, -5}, {0, 5000}};
    for (const auto& c : cases) {
        double shown = c.shown;
        const std::vector<double> steps = walk(shown, c.target, false);
        ASSERT_FALSE(steps.empty());
        for (double step : steps) shown += step;
        EXPECT_EQ(shown, double(c.target)) << c.shown << " to " << c.target;
    }
    // A far target is reached in one step; 64 pixels take 50.
    EXPECT_EQ(walk(0, 5000, false).size(), 1u);
    EXPECT_EQ(walk(0, 64, false).size(), 50u);
}

TEST(SmoothScrollStep, SlowModeTakesOnePixelAStep) {
    const std::vector<double> steps = walk(100, 130, true);
    EXPECT_EQ(steps.size(), 30u);
    for (double step : steps) EXPECT_EQ(step, 1.0);
    EXPECT_EQ(walk(130, 100, true).size(), 30u);
}

TEST(SmoothScrolling, APassStepsAndPostsAtMostOneRepaint) {
    auto position = std::make_shared<med::CScrollPosition>();
    int posts = 0;
    CSmoothing smoothing(position, [&posts] { ++posts; });
    // Within half a pixel: no step, no repaint, the long wait.
    position->current.store(10.3);
    position->target.store(10);
    EXPECT_EQ(smoothing.pass(), CSmoothing::kIdleSleep);
    EXPECT_EQ(position->current.load(), 10.3);
    EXPECT_EQ(posts, 0);
    EXPECT_FALSE(smoothing.isRepaintPending());

    position->target.store(74);
    position->current.store(10.0);
    EXPECT_EQ(smoothing.pass(), CSmoothing::kStepSleep);
    EXPECT_EQ(position->current.load(), 12.0);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(smoothing.isRepaintPending());
    // The window has not taken it yet: steps go on, nothing more is posted.
    EXPECT_EQ(smoothing.pass(), CSmoothing::kStepSleep);
    EXPECT_EQ(posts, 1);
    smoothing.repaintTaken();
    smoothing.pass();
    EXPECT_EQ(posts, 2);
    position->slow.store(true);
    const double before = position->current.load();
    smoothing.pass();
    EXPECT_EQ(position->current.load(), before + 1.0);
}

// Lets the thread through one pass at a time.
class CPassGate {
public:
    void sleep(int milliseconds) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_sleeps.push_back(milliseconds);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_allowed > 0; });
        if (!m_open) --m_allowed;
    }
    // Lets n more passes run and waits until each has come back to sleep.
    void run(int n) {
        std::unique_lock<std::mutex> lock(m_lock);
        const size_t until = m_sleeps.size() + size_t(n);
        m_allowed += n;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_sleeps.size() >= until; });
    }
    void waitForFirst() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return !m_sleeps.empty(); });
    }
    void open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<int> sleeps() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sleeps;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_sleeps;
    int m_allowed = 0;
    bool m_open = false;
};

TEST(SmoothScrolling, TheThreadSleepsFiveMillisecondsWhileSteppingAndAHundredWhenStill) {
    auto position = std::make_shared<med::CScrollPosition>();
    std::atomic<int> posts{0};
    CPassGate gate;
    CSmoothing smoothing(position, [&posts] { ++posts; }, [&gate](int ms) { gate.sleep(ms); });
    smoothing.start();
    gate.waitForFirst();
    EXPECT_EQ(gate.sleeps(), std::vector<int>{100});
    position->slow.store(true);
    position->target.store(3);
    gate.run(4);
    EXPECT_EQ(gate.sleeps(), (std::vector<int>{100, 5, 5, 5, 100}));
    EXPECT_EQ(position->current.load(), 3.0);
    EXPECT_EQ(posts.load(), 1);
    gate.open();
    smoothing.stop();
    EXPECT_FALSE(smoothing.isRunning());
}

TEST(SmoothScrolling, StoppingWakesTheIdleThread) {
    auto position = std::make_shared<med::CScrollPosition>();
    for (int round = 0; round < 20; ++round) {
        CSmoothing smoothing(position, [] {});
        smoothing.start();
        position->target.store(round % 2 ? 0 : 500);
    }
    // Never started: stopping is harmless.
    CSmoothing idle(position, [] {});
    idle.stop();
    EXPECT_FALSE(idle.isRunning());
}

// On the clock's own waits: a still view costs the thread no wake-ups (a
// polling one came round ten times a second), and a new target with a wake
// sets it going at once.
TEST(SmoothScrolling, AtRestTheThreadSleepsUntilANewTargetWakesIt) {
    auto position = std::make_shared<med::CScrollPosition>();
    std::atomic<int> posts{0};
    const std::set<int> before = peru_test::threadIds();
    CSmoothing smoothing(position, [&posts] { ++posts; });
    smoothing.start();
    const int thread = peru_test::newThread(before);
    ASSERT_GT(thread, 0);
    // At most the one that may end its start-up.
    EXPECT_LE(peru_test::wakeupsWhileWaiting(thread, 600), 1);
    EXPECT_EQ(position->current.load(), 0.0);

    position->target.store(40);
    smoothing.wake();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (position->current.load() != 40.0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(position->current.load(), 40.0);
    EXPECT_EQ(posts.load(), 1);
    // Arrived, it rests again: at most the pass that found nothing to do.
    EXPECT_LE(peru_test::wakeupsWhileWaiting(thread, 600), 1);
    smoothing.stop();
    EXPECT_FALSE(smoothing.isRunning());
}

}  // namespace
