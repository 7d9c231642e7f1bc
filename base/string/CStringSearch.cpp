// The searching operations of the string object: a code point, a text, any
// listed text or any set character, forward or backward from a place.
#include "base/string/CString.h"
#include "base/string/StringMatch.h"

namespace peru {

namespace {

// The code point overload below is not a template, so it wins for a uint32_t argument and every
// other kind of argument lands here. The cursor lives on this stack frame and reads the caller's
// text in place, so the text must outlast the call.
template <class Text>
SMatch first(const IString& s, Text text, const SStringPos& from, bool noCase) {
    CCharCursor t(text);
    return findText(s, t, from, noCase);
}
SMatch first(const IString& s, uint32_t codePoint, const SStringPos& from, bool noCase) {
    // One code point is handed over as a cursor of its own, which lets findChar serve both this
    // overload and the character sets in firstAny.
    CCharCursor c = charCursor(codePoint);
    return findChar(s, c, from, noCase);
}
template <class Text>
SMatch last(const IString& s, Text text, const SStringPos& from, bool noCase) {
    CCharCursor t(text);
    return findLastText(s, t, from, noCase);
}
SMatch last(const IString& s, uint32_t codePoint, const SStringPos& from, bool noCase) {
    CCharCursor c = charCursor(codePoint);
    return findLastChar(s, c, from, noCase);
}

template <class T>
SMatch firstAny(const IString& s, TTextList<T>& list, const SStringPos& from, bool noCase) {
    // The first flag is the direction: false here for the first match, true in lastAny for the
    // last one.
    return findAnyText(s, list, from, noCase, false, false);
}
template <class C>
SMatch firstAny(const IString& s, TCharSet<C>& set, const SStringPos& from, bool noCase) {
    // The set becomes a cursor over its members, so the search is the same findChar call that a
    // single code point uses.
    CCharCursor c(set);
    return findChar(s, c, from, noCase);
}
template <class T>
SMatch lastAny(const IString& s, TTextList<T>& list, const SStringPos& from, bool noCase) {
    return findAnyText(s, list, from, noCase, true, false);
}
template <class C>
SMatch lastAny(const IString& s, TCharSet<C>& set, const SStringPos& from, bool noCase) {
    CCharCursor c(set);
    return findLastChar(s, c, from, noCase);
}

}  // namespace

// Each use defines two overloads. The one with an index turns it into a position through
// positionAt and calls the other, so the search itself is written once. Core is an overloaded
// name, and the type of what picks the helper above. Just the start of the match is returned; its
// end is dropped.
#define SEARCH_FAMILY(Arg, Name, Core, NoCase)                                                    \
    SStringPos CString::Name(Arg what, const SStringPos& from) const {                             \
        return Core(*this, what, from, NoCase).begin;                                             \
    }                                                                                             \
    SStringPos CString::Name(Arg what, int32_t from) const { return Name(what, positionAt(from)); }

// Works like SEARCH_FAMILY but also reports the match's which value. The pointer may be null. When
// given, it is written whether or not something was found, so callers must test the returned
// position first.
#define ANY_FAMILY(Arg, Name, Core, NoCase)                                                       \
    SStringPos CString::Name(Arg what, const SStringPos& from, int32_t* which) const {             \
        SMatch m = Core(*this, what, from, NoCase);                                               \
        if (which) *which = m.which;                                                              \
        return m.begin;                                                                           \
    }                                                                                             \
    SStringPos CString::Name(Arg what, int32_t from, int32_t* which) const {                       \
        return Name(what, positionAt(from), which);                                               \
    }

// Four names with two overloads each make eight member functions per argument type, and each needs
// its declaration in the class.
#define SEARCH_FORMS(Arg)                                                                         \
    SEARCH_FAMILY(Arg, indexOf, first, false)                                                     \
    SEARCH_FAMILY(Arg, indexOfNoCase, first, true)                                                \
    SEARCH_FAMILY(Arg, lastIndexOf, last, false)                                                  \
    SEARCH_FAMILY(Arg, lastIndexOfNoCase, last, true)

#define ANY_FORMS(Arg)                                                                            \
    ANY_FAMILY(Arg, indexOfAny, firstAny, false)                                                  \
    ANY_FAMILY(Arg, indexOfAnyNoCase, firstAny, true)                                             \
    ANY_FAMILY(Arg, lastIndexOfAny, lastAny, false)                                               \
    ANY_FAMILY(Arg, lastIndexOfAnyNoCase, lastAny, true)

// The code point is listed by itself beside the text kinds. A type that reached SEARCH_FORMS twice
// would define the same members twice and fail to compile.
SEARCH_FORMS(uint32_t)
PERU_FOR_TEXT_KINDS(SEARCH_FORMS)
PERU_FOR_LIST_KINDS(ANY_FORMS)
PERU_FOR_SET_KINDS(ANY_FORMS)

}  // namespace peru
