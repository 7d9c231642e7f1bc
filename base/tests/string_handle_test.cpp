// The String handle: constructors, shared strings, operators and conversions.
#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "base/string/CString.h"
#include "base/string/String.h"

using namespace peru;

namespace {

// The count lives in CObject while the handle hands out an IString pointer, so the cast goes
// sideways from the interface to the object class. The handle comes in by const reference, so
// asking for the count does not add a holder of its own.
int32_t refCount(const String& s) { return dynamic_cast<CObject*>(s.get())->getRefCount(); }

}  // namespace

TEST(StringHandleTest, EmptyAndNull) {
    String empty;
    String none(null);
    EXPECT_EQ(empty->getLength(), 0);
    EXPECT_EQ(none->getLength(), 0);
    EXPECT_FALSE(empty->isNull());
    EXPECT_TRUE(none->isNull());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_TRUE(none->isEmpty());
    // These compare object addresses, not text. A default handle points at the one shared empty
    // string and a null handle at the shared null string, so both can be called through at once.
    // Length and isEmpty do not tell the two apart; only isNull does.
    EXPECT_EQ(empty.get(), getEmptyString());
    EXPECT_EQ(none.get(), getNullString());
    EXPECT_EQ(String(nullptr).get(), getNullString());
}

TEST(StringHandleTest, NullPointersGiveTheNullStringOfTheirKind) {
    // The static type of each null pointer picks the constructor, and with it the null string that
    // is expected. A plain char pointer gives the general null string, but the counted form and
    // copyOf give the Latin-1 one. A count such as 5 or 3 is ignored when the pointer is null.
    const char* noText = nullptr;
    const char16_t* noWide = nullptr;
    IString* noObject = nullptr;
    struct {
        String s;
        IString* want;
    } cases[] = {
        {String(noText), getNullString()},
        {String(noText, 5), getNullLatin1String()},
        {String::copyOf(noText), getNullLatin1String()},
        {String(noWide), getNullWCharString()},
        {String(noWide, 3), getNullWCharString()},
        {String::copyOf(noWide), getNullWCharString()},
        {String::fromUTF8(noText), getNullString()},
        {String::fromUTF32(nullptr), getNullUTF32String()},
        {String::copyOf(static_cast<const uint32_t*>(nullptr)), getNullUTF32String()},
        {String::fromCodePage(nullptr), getNullCPString()},
        {String(noObject), getNullString()},
        {String(P<IString>()), getNullString()},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.s.get(), c.want);
        EXPECT_TRUE(c.s->isNull());
        EXPECT_EQ(c.s->getLength(), 0);
    }
}

TEST(StringHandleTest, LiteralsAreBorrowedOtherTextIsCopied) {
    static const char literal[] = "static text";
    String borrowed("literal");
    String fromArray(literal);
    // Even a static const array is copied by the constructor, so the handle's bytes lie at another
    // address. String::literal, at the end of this test, is the form that keeps the caller's
    // address, so its argument must outlive the handle.
    EXPECT_NE(fromArray->getData(), literal);
    EXPECT_EQ(toStdString(fromArray), "static text");
    EXPECT_TRUE(borrowed->isTerminated());
    EXPECT_TRUE(borrowed->hasEncoding(kEncodingLatin1));
    String wide(u"wide");
    EXPECT_TRUE(wide->hasEncoding(kEncodingUTF16));
    EXPECT_EQ(wide->getLength(), 4);

    // Text in a buffer that goes away must not dangle.
    String fromBuffer, fromPointer, fromWideBuffer;
    {
        char buffer[16];
        std::strcpy(buffer, "temporary");
        // The three handles are declared outside the block and filled inside it, so they live
        // longer than the arrays and the std::string they were built from. The comparisons after
        // the block only hold if each handle has its own bytes.
        fromBuffer = String(buffer);
        std::string owner = "from std::string";
        fromPointer = String(owner.c_str());
        char16_t wideBuffer[8] = {u'w', u'i', u'd', u'e', 0};
        fromWideBuffer = String(wideBuffer);
        EXPECT_NE(fromBuffer->getData(), buffer);
        EXPECT_NE(fromPointer->getData(), owner.c_str());
        // Overwriting 15 of the 16 bytes wipes the nine letters and their terminator while the
        // handle still exists. A handle that had kept the buffer's address would no longer stand
        // for "temporary".
        std::memset(buffer, 'x', sizeof buffer - 1);
    }
    EXPECT_EQ(toStdString(fromBuffer), "temporary");
    EXPECT_EQ(toStdString(fromPointer), "from std::string");
    EXPECT_EQ(toStdString(fromWideBuffer), "wide");
    EXPECT_EQ(String::literal(literal)->getData(), literal);
}

