// Thread-local storage for any number of storages over one system slot:
// the process-wide manager of thread records and the storages it serves.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Mutex.h"
#include "base/win32/ThreadLocalStorageSlot.h"

namespace peru {

class IThreadLocalStorage : public virtual IBase {
public:
    virtual void setValue(int value) = 0;
    // 0 on a thread that stored nothing.
    virtual int getValue() = 0;
    // The slot keeps a reference to the object.
    virtual void setObject(IBase* object) = 0;
    // A reference of the caller's own: the slot may be cleared by another
    // thread meanwhile.
    virtual P<IBase> getObject() = 0;
};

// Hands out indexes and keeps each thread's record: one array of slots per
// thread, made when the thread first stores something.
class CThreadLocalStorageManager : public CObject {
public:
    // For removeThread: the calling thread.
    static constexpr uint64_t kCurrentThread = UINT64_MAX;

    CThreadLocalStorageManager();
    ~CThreadLocalStorageManager() override;

    int allocateIndex();
    // Clears the index in every thread. Indexes are reused stack-like: one
    // released below the highest in use comes back only when every index
    // above it is released too.
    void releaseIndex(int index);

    void setValue(int index, int value);
    void setObject(int index, IBase* object);
    // Reads never create or grow a record.
    int getValue(int index);
    P<IBase> getObject(int index);

    // Frees the thread's record and releases its objects. Only for the
    // calling thread or a thread that has ended.
    void removeThread(uint64_t threadId);

    int getIndexCount();
    // Slots of the calling thread's record; 0 when it has none.
    int getSlotCount();
    int getRecordCount();

private:
    struct SSlot {
        int m_nValue = 0;
        IBase* m_pObject = nullptr;
    };
    struct SThreadRecord;

    SThreadRecord* getCurrentRecord();
    SThreadRecord* getThreadRecord(int index);
    // Unlinks the record; the caller frees it outside the lock.
    bool unlinkLocked(SThreadRecord* record);
    static void freeRecord(SThreadRecord* record);
    static void onThreadEnd(void* record);

    P<ISimpleThreadLocalStorage> m_pStorage;
    P<IMutex> m_pMutex;
    SThreadRecord* m_pFirstRecord = nullptr;
    int m_nIndexCount = 0;
    std::vector<uint8_t> m_releasedMarks;
};

CThreadLocalStorageManager* getThreadLocalStorageManager();

// One index of the manager; each thread sees its own value and object.
class CThreadLocalStorage : public CObject, public virtual IThreadLocalStorage {
public:
    CThreadLocalStorage();
    ~CThreadLocalStorage() override;
    void setValue(int value) override;
    int getValue() override;
    void setObject(IBase* object) override;
    P<IBase> getObject() override;
    int getIndex() const { return m_nIndex; }

private:
    int m_nIndex;
    P<CThreadLocalStorageManager> m_pManager;
};

}  // namespace peru
