// Searching strings: texts, code points, text lists and character sets,
// forward and backward, exact and ignoring case.
#include <gtest/gtest.h>

#include "StringOpsTestHelpers.h"

using namespace peru;
using namespace peru::test;

namespace {

// One row serves both directions from the same start. The expected places are held as character
// indexes because byte offsets differ by encoding; the test turns them into positions with each
// receiver's own positionAt.
struct SSearchCase {
    int32_t from;
    int32_t first;  // indexOf answer's index, -1 = none
    int32_t last;   // lastIndexOf answer's index
};

}  // namespace

TEST(StringSearchTest, TextForwardAndBackwardInEveryEncoding) {
    // "ana" stands at 1 and 3 in "banana", overlapping at index 3, and both are found. From 2,
    // forward gives 3 and backward gives 1, so a backward search takes matches that start at or
    // before the place given. A start of -1 finds nothing forward but means the end for a backward
    // search.
    const SSearchCase cases[] = {{0, 1, -1}, {1, 1, 1}, {2, 3, 1}, {3, 3, 3}, {4, -1, 3}, {6, -1, 3}, {-1, -1, 3}};
    String ana("ana");
    for (const SReceiver& r : everyReceiver("banana")) {
        for (const SSearchCase& c : cases) {
            SCOPED_TRACE(std::string(r.kind) + " from " + std::to_string(c.from));
            const IString* s = r.s.get();
            SStringPos first = c.first < 0 ? kNoStringPos : s->positionAt(c.first);
            SStringPos last = c.last < 0 ? kNoStringPos : s->positionAt(c.last);
            // positionAt(-1) yields kNoStringPos, so the last row also covers searches that are
            // handed no position, and these must answer like the index form with -1.
            SStringPos from = s->positionAt(c.from);
            EXPECT_EQ(s->indexOf("ana", c.from), first);
            EXPECT_EQ(s->indexOf(u"ana", from), first);
            EXPECT_EQ(s->indexOf(ana.get(), from), first);
            EXPECT_EQ(s->indexOfNoCase("ANA", c.from), first);
            EXPECT_EQ(s->lastIndexOf("ana", c.from), last);
            EXPECT_EQ(s->lastIndexOf(u"ana", from), last);
            EXPECT_EQ(s->lastIndexOf(ana.get(), from), last);
            EXPECT_EQ(s->lastIndexOfNoCase(u"aNa", c.from), last);
        }
    }
}

TEST(StringSearchTest, EmptyAndOverlongNeedles) {
    String banana("banana");
    // An empty text is found right at the start position. Without a position a forward search has
    // nowhere to begin and fails, while a backward one begins at the end, {6, 6}. In an empty
    // string the empty text is found at {0, 0}.
    EXPECT_EQ(banana->indexOf("", 2), (SStringPos{2, 2}));
    EXPECT_EQ(banana->indexOf(u"", kNoStringPos), kNoStringPos);
    EXPECT_EQ(banana->lastIndexOf("", kNoStringPos), (SStringPos{6, 6}));
    EXPECT_EQ(banana->lastIndexOf(u"", 2), (SStringPos{2, 2}));
    EXPECT_EQ(banana->indexOf("bananas"), kNoStringPos);
    EXPECT_EQ(banana->indexOf(u"bananas"), kNoStringPos);
    EXPECT_EQ(banana->lastIndexOf("bananas"), kNoStringPos);
    EXPECT_EQ(banana->indexOf("nax"), kNoStringPos);  // runs out mid-match
    EXPECT_EQ(String()->indexOf(""), (SStringPos{0, 0}));
    EXPECT_EQ(String()->indexOf("a"), kNoStringPos);
}

