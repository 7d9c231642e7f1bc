// Fitting a picture into a target keeping its display shape, and the nearest-neighbour
// scaling the preview uses for its frames.
#pragma once

#include <cstdint>

#include "imaging/Fit.h"

namespace reelforge {

// A source of sourceWidth x sourceHeight with the given pixel aspect, into targetWidth x
// targetHeight pixels of targetPixelAspect: the largest size of the displayed shape, centred.
SFitResult fitFrame(int32_t sourceWidth, int32_t sourceHeight, double pixelAspect, int32_t targetWidth,
                    int32_t targetHeight, double targetPixelAspect = 1.0);

// 32-bit pixels; the first and last target pixels take the first and last source pixels.
// Strides in bytes.
void scaleNearest(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                  uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight);

}  // namespace reelforge
