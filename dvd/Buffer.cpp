/*
 * Owns one heap block and replaces it whenever the capacity changes, so pointers from getData do
 * not survive a resize.
 */
#include "dvd/Buffer.h"

#include <algorithm>
#include <cstring>

namespace dms {

CBuffer::CBuffer(int32_t initialCapacity) {
    if (initialCapacity > 0) {
        m_data = new uint8_t[initialCapacity]();
        m_capacity = initialCapacity;
    }
}

CBuffer::~CBuffer() { delete[] m_data; }

void CBuffer::resize(int32_t n) {
    if (n < 0) n = 0;
    if (n == m_capacity) return;
    uint8_t* block = nullptr;
    // Only bytes within the set size are kept: size 4 and capacity 8 resized to 16 copies 4 and
    // zeroes 12.
    int32_t kept = std::min({m_size, n, m_capacity});
    if (n > 0) {
        block = new uint8_t[n];
        if (kept > 0) std::memcpy(block, m_data, static_cast<size_t>(kept));
        std::memset(block + kept, 0, static_cast<size_t>(n - kept));
    }
    delete[] m_data;
    m_data = block;
    m_size = std::min(m_size, n);
    m_capacity = n;
}

}  // namespace dms
