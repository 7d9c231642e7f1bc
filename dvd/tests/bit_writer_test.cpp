/*
 * Checks the bit writer, the buffer and the bit reader through the exact bytes and lengths they
 * yield. Each test builds its own objects, but the steps inside a test build on one another, so an
 * expectation counts the bits left by the writes before it. bytesOf copies the written part of a
 * writer for comparison with bytes worked out by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dvd/BitReader.h"
#include "dvd/BitWriter.h"
#include "dvd/Buffer.h"
#include "dvd/Error.h"

namespace {

std::vector<uint8_t> bytesOf(const dms::CBitWriter& w) {
    return std::vector<uint8_t>(w.getData(), w.getData() + w.lengthInBytes());
}

TEST(BitWriter, FieldsComeOutBigEndian) {
    dms::CBitWriter w(4);
    w.writeBits(0b101, 3);
    // The result is the bit total after the write, 3 + 13 = 16. The 13 bits 1001000110100 follow
    // 101, which gives 10110010 00110100, or B2 34.
    EXPECT_EQ(w.writeBits(0x1234, 13), 16);
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0xB2, 0x34}));
    // Growth in small steps keeps earlier bytes.
    w.writeBits(0x0102030405060708ull, 64);
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0xB2, 0x34, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(BitWriter, AlignmentAndPadding) {
    dms::CBitWriter w(2048);
    w.writeBits(0xFF, 8);
    EXPECT_EQ(w.alignByte(1), 0);
    w.writeBits(0, 3);
    EXPECT_EQ(w.alignByte(1), 5);
    // Three zero bits and five filler ones make 00011111.
    EXPECT_EQ(w.getData()[1], 0x1F);
    w.reset();
    w.fillBytes(2049, 0xAA);
    EXPECT_EQ(w.padToMultiple(2048), 2047);
    EXPECT_EQ(w.lengthInBytes(), 4096);
    EXPECT_EQ(w.getData()[2048], 0xAA);
    EXPECT_EQ(w.getData()[2049], 0);
    EXPECT_EQ(w.getData()[4095], 0);
    EXPECT_EQ(w.padToMultiple(2048), 0);
}

TEST(BitWriter, SeekOverwritesAndPatchesKeepTheLength) {
    dms::CBitWriter w(8);
    const uint8_t body[6] = {1, 2, 3, 4, 5, 6};
    w.writeBytes(body, 6);
    w.seek(0);
    w.writeBits(0xAB, 8);
    EXPECT_EQ(w.lengthInBytes(), 6);
    EXPECT_EQ(w.bytePosition(), 1);
    // The patches overlap at byte 2: DE goes in first and 22 then replaces it, so swapping the
    // calls would change the expected bytes.
    w.patchU32(2, 0xDEADBEEF);
    w.patchU16(1, 0x1122);
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0xAB, 0x11, 0x22, 0xAD, 0xBE, 0xEF}));
    w.seek(6);
    // Skipping at the end lengthens the data with zeros: 6 + 3 + 1 = 10 bytes.
    w.skipBytes(3);
    w.writeBits(7, 8);
    EXPECT_EQ(bytesOf(w), (std::vector<uint8_t>{0xAB, 0x11, 0x22, 0xAD, 0xBE, 0xEF, 0, 0, 0, 7}));
}

TEST(BitWriter, ResetStartsTheLengthAgain) {
    dms::CBitWriter w(16);
    w.fillBytes(100, 0x55);
    w.reset();
    w.writeBits(0xFFFF, 16);
    EXPECT_EQ(w.lengthInBytes(), 2);
}

TEST(Buffer, ResizeKeepsWhatFits) {
    dms::CBuffer b(4);
    b.setSize(4);
    for (int i = 0; i < 4; ++i) b.getData()[i] = uint8_t(i + 1);
    b.resize(2);
    EXPECT_EQ(b.getSize(), 2);
    b.resize(8);
    EXPECT_EQ(b.getCapacity(), 8);
    EXPECT_EQ(b.getData()[1], 2);
    b.resize(0);
    EXPECT_EQ(b.getData(), nullptr);
}

TEST(BitReader, ReadsFieldsAndRefusesToOverrun) {
    const uint8_t data[9] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xC0};
    dms::CBitReader r(data, 9);
    EXPECT_EQ(r.read(64), 0x123456789ABCDEF0ull);
    EXPECT_EQ(r.read(1), 1u);
    EXPECT_EQ(r.getBitPosition(), 65);
    try {
        r.read(8);
        FAIL() << "read past the end";
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 1);
        EXPECT_EQ(e.getMessage(), u"End of stream");
    }
    EXPECT_EQ(r.getBitPosition(), 65);  // nothing consumed
    // C0 is 11000000: its first bit went to the earlier read, and the seven left, 1000000, are
    // 0x40.
    EXPECT_EQ(r.read(7), 0x40u);
    dms::CBitReader offset(data, 1, 4);
    EXPECT_EQ(offset.read(4), 0x2u);
    dms::CBitReader empty(nullptr, 0);
    EXPECT_THROW(empty.read(1), dms::CStreamError);
}

}  // namespace
