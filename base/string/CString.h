// The one implementation of IString: encoded bytes, their encoding and their
// character count, fixed at construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/IString.h"

namespace peru {

// A forward declaration is enough here, since the private helpers take cursors by reference.
struct CCharCursor;

// Buffers that string objects adopt are allocated and freed with these.
void* allocateStringBuffer(size_t bytes);
// The destructor releases owned bytes through this function, so a buffer from malloc must not be
// adopted.
void freeStringBuffer(void* buffer) noexcept;

// Apart from compareTo every public method that reads the text is const, and no field is mutable,
// so a changed text comes back as another string and this one keeps its bytes. Holders can
// therefore share one instance, and a position taken from it stays valid for as long as it lives.
class CString : public CObject, public virtual IString {
public:
    // The choice decides who frees the bytes: Copy and Adopt set m_bOwnsData, Borrow leaves it
    // false, and the destructor looks at nothing else but a null pointer.
    enum EStorage : int32_t {
        // The terminator is written even when the source had none, so isTerminated() is true
        // whatever the caller passed.
        Copy = 0,    // owned, terminated copy
        // The buffer is used as it stands, with nothing appended, so the terminated argument must
        // tell the truth about its contents.
        Adopt = 1,   // takes over a buffer from allocateStringBuffer
        // Suits string literals, whose bytes last for the whole run. The terminated argument is
        // taken at its word here too.
        Borrow = 2,  // refers to text that outlives the object unchanged
    };

    // byteSize -1: zero-terminated text; charCount -1: counted.
    CString(const void* data, int32_t byteSize, int32_t charCount, bool terminated,
            const ICharEncoding* encoding, EStorage storage);
    // Latin-1; terminated exactly when byteSize is -1.
    CString(const char* latin1, int32_t byteSize, EStorage storage);
    // The source's code points re-encoded; those the target cannot hold are
    // dropped (Latin-1 writes '?').
    CString(const IString* source, const ICharEncoding* target);
    // Always an owned, terminated copy.
    CString(const CString& other);
    // The text is fixed at construction, so assignment has no place here; a variable that should
    // show another text is a P pointed at another string.
    CString& operator=(const CString&) = delete;
    // Leaves borrowed bytes alone and frees copied, adopted and re-encoded ones.
    ~CString() override;

    // The whole-string order of code points against another string; 1 for
    // any other object.
    int compareTo(IBase* other) override;

    // The index counts characters, the offset bytes: in the UTF-8 text "aéb" index 2 has offset 3,
    // since é takes two bytes, and the end is {3, 4}. An index outside 0 to the length gives
    // kNoStringPos.
    SStringPos positionAt(int32_t index) const override;
    // The count may be negative, and a position with a negative index starts from the end: with 5
    // characters, a count of -2 from there gives index 3. A move past either end gives
    // kNoStringPos and is not clamped.
    SStringPos movePosition(const SStringPos& pos, int32_t count) const override;
    // Ask this before walking with previousChar, which throws CMethodNotImplementedError where the
    // answer is false, unless it already stands at index 0. movePosition has no such limit.
    bool canMoveBackward() const override;
    // Returns the character at pos and leaves pos on the one after it. The index is checked
    // against the length but the offset is taken as given, so pos must come from this string.
    uint32_t nextChar(SStringPos& pos) const override;
    // Steps back first and returns the character it lands on: from {3, 3} in Latin-1 text it gives
    // the third character and leaves {2, 2}. A negative index starts at the end.
    uint32_t previousChar(SStringPos& pos) const override;
    // Makes no range test of its own: a bad index becomes kNoStringPos, and the answer then rests
    // on how the encoding treats that offset. Use charAt where the index may be out of range.
    uint32_t at(int32_t index) const override { return at(positionAt(index)); }
    uint32_t at(const SStringPos& pos) const override;
    // Tests the range first: with 4 characters, charAt(4) and charAt(-1) both give 0. A stored
    // U+0000 gives 0 as well, so compare the index with getLength() to tell them apart.
    uint32_t charAt(int32_t index) const override;
    uint32_t charAt(const SStringPos& pos) const override;
    // The result lies between 0 and 0x7FFFFFFF and is 0 for an empty text. Every call walks the
    // whole string again, as no field keeps the value.
    int32_t hashCode() const override;

