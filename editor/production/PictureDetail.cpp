/*
 * Measures the bits per pixel of a JPEG file, once as stored and once after reducing and saving it
 * again. jpegPixels walks the file's segments to the frame header without decoding, and
 * jpegBitsPerPixel divides the file size by that count. pictureDetail uses this as a cheap test
 * before the costly decode, then works on FreeImage bitmaps that it must unload on each way out. A
 * failure at any step gives 0.
 */
#include "editor/production/PictureDetail.h"

#include <algorithm>
#include <cstdio>

#include "imaging/PictureFile.h"

namespace med {

namespace {

// Width times height from a JPEG file's frame header, 0 for another file.
double jpegPixels(std::FILE* file) {
    unsigned char bytes[9];
    if (std::fread(bytes, 1, 2, file) != 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 0.0;
    for (;;) {
        if (std::fread(bytes, 1, 4, file) != 4 || bytes[0] != 0xFF) return 0.0;
        // The length is big-endian and counts its own two bytes: 00 10 is 16, so the seek below
        // skips 14.
        const int marker = bytes[1], length = bytes[2] << 8 | bytes[3];
        // DA starts the picture data, after which no header can be found by lengths; a length
        // below 2 would seek backwards.
        if (marker == 0xDA || length < 2) return 0.0;
        // A start of frame: C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning) are none.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // One byte of precision, then height and width: 0C 00 and 10 00 are 3072 rows of 4096
            // pixels.
            if (std::fread(bytes, 1, 5, file) != 5) return 0.0;
            return static_cast<double>(bytes[1] << 8 | bytes[2]) * (bytes[3] << 8 | bytes[4]);
        }
        if (std::fseek(file, length - 2, SEEK_CUR) != 0) return 0.0;
    }
}

}  // namespace

double jpegBitsPerPixel(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return 0.0;
    const double pixels = jpegPixels(file);
    double bits = 0.0;
    if (pixels > 0 && std::fseek(file, 0, SEEK_END) == 0) {
        const long bytes = std::ftell(file);
        // 3000000 bytes for 4000 x 3000 pixels give 2 bits per pixel.
        if (bytes > 0) bits = static_cast<double>(bytes) * 8 / pixels;
    }
    std::fclose(file);
    return bits;
}

double pictureDetail(const std::string& path) {
    if (jpegBitsPerPixel(path) <= 0) return 0.0;
    peru::gui::ensureFreeImage();
    // libjpeg decodes at a half, quarter or eighth of the size, no smaller
    // than the side asked for.
    FIBITMAP* decoded =
        peru::gui::loadPictureWithinLimits(FIF_JPEG, path, std::max(kDetailFrameWidth, kDetailFrameHeight) << 16);
    if (!decoded) return 0.0;
    FIBITMAP* colour = FreeImage_ConvertTo24Bits(decoded);
    FreeImage_Unload(decoded);
    if (!colour) return 0.0;
    const double width = FreeImage_GetWidth(colour), height = FreeImage_GetHeight(colour);
    // The 1.0 keeps small pictures from being enlarged. 2000 x 1500 gives min(1, 0.512, 0.384),
    // thus 768 x 576.
    const double scale = std::min({1.0, kDetailFrameWidth / width, kDetailFrameHeight / height});
    const int fittedWidth = std::max(1, static_cast<int>(width * scale + 0.5));
    const int fittedHeight = std::max(1, static_cast<int>(height * scale + 0.5));
    // fitted may be the same bitmap as colour, so colour is unloaded separately only when a
    // rescaled one replaces it.
    FIBITMAP* fitted = colour;
    if (fittedWidth != static_cast<int>(width) || fittedHeight != static_cast<int>(height)) {
        fitted = FreeImage_Rescale(colour, fittedWidth, fittedHeight, FILTER_BILINEAR);
        FreeImage_Unload(colour);
        if (!fitted) return 0.0;
    }
    double bits = 0.0;
    if (FIMEMORY* memory = FreeImage_OpenMemory()) {
        if (FreeImage_SaveToMemory(FIF_JPEG, fitted, memory, JPEG_QUALITYGOOD)) {
            BYTE* data = nullptr;
            DWORD bytes = 0;
            if (FreeImage_AcquireMemory(memory, &data, &bytes) && bytes > 0)
                bits = static_cast<double>(bytes) * 8 / (static_cast<double>(fittedWidth) * fittedHeight);
        }
        FreeImage_CloseMemory(memory);
    }
    FreeImage_Unload(fitted);
    return bits;
}

}  // namespace med
