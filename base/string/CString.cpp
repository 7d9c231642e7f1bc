#include "base/string/CString.h"

#include <cstring>
#include <new>
#include <vector>

#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/string/CaseTables.h"
#include "base/string/CharCursor.h"
#include "base/string/StringSlice.h"

namespace peru {

void* allocateStringBuffer(size_t bytes) { return ::operator new(bytes); }
void freeStringBuffer(void* buffer) noexcept { ::operator delete(buffer); }

namespace {

// An owned buffer while a new string's text is being written.
struct SBuffer {
    unsigned char* p;
    explicit SBuffer(int32_t bytes) : p(static_cast<unsigned char*>(allocateStringBuffer(static_cast<size_t>(bytes)))) {}
    ~SBuffer() {
        if (p) freeStringBuffer(p);
    }
    unsigned char* release() {
        unsigned char* out = p;
        p = nullptr;
        return out;
    }
};

int32_t terminatorSize(const ICharEncoding* encoding) { return encoding->getEncodedSize(0); }

// Takes over a finished, terminated buffer.
P<IString> adoptText(SBuffer& buffer, int32_t byteSize, int32_t charCount, const ICharEncoding* encoding) {
    P<CString> result = newCString(buffer.p, byteSize, charCount, true, encoding, CString::Adopt);
    buffer.release();
    return result;
}

}  // namespace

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
        int32_t term = terminatorSize(encoding);
        SBuffer copy(m_nByteSize + term);
        if (m_nByteSize > 0) std::memcpy(copy.p, data, static_cast<size_t>(m_nByteSize));
        encoding->encode(0, copy.p, m_nByteSize + term, m_nByteSize);
        m_pData = copy.release();
        m_bOwnsData = true;
        m_bTerminated = true;
    }
    m_nLength = charCount < 0 ? encoding->countChars(m_pData, m_nByteSize, 0) : charCount;
}

CString::CString(const char* latin1, int32_t byteSize, EStorage storage)
    : CString(latin1, byteSize, byteSize < 0 ? -1 : byteSize, byteSize < 0, getLatin1CharEncoding(), storage) {}

CString::CString(const IString* source, const ICharEncoding* target)
    : m_pData(nullptr), m_nByteSize(0), m_bTerminated(true), m_bOwnsData(true), m_pEncoding(target), m_nLength(0) {
    CCharCursor cursor(source);
    int32_t total = 0;
    int32_t kept = 0;
    while (cursor.next()) {
        int n = target->getEncodedSize(cursor.get());
        if (n > 0) {
            total += n;
            ++kept;
        }
    }
    int32_t size = total + terminatorSize(target);
    SBuffer buffer(size);
    cursor.rewind();
    int pos = 0;
    while (cursor.next()) pos = target->encode(cursor.get(), buffer.p, size, pos);
    target->encode(0, buffer.p, size, total);
    m_pData = buffer.release();
    m_nByteSize = total;
    m_nLength = kept;
}

CString::CString(const CString& other)
    : CString(other.m_pData, other.m_nByteSize, other.m_nLength, other.m_bTerminated, other.m_pEncoding.get(), Copy) {}

CString::~CString() {
    if (m_bOwnsData && m_pData) freeStringBuffer(const_cast<unsigned char*>(m_pData));
}

int CString::compareTo(IBase* other) {
    const IString* that = tryCast<IString>(other);
    if (!that) return 1;
    CCharCursor a(this);
    CCharCursor b(that);
    for (;;) {
        bool hasA = a.next();
        bool hasB = b.next();
        if (!hasA || !hasB) return hasA ? 1 : (hasB ? -1 : 0);
        if (a.get() != b.get()) return a.get() < b.get() ? -1 : 1;
    }
}

SStringPos CString::positionAt(int32_t index) const {
    if (index < 0 || index > m_nLength) return kNoStringPos;
    if (index == m_nLength) return {m_nLength, m_nByteSize};
    return {index, m_pEncoding->getCharOffset(m_pData, m_nByteSize, index)};
}

