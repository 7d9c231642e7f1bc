// The hidden message window: a target for messages on the thread that made
// it, passing each one to its listeners. It lives in that thread's event
// queue.
#pragma once

#include <cstdint>

#include "base/container/SimpleArray.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/ThreadEventQueue.h"

namespace peru {
namespace win32 {

// Belongs to the thread that made it: messages arrive, and the destructor
// must run, there. postMessage may be called from any thread.
class CMessageWindow : public CObject {
public:
    class IMessageListener : public virtual IBase {
    public:
        virtual void onMessage(uint32_t message, WPARAM wParam, LPARAM lParam) = 0;
    };

    // There is no window tree: the parent is only kept.
    explicit CMessageWindow(WindowHandle parent = 0);
    ~CMessageWindow() override;

    // Tells every listener, the last added first; then the default
    // processing, which does nothing and answers 0.
    virtual LRESULT windowProc(uint32_t message, WPARAM wParam, LPARAM lParam);
    bool postMessage(uint32_t message, WPARAM wParam, LPARAM lParam);

    // Uncounted: the listener must outlive the window or remove itself.
    void addMessageListener(IMessageListener* listener);
    bool removeMessageListener(IMessageListener* listener);

    WindowHandle getHandle() const { return m_hWnd; }
    WindowHandle getParent() const { return m_hParent; }
    CThreadEventQueue* getQueue() const { return m_pQueue.get(); }

protected:
    WindowHandle m_hWnd;

private:
    WindowHandle m_hParent;
    P<CThreadEventQueue> m_pQueue;
    TFrailArray<IMessageListener> m_listeners;
};

}  // namespace win32
}  // namespace peru
