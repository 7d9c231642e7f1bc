// The character cursor: blocks, positions, both directions and seeking.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/string/CharCursor.h"
#include "base/string/String.h"

using namespace peru;

namespace {

// Runs the cursor over Latin-1, UTF-8, UTF-16 and character-set text and checks each code point
// with its position, a pair of character index and byte offset. A successful next() has to come
// before get() and getPosition(), and drain repeats that until the text ends. Since drain starts
// wherever the cursor stands and uses up the rest, reading again needs rewind or seek. Block sizes
// are observed through the cursor's own counters.
struct SDelivered {
    uint32_t cp;
    SStringPos pos;
    bool operator==(const SDelivered&) const = default;
};

std::vector<SDelivered> drain(CCharCursor& cursor) {
    std::vector<SDelivered> out;
    while (cursor.next()) out.push_back({cursor.get(), cursor.getPosition()});
    return out;
}

}  // namespace

TEST(CharCursorTest, EmptyTextEndsAtOnce) {
    CCharCursor cursor(u"");
    EXPECT_FALSE(cursor.next());
    // The end index is 0 and there is no position, because no character was ever delivered.
    EXPECT_EQ(cursor.m_nEndIndex, 0);
    EXPECT_EQ(cursor.getPosition(), kNoStringPos);
}

TEST(CharCursorTest, Latin1TextWithPositions) {
    CCharCursor cursor("abc");
    std::vector<SDelivered> want = {{'a', {0, 0}}, {'b', {1, 1}}, {'c', {2, 2}}};
    EXPECT_EQ(drain(cursor), want);
    EXPECT_EQ(cursor.getCount(), 3);
}

TEST(CharCursorTest, SurrogatePairAdvancesFourBytes) {
    CCharCursor cursor(u"a\U0001F600b");
    // Offsets count bytes in UTF-16 too: 'a' takes two and the surrogate pair four, so 'b' is at
    // index 2, offset 6.
    std::vector<SDelivered> want = {{'a', {0, 0}}, {0x1F600, {1, 2}}, {'b', {2, 6}}};
    EXPECT_EQ(drain(cursor), want);
    // The end index counts code points, three here, and not the four UTF-16 units.
    EXPECT_EQ(cursor.getEndIndex(), 3);
}

TEST(CharCursorTest, FortyCodePointsInBlocksOfSixteen) {
    // Mixed widths so that offsets and indexes differ.
    std::string utf8;
    std::vector<int> offsets;
    for (int i = 0; i < 40; ++i) {
        // The size before appending is the offset where the next character begins; with widths 3,
        // 1 and 2 the offsets run 0, 3, 4, 6 and so on.
        offsets.push_back(static_cast<int>(utf8.size()));
        utf8 += (i % 3 == 0) ? "\xE2\x82\xAC" : (i % 3 == 1 ? "x" : "\xC3\xA9");
    }
    String s = String::fromUTF8(utf8);
    CCharCursor cursor(s.get());
    std::vector<int> blocks;
    int index = 0;
    while (cursor.next()) {
        // m_nCurrent is 0 at the first character of a block, so each block is recorded once: 40
        // characters give 16, 16 and 8.
        if (cursor.m_nCurrent == 0) blocks.push_back(cursor.m_nBuffered);
        EXPECT_EQ(cursor.getPosition(), (SStringPos{index, offsets[static_cast<size_t>(index)]})) << index;
        EXPECT_EQ(cursor.get(), index % 3 == 0 ? 0x20ACu : (index % 3 == 1 ? 'x' : 0xE9u));
        ++index;
    }
    EXPECT_EQ(index, 40);
    EXPECT_EQ(blocks, (std::vector<int>{16, 16, 8}));

    // Backward over the same text.
    CCharCursor back(s.get(), -1, kNoStringPos, false);
    // A backward cursor without a start position begins at the end of the text, so the first index
    // is 39; -1 after the loop shows that index 0 was reached.
    index = 39;
    blocks.clear();
    while (back.next()) {
        if (back.m_nCurrent == 0) blocks.push_back(back.m_nBuffered);
        EXPECT_EQ(back.getPosition(), (SStringPos{index, offsets[static_cast<size_t>(index)]})) << index;
        --index;
    }
    EXPECT_EQ(index, -1);
    EXPECT_EQ(blocks, (std::vector<int>{16, 16, 8}));
    EXPECT_EQ(back.getCount(), 40);
}

