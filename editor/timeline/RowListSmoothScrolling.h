// The thread that moves the row list's shown scroll position toward its
// target in small eased steps. It reads and writes only the shared scroll
// position and hands each repaint to a poster; the window is never touched
// from here.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "editor/timeline/DynamicRowListBox.h"

namespace med {

// The step of one pass over a distance in pixels (target minus shown):
// nothing within half a pixel; at most a pixel in slow mode; otherwise
// 1 + (|d| / 64)^2, never past the target and never leaving less than
// half a pixel to go.
double smoothScrollStep(double distance, bool slow);

class CDynamicRowListBox::CSmoothScrolling {
public:
    static constexpr int kStepSleep = 5;
    // The rest after a pass that found nothing to do: with the clock's own
    // wait it lasts until wake() or stop(), since only a new target moves.
    static constexpr int kIdleSleep = 100;

    // Waits that many milliseconds between passes.
    using Sleep = std::function<void(int milliseconds)>;
    // Asks the window for a repaint; called from the thread.
    using Post = std::function<void()>;

    // An empty sleep waits on the clock and wakes early when asked to end.
    CSmoothScrolling(std::shared_ptr<CScrollPosition> position, Post post, Sleep sleep = {});
    ~CSmoothScrolling();
    CSmoothScrolling(const CSmoothScrolling&) = delete;
    CSmoothScrolling& operator=(const CSmoothScrolling&) = delete;

    void start();
    // Asks the thread to end and waits for it.
    void stop();
    // The target has changed: a resting thread takes up stepping.
    void wake();
    bool isRunning() const { return m_thread.joinable(); }

    // One pass: a step when away from the target, with a repaint posted unless
    // one is still outstanding. Answers the sleep that follows it.
    int pass();
    // The window has taken the posted repaint; the next step may post again.
    void repaintTaken() { m_repaintPending.store(false); }
    bool isRepaintPending() const { return m_repaintPending.load(); }

private:
    void run();
    void sleep(int milliseconds);

    std::shared_ptr<CScrollPosition> m_position;
    Post m_post;
    Sleep m_sleep;
    std::atomic<bool> m_repaintPending{false};
    std::atomic<bool> m_stop{false};
    // Under m_wakeLock: a wake came since the thread last went to sleep.
    bool m_bWoken = false;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

}  // namespace med
