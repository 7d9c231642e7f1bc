#include "engine/anim/KenBurns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace reelforge {

namespace {

// Where an output column or row samples the picture: the two texels and the second
// one's weight in 256ths, or outside when the picture does not cover it.
struct STap {
    int32_t first = 0;
    int32_t second = 0;
    uint32_t weight = 0;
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
        const double texel = std::clamp(along - 0.5, 0.0, double(n) - 1.0);
        const double whole = std::floor(texel);
        tap.first = int32_t(whole);
        tap.second = std::min(tap.first + 1, count - 1);
        tap.weight = uint32_t(std::lround((texel - whole) * 256.0));
        if (tap.weight == 256) {
            tap.first = tap.second;
            tap.weight = 0;
        }
        tap.outside = false;
    }
    return found;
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
    const std::vector<STap> columns = taps(width, zoom, 2.0f * float(view.x), false);
    const std::vector<STap> rows = taps(height, zoom, -2.0f * float(view.y), true);
    const size_t rowBytes = size_t(width) * 4u;
    std::vector<uint16_t> blended(rowBytes);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* target = out + rowBytes * size_t(y);
        const STap& row = rows[size_t(y)];
        if (row.outside) {
            for (size_t x = 0; x < size_t(width); ++x) std::memcpy(target + 4 * x, "\0\0\0\xff", 4);
            continue;
        }
        // Down the rows first, into 8.8 fixed point, then along the row.
        const uint8_t* upper = picture + rowBytes * size_t(row.first);
        const uint8_t* lower = picture + rowBytes * size_t(row.second);
        const uint32_t down = row.weight;
        for (size_t i = 0; i < rowBytes; ++i) {
            blended[i] = uint16_t(uint32_t(upper[i]) * (256u - down) + uint32_t(lower[i]) * down);
        }
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* pixel = target + 4 * size_t(x);
            const STap& column = columns[size_t(x)];
            if (column.outside) {
                std::memcpy(pixel, "\0\0\0\xff", 4);
                continue;
            }
            const uint16_t* left = &blended[4 * size_t(column.first)];
            const uint16_t* right = &blended[4 * size_t(column.second)];
            const uint32_t across = column.weight;
            for (int c = 0; c < 3; ++c) {
                pixel[c] = uint8_t((uint32_t(left[c]) * (256u - across) + uint32_t(right[c]) * across + 32768u) >> 16);
            }
            pixel[3] = 0xFF;
        }
    }
}

}  // namespace reelforge
