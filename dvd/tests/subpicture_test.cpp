/*
 * Checks the subpicture units that CDVDSubpictureStream encodes from the pictures of a
 * CTestPictureProvider. The unit tests look at the bytes: a header with the unit's size and the
 * offset of its control sequence, the run-length coded top and bottom fields, then the commands
 * for colours, contrast, display area and field offsets. The stream tests look at the times and at
 * the provider's counters for opening, closing and pictures not yet given back. The provider is
 * set first, then the stream is opened, and each successful read yields one unit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DiscFakes.h"
#include "MuxMedia.h"
#include "PackWalker.h"
#include "dvd/spu/DVDSubpictureStream.h"

using dms::CDVDSubpictureStream;
using dms::SFract;
using dvdtest::CTestPictureProvider;

namespace {

using Bytes = std::vector<uint8_t>;

// Size and control offset are read from the unit's own header and not from the vector, so that a
// test can compare the two.
struct SUnit {
    Bytes bytes;
    int size() const { return int(dvdtest::be16(bytes.data())); }
    int control() const { return int(dvdtest::be16(bytes.data() + 2)); }
    // The command bytes after the control sequence's delay and next offset.
    Bytes commands() const { return Bytes(bytes.begin() + control() + 4, bytes.end()); }
};

// Expects an open stream and leaves it open. The bytes are copied, since the stream moves on to
// the next unit.
std::vector<SUnit> readUnits(CDVDSubpictureStream& stream) {
    std::vector<SUnit> units;
    while (stream.readPacket()) units.push_back(SUnit{Bytes(stream.getData(), stream.getData() + stream.getSize())});
    return units;
}

peru::P<CDVDSubpictureStream> streamOver(CTestPictureProvider* provider) {
    auto stream = peru::P<CDVDSubpictureStream>::adopt(new CDVDSubpictureStream());
    stream->setProvider(provider);
    return stream;
}

TEST(SubpictureUnit, OneColourLinesAreOneCodeEach) {
    auto provider = dvdtest::make<CTestPictureProvider>();
    provider->add(SFract(), 10, 20, 8, 4, Bytes(32, 2));
    auto stream = streamOver(provider.get());
    stream->open();
    auto units = readUnits(*stream);
    ASSERT_EQ(units.size(), 1u);
    const SUnit& u = units[0];
    // Four lines of one 16-bit "rest of line" code with pixel value 2.
    EXPECT_EQ(Bytes(u.bytes.begin() + 4, u.bytes.begin() + 12), (Bytes{0, 2, 0, 2, 0, 2, 0, 2}));
    // Four header bytes, then two lines of two bytes for each field: 4 + 4 + 4 = 12.
    EXPECT_EQ(u.control(), 12);
    EXPECT_EQ(u.size(), int(u.bytes.size()));
    // A next offset that points back at its own sequence marks the last one.
    EXPECT_EQ(dvdtest::be16(u.bytes.data() + 14), 12u);  // the only control sequence
    // Command 0x05 packs two 12-bit numbers into three bytes: 00 A0 11 is x 10..17 and 01 40 17 is
    // y 20..23. Command 0x06 gives the field offsets, top at 4 and bottom at 8.
    const Bytes expected = {0x00, 0x03, 0x32, 0x10, 0x04, 0xFF, 0xF0, 0x05, 0x00, 0xA0, 0x11,
                            0x01, 0x40, 0x17, 0x06, 0x00, 0x04, 0x00, 0x08, 0xFF};
    // Colours and contrasts go highest pixel value first.
    EXPECT_EQ(u.commands(), expected);
    EXPECT_EQ(u.bytes.size() % 2, 0u);
    stream->close();
    EXPECT_EQ(provider->outstanding, 0);
}

TEST(SubpictureUnit, RunLengthCodes) {
    // A code holds a run length and a two-bit value in 4, 8, 12 or 16 bits. Run 1 of value 1 is
    // 0x5, run 3 of value 2 is 0xE. A run of 300 exceeds the maximum of 255, so it becomes 0x03FD
    // (255) and 0x0B5 (45). The last run of a line is a 16-bit code with length 0, and a
    // half-filled byte is completed with a zero nibble.
    struct {
        const char* name;
        std::vector<std::pair<int, uint8_t>> runs;  // length, value
        Bytes field;                                // the coded top field
    } cases[] = {
        {"short runs", {{1, 1}, {3, 2}, {5, 3}}, {0x5E, 0x00, 0x03}},
        {"run of 300 then the rest", {{300, 1}, {10, 0}}, {0x03, 0xFD, 0x0B, 0x50, 0x00, 0x00}},
        {"run of 64", {{64, 3}, {1, 0}}, {0x01, 0x03, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes line;
        for (auto [n, v] : c.runs) line.insert(line.end(), size_t(n), v);
        auto provider = dvdtest::make<CTestPictureProvider>();
        provider->add(SFract(), 0, 0, int(line.size()), 1, line);
        auto stream = streamOver(provider.get());
        stream->open();
        auto units = readUnits(*stream);
        ASSERT_EQ(units.size(), 1u) << c.name;
        EXPECT_EQ(Bytes(units[0].bytes.begin() + 4, units[0].bytes.begin() + 4 + c.field.size()), c.field) << c.name;
        // With a single line the bottom field is empty, so the control sequence follows the top
        // field directly.
        EXPECT_EQ(units[0].control(), int(4 + c.field.size())) << c.name;
    }
}

TEST(SubpictureUnit, OddLengthGetsOnePadByte) {
    auto provider = dvdtest::make<CTestPictureProvider>();
    // 4 + 3 bytes before the 24 bytes of control: 31.
    provider->add(SFract(), 0, 0, 9, 1, Bytes{1, 2, 2, 2, 3, 3, 3, 3, 3});
    auto stream = streamOver(provider.get());
    stream->open();
    auto units = readUnits(*stream);
    ASSERT_EQ(units.size(), 1u);
    const Bytes& b = units[0].bytes;
    EXPECT_EQ(b.size() % 2, 0u);
    // The last byte is the padding and the one before it the end command. Both are 0xFF, so the
    // offset byte ahead of them proves that there is exactly one pad byte.
    EXPECT_EQ(b[b.size() - 1], 0xFF);
    EXPECT_EQ(b[b.size() - 2], 0xFF);
    EXPECT_EQ(b[b.size() - 3], 0x07);  // bottom field offset, low byte
    EXPECT_EQ(units[0].size(), 32);
}

TEST(SubpictureUnit, DisplayAreaStopsAtLine574) {
    auto provider = dvdtest::make<CTestPictureProvider>();
    // The last line of this picture is 575, but the area in the command has to end at 574.
    provider->add(SFract(), 0, 0, 720, 576, Bytes(720 * 576, 0));
    auto stream = streamOver(provider.get());
    stream->open();
    auto units = readUnits(*stream);
    ASSERT_EQ(units.size(), 1u);
    // Commands 0x00, 0x03 and 0x04 take seven bytes, so 0x05 starts at index 7.
    Bytes cmd = units[0].commands();
    // 0x05: x 0..719, y 0..574.
    EXPECT_EQ(Bytes(cmd.begin() + 7, cmd.begin() + 14), (Bytes{0x05, 0x00, 0x02, 0xCF, 0x00, 0x02, 0x3E}));
}

TEST(SubpictureStream, TimesAndProviderCalls) {
    auto provider = dvdtest::make<CTestPictureProvider>();
    // The start time of 1/4 s replaces the first picture's own time of 1 s; the later pictures
    // keep theirs.
    provider->startTime = SFract(0, 1, 4);
    provider->add(SFract(1, 0, 1), 0, 0, 2, 2, Bytes(4, 1));
    provider->add(SFract(2, 0, 1), 0, 0, 2, 2, Bytes(4, 2));
    provider->add(SFract(3, 0, 1), 0, 0, 2, 2, Bytes(4, 3));
    auto stream = streamOver(provider.get());
    EXPECT_EQ(stream->getKind(), dms::kKindSubpicture);
    EXPECT_EQ(stream->getCodec(), dms::kCodecSubpicture);
    EXPECT_EQ(stream->getStreamNumber(0), -1);
    stream->open();
    EXPECT_EQ(provider->opens, 1);
    std::vector<SFract> times;
    while (stream->readPacket()) {
        times.push_back(stream->getPts());
        EXPECT_EQ(stream->getDts(), stream->getPts());
        // One picture is held at a time: the earlier one is back by the time the next unit is out,
        // and the read that fails returns the last.
        EXPECT_EQ(provider->outstanding, 1);
    }
    EXPECT_EQ(times, (std::vector<SFract>{SFract(0, 1, 4), SFract(2, 0, 1), SFract(3, 0, 1)}));
    EXPECT_EQ(provider->outstanding, 0);
    stream->close();
    EXPECT_EQ(provider->closes, 1);
    // Opening again starts over with the start time.
    stream->open();
    ASSERT_TRUE(stream->readPacket());
    EXPECT_EQ(stream->getPts(), SFract(0, 1, 4));
    stream = nullptr;  // a still-open stream closes its provider and gives the picture back
    EXPECT_EQ(provider->closes, 2);
    EXPECT_EQ(provider->outstanding, 0);
}

TEST(SubpictureStream, LargeUnitsAskTheProvider) {
    auto provider = dvdtest::make<CTestPictureProvider>();
    // Alternating pixels: four bits per pixel, just over 0xE000 bytes.
    Bytes noisy(460 * 256);
    // Runs of one pixel can't be shortened: 460 * 256 / 2 = 58880 bytes at the least, against
    // 0xE000 = 57344.
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = uint8_t(i & 1);
    provider->add(SFract(), 0, 0, 460, 256, noisy);
    provider->acceptLarge = false;
    auto stream = streamOver(provider.get());
    stream->open();
    // The provider's refusal looks like the end of the stream to the reader, while getSize still
    // reports the refused unit.
    EXPECT_FALSE(stream->readPacket());
    EXPECT_EQ(provider->largeUnits, 1);
    EXPECT_GE(stream->getSize(), CDVDSubpictureStream::kLargeUnit);
    stream->close();
}

}  // namespace
