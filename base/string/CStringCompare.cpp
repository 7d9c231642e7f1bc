// The comparing operations of the string object: code point by code point
// through cursors, and the C library's collation in the process locale.
#include <cwchar>
#include <string>

#include "base/string/CString.h"
#include "base/string/StringMatch.h"

namespace peru {

namespace {

// A known length lets this fail early: with a negative count the comparison runs to the end of s,
// so text longer than the rest of s cannot match. Shorter text is not rejected here and goes on to
// compareText, as does text whose length is not known yet.
bool equalsText(const IString& s, CCharCursor& text, const SStringPos& from, int32_t count, bool noCase) {
    // 8-bit text and strings know their length: too long is unequal unread.
    if (count < 0 && text.m_nEndIndex >= 0) {
        // A negative index in from is no place in s, so nothing is left to match. With s "hello"
        // and from at index 3 the rest is 2, and a text of three characters is unequal at once.
        int32_t rest = from.nIndex < 0 ? 0 : s.getLength() - from.nIndex;
        if (text.getCount() > rest) return false;
    }
    return compareText(s, text, from, count, false, noCase) == 0;
}

// Works by comparing the last n characters of s, n being the count of the text. For "hello" and
// "llo", n is 3 and the comparison starts at index 2.
bool endsWithText(const IString& s, CCharCursor& text, bool noCase) {
    int32_t n = text.getCount();
    // Must come before positionAt, which would otherwise be handed a negative index.
    if (n > s.getLength()) return false;
    return compareText(s, text, s.positionAt(s.getLength() - n), n, false, noCase) == 0;
}

// wchar_t text for wcscoll, lower-cased on request.
std::wstring wideText(CCharCursor& text, bool lower) {
    std::wstring out;
    while (text.next()) out.push_back(static_cast<wchar_t>(lower ? toLowerCodePoint(text.get()) : text.get()));
    return out;
}

// Both sides are copied because wcscoll wants terminated wchar_t strings. Only the sign of the
// result has meaning, and the order follows the collation locale set for the process, so it can
// change with setlocale.
int collateText(const IString& s, CCharCursor& text, bool lower) {
    CCharCursor self(&s);
    std::wstring a = wideText(self, lower);
    std::wstring b = wideText(text, lower);
    return std::wcscoll(a.c_str(), b.c_str());
}

}  // namespace

// The place forms turn an index into a position first.
#define PLACE_FAMILY(Text, Result, Name, Call)                                                    \
    Result CString::Name(Text text, const SStringPos& from, int32_t count) const {               \
        CCharCursor t(text);                                                                      \
        return Call;                                                                              \
    }                                                                                             \
    Result CString::Name(Text text, int32_t from, int32_t count) const {                           \
        return Name(text, positionAt(from), count);                                               \
    }

// Differs from the equals forms in the fixed count of -1 and the true flag, which lets the string
// go on after the text has ended.
#define STARTS_FAMILY(Text, Name, NoCase)                                                         \
    bool CString::Name(Text text, const SStringPos& from) const {                                  \
        CCharCursor t(text);                                                                      \
        return compareText(*this, t, from, -1, true, NoCase) == 0;                                \
    }                                                                                             \
    bool CString::Name(Text text, int32_t from) const { return Name(text, positionAt(from)); }

// Call is pasted into the body as it stands, so it must name the cursor t.
#define WHOLE_FAMILY(Text, Result, Name, Call)                                                    \
    Result CString::Name(Text text) const {                                                       \
        CCharCursor t(text);                                                                      \
        return Call;                                                                              \
    }

#define COMPARE_FORMS(Text)                                                                       \
    PLACE_FAMILY(Text, int, compare, compareText(*this, t, from, count, false, false))            \
    PLACE_FAMILY(Text, int, compareNoCase, compareText(*this, t, from, count, false, true))       \
    WHOLE_FAMILY(Text, int, collate, collateText(*this, t, false))                                \
    WHOLE_FAMILY(Text, int, collateNoCase, collateText(*this, t, true))                           \
    PLACE_FAMILY(Text, bool, equals, equalsText(*this, t, from, count, false))                    \
    PLACE_FAMILY(Text, bool, equalsNoCase, equalsText(*this, t, from, count, true))               \
    STARTS_FAMILY(Text, startsWith, false)                                                        \
    STARTS_FAMILY(Text, startsWithNoCase, true)                                                   \
    WHOLE_FAMILY(Text, bool, endsWith, endsWithText(*this, t, false))                             \
    WHOLE_FAMILY(Text, bool, endsWithNoCase, endsWithText(*this, t, true))

// Expands to ordinary functions, so the helpers and macros above have to come first. Each
// expansion also needs its matching declaration in CString.
PERU_FOR_TEXT_KINDS(COMPARE_FORMS)

}  // namespace peru
