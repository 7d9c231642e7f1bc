#include "engine/preview/FrameFit.h"

#include <cstring>

namespace reelforge {

SFitResult fitFrame(int32_t sourceWidth, int32_t sourceHeight, double pixelAspect, int32_t targetWidth,
                    int32_t targetHeight) {
    SFitResult fit;
    if (sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return fit;
    const double shape = double(sourceWidth) / double(sourceHeight) * pixelAspect;
    bool landscape = sourceHeight < sourceWidth;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (landscape) {
            fit.width = targetWidth;
            fit.height = int32_t(targetWidth / shape);
            if (fit.height <= targetHeight) break;
        } else {
            fit.height = targetHeight;
            fit.width = int32_t(shape * targetHeight);
            if (fit.width <= targetWidth) break;
        }
        landscape = !landscape;
    }
    if (fit.width == targetWidth) {
        fit.left = 0;
        fit.top = (targetHeight - fit.height) / 2;
    } else {
        fit.top = 0;
        fit.left = (targetWidth - fit.width) / 2;
    }
    return fit;
}

void scaleNearest(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                  uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight) {
    if (!source || !target || sourceWidth <= 0 || sourceHeight <= 0 || targetWidth <= 0 || targetHeight <= 0)
        return;
    // 16.16 steps; source sizes are taken as 16-bit values.
    const int64_t sw = uint16_t(sourceWidth);
    const int64_t sh = uint16_t(sourceHeight);
    const int64_t stepX = targetWidth > 1 ? (sw * 65536 - 65536) / (targetWidth - 1) : 0;
    const int64_t stepY = targetHeight > 1 ? (sh * 65536 - 65536) / (targetHeight - 1) : 0;
    if (sw == targetWidth && stepX == 65536) {
        for (int32_t i = 0; i < targetHeight; ++i)
            std::memcpy(target + int64_t(i) * targetStride, source + ((i * stepY) >> 16) * sourceStride,
                        size_t(targetWidth) * 4);
        return;
    }
    for (int32_t i = 0; i < targetHeight; ++i) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(source + ((i * stepY) >> 16) * sourceStride);
        uint32_t* out = reinterpret_cast<uint32_t*>(target + int64_t(i) * targetStride);
        int64_t x = 0;
        for (int32_t j = 0; j < targetWidth; ++j, x += stepX) out[j] = row[x >> 16];
    }
}

}  // namespace reelforge
