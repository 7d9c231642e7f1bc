// Splitting a string into tokens at separators, and counting occurrences.
// Both step from one non-empty occurrence to the next, so an empty separator
// or text never matches: it ends a token loop and counts 0.
#include "base/string/CString.h"
#include "base/string/StringMatch.h"

namespace peru {

namespace {

// The text from pos up to the next occurrence (a slice); pos moves past it,
// or to (-1, -1) when none is left. Null once pos is (-1, -1).
template <class Find>
P<IString> tokenStep(const IString& s, SStringPos& pos, int32_t* which, Find find) {
    if (which) *which = -1;
    if (pos.nIndex < 0) return nullptr;
    SMatch m = find(s, pos);
    if (which) *which = m.which;
    P<IString> token = s.substring(pos, m.begin);
    pos = m.found() ? m.end : kNoStringPos;
    return token;
}

template <class Find>
int32_t countMatches(const IString& s, Find find) {
    int32_t n = 0;
    for (SMatch m = find(s, {0, 0}); m.found(); m = find(s, m.end)) ++n;
    return n;
}

}  // namespace

#define TOKEN_FAMILY(Arg, Name, NoCase)                                                           \
    P<IString> CString::Name(SStringPos& pos, Arg separator) const {                               \
        return tokenStep(*this, pos, nullptr, finderFor(separator, NoCase));                       \
    }

#define TOKEN_ANY_FAMILY(Arg, Name, NoCase)                                                       \
    P<IString> CString::Name(SStringPos& pos, Arg separators, int32_t* which) const {              \
        return tokenStep(*this, pos, which, finderFor(separators, NoCase));                        \
    }

#define COUNT_FAMILY(Arg, Name, NoCase)                                                           \
    int32_t CString::Name(Arg what) const { return countMatches(*this, finderFor(what, NoCase)); }

#define TOKEN_FORMS(Arg)                                                                          \
    TOKEN_FAMILY(Arg, nextToken, false)                                                           \
    TOKEN_FAMILY(Arg, nextTokenNoCase, true)                                                      \
    COUNT_FAMILY(Arg, countOf, false)                                                             \
    COUNT_FAMILY(Arg, countOfNoCase, true)

#define TOKEN_ANY_FORMS(Arg)                                                                      \
    TOKEN_ANY_FAMILY(Arg, nextTokenAny, false)                                                    \
    TOKEN_ANY_FAMILY(Arg, nextTokenAnyNoCase, true)                                               \
    COUNT_FAMILY(Arg, countOfAny, false)                                                          \
    COUNT_FAMILY(Arg, countOfAnyNoCase, true)

PERU_FOR_TEXT_KINDS(TOKEN_FORMS)
TOKEN_FORMS(uint32_t)
PERU_FOR_LIST_KINDS(TOKEN_ANY_FORMS)
PERU_FOR_SET_KINDS(TOKEN_ANY_FORMS)

}  // namespace peru
