// The registry of video frame readers: when each was last used, and a
// clean-up thread that closes the graphs of readers idle for more than 30 s.
// The readers stay alive and rebuild their graph on the next read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "base/object/Base.h"
#include "editor/shell/VideoCleanup.h"

namespace med {

class CPlexoVideo;

// The registry's time and the clean-up thread's sleep; tests replace both.
class IPlexoVideoClock {
public:
    virtual ~IPlexoVideoClock() = default;
    // Whole seconds of local time.
    virtual long now() = 0;
    virtual void sleep(int milliseconds) = 0;
};

class CPlexoVideoManager : public peru::CObject, public virtual IVideoCleanup {
public:
    static constexpr long kIdleSeconds = 30;
    static constexpr int kSleepsPerTick = 100;
    static constexpr int kSleepMilliseconds = 100;

    // clock null: local time and real sleeps.
    explicit CPlexoVideoManager(std::shared_ptr<IPlexoVideoClock> clock = nullptr);
    ~CPlexoVideoManager() override;
    CPlexoVideoManager(const CPlexoVideoManager&) = delete;
    CPlexoVideoManager& operator=(const CPlexoVideoManager&) = delete;

    // The reader was used now. Never called with the reader's own lock held.
    void touch(CPlexoVideo* reader);
    // Forgets the reader; waits while the clean-up is closing it, so that a
    // reader being destroyed is never touched afterwards.
    void remove(CPlexoVideo* reader);
    // Closes the graphs of readers last used more than 30 s ago.
    void releaseIdle();

    void startCleanupThread() override;
    // Returns after at most one more sleep of the thread.
    void stopCleanupThread() override;
    bool isCleanupStopping() const { return m_bStop.load(); }
    bool isCleanupRunning();

    bool isRegistered(CPlexoVideo* reader) const;

private:
    void cleanupLoop();

    std::shared_ptr<IPlexoVideoClock> m_pClock;
    mutable std::mutex m_lock;
    std::condition_variable m_closed;
    std::map<CPlexoVideo*, long> m_lastUse;
    // Readers the clean-up is closing outside m_lock.
    std::multiset<CPlexoVideo*> m_closing;

    std::mutex m_threadLock;
    std::thread m_cleanupThread;
    std::atomic<bool> m_bStop{false};
    // The real clock waits a whole tick at once, woken early only by a stop.
    bool m_bRealClock;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

}  // namespace med
