/*
 * Matches 32-bit pixels to a small palette by comparing each pixel with each working colour. The
 * constructor fixes the frame size and the number of colours, setPalette cuts or pads the given
 * colours to that number, and mapToIndices reads only this working copy. Before the first
 * setPalette the working colours are all 0, so each pixel maps to index 0.
 */
#include "engine/encode/PaletteIndexMapper.h"

#include "engine/core/Error.h"

#include <algorithm>
#include <cstring>

namespace reelforge {

SPaletteIndexMapper::SPaletteIndexMapper(int32_t width, int32_t height, int32_t bits)
    : m_nColourCount(0), m_nWidth(width), m_nHeight(height), m_nBits(bits) {
    // Must come before the shift below. With 8 bits there are 256 colours, so the highest index,
    // 255, still fits a byte.
    if (bits < 1 || bits > 8) throw CError(3, 0, "bits");
    if (width < 0 || height < 0) throw CError(3, 0, "size");
    m_nColourCount = 1 << bits;
    m_work.assign(static_cast<size_t>(m_nColourCount), 0);
}

void SPaletteIndexMapper::setPalette(const uint32_t* colours, size_t count) {
    m_palette.assign(colours, colours + count);
    size_t used = std::min(count, m_work.size());
    // Cleared first so that a shorter palette leaves no colours of the previous one behind.
    std::fill(m_work.begin(), m_work.end(), 0u);
    std::copy(colours, colours + used, m_work.begin());
}

void SPaletteIndexMapper::mapToIndices(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination,
                                       ptrdiff_t destinationStride) const {
    const uint32_t* palette = m_work.data();
    const int32_t count = m_nColourCount;
    for (int32_t y = 0; y < m_nHeight; ++y) {
        const uint8_t* row = source + y * sourceStride;
        uint8_t* out = destination + y * destinationStride;
        for (int32_t x = 0; x < m_nWidth; ++x) {
            uint32_t pixel;
            // Copied bytewise because a row need not be aligned for 32-bit reads.
            std::memcpy(&pixel, row + 4 * static_cast<ptrdiff_t>(x), sizeof pixel);
            uint32_t best = 0;
            // The largest possible distance is 4 * 255 * 255 = 260100, so colour 0 is always taken
            // first.
            uint32_t bestDistance = UINT32_MAX;
            for (int32_t k = 0; k < count; ++k) {
                uint32_t colour = palette[k];
                uint32_t distance = 0;
                // All four bytes count, transparency included.
                for (int shift = 0; shift < 32; shift += 8) {
                    int32_t d = static_cast<int32_t>((pixel >> shift) & 0xFF) - static_cast<int32_t>((colour >> shift) & 0xFF);
                    distance += static_cast<uint32_t>(d * d);
                }
                // Only a strictly nearer colour wins, so equal colours keep the lower index.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = static_cast<uint32_t>(k);
                }
            }
            out[x] = static_cast<uint8_t>(best);
        }
    }
}

}  // namespace reelforge
