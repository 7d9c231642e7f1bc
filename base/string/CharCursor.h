// Reads encoded text as code points, a block of 16 at a time, forward or
// backward, knowing the place of every code point it delivers. Lives on the
// stack for one operation; allocates nothing and copies no text.
#pragma once

#include <cstdint>

#include "base/string/ICharEncoding.h"
#include "base/string/StringPos.h"

namespace peru {

class IString;

struct CCharCursor {
    static constexpr int kBlockSize = 16;

    // Any encoded text; endIndex -1 = count when needed.
    CCharCursor(const void* data, int32_t byteSize, const ICharEncoding* encoding, int32_t endIndex,
                SStringPos start = {0, 0}, bool forward = true);
    // Zero-terminated (length -1) or counted 8-bit text, read as Latin-1.
    explicit CCharCursor(const char* latin1, int32_t length = -1, SStringPos start = {0, 0});
    // UTF-16 text; length in 16-bit units, -1 = up to the terminator.
    explicit CCharCursor(const char16_t* text, int32_t length = -1, SStringPos start = {0, 0});
    explicit CCharCursor(TCharSet<char>& set);
    explicit CCharCursor(TCharSet<char16_t>& set);
    explicit CCharCursor(TCharSet<uint32_t>& set);
    // A string's text; count -1 = the string's length. A backward cursor
    // started at (-1, -1) begins at the end.
    explicit CCharCursor(const IString* string, int32_t count = -1, SStringPos start = {0, 0},
                         bool forward = true);

    // Moves to the next code point in the cursor's direction; false at the end.
    bool next() {
        if (++m_nCurrent < m_nBuffered) return true;
        if (refill()) {
            m_aOffsets[m_nBuffered] = m_nNextOffset;
            return true;
        }
        if (m_bForward && m_nEndIndex < 0) m_nEndIndex = m_nBlockIndex;
        return false;
    }
    // The code point next() delivered last.
    uint32_t get() const { return m_aChars[m_nCurrent]; }
    // The place of that code point; (-1, -1) once the cursor is exhausted.
    SStringPos getPosition() const {
        if (m_nCurrent >= m_nBuffered || m_nCurrent < 0) return kNoStringPos;
        int32_t index = m_bForward ? m_nBlockIndex - m_nBuffered + m_nCurrent
                                   : m_nBlockIndex + m_nBuffered - m_nCurrent - 1;
        return {index, m_aOffsets[m_nCurrent]};
    }
    // The place just after the current code point (forward cursors).
    SStringPos getPositionAfter() const {
        SStringPos pos = getPosition();
        return {pos.nIndex + 1, m_aOffsets[m_nCurrent + 1]};
    }
    // The next next() delivers the code point at pos (forward) or the one
    // before it (backward); index -1 is the end of the text.
    void seek(const SStringPos& pos);
    void rewind() { seek(m_start); }
    int32_t getEndIndex();
    // How many code points the cursor delivers from its start.
    int32_t getCount();
    bool isForward() const { return m_bForward; }
    const ICharEncoding* getEncoding() const { return m_pEncoding; }
    bool refill();

    const unsigned char* m_pData;
    int32_t m_nByteSize;
    const ICharEncoding* m_pEncoding;
    SStringPos m_start;
    int32_t m_nEndIndex;
    int32_t m_nRemaining;
    bool m_bForward;
    int32_t m_nCurrent;
    int32_t m_nBuffered;
    uint32_t m_aChars[kBlockSize];
    int32_t m_aOffsets[kBlockSize + 1];
    int32_t m_nBlockIndex;
    int32_t m_nNextOffset;
};

}  // namespace peru
