// Big-endian bit fields into a growing buffer, with patching by byte offset.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "dvd/Buffer.h"

namespace dms {

// m_byteIndex is the byte being filled, -1 before the first, and m_freeBits its unwritten low
// bits. Zero free bits means that the next write opens a new byte.
class CBitWriter : public peru::CObject {
public:
    explicit CBitWriter(int32_t growth);

    // Answers the bit length written so far.
    int64_t writeBits(uint64_t value, int count);
    int alignByte(int fill);
    int32_t fillBytes(int32_t count, uint8_t value);
    void writeBytes(const void* data, int32_t count);
    int32_t padToMultiple(int32_t n);
    // A partly filled byte is not counted: after 10 bits this gives 1, while lengthInBytes gives
    // 2.
    int32_t bytePosition() const { return m_freeBits == 0 ? m_byteIndex + 1 : m_byteIndex; }
    // The next write opens the byte at position; the recorded length stays, so rewriting earlier
    // bytes does not shorten the output.
    void seek(int32_t position) {
        m_byteIndex = position - 1;
        m_freeBits = 0;
    }
    void skipBytes(int32_t n);
    // Keeps the allocated buffer for reuse.
    void reset() {
        m_byteIndex = -1;
        m_freeBits = 0;
        m_highBits = 0;
    }
    // Room for n bytes without growing again.
    void reserve(int32_t n) {
        if (m_buffer.getCapacity() < n) m_buffer.reserve(n);
    }
    int32_t lengthInBytes() const { return static_cast<int32_t>((m_highBits + 7) / 8); }
    void patchU32(int32_t offset, uint32_t value);
    void patchU16(int32_t offset, uint16_t value);
    void patchByte(int32_t offset, uint8_t value) { m_buffer.getData()[offset] = value; }
    uint8_t* getData() const { return m_buffer.getData(); }

private:
    void openByte();
    uint8_t* prepareBytes(int32_t count);
    // The mark only rises here, so it holds the furthest bit written, wherever the position is
    // now.
    void noteHigh() {
        int64_t bits = int64_t(m_byteIndex) * 8 - m_freeBits + 8;
        if (bits > m_highBits) m_highBits = bits;
    }

    CBuffer m_buffer;
    int32_t m_growth;
    int32_t m_byteIndex = -1;
    int32_t m_freeBits = 0;
    int64_t m_highBits = 0;
};

}  // namespace dms
