/*
 * Thin adapters that give the preview its own argument order over the shared fitting and scaling
 * routines.
 */
#include "engine/preview/FrameFit.h"

#include "engine/media/PictureReader.h"

namespace reelforge {

SFitResult fitFrame(int32_t sourceWidth, int32_t sourceHeight, double pixelAspect, int32_t targetWidth,
                    int32_t targetHeight) {
    SFitResult fit;
    // An empty or negative size has no shape to keep, so the result stays as default constructed.
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return fit;
    fitKeepingAspect(sourceWidth, sourceHeight, pixelAspect, targetWidth, targetHeight, fit.left, fit.top, fit.width,
                     fit.height);
    return fit;
}

void scaleNearest(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                  uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight) {
    // The offset 0, 0 with the full target size fills the whole target.
    scaleImageNearest(source, sourceWidth, sourceHeight, sourceStride, target, 0, 0, targetWidth, targetHeight,
                      targetStride);
}

}  // namespace reelforge