SStringPos CString::movePosition(const SStringPos& from, int32_t count) const {
    SStringPos pos = endIfNone(from);
    if (count == 0) return pos;
    int32_t target = pos.nIndex + count;
    if (target < pos.nIndex) return positionAt(target);
    if (target >= m_nLength) return positionAt(target);
    int offset = m_pEncoding->getCharOffset(m_pData + pos.nOffset, m_nByteSize - pos.nOffset, count);
    if (offset < 0) return kNoStringPos;
    return {target, pos.nOffset + offset};
}

bool CString::canMoveBackward() const { return m_pEncoding->canDecodeBackward(); }

uint32_t CString::nextChar(SStringPos& pos) const {
    if (pos.nIndex < 0 || pos.nIndex >= m_nLength) return 0;
    uint32_t cp = 0;
    int next = m_pEncoding->decode(&cp, m_pData, m_nByteSize, pos.nOffset);
    if (next < 0) return 0;
    pos = {pos.nIndex + 1, next};
    return cp;
}

uint32_t CString::previousChar(SStringPos& pos) const {
    SStringPos from = endIfNone(pos);
    if (from.nIndex == 0) return 0;
    if (!m_pEncoding->canDecodeBackward()) throw CMethodNotImplementedError(String(), nullptr, nullptr);
    uint32_t cp = 0;
    int start = m_pEncoding->decodePrevious(&cp, m_pData, m_nByteSize, from.nOffset);
    if (start < 0) {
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

int32_t CString::hashCode() const {
    uint32_t h = 0;
    CCharCursor cursor(this);
    while (cursor.next()) h = (cursor.get() ^ (h >> 2) ^ (h << 3)) & 0x7FFFFFFF;
    return static_cast<int32_t>(h);
}

bool CString::matchesAt(CCharCursor& text, const SStringPos& pos) const {
    CCharCursor here(this, -1, pos);
    text.rewind();
    while (text.next()) {
        if (!here.next() || here.get() != text.get()) return false;
    }
    return true;
}

bool CString::startsWith(const char16_t* text, const SStringPos& pos) const {
    CCharCursor t(text);
    return matchesAt(t, endIfNone(pos));
}
bool CString::startsWith(const char16_t* text, int32_t index) const { return startsWith(text, positionAt(index)); }
bool CString::startsWith(const char* text, const SStringPos& pos) const {
    CCharCursor t(text);
    return matchesAt(t, endIfNone(pos));
}
bool CString::startsWith(const char* text, int32_t index) const { return startsWith(text, positionAt(index)); }
bool CString::startsWith(const IString* text, const SStringPos& pos) const {
    CCharCursor t(text);
    return matchesAt(t, endIfNone(pos));
}
bool CString::startsWith(const IString* text, int32_t index) const { return startsWith(text, positionAt(index)); }

P<IString> CString::substring(const SStringPos& beginPos, const SStringPos& endPos) const {
    SStringPos begin = endIfNone(beginPos);
    SStringPos end = endIfNone(endPos);
    // Places out of order or outside the text give an empty slice rather than
    // a window outside the bytes.
    if (begin.nOffset > m_nByteSize || begin.nOffset < 0) begin = {m_nLength, m_nByteSize};
    if (end.nIndex < begin.nIndex || end.nOffset < begin.nOffset || end.nOffset > m_nByteSize) end = begin;
    return makeObject<CStringSlice>(m_pData + begin.nOffset, end.nOffset - begin.nOffset, end.nIndex - begin.nIndex,
                                    m_pEncoding.get(), this);
}

P<IString> CString::substring(int32_t begin, int32_t end) const {
    return substring(positionAt(begin), positionAt(end));
}

P<IString> CString::splice(const SStringPos& where, int32_t count, CCharCursor& text) const {
    SStringPos at = endIfNone(where);
    // A place outside the text inserts at the end rather than writing outside.
    if (at.nIndex > m_nLength || at.nOffset < 0 || at.nOffset > m_nByteSize) at = {m_nLength, m_nByteSize};
    if (count < 0 || count > m_nLength - at.nIndex) count = m_nLength - at.nIndex;
    const ICharEncoding* encoding = m_pEncoding.get();
    int32_t bytes = 0;
    int32_t chars = 0;
    while (text.next()) {
        int n = encoding->getEncodedSize(text.get());
        if (n <= 0) {
            if (hasEncoding(kEncodingUTF8)) continue;  // nothing holds it; dropped
            P<CString> wide = newCString(this, getUTF8CharEncoding());
            text.rewind();
            return wide->splice(wide->positionAt(at.nIndex), count, text);
        }
        bytes += n;
        ++chars;
    }
    SStringPos end = movePosition(at, count);
    int32_t tail = m_nByteSize - end.nOffset;
    int32_t size = at.nOffset + bytes + tail;
    int32_t total = size + terminatorSize(encoding);
    SBuffer buffer(total);
    std::memcpy(buffer.p, m_pData, static_cast<size_t>(at.nOffset));
    int pos = at.nOffset;
    text.rewind();
    while (text.next()) pos = encoding->encode(text.get(), buffer.p, total, pos);
    std::memcpy(buffer.p + pos, m_pData + end.nOffset, static_cast<size_t>(tail));
    encoding->encode(0, buffer.p, total, size);
    return adoptText(buffer, size, m_nLength - (end.nIndex - at.nIndex) + chars, encoding);
}

P<IString> CString::concat(const char16_t* text) const {
    CCharCursor t(text);
    return splice({m_nLength, m_nByteSize}, 0, t);
}
P<IString> CString::concat(const char* text) const {
    CCharCursor t(text);
    return splice({m_nLength, m_nByteSize}, 0, t);
}
P<IString> CString::concat(const IString* text) const {
    CCharCursor t(text);
    return splice({m_nLength, m_nByteSize}, 0, t);
}
P<IString> CString::prepend(const char16_t* text) const {
    CCharCursor t(text);
    return splice({0, 0}, 0, t);
}
P<IString> CString::prepend(const char* text) const {
    CCharCursor t(text);
    return splice({0, 0}, 0, t);
}
P<IString> CString::prepend(const IString* text) const {
    CCharCursor t(text);
    return splice({0, 0}, 0, t);
}
P<IString> CString::replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const {
    CCharCursor t(text);
    return splice(at, count, t);
}
P<IString> CString::replaceRange(int32_t at, int32_t count, const char16_t* text) const {
    return replaceRange(positionAt(at), count, text);
}
P<IString> CString::replaceRange(const SStringPos& at, int32_t count, const char* text) const {
    CCharCursor t(text);
    return splice(at, count, t);
}
P<IString> CString::replaceRange(int32_t at, int32_t count, const char* text) const {
    return replaceRange(positionAt(at), count, text);
}
P<IString> CString::replaceRange(const SStringPos& at, int32_t count, const IString* text) const {
    CCharCursor t(text);
    return splice(at, count, t);
}
P<IString> CString::replaceRange(int32_t at, int32_t count, const IString* text) const {
    return replaceRange(positionAt(at), count, text);
}

P<IString> CString::replaceAll(CCharCursor& what, CCharCursor& with) const {
    if (!what.next()) return self();
    uint32_t first = what.get();
    // Occurrences as (begin, end) pairs, left to right without overlap.
    std::vector<SStringPos> found;
    CCharCursor scan(this);
    while (scan.next()) {
        if (scan.get() != first) continue;
        SStringPos begin = scan.getPosition();
        CCharCursor here(this, -1, begin);
        what.rewind();
        bool match = true;
        while (what.next()) {
            if (!here.next() || here.get() != what.get()) {
                match = false;
                break;
            }
        }
        if (!match) continue;
        SStringPos end = here.getPositionAfter();
        found.push_back(begin);
        found.push_back(end);
        scan.seek(end);
    }
    if (found.empty()) return self();
    const ICharEncoding* encoding = m_pEncoding.get();
    int32_t withBytes = 0;
    int32_t withChars = 0;
    while (with.next()) {
        int n = encoding->getEncodedSize(with.get());
        if (n <= 0) {
            if (hasEncoding(kEncodingUTF8)) continue;
            P<CString> wide = newCString(this, getUTF8CharEncoding());
            what.rewind();
            with.rewind();
            return wide->replaceAll(what, with);
        }
        withBytes += n;
        ++withChars;
    }
    int32_t occurrences = static_cast<int32_t>(found.size() / 2);
    int32_t spannedBytes = 0;
    int32_t spannedChars = 0;
    for (size_t i = 0; i < found.size(); i += 2) {
        spannedBytes += found[i + 1].nOffset - found[i].nOffset;
        spannedChars += found[i + 1].nIndex - found[i].nIndex;
    }
    int32_t size = m_nByteSize + occurrences * withBytes - spannedBytes;
    int32_t total = size + terminatorSize(encoding);
    SBuffer buffer(total);
    int pos = 0;
    int32_t copied = 0;
    for (size_t i = 0; i < found.size(); i += 2) {
        int32_t gap = found[i].nOffset - copied;
        std::memcpy(buffer.p + pos, m_pData + copied, static_cast<size_t>(gap));
        pos += gap;
        with.rewind();
        while (with.next()) pos = encoding->encode(with.get(), buffer.p, total, pos);
        copied = found[i + 1].nOffset;
    }
    std::memcpy(buffer.p + pos, m_pData + copied, static_cast<size_t>(m_nByteSize - copied));
    encoding->encode(0, buffer.p, total, size);
    return adoptText(buffer, size, m_nLength + occurrences * withChars - spannedChars, encoding);
}

P<IString> CString::replace(const char16_t* what, const char16_t* with) const {
    CCharCursor w(what), r(with);
    return replaceAll(w, r);
}
P<IString> CString::replace(const char* what, const char* with) const {
    CCharCursor w(what), r(with);
    return replaceAll(w, r);
}
P<IString> CString::replace(const IString* what, const IString* with) const {
    CCharCursor w(what), r(with);
    return replaceAll(w, r);
}
P<IString> CString::replace(uint32_t what, uint32_t with) const {
    TCharSet<uint32_t> w(&what, 1), r(&with, 1);
    CCharCursor wc(w), rc(r);
    return replaceAll(wc, rc);
}

P<IString> CString::mapCase(bool upper) const {
    if (m_nLength == 0) return self();
    const ICharEncoding* encoding = m_pEncoding.get();
    bool latin1 = hasEncoding(kEncodingLatin1);
    auto map = [upper](uint32_t c) { return upper ? toUpperCodePoint(c) : toLowerCodePoint(c); };
    CCharCursor cursor(this);
    bool changed = false;
    int32_t size = 0;
    while (cursor.next()) {
        uint32_t mapped = map(cursor.get());
        int n = encoding->getEncodedSize(mapped);
        if (mapped != cursor.get()) {
            changed = true;
            // Latin-1 would write '?' and a code page may lack the character:
            // map a UTF-8 copy instead of losing it.
            if (n <= 0 || (latin1 && mapped > 0xFF)) return newCString(this, getUTF8CharEncoding())->mapCase(upper);
        }
        size += n;
    }
    if (!changed) return self();
    int32_t total = size + terminatorSize(encoding);
    SBuffer buffer(total);
    int pos = 0;
    int32_t count = 0;
    cursor.rewind();
    while (cursor.next()) {
        pos = encoding->encode(map(cursor.get()), buffer.p, total, pos);
        ++count;
    }
    encoding->encode(0, buffer.p, total, size);
    return adoptText(buffer, size, count, encoding);
}

P<IString> CString::toLowerCase() const { return mapCase(false); }
P<IString> CString::toUpperCase() const { return mapCase(true); }

P<IString> CString::toTerminated() const {
    if (m_bTerminated) return self();
    return newCString(*this);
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

P<IString> convertToUTF8(const IString* source) { return newCString(source, getUTF8CharEncoding()); }

}  // namespace peru
