// Auto-reset signals and the wait on any of several signals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ThreadTestHelpers.h"
#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/Signal.h"

using namespace peru;
using peru_test::eventually;

namespace {

// A signal that is not the library's.
class CForeignSignal : public CObject, public virtual ISignal {
public:
    // The bodies are stubs: waitForAnySignal has to refuse the object for its type, before any of
    // them matters.
    void set() override {}
    void reset() override {}
    bool isSet() override { return false; }
    bool wait(int64_t) override { return false; }
};

}  // namespace

TEST(AutoResetSignal, AWaitTakesTheSetAndResetClearsIt) {
    P<ISignal> s = createAutoResetSignal();
    EXPECT_FALSE(s->isSet());
    s->set();
    s->set();  // not counted: still one set
    EXPECT_TRUE(s->wait(0));
    EXPECT_FALSE(s->wait(0));
    s->set();
    // On an auto-reset signal isSet is not a plain query: it takes the set, so asking again
    // answers false.
    EXPECT_TRUE(s->isSet());
    EXPECT_FALSE(s->isSet());
    s->set();
    s->reset();
    EXPECT_FALSE(s->wait(5));
    s->set();
    // A negative time waits without limit; it returns here because the signal is already set.
    EXPECT_TRUE(s->wait(-1));
    EXPECT_FALSE(s->isSet());
}

TEST(AutoResetSignal, EachSetWakesOneWaiter) {
    P<ISignal> s = createAutoResetSignal();
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (s->wait(-1)) ++woken;
        });
    }
    // Only once both wait can a set wake the wrong number.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    s->set();
    ASSERT_TRUE(eventually([&] { return woken.load() == 1; }));
    // A second waiter woken by mistake gets time to count itself before the check.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(woken.load(), 1);
    // The remaining waiter needs its own set, otherwise the joins below would never return.
    s->set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_FALSE(s->isSet());
}

TEST(WaitForAnySignal, AnswersTheLowestSetIndexAndTakesOnlyThatOne) {
    P<ISignal> manual = createSignal();
    P<ISignal> first = createAutoResetSignal();
    P<ISignal> second = createAutoResetSignal();
    // The position in this array is the priority when several signals are set.
    ISignal* all[] = {manual.get(), first.get(), second.get()};

    EXPECT_EQ(waitForAnySignal(all, 3, 0), -1);
    EXPECT_EQ(waitForAnySignal(all, 3, 10), -1);

    // The higher index is set first, so the answer 1 shows that position decides and not the order
    // of setting. The next wait then takes index 2.
    second->set();
    first->set();
    EXPECT_EQ(waitForAnySignal(all, 3, 0), 1);
    EXPECT_EQ(waitForAnySignal(all, 3, -1), 2);
    EXPECT_EQ(waitForAnySignal(all, 3, 0), -1);

    manual->set();
    second->set();
    EXPECT_EQ(waitForAnySignal(all, 3, 0), 0);
    EXPECT_EQ(waitForAnySignal(all, 3, 0), 0) << "a manual-reset signal stays set";
    EXPECT_TRUE(second->isSet()) << "the auto-reset signal behind it was not taken";
    // 2^32 counts as 0: answers at once.
    manual->reset();
    EXPECT_EQ(waitForAnySignal(all, 3, int64_t(1) << 32), -1);
}

TEST(WaitForAnySignal, WakesWhenAnotherThreadSetsAnyOfThem) {
    for (int which = 0; which < 3; ++which) {
        P<ISignal> signals[] = {createSignal(), createAutoResetSignal(), createAutoResetSignal()};
        ISignal* all[] = {signals[0].get(), signals[1].get(), signals[2].get()};
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            signals[which]->set();
        });
        // The wait usually begins before the setter's sleep ends, so it has to be woken rather
        // than find a signal already set.
        EXPECT_EQ(waitForAnySignal(all, 3, -1), which);
        setter.join();
        // Index 0 is the manual-reset signal and stays set; the other two were taken by the wait.
        EXPECT_EQ(signals[which]->isSet(), which == 0) << which;
    }
}

TEST(WaitForAnySignal, LosesNoSetInAHandshake) {
    // The waiter's registration and its check race with the setter's set every round;
    // a lost wake-up hangs the test.
    P<ISignal> stop = createSignal();
    P<ISignal> ping = createAutoResetSignal();
    P<ISignal> pong = createAutoResetSignal();
    std::atomic<int> answered{0};
    std::thread answerer([&] {
        // stop has index 0, so it wins over ping, and any answer other than 1 ends the loop.
        ISignal* both[] = {stop.get(), ping.get()};
        while (waitForAnySignal(both, 2, -1) == 1) {
            ++answered;
            pong->set();
        }
    });
    const int rounds = 2000;
    for (int i = 0; i < rounds; ++i) {
        ping->set();
        ASSERT_TRUE(pong->wait(-1));
    }
    // Each ping was answered by a pong before the next round, so none is outstanding here and the
    // count must equal the 2000 rounds.
    stop->set();
    answerer.join();
    EXPECT_EQ(answered.load(), rounds);
}

TEST(WaitForAnySignal, RefusesForeignSignalsAndCountsOutsideTheLimit) {
    P<ISignal> own = createSignal();
    P<ISignal> foreign = makeObject<CForeignSignal>();
    ISignal* both[] = {own.get(), foreign.get()};
    EXPECT_THROW(waitForAnySignal(both, 2, 0), CInvalidArgError);
    // One to kMaxWaitSignals signals.
    std::vector<P<ISignal>> many;
    std::vector<ISignal*> pointers;
    // The bound is inclusive, which makes one signal more than the limit, enough for the refused
    // call below.
    for (int32_t i = 0; i <= kMaxWaitSignals; ++i) {
        many.push_back(createAutoResetSignal());
        pointers.push_back(many.back().get());
    }
    // The surplus signal is set so that a call which looked at it would have an answer to give.
    many.back()->set();
    EXPECT_THROW(waitForAnySignal(pointers.data(), 0, 0), CInvalidArgError);
    EXPECT_THROW(waitForAnySignal(pointers.data(), kMaxWaitSignals + 1, 0), CInvalidArgError);
    // The last permitted index is the one set, so the final wait succeeds only if it covers the
    // whole range.
    many[kMaxWaitSignals - 1]->set();
    EXPECT_EQ(waitForAnySignal(pointers.data(), kMaxWaitSignals, 0), kMaxWaitSignals - 1);
}
