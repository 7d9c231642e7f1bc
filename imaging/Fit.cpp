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
    // The dependent side is cut to whole pixels, so that the picture never spills over the
    // frame; the small slack keeps sides that are whole in exact arithmetic (270 from
    // 269.99999999999994) from losing a pixel to rounding.
    auto whole = [](double side, int32_t limit) {
        return int32_t(std::clamp(std::floor(side + 1e-6), 1.0, double(limit)));
    };
    if (fullHeightWidth <= double(targetWidth) + 1e-6) {
        fit.height = targetHeight;
        fit.width = whole(fullHeightWidth, targetWidth);
    } else {
        fit.width = targetWidth;
        fit.height = whole(double(targetWidth) / shape, targetHeight);
    }
    fit.left = (targetWidth - fit.width) / 2;
    fit.top = (targetHeight - fit.height) / 2;
    return fit;
}

}  // namespace reelforge
