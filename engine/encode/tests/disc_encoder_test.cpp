// The disc encoder on hand-written content: streams and their temporary files,
// bitrates against the capacity, first passes kept or encoded again live,
// progress reports and cancelling, media of menus, and bad input.
#include <gtest/gtest.h>

#include "dvd/tests/TestMedia.h"
#include "engine/encode/DVDDiscEncoder.h"
#include "engine/core/Error.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace reelforge {
namespace {

using dvdtest::filesIn;
using dvdtest::runQuiet;
using dvdtest::TempDir;

// Records what the encoder reports; answers "cancelled" from the given report on.
class CRecordingProgress : public peru::CObject, public virtual IProgress {
public:
    // The number of stored fractions doubles as the report counter that isAborted compares with
    // abortAfter, so a report must be stored even by tests that ignore its value.
    int setProgress(double fraction) override {
        fractions.push_back(fraction);
        return 1;
    }
    // A negative abortAfter switches cancelling off. With abortAfter = 3 the answer turns true
    // once a fourth fraction is stored (4 > 3) and stays true, as the list does not shrink. The
    // cast keeps the comparison signed.
    bool isAborted() override { return abortAfter >= 0 && static_cast<int>(fractions.size()) > abortAfter; }
    int setEndTime(double) override { return 1; }
    int reportValue(int32_t) override { return 1; }
    // The three integers carry addresses of C strings. Their text is copied into one std::string,
    // such as "c1|First|video", so the record does not depend on how long the caller keeps the
    // originals.
    int reportValues(intptr_t a, intptr_t b, intptr_t c) override {
        streams.push_back(std::string(reinterpret_cast<const char*>(a)) + "|" + reinterpret_cast<const char*>(b) +
                          "|" + reinterpret_cast<const char*>(c));
        return 1;
    }
    int reportImage(const void*, int32_t, int32_t) override { return 1; }

    std::vector<double> fractions;
    std::vector<std::string> streams;
    // Set this before handing the object to the encoder; the default of -1 lets a run go through
    // to its end.
    int abortAfter = -1;
};

// Sources shared by the tests: a 2 s movie with sound, a 1.5 s one without, and a tone.
class DiscEncoderTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, since making clips with ffmpeg is slow. The
    // ffmpeg program must be installed: a failing command ends this function at its assertion, and
    // the sources after it are then not made.
    static void SetUpTestSuite() {
        s_media = new TempDir();
        const TempDir& d = *s_media;
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i "
                             "sine=frequency=300:sample_rate=44100 -t 2 -ac 1 -c:v mpeg4 -c:a pcm_s16le '" +
                             d.file("a.avi") + "'"));
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i smptebars=size=352x288:rate=25 -t 1.5 "
                             "-c:v mpeg4 '" + d.file("b.avi") + "'"));
        // Noise that changes with every frame, kept at high quality, is costly to compress. The
        // tight-disc test needs such a movie to overshoot its bitrate, so a calmer picture here
        // would defeat that test.
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc2=size=720x576:rate=25,noise=alls=40:"
                             "allf=t -t 2 -c:v mpeg4 -q:v 2 '" + d.file("noise.avi") + "'"));
        ASSERT_TRUE(runQuiet("ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=500:sample_rate=48000 -t "
                             "1.5 '" + d.file("tone.wav") + "'"));
    }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }

    // Content around the given clips, menus and raw tracks; sources are those of the shared folder.
    static std::string content(const std::string& clips, const std::string& more = "") {
        // The display system is fixed to PAL 4:3, and the tests refer to the ids "show" and "tone"
        // as "#show" and "#tone". The one playlist plays c1, so a test must define a clip c1; a
        // clip c2 is encoded although no playlist names it.
        return R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
            <infile><videotracklist id="show" duration="1.5"><track index="0" start="0" duration="1.5">
              <video src="b.avi"/></track></videotracklist><audio id="tone" src="tone.wav"/></infile>
            <clips>)" + clips + "</clips>" + more +
               R"(<playlists><playlist id="p1"><play clip="c1"/></playlist></playlists>
            <default-play playlist="p1"/><label>TEST</label></reelforge>)";
    }
    // Callers append a bare file name to this result, as in base() + "gone.png", so it has to end
    // in the path separator.
    static std::string base() { return s_media->file(""); }
    peru::P<CDVDDiscEncoder> makeEncoder(const std::string& text) {
        // The encoder is given a plain pointer, so the fixture holds the context for it. A second
        // call replaces the held context: finish working with one encoder before making the next.
        m_context = peru::makeObject<CReelforgeContext>(0);
        return peru::makeObject<CDVDDiscEncoder>(m_context.get(), text.c_str(), base().c_str());
    }

    // Read by the tests as a common source folder. A test that adds a file here has to remove it
    // again, or later tests will find it.
    static TempDir* s_media;
    peru::P<CReelforgeContext> m_context;
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // output folder.
    TempDir m_out;
};
TempDir* DiscEncoderTest::s_media = nullptr;

