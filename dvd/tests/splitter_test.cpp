/*
 * Feeds hand-made and encoded byte streams through two packet splitters and compares the packets
 * they cut with the expected ones. A scanner finds where packets begin and end, either at a
 * three-byte start code or at MPEG audio frames, while CStreamPacketReader takes its bytes from an
 * input stream and CPacketDataPartitioner from another packet source. Both are driven the same
 * way: open, read until nothing is left, close. The stream reader joins bytes from several read
 * blocks into one packet where needed, whereas the partitioner keeps to the borders of its
 * upstream packets.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestMedia.h"
#include "base/object/Pointer.h"
#include "dvd/FileInStream.h"
#include "dvd/MPAPacketSource.h"
#include "dvd/PacketDataPartitioner.h"
#include "dvd/SimplePacketScanner.h"
#include "dvd/StreamPacketReader.h"

using Bytes = std::vector<uint8_t>;
using dvdtest::CChunkSource;
using dvdtest::CMemoryInStream;

namespace {

const uint8_t kPrefix[3] = {0, 0, 1};

// Builds a new scanner on each call, so the tests share no scanner state.
peru::P<dms::IPacketScanner> startCodes() {
    peru::P<dms::IPacketScanner> s;
    s.takeUpcast(peru::makeObject<dms::CSimplePacketScanner>(kPrefix, 3));
    return s;
}

peru::P<dms::IPacketScanner> mpaFrames() {
    peru::P<dms::IPacketScanner> s;
    s.takeUpcast(peru::makeObject<dms::CMPAPacketSource::CScanner>());
    return s;
}

// Copies a packet before the next read, so the result doesn't depend on how long the source keeps
// its buffer. The extra read after the loop checks that the end is stable: a finished source must
// go on answering false.
std::vector<Bytes> drain(dms::IPacketDataSource* src) {
    std::vector<Bytes> out;
    src->open();
    while (src->readPacket()) out.emplace_back(src->getData(), src->getData() + src->getSize());
    EXPECT_FALSE(src->readPacket());
    src->close();
    return out;
}

std::vector<Bytes> splitStream(const Bytes& input, const peru::P<dms::IPacketScanner>& scanner) {
    auto in = peru::makeObject<CMemoryInStream>(input);
    auto reader = peru::makeObject<dms::CStreamPacketReader>(in.get(), scanner.get());
    return drain(reader.get());
}

using dvdtest::cat;

Bytes filler(size_t n, uint8_t v) { return Bytes(n, v); }

// 48 kHz Layer II at 224 kbit/s: 672 bytes, body without sync patterns.
Bytes mpaFrame(uint8_t mark) {
    Bytes f = {0xFF, 0xFD, 0xB4, 0x00};
    // The four header bytes stay and 668 mark bytes follow, which makes up the length the header
    // declares: 144 * 224000 / 48000 = 672.
    f.resize(672, mark);
    return f;
}

struct SplitCase {
    const char* name;
    Bytes input;
    std::vector<Bytes> packets;
};

class StartCodeSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StartCodeSplit, StreamReaderCutsAtStartCodes) {
    EXPECT_EQ(splitStream(GetParam().input, startCodes()), GetParam().packets);
}

const Bytes kSeq = {0, 0, 1, 0xB3, 0x10, 0x20};
const Bytes kPic = {0, 0, 1, 0x00, 0x55};
// 20004 bytes, more than two 8192-byte read blocks, so this packet has to be gathered over several
// reads.
const Bytes kBig = cat({{0, 0, 1, 0x01}, filler(20000, 0x77)});

// Bytes before the first start code belong to no packet, and the last packet runs to the end of
// the stream. In PrefixOnBlockEdge, kSeq and its filler take 8190 bytes, so the two zeros of the
// next prefix end the first block and its 1 opens the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartCodeSplit,
    ::testing::Values(
        SplitCase{"GarbageDropped", cat({{0x12, 0x00, 0x00, 0x34}, kSeq, kPic}), {kSeq, kPic}},
        SplitCase{"TrailingRestIsLastPacket", cat({kSeq, kPic, {0xAA, 0xBB}}), {kSeq, cat({kPic, {0xAA, 0xBB}})}},
        SplitCase{"NoStartCodeAtAll", filler(10000, 0x33), {}},
        SplitCase{"EmptyInput", {}, {}},
        SplitCase{"PacketsAcrossReadBlocks", cat({kSeq, kBig, kBig, kPic}), {kSeq, kBig, kBig, kPic}},
        // the prefix straddles the first 8192-byte block
        SplitCase{"PrefixOnBlockEdge", cat({kSeq, filler(8190 - kSeq.size(), 0x44), kPic}),
                  {cat({kSeq, filler(8190 - kSeq.size(), 0x44)}), kPic}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamPacketReader, MpaFramesLoseBytesOutsideTheirDeclaredLength) {
    Bytes a = mpaFrame(0x11), b = mpaFrame(0x22);
    // The two junk bytes before the first frame, the five between a and b and the one before the
    // last a all vanish: a frame ends after its declared 672 bytes, and what follows is dropped up
    // to the next sync.
    auto packets = splitStream(cat({{0x01, 0x02}, a, {0x00, 0x13, 0x14, 0x15, 0x16}, b, {9}, a}), mpaFrames());
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], a);
    EXPECT_EQ(packets[1], b);
    EXPECT_EQ(packets[2], a);
    // With no sync after it, the last frame takes the stream's rest along.
    packets = splitStream(cat({a, b, {9, 9, 9}}), mpaFrames());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1], cat({b, {9, 9, 9}}));
}

TEST(StreamPacketReader, FalseSyncInsideAFrameIsSkipped) {
    Bytes a = mpaFrame(0x11);
    a[100] = 0xFF;
    a[101] = 0xF0;  // a sync pattern inside the frame's body
    Bytes b = mpaFrame(0x22);
    // The pattern at byte 100 lies before the declared end at 672, so it must not start a packet;
    // the next one begins with b.
    auto packets = splitStream(cat({a, b}), mpaFrames());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], a);
    EXPECT_EQ(packets[1], b);
}

TEST(StreamPacketReader, ProgressAndRestart) {
    auto in = peru::makeObject<CMemoryInStream>(cat({kSeq, kPic}));
    // The scanner's temporary pointer is gone after this statement, so the reader must hold a
    // reference of its own.
    auto reader = peru::makeObject<dms::CStreamPacketReader>(in.get(), startCodes().get());
    EXPECT_EQ(drain(reader.get()).size(), 2u);
    EXPECT_DOUBLE_EQ(reader->getProgress(), 1.0);
    // The two reads that drain makes past the end don't count as packets.
    EXPECT_EQ(reader->getPacketCount(), 2);
    // A closed reader can be opened again and delivers the whole stream once more, opening and
    // closing its input once per round.
    EXPECT_EQ(drain(reader.get()).size(), 2u);
    EXPECT_EQ(in->opens, 2);
    EXPECT_EQ(in->closes, 2);
}

TEST(StreamPacketReader, EncodedStreamReassemblesExactly) {
    dvdtest::TempDir dir;
    std::string path = dvdtest::makeM2V(dir, "a.m2v", 12);
    Bytes file = dvdtest::readAll(path);
    auto in = peru::makeObject<dms::CFileInStream>(dvdtest::u16(path));
    auto reader = peru::makeObject<dms::CStreamPacketReader>(in.get(), startCodes().get());
    auto packets = drain(reader.get());
    Bytes joined;
    for (const auto& p : packets) {
        ASSERT_GE(p.size(), 4u);
        EXPECT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 1);
        joined.insert(joined.end(), p.begin(), p.end());
    }
    // Holds only if the file begins with a start code, since bytes before the first one would be
    // dropped.
    EXPECT_EQ(joined, file);
}

TEST(PacketDataPartitioner, CutsWithinUpstreamPackets) {
    // 0x99 and 0xDD stand before the first start code of their upstream packet and are dropped.
    // 0xDD isn't appended to the packet ending in 0xCC, because a cut packet ends with its
    // upstream packet at the latest.
    auto up = peru::makeObject<CChunkSource>(std::vector<Bytes>{
        {0x99, 0, 0, 1, 0xB3, 0xAA, 0xBB, 0, 0, 1, 0x00, 0xCC},
        {0xDD, 0, 0, 1, 0x01, 0xEE},
        {0, 0, 1, 0x02}});
    auto part = peru::makeObject<dms::CPacketDataPartitioner>(up.get(), startCodes().get());
    auto packets = drain(part.get());
    std::vector<Bytes> want = {{0, 0, 1, 0xB3, 0xAA, 0xBB}, {0, 0, 1, 0x00, 0xCC}, {0, 0, 1, 0x01, 0xEE},
                               {0, 0, 1, 0x02}};
    EXPECT_EQ(packets, want);
    // Expected to be 0.5 although all packets have been read; the stream reader reports 1.0 at
    // this point.
    EXPECT_DOUBLE_EQ(part->getProgress(), 0.5);
}

TEST(PacketDataPartitioner, NeverSpansTwoUpstreamPackets) {
    dvdtest::TempDir dir;
    Bytes file = dvdtest::readAll(dvdtest::makeM2V(dir, "b.m2v", 12));
    std::vector<Bytes> chunks;
    // The 777-byte steps take no notice of start codes, so a unit or even a prefix may be split
    // between two chunks.
    for (size_t at = 0; at < file.size(); at += 777)
        chunks.emplace_back(file.begin() + at, file.begin() + std::min(file.size(), at + 777));
    auto up = peru::makeObject<CChunkSource>(chunks);
    auto part = peru::makeObject<dms::CPacketDataPartitioner>(up.get(), startCodes().get());
    part->open();
    int count = 0;
    while (part->readPacket()) {
        const uint8_t* p = part->getData();
        int32_t n = part->getSize();
        ASSERT_GT(n, 0);
        bool inside = false;
        // Compares addresses, not contents: a packet must point into the storage of one chunk held
        // by the source, so the partitioner has to hand out upstream data without copying it.
        for (const auto& c : up->chunks())
            if (p >= c.data() && p + n <= c.data() + c.size()) inside = true;
        EXPECT_TRUE(inside) << "packet " << count;
        ++count;
    }
    part->close();
    EXPECT_GT(count, 12);
}

TEST(PacketDataPartitioner, MpaFramesByDeclaredLength) {
    Bytes a = mpaFrame(0x11), b = mpaFrame(0x22);
    // Both frames and junk in one upstream packet; in another a frame cut by
    // its packet's end, found out at a false sync inside it.
    Bytes cut(a.begin(), a.begin() + 300);
    cut[100] = 0xFF;
    cut[101] = 0xF0;
    auto up = peru::makeObject<CChunkSource>(std::vector<Bytes>{cat({a, {0x00, 0x07, 0x08}, b}), cut, a});
    auto part = peru::makeObject<dms::CPacketDataPartitioner>(up.get(), mpaFrames().get());
    auto packets = drain(part.get());
    // Two packets come from the first upstream packet, none from the cut frame, which has 300 of
    // its 672 bytes, and one from the last.
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], a);
    EXPECT_EQ(packets[1], b);
    EXPECT_EQ(packets[2], a);
}

}  // namespace
