/*
 * Checks per-thread storage: a storage object owns an index, and a manager keeps for a thread a
 * record of slots, each with a value and a counted object. Tests store on one thread and look from
 * another, then end threads or destroy storages and watch destruction counters and record counts.
 * Index reuse matters throughout, since a new storage may get the index of a destroyed one and
 * must not see its contents. The last two tests cover the simpler slot type, which holds one raw
 * pointer per thread and can run out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "ThreadTestHelpers.h"
#include "TestObjects.h"
#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/Signal.h"
#include "base/win32/ThreadLocalStorage.h"
#include "base/win32/ThreadLocalStorageSlot.h"

using namespace peru;
using peru_test::CProbe;
using peru_test::startThread;

namespace {

P<CThreadLocalStorage> newStorage() { return makeObject<CThreadLocalStorage>(); }

// A thread kept alive that runs the functions handed to it, one at a time.
class CHelperThread {
public:
    CHelperThread()
        : m_thread([this] {
              for (;;) {
                  m_request->wait(-1);
                  // The signal stays set until it is reset, so without this the loop would spin
                  // through again at once and take the empty job as the order to end.
                  m_request->reset();
                  // An empty job is the order to stop, sent by the destructor.
                  if (!m_job) break;
                  m_job();
                  // Cleared before completion is announced, so whatever the job captured is
                  // released before run() returns and the next job is not overwritten.
                  m_job = nullptr;
                  m_done->set();
              }
          }) {}
    // run() waits for its job, so the helper is idle here. It has to be joined before the signals
    // it waits on are destroyed.
    ~CHelperThread() {
        m_job = nullptr;
        m_request->set();
        m_thread.join();
    }
    void run(std::function<void()> job) {
        // Has to come before the request: left set from the last job, m_done would let this call
        // return early, and resetting it later could erase the new completion and hang the wait.
        // The job itself needs no lock, because the two signals hand it over, provided that one
        // thread at a time calls run().
        m_done->reset();
        m_job = std::move(job);
        m_request->set();
        m_done->wait(-1);
    }

private:
    P<ISignal> m_request = createSignal();
    P<ISignal> m_done = createSignal();
    std::function<void()> m_job;
    // Declared last, so the signals and the job exist before the thread starts using them.
    std::thread m_thread;
};

}  // namespace

TEST(ThreadLocalStorage, ReadOnAFreshThreadAnswersNothingAndMakesNoRecord) {
    auto storage = newStorage();
    CThreadLocalStorageManager* manager = getThreadLocalStorageManager();
    startThread([&] {
        // Counted on the new thread itself, before its first access, so that the reads below are
        // the only thing that could add a record.
        int records = manager->getRecordCount();
        EXPECT_EQ(storage->getValue(), 0);
        EXPECT_EQ(storage->getObject(), nullptr);
        // An index beyond those in use is answered like an empty slot.
        EXPECT_EQ(manager->getValue(storage->getIndex() + 100), 0);
        EXPECT_EQ(manager->getSlotCount(), 0);
        EXPECT_EQ(manager->getRecordCount(), records);
    })->join();
}

TEST(ThreadLocalStorage, ValuesAndObjectsArePerThread) {
    auto storage = newStorage();
    int destroyed = 0;
    auto probe = makeObject<CProbe>(&destroyed);
    storage->setValue(7);
    storage->setObject(probe.get());
    // One reference is the local variable's, the other the slot's.
    EXPECT_EQ(probe->getRefCount(), 2);
    startThread([&] {
        EXPECT_EQ(storage->getValue(), 0);
        EXPECT_EQ(storage->getObject(), nullptr);
        storage->setValue(9);
        EXPECT_EQ(storage->getValue(), 9);
    })->join();
    EXPECT_EQ(storage->getValue(), 7);
    // Cast to the base type so that both sides are compared as the same pointer type.
    EXPECT_EQ(storage->getObject().get(), static_cast<IBase*>(probe.get()));
    // Overwriting releases the old object.
    storage->setObject(nullptr);
    EXPECT_EQ(probe->getRefCount(), 1);
    EXPECT_EQ(storage->getObject(), nullptr);
}

TEST(ThreadLocalStorage, ObjectStoredByALibraryThreadIsReleasedBeforeJoinReturns) {
    auto storage = newStorage();
    CThreadLocalStorageManager* manager = getThreadLocalStorageManager();
    // Taken as a baseline, because other threads, this one included, may already own records.
    int records = manager->getRecordCount();
    int destroyed = 0;
    P<IThread> thread = startThread([&] {
        // The local reference ends with the lambda, so the slot holds the last one, and a count of
        // 1 after join means the thread's cleanup released it.
        auto probe = makeObject<CProbe>(&destroyed);
        storage->setObject(probe.get());
    });
    thread->join();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager->getRecordCount(), records);
}

TEST(ThreadLocalStorage, ThreadsNotMadeByTheLibraryFreeTheirRecordsWhenTheyEnd) {
    auto storage = newStorage();
    CThreadLocalStorageManager* manager = getThreadLocalStorageManager();
    int records = manager->getRecordCount();
    int destroyed = 0;
    // A plain std::thread runs no library code at its end, so the record has to be freed by a hook
    // at thread exit, still before join returns.
    std::thread([&] {
        auto probe = makeObject<CProbe>(&destroyed);
        storage->setObject(probe.get());
        storage->setValue(3);
    }).join();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(manager->getRecordCount(), records);
}

TEST(ThreadLocalStorage, DestroyingAStorageClearsItInEveryThreadAndItsIndexStartsEmpty) {
    CHelperThread helper;
    int destroyed = 0;
    auto storage = newStorage();
    const int index = storage->getIndex();
    // The temporary reference dies at the end of the statement, leaving the helper's slot as sole
    // owner of its probe.
    helper.run([&] {
        storage->setValue(5);
        storage->setObject(makeObject<CProbe>(&destroyed).get());
    });
    storage->setValue(6);
    storage->setObject(makeObject<CProbe>(&destroyed).get());
    EXPECT_EQ(destroyed, 0);
    // Has to reach into the helper's record from this thread, since the helper is asleep and
    // cannot clear the slot itself.
    storage.reset();
    EXPECT_EQ(destroyed, 2);  // the helper's object too, though it still runs

    // Gets the index just released, so a 5 or 6 left behind in either thread would show up as its
    // value.
    auto again = newStorage();
    ASSERT_EQ(again->getIndex(), index);
    EXPECT_EQ(again->getValue(), 0);
    EXPECT_EQ(again->getObject(), nullptr);
    helper.run([&] {
        EXPECT_EQ(again->getValue(), 0);
        EXPECT_EQ(again->getObject(), nullptr);
    });
}

TEST(ThreadLocalStorage, IndexesAreReusedStackLike) {
    struct SCase {
        const char* name;
        std::vector<int> releaseOrder;  // of three storages b, b+1, b+2
        int nextOffset;                 // the next storage's index - b
    };
    // The index count falls only when the highest index is released, and then also past free ones
    // directly below it. For 0, 2, 1: releasing 0 leaves a hole, 2 lowers the end to b+2, and 1
    // lowers it past the hole to b, so the next offset is 0. With 2 still alive the hole at 1 is
    // not filled, and the next index is b+3.
    const SCase cases[] = {
        {"release 1 then 2", {1, 2}, 1},
        {"release 0 while 1 and 2 live", {0}, 3},
        {"release 0, then 2, then 1", {0, 2, 1}, 0},
        {"release the highest", {2}, 2},
        {"release 1 while 2 lives", {1}, 3},
    };
    CThreadLocalStorageManager* manager = getThreadLocalStorageManager();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<P<CThreadLocalStorage>> storages;
        for (int i = 0; i < 3; ++i) storages.push_back(newStorage());
        const int base = storages[0]->getIndex();
        // The offsets in the table make sense only if the three indexes are consecutive.
        ASSERT_EQ(storages[2]->getIndex(), base + 2);
        for (int i : c.releaseOrder) storages[i].reset();
        auto next = newStorage();
        EXPECT_EQ(next->getIndex(), base + c.nextOffset);
        next.reset();
        storages.clear();
        // With all of them gone the count is back where it began, so each case starts from the
        // same base.
        EXPECT_EQ(manager->getIndexCount(), base);
    }
}

TEST(ThreadLocalStorage, FirstStoreGrowsTheRecordToEveryIndexHandedOut) {
    std::vector<P<CThreadLocalStorage>> storages;
    for (int i = 0; i < 8; ++i) storages.push_back(newStorage());
    CThreadLocalStorageManager* manager = getThreadLocalStorageManager();
    startThread([&] {
        // The first store on this thread creates its record. It is sized for all indexes handed
        // out, not just up to this one, so the two later storages have slots too.
        storages[5]->setValue(55);
        EXPECT_EQ(manager->getSlotCount(), manager->getIndexCount());
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(storages[i]->getValue(), i == 5 ? 55 : 0) << i;
            EXPECT_EQ(storages[i]->getObject(), nullptr) << i;
        }
    })->join();
}

TEST(ThreadLocalStorage, ReadersNeverSeeAnObjectBeingReleasedByAnotherThread) {
    CThreadLocalStorageManager* manager = getThreadLocalStorageManager();
    auto first = newStorage();
    // Noted and released at once, so that the owner thread can write to an index which each
    // storage in the loop below will then take.
    const int index = first->getIndex();
    first.reset();
    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::thread owner([&] {
        while (!stop) {
            manager->setObject(index, makeObject<CProbe>().get());
            for (int i = 0; i < 10; ++i) {
                // The returned pointer counts as a reference, so the probe survives the call to
                // foo() even if the main thread clears the slot in between.
                P<IBase> got = manager->getObject(index);
                if (got) seen += dynamic_cast<CProbe*>(got.get())->foo();
            }
        }
        manager->removeThread(CThreadLocalStorageManager::kCurrentThread);
    });
    // Waits until the owner has really read an object, so the loop below runs against live reads
    // and not against a thread still starting.
    ASSERT_TRUE(peru_test::eventually([&] { return seen.load() > 0; }));
    // Each storage takes the same index and clears it in the owner's record.
    for (int i = 0; i < 2000; ++i) {
        auto storage = newStorage();
        EXPECT_EQ(storage->getIndex(), index);
    }
    stop = true;
    owner.join();
}

TEST(SimpleThreadLocalStorage, HoldsOneValuePerThreadAndRaisesWhenNoSlotIsLeft) {
    P<ISimpleThreadLocalStorage> slot;
    getSimpleThreadLocalStorageFactory()->createStorage(slot);
    int marker = 0;
    EXPECT_EQ(slot->getValue(), nullptr);
    slot->setValue(&marker);
    EXPECT_EQ(slot->getValue(), &marker);
    std::thread([&] { EXPECT_EQ(slot->getValue(), nullptr); }).join();

    std::vector<P<ISimpleThreadLocalStorage>> all;
    bool raised = false;
    // The bound ends the test with a failure should creation never raise.
    for (int i = 0; i < 100000 && !raised; ++i) {
        try {
            all.push_back(makeObject<win32::CSimpleThreadLocalStorage>());
        } catch (const CError&) {
            raised = true;
        }
    }
    EXPECT_TRUE(raised);
    // Returns the slots; without it the creation below, and that of later tests, would find none
    // left.
    all.clear();
    EXPECT_NO_THROW(makeObject<win32::CSimpleThreadLocalStorage>());
}

TEST(SimpleThreadLocalStorage, EndingThreadHandsItsValueToTheCallback) {
    // Static, so that the callback can reach it without capturing anything.
    static std::atomic<int> ended{0};
    // Cleared because a static keeps its count when the test is repeated in one process.
    ended = 0;
    P<ISimpleThreadLocalStorage> slot;
    getSimpleThreadLocalStorageFactory()->createStorage(slot, [](void* value) {
        if (value) ++ended;
    });
    int marker = 0;
    std::thread([&] { slot->setValue(&marker); }).join();
    // This thread never stores anything, so its end must leave the count at 1.
    std::thread([&] {}).join();
    EXPECT_EQ(ended.load(), 1);
}
