// Comparing strings: code point order, case folding, equality with counts,
// prefixes and suffixes, and the locale's collation.
#include <cstring>
#include <cwchar>

#include <gtest/gtest.h>

#include "StringOpsTestHelpers.h"

using namespace peru;
using namespace peru::test;

namespace {

// Checks ordering, equality, prefixes, suffixes and collation by putting the same question through
// Latin-1, UTF-16 and string arguments, in several tests for every receiver that everyReceiver
// supplies. Comparison results are expected to be exactly -1, 0 or 1, while collation results are
// reduced to their sign first, because only the sign of wcscoll has a meaning. Tests that depend
// on a locale hold a CLocaleScope while they run.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// from is the index in the receiver where comparing starts, and -1 stands for no position, which
// leaves an empty text. count limits how many characters are compared, and -1 means no limit. So
// "abc" against "abd" is 0 with count 2, and "abc" against "a" from -1 is -1.
struct SCompareCase {
    const char* receiver;
    const char* text;
    int32_t from;
    int32_t count;
    int expected;
};

}  // namespace

TEST(StringCompareTest, CodePointOrderInEveryEncodingAndTextKind) {
    const SCompareCase cases[] = {
        {"abc", "abd", 0, -1, -1}, {"abc", "ab", 0, -1, 1},   {"abc", "abc", 0, -1, 0},
        {"abc", "abcd", 0, -1, -1}, {"abc", "abd", 0, 2, 0},  {"abc", "bc", 1, -1, 0},
        {"abc", "", 0, -1, 1},     {"", "", 0, -1, 0},        {"", "a", 0, -1, -1},
        {"abc", "", -1, -1, 0},    {"abc", "a", -1, -1, -1},  {"abc", "abcd", 0, 3, 0},
        {"abc", "ABC", 0, -1, 1},  {"ab", "abc", 0, 2, 0},
    };
    for (const SCompareCase& c : cases) {
        String text(c.text);
        String utf16 = toWCharString(text);
        // wide points into the data of utf16, so utf16 has to live as long as the loop below uses
        // the pointer.
        auto* wide = static_cast<const char16_t*>(utf16->getData());
        for (const SReceiver& r : everyReceiver(c.receiver)) {
            SCOPED_TRACE(std::string(r.kind) + " '" + c.receiver + "' vs '" + c.text + "'");
            EXPECT_EQ(r.s->compare(c.text, c.from, c.count), c.expected);
            EXPECT_EQ(r.s->compare(wide, c.from, c.count), c.expected);
            EXPECT_EQ(r.s->compare(text.get(), c.from, c.count), c.expected);
            // The position form must agree with the index form, also for -1, where positionAt has
            // to give a place that compares as empty text.
            EXPECT_EQ(r.s->compare(c.text, r.s->positionAt(c.from), c.count), c.expected);
            EXPECT_EQ(r.s->equals(text.get(), c.from, c.count), c.expected == 0);
        }
    }
}