    // From here on most operations come in several forms: UTF-16, char and IString text, each with
    // a start given as a position or as an index. The override on each ties it to IString, so a
    // signature changed in one place only stops the build.
    int compare(const char16_t* text, const SStringPos& from, int32_t count) const override;
    int compare(const char16_t* text, int32_t from, int32_t count) const override;
    int compare(const char* text, const SStringPos& from, int32_t count) const override;
    int compare(const char* text, int32_t from, int32_t count) const override;
    int compare(const IString* text, const SStringPos& from, int32_t count) const override;
    // This is the form compareTo uses, with start 0 and count -1 for the whole string.
    int compare(const IString* text, int32_t from, int32_t count) const override;
    // The NoCase forms take the same arguments as their exact twins, so a caller can switch
    // between them without working out positions again.
    int compareNoCase(const char16_t* text, const SStringPos& from, int32_t count) const override;
    int compareNoCase(const char16_t* text, int32_t from, int32_t count) const override;
    int compareNoCase(const char* text, const SStringPos& from, int32_t count) const override;
    int compareNoCase(const char* text, int32_t from, int32_t count) const override;
    int compareNoCase(const IString* text, const SStringPos& from, int32_t count) const override;
    int compareNoCase(const IString* text, int32_t from, int32_t count) const override;

    // There is no start or count here, unlike compare; to collate part of a string, take a
    // substring first.
    int collate(const char16_t* text) const override;
    int collate(const char* text) const override;
    int collate(const IString* text) const override;
    int collateNoCase(const char16_t* text) const override;
    int collateNoCase(const char* text) const override;
    int collateNoCase(const IString* text) const override;

    // Takes the same start and count as compare, for callers that need only a yes or no and not an
    // order.
    bool equals(const char16_t* text, const SStringPos& from, int32_t count) const override;
    bool equals(const char16_t* text, int32_t from, int32_t count) const override;
    bool equals(const char* text, const SStringPos& from, int32_t count) const override;
    bool equals(const char* text, int32_t from, int32_t count) const override;
    bool equals(const IString* text, const SStringPos& from, int32_t count) const override;
    bool equals(const IString* text, int32_t from, int32_t count) const override;
    bool equalsNoCase(const char16_t* text, const SStringPos& from, int32_t count) const override;
    bool equalsNoCase(const char16_t* text, int32_t from, int32_t count) const override;
    bool equalsNoCase(const char* text, const SStringPos& from, int32_t count) const override;
    bool equalsNoCase(const char* text, int32_t from, int32_t count) const override;
    bool equalsNoCase(const IString* text, const SStringPos& from, int32_t count) const override;
    bool equalsNoCase(const IString* text, int32_t from, int32_t count) const override;

    // The start lets a caller test for text at a place inside the string; pass 0 to test the
    // beginning.
    bool startsWith(const char16_t* text, const SStringPos& from) const override;
    bool startsWith(const char16_t* text, int32_t from) const override;
    bool startsWith(const char* text, const SStringPos& from) const override;
    bool startsWith(const char* text, int32_t from) const override;
    bool startsWith(const IString* text, const SStringPos& from) const override;
    bool startsWith(const IString* text, int32_t from) const override;
    bool startsWithNoCase(const char16_t* text, const SStringPos& from) const override;
    bool startsWithNoCase(const char16_t* text, int32_t from) const override;
    bool startsWithNoCase(const char* text, const SStringPos& from) const override;
    bool startsWithNoCase(const char* text, int32_t from) const override;
    bool startsWithNoCase(const IString* text, const SStringPos& from) const override;
    bool startsWithNoCase(const IString* text, int32_t from) const override;

    // No start is taken, because the end of the string is the fixed point of this test.
    bool endsWith(const char16_t* text) const override;
    bool endsWith(const char* text) const override;
    bool endsWith(const IString* text) const override;
    bool endsWithNoCase(const char16_t* text) const override;
    bool endsWithNoCase(const char* text) const override;
    bool endsWithNoCase(const IString* text) const override;

