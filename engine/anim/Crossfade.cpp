#include "engine/anim/Crossfade.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace reelforge {

namespace {

// from + (to - from) x in / 32768, rounded half up: 15 fractional bits keep every level
// within half a step of the shader's float mix, and the difference times the weight fits
// the 16-bit lanes' rounding multiply. The vector path computes the very same levels.
inline void mixBytes(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t bytes, int32_t in) {
    for (size_t pixel = 0; pixel + 4 <= bytes; pixel += 4) {
        for (size_t i = pixel; i < pixel + 3; ++i) {
            const int32_t difference = int32_t(to[i]) - int32_t(from[i]);
            out[i] = uint8_t(int32_t(from[i]) + ((difference * in + 16384) >> 15));
        }
        out[pixel + 3] = 255;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen channels a multiply; the opaque fourth byte is set in the same pass. Chosen at
// run time rather than by the loader: a loader-time choice runs before the sanitizers are
// ready.
__attribute__((target("avx2"))) void mixAvx2(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t bytes,
                                             int32_t in) {
    const __m256i weight = _mm256_set1_epi16(int16_t(in));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m256i f = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(to + i));
        const __m256i fLow = _mm256_unpacklo_epi8(f, zero), fHigh = _mm256_unpackhi_epi8(f, zero);
        const __m256i tLow = _mm256_unpacklo_epi8(t, zero), tHigh = _mm256_unpackhi_epi8(t, zero);
        const __m256i low = _mm256_add_epi16(fLow, _mm256_mulhrs_epi16(_mm256_sub_epi16(tLow, fLow), weight));
        const __m256i high = _mm256_add_epi16(fHigh, _mm256_mulhrs_epi16(_mm256_sub_epi16(tHigh, fHigh), weight));
        const __m256i mixed = _mm256_or_si256(_mm256_packus_epi16(low, high), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), mixed);
    }
    mixBytes(from + i, to + i, out + i, bytes - i, in);
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void crossfadeFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, size_t pixelCount, float progress) {
    const float t = std::clamp(std::isnan(progress) ? 0.0f : progress, 0.0f, 1.0f);
    // 32767 for the whole way: the rounding multiply takes no more, and a difference of
    // at most 255 still lands on the target level.
    const int32_t in = std::min<int32_t>(int32_t(std::lround(double(t) * 32768.0)), 32767);
    const size_t bytes = pixelCount * 4u;
#if defined(__x86_64__) && defined(__GNUC__)
    if (hasAvx2()) {
        mixAvx2(from, to, out, bytes, in);
        return;
    }
#endif
    mixBytes(from, to, out, bytes, in);
}

}  // namespace reelforge
