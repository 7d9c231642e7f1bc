/*
 * Runs one queue timer on the message window and passes its ticks to the listeners. Only start()
 * creates the timer; setInterval() stores the period and goes through start() once the timer has
 * been started. Ticks arrive in windowProc(), which calls the listeners directly and then lets the
 * base class see the message too.
 */
#include "base/win32/WindowTimer.h"

#include "base/object/Error.h"
#include "base/object/Localize.h"

namespace peru {
namespace win32 {

CWindowTimer::CWindowTimer(WindowHandle parent, int interval) : CMessageWindow(parent) {
    if (interval != 0) setInterval(interval);
}

CWindowTimer::~CWindowTimer() {
    if (m_nTimerId) getQueue()->killTimer(m_hWnd, m_nTimerId);
}

void CWindowTimer::setInterval(int milliseconds) {
    if (milliseconds < 0) {
        throw CInvalidArgError(localize(String("peru.win32.CWindowTimer.IntervalGEZero"),
                                        String("window timer intervals have to be >=0")),
                               String(null), nullptr);
    }
    m_nInterval = milliseconds;
    if (m_bStarted) start();
}

void CWindowTimer::start() {
    CThreadEventQueue* queue = getQueue();
    if (m_nTimerId) {
        queue->killTimer(m_hWnd, m_nTimerId);
        m_nTimerId = 0;
    }
    // A tick of the killed timer may still be queued and could be taken as an early tick of the
    // new period.
    queue->removeMessages(m_hWnd, kMessageTimer, kMessageTimer);
    m_bStarted = true;
    m_nTimerId = queue->setTimer(m_hWnd, kTimerId, m_nInterval);
}

void CWindowTimer::addListener(ITimerListener* listener) { m_timerListeners.add(listener); }

bool CWindowTimer::removeListener(ITimerListener* listener) { return m_timerListeners.remove(listener); }

LRESULT CWindowTimer::windowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == kMessageTimer && m_nTimerId != 0 && wParam == m_nTimerId) {
        // Ticks that piled up while the thread was busy count as this one.
        getQueue()->removeMessages(m_hWnd, kMessageTimer, kMessageTimer);
        for (int32_t i = m_timerListeners.getCount() - 1; i >= 0; --i) {
            // A listener may remove entries during its call: if three shrink to one at index 2,
            // index 1 is skipped and index 0 still runs.
            if (i >= m_timerListeners.getCount()) continue;
            PFrail<ITimerListener> listener = m_timerListeners.get(i);
            if (listener) listener->onTimer(this);
        }
    }
    return CMessageWindow::windowProc(message, wParam, lParam);
}

}  // namespace win32
}  // namespace peru
