/*
 * Converts a display's stored frame, whose pixels need not be square, into its size in square
 * pixels, and derives from that the geometry record and the mapping of layout rectangles onto the
 * stored frame. Both start from getSquarePixelSize, and the mapping rounds its edges with
 * roundToInt.
 */
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Utilities.h"

#include <cmath>
#include <limits>

namespace reelforge {

SSize getSquarePixelSize(const IDisplaySystemInfo& display) {
    int64_t numerator = display.getPixelAspectNumerator();
    int64_t denominator = display.getPixelAspectDenominator();
    int64_t width = display.getWidth();
    int64_t height = display.getHeight();
    // Without a positive pixel aspect the stored size is returned as it is, which also keeps the
    // divisions below from dividing by zero.
    if (numerator <= 0 || denominator <= 0) return {static_cast<int32_t>(width), static_cast<int32_t>(height)};
    // The longer side stays; the other is stretched by the pixel aspect and made even.
    if (denominator < numerator) {
        // Half the divisor is added to round to the nearest integer. PAL 4:3 has 128/117: (92160 +
        // 58) / 117 = 788, already even, so 720x576 becomes 788x576.
        int64_t x = (numerator * width + denominator / 2) / denominator;
        return {static_cast<int32_t>(x + (x & 1)), static_cast<int32_t>(height)};
    }
    // NTSC 4:3 has 72/79: (37920 + 36) / 72 = 527, made even as 528, so 720x480 becomes 720x528.
    int64_t y = (denominator * height + numerator / 2) / numerator;
    return {static_cast<int32_t>(width), static_cast<int32_t>(y + (y & 1))};
}

SDisplayGeometry getDisplayGeometry(const IDisplaySystemInfo& display) {
    SSize square = getSquarePixelSize(display);
    SDisplayGeometry geometry;
    geometry.squareWidth = square.width;
    geometry.squareHeight = square.height;
    geometry.frameRateNumerator = display.getFrameRateNumerator();
    geometry.frameRateDenominator = display.getFrameRateDenominator();
    geometry.aspectXTimesHeight = display.getDisplayAspectX() * square.height;
    geometry.aspectYTimesWidth = display.getDisplayAspectY() * square.width;
    return geometry;
}

int32_t roundToInt(double value) {
    double rounded = value < 0 ? value - 0.5 : value + 0.5;
    // The range is checked before the cast, because converting a double that does not fit into
    // int32_t is undefined.
    if (!(rounded > static_cast<double>(std::numeric_limits<int32_t>::min()) - 1.0)) {
        return std::numeric_limits<int32_t>::min();
    }
    if (!(rounded < static_cast<double>(std::numeric_limits<int32_t>::max()) + 1.0)) {
        return std::isnan(rounded) ? 0 : std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(rounded);
}

SRect mapLayoutRectToDisplay(const IDisplaySystemInfo& display, const SRect& layout) {
    SSize square = getSquarePixelSize(display);
    int32_t width = display.getWidth();
    int32_t height = display.getHeight();
    if (square.width <= 0 || square.height <= 0) return layout;
    // Centres a 640x480 layout in the square frame and measures from the middle, so that scaling
    // leaves the centre in place. PAL 4:3: 74 - 394 = -320, so left 0 becomes -292 after scaling
    // and 68 once width / 2 is added back.
    int32_t shiftX = (square.width - 640) / 2 - square.width / 2;
    int32_t shiftY = (square.height - 480) / 2 - square.height / 2;
    double scaleX = static_cast<double>(width) / square.width;
    double scaleY = static_cast<double>(height) / square.height;
    SRect mapped;
    mapped.left = roundToInt((static_cast<double>(layout.left) + shiftX) * scaleX) + width / 2;
    mapped.right = roundToInt((static_cast<double>(layout.right) + shiftX) * scaleX) + width / 2;
    mapped.top = roundToInt((static_cast<double>(layout.top) + shiftY) * scaleY) + height / 2;
    mapped.bottom = roundToInt((static_cast<double>(layout.bottom) + shiftY) * scaleY) + height / 2;
    return mapped;
}

}  // namespace reelforge