TEST(StringCompareTest, NoCaseFoldsToSimpleLowerCase) {
    CLocaleScope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    // The literal is split because 'C' is a hex digit and would otherwise be taken into the \x89
    // escape.
    String ecole = String::fromUTF8("\xC3\x89" "COLE");
    String lower = String::fromUTF8("\xC3\xA9" "cole");
    for (const SReceiver& r : everyReceiver("\xC3\x89" "COLE")) {
        SCOPED_TRACE(r.kind);
        EXPECT_EQ(r.s->compareNoCase(lower.get()), 0);
        EXPECT_TRUE(r.s->equalsNoCase(lower.get()));
        EXPECT_FALSE(r.s->equals(lower.get()));
        EXPECT_NE(r.s->compare(lower.get()), 0);
        EXPECT_EQ(r.s->compareNoCase("\xE9" "cole"), 0);  // Latin-1 argument
        EXPECT_EQ(r.s->compareNoCase(u"\u00E9COLE"), 0);
    }
    // No multi-character mappings: ß stays one character.
    String strasse = String::fromUTF8("Stra\xC3\x9F" "e");
    // Folding maps one character to one character, so the six characters of "Straße" cannot match
    // the seven of "STRASSE".
    EXPECT_NE(strasse->compareNoCase("STRASSE"), 0);
    EXPECT_FALSE(strasse->equalsNoCase("STRASSE"));
    EXPECT_TRUE(strasse->equalsNoCase(u"STRA\u00DFE"));
    // The folded values are ordered: 'a' sorts before 'B' ignoring case.
    EXPECT_EQ(String("a")->compare("B"), 1);
    // Unfolded, 'a' (0x61) is above 'B' (0x42); folded, 'B' becomes 'b' (0x62) and the order turns
    // round.
    EXPECT_EQ(String("a")->compareNoCase("B"), -1);
    // Beyond the case tables a code point only equals itself.
    const uint32_t high[] = {0x30000, 0};
    const uint32_t higher[] = {0x30001, 0};
    // 0x30000 lies past the case table limit 0x2FA1E, so folding has to leave it alone.
    String h = String::fromUTF32(high);
    EXPECT_EQ(h->compareNoCase(String::fromUTF32(high).get()), 0);
    EXPECT_EQ(h->compareNoCase(String::fromUTF32(higher).get()), -1);
}

TEST(StringCompareTest, Latin1BytesAreCodePoints) {
    String e = String::fromUTF8("\xC3\xA9");
    // Each byte of a char argument is one code point: the single byte E9 equals U+00E9, which the
    // receiver stores as two UTF-8 bytes.
    EXPECT_TRUE(e->equals("\xE9"));
    EXPECT_EQ(e->compare("\xE9"), 0);
    EXPECT_EQ(e->compare("\xEA"), -1);
    EXPECT_TRUE(String::fromUTF8("\xC2\x80\xC3\xBF")->equals("\x80\xFF"));
}

TEST(StringCompareTest, EqualsWithCounts) {
    String abc("abc");
    // Without a count both texts must end together; a count of 2 looks at the first two characters
    // only, so even "abx" is equal below.
    EXPECT_FALSE(abc->equals("ab", 0, -1));
    EXPECT_TRUE(abc->equals("ab", 0, 2));
    EXPECT_TRUE(abc->equals("abx", 0, 2));
    EXPECT_TRUE(abc->equals("abc"));
    EXPECT_FALSE(abc->equals("abcd"));
    EXPECT_FALSE(abc->equals(u"abcd"));
    EXPECT_TRUE(abc->equals("c", 2));
    // Starting at no position leaves nothing of the receiver, which equals "" but not "c".
    EXPECT_TRUE(abc->equals("", kNoStringPos, -1));
    EXPECT_FALSE(abc->equals("c", kNoStringPos, -1));
    // Both ending together before the count is equality.
    EXPECT_TRUE(abc->equals("abc", 0, 10));
    EXPECT_FALSE(abc->equals("abcd", 0, 10));
    // The position pairs character index 1 with byte offset 1, since 'x' takes one byte; the text
    // from there is "éy".
    EXPECT_TRUE(String::fromUTF8("x\xC3\xA9y")->equals(u"\u00E9y", SStringPos{1, 1}, -1));
    EXPECT_TRUE(abc->equalsNoCase(u"AB", 0, 2));
    EXPECT_TRUE(String(null)->equals(""));
}

