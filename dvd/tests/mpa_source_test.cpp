/*
 * Checks an MPEG audio header parser and a packet source that cuts a byte stream into audio
 * frames. A table of header bytes lists accepted and refused cases with the expected sizes and
 * rates. Hand-made frames, joined with junk, show how frames are found, timed and given a format,
 * and an encoded file is compared with a probe of its frame count.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "TestMedia.h"
#include "base/object/Pointer.h"
#include "dvd/FileInStream.h"
#include "dvd/MPAHeader.h"
#include "dvd/MPAPacketSource.h"

using Bytes = std::vector<uint8_t>;
using dms::SFract;
using dvdtest::CChunkSource;
using dvdtest::CMemoryInStream;

namespace {

// The bytes b1 to b3 follow a fixed 0xFF. Bit rate is in bits per second. For refused headers the
// expected numbers are not used.
struct HeaderCase {
    const char* name;
    uint8_t b1, b2, b3;
    bool valid;
    int32_t frameBytes, sampleRate, channels, bitRate, layer;
};

class MpaHeaderParse : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MpaHeaderParse, DecodesOrRefuses) {
    const auto& c = GetParam();
    const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
    dms::CMPAHeader h;
    ASSERT_EQ(h.parse(bytes), c.valid);
    if (!c.valid) {
        // A refused header must leave the size at 0, so no stale length can be used to step on.
        EXPECT_EQ(h.frameBytes, 0);
        return;
    }
    EXPECT_EQ(h.frameBytes, c.frameBytes);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    EXPECT_EQ(h.channels, c.channels);
    EXPECT_EQ(h.bitRate, c.bitRate);
    EXPECT_EQ(h.layer, c.layer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MpaHeaderParse,
    ::testing::Values(HeaderCase{"L2_48k_224", 0xFD, 0xB4, 0x00, true, 672, 48000, 2, 224000, 2},
                      HeaderCase{"L2_44k_192", 0xFD, 0xA0, 0x00, true, 626, 44100, 2, 192000, 2},
                      HeaderCase{"L2_44k_192_Padded", 0xFD, 0xA2, 0x00, true, 627, 44100, 2, 192000, 2},
                      HeaderCase{"L1_48k_384", 0xFF, 0xC4, 0x00, true, 384, 48000, 2, 384000, 1},
                      HeaderCase{"L1_48k_384_PaddingIgnored", 0xFF, 0xC6, 0x00, true, 384, 48000, 2, 384000, 1},
                      HeaderCase{"L1_44k_Padded", 0xFF, 0xC2, 0x00, true, 420, 44100, 2, 384000, 1},
                      HeaderCase{"L3_48k_128_Mono", 0xFB, 0x94, 0xC0, true, 384, 48000, 1, 128000, 3},
                      // Layer II keeps 1152 samples a frame in MPEG-2 and 2.5; Layer III halves them
                      HeaderCase{"Mpeg2_L2_24k_64", 0xF5, 0x84, 0x00, true, 384, 24000, 2, 64000, 2},
                      HeaderCase{"Mpeg2_L2_24k_64_Padded", 0xF5, 0x86, 0x00, true, 385, 24000, 2, 64000, 2},
                      HeaderCase{"Mpeg25_L2_12k_64", 0xE5, 0x84, 0x00, true, 768, 12000, 2, 64000, 2},
                      HeaderCase{"Mpeg2_L3_24k_64", 0xF3, 0x84, 0x00, true, 192, 24000, 2, 64000, 3},
                      HeaderCase{"Mpeg25_L3_12k_64", 0xE3, 0x84, 0x00, true, 384, 12000, 2, 64000, 3},
                      HeaderCase{"FreeFormat", 0xFD, 0x04, 0x00, false, 0, 0, 0, 0, 0},
                      HeaderCase{"BadRateIndex", 0xFD, 0xF4, 0x00, false, 0, 0, 0, 0, 0},
                      HeaderCase{"BadSampleRate", 0xFD, 0xBC, 0x00, false, 0, 0, 0, 0, 0},
                      HeaderCase{"LayerZero", 0xF9, 0xB4, 0x00, false, 0, 0, 0, 0, 0},
                      HeaderCase{"ReservedVersion", 0xED, 0xB4, 0x00, false, 0, 0, 0, 0, 0},
                      HeaderCase{"NoSync", 0x1D, 0xB4, 0x00, false, 0, 0, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The filler must not contain 0xFF, otherwise something inside a frame could look like the start
// of another one.
Bytes frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t size) {
    Bytes f = {0xFF, b1, b2, b3};
    f.resize(size, 0x21);
    return f;
}

const Bytes k48 = frame(0xFD, 0xB4, 0x00, 672);    // 48 kHz, 224 kbit/s
const Bytes k44 = frame(0xFD, 0xA0, 0x00, 626);    // 44.1 kHz, 192 kbit/s
// The header gives no bit rate to work out a length from, so the source has to pass over these 400
// bytes as junk.
const Bytes kFree = frame(0xFD, 0x04, 0x00, 400);  // free format

using dvdtest::cat;

peru::P<dms::CMPAPacketSource> overBytes(const Bytes& bytes, SFract start) {
    auto in = peru::makeObject<CMemoryInStream>(bytes);
    return peru::makeObject<dms::CMPAPacketSource>(start, 1.5, in.get(), 7, peru::String(u"de"));
}

TEST(MpaPacketSource, ReportsFixedAnswers) {
    auto src = overBytes(k48, SFract());
    EXPECT_EQ(src->getKind(), 1);
    EXPECT_EQ(src->getCodec(), 3);
    EXPECT_EQ(src->getTag(), 7);
    EXPECT_EQ(peru::toU16String(src->getLanguage()), u"de");
    EXPECT_DOUBLE_EQ(src->getDuration(), 1.5);
    EXPECT_EQ(src->getBufferSize(), 0);
    // This figure does not follow the input, whose frames run at 224000 / 8 = 28000 bytes a
    // second.
    EXPECT_DOUBLE_EQ(src->getBitrate(), 80000.0);
    // the longest: a padded 8 kbit/s Layer II frame at 8 kHz, 145 bytes
    EXPECT_EQ(src->getMaxFrameDuration(), SFract(0, 145, 1000));
    EXPECT_FALSE(src->getFormat());
}

TEST(MpaPacketSource, TimesJunkAndFormats) {
    const SFract start(2, 1, 2);
    auto src = overBytes(cat({{0x00, 0x12, 0x34}, k48, k48, kFree, k44, k48}), start);
    for (int run = 0; run < 2; ++run) {  // the second open starts over
        src->open();
        std::vector<SFract> pts;
        std::vector<int32_t> sizes;
        std::vector<peru::P<dms::IMediaFormat>> formats;
        while (src->readPacket()) {
            pts.push_back(src->getPts());
            EXPECT_EQ(src->getDts(), src->getPts());
            EXPECT_TRUE(src->isAccessPoint());
            sizes.push_back(src->getSize());
            EXPECT_EQ(src->getData()[0], 0xFF);
            formats.push_back(src->getFormat());
        }
        src->close();
        // The three junk bytes and the free-format frame yield no packet and take up no time,
        // which leaves four frames.
        ASSERT_EQ(sizes, (std::vector<int32_t>{672, 672, 626, 672}));
        const SFract d48(0, 3, 125);
        // Duration follows from bytes and bit rate: 626 * 8 / 192000 = 0.026083 seconds, slightly
        // less than 1152 / 44100 = 0.026122 from the sample count. At 48 kHz both ways give 3/125.
        const SFract d44(0, 626 * 8, 192000);
        EXPECT_EQ(pts[0], start);
        EXPECT_EQ(pts[1], start + d48);
        EXPECT_EQ(pts[2], start + d48 * 2);
        EXPECT_EQ(pts[3], start + d48 * 2 + d44);
        // Neighbouring frames with the same parameters share a format object; going to 44.1 kHz
        // and back gives a new one both times.
        EXPECT_TRUE(formats[0] == formats[1]);
        EXPECT_FALSE(formats[1] == formats[2]);
        EXPECT_FALSE(formats[2] == formats[3]);
        auto* audio = dynamic_cast<dms::IAudioFormat*>(formats[2].get());
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->getSampleRate(), 44100);
        EXPECT_EQ(audio->getChannels(), 2);
    }
}

TEST(MpaPacketSource, JunkOnlyGivesNothing) {
    auto src = overBytes(Bytes(5000, 0x42), SFract());
    src->open();
    EXPECT_FALSE(src->readPacket());
    src->close();
}

TEST(MpaPacketSource, EncodedStream) {
    dvdtest::TempDir dir;
    std::string path = dir.file("a.mp2");
    ASSERT_TRUE(dvdtest::runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=440:sample_rate=48000 "
                                  "-t 0.5 -ac 2 -c:a mp2 -b:a 224k -f mp2 '" + path + "'"));
    std::string probed = dvdtest::runCapture("ffprobe -v error -show_frames -select_streams a "
                                             "-show_entries frame=pkt_size -of csv=p=0 '" + path + "'");
    int probedFrames = 0;
    // The probe prints one line for a frame, so counting newlines counts frames.
    for (char c : probed) probedFrames += c == '\n';

    auto in = peru::makeObject<dms::CFileInStream>(dvdtest::u16(path));
    auto src = peru::makeObject<dms::CMPAPacketSource>(SFract(), 0.5, in.get(), 0, peru::String());
    src->open();
    int n = 0;
    while (src->readPacket()) {
        // At 48 kHz and 224 kbit/s the size comes out whole, 144 * 224000 / 48000 = 672, so no
        // padding is needed.
        EXPECT_EQ(src->getSize(), 672);
        EXPECT_EQ(src->getPts(), SFract(0, 3, 125) * n);
        ++n;
    }
    EXPECT_DOUBLE_EQ(src->getProgress(), 1.0);
    src->close();
    EXPECT_EQ(n, probedFrames);
    EXPECT_GT(n, 15);
}

// Upstream that fails with an allocation error on its second packet.
class CFailingSource : public CChunkSource {
public:
    using CChunkSource::CChunkSource;
    bool readPacket() override {
        if (++m_calls == 2) throw std::bad_alloc();
        return CChunkSource::readPacket();
    }
    // Counting starts again here, so the failure falls on the second packet after each open.
    void open() override {
        m_calls = 0;
        CChunkSource::open();
    }

private:
    int m_calls = 0;
};

// An upstream packet holds one whole frame, so the first read must succeed on it alone. The second
// must let bad_alloc out instead of reporting the end of the stream.
TEST(MpaPacketSource, AllocationFailureIsNotSwallowed) {
    auto up = peru::makeObject<CFailingSource>(std::vector<Bytes>{k48, k48, k48});
    auto src = peru::makeObject<dms::CMPAPacketSource>(SFract(), 0.0, static_cast<dms::IPacketDataSource*>(up.get()),
                                                       0, peru::String());
    src->open();
    EXPECT_TRUE(src->readPacket());
    EXPECT_THROW(src->readPacket(), std::bad_alloc);
    src->close();
}

}  // namespace
