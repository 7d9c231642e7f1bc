/*
 * Registers a window with the event queue of the thread that constructs it, and hands each message
 * given to windowProc on to the listeners.
 */
#include "base/win32/MessageWindow.h"

namespace peru {
namespace win32 {

CMessageWindow::CMessageWindow(WindowHandle parent)
    : m_hWnd(0), m_hParent(parent), m_pQueue(CThreadEventQueue::getCurrent()) {
    m_hWnd = m_pQueue->registerWindow(this);
}

CMessageWindow::~CMessageWindow() {
    if (m_hWnd) m_pQueue->unregisterWindow(m_hWnd);
    m_hWnd = 0;
}

LRESULT CMessageWindow::windowProc(uint32_t message, WPARAM wParam, LPARAM lParam) {
    // Going down keeps the remaining indexes valid when a listener removes itself. If index 2 of
    // three removes itself and index 1, index 1 is past the end and skipped, then index 0 is
    // called.
    for (int32_t i = m_listeners.getCount() - 1; i >= 0; --i) {
        // Listeners may remove themselves meanwhile.
        if (i >= m_listeners.getCount()) continue;
        PFrail<IMessageListener> listener = m_listeners.get(i);
        if (listener) listener->onMessage(message, wParam, lParam);
    }
    return 0;
}

bool CMessageWindow::postMessage(uint32_t message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd && m_pQueue->postMessage(m_hWnd, message, wParam, lParam);
}

void CMessageWindow::addMessageListener(IMessageListener* listener) { m_listeners.add(listener); }

bool CMessageWindow::removeMessageListener(IMessageListener* listener) { return m_listeners.remove(listener); }

}  // namespace win32
}  // namespace peru
