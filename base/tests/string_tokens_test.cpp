// Splitting strings into tokens and counting occurrences.
#include <gtest/gtest.h>

#include <functional>

#include "StringOpsTestHelpers.h"
#include "base/string/CharEncodings.h"

using namespace peru;
using namespace peru::test;

namespace {

// Every token until null, and the position after each.
std::vector<std::string> split(const std::function<P<IString>(SStringPos&)>& step) {
    std::vector<std::string> out;
    SStringPos pos{0, 0};
    // The limit turns a step function that does not come to an end into a test failure instead of
    // a hang. No expected list here comes near 100 tokens.
    for (int guard = 0; guard < 100; ++guard) {
        P<IString> token = step(pos);
        if (!token) {
            // A null token and kNoStringPos belong together: the position is the only state the
            // loop keeps, so it must say by itself that nothing is left.
            EXPECT_EQ(pos, kNoStringPos);
            return out;
        }
        out.push_back(text(token));
    }
    ADD_FAILURE() << "the token loop does not end";
    return out;
}

using Tokens = std::vector<std::string>;

}  // namespace

TEST(StringTokensTest, SplitAtEverySeparatorKind) {
    // Each separator found adds one token, so empty tokens at the start, in the middle and at the
    // end are kept: "a,b,,c" gives four and "a," gives two. A string without a separator, even an
    // empty one, gives one token and not none.
    struct {
        const char* receiver;
        const char* separator;
        Tokens tokens;
    } cases[] = {
        {"a,b,,c", ",", {"a", "b", "", "c"}},
        {"a,", ",", {"a", ""}},
        {",a", ",", {"", "a"}},
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {"a::b::c", "::", {"a", "b", "c"}},
        {"abc", "", {"abc"}},  // an empty separator ends the loop
        {"", "", {""}},
    };
    for (auto& c : cases) {
        String sep(c.separator);
        std::u16string wide = toU16String(sep);
        for (const SReceiver& r : everyReceiver(c.receiver)) {
            SCOPED_TRACE(std::string(r.kind) + " '" + c.receiver + "' at '" + c.separator + "'");
            const IString* s = r.s.get();
            EXPECT_EQ(split([&](SStringPos& p) { return s->nextToken(p, c.separator); }), c.tokens);
            EXPECT_EQ(split([&](SStringPos& p) { return s->nextToken(p, wide.c_str()); }), c.tokens);
            EXPECT_EQ(split([&](SStringPos& p) { return s->nextTokenNoCase(p, sep.get()); }), c.tokens);
            // The code point overloads take one character, so only the rows with a separator of
            // length 1 can use them; "::" and the empty separator are left to the text forms.
            if (sep->getLength() == 1) {
                uint32_t cp = sep->charAt(0);
                EXPECT_EQ(split([&](SStringPos& p) { return s->nextToken(p, cp); }), c.tokens);
            }
        }
    }
    // The receiver is a temporary that is built anew at each step. The token therefore has to stay
    // usable after its source handle is gone, and the position alone must carry the loop from one
    // call to the next.
    EXPECT_EQ(split([](SStringPos& p) { return String("aXbxc")->nextTokenNoCase(p, uint32_t('x')); }),
              (Tokens{"a", "b", "c"}));
    EXPECT_EQ(split([](SStringPos& p) { return String("aXbxc")->nextToken(p, uint32_t('x')); }),
              (Tokens{"aXb", "c"}));
}

TEST(StringTokensTest, PositionsAndNull) {
    String s("a,b,,c");
    SStringPos pos{0, 0};
    EXPECT_EQ(text(s->nextToken(pos, ",")), "a");
    // The position is left behind the separator, ready for the next call: the comma is at 1, so
    // the next token starts at 2. After the empty token between the commas at 3 and 4 it stands at
    // 5.
    EXPECT_EQ(pos, (SStringPos{2, 2}));
    EXPECT_EQ(text(s->nextToken(pos, ",")), "b");
    EXPECT_EQ(text(s->nextToken(pos, ",")), "");
    EXPECT_EQ(pos, (SStringPos{5, 5}));
    EXPECT_EQ(text(s->nextToken(pos, ",")), "c");
    // The last token has no separator after it, so the position becomes kNoStringPos together with
    // a token that is still valid. Only the call after that returns null, so a loop must test the
    // token and not the position.
    EXPECT_EQ(pos, kNoStringPos);
    EXPECT_FALSE(s->nextToken(pos, ","));
    EXPECT_FALSE(s->nextToken(pos, uint32_t(',')));
    // Tokens are slices of the receiver.
    SStringPos start{2, 2};
    P<IString> b = s->nextToken(start, ",");
    // The token points into the receiver's bytes, and the next byte is a comma, so it has no
    // terminator. It must not be read as a C string through getData.
    EXPECT_FALSE(b->isTerminated());
    EXPECT_EQ(b->getData(), static_cast<const char*>(s->getData()) + 2);
}