TEST(StringCompareTest, StartsWithAndEndsWith) {
    for (const SReceiver& r : everyReceiver("abcdef")) {
        SCOPED_TRACE(r.kind);
        const IString* s = r.s.get();
        EXPECT_TRUE(s->startsWith("abc"));
        EXPECT_TRUE(s->startsWith(u"cd", 2));
        EXPECT_TRUE(s->startsWith(String("ef").get(), s->positionAt(4)));
        // Only "ef" is left at index 4, so a longer prefix fails instead of matching the part that
        // is there.
        EXPECT_FALSE(s->startsWith("efg", 4));
        EXPECT_FALSE(s->startsWith("ABC"));
        EXPECT_TRUE(s->startsWithNoCase("ABC"));
        EXPECT_TRUE(s->startsWithNoCase(u"Cd", 2));
        // An empty prefix matches at each index from -1, no position, up to 6, the length.
        for (int32_t i = -1; i <= 6; ++i) EXPECT_TRUE(s->startsWith("", i));
        EXPECT_TRUE(s->endsWith(""));
        EXPECT_TRUE(s->endsWith("def"));
        EXPECT_TRUE(s->endsWith(u"abcdef"));
        EXPECT_FALSE(s->endsWith("xabcdef"));
        EXPECT_FALSE(s->endsWith(String("DEF").get()));
        EXPECT_TRUE(s->endsWithNoCase(String("DEF").get()));
        EXPECT_FALSE(s->endsWith("de"));
    }
    String pair(u"a\U0001F600");
    EXPECT_TRUE(pair->endsWith(u"\U0001F600"));
    // The receiver stores the emoji as four UTF-8 bytes and the suffix as two UTF-16 units, so a
    // suffix match cannot rely on equal storage sizes.
    EXPECT_TRUE(String::fromUTF8("a\xF0\x9F\x98\x80")->endsWith(pair->substring(1, -1).get()));
    EXPECT_TRUE(String()->endsWith(""));
    EXPECT_FALSE(String()->endsWith("a"));
}

TEST(StringCompareTest, CollateFollowsTheLocale) {
    const char* pairs[][2] = {{"abc", "abd"}, {"b", "a"}, {"same", "same"}, {"a", "B"}, {"", "x"}};
    for (const char* locale : {"C", "C.UTF-8"}) {
        CLocaleScope scope(locale);
        ASSERT_TRUE(scope.ok());
        // wcscoll reads LC_COLLATE, so that category is set here directly and put back to "C" at
        // the end of each round.
        std::setlocale(LC_COLLATE, locale);
        for (auto& p : pairs) {
            SCOPED_TRACE(std::string(locale) + " " + p[0] + " vs " + p[1]);
            // Widening byte by byte is correct only because all the pairs are ASCII.
            std::wstring a(p[0], p[0] + std::strlen(p[0]));
            std::wstring b(p[1], p[1] + std::strlen(p[1]));
            // The expected order comes from the C library under the same locale, so no collation
            // order is written into the test.
            int expected = sign(std::wcscoll(a.c_str(), b.c_str()));
            String s = String::fromUTF8(p[0]);
            EXPECT_EQ(sign(s->collate(p[1])), expected);
            // The temporary from toU16String lives until the end of the full expression, so its
            // c_str() stays valid during the call.
            EXPECT_EQ(sign(s->collate(toU16String(String(p[1])).c_str())), expected);
            EXPECT_EQ(sign(s->collate(String(p[1]).get())), expected);
        }
        std::setlocale(LC_COLLATE, "C");
    }
    EXPECT_EQ(String("ABC")->collateNoCase("abc"), 0);
    EXPECT_EQ(String("ABC")->collateNoCase(u"abc"), 0);
    EXPECT_NE(String("ABC")->collate("abc"), 0);
    EXPECT_LT(String("a")->collate(u"\u00E9"), 0);
}

TEST(StringCompareTest, CompareToUsesCompare) {
    String abc("abc");
    String other = String::fromUTF8("abd");
    EXPECT_EQ(abc->compareTo(other.get()), abc->compare(other.get()));
    EXPECT_EQ(abc->compareTo(String(u"abc").get()), 0);
    P<CObject> object = makeObject<CObject>();
    // An object that is not a string gives 1, so it never counts as equal.
    EXPECT_EQ(abc->compareTo(object.get()), 1);
}
