// The matching core under every comparing, searching, token, count, trim and
// replace operation of the string object: code points read through cursors,
// compared exactly or folded to lower case.
#pragma once

#include <cstdint>
#include <vector>

#include "base/string/CaseTables.h"
#include "base/string/CharCursor.h"
#include "base/string/IString.h"

namespace peru {

inline bool sameChar(uint32_t a, uint32_t b, bool noCase) {
    return a == b || (noCase && toLowerCodePoint(a) == toLowerCodePoint(b));
}

// An occurrence: where it begins, where it ends, and which list member or set
// character matched (-1 for none and for plain searches).
struct SMatch {
    SStringPos begin = kNoStringPos;
    SStringPos end = kNoStringPos;
    int32_t which = -1;
    bool found() const { return begin.nIndex >= 0; }
};

// -1, 0 or 1 for the string from `from` against the text, at most count
// characters (negative: no limit); with prefix, the text running out first
// is a match.
int compareText(const IString& s, CCharCursor& text, const SStringPos& from, int32_t count, bool prefix,
                bool noCase);

// The first occurrence of the needle at or after `from`; an empty needle
// matches at `from` itself.
SMatch findText(const IString& s, CCharCursor& needle, const SStringPos& from, bool noCase);
// The last occurrence starting at or before `from` ((-1, -1): anywhere).
SMatch findLastText(const IString& s, CCharCursor& needle, const SStringPos& from, bool noCase);

// Index of the character in the set, or -1.
int32_t memberIndex(CCharCursor& set, uint32_t c, bool noCase);
// The first character at or after `from` whose membership in the set is
// `member` (trimming looks for non-members).
SMatch findChar(const IString& s, CCharCursor& set, const SStringPos& from, bool noCase, bool member = true);
// The last such character at or before `from` ((-1, -1): anywhere).
SMatch findLastChar(const IString& s, CCharCursor& set, const SStringPos& from, bool noCase, bool member = true);

// Whether the member (its first code point already read and passed as
// first) occurs at the candidate's current character; end gets the place
// after the occurrence.
inline bool memberAt(const CCharCursor& candidate, CCharCursor& member, uint32_t first, bool noCase,
                     SStringPos& end) {
    if (!sameChar(candidate.get(), first, noCase)) return false;
    CCharCursor here = candidate;
    member.rewind();
    member.next();
    while (member.next()) {
        if (!here.next() || !sameChar(here.get(), member.get(), noCase)) return false;
    }
    end = here.getPositionAfter();
    return true;
}

// The earliest occurrence of any list member, read in one pass over the
// string: each place is tried against every member before moving on, so the
// work ends at the first occurrence (searching member by member would read
// the whole rest of the string for every member that does not occur, at each
// step of a token, count or replace loop).
template <class T>
SMatch findFirstOfAny(const IString& s, TTextList<T>& list, const SStringPos& from, bool noCase, bool nonEmpty) {
    const int32_t count = list.count();
    std::vector<CCharCursor> members;
    std::vector<uint32_t> firsts;
    std::vector<int32_t> which;  // list index of each member kept
    int32_t empty = -1;          // the first empty member, when they count
    for (int32_t i = 0; i < count && empty < 0; ++i) {
        if (!list.item(i)) continue;
        CCharCursor member(list.item(i));
        if (!member.next()) {
            if (!nonEmpty) empty = i;
            continue;
        }
        firsts.push_back(member.get());
        members.push_back(member);
        which.push_back(i);
    }
    CCharCursor candidate(&s, -1, from);
    SStringPos end;
    while (candidate.next()) {
        for (size_t k = 0; k < members.size(); ++k) {
            if (memberAt(candidate, members[k], firsts[k], noCase, end)) {
                return {candidate.getPosition(), end, which[k]};
            }
        }
        // An empty member matches at `from` itself, after the members before it.
        if (empty >= 0) break;
    }
    if (empty >= 0) return {from, from, empty};
    return {};
}

// The earliest (or, with last, the latest) occurrence of any list member;
// equal places go to the earlier member. With nonEmpty, empty members never
// match (they would match everywhere without advancing).
template <class T>
SMatch findAnyText(const IString& s, TTextList<T>& list, const SStringPos& from, bool noCase, bool last,
                   bool nonEmpty) {
    if (!last && from.nIndex >= 0) return findFirstOfAny(s, list, from, noCase, nonEmpty);
    SMatch best;
    for (int32_t i = 0; i < list.count(); ++i) {
        if (!list.item(i)) continue;
        CCharCursor member(list.item(i));
        SMatch m = last ? findLastText(s, member, from, noCase) : findText(s, member, from, noCase);
        if (!m.found() || (nonEmpty && m.begin == m.end)) continue;
        if (!best.found() || (last ? m.begin.nIndex > best.begin.nIndex : m.begin.nIndex < best.begin.nIndex)) {
            best = m;
            best.which = i;
        }
    }
    return best;
}

// A cursor over one code point, read as a set of one member; the code point
// must outlive the cursor.
inline CCharCursor charCursor(const uint32_t& codePoint) {
    TCharSet<uint32_t> one(&codePoint, 1);
    return CCharCursor(one);
}
template <class C>
CCharCursor charCursor(TCharSet<C>& set) {
    return CCharCursor(set);
}

// Finders answer the next non-empty occurrence at or after a place; tokens,
// counts and replacements step from one to the next.
struct STextFinder {
    CCharCursor needle;
    bool noCase;
    SMatch operator()(const IString& s, const SStringPos& from) {
        SMatch m = findText(s, needle, from, noCase);
        return m.begin == m.end ? SMatch{} : m;
    }
};

struct SCharFinder {
    CCharCursor set;
    bool noCase;
    SMatch operator()(const IString& s, const SStringPos& from) { return findChar(s, set, from, noCase); }
};

template <class T>
struct TListFinder {
    TTextList<T>& list;
    bool noCase;
    SMatch operator()(const IString& s, const SStringPos& from) {
        return findAnyText(s, list, from, noCase, false, true);
    }
};

inline STextFinder finderFor(const char16_t* text, bool noCase) { return {CCharCursor(text), noCase}; }
inline STextFinder finderFor(const char* text, bool noCase) { return {CCharCursor(text), noCase}; }
inline STextFinder finderFor(const IString* text, bool noCase) { return {CCharCursor(text), noCase}; }
inline SCharFinder finderFor(const uint32_t& codePoint, bool noCase) { return {charCursor(codePoint), noCase}; }
template <class C>
SCharFinder finderFor(TCharSet<C>& set, bool noCase) {
    return {CCharCursor(set), noCase};
}
template <class T>
TListFinder<T> finderFor(TTextList<T>& list, bool noCase) {
    return {list, noCase};
}

// Expand X once per argument kind, in interface order.
#define PERU_FOR_TEXT_KINDS(X) X(const char16_t*) X(const char*) X(const IString*)
#define PERU_FOR_LIST_KINDS(X) X(CUTF16TextList&) X(CLatin1TextList&) X(CStringList&)
#define PERU_FOR_SET_KINDS(X) X(TCharSet<char16_t>&) X(TCharSet<char>&) X(TCharSet<uint32_t>&)

}  // namespace peru