// Both clips mix sources named by file with sources named by "#id". The numbering runs on across
// clips: c1 owns files 0 to 2 and c2 files 3 to 5.
TEST_F(DiscEncoderTest, TwoClipsOfThreeStreamsUseTemporaryFilesZeroToFive) {
    auto encoder = makeEncoder(
        content(R"(<clip id="c1" title="First"><video src="a.avi"/><audio src="a.avi"/><audio src="#tone"/></clip>
                   <clip id="c2" title="Second"><video src="#show"/><audio src="#tone"/><audio src="a.avi"/></clip>)"));
    auto progress = peru::makeObject<CRecordingProgress>();
    const std::string folder = m_out.file("VIDEO_TS");
    // The encoder expects an existing folder; a missing one is an error, as the last test of this
    // file checks.
    std::filesystem::create_directories(folder);
    // A capacity of -1 means no limit. This call stops after the first passes and leaves their
    // files in place, so they can be inspected before deleteTempFiles.
    encoder->encodeStreams(folder, -1, progress.get());

    // No limit: the highest rates, and every first pass is used.
    EXPECT_EQ(encoder->getVideoBitrate(), 6000000);
    EXPECT_EQ(encoder->getAudioBitrate(), 384000);
    ASSERT_EQ(encoder->getStreams().size(), 6u);
    // The loop ties the position in the stream list to the number in both temporary names, and
    // checks that each port received the rate of its own kind.
    for (size_t n = 0; n < 6; ++n) {
        const SSource& s = *encoder->getStreams()[n];
        EXPECT_EQ(s.encodedFileName, folder + "/temp_encoded" + std::to_string(n));
        EXPECT_EQ(s.twoPassLogName, folder + "/temp_twopasslog" + std::to_string(n));
        EXPECT_TRUE(std::filesystem::exists(s.encodedFileName)) << n;
        EXPECT_GT(s.encodedSize, 0) << n;
        EXPECT_FALSE(s.livePass) << n;
        EXPECT_EQ(s.port->getBitrate(), s.kind == SSource::kAudio ? 384000 : 6000000) << n;
    }
    EXPECT_EQ(progress->streams,
              (std::vector<std::string>{"c1|First|video", "c1|First|audio", "c1|First|audio", "c2|Second|video",
                                        "c2|Second|audio", "c2|Second|audio"}));
    ASSERT_FALSE(progress->fractions.empty());
    // The last report has to reach the full 1.0, with a small tolerance for rounding while the
    // shares of the streams are added up.
    EXPECT_NEAR(progress->fractions.back(), 1.0, 1e-9);
    // Progress may pause but must not run backwards: is_sorted accepts equal neighbours and fails
    // on any step down.
    EXPECT_TRUE(std::is_sorted(progress->fractions.begin(), progress->fractions.end()));

    encoder->deleteTempFiles();
    // An empty list shows that the pass logs went away together with the encoded streams.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

TEST_F(DiscEncoderTest, WritesTheDiscAndLeavesNoTemporaryFile) {
    auto encoder = makeEncoder(content(R"(<clip id="c1" title="First"><video src="a.avi"/><audio src="a.avi"/></clip>
                                          <clip id="c2" title="Second"><video src="#show"/><audio src="#tone"/></clip>)"));
    auto progress = peru::makeObject<CRecordingProgress>();
    const std::string folder = m_out.file("VIDEO_TS");
    std::filesystem::create_directories(folder);
    encoder->encode(folder, -1, progress.get());
    // The whole folder is compared, so a leftover temp_encoded or temp_twopasslog file fails the
    // test just as a missing disc file does.
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                                         "VTS_01_0.IFO", "VTS_01_1.VOB"}));
    EXPECT_NEAR(progress->fractions.back(), 1.0, 1e-9);
    // Each clip is written into its element for the structure.
    EXPECT_EQ(encoder->getMedia().count("clip-c1"), 1u);
    // Clip c2 has its media too, although the playlist of content() plays c1 alone: the media
    // follow the clips, not the playlists.
    EXPECT_EQ(encoder->getMedia().count("clip-c2"), 1u);
}

