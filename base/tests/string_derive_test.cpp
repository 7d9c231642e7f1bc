// Deriving strings: slices, splices, trims, replacements and case mapping,
// with the receiver itself answered when nothing changes and UTF-8 when the
// receiver's encoding cannot hold a result character.
#include <gtest/gtest.h>

#include "StringOpsTestHelpers.h"

using namespace peru;
using namespace peru::test;

// Builds new strings out of existing ones and checks the text of the result along with its
// encoding, its termination and, where nothing changed, that it is the receiver itself. The text
// helper turns results into UTF-8, so one expected literal serves receivers of different
// encodings. Slices read the bytes of their source and are not terminated, while splices and case
// mapping write new terminated text. The last two tests use code-page strings, whose decoding
// follows the C locale in force, and check that claimed lengths match the characters really there.
TEST(StringDeriveTest, SlicesKeepTheirSourcesAlive) {
    String inner;
    const void* firstBytes = nullptr;
    {
        String source = String::copyOf("abcdef");
        // The address is kept outside the block so that it can be compared after source and outer
        // have gone out of scope.
        firstBytes = source->getData();
        String outer = source.substring(1, 5);
        // outer is "bcde" and inner its characters 1 to 3, "cd", so the two offsets add up to byte
        // 2 of the first string.
        inner = outer.substring(1, 3);
    }
    // Only the innermost slice is left: it reads the first string's bytes.
    EXPECT_EQ(inner->getData(), static_cast<const char*>(firstBytes) + 2);
    EXPECT_EQ(text(inner.get()), "cd");
    // The byte after the slice is 'e' and not zero, so code that needs a terminator has to go
    // through toTerminated, which copies.
    EXPECT_FALSE(inner->isTerminated());
    String copy = inner.toTerminated();
    EXPECT_NE(copy.get(), inner.get());
    EXPECT_NE(copy->getData(), inner->getData());
    EXPECT_TRUE(copy->isTerminated());
    EXPECT_EQ(text(copy.get()), "cd");

    String terminated("abc");
    // A string that is already terminated is returned as it is, without a copy.
    EXPECT_EQ(terminated.toTerminated().get(), terminated.get());
    // A slice counts as unterminated even when it covers the whole source.
    EXPECT_FALSE(terminated.substring(0, -1)->isTerminated());
    EXPECT_EQ(text(terminated->substring(SStringPos{1, 1}, kNoStringPos)), "bc");
    EXPECT_EQ(text(String("abcdef")->substring(2, -1)), "cdef");
    EXPECT_EQ(String("abcdef")->substring(0, 0)->getLength(), 0);

    // Operations on a slice see only its window.
    String window = String::fromUTF8("<a\xC3\xA9" "b>").substring(1, 4);
    // '>' is the very next byte of the source after the window, so a search that ran past the
    // slice's end would find it.
    EXPECT_EQ(window->indexOf(uint32_t('>')), kNoStringPos);
    EXPECT_TRUE(window->endsWith("\xE9" "b"));
    EXPECT_EQ(text(window.toUpperCase().get()), "A\xC3\x89" "B");
    EXPECT_EQ(text(window->concat("!")), "a\xC3\xA9" "b!");
}

TEST(StringDeriveTest, ReplaceRange) {
    // A count of 0 inserts without removing anything, -1 removes up to the end, and at may equal
    // the length, which appends: {5, 0} gives "abcdeXYZ".
    struct {
        int32_t at;
        int32_t count;
        const char* expected;
    } cases[] = {{1, 2, "aXYZde"}, {1, 0, "aXYZbcde"}, {1, -1, "aXYZ"}, {0, 5, "XYZ"}, {5, 0, "abcdeXYZ"}};
    String xyz("XYZ");
    for (auto& c : cases) {
        for (const SReceiver& r : everyReceiver("abcde")) {
            SCOPED_TRACE(r.kind);
            EXPECT_EQ(text(r.s->replaceRange(c.at, c.count, "XYZ")), c.expected);
            EXPECT_EQ(text(r.s->replaceRange(r.s->positionAt(c.at), c.count, u"XYZ")), c.expected);
            P<IString> result = r.s->replaceRange(c.at, c.count, xyz.get());
            EXPECT_EQ(text(result), c.expected);
            // A splice is written into new storage with a terminator, unlike the slices that
            // trimming returns.
            EXPECT_TRUE(result->isTerminated());
        }
    }
    // é fits Latin-1, so this tests the join only; the next line needs a surrogate pair in the
    // UTF-16 receiver.
    EXPECT_EQ(text(String("ab")->prepend(u"\u00E9")), "\xC3\xA9" "ab");
    EXPECT_EQ(text(String(u"ab")->concat(String::fromUTF8("\xF0\x9F\x98\x80").get())), "ab\xF0\x9F\x98\x80");
}

