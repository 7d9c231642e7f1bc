// Splitting strings into tokens and counting occurrences.
#include <gtest/gtest.h>

#include <functional>

#include "StringOpsTestHelpers.h"

using namespace peru;
using namespace peru::test;

namespace {

// Every token until null, and the position after each.
std::vector<std::string> split(const std::function<P<IString>(SStringPos&)>& step) {
    std::vector<std::string> out;
    SStringPos pos{0, 0};
    for (int guard = 0; guard < 100; ++guard) {
        P<IString> token = step(pos);
        if (!token) {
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
            if (sep->getLength() == 1) {
                uint32_t cp = sep->charAt(0);
                EXPECT_EQ(split([&](SStringPos& p) { return s->nextToken(p, cp); }), c.tokens);
            }
        }
    }
    EXPECT_EQ(split([](SStringPos& p) { return String("aXbxc")->nextTokenNoCase(p, uint32_t('x')); }),
              (Tokens{"a", "b", "c"}));
    EXPECT_EQ(split([](SStringPos& p) { return String("aXbxc")->nextToken(p, uint32_t('x')); }),
              (Tokens{"aXb", "c"}));
}

TEST(StringTokensTest, PositionsAndNull) {
    String s("a,b,,c");
    SStringPos pos{0, 0};
    EXPECT_EQ(text(s->nextToken(pos, ",")), "a");
    EXPECT_EQ(pos, (SStringPos{2, 2}));
    EXPECT_EQ(text(s->nextToken(pos, ",")), "b");
    EXPECT_EQ(text(s->nextToken(pos, ",")), "");
    EXPECT_EQ(pos, (SStringPos{5, 5}));
    EXPECT_EQ(text(s->nextToken(pos, ",")), "c");
    EXPECT_EQ(pos, kNoStringPos);
    EXPECT_FALSE(s->nextToken(pos, ","));
    EXPECT_FALSE(s->nextToken(pos, uint32_t(',')));
    // Tokens are slices of the receiver.
    SStringPos start{2, 2};
    P<IString> b = s->nextToken(start, ",");
    EXPECT_FALSE(b->isTerminated());
    EXPECT_EQ(b->getData(), static_cast<const char*>(s->getData()) + 2);
}

TEST(StringTokensTest, AnySeparatorReportsTheMember) {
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
    SStringPos p{0, 0};
    EXPECT_EQ(text(words->nextTokenAny(p, narrow, &which)), "one");
    EXPECT_EQ(which, 0);
    EXPECT_EQ(text(words->nextTokenAny(p, utf16, &which)), "two");
    EXPECT_EQ(which, 1);
    EXPECT_EQ(text(words->nextTokenAny(p, full, &which)), "three");
    EXPECT_EQ(which, -1);
    TCharSet<char> letters("T");
    EXPECT_EQ(split([&](SStringPos& q) { return words->nextTokenAnyNoCase(q, letters, nullptr); }),
              (Tokens{"one ", "wo,", "hree"}));
}

TEST(StringTokensTest, CountsDoNotOverlap) {
    for (const SReceiver& r : everyReceiver("aaaa")) {
        SCOPED_TRACE(r.kind);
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
    EXPECT_EQ(String("banana")->countOfAny(an), 5);
    TCharSet<char16_t> upper(u"AN");
    EXPECT_EQ(String("banana")->countOfAnyNoCase(upper), 5);
    EXPECT_EQ(String("banana")->countOfAny(upper), 0);
    const uint32_t cps[] = {'b', 0};
    TCharSet<uint32_t> b(cps);
    EXPECT_EQ(String("banana")->countOfAny(b), 1);

    const char* members[] = {"ana", "b", ""};
    CLatin1TextList list(members);
    EXPECT_EQ(String("bananana")->countOfAny(list), 3);  // b, ana, ana
    EXPECT_EQ(String("BANANA")->countOfAnyNoCase(list), 2);
    const char* emptyOnly[] = {""};
    CLatin1TextList none(emptyOnly);
    EXPECT_EQ(String("abc")->countOfAny(none), 0);
    EXPECT_EQ(String()->countOf(""), 0);
}
