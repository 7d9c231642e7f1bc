// The engine's seconds clocks on the steady clock: the millisecond timer and the fine
// counter the clock-based render timing reads.
#pragma once

#include "engine/core/Utilities.h"

#include "base/object/Base.h"

namespace reelforge {

// Whole milliseconds, in seconds.
class CMultiMediaTimer : public peru::CObject, public ITimer {
public:
    double getTime() override;
};

// Nanosecond resolution, in seconds.
class CPerformanceTimer : public peru::CObject, public ITimer {
public:
    double getTime() override;
};

}  // namespace reelforge
