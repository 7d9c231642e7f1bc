// The one implementation of IString: encoded bytes, their encoding and their
// character count, fixed at construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/IString.h"

namespace peru {

struct CCharCursor;

// Buffers that string objects adopt are allocated and freed with these.
void* allocateStringBuffer(size_t bytes);
void freeStringBuffer(void* buffer) noexcept;

class CString : public CObject, public virtual IString {
public:
    enum EStorage : int32_t {
        Copy = 0,    // owned, terminated copy
        Adopt = 1,   // takes over a buffer from allocateStringBuffer
        Borrow = 2,  // refers to text that outlives the object unchanged
    };

    // byteSize -1: zero-terminated text; charCount -1: counted.
    CString(const void* data, int32_t byteSize, int32_t charCount, bool terminated,
            const ICharEncoding* encoding, EStorage storage);
    // Latin-1; terminated exactly when byteSize is -1.
    CString(const char* latin1, int32_t byteSize, EStorage storage);
    // The source's code points re-encoded; those the target cannot hold are
    // dropped (Latin-1 writes '?').
    CString(const IString* source, const ICharEncoding* target);
    // Always an owned, terminated copy.
    CString(const CString& other);
    CString& operator=(const CString&) = delete;
    ~CString() override;

    // The whole-string order of code points against another string; 1 for
    // any other object.
    int compareTo(IBase* other) override;

    SStringPos positionAt(int32_t index) const override;
    SStringPos movePosition(const SStringPos& pos, int32_t count) const override;
    bool canMoveBackward() const override;
    uint32_t nextChar(SStringPos& pos) const override;
    uint32_t previousChar(SStringPos& pos) const override;
    uint32_t at(int32_t index) const override { return at(positionAt(index)); }
    uint32_t at(const SStringPos& pos) const override;
    uint32_t charAt(int32_t index) const override;
    uint32_t charAt(const SStringPos& pos) const override;
    int32_t hashCode() const override;

    bool startsWith(const char16_t* text, const SStringPos& pos) const override;
    bool startsWith(const char16_t* text, int32_t index) const override;
    bool startsWith(const char* text, const SStringPos& pos) const override;
    bool startsWith(const char* text, int32_t index) const override;
    bool startsWith(const IString* text, const SStringPos& pos) const override;
    bool startsWith(const IString* text, int32_t index) const override;

    P<IString> substring(const SStringPos& begin, const SStringPos& end) const override;
    P<IString> substring(int32_t begin, int32_t end) const override;
    P<IString> concat(const char16_t* text) const override;
    P<IString> concat(const char* text) const override;
    P<IString> concat(const IString* text) const override;
    P<IString> prepend(const char16_t* text) const override;
    P<IString> prepend(const char* text) const override;
    P<IString> prepend(const IString* text) const override;
    P<IString> replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const override;
    P<IString> replaceRange(int32_t at, int32_t count, const char16_t* text) const override;
    P<IString> replaceRange(const SStringPos& at, int32_t count, const char* text) const override;
    P<IString> replaceRange(int32_t at, int32_t count, const char* text) const override;
    P<IString> replaceRange(const SStringPos& at, int32_t count, const IString* text) const override;
    P<IString> replaceRange(int32_t at, int32_t count, const IString* text) const override;
    P<IString> replace(const char16_t* what, const char16_t* with) const override;
    P<IString> replace(const char* what, const char* with) const override;
    P<IString> replace(const IString* what, const IString* with) const override;
    P<IString> replace(uint32_t what, uint32_t with) const override;
    P<IString> toLowerCase() const override;
    P<IString> toUpperCase() const override;

    bool isNull() const override { return false; }
    uint32_t getEncodingId() const override { return m_pEncoding->getId(); }
    bool hasEncoding(uint32_t id) const override { return m_pEncoding->getId() == id; }
    P<ICharEncoding> getEncoding() const override { return P<ICharEncoding>(const_cast<ICharEncoding*>(m_pEncoding.get())); }
    int32_t getLength() const override { return m_nLength; }
    bool isEmpty() const override { return m_nLength == 0; }
    bool isTerminated() const override { return m_bTerminated; }
    P<IString> toTerminated() const override;
    const void* getData() const override { return m_pData; }
    int32_t getByteSize() const override { return m_nByteSize; }
    const ICharEncoding* getEncodingObject() const override { return m_pEncoding.get(); }

    bool ownsData() const { return m_bOwnsData; }

protected:
    // (-1, -1) as an argument stands for the end.
    SStringPos endIfNone(const SStringPos& pos) const {
        return pos.nIndex < 0 ? SStringPos{m_nLength, m_nByteSize} : pos;
    }

private:
    P<IString> self() const { return P<IString>(const_cast<CString*>(this)); }
    bool matchesAt(CCharCursor& text, const SStringPos& pos) const;
    // count characters from at replaced by the cursor's text.
    P<IString> splice(const SStringPos& at, int32_t count, CCharCursor& text) const;
    P<IString> replaceAll(CCharCursor& what, CCharCursor& with) const;
    P<IString> mapCase(bool upper) const;

    const unsigned char* m_pData;
    int32_t m_nByteSize;
    bool m_bTerminated;
    bool m_bOwnsData;
    P<const ICharEncoding> m_pEncoding;
    int32_t m_nLength;
};

P<CString> newCString(const void* data, int32_t byteSize, int32_t charCount, bool terminated,
                      const ICharEncoding* encoding, CString::EStorage storage);
P<CString> newCString(const IString* source, const ICharEncoding* target);
P<CString> newCString(const CString& other);
P<CString> newCString(const char* latin1, int32_t byteSize, CString::EStorage storage);

// A UTF-8 copy of any string, used when text must be written that the
// string's own encoding cannot hold.
P<IString> convertToUTF8(const IString* source);

}  // namespace peru
