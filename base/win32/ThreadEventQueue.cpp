/*
 * Gives each thread that asks a queue of posted messages and window timers, and delivers both to
 * registered windows. A thread either blocks in runLoop, which alternates getMessage and
 * dispatchMessage, or is driven from outside through processPending and
 * getMillisecondsUntilNextEvent. Timer messages are not stored: they are made from the timer list
 * when a due timer is looked up. One mutex guards the shared state, and clocks, wake handlers and
 * window procedures are called without it so that they may call back into the queue. Changes that
 * can affect a wait end in wake(), which rouses blocked threads and runs the wake handler.
 */
#include "base/win32/ThreadEventQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "base/win32/MessageWindow.h"

namespace peru {
namespace win32 {

namespace {

// Shared by all queues, so a handle is unique across the process. Counting up from 0 makes the
// first handle 1 and leaves 0 to mean "no window".
std::atomic<WindowHandle> g_lastHandle{0};

// A steady clock, so that setting the system time neither fires timers early nor holds them back.
int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Longer waits are cut into pieces: the clock's nanoseconds would overflow.
std::chrono::milliseconds boundedWait(int64_t milliseconds) {
    // One day. A wait for a timer 30 days ahead wakes after 24 hours, so callers must loop and
    // work out the remaining time again.
    constexpr int64_t kLongest = 24 * 3600 * 1000;
    return std::chrono::milliseconds(std::clamp<int64_t>(milliseconds, 0, kLongest));
}

// Both bounds are inclusive, and the pair 0, 0 means no filter.
bool inRange(uint32_t message, uint32_t min, uint32_t max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

}  // namespace

// Everything here is read and written under guard. The mutex is not recursive, so code holding it
// must not call now(), wake() or other methods that lock it.
struct CThreadEventQueue::SState {
    struct STimer {
        WindowHandle hWnd;
        uintptr_t id;
        int64_t interval;
        int64_t nextDue;
    };

    std::mutex guard;
    std::condition_variable changed;
    std::deque<SMessage> posted;
    std::vector<STimer> timers;
    // Plain pointers without a reference: a window must be unregistered before it is destroyed.
    std::map<WindowHandle, CMessageWindow*> windows;
    std::function<void()> wakeHandler;
    int wakeCalls = 0;  // handler calls running now
    std::condition_variable wakeCallsDone;
    P<IEventClock> clock;
    // Set by processPending and cleared by takeQuitRequest; getMessage reports a quit through its
    // return value instead.
    bool quitPosted = false;
    int quitCode = 0;

