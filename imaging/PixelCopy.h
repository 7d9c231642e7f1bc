// Fixed-point copies of 32-bit pixels between buffers of any row step (negative steps
// walk upwards), and the letterbox around a fitted picture. Plain arithmetic without
// any library, so that the engine and the editor scale pictures the same way.
#pragma once

#include <cstdint>

namespace peru::gui {

// How the last destination row and column of a copy are sampled.
enum class ELastPixels {
    // Like every other row and column, from the stepped position.
    Stepped,
    // From the last source row and column: the truncated steps otherwise end a sliver,
    // or for nearest neighbour a whole pixel, short of the source's far edges.
    LastSource,
};

// Scale a source picture (32-bit pixels, signed stride) into width x height pixels of
// the destination at (x, y). Nearest neighbour in 16.16 fixed point with 64-bit steps.
void scaleImageNearest(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                       uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t destinationStride, ELastPixels last = ELastPixels::Stepped);

// Bilinear in 12.20 fixed point with 7-bit weights; the next row is clamped to the last
// source row and the next column to the last source column. The RGB form leaves each
// fourth byte alone.
void scaleImageBilinear(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                        uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t destinationStride, ELastPixels last = ELastPixels::Stepped);
void scaleImageBilinearRGB(const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceStride,
                           uint8_t* destination, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t destinationStride, ELastPixels last = ELastPixels::Stepped);

// Fills the parts of a boxWidth x boxHeight destination around the picture rectangle
// (left, top, width, height) with the four bytes (0, 0, 0, alpha).
void fillLetterbox(uint8_t* destination, int32_t stride, int32_t boxWidth, int32_t boxHeight, int32_t left,
                   int32_t top, int32_t width, int32_t height, uint8_t alpha);

}  // namespace peru::gui
