// The immutable string interface behind every String handle. One
// implementation (CString) serves every encoding; characters are code points.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Comparable.h"
#include "base/object/Pointer.h"
#include "base/string/ICharEncoding.h"
#include "base/string/StringPos.h"
#include "base/string/TextList.h"

namespace peru {

// Text arguments come in three kinds, in this order wherever all three exist:
// UTF-16 (const char16_t*, zero-terminated), 8-bit (const char*,
// zero-terminated, read as Latin-1) and string (IString*, never null). Every
// place argument has a position form and an index form; index -1 is the
// position (-1, -1), which stands for the end of the string. Results that are
// strings carry one new reference. Character sets and text lists given
// uncounted (-1) get their count stored on first use.
class IString : public virtual IComparable, public virtual IBase {
public:
    // Positions and characters.
    virtual SStringPos positionAt(int32_t index) const = 0;
    // The argument stays untouched and the moved place is the result, unlike nextChar and
    // previousChar, which change the position they are given. Steps are characters, not bytes: in
    // UTF-8 the text "aéb" has its third character, index 2, at byte 3, because é takes two bytes.
    // A place carried as a position needs no such translation from index to byte again, which is
    // why loops are better written with positions than with indexes.
    virtual SStringPos movePosition(const SStringPos& pos, int32_t count) const = 0;
    // Walking backward depends on the encoding. The code page encoding cannot decode backward and
    // its backward operations raise CMethodNotImplementedError, so ask this before a loop built on
    // previousChar when the string may come in any encoding.
    virtual bool canMoveBackward() const = 0;
    // The cursor belongs to the caller and is both input and output. The string is const and keeps
    // no reading state for the caller, so several walks over one string can run side by side, each
    // with its own SStringPos.
    virtual uint32_t nextChar(SStringPos& pos) const = 0;
    virtual uint32_t previousChar(SStringPos& pos) const = 0;
    virtual uint32_t at(int32_t index) const = 0;
    virtual uint32_t at(const SStringPos& pos) const = 0;
    virtual uint32_t charAt(int32_t index) const = 0;
    virtual uint32_t charAt(const SStringPos& pos) const = 0;
    // The result is signed and may be negative. Convert it to uint32_t before taking a remainder
    // for a table slot, since in C++ the remainder of a negative number is negative or zero.
    virtual int32_t hashCode() const = 0;