    // The earliest due time of the timers, or -1 without timers.
    int64_t nextDueLocked() const {
        int64_t next = -1;
        for (const STimer& t : timers) {
            if (next < 0 || t.nextDue < next) next = t.nextDue;
        }
        return next;
    }
};

// Created on the thread's first call. The thread keeps one reference until it ends, and other
// holders can keep the queue alive beyond that.
P<CThreadEventQueue> CThreadEventQueue::getCurrent() {
    thread_local P<CThreadEventQueue> queue;
    if (!queue) queue = makeObject<CThreadEventQueue>();
    return queue;
}

CThreadEventQueue::CThreadEventQueue() : m_state(new SState) {}
CThreadEventQueue::~CThreadEventQueue() = default;

// Takes guard itself, so callers fetch the time before they lock. The clock is copied out first,
// which keeps it alive during the call even if setClock replaces it meanwhile.
int64_t CThreadEventQueue::now() {
    P<IEventClock> clock;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        clock = m_state->clock;
    }
    return clock ? clock->getMilliseconds() : steadyMilliseconds();
}

void CThreadEventQueue::setClock(const P<IEventClock>& clock) {
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        m_state->clock = clock;
    }
    // Blocked threads worked out their waits from the old clock and must do so again.
    wake();
}

namespace {
// The queues whose wake handler this thread is running, innermost last.
thread_local std::vector<const void*> t_wakingQueues;
}  // namespace

void CThreadEventQueue::setWakeHandler(std::function<void()> handler) {
    // Declared before the lock, so the old handler is destroyed after guard is free; its captured
    // objects may then use the queue while they are torn down.
    std::function<void()> old;
    std::unique_lock<std::mutex> lock(m_state->guard);
    old = std::move(m_state->wakeHandler);
    m_state->wakeHandler = std::move(handler);
    // The caller may free what the old handler uses once this returns: wait
    // for calls still running, except this thread's own (a handler that
    // unregisters itself).
    const int own = static_cast<int>(std::count(t_wakingQueues.begin(), t_wakingQueues.end(), m_state.get()));
    // Example: two threads are inside the handler and one of them unregisters it. wakeCalls is 2
    // and own is 1, so it waits until the other call has finished.
    m_state->wakeCallsDone.wait(lock, [&] { return m_state->wakeCalls <= own; });
    lock.unlock();
}

void CThreadEventQueue::wake() {
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        handler = m_state->wakeHandler;
        // Counted under the same lock that copies the handler; otherwise setWakeHandler could
        // return between the copy and the call.
        if (handler) ++m_state->wakeCalls;
    }
    m_state->changed.notify_all();
    if (!handler) return;
    // The destructor undoes the count even when the handler throws, so that setWakeHandler does
    // not wait forever.
    struct SCall {
        SState& state;
        explicit SCall(SState& s) : state(s) { t_wakingQueues.push_back(&s); }
        ~SCall() {
            t_wakingQueues.pop_back();
            std::lock_guard<std::mutex> lock(state.guard);
            --state.wakeCalls;
            state.wakeCallsDone.notify_all();
        }
    } call(*m_state);
    handler();
}

// Fails for a window that is not registered with this queue. Handle 0 posts to the thread itself,
// which is how the quit message travels.
bool CThreadEventQueue::postMessage(WindowHandle hWnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        if (hWnd != 0 && m_state->windows.find(hWnd) == m_state->windows.end()) return false;
        m_state->posted.push_back(SMessage{hWnd, message, wParam, lParam});
    }
    wake();
    return true;
}

void CThreadEventQueue::postQuitMessage(int exitCode) {
    // Widening through intptr_t keeps the sign: -1 comes back as -1 when the readers cast wParam
    // down to int.
    postMessage(0, kMessageQuit, static_cast<WPARAM>(static_cast<intptr_t>(exitCode)), 0);
}

// The caller holds guard. Posted messages go first, in posting order; a timer is considered only
// if no posted message matches, and then the one overdue longest wins. With remove false nothing
// changes, so a due timer is found again by the next call.
bool CThreadEventQueue::takeLocked(SMessage& out, WindowHandle hWnd, uint32_t min, uint32_t max,
                                   bool remove, int64_t nowMs) {
    SState& s = *m_state;
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it) {
        if ((hWnd == 0 || it->hWnd == hWnd) && inRange(it->message, min, max)) {
            out = *it;
            if (remove) s.posted.erase(it);
            return true;
        }
    }
    if (!inRange(kMessageTimer, min, max)) return false;
    SState::STimer* due = nullptr;
    for (SState::STimer& t : s.timers) {
        if ((hWnd == 0 || t.hWnd == hWnd) && t.nextDue <= nowMs && (!due || t.nextDue < due->nextDue)) {
            due = &t;
        }
    }
    if (!due) return false;
    out = SMessage{due->hWnd, kMessageTimer, due->id, 0};
    if (remove) {
        // Keep the phase when on time; after a delay, start afresh from now.
        due->nextDue += due->interval;
        // With interval 100 and due time 1000, a look at 1030 gives 1100 next. A look at 1250
        // finds 1100 already past and gives 1350, so missed ticks merge into one.
        if (due->nextDue <= nowMs) due->nextDue = nowMs + due->interval;
    }
    return true;
}

bool CThreadEventQueue::peekMessage(SMessage& out, WindowHandle hWnd, uint32_t min, uint32_t max,
                                    bool remove) {
    const int64_t nowMs = now();
    std::lock_guard<std::mutex> lock(m_state->guard);
    return takeLocked(out, hWnd, min, max, remove, nowMs);
}

