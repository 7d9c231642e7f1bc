/*
 * Keeps a small block of decoded code points for a cursor and refills it in either direction. The
 * other constructors delegate to the first one, which ends by seeking to the start. From then on
 * next() walks the block and calls refill() when it is used up, while seek() either moves inside
 * the block or drops it. The end index may stay unknown (-1) until it is asked for or a forward
 * read runs into the end.
 */
#include "base/string/CharCursor.h"

#include <cstring>

#include "base/string/IString.h"

namespace peru {

namespace {
int32_t units16(const char16_t* text) {
    int32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}
}  // namespace

CCharCursor::CCharCursor(const void* data, int32_t byteSize, const ICharEncoding* encoding, int32_t endIndex,
                         SStringPos start, bool forward)
    : m_pData(static_cast<const unsigned char*>(data)),
      m_nByteSize(byteSize),
      m_pEncoding(encoding),
      m_start(start),
      m_nEndIndex(endIndex),
      m_nRemaining(-1),
      m_bForward(forward),
      m_nCurrent(-1),
      m_nBuffered(0),
      m_nBlockIndex(0),
      m_nNextOffset(0) {
    seek(m_start);
}

// In Latin-1 a byte is a code point, so the byte length is passed as the end index too and nothing
// has to be counted later.
CCharCursor::CCharCursor(const char* latin1, int32_t length, SStringPos start)
    : CCharCursor(latin1, length < 0 ? static_cast<int32_t>(std::strlen(latin1)) : length,
                  getLatin1CharEncoding(), length < 0 ? static_cast<int32_t>(std::strlen(latin1)) : length,
                  start) {}

// Surrogate pairs make the number of code points differ from the number of units, so the end index
// is left open.
CCharCursor::CCharCursor(const char16_t* text, int32_t length, SStringPos start)
    : CCharCursor(text, 2 * (length < 0 ? units16(text) : length), getUTF16CharEncoding(), -1, start) {}

CCharCursor::CCharCursor(TCharSet<char>& set)
    : CCharCursor(set.pChars, set.count(), getLatin1CharEncoding(), set.count()) {}

CCharCursor::CCharCursor(TCharSet<char16_t>& set)
    : CCharCursor(set.pChars, 2 * set.count(), getUTF16CharEncoding(), -1) {}

CCharCursor::CCharCursor(TCharSet<uint32_t>& set)
    : CCharCursor(set.pChars, 4 * set.count(), getUTF32CharEncoding(), set.count()) {}

// count acts as an end index: a forward cursor starting at index 3 with count 5 delivers at most 2
// code points.
CCharCursor::CCharCursor(const IString* string, int32_t count, SStringPos start, bool forward)
    : CCharCursor(string->getData(), string->getByteSize(), string->getEncodingObject(),
                  count < 0 ? string->getLength() : count, start, forward) {}

bool CCharCursor::refill() {
    m_nCurrent = 0;
    m_nBuffered = 0;
    int32_t max = kBlockSize;
    if (m_nRemaining >= 0) {
        if (m_nRemaining == 0) return false;
        if (m_nRemaining < max) max = m_nRemaining;
    }
    int count = 0;
    if (m_bForward) {
        m_nNextOffset = m_pEncoding->decodeRun(m_aChars, max, &count, m_pData, m_nByteSize, m_nNextOffset, m_aOffsets);
        // Going forward, m_nBlockIndex ends just past the block; going backward it ends on the
        // block's lowest index. A backward read of 16 from index 20 leaves 4, with index 19 first
        // in the block.
        m_nBlockIndex += count;
    } else {
        m_nNextOffset =
            m_pEncoding->decodeRunBackward(m_aChars, max, &count, m_pData, m_nByteSize, m_nNextOffset, m_aOffsets);
        m_nBlockIndex -= count;
    }
    if (m_nRemaining >= 0) m_nRemaining -= count;
    m_nBuffered = count;
    return count > 0;
}

int32_t CCharCursor::getEndIndex() {
    if (m_nEndIndex < 0) {
        if (m_start.nIndex < 0) {
            m_nEndIndex = m_pEncoding->countChars(m_pData, m_nByteSize, 0);
        } else {
            // Counts just the part after the start and adds the start's index, so the text before
            // it is not decoded again.
            m_nEndIndex = m_pEncoding->countChars(m_pData, m_nByteSize, m_start.nOffset) + m_start.nIndex;
        }
    }
    return m_nEndIndex;
}

// A backward cursor runs down to index 0, so its start index is also its count. A forward one that
// starts at (-1, -1) is already at the end.
int32_t CCharCursor::getCount() {
    int32_t end = getEndIndex();
    if (m_bForward) return m_start.nIndex < 0 ? 0 : end - m_start.nIndex;
    return m_start.nIndex < 0 ? end : m_start.nIndex;
}

void CCharCursor::seek(const SStringPos& where) {
    SStringPos pos = where;
    if (pos.nIndex < 0) pos = {getEndIndex(), m_nByteSize};
    // Reuse the decoded block when it already holds the wanted code point.
    if (m_nBuffered > 0) {
        if (m_bForward) {
            int32_t first = m_nBlockIndex - m_nBuffered;
            if (pos.nIndex >= first && pos.nIndex < m_nBlockIndex) {
                // One short of the wanted slot, because next() steps before it reads: in a block
                // of 16 to 31, seeking 20 stores 3.
                m_nCurrent = pos.nIndex - first - 1;
                return;
            }
        } else {
            int32_t wanted = pos.nIndex - 1;
            if (wanted >= m_nBlockIndex && wanted < m_nBlockIndex + m_nBuffered) {
                m_nCurrent = m_nBlockIndex + m_nBuffered - 1 - wanted - 1;
                return;
            }
        }
    }
    // Index and offset are taken as given and must describe the same place, or every later
    // position is off.
    m_nBlockIndex = pos.nIndex;
    m_nNextOffset = pos.nOffset;
    m_nBuffered = 0;
    m_nCurrent = -1;
    if (m_bForward) {
        m_nRemaining = m_nEndIndex < 0 ? -1 : m_nEndIndex - pos.nIndex;
    } else {
        m_nRemaining = pos.nIndex;
    }
}

}  // namespace peru
