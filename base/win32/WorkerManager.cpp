/*
 * Calls run down a tree of managers and intervals travel up it. work() stamps the time and calls
 * the listed workers, and a worker that is itself a manager does the same for its own list.
 * Adding, removing or changing a worker leads to updateInterval(), which recomputes the combined
 * period and tells the parent managers, whose workerChanged() recomputes theirs in turn.
 */
#include "base/win32/WorkerManager.h"

#include <vector>

#include "base/win32/Mutex.h"
#include "base/win32/TimeManager.h"

namespace peru {

CWorkerManager::CWorkerManager() = default;

CWorkerManager::~CWorkerManager() {
    IWorkerManager* self = this;
    // Workers still listed must forget this manager, or a later interval change could call into a
    // destroyed object.
    for (int32_t i = m_workers.getCount() - 1; i >= 0; --i) {
        if (i >= m_workers.getCount()) continue;
        PFrail<IWorker> worker = m_workers.get(i);
        if (worker) worker->removeManager(self);
    }
    m_nInterval = 0;
}

int32_t CWorkerManager::gcd(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return 1;
    // For 40 and 60 the pairs go (60, 40), (40, 20), (20, 0), giving 20; a smaller first argument
    // only costs one more round.
    while (b != 0) {
        int32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool CWorkerManager::containsWorker(IWorker* worker) const {
    IBase* base = worker;
    const auto& items = m_workers.m_pStorage->m_array;
    for (int32_t i = 0; i < items.m_nCount; ++i) {
        if (items.m_pItems[i].get() == base) return true;
    }
    return false;
}

void CWorkerManager::runWorkers(IMutex* heldLock) {
    // The pass works on the list as it stood at its start; a worker still
    // listed when its turn comes runs, so removals in between never shift
    // another worker into a second call.
    std::vector<IWorker*> pass;
    pass.reserve(static_cast<size_t>(m_workers.getCount()));
    for (int32_t i = m_workers.getCount() - 1; i >= 0; --i) pass.push_back(m_workers.get(i).get());
    for (IWorker* candidate : pass) {
        if (!candidate || !containsWorker(candidate)) continue;
        // Counted for the call: the worker may drop its last other reference.
        P<IWorker> worker(candidate);
        if (heldLock) {
            heldLock->unlock();
            // The destructor takes the lock back even if work() throws, and does so before the
            // counted reference above is released.
            struct SRelock {
                IMutex* m;
                ~SRelock() { m->lock(); }
            } relock{heldLock};
            worker->work();
        } else {
            worker->work();
        }
    }
}

void CWorkerManager::work() {
    // Stamped before the pass, so it tells when the pass began, in microseconds, while intervals
    // are in milliseconds.
    m_nLastWorkTime = getTimeManager()->getCurrentTime();
    runWorkers(nullptr);
}

void CWorkerManager::addManager(IWorkerManager* manager) { m_managers.add(manager); }

bool CWorkerManager::removeManager(IWorkerManager* manager) { return m_managers.remove(manager); }

void CWorkerManager::addWorker(IWorker* worker) {
    m_workers.add(worker);
    updateInterval();
    worker->addManager(this);
}

void CWorkerManager::addCountedWorker(IWorker* worker) {
    m_workers.addCounted(worker);
    updateInterval();
    worker->addManager(this);
}

void CWorkerManager::removeWorker(IWorker* worker) {
    // Held until the end: removing a counted entry may drop the last reference.
    P<IWorker> keep(worker);
    worker->removeManager(this);
    m_workers.remove(worker);
    updateInterval();
}

void CWorkerManager::workerChanged(IWorker*) { updateInterval(); }

void CWorkerManager::updateInterval() {
    m_nInterval = 0;
    const int32_t n = m_workers.getCount();
    for (int32_t i = 0; i < n; ++i) {
        PFrail<IWorker> worker = m_workers.get(i);
        if (!worker) continue;
        const int32_t v = worker->getInterval();
        // A worker without a period must not reach gcd(), which answers 1 for a zero and would
        // force the shortest period.
        if (v == 0) continue;
        m_nInterval = m_nInterval == 0 ? v : gcd(v, m_nInterval);
        // 1 divides every interval, so later workers cannot change the result.
        if (m_nInterval <= 1) {
            m_nInterval = 1;
            break;
        }
    }
    IWorker* self = this;
    for (int32_t i = m_managers.getCount() - 1; i >= 0; --i) {
        if (i >= m_managers.getCount()) continue;
        PFrail<IWorkerManager> manager = m_managers.get(i);
        if (manager) manager->workerChanged(self);
    }
}

}  // namespace peru
