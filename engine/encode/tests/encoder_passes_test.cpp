// Encoding passes through the DVD encoders, judged by ffprobe and by the
// start codes of what they deliver: pictures, GOP shape and rates as a DVD
// needs them, sound as MP2, files re-encoded, and the push encoder's file.
#include <gtest/gtest.h>

#include "dvd/tests/TestMedia.h"
#include "engine/encode/AnimationPushEncoder.h"
#include "engine/media/ClipFactory.h"
#include "engine/encode/Encoders.h"
#include "engine/testsupport/FakeExtractors.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace reelforge {
namespace {

using dvdtest::runCapture;
using dvdtest::runQuiet;
using dvdtest::TempDir;

// These tests really encode, so the context also loads the FFmpeg plug-in, on top of what
// describing a port needs.
struct SContext {
    SContext() {
        plexo_create(&context);
        plexo_loadPluginModule(context, "ffmpeg05");
    }
    ~SContext() { plexo_destroy(context); }
    PlexoContext* context = nullptr;
};

// Tallies of one run. Both packet checks run on every packet whatever its kind, so a caller looks
// only at the one that fits its stream: start codes for video, frame syncs for audio.
struct SWritten {
    int packets = 0;
    int packetsWithoutStartCode = 0;
    int packetsWithoutFrameSync = 0;
};

// Reads the source to its end into the file, as the disc encoder does.
SWritten writeStream(IPacketDataSource& source, const std::string& path) {
    SWritten written;
    std::ofstream out(path, std::ios::binary);
    // The source is opened here and closed after the last packet. If opening or reading throws,
    // the close below is not reached and the caller has to do it.
    source.open();
    while (source.readPacket()) {
        const uint8_t* data = source.getData();
        const int32_t size = source.getSize();
        // A video packet must begin with the start code prefix 00 00 01. The size is tested first,
        // so a short packet is counted without reading past its end.
        if (size < 3 || data[0] != 0 || data[1] != 0 || data[2] != 1) ++written.packetsWithoutStartCode;
        // An MPEG audio frame begins with eleven set bits: all of the first byte and the top three
        // of the second. FF FD passes, FF 1D does not.
        if (size < 2 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) ++written.packetsWithoutFrameSync;
        out.write(reinterpret_cast<const char*>(data), size);
        ++written.packets;
    }
    source.close();
    return written;
}

// Asks ffprobe for the named stream entries and returns them by name. An entry it did not print
// reads as an empty string through operator[], so the comparison fails.
std::map<std::string, std::string> probeStream(const std::string& path, const char* entries) {
    std::map<std::string, std::string> values;
    // The output form without wrappers gives plain lines such as width=720. The quotes keep the
    // shell from splitting the path or treating a '#' as a comment; a path with a single quote in
    // it would not work.
    std::istringstream in(runCapture("ffprobe -v error -show_entries stream=" + std::string(entries) +
                                     " -of default=nw=1 '" + path + "'"));
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The number of GOP headers found and how many of them lack the closed flag.
struct SGops {
    int count = 0;
    int open = 0;
};

// GOP headers in the elementary stream: closed_gop is the bit after the 25-bit time code.
SGops readGops(const std::string& path) {
    const std::vector<uint8_t> bytes = dvdtest::readAll(path);
    SGops gops;
    // Eight bytes must remain because the flag lies in the eighth. After the four-byte start code
    // the time code fills three bytes and the top bit of the next, so closed_gop is the bit 0x40
    // there.
    for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB8) {
            ++gops.count;
            if (!(bytes[i + 7] & 0x40)) ++gops.open;
        }
    }
    return gops;
}

// Picture types in the order they are coded (each B follows the references it sits between).
std::string codedPictureTypes(const std::string& path) {
    const std::vector<uint8_t> bytes = dvdtest::readAll(path);
    std::string types;
    for (size_t i = 0; i + 6 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0x00) {
            // The ten bits of the temporal reference fill byte 4 and the top two bits of byte 5,
            // and the type is the three bits that follow. A byte of 0x10 gives 2, a P picture.
            const int type = (bytes[i + 5] >> 3) & 7;
            // Only 1 to 3 may index the letters; other values become '?' so the picture still
            // counts.
            types += type >= 1 && type <= 3 ? "IPB"[type - 1] : '?';
        }
    }
    return types;
}

