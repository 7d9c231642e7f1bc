#include "imaging/Fit.h"

#include <algorithm>
#include <cmath>

namespace reelforge {

SFitResult fitByDisplayAspect(int32_t sourceWidth, int32_t sourceHeight, double sourcePixelAspect,
                              int32_t targetWidth, int32_t targetHeight, double targetPixelAspect) {
    SFitResult fit;
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return fit;
    if (!(sourcePixelAspect > 0.0) || !(targetPixelAspect > 0.0)) return fit;
    if (!std::isfinite(sourcePixelAspect) || !std::isfinite(targetPixelAspect)) return fit;
    // The source's width over its height, counted in target pixels.
    const double shape = double(sourceWidth) * sourcePixelAspect / (double(sourceHeight) * targetPixelAspect);
    const double fullHeightWidth = double(targetHeight) * shape;
    // Half a pixel of slack: a source of the frame's own shape fills it exactly.
    if (fullHeightWidth <= double(targetWidth) + 0.5) {
        fit.height = targetHeight;
        fit.width = int32_t(std::clamp(std::lround(fullHeightWidth), 1L, long(targetWidth)));
    } else {
        fit.width = targetWidth;
        fit.height = int32_t(std::clamp(std::lround(double(targetWidth) / shape), 1L, long(targetHeight)));
    }
    fit.left = (targetWidth - fit.width) / 2;
    fit.top = (targetHeight - fit.height) / 2;
    return fit;
}

}  // namespace reelforge
