/*
 * Compares and searches strings one code point at a time through cursors. The caller's needle or
 * set cursor is rewound before use, so one cursor can serve many searches, but its position is
 * changed by each call. Places found carry both index and offset, so a later search can resume
 * from them directly.
 */
#include "base/string/StringMatch.h"

namespace peru {

int compareText(const IString& s, CCharCursor& text, const SStringPos& from, int32_t count, bool prefix,
                bool noCase) {
    CCharCursor here(&s, -1, from);
    text.rewind();
    for (int32_t i = 0; count < 0 || i < count; ++i) {
        // The text is tested before the string, so when both end together the result is 0.
        if (!text.next()) return prefix ? 0 : (here.next() ? 1 : 0);
        if (!here.next()) return -1;
        uint32_t r = here.get();
        uint32_t t = text.get();
        if (r == t) continue;
        if (noCase) {
            r = toLowerCodePoint(r);
            t = toLowerCodePoint(t);
            if (r == t) continue;
        }
        // Without case the folded values decide the order: "B" against "a" compares 98 with 97 and
        // gives 1.
        return r < t ? -1 : 1;
    }
    return 0;
}

SMatch findText(const IString& s, CCharCursor& needle, const SStringPos& from, bool noCase) {
    needle.rewind();
    // 8-bit text and strings know their length: no reading when it cannot fit.
    if (needle.m_nEndIndex >= 0 && from.nIndex >= 0 && s.getLength() - from.nIndex < needle.getCount()) {
        return {};
    }
    if (!needle.next()) return {from, from, -1};
    const uint32_t first = needle.get();
    CCharCursor candidate(&s, -1, from);
    while (candidate.next()) {
        if (!sameChar(candidate.get(), first, noCase)) continue;
        // Working on a copy keeps the candidate in place after a mismatch. Searching "aab" in
        // "aaab" fails at 0, then matches from 1 to 4.
        CCharCursor here = candidate;
        needle.rewind();
        needle.next();
        bool match = true;
        while (needle.next()) {
            if (!here.next()) return {};  // the rest is shorter than the needle
            if (!sameChar(here.get(), needle.get(), noCase)) {
                match = false;
                break;
            }
        }
        if (match) return {candidate.getPosition(), here.getPositionAfter(), -1};
    }
    return {};
}

SMatch findLastText(const IString& s, CCharCursor& needle, const SStringPos& from, bool noCase) {
    needle.rewind();
    const int32_t length = s.getLength();
    // The last index where the needle still fits: length 10 and needle 3 give 7, lowered to 4 if
    // the search starts at 4.
    int32_t limit = length - needle.getCount();
    if (from.nIndex >= 0 && from.nIndex < limit) limit = from.nIndex;
    if (limit < 0) return {};
    // Only an empty needle gets here, and it matches at the end.
    if (limit == length) {
        SStringPos end{length, s.getByteSize()};
        return {end, end, -1};
    }
    // Forward searches from the start; the last match not past the limit wins.
    SMatch last;
    SStringPos start{0, 0};
    for (;;) {
        SMatch m = findText(s, needle, start, noCase);
        if (!m.found() || m.begin.nIndex > limit) break;
        last = m;
        if (m.begin.nIndex >= limit) break;
        // Advancing by one character and not by the match keeps overlapping matches: "aa" in "aaa"
        // is found at 1.
        start = s.movePosition(m.begin, 1);
    }
    return last;
}

int32_t memberIndex(CCharCursor& set, uint32_t c, bool noCase) {
    set.rewind();
    for (int32_t i = 0; set.next(); ++i) {
        if (sameChar(c, set.get(), noCase)) return i;
    }
    return -1;
}

// When looking for non-members, a hit has which set to -1, so success must be read from found().
SMatch findChar(const IString& s, CCharCursor& set, const SStringPos& from, bool noCase, bool member) {
    CCharCursor here(&s, -1, from);
    while (here.next()) {
        int32_t which = memberIndex(set, here.get(), noCase);
        if ((which >= 0) == member) return {here.getPosition(), here.getPositionAfter(), which};
    }
    return {};
}

SMatch findLastChar(const IString& s, CCharCursor& set, const SStringPos& from, bool noCase, bool member) {
    const int32_t length = s.getLength();
    // A start at or past the end means the whole string, which also avoids moving one character
    // beyond it below.
    const bool whole = from.nIndex < 0 || from.nIndex >= length;
    if (s.canMoveBackward()) {
        // Backward from just after `from`, so the character at `from` is tested first.
        CCharCursor here(&s, -1, whole ? kNoStringPos : s.movePosition(from, 1), false);
        while (here.next()) {
            int32_t which = memberIndex(set, here.get(), noCase);
            if ((which >= 0) == member) {
                SStringPos pos = here.getPosition();
                return {pos, s.movePosition(pos, 1), which};
            }
        }
        return {};
    }
    // The code page decodes only forward: walk from the start and keep the last.
    SMatch last;
    CCharCursor here(&s);
    while (here.next()) {
        SStringPos pos = here.getPosition();
        if (!whole && pos.nIndex > from.nIndex) break;
        int32_t which = memberIndex(set, here.get(), noCase);
        if ((which >= 0) == member) last = {pos, here.getPositionAfter(), which};
    }
    return last;
}

}  // namespace peru
