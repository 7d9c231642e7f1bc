#include "engine/anim/Slide.h"
#include "engine/anim/LinearTap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace reelforge {

namespace {

// Where an output column samples, and in which picture.
struct STap : SLinearTap {
    bool incoming = false;
};

}  // namespace

void slideFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t width, int32_t height, float progress) {
    if (width < 1 || height < 1) return;
    // The shader's choice and sample point, in its single precision, per column: pixel
    // i sampled at (i + 0.5) / width of the frame; texel centres at k + 0.5; samples past
    // a picture's edge take its edge texel.
    const float t = std::clamp(std::isnan(progress) ? 0.0f : progress, 0.0f, 1.0f);
    const float edge = 1.0f - t;
    std::vector<STap> taps(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x) {
        const float u = (float(x) + 0.5f) / float(width);
        STap& tap = taps[size_t(x)];
        tap.incoming = u >= edge;
        const float at = tap.incoming ? u - edge : u + t;
        static_cast<SLinearTap&>(tap) = linearTap(double(at) * double(width) - 0.5, width);
    }
    const size_t rowBytes = size_t(width) * 4u;
    for (int32_t y = 0; y < height; ++y) {
        const size_t row = rowBytes * size_t(y);
        uint8_t* target = out + row;
        for (int32_t x = 0; x < width; ++x) {
            const STap& tap = taps[size_t(x)];
            const uint8_t* picture = (tap.incoming ? to : from) + row;
            const uint8_t* left = picture + size_t(tap.first) * 4u;
            const uint8_t* right = picture + size_t(tap.second) * 4u;
            uint8_t* pixel = target + size_t(x) * 4u;
            for (size_t c = 0; c < 3; ++c) pixel[c] = mixLevels(left[c], right[c], tap.weight);
            pixel[3] = 255;
        }
    }
}

}  // namespace reelforge
