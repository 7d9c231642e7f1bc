/*
 * Manages one heap buffer with a capacity and a size in use that never exceeds it. Growth runs
 * from assign through setSize and reserve to setCapacity, the one place that allocates; a
 * reallocation invalidates pointers got from getData.
 */
#include "base/io/MemoryBlock.h"

#include <cstring>

#include "base/object/Error.h"

namespace peru {

namespace {
void checkNotNegative(const IBase* block, int32_t value, const char* method) {
    if (value < 0) throw CInvalidArgError(String("negative size"), String::fromUTF8(method), block);
}
}  // namespace

CMemoryBlock::CMemoryBlock(int32_t size, const void* data) {
    // No reference to a block still being built: the error would outlive it.
    if (size < 0) {
        throw CInvalidArgError(String("negative size"), String("CMemoryBlock"), nullptr,
                               &typeid(CMemoryBlock));
    }
    if (size == 0) return;
    if (data) {
        assign(data, size);
    } else {
        setSize(size);
    }
}

void CMemoryBlock::setCapacity(int32_t capacity) {
    checkNotNegative(this, capacity, "setCapacity");
    std::unique_ptr<unsigned char[]> buffer;
    if (capacity > 0) buffer = std::make_unique_for_overwrite<unsigned char[]>(capacity);
    const int32_t size = m_nSize < capacity ? m_nSize : capacity;
    // With nothing to keep, either buffer may be null, which memcpy must not be given.
    if (size > 0) std::memcpy(buffer.get(), m_pData.get(), size);
    // Reached once the allocation has succeeded, so a failed one leaves the block unchanged.
    m_pData = std::move(buffer);
    m_nCapacity = capacity;
    m_nSize = size;
}

void CMemoryBlock::reserve(int32_t capacity) {
    if (m_nCapacity < capacity) setCapacity(capacity);
}

void CMemoryBlock::setSize(int32_t size) {
    checkNotNegative(this, size, "setSize");
    // Grows to the exact size, so enlarging in small steps copies the bytes each time.
    reserve(size);
    m_nSize = size;
}

void CMemoryBlock::assign(const void* data, int32_t size) {
    checkNotNegative(this, size, "assign");
    if (size > 0 && !data) throw CInvalidArgError(String("data"), String("assign"), this);
    // A source range within this buffer is no longer than the capacity, so no reallocation happens
    // here and data stays valid.
    setSize(size);
    // data may lie in this very buffer (a block shifting its own bytes).
    if (size > 0) std::memmove(m_pData.get(), data, size);
}

P<IMemoryBlock> newMemoryBlock(int32_t size) { return makeObject<CMemoryBlock>(size); }

}  // namespace peru
