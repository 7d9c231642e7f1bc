#include "editor/media/WXReelforgeImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace med {

CWXReelforgeImage::CWXReelforgeImage(const SReelforgeBitmapInfo* bitmap, int width, int height) {
    // The size comes from the engine's answer: nothing larger than a picture
    // the program reads at all is made.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || !Create(width, height, true)) return;
    if (!bitmap || !bitmap->pixels || bitmap->width < 1 || bitmap->height < 1) return;
    // Rows that overlap, or run upwards, are no bitmap the engine makes.
    if (bitmap->stride < 4 * static_cast<int64_t>(bitmap->width)) return;
    // The caller's size says what the image holds, the bitmap's own size and
    // row step what may be read.
    const int columns = std::min(width, static_cast<int>(bitmap->width));
    const int rows = std::min(height, static_cast<int>(bitmap->height));
    unsigned char* target = GetData();
    for (int y = 0; y < rows; ++y) {
        const uint8_t* source = bitmap->pixels + static_cast<std::ptrdiff_t>(y) * bitmap->stride;
        unsigned char* row = target + static_cast<std::ptrdiff_t>(y) * width * 3;
        for (int x = 0; x < columns; ++x) {
            row[3 * x] = source[4 * x + 2];
            row[3 * x + 1] = source[4 * x + 1];
            row[3 * x + 2] = source[4 * x];
        }
    }
}

}  // namespace med
