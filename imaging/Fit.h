// Fitting a picture into a frame by what the viewer sees: both sides may have pixels
// that are not square (a DVD frame's storage pixels), so the shapes are compared as
// displayed and the result is given in the frame's own pixels.
#pragma once

#include <cstdint>

namespace reelforge {

struct SFitResult {
    int32_t width = 0;
    int32_t height = 0;
    int32_t left = 0;
    int32_t top = 0;
};

// A source of sourceWidth x sourceHeight pixels, each sourcePixelAspect wide for one
// high, into targetWidth x targetHeight pixels of targetPixelAspect: the largest
// rectangle of the source's displayed shape, centred, its dependent side cut to whole
// pixels.
// Nothing (all zero) for an empty side or an aspect that is not positive.
SFitResult fitByDisplayAspect(int32_t sourceWidth, int32_t sourceHeight, double sourcePixelAspect,
                              int32_t targetWidth, int32_t targetHeight, double targetPixelAspect);

}  // namespace reelforge
