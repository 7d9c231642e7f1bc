// Fitting a picture into a target keeping its display shape, and the nearest-neighbour
// scaling the preview uses for its frames.
#pragma once

#include <cstdint>

namespace reelforge {

struct SFitResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
};

// A source of sourceWidth x sourceHeight with the given pixel aspect, into targetWidth x
// targetHeight: the largest size that fits, centred.
SFitResult fitFrame(int32_t sourceWidth, int32_t sourceHeight, double pixelAspect, int32_t targetWidth,
                    int32_t targetHeight);

// 32-bit pixels; the first and last target pixels take the first and last source pixels.
// Strides in bytes.
void scaleNearest(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                  uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight);

}  // namespace reelforge