// The sample aspect ffprobe must report is the port's fraction in lowest terms: 2304/2160 is 16:15
// and 9216/6480 is 64:45.
struct SVideoPassCase {
    int aspect;
    const char* sar;
};

class VideoFirstPass : public ::testing::TestWithParam<SVideoPassCase> {};

TEST_P(VideoFirstPass, IsDvdShapedMpeg2WithClosedShortGops) {
    TempDir dir;
    SContext graph;
    CDisplaySystemInfo display(CDisplaySystemInfo::kFormatDVD, CDisplaySystemInfo::kNormPAL, GetParam().aspect);
    // The 352x288 frames are smaller than a disc picture, so the 720x576 found below proves that
    // the encoder scales.
    auto frames = peru::makeObject<test::CNumberedFrames>(60, 352, 288);
    auto port = peru::makeObject<CDVDMPEG2VideoPort>("extract.video.in", 1, display, frames->getDuration());
    port->setPass(1);
    port->setBitrate(6000000);
    port->setLogURI(dir.file("log#0"));
    auto encoder = peru::makeObject<CAnimationEncoder>(graph.context, frames.get(), port.get());
    const std::string out = dir.file("video.m2v");
    const SWritten written = writeStream(*encoder, out);
    EXPECT_GT(written.packets, 0);
    EXPECT_EQ(written.packetsWithoutStartCode, 0);
    // Progress is asked after writeStream has closed the encoder, so closing must not reset it.
    EXPECT_DOUBLE_EQ(encoder->getProgress(), 1.0);

    auto stream = probeStream(out, "codec_name,width,height,sample_aspect_ratio,r_frame_rate");
    EXPECT_EQ(stream["codec_name"], "mpeg2video");
    EXPECT_EQ(stream["width"], "720");
    EXPECT_EQ(stream["height"], "576");
    EXPECT_EQ(stream["r_frame_rate"], "25/1");
    EXPECT_EQ(stream["sample_aspect_ratio"], GetParam().sar);

    const std::string display_order = dvdtest::probePictureTypes(out);
    // One picture for each of the 60 source frames: none is dropped or repeated.
    EXPECT_EQ(display_order.size(), 60u);
    EXPECT_EQ(display_order.find("BB"), std::string::npos) << display_order;
    size_t last = 0;
    for (size_t i = 1; i <= display_order.size(); ++i) {
        if (i == display_order.size() || display_order[i] == 'I') {
            EXPECT_LE(i - last, 12u) << display_order;
            last = i;
        }
    }
    const std::string coded = codedPictureTypes(out);
    // Needed beside the check for "BB", which a stream with no B pictures at all would also pass.
    EXPECT_NE(coded.find('B'), std::string::npos) << coded;
    const SGops gops = readGops(out);
    // Sixty pictures in groups of at most twelve need at least five GOPs.
    EXPECT_GE(gops.count, 5);
    // In a closed GOP the leading B pictures need nothing from the GOP before it, so each one can
    // be decoded by itself.
    EXPECT_EQ(gops.open, 0);
    // The first pass leaves its statistics for a second one.
    EXPECT_GT(dvdtest::readAll(dir.file("log#0")).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Aspects, VideoFirstPass,
                         ::testing::Values(SVideoPassCase{CDisplaySystemInfo::kAspect4to3, "16:15"},
                                           SVideoPassCase{CDisplaySystemInfo::kAspect16to9, "64:45"}));

// One encoder is run three times while the test changes the port between runs. The new pass number
// must therefore take effect at the next open, not when the encoder is built.
TEST(VideoSecondPass, ReadsTheFirstPassLog) {
    TempDir dir;
    SContext graph;
    CDisplaySystemInfo display(CDisplaySystemInfo::kFormatDVD, CDisplaySystemInfo::kNormPAL,
                               CDisplaySystemInfo::kAspect4to3);
    auto frames = peru::makeObject<test::CNumberedFrames>(25, 64, 48);
    auto port = peru::makeObject<CDVDMPEG2VideoPort>("extract.video.in", 1, display, 1.0);
    port->setLogURI(dir.file("log"));
    auto encoder = peru::makeObject<CAnimationEncoder>(graph.context, frames.get(), port.get());
    port->setPass(2);
    // Without its log the second pass cannot start.
    EXPECT_THROW(writeStream(*encoder, dir.file("none.m2v")), CError);
    // The throw left writeStream before its own close, so the encoder is closed here before it is
    // opened again.
    encoder->close();
    port->setPass(1);
    writeStream(*encoder, dir.file("first.m2v"));
    port->setPass(2);
    // Works now because the first pass has just written its log under the same name.
    const SWritten second = writeStream(*encoder, dir.file("second.m2v"));
    EXPECT_GT(second.packets, 0);
    EXPECT_EQ(dvdtest::probePictureTypes(dir.file("second.m2v")).size(), 25u);
}

// Frames of fresh noise: no quantiser brings them down to a low rate.
class CNoiseFrames : public test::CNumberedFrames {
public:
    // One 32-bit value per pixel. The cast comes before the product, which is then computed as
    // size_t.
    CNoiseFrames(int count, int width, int height)
        : CNumberedFrames(count, width, height), m_noise(static_cast<size_t>(width) * height) {}
    bool next() override {
        // The base class decides when the frames end; no noise is drawn after the last one.
        if (!CNumberedFrames::next()) return false;
        for (uint32_t& p : m_noise) {
            // A linear congruential step, relying on unsigned arithmetic wrapping at 2^32. From
            // the seed 1 it gives 1015568748, and the pixel is 3967065.
            m_seed = m_seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so they are shifted
            // out; the top byte of the pixel becomes zero.
            p = m_seed >> 8;
        }
        return true;
    }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        firstRow = reinterpret_cast<const uint8_t*>(m_noise.data());
        // The stride is in bytes, four per pixel: 2880 for a width of 720.
        stride = getFrameWidth() * 4;
    }

private:
    std::vector<uint32_t> m_noise;
    uint32_t m_seed = 1;
};

