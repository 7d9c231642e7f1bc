/*
 * Runs a background thread that eases the shown scroll position toward the target. run()
 * alternates pass(), which moves the position and asks for a repaint, with sleep(), which waits as
 * long as pass() answered. Position and flags are shared as atomics; m_bWoken and the stop request
 * change under m_wakeLock, so a signal between the check and the wait is not lost.
 */
#include "editor/timeline/RowListSmoothScrolling.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace med {

double smoothScrollStep(double distance, bool slow) {
    const double size = std::fabs(distance);
    // Written as a negated comparison so that a NaN distance also gives 0.
    if (!(size >= 0.5)) return 0.0;
    if (slow) return std::clamp(distance, -1.0, 1.0);
    const double ratio = size / 64.0;
    // A distance of 64 gives a step of 2, one of 640 a step of 101: long ways shrink fast and end
    // gently.
    const double step = 1.0 + ratio * ratio;
    // A rest under half a pixel would never be stepped and the view would
    // stay a pixel short once truncated: such a step goes all the way.
    if (size - step < 0.5) return distance;
    return distance < 0 ? -step : step;
}

CDynamicRowListBox::CSmoothScrolling::CSmoothScrolling(std::shared_ptr<CScrollPosition> position, Post post,
                                                       Sleep sleep)
    : m_position(std::move(position)), m_post(std::move(post)), m_sleep(std::move(sleep)) {}

CDynamicRowListBox::CSmoothScrolling::~CSmoothScrolling() { stop(); }

void CDynamicRowListBox::CSmoothScrolling::start() {
    if (m_thread.joinable()) return;
    m_stop.store(false);
    m_thread = std::thread([this] { run(); });
}

void CDynamicRowListBox::CSmoothScrolling::stop() {
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CDynamicRowListBox::CSmoothScrolling::wake() {
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_bWoken = true;
    }
    m_wake.notify_all();
}

int CDynamicRowListBox::CSmoothScrolling::pass() {
    const double current = m_position->current.load();
    const int target = m_position->target.load();
    const double step = smoothScrollStep(double(target) - current, m_position->slow.load());
    if (step == 0.0) return kIdleSleep;
    m_position->current.store(current + step);
    // exchange answers the old flag: while a repaint is outstanding the steps go on without
    // posting, and that repaint finds the newest position.
    if (!m_repaintPending.exchange(true) && m_post) m_post();
    return kStepSleep;
}

void CDynamicRowListBox::CSmoothScrolling::run() {
    if (m_stop.load()) return;
    do {
        sleep(pass());
    } while (!m_stop.load());
}

void CDynamicRowListBox::CSmoothScrolling::sleep(int milliseconds) {
    if (m_sleep) {
        m_sleep(milliseconds);
        return;
    }
    std::unique_lock<std::mutex> lock(m_wakeLock);
    if (milliseconds == kIdleSleep)
        m_wake.wait(lock, [this] { return m_stop.load() || m_bWoken; });
    else
        m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_stop.load(); });
    // The next pass reads the target anew, whatever woke it.
    m_bWoken = false;
}

}  // namespace med