bool CThreadEventQueue::getMessage(SMessage& out) {
    for (;;) {
        const int64_t nowMs = now();
        std::unique_lock<std::mutex> lock(m_state->guard);
        // Only a quit message without a window ends the loop; the same number sent to a window is
        // an ordinary message.
        if (takeLocked(out, 0, 0, 0, true, nowMs)) return out.message != kMessageQuit || out.hWnd != 0;
        const int64_t next = m_state->nextDueLocked();
        if (next < 0) {
            m_state->changed.wait(lock);
        } else {
            // The lock is held from the search to the wait, so a message posted in between cannot
            // be missed. Wake-ups without cause are harmless, as the loop looks again.
            m_state->changed.wait_for(lock, boundedWait(std::max<int64_t>(next - nowMs, 1)));
        }
    }
}

// Removes nothing; true means that a message or a due timer is ready. A negative limit waits
// without end, and 0 just checks.
bool CThreadEventQueue::waitForEvent(int64_t milliseconds) {
    const int64_t start = steadyMilliseconds();
    for (;;) {
        const int64_t nowMs = now();
        std::unique_lock<std::mutex> lock(m_state->guard);
        if (!m_state->posted.empty()) return true;
        const int64_t next = m_state->nextDueLocked();
        if (next >= 0 && next <= nowMs) return true;
        int64_t wait = next >= 0 ? next - nowMs : -1;
        if (milliseconds >= 0) {
            // The limit runs on the steady clock even when setClock has replaced the one that
            // drives the timers.
            const int64_t left = milliseconds - (steadyMilliseconds() - start);
            if (left <= 0) return false;
            wait = wait < 0 ? left : std::min(wait, left);
        }
        if (wait < 0) {
            m_state->changed.wait(lock);
        } else {
            m_state->changed.wait_for(lock, boundedWait(wait));
        }
    }
}

LRESULT CThreadEventQueue::dispatchMessage(const SMessage& message) {
    // Thread messages have no receiver and are dropped here, as are messages for a window that has
    // since been unregistered.
    if (message.hWnd == 0) return 0;
    P<CMessageWindow> window;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        auto it = m_state->windows.find(message.hWnd);
        if (it == m_state->windows.end()) return 0;
        // Held for the call: a listener may drop the window's last reference.
        window = it->second;
    }
    return window->windowProc(message.message, message.wParam, message.lParam);
}

void CThreadEventQueue::removeMessages(WindowHandle hWnd, uint32_t min, uint32_t max) {
    SMessage dropped;
    // A matching due timer is not deleted, only moved on to its next due time.
    while (peekMessage(dropped, hWnd, min, max, true)) {
    }
}

int CThreadEventQueue::processPending() {
    int count = 0;
    size_t budget;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        budget = m_state->posted.size();
    }
    // Only what waited on entry: a handler that posts to its own window
    // cannot keep this call going.
    for (; budget > 0; --budget) {
        SMessage message;
        {
            std::lock_guard<std::mutex> lock(m_state->guard);
            // A handler may have run the queue itself or unregistered a window, leaving fewer
            // messages than the budget.
            if (m_state->posted.empty()) break;
            message = m_state->posted.front();
            m_state->posted.pop_front();
            if (message.message == kMessageQuit && message.hWnd == 0) {
                m_state->quitPosted = true;
                m_state->quitCode = static_cast<int>(static_cast<intptr_t>(message.wParam));
                // The quit is kept for takeQuitRequest and the remaining messages are still
                // handled. It uses up budget but is not counted; a later quit overwrites the code.
                continue;
            }
        }
        dispatchMessage(message);
        ++count;
    }
    const int64_t nowMs = now();
    // Handles and ids are noted instead of pointers, because handlers run below may add or remove
    // timers and so move the list's elements.
    std::vector<std::pair<WindowHandle, uintptr_t>> due;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        for (const SState::STimer& t : m_state->timers) {
            if (t.nextDue <= nowMs) due.emplace_back(t.hWnd, t.id);
        }
    }
    for (const auto& [hWnd, id] : due) {
        SMessage tick;
        bool stillDue = false;
        {
            std::lock_guard<std::mutex> lock(m_state->guard);
            for (SState::STimer& t : m_state->timers) {
                // Checked again just before delivery: an earlier handler may have killed or
                // restarted the timer. A restarted one is due after nowMs and is skipped.
                if (t.hWnd == hWnd && t.id == id && t.nextDue <= nowMs) {
                    stillDue = true;
                    // Moved on before the dispatch, so a handler that processes messages itself
                    // does not get the same tick again.
                    t.nextDue += t.interval;
                    if (t.nextDue <= nowMs) t.nextDue = nowMs + t.interval;
                    break;
                }
            }
        }
        if (!stillDue) continue;
        tick = SMessage{hWnd, kMessageTimer, id, 0};
        dispatchMessage(tick);
        ++count;
    }
    return count;
}