TEST(StringDeriveTest, Trims) {
    struct {
        const char* receiver;
        const char* both;
        const char* start;
        const char* end;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "  a b"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"ab", "ab", "ab", "ab"},
        {" x", "x", "x", " x"},
    };
    for (auto& c : cases) {
        for (const SReceiver& r : everyReceiver(c.receiver)) {
            SCOPED_TRACE(std::string(r.kind) + " '" + c.receiver + "'");
            const IString* s = r.s.get();
            EXPECT_EQ(text(s->trim(uint32_t(' '))), c.both);
            EXPECT_EQ(text(s->trimStart(uint32_t(' '))), c.start);
            EXPECT_EQ(text(s->trimEnd(uint32_t(' '))), c.end);
            // The three sets differ in character type and order but each includes the space, so
            // they must give the same results as the single character.
            TCharSet<char> narrow(" \t");
            TCharSet<char16_t> wide(u"\t ");
            // The zero ends the array; a UTF-32 set built from a plain array needs it.
            const uint32_t cps[] = {' ', 0};
            TCharSet<uint32_t> full(cps);
            EXPECT_EQ(text(s->trim(narrow)), c.both);
            EXPECT_EQ(text(s->trimStart(wide)), c.start);
            EXPECT_EQ(text(s->trimEnd(full)), c.end);
            P<IString> trimmed = s->trim(wide);
            // This holds even for "ab", where nothing is trimmed: the result is still a slice and
            // not the terminated receiver.
            EXPECT_FALSE(trimmed->isTerminated());
            if (*c.both == 0) {
                EXPECT_TRUE(trimmed->hasEncoding(kEncodingLatin1));  // the shared empty result
            } else {
                EXPECT_TRUE(trimmed->hasEncoding(s->getEncodingId()));  // a slice of the receiver
            }
        }
    }
    String x("XxaX");
    EXPECT_EQ(text(x->trimNoCase(uint32_t('x'))), "a");
    // Without folding, 'x' matches neither the first nor the last 'X', so trimming stops at once
    // on both sides.
    EXPECT_EQ(text(x->trim(uint32_t('x'))), "XxaX");
    EXPECT_EQ(text(x->trimStartNoCase(uint32_t('X'))), "aX");
    EXPECT_EQ(text(x->trimEndNoCase(uint32_t('x'))), "Xxa");
    TCharSet<char> xs("x");
    EXPECT_EQ(text(x->trimNoCase(xs)), "a");
    EXPECT_EQ(text(x->trimStartNoCase(xs)), "aX");
    EXPECT_EQ(text(x->trimEndNoCase(xs)), "Xxa");
    // Two characters are dropped at the front and the result still points into the receiver's
    // bytes, so trimming copies no text.
    EXPECT_EQ(x->trimNoCase(xs)->getData(), static_cast<const char*>(x->getData()) + 2);
}

