/*
 * Both clocks are steady, so setting the system time does not make them jump.
 */
#include "engine/preview/MultiMediaTimer.h"

#include <chrono>

namespace reelforge {

double CMultiMediaTimer::getTime() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // The cast cuts off rather than rounds: 1.2349 s reads as 1.234.
    return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count()) / 1000.0;
}

double CPerformanceTimer::getTime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace reelforge
