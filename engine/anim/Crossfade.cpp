#include "engine/anim/Crossfade.h"

#include <algorithm>
#include <cmath>

namespace reelforge {

namespace {

// Plain byte arithmetic that the compiler turns into vector code; 16 fractional bits
// keep every level within half a step of the shader's float mix.
inline __attribute__((always_inline)) void mixBytes(const uint8_t* from, const uint8_t* to, uint8_t* out,
                                                    size_t bytes, uint32_t in) {
    const uint32_t keep = 65536u - in;
    for (size_t i = 0; i < bytes; ++i) {
        out[i] = uint8_t((uint32_t(from[i]) * keep + uint32_t(to[i]) * in + 32768u) >> 16);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// With AVX2 the 32-bit products take eight lanes at once, where SSE2 has no such multiply.
// Chosen at run time rather than by the loader: a loader-time choice runs before the
// sanitizers are ready.
__attribute__((target("avx2"))) void mixAvx2(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t bytes,
                                             uint32_t in) {
    mixBytes(from, to, out, bytes, in);
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void crossfadeFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t pixelCount, float progress) {
    const float t = std::clamp(std::isnan(progress) ? 0.0f : progress, 0.0f, 1.0f);
    const uint32_t in = uint32_t(std::lround(double(t) * 65536.0));
    const size_t bytes = pixelCount * 4u;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2()) {
        mixAvx2(from, to, out, bytes, in);
    } else {
        mixBytes(from, to, out, bytes, in);
    }
#else
    mixBytes(from, to, out, bytes, in);
#endif
    for (size_t i = 3; i < bytes; i += 4) out[i] = 255;
}

}  // namespace reelforge
