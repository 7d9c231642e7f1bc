/*
 * Converts RGB to a palette entry, clamping and then truncating each part: pure red gives Y 76, Cr
 * 255 (clamped from 255.66) and Cb 85.
 */
#include "dvd/disc/Palette.h"

#include <algorithm>

namespace dms {

namespace {
uint8_t toByte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }
}  // namespace

std::array<uint8_t, 4> rgbToYCrCb(uint8_t r, uint8_t g, uint8_t b) {
    uint8_t y = toByte(0.2989 * r + 0.5866 * g + 0.1145 * b);
    uint8_t cr = toByte((r - double(y)) * 0.7132 + 128.0);
    uint8_t cb = toByte((b - double(y)) * 0.5647 + 128.0);
    return {0, y, cr, cb};
}

}  // namespace dms