TEST(VideoSecondPass, ARateOutOfReachIsStillEncoded) {
    TempDir dir;
    SContext graph;
    CDisplaySystemInfo display(CDisplaySystemInfo::kFormatDVD, CDisplaySystemInfo::kNormPAL,
                               CDisplaySystemInfo::kAspect4to3);
    auto frames = peru::makeObject<CNoiseFrames>(25, 720, 576);
    auto port = peru::makeObject<CDVDMPEG2VideoPort>("extract.video.in", 1, display, 1.0);
    port->setLogURI(dir.file("log"));
    port->setPass(1);
    port->setBitrate(6000000);
    auto encoder = peru::makeObject<CAnimationEncoder>(graph.context, frames.get(), port.get());
    writeStream(*encoder, dir.file("first.m2v"));
    // FFmpeg's own second pass would give up on this rate (and crash doing so).
    port->setPass(2);
    // The log describes a run at 6000000. The new rate leaves 40000 bits for each of 25 pictures a
    // second, under a tenth of a bit per pixel, which noise cannot meet. The pass must still
    // deliver every picture.
    port->setBitrate(1000000);
    const SWritten second = writeStream(*encoder, dir.file("second.m2v"));
    EXPECT_GT(second.packets, 0);
    EXPECT_EQ(dvdtest::probePictureTypes(dir.file("second.m2v")).size(), 25u);
}

TEST(AudioFirstPass, IsStereoMp2At48kHzAndTheChosenRate) {
    TempDir dir;
    SContext graph;
    for (int bitrate : {384000, 256000}) {
        auto chunks = peru::makeObject<test::CNumberedChunks>(100);
        // The port is told the length of the chunks, and a new port and encoder are made for each
        // rate, so no setting carries over.
        auto port = peru::makeObject<CDVDMPEG1MP2AudioPort>("extract.audio.in", 1, chunks->getDuration());
        port->setPass(1);
        port->setBitrate(bitrate);
        port->setLogURI(dir.file("alog"));
        auto encoder = peru::makeObject<CAudioEncoder>(graph.context, chunks.get(), port.get());
        const std::string out = dir.file("sound" + std::to_string(bitrate) + ".mp2");
        const SWritten written = writeStream(*encoder, out);
        EXPECT_GT(written.packets, 0);
        // Whole MP2 frames: each packet begins with a frame sync.
        EXPECT_EQ(written.packetsWithoutFrameSync, 0);
        auto stream = probeStream(out, "codec_name,sample_rate,channels,bit_rate");
        EXPECT_EQ(stream["codec_name"], "mp2");
        EXPECT_EQ(stream["sample_rate"], "48000");
        EXPECT_EQ(stream["channels"], "2");
        // ffprobe prints bits a second, so the rate set on the port must come back digit for
        // digit.
        EXPECT_EQ(stream["bit_rate"], std::to_string(bitrate));
    }
}

