// The five character encodings on valid, invalid and truncated input.
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/object/Error.h"
#include "base/string/ICharEncoding.h"
#include "base/string/UTF8.h"

using namespace peru;

namespace {

// Calls the encodings through ICharEncoding on literal buffers and compares the returned offsets,
// sizes and code points. Offsets and sizes count bytes, also for UTF-16 and UTF-32, whose units
// are two and four bytes wide. Forward decoding and encoding return the offset just past the
// character, backward decoding returns the offset where it starts. A failed decode gives -1, while
// an encode that writes nothing gives back the offset it was passed. The code page encoding
// follows the process locale, so its conversions are checked while a CLocale holds a known one.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

// The interface returns int, so the cast keeps EXPECT_EQ from comparing signed with unsigned
// values.
int size(const std::string& s) { return static_cast<int>(s.size()); }

// Switches LC_CTYPE for one test and restores it.
class CLocale {
public:
    // A null name only queries the locale. The answer is copied into a string because a later
    // setlocale may overwrite the buffer it points to.
    explicit CLocale(const char* name) : m_old(std::setlocale(LC_CTYPE, nullptr)) {
        m_ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    // Runs also when a failed ASSERT returns early, so the next test starts with the locale this
    // one found.
    ~CLocale() { std::setlocale(LC_CTYPE, m_old.c_str()); }
    // False when the C library does not know the locale name; setlocale then leaves the old locale
    // in force.
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok;
};

}  // namespace

TEST(EncodingTest, IdsNamesAndSizes) {
    // The rows stand in the same order as the spelled array below, which is matched to them by
    // index.
    struct {
        ICharEncoding* encoding;
        uint32_t id;
        const char* name;
        bool backward;
    } cases[] = {
        {getLatin1CharEncoding(), 0x3154414C, "Latin-1", true},
        {getUTF16CharEncoding(), 0x36314655, "UTF-16", true},
        {getUTF32CharEncoding(), 0x32334655, "UTF-32", true},
        {getCPCharEncoding(), 0x47504443, "CodePage", false},
        {getUTF8CharEncoding(), 0x38465455, "UTF-8", true},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.encoding->getId(), c.id) << c.name;
        EXPECT_STREQ(c.encoding->getName(), c.name);
        EXPECT_EQ(c.encoding->canDecodeBackward(), c.backward) << c.name;
    }
    // The ids spell their names in memory.
    const char* spelled[] = {"LAT1", "UF16", "UF32", "CDPG", "UTF8"};
    // The comparison is of raw bytes, so it holds on a little-endian machine: 0x3154414C lies in
    // memory as 4C 41 54 31, which reads "LAT1".
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::memcmp(&cases[i].id, spelled[i], 4), 0) << spelled[i];
    // Two calls give the same pointer, so encodings can be compared by address.
    EXPECT_EQ(getUTF8CharEncoding(), getUTF8CharEncoding());
}

// The code points sit on both sides of each change in length, and 0x110000 is the first one past
// the Unicode range, with size 0.
TEST(EncodingTest, UTF8EncodedSizes) {
    struct {
        uint32_t cp;
        int size;
    } cases[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}, {0x110000, 0}};
    ICharEncoding* utf8 = getUTF8CharEncoding();
    for (auto& c : cases) {
        unsigned char buffer[8] = {};
        EXPECT_EQ(utf8->getEncodedSize(c.cp), c.size) << std::hex << c.cp;
        // Writing at offset 2 shows that the result is an end offset and not a length: 0x800 gives
        // 2 + 3 = 5, and 0x110000 leaves the offset at 2.
        EXPECT_EQ(utf8->encode(c.cp, buffer, 8, 2), 2 + c.size) << std::hex << c.cp;
        EXPECT_EQ(utf8Encode(c.cp, buffer, 8, 0), c.size);
        // A code point of size 0 has left no bytes to decode back.
        if (c.size) {
            uint32_t back = 0;
            EXPECT_EQ(utf8->decodeStrict(&back, buffer, c.size, 0), c.size);
            EXPECT_EQ(back, c.cp);
        }
        // Too little room: nothing written.
        unsigned char small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
        // The room is one byte short of the need: 0x800 takes 3 bytes and is offered 2. The offset
        // 0 comes back and the fill byte stays.
        EXPECT_EQ(utf8->encode(c.cp, small, c.size ? c.size - 1 : 0, 0), 0);
        EXPECT_EQ(small[0], 0xAA);
    }
}

