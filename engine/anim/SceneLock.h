// Holds the mutex an animation shares with the other animations of its factory
// (they share one render device); no mutex, no lock.
#pragma once

#include "base/win32/Mutex.h"

namespace reelforge {

class CSceneLock {
public:
    explicit CSceneLock(peru::IMutex* mutex) : m_pMutex(mutex) {
        if (m_pMutex) m_pMutex->lock();
    }
    ~CSceneLock() {
        if (m_pMutex) m_pMutex->unlock();
    }
    CSceneLock(const CSceneLock&) = delete;
    CSceneLock& operator=(const CSceneLock&) = delete;

private:
    peru::IMutex* m_pMutex;
};

}  // namespace reelforge
