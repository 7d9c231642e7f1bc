// Pictures for the data tests: plain colour pictures written as PNG, and frames
// the harness wrote read back as RGB.
#pragma once

#include <FreeImage.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace data_test {

using Rgb = std::array<int, 3>;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kYellow{255, 255, 0};

inline bool near(const Rgb& a, const Rgb& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

// Writes a width x height PNG whose pixel (x, y), top row first, is colour(x, y).
inline bool writePicture(const std::string& path, int width, int height, const std::function<Rgb(int, int)>& colour) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return false;
    for (int y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const Rgb c = colour(x, y);
            row[x * 3 + FI_RGBA_RED] = BYTE(c[0]);
            row[x * 3 + FI_RGBA_GREEN] = BYTE(c[1]);
            row[x * 3 + FI_RGBA_BLUE] = BYTE(c[2]);
        }
    }
    const bool saved = FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0) != 0;
    FreeImage_Unload(bitmap);
    return saved;
}

// A picture file read back whole; empty when it cannot be read.
struct Frame {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<Rgb> pixels;  // top row first

    bool empty() const { return pixels.empty(); }
    const Rgb& at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }

    static Frame read(const std::string& path) {
        Frame frame;
        const FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
        if (format == FIF_UNKNOWN) return frame;
        FIBITMAP* loaded = FreeImage_Load(format, path.c_str(), 0);
        if (!loaded) return frame;
        frame.bitsPerPixel = int(FreeImage_GetBPP(loaded));
        FIBITMAP* bitmap = FreeImage_ConvertTo24Bits(loaded);
        FreeImage_Unload(loaded);
        if (!bitmap) return frame;
        frame.width = int(FreeImage_GetWidth(bitmap));
        frame.height = int(FreeImage_GetHeight(bitmap));
        frame.pixels.resize(size_t(frame.width) * size_t(frame.height));
        for (int y = 0; y < frame.height; ++y) {
            const BYTE* row = FreeImage_GetScanLine(bitmap, frame.height - 1 - y);
            for (int x = 0; x < frame.width; ++x)
                frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] = {
                    row[x * 3 + FI_RGBA_RED], row[x * 3 + FI_RGBA_GREEN], row[x * 3 + FI_RGBA_BLUE]};
        }
        FreeImage_Unload(bitmap);
        return frame;
    }
};

}  // namespace data_test