// "silent" names no file: the sound tracks play silence for it.
TEST_F(DiscEncoderTest, ASilentSoundTrackNeedsNoFile) {
    // The editor's jobs give a project without music such a sound track.
    const std::string text = R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
        <infile><videotracklist id="show" duration="1.5"><track index="0" start="0" duration="1.5">
          <video src="b.avi"/></track></videotracklist><audiotracklist id="quiet" duration="1.5">
          <track index="0" start="0" duration="1.5"><audio starttime="0" duration="1.5" src="silent"/></track>
          </audiotracklist></infile>
        <clips><clip id="c1"><video src="#show"/><audio src="#quiet"/></clip></clips>
        <playlists><playlist id="p1"><play clip="c1"/></playlist></playlists>
        <default-play playlist="p1"/><label>TEST</label></reelforge>)";
    auto encoder = makeEncoder(text);
    auto progress = peru::makeObject<CRecordingProgress>();
    const std::string folder = m_out.file("VIDEO_TS");
    std::filesystem::create_directories(folder);
    encoder->encode(folder, -1, progress.get());
    EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                                         "VTS_01_0.IFO", "VTS_01_1.VOB"}));
}

TEST_F(DiscEncoderTest, CancellingLeavesNoTemporaryFile) {
    auto encoder = makeEncoder(content(R"(<clip id="c1"><video src="a.avi"/><audio src="a.avi"/></clip>)"));
    auto progress = peru::makeObject<CRecordingProgress>();
    // The first three reports pass and the fourth turns the answer to "cancelled", so the abort
    // comes after encoding has begun and there is something to clean up.
    progress->abortAfter = 3;
    const std::string folder = m_out.file("VIDEO_TS");
    std::filesystem::create_directories(folder);
    try {
        encoder->encode(folder, -1, progress.get());
        ADD_FAILURE() << "went on after the cancel";
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 8);
        EXPECT_NE(std::string(e.getWhat()).find("User abort"), std::string::npos) << e.getWhat();
    }
    // The test does not call deleteTempFiles itself: encode has to clear the folder on its way out
    // through the exception.
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
}

TEST_F(DiscEncoderTest, TooSmallACapacityFailsBeforeWritingAnything) {
    auto encoder = makeEncoder(content(R"(<clip id="c1"><video src="a.avi"/><audio src="a.avi"/></clip>)"));
    auto progress = peru::makeObject<CRecordingProgress>();
    const std::string folder = m_out.file("VIDEO_TS");
    std::filesystem::create_directories(folder);
    try {
        // The capacity is in bytes: 100000 x 8 / 2 s leaves 400 kbit/s for picture, sound and disc
        // overhead together, which the encoder refuses with code 18.
        encoder->encode(folder, 100000, progress.get());
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 18);
    }
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{});
    // No stream was announced, so the refusal came from the calculation and not from a first pass
    // that turned out too big.
    EXPECT_TRUE(progress->streams.empty());
}

