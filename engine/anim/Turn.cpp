#include "engine/anim/Turn.h"
#include "engine/anim/LinearTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reelforge {

namespace {

constexpr float kQuarterTurn = 1.5707963f;
// Distance of the eye from the picture, in half frame widths.
constexpr float kEye = 3.0f;

double snapped(float pixel) { return std::round(double(pixel) * 256.0) / 256.0; }

// A bilinear sample of the picture at texel coordinates (x, y), texel centres on whole
// numbers, held inside the picture; weights in 256ths.
void sample(const uint8_t* picture, int32_t width, int32_t height, double x, double y, uint8_t* out) {
    const SLinearTap across = linearTap(x, width);
    const SLinearTap down = linearTap(y, height);
    const size_t stride = size_t(width) * 4u;
    const uint8_t* a = picture + stride * size_t(down.first) + size_t(across.first) * 4u;
    const uint8_t* b = picture + stride * size_t(down.first) + size_t(across.second) * 4u;
    const uint8_t* c = picture + stride * size_t(down.second) + size_t(across.first) * 4u;
    const uint8_t* d = picture + stride * size_t(down.second) + size_t(across.second) * 4u;
    for (int k = 0; k < 3; ++k) {
        const uint32_t upper = uint32_t(a[k]) * (256u - across.weight) + uint32_t(b[k]) * across.weight;
        const uint32_t lower = uint32_t(c[k]) * (256u - across.weight) + uint32_t(d[k]) * across.weight;
        out[k] = uint8_t((upper * (256u - down.weight) + lower * down.weight + 32768u) >> 16);
    }
    out[3] = 255;
}

}  // namespace

void turnFrames(const uint8_t* from, const uint8_t* to, uint8_t* out, int32_t width, int32_t height, float progress) {
    if (width < 1 || height < 1) return;
    const size_t rowBytes = size_t(width) * 4u;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = out + rowBytes * size_t(y);
        for (int32_t x = 0; x < width; ++x) std::memcpy(row + size_t(x) * 4u, "\0\0\0\xff", 4);
    }
    // The shader's angle and depth, in its single precision: one picture is drawn at a time.
    const float t = std::clamp(std::isnan(progress) ? 0.0f : progress, 0.0f, 1.0f);
    const bool incoming = t >= 0.5f;
    const float angle = incoming ? (t - 1.0f) * 2.0f * kQuarterTurn : t * 2.0f * kQuarterTurn;
    const float cosine = std::cos(angle);
    const float sine = std::sin(angle);
    const float nearDepth = 1.0f + std::fabs(sine) / kEye;
    const float w = float(width);
    const float h = float(height);
    auto depthAt = [&](float side) { return nearDepth - side * sine / kEye; };
    // The quad's corners in pixels from the first sample point, as the rasterizer snaps
    // them: its clip position moved half a pixel left and up, over the depth.
    auto cornerX = [&](float side) {
        const float depth = depthAt(side);
        const float ndc = (side * cosine - depth / w) / depth;
        return snapped((ndc + 1.0f) * w / 2.0f);
    };
    auto cornerY = [&](float side, float up) {
        const float depth = depthAt(side);
        const float ndc = (up + depth / h) / depth;
        return snapped((1.0f - ndc) * h / 2.0f);
    };
    const double left = cornerX(-1.0f), right = cornerX(1.0f);
    if (!(right > left)) return;
    const double leftTop = cornerY(-1.0f, 1.0f), rightTop = cornerY(1.0f, 1.0f);
    const double leftBottom = cornerY(-1.0f, -1.0f), rightBottom = cornerY(1.0f, -1.0f);
    // The snapped corners are whole 256ths: the edges are judged in whole numbers, so a
    // sample point on a slanted edge counts as the rasterizer counts it (the top edge
    // holds it, the bottom one does not) and not as rounding happens to fall.
    auto units = [](double pixel) { return int64_t(std::llround(pixel * 256.0)); };
    const int64_t l = units(left), r = units(right), span = r - l;
    const int64_t lt = units(leftTop), rt = units(rightTop), lb = units(leftBottom), rb = units(rightBottom);
    auto belowTop = [&](int64_t x, int64_t y) { return (y - lt) * span >= (rt - lt) * (x - l); };
    auto aboveBottom = [&](int64_t x, int64_t y) { return (y - lb) * span < (rb - lb) * (x - l); };
    const uint8_t* picture = incoming ? to : from;
    for (int32_t x = std::max(0, int32_t(std::floor(left))); x < width; ++x) {
        const int64_t column = int64_t(x) * 256;
        if (column < l) continue;
        if (column >= r) break;
        // Where along the picture this column looks: the side s whose corner line meets
        // the sample point, s cos / depth(s) = ndc + half a pixel.
        const double at = 2.0 * double(x) / double(w) - 1.0 + 1.0 / double(w);
        const double side = at * double(nearDepth) / (double(cosine) + at * double(sine) / double(kEye));
        const double depth = double(nearDepth) - side * double(sine) / double(kEye);
        const double u = (side + 1.0) / 2.0;
        const double along = (double(x) - left) / (right - left);
        const double top = leftTop + (rightTop - leftTop) * along;
        for (int32_t y = std::max(0, int32_t(std::floor(top)) - 1); y < height; ++y) {
            const int64_t row = int64_t(y) * 256;
            if (!belowTop(column, row)) continue;
            if (!aboveBottom(column, row)) break;
            const double up = depth * (1.0 - (2.0 * double(y) + 1.0) / double(h));
            const double v = 0.5 - 0.5 * up;
            sample(picture, width, height, u * double(w) - 0.5, v * double(h) - 0.5,
                   out + rowBytes * size_t(y) + size_t(x) * 4u);
        }
    }
}

}  // namespace reelforge
