// The system object's work step, actions, idle callbacks, workers and loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ThreadTestHelpers.h"
#include "base/win32/SystemObject.h"

using namespace peru;
using namespace peru::win32;

namespace {

class CManualClock : public CObject, public virtual IEventClock {
public:
    // Time stands still until a test moves it, so no tick comes due by itself, however slowly the
    // test runs.
    int64_t getMilliseconds() override { return m_nNow.load(); }
    std::atomic<int64_t> m_nNow{1000};
};

class CAction : public CObject, public virtual IAction {
public:
    // The counter, if given, is not owned and has to outlive the action. It shows when the last
    // reference has gone.
    explicit CAction(std::function<void()> fn, std::atomic<int>* destroyed = nullptr)
        : m_fn(std::move(fn)), m_pDestroyed(destroyed) {}
    ~CAction() override {
        if (m_pDestroyed) ++*m_pDestroyed;
    }
    void run() override { m_fn(); }

private:
    std::function<void()> m_fn;
    std::atomic<int>* m_pDestroyed;
};

class CWorker : public CObject, public virtual IWorker {
public:
    explicit CWorker(std::function<void()> fn) : m_fn(std::move(fn)) {}
    void work() override { m_fn(); }
    // With an interval and a last work time of 0 the worker is run at each tick of these tests.
    int64_t getLastWorkTime() override { return 0; }
    int32_t getInterval() override { return 0; }
    void addManager(IWorkerManager*) override {}
    bool removeManager(IWorkerManager*) override { return true; }

private:
    std::function<void()> m_fn;
};

class CHandler : public CObject, public virtual IWin32SystemMessageHandler {
public:
    bool handleMessage(SMessage* message) override {
        // Keeps the message numbers in the order they arrive, which the quit test compares.
        seen.push_back(message->message);
        return true;
    }
    std::vector<uint32_t> seen;
};

// Tests pass on get() of the temporary returned here. It dies at the end of that statement, so
// postAction has to hold a reference of its own.
P<CAction> action(std::function<void()> fn, std::atomic<int>* destroyed = nullptr) {
    return makeObject<CAction>(std::move(fn), destroyed);
}

// Puts a new node at the head of the system's list; the system frees it when it is destroyed. A
// given owner is referenced by the node, so its count rises from 1 to 2. The list is changed
// without a lock here, so call this before the loop runs.
void addIdleCallback(ISystem* system, void (*fn)(void*), void* data, IBase* owner = nullptr) {
    auto* node = new SIdleCallback;
    node->owner = PFrail<IBase>(owner, true);
    node->pfnCallback = fn;
    node->pUserData = data;
    SIdleCallback** head = system->getIdleCallbacks();
    node->pNext = *head;
    *head = node;
}

// A system on this thread whose ticks follow a manual clock.
class CSystemLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pQueue = CThreadEventQueue::getCurrent();
        // Set before the system is made, so that its first tick is reckoned from the manual clock.
        m_pQueue->setClock(m_pClock);
        m_pSystem = makeObject<CSystem>();
    }
    void TearDown() override {
        // The system goes first, while the queue still has the clock it was set up with. The queue
        // belongs to the thread and serves later tests, so the fixture's clock is then taken out.
        m_pSystem.reset();
        m_pQueue->setClock(nullptr);
    }
    // Moves the clock on and runs what is due.
    int advance(int64_t milliseconds) {
        m_pClock->m_nNow += milliseconds;
        // Exceptions thrown by actions come out through this call, which the error test relies on.
        return m_pQueue->processPending();
    }

    P<CManualClock> m_pClock = makeObject<CManualClock>();
    P<CThreadEventQueue> m_pQueue;
    P<CSystem> m_pSystem;
};

}  // namespace

TEST_F(CSystemLoopTest, ActionFromAnotherThreadRunsOnTheOwnerAtTheNextTick) {
    std::atomic<int> destroyed{0};
    // A default id stands for no thread, which is how the test sees that the action has not run
    // yet.
    std::thread::id ranOn;
    const std::thread::id owner = std::this_thread::get_id();
    std::thread poster([&] { m_pSystem->postAction(action([&] { ranOn = std::this_thread::get_id(); }, &destroyed).get()); });
    poster.join();
    // One millisecond short of the tick: the clock goes from 1000 to 1099, and the tick is due at
    // 1100.
    advance(99);
    EXPECT_EQ(ranOn, std::thread::id());
    EXPECT_EQ(destroyed, 0);  // the queue keeps the action
    advance(1);               // 100 ms after the start: the tick
    EXPECT_EQ(ranOn, owner);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(m_pSystem->getInterval(), 0);
}

