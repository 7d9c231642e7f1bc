/*
 * Moves a block of 32-bit pixels from a forward-running scan into memory, either byte for byte or
 * mixed by alpha. blendScanRows picks one of three routines, which can also be called directly.
 * Each of them validates its arguments once and hands a per-row lambda to forEachRow, which steps
 * the scan and the destination together. The blends take their weights from the shared
 * g_opacityFactorTable and shift them out by 16, so the pixel loops need no division.
 */
#include "imaging/ScanRowBlending.h"

#include <cstring>

#include "base/container/OpacityFactorTable.h"
#include "base/object/Error.h"

namespace peru {
namespace gui {

namespace {

// NaN fails the comparison too and becomes 0. The blends rely on the 0..1 result: opacity times an
// alpha byte then stays within 0..255, a valid table index.
double clampOpacity(double opacity) {
    if (!(opacity > 0.0)) return 0.0;
    return opacity > 1.0 ? 1.0 : opacity;
}

// Checked once a call: the rows then need no tests of their own.
void checkArguments(const char* method, uint8_t* destination, IImageScan* source, int32_t sourceX,
                    int32_t width, int32_t height) {
    // The first failing test names the argument. The source is tested before the span, whose check
    // calls it, and the sum is 64-bit because sourceX + width could overflow: sourceX 10 and width
    // 100 need rows of 440 bytes. Destination size and stride are left to the caller.
    const char* bad = nullptr;
    if (width < 0) {
        bad = "width";
    } else if (height < 0) {
        bad = "height";
    } else if (!source) {
        bad = "source";
    } else if (!destination && width > 0 && height > 0) {
        bad = "destination";
    } else if (sourceX < 0 || (int64_t{sourceX} + width) * 4 > source->getRowSize(0)) {
        bad = "sourceX";
    }
    if (bad) throw CInvalidArgError(String(bad), String(method), nullptr);
}

// Runs perRow(destinationRow, sourcePixels) for each row.
template <class F>
bool forEachRow(uint8_t* destination, int32_t destinationStride, IImageScan* source, int32_t sourceX,
                int32_t height, F perRow) {
    uint8_t* row = destination;
    for (int32_t y = 0; y < height; ++y, row += destinationStride) {
        // Advances before reading, so the first row used is the one after the scan's current row.
        // With height 0 the scan is not moved.
        if (!source->nextRow()) return false;
        const uint8_t* data = source->getRowData(0);
        if (!data) return false;
        perRow(row, data + static_cast<ptrdiff_t>(sourceX) * 4);
    }
    return true;
}

}  // namespace

bool copyScanRows(uint8_t* destination, int32_t destinationStride, IImageScan* source, int32_t sourceX,
                  int32_t width, int32_t height) {
    checkArguments("copyScanRows", destination, source, sourceX, width, height);
    // Converted only after the check, as a negative width would become a huge size_t.
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    return forEachRow(destination, destinationStride, source, sourceX, height,
                      [rowBytes](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, rowBytes); });
}

bool blendScanRowsOntoOpaque(uint8_t* destination, int32_t destinationStride, IImageScan* source,
                             int32_t sourceX, int32_t width, int32_t height, double opacity) {
    checkArguments("blendScanRowsOntoOpaque", destination, source, sourceX, width, height);
    opacity = clampOpacity(opacity);
    const uint32_t* T = g_opacityFactorTable.getFactors();
    const bool full = opacity == 1.0;
    return forEachRow(destination, destinationStride, source, sourceX, height,
                      [=](uint8_t* d, const uint8_t* s) {
                          for (int32_t x = 0; x < width; ++x, d += 4, s += 4) {
                              // The cast truncates: opacity 0.5 on alpha 255 gives 127, leaving
                              // 128 for the destination.
                              const uint32_t a = full ? s[3] : static_cast<uint32_t>(opacity * s[3]);
                              const uint32_t sf = T[a];
                              const uint32_t df = T[255 - a];
                              d[0] = static_cast<uint8_t>((s[0] * sf + d[0] * df) >> 16);
                              d[1] = static_cast<uint8_t>((s[1] * sf + d[1] * df) >> 16);
                              d[2] = static_cast<uint8_t>((s[2] * sf + d[2] * df) >> 16);
                              d[3] = 255;
                          }
                      });
}

bool blendScanRowsWithAlpha(uint8_t* destination, int32_t destinationStride, IImageScan* source,
                            int32_t sourceX, int32_t width, int32_t height, double opacity) {
    checkArguments("blendScanRowsWithAlpha", destination, source, sourceX, width, height);
    opacity = clampOpacity(opacity);
    const uint32_t* T = g_opacityFactorTable.getFactors();
    const bool full = opacity == 1.0;
    return forEachRow(destination, destinationStride, source, sourceX, height,
                      [=](uint8_t* d, const uint8_t* s) {
                          for (int32_t x = 0; x < width; ++x, d += 4, s += 4) {
                              const uint32_t sa = s[3];
                              const uint32_t da = d[3];
                              const uint32_t a = full ? sa : static_cast<uint32_t>(opacity * sa);
                              const uint32_t sf = T[a];
                              // The destination's weight is the source's remainder times the
                              // destination's own alpha. Shifting by 2 before the product and 14
                              // after makes 16 in all, and keeps 65536 x 65536 from overflowing 32
                              // bits.
                              const uint32_t df = ((T[255 - a] >> 2) * T[da]) >> 14;
                              d[0] = static_cast<uint8_t>((s[0] * sf + d[0] * df) >> 16);
                              d[1] = static_cast<uint8_t>((s[1] * sf + d[1] * df) >> 16);
                              d[2] = static_cast<uint8_t>((s[2] * sf + d[2] * df) >> 16);
                              d[3] = static_cast<uint8_t>(255 - (((255 - sa) * (255 - da)) >> 8));
                          }
                      });
}

bool blendScanRows(uint8_t* destination, int32_t destinationStride, IImageScan* source, int32_t sourceX,
                   int32_t width, int32_t height, double opacity, bool destinationOpaque, bool sourceOpaque) {
    // Compares the opacity as passed: 1.5 misses the copy and is held to 1 inside a blend.
    if (sourceOpaque && opacity == 1.0) {
        return copyScanRows(destination, destinationStride, source, sourceX, width, height);
    }
    if (destinationOpaque) {
        return blendScanRowsOntoOpaque(destination, destinationStride, source, sourceX, width, height, opacity);
    }
    return blendScanRowsWithAlpha(destination, destinationStride, source, sourceX, width, height, opacity);
}

}  // namespace gui
}  // namespace peru
