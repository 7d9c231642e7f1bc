// The video reader registry with an injected clock and sleep: idle readers
// closed after 30 s, unknown readers, stopping the clean-up thread, and
// three reading threads against a clean-up that closes them again and again.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/tests/ThreadWakeups.h"
#include "editor/media/PlexoVideoManager.h"
#include "editor/media/tests/VideoTestSupport.h"

namespace {

using namespace videotest;

struct SClock : med::IPlexoVideoClock {
    std::atomic<long> seconds{1000};
    // Each reading of the clock moves it on by this much.
    std::atomic<long> step{0};
    std::atomic<int> sleeps{0};
    std::function<void(int)> onSleep;
    long now() override { return seconds.fetch_add(step) ; }
    void sleep(int milliseconds) override {
        ++sleeps;
        if (onSleep) onSleep(milliseconds);
    }
};

class VideoRegistryTest : public CVideoTest {
protected:
    std::shared_ptr<SClock> m_clock = std::make_shared<SClock>();
    peru::P<med::CPlexoVideoManager> m_manager = peru::makeObject<med::CPlexoVideoManager>(m_clock);
};

TEST_F(VideoRegistryTest, ReaderIdleThirtySecondsStaysOpenAtThirtyOneItIsClosedOnTheNextTick) {
    auto video = reader(wideClip(), 3, kPAL, kWide, m_manager.get());
    ASSERT_TRUE(video->getBitmapAt(1.0));
    EXPECT_TRUE(m_manager->isRegistered(video.get()));
    m_clock->seconds = 1030;
    m_manager->releaseIdle();
    EXPECT_TRUE(video->isOpen());
    EXPECT_TRUE(m_manager->isRegistered(video.get()));

    // The thread's ticks: each sleep lets the test go on, a hundred make one.
    std::mutex lock;
    std::condition_variable ticked;
    m_clock->onSleep = [&](int milliseconds) {
        EXPECT_EQ(milliseconds, 100);
        if (m_clock->sleeps % 100 == 0) ticked.notify_all();
    };
    m_clock->seconds = 1031;
    m_manager->startCleanupThread();
    {
        std::unique_lock<std::mutex> wait(lock);
        ticked.wait_for(wait, std::chrono::seconds(60), [&] { return !video->isOpen(); });
    }
    m_manager->stopCleanupThread();
    EXPECT_FALSE(video->isOpen());
    EXPECT_FALSE(m_manager->isRegistered(video.get()));
    EXPECT_GE(m_clock->sleeps.load(), 100);
    // Its next read opens it again.
    ASSERT_TRUE(video->getBitmapAt(2.0));
    EXPECT_TRUE(m_manager->isRegistered(video.get()));
}

TEST_F(VideoRegistryTest, RemovingAnUnknownReaderDoesNothing) {
    auto video = reader(wideClip(), 3, kPAL, kWide, m_manager.get());
    video->buildGraph();
    auto* stranger = reinterpret_cast<med::CPlexoVideo*>(0x1000);
    m_manager->remove(stranger);
    EXPECT_TRUE(m_manager->isRegistered(video.get()));
    // A destroyed reader leaves the registry.
    med::CPlexoVideo* gone = video.get();
    video = nullptr;
    EXPECT_FALSE(m_manager->isRegistered(gone));
}

TEST_F(VideoRegistryTest, StopReturnsAfterAtMostOneMoreSleep) {
    std::mutex lock;
    std::condition_variable third;
    bool reached = false;
    m_clock->onSleep = [&](int) {
        if (m_clock->sleeps == 3) {
            {
                std::lock_guard<std::mutex> hold(lock);
                reached = true;
            }
            third.notify_all();
            // The stop arrives during this sleep.
            while (!m_manager->isCleanupStopping()) std::this_thread::yield();
        }
    };
    m_manager->startCleanupThread();
    {
        std::unique_lock<std::mutex> wait(lock);
        third.wait(wait, [&] { return reached; });
    }
    m_manager->stopCleanupThread();
    EXPECT_EQ(m_clock->sleeps.load(), 3);
    // Started again, it runs again.
    m_clock->onSleep = nullptr;
    m_manager->startCleanupThread();
    m_manager->stopCleanupThread();
}

TEST_F(VideoRegistryTest, ThreeReadersWhileTheCleanUpClosesThemAgainAndAgain) {
    // Every reader is idle at every tick; ticks follow each other at once.
    m_clock->step = 100;
    m_clock->onSleep = [](int) { std::this_thread::yield(); };
    const std::string file = wideClip();
    std::vector<peru::P<med::CPlexoVideo>> readers;
    for (int i = 0; i < 3; ++i) readers.push_back(reader(file, 3, kPAL, kWide, m_manager.get()));
    m_manager->startCleanupThread();
    std::atomic<int> frames{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        threads.emplace_back([&, i] {
            const double times[] = {0.2, 1.0, 0.5, 2.0, 1.5, 0.1};
            for (double t : times) {
                wxImage* frame = readers[i]->getBitmapAt(t + 0.1 * i);
                if (frame && frame->GetSize() == wxSize(50, 28)) ++frames;
            }
            readers[i]->readBitmapRange(1.0, 1.4, nullptr);
            // Destroyed while the clean-up may be closing it.
            readers[i] = nullptr;
        });
    }
    for (std::thread& thread : threads) thread.join();
    m_manager->stopCleanupThread();
    EXPECT_EQ(frames.load(), 18);
    EXPECT_GT(m_clock->sleeps.load(), 100);
}

// On the real clock the clean-up sleeps its whole 10 s tick in one wait (one
// that looked for a stop ten times a second cost the idle program wake-ups),
// and a stop ends it.
TEST(VideoRegistryRealClock, TheCleanUpSleepsAWholeTickAndAStopWakesIt) {
    auto manager = peru::makeObject<med::CPlexoVideoManager>();
    const std::set<int> before = peru_test::threadIds();
    manager->startCleanupThread();
    const int thread = peru_test::newThread(before);
    ASSERT_GT(thread, 0);
    EXPECT_LE(peru_test::wakeupsWhileWaiting(thread, 600), 1);
    EXPECT_TRUE(manager->isCleanupRunning());
    manager->stopCleanupThread();
    EXPECT_FALSE(manager->isCleanupRunning());
    EXPECT_FALSE(peru_test::threadIds().count(thread));
}

}  // namespace
