/*
 * Gives many storages their own per-thread values while using one system slot. The slot holds the
 * calling thread's record, and the manager also links the records in a list so that one thread can
 * clear an index in all of them. Writes go through getThreadRecord, which makes or enlarges the
 * record; reads take whatever record is there. A record leaves the list through removeThread,
 * onThreadEnd or the manager's destructor, and freeRecord then gives up its objects. The manager
 * mutex covers the list and the index bookkeeping, and each record's guard covers its slots.
 */
#include "base/win32/ThreadLocalStorage.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/object/Error.h"
#include "base/object/Singleton.h"
#include "base/win32/Factories.h"
#include "base/win32/ThreadManager.h"

namespace peru {

// The guard orders the owner's reads and writes of its slots against
// clearing by other threads (releaseIndex), so a read never meets an object
// that is being released. Lock order: manager mutex, then guard.
struct CThreadLocalStorageManager::SThreadRecord {
    uint64_t m_nThreadId = 0;
    // Grows only on the owning thread and under the guard, so the owner may compare an index with
    // it unlocked; releaseIndex, coming from other threads, must hold the guard.
    int m_nSlotCount = 0;
    // Each non-null object pointer in here stands for one reference that the slot owns.
    std::unique_ptr<SSlot[]> m_pSlots;
    // Belongs to the manager's list and is covered by the manager mutex, not by m_guard.
    SThreadRecord* m_pNext = nullptr;
    // onThreadEnd is static and receives only the record, so this is its way back to the list and
    // its mutex.
    CThreadLocalStorageManager* m_pManager = nullptr;
    std::mutex m_guard;
};

namespace {
// Objects taken out of slots, released after every lock is let go: their
// destructors may use thread-local storage themselves.
struct SReleaseList {
    std::vector<IBase*> objects;
    ~SReleaseList() {
        for (IBase* object : objects) object->release();
    }
};
}  // namespace

CThreadLocalStorageManager::CThreadLocalStorageManager() : m_pMutex(createMutex()) {
    getSimpleThreadLocalStorageFactory()->createStorage(m_pStorage, &CThreadLocalStorageManager::onThreadEnd);
}

CThreadLocalStorageManager::~CThreadLocalStorageManager() {
    // The list is detached before anything is freed, so an object's destructor that comes back to
    // the manager meets no half-freed records.
    SThreadRecord* record = m_pFirstRecord;
    m_pFirstRecord = nullptr;
    // Deleting the slot first keeps threads that end meanwhile away from
    // the records.
    m_pStorage.reset();
    while (record) {
        // Read the link first: freeRecord deletes the record.
        SThreadRecord* next = record->m_pNext;
        freeRecord(record);
        record = next;
    }
}

// A new index starts out empty in existing records too, because releaseIndex cleared its slots
// before the number could come back.
int CThreadLocalStorageManager::allocateIndex() {
    CMutexLock lock(m_pMutex);
    return m_nIndexCount++;
}

void CThreadLocalStorageManager::releaseIndex(int index) {
    // Declared before the locks on purpose: locals are destroyed in reverse order, so the objects
    // are released after both locks are gone.
    SReleaseList released;
    CMutexLock lock(m_pMutex);
    if (index < 0 || index >= m_nIndexCount) return;
    for (SThreadRecord* record = m_pFirstRecord; record; record = record->m_pNext) {
        std::lock_guard<std::mutex> guard(record->m_guard);
        // This thread has not written since the index was handed out, so its array has no such
        // slot.
        if (record->m_nSlotCount <= index) continue;
        SSlot& slot = record->m_pSlots[index];
        if (slot.m_pObject) released.objects.push_back(slot.m_pObject);
        slot.m_pObject = nullptr;
        slot.m_nValue = 0;
    }
    if (index == m_nIndexCount - 1) {
        m_nIndexCount = index;
        // Releasing the top index also gives back marked ones directly below it. With 0, 1 and 2
        // in use, releasing 1 only marks it; releasing 2 then lowers the count to 2, finds the
        // mark on 1, clears it and stops at 1, which is the next index handed out. The size test
        // is needed because the marks grow only when an index below the top is released.
        while (m_nIndexCount > 0 && m_releasedMarks.size() >= static_cast<size_t>(m_nIndexCount) &&
               m_releasedMarks[m_nIndexCount - 1]) {
            m_releasedMarks[m_nIndexCount - 1] = 0;
            --m_nIndexCount;
        }
    } else {
        if (m_releasedMarks.size() <= static_cast<size_t>(index)) m_releasedMarks.resize(m_nIndexCount, 0);
        m_releasedMarks[index] = 1;
    }
}

CThreadLocalStorageManager::SThreadRecord* CThreadLocalStorageManager::getCurrentRecord() {
    // The storage is null once the manager's destructor has reset it: reads then answer 0 or null,
    // while getThreadRecord raises an error.
    return m_pStorage ? static_cast<SThreadRecord*>(m_pStorage->getValue()) : nullptr;
}

CThreadLocalStorageManager::SThreadRecord* CThreadLocalStorageManager::getThreadRecord(int index) {
    if (index < 0) {
        throw CInvalidArgError(String("thread-local storage index below 0"), String("getThreadRecord"), this);
    }
    if (!m_pStorage) {
        throw CInvalidObjectStateError(String("thread-local storage used while its manager goes"), this);
    }
    SThreadRecord* record = getCurrentRecord();
    if (!record) {
        auto made = std::make_unique<SThreadRecord>();
        made->m_nThreadId = getThreadManager()->getCurrentThreadId();
        made->m_pManager = this;
        // A record of an ended thread that had the same identifier goes.
        removeThread(made->m_nThreadId);
        CMutexLock lock(m_pMutex);
        made->m_pNext = m_pFirstRecord;
        m_pFirstRecord = made.get();
        record = made.release();
        m_pStorage->setValue(record);
    }
    // Usual way out: the slot exists and no lock was needed.
    if (index < record->m_nSlotCount) return record;
    CMutexLock lock(m_pMutex);
    // Makes room for every index handed out so far, not just this one: with five in use, a first
    // write to index 1 makes five slots, and writes to the others need no further growth.
    int count = std::max(m_nIndexCount, index + 1);
    std::unique_ptr<SSlot[]> slots(new SSlot[count]);
    std::lock_guard<std::mutex> guard(record->m_guard);
    // Copies the raw pointers, so the references move to the new array without addRef or release.
    for (int i = 0; i < record->m_nSlotCount; ++i) slots[i] = record->m_pSlots[i];
    record->m_pSlots = std::move(slots);
    record->m_nSlotCount = count;
    return record;
}

void CThreadLocalStorageManager::setValue(int index, int value) {
    SThreadRecord* record = getThreadRecord(index);
    std::lock_guard<std::mutex> guard(record->m_guard);
    record->m_pSlots[index].m_nValue = value;
}

void CThreadLocalStorageManager::setObject(int index, IBase* object) {
    SThreadRecord* record = getThreadRecord(index);
    SReleaseList released;
    // The new reference is taken before the old one is given up, so storing the object already in
    // the slot cannot destroy it.
    if (object) object->addRef();
    std::lock_guard<std::mutex> guard(record->m_guard);
    SSlot& slot = record->m_pSlots[index];
    if (slot.m_pObject) released.objects.push_back(slot.m_pObject);
    slot.m_pObject = object;
}

int CThreadLocalStorageManager::getValue(int index) {
    SThreadRecord* record = getCurrentRecord();
    if (!record || index < 0) return 0;
    std::lock_guard<std::mutex> guard(record->m_guard);
    return index < record->m_nSlotCount ? record->m_pSlots[index].m_nValue : 0;
}

P<IBase> CThreadLocalStorageManager::getObject(int index) {
    SThreadRecord* record = getCurrentRecord();
    if (!record || index < 0) return nullptr;
    std::lock_guard<std::mutex> guard(record->m_guard);
    // The caller's reference is made while the guard is held; otherwise releaseIndex on another
    // thread could release the object in between.
    return index < record->m_nSlotCount ? P<IBase>(record->m_pSlots[index].m_pObject) : nullptr;
}

// The caller must hold the manager mutex. Walking the addresses of the links lets the first record
// be removed like any other.
bool CThreadLocalStorageManager::unlinkLocked(SThreadRecord* record) {
    for (SThreadRecord** link = &m_pFirstRecord; *link; link = &(*link)->m_pNext) {
        if (*link == record) {
            *link = record->m_pNext;
            record->m_pNext = nullptr;
            return true;
        }
    }
    return false;
}

void CThreadLocalStorageManager::removeThread(uint64_t threadId) {
    const uint64_t self = getThreadManager()->getCurrentThreadId();
    if (threadId == kCurrentThread) threadId = self;
    SThreadRecord* found = nullptr;
    {
        CMutexLock lock(m_pMutex);
        for (SThreadRecord* record = m_pFirstRecord; record; record = record->m_pNext) {
            if (record->m_nThreadId == threadId) {
                found = record;
                break;
            }
        }
        if (!found) return;
        unlinkLocked(found);
        // The calling thread's slot must not keep pointing at a freed record.
        if (getCurrentRecord() == found) m_pStorage->setValue(nullptr);
    }
    // Out of the list, the record can no longer be reached by releaseIndex, so it is freed without
    // the mutex.
    freeRecord(found);
}

// The record must be unlinked already, since no guard is taken. The release list is declared after
// the owner, so the objects go first and the record last.
void CThreadLocalStorageManager::freeRecord(SThreadRecord* record) {
    std::unique_ptr<SThreadRecord> owned(record);
    SReleaseList released;
    for (int i = 0; i < record->m_nSlotCount; ++i) {
        if (record->m_pSlots[i].m_pObject) released.objects.push_back(record->m_pSlots[i].m_pObject);
    }
    record->m_nSlotCount = 0;
}

// Threads the library did not start end here with their record.
void CThreadLocalStorageManager::onThreadEnd(void* value) {
    auto* record = static_cast<SThreadRecord*>(value);
    CThreadLocalStorageManager* manager = record->m_pManager;
    {
        CMutexLock lock(manager->m_pMutex);
        // A record no longer in the list belongs to whoever unlinked it and must not be freed a
        // second time.
        if (!manager->unlinkLocked(record)) return;
    }
    freeRecord(record);
}

int CThreadLocalStorageManager::getIndexCount() {
    CMutexLock lock(m_pMutex);
    return m_nIndexCount;
}

int CThreadLocalStorageManager::getSlotCount() {
    SThreadRecord* record = getCurrentRecord();
    if (!record) return 0;
    std::lock_guard<std::mutex> guard(record->m_guard);
    return record->m_nSlotCount;
}

int CThreadLocalStorageManager::getRecordCount() {
    CMutexLock lock(m_pMutex);
    int count = 0;
    for (SThreadRecord* record = m_pFirstRecord; record; record = record->m_pNext) ++count;
    return count;
}

namespace {
P<CThreadLocalStorageManager> createThreadLocalStorageManager() {
    return makeObject<CThreadLocalStorageManager>();
}
}  // namespace

CThreadLocalStorageManager* getThreadLocalStorageManager() {
    return TSingleton<CThreadLocalStorageManager, &createThreadLocalStorageManager>::get();
}

CThreadLocalStorage::CThreadLocalStorage() : m_pManager(getThreadLocalStorageManager()) {
    // Set in the body because m_nIndex is declared before m_pManager, which has to be initialized
    // first.
    m_nIndex = m_pManager->allocateIndex();
}

CThreadLocalStorage::~CThreadLocalStorage() { m_pManager->releaseIndex(m_nIndex); }

void CThreadLocalStorage::setValue(int value) { m_pManager->setValue(m_nIndex, value); }
int CThreadLocalStorage::getValue() { return m_pManager->getValue(m_nIndex); }
void CThreadLocalStorage::setObject(IBase* object) { m_pManager->setObject(m_nIndex, object); }
P<IBase> CThreadLocalStorage::getObject() { return m_pManager->getObject(m_nIndex); }

}  // namespace peru
