#include "engine/anim/Crossfade.h"

#include <algorithm>
#include <cmath>

// With AVX2 the 32-bit products take eight lanes at once, where SSE2 has no such
// multiply; the loader picks the version the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define CROSSFADE_VERSIONS __attribute__((target_clones("avx2", "default")))
#else
#define CROSSFADE_VERSIONS
#endif

namespace reelforge {

CROSSFADE_VERSIONS void crossfadeFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t pixelCount, float progress) {
    // 16 fractional bits keep every level within half a step of the shader's float mix.
    const float t = std::clamp(std::isnan(progress) ? 0.0f : progress, 0.0f, 1.0f);
    const uint32_t in = uint32_t(std::lround(double(t) * 65536.0));
    const uint32_t keep = 65536u - in;
    const size_t bytes = pixelCount * 4u;
    // Plain byte arithmetic that the compiler turns into vector code.
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = uint8_t((uint32_t(from[i]) * keep + uint32_t(to[i]) * in + 32768u) >> 16);
    }
    for (size_t i = 3; i < bytes; i += 4) out[i] = 255;
}

}  // namespace reelforge
