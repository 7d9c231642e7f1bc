// Bit fields, most significant bit first, from a byte range it does not own.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace dms {

class CBitReader : public peru::CObject {
public:
    CBitReader(const uint8_t* data, int32_t length, int firstBitOffset = 0)
        : m_data(data), m_length(length), m_bitsLeft(8 - firstBitOffset) {}

    // Up to 64 bits; raises "End of stream" (code 1) and consumes nothing
    // when fewer remain.
    uint64_t read(int n);
    void skip(int64_t n);
    int64_t remainingBits() const { return m_bitsLeft + (int64_t(m_length) - m_bytePos) * 8 - 8; }
    int64_t getBitPosition() const { return int64_t(m_bytePos) * 8 + (8 - m_bitsLeft); }
    void setBitPosition(int64_t b) {
        m_bytePos = static_cast<int32_t>(b / 8);
        m_bitsLeft = 8 - static_cast<int>(b % 8);
    }

private:
    [[noreturn]] static void throwEnd();

    const uint8_t* m_data;
    int32_t m_length;
    int32_t m_bytePos = 0;
    int m_bitsLeft;
};

}  // namespace dms
