/*
 * Checks a packet source that splits an MPEG-2 video stream into start-code units and stamps times
 * on the pictures. Builders write headers bit by bit, the pieces are joined into a stream, and a
 * helper opens the source, reads until false and copies what the getters report for the current
 * packet. Such short streams cover header insertion, end codes, timing edges, errors and
 * reopening. Other tests encode clips with ffmpeg and compare picture types in display order with
 * a probe of the same file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "TestMedia.h"
#include "base/object/Pointer.h"
#include "dvd/BitWriter.h"
#include "dvd/Error.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"

using Bytes = std::vector<uint8_t>;
using dms::CM2VPacketSource;
using dms::SFract;
using dvdtest::CChunkSource;
using dvdtest::CMemoryInStream;

namespace {

// Hand-built start-code units.
Bytes startUnit(uint8_t code, const std::function<void(dms::CBitWriter&)>& body) {
    // The body callback appends its fields right after the code byte. Aligning at the end lets
    // units be joined as plain byte vectors: a GOP header has 27 payload bits and is filled up to
    // 32.
    dms::CBitWriter w(64);
    w.writeBits(0x000001, 24);
    w.writeBits(code, 8);
    body(w);
    w.alignByte(0);
    return dvdtest::bytesOf(w);
}

// The fields add up to 64 bits, so the unit is 12 bytes long. Bit rate counts in units of 400
// bit/s: the default 15000 means 6000000 bit/s. The zero bits at the end also say that no
// quantiser matrices follow.
Bytes seqHeader(int width = 720, int height = 576, int aspect = 2, int rateCode = 3, uint32_t bitRate = 15000,
                int vbv = 112) {
    return startUnit(0xB3, [&](dms::CBitWriter& w) {
        w.writeBits(width, 12);
        w.writeBits(height, 12);
        w.writeBits(aspect, 4);
        w.writeBits(rateCode, 4);
        w.writeBits(bitRate, 18);
        w.writeBits(1, 1);
        w.writeBits(vbv, 10);
        w.writeBits(0, 3);
    });
}

// The two parameters are high bits for header fields: rateExt sits above the 18 bit-rate bits and
// vbvExt above the 10 buffer bits. With rateExt 1, a header rate of 15000 becomes 262144 + 15000 =
// 277144 units.
Bytes seqExtension(int rateExt = 0, int vbvExt = 0) {
    return startUnit(0xB5, [&](dms::CBitWriter& w) {
        w.writeBits(1, 4);
        w.writeBits(0x48, 8);
        w.writeBits(0, 1);
        w.writeBits(1, 2);
        w.writeBits(0, 4);
        w.writeBits(rateExt, 12);
        w.writeBits(1, 1);
        w.writeBits(vbvExt, 8);
        w.writeBits(0, 8);
    });
}

Bytes gop(bool closed) {
    return startUnit(0xB8, [&](dms::CBitWriter& w) {
        // The time code is zero except for the marker bit that the format requires between minutes
        // and seconds.
        w.writeBits(1u << 12, 25);
        w.writeBits(closed, 1);
        w.writeBits(0, 1);
    });
}

// The temporal reference fills byte 4 and the top two bits of byte 5, and the type takes the next
// three bits: reference 0 with type 1 gives 0x00 0x0F. P pictures carry one 4-bit motion field and
// B pictures two.
Bytes picture(int temporalRef, int type) {
    return startUnit(0x00, [&](dms::CBitWriter& w) {
        w.writeBits(temporalRef, 10);
        w.writeBits(type, 3);
        w.writeBits(0xFFFF, 16);
        if (type == 2 || type == 3) w.writeBits(0b0111, 4);
        if (type == 3) w.writeBits(0b0111, 4);
        w.writeBits(0, 1);
    });
}

Bytes slice() { return {0, 0, 1, 0x01, 0x12, 0x34, 0x56}; }
const Bytes kEnd = {0, 0, 1, 0xB7};

using dvdtest::cat;

struct Packet {
    Bytes bytes;
    SFract pts, dts;
    bool accessPoint, sequenceEnd, reference, startsPicture;
};

// The local stream pointer ends with this function, so the tests rely on the source keeping its
// own reference to the stream.
peru::P<CM2VPacketSource> overBytes(const Bytes& bytes, SFract start = SFract(), bool insert = true, int endMode = 1) {
    auto in = peru::makeObject<CMemoryInStream>(bytes);
    return peru::makeObject<CM2VPacketSource>(start, 2.0, in.get(), insert, endMode, peru::String(), 2);
}

std::vector<Packet> drain(CM2VPacketSource* src) {
    std::vector<Packet> out;
    src->open();
    while (src->readPacket()) {
        Packet p;
        p.bytes.assign(src->getData(), src->getData() + src->getSize());
        p.pts = src->getPts();
        p.dts = src->getDts();
        p.accessPoint = src->isAccessPoint();
        p.sequenceEnd = src->isSequenceEnd();
        // The argument is filled by the call, while the return value tells whether the current
        // unit lies in a reference picture.
        p.reference = src->inReferencePicture(p.startsPicture);
        out.push_back(std::move(p));
    }
    src->close();
    return out;
}

std::vector<Packet> pictures(const std::vector<Packet>& all) {
    std::vector<Packet> out;
    for (const auto& p : all)
        if (p.bytes.size() > 3 && p.bytes[3] == 0x00) out.push_back(p);
    return out;
}

const SFract kNone(-1, 0, 1);

// Coded order is I2 B0 B1 P5 B3 B4, where the digits are temporal references and give the display
// order. Three headers, six pictures with a slice each and the end code make 16 packets.
TEST(M2VPacketSource, ClosedGopTimes) {
    const SFract s(10, 1, 3);
    const SFract d(0, 1, 25);
    Bytes stream = cat({seqHeader(), seqExtension(), gop(true), picture(2, 1), slice(), picture(0, 3), slice(),
                        picture(1, 3), slice(), picture(5, 2), slice(), picture(3, 3), slice(), picture(4, 3), slice(),
                        kEnd});
    auto all = drain(overBytes(stream, s).get());
    ASSERT_EQ(all.size(), 16u);
    EXPECT_TRUE(all[0].accessPoint);
    EXPECT_FALSE(all[1].accessPoint);
    EXPECT_TRUE(all.back().sequenceEnd);
    for (const auto& p : all)
        if (p.bytes[3] != 0x00) {
            EXPECT_EQ(p.pts, kNone);
            EXPECT_EQ(p.dts, kNone);
        }
    auto pics = pictures(all);
    ASSERT_EQ(pics.size(), 6u);
    const int ptsSteps[6] = {2, 0, 1, 5, 3, 4};
    // Decode times rise in coded order whatever the display order is. The P picture is expected
    // halfway between two frame steps, at 3.5 frames, which still lies between its neighbours at 2
    // and 4.
    const SFract dts[6] = {s, s + d, s + d * 2, s + d * 3 + d / 2, s + d * 4, s + d * 5};
    const bool reference[6] = {true, false, false, true, false, false};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(pics[i].pts, s + d * ptsSteps[i]) << i;
        EXPECT_EQ(pics[i].dts, dts[i]) << i;
        EXPECT_EQ(pics[i].reference, reference[i]) << i;
        EXPECT_EQ(pics[i].startsPicture, reference[i]) << i;
    }
    // The slice after the I picture belongs to a reference picture without starting it.
    EXPECT_TRUE(all[4].reference);
    EXPECT_FALSE(all[4].startsPicture);
}

TEST(M2VPacketSource, EncodedStreamMatchesProbe) {
    dvdtest::TempDir dir;
    const int n = 12;
    std::string path = dvdtest::makeM2V(dir, "t.m2v", n);
    std::string probed = dvdtest::probePictureTypes(path);
    ASSERT_EQ(probed.size(), size_t(n));

    const SFract s(3, 0, 1);
    auto in = peru::makeObject<dms::CFileInStream>(dvdtest::u16(path));
    auto src = peru::makeObject<CM2VPacketSource>(s, 0.48, in.get(), true, 1, peru::String(), 2);
    std::vector<std::pair<SFract, char>> shown;
    src->open();
    int ends = 0;
    SFract lastDts(-100, 0, 1);
    while (src->readPacket()) {
        const uint8_t* p = src->getData();
        if (src->isSequenceEnd()) ++ends;
        if (p[3] != 0x00) continue;
        // The type follows the 10-bit temporal reference, so it lies in bits 5 to 3 of byte 5.
        // Values 1, 2 and 3 then index the letters I, P and B in the string below.
        int type = (p[5] >> 3) & 7;
        SFract pts = src->getPts(), dts = src->getDts();
        EXPECT_LE(dts.compare(pts), 0);
        EXPECT_GE(dts.compare(lastDts), 0);
        lastDts = dts;
        shown.emplace_back(pts, " IPB"[type]);
    }
    EXPECT_DOUBLE_EQ(src->getProgress(), 1.0);
    src->close();
    EXPECT_EQ(ends, 1);
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    ASSERT_EQ(shown.size(), size_t(n));
    std::string types;
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(shown[k].first, s + SFract(0, 1, 25) * k) << k;
        types += shown[k].second;
    }
    EXPECT_EQ(types, probed);
    auto* video = dynamic_cast<dms::IVideoFormat*>(src->getFormat().get());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->getFrameRate(), SFract(25, 0, 1));
    EXPECT_EQ(video->getWidth(), 176);
    EXPECT_EQ(video->getHeight(), 144);
}

TEST(M2VPacketSource, EncoderPacketsGiveTheSameStreamAsTheFile) {
    dvdtest::TempDir dir;
    std::string path = dvdtest::makeM2V(dir, "e.m2v", 9);
    Bytes file = dvdtest::readAll(path);
    // Upstream packets as an encoder hands them over: one per picture, with
    // the headers in front of it.
    std::vector<Bytes> chunks;
    size_t from = 0;
    bool hasPicture = false;
    for (size_t i = 1; i + 3 < file.size(); ++i) {
        if (file[i] != 0 || file[i + 1] != 0 || file[i + 2] != 1) continue;
        uint8_t code = file[i + 3];
        if (code != 0xB3 && code != 0x00) continue;
        // The first picture after a sequence header stays in that header's chunk instead of
        // starting its own. For header, GOP, picture A, picture B the only cut falls before B. A
        // GOP header is no cut point and stays in whichever chunk is open.
        if (code == 0x00 && !hasPicture) {
            hasPicture = true;
            continue;
        }
        chunks.emplace_back(file.begin() + from, file.begin() + i);
        from = i;
        hasPicture = code == 0x00;
    }
    // A chunk is stored when the next one begins, so the last one is still pending here.
    chunks.emplace_back(file.begin() + from, file.end());
    ASSERT_GE(chunks.size(), 9u);

    auto up = peru::makeObject<CChunkSource>(chunks);
    auto fromChunks = peru::makeObject<CM2VPacketSource>(SFract(), 0.36, static_cast<dms::IPacketDataSource*>(up.get()),
                                                         true, 1, peru::String(), 2);
    auto in = peru::makeObject<dms::CFileInStream>(dvdtest::u16(path));
    auto fromFile = peru::makeObject<CM2VPacketSource>(SFract(), 0.36, in.get(), true, 1, peru::String(), 2);
    auto a = drain(fromChunks.get());
    auto b = drain(fromFile.get());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].bytes, b[i].bytes) << i;
        EXPECT_EQ(a[i].pts, b[i].pts) << i;
        EXPECT_EQ(a[i].dts, b[i].dts) << i;
    }
}

// The mode is the end-code setting: 0 passes end codes through, 1 adds one at the end if it is
// missing, 2 drops them. endPackets counts them over the whole output.
struct EndCase {
    const char* name;
    bool streamHasEnd;
    int mode;
    int endPackets;
    bool lastIsEnd;
};

class M2VEndCode : public ::testing::TestWithParam<EndCase> {};

TEST_P(M2VEndCode, EndOfStream) {
    const auto& c = GetParam();
    Bytes body = cat({seqHeader(), gop(true), picture(0, 1), slice()});
    // Both variants have an end code in the middle, which mode 2 must remove as well. Without a
    // final code, mode 1 gives 1 + 1 = 2 end packets and mode 0 leaves 1.
    Bytes stream = c.streamHasEnd ? cat({body, kEnd, body, kEnd}) : cat({body, kEnd, body});
    auto all = drain(overBytes(stream, SFract(), true, c.mode).get());
    int ends = 0;
    for (const auto& p : all) {
        if (p.bytes[3] == 0xB7) {
            ++ends;
            EXPECT_EQ(p.bytes, kEnd);
            EXPECT_TRUE(p.sequenceEnd);
        }
    }
    EXPECT_EQ(ends, c.endPackets);
    EXPECT_EQ(all.back().bytes == kEnd, c.lastIsEnd);
}

INSTANTIATE_TEST_SUITE_P(Cases, M2VEndCode,
                         ::testing::Values(EndCase{"EnsureAddsOne", false, 1, 2, true},
                                           EndCase{"EnsureKeepsPresent", true, 1, 2, true},
                                           EndCase{"KeepLeavesMissing", false, 0, 1, false},
                                           EndCase{"RemoveDropsAll", true, 2, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A closed GOP without a sequence header in front gets the stored header and extension as packets
// of their own. Eight input units, two inserted ones and the end code give eleven packets.
TEST(M2VPacketSource, StoredHeadersBeforeClosedGop) {
    const Bytes seq = seqHeader(), ext = seqExtension();
    Bytes stream = cat({seq, ext, gop(true), picture(0, 1), slice(), gop(true), picture(0, 1), slice()});
    auto all = drain(overBytes(stream).get());
    std::vector<Bytes> got;
    for (const auto& p : all) got.push_back(p.bytes);
    std::vector<Bytes> want = {seq, ext, gop(true), picture(0, 1), slice(),
                               seq, ext, gop(true), picture(0, 1), slice(), kEnd};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(all[5].accessPoint);
    // The second GOP's picture follows the first one in time.
    auto pics = pictures(all);
    EXPECT_EQ(pics[1].pts, SFract(0, 1, 25));
}

// Insertion applies to closed GOPs and repeats what has been stored: with no extension seen, the
// header goes out alone. In the last case the second header lacks its extension, so just the
// stored extension is added behind it. The expected lists end with an end code because the default
// end mode is 1.
TEST(M2VPacketSource, InsertionCases) {
    const Bytes seq = seqHeader();
    struct Case {
        const char* name;
        Bytes stream;
        bool insert;
        std::vector<Bytes> want;
    } cases[] = {
        {"HeaderWithoutExtension", cat({seq, gop(true), picture(0, 1), gop(true), picture(0, 1)}), true,
         {seq, gop(true), picture(0, 1), seq, gop(true), picture(0, 1), kEnd}},
        {"OpenGopGetsNothing", cat({seq, gop(false), picture(0, 1), gop(false), picture(0, 1)}), true,
         {seq, gop(false), picture(0, 1), gop(false), picture(0, 1), kEnd}},
        {"InsertionOff", cat({seq, gop(true), picture(0, 1), gop(true), picture(0, 1)}), false,
         {seq, gop(true), picture(0, 1), gop(true), picture(0, 1), kEnd}},
        {"HeaderPresentExtensionMissing",
         cat({seq, seqExtension(), gop(true), picture(0, 1), seq, gop(true), picture(0, 1)}), true,
         {seq, seqExtension(), gop(true), picture(0, 1), seq, seqExtension(), gop(true), picture(0, 1), kEnd}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> got;
        for (const auto& p : drain(overBytes(c.stream, SFract(), c.insert).get())) got.push_back(p.bytes);
        EXPECT_EQ(got, c.want);
    }
}

// Insertion is on and the closed GOP comes first, so there is no stored header to repeat, and the
// read must raise a stream error.
TEST(M2VPacketSource, ClosedGopWithNothingStoredIsAnError) {
    auto src = overBytes(cat({gop(true), picture(0, 1)}));
    src->open();
    try {
        src->readPacket();
        FAIL();
    } catch (const dms::CStreamError& e) {
        EXPECT_EQ(e.getCode(), 1);
    }
    src->close();
}

TEST(M2VPacketSource, PictureTimingEdges) {
    const SFract d(0, 1, 25);
    {
        SCOPED_TRACE("temporal reference wraps");
        // The temporal reference has 10 bits, so 0 after 1023 counts as 1024 and the second
        // picture is one frame later, not 1023 frames earlier.
        auto pics = pictures(drain(overBytes(cat({seqHeader(), gop(true), picture(1023, 1), picture(0, 2)})).get()));
        ASSERT_EQ(pics.size(), 2u);
        EXPECT_EQ(pics[1].pts, pics[0].pts + d);
    }
    {
        SCOPED_TRACE("second field has no times");
        // Two pictures in a row with the same temporal reference are the fields of one frame. The
        // second gets no time of its own and must not shift the next picture, which stays at one
        // frame.
        auto pics = pictures(drain(overBytes(cat({seqHeader(), gop(true), picture(0, 1), picture(0, 2),
                                                  picture(1, 2)})).get()));
        ASSERT_EQ(pics.size(), 3u);
        EXPECT_EQ(pics[1].pts, kNone);
        EXPECT_EQ(pics[1].dts, kNone);
        EXPECT_EQ(pics[2].pts, d);
    }
    {
        SCOPED_TRACE("pictures before the first GOP header count from the start time");
        const SFract s(7, 0, 1);
        auto pics = pictures(drain(overBytes(cat({seqHeader(), picture(0, 1), picture(1, 2)}), s).get()));
        ASSERT_EQ(pics.size(), 2u);
        EXPECT_EQ(pics[0].pts, s);
        EXPECT_EQ(pics[1].pts, s + d);
    }
    {
        SCOPED_TRACE("rates above 30 count fields");
        // Rate code 6 is 50 frames a second, yet temporal reference 1 is expected at 1/100 and not
        // 1/50 of a second.
        auto pics = pictures(drain(overBytes(cat({seqHeader(720, 576, 2, 6), gop(true), picture(0, 1),
                                                  picture(1, 2)})).get()));
        EXPECT_EQ(pics[1].pts, SFract(0, 1, 100));
    }
}

// Bit rate is reported in bytes per second and buffer size in bytes: 15000 * 400 / 8 = 750000 and
// 112 * 2048 = 229376. All 18 rate bits set means no rate is given, reported as 0. With the
// extension bits the values become 13857200 and 2326528.
TEST(M2VPacketSource, SequenceValues) {
    struct Case {
        const char* name;
        Bytes stream;
        double bitrate;
        int32_t vbv;
    } cases[] = {
        {"Plain", seqHeader(720, 576, 2, 3, 15000, 112), 750000.0, 112 * 2048},
        {"Unknown rate", seqHeader(720, 576, 2, 3, 0x3FFFF, 112), 0.0, 112 * 2048},
        {"Extensions", cat({seqHeader(720, 576, 2, 3, 15000, 112), seqExtension(1, 1)}),
         double(((1u << 18) + 15000u) * 400u / 8u), (1 << 21) + 112 * 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = overBytes(cat({c.stream, gop(true)}));
        src->open();
        // The values are asked for after the last read because the extension is a separate unit
        // that changes what the header alone gave.
        while (src->readPacket()) {
        }
        EXPECT_DOUBLE_EQ(src->getBitrate(), c.bitrate);
        EXPECT_EQ(src->getBufferSize(), c.vbv);
        src->close();
    }
}

// Codes 1 to 8 map to the standard rates. Codes 0, 9 and 15 fall back to 30; 15 is the largest
// value the 4-bit field can hold.
TEST(M2VPacketSource, FrameRateTable) {
    const std::pair<int, SFract> cases[] = {
        {0, SFract(30, 0, 1)},         {1, SFract(0, 24000, 1001)}, {2, SFract(24, 0, 1)},
        {3, SFract(25, 0, 1)},         {4, SFract(0, 30000, 1001)}, {5, SFract(30, 0, 1)},
        {6, SFract(50, 0, 1)},         {7, SFract(0, 60000, 1001)}, {8, SFract(60, 0, 1)},
        {9, SFract(30, 0, 1)},         {15, SFract(30, 0, 1)},
    };
    for (const auto& [code, rate] : cases) {
        SCOPED_TRACE(code);
        auto src = overBytes(seqHeader(720, 480, 2, code));
        src->open();
        ASSERT_TRUE(src->readPacket());
        auto* video = dynamic_cast<dms::IVideoFormat*>(src->getFormat().get());
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->getFrameRate(), rate);
        src->close();
    }
}

// A change of width gives a new format object, while a change of aspect alone, from 2 to 3, keeps
// the old one. A format exists before open too, with aspect -1 until a header is read.
TEST(M2VPacketSource, FormatObjectFollowsSizeAndRateOnly) {
    auto src = overBytes(cat({seqHeader(720, 576, 2), seqHeader(720, 576, 3), seqHeader(704, 576, 3)}));
    EXPECT_EQ(src->getKind(), 0);
    EXPECT_EQ(src->getCodec(), 2);
    EXPECT_EQ(src->getTag(), 0);
    EXPECT_EQ(src->getMaxFrameDuration(), SFract(0, 1001, 24000));
    auto* initial = dynamic_cast<dms::IVideoFormat*>(src->getFormat().get());
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->getAspect(), -1);
    src->open();
    ASSERT_TRUE(src->readPacket());
    auto first = src->getFormat();
    EXPECT_EQ(dynamic_cast<dms::IVideoFormat*>(first.get())->getAspect(), 2);
    ASSERT_TRUE(src->readPacket());
    EXPECT_TRUE(src->getFormat() == first);
    ASSERT_TRUE(src->readPacket());
    EXPECT_FALSE(src->getFormat() == first);
    EXPECT_EQ(dynamic_cast<dms::IVideoFormat*>(src->getFormat().get())->getWidth(), 704);
    src->close();
}

// The unit stops after two payload bytes. They hold the 12-bit width, 0x2D0 = 720, and four bits
// of the height, so the data runs out in the middle of a field.
TEST(M2VPacketSource, ShortHeaderRaisesEndOfStream) {
    auto src = overBytes({0, 0, 1, 0xB3, 0x2D, 0x02});
    src->open();
    EXPECT_THROW(src->readPacket(), dms::CStreamError);
    src->close();
}

class CFailingSource : public CChunkSource {
public:
    using CChunkSource::CChunkSource;
    bool readPacket() override {
        if (++m_calls == 2) throw std::bad_alloc();
        return CChunkSource::readPacket();
    }

private:
    int m_calls = 0;
};

// The first chunk is a whole sequence header, so the first read must succeed without asking for
// more. The second read needs the next chunk and must let bad_alloc through, not turn it into an
// end of stream.
TEST(M2VPacketSource, AllocationFailureIsNotSwallowed) {
    auto up = peru::makeObject<CFailingSource>(std::vector<Bytes>{seqHeader(), cat({gop(true), picture(0, 1)})});
    auto src = peru::makeObject<CM2VPacketSource>(SFract(), 0.0, static_cast<dms::IPacketDataSource*>(up.get()),
                                                  true, 1, peru::String(), 2);
    src->open();
    EXPECT_TRUE(src->readPacket());
    EXPECT_THROW(src->readPacket(), std::bad_alloc);
    src->close();
}

// Draining the same object twice must give equal packets and times, so open has to put back
// whatever the first run counted or stored.
TEST(M2VPacketSource, SecondOpenStartsOver) {
    auto src = overBytes(cat({seqHeader(), gop(true), picture(0, 1), picture(1, 2)}), SFract(1, 0, 1));
    auto first = drain(src.get());
    auto second = drain(src.get());
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].bytes, second[i].bytes);
        EXPECT_EQ(first[i].pts, second[i].pts);
        EXPECT_EQ(first[i].dts, second[i].dts);
    }
}


// Encoded streams with open and closed GOPs: presentation times follow the
// display grid and decode times stay usable for readers that count frames
// from the stamped picture at the start of each VOBU.
struct EncodedTimingCase {
    const char* rate;
    SFract frameDuration;
    bool closedGops;
};

class M2VEncodedTiming : public ::testing::TestWithParam<EncodedTimingCase> {};

TEST_P(M2VEncodedTiming, TimesFollowTheCodedOrder) {
    const auto& c = GetParam();
    dvdtest::TempDir dir;
    const int n = 40;
    std::string path = dir.file("g.m2v");
    // A GOP length of 12 splits 40 frames into more than two GOPs, and the huge scene-change
    // threshold keeps scene cuts from starting extra ones.
    std::string cmd = std::string("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=176x144:rate=") + c.rate +
                      " -frames:v " + std::to_string(n) + " -c:v mpeg2video -g 12 -bf 2 -sc_threshold 1000000000 " +
                      (c.closedGops ? "-flags +cgop " : "") + "-f mpeg2video '" + path + "'";
    ASSERT_TRUE(dvdtest::runQuiet(cmd)) << cmd;
    std::string probed = dvdtest::probePictureTypes(path);
    ASSERT_EQ(probed.size(), size_t(n));

    const SFract s(1, 1, 2);
    const SFract d = c.frameDuration;
    auto in = peru::makeObject<dms::CFileInStream>(dvdtest::u16(path));
    auto src = peru::makeObject<CM2VPacketSource>(s, 0.0, in.get(), true, 1, peru::String(), 2);
    src->open();
    std::vector<std::pair<SFract, char>> shown;
    // gopBase counts the pictures in finished GOPs and inGop those in the current one. Temporal
    // references restart with each GOP, so the base must be added: after 12 pictures, reference 2
    // is display position 14.
    int gopBase = 0, inGop = 0, gops = 0, openGops = 0;
    bool gopStart = false;
    SFract lastDts(-100, 0, 1);
    SFract lastAnchorPts;
    while (src->readPacket()) {
        const uint8_t* p = src->getData();
        if (p[3] == 0xB8) {
            gopBase += inGop;
            inGop = 0;
            ++gops;
            if (!(p[7] & 0x40)) ++openGops;
            gopStart = true;
            continue;
        }
        if (p[3] != 0x00) continue;
        int tr = (p[4] << 2) | (p[5] >> 6);
        int type = (p[5] >> 3) & 7;
        SFract pts = src->getPts(), dts = src->getDts();
        ++inGop;
        EXPECT_EQ(pts, s + d * (gopBase + tr)) << shown.size();
        EXPECT_GT(dts.compare(lastDts), 0) << shown.size();
        EXPECT_LE(dts.compare(pts), 0) << shown.size();
        if (type == 3) { EXPECT_EQ(dts, pts) << shown.size(); }
        // The first picture of the stream is left out because no anchor comes before it.
        if (gopStart && !shown.empty()) {
            // A GOP's first picture is stamped in the VOB: its decode time sits on
            // the frame grid, no later than the previous anchor's display time
            // when B pictures of the new GOP come before it.
            SFract frames = (dts - s) * d.reciprocal();
            EXPECT_EQ(frames.numerator, 0) << shown.size();
            if (tr > 0) { EXPECT_EQ(dts, lastAnchorPts) << shown.size(); }
        }
        // Set after the check above, which needs the anchor coded before this picture.
        if (type != 3) lastAnchorPts = pts;
        gopStart = false;
        lastDts = dts;
        shown.emplace_back(pts, " IPB"[type]);
    }
    src->close();
    EXPECT_GT(gops, 2);
    EXPECT_EQ(openGops > 0, !c.closedGops);
    std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    ASSERT_EQ(shown.size(), size_t(n));
    std::string types;
    for (int k = 0; k < n; ++k) {
        EXPECT_EQ(shown[k].first, s + d * k) << k;
        types += shown[k].second;
    }
    EXPECT_EQ(types, probed);
}

INSTANTIATE_TEST_SUITE_P(Streams, M2VEncodedTiming,
                         ::testing::Values(EncodedTimingCase{"25", SFract(0, 1, 25), false},
                                           EncodedTimingCase{"25", SFract(0, 1, 25), true},
                                           EncodedTimingCase{"30000/1001", SFract(0, 1001, 30000), false},
                                           EncodedTimingCase{"30000/1001", SFract(0, 1001, 30000), true}));

}  // namespace
