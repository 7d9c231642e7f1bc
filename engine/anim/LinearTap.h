// One tap of the renderer's linear texture filter along an axis, as the pictures made
// on the processor sample their inputs: the two texels either side of a sample point
// and the second one's weight in 256ths.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reelforge {

struct SLinearTap {
    int32_t first = 0;
    int32_t second = 0;
    uint32_t weight = 0;
};

// texel: the sample point in texels, texel centres on whole numbers; held inside the
// count texels, as a sample clamped half a texel inside the picture is.
inline SLinearTap linearTap(double texel, int32_t count) {
    SLinearTap tap;
    const double held = std::clamp(texel, 0.0, double(std::max(count, 1) - 1));
    const double whole = std::floor(held);
    tap.first = int32_t(whole);
    tap.second = std::min(tap.first + 1, std::max(count, 1) - 1);
    tap.weight = uint32_t((held - whole) * 256.0 + 0.5);
    if (tap.weight == 256) {
        tap.first = tap.second;
        tap.weight = 0;
    }
    return tap;
}

// a and b mixed by weight (256ths of b), rounded to a level.
inline uint8_t mixLevels(uint32_t a, uint32_t b, uint32_t weight) {
    return uint8_t((a * (256u - weight) + b * weight + 128u) >> 8);
}

}  // namespace reelforge
