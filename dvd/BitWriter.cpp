/*
 * Packs values into bytes from the highest bit down. Single bits go through writeBits, while
 * whole-byte writes first align with zero bits and then take their room from prepareBytes.
 * Patching changes bytes already there and leaves the write position alone.
 */
#include "dvd/BitWriter.h"

#include <algorithm>
#include <cstring>

namespace dms {

CBitWriter::CBitWriter(int32_t growth) : m_growth(growth > 0 ? growth : 1) {}

void CBitWriter::openByte() {
    ++m_byteIndex;
    if (m_byteIndex >= m_buffer.getCapacity()) {
        // Keep every byte up to the new one (a skip may have jumped past the end).
        m_buffer.setSize(m_buffer.getCapacity());
        // Allocates growth bytes beyond the index, so a larger growth means fewer copies.
        m_buffer.resize(m_byteIndex + m_growth);
    }
    // After a seek back this clears the old byte, even if only some of its bits are then written.
    m_buffer.getData()[m_byteIndex] = 0;
    m_freeBits = 8;
}

int64_t CBitWriter::writeBits(uint64_t value, int count) {
    while (count > 0) {
        if (m_freeBits == 0) openByte();
        int take = count < m_freeBits ? count : m_freeBits;
        uint32_t bits = static_cast<uint32_t>((value >> (count - take)) & ((1u << take) - 1));
        int shift = m_freeBits - take;
        uint8_t& b = m_buffer.getData()[m_byteIndex];
        // Writing 3 bits with 5 free gives shift 2 and mask 00011100.
        uint8_t mask = static_cast<uint8_t>(((1u << take) - 1) << shift);
        b = static_cast<uint8_t>((b & ~mask) | (bits << shift));
        m_freeBits -= take;
        count -= take;
    }
    noteHigh();
    return int64_t(m_byteIndex) * 8 - m_freeBits + 8;
}

int CBitWriter::alignByte(int fill) {
    if (m_freeBits == 0 || m_byteIndex < 0) return 0;
    int n = m_freeBits;
    writeBits(fill ? (1u << n) - 1 : 0, n);
    return n;
}

uint8_t* CBitWriter::prepareBytes(int32_t count) {
    alignByte(0);
    // The buffer copies only up to its size when it grows, so the size must first cover everything
    // written, including bytes behind a seek.
    m_buffer.setSize(lengthInBytes());
    m_buffer.reserve(m_byteIndex + count + 1);
    // Taken after reserve, which may move the block.
    uint8_t* at = m_buffer.getData() + m_byteIndex + 1;
    m_byteIndex += count;
    m_freeBits = 0;
    noteHigh();
    return at;
}

int32_t CBitWriter::fillBytes(int32_t count, uint8_t value) {
    if (count <= 0) {
        alignByte(0);
        return 0;
    }
    std::memset(prepareBytes(count), value, static_cast<size_t>(count));
    return count;
}

void CBitWriter::writeBytes(const void* data, int32_t count) {
    if (count <= 0) {
        alignByte(0);
        return;
    }
    std::memcpy(prepareBytes(count), data, static_cast<size_t>(count));
}

int32_t CBitWriter::padToMultiple(int32_t n) {
    alignByte(0);
    // At position 10 with n = 4 the rest is 2, so 2 zero bytes follow.
    int32_t rest = bytePosition() % n;
    return rest == 0 ? 0 : fillBytes(n - rest, 0);
}

void CBitWriter::skipBytes(int32_t n) {
    alignByte(0);
    // The length stays unchanged until something is written after the gap.
    m_byteIndex += n;
}

// The four bytes from offset must already lie within the buffer, as nothing grows here.
void CBitWriter::patchU32(int32_t offset, uint32_t value) {
    uint8_t* p = m_buffer.getData() + offset;
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

void CBitWriter::patchU16(int32_t offset, uint16_t value) {
    uint8_t* p = m_buffer.getData() + offset;
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

}  // namespace dms