TEST(EncodingTest, UTF8StrictDecoding) {
    // The refused rows cover overlong forms, such as C0 80 for zero, a value past the range (F4 90
    // 80 80 would be 0x110000), cut sequences, a lone trailing byte and a five-byte lead. ED A0 80
    // is accepted as 0xD800: this decoder lets surrogates through, which the code page encoding
    // does not.
    struct {
        std::string in;
        int result;
        // Compared only when the result is positive; the refused rows hold a filler 0.
        uint32_t cp;
    } cases[] = {
        {bytes({0xE0, 0xA0, 0x80}), 3, 0x800},
        {bytes({0xF0, 0x90, 0x80, 0x80}), 4, 0x10000},
        {bytes({0xC3, 0xA9}), 2, 0xE9},
        {bytes({0xED, 0xA0, 0x80}), 3, 0xD800},
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4, 0x10FFFF},
        {bytes({0xC0, 0x80}), -1, 0},
        {bytes({0xC1, 0xBF}), -1, 0},
        {bytes({0xE0, 0x80, 0x80}), -1, 0},
        {bytes({0xF0, 0x80, 0x80, 0x80}), -1, 0},
        {bytes({0xF4, 0x90, 0x80, 0x80}), -1, 0},
        {bytes({0xE2, 0x82}), -1, 0},
        {bytes({0x80}), -1, 0},
        {bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), -1, 0},
        {bytes({0xC3, 0x41}), -1, 0},
    };
    ICharEncoding* utf8 = getUTF8CharEncoding();
    for (auto& c : cases) {
        uint32_t cp = 0;
        EXPECT_EQ(utf8->decodeStrict(&cp, c.in.data(), size(c.in), 0), c.result) << testing::PrintToString(c.in);
        // The free function must agree with the interface method on good and bad input alike.
        EXPECT_EQ(utf8Decode(&cp, c.in.data(), size(c.in), 0), c.result);
        if (c.result > 0) {
            EXPECT_EQ(cp, c.cp);
            // Decoding began at offset 0, so the end offset is also the size of the character.
            EXPECT_EQ(utf8->getCharSize(c.in.data(), size(c.in), 0), c.result);
        }
    }
    // The length is judged from the lead byte alone. A trailing byte such as 0x80 and a lead past
    // the four-byte forms such as 0xF8 both give -1.
    EXPECT_EQ(utf8SequenceLength(0x41), 1);
    EXPECT_EQ(utf8SequenceLength(0x80), -1);
    EXPECT_EQ(utf8SequenceLength(0xC3), 2);
    EXPECT_EQ(utf8SequenceLength(0xE2), 3);
    EXPECT_EQ(utf8SequenceLength(0xF0), 4);
    EXPECT_EQ(utf8SequenceLength(0xF8), -1);
}

TEST(EncodingTest, UTF8SkipsInvalidBytes) {
    ICharEncoding* utf8 = getUTF8CharEncoding();
    std::string text = bytes({'a', 0x80, 'b'});
    EXPECT_EQ(utf8->countChars(text.data(), 3, 0), 2);
    uint32_t cp = 0;
    // Lenient decoding steps over the stray 0x80 at offset 1, reads 'b' at 2 and returns 3.
    EXPECT_EQ(utf8->decode(&cp, text.data(), 3, 1), 3);
    EXPECT_EQ(cp, 'b');
    EXPECT_EQ(utf8->findCharStart(text.data(), 3, 1), 2);
    // Unlike decode, getCharSize does not skip ahead: offset 1 holds no character, so there is no
    // size.
    EXPECT_EQ(utf8->getCharSize(text.data(), 3, 1), -1);
    // Index 2 is one past the two characters and maps to the end of the data; index 3 is out of
    // range.
    EXPECT_EQ(utf8->getCharOffset(text.data(), 3, 2), 3);
    EXPECT_EQ(utf8->getCharOffset(text.data(), 3, 3), -1);
    // A sequence cut short at the end of the data counts nothing.
    std::string cut = bytes({0xE2, 0x82});
    EXPECT_EQ(utf8->countChars(cut.data(), 2, 0), 0);
    EXPECT_EQ(utf8->decode(&cp, cut.data(), 2, 0), -1);
    // Backward: the stray trailing byte is passed over.
    std::string mixed = bytes({'x', 0xC3, 0xA9, 0x80});
    EXPECT_EQ(utf8->decodePrevious(&cp, mixed.data(), 4, 4), 1);
    EXPECT_EQ(cp, 0xE9u);
    // The strict form wants a character that ends exactly at the given offset. At 4 the byte
    // before is the stray 0x80, at 3 it is the last byte of C3 A9.
    EXPECT_EQ(utf8->decodePreviousStrict(&cp, mixed.data(), 4, 4), -1);
    EXPECT_EQ(utf8->decodePreviousStrict(&cp, mixed.data(), 4, 3), 1);
    EXPECT_EQ(utf8->findPreviousCharStart(mixed.data(), 4, 1), 0);
    EXPECT_EQ(utf8->findPreviousCharStart(mixed.data(), 4, 0), -1);
    // Places outside the data are refused, never read.
    EXPECT_EQ(utf8->decode(&cp, mixed.data(), 4, -3), 1);
    // A strict decode refuses a negative offset, where the lenient one above starts at the first
    // byte. An offset equal to the size has nothing left to read.
    EXPECT_EQ(utf8->decodeStrict(&cp, mixed.data(), 4, -1), -1);
    EXPECT_EQ(utf8->decodeStrict(&cp, mixed.data(), 4, 4), -1);
}

