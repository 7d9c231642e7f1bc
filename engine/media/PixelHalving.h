// Halving a picture by 2 x 2 means, one output row from two input rows, and how often a
// picture is halved before its last reduction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace reelforge {

// One row of 2 x 2 means from two rows of pixels of C bytes each; every byte is a
// channel of its own, so three- and four-byte pixels come out alike.
template <uint32_t C>
void halveRow(const uint8_t* upper, const uint8_t* lower, uint8_t* out, uint32_t outWidth) {
    for (uint32_t x = 0; x < outWidth; ++x) {
        const uint8_t* a = upper + size_t(2 * x) * C;
        const uint8_t* b = lower + size_t(2 * x) * C;
        for (uint32_t c = 0; c < C; ++c) out[size_t(x) * C + c] = uint8_t((a[c] + a[c + C] + b[c] + b[c + C] + 2) >> 2);
    }
}

// How many halvings a picture of the given sides takes on its way to the target's: the
// tent filter weighs a span of source pixels per target pixel, so a picture still three
// times the target's sides is halved by plain averages first; only even sides halve.
inline uint32_t halvingsFor(uint64_t width, uint64_t height, uint64_t targetWidth, uint64_t targetHeight) {
    uint32_t halvings = 0;
    while (width >= 3 * targetWidth && height >= 3 * targetHeight && width >= 2 && height >= 2 && width % 2 == 0 &&
           height % 2 == 0) {
        width /= 2;
        height /= 2;
        ++halvings;
    }
    return halvings;
}

}  // namespace reelforge