    // Comparison: -1, 0 or 1 for the text from `from` on, at most count
    // characters (-1: no limit); NoCase folds both sides to lower case.
    virtual int compare(const char16_t* text, const SStringPos& from, int32_t count) const = 0;
    // Only the index form has defaults, so a call that names just the text lands here and compares
    // everything from index 0. Default arguments of virtual methods are taken from the static type
    // of the call: an implementation that repeats them must repeat the same values, or calls
    // through it and through IString would differ. Example: "abcdef" compared with u"cd" from 2
    // with count 2 answers 0.
    virtual int compare(const char16_t* text, int32_t from = 0, int32_t count = -1) const = 0;
    // Each byte becomes one character of the same value, U+0000 to U+00FF. A literal stored as
    // UTF-8 is therefore not understood as such: é arrives as the bytes C3 A9 and is read as the
    // two characters U+00C3 and U+00A9. Pass text outside ASCII as UTF-16 or as a string.
    virtual int compare(const char* text, const SStringPos& from, int32_t count) const = 0;
    virtual int compare(const char* text, int32_t from = 0, int32_t count = -1) const = 0;
    // The other string may use a different encoding. Characters are code points on both sides, so
    // equal text in Latin-1 and UTF-16 has to compare as 0 even though the bytes differ; comparing
    // the raw bytes would break that.
    virtual int compare(const IString* text, const SStringPos& from, int32_t count) const = 0;
    virtual int compare(const IString* text, int32_t from = 0, int32_t count = -1) const = 0;
    // The direction of the folding matters for order, not just for equality. The underscore (0x5F)
    // lies between 'Z' (0x5A) and 'a' (0x61), so folding to lower case puts letters after it,
    // while folding to upper case would put them before it. Data sorted with this method must be
    // searched with the same rule.
    virtual int compareNoCase(const char16_t* text, const SStringPos& from, int32_t count) const = 0;
    virtual int compareNoCase(const char16_t* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual int compareNoCase(const char* text, const SStringPos& from, int32_t count) const = 0;
    virtual int compareNoCase(const char* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual int compareNoCase(const IString* text, const SStringPos& from, int32_t count) const = 0;
    virtual int compareNoCase(const IString* text, int32_t from = 0, int32_t count = -1) const = 0;

    // The C library's collation in the process locale.
    virtual int collate(const char16_t* text) const = 0;
    // Collation takes whole strings, without a place or a count. Its order follows the process
    // locale, so it can change when the locale does and need not agree with compare. Do not mix
    // the two in one sorted container, and do not keep an order made here across a locale change.
    virtual int collate(const char* text) const = 0;
    virtual int collate(const IString* text) const = 0;
    virtual int collateNoCase(const char16_t* text) const = 0;
    virtual int collateNoCase(const char* text) const = 0;
    virtual int collateNoCase(const IString* text) const = 0;

    // count -1: the whole rest of the string equals the whole text.
    virtual bool equals(const char16_t* text, const SStringPos& from, int32_t count) const = 0;
    // With the default count both sides must end together, which is the difference from
    // startsWith. For "abcdef", equals(u"abc") is false while startsWith(u"abc") is true;
    // equals(u"cdef", 2) is true because the rest from index 2 is exactly that text;
    // equals(u"bcd", 1, 3) looks at three characters only and is true.
    virtual bool equals(const char16_t* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual bool equals(const char* text, const SStringPos& from, int32_t count) const = 0;
    virtual bool equals(const char* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual bool equals(const IString* text, const SStringPos& from, int32_t count) const = 0;
    virtual bool equals(const IString* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual bool equalsNoCase(const char16_t* text, const SStringPos& from, int32_t count) const = 0;
    virtual bool equalsNoCase(const char16_t* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual bool equalsNoCase(const char* text, const SStringPos& from, int32_t count) const = 0;
    virtual bool equalsNoCase(const char* text, int32_t from = 0, int32_t count = -1) const = 0;
    virtual bool equalsNoCase(const IString* text, const SStringPos& from, int32_t count) const = 0;
    virtual bool equalsNoCase(const IString* text, int32_t from = 0, int32_t count = -1) const = 0;

    // The whole text occurs at the place.
    virtual bool startsWith(const char16_t* text, const SStringPos& from) const = 0;
    // The place need not be the beginning: for "key=value", startsWith(u"value", 4) is true. This
    // tests one place and does not search, so a text that occurs later gives false.
    virtual bool startsWith(const char16_t* text, int32_t from = 0) const = 0;
    virtual bool startsWith(const char* text, const SStringPos& from) const = 0;
    virtual bool startsWith(const char* text, int32_t from = 0) const = 0;
    virtual bool startsWith(const IString* text, const SStringPos& from) const = 0;
    virtual bool startsWith(const IString* text, int32_t from = 0) const = 0;
    virtual bool startsWithNoCase(const char16_t* text, const SStringPos& from) const = 0;
    virtual bool startsWithNoCase(const char16_t* text, int32_t from = 0) const = 0;
    virtual bool startsWithNoCase(const char* text, const SStringPos& from) const = 0;
    virtual bool startsWithNoCase(const char* text, int32_t from = 0) const = 0;
    virtual bool startsWithNoCase(const IString* text, const SStringPos& from) const = 0;
    virtual bool startsWithNoCase(const IString* text, int32_t from = 0) const = 0;
    // There is no place argument because the match is fixed to the end of the string.
    // Case-insensitive callers use endsWithNoCase below and need not fold either side first.
    virtual bool endsWith(const char16_t* text) const = 0;
    virtual bool endsWith(const char* text) const = 0;
    virtual bool endsWith(const IString* text) const = 0;
    virtual bool endsWithNoCase(const char16_t* text) const = 0;
    virtual bool endsWithNoCase(const char* text) const = 0;
    virtual bool endsWithNoCase(const IString* text) const = 0;

    // Searching: the position of the match, or (-1, -1). indexOf considers
    // matches starting at or after `from`, lastIndexOf those starting at or
    // before it ((-1, -1): the whole string). `which` (may be null) receives
    // the index of the list member or set character that matched, or -1.
    virtual SStringPos indexOf(uint32_t codePoint, const SStringPos& from) const = 0;
    // A plain char argument is converted to uint32_t. Where char is signed, '\xE9' becomes
    // 0xFFFFFFE9, which is no code point, so convert through unsigned char first. A literal 0 does
    // not compile here, as it converts equally well to the text pointers; write 0u.
    virtual SStringPos indexOf(uint32_t codePoint, int32_t from = 0) const = 0;
    // In "banana", searching u"ana" from 0 gives the place at index 1, and from 2 the place at
    // index 3, so matches may overlap when the caller steps by one character. To find separate
    // matches, move on by the length of the text found. Test for (-1, -1) before using a result as
    // the next start, since as an argument that value means the end of the string.
    virtual SStringPos indexOf(const char16_t* text, const SStringPos& from) const = 0;
    virtual SStringPos indexOf(const char16_t* text, int32_t from = 0) const = 0;
    virtual SStringPos indexOf(const char* text, const SStringPos& from) const = 0;
    virtual SStringPos indexOf(const char* text, int32_t from = 0) const = 0;
    virtual SStringPos indexOf(const IString* text, const SStringPos& from) const = 0;
    virtual SStringPos indexOf(const IString* text, int32_t from = 0) const = 0;
    virtual SStringPos indexOfNoCase(uint32_t codePoint, const SStringPos& from) const = 0;
    virtual SStringPos indexOfNoCase(uint32_t codePoint, int32_t from = 0) const = 0;
    virtual SStringPos indexOfNoCase(const char16_t* text, const SStringPos& from) const = 0;
    virtual SStringPos indexOfNoCase(const char16_t* text, int32_t from = 0) const = 0;
    virtual SStringPos indexOfNoCase(const char* text, const SStringPos& from) const = 0;
    virtual SStringPos indexOfNoCase(const char* text, int32_t from = 0) const = 0;
    virtual SStringPos indexOfNoCase(const IString* text, const SStringPos& from) const = 0;
    virtual SStringPos indexOfNoCase(const IString* text, int32_t from = 0) const = 0;
    // The list is a non-const reference because an uncounted one gets its count written on first
    // use. A temporary cannot be passed, and a list shared between threads should be given its
    // count up front so that searching does not write to it. No argument has a default here: pass
    // 0 to start at the beginning, and null for `which` when the member does not matter.
    virtual SStringPos indexOfAny(CUTF16TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(CUTF16TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(CLatin1TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(CLatin1TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(CStringList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(CStringList& list, int32_t from, int32_t* which) const = 0;
    // The element type limits what one element can hold. U+1F600 fits in one uint32_t but takes
    // two char16_t units, D83D DE00, and a char holds just eight bits. Use the uint32_t set when
    // characters above U+FFFF are wanted.
    virtual SStringPos indexOfAny(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(TCharSet<char16_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(TCharSet<char>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(TCharSet<char>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAny(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(CUTF16TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(CUTF16TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(CLatin1TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(CLatin1TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(CStringList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(CStringList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(TCharSet<char16_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(TCharSet<char>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(TCharSet<char>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos indexOfAnyNoCase(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOf(const char16_t* text, const SStringPos& from) const = 0;
    // The default is -1, not 0, because `from` is an upper bound here: 0 would allow a match at
    // the very beginning only. In "banana", u"ana" is found at index 3 by default and at index 1
    // with from 2. A loop going backward must stop on (-1, -1), because passing that miss back in
    // would search the whole string again.
    virtual SStringPos lastIndexOf(const char16_t* text, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOf(const char* text, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOf(const char* text, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOf(const IString* text, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOf(const IString* text, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOf(uint32_t codePoint, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOf(uint32_t codePoint, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOfNoCase(const char16_t* text, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOfNoCase(const char16_t* text, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOfNoCase(const char* text, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOfNoCase(const char* text, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOfNoCase(const IString* text, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOfNoCase(const IString* text, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOfNoCase(uint32_t codePoint, const SStringPos& from) const = 0;
    virtual SStringPos lastIndexOfNoCase(uint32_t codePoint, int32_t from = -1) const = 0;
    virtual SStringPos lastIndexOfAny(CUTF16TextList& list, const SStringPos& from, int32_t* which) const = 0;
    // Pass -1 to search everything. The 0 that suits indexOfAny would leave only a match starting
    // at index 0.
    virtual SStringPos lastIndexOfAny(CUTF16TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(CLatin1TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(CLatin1TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(CStringList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(CStringList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(TCharSet<char16_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(TCharSet<char>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(TCharSet<char>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAny(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(CUTF16TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(CUTF16TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(CLatin1TextList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(CLatin1TextList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(CStringList& list, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(CStringList& list, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(TCharSet<char16_t>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(TCharSet<char>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(TCharSet<char>& set, int32_t from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const = 0;
    virtual SStringPos lastIndexOfAnyNoCase(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const = 0;

    // Derivation. A substring is a slice sharing this string's bytes; end
    // (-1, -1) or -1 is the end.
    virtual P<IString> substring(const SStringPos& begin, const SStringPos& end) const = 0;
    // Since the result shares bytes with this string, the data after a slice that stops early is
    // the rest of the original text, not a zero. Check isTerminated or call toTerminated before
    // giving such data to a function that expects a terminator.
    virtual P<IString> substring(int32_t begin, int32_t end) const = 0;
    // The receiver is immutable, so the joined text exists only in the result; a call whose result
    // is dropped has no effect. The same holds for the other deriving methods below.
    virtual P<IString> concat(const char16_t* text) const = 0;
    virtual P<IString> concat(const char* text) const = 0;
    virtual P<IString> concat(const IString* text) const = 0;
    virtual P<IString> prepend(const char16_t* text) const = 0;
    virtual P<IString> prepend(const char* text) const = 0;
    virtual P<IString> prepend(const IString* text) const = 0;
    // The count is in characters of this string, whatever their size in bytes, and the new text
    // may be longer or shorter than what it replaces. Example: "abcdef" with at 1, count 3 and
    // u"X" gives "aXef".
    virtual P<IString> replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const = 0;
    virtual P<IString> replaceRange(int32_t at, int32_t count, const char16_t* text) const = 0;
    virtual P<IString> replaceRange(const SStringPos& at, int32_t count, const char* text) const = 0;
    virtual P<IString> replaceRange(int32_t at, int32_t count, const char* text) const = 0;
    virtual P<IString> replaceRange(const SStringPos& at, int32_t count, const IString* text) const = 0;
    virtual P<IString> replaceRange(int32_t at, int32_t count, const IString* text) const = 0;

    // Tokens: the text from pos up to the next separator, moving pos past it,
    // or to (-1, -1) when none is left; null once pos is (-1, -1). Empty
    // separators never match.
    virtual P<IString> nextToken(SStringPos& pos, const char16_t* separator) const = 0;
    // Start with positionAt(0) and call until the result is null; an empty token is a real result
    // and must not end the loop. "a,b," split at "," gives "a", "b" and "", because the last
    // separator leaves pos at the end of the text and not at (-1, -1); the third call sets that,
    // and the fourth answers null. With an empty separator the whole rest is one token.
    virtual P<IString> nextToken(SStringPos& pos, const char* separator) const = 0;
    virtual P<IString> nextToken(SStringPos& pos, const IString* separator) const = 0;
    virtual P<IString> nextToken(SStringPos& pos, uint32_t separator) const = 0;
    virtual P<IString> nextTokenNoCase(SStringPos& pos, const char16_t* separator) const = 0;
    virtual P<IString> nextTokenNoCase(SStringPos& pos, const char* separator) const = 0;
    virtual P<IString> nextTokenNoCase(SStringPos& pos, const IString* separator) const = 0;
    virtual P<IString> nextTokenNoCase(SStringPos& pos, uint32_t separator) const = 0;
    // `which` names the separator that ended the token, so a caller can tell which of several
    // delimiters was met; the final token ends without one.
    virtual P<IString> nextTokenAny(SStringPos& pos, CUTF16TextList& list, int32_t* which) const = 0;
    virtual P<IString> nextTokenAny(SStringPos& pos, CLatin1TextList& list, int32_t* which) const = 0;
    virtual P<IString> nextTokenAny(SStringPos& pos, CStringList& list, int32_t* which) const = 0;
    virtual P<IString> nextTokenAny(SStringPos& pos, TCharSet<char16_t>& set, int32_t* which) const = 0;
    virtual P<IString> nextTokenAny(SStringPos& pos, TCharSet<char>& set, int32_t* which) const = 0;
    virtual P<IString> nextTokenAny(SStringPos& pos, TCharSet<uint32_t>& set, int32_t* which) const = 0;
    virtual P<IString> nextTokenAnyNoCase(SStringPos& pos, CUTF16TextList& list, int32_t* which) const = 0;
    virtual P<IString> nextTokenAnyNoCase(SStringPos& pos, CLatin1TextList& list, int32_t* which) const = 0;
    virtual P<IString> nextTokenAnyNoCase(SStringPos& pos, CStringList& list, int32_t* which) const = 0;
    virtual P<IString> nextTokenAnyNoCase(SStringPos& pos, TCharSet<char16_t>& set, int32_t* which) const = 0;
    virtual P<IString> nextTokenAnyNoCase(SStringPos& pos, TCharSet<char>& set, int32_t* which) const = 0;
    virtual P<IString> nextTokenAnyNoCase(SStringPos& pos, TCharSet<uint32_t>& set, int32_t* which) const = 0;

    // Non-overlapping occurrences, left to right; empty texts count nothing.
    virtual int32_t countOf(const char16_t* text) const = 0;
    // Counting goes on after the end of each match: "aaaa" holds "aa" twice, not three times.
    // Stepping through indexOf by one character would count differently.
    virtual int32_t countOf(const char* text) const = 0;
    virtual int32_t countOf(const IString* text) const = 0;
    virtual int32_t countOf(uint32_t codePoint) const = 0;
    virtual int32_t countOfNoCase(const char16_t* text) const = 0;
    virtual int32_t countOfNoCase(const char* text) const = 0;
    virtual int32_t countOfNoCase(const IString* text) const = 0;
    virtual int32_t countOfNoCase(uint32_t codePoint) const = 0;
    // The answer is one total for all members of the list. To learn how often each one occurs,
    // loop over indexOfAny and use `which`.
    virtual int32_t countOfAny(CUTF16TextList& list) const = 0;
    virtual int32_t countOfAny(CLatin1TextList& list) const = 0;
    virtual int32_t countOfAny(CStringList& list) const = 0;
    virtual int32_t countOfAny(TCharSet<char16_t>& set) const = 0;
    virtual int32_t countOfAny(TCharSet<char>& set) const = 0;
    virtual int32_t countOfAny(TCharSet<uint32_t>& set) const = 0;
    virtual int32_t countOfAnyNoCase(CUTF16TextList& list) const = 0;
    virtual int32_t countOfAnyNoCase(CLatin1TextList& list) const = 0;
    virtual int32_t countOfAnyNoCase(CStringList& list) const = 0;
    virtual int32_t countOfAnyNoCase(TCharSet<char16_t>& set) const = 0;
    virtual int32_t countOfAnyNoCase(TCharSet<char>& set) const = 0;
    virtual int32_t countOfAnyNoCase(TCharSet<uint32_t>& set) const = 0;

    // Leading and/or trailing characters equal to the code point or in the
    // set removed: a slice, or an empty Latin-1 string when nothing remains.
    virtual P<IString> trim(uint32_t codePoint) const = 0;
    // Only the ends are touched: trimming 'x' without case from "Xaxbx" gives "axb", keeping the
    // inner x.
    virtual P<IString> trimNoCase(uint32_t codePoint) const = 0;
    virtual P<IString> trimStart(uint32_t codePoint) const = 0;
    virtual P<IString> trimStartNoCase(uint32_t codePoint) const = 0;
    virtual P<IString> trimEnd(uint32_t codePoint) const = 0;
    virtual P<IString> trimEndNoCase(uint32_t codePoint) const = 0;
    // Removal at each end stops at the first character outside the set, so "--a-b--" trimmed of
    // '-' gives "a-b". If everything goes, the result is Latin-1 even for a UTF-16 receiver, so
    // read the encoding from the result and do not assume the receiver's.
    virtual P<IString> trim(TCharSet<char16_t>& set) const = 0;
    virtual P<IString> trim(TCharSet<char>& set) const = 0;
    virtual P<IString> trim(TCharSet<uint32_t>& set) const = 0;
    virtual P<IString> trimNoCase(TCharSet<char16_t>& set) const = 0;
    virtual P<IString> trimNoCase(TCharSet<char>& set) const = 0;
    virtual P<IString> trimNoCase(TCharSet<uint32_t>& set) const = 0;
    virtual P<IString> trimStart(TCharSet<char16_t>& set) const = 0;
    virtual P<IString> trimStart(TCharSet<char>& set) const = 0;
    virtual P<IString> trimStart(TCharSet<uint32_t>& set) const = 0;
    virtual P<IString> trimStartNoCase(TCharSet<char16_t>& set) const = 0;
    virtual P<IString> trimStartNoCase(TCharSet<char>& set) const = 0;
    virtual P<IString> trimStartNoCase(TCharSet<uint32_t>& set) const = 0;
    virtual P<IString> trimEnd(TCharSet<char16_t>& set) const = 0;
    virtual P<IString> trimEnd(TCharSet<char>& set) const = 0;
    virtual P<IString> trimEnd(TCharSet<uint32_t>& set) const = 0;
    virtual P<IString> trimEndNoCase(TCharSet<char16_t>& set) const = 0;
    virtual P<IString> trimEndNoCase(TCharSet<char>& set) const = 0;
    virtual P<IString> trimEndNoCase(TCharSet<uint32_t>& set) const = 0;

    // Every occurrence replaced, left to right without overlap; the receiver
    // itself when there is none (empty search texts never match).
    virtual P<IString> replace(const char16_t* what, const char16_t* with) const = 0;
    // Both texts are of the same kind; no overload mixes UTF-16 and 8-bit. "aaa" with "aa"
    // replaced by "b" gives "ba". Matches are those of the receiver, so "a" replaced by "aa" ends
    // normally. The result may be the receiver itself, so do not count on getting a separate
    // object.
    virtual P<IString> replace(const char* what, const char* with) const = 0;
    virtual P<IString> replace(const IString* what, const IString* with) const = 0;
    // One character replaces one character, so the length stays the same, but the byte size need
    // not: in UTF-8 'e' takes one byte and U+00E9 two.
    virtual P<IString> replace(uint32_t what, uint32_t with) const = 0;
    virtual P<IString> replaceNoCase(const char16_t* what, const char16_t* with) const = 0;
    virtual P<IString> replaceNoCase(const char* what, const char* with) const = 0;
    virtual P<IString> replaceNoCase(const IString* what, const IString* with) const = 0;
    virtual P<IString> replaceNoCase(uint32_t what, uint32_t with) const = 0;
    // Every member of the list is replaced by the same text, which has the kind of the list.
    virtual P<IString> replaceAny(CUTF16TextList& list, const char16_t* with) const = 0;
    virtual P<IString> replaceAny(CLatin1TextList& list, const char* with) const = 0;
    virtual P<IString> replaceAny(CStringList& list, const IString* with) const = 0;
    // A set does not fix the kind of the replacement, so it is given as a string here or as a code
    // point below. To delete the characters pass an empty string; the code point form puts a
    // character in for each one removed. A literal 0 as replacement is ambiguous between the two
    // forms.
    virtual P<IString> replaceAny(TCharSet<char16_t>& set, const IString* with) const = 0;
    virtual P<IString> replaceAny(TCharSet<char>& set, const IString* with) const = 0;
    virtual P<IString> replaceAny(TCharSet<uint32_t>& set, const IString* with) const = 0;
    virtual P<IString> replaceAny(TCharSet<char16_t>& set, uint32_t with) const = 0;
    virtual P<IString> replaceAny(TCharSet<char>& set, uint32_t with) const = 0;
    virtual P<IString> replaceAny(TCharSet<uint32_t>& set, uint32_t with) const = 0;
    virtual P<IString> replaceAnyNoCase(CUTF16TextList& list, const char16_t* with) const = 0;
    virtual P<IString> replaceAnyNoCase(CLatin1TextList& list, const char* with) const = 0;
    virtual P<IString> replaceAnyNoCase(CStringList& list, const IString* with) const = 0;
    virtual P<IString> replaceAnyNoCase(TCharSet<char16_t>& set, const IString* with) const = 0;
    virtual P<IString> replaceAnyNoCase(TCharSet<char>& set, const IString* with) const = 0;
    virtual P<IString> replaceAnyNoCase(TCharSet<uint32_t>& set, const IString* with) const = 0;
    virtual P<IString> replaceAnyNoCase(TCharSet<char16_t>& set, uint32_t with) const = 0;
    virtual P<IString> replaceAnyNoCase(TCharSet<char>& set, uint32_t with) const = 0;
    virtual P<IString> replaceAnyNoCase(TCharSet<uint32_t>& set, uint32_t with) const = 0;
    virtual P<IString> toLowerCase() const = 0;
    virtual P<IString> toUpperCase() const = 0;

    // Properties.
    virtual bool isNull() const = 0;
    // One of the constants in EncodingIds.h. On a little-endian machine 0x3154414C lies in memory
    // as 4C 41 54 31, which reads "LAT1". Code that interprets getData has to look here first, as
    // the bytes alone do not tell their encoding.
    virtual uint32_t getEncodingId() const = 0;
    virtual bool hasEncoding(uint32_t id) const = 0;
    // This handle carries its own reference and may outlive the string. getEncodingObject below
    // gives a borrowed pointer instead, for use while the string is held.
    virtual P<ICharEncoding> getEncoding() const = 0;
    // Counts characters, where getByteSize counts bytes: a UTF-16 string holding just U+1F600 has
    // length 1 and byte size 4. Never size a buffer from this value.
    virtual int32_t getLength() const = 0;
    virtual bool isEmpty() const = 0;
    // Tells whether the data can go directly to code that looks for a terminator. When it is
    // false, use toTerminated and keep its result alive for as long as its data is in use.
    virtual bool isTerminated() const = 0;
    virtual P<IString> toTerminated() const = 0;
    // Treat the bytes as read-only, since slices share them and a write would change other strings
    // too. Read no further than getByteSize unless isTerminated holds. Data and byte size together
    // are the `data` and `size` that the ICharEncoding methods take.
    virtual const void* getData() const = 0;
    virtual int32_t getByteSize() const = 0;

    // The encoding without a new reference; the string keeps it alive.
    virtual const ICharEncoding* getEncodingObject() const = 0;
};

}  // namespace peru
