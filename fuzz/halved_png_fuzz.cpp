// The PNG reader that reads a large picture straight into half its size: any bytes as a
// PNG, taken or declined by the sides the first byte asks for, halved as often as it says.
#include <FreeImage.h>

#include <cstdint>
#include <string>

#include "engine/media/HalvedPng.h"
#include "FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path =
        vl_fuzz::writeFile("p.png", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    // The low bits: the largest sides taken; the high ones: how often to halve.
    const uint32_t largest = 1u << (data[0] % 16);
    const uint32_t halvings = data[0] >> 4;
    FIBITMAP* half = reelforge::loadHalvedPng(path, [largest, halvings](uint32_t width, uint32_t height) {
        return width <= largest && height <= largest ? halvings : 0u;
    });
    if (half) {
        // Every row is there to be read.
        volatile uint32_t sum = 0;
        for (unsigned y = 0; y < FreeImage_GetHeight(half); ++y) sum = sum + FreeImage_GetScanLine(half, int(y))[0];
        FreeImage_Unload(half);
    }
    return 0;
}
