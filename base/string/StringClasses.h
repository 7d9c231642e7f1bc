// String objects: one implementation over encoded bytes, and the concrete
// classes per encoding that choose how the bytes are stored.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object/Base.h"
#include "base/string/EncodingIds.h"
#include "base/string/IString.h"

namespace peru {

class CString : public CObject, public virtual IString {
public:
    enum class EStorage { Copy, Borrow };

    bool isNull() const override { return false; }
    uint32_t getEncodingId() const override { return m_nEncodingId; }
    bool hasEncoding(uint32_t id) const override { return id == m_nEncodingId; }
    int32_t getLength() const override { return m_nLength; }
    bool isEmpty() const override { return m_nLength == 0; }
    bool isTerminated() const override { return m_bTerminated; }
    const void* getData() const override { return m_pData; }
    int32_t getByteSize() const override { return m_nByteSize; }

protected:
    // unitSize is the size of the terminator the copy gets.
    CString(uint32_t encodingId, const void* data, int32_t byteSize, int32_t length,
            EStorage storage, bool terminated, int unitSize);

private:
    std::unique_ptr<unsigned char[]> m_owned;
    const unsigned char* m_pData;
    int32_t m_nByteSize;
    int32_t m_nLength;
    uint32_t m_nEncodingId;
    bool m_bTerminated;
};

class CLatin1String : public CString {
public:
    // length -1: up to the terminator.
    CLatin1String(const char* text, int32_t length, EStorage storage);
};

class CUTF8String : public CString {
public:
    CUTF8String(const char* text, int32_t byteLength, EStorage storage);
};

// The shared null string of one encoding: empty, terminated, isNull true.
template <class Char, class Base>
class TNullString : public Base {
public:
    TNullString() : Base(reinterpret_cast<const char*>(kEmpty), 0, CString::EStorage::Borrow) {}
    bool isNull() const override { return true; }

private:
    static constexpr Char kEmpty[1] = {0};
};

}  // namespace peru
