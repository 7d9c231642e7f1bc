// The window timer: a message window whose one timer calls its listeners on
// every tick of the owning thread's event queue.
#pragma once

#include <cstdint>

#include "base/container/SimpleArray.h"
#include "base/win32/MessageWindow.h"

namespace peru {
namespace win32 {

// Idle after construction; runs after start. Ticks missed while the thread
// was busy collapse into one. Like its window, it belongs to its thread.
class CWindowTimer : public CMessageWindow {
public:
    class ITimerListener : public virtual IBase {
    public:
        virtual void onTimer(CWindowTimer* timer) = 0;
    };

    static constexpr uintptr_t kTimerId = 17;

    explicit CWindowTimer(WindowHandle parent = 0, int interval = 0);
    ~CWindowTimer() override;

    // Raises CInvalidArgError for a negative period and keeps the old one.
    // While running, the new period applies at once; a period of 0 never
    // ticks.
    void setInterval(int milliseconds);
    int getInterval() const { return m_nInterval; }
    // Starts, or restarts from now.
    void start();
    bool isRunning() const { return m_bStarted; }

    // Uncounted: the listener must outlive the timer, be its owner, or
    // remove itself.
    void addListener(ITimerListener* listener);
    bool removeListener(ITimerListener* listener);

    LRESULT windowProc(uint32_t message, WPARAM wParam, LPARAM lParam) override;

private:
    int m_nInterval = 0;
    uintptr_t m_nTimerId = 0;
    bool m_bStarted = false;
    TFrailArray<ITimerListener> m_timerListeners;
};

}  // namespace win32
}  // namespace peru
