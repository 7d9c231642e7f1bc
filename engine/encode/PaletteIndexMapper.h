// Turns 32-bit frames into one-byte palette indices: each pixel gets the index
// of the nearest palette colour, as DVD subpictures store them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reelforge {

class SPaletteIndexMapper {
public:
    // bits: 1 to 8 (2 for DVD subpictures); other values raise code 3.
    SPaletteIndexMapper(int32_t width, int32_t height, int32_t bits);

    // Colours beyond 2^bits are never used; missing ones count as 0.
    void setPalette(const uint32_t* colours, size_t count);
    void setPalette(const std::vector<uint32_t>& colours) { setPalette(colours.data(), colours.size()); }
    const std::vector<uint32_t>& getPalette() const { return m_palette; }
    int32_t getColourCount() const { return m_nColourCount; }

    void mapToIndices(const uint8_t* source, ptrdiff_t sourceStride, uint8_t* destination,
                      ptrdiff_t destinationStride) const;

private:
    std::vector<uint32_t> m_palette;
    int32_t m_nColourCount;
    // The palette as mapped: exactly colourCount entries.
    std::vector<uint32_t> m_work;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nBits;
};

}  // namespace reelforge