TEST(EncodingTest, UTF16Surrogates) {
    ICharEncoding* utf16 = getUTF16CharEncoding();
    const char16_t loneLow[] = {0xDC00, u'A'};
    // The lone low surrogate is skipped, and only 'A' counts among the four bytes.
    EXPECT_EQ(utf16->countChars(loneLow, 4, 0), 1);
    const char16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(utf16->countChars(pair, 4, 0), 1);
    uint32_t cp = 0;
    EXPECT_EQ(utf16->decodeStrict(&cp, pair, 4, 0), 4);
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, from the low ten bits of each half.
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(utf16->decodePreviousStrict(&cp, pair, 4, 4), 0);
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(utf16->decodeStrict(&cp, pair, 2, 0), -1);  // pair cut by size
    const char16_t loneHigh[] = {u'x', 0xD800, u'y'};
    EXPECT_EQ(utf16->countChars(loneHigh, 6, 0), 2);
    // Going back from byte 4, the lone high surrogate at 2 is passed over and 'x' at 0 is found.
    // The strict call on the next lines stops at the surrogate instead.
    EXPECT_EQ(utf16->decodePrevious(&cp, loneHigh, 6, 4), 0);
    EXPECT_EQ(cp, u'x');
    EXPECT_EQ(utf16->decodePreviousStrict(&cp, loneHigh, 6, 4), -1);
    // A surrogate is half of a pair and not a character of its own, so it has no encoded size and
    // encode refuses it too.
    EXPECT_EQ(utf16->getEncodedSize(0xDC00), 0);
    EXPECT_EQ(utf16->getEncodedSize(0x110000), 0);
    EXPECT_EQ(utf16->getEncodedSize(0x10000), 4);
    EXPECT_EQ(utf16->getEncodedSize(0xFFFF), 2);
    char16_t out[2] = {};
    EXPECT_EQ(utf16->encode(0x1F600, out, 4, 0), 4);
    EXPECT_EQ(out[0], 0xD83D);
    EXPECT_EQ(out[1], 0xDE00);
    EXPECT_EQ(utf16->encode(0x1F600, out, 3, 0), 0);
    EXPECT_EQ(utf16->encode(0xD800, out, 4, 0), 0);
    // Two bytes each for 'a' and 'b' and four for the pair make 8; the terminator is not counted.
    EXPECT_EQ(utf16->getTerminatedSize(u"ab\U0001F600"), 8);
}

