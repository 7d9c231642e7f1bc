// The worker manager: call order, changes during a pass, the combined
// interval and nested managers.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/win32/WorkerManager.h"

using namespace peru;

namespace {

// A worker that records its runs, can run a hook in the middle of a pass, and counts the managers
// attached to it.
class CTestWorker : public CObject, public virtual IWorker {
public:
    CTestWorker(std::string name, std::vector<std::string>* log, int32_t interval = 0)
        : m_sName(std::move(name)), m_pLog(log), m_nInterval(interval) {}
    void work() override {
        // The name is logged before the hook runs, so a worker that throws or removes itself still
        // appears in the log. The log may be null.
        if (m_pLog) m_pLog->push_back(m_sName);
        if (onWork) onWork();
    }
    int64_t getLastWorkTime() override { return 0; }
    int32_t getInterval() override { return m_nInterval; }
    // This is a plain count that does not tell managers apart: being added twice to the same
    // manager gives 2.
    void addManager(IWorkerManager*) override { ++m_nManagers; }
    bool removeManager(IWorkerManager*) override {
        --m_nManagers;
        return true;
    }

    std::string m_sName;
    // Not owned. The vector must outlive every pass that runs this worker.
    std::vector<std::string>* m_pLog;
    int32_t m_nInterval;
    int m_nManagers = 0;
    std::function<void()> onWork;
};

using Workers = std::vector<P<CTestWorker>>;

// Names the workers "A", "B", "C" by index and gives them the matching intervals. They are added
// without a counted reference, so the caller must keep the returned vector until they are removed.
Workers addWorkers(CWorkerManager& manager, std::vector<std::string>* log, const std::vector<int32_t>& intervals) {
    Workers workers;
    for (size_t i = 0; i < intervals.size(); ++i) {
        workers.push_back(makeObject<CTestWorker>(std::string(1, static_cast<char>('A' + i)), log, intervals[i]));
        manager.addWorker(workers.back().get());
    }
    return workers;
}

// Call this before the vector goes out of scope. In these tests the vector is destroyed before the
// manager, which would otherwise be left with pointers to dead workers.
void removeAll(CWorkerManager& manager, const Workers& workers) {
    for (const auto& w : workers) manager.removeWorker(w.get());
}

}  // namespace

TEST(WorkerManager, EmptyManagerOnlyRecordsTheTime) {
    auto manager = makeObject<CWorkerManager>();
    EXPECT_EQ(manager->getLastWorkTime(), 0);
    EXPECT_EQ(manager->getInterval(), 0);
    manager->work();
    // A pass stamps the time even when there is nothing to run.
    EXPECT_GT(manager->getLastWorkTime(), 0);
    EXPECT_EQ(manager->getInterval(), 0);
}

TEST(WorkerManager, RunsTheLastAddedFirst) {
    std::vector<std::string> log;
    auto manager = makeObject<CWorkerManager>();
    Workers w = addWorkers(*manager, &log, {0, 0, 0});
    manager->work();
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
    removeAll(*manager, w);
}

TEST(WorkerManager, ChangesDuringAPass) {
    // Passes run from the last added to the first, so B, at w[1], acts after C has run and while A
    // is still waiting. Its hook can thus change entries on both sides of the current position.
    struct SCase {
        const char* name;
        std::function<void(CWorkerManager&, Workers&, P<CTestWorker>&)> setUp;
        std::vector<std::string> expected;
    };
    const SCase cases[] = {
        {"B removes itself",
         [](CWorkerManager& m, Workers& w, P<CTestWorker>&) { w[1]->onWork = [&m, &w] { m.removeWorker(w[1].get()); }; },
         {"C", "B", "A"}},
        {"B removes A, which has not run: A is skipped and B runs once",
         [](CWorkerManager& m, Workers& w, P<CTestWorker>&) { w[1]->onWork = [&m, &w] { m.removeWorker(w[0].get()); }; },
         {"C", "B"}},
        {"B removes C, which already ran: nobody runs twice",
         [](CWorkerManager& m, Workers& w, P<CTestWorker>&) { w[1]->onWork = [&m, &w] { m.removeWorker(w[2].get()); }; },
         {"C", "B", "A"}},
        {"B adds D: D waits for the next pass",
         [](CWorkerManager& m, Workers& w, P<CTestWorker>& extra) {
             w[1]->onWork = [&m, &extra] { m.addWorker(extra.get()); };
         },
         {"C", "B", "A"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        auto manager = makeObject<CWorkerManager>();
        Workers w = addWorkers(*manager, &log, {0, 0, 0});
        P<CTestWorker> extra = makeObject<CTestWorker>("D", &log);
        c.setUp(*manager, w, extra);
        manager->work();
        EXPECT_EQ(log, c.expected);
        // The hooks hold references to this iteration's locals, so they are dropped before the
        // clean-up.
        for (const auto& worker : w) worker->onWork = nullptr;
        removeAll(*manager, w);
        // D was added in just one case, and some hooks have already removed a worker that
        // removeAll names again. The clean-up relies on removal of an unregistered worker being
        // harmless.
        manager->removeWorker(extra.get());
    }
}

TEST(WorkerManager, IntervalIsTheGreatestCommonDivisor) {
    // Zero intervals do not take part: {40, 0, 100} gives gcd(40, 100) = 20, and adding 30 lowers
    // it to 10. With no workers, or with zeros alone, the result is 0.
    struct SCase {
        std::vector<int32_t> intervals;
        int32_t expected;
    };
    const SCase cases[] = {
        {{}, 0},           {{0, 0}, 0},        {{0, 25}, 25},    {{10, 15}, 5},
        {{3, 6, 4}, 1},    {{40, 0, 100}, 20}, {{40, 0, 100, 30}, 10},
        {{7, 5}, 1},       {{1}, 1},           {{12}, 12},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.intervals));
        auto manager = makeObject<CWorkerManager>();
        Workers w = addWorkers(*manager, nullptr, c.intervals);
        EXPECT_EQ(manager->getInterval(), c.expected);
        removeAll(*manager, w);
        EXPECT_EQ(manager->getInterval(), 0);
    }
}

