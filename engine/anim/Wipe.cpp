#include "engine/anim/Wipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace reelforge {

void wipeFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t width, int32_t height, float progress) {
    if (width < 1 || height < 1) return;
    // The shader's weights, in its single precision, per column: the frame's width as
    // the shader has it (one over the pixel width), pixel i sampled at i + 0.5.
    constexpr float kSoft = 8.0f;
    const float frameWidth = 1.0f / (1.0f / float(width));
    const float t = std::clamp(std::isnan(progress) ? 0.0f : progress, 0.0f, 1.0f);
    const float edge = t * (frameWidth + kSoft) - kSoft * 0.5f;
    std::vector<uint32_t> incoming(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        const float at = (float(x) + 0.5f) / float(width) * frameWidth;
        const float weight = std::clamp((edge - at) / kSoft + 0.5f, 0.0f, 1.0f);
        incoming[size_t(x)] = uint32_t(std::lround(double(weight) * 65536.0));
    }
    const size_t rowBytes = size_t(width) * 4u;
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = rowBytes * size_t(y);
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = row + size_t(x) * 4u;
            const uint32_t in = incoming[size_t(x)];
            const uint32_t keep = 65536u - in;
            for (size_t c = 0; c < 3; ++c) {
                out[at + c] = uint8_t((uint32_t(from[at + c]) * keep + uint32_t(to[at + c]) * in + 32768u) >> 16);
            }
            out[at + 3] = 255;
        }
    }
}

}  // namespace reelforge