TEST(StringDeriveTest, ReplaceEveryOccurrence) {
    for (const SReceiver& r : everyReceiver("ababab")) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(text(r.s->replace("ab", "x")), "xxx");
        // Matches are taken from the left: a, ba, ba, b, and dropping both "ba" leaves "ab".
        EXPECT_EQ(text(r.s->replace(u"ba", u"")), "ab");
        EXPECT_EQ(text(r.s->replace(String("b").get(), String("[b]").get())), "a[b]a[b]a[b]");
        EXPECT_EQ(text(r.s->replace(uint32_t('a'), uint32_t('c'))), "cbcbcb");
        EXPECT_EQ(text(r.s->replaceNoCase("AB", "y")), "yyy");
        EXPECT_EQ(text(r.s->replaceNoCase(uint32_t('B'), uint32_t('-'))), "a-a-a-");
        // Without a match the receiver itself is returned, so callers can detect an unchanged text
        // by comparing pointers.
        EXPECT_EQ(r.s->replace("x", "y").get(), r.s.get());
        // An empty search text matches nowhere, rather than between all characters, and so also
        // returns the receiver.
        EXPECT_EQ(r.s->replace("", "y").get(), r.s.get());
        EXPECT_EQ(r.s->replace(u"", u"y").get(), r.s.get());
        EXPECT_EQ(r.s->replace(uint32_t('z'), uint32_t('y')).get(), r.s.get());
        EXPECT_EQ(r.s->replace("AB", "y").get(), r.s.get());
        EXPECT_EQ(r.s->replace("ab", "x")->getEncodingId(), r.s->getEncodingId());
    }
    // Matches do not overlap: the first two characters become "b", and the single 'a' that is left
    // is too short to match again.
    EXPECT_EQ(text(String("aaa")->replace("aa", "b")), "ba");
    EXPECT_EQ(text(String("aAa")->replaceNoCase("A", "b")), "bbb");
    EXPECT_EQ(text(String("aAa")->replaceNoCase(String("a").get(), String("").get())), "");
}

TEST(StringDeriveTest, ReplaceAnyMember) {
    const char* members[] = {"ab", "abc"};
    CLatin1TextList list(members);
    // At each place the members are tried in list order and the first match wins: "ab" is taken
    // before the longer "abc", so "cd" remains.
    EXPECT_EQ(text(String("abcd")->replaceAny(list, "X")), "Xcd");
    const char16_t* wide[] = {u"C", u"AB", nullptr};
    // A count of -1 makes the list run up to the null pointer that ends the array.
    CUTF16TextList upper(wide, -1);
    EXPECT_EQ(text(String("abcd")->replaceAnyNoCase(upper, u"-")), "--d");
    EXPECT_EQ(String("abcd")->replaceAny(upper, u"-")->getLength(), 4);
    String abcd("abcd");
    EXPECT_EQ(abcd->replaceAny(upper, u"-").get(), abcd.get());
    String dot("."), empty("");
    // The array holds plain pointers, so the strings behind them are kept in named variables.
    const IString* strings[] = {empty.get(), dot.get()};
    CStringList withEmpty(strings);
    String slash("/");
    // The empty member is passed over, although it stands first; taken as a match it would hide
    // the dot.
    EXPECT_EQ(text(String("a.b")->replaceAny(withEmpty, slash.get())), "a/b");
    const IString* emptyOnly[] = {empty.get()};
    CStringList none(emptyOnly);
    String ab("a.b");
    // With nothing but an empty member there is nothing to search for, and the receiver comes back
    // unchanged.
    EXPECT_EQ(ab->replaceAny(none, slash.get()).get(), ab.get());

    TCharSet<char> narrow("/\\");
    TCharSet<char16_t> utf16(u"/\\");
    const uint32_t cps[] = {'/', '\\', 0};
    TCharSet<uint32_t> full(cps);
    String path("a/b\\c");
    String sep("::");
    // Each matching character is replaced by a text of another length, so the result grows from 5
    // to 7 characters.
    EXPECT_EQ(text(path->replaceAny(narrow, sep.get())), "a::b::c");
    EXPECT_EQ(text(path->replaceAny(utf16, uint32_t('|'))), "a|b|c");
    EXPECT_EQ(text(path->replaceAny(full, uint32_t('|'))), "a|b|c");
    TCharSet<char> letters("AC");
    EXPECT_EQ(text(path->replaceAnyNoCase(letters, sep.get())), "::/b\\::");
    EXPECT_EQ(text(path->replaceAnyNoCase(letters, uint32_t('_'))), "_/b\\_");
    // The letters occur only in lower case, so the case-sensitive form finds nothing and returns
    // the receiver.
    EXPECT_EQ(path->replaceAny(letters, uint32_t('_')).get(), path.get());
}