TEST(StringHandleTest, CountedConstructors) {
    String zero("abc", 0);
    EXPECT_FALSE(zero->isNull());
    EXPECT_EQ(zero->getLength(), 0);
    // A count of zero builds a separate object that is empty but not null. Code must therefore
    // test isEmpty and not compare with getEmptyString() to find out whether there is text.
    EXPECT_NE(zero.get(), getEmptyString());
    // The first two units are a surrogate pair and make one character. Three units are 6 bytes but
    // only 2 characters, the pair and 'x'; 'y' lies past the count and is left out.
    const char16_t units[] = {0xD83D, 0xDE00, u'x', u'y'};
    String wide(units, 3);
    EXPECT_EQ(wide->getByteSize(), 6);
    EXPECT_EQ(wide->getLength(), 2);
    EXPECT_EQ(toStdString(String("abcdef", 3)), "abc");
    EXPECT_EQ(toStdString(String::fromUTF8("h\xC3\xA9llo")), "h\xC3\xA9llo");
    EXPECT_EQ(String::fromUTF8("h\xC3\xA9llo")->getLength(), 5);
    // The length comes from the std::string, so the zero byte in the middle is kept as a
    // character: 'a', zero and 'b' make 3. A scan for a terminator would have stopped at 1.
    EXPECT_EQ(String::fromUTF8(std::string("a\0b", 3))->getLength(), 3);

    // The buffer must come from allocateStringBuffer because the string takes it over, which the
    // equal address below shows; the test does not release it afterwards. No length is passed on,
    // so the zero in the third unit is what ends the text.
    char16_t* buffer = static_cast<char16_t*>(allocateStringBuffer(3 * sizeof(char16_t)));
    buffer[0] = u'o';
    buffer[1] = u'k';
    buffer[2] = 0;
    String adopted = String::fromWCharBuffer(buffer);
    EXPECT_EQ(adopted->getData(), buffer);
    EXPECT_EQ(toStdString(adopted), "ok");
}

TEST(StringHandleTest, CopyAndAssignment) {
    String a = String::copyOf("abc");
    // The count is taken as a starting value and compared relatively, so the test does not depend
    // on how many references a fresh string has. A copy adds one, and leaving the block gives it
    // back.
    int32_t before = refCount(a);
    {
        String b = a;
        EXPECT_EQ(refCount(a), before + 1);
    }
    EXPECT_EQ(refCount(a), before);
    String& self = a;
    // Assigning a handle to itself must leave the count alone. An assignment that let go of the
    // old object before holding the new one could free the very object it is about to keep, since
    // both are the same.
    a = self;
    EXPECT_EQ(refCount(a), before);
    EXPECT_EQ(toStdString(a), "abc");
    String c("x");
    c = a;
    EXPECT_EQ(c.get(), a.get());
}

