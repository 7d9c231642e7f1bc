/*
 * Remembers when each video reader was last used and closes the graphs of those left idle, on a
 * background thread once that is started. Readers enter through touch and leave through remove;
 * releaseIdle moves idle ones from m_lastUse to m_closing while it closes them. m_lock guards both
 * collections, m_threadLock the starting and stopping of the thread.
 */
#include "editor/media/PlexoVideoManager.h"

#include <chrono>
#include <vector>

#include <wx/time.h>

#include "editor/media/PlexoVideo.h"

namespace med {

namespace {

class CLocalClock : public IPlexoVideoClock {
public:
    long now() override { return wxGetLocalTime(); }
    void sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace

// Without a clock of the caller's the loop waits on m_wake, which a stop can interrupt; with one
// it sleeps through that clock in short steps.
CPlexoVideoManager::CPlexoVideoManager(std::shared_ptr<IPlexoVideoClock> clock)
    : m_pClock(clock ? clock : std::make_shared<CLocalClock>()), m_bRealClock(!clock) {}

CPlexoVideoManager::~CPlexoVideoManager() {
    // First, because the thread works on the collections.
    stopCleanupThread();
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastUse.clear();
}

void CPlexoVideoManager::touch(CPlexoVideo* reader) {
    const long now = m_pClock->now();
    std::lock_guard<std::mutex> lock(m_lock);
    m_lastUse[reader] = now;
}

// Once this returns, no clean-up is using the reader. Do not call it with the reader's lock held:
// closeGraph needs that lock, and the wait would not end.
void CPlexoVideoManager::remove(CPlexoVideo* reader) {
    std::unique_lock<std::mutex> lock(m_lock);
    m_lastUse.erase(reader);
    m_closed.wait(lock, [&] { return m_closing.count(reader) == 0; });
}

bool CPlexoVideoManager::isRegistered(CPlexoVideo* reader) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lastUse.count(reader) != 0;
}

void CPlexoVideoManager::releaseIdle() {
    std::vector<CPlexoVideo*> idle;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const long now = m_pClock->now();
        for (const auto& [reader, lastUse] : m_lastUse) {
            // A reader used exactly kIdleSeconds ago stays.
            if (lastUse < now - kIdleSeconds) idle.push_back(reader);
        }
        for (CPlexoVideo* reader : idle) {
            m_lastUse.erase(reader);
            // Under the same lock as the erase, so that remove cannot miss a reader about to be
            // closed.
            m_closing.insert(reader);
        }
    }
    // Closing waits for a read in progress, whose reader may touch the
    // registry meanwhile: never under m_lock.
    for (CPlexoVideo* reader : idle) {
        try {
            reader->closeGraph();
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_closing.erase(m_closing.find(reader));
        }
        m_closed.notify_all();
    }
}

void CPlexoVideoManager::startCleanupThread() {
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (m_cleanupThread.joinable()) return;
    m_bStop = false;
    m_cleanupThread = std::thread([this] { cleanupLoop(); });
}

void CPlexoVideoManager::stopCleanupThread() {
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (!m_cleanupThread.joinable()) return;
    {
        std::lock_guard<std::mutex> wake(m_wakeLock);
        // Set under m_wakeLock, so the change cannot fall between the loop's test and its wait and
        // go unnoticed.
        m_bStop = true;
    }
    m_wake.notify_all();
    m_cleanupThread.join();
    m_cleanupThread = std::thread();
}

bool CPlexoVideoManager::isCleanupRunning() {
    std::lock_guard<std::mutex> lock(m_threadLock);
    return m_cleanupThread.joinable();
}

// Waits before it cleans, so the first clean-up comes a full tick after the start.
void CPlexoVideoManager::cleanupLoop() {
    for (;;) {
        if (m_bRealClock) {
            std::unique_lock<std::mutex> wake(m_wakeLock);
            if (m_wake.wait_for(wake, std::chrono::milliseconds(kSleepsPerTick * kSleepMilliseconds),
                                [this] { return m_bStop.load(); }))
                return;
        } else {
            for (int i = 0; i < kSleepsPerTick; ++i) {
                if (m_bStop) return;
                m_pClock->sleep(kSleepMilliseconds);
            }
        }
        if (m_bStop) return;
        releaseIdle();
    }
}

}  // namespace med