TEST(StringSearchTest, PositionsCarryByteOffsets) {
    // The characters start at bytes 0, 2, 3, 5, 6, 10, 11, 13 and 14. So the second "été", found
    // from index 1, is index 6 at byte 11, and the last é is index 8 at byte 14. Going back from
    // index 5 ignoring case, É matches the é at index 2, byte 3.
    String s = String::fromUTF8("\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(s->indexOf(u"\u00E9t\u00E9"), (SStringPos{0, 0}));
    EXPECT_EQ(s->indexOf("\xE9t\xE9", 1), (SStringPos{6, 11}));
    EXPECT_EQ(s->indexOf(uint32_t(0x1F600)), (SStringPos{4, 6}));
    EXPECT_EQ(s->lastIndexOf(uint32_t(0xE9)), (SStringPos{8, 14}));
    EXPECT_EQ(s->lastIndexOfNoCase(uint32_t(0xC9), 5), (SStringPos{2, 3}));
    // A search text longer than a block of the cursor.
    String longText = String::copyOf("0123456789abcdefghij0123456789abcdefghijZ");
    // At index 0 the first 20 characters match and only the 21st, 'Z' against '0', fails. The
    // search must then go back and try the following places, up to the full match at 20.
    EXPECT_EQ(longText->indexOf("0123456789abcdefghijZ"), (SStringPos{20, 20}));
    EXPECT_EQ(longText->lastIndexOf("0123456789abcdefghij"), (SStringPos{20, 20}));
}

TEST(StringSearchTest, CodePoints) {
    String banana("bAnana");
    EXPECT_EQ(banana->indexOfNoCase(uint32_t('A'), 0), (SStringPos{1, 1}));
    EXPECT_EQ(String("banana")->indexOf(uint32_t('A'), 0), kNoStringPos);
    EXPECT_EQ(banana->indexOf(uint32_t('a'), 2), (SStringPos{3, 3}));
    // The start index is included in a backward search, but indexes 2, 1 and 0 hold 'n', 'A' and
    // 'b', so the exact form finds nothing. Ignoring case, the 'A' at 1 is the answer.
    EXPECT_EQ(banana->lastIndexOf(uint32_t('a'), 2), kNoStringPos);
    EXPECT_EQ(banana->lastIndexOfNoCase(uint32_t('a'), 2), (SStringPos{1, 1}));
    EXPECT_EQ(banana->lastIndexOf(uint32_t('a')), (SStringPos{5, 5}));
    EXPECT_EQ(banana->indexOf(uint32_t('a'), kNoStringPos), kNoStringPos);
    // The code page walks forward but answers as the other encodings do.
    CLocaleScope utf8("C.UTF-8");
    // A code page string is read by the current LC_CTYPE, so é needs a locale that can hold it.
    // Without one the code page row could not carry the same text as the others.
    ASSERT_TRUE(utf8.ok());
    for (const SReceiver& r : everyReceiver("\xC3\xA9" "a\xC3\xA9" "b\xC3\xA9")) {
        SCOPED_TRACE(r.kind);
        const IString* s = r.s.get();
        for (int32_t from = -1; from < 5; ++from) {
            // In "éaébé" the é stands at 0, 2 and 4. No start, or a start at 4, gives 4; 3 and 2
            // give 2; 1 and 0 give 0. Rows for every start catch a search that is off by one at
            // the start itself.
            int32_t want = from < 0 ? 4 : (from >= 4 ? 4 : (from >= 2 ? 2 : 0));
            EXPECT_EQ(s->lastIndexOf(uint32_t(0xE9), from), s->positionAt(want));
            EXPECT_EQ(s->lastIndexOfNoCase(uint32_t(0xC9), s->positionAt(from)), s->positionAt(want));
        }
        EXPECT_EQ(s->lastIndexOf(uint32_t('b'), 2), kNoStringPos);
    }
}

TEST(StringSearchTest, TextListsReportTheMember) {
    // The earliest place wins before the order of members does: for "na" and "an" the answer is 1
    // through the second member. When two members match at one place, as "an" and "ana" at 1, the
    // earlier member is reported. An empty member matches at once, at 0 forward and at the end, 6,
    // backward.
    struct {
        const char* members[3];
        int32_t first;
        int32_t firstWhich;
        int32_t last;
        int32_t lastWhich;
    } cases[] = {
        {{"an", "b", nullptr}, 0, 1, 3, 0},
        {{"na", "an", nullptr}, 1, 1, 4, 0},
        {{"an", "ana", nullptr}, 1, 0, 3, 0},
        {{"x", "y", nullptr}, -1, -1, -1, -1},
        {{"x", "", nullptr}, 0, 1, 6, 1},
    };
    String banana("banana");
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.members[0]) + "," + c.members[1]);
        CLatin1TextList latin1(c.members);
        // The array has three entries but the null one ends the list, so the count is 2. The
        // arrays without a null entry further down are ended by their own size.
        EXPECT_EQ(latin1.count(), 2);
        // The arrays passed to the lists hold only bare pointers, so the strings they point into
        // are named variables that live through all the searches of this round.
        std::u16string w0 = toU16String(String(c.members[0]));
        std::u16string w1 = toU16String(String(c.members[1]));
        const char16_t* wide[] = {w0.c_str(), w1.c_str(), nullptr};
        CUTF16TextList utf16(wide, -1);
        String s0(c.members[0]), s1(c.members[1]);
        const IString* strings[] = {s0.get(), s1.get()};
        CStringList list(strings);
        SStringPos first = banana->positionAt(c.first);
        SStringPos last = banana->positionAt(c.last);
        // The 99 is a value no search reports. Setting it again before the next call shows that
        // each call wrote its own answer, with -1 when no member is found. The output may also be
        // a null pointer.
        int32_t which = 99;
        EXPECT_EQ(banana->indexOfAny(latin1, 0, &which), first);
        EXPECT_EQ(which, c.firstWhich);
        which = 99;
        EXPECT_EQ(banana->indexOfAny(utf16, SStringPos{0, 0}, &which), first);
        EXPECT_EQ(which, c.firstWhich);
        EXPECT_EQ(utf16.count(), 2);
        which = 99;
        EXPECT_EQ(banana->indexOfAnyNoCase(list, 0, &which), first);
        EXPECT_EQ(which, c.firstWhich);
        which = 99;
        EXPECT_EQ(banana->lastIndexOfAny(list, -1, &which), last);
        EXPECT_EQ(which, c.lastWhich);
        which = 99;
        EXPECT_EQ(banana->lastIndexOfAnyNoCase(latin1, kNoStringPos, &which), last);
        EXPECT_EQ(which, c.lastWhich);
        EXPECT_EQ(banana->indexOfAny(utf16, 0, nullptr), first);
    }
    const char* upper[] = {"NA", "B"};
    CLatin1TextList caseList(upper);
    int32_t which = -5;
    // The search starts at 1, so the 'b' at 0 is out of reach and "NA" matches first at 2. The
    // exact form finds neither upper-case member and resets the output from 0 to -1.
    EXPECT_EQ(String("banana")->indexOfAnyNoCase(caseList, 1, &which), (SStringPos{2, 2}));
    EXPECT_EQ(which, 0);
    EXPECT_EQ(String("banana")->indexOfAny(caseList, 1, &which), kNoStringPos);
    EXPECT_EQ(which, -1);
    EXPECT_EQ(String("banana")->lastIndexOfAny(caseList, 3, &which), kNoStringPos);
}