// The step has to look at the queue again after each action: the second is posted while the first
// runs, and the clock moves just once.
TEST_F(CSystemLoopTest, ActionPostedByAnActionRunsInTheSameStep) {
    std::vector<int> order;
    m_pSystem->postAction(action([&] {
        order.push_back(1);
        m_pSystem->postAction(action([&] { order.push_back(2); }).get());
    }).get());
    advance(100);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(CSystemLoopTest, IdleCallbacksRunOnlyAfterWork) {
    int calls = 0;
    auto owner = makeObject<CWorker>([] {});
    addIdleCallback(m_pSystem.get(), [](void* n) { ++*static_cast<int*>(n); }, &calls, owner.get());
    EXPECT_EQ(owner->getRefCount(), 2);
    // A tick that finds nothing to do does not count as work, so the callback stays silent.
    advance(100);
    EXPECT_EQ(calls, 0);
    auto window = makeObject<CMessageWindow>();
    window->postMessage(0x0400, 0, 0);
    m_pSystem->work();  // pumps the waiting message
    EXPECT_EQ(calls, 1);
    m_pSystem->postAction(action([] {}).get());
    advance(100);
    EXPECT_EQ(calls, 2);
    m_pSystem.reset();  // frees the node and its owner entry
    EXPECT_EQ(owner->getRefCount(), 1);
}

TEST_F(CSystemLoopTest, LockIsFreeWhileCallingOut) {
    // Each call out asks another thread for something that needs the lock.
    auto otherThreadGetsTheLock = [this] {
        // A different thread has to ask, since a recursive lock would let the calling thread
        // through and hide that it is held. The answer is true if getExitCode returns within 30
        // seconds.
        auto done = std::async(std::launch::async, [this] { return m_pSystem->getExitCode(); });
        return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    bool inAction = false, inWorker = false, inIdle = false;
    auto worker = makeObject<CWorker>([&] { inWorker = otherThreadGetsTheLock(); });
    m_pSystem->addWorker(worker.get());
    m_pSystem->postAction(action([&] { inAction = otherThreadGetsTheLock(); }).get());
    // A lambda that captures cannot become a plain function pointer, so the closure travels
    // through the callback's data pointer.
    struct SData {
        std::function<void()> fn;
    } data{[&] { inIdle = otherThreadGetsTheLock(); }};
    // Runs in the same step, because the action posted above counts as work.
    addIdleCallback(m_pSystem.get(), [](void* d) { static_cast<SData*>(d)->fn(); }, &data);
    advance(100);
    EXPECT_TRUE(inWorker);
    EXPECT_TRUE(inAction);
    EXPECT_TRUE(inIdle);
    m_pSystem->removeWorker(worker.get());
}

TEST_F(CSystemLoopTest, WorkersOfTheSystem) {
    std::vector<char> log;
    // Declared before they are filled, since the second worker's lambda refers to b itself.
    P<CWorker> a, b, c;
    a = makeObject<CWorker>([&] { log.push_back('A'); });
    b = makeObject<CWorker>([&] {
        log.push_back('B');
        // Removes the worker while the system is going through its list and running it; the
        // workers after it still have to get their turn.
        m_pSystem->removeWorker(b.get());
    });
    c = makeObject<CWorker>([&] { log.push_back('C'); });
    m_pSystem->addWorker(a.get());
    m_pSystem->addCountedWorker(b.get());
    m_pSystem->addWorker(c.get());
    advance(100);
    // The worker added last runs first.
    EXPECT_EQ(log, (std::vector<char>{'C', 'B', 'A'}));
    advance(100);
    // The log is not cleared, so the second tick adds just C and A.
    EXPECT_EQ(log, (std::vector<char>{'C', 'B', 'A', 'C', 'A'}));
    // The test's own reference is the one left: removal gave back whatever addCountedWorker had
    // taken.
    EXPECT_EQ(b->getRefCount(), 1);
    // The step does not change the time the system answers.
    EXPECT_EQ(m_pSystem->getLastWorkTime(), 0);
    // Both workers write to the local log, so they are taken out before it goes out of scope.
    m_pSystem->removeWorker(a.get());
    m_pSystem->removeWorker(c.get());
}

TEST_F(CSystemLoopTest, ErrorsPassOutAndLeaveTheRestForTheNextTick) {
    int later = 0;
    m_pSystem->postAction(action([] { throw std::runtime_error("action failed"); }).get());
    m_pSystem->postAction(action([&] { ++later; }).get());
    // The error stops the step at the first action, and the second stays queued.
    EXPECT_THROW(advance(100), std::runtime_error);
    EXPECT_EQ(later, 0);
    // Posted from another thread, which would block here if the exception had left the system's
    // lock held. The next tick then runs both waiting actions, giving 2.
    std::thread([&] { m_pSystem->postAction(action([&] { ++later; }).get()); }).join();
    advance(100);
    EXPECT_EQ(later, 2);
}

TEST_F(CSystemLoopTest, QuitMessageAndHandlers) {
    auto handler = makeObject<CHandler>();
    m_pSystem->addMessageHandler(handler.get());
    auto window = makeObject<CMessageWindow>();
    window->postMessage(0x0401, 0, 0);
    m_pQueue->postQuitMessage(3);
    m_pSystem->work();
    // The quit request posts its wake-up message, which the same pump takes.
    EXPECT_EQ(handler->seen, (std::vector<uint32_t>{0x0401, kMessageQuit, CSystem::kWakeUpMessage}));
    EXPECT_TRUE(m_pSystem->isQuitRequested());
    EXPECT_TRUE(m_pSystem->removeMessageHandler(handler.get()));
    m_pSystem->setExitCode(7);
    EXPECT_EQ(m_pSystem->getExitCode(), 7);
}

TEST(SystemLoop, RunMessageLoopReturnsAfterQuitFromAnotherThread) {
    auto system = makeObject<CSystem>();
    std::atomic<bool> running{false};
    // A plain int will do: idle callbacks run on the thread that runs the loop, which is this one.
    int idle = 0;
    addIdleCallback(system.get(), [](void* n) { ++*static_cast<int*>(n); }, &idle);
    system->postAction(action([&] { running = true; }).get());
    std::thread quitter([&] {
        // Waits until the posted action has run, so that the quit request meets a loop that is
        // already going.
        peru_test::eventually([&] { return running.load(); });
        system->requestQuit();
    });
    system->runMessageLoop();
    quitter.join();
    EXPECT_TRUE(running);
    EXPECT_GT(idle, 0);
    EXPECT_TRUE(system->isQuitRequested());
    system->runMessageLoop();  // the request stays
}

TEST(SystemLoop, ProcessMessageWaitsWithoutTheLock) {
    auto system = makeObject<CSystem>();
    std::atomic<bool> returned{false};
    // The wait takes place on a thread of its own, with its own queue, leaving this thread free to
    // call the system meanwhile.
    std::thread waiter([&] {
        system->processMessage();  // this thread's queue is empty
        returned = true;
    });
    // Every call below needs the system lock; a waiter holding it would
    // block them all. Quit requests repeat until the waiter has seen one.
    system->postAction(action([] {}).get());
    system->setExitCode(1);
    EXPECT_TRUE(peru_test::eventually([&] {
        system->requestQuit();
        return returned.load();
    }));
    waiter.join();
    EXPECT_TRUE(returned);
}

TEST_F(CSystemLoopTest, QuitRequestWakesWithoutHoldingTheLock) {
    // A driver's wake handler that asks another thread for something that
    // needs the system lock.
    bool otherGotTheLock = false;
    // The wake handler runs inside requestQuit, so a lock still held there would keep the other
    // thread from its answer.
    m_pQueue->setWakeHandler([&] {
        auto done = std::async(std::launch::async, [this] { return m_pSystem->getExitCode(); });
        otherGotTheLock = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    });
    m_pSystem->requestQuit();
    // The handler refers to a local variable, so it is removed before the test ends.
    m_pQueue->setWakeHandler(nullptr);
    EXPECT_TRUE(otherGotTheLock);
    EXPECT_TRUE(m_pSystem->isQuitRequested());
}
