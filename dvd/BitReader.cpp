/*
 * Serves bit fields from a position kept as a byte index and the unread bits of that byte. Both
 * read and skip check the remaining length before they move.
 */
#include "dvd/BitReader.h"

#include "dvd/Error.h"

namespace dms {

void CBitReader::throwEnd() { throw CStreamError(1, u"End of stream"); }

uint64_t CBitReader::read(int n) {
    if (n > remainingBits()) throwEnd();
    uint64_t result = 0;
    while (n > 0) {
        int take = n < m_bitsLeft ? n : m_bitsLeft;
        uint32_t byte = m_data[m_bytePos];
        // With 5 bits left and 3 wanted, shifting by 2 drops the later bits and the mask 7 the
        // ones already read.
        uint32_t bits = (byte >> (m_bitsLeft - take)) & ((1u << take) - 1);
        result = (result << take) | bits;
        m_bitsLeft -= take;
        n -= take;
        if (m_bitsLeft == 0) {
            ++m_bytePos;
            m_bitsLeft = 8;
        }
    }
    return result;
}

void CBitReader::skip(int64_t n) {
    if (n > remainingBits()) throwEnd();
    setBitPosition(getBitPosition() + n);
}

}  // namespace dms