// Media names use the position of the menu. m0 has no background and gets no media, yet it uses up
// number 0, so the background of m1 is found under "menu-1". Closing the gap would attach a
// background to the wrong menu.
TEST_F(DiscEncoderTest, AMenuWithoutBackgroundStillCountsForTheMediaNames) {
    auto encoder = makeEncoder(content(R"(<clip id="c1"><video src="a.avi"/></clip>)",
                                       R"(<menus><menu id="m0"/><menu id="m1"><background><video src="b.avi"/>
                                          </background></menu></menus>)"));
    EXPECT_EQ(encoder->getMedia().count("menu-0"), 0u);
    EXPECT_EQ(encoder->getMedia().count("menu-1"), 1u);
    // Stream 0 is the video of c1 and stream 1 the background of m1; m0 adds none. The list is
    // complete after construction, before anything is encoded, and clipId holds the menu's id for
    // a background.
    ASSERT_EQ(encoder->getStreams().size(), 2u);
    EXPECT_EQ(encoder->getStreams()[1]->clipId, "m1");
}

TEST_F(DiscEncoderTest, AStreamReferenceTakesOnlyItsOwnRawTrack) {
    // "#a1" must not take the track of "a10".
    const std::string raw = R"(<raw-tracks>
        <audio id="a10_RAW" title="Ten" filename=")" + m_out.file("ten.mp2") + R"(" duration="1.5">
          <sequence><audio src="tone.wav"/></sequence></audio>
        <audio id="a1_RAW" title="One" filename=")" + m_out.file("one.mp2") + R"(" duration="1.5">
          <sequence><audio src="tone.wav"/></sequence></audio></raw-tracks>)";
    // a10 stands before a1 in the raw tracks, so a search that accepts the first id beginning with
    // "a1" would pick the wrong track.
    std::string text = content(R"(<clip id="c1"><video src="a.avi"/><audio src="#a1"/></clip>)");
    text.insert(text.find("<infile>"), raw);
    // The position is searched again after the first insertion, which has moved everything behind
    // it. The reference leads from "#a1" to the audio-encoded element, and from its raw-id to the
    // track a1_RAW.
    text.insert(text.find("</infile>"), R"(<audio-encoded id="a1" title="One" filename=")" + m_out.file("one.mp2") +
                                            R"(" raw-id="a1_RAW" duration="1.5"/>)");
    auto encoder = makeEncoder(text);
    auto progress = peru::makeObject<CRecordingProgress>();
    const std::string folder = m_out.file("VIDEO_TS");
    std::filesystem::create_directories(folder);
    encoder->encodeStreams(folder, -1, progress.get());
    const SSource& audio = *encoder->getStreams()[1];
    // A raw track is encoded to the file it names instead of a temp_encoded file in the output
    // folder. The pass log is put beside that file and still carries the stream's number, here 1
    // because the video is stream 0.
    EXPECT_EQ(audio.encodedFileName, m_out.file("one.mp2"));
    EXPECT_EQ(audio.twoPassLogName, m_out.file("one.mp2") + "_temp_twopasslog1");
    EXPECT_TRUE(std::filesystem::exists(m_out.file("one.mp2")));
    // Had the track of a10 been taken or encoded as well, ten.mp2 would exist.
    EXPECT_FALSE(std::filesystem::exists(m_out.file("ten.mp2")));
    encoder->deleteTempFiles();
    // Cleaning up also reaches this file, although it lies outside the VIDEO_TS folder given to
    // encodeStreams.
    EXPECT_FALSE(std::filesystem::exists(m_out.file("one.mp2")));
}

