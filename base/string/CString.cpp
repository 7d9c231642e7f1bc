/*
 * Builds strings of encoded bytes and reads them back as code points, leaving the encoding and
 * decoding to the string's encoding object. The constructors settle bytes, byte size, character
 * count and ownership, and the reading methods rely on these staying as they are. A position pairs
 * a character index with its byte offset, so nextChar and previousChar step on from where they
 * are, while access by index first goes through positionAt. The newCString functions hand each
 * constructed string out in a counted holder.
 */
#include "base/string/CString.h"

#include <cstring>
#include <new>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/string/CharCursor.h"
#include "base/string/StringBuffer.h"

namespace peru {

// Plain operator new reports failure by throwing std::bad_alloc, so the result needs no null test.
void* allocateStringBuffer(size_t bytes) { return ::operator new(bytes); }
void freeStringBuffer(void* buffer) noexcept { ::operator delete(buffer); }

// A negative byteSize lets the encoding measure the text up to its terminator.
CString::CString(const void* data, int32_t byteSize, int32_t charCount, bool terminated,
                 const ICharEncoding* encoding, EStorage storage)
    : m_pData(static_cast<const unsigned char*>(data)),
      m_nByteSize(byteSize < 0 ? encoding->getTerminatedSize(data) : byteSize),
      m_bTerminated(terminated),
      m_bOwnsData(false),
      m_pEncoding(encoding),
      m_nLength(0) {
    if (storage == Adopt) {
        m_bOwnsData = true;
    } else if (storage != Borrow) {
        int32_t term = encoding->getEncodedSize(0);
        // Room for a terminator is added but not counted: three Latin-1 bytes give a buffer of 4
        // and m_nByteSize stays 3.
        SBuffer copy(m_nByteSize + term);
        if (m_nByteSize > 0) std::memcpy(copy.p, data, static_cast<size_t>(m_nByteSize));
        encoding->encode(0, copy.p, m_nByteSize + term, m_nByteSize);
        m_pData = copy.release();
        m_bOwnsData = true;
        m_bTerminated = true;
    }
    // Counting comes last because it reads m_pData, which the copy branch has just replaced.
    m_nLength = charCount < 0 ? encoding->countChars(m_pData, m_nByteSize, 0) : charCount;
}

// One Latin-1 byte is one character, so a given size doubles as the character count; -1 leaves
// both to be found.
CString::CString(const char* latin1, int32_t byteSize, EStorage storage)
    : CString(latin1, byteSize, byteSize < 0 ? -1 : byteSize, byteSize < 0, getLatin1CharEncoding(), storage) {}

// Works in two passes over the source: the first measures, the second writes into a buffer of
// exactly that size.
CString::CString(const IString* source, const ICharEncoding* target)
    : m_pData(nullptr), m_nByteSize(0), m_bTerminated(true), m_bOwnsData(true), m_pEncoding(target), m_nLength(0) {
    CCharCursor cursor(source);
    int32_t total = 0;
    int32_t kept = 0;
    while (cursor.next()) {
        // A size of 0 marks a code point the target cannot hold; it adds neither bytes nor length.
        int n = target->getEncodedSize(cursor.get());
        if (n > 0) {
            total += n;
            ++kept;
        }
    }
    int32_t size = total + target->getEncodedSize(0);
    SBuffer buffer(size);
    cursor.rewind();
    int pos = 0;
    while (cursor.next()) pos = target->encode(cursor.get(), buffer.p, size, pos);
    target->encode(0, buffer.p, size, total);
    m_pData = buffer.release();
    m_nByteSize = total;
    m_nLength = kept;
}

// Passes the known size and length on, so nothing is counted again, and forces Copy even if the
// other string only borrows.
CString::CString(const CString& other)
    : CString(other.m_pData, other.m_nByteSize, other.m_nLength, other.m_bTerminated, other.m_pEncoding.get(), Copy) {}

CString::~CString() {
    if (m_bOwnsData && m_pData) freeStringBuffer(const_cast<unsigned char*>(m_pData));
}

int CString::compareTo(IBase* other) {
    const IString* that = tryCast<IString>(other);
    return that ? compare(that, 0, -1) : 1;
}

SStringPos CString::positionAt(int32_t index) const {
    if (index < 0 || index > m_nLength) return kNoStringPos;
    // The end is a valid position and needs no scan: with 5 characters, index 5 succeeds and 6
    // gives kNoStringPos.
    if (index == m_nLength) return {m_nLength, m_nByteSize};
    int offset = m_pEncoding->getCharOffset(m_pData, m_nByteSize, index);
    if (offset < 0) return kNoStringPos;
    return {index, offset};
}

SStringPos CString::movePosition(const SStringPos& from, int32_t count) const {
    SStringPos pos = endIfNone(from);
    if (pos.nOffset < 0 || pos.nOffset > m_nByteSize) return kNoStringPos;
    if (count == 0) return pos;
    // In 64 bits: a count near the int32_t limits must not overflow.
    const int64_t wanted = int64_t{pos.nIndex} + count;
    if (wanted < 0 || wanted > m_nLength) return kNoStringPos;
    const int32_t target = static_cast<int32_t>(wanted);
    // A backward move is counted again from the start, so it works without backward decoding; a
    // forward move scans only from the current offset.
    if (target < pos.nIndex || target == m_nLength) return positionAt(target);
    int offset = m_pEncoding->getCharOffset(m_pData + pos.nOffset, m_nByteSize - pos.nOffset, count);
    if (offset < 0) return kNoStringPos;
    return {target, pos.nOffset + offset};
}

bool CString::canMoveBackward() const { return m_pEncoding->canDecodeBackward(); }

uint32_t CString::nextChar(SStringPos& pos) const {
    if (pos.nIndex < 0 || pos.nIndex >= m_nLength) return 0;
    uint32_t cp = 0;
    int next = m_pEncoding->decode(&cp, m_pData, m_nByteSize, pos.nOffset);
    // Zero is also what a stored U+0000 returns, but pos advances for that one and stays put at
    // the end or on a decoding failure.
    if (next < 0) return 0;
    pos = {pos.nIndex + 1, next};
    return cp;
}

uint32_t CString::previousChar(SStringPos& pos) const {
    SStringPos from = endIfNone(pos);
    // Tested before the encoding is asked, so at the start even a forward-only encoding gives 0
    // instead of throwing.
    if (from.nIndex == 0) return 0;
    if (!m_pEncoding->canDecodeBackward()) throw CMethodNotImplementedError(String(), nullptr, nullptr);
    uint32_t cp = 0;
    int start = m_pEncoding->decodePrevious(&cp, m_pData, m_nByteSize, from.nOffset);
    if (start < 0) {
        // Moving to the start ends a loop that walks back until index 0.
        pos = {0, 0};
        return 0;
    }
    pos = {from.nIndex - 1, start};
    return cp;
}

uint32_t CString::at(const SStringPos& pos) const {
    uint32_t cp = 0;
    return m_pEncoding->decode(&cp, m_pData, m_nByteSize, pos.nOffset) < 0 ? 0 : cp;
}

uint32_t CString::charAt(int32_t index) const {
    if (index < 0 || index >= m_nLength) return 0;
    return at(positionAt(index));
}

uint32_t CString::charAt(const SStringPos& pos) const {
    if (pos.nIndex < 0 || pos.nIndex >= m_nLength) return 0;
    return at(pos);
}

// Hashes code points rather than bytes, so the same text hashes alike in different encodings. The
// mask keeps the result non-negative: "ab" gives 97, then 98 ^ 24 ^ 776 = 882.
int32_t CString::hashCode() const {
    uint32_t h = 0;
    CCharCursor cursor(this);
    while (cursor.next()) h = (cursor.get() ^ (h >> 2) ^ (h << 3)) & 0x7FFFFFFF;
    return static_cast<int32_t>(h);
}

P<CString> newCString(const void* data, int32_t byteSize, int32_t charCount, bool terminated,
                      const ICharEncoding* encoding, CString::EStorage storage) {
    return makeObject<CString>(data, byteSize, charCount, terminated, encoding, storage);
}
P<CString> newCString(const IString* source, const ICharEncoding* target) { return makeObject<CString>(source, target); }
P<CString> newCString(const CString& other) { return makeObject<CString>(other); }
P<CString> newCString(const char* latin1, int32_t byteSize, CString::EStorage storage) {
    return makeObject<CString>(latin1, byteSize, storage);
}

// Goes through the re-encoding constructor, so even a source already in UTF-8 comes back as a new
// string.
P<IString> convertToUTF8(const IString* source) { return newCString(source, getUTF8CharEncoding()); }

}  // namespace peru
