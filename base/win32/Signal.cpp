/*
 * Implements events on a mutex, a flag and a condition variable, plus a wait over several of them
 * at once. Waits on a single signal sleep on its own condition variable, while waitForAnySignal
 * puts one stack-held waiter on the list of each signal and sleeps on that. A set therefore has to
 * wake both kinds. Locks are taken in one order, signal guard first and waiter guard second, and
 * waitForAnySignal holds no waiter guard while it takes a signal's.
 */
#include "base/win32/Signal.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/object/Error.h"
#include "base/win32/Thread.h"

namespace peru {
namespace win32 {

// One waitForAnySignal call: each of its signals pokes it when set.
struct CSignalImpl::SWaiter {
    std::mutex guard;
    std::condition_variable poked;
    bool wasPoked = false;
};

struct CSignalImpl::SState {
    std::mutex guard;
    std::condition_variable changed;
    bool set = false;
    // Registered under guard; set pokes them while it holds guard, so a waiter
    // that has taken itself out is never touched again.
    std::vector<SWaiter*> waiters;
};

CSignalImpl::CSignalImpl(bool autoReset) : m_bAutoReset(autoReset) {
    try {
        m_state.reset(new SState);
    } catch (const std::system_error& e) {
        detail::throwCreationError("Error creating event (%ERRORDESC%).", e.code().value());
    }
}

CSignalImpl::~CSignalImpl() = default;

void CSignalImpl::set() {
    {
        std::lock_guard<std::mutex> lock(m_state->guard);
        m_state->set = true;
        // A poke only says "look again": with an auto-reset signal several waiters may be poked,
        // but the one that first finds the flag set clears it and the others go back to sleep.
        for (SWaiter* waiter : m_state->waiters) {
            std::lock_guard<std::mutex> waiterLock(waiter->guard);
            waiter->wasPoked = true;
            waiter->poked.notify_one();
        }
    }
    if (m_bAutoReset)
        m_state->changed.notify_one();
    else
        m_state->changed.notify_all();
}

void CSignalImpl::reset() {
    std::lock_guard<std::mutex> lock(m_state->guard);
    m_state->set = false;
}

bool CSignalImpl::isSet() { return wait(0); }

bool CSignalImpl::wait(int64_t milliseconds) {
    // The cast wraps: -1 becomes UINT32_MAX, the unlimited wait, and 4294967301 becomes 5 ms.
    const uint32_t timeout = static_cast<uint32_t>(milliseconds);
    std::unique_lock<std::mutex> lock(m_state->guard);
    auto isSetNow = [this] { return m_state->set; };
    bool seen = true;
    if (timeout == UINT32_MAX)
        m_state->changed.wait(lock, isSetNow);
    else
        seen = m_state->changed.wait_for(lock, std::chrono::milliseconds(timeout), isSetNow);
    // Still under the guard that saw the flag, so no two waits can take the same set.
    if (seen && m_bAutoReset) m_state->set = false;
    return seen;
}

}  // namespace win32

int32_t waitForAnySignal(ISignal* const* signals, int32_t count, int64_t milliseconds) {
    using win32::CSignalImpl;
    if (count < 1 || count > kMaxWaitSignals)
        throw CInvalidArgError(String("count"), String("waitForAnySignal"), nullptr);
    // On the stack: render loops wait here every frame.
    CSignalImpl* impls[kMaxWaitSignals];
    for (int32_t i = 0; i < count; ++i) {
        // A null entry also casts to null and is refused below.
        impls[i] = dynamic_cast<CSignalImpl*>(signals[i]);
        if (!impls[i]) throw CInvalidArgError(String("signals"), String("waitForAnySignal"), signals[i]);
    }
    // Takes the set of the first signal found set; under each signal's own guard.
    auto takeFirstSet = [&impls, count]() -> int32_t {
        for (int32_t i = 0; i < count; ++i) {
            std::lock_guard<std::mutex> lock(impls[i]->m_state->guard);
            if (impls[i]->m_state->set) {
                if (impls[i]->m_bAutoReset) impls[i]->m_state->set = false;
                return i;
            }
        }
        return -1;
    };

    const uint32_t timeout = static_cast<uint32_t>(milliseconds);
    int32_t found = takeFirstSet();
    if (found >= 0 || timeout == 0) return found;

    CSignalImpl::SWaiter waiter;
    for (int32_t i = 0; i < count; ++i) {
        std::lock_guard<std::mutex> lock(impls[i]->m_state->guard);
        impls[i]->m_state->waiters.push_back(&waiter);
    }
    // A fixed deadline, so pokes that yield nothing don't lengthen the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        // Registered first, checked second: a set in between has poked the waiter.
        found = takeFirstSet();
        if (found >= 0) break;
        std::unique_lock<std::mutex> lock(waiter.guard);
        if (timeout == UINT32_MAX) {
            waiter.poked.wait(lock, [&waiter] { return waiter.wasPoked; });
        } else if (!waiter.poked.wait_until(lock, deadline, [&waiter] { return waiter.wasPoked; })) {
            // set locks the signal's guard and then the waiter's; keeping this lock while taking
            // signal guards could deadlock. The last look catches a set that arrived right at the
            // deadline.
            lock.unlock();
            found = takeFirstSet();
            break;
        }
        // Cleared before the next check, so a set arriving after that check pokes again and isn't
        // lost.
        waiter.wasPoked = false;
    }
    // The waiter must leave every list before its stack frame ends. A signal passed twice was
    // registered twice, and each pass removes one entry.
    for (int32_t i = 0; i < count; ++i) {
        std::lock_guard<std::mutex> lock(impls[i]->m_state->guard);
        auto& list = impls[i]->m_state->waiters;
        list.erase(std::find(list.begin(), list.end(), &waiter));
    }
    return found;
}

}  // namespace peru