TEST(StringSearchTest, CharacterSetsReportTheMember) {
    CLocaleScope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    for (const SReceiver& r : everyReceiver("a/b?c")) {
        SCOPED_TRACE(r.kind);
        const IString* s = r.s.get();
        TCharSet<char16_t> wide(u"/?#");
        TCharSet<char> narrow("/?#");
        const uint32_t cps[] = {'/', '?', '#', 0};
        TCharSet<uint32_t> full(cps);
        int32_t which = 99;
        // In "a/b?c" the separators stand at 1 and 3. The reported number is the member's place in
        // the set, not in the text: '/' is 0 and '?' is 1, and this holds for sets of all three
        // unit widths.
        EXPECT_EQ(s->indexOfAny(wide, 0, &which), s->positionAt(1));
        EXPECT_EQ(which, 0);
        EXPECT_EQ(wide.nCount, 3);
        EXPECT_EQ(s->lastIndexOfAny(wide, kNoStringPos, &which), s->positionAt(3));
        EXPECT_EQ(which, 1);
        EXPECT_EQ(s->indexOfAny(narrow, 2, &which), s->positionAt(3));
        EXPECT_EQ(which, 1);
        EXPECT_EQ(s->lastIndexOfAny(full, 2, &which), s->positionAt(1));
        EXPECT_EQ(which, 0);
        EXPECT_EQ(s->lastIndexOfAny(full, 1, &which), s->positionAt(1));
        EXPECT_EQ(s->lastIndexOfAny(full, 0, &which), kNoStringPos);
        EXPECT_EQ(which, -1);
        EXPECT_EQ(s->indexOfAny(narrow, 4, &which), kNoStringPos);
        EXPECT_EQ(which, -1);
        EXPECT_EQ(s->indexOfAny(narrow, 0, nullptr), s->positionAt(1));
        TCharSet<char> letters("CB");
        // The text has 'b' at 2 and 'c' at 4, while the set lists 'C' before 'B'. Forward, the
        // place decides, so member 1 is reported at 2; backward, member 0 is reported at 4.
        EXPECT_EQ(s->indexOfAnyNoCase(letters, 0, &which), s->positionAt(2));
        EXPECT_EQ(which, 1);
        EXPECT_EQ(s->lastIndexOfAnyNoCase(letters, -1, &which), s->positionAt(4));
        EXPECT_EQ(which, 0);
        EXPECT_EQ(s->indexOfAny(letters, 0, &which), kNoStringPos);
    }
    // A surrogate pair is one member of a UTF-16 set.
    TCharSet<char16_t> pairs(u"\U0001F600x");
    int32_t which = 99;
    EXPECT_EQ(String("abx")->indexOfAny(pairs, 0, &which), (SStringPos{2, 2}));
    EXPECT_EQ(which, 1);
    // nCount counts units, not characters: the pair takes two and 'x' one. The member number above
    // counts characters, so 'x' is member 1. The two must not be used as bounds for each other.
    EXPECT_EQ(pairs.nCount, 3);
}
