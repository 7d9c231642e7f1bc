// The per-thread event queue that carries message windows and their timers:
// messages posted from any thread, timers due on the owning thread. Either
// the library's own blocking loop (getMessage/runLoop) or an outside driver
// (processPending plus getMillisecondsUntilNextEvent and the wake handler)
// runs it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {
namespace win32 {

class CMessageWindow;

using WindowHandle = uint64_t;  // 0: no window
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr uint32_t kMessageQuit = 0x0012;
constexpr uint32_t kMessageTimer = 0x0113;

struct SMessage {
    WindowHandle hWnd = 0;
    uint32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A monotonic millisecond clock; tests put in one of their own.
class IEventClock : public virtual IBase {
public:
    virtual int64_t getMilliseconds() = 0;
};

class CThreadEventQueue : public CObject {
public:
    // The calling thread's queue, made on first use; it lives while the
    // thread or any of its windows does.
    static P<CThreadEventQueue> getCurrent();

    CThreadEventQueue();
    ~CThreadEventQueue() override;

    // --- any thread ---
    // Appends a message and wakes the queue's thread or driver. false when
    // the window does not exist (0 posts to the thread itself).
    bool postMessage(WindowHandle hWnd, uint32_t message, WPARAM wParam, LPARAM lParam);
    // Posts kMessageQuit with the exit code: getMessage answers false for it
    // and runLoop returns the code.
    void postQuitMessage(int exitCode);
    // Called (on the posting thread, without locks) whenever something was
    // posted or a timer changed, so an outside driver can ask again how long
    // to wait. Null removes it.
    void setWakeHandler(std::function<void()> handler);
    // Null restores the steady clock.
    void setClock(const P<IEventClock>& clock);
    int64_t now();

    // --- the owning thread ---
    // Posted messages first, oldest first, then due timers, earliest first.
    // A zero hWnd matches every message; min = max = 0 every number. A timer
    // message taken out schedules the timer's next tick, so ticks missed
    // while the thread was busy collapse into one.
    bool peekMessage(SMessage& out, WindowHandle hWnd, uint32_t min, uint32_t max, bool remove);
    // Waits for a message; false when it is kMessageQuit.
    bool getMessage(SMessage& out);
    // Hands the message to its window; messages of windows that are gone
    // and thread messages are dropped (0).
    LRESULT dispatchMessage(const SMessage& message);
    // Drops every waiting message of the window in the range (timer ticks
    // that are due included).
    void removeMessages(WindowHandle hWnd, uint32_t min, uint32_t max);
    // Blocks until something can be taken or the time is over (-1: no
    // limit); true when something can.
    bool waitForEvent(int64_t milliseconds);
    // Dispatches the messages that were waiting on entry and every timer due
    // now, each once; answers how many. A quit message is noted, not
    // dispatched (takeQuitRequest).
    int processPending();
    // 0 when something is waiting; -1 when nothing is and no timer runs.
    int64_t getMillisecondsUntilNextEvent();
    // The library's own loop: dispatches until the quit message, answers
    // its exit code.
    int runLoop();
    // true once for each quit message processPending met, with its code.
    bool takeQuitRequest(int& exitCode);

    // --- windows and timers (owning thread) ---
    WindowHandle registerWindow(CMessageWindow* window);
    // Also drops the window's messages and timers.
    void unregisterWindow(WindowHandle hWnd);
    // Starts or restarts the window's timer of that id; a period <= 0 or an
    // unknown window makes no timer and answers 0, otherwise the id.
    uintptr_t setTimer(WindowHandle hWnd, uintptr_t id, int milliseconds);
    bool killTimer(WindowHandle hWnd, uintptr_t id);

private:
    struct SState;
    bool takeLocked(SMessage& out, WindowHandle hWnd, uint32_t min, uint32_t max, bool remove,
                    int64_t nowMs);
    void wake();
    std::unique_ptr<SState> m_state;
};

}  // namespace win32
}  // namespace peru