TEST(CharCursorTest, BackwardFromAPosition) {
    String s = String::fromUTF8("a\xC3\xA9" "bcd");
    SStringPos start = s->positionAt(3);
    // 'a' takes one byte, é two and 'b' one, so index 3 is at offset 4.
    ASSERT_EQ(start, (SStringPos{3, 4}));
    CCharCursor cursor(s.get(), -1, start, false);
    // Going backward, the start position itself is not delivered: 'c' at index 3 is left out and
    // 'b' comes first.
    std::vector<SDelivered> want = {{'b', {2, 3}}, {0xE9, {1, 1}}, {'a', {0, 0}}};
    EXPECT_EQ(drain(cursor), want);
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(cursor.getCount(), 3);
    // rewind returns to the given start position, not to the end of the text, so 'b' comes first
    // again.
    cursor.rewind();
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.get(), 'b');
}

TEST(CharCursorTest, SeekAndRewind) {
    CCharCursor cursor(u"hello");
    // Seeking to no position leaves nothing to read, but a later seek to a real place makes the
    // cursor usable again.
    cursor.seek(kNoStringPos);
    EXPECT_FALSE(cursor.next());
    cursor.seek({2, 4});
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.get(), 'l');
    EXPECT_EQ(cursor.getPosition(), (SStringPos{2, 4}));
    // Within the decoded block and back again.
    cursor.seek({1, 2});
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.get(), 'e');
    cursor.rewind();
    EXPECT_EQ(drain(cursor).size(), 5u);
    // A copy continues independently.
    cursor.rewind();
    cursor.next();
    // The copy is taken while the cursor is on 'h'; moving the copy to 'e' must leave the original
    // where it was.
    CCharCursor copy = cursor;
    copy.next();
    EXPECT_EQ(copy.get(), 'e');
    EXPECT_EQ(cursor.get(), 'h');
}

TEST(CharCursorTest, StartPositionAndEndIndex) {
    CCharCursor cursor("abcdef", -1, {2, 2});
    // The count covers only what lies from the start position on, 6 - 2 = 4, while the end index
    // is measured from the beginning of the text, as the UTF-16 case below shows.
    EXPECT_EQ(cursor.getCount(), 4);
    EXPECT_EQ(drain(cursor).front(), (SDelivered{'c', {2, 2}}));
    CCharCursor utf16(u"abcdef", -1, {4, 8});
    EXPECT_EQ(utf16.getEndIndex(), 6);
    EXPECT_EQ(utf16.getCount(), 2);
}

TEST(CharCursorTest, CharacterSetsAreCountedOnFirstUse) {
    TCharSet<char> latin1("xyz");
    // nCount is -1 until a cursor is built on the set; that construction counts the members and
    // stores the number in the set.
    EXPECT_EQ(latin1.nCount, -1);
    CCharCursor a(latin1);
    EXPECT_EQ(latin1.nCount, 3);
    EXPECT_EQ(drain(a).size(), 3u);

    TCharSet<char16_t> utf16(u"a\U0001F600");
    CCharCursor b(utf16);
    // The stored count is in UTF-16 units, so one letter and a pair make 3 although only two code
    // points are delivered.
    EXPECT_EQ(utf16.nCount, 3);  // units
    std::vector<SDelivered> got = drain(b);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].cp, 0x1F600u);

    const uint32_t cps[] = {0x41, 0x110000, 0};
    TCharSet<uint32_t> utf32(cps);
    CCharCursor c(utf32);
    // 0x110000 is beyond Unicode, yet in a UTF-32 set it is counted and delivered like other
    // members; only the 0 ends the set.
    EXPECT_EQ(utf32.nCount, 2);
    EXPECT_EQ(drain(c).size(), 2u);
}

TEST(CharCursorTest, InvalidBytesAreNotDelivered) {
    // The literal is split because 'b' is a hex digit and would be taken into the \x80 escape.
    String s = String::fromUTF8("a\x80" "b");
    CCharCursor cursor(s.get());
    // The place of 'b' is where its decoding begins, as positionAt gives it.
    std::vector<SDelivered> want = {{'a', {0, 0}}, {'b', {1, 1}}};
    EXPECT_EQ(drain(cursor), want);
    EXPECT_EQ(s->positionAt(1), (SStringPos{1, 1}));
    EXPECT_EQ(s->charAt(1), 'b');
}
