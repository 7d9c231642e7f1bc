// The engine's pseudo-random generator behind rand and srand: 15-bit draws
// from the same sequence the array container uses, one state per thread.
#pragma once

#include <cstdint>

namespace reelforge {

inline constexpr int32_t kRandMax = 0x7FFF;

// The next draw, 0 to kRandMax. A thread that never seeded starts as if seeded with 1.
int32_t rand() noexcept;
// Restarts the calling thread's sequence.
void srand(uint32_t seed) noexcept;

}  // namespace reelforge