TEST_F(DiscEncoderTest, ATightDiscEncodesLiveOnlyTheStreamsAboveTheirShare) {
    // 3.5 s of video on a disc that leaves about 3 Mbit/s: the noisy movie overshoots in its
    // first pass, the calm one stays far below.
    const int64_t capacity = 1600000;
    // 1600000 bytes x 8 / 3.5 s is about 3.66 Mbit/s in all; overhead takes its part before the
    // video gets its rate.
    auto encoder = makeEncoder(content(R"(<clip id="c1"><video src="noise.avi"/></clip>
                                          <clip id="c2"><video src="b.avi"/></clip>)"));
    auto progress = peru::makeObject<CRecordingProgress>();
    const std::string folder = m_out.file("VIDEO_TS");
    std::filesystem::create_directories(folder);
    encoder->encodeStreams(folder, capacity, progress.get());
    // False means that the first passes together are too big for the disc, which is what makes the
    // encoder look for streams to encode again.
    EXPECT_FALSE(encoder->getDiscFits());
    const SSource& noisy = *encoder->getStreams()[0];
    const SSource& calm = *encoder->getStreams()[1];
    const double target = static_cast<double>(encoder->getVideoBitrate());
    // encodedSize is in bytes and duration in seconds, so size x 8 / duration is the average rate
    // in bit/s, comparable with the target.
    EXPECT_GT(noisy.encodedSize * 8.0 / noisy.duration, target);
    EXPECT_LT(calm.encodedSize * 8.0 / calm.duration, target);
    EXPECT_TRUE(noisy.livePass);
    // The port already stands at its second pass and the first-pass file is gone, because this
    // stream will be produced anew during multiplexing. The calm stream keeps its file, which is
    // used as it is.
    EXPECT_EQ(noisy.port->getPass(), 2);
    EXPECT_FALSE(std::filesystem::exists(noisy.encodedFileName));
    EXPECT_FALSE(calm.livePass);
    EXPECT_TRUE(std::filesystem::exists(calm.encodedFileName));
    encoder->deleteTempFiles();

    // The whole run: the second pass runs while multiplexing and the disc fits.
    auto whole = makeEncoder(content(R"(<clip id="c1"><video src="noise.avi"/></clip>
                                        <clip id="c2"><video src="b.avi"/></clip>)"));
    const std::string disc = m_out.file("disc");
    std::filesystem::create_directories(disc);
    // The recorder is used again and simply grows; nothing below reads it.
    whole->encode(disc, capacity, progress.get());
    int64_t bytes = 0;
    // All files count, the IFO and BUP files as well as the VOB, since the capacity is that of the
    // whole disc.
    for (const std::string& name : filesIn(disc)) bytes += std::filesystem::file_size(disc + "/" + name);
    EXPECT_LE(bytes, capacity);
    EXPECT_EQ(filesIn(disc), (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP", "VTS_01_0.IFO",
                                                       "VTS_01_1.VOB"}));
}

struct SBadCase {
    const char* name;
    std::string text;
    // A negative code leaves the error code unchecked, for a case where the text alone matters.
    int code;
    // Text that must occur somewhere in the error's string or description; it need not be the
    // whole message.
    std::string named;
};

TEST_F(DiscEncoderTest, BadContentIsReported) {
    const SBadCase cases[] = {
        {"no XML", "<reelforge><clips>", 5, ""},
        {"no display system", "<reelforge><clips/></reelforge>", 0, "display-system"},
        {"no clips", R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="4:3"/></reelforge>)", 0,
         "clips"},
        {"no clip", R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="4:3"/><clips/></reelforge>)",
         0, "clip"},
        {"missing file", content(R"(<clip id="c1"><video src="gone.avi"/></clip>)"), -1, "gone.avi"},
        // Files a description or a sound track names are checked before anything is made.
        {"missing picture",
         content(R"(<clip id="c1"><video><filter><uri name="first" value="gone.png"/></filter></video></clip>)"),
         9, "picture " + base() + "gone.png: No such file or directory"},
        {"missing description", content(R"(<clip id="c1"><video src="gone.m3danim"/></clip>)"), 9,
         "animation description " + base() + "gone.m3danim"},
        {"empty sound", content(R"(<clip id="c1"><audio src="empty.mp3"/></clip>)"), 17,
         "sound file " + base() + "empty.mp3: the file is empty"},
    };
    { std::ofstream(base() + "empty.mp3"); }
    for (const SBadCase& c : cases) {
        try {
            // The encoder is built inside the try block, so a case passes whether the constructor
            // or encode raises the error.
            auto encoder = makeEncoder(c.text);
            auto progress = peru::makeObject<CRecordingProgress>();
            // The output folder exists here, so a folder error cannot hide the fault that the case
            // is about.
            encoder->encode(m_out.file(""), -1, progress.get());
            ADD_FAILURE() << c.name;
        } catch (const CError& e) {
            if (c.code >= 0) {
                EXPECT_EQ(e.getCode(), c.code) << c.name;
            }
            // String and description are joined because the expected name may stand in either of
            // them.
            const std::string all = std::string(e.getString()) + " " + e.getWhat();
            EXPECT_NE(all.find(c.named), std::string::npos) << c.name << ": " << all;
        }
    }
    // The shared folder outlives this test, so the zero-length sound file made for the last case
    // is taken away again.
    std::filesystem::remove(base() + "empty.mp3");
    // Checked once after all cases: none of the failed runs may have left a file behind.
    EXPECT_EQ(filesIn(m_out.file("")), std::vector<std::string>{});
}

TEST_F(DiscEncoderTest, AnUnwritableFolderIsAnOperatingSystemError) {
    auto encoder = makeEncoder(content(R"(<clip id="c1"><video src="a.avi"/></clip>)"));
    auto progress = peru::makeObject<CRecordingProgress>();
    try {
        // Even the parent folder is absent. The encoder has to report this rather than create the
        // path.
        encoder->encode(m_out.file("missing/VIDEO_TS"), -1, progress.get());
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 9);
        // Named before any stream is encoded into it.
        EXPECT_EQ(std::string(e.getString()), m_out.file("missing/VIDEO_TS")) << e.getString();
        EXPECT_NE(std::string(e.getWhat()).find("output folder"), std::string::npos) << e.getWhat();
    }
}

}  // namespace
}  // namespace reelforge