    // The code point is a 32-bit value, so a character above U+FFFF goes in as one number and not
    // as a surrogate pair. The answer is a position, whose byte offset saves a new scan when it is
    // passed on to nextChar or movePosition.
    SStringPos indexOf(uint32_t codePoint, const SStringPos& from) const override;
    SStringPos indexOf(uint32_t codePoint, int32_t from) const override;
    // Check the result before passing it on: movePosition and previousChar read a negative index
    // as the end of the string, not as a failed search.
    SStringPos indexOf(const char16_t* text, const SStringPos& from) const override;
    SStringPos indexOf(const char16_t* text, int32_t from) const override;
    SStringPos indexOf(const char* text, const SStringPos& from) const override;
    SStringPos indexOf(const char* text, int32_t from) const override;
    SStringPos indexOf(const IString* text, const SStringPos& from) const override;
    SStringPos indexOf(const IString* text, int32_t from) const override;
    SStringPos indexOfNoCase(uint32_t codePoint, const SStringPos& from) const override;
    SStringPos indexOfNoCase(uint32_t codePoint, int32_t from) const override;
    SStringPos indexOfNoCase(const char16_t* text, const SStringPos& from) const override;
    SStringPos indexOfNoCase(const char16_t* text, int32_t from) const override;
    SStringPos indexOfNoCase(const char* text, const SStringPos& from) const override;
    SStringPos indexOfNoCase(const char* text, int32_t from) const override;
    SStringPos indexOfNoCase(const IString* text, const SStringPos& from) const override;
    SStringPos indexOfNoCase(const IString* text, int32_t from) const override;
    // Lists and sets are taken by non-const reference, so a const or temporary one does not
    // compile here. The int32_t behind the which pointer is a second result beside the position.
    SStringPos indexOfAny(CUTF16TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAny(CUTF16TextList& list, int32_t from, int32_t* which) const override;
    SStringPos indexOfAny(CLatin1TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAny(CLatin1TextList& list, int32_t from, int32_t* which) const override;
    SStringPos indexOfAny(CStringList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAny(CStringList& list, int32_t from, int32_t* which) const override;
    SStringPos indexOfAny(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAny(TCharSet<char16_t>& set, int32_t from, int32_t* which) const override;
    SStringPos indexOfAny(TCharSet<char>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAny(TCharSet<char>& set, int32_t from, int32_t* which) const override;
    // A character above U+FFFF does not fit in one char16_t, so a set holding it as a single value
    // needs this uint32_t form.
    SStringPos indexOfAny(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAny(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(CUTF16TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(CUTF16TextList& list, int32_t from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(CLatin1TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(CLatin1TextList& list, int32_t from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(CStringList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(CStringList& list, int32_t from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(TCharSet<char16_t>& set, int32_t from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(TCharSet<char>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(TCharSet<char>& set, int32_t from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos indexOfAnyNoCase(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const override;
    // The start is a required argument, as in indexOf, so a caller searching from the end has to
    // say so.
    SStringPos lastIndexOf(const char16_t* text, const SStringPos& from) const override;
    SStringPos lastIndexOf(const char16_t* text, int32_t from) const override;
    SStringPos lastIndexOf(const char* text, const SStringPos& from) const override;
    SStringPos lastIndexOf(const char* text, int32_t from) const override;
    SStringPos lastIndexOf(const IString* text, const SStringPos& from) const override;
    SStringPos lastIndexOf(const IString* text, int32_t from) const override;
    SStringPos lastIndexOf(uint32_t codePoint, const SStringPos& from) const override;
    SStringPos lastIndexOf(uint32_t codePoint, int32_t from) const override;
    SStringPos lastIndexOfNoCase(const char16_t* text, const SStringPos& from) const override;
    SStringPos lastIndexOfNoCase(const char16_t* text, int32_t from) const override;
    SStringPos lastIndexOfNoCase(const char* text, const SStringPos& from) const override;
    SStringPos lastIndexOfNoCase(const char* text, int32_t from) const override;
    SStringPos lastIndexOfNoCase(const IString* text, const SStringPos& from) const override;
    SStringPos lastIndexOfNoCase(const IString* text, int32_t from) const override;
    SStringPos lastIndexOfNoCase(uint32_t codePoint, const SStringPos& from) const override;
    SStringPos lastIndexOfNoCase(uint32_t codePoint, int32_t from) const override;
    // Like indexOfAny this has two results, the position returned and the int32_t written through
    // which.
    SStringPos lastIndexOfAny(CUTF16TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAny(CUTF16TextList& list, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAny(CLatin1TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAny(CLatin1TextList& list, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAny(CStringList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAny(CStringList& list, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAny(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAny(TCharSet<char16_t>& set, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAny(TCharSet<char>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAny(TCharSet<char>& set, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAny(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAny(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(CUTF16TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(CUTF16TextList& list, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(CLatin1TextList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(CLatin1TextList& list, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(CStringList& list, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(CStringList& list, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(TCharSet<char16_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(TCharSet<char16_t>& set, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(TCharSet<char>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(TCharSet<char>& set, int32_t from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(TCharSet<uint32_t>& set, const SStringPos& from, int32_t* which) const override;
    SStringPos lastIndexOfAnyNoCase(TCharSet<uint32_t>& set, int32_t from, int32_t* which) const override;

    // Takes two places, not a place and a count as replaceRange does. With a start and a length in
    // hand, movePosition(begin, length) gives the second argument.
    P<IString> substring(const SStringPos& begin, const SStringPos& end) const override;
    P<IString> substring(int32_t begin, int32_t end) const override;
    // The joined text is the return value and this string stays as it was, so a call whose result
    // is dropped has no effect on it.
    P<IString> concat(const char16_t* text) const override;
    P<IString> concat(const char* text) const override;
    P<IString> concat(const IString* text) const override;
    // The argument goes in front: "b" with "a" prepended reads "ab", where concat would give "ba".
    P<IString> prepend(const char16_t* text) const override;
    P<IString> prepend(const char* text) const override;
    P<IString> prepend(const IString* text) const override;
    // Takes a start and a count of characters, so a caller working in UTF-8 must not pass a byte
    // count. Offsets taken from this string need not fit the result, whose bytes may have shifted.
    P<IString> replaceRange(const SStringPos& at, int32_t count, const char16_t* text) const override;
    P<IString> replaceRange(int32_t at, int32_t count, const char16_t* text) const override;
    P<IString> replaceRange(const SStringPos& at, int32_t count, const char* text) const override;
    P<IString> replaceRange(int32_t at, int32_t count, const char* text) const override;
    P<IString> replaceRange(const SStringPos& at, int32_t count, const IString* text) const override;
    P<IString> replaceRange(int32_t at, int32_t count, const IString* text) const override;

    // The state of the walk is in pos, which the caller keeps between calls; the string stores
    // none, so several walks over one string can be under way at once.
    P<IString> nextToken(SStringPos& pos, const char16_t* separator) const override;
    P<IString> nextToken(SStringPos& pos, const char* separator) const override;
    P<IString> nextToken(SStringPos& pos, const IString* separator) const override;
    P<IString> nextToken(SStringPos& pos, uint32_t separator) const override;
    // Exact and NoCase calls share the same kind of pos, so it can be kept in one variable for
    // both.
    P<IString> nextTokenNoCase(SStringPos& pos, const char16_t* separator) const override;
    P<IString> nextTokenNoCase(SStringPos& pos, const char* separator) const override;
    P<IString> nextTokenNoCase(SStringPos& pos, const IString* separator) const override;
    P<IString> nextTokenNoCase(SStringPos& pos, uint32_t separator) const override;
    // Besides the token, two values leave the call: the updated pos and the int32_t behind which.
    P<IString> nextTokenAny(SStringPos& pos, CUTF16TextList& list, int32_t* which) const override;
    P<IString> nextTokenAny(SStringPos& pos, CLatin1TextList& list, int32_t* which) const override;
    P<IString> nextTokenAny(SStringPos& pos, CStringList& list, int32_t* which) const override;
    P<IString> nextTokenAny(SStringPos& pos, TCharSet<char16_t>& set, int32_t* which) const override;
    P<IString> nextTokenAny(SStringPos& pos, TCharSet<char>& set, int32_t* which) const override;
    P<IString> nextTokenAny(SStringPos& pos, TCharSet<uint32_t>& set, int32_t* which) const override;
    P<IString> nextTokenAnyNoCase(SStringPos& pos, CUTF16TextList& list, int32_t* which) const override;
    P<IString> nextTokenAnyNoCase(SStringPos& pos, CLatin1TextList& list, int32_t* which) const override;
    P<IString> nextTokenAnyNoCase(SStringPos& pos, CStringList& list, int32_t* which) const override;
    P<IString> nextTokenAnyNoCase(SStringPos& pos, TCharSet<char16_t>& set, int32_t* which) const override;
    P<IString> nextTokenAnyNoCase(SStringPos& pos, TCharSet<char>& set, int32_t* which) const override;
    P<IString> nextTokenAnyNoCase(SStringPos& pos, TCharSet<uint32_t>& set, int32_t* which) const override;

    // Counting takes no start, unlike indexOf; to count within a part, take a substring first.
    int32_t countOf(const char16_t* text) const override;
    int32_t countOf(const char* text) const override;
    int32_t countOf(const IString* text) const override;
    int32_t countOf(uint32_t codePoint) const override;
    int32_t countOfNoCase(const char16_t* text) const override;
    int32_t countOfNoCase(const char* text) const override;
    int32_t countOfNoCase(const IString* text) const override;
    int32_t countOfNoCase(uint32_t codePoint) const override;
    // Only a total comes back, with no which pointer; to learn which entry matched, search with
    // indexOfAny.
    int32_t countOfAny(CUTF16TextList& list) const override;
    int32_t countOfAny(CLatin1TextList& list) const override;
    int32_t countOfAny(CStringList& list) const override;
    int32_t countOfAny(TCharSet<char16_t>& set) const override;
    int32_t countOfAny(TCharSet<char>& set) const override;
    int32_t countOfAny(TCharSet<uint32_t>& set) const override;
    int32_t countOfAnyNoCase(CUTF16TextList& list) const override;
    int32_t countOfAnyNoCase(CLatin1TextList& list) const override;
    int32_t countOfAnyNoCase(CStringList& list) const override;
    int32_t countOfAnyNoCase(TCharSet<char16_t>& set) const override;
    int32_t countOfAnyNoCase(TCharSet<char>& set) const override;
    int32_t countOfAnyNoCase(TCharSet<uint32_t>& set) const override;

    // The first six forms take a single code point, the ones after them a set of characters.
    P<IString> trim(uint32_t codePoint) const override;
    P<IString> trimNoCase(uint32_t codePoint) const override;
    P<IString> trimStart(uint32_t codePoint) const override;
    P<IString> trimStartNoCase(uint32_t codePoint) const override;
    P<IString> trimEnd(uint32_t codePoint) const override;
    P<IString> trimEndNoCase(uint32_t codePoint) const override;
    // The set is a non-const reference, as in indexOfAny, so it has to be a named object and not a
    // temporary.
    P<IString> trim(TCharSet<char16_t>& set) const override;
    P<IString> trim(TCharSet<char>& set) const override;
    P<IString> trim(TCharSet<uint32_t>& set) const override;
    P<IString> trimNoCase(TCharSet<char16_t>& set) const override;
    P<IString> trimNoCase(TCharSet<char>& set) const override;
    P<IString> trimNoCase(TCharSet<uint32_t>& set) const override;
    P<IString> trimStart(TCharSet<char16_t>& set) const override;
    P<IString> trimStart(TCharSet<char>& set) const override;
    P<IString> trimStart(TCharSet<uint32_t>& set) const override;
    P<IString> trimStartNoCase(TCharSet<char16_t>& set) const override;
    P<IString> trimStartNoCase(TCharSet<char>& set) const override;
    P<IString> trimStartNoCase(TCharSet<uint32_t>& set) const override;
    P<IString> trimEnd(TCharSet<char16_t>& set) const override;
    P<IString> trimEnd(TCharSet<char>& set) const override;
    P<IString> trimEnd(TCharSet<uint32_t>& set) const override;
    P<IString> trimEndNoCase(TCharSet<char16_t>& set) const override;
    P<IString> trimEndNoCase(TCharSet<char>& set) const override;
    P<IString> trimEndNoCase(TCharSet<uint32_t>& set) const override;

    // Both texts must come in the same form; to mix a literal with an IString, wrap the literal in
    // a string first.
    P<IString> replace(const char16_t* what, const char16_t* with) const override;
    P<IString> replace(const char* what, const char* with) const override;
    P<IString> replace(const IString* what, const IString* with) const override;
    // Even one character for one can change the byte size: in UTF-8 e takes one byte and é two.
    // Offsets from the old string must not be used on the new one.
    P<IString> replace(uint32_t what, uint32_t with) const override;
    P<IString> replaceNoCase(const char16_t* what, const char16_t* with) const override;
    P<IString> replaceNoCase(const char* what, const char* with) const override;
    P<IString> replaceNoCase(const IString* what, const IString* with) const override;
    P<IString> replaceNoCase(uint32_t what, uint32_t with) const override;
    // One replacement serves every entry of the list; there is no pairing of entries with
    // replacements.
    P<IString> replaceAny(CUTF16TextList& list, const char16_t* with) const override;
    P<IString> replaceAny(CLatin1TextList& list, const char* with) const override;
    P<IString> replaceAny(CStringList& list, const IString* with) const override;
    P<IString> replaceAny(TCharSet<char16_t>& set, const IString* with) const override;
    P<IString> replaceAny(TCharSet<char>& set, const IString* with) const override;
    P<IString> replaceAny(TCharSet<uint32_t>& set, const IString* with) const override;
    // The sets accept a replacement either as a string or, from here on, as a single code point.
    P<IString> replaceAny(TCharSet<char16_t>& set, uint32_t with) const override;
    P<IString> replaceAny(TCharSet<char>& set, uint32_t with) const override;
    P<IString> replaceAny(TCharSet<uint32_t>& set, uint32_t with) const override;
    P<IString> replaceAnyNoCase(CUTF16TextList& list, const char16_t* with) const override;
    P<IString> replaceAnyNoCase(CLatin1TextList& list, const char* with) const override;
    P<IString> replaceAnyNoCase(CStringList& list, const IString* with) const override;
    P<IString> replaceAnyNoCase(TCharSet<char16_t>& set, const IString* with) const override;
    P<IString> replaceAnyNoCase(TCharSet<char>& set, const IString* with) const override;
    P<IString> replaceAnyNoCase(TCharSet<uint32_t>& set, const IString* with) const override;
    P<IString> replaceAnyNoCase(TCharSet<char16_t>& set, uint32_t with) const override;
    P<IString> replaceAnyNoCase(TCharSet<char>& set, uint32_t with) const override;
    P<IString> replaceAnyNoCase(TCharSet<uint32_t>& set, uint32_t with) const override;
    // A case change can alter the byte size: Unicode lowers U+023A, two bytes in UTF-8, to U+2C65,
    // which takes three. Look positions up again in the result.
    P<IString> toLowerCase() const override;
    P<IString> toUpperCase() const override;

    // An empty CString is still not null: isEmpty() is true and this is false. CStringLocalizer
    // depends on the difference to tell a stored empty text from a missing one.
    bool isNull() const override { return false; }
    uint32_t getEncodingId() const override { return m_pEncoding->getId(); }
    // Compares ids and not pointers, so two encoding objects with the same id count as the same
    // encoding.
    bool hasEncoding(uint32_t id) const override { return m_pEncoding->getId() == id; }
    // The returned holder adds a reference, so the encoding may outlive the string. The cast is
    // needed because the string holds its encoding as const while the interface hands out a
    // non-const one.
    P<ICharEncoding> getEncoding() const override {
        return P<ICharEncoding>(const_cast<ICharEncoding*>(m_pEncoding.get()));
    }
    // Characters, not bytes: the UTF-8 text "aé" has length 2 and byte size 3. The number was
    // stored at construction, so asking costs no scan.
    int32_t getLength() const override { return m_nLength; }
    bool isEmpty() const override { return m_nLength == 0; }
    // Can be false for borrowed or adopted text. Test it before handing getData() to code that
    // reads up to a zero, or use toTerminated().
    bool isTerminated() const override { return m_bTerminated; }
    // Keep the returned holder for as long as its getData() is in use, since the bytes may belong
    // to that object and not to this one.
    P<IString> toTerminated() const override;
    // The pointer is good only while the string lives, and its bytes are in the string's own
    // encoding; check getEncodingId() before casting it to char or char16_t.
    const void* getData() const override { return m_pData; }
    // Leaves out the terminator: a copied Latin-1 "abc" answers 3 although its buffer holds 4
    // bytes. Add the terminator's size when copying the zero along.
    int32_t getByteSize() const override { return m_nByteSize; }

    // Adds no reference, unlike getEncoding(), so the pointer must not be kept beyond the string's
    // life.
    const ICharEncoding* getEncodingObject() const override { return m_pEncoding.get(); }

    // False only for borrowed text, which the caller has to keep alive and unchanged for as long
    // as the string is used.
    bool ownsData() const { return m_bOwnsData; }

protected:
    // (-1, -1) as an argument stands for the end.
    SStringPos endIfNone(const SStringPos& pos) const {
        // Looks at the index alone, so any negative index stands for the end whatever its offset.
        // The result is the same pair positionAt gives for the length.
        return pos.nIndex < 0 ? SStringPos{m_nLength, m_nByteSize} : pos;
    }

private:
    // Hands out this very object with one more reference, which works because its text cannot
    // change. The object must be one whose life is counted, as those from newCString are.
    P<IString> self() const { return P<IString>(const_cast<CString*>(this)); }
    // Bytes the code point takes in this encoding; 0 when it cannot be held
    // (Latin-1 would write '?' instead).
    int encodedSize(uint32_t codePoint) const;
    // count characters from at replaced by the cursor's text.
    P<IString> splice(const SStringPos& at, int32_t count, CCharCursor& text) const;
    // Every occurrence that find answers replaced by the cursor's text.
    template <class Find>
    P<IString> replaceMatches(Find& find, CCharCursor& with) const;
    // The two end flags are independent, so start alone, end alone or both cover what trimStart,
    // trimEnd and trim ask for.
    P<IString> trimChars(CCharCursor& set, bool noCase, bool start, bool end) const;
    // One flag picks the direction, true for upper case and false for lower.
    P<IString> mapCase(bool upper) const;

    // Points to const because the bytes may be a borrowed literal; the destructor casts that away
    // only for a buffer it owns.
    const unsigned char* m_pData;
    // Bytes of text without the terminator, and so also the offset of the end position.
    int32_t m_nByteSize;
    bool m_bTerminated;
    // Must be true only for a buffer from allocateStringBuffer, since the destructor acts on it
    // without a further check.
    bool m_bOwnsData;
    // Declared after m_nByteSize and so initialised later: the constructor has to measure the text
    // with its encoding parameter, not with this member. The reference keeps the encoding alive as
    // long as the string.
    P<const ICharEncoding> m_pEncoding;
    // Must match what the encoding finds in the bytes. A count passed to the constructor is stored
    // unchecked, and every range test and the end position depend on it.
    int32_t m_nLength;
};

// The returned holder takes over the new object's initial reference, so the string dies with its
// last P and no release call is needed.
P<CString> newCString(const void* data, int32_t byteSize, int32_t charCount, bool terminated,
                      const ICharEncoding* encoding, CString::EStorage storage);
// Use this to change the encoding; the copy form below keeps the encoding of the other string.
P<CString> newCString(const IString* source, const ICharEncoding* target);
P<CString> newCString(const CString& other);
// With byteSize -1 and Borrow, a literal becomes a string without its bytes being copied.
P<CString> newCString(const char* latin1, int32_t byteSize, CString::EStorage storage);

// A UTF-8 copy of any string, used when text must be written that the
// string's own encoding cannot hold.
P<IString> convertToUTF8(const IString* source);

}  // namespace peru
