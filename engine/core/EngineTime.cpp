/*
 * Gives the engine's time from an installed timer, or in steady-clock seconds when none is set.
 */
#include "engine/core/Utilities.h"

#include <atomic>
#include <chrono>

namespace reelforge {

namespace {
std::atomic<ITimer*> g_engineTimer{nullptr};
}

double getEngineTime() {
    if (ITimer* timer = g_engineTimer.load(std::memory_order_acquire)) return timer->getTime();
    auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

// Only the pointer is stored, so the timer must outlive its use; null brings the steady clock
// back.
void setEngineTimer(ITimer* timer) { g_engineTimer.store(timer, std::memory_order_release); }

}  // namespace reelforge