TEST(WorkerManager, IntervalFollowsRemovals) {
    auto manager = makeObject<CWorkerManager>();
    Workers w = addWorkers(*manager, nullptr, {40, 0, 100});
    EXPECT_EQ(manager->getInterval(), 20);
    manager->removeWorker(w[0].get());
    // The interval has to be worked out again from the workers that remain. The old result 20
    // alone cannot tell that removing 40 leaves 0 and 100, and so 100.
    EXPECT_EQ(manager->getInterval(), 100);
    manager->removeWorker(w[2].get());
    EXPECT_EQ(manager->getInterval(), 0);
    manager->removeWorker(w[1].get());
}

TEST(WorkerManager, ChildChangesReachTheParent) {
    auto parent = makeObject<CWorkerManager>();
    auto child = makeObject<CWorkerManager>();
    // A manager is itself a worker, so it can be added to another one. While it is empty its
    // interval is 0 and does not affect the parent.
    parent->addWorker(child.get());
    EXPECT_EQ(parent->getInterval(), 0);

    auto worker = makeObject<CTestWorker>("W", nullptr, 30);
    child->addWorker(worker.get());
    EXPECT_EQ(child->getInterval(), 30);
    // Nothing was called on the parent here; the child's new interval has to reach it through the
    // link made by addWorker.
    EXPECT_EQ(parent->getInterval(), 30);

    auto other = makeObject<CTestWorker>("O", nullptr, 45);
    parent->addWorker(other.get());
    // gcd(30, 45) = 15. Once the child's 30 is gone again, the parent goes back to 45.
    EXPECT_EQ(parent->getInterval(), 15);

    child->removeWorker(worker.get());
    EXPECT_EQ(parent->getInterval(), 45);

    // The parent runs the child, which runs its own workers.
    std::vector<std::string> log;
    auto inner = makeObject<CTestWorker>("I", &log);
    child->addWorker(inner.get());
    parent->work();
    // The other worker of the parent runs in this pass too, but it has no log, so "I" stands
    // alone.
    EXPECT_EQ(log, std::vector<std::string>{"I"});
    EXPECT_GT(child->getLastWorkTime(), 0);

    child->removeWorker(inner.get());
    parent->removeWorker(other.get());
    parent->removeWorker(child.get());
    // The link was already undone by removeWorker, so detaching the same parent a second time
    // finds nothing and answers false.
    EXPECT_FALSE(child->removeManager(parent.get()));
}

TEST(WorkerManager, CountedAndUncountedReferences) {
    auto manager = makeObject<CWorkerManager>();
    auto counted = makeObject<CTestWorker>("C", nullptr);
    auto plain = makeObject<CTestWorker>("P", nullptr);
    manager->addCountedWorker(counted.get());
    manager->addWorker(plain.get());
    // A counted worker gains one reference from the manager, while a plain one stays at its single
    // local reference. The same removeWorker serves both kinds and gives back a reference only for
    // the counted one.
    EXPECT_EQ(counted->getRefCount(), 2);
    EXPECT_EQ(plain->getRefCount(), 1);
    EXPECT_EQ(counted->m_nManagers, 1);
    manager->removeWorker(counted.get());
    manager->removeWorker(plain.get());
    EXPECT_EQ(counted->getRefCount(), 1);
    EXPECT_EQ(plain->getRefCount(), 1);
    EXPECT_EQ(counted->m_nManagers, 0);
    EXPECT_EQ(plain->m_nManagers, 0);
}

TEST(WorkerManager, CountedWorkerMayDropItsLastReferenceWhileWorking) {
    auto manager = makeObject<CWorkerManager>();
    auto worker = makeObject<CTestWorker>("C", nullptr);
    CTestWorker* raw = worker.get();
    manager->addCountedWorker(raw);
    // From here on the manager holds the sole reference to the worker, and raw does not keep it
    // alive.
    worker.reset();
    // The removal drops that reference while work() of the same worker is still on the stack. The
    // manager must therefore hold one of its own across the call, and raw must not be used after
    // the pass.
    raw->onWork = [&] { manager->removeWorker(raw); };
    manager->work();  // ASan watches the worker outlive its own call
    EXPECT_EQ(manager->getInterval(), 0);
}

TEST(WorkerManager, DestructionDetachesFromWorkers) {
    auto worker = makeObject<CTestWorker>("W", nullptr);
    {
        auto manager = makeObject<CWorkerManager>();
        manager->addWorker(worker.get());
        // The same worker is registered twice, once uncounted and once counted. Destroying the
        // manager has to undo both registrations and release the one counted reference, which
        // leaves 0 managers and 1 reference.
        manager->addCountedWorker(worker.get());
        EXPECT_EQ(worker->m_nManagers, 2);
    }
    EXPECT_EQ(worker->m_nManagers, 0);
    EXPECT_EQ(worker->getRefCount(), 1);
}

TEST(WorkerManager, AWorkerErrorEndsThePass) {
    std::vector<std::string> log;
    auto manager = makeObject<CWorkerManager>();
    Workers w = addWorkers(*manager, &log, {0, 0, 0});
    w[1]->onWork = [] { throw std::runtime_error("worker failed"); };
    // The exception leaves work() unchanged, so A, which was next in line, does not run.
    EXPECT_THROW(manager->work(), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B"}));
    // Removal must still work after a pass that was cut short.
    removeAll(*manager, w);
}
