// The string object and its concrete classes: storage, positions,
// characters, hash, conversion and slices.
#include <clocale>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/object/Error.h"
#include "base/string/CString.h"
#include "base/string/String.h"
#include "base/string/StringClasses.h"
#include "base/string/StringSlice.h"

using namespace peru;

namespace {

// The caller names T, and the handle returned is to CString whatever T is. The arguments are taken
// by value, so an array arrives as a bare pointer and its size is lost; calls with arrays must
// pass the byte or character count beside it.
template <class T, class... A>
P<CString> make(A... args) {
    return P<CString>::adopt(new T(args...));
}

}  // namespace

TEST(StringObjectTest, HashOfCodePoints) {
    // The literal value pins the hash formula itself. A changed formula that still agreed with
    // itself across encodings would pass the checks below but fail here. Empty and null strings
    // both hash to 0.
    EXPECT_EQ(String("abc")->hashCode(), 0x1B2F);
    EXPECT_EQ(String()->hashCode(), 0);
    EXPECT_EQ(String(null)->hashCode(), 0);
    // The same characters hash alike in every encoding.
    String text = String::fromUTF8("h\xC3\xA9llo \xF0\x9F\x98\x80");
    EXPECT_EQ(toWCharString(text)->hashCode(), text->hashCode());
    // The hash runs over code points, not stored bytes, so the same eight-entry list, ended by 0,
    // must match the UTF-8 and UTF-16 forms. Strings that compare equal across encodings can then
    // share a hash.
    const uint32_t cps[] = {'h', 0xE9, 'l', 'l', 'o', ' ', 0x1F600, 0};
    EXPECT_EQ(String::fromUTF32(cps)->hashCode(), text->hashCode());
    // Enough characters push the value past 31 bits, and the result must still not be negative.
    EXPECT_GE(String(u"a very long text that shifts the hash a lot")->hashCode(), 0);
}

TEST(StringObjectTest, PositionsInMixedWidthText) {
    String s = String::fromUTF8("\xC3\xA9" "A");
    EXPECT_EQ(s->getLength(), 2);
    // A position pairs a character index with a byte offset. The é fills bytes 0 and 1, so 'A' is
    // index 1 at byte 2, and the end is {2, 3}. The end is a valid position; index -1 is not and
    // gives kNoStringPos.
    EXPECT_EQ(s->positionAt(1), (SStringPos{1, 2}));
    EXPECT_EQ(s->positionAt(-1), kNoStringPos);
    EXPECT_EQ(s->positionAt(2), (SStringPos{2, 3}));
    SStringPos pos{0, 0};
    EXPECT_EQ(s->nextChar(pos), 0xE9u);
    EXPECT_EQ(pos, (SStringPos{1, 2}));
    EXPECT_EQ(s->nextChar(pos), 'A');
    EXPECT_EQ(pos, (SStringPos{2, 3}));
    // Stepping at either end answers 0 and leaves the position where it is, so a loop that stops
    // on 0 does not run out of the text. previousChar moves back first and returns the character
    // it has moved to, so from the end it gives 'A'.
    EXPECT_EQ(s->nextChar(pos), 0u);
    EXPECT_EQ(pos, (SStringPos{2, 3}));
    EXPECT_EQ(s->previousChar(pos), 'A');
    EXPECT_EQ(s->previousChar(pos), 0xE9u);
    EXPECT_EQ(pos, (SStringPos{0, 0}));
    EXPECT_EQ(s->previousChar(pos), 0u);
    EXPECT_EQ(pos, (SStringPos{0, 0}));

    String wide(u"x\U0001F600yz");
    // In UTF-16 the 'x' takes 2 bytes and the pair 4, so 'y' is index 2 at byte 2 + 4 = 6 and 'z'
    // is index 3 at byte 8. Moves count characters, so two steps on from {1, 2} cross 6 bytes.
    EXPECT_EQ(wide->positionAt(2), (SStringPos{2, 6}));
    EXPECT_EQ(wide->movePosition({1, 2}, 2), (SStringPos{3, 8}));
    EXPECT_EQ(wide->movePosition({3, 8}, -2), (SStringPos{1, 2}));
    EXPECT_EQ(wide->movePosition({3, 8}, 0), (SStringPos{3, 8}));
    // With no position given, a backward move starts from the end {4, 10}, so one step back lands
    // on 'z' at {3, 8}.
    EXPECT_EQ(wide->movePosition(kNoStringPos, -1), (SStringPos{3, 8}));
    EXPECT_EQ(wide->at(1), 0x1F600u);
    EXPECT_EQ(wide->at(SStringPos{2, 6}), 'y');
}

