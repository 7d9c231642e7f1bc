// Memory blocks: counted, resizable byte buffers that can travel as objects.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object/Base.h"
#include "base/object/Pointer.h"

namespace peru {

class IMemoryBlock : public virtual IBase {
public:
    // Reallocates to exactly that many bytes (no buffer for 0), keeping the
    // bytes in use; the size is cut to the capacity.
    virtual void setCapacity(int32_t capacity) = 0;
    // Grows to exactly that capacity when it is smaller; never shrinks.
    virtual void reserve(int32_t capacity) = 0;
    virtual int32_t getCapacity() const = 0;
    // A larger size exposes unset bytes; a smaller one keeps the buffer.
    virtual void setSize(int32_t size) = 0;
    virtual int32_t getSize() const = 0;
    virtual void* getData() = 0;
    virtual const void* getData() const = 0;
    // The block takes exactly size bytes, copied from data.
    virtual void assign(const void* data, int32_t size) = 0;
};

class CMemoryBlock : public CObject, public virtual IMemoryBlock {
public:
    // size bytes, copied from data when it is given, else unset.
    explicit CMemoryBlock(int32_t size = 0, const void* data = nullptr);

    void setCapacity(int32_t capacity) override;
    void reserve(int32_t capacity) override;
    int32_t getCapacity() const override { return m_nCapacity; }
    void setSize(int32_t size) override;
    int32_t getSize() const override { return m_nSize; }
    void* getData() override { return m_pData.get(); }
    const void* getData() const override { return m_pData.get(); }
    void assign(const void* data, int32_t size) override;

private:
    std::unique_ptr<unsigned char[]> m_pData;
    int32_t m_nCapacity = 0;
    int32_t m_nSize = 0;
};

// A new block of size unset bytes.
P<IMemoryBlock> newMemoryBlock(int32_t size);

}  // namespace peru