TEST(StringHandleTest, Operators) {
    String abc("abc");
    EXPECT_EQ(toStdString(abc + String("def")), "abcdef");
    EXPECT_EQ(toStdString(abc + "def"), "abcdef");
    EXPECT_EQ(toStdString(abc + u"\u00E9"), "abc\xC3\xA9");
    EXPECT_EQ(toStdString("x" + abc), "xabc");
    // The expected literal is split because a hex escape takes every hex digit that follows:
    // written in one piece, "abc" would be read as part of the \xA9 escape.
    EXPECT_EQ(toStdString(u"\u00E9" + abc), "\xC3\xA9" "abc");
    String plusEmpty = abc + String();
    EXPECT_EQ(toStdString(plusEmpty), "abc");
    String grow("a");
    grow += "b";
    grow += u"c";
    grow += String::fromUTF8("\xC3\xA9");
    EXPECT_EQ(toStdString(grow), "abc\xC3\xA9");
    // The appended pieces come as Latin-1, UTF-16 and UTF-8, and the length counts characters over
    // the joined text: a, b, c and é make 4, although é alone takes two bytes in UTF-8.
    EXPECT_EQ(grow->getLength(), 4);
    // The end index is exclusive and -1 stands for the end of the string, so (2, -1) on "abcdef"
    // gives "cdef". The next case computes the end itself: 6 - 2 = 4 gives "abcd".
    EXPECT_EQ(toStdString(String("abcdef").substring(2, -1)), "cdef");
    String s("abcdef");
    EXPECT_EQ(toStdString(s.substring(0, s->getLength() - 2)), "abcd");
    EXPECT_EQ(toStdString(s.replace("cd", "-")), "ab-ef");
    EXPECT_EQ(toStdString(s.replace(u"ef", u"\u00E9")), "abcd\xC3\xA9");
    // The second argument is a number of characters to remove, not an end index. From position 1 a
    // count of 2 takes out "bc", and the new text may be longer or shorter than that: "aXYdef" or
    // "azdef".
    EXPECT_EQ(toStdString(s.replaceRange(s->positionAt(1), 2, String("XY"))), "aXYdef");
    EXPECT_EQ(toStdString(s.replaceRange({1, 1}, 2, u"z")), "azdef");
    EXPECT_EQ(toStdString(String("MiXeD").toLowerCase()), "mixed");
    EXPECT_EQ(s.charAt({1, 1}), 'b');
    EXPECT_EQ(s.charAt({6, 6}), 0u);
    EXPECT_TRUE(s.startsWith("ab"));
    EXPECT_TRUE(s.startsWith("ef", {4, 4}));
}

TEST(StringHandleTest, ConversionsKeepTheObjectWhenNothingChanges) {
    String wide(u"wide");
    EXPECT_EQ(toWCharString(wide).get(), wide.get());
    // The slice "bc" is followed by 'd' in its source and has no terminator, so the UTF-16
    // conversion has to build a new object even though the encoding is already right. Reading the
    // slice's own data as a C string would run on into "def".
    String slice = String(u"abcdef").substring(1, 3);
    String terminated = toWCharString(slice);
    EXPECT_NE(terminated.get(), slice.get());
    EXPECT_TRUE(terminated->isTerminated());
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(terminated->getData())), u"bc");
    // A null handle stays null through a conversion and becomes the shared null string of the
    // target kind. For UTF-8 that is the general null string.
    EXPECT_EQ(toWCharString(String(null)).get(), getNullWCharString());
    EXPECT_EQ(toCPString(String(null)).get(), getNullCPString());
    EXPECT_EQ(toUTF8String(String(null)).get(), getNullString());
    EXPECT_EQ(toWCharString(String::fromUTF8("\xC3\xA9"))->getByteSize(), 2);

    String utf8 = String::fromUTF8("caf\xC3\xA9");
    EXPECT_EQ(toUTF8String(utf8).get(), utf8.get());
    // The encoding already fits here too, but the byte after "caf" belongs to é. The conversion
    // must therefore copy and terminate before the data can be read as a C string.
    String utf8Slice = utf8.substring(0, 3);
    EXPECT_EQ(std::string(static_cast<const char*>(toUTF8String(utf8Slice)->getData())), "caf");
    String fromLatin1 = toUTF8String(String::copyOf("caf\xE9"));
    EXPECT_EQ(std::string(static_cast<const char*>(fromLatin1->getData())), "caf\xC3\xA9");

    // The name is copied into a std::string at once, because a later setlocale call may overwrite
    // the text its result points to. It is needed to put the locale back.
    std::string old = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    String cp = toCPString(utf8);
    EXPECT_TRUE(cp->hasEncoding(kEncodingCodePage));
    EXPECT_EQ(std::string(static_cast<const char*>(cp->getData())), "caf\xC3\xA9");
    EXPECT_EQ(toCPString(cp).get(), cp.get());
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C"));
    // The code page follows LC_CTYPE at the time of the conversion. In the "C" locale U+20AC has
    // no form and is dropped without a substitute, leaving "ab" with length 2. The locale is
    // restored before the checks, since they only read the finished bytes.
    String ascii = toCPString(String(u"a\u20ACb"));
    std::setlocale(LC_CTYPE, old.c_str());
    EXPECT_EQ(std::string(static_cast<const char*>(ascii->getData())), "ab");
    EXPECT_EQ(ascii->getLength(), 2);
}