TEST(StringDeriveTest, ResultsWidenRatherThanLoseCharacters) {
    // Latin-1 receivers used to write '?' for what they cannot hold.
    String latin1("file ");
    String euro = latin1 + u"\u20AC";
    // U+20AC is not in Latin-1, so the whole result changes to UTF-8 instead of losing the
    // character.
    EXPECT_TRUE(euro->hasEncoding(kEncodingUTF8));
    EXPECT_EQ(text(euro.get()), "file \xE2\x82\xAC");
    String name = String::fromUTF8("\xD0\x96.txt");
    String message("The file '%FILE%' was not found.");
    // The replacement is what forces the wider encoding here: the message and the searched text
    // are both Latin-1.
    String replaced = message.replace(String("%FILE%"), name);
    EXPECT_EQ(text(replaced.get()), "The file '\xD0\x96.txt' was not found.");
    EXPECT_EQ(text(String("a-b")->replaceRange(1, 1, u"\u2192")), "a\xE2\x86\x92" "b");
    TCharSet<char> dash("-");
    EXPECT_EQ(text(String("a-b")->replaceAny(dash, uint32_t(0x2192))), "a\xE2\x86\x92" "b");
    // Latin-1 that fits stays Latin-1.
    EXPECT_TRUE(String("a-b")->replace("-", "\xE9")->hasEncoding(kEncodingLatin1));
    // UTF-16 cannot hold a lone surrogate value: UTF-8 keeps it.
    const uint32_t lone[] = {0xD800, 0};
    P<IString> wide = String(u"x")->concat(String::fromUTF32(lone).get());
    EXPECT_TRUE(wide->hasEncoding(kEncodingUTF8));
    // The lone surrogate value counts as one character beside 'x', so nothing was dropped on the
    // way to UTF-8.
    EXPECT_EQ(wide->getLength(), 2);
    // A code page without the character.
    CLocaleScope c("C");
    String cp = String::fromCodePage("a-b");
    P<IString> arrow = cp->replace(u"-", u"\u2192");
    EXPECT_TRUE(arrow->hasEncoding(kEncodingUTF8));
    EXPECT_EQ(text(arrow), "a\xE2\x86\x92" "b");
}

TEST(StringDeriveTest, CaseMapping) {
    String upper("ABC");
    // Text already in the wanted case, like empty text, is returned as the same object.
    EXPECT_EQ(upper.toUpperCase().get(), upper.get());
    String empty("");
    EXPECT_EQ(empty.toLowerCase().get(), empty.get());
    for (const SReceiver& r : everyReceiver("aBc")) {
        SCOPED_TRACE(r.kind);
        P<IString> up = r.s->toUpperCase();
        EXPECT_EQ(text(up), "ABC");
        EXPECT_EQ(up->getEncodingId(), r.s->getEncodingId());
        EXPECT_TRUE(up->isTerminated());
        EXPECT_EQ(text(r.s->toLowerCase()), "abc");
    }
    EXPECT_EQ(text(String::fromUTF8("\xC3\x89" "COLE").toLowerCase().get()), "\xC3\xA9" "cole");
    // The upper case of U+00FF is U+0178, which Latin-1 cannot hold, so the result is UTF-8, C5
    // B8.
    EXPECT_EQ(text(String::copyOf("\xFF").toUpperCase().get()), "\xC5\xB8");
    // ß has no single-character upper case and stays as it is, so the length does not change.
    EXPECT_EQ(text(String::fromUTF8("Stra\xC3\x9F" "e").toUpperCase().get()), "STRA\xC3\x9F" "E");
}

