#include "engine/anim/KenBurns.h"
#include "engine/anim/LinearTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace reelforge {

namespace {

// Where an output column or row samples the picture, or outside when the picture
// does not cover it.
struct STap : SLinearTap {
    bool outside = true;
};

// The shader moves the picture's quad half a pixel left and up, as the renderer
// samples pixel i at i, not at i + 0.5, in the frame's own pixels: texel centres fall
// on sample points. For output pixel i of n the quad coordinate is
// (2 (i + 0.5) / n - 1) / (1 + z) + 2 shift, running -1..1 over the picture; the
// texel at position s has its centre at s + 0.5. Rows run against the quad's y.
std::vector<STap> taps(int32_t count, float zoom, float shift, bool flipped) {
    std::vector<STap> found(size_t(std::max(count, 0)));
    const float n = float(count);
    // Where the quad's edges fall, in pixels from this axis's first sample point,
    // worked in the shader's single precision and snapped to the rasterizer's 1/256
    // pixel. A sample point on an edge counts the rasterizer's way: the first edge
    // holds it, the second does not.
    auto pixelOf = [&](float quad) {
        const float placed = (quad - shift) * zoom;
        const float ndc = flipped ? placed + 1.0f / n : placed - 1.0f / n;
        const float pixel = (flipped ? 1.0f - ndc : ndc + 1.0f) * n / 2.0f;
        return std::round(double(pixel) * 256.0) / 256.0;
    };
    const double first = flipped ? pixelOf(1.0f) : pixelOf(-1.0f);
    const double last = flipped ? pixelOf(-1.0f) : pixelOf(1.0f);
    for (int32_t i = 0; i < count; ++i) {
        if (!(double(i) >= first && double(i) < last)) continue;
        const double screen = 2.0 * (double(i) + 0.5) / double(n) - 1.0;
        const double quad = (flipped ? -screen : screen) / double(zoom) + double(shift);
        const double along = flipped ? (1.0 - quad) * double(n) / 2.0 : (quad + 1.0) * double(n) / 2.0;
        STap& tap = found[size_t(i)];
        // Samples stay half a texel inside the picture, as the shader clamps them.
        static_cast<SLinearTap&>(tap) = linearTap(along - 0.5, count);
        tap.outside = false;
    }
    return found;
}

// out[x] = the row's texels first and second of column x mixed by its weight, per byte.
void blendAlong(const uint8_t* row, const STap* columns, int32_t width, uint8_t* out) {
    int32_t x = 0;
#if defined(__SSE2__)
    // Two pixels at a time in 16-bit lanes: a level times 256 fits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    for (; x + 1 < width; x += 2) {
        const STap& a = columns[x];
        const STap& b = columns[x + 1];
        uint32_t la, ra, lb, rb;
        std::memcpy(&la, row + 4 * size_t(a.first), 4);
        std::memcpy(&ra, row + 4 * size_t(a.second), 4);
        std::memcpy(&lb, row + 4 * size_t(b.first), 4);
        std::memcpy(&rb, row + 4 * size_t(b.second), 4);
        const __m128i left = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(la)), zero);
        const __m128i leftB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(lb)), zero);
        const __m128i right = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(ra)), zero);
        const __m128i rightB = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(rb)), zero);
        const __m128i lefts = _mm_unpacklo_epi64(left, leftB);
        const __m128i rights = _mm_unpacklo_epi64(right, rightB);
        const short wa = short(a.weight), wb = short(b.weight);
        const __m128i weight = _mm_set_epi16(wb, wb, wb, wb, wa, wa, wa, wa);
        const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), weight);
        __m128i mixed = _mm_add_epi16(_mm_mullo_epi16(lefts, keep), _mm_mullo_epi16(rights, weight));
        mixed = _mm_srli_epi16(_mm_add_epi16(mixed, half), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * size_t(x)), _mm_packus_epi16(mixed, zero));
    }
#endif
    for (; x < width; ++x) {
        const STap& column = columns[x];
        const uint8_t* left = row + 4 * size_t(column.first);
        const uint8_t* right = row + 4 * size_t(column.second);
        for (int c = 0; c < 4; ++c) out[4 * size_t(x) + size_t(c)] = mixLevels(left[c], right[c], column.weight);
    }
}

}  // namespace

SKenBurnsView kenBurnsViewAt(const SKenBurnsView& start, const SKenBurnsView& end, double progress) {
    const double t = std::clamp(std::isnan(progress) ? 0.0 : progress, 0.0, 1.0);
    return {start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t, start.z + (end.z - start.z) * t};
}

void drawKenBurnsFrame(const uint8_t* picture, int32_t width, int32_t height, uint8_t* out,
                       const SKenBurnsView& view) {
    if (width < 1 || height < 1) return;
    const float zoom = 1.0f + std::max(float(view.z), 0.0f);
    // A view moved down shows the picture higher up: y runs against the rows.
    std::vector<STap> columns = taps(width, zoom, 2.0f * float(view.x), false);
    const std::vector<STap> rows = taps(height, zoom, -2.0f * float(view.y), true);
    const size_t rowBytes = size_t(width) * 4u;
    // Only the picture's columns some output column samples are blended down the rows;
    // a column outside the picture samples an opaque black texel kept after the row.
    int32_t firstUsed = width, lastUsed = -1;
    for (STap& column : columns) {
        if (column.outside) {
            column.first = column.second = width;
            column.weight = 0;
            continue;
        }
        firstUsed = std::min(firstUsed, column.first);
        lastUsed = std::max(lastUsed, column.second);
    }
    std::vector<uint8_t> blended(rowBytes + 4u);
    std::memcpy(&blended[rowBytes], "\0\0\0\xff", 4);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* target = out + rowBytes * size_t(y);
        const STap& row = rows[size_t(y)];
        if (row.outside || lastUsed < 0) {
            for (size_t x = 0; x < size_t(width); ++x) std::memcpy(target + 4 * x, "\0\0\0\xff", 4);
            continue;
        }
        // Down the rows, then along the row, each step in 256ths rounded to a level, as
        // the renderer filters. All four bytes of a pixel go alike: the picture is
        // opaque, so its alpha comes out 255.
        const size_t begin = size_t(firstUsed) * 4u, end = size_t(lastUsed + 1) * 4u;
        const uint8_t* upper = picture + rowBytes * size_t(row.first);
        const uint8_t* lower = picture + rowBytes * size_t(row.second);
        const uint32_t down = row.weight;
        for (size_t i = begin; i < end; ++i) blended[i] = mixLevels(upper[i], lower[i], down);
        blendAlong(blended.data(), columns.data(), width, target);
    }
}

}  // namespace reelforge
