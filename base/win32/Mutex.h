// Mutexes: the process-local recursive kind, the named kind shared between
// processes, and the scoped lock every guarded region uses.
#pragma once

#include <string>

#include <memory>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"

namespace peru {

class IMutex : public virtual IBase {
public:
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual bool tryLock(int milliseconds) = 0;
};

// Keeps the mutex alive and locked for its own lifetime.
class CMutexLock {
public:
    explicit CMutexLock(const P<IMutex>& mutex) : m_pMutex(mutex) { m_pMutex->lock(); }
    explicit CMutexLock(IMutex* mutex) : m_pMutex(mutex) { m_pMutex->lock(); }
    ~CMutexLock() { m_pMutex->unlock(); }
    CMutexLock(const CMutexLock&) = delete;
    CMutexLock& operator=(const CMutexLock&) = delete;

private:
    P<IMutex> m_pMutex;
};

namespace win32 {

// Recursive; tryLock never waits, whatever time-out it is given.
class CMutexImpl : public CObject, public virtual IMutex {
public:
    CMutexImpl();
    ~CMutexImpl() override;
    void lock() override;
    void unlock() override;
    bool tryLock(int milliseconds) override;

private:
    struct SState;
    std::unique_ptr<SState> m_state;
};

struct SNamedLock;

// A mutex named system-wide: every object of one name, in any process,
// locks the same lock. Recursive for the owning thread; an owner thread or
// process that ends without unlocking releases it.
class CGlobalMutexImpl : public CObject, public virtual IMutex {
public:
    explicit CGlobalMutexImpl(const String& name);
    ~CGlobalMutexImpl() override;
    void lock() override;
    void unlock() override;
    bool tryLock(int milliseconds) override;

private:
    std::shared_ptr<SNamedLock> m_lock;
    String m_sName;
};

// Whether a folder may hold the named locks: a real folder (no link) of
// this user with mode 0700.
bool usableLockFolder(const std::string& folder);

}  // namespace win32
}  // namespace peru