TEST(StringTokensTest, AnySeparatorReportsTheMember) {
    // The order matters: at index 1 both members match, and "::" wins because it comes first. With
    // ":" first the same text would give an extra empty token between 'a' and 'b'.
    const char* seps[] = {"::", ":"};
    CLatin1TextList list(seps);
    String s("a::b:c");
    SStringPos pos{0, 0};
    int32_t which = 99;
    EXPECT_EQ(text(s->nextTokenAny(pos, list, &which)), "a");
    EXPECT_EQ(which, 0);
    EXPECT_EQ(text(s->nextTokenAny(pos, list, &which)), "b");
    EXPECT_EQ(which, 1);
    EXPECT_EQ(text(s->nextTokenAny(pos, list, &which)), "c");
    // The member number tells which separator ended the token. The last token was ended by the end
    // of the text, so it reports -1, and so does the call that returns null.
    EXPECT_EQ(which, -1);
    which = 99;
    EXPECT_FALSE(s->nextTokenAny(pos, list, &which));
    EXPECT_EQ(which, -1);

    const char16_t* upper[] = {u"X", u"YY", nullptr};
    CUTF16TextList wide(upper, -1);
    EXPECT_EQ(split([&](SStringPos& p) { return String("1x2yy3")->nextTokenAnyNoCase(p, wide, nullptr); }),
              (Tokens{"1", "2", "3"}));
    String comma(","), empty("");
    const IString* strings[] = {empty.get(), comma.get()};
    // Empty members are passed over when splitting, as a separator without length would not move
    // the position on. With the comma beside it the text still splits; with nothing but an empty
    // member the whole text is one token.
    CStringList withEmpty(strings);
    EXPECT_EQ(split([&](SStringPos& p) { return String("a,b")->nextTokenAny(p, withEmpty, nullptr); }),
              (Tokens{"a", "b"}));
    const IString* onlyEmpty[] = {empty.get()};
    CStringList emptyList(onlyEmpty);
    EXPECT_EQ(split([&](SStringPos& p) { return String("a,b")->nextTokenAny(p, emptyList, nullptr); }),
              (Tokens{"a,b"}));

    TCharSet<char> narrow(" ,");
    TCharSet<char16_t> utf16(u" ,");
    const uint32_t cps[] = {' ', ',', 0};
    TCharSet<uint32_t> full(cps);
    String words("one two,three");
    // One position is carried through sets of three different unit widths, which works because it
    // describes the text and not the separators. The space ends "one" as member 0, the comma ends
    // "two" as member 1.
    SStringPos p{0, 0};
    EXPECT_EQ(text(words->nextTokenAny(p, narrow, &which)), "one");
    EXPECT_EQ(which, 0);
    EXPECT_EQ(text(words->nextTokenAny(p, utf16, &which)), "two");
    EXPECT_EQ(which, 1);
    EXPECT_EQ(text(words->nextTokenAny(p, full, &which)), "three");
    EXPECT_EQ(which, -1);
    TCharSet<char> letters("T");
    // The letter that matched is removed like any separator, and the space and comma stay in the
    // tokens because they are not in this set.
    EXPECT_EQ(split([&](SStringPos& q) { return words->nextTokenAnyNoCase(q, letters, nullptr); }),
              (Tokens{"one ", "wo,", "hree"}));
}

