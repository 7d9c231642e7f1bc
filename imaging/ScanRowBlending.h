// Copying and alpha-blending the rows of a 32-bit scan into a 32-bit buffer.
// Bytes 0 to 2 of a pixel are colour and byte 3 alpha; source and
// destination share one channel order.
#pragma once

#include <cstdint>

#include "imaging/Image.h"

namespace peru {
namespace gui {

// Each routine reads height rows through source->nextRow(), width pixels of
// each from pixel sourceX, and steps destination by destinationStride bytes
// a row. False when the source ran out of rows first; rows written stay.
// A negative width or height, a null destination or source, or a span
// outside the source's rows raises CInvalidArgError; opacity is held to
// 0..1.

// Copies when the source is opaque and opacity is 1, else blends onto an
// opaque destination or with both alphas.
bool blendScanRows(uint8_t* destination, int32_t destinationStride, IImageScan* source, int32_t sourceX,
                   int32_t width, int32_t height, double opacity, bool destinationOpaque, bool sourceOpaque);

// Copies every byte, alpha included.
bool copyScanRows(uint8_t* destination, int32_t destinationStride, IImageScan* source, int32_t sourceX,
                  int32_t width, int32_t height);

// Destination alpha becomes 255.
bool blendScanRowsOntoOpaque(uint8_t* destination, int32_t destinationStride, IImageScan* source,
                             int32_t sourceX, int32_t width, int32_t height, double opacity);

// Alphas combine as 255 - (255 - source) x (255 - destination) / 256; colours
// are not divided by the new alpha.
bool blendScanRowsWithAlpha(uint8_t* destination, int32_t destinationStride, IImageScan* source,
                            int32_t sourceX, int32_t width, int32_t height, double opacity);

}  // namespace gui
}  // namespace peru
