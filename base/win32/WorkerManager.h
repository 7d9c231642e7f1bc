// Workers called periodically and the manager that calls them: a manager is
// itself a worker, so managers nest and report the combined interval up.
#pragma once

#include <cstdint>

#include "base/container/SimpleArray.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class IMutex;
class IWorkerManager;

class IWorker : public virtual IBase {
public:
    virtual void work() = 0;
    virtual int64_t getLastWorkTime() = 0;
    // Milliseconds between calls; 0: no periodic call needed.
    virtual int32_t getInterval() = 0;
    virtual void addManager(IWorkerManager* manager) = 0;
    virtual bool removeManager(IWorkerManager* manager) = 0;
};

class IWorkerManager : public virtual IWorker {
public:
    // Uncounted: the worker must be removed before it goes.
    virtual void addWorker(IWorker* worker) = 0;
    // The manager holds a reference until the worker is removed.
    virtual void addCountedWorker(IWorker* worker) = 0;
    // Removes the first entry of the worker.
    virtual void removeWorker(IWorker* worker) = 0;
    virtual void workerChanged(IWorker* worker) = 0;
};

// Takes no lock: used on one thread or under its owner's lock.
class CWorkerManager : public CObject, public virtual IWorkerManager {
public:
    CWorkerManager();
    ~CWorkerManager() override;
    CWorkerManager(const CWorkerManager&) = delete;
    CWorkerManager& operator=(const CWorkerManager&) = delete;

    void work() override;
    int64_t getLastWorkTime() override { return m_nLastWorkTime; }
    int32_t getInterval() override { return m_nInterval; }
    void addManager(IWorkerManager* manager) override;
    bool removeManager(IWorkerManager* manager) override;

    void addWorker(IWorker* worker) override;
    void addCountedWorker(IWorker* worker) override;
    void removeWorker(IWorker* worker) override;
    void workerChanged(IWorker* worker) override;

    // The greatest common divisor of the workers' intervals, then tells the
    // managers this one was added to.
    virtual void updateInterval();

    // Greatest common divisor by Euclid; 1 when either is 0.
    static int32_t gcd(int32_t a, int32_t b);

protected:
    // One pass over the workers, the last added first. Workers added during
    // the pass wait for the next one; workers removed during it are skipped,
    // and no worker runs twice. With a lock, it is released around each
    // call and must be held on entry.
    void runWorkers(IMutex* heldLock);

    TFrailArray<IWorker> m_workers;
    int32_t m_nInterval = 0;
    int64_t m_nLastWorkTime = 0;
    TFrailArray<IWorkerManager> m_managers;

private:
    bool containsWorker(IWorker* worker) const;
};

}  // namespace peru
