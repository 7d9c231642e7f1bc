/*
 * Drives the per-thread message queue, and the window timers and message windows that run on it,
 * in two ways. Tests on the fixture share the test thread's queue, move a hand-held clock and then
 * run the queue, so tick counts and delays can be compared exactly. The later tests use real time,
 * with loops on other threads or queues of their own, and check wake-ups, quitting and waiting
 * within wide bounds. The listeners defined here only record what reaches them, and the assertions
 * read those records once the queue has run or its thread has been joined.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <climits>
#include <chrono>
#include <thread>
#include <vector>

#include "ThreadTestHelpers.h"
#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/MessageWindow.h"
#include "base/win32/ThreadEventQueue.h"
#include "base/win32/ThreadManager.h"
#include "base/win32/WindowTimer.h"

using namespace peru;
using namespace peru::win32;
using peru_test::startThread;

namespace {

class CFakeClock : public CObject, public virtual IEventClock {
public:
    int64_t getMilliseconds() override { return m_now; }
    // The start value has no meaning of its own: the tests compare delays and counts, never
    // absolute times. With 1000 here, a 50 ms timer started at once is due at 1050.
    std::atomic<int64_t> m_now{1000};
};

class CTickCounter : public CObject, public virtual CWindowTimer::ITimerListener {
public:
    void onTimer(CWindowTimer*) override { ++ticks; }
    // A plain int is enough because the tests run the queue and read the count on the same thread.
    int ticks = 0;
};

class CMessageLog : public CObject, public virtual CMessageWindow::IMessageListener {
public:
    explicit CMessageLog(int tag = 0) : m_nTag(tag) {}
    void onMessage(uint32_t message, WPARAM wParam, LPARAM) override {
        // Recorded without a lock: the handler runs on the thread that drives the queue, and the
        // tests read the lists on that thread or after joining it.
        seen.push_back({m_nTag, message, wParam});
        threads.push_back(getThreadManager()->getCurrentThreadId());
        // Several logs can write into one list, which shows the order of calls across listeners; a
        // log used alone leaves the pointer null and skips this.
        if (order) order->push_back(m_nTag);
    }
    struct SSeen {
        int tag;
        uint32_t message;
        WPARAM wParam;
    };
    std::vector<SSeen> seen;
    // Runs parallel to seen: threads[i] is the thread on which seen[i] was handled.
    std::vector<uint64_t> threads;
    // Not owned. The list has to outlive the last message this log receives.
    std::vector<int>* order = nullptr;

private:
    int m_nTag;
};

// The test thread's queue runs on a fake clock the test moves by hand.
class FakeClockQueue : public testing::Test {
protected:
    void SetUp() override {
        // All tests of the fixture run on one thread and so meet the same queue; whatever a test
        // sets on it or leaves in it can reach the next one unless it is undone.
        m_pQueue = CThreadEventQueue::getCurrent();
        m_pClock = makeObject<CFakeClock>();
        m_pQueue->setClock(m_pClock);
    }
    void TearDown() override {
        // The handler first: it may refer to the finished test's locals.
        m_pQueue->setWakeHandler(nullptr);
        // Takes this test's clock out of the shared queue, so that no later test runs on a clock
        // nobody moves.
        m_pQueue->setClock(nullptr);
    }
    // Moves the clock in steps of stepMs, running the queue after each.
    int advance(int64_t totalMs, int64_t stepMs = 10) {
        // With the default step, advance(40) moves the clock four times by 10 ms and runs the
        // queue after each move, while advance(300, 300) is a single jump that lets ticks fall
        // behind. A total that is no multiple of the step overshoots: advance(25) moves 30 ms. The
        // result adds up what the processPending calls returned.
        int handled = 0;
        for (int64_t done = 0; done < totalMs; done += stepMs) {
            m_pClock->m_now += stepMs;
            handled += m_pQueue->processPending();
        }
        return handled;
    }

    P<CThreadEventQueue> m_pQueue;
    P<CFakeClock> m_pClock;
};

}  // namespace

TEST_F(FakeClockQueue, TimerWithIntervalZeroNeverTicks) {
    auto counter = makeObject<CTickCounter>();
    auto timer = makeObject<CWindowTimer>(0, 0);
    timer->addListener(counter.get());
    advance(200);
    timer->start();
    // Running only says that start() was called; it does not promise that a tick will come.
    EXPECT_TRUE(timer->isRunning());
    advance(1000);
    EXPECT_EQ(counter->ticks, 0);
    // -1 means that there is nothing to wait for. A running timer of period 0 must not give the
    // driver a time to wake up at.
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), -1);
    timer->setInterval(0);  // accepted
}

TEST_F(FakeClockQueue, FiftyMillisecondTimerTicksEveryFiftyOnceStarted) {
    auto counter = makeObject<CTickCounter>();
    auto timer = makeObject<CWindowTimer>(0, 50);
    timer->addListener(counter.get());
    advance(200);
    EXPECT_EQ(counter->ticks, 0);  // idle until started
    timer->start();
    // The period counts from start(), not from construction: the clock stands at 1200 here, so the
    // first tick is due at 1250. The 40 ms below end at 1240 without a tick, and the next 10 ms
    // bring it.
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), 50);
    advance(40);
    EXPECT_EQ(counter->ticks, 0);
    advance(10);
    EXPECT_EQ(counter->ticks, 1);
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), 50);
    // From 1250 to 1700 there are nine more periods, which makes ten ticks in all.
    advance(450);
    EXPECT_EQ(counter->ticks, 10);
}

TEST_F(FakeClockQueue, TicksThatPiledUpDuringABlockRunTheListenersOnce) {
    auto counter = makeObject<CTickCounter>();
    auto timer = makeObject<CWindowTimer>(0, 50);
    timer->addListener(counter.get());
    timer->start();
    // One jump across six periods, from 1000 to 1300, with a single run of the queue after it. The
    // six due ticks have to collapse into one call.
    advance(300, 300);
    EXPECT_EQ(counter->ticks, 1);
    // The missed ticks are not owed any more: the next one is due at 1350, a full period away.
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), 50);
    // The same through the message calls of the library's loop.
    m_pClock->m_now += 300;
    int timerMessages = 0;
    SMessage message;
    // Runs until the queue has nothing left to hand out. Messages of other kinds would be
    // dispatched too but not counted, so the count of 1 speaks for the timer alone.
    while (m_pQueue->peekMessage(message, 0, 0, 0, true)) {
        if (message.message == kMessageTimer) ++timerMessages;
        m_pQueue->dispatchMessage(message);
    }
    EXPECT_EQ(timerMessages, 1);
    EXPECT_EQ(counter->ticks, 2);
}

TEST_F(FakeClockQueue, NegativeIntervalRaisesAndKeepsTheOldPeriod) {
    auto timer = makeObject<CWindowTimer>(0, 50);
    try {
        timer->setInterval(-1);
        // Reached only if setInterval accepts the value; FAIL then leaves the test, as the checks
        // below would have no error to look at.
        FAIL() << "no error";
    } catch (const CInvalidArgError& e) {
        EXPECT_EQ(toStdString(e.getArgument()), "window timer intervals have to be >=0");
        EXPECT_NE(toStdString(e.getText()).find("window timer intervals have to be >=0"), std::string::npos);
    }
    // The value is refused before it replaces the old one, so the timer still has its period of
    // 50.
    EXPECT_EQ(timer->getInterval(), 50);
    // The constructor applies the same rule as setInterval, so no timer can start out with a
    // negative period.
    EXPECT_THROW(CWindowTimer(0, -5), CInvalidArgError);
}

TEST_F(FakeClockQueue, SetIntervalRestartsARunningTimerAndLeavesAnIdleOneIdle) {
    auto counter = makeObject<CTickCounter>();
    auto timer = makeObject<CWindowTimer>();
    timer->addListener(counter.get());
    // Setting a period on an idle timer must not start it, even though the same call restarts a
    // running one.
    timer->setInterval(20);
    advance(100);
    EXPECT_EQ(counter->ticks, 0);
    EXPECT_FALSE(timer->isRunning());

    timer->start();
    // Started at 1100 with a period of 20, the timer would tick at 1120. The change at 1110 moves
    // that to 1140, so the clock passes 1120 and reaches 1130 without a tick, and the last 10 ms
    // bring the first one.
    advance(10);
    timer->setInterval(30);  // restarts from now: next tick 30 ms later
    advance(20);
    EXPECT_EQ(counter->ticks, 0);
    advance(10);
    EXPECT_EQ(counter->ticks, 1);

    timer->setInterval(0);  // running, but a period of 0 never ticks
    advance(200);
    EXPECT_EQ(counter->ticks, 1);
    // No new start() is needed, since a period of 0 left the timer running. Ticks follow 40 and 80
    // ms from here, which takes the count from 1 to 3.
    timer->setInterval(40);
    advance(80);
    EXPECT_EQ(counter->ticks, 3);
}

TEST_F(FakeClockQueue, TwoTimersWithTheSameIdDoNotInterfere) {
    auto slow = makeObject<CTickCounter>();
    auto fast = makeObject<CTickCounter>();
    // Both timers carry the id 0, so the queue has to tell them apart by something other than the
    // id.
    auto a = makeObject<CWindowTimer>(0, 50);
    auto b = makeObject<CWindowTimer>(0, 30);
    a->addListener(slow.get());
    b->addListener(fast.get());
    a->start();
    b->start();
    // In 150 ms the first timer is due at 50, 100 and 150, the second at 30, 60, 90, 120 and 150.
    // They fall due together at 150, and neither may swallow the other's tick.
    advance(150);
    EXPECT_EQ(slow->ticks, 3);
    EXPECT_EQ(fast->ticks, 5);
    b.reset();  // its timer goes with it
    advance(100);
    EXPECT_EQ(slow->ticks, 5);
    EXPECT_EQ(fast->ticks, 5);
    a.reset();
    // With both timers gone nothing may stay scheduled, or a driver would keep waking up for a
    // timer that no longer exists.
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), -1);
}

TEST_F(FakeClockQueue, ListenersAreCalledLastAddedFirstAndMayGoAway) {
    std::vector<int> order;
    auto first = makeObject<CMessageLog>(1);
    auto second = makeObject<CMessageLog>(2);
    first->order = second->order = &order;
    auto window = makeObject<CMessageWindow>();
    window->addMessageListener(first.get());
    window->addMessageListener(second.get());
    EXPECT_TRUE(window->postMessage(0x400, 7, 0));
    // 0 means that something is ready now, so a driver must not sleep before it calls
    // processPending.
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), 0);
    // The result counts messages, not listener calls: one message went to two listeners.
    EXPECT_EQ(m_pQueue->processPending(), 1);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    ASSERT_EQ(first->seen.size(), 1u);
    EXPECT_EQ(first->seen[0].message, 0x400u);
    EXPECT_EQ(first->seen[0].wParam, 7u);

    EXPECT_TRUE(window->removeMessageListener(second.get()));
    // Only the first listener is left, so this message adds a single 1 to the order.
    window->postMessage(0x401, 0, 0);
    m_pQueue->processPending();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 1}));
}

TEST_F(FakeClockQueue, MessagesOfAWindowThatIsGoneAreDropped) {
    auto log = makeObject<CMessageLog>();
    auto window = makeObject<CMessageWindow>();
    window->addMessageListener(log.get());
    // Kept aside because the window object is gone by the time the handle is used again.
    const WindowHandle handle = window->getHandle();
    // Still waiting when the window goes away below. It must be dropped with the window rather
    // than delivered to a dead one or left to wake the driver.
    window->postMessage(0x400, 0, 0);
    window.reset();
    EXPECT_FALSE(m_pQueue->postMessage(handle, 0x400, 0, 0));
    EXPECT_EQ(m_pQueue->processPending(), 0);
    EXPECT_EQ(m_pQueue->getMillisecondsUntilNextEvent(), -1);
}

TEST_F(FakeClockQueue, ProcessPendingRunsOnlyWhatWaitedOnEntry) {
    // Each message posts the next one: one call must still come back.
    class CRepost : public CObject, public virtual CMessageWindow::IMessageListener {
    public:
        void onMessage(uint32_t, WPARAM, LPARAM) override {
            ++count;
            // The new message arrives while processPending is still running, and has to wait for
            // the next call.
            window->postMessage(0x400, 0, 0);
        }
        CMessageWindow* window = nullptr;
        int count = 0;
    };
    auto repost = makeObject<CRepost>();
    auto window = makeObject<CMessageWindow>();
    repost->window = window.get();
    window->addMessageListener(repost.get());
    window->postMessage(0x400, 0, 0);
    // Each call handles the one message that was there when it began, and leaves behind the one
    // posted meanwhile. A call that ran until the queue was empty would never return here.
    EXPECT_EQ(m_pQueue->processPending(), 1);
    EXPECT_EQ(m_pQueue->processPending(), 1);
    EXPECT_EQ(repost->count, 2);
    // Removing the listener first breaks the chain. The run after it then uses up the last message
    // without a new one being posted, and the shared queue is left empty for the next test.
    window->removeMessageListener(repost.get());
    m_pQueue->processPending();
}

TEST_F(FakeClockQueue, PostingFromAnotherThreadWakesTheDriverAndRunsOnTheOwner) {
    std::atomic<int> wakes{0};
    m_pQueue->setWakeHandler([&] { ++wakes; });
    auto log = makeObject<CMessageLog>();
    auto window = makeObject<CMessageWindow>();
    window->addMessageListener(log.get());
    std::thread([&] { EXPECT_TRUE(window->postMessage(0x402, 1, 2)); }).join();
    // At least one wake-up is required; the exact number per post is left open.
    EXPECT_GE(wakes.load(), 1);
    // A timeout of 0 makes this a poll: true while the message waits, false further down once it
    // has been handled.
    EXPECT_TRUE(m_pQueue->waitForEvent(0));
    EXPECT_EQ(m_pQueue->processPending(), 1);
    ASSERT_EQ(log->threads.size(), 1u);
    // The message was posted on another thread, yet the listener has to run on the thread that
    // drives the window's queue.
    EXPECT_EQ(log->threads[0], getThreadManager()->getCurrentThreadId());
    EXPECT_FALSE(m_pQueue->waitForEvent(0));
}

TEST_F(FakeClockQueue, QuitIsHandedToTheDriverOnce) {
    int code = -1;
    EXPECT_FALSE(m_pQueue->takeQuitRequest(code));
    m_pQueue->postQuitMessage(3);
    // A quit request is not counted as a handled message, and processPending leaves it in place
    // for the driver to take.
    EXPECT_EQ(m_pQueue->processPending(), 0);
    EXPECT_TRUE(m_pQueue->takeQuitRequest(code));
    EXPECT_EQ(code, 3);
    // Taking the request uses it up; otherwise a driver that asks in each round would quit again
    // and again.
    EXPECT_FALSE(m_pQueue->takeQuitRequest(code));
}

// Real time from here: counts, with bounds no load can break.
TEST(EventQueueLoop, TimerTicksWhileItsThreadRunsTheLoopWithoutBursts) {
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> ticks;
    int exitCode = -1;
    startThread([&] {
        class CListener : public CObject, public virtual CWindowTimer::ITimerListener {
        public:
            explicit CListener(std::vector<Clock::time_point>& ticks) : m_ticks(ticks) {}
            void onTimer(CWindowTimer*) override {
                m_ticks.push_back(Clock::now());
                // Busy for six periods once: those ticks must not pile up.
                if (m_ticks.size() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // Ends the loop from inside its own handler. No tick may be delivered after this
                // one, which is why the size can be compared with exactly 6.
                if (m_ticks.size() == 6) CThreadEventQueue::getCurrent()->postQuitMessage(4);
            }

        private:
            std::vector<Clock::time_point>& m_ticks;
        };
        auto listener = makeObject<CListener>(ticks);
        auto timer = makeObject<CWindowTimer>(0, 50);
        timer->addListener(listener.get());
        timer->start();
        // Returns the code given to postQuitMessage. The join after this block lets the test read
        // the code and the ticks without a lock.
        exitCode = CThreadEventQueue::getCurrent()->runLoop();
    })->join();
    EXPECT_EQ(exitCode, 4);
    ASSERT_EQ(ticks.size(), 6u);
    // A late tick may be followed closely by one on schedule, but missed
    // ticks never come in a burst: any two ticks two apart lie at least a
    // period apart (less the millisecond clock's rounding).
    for (size_t i = 2; i < ticks.size(); ++i) {
        // If the periods missed during the long second tick were made up for, the third, fourth
        // and fifth would come almost together, and ticks[4] - ticks[2] would be near 0.
        EXPECT_GE(ticks[i] - ticks[i - 2], std::chrono::milliseconds(48)) << i;
    }
    // Each time is taken before the handler sleeps, and the third tick cannot run until the
    // handler has returned, so the whole sleep lies between the two.
    EXPECT_GE(ticks[2] - ticks[1], std::chrono::milliseconds(300));
}

TEST(EventQueueLoop, LoopOnAnotherThreadReceivesPostedMessagesAndQuits) {
    P<CThreadEventQueue> queue;
    P<CMessageWindow> window;
    auto log = makeObject<CMessageLog>();
    uint64_t loopThread = 0;
    P<ISignal> ready = createSignal();
    int exitCode = -1;
    P<IThread> thread = startThread([&] {
        queue = CThreadEventQueue::getCurrent();
        window = makeObject<CMessageWindow>();
        window->addMessageListener(log.get());
        loopThread = getThreadManager()->getCurrentThreadId();
        // Set only after queue, window and loopThread have been filled in, as the test thread uses
        // them as soon as its wait returns. The loop need not be running yet: posted messages wait
        // in the queue.
        ready->set();
        exitCode = queue->runLoop();
        // Released on the thread that made the window, once its loop has ended.
        window.reset();
    });
    ready->wait(-1);
    window->postMessage(0x410, 1, 0);
    window->postMessage(0x411, 2, 0);
    // Posted behind the two messages. Both must still be delivered, in order, before the loop
    // returns with 9.
    queue->postQuitMessage(9);
    thread->join();
    EXPECT_EQ(exitCode, 9);
    ASSERT_EQ(log->seen.size(), 2u);
    EXPECT_EQ(log->seen[0].message, 0x410u);
    EXPECT_EQ(log->seen[1].message, 0x411u);
    EXPECT_EQ(log->threads[0], loopThread);
}

TEST(EventQueueWakeHandler, RemovalWaitsForCallsInProgress) {
    P<CThreadEventQueue> queue = makeObject<CThreadEventQueue>();
    std::atomic<bool> entered{false}, removed{false};
    std::atomic<int> callsAfterRemoval{0};
    // Stays inside the handler for 50 ms so that the removal below falls into a running call. If
    // the removal returned early, the handler would wake up, find removed set and count a late
    // call.
    queue->setWakeHandler([&] {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (removed) ++callsAfterRemoval;
    });
    std::thread poster([&] { queue->postMessage(0, 0x400, 0, 0); });
    while (!entered) std::this_thread::yield();
    // Has to block until the call on the poster thread has returned; only then may the caller
    // destroy what the handler refers to.
    queue->setWakeHandler(nullptr);
    removed = true;  // the driver frees what the handler uses from here on
    poster.join();
    EXPECT_EQ(callsAfterRemoval.load(), 0);
}

TEST(EventQueueWakeHandler, HandlerMayRemoveItself) {
    P<CThreadEventQueue> queue = makeObject<CThreadEventQueue>();
    int calls = 0;
    queue->setWakeHandler([&] {
        ++calls;
        // Called from inside the handler. Waiting for calls in progress must leave out the
        // caller's own, or this line would wait for itself for ever. The second post then finds no
        // handler, and calls stays at 1.
        queue->setWakeHandler(nullptr);
    });
    queue->postMessage(0, 0x400, 0, 0);
    queue->postMessage(0, 0x400, 0, 0);
    EXPECT_EQ(calls, 1);
}

TEST(EventQueueWait, LimitlessTimeoutsSleepInsteadOfSpinning) {
    // A timeout of INT64_MAX overflowed the clock and turned the wait into a
    // busy loop; the waiting thread's own CPU time shows it.
    P<CThreadEventQueue> queue = makeObject<CThreadEventQueue>();
    std::atomic<bool> waiting{false};
    bool result = false;
    long cpuMicros = 0;
    std::thread waiter([&] {
        waiting = true;
        result = queue->waitForEvent(INT64_MAX);
        struct rusage usage {};
        // Asks for the usage of the calling thread only, so it has to be called on the waiter
        // itself. User and system time are added up in microseconds.
        getrusage(RUSAGE_THREAD, &usage);
        cpuMicros = usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec + usage.ru_stime.tv_sec * 1000000L +
                    usage.ru_stime.tv_usec;
    });
    while (!waiting) std::this_thread::yield();
    // A busy loop would use up to 400 ms of processor time during this sleep, while a sleeping
    // wait uses next to none; the limit of 200000 microseconds lies between the two.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    queue->postMessage(0, 0x400, 0, 0);
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_LT(cpuMicros, 200000L);
}