TEST(EncodingTest, Latin1AndUTF32) {
    ICharEncoding* latin1 = getLatin1CharEncoding();
    unsigned char out[2] = {};
    // Latin-1 writes '?' for what it cannot hold instead of failing, which is why the size of
    // U+20AC below is 1 and not 0.
    EXPECT_EQ(latin1->encode(0x20AC, out, 2, 0), 1);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(latin1->encode(0xE9, out, 2, 1), 2);
    EXPECT_EQ(out[1], 0xE9);
    // The buffer is already full, so the offset comes back unmoved.
    EXPECT_EQ(latin1->encode('a', out, 2, 2), 2);
    EXPECT_EQ(latin1->getEncodedSize(0x20AC), 1);
    EXPECT_EQ(latin1->getCharOffset("abc", 3, 3), 3);
    EXPECT_EQ(latin1->getCharOffset("abc", 3, 4), -1);
    uint32_t cp = 0;
    EXPECT_EQ(latin1->decodePrevious(&cp, "abc", 3, 3), 2);
    EXPECT_EQ(cp, 'c');
    EXPECT_EQ(latin1->decodePrevious(&cp, "abc", 3, 0), -1);

    ICharEncoding* utf32 = getUTF32CharEncoding();
    // The middle unit lies past the Unicode range. UTF-32 passes it through unchecked, even in the
    // strict decode.
    const uint32_t text[] = {0x41, 0x110000, 0x42};
    EXPECT_EQ(utf32->getCharOffset(text, 12, 3), 12);
    EXPECT_EQ(utf32->getCharOffset(text, 12, 4), -1);
    EXPECT_EQ(utf32->countChars(text, 12, 4), 2);
    EXPECT_EQ(utf32->decodeStrict(&cp, text, 12, 4), 8);
    EXPECT_EQ(cp, 0x110000u);
    // A size of 11 cuts the last unit, which would need bytes 8 to 11.
    EXPECT_EQ(utf32->decodeStrict(&cp, text, 11, 8), -1);
    // Fewer than four bytes lie before offset 3, so no whole unit ends there.
    EXPECT_EQ(utf32->findPreviousCharStart(text, 12, 3), -1);
    EXPECT_EQ(utf32->findPreviousCharStart(text, 12, 4), 0);
    EXPECT_EQ(utf32->getEncodedSize(0xFFFFFFFF), 4);
}

TEST(EncodingTest, DecodeRunDeliversBlocksWithOffsets) {
    // 20 characters of mixed width: 'a' then U+00E9, alternating.
    std::string text;
    std::vector<int> starts;
    for (int i = 0; i < 20; ++i) {
        starts.push_back(size(text));
        // Each pair of characters takes 3 bytes, so the text is 30 bytes long and character 16
        // starts at byte 24.
        text += (i % 2) ? "\xC3\xA9" : "a";
    }
    ICharEncoding* utf8 = getUTF8CharEncoding();
    uint32_t cps[16];
    int positions[17];
    int count = 0;
    int next = utf8->decodeRun(cps, 16, &count, text.data(), size(text), 0, positions);
    ASSERT_EQ(count, 16);
    // The returned offset is where the next run begins; feeding it back walks the text without
    // gaps or repeats.
    EXPECT_EQ(next, starts[16]);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(positions[i], starts[i]);
        EXPECT_EQ(cps[i], (i % 2) ? 0xE9u : 'a');
    }
    next = utf8->decodeRun(cps, 16, &count, text.data(), size(text), next, positions);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(next, size(text));
    EXPECT_EQ(positions[0], starts[16]);
    // A run started at the end delivers nothing, which is the sign for a loop to stop.
    next = utf8->decodeRun(cps, 16, &count, text.data(), size(text), next, positions);
    EXPECT_EQ(count, 0);
    // Backward from the end: the last characters first.
    int start = utf8->decodeRunBackward(cps, 16, &count, text.data(), size(text), size(text), positions);
    EXPECT_EQ(count, 16);
    // Sixteen of twenty characters counted from the end reach back to character 4, at byte 6. The
    // blocks are in reverse order, so slot 0 holds character 19.
    EXPECT_EQ(start, starts[4]);
    EXPECT_EQ(positions[0], starts[19]);
    EXPECT_EQ(cps[0], 0xE9u);
    // With no room for output the offset is returned as it came, even though byte 5 lies inside a
    // character, and the positions may be null.
    EXPECT_EQ(utf8->decodeRun(cps, 0, &count, text.data(), size(text), 5, nullptr), 5);
    EXPECT_EQ(count, 0);
}

