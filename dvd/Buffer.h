// A growable byte block: exact-size allocations, contents kept on resize.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace dms {

class CBuffer : public peru::CObject {
public:
    explicit CBuffer(int32_t initialCapacity = 0);
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;
    ~CBuffer() override;

    // Exactly n bytes afterwards; bytes beyond the kept ones start zeroed.
    void resize(int32_t n);
    uint8_t* reserve(int32_t n) {
        if (m_capacity < n) resize(n);
        return m_data;
    }
    void setSize(int32_t n) {
        if (m_capacity < n) resize(n);
        m_size = n;
    }

    uint8_t* getData() const { return m_data; }
    int32_t getCapacity() const { return m_capacity; }
    int32_t getSize() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_size = 0;
};

}  // namespace dms