// Code-page text whose bytes the C library decodes past U+10FFFF, or to a
// surrogate: such bytes are no character, so nothing counts one that no
// encoding writes and no derived operation reaches outside the bytes.
TEST(StringDeriveTest, CodePageTextBeyondUnicodeStaysConsistent) {
    // This locale makes the C library read code-page bytes as UTF-8, which the byte sequences
    // below rely on.
    CLocaleScope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // length counts only real characters. F5 91 95 91 decodes to 0x151551, past the last code
    // point, so "g" followed by it has length 1; F4 8F BF BF is exactly U+10FFFF and counts.
    struct {
        const char* name;
        std::string bytes;
        int32_t length;
        std::string upper;
        std::string lastReplaced;
    } cases[] = {
        {"beyond U+10FFFF", "g\xF5\x91\x95\x91", 1, "G", "Z"},
        {"beyond U+10FFFF inside", "a\xF5\x91\x95\x91" "b", 2, "AB", "AZ"},
        {"beyond U+10FFFF twice", "g\xF5\x91\x95\x91\xF5\x91\x95\x91", 1, "G", "Z"},
        {"encoded surrogate", "x\xED\xA0\x80y", 2, "XY", "XZ"},
        {"largest code point", "\xF4\x8F\xBF\xBF" "c", 2, "\xF4\x8F\xBF\xBF" "C", "\xF4\x8F\xBF\xBF" "Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        String s = String::fromCodePage(c.bytes.c_str());
        EXPECT_EQ(s->getLength(), c.length);
        String upper = s.toUpperCase();
        EXPECT_EQ(upper->getLength(), c.length);
        EXPECT_EQ(text(upper.get()), c.upper);
        // length - 1 is the last character, so a length that counted undecodable bytes would put
        // the 'Z' in the wrong place.
        P<IString> replaced = upper->replaceRange(c.length - 1, 1, u"Z");
        EXPECT_EQ(replaced->getLength(), c.length);
        EXPECT_EQ(text(replaced), c.lastReplaced);
        // Every place the mapped text claims to have.
        for (int32_t at = 0; at <= upper->getLength(); ++at) {
            SCOPED_TRACE(at);
            P<IString> spliced = upper->replaceRange(at, 1, u"Z");
            // Counting the result's text again as UTF-8 shows whether the claimed length is true.
            // The loop also takes at equal to the length, where there is nothing left to replace.
            EXPECT_EQ(spliced->getLength(), String::fromUTF8(text(spliced))->getLength());
        }
    }
}

// A code-page string made under one locale and mapped under another: the
// result holds only the characters written, and splicing it stays inside.
TEST(StringDeriveTest, CaseMappingCountsOnlyWrittenCharacters) {
    // Both strings are declared outside the block so that they outlive the locale under which
    // their lengths were counted.
    String cp;
    String stale;
    {
        CLocaleScope utf8("C.UTF-8");
        ASSERT_TRUE(utf8.ok());
        cp = String::fromCodePage("a\xC3\xA9" "b");
        ASSERT_EQ(cp->getLength(), 3);
        // Five bytes make three characters under this locale; under another the same bytes may
        // decode differently while the length stays 3.
        stale = String::fromCodePage("a\xC3\xA9\xC3\xA9");
        ASSERT_EQ(stale->getLength(), 3);
    }
    CLocaleScope ascii("C");
    ASSERT_TRUE(ascii.ok());
    String upper = cp.toUpperCase();
    const int32_t length = upper->getLength();
    // The length is not written as a number, because it depends on what the "C" locale makes of
    // the bytes; it only has to agree with the text produced.
    EXPECT_EQ(length, String::fromUTF8(text(upper.get()))->getLength());
    P<IString> replaced = upper->replaceRange(length - 1, 1, u"Z");
    EXPECT_EQ(text(replaced).back(), 'Z');
    EXPECT_EQ(replaced->getLength(), length);
    // A stale length is never taken as a place before the bytes: the range
    // then runs to the end of the text.
    P<IString> tail = cp->replaceRange(2, 1, u"Z");
    EXPECT_EQ(text(tail).back(), 'Z');
    EXPECT_EQ(text(stale->replaceRange(1, 1, u"Z")), "aZ");
}
