// The operations that derive a new string from the string object: slices,
// splices, trims, replacements, case mapping and terminated copies. A result
// that would equal the receiver is the receiver itself; text the receiver's
// encoding cannot hold turns the result into UTF-8 instead of losing it.
#include <cstring>
#include <vector>

#include "base/string/CString.h"
#include "base/string/StringBuffer.h"
#include "base/string/StringMatch.h"
#include "base/string/StringSlice.h"

namespace peru {

// Zero or less means that the string's encoding cannot hold the code point. Callers use that to
// switch to UTF-8: U+20AC in a Latin-1 string gives 0, while U+00E9 passes the first test and gets
// its size from the encoding.
int CString::encodedSize(uint32_t codePoint) const {
    if (codePoint > 0xFF && hasEncoding(kEncodingLatin1)) return 0;
    return m_pEncoding->getEncodedSize(codePoint);
}

// Copies no text: the slice points into this string's bytes and is given this string along with
// them.
P<IString> CString::substring(const SStringPos& beginPos, const SStringPos& endPos) const {
    // Trimming passes kNoStringPos for an end it leaves alone, so an absent place has to become
    // the end of the text before any offset is compared.
    SStringPos begin = endIfNone(beginPos);
    SStringPos end = endIfNone(endPos);
    // Places out of order or outside the text give an empty slice rather than
    // a window outside the bytes.
    if (begin.nOffset > m_nByteSize || begin.nOffset < 0) begin = {m_nLength, m_nByteSize};
    // Tested against the corrected begin, so the order of the two checks matters. Afterwards
    // neither the byte size nor the character count of the slice can be negative.
    if (end.nIndex < begin.nIndex || end.nOffset < begin.nOffset || end.nOffset > m_nByteSize) end = begin;
    return makeObject<CStringSlice>(m_pData + begin.nOffset, end.nOffset - begin.nOffset, end.nIndex - begin.nIndex,
                                    m_pEncoding.get(), this);
}

P<IString> CString::substring(int32_t begin, int32_t end) const {
    return substring(positionAt(begin), positionAt(end));
}

// Replaces count characters at the given place with the text: a count of 0 only inserts, a
// negative one reaches to the end. The text is read twice, first to measure it and then to encode
// it into a buffer of exactly that size.
P<IString> CString::splice(const SStringPos& where, int32_t count, CCharCursor& text) const {
    SStringPos at = endIfNone(where);
    // A place outside the text inserts at the end rather than writing outside.
    if (at.nIndex > m_nLength || at.nOffset < 0 || at.nOffset > m_nByteSize) at = {m_nLength, m_nByteSize};
    // Compares against what is left instead of adding count to the index, so a huge count cannot
    // overflow. With length 5 and index 3, a count of 10 becomes 2.
    if (count < 0 || count > m_nLength - at.nIndex) count = m_nLength - at.nIndex;
    const ICharEncoding* encoding = m_pEncoding.get();
    int32_t bytes = 0;
    int32_t chars = 0;
    while (text.next()) {
        int n = encodedSize(text.get());
        if (n <= 0) {
            if (hasEncoding(kEncodingUTF8)) continue;  // nothing holds it; dropped
            // Starts again on a UTF-8 copy. The place is carried over by index because offsets
            // differ between encodings: after a Latin-1 U+00E9 the offset is 1, in UTF-8 it is 2.
            // This happens at most once, since a UTF-8 string takes the branch above.
            P<CString> wide = newCString(this, getUTF8CharEncoding());
            text.rewind();
            return wide->splice(wide->positionAt(at.nIndex), count, text);
        }
        bytes += n;
        ++chars;
    }
    SStringPos end = movePosition(at, count);
    // A length that the bytes do not bear out (code-page text read under
    // another locale) gives no place: the range then runs to the end.
    if (end.nIndex < 0 || end.nOffset < at.nOffset || end.nOffset > m_nByteSize) end = {m_nLength, m_nByteSize};
    int32_t tail = m_nByteSize - end.nOffset;
    // size leaves out the terminator and total includes it. Replacing two characters at index 1 of
    // the UTF-8 text "hello" with "abc" keeps 1 byte, adds 3 and keeps a tail of 2, so size is 6
    // and total is 7.
    int32_t size = at.nOffset + bytes + tail;
    int32_t total = size + encoding->getEncodedSize(0);
    SBuffer buffer(total);
    std::memcpy(buffer.p, m_pData, static_cast<size_t>(at.nOffset));
    int pos = at.nOffset;
    // The measuring pass has used up the cursor.
    text.rewind();
    while (text.next()) pos = encoding->encode(text.get(), buffer.p, total, pos);
    std::memcpy(buffer.p + pos, m_pData + end.nOffset, static_cast<size_t>(tail));
    encoding->encode(0, buffer.p, total, size);
    // The removed characters are counted from the two places, not from count, because end may have
    // been reset to the end of the text.
    return adoptText(buffer, size, m_nLength - (end.nIndex - at.nIndex) + chars, encoding);
}

// All these forms come down to splice: concat and prepend remove nothing and differ only in the
// place, while replaceRange passes its count on.
#define SPLICE_FORMS(Text)                                                                        \
    P<IString> CString::concat(Text text) const {                                                 \
        CCharCursor t(text);                                                                      \
        return splice({m_nLength, m_nByteSize}, 0, t);                                            \
    }                                                                                             \
    P<IString> CString::prepend(Text text) const {                                                \
        CCharCursor t(text);                                                                      \
        return splice({0, 0}, 0, t);                                                              \
    }                                                                                             \
    P<IString> CString::replaceRange(const SStringPos& at, int32_t count, Text text) const {      \
        CCharCursor t(text);                                                                      \
        return splice(at, count, t);                                                              \
    }                                                                                             \
    P<IString> CString::replaceRange(int32_t at, int32_t count, Text text) const {                \
        return replaceRange(positionAt(at), count, text);                                         \
    }

PERU_FOR_TEXT_KINDS(SPLICE_FORMS)

P<IString> CString::trimChars(CCharCursor& set, bool noCase, bool start, bool end) const {
    // These defaults keep the whole text, so a side that is not to be trimmed needs no further
    // work.
    SStringPos begin{0, 0};
    SStringPos stop = kNoStringPos;
    if (start) {
        // Searches for the first character outside the set, which is where the kept text begins.
        // Trimming spaces from "  ab " finds "a" at index 2, and the search from the end finds
        // "b", which ends at index 4.
        SMatch kept = findChar(*this, set, {0, 0}, noCase, false);
        // No character to keep means an empty result, whichever side was asked for. The literal
        // lives as long as the program, so it can be borrowed.
        if (!kept.found()) return newCString("", 0, Borrow);
        begin = kept.begin;
    }
    if (end) {
        SMatch kept = findLastChar(*this, set, kNoStringPos, noCase, false);
        if (!kept.found()) return newCString("", 0, Borrow);
        // Takes the end of the match, not its beginning, so that the last kept character stays in
        // the slice.
        stop = kept.end;
    }
    return substring(begin, stop);
}

#define TRIM_FAMILY(Arg, Name, NoCase, Start, End)                                                \
    P<IString> CString::Name(Arg chars) const {                                                   \
        CCharCursor set = charCursor(chars);                                                      \
        return trimChars(set, NoCase, Start, End);                                                \
    }

// The three flags are, in order, ignore case, trim the start and trim the end.
#define TRIM_FORMS(Arg)                                                                           \
    TRIM_FAMILY(Arg, trim, false, true, true)                                                     \
    TRIM_FAMILY(Arg, trimNoCase, true, true, true)                                                \
    TRIM_FAMILY(Arg, trimStart, false, true, false)                                               \
    TRIM_FAMILY(Arg, trimStartNoCase, true, true, false)                                          \
    TRIM_FAMILY(Arg, trimEnd, false, false, true)                                                 \
    TRIM_FAMILY(Arg, trimEndNoCase, true, false, true)

TRIM_FORMS(uint32_t)
PERU_FOR_SET_KINDS(TRIM_FORMS)

template <class Find>
P<IString> CString::replaceMatches(Find& find, CCharCursor& with) const {
    // The matches are gathered before anything is written, because the buffer is allocated once
    // and its size depends on how many there are and how long each one is.
    std::vector<SMatch> found;
    // Each search resumes at the end of the previous match, so matches never overlap: replacing
    // "aa" in "aaa" finds one match and leaves the last "a".
    for (SMatch m = find(*this, {0, 0}); m.found(); m = find(*this, m.end)) found.push_back(m);
    if (found.empty()) return self();
    const ICharEncoding* encoding = m_pEncoding.get();
    int32_t withBytes = 0;
    int32_t withChars = 0;
    with.rewind();
    while (with.next()) {
        int n = encodedSize(with.get());
        if (n <= 0) {
            if (hasEncoding(kEncodingUTF8)) continue;  // nothing holds it; dropped
            // The matches found so far hold offsets into the old bytes, so the whole search is
            // repeated on the UTF-8 copy. The nested call rewinds the replacement itself.
            return newCString(this, getUTF8CharEncoding())->replaceMatches(find, with);
        }
        withBytes += n;
        ++withChars;
    }
    const int32_t occurrences = static_cast<int32_t>(found.size());
    int32_t spannedBytes = 0;
    int32_t spannedChars = 0;
    // Spans are added up one by one because matches can differ in length, for instance when any
    // text of a list may match.
    for (const SMatch& m : found) {
        spannedBytes += m.end.nOffset - m.begin.nOffset;
        spannedChars += m.end.nIndex - m.begin.nIndex;
    }
    // Replacing "-" with "::" in the Latin-1 text "a-b-c" gives 5 + 2 * 2 - 2 = 7 bytes, and the
    // character count below works out the same way.
    int32_t size = m_nByteSize + occurrences * withBytes - spannedBytes;
    int32_t total = size + encoding->getEncodedSize(0);
    SBuffer buffer(total);
    int pos = 0;
    // Offset of the first source byte not yet dealt with. In "a-b-c" it goes from 0 to 2 to 4,
    // each gap being the one byte before a match, and the last byte is copied after the loop.
    int32_t copied = 0;
    for (const SMatch& m : found) {
        int32_t gap = m.begin.nOffset - copied;
        std::memcpy(buffer.p + pos, m_pData + copied, static_cast<size_t>(gap));
        pos += gap;
        // Each match writes the whole replacement again, so the cursor has to go back every time.
        with.rewind();
        while (with.next()) pos = encoding->encode(with.get(), buffer.p, total, pos);
        copied = m.end.nOffset;
    }
    std::memcpy(buffer.p + pos, m_pData + copied, static_cast<size_t>(m_nByteSize - copied));
    encoding->encode(0, buffer.p, total, size);
    return adoptText(buffer, size, m_nLength + occurrences * withChars - spannedChars, encoding);
}

// The finder and the cursor are named locals because replaceMatches takes both by reference and
// uses them repeatedly.
#define REPLACE_FAMILY(What, With, Name, NoCase)                                                  \
    P<IString> CString::Name(What what, With with) const {                                        \
        auto find = finderFor(what, NoCase);                                                      \
        CCharCursor replacement = replacementCursor(with);                                        \
        return replaceMatches(find, replacement);                                                 \
    }

#define REPLACE_FORMS(What, With)                                                                 \
    REPLACE_FAMILY(What, With, replace, false)                                                    \
    REPLACE_FAMILY(What, With, replaceNoCase, true)

#define REPLACE_ANY_FORMS(What, With)                                                             \
    REPLACE_FAMILY(What, With, replaceAny, false)                                                 \
    REPLACE_FAMILY(What, With, replaceAnyNoCase, true)

namespace {
template <class Text>
CCharCursor replacementCursor(Text text) {
    return CCharCursor(text);
}
// On an equal match a plain function is preferred to a template, so a single code point comes here
// and is not passed to the CCharCursor constructor as text.
CCharCursor replacementCursor(const uint32_t& codePoint) { return charCursor(codePoint); }
}  // namespace

REPLACE_FORMS(const char16_t*, const char16_t*)
REPLACE_FORMS(const char*, const char*)
REPLACE_FORMS(const IString*, const IString*)
REPLACE_FORMS(uint32_t, uint32_t)
REPLACE_ANY_FORMS(CUTF16TextList&, const char16_t*)
REPLACE_ANY_FORMS(CLatin1TextList&, const char*)
REPLACE_ANY_FORMS(CStringList&, const IString*)
REPLACE_ANY_FORMS(TCharSet<char16_t>&, const IString*)
REPLACE_ANY_FORMS(TCharSet<char>&, const IString*)
REPLACE_ANY_FORMS(TCharSet<uint32_t>&, const IString*)
REPLACE_ANY_FORMS(TCharSet<char16_t>&, uint32_t)
REPLACE_ANY_FORMS(TCharSet<char>&, uint32_t)
REPLACE_ANY_FORMS(TCharSet<uint32_t>&, uint32_t)

P<IString> CString::mapCase(bool upper) const {
    // Empty text has no case to change, so no cursor or buffer is needed.
    if (m_nLength == 0) return self();
    const ICharEncoding* encoding = m_pEncoding.get();
    auto map = [upper](uint32_t c) { return upper ? toUpperCodePoint(c) : toLowerCodePoint(c); };
    CCharCursor cursor(this);
    bool changed = false;
    int32_t size = 0;
    int32_t chars = 0;
    // The first pass only measures and notes whether anything changes. The size has to be added up
    // anew because a mapped character may need a different number of bytes.
    while (cursor.next()) {
        uint32_t mapped = map(cursor.get());
        int n = encodedSize(mapped);
        if (mapped != cursor.get()) {
            changed = true;
            // A mapping can leave the encoding: the capital of U+00FF is U+0178, which Latin-1
            // cannot hold. The mapping is then redone from the start on a UTF-8 copy.
            if (n <= 0 && !hasEncoding(kEncodingUTF8)) return newCString(this, getUTF8CharEncoding())->mapCase(upper);
        }
        if (n > 0) {
            size += n;
            ++chars;
        }
    }
    // The cursor may deliver fewer characters than the length says (code-page
    // text read under another locale): then the result differs too.
    if (!changed && chars == m_nLength) return self();
    int32_t total = size + encoding->getEncodedSize(0);
    SBuffer buffer(total);
    int pos = 0;
    int32_t written = 0;
    cursor.rewind();
    while (cursor.next()) {
        int next = encoding->encode(map(cursor.get()), buffer.p, total, pos);
        // A character counts only if encoding it moved the position, so the length handed on
        // agrees with the bytes written.
        if (next != pos) ++written;
        pos = next;
    }
    // The terminator goes where writing really stopped, and it fits because total reserved room
    // for it.
    encoding->encode(0, buffer.p, total, pos);
    return adoptText(buffer, pos, written, encoding);
}

P<IString> CString::toLowerCase() const { return mapCase(false); }
P<IString> CString::toUpperCase() const { return mapCase(true); }

// Meant for callers that need a terminator after the bytes. Text that already has one is returned
// as it is; otherwise, as with a window into the middle of another string, a new string is made.
P<IString> CString::toTerminated() const {
    if (m_bTerminated) return self();
    return newCString(*this);
}

}  // namespace peru