// Tells an outside loop how long it may sleep: 0 when something is ready, -1 when there is neither
// a message nor a timer.
int64_t CThreadEventQueue::getMillisecondsUntilNextEvent() {
    const int64_t nowMs = now();
    std::lock_guard<std::mutex> lock(m_state->guard);
    if (!m_state->posted.empty()) return 0;
    const int64_t next = m_state->nextDueLocked();
    if (next < 0) return -1;
    return std::max<int64_t>(next - nowMs, 0);
}

int CThreadEventQueue::runLoop() {
    SMessage message;
    while (getMessage(message)) dispatchMessage(message);
    // getMessage has left the quit message here, so wParam holds the exit code.
    return static_cast<int>(static_cast<intptr_t>(message.wParam));
}

bool CThreadEventQueue::takeQuitRequest(int& exitCode) {
    std::lock_guard<std::mutex> lock(m_state->guard);
    if (!m_state->quitPosted) return false;
    m_state->quitPosted = false;
    exitCode = m_state->quitCode;
    return true;
}

WindowHandle CThreadEventQueue::registerWindow(CMessageWindow* window) {
    const WindowHandle handle = ++g_lastHandle;
    std::lock_guard<std::mutex> lock(m_state->guard);
    m_state->windows[handle] = window;
    return handle;
}

// Drops the window's waiting messages and timers along with its entry, so nothing is left in the
// queue for a dead handle.
void CThreadEventQueue::unregisterWindow(WindowHandle hWnd) {
    std::lock_guard<std::mutex> lock(m_state->guard);
    m_state->windows.erase(hWnd);
    auto& posted = m_state->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const SMessage& m) { return m.hWnd == hWnd; }),
                 posted.end());
    auto& timers = m_state->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(),
                                [&](const SState::STimer& t) { return t.hWnd == hWnd; }),
                 timers.end());
}

// Restarts a timer with the same window and id instead of adding a second. An interval of 0 or
// less, or an unknown window, just removes the old one and answers 0.
uintptr_t CThreadEventQueue::setTimer(WindowHandle hWnd, uintptr_t id, int milliseconds) {
    const int64_t nowMs = now();
    uintptr_t result = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        auto& timers = m_state->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [&](const SState::STimer& t) { return t.hWnd == hWnd && t.id == id; }),
                     timers.end());
        if (milliseconds > 0 && m_state->windows.count(hWnd)) {
            timers.push_back(SState::STimer{hWnd, id, milliseconds, nowMs + milliseconds});
            result = id;
        }
    }
    wake();
    return result;
}

bool CThreadEventQueue::killTimer(WindowHandle hWnd, uintptr_t id) {
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        auto& timers = m_state->timers;
        auto it = std::find_if(timers.begin(), timers.end(),
                               [&](const SState::STimer& t) { return t.hWnd == hWnd && t.id == id; });
        if (it != timers.end()) {
            timers.erase(it);
            found = true;
        }
    }
    // A blocked thread may be waiting for this timer's due time and has to work out a new one.
    if (found) wake();
    return found;
}

}  // namespace win32
}  // namespace peru