TEST(StringTokensTest, CountsDoNotOverlap) {
    for (const SReceiver& r : everyReceiver("aaaa")) {
        SCOPED_TRACE(r.kind);
        // After a match the count goes on behind it: "aa" is found at 0 and 2, and "aaa" only at
        // 0, as one letter is left. An empty text counts 0, although a search for it does find a
        // place.
        EXPECT_EQ(r.s->countOf("aa"), 2);
        EXPECT_EQ(r.s->countOf(u"aaa"), 1);
        EXPECT_EQ(r.s->countOf(String("a").get()), 4);
        EXPECT_EQ(r.s->countOf(uint32_t('a')), 4);
        EXPECT_EQ(r.s->countOfNoCase("AA"), 2);
        EXPECT_EQ(r.s->countOf(""), 0);
        EXPECT_EQ(r.s->countOf(u""), 0);
        EXPECT_EQ(r.s->countOf("b"), 0);
    }
    EXPECT_EQ(String("Banana")->countOfNoCase(uint32_t('A')), 3);
    EXPECT_EQ(String("Banana")->countOf(uint32_t('A')), 0);
    EXPECT_EQ(String("Banana")->countOfNoCase(u"AN"), 2);
    TCharSet<char> an("an");
    // A set matches single characters, so each 'a' and 'n' of "banana" counts: 3 + 2 = 5. The
    // upper-case set gives the same 5 only when case is ignored, and 0 otherwise.
    EXPECT_EQ(String("banana")->countOfAny(an), 5);
    TCharSet<char16_t> upper(u"AN");
    EXPECT_EQ(String("banana")->countOfAnyNoCase(upper), 5);
    EXPECT_EQ(String("banana")->countOfAny(upper), 0);
    const uint32_t cps[] = {'b', 0};
    TCharSet<uint32_t> b(cps);
    EXPECT_EQ(String("banana")->countOfAny(b), 1);

    const char* members[] = {"ana", "b", ""};
    CLatin1TextList list(members);
    // In "bananana" the 'b' is taken at 0, "ana" at 1 and, after skipping the 'n' at 4, "ana"
    // again at 5. The overlapping "ana" at 3 is not counted, and the empty member adds nothing.
    EXPECT_EQ(String("bananana")->countOfAny(list), 3);  // b, ana, ana
    EXPECT_EQ(String("BANANA")->countOfAnyNoCase(list), 2);
    const char* emptyOnly[] = {""};
    CLatin1TextList none(emptyOnly);
    EXPECT_EQ(String("abc")->countOfAny(none), 0);
    EXPECT_EQ(String()->countOf(""), 0);
}

namespace {

// Latin-1 that counts the characters it decodes: the work a search does.
class CCountingLatin1 : public CObject, public virtual ICharEncoding {
public:
    // The identity and the measuring calls pass straight through, so whatever asks this encoding
    // for its id sees Latin-1. Only the calls that turn bytes into characters touch the counter.
    uint32_t getId() const override { return m_base->getId(); }
    const char* getName() const override { return m_base->getName(); }
    int getMaxCharSize() const override { return m_base->getMaxCharSize(); }
    int encode(uint32_t c, void* b, int n, int pos) const override { return m_base->encode(c, b, n, pos); }
    int getEncodedSize(uint32_t c) const override { return m_base->getEncodedSize(c); }
    int getCharSize(const void* d, int n, int pos) const override { return m_base->getCharSize(d, n, pos); }
    int countChars(const void* d, int n, int pos) const override { return m_base->countChars(d, n, pos); }
    int getTerminatedSize(const void* t) const override { return m_base->getTerminatedSize(t); }
    int getCharOffset(const void* d, int n, int i) const override { return m_base->getCharOffset(d, n, i); }
    int findCharStart(const void* d, int n, int pos) const override { return m_base->findCharStart(d, n, pos); }
    int decodeStrict(uint32_t* c, const void* d, int n, int pos) const override {
        // Each call counts once, even when nothing could be decoded, because the test measures
        // attempts to read and not characters gained.
        ++m_nDecoded;
        return m_base->decodeStrict(c, d, n, pos);
    }
    int decode(uint32_t* c, const void* d, int n, int pos) const override {
        ++m_nDecoded;
        return m_base->decode(c, d, n, pos);
    }
    bool canDecodeBackward() const override { return m_base->canDecodeBackward(); }
    int findPreviousCharStart(const void* d, int n, int pos) const override {
        return m_base->findPreviousCharStart(d, n, pos);
    }
    int decodePreviousStrict(uint32_t* c, const void* d, int n, int pos) const override {
        ++m_nDecoded;
        return m_base->decodePreviousStrict(c, d, n, pos);
    }
    int decodePrevious(uint32_t* c, const void* d, int n, int pos) const override {
        ++m_nDecoded;
        return m_base->decodePrevious(c, d, n, pos);
    }
    int decodeRun(uint32_t* c, int max, int* count, const void* d, int n, int pos, int* at) const override {
        int end = m_base->decodeRun(c, max, count, d, n, pos, at);
        // The counter can be raised only after the base call, which fills in how many characters
        // the run held. A run is charged by its characters, so reading in blocks is not cheaper in
        // the count than reading one by one.
        m_nDecoded += *count;
        return end;
    }
    int decodeRunBackward(uint32_t* c, int max, int* count, const void* d, int n, int pos,
                          int* at) const override {
        int end = m_base->decodeRunBackward(c, max, count, d, n, pos, at);
        m_nDecoded += *count;
        return end;
    }