TEST(Reencoders, DecodeAFileAndEncodeItForTheDisc) {
    TempDir dir;
    const std::string file = dir.file("clip#1.avi");
    // Two seconds of 320x240 video at 30 frames and mono sound at 44100 Hz. Size, frame rate,
    // channel count and sample rate all differ from the disc's, so each has to be converted.
    ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i "
                         "sine=frequency=300:sample_rate=44100 -t 2 -ac 1 -c:v mpeg4 -c:a pcm_s16le '" + file + "'"));
    auto clips = peru::makeObject<CClipFactory>();
    CDisplaySystemInfo display(CDisplaySystemInfo::kFormatDVD, CDisplaySystemInfo::kNormPAL,
                               CDisplaySystemInfo::kAspect16to9);

    // A port without duration takes the decoder's.
    auto videoPort = peru::makeObject<CDVDMPEG2VideoPort>("extract.video.in", 1, display, -1.0);
    // The re-encoder opens the file through the clip factory and shares its context, so this test
    // creates no context of its own.
    auto video = peru::makeObject<CVideoReencoder>(clips->getContext(), clips.get(), file, videoPort.get());
    writeStream(*video, dir.file("v.m2v"));
    EXPECT_NEAR(videoPort->getDuration(), 2.0, 0.1);
    auto stream = probeStream(dir.file("v.m2v"), "codec_name,width,height,r_frame_rate,sample_aspect_ratio");
    EXPECT_EQ(stream["codec_name"], "mpeg2video");
    EXPECT_EQ(stream["width"], "720");
    EXPECT_EQ(stream["r_frame_rate"], "25/1");
    EXPECT_EQ(stream["sample_aspect_ratio"], "64:45");
    // Two seconds at 25 frames make about 50 pictures out of the 60 in the file; two either way
    // are allowed at the ends.
    EXPECT_NEAR(static_cast<double>(dvdtest::probePictureTypes(dir.file("v.m2v")).size()), 50.0, 2.0);

    // A port with a duration keeps it.
    auto audioPort = peru::makeObject<CDVDMPEG1MP2AudioPort>("extract.audio.in", 1, 1.5);
    auto audio = peru::makeObject<CAudioReencoder>(clips->getContext(), clips.get(), file, audioPort.get());
    writeStream(*audio, dir.file("a.mp2"));
    // Exactly 1.5 although the clip lasts two seconds: the decoder's length fills in only a
    // duration the port does not have.
    EXPECT_EQ(audioPort->getDuration(), 1.5);
    stream = probeStream(dir.file("a.mp2"), "codec_name,sample_rate,channels");
    EXPECT_EQ(stream["codec_name"], "mp2");
    EXPECT_EQ(stream["sample_rate"], "48000");
    EXPECT_EQ(stream["channels"], "2");
}

// Here the caller drives the encoding: start, then one push for each frame, then stop. The '#' in
// the name must reach the disk unchanged although the URI carries it escaped.
TEST(AnimationPushEncoder, StartTwiceBuildsOneGraphAndStopWritesTheFile) {
    TempDir dir;
    SContext graph;
    auto frames = peru::makeObject<test::CNumberedFrames>(30, 64, 48);
    const std::string out = dir.file("cache#1.m2v");
    auto encoder = peru::makeObject<CAnimationPushEncoder>(graph.context, out, frames.get());
    encoder->start();
    PlexoGraph* built = encoder->getGraph();
    ASSERT_NE(built, nullptr);
    // A second start must keep the running graph, since a new one would lose the connection to the
    // first.
    encoder->start();
    EXPECT_EQ(encoder->getGraph(), built);
    // The test opens and advances the frames itself, because pushFrame takes the frame the source
    // currently stands on.
    frames->open();
    while (frames->next()) encoder->pushFrame();
    // The file is probed only after stop, which has to finish it; all 30 pushed frames must be in
    // it by then.
    encoder->stop();
    EXPECT_FALSE(encoder->isStarted());
    auto stream = probeStream(out, "codec_name,width,height,r_frame_rate");
    EXPECT_EQ(stream["codec_name"], "mpeg2video");
    EXPECT_EQ(stream["width"], "64");
    EXPECT_EQ(stream["r_frame_rate"], "25/1");
    EXPECT_EQ(dvdtest::probePictureTypes(out).size(), 30u);
}

}  // namespace
}  // namespace reelforge
