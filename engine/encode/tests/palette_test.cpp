/*
 * Maps small 32-bit images to one-byte palette indices and checks which colour each pixel gets. A
 * mapper is built from width, height and index width in bits, is given its palette, and then fills
 * the caller's index buffer row by row. Source and target each have a stride in bytes, so rows may
 * be padded or run backwards.
 */
#include "engine/core/Error.h"
#include "engine/encode/PaletteIndexMapper.h"

#include <gtest/gtest.h>

#include <vector>

namespace reelforge {
namespace {

TEST(PaletteIndexMapperTest, PixelsTakeTheNearestColour) {
    SPaletteIndexMapper mapper(4, 2, 2);
    EXPECT_EQ(mapper.getColourCount(), 4);
    mapper.setPalette({0x00000000, 0xFFFFFFFF, 0xFF0000FF, 0x00FF0000});
    const uint32_t pixels[] = {0xFFFFFFFF, 0x00000000, 0xFF0000F0, 0x00F00000,
                               0x10101010, 0xF0F0F0F0, 0x000000FF, 0xFF000000};
    // Eight bytes a row for four pixels leave four spare. They start as 0xEE, which no two-bit
    // index can equal, so a stray write shows.
    std::vector<uint8_t> indices(2 * 8, 0xEE);
    mapper.mapToIndices(reinterpret_cast<const uint8_t*>(pixels), 16, indices.data(), 8);
    EXPECT_EQ(std::vector<uint8_t>(indices.begin(), indices.begin() + 4), (std::vector<uint8_t>{1, 0, 2, 3}));
    // The top byte counts: 0x000000FF is nearer black than 0xFF0000FF.
    EXPECT_EQ(std::vector<uint8_t>(indices.begin() + 8, indices.begin() + 12), (std::vector<uint8_t>{0, 1, 0, 0}));
    // Bytes between rows are left alone.
    EXPECT_EQ(indices[4], 0xEE);
}

// Indices 1 and 2 hold the same colour, and the first one found must win.
TEST(PaletteIndexMapperTest, EqualColoursResolveToTheLowerIndex) {
    SPaletteIndexMapper mapper(1, 1, 2);
    mapper.setPalette({0x00112233, 0x00445566, 0x00445566, 0x00112233});
    const uint32_t pixel = 0x00445566;
    uint8_t index = 0xEE;
    mapper.mapToIndices(reinterpret_cast<const uint8_t*>(&pixel), 4, &index, 1);
    EXPECT_EQ(index, 1);
}

TEST(PaletteIndexMapperTest, MissingColoursCountAsZero) {
    SPaletteIndexMapper mapper(2, 1, 2);
    mapper.setPalette({0x00FFFFFF});
    const uint32_t pixels[] = {0x00000000, 0x00F0F0F0};
    uint8_t indices[2] = {0xEE, 0xEE};
    mapper.mapToIndices(reinterpret_cast<const uint8_t*>(pixels), 8, indices, 2);
    // Two bits make four entries but one colour is given. The other three are black, and the first
    // of them is index 1.
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 0);
    // Extra colours beyond 2^bits are kept but never chosen.
    mapper.setPalette({1, 2, 3, 4, 0x00000000});
    mapper.mapToIndices(reinterpret_cast<const uint8_t*>(pixels), 8, indices, 2);
    // The exact match stands at index 4, out of reach, so the nearest of the first four wins: the
    // value 1 at index 0.
    EXPECT_EQ(indices[0], 0);
}

TEST(PaletteIndexMapperTest, BottomUpSourcesFollowTheStride) {
    SPaletteIndexMapper mapper(1, 2, 1);
    mapper.setPalette({0x00000000, 0x00FFFFFF});
    const uint32_t rows[] = {0x00FFFFFF, 0x00000000};  // stored bottom row first
    uint8_t indices[2] = {0xEE, 0xEE};
    // Starts at the last stored row and steps back four bytes, so the black pixel comes out first.
    mapper.mapToIndices(reinterpret_cast<const uint8_t*>(&rows[1]), -4, indices, 1);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1);
}

// Eight bits is the widest index a byte holds, giving 256 colours. The constructor must refuse
// widths outside the range, so no mapper with a bad colour count exists.
TEST(PaletteIndexMapperTest, IndexWidthMustFitOneByte) {
    for (int32_t bits : {0, 9, 31, 32, -1}) EXPECT_THROW(SPaletteIndexMapper(4, 4, bits), CError) << bits;
    EXPECT_EQ(SPaletteIndexMapper(4, 4, 8).getColourCount(), 256);
}

}  // namespace
}  // namespace reelforge