// Counts at the ends of the int32_t range land outside the string without
// overflowing on the way.
TEST(StringObjectTest, MovePositionFarOutsideTheString) {
    String wide(u"x\U0001F600yz");
    // Index 3 plus a count of 2147483646 would be 2147483649, past the int32_t range, and the
    // smallest int32_t has no positive counterpart to negate to. Both must still answer
    // kNoStringPos. The inner limits are exact: from index 1, +3 reaches the end {4, 10} and +5
    // does not; -1 reaches {0, 0} and -2 does not.
    struct SCase {
        SStringPos from;
        int32_t count;
        SStringPos want;
    } cases[] = {
        {{1, 2}, std::numeric_limits<int32_t>::max(), kNoStringPos},
        {{3, 8}, std::numeric_limits<int32_t>::max() - 1, kNoStringPos},
        {{1, 2}, std::numeric_limits<int32_t>::min(), kNoStringPos},
        {{1, 2}, 5, kNoStringPos},
        {{1, 2}, -2, kNoStringPos},
        {{1, 2}, 3, {4, 10}},
        {{1, 2}, -1, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(wide->movePosition(c.from, c.count), c.want);
    }
}

TEST(StringObjectTest, CharAtOutsideAnswersZero) {
    // U"abc" is an array of char32_t, a type distinct from uint32_t, so the cast is needed to
    // reach the UTF-32 overload of copyOf.
    String strings[] = {String("abc"), String(u"abc"), String::fromUTF8("abc"), String::fromCodePage("abc"),
                        String::copyOf(reinterpret_cast<const uint32_t*>(U"abc"))};
    for (const String& s : strings) {
        EXPECT_EQ(s->charAt(-1), 0u);
        EXPECT_EQ(s->charAt(3), 0u);
        EXPECT_EQ(s->charAt(100), 0u);
        // In the UTF-16 and UTF-32 strings byte 3 still lies inside the data, so the 0 has to
        // follow from index 3 being the length. The byte offset alone would not show that the
        // place is outside.
        EXPECT_EQ(s->charAt(SStringPos{3, 3}), 0u);
        EXPECT_EQ(s->charAt(kNoStringPos), 0u);
        EXPECT_EQ(s->charAt(2), 'c');
        EXPECT_EQ(s->charAt(s->positionAt(1)), 'b');
    }
    // A damaged place reads nothing outside the bytes.
    EXPECT_EQ(String("abc")->at(SStringPos{1, -5}), 'a');
    // The index 1 is in range in both cases, so here the byte offset decides. An offset before the
    // data is brought back to the start and yields 'a', while one past the end yields 0.
    EXPECT_EQ(String("abc")->at(SStringPos{1, 50}), 0u);
}

TEST(StringObjectTest, CodePageCannotMoveBackward) {
    String s = String::fromCodePage("ab");
    EXPECT_FALSE(s->canMoveBackward());
    SStringPos pos{2, 2};
    try {
        // A code page decodes forward only, as a byte before a position may be a whole character
        // or the tail of one. Callers must ask canMoveBackward first: from {2, 2} the step throws,
        // and only at the start does it return quietly with 0.
        s->previousChar(pos);
        FAIL() << "no error";
    } catch (const CMethodNotImplementedError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Method not implemented (): unspecified method.");
    }
    SStringPos start{0, 0};
    EXPECT_EQ(s->previousChar(start), 0u);  // at the start nothing is decoded
    EXPECT_TRUE(String("ab")->canMoveBackward());
}

TEST(StringObjectTest, StorageModes) {
    char text[] = {'a', 'b', 'c', 'd'};
    // Three of the four letters are taken. A copy gets a zero of its own after them, where the
    // source has 'd', so it is terminated and owned. The borrowed string below keeps the source
    // address and has 'd' as its next byte, so it can claim neither.
    P<CString> copied = newCString(text, 3, -1, false, getLatin1CharEncoding(), CString::Copy);
    EXPECT_TRUE(copied->isTerminated());
    EXPECT_TRUE(copied->ownsData());
    EXPECT_NE(copied->getData(), text);
    EXPECT_EQ(static_cast<const char*>(copied->getData())[3], 0);
    P<CString> borrowed = newCString(text, 3, -1, false, getLatin1CharEncoding(), CString::Borrow);
    EXPECT_FALSE(borrowed->isTerminated());
    EXPECT_FALSE(borrowed->ownsData());
    EXPECT_EQ(borrowed->getData(), text);
    EXPECT_EQ(borrowed->getLength(), 3);

    P<CString> shorthand = newCString("xyz", -1, CString::Borrow);
    EXPECT_TRUE(shorthand->isTerminated());
    EXPECT_EQ(shorthand->getByteSize(), 3);
    // With -1 the size is found by looking for the terminator, so the string is known to be
    // terminated. An explicit count of 2 ends before 'z', and the string reports that it has no
    // terminator.
    EXPECT_FALSE(newCString("xyz", 2, CString::Borrow)->isTerminated());

    // The string takes over this buffer and the test does not release it. Its five bytes are full,
    // so there is no terminator. The stray continuation byte 0x80 does not count as a character of
    // its own: 5 bytes give length 4.
    char* buffer = static_cast<char*>(allocateStringBuffer(5));
    std::memcpy(buffer, "a\x80" "bcd", 5);
    P<CString> adopted = make<CUTF8String>(buffer, 5, -1, CString::Adopt);
    EXPECT_EQ(adopted->getLength(), 4);
    EXPECT_FALSE(adopted->isTerminated());
    EXPECT_TRUE(adopted->ownsData());
    EXPECT_EQ(adopted->getData(), buffer);
}

TEST(StringObjectTest, ConcreteClasses) {
    P<CString> latin1 = make<CLatin1String>("abc", -1, CString::Copy);
    EXPECT_EQ(latin1->getByteSize(), 3);
    EXPECT_EQ(latin1->getLength(), 3);
    EXPECT_TRUE(latin1->isTerminated());
    EXPECT_TRUE(latin1->ownsData());
    EXPECT_TRUE(latin1->hasEncoding(kEncodingLatin1));

    const char16_t units[] = {u'a', u'b'};
    // The 4 is a size in bytes, not in units, and -1 leaves the characters to be counted. Two
    // plain units give 2, while the same 4 bytes holding a surrogate pair give 1.
    EXPECT_EQ(make<CWCharString>(units, 4, -1, CString::Copy)->getLength(), 2);
    const char16_t pair[] = {0xD83D, 0xDE00};
    P<CString> one = make<CWCharString>(pair, 4, -1, CString::Copy);
    EXPECT_EQ(one->getLength(), 1);
    EXPECT_TRUE(one->isTerminated());

    // Here the 2 counts characters, which makes 8 bytes. Values that are not valid code points are
    // stored as they are and each counts as one; they are dealt with only on conversion.
    const uint32_t two[] = {0xFFFFFFFF, 0xD800};
    P<CString> utf32 = make<CUTF32String>(two, 2, CString::Copy);
    EXPECT_EQ(utf32->getByteSize(), 8);
    EXPECT_EQ(utf32->getLength(), 2);

    // toString describes the object by its class and does not return the text. The text "x" is
    // reached through toStdString on the handle itself.
    EXPECT_EQ(toStdString(String(make<CUTF8String>("x", -1, -1, CString::Copy))->toString()),
              "peru::CUTF8String object");
}

TEST(StringObjectTest, NullStrings) {
    struct {
        IString* s;
        uint32_t encoding;
        int terminator;
    } cases[] = {
        {getNullString(), kEncodingUTF8, 1},       {getNullLatin1String(), kEncodingLatin1, 1},
        {getNullWCharString(), kEncodingUTF16, 2}, {getNullCPString(), kEncodingCodePage, 1},
        {getNullUTF32String(), kEncodingUTF32, 4},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(c.s->isNull());
        EXPECT_TRUE(c.s->isEmpty());
        EXPECT_EQ(c.s->getLength(), 0);
        EXPECT_TRUE(c.s->isTerminated());
        EXPECT_TRUE(c.s->hasEncoding(c.encoding));
        const unsigned char* data = static_cast<const unsigned char*>(c.s->getData());
        // Even a null string has readable data: a terminator as wide as one unit of its encoding,
        // from 1 byte for Latin-1 to 4 for UTF-32. Code can pass getData on as a C string without
        // testing for null first.
        for (int i = 0; i < c.terminator; ++i) EXPECT_EQ(data[i], 0);
    }
    EXPECT_FALSE(getEmptyString()->isNull());
    EXPECT_TRUE(getEmptyString()->isEmpty());
}

TEST(StringObjectTest, ConversionDropsWhatTheTargetCannotHold) {
    // 0x110000 is one above the largest code point and 0xDC00 is a lone surrogate. UTF-16 drops
    // both and keeps "AB". UTF-8 drops only the first, so 1 + 3 + 1 = 5 bytes hold 3 characters.
    const uint32_t cps[] = {0x41, 0x110000, 0xDC00, 0x42, 0};
    String utf32 = String::fromUTF32(cps);
    ASSERT_EQ(utf32->getLength(), 4);
    String utf16 = toWCharString(utf32);
    EXPECT_EQ(utf16->getLength(), 2);
    EXPECT_EQ(toU16String(utf16), u"AB");
    EXPECT_TRUE(utf16->isTerminated());
    String utf8 = toUTF8String(utf32);
    EXPECT_EQ(utf8->getLength(), 3);  // UTF-8 keeps the surrogate value
    EXPECT_EQ(utf8->getByteSize(), 5);
    P<CString> latin1 = newCString(String(u"a\u20ACb").get(), getLatin1CharEncoding());
    // Converting to Latin-1 writes '?' for a character it cannot hold, so the length stays 3. The
    // conversion of the same text to a code page in the "C" locale drops it and gives length 2.
    EXPECT_EQ(std::string(static_cast<const char*>(latin1->getData())), "a?b");
    EXPECT_EQ(latin1->getLength(), 3);
}

TEST(StringObjectTest, CompareTo) {
    P<CString> abc = make<CLatin1String>("abc", -1, CString::Borrow);
    String same = String::fromUTF8("abc");
    String longer(u"abcd");
    EXPECT_EQ(abc->compareTo(same.get()), 0);
    // Comparison goes by code point across encodings, and a string that is the beginning of
    // another sorts before it. So "abc" is less than "abcd", and 'a' (0x61) is less than é (0xE9)
    // although é is two bytes here.
    EXPECT_EQ(abc->compareTo(longer.get()), -1);
    EXPECT_EQ(longer->compareTo(abc.get()), 1);
    EXPECT_EQ(abc->compareTo(String("abd").get()), -1);
    EXPECT_EQ(abc->compareTo(String::fromUTF8("\xC3\xA9").get()), -1);
    P<CObject> other = makeObject<CObject>();
    // An object that is not a string sorts before any text used here: the answer is 1 and not an
    // error.
    EXPECT_EQ(abc->compareTo(other.get()), 1);
}

TEST(StringObjectTest, SlicesShareTheirSource) {
    String source = String::copyOf("abcdef");
    String cd = source.substring(2, 4);
    EXPECT_EQ(cd->getByteSize(), 2);
    EXPECT_EQ(cd->getLength(), 2);
    EXPECT_FALSE(cd->isTerminated());
    // The slice points into its source, two bytes in, and copies nothing. A slice is not
    // terminated, not even the one over the whole text below, so a caller that needs a C string
    // must go through toTerminated.
    EXPECT_EQ(cd->getData(), static_cast<const char*>(source->getData()) + 2);
    String terminated = cd.toTerminated();
    EXPECT_NE(terminated.get(), cd.get());
    EXPECT_TRUE(terminated->isTerminated());
    EXPECT_EQ(toStdString(terminated), "cd");

    String whole = source.substring(0, -1);
    EXPECT_FALSE(whole->isTerminated());
    EXPECT_EQ(whole->getLength(), 6);

    // A slice of a slice outlives the handles of its sources.
    String outer = String::copyOf("abcdef").substring(1, 5);
    String inner = outer.substring(1, 3);
    // Dropping the middle handle leaves only "inner" holding on. The slice must keep the storage
    // alive by itself: "bcde" was cut from "abcdef", and "cd" from that.
    outer = String();
    EXPECT_EQ(toStdString(inner), "cd");

    String utf8 = String::fromUTF8("x\xC3\xA9\xC3\xA9y").substring(1, 3);
    EXPECT_EQ(utf8->getLength(), 2);
    EXPECT_EQ(utf8->getByteSize(), 4);

    String ofNull = String(null).substring(0, -1);
    // Slicing a null string gives an empty string that is not null, so the null state is lost on
    // the way.
    EXPECT_FALSE(ofNull->isNull());
    EXPECT_EQ(ofNull->getLength(), 0);

    // Places out of order give an empty slice, never a window outside.
    String odd = source.substring(SStringPos{4, 4}, SStringPos{2, 2});
    EXPECT_EQ(odd->getLength(), 0);
    EXPECT_EQ(odd->getByteSize(), 0);
    EXPECT_EQ(source.substring(3, 100)->getLength(), 3);
}

TEST(StringObjectTest, DerivationTheHandleUses) {
    // The second argument counts characters to remove: 2 takes out "bc", 0 only inserts, and -1
    // removes all the rest. A count past the end is cut to what is there, and a position past the
    // end appends.
    EXPECT_EQ(toStdString(String("abcde")->replaceRange(1, 2, "XYZ")), "aXYZde");
    EXPECT_EQ(toStdString(String("abcde")->replaceRange(1, 0, "XYZ")), "aXYZbcde");
    EXPECT_EQ(toStdString(String("abcde")->replaceRange(1, -1, "XYZ")), "aXYZ");
    EXPECT_EQ(toStdString(String("abcde")->replaceRange(3, 50, "X")), "abcX");
    EXPECT_EQ(toStdString(String("abcde")->replaceRange(SStringPos{9, 9}, 1, "X")), "abcdeX");
    String abc("abc");
    String again = String(abc->concat(""));
    // Joining with an empty text still builds a new object. Replacing and changing case, further
    // down, differ: they hand back the same object when nothing changes.
    EXPECT_NE(again.get(), abc.get());
    EXPECT_EQ(toStdString(again), "abc");

    // Latin-1 and a code page widen to UTF-8 rather than write '?'.
    String latin1 = String("price ") + u"\u20AC";
    EXPECT_TRUE(latin1->hasEncoding(kEncodingUTF8));
    EXPECT_EQ(toStdString(latin1), "price \xE2\x82\xAC");
    // U+00A3 fits Latin-1, so the result keeps that encoding. Widening happens only when a
    // character of the added text has no place in the receiver's encoding, as U+20AC above.
    EXPECT_TRUE((String("price ") + u"\u00A3")->hasEncoding(kEncodingLatin1));
    std::string old = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
    // The joining must happen while the "C" locale is in force, since that is what makes U+20AC
    // impossible for the code page. The checks come after the locale is restored because the
    // result is UTF-8 and no longer depends on it.
    String cp = String::fromCodePage("price ") + u"\u20AC";
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_TRUE(cp->hasEncoding(kEncodingUTF8));
    EXPECT_EQ(toStdString(cp), "price \xE2\x82\xAC");

    EXPECT_EQ(toStdString(String("ababab").replace("ab", "x")), "xxx");
    // Matching runs from left to right without overlap: "aa" is taken at 0, and the single 'a'
    // that is left cannot match, so the result is "ba" and not "ab".
    EXPECT_EQ(toStdString(String("aaa").replace("aa", "b")), "ba");
    String none("abc");
    EXPECT_EQ(none.replace("x", "y").get(), none.get());
    EXPECT_EQ(none.replace("", "y").get(), none.get());
    EXPECT_EQ(toStdString(String(u"%NAME% is %NAME%").replace(String("%NAME%"), String::fromUTF8("J\xC3\xB6"))),
              "J\xC3\xB6 is J\xC3\xB6");
    EXPECT_EQ(toStdString(String("a.b.c")->replace(uint32_t('.'), uint32_t(0x2192))),
              "a\xE2\x86\x92" "b\xE2\x86\x92" "c");

    String upper("ABC");
    // Text that is already in the wanted case comes back as the same object. When a letter does
    // change, the encoding is kept if it can hold the result, as with the UTF-8 text below; U+00FF
    // becomes U+0178 and needs UTF-8.
    EXPECT_EQ(upper.toUpperCase().get(), upper.get());
    String mixed = String::fromUTF8("aBc\xC3\xA9");
    String up = mixed.toUpperCase();
    EXPECT_EQ(toStdString(up), "ABC\xC3\x89");
    EXPECT_TRUE(up->hasEncoding(kEncodingUTF8));
    // Latin-1 text whose upper case lies outside Latin-1 is not turned to '?'.
    String y = String::copyOf("\xFF");
    EXPECT_EQ(toStdString(y.toUpperCase()), "\xC5\xB8");
    EXPECT_EQ(toStdString(String(u"\U00010400").toLowerCase()), "\xF0\x90\x90\xA8");

    EXPECT_TRUE(String("abcdef").startsWith("cd", {2, 2}));
    EXPECT_FALSE(String("abcdef").startsWith("cdx", {2, 2}));
    EXPECT_TRUE(String::fromUTF8("\xC3\xA9t\xC3\xA9").startsWith("\xE9t"));
    // An empty prefix is accepted even where there is no position, while a prefix with text fails
    // there. The prefix may also be in another encoding than the receiver, as characters are
    // compared and not bytes.
    EXPECT_TRUE(String("abc")->startsWith("", kNoStringPos));
    EXPECT_FALSE(String("abc")->startsWith("c", kNoStringPos));
}