TEST(StringHandleTest, StdStringConversions) {
    EXPECT_EQ(toStdString(String::copyOf("\xE9t\xE9")), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(toStdString(String(u"\U0001F600")), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toStdString(String(null)), "");
    EXPECT_EQ(toU16String(String::fromUTF8("\xF0\x9F\x98\x80")), u"\U0001F600");
}

namespace {
// Const array members have the same kind of type as a string literal, so they reach the same
// constructors, yet their storage ends with the record. That is why the type alone cannot justify
// keeping the address.
struct SNamedRecord {
    const char name[16];
    const char16_t wideName[8];
};
}  // namespace

// A const array is not necessarily static nor terminated: its text is copied,
// never read past the array.
TEST(StringHandleTest, ConstArraysAreCopiedWithinTheirBounds) {
    auto* record = new SNamedRecord{"hello", u"wide"};
    String name(record->name);
    String wideName(record->wideName);
    delete record;
    // No zero ends this array, so its bound of 4 is the only limit and all four letters are taken.
    // In the array "early" the zero at index 2 comes first, so the text is "ab" and the 'c' behind
    // it is ignored.
    const char tag[4] = {'R', 'I', 'F', 'F'};
    const char16_t wideTag[3] = {u'a', u'b', u'c'};
    const char early[8] = {'a', 'b', 0, 'c', 0, 0, 0, 0};
    struct SCase {
        const char* what;
        String s;
        std::string want;
    } cases[] = {
        {"member of a freed object", name, "hello"},
        {"UTF-16 member of a freed object", wideName, "wide"},
        {"unterminated array", String(tag), "RIFF"},
        {"unterminated UTF-16 array", String(wideTag), "abc"},
        {"terminator inside the array", String(early), "ab"},
        {"literal", String("lit"), "lit"},
        {"empty literal", String(""), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toStdString(c.s), c.want);
        // The wanted size is in bytes and getLength is in characters. The two can be compared only
        // because every wanted text here is ASCII; a row with é would need its own length.
        EXPECT_EQ(c.s->getLength(), static_cast<int32_t>(c.want.size()));
        EXPECT_TRUE(c.s->isTerminated());
        EXPECT_FALSE(c.s->isNull());
    }
}

TEST(StringHandleTest, SharedEmptyStringIsTerminated) {
    String empty;
    EXPECT_TRUE(empty->isTerminated());
    EXPECT_EQ(empty->getLength(), 0);
    // Already terminated UTF-8: the conversion hands back the same object.
    EXPECT_EQ(toUTF8String(empty).get(), empty.get());
}

// Code points UTF-8 cannot carry come out as U+FFFD, so the text stays valid.
TEST(StringHandleTest, StdStringIsAlwaysValidUTF8) {
    // The pair combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, a proper character that takes
    // four UTF-8 bytes. A lone 0xDC00, or the bytes ED A0 80 that decode to 0xD800, has no partner
    // and comes out as EF BF BD.
    const char16_t pair[] = {0xD83D, 0xDE00, 0};
    const uint32_t surrogateUTF32[] = {'a', 0xDC00, 0};
    struct SCase {
        const char* what;
        String s;
        std::string want;
    } cases[] = {
        {"surrogate read from UTF-8", String::fromUTF8("a\xED\xA0\x80" "b"), "a\xEF\xBF\xBD" "b"},
        {"surrogate in UTF-32", String::fromUTF32(surrogateUTF32), "a\xEF\xBF\xBD"},
        {"surrogate pair", String(pair), "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(toStdString(c.s), c.want);
    }
}
