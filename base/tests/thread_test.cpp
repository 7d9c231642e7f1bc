/*
 * Exercises signals and the worker threads that are started, held back and released through them.
 * A test typically parks a worker on a signal, inspects the state while it is blocked, sets the
 * signal, then joins and reads what the worker left behind. Objects that count their own
 * destruction show how long a thread keeps its work alive. The later tests cover self-joins,
 * exceptions leaving the work function and the text of creation errors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "ThreadTestHelpers.h"
#include "TestObjects.h"
#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/Signal.h"
#include "base/win32/Thread.h"
#include "base/win32/ThreadLocalStorage.h"
#include "base/win32/ThreadManager.h"

using namespace peru;
using peru_test::CProbe;
using peru_test::eventually;
using peru_test::startThread;

TEST(Signal, NewSignalIsUnsetAndSetHoldsUntilReset) {
    P<ISignal> s = createSignal();
    EXPECT_FALSE(s->isSet());
    EXPECT_FALSE(s->wait(0));
    EXPECT_FALSE(s->wait(1));
    s->set();
    // The three timeouts stand for polling, a bounded wait and an endless one. A successful wait
    // must not consume the signal, or the second pass would fail and the third, with -1, would
    // never return.
    for (int64_t timeout : {int64_t(0), int64_t(10), int64_t(-1)}) {
        EXPECT_TRUE(s->wait(timeout)) << timeout;
    }
    EXPECT_TRUE(s->isSet());
    // Sets are not counted: after two of them a single reset is enough to make the signal unset
    // again.
    s->set();
    EXPECT_TRUE(s->isSet());
    s->reset();
    EXPECT_FALSE(s->isSet());
    EXPECT_FALSE(s->wait(1));
}

TEST(Signal, TimeoutCountsModulo32Bits) {
    P<ISignal> s = createSignal();
    // 2^32 is 0 in the low 32 bits: answers at once instead of waiting.
    EXPECT_FALSE(s->wait(int64_t(1) << 32));
}

TEST(Signal, WaitingForeverWakesEveryWaiterWhenAnotherThreadSets) {
    P<ISignal> s = createSignal();
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            if (s->wait(-1)) ++woken;
        });
    }
    std::thread setter([&] {
        // The pause gives the waiters time to block first. A waiter that starts late still finds
        // the signal set, so the count reaches 3 either way.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s->set();
    });
    setter.join();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_TRUE(s->isSet());
}

TEST(Thread, RunsTheWorkOnceOnItsOwnThread) {
    IThreadManager* tm = getThreadManager();
    std::atomic<int> runs{0};
    // Plain integers are enough here, because the worker writes them and this thread reads them
    // after join, which orders the accesses.
    uint64_t workerId = 0, workerIdAgain = 0;
    P<IThread> thread = startThread([&] {
        ++runs;
        workerId = tm->getCurrentThreadId();
        tm->yield(true);
        tm->yield(false);
        tm->sleep(1);
        workerIdAgain = tm->getCurrentThreadId();
    });
    EXPECT_EQ(thread->join(), 0u);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(workerId, workerIdAgain);
    // The id is 64 bits wide but its upper half must be zero, so it can be narrowed to 32 bits
    // without loss.
    EXPECT_EQ(workerId >> 32, 0u);
    EXPECT_NE(workerId, tm->getCurrentThreadId());
    EXPECT_EQ(tm->getCurrentThreadId(), tm->getCurrentThreadId());
}

// Calls run() on the thread; counts its own destruction through CProbe.
class CBlockedWork : public CProbe {
public:
    CBlockedWork(std::atomic<int>* destroyed, P<ISignal> go) : CProbe(destroyed), m_pGo(std::move(go)) {}
    void run() {
        m_pGo->wait(-1);
        // Set as the last step, after the wait, so a false flag means run() has not got past the
        // signal.
        finished = true;
    }
    std::atomic<bool> finished{false};

private:
    P<ISignal> m_pGo;
};

TEST(Thread, DroppingEveryOutsideReferenceDoesNotStopARunningThread) {
    std::atomic<int> destroyed{0};
    P<ISignal> go = createSignal();
    // Points into the work object without owning it. It may be read only while the thread still
    // holds that object, which means before go is set.
    std::atomic<bool>* finished = nullptr;
    {
        auto work = makeObject<CBlockedWork>(&destroyed, go);
        finished = &work->finished;
        P<IThread> thread;
        // The first pointer is the object run() is called on, the second the one whose lifetime is
        // tied to the thread, and true asks for a counted reference to it. That reference is the
        // last one once this block ends.
        getThreadManager()->createThread(
            thread, SThreadParams::bind<&CBlockedWork::run>(work.get(), work.get(), true));
    }
    // The thread object (and the work it keeps) outlives its holders.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(destroyed.load(), 0);
    EXPECT_FALSE(finished->load());
    go->set();
    // No handle is left to join, so the test polls until the ending thread has let go of its work.
    EXPECT_TRUE(eventually([&] { return destroyed.load() == 1; }));
}

TEST(Thread, UncountedObjectIsNotKeptAlive) {
    int destroyed = 0;
    auto probe = makeObject<CProbe>(&destroyed);
    P<ISignal> go = createSignal();
    auto work = makeObject<CBlockedWork>(nullptr, go);
    P<IThread> thread;
    // Runs on work but names probe as the tied object, with false for counting, so probe's count
    // stays at 1. The local reference keeps work alive, which is why the thread is joined before
    // the test ends.
    getThreadManager()->createThread(
        thread, SThreadParams::bind<&CBlockedWork::run>(work.get(), probe.get(), false));
    EXPECT_EQ(probe->getRefCount(), 1);
    go->set();
    thread->join();
    thread.reset();
    // Dropping the thread must not release a reference it never took; that would bring the count
    // from 1 to 0 and destroy the probe under its owner.
    EXPECT_EQ(probe->getRefCount(), 1);
}

TEST(Thread, JoinWaitsForTheEndAndReturnsAtOnceAfterItFromSeveralWaiters) {
    P<ISignal> go = createSignal();
    auto work = makeObject<CBlockedWork>(nullptr, go);
    P<IThread> thread;
    getThreadManager()->createThread(thread,
                                     SThreadParams::bind<&CBlockedWork::run>(work.get(), work.get(), true));
    std::atomic<int> joined{0};
    std::atomic<bool> sawUnfinished{false};
    std::vector<std::thread> joiners;
    for (int i = 0; i < 3; ++i) {
        joiners.emplace_back([&] {
            EXPECT_EQ(thread->join(), 0u);
            // The flag is set before the thread can end, so finding it false here would prove that
            // join returned too early.
            if (!work->finished) sawUnfinished = true;
            ++joined;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(joined.load(), 0);
    go->set();
    for (auto& t : joiners) t.join();
    EXPECT_EQ(joined.load(), 3);
    EXPECT_FALSE(sawUnfinished.load());
    // After the end: at once, again and again.
    EXPECT_EQ(thread->join(), 0u);
    EXPECT_EQ(thread->join(), 0u);
}

TEST(Thread, JoiningItselfRaisesInsteadOfHanging) {
    // Declared before the worker starts, because the lambda joins through this very variable.
    P<IThread> self;
    P<ISignal> ready = createSignal();
    std::atomic<bool> raised{false};
    self = startThread([&] {
        ready->wait(-1);
        try {
            self->join();
        } catch (const CInvalidObjectStateError&) {
            raised = true;
        }
    });
    // Set after self has been assigned. Without this handshake the worker could read the pointer
    // while it is still empty or being written.
    ready->set();
    self->join();
    EXPECT_TRUE(raised.load());
}

TEST(Thread, EscapingErrorIsLoggedAndTheThreadStillCleansUp) {
    std::atomic<int> destroyed{0};
    P<CThreadLocalStorage> storage = makeObject<CThreadLocalStorage>();
    testing::internal::CaptureStderr();
    {
        P<IThread> thread = startThread([&] {
            // Unwinding drops this local reference, which leaves the slot as the last owner. A
            // count of 1 after join therefore proves that the slot was emptied too.
            auto probe = makeObject<CProbe>(&destroyed);
            storage->setObject(probe.get());
            throw CError(String("worker broke"));
        });
        thread->join();
        // The slot's object went before join returned.
        EXPECT_EQ(destroyed.load(), 1);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("worker broke"), std::string::npos) << log;
    // An exception of a type unrelated to CError must be stopped at the thread's boundary as well;
    // reaching the line after join is the whole check.
    P<IThread> other = startThread([] { throw 42; });
    other->join();
}

TEST(Thread, CreationErrorsCarryTheSystemDescription) {
    struct SCase {
        const char* message;
        int error;
        const char* expected;  // null: the placeholder filled with some text
    };
    // With error 0 there is nothing to describe, so the parentheses and the space before them
    // vanish with the placeholder. EAGAIN has a system text that varies by platform, so only its
    // frame is compared.
    const SCase cases[] = {
        {"Error creating thread (%ERRORDESC%).", 0, "Error creating thread."},
        {"Error creating event (%ERRORDESC%).", 0, "Error creating event."},
        {"Error creating thread (%ERRORDESC%).", EAGAIN, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            win32::detail::throwCreationError(c.message, c.error);
            FAIL() << "no error";
        } catch (const CError& e) {
            std::string text = toStdString(e.getText());
            EXPECT_EQ(toStdString(e.getType()), "Error");
            if (c.expected) {
                EXPECT_EQ(text, c.expected);
            } else {
                EXPECT_EQ(text.find("%ERRORDESC%"), std::string::npos) << text;
                // Searching backwards from position 0 can match at the very start only, which
                // makes this a prefix test.
                EXPECT_EQ(text.rfind("Error creating thread (", 0), 0u) << text;
                // Longer than the same message with empty parentheses, so some description was
                // filled in.
                EXPECT_GT(text.size(), std::string("Error creating thread ().").size()) << text;
            }
        }
    }
}