    // The decoding methods are const, so the counter must be mutable to change inside them. It is
    // public because the test sets it back to 0 before each measured loop.
    mutable int64_t m_nDecoded = 0;

private:
    const ICharEncoding* m_base = getLatin1CharEncoding();
};

}  // namespace

// Members that never occur must not make a count, token or replace loop read
// the rest of the string again at every step.
TEST(StringTokensTest, AnyListLoopsReadTheStringAFewTimesAtMost) {
    const int32_t n = 4000;
    const std::string as(n, 'a');
    P<CCountingLatin1> encoding = makeObject<CCountingLatin1>();
    // The string borrows the bytes of "as" and reads through "encoding"; both are declared before
    // it and so are destroyed after it. Size and length are both given as n.
    P<CString> s = newCString(as.data(), n, n, false, encoding.get(), CString::Borrow);
    // Two members do not occur at all and stand around one that matches everywhere. Looking for an
    // absent member again from each place would read about 4000 * 4000 / 2, or 8 million
    // characters, far above the bound of 160000.
    const char* members[] = {"zzz", "a", "qq"};
    CLatin1TextList list(members);
    // A constant per character: one read by the loop, a block by each member test.
    const int64_t bound = int64_t{n} * 40;

    encoding->m_nDecoded = 0;
    EXPECT_EQ(s->countOfAny(list), n);
    EXPECT_LT(encoding->m_nDecoded, bound);

    encoding->m_nDecoded = 0;
    // Each 'a' is replaced by one letter, so the length stays n and shows that all places were
    // replaced. The counter was reset just before, so the bound applies to this loop alone.
    EXPECT_EQ(s->replaceAny(list, "b")->getLength(), n);
    EXPECT_LT(encoding->m_nDecoded, bound);

    encoding->m_nDecoded = 0;
    SStringPos pos{0, 0};
    int32_t tokens = 0;
    while (s->nextTokenAny(pos, list, nullptr)) ++tokens;
    // The text consists of nothing but separators: n of them enclose n + 1 empty tokens, counting
    // those before the first and after the last.
    EXPECT_EQ(tokens, n + 1);
    EXPECT_LT(encoding->m_nDecoded, bound);
}

// The earliest place wins; at one place the earlier member; empty members
// match at the start for a search, never for tokens and counts.
TEST(StringTokensTest, AnyListMatchesTheEarliestPlaceThenTheEarlierMember) {
    // Search and count can differ in one row. For "hello" with "l" and an empty member, the search
    // stops at 0 on the empty one, yet the count is 2 and the replacement "he__o". For "xbca",
    // "bc" at 1 beats "a" at 3 although it is listed later, and both are replaced in turn.
    struct SCase {
        const char* what;
        const char* text;
        std::vector<const char*> members;
        int32_t index;   // indexOfAny from 0
        int32_t which;
        int32_t count;   // countOfAny
        const char* replaced;  // replaceAny with "_"
    } cases[] = {
        {"absent member first", "xxaxxa", {"zzz", "a"}, 2, 1, 2, "xx_xx_"},
        {"same place, earlier member", "abcabc", {"ab", "abc"}, 0, 0, 2, "_c_c"},
        {"same place, longer first", "abcab", {"abc", "ab"}, 0, 0, 2, "__"},
        {"later place loses", "xbca", {"a", "bc"}, 1, 1, 2, "x__"},
        {"member runs past the end", "aab", {"abc", "b"}, 2, 1, 1, "aa_"},
        {"no member occurs", "hello", {"x", "yz"}, -1, -1, 0, "hello"},
        {"empty member", "hello", {"l", ""}, 0, 1, 2, "he__o"},
        {"earlier member at the start beats empty", "hello", {"he", ""}, 0, 0, 1, "_llo"},
        {"overlapping occurrences", "aaaa", {"aa"}, 0, 0, 2, "__"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> members = c.members;
        // The vector has no null entry at its end, so the number of members is passed explicitly.
        CLatin1TextList list(members.data(), static_cast<int32_t>(members.size()));
        String s(c.text);
        int32_t which = 99;
        // Only the index is compared, so the row where no member occurs expects -1, the index that
        // kNoStringPos carries.
        EXPECT_EQ(s->indexOfAny(list, 0, &which).nIndex, c.index);
        EXPECT_EQ(which, c.which);
        EXPECT_EQ(s->countOfAny(list), c.count);
        EXPECT_EQ(text(s->replaceAny(list, "_")), c.replaced);
        // The case-folding forms agree on upper-case text.
        String upper = s.toUpperCase();
        // The members stay in lower case while the text is turned to upper case, so the count can
        // only agree if the comparison ignores case.
        EXPECT_EQ(upper->countOfAnyNoCase(list), c.count);
    }
}
