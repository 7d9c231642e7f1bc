// The system object's message loop, its timer-driven work step, posted
// actions, idle callbacks and the quit request.
#include <algorithm>

#include "base/object/Cast.h"
#include "base/win32/SystemObject.h"
#include "base/win32/TimeManager.h"

namespace peru {
namespace win32 {

namespace {

// Releases a held lock for a call out and takes it back, also on errors.
struct SUnlocked {
    explicit SUnlocked(IMutex* mutex) : m(mutex) { m->unlock(); }
    ~SUnlocked() { m->lock(); }
    SUnlocked(const SUnlocked&) = delete;
    SUnlocked& operator=(const SUnlocked&) = delete;
    IMutex* m;
};

bool isQuitMessage(const SMessage& message) { return message.hWnd == 0 && message.message == kMessageQuit; }

}  // namespace

// --- worker interfaces ---

int64_t CSystem::getLastWorkTime() {
    CMutexLock lock(m_pMutex);
    return m_workerManager.getLastWorkTime();
}

int32_t CSystem::getInterval() {
    CMutexLock lock(m_pMutex);
    return m_workerManager.getInterval();
}

void CSystem::addManager(IWorkerManager* manager) {
    CMutexLock lock(m_pMutex);
    m_workerManager.addManager(manager);
}

bool CSystem::removeManager(IWorkerManager* manager) {
    CMutexLock lock(m_pMutex);
    return m_workerManager.removeManager(manager);
}

void CSystem::addWorker(IWorker* worker) {
    CMutexLock lock(m_pMutex);
    CWorkerManager::addWorker(worker);
}

void CSystem::addCountedWorker(IWorker* worker) {
    CMutexLock lock(m_pMutex);
    CWorkerManager::addCountedWorker(worker);
}

void CSystem::removeWorker(IWorker* worker) {
    CMutexLock lock(m_pMutex);
    CWorkerManager::removeWorker(worker);
}

void CSystem::workerChanged(IWorker*) {
    CMutexLock lock(m_pMutex);
    CWorkerManager::updateInterval();
    setTimerInterval();
}

void CSystem::setTimerInterval() {
    int v = m_workerManager.getInterval();
    if (v == 0) v = 100;
    else if (v < 20) v = 20;
    // Setting the period restarts the timer: only a real change may do it,
    // or frequent changes would keep the tick from ever coming.
    if (v != m_pTimer->getInterval()) m_pTimer->setInterval(v);
}

void CSystem::onTimer(CWindowTimer*) { work(); }

// --- the work step ---

void CSystem::work() {
    CMutexLock lock(m_pMutex);
    // A tick dispatched while this step pumps messages must not start a
    // second step inside the first.
    if (m_bInWork) return;
    m_bInWork = true;
    struct SDone {
        bool& flag;
        ~SDone() { flag = false; }
    } done{m_bInWork};
    IMutex* mutex = m_pMutex.get();

    m_nLastWorkTime = getTimeManager()->getCurrentTime();
    runWorkers(mutex);

    int handled = 0;
    {
        SUnlocked unlocked(mutex);
        P<CThreadEventQueue> queue = CThreadEventQueue::getCurrent();
        SMessage message;
        while (queue->peekMessage(message, 0, 0, 0, true)) {
            pumpWaitingMessage(message);
            ++handled;
        }
    }
    m_nLastWorkTime = getTimeManager()->getCurrentTime();

    while (!m_pActions->isEmpty()) {
        P<IBase> entry(m_pActions->get(0));
        m_pActions->removeAt(0);
        IAction* action = tryCast<IAction>(entry);
        {
            SUnlocked unlocked(mutex);
            if (action) action->run();
        }
        ++handled;
    }

    if (handled > 0) {
        SUnlocked unlocked(mutex);
        runIdleCallbacks();
    }
}

void CSystem::pumpWaitingMessage(const SMessage& message) {
    if (isQuitMessage(message)) requestQuit();
    SMessage copy = message;
    CThreadEventQueue::getCurrent()->dispatchMessage(copy);
    dispatchToMessageHandlers(&copy);
}

void CSystem::runIdleCallbacks() {
    for (SIdleCallback* node = m_pIdleCallbacks; node;) {
        SIdleCallback* next = node->pNext;
        if (node->pfnCallback) node->pfnCallback(node->pUserData);
        node = next;
    }
}

bool CSystem::dispatchToMessageHandlers(SMessage* message) {
    for (int32_t i = m_messageHandlers.getCount() - 1; i >= 0; --i) {
        if (i >= m_messageHandlers.getCount()) continue;
        PFrail<IWin32SystemMessageHandler> handler = m_messageHandlers.get(i);
        if (handler && handler->handleMessage(message)) return true;
    }
    return false;
}

void CSystem::addMessageHandler(IWin32SystemMessageHandler* handler) {
    CMutexLock lock(m_pMutex);
    m_messageHandlers.add(handler);
}

bool CSystem::removeMessageHandler(IWin32SystemMessageHandler* handler) {
    CMutexLock lock(m_pMutex);
    return m_messageHandlers.remove(handler);
}

// --- the loop ---

namespace {

// Makes the calling thread's queue known to requestQuit while it waits.
struct SWaiting {
    SWaiting(IMutex* mutex, std::vector<P<CThreadEventQueue>>& queues, const P<CThreadEventQueue>& queue)
        : m(mutex), list(queues), q(queue) {
        CMutexLock lock(m);
        list.push_back(q);
    }
    ~SWaiting() {
        CMutexLock lock(m);
        auto it = std::find(list.begin(), list.end(), q);
        if (it != list.end()) list.erase(it);
    }
    IMutex* m;
    std::vector<P<CThreadEventQueue>>& list;
    P<CThreadEventQueue> q;
};

}  // namespace

void CSystem::processMessage() {
    P<CThreadEventQueue> queue = CThreadEventQueue::getCurrent();
    SWaiting waiting(m_pMutex.get(), m_waitingQueues, queue);
    // The lock is not held while waiting: other threads may post and quit.
    SMessage message;
    const bool notQuit = queue->getMessage(message);
    queue->dispatchMessage(message);
    dispatchToMessageHandlers(&message);
    if (!notQuit) requestQuit();
}

void CSystem::runMessageLoop() {
    P<CThreadEventQueue> queue = CThreadEventQueue::getCurrent();
    SWaiting waiting(m_pMutex.get(), m_waitingQueues, queue);
    CMutexLock lock(m_pMutex);
    while (!m_bQuit) {
        SUnlocked unlocked(m_pMutex.get());
        SMessage message;
        if (m_pIdleCallbacks && queue->peekMessage(message, 0, 0, 0, true)) {
            pumpWaitingMessage(message);
            continue;
        }
        if (m_pIdleCallbacks) runIdleCallbacks();
        processMessage();
    }
}

void CSystem::postAction(IAction* action) {
    CMutexLock lock(m_pMutex);
    m_pActions->add(action);
}

void CSystem::requestQuit() {
    // Posting wakes the queues' handlers, which belong to outside drivers:
    // never call them with the system mutex held.
    P<CMessageWindow> window;
    std::vector<P<CThreadEventQueue>> queues;
    {
        CMutexLock lock(m_pMutex);
        m_bQuit = true;
        window = m_messageWindow;
        queues = m_waitingQueues;
    }
    window->postMessage(kWakeUpMessage, 0, 0);
    for (const P<CThreadEventQueue>& queue : queues) queue->postMessage(0, kWakeUpMessage, 0, 0);
}

bool CSystem::isQuitRequested() {
    CMutexLock lock(m_pMutex);
    return m_bQuit;
}

void CSystem::setExitCode(int code) {
    CMutexLock lock(m_pMutex);
    m_nExitCode = code;
}

int CSystem::getExitCode() {
    CMutexLock lock(m_pMutex);
    return m_nExitCode;
}

SIdleCallback** CSystem::getIdleCallbacks() { return &m_pIdleCallbacks; }

}  // namespace win32
}  // namespace peru