TEST(EncodingTest, CodePageFollowsTheLocale) {
    ICharEncoding* cp = getCPCharEncoding();
    EXPECT_FALSE(cp->canDecodeBackward());
    uint32_t c = 0;
    // A plain EXPECT_THROW could not check the text of the error, so it is caught by hand.
    try {
        cp->decodePrevious(&c, "ab", 2, 2);
        FAIL() << "no error";
    } catch (const CMethodNotImplementedError& e) {
        EXPECT_EQ(toStdString(e.getText()), "Method not implemented (): unspecified method.");
    }
    EXPECT_THROW(cp->findPreviousCharStart("ab", 2, 2), CMethodNotImplementedError);
    EXPECT_THROW(cp->decodePreviousStrict(&c, "ab", 2, 2), CMethodNotImplementedError);
    int count = 0;
    EXPECT_THROW(cp->decodeRunBackward(&c, 1, &count, "ab", 2, 2, nullptr), CMethodNotImplementedError);
    {
        CLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.ok());
        // MB_CUR_MAX depends on the current locale and must be read while the switch is in force.
        EXPECT_EQ(cp->getMaxCharSize(), static_cast<int>(MB_CUR_MAX));
        // The literal is split because "\xACb" would be read as one longer hexadecimal escape.
        std::string text = "a\xE2\x82\xAC" "b";
        EXPECT_EQ(cp->countChars(text.data(), size(text), 0), 3);
        EXPECT_EQ(cp->decodeStrict(&c, text.data(), size(text), 1), 4);
        EXPECT_EQ(c, 0x20ACu);
        EXPECT_EQ(cp->getEncodedSize(0x20AC), 3);
        EXPECT_EQ(cp->getEncodedSize(0x1F600), 4);
        EXPECT_EQ(cp->getEncodedSize(0x110000), 0);
        EXPECT_EQ(cp->decodeStrict(&c, text.data(), 2, 1), -1);  // incomplete
        unsigned char out[8];
        // Three bytes from offset 5 fill the buffer of 8 exactly; one offset later they no longer
        // fit.
        EXPECT_EQ(cp->encode(0x20AC, out, 8, 5), 8);
        EXPECT_EQ(cp->encode(0x20AC, out, 8, 6), 6);  // does not fit
        EXPECT_EQ(cp->encode(0xD800, out, 8, 6), 6);  // measured first: cannot be written
        EXPECT_EQ(cp->encode(0xD800, out, 8, 0), 0);
        // The length is given because the string would otherwise end at the leading NUL.
        std::string nul("\0x", 2);
        // A NUL is a character of one byte: it moves the offset to 1 and does not end the text.
        EXPECT_EQ(cp->decodeStrict(&c, nul.data(), 2, 0), 1);
        EXPECT_EQ(c, 0u);
    }
    {
        CLocale ascii("C");
        ASSERT_TRUE(ascii.ok());
        // The same object now answers differently, so it keeps no sizes from the earlier locale.
        EXPECT_EQ(cp->getEncodedSize(0x20AC), 0);
        unsigned char out[2] = {0xAA, 0xAA};
        // Less than MB_CUR_MAX left and the character cannot be written.
        EXPECT_EQ(cp->encode(0x20AC, out, 2, 1), 1);
        EXPECT_EQ(out[1], 0xAA);
        EXPECT_EQ(cp->encode('z', out, 2, 1), 2);
        EXPECT_EQ(out[1], 'z');
    }
}

// What the C library decodes but cannot encode is no character of the code
// page: both directions agree.
TEST(EncodingTest, CodePageRefusesWhatIsNoCodePoint) {
    CLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    ICharEncoding* cp = getCPCharEncoding();
    struct {
        const char* name;
        std::string bytes;
    } invalid[] = {
        {"U+151551", "\xF5\x91\x95\x91"},
        {"U+7FFFFFFF", "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {"U+D800", "\xED\xA0\x80"},
        {"U+DFFF", "\xED\xBF\xBF"},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.name);
        uint32_t code = 0;
        EXPECT_EQ(cp->decodeStrict(&code, c.bytes.data(), size(c.bytes), 0), -1);
        EXPECT_EQ(cp->getCharSize(c.bytes.data(), size(c.bytes), 0), -1);
        EXPECT_EQ(cp->countChars(c.bytes.data(), size(c.bytes), 0), 0);
        // Valid neighbours show that skipping the bad bytes loses neither the 'g' before nor the
        // 'h' after them.
        std::string framed = "g" + c.bytes + "h";
        EXPECT_EQ(cp->countChars(framed.data(), size(framed), 0), 2);
    }
    // The encoding side refuses the same kinds of values, and 0x110000 adds the first one past the
    // range.
    for (uint32_t code : {0xD800u, 0xDFFFu, 0x110000u, 0x151551u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(code);
        unsigned char out[8] = {};
        EXPECT_EQ(cp->getEncodedSize(code), 0);
        EXPECT_EQ(cp->encode(code, out, 8, 0), 0);
    }
    uint32_t code = 0;
    // The highest code point is still accepted, so the limit lies exactly between 0x10FFFF and
    // 0x110000.
    const std::string top = "\xF4\x8F\xBF\xBF";
    EXPECT_EQ(cp->decodeStrict(&code, top.data(), size(top), 0), 4);
    EXPECT_EQ(code, 0x10FFFFu);
}
