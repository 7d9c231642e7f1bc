// The decoder choice, decoder graphs and clips on files made with the ffmpeg
// program; ffprobe judges what the engine reports.
#include "engine/media/ClipFactory.h"
#include "engine/media/DecoderGraphs.h"
#include "engine/core/Trace.h"
#include "engine/testsupport/ErrorTestHelpers.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace reelforge::test {
namespace {

using peru_test::commandOutput;

// The 6 s MPEG-2 program stream: plain red pictures, 25 fps, with MP2 sound.
void makeProgramStream(const std::string& file) {
    // A failed fatal assertion leaves this helper but not the test that called it: the test is
    // marked failed and still runs on with the file name.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=red:s=160x120:r=25:d=6 -f lavfi -i "
                           "sine=f=440:r=48000:d=6 -c:v mpeg2video -q:v 4 -c:a mp2 -b:a 128k -f vob '" +
                           file + "'")
                              .c_str()),
              0);
}

// The arguments reach the shell as they stand, so they may hold options and filters, while the
// file name is quoted and may contain spaces. The arguments are printed on failure to tell which
// file could not be made.
void makeMedia(const std::string& args, const std::string& file) {
    ASSERT_EQ(std::system(("ffmpeg -v error -y " + args + " '" + file + "'").c_str()), 0) << args;
}

// Asks ffprobe for one value and reads it as a number. The nw and nk options strip the section
// lines and the key, leaving bare digits for atof. Output without a number gives 0.0, so a failed
// probe shows up as a mismatch in the comparison.
double probeNumber(const std::string& entries, const std::string& file, const char* stream = "v:0") {
    const std::string out = commandOutput("ffprobe -v error -select_streams " + std::string(stream) +
                                          " -show_entries " + entries + " -of default=nw=1:nk=1 '" + file + "'");
    return std::atof(out.c_str());
}

// Records what the search asks the application.
class CRecordingProgress : public peru::CObject, public virtual IDecoderProgress {
public:
    void nextDecoder() override { ++nextCount; }
    void finished() override { ++finishedCount; }
    // Keeps the attempt as one string, such as "3 ffmpeg05.decoder video.0", then answers 1 once
    // more than abortAt attempts are on the list. The attempt is stored first, so with abortAt 0
    // the very first call already has size 1 and answers 1.
    int32_t tryingDecoder(int32_t phase, const char* decoder, const char* stream) override {
        tried.push_back(std::to_string(phase) + " " + decoder + " " + stream);
        return abortAt >= 0 && static_cast<int>(tried.size()) > abortAt ? 1 : 0;
    }
    std::vector<std::string> tried;
    int nextCount = 0, finishedCount = 0;
    // Negative means the search is never stopped. A test that wants an abort must set this before
    // it starts the search.
    int abortAt = -1;
};

// A new fixture, and so a new factory, is built for each test. Stored decode results therefore do
// not carry over, and the search count starts at zero.
class DecoderMedia : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink captures this fixture, so it must not outlive it; TearDown puts the previous
        // sink back.
        m_previous = setTraceSink([this](std::string_view line) {
            // A search is recognised by its trace text alone. The spelling must match the engine's
            // line letter for letter, or the count stays at zero.
            if (line.find("retreiveDecodeInfo for") != std::string_view::npos) ++searches;
        });
        factory = peru::makeObject<CClipFactory>();
    }
    void TearDown() override { setTraceSink(m_previous); }

    std::string file(const char* name) { return folder.file(name); }
    // Makes the file at the first call and hands out the same name afterwards, so tests that need
    // no stream do not run ffmpeg for it. The reference points at a member and holds as long as
    // the fixture.
    const std::string& programStream() {
        if (m_programStream.empty()) {
            m_programStream = file("six.mpg");
            makeProgramStream(m_programStream);
        }
        return m_programStream;
    }

    // Declared before the factory, so it is destroyed after it, as members go in reverse order.
    peru_test::CTempFolder folder;
    peru::P<CClipFactory> factory;
    int searches = 0;

private:
    TraceSink m_previous;
    std::string m_programStream;
};

TEST_F(DecoderMedia, AProgramStreamChoosesTheMpegDecoderWithSeekingAndItsDuration) {
    const std::string& mpg = programStream();
    // The first request runs the search and settles both streams. The audio request after it is
    // answered from the store, which is why the count stays at 1.
    const SDecodeInfo video = factory->getDecodeInfo(SDecodeKey{mpg, "video.0"});
    const SDecodeInfo audio = factory->getDecodeInfo(SDecodeKey{mpg, "audio.0"});
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(video.decoderName, "ffmpeg05.decoder");
    EXPECT_EQ(audio.decoderName, "ffmpeg05.decoder");
    EXPECT_TRUE(video.seekSupported);
    EXPECT_TRUE(video.streamExpected);
    EXPECT_TRUE(audio.streamExpected);
    EXPECT_TRUE(video.licenseFree);
    EXPECT_EQ(video.width, 160);
    EXPECT_EQ(video.height, 120);
    // The tolerance of 0.04 s is one picture at 25 fps.
    EXPECT_NEAR(video.duration, probeNumber("format=duration", mpg), 0.04);
    // Checks against the length given to ffmpeg too, so that the engine and ffprobe cannot agree
    // on a wrong number.
    EXPECT_NEAR(video.duration, 6.0, 0.04);
    // Compared exactly: both calls must report the same number for the stream, not two separate
    // measurements.
    EXPECT_DOUBLE_EQ(factory->getStreamDuration(mpg.c_str(), "video.0"), video.duration);
    EXPECT_TRUE(factory->isClipFlagSet(mpg.c_str()));
    EXPECT_TRUE(factory->isAudioClipFlagSet(mpg.c_str()));
    EXPECT_DOUBLE_EQ(factory->getStreamStartTime(mpg.c_str(), "audio.0"), 0.0);
}

TEST_F(DecoderMedia, ASourceTextForcesItsDecoderAndStart) {
    const std::string& mpg = programStream();
    // The text carries the path after the prefix, then the options after the question mark. No end
    // is given, which shows below as an endTime of -1.0.
    const std::string source = "decsrc:" + mpg + "?decoder=directshow.decoder&start=1.5";
    peru::P<CRecordingProgress> progress = peru::makeObject<CRecordingProgress>();
    SDecodeInfo video;
    ASSERT_TRUE(factory->getDecodeInfo(SDecodeKey{source, "video.0"}, video, progress.get()));
    // Whatever was tried must name the forced decoder, so the search may not fall back on another
    // one.
    for (const std::string& tried : progress->tried) EXPECT_NE(tried.find("directshow.decoder"), std::string::npos);
    EXPECT_EQ(video.decoderName, "directshow.decoder");
    // The prefix and the options are gone from the uri; what remains is the plain path.
    EXPECT_EQ(video.uri, mpg);
    EXPECT_DOUBLE_EQ(video.startTime, 1.5);
    EXPECT_DOUBLE_EQ(video.endTime, -1.0);
    // The duration counts from the forced start, so 6.0 s of file less 1.5 s leaves about 4.5 s.
    EXPECT_NEAR(video.duration, probeNumber("format=duration", mpg) - 1.5, 0.04);
    // The start belongs to the source text and not to one stream, so the sound, which the call
    // above did not ask for, begins there too.
    EXPECT_DOUBLE_EQ(factory->getStreamStartTime(source.c_str(), "audio.0"), 1.5);
}

TEST_F(DecoderMedia, AnAviGoesToTheSystemDecoder) {
    const std::string avi = file("clip.avi");
    makeMedia("-f lavfi -i testsrc=s=96x64:r=25:d=3 -f lavfi -i sine=d=3 -c:v mpeg4 -c:a libmp3lame", avi);
    // Both streams are checked, and the stream name is printed on failure to tell which one went
    // elsewhere.
    for (const char* stream : {"video.0", "audio.0"}) {
        const SDecodeInfo info = factory->getDecodeInfo(SDecodeKey{avi, stream});
        EXPECT_EQ(info.decoderName, "directshow.decoder") << stream;
        EXPECT_TRUE(info.seekSupported) << stream;
    }
}

TEST_F(DecoderMedia, AnElementaryVideoStreamNeverTriesAudio) {
    const std::string m2v = file("video.m2v");
    makeMedia("-f lavfi -i testsrc=s=96x64:r=25:d=3 -c:v mpeg2video", m2v);
    peru::P<CRecordingProgress> progress = peru::makeObject<CRecordingProgress>();
    SDecodeInfo info;
    ASSERT_TRUE(factory->getDecodeInfo(SDecodeKey{m2v, "video.0"}, info, progress.get()));
    EXPECT_EQ(info.decoderName, "ffmpeg05.decoder");
    // The whole list is compared, so one video attempt is all that may happen; an attempt on the
    // missing sound would add a second string.
    EXPECT_EQ(progress->tried, std::vector<std::string>{"3 ffmpeg05.decoder video.0"});
    EXPECT_EQ(progress->finishedCount, 1);
    const CError error = errorOf([&] { factory->createDecoder(nullptr, m2v, 0.0, "audio.0", nullptr); });
    EXPECT_EQ(error.getCode(), -1);
    // The request for the sound started no new search: the one made for the video had already
    // settled that stream.
    EXPECT_EQ(searches, 1);
}

TEST_F(DecoderMedia, AFileNoDecoderReadsKeepsItsFirstErrorAndIsNotSearchedAgain) {
    const std::string junk = file("x.mpg");
    {
        // The fixed seed gives the same 8192 bytes in each run, so the outcome does not change
        // from run to run.
        std::mt19937 random(7);
        std::ofstream out(junk, std::ios::binary);
        for (int i = 0; i < 8192; ++i) out.put(static_cast<char>(random()));
    }
    peru::P<CRecordingProgress> progress = peru::makeObject<CRecordingProgress>();
    SDecodeInfo info;
    // The call returns true although nothing can read the file. A failure is an answer as well,
    // and it is told by hasError and the error in the info.
    ASSERT_TRUE(factory->getDecodeInfo(SDecodeKey{junk, "video.0"}, info, progress.get()));
    EXPECT_TRUE(info.hasError);
    ASSERT_FALSE(progress->tried.empty());
    EXPECT_EQ(progress->tried.front(), "3 ffmpeg05.decoder video.0");
    // the first error is the first decoder's: it names the file
    EXPECT_EQ(info.error.getCode(), 11);
    EXPECT_NE(std::string(info.error.getXML()).find("x.mpg"), std::string::npos);
    // Creating a decoder raises the stored error, so its codes must equal those the search
    // reported.
    const CError thrown = errorOf([&] { factory->createDecoder(nullptr, junk, 0.0, "video.0", nullptr); });
    EXPECT_EQ(thrown.getCode(), info.error.getCode());
    EXPECT_EQ(thrown.getAdditionalCode(), info.error.getAdditionalCode());
    // The result is dropped on purpose. The call is here for the counter below: the audio stream
    // of a failed file must be answered without a new search too.
    errorOf([&] { factory->getStreamDuration(junk.c_str(), "audio.0"); });
    EXPECT_EQ(searches, 1);
}

TEST_F(DecoderMedia, AnAbortLeavesBothStreamsUndetermined) {
    const std::string& mpg = programStream();
    peru::P<CRecordingProgress> progress = peru::makeObject<CRecordingProgress>();
    // With 0 the first attempt is already answered with 1, so no decoder gets chosen.
    progress->abortAt = 0;
    SDecodeInfo info;
    EXPECT_FALSE(factory->getDecodeInfo(SDecodeKey{mpg, "audio.0"}, info, progress.get()));
    // The progress object hears the end of the search after an abort as well, so a caller can rely
    // on it to close its display.
    EXPECT_EQ(progress->finishedCount, 1);
    const std::string before = factory->writeDecodeInfoReport();
    // The space after the word matters: without it the text would also match the root element,
    // reelforge:decoder-info-store, which the report has in any case.
    EXPECT_EQ(before.find("reelforge:decoder "), std::string::npos) << before;
    // An aborted search leaves no final answer behind. The same request without a progress object
    // searches again and finds the decoder, which makes two searches.
    EXPECT_EQ(factory->getDecodeInfo(SDecodeKey{mpg, "audio.0"}).decoderName, "ffmpeg05.decoder");
    EXPECT_EQ(searches, 2);
}

TEST_F(DecoderMedia, BadRequestsRaiseTheirErrors) {
    const std::string& mpg = programStream();
    // The program stream was made with one video stream, so index 1 names nothing in it.
    EXPECT_EQ(errorOf([&] { factory->getDecodeInfo(SDecodeKey{mpg, "video.1"}); }).getCode(), 10);
    EXPECT_EQ(errorOf([&] { factory->getDecodeInfo(SDecodeKey{"decsrc:" + mpg + "?decoder=none.decoder", "video.0"}); })
                  .getCode(),
              29);
    // The general code is the same 11 as for an unreadable file; the additional code is what tells
    // that the file could not be opened.
    const CError missing = errorOf([&] { factory->getDecodeInfo(SDecodeKey{file("missing.mpg"), "video.0"}); });
    EXPECT_EQ(missing.getCode(), 11);
    EXPECT_EQ(missing.getAdditionalCode(), PLEXO_ERROR_OPENFILE);
    // the bad stream name never starts a search; the unknown decoder ends one without storing
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(errorOf([&] { factory->getDecodeInfo(SDecodeKey{"decsrc:" + mpg + "?decoder=none.decoder", "audio.0"}); })
                  .getCode(),
              29);
    // The unknown decoder left no entry for either stream, so asking for the sound searched once
    // more: 2 + 1 = 3.
    EXPECT_EQ(searches, 3);
}

TEST_F(DecoderMedia, TheReportListsEveryEntryInKeyOrder) {
    const std::string& mpg = programStream();
    // The name sorts before six.mpg in the same folder, which fixes the order of keys expected at
    // the end.
    const std::string junk = file("a-junk.mp2");
    {
        std::ofstream out(junk);
        out << "not sound at all";
    }
    // Asks for one stream of this file, and the request below for one of the other. The report
    // still lists both streams of each.
    factory->getStreamDuration(mpg.c_str(), "video.0");
    SDecodeInfo info;
    // The result is not checked here; the call is needed to put the failed file into the store. A
    // null progress object is allowed.
    factory->getDecodeInfo(SDecodeKey{junk, "audio.0"}, info, nullptr);
    const std::string text = factory->writeDecodeInfoReport();
    TiXmlDocument document;
    document.Parse(text.c_str());
    ASSERT_FALSE(document.Error()) << text;
    const TiXmlElement* root = document.RootElement();
    EXPECT_STREQ(root->Value(), "reelforge:decoder-info-store");
    EXPECT_NE(std::string(root->Attribute("xmlns:reelforge")).find("/report/reelforge"), std::string::npos);
    std::vector<std::string> keys;
    for (const TiXmlElement* e = root->FirstChildElement("reelforge:entry"); e;
         e = e->NextSiblingElement("reelforge:entry")) {
        keys.push_back(std::string(e->Attribute("src")) + " " + e->Attribute("stream"));
        // The right side is a std::string, so this compares the characters and not the pointers.
        if (e->Attribute("src") == mpg) {
            const TiXmlElement* decoder = e->FirstChildElement("reelforge:decoder");
            ASSERT_NE(decoder, nullptr);
            EXPECT_STREQ(decoder->Attribute("id"), "ffmpeg05.decoder");
            EXPECT_STREQ(decoder->FirstChildElement("reelforge:seek")->Attribute("supported"), "true");
            const char* seconds = e->FirstChildElement("reelforge:duration")->Attribute("seconds");
            // The length is compared and not the digits, since the measured duration may be a
            // little off 6. One digit, a point and six decimals make 8 characters.
            EXPECT_EQ(std::string(seconds).size(), std::string("6.000000").size()) << seconds;
        } else if (std::string(e->Attribute("stream")) == "audio.0") {
            EXPECT_NE(e->FirstChildElement("error"), nullptr);  // the sound no decoder reads
        }
    }
    // Two requests give four entries, sorted by file first and by stream name within a file.
    EXPECT_EQ(keys, (std::vector<std::string>{junk + " audio.0", junk + " video.0", mpg + " audio.0",
                                              mpg + " video.0"}));
    const std::string saved = file("report.xml");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // xmllint reads it.
    std::ofstream(saved) << text;
    EXPECT_EQ(std::system(("xmllint --noout '" + saved + "'").c_str()), 0);
}

// ---- graphs ----------------------------------------------------------------------------

TEST_F(DecoderMedia, TheFrameGraphDeliversRedFramesAtTheAskedSize) {
    const std::string& mpg = programStream();
    // The file is 160x120, so frames of 720x576 show that the graph scales to the size asked for.
    peru::P<CXRGBDecoderGraph> graph = peru::makeObject<CXRGBDecoderGraph>(factory->getContext(), factory.get(), mpg,
                                                                           720, 576, 128, 117, 0.0, -1.0, 25, 1);
    graph->seek(1.0);  // never opened: nothing to tell
    CPlexoDataPacketStream frames(graph.get());
    frames.open();
    ASSERT_TRUE(frames.readPacket());
    PlexoTable* packet = frames.getPacket();
    EXPECT_EQ(plexo_tableGetInt(packet, "width", 0), 720);
    EXPECT_EQ(plexo_tableGetInt(packet, "height", 0), 576);
    const void* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(plexo_tableGetData(packet, "data", &bytes, &size));
    // The line step is kept signed and the first line has its own offset, so the address below
    // also works for a picture stored bottom up.
    const int64_t stride = plexo_tableGetInt(packet, "linedelta", 0);
    const auto* row = static_cast<const uint8_t*>(bytes) + plexo_tableGetInt(packet, "firstlineoffset", 0);
    uint32_t pixel;
    // Row 288 and column 360 are the middle of a 720x576 picture, at 4 bytes a pixel. Copying the
    // bytes avoids an unaligned read.
    std::memcpy(&pixel, row + 288 * stride + 360 * 4, 4);
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The limits are wide because
    // MPEG-2 coding and the colour conversion shift pure red a little.
    EXPECT_GT((pixel >> 16) & 0xff, 200u) << std::hex << pixel;
    EXPECT_LT((pixel >> 8) & 0xff, 60u) << std::hex << pixel;
    EXPECT_LT(pixel & 0xff, 60u) << std::hex << pixel;
    frames.close();
}

TEST_F(DecoderMedia, TheSoundGraphDeliversStereoShortsAtTheAskedRate) {
    const std::string& mpg = programStream();
    peru::P<CAudioDecoderGraph> graph =
        peru::makeObject<CAudioDecoderGraph>(factory->getContext(), factory.get(), mpg, 0.0, -1.0, 48000);
    CPlexoDataPacketStream sound(graph.get());
    sound.open();
    ASSERT_TRUE(sound.readPacket());
    PlexoTable* packet = sound.getPacket();
    EXPECT_EQ(plexo_tableGetInt(packet, "samplerate", 0), 48000);
    EXPECT_EQ(plexo_tableGetInt(packet, "channels", 0), 2);
    EXPECT_STREQ(plexo_tableGetString(packet, "format", ""), "pcm.interleaved");
    EXPECT_EQ(plexo_tableGetInt(packet, "pcm.bitspervalue", 0), 16);
    EXPECT_GT(plexo_dataGetSize(sound.getDataObject()), 0u);
    // Two channels of 16 bits make 4 bytes per sample frame, so a packet must hold whole frames.
    EXPECT_EQ(plexo_dataGetSize(sound.getDataObject()) % 4, 0u);
    sound.close();
}

TEST_F(DecoderMedia, ARawDecoderReportsTheStreamAndStartsWhereItWasOpened) {
    const std::string& mpg = programStream();
    // The raw decoder is built here without a search by the factory, so the test sees to the
    // plug-in itself before opening.
    ensurePluginLoaded(factory->getContext(), "ffmpeg05.decoder");
    for (double start : {0.0, 2.0}) {
        peru::P<CRawDecoder> raw = peru::makeObject<CRawDecoder>(factory->getContext(), mpg, 2, "ffmpeg05.decoder",
                                                                 "ffmpeg05.decoder.video.0", start);
        raw->open();
        ASSERT_TRUE(raw->readPacket());
        // The default of -1.0 fails for both starts, so a packet without a time cannot pass. One
        // picture of slack is allowed before the start.
        EXPECT_GE(plexo_tableGetDouble(raw->getPacket(), "presentationtime", -1.0), start - 0.04) << start;
        EXPECT_EQ(raw->getWidth(), 160);
        EXPECT_EQ(raw->getHeight(), 120);
        // This is the length of the whole stream for both starts; opening at 2.0 does not shorten
        // it to 4.
        EXPECT_NEAR(raw->getDuration(), 6.0, 0.1);
        EXPECT_TRUE(raw->isLicenseFree());
        raw->close();
    }
    // a decoder whose plug-in is missing
    peru::P<CRawDecoder> none =
        peru::makeObject<CRawDecoder>(factory->getContext(), mpg, 2, "avifile.decoder", "avifile.decoder.video.0", 0.0);
    EXPECT_FALSE(none->isLicenseFree());
    // Building the decoder succeeds without its plug-in; the error comes when it is opened.
    EXPECT_EQ(errorOf([&] { none->open(); }).getCode(), 11);
}

// ---- clips -----------------------------------------------------------------------------

TEST_F(DecoderMedia, AClipWithoutDurationLastsToTheEndOfTheStream) {
    const std::string& mpg = programStream();
    peru::P<IAnimationExtractor> clip;
    // The duration of -1.0 asks for everything from 1.0 s on.
    factory->createVideoClip(clip, nullptr, mpg.c_str(), 160, 120, 25, 1, 1.0, -1.0, 1, 1);
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->getDuration(), probeNumber("format=duration", mpg) - 1.0, 0.04);
    int frames = 0;
    double last = -1.0;
    while (clip->next()) {
        ++frames;
        // Times must rise strictly. Starting from -1.0 lets a first frame at 0.0 pass.
        EXPECT_GT(clip->getTime(), last);
        last = clip->getTime();
    }
    // Five seconds at 25 fps are 125 frames; a few may be missing or extra at the two ends.
    EXPECT_NEAR(frames, 125, 3);

    peru::P<IAudioExtractor> sound;
    factory->createAudioClipInGraph(sound, nullptr, mpg.c_str(), 0.0, 2.0, 48000);
    ASSERT_TRUE(sound);
    ASSERT_TRUE(sound->next());
    EXPECT_DOUBLE_EQ(sound->getTime(), 0.0);
    EXPECT_EQ(sound->getChannels(), 2);
}

TEST_F(DecoderMedia, WrappersReadInTheirOwnContext) {
    const std::string& mpg = programStream();
    peru::P<CClipFactoryVideoExtractor> wrapper = peru::makeObject<CClipFactoryVideoExtractor>();
    peru::P<IAnimationExtractor> clip;
    wrapper->createClip(clip, *factory, nullptr, mpg.c_str(), 80, 60, 25, 1, 0.0, 1.0, 1, 1);
    // The wrapper hands itself out as the clip. The cast takes both sides to the same base class,
    // so that the same object gives equal pointers.
    EXPECT_EQ(clip.get(), static_cast<IAnimationExtractor*>(wrapper.get()));
    ASSERT_TRUE(clip->next());
    EXPECT_EQ(clip->getFrameWidth(), 80);
    clip = nullptr;
    // a wrapper that never opened a clip holds only its context
    peru::makeObject<CClipFactoryAudioExtractor>();
}

TEST_F(DecoderMedia, IsAudioClipFlagSetAnswersFromTheVideo) {
    const std::string wav = file("tone.wav");
    makeMedia("-f lavfi -i sine=d=1", wav);
    EXPECT_EQ(errorOf([&] { factory->isAudioClipFlagSet(wav.c_str()); }).getCode(), -1);
    // The sound of the same file does have a decoder, so the -1 above does not mean that the sound
    // is unreadable.
    EXPECT_EQ(factory->getDecodeInfo(SDecodeKey{wav, "audio.0"}).decoderName, "directshow.decoder");
}

// ---- harness ---------------------------------------------------------------------------

#ifdef REELFORGE_CLI_PATH
TEST_F(DecoderMedia, TheHarnessPrintsTheReportAndDecodesFrames) {
    const std::string& mpg = programStream();
    // Runs the harness as a separate program, so the report comes from a factory of its own and
    // not from the fixture's.
    const std::string report = commandOutput(std::string(REELFORGE_CLI_PATH) + " decoder-info '" + mpg + "'");
    EXPECT_NE(report.find("<reelforge:decoder-info-store"), std::string::npos) << report;
    EXPECT_NE(report.find("id=\"ffmpeg05.decoder\""), std::string::npos) << report;
    const std::string frames = commandOutput(std::string(REELFORGE_CLI_PATH) + " decode-frames '" + mpg +
                                             "' --start 2 --count 3 --size 64x48");
    // Frames are numbered from 0, so a count of 3 ends with frame 2. The time is that of the file
    // and not of the clip, hence 2.0 for the first.
    EXPECT_NE(frames.find("frame 0 64x48 time 2.0"), std::string::npos) << frames;
    EXPECT_NE(frames.find("frame 2 64x48"), std::string::npos) << frames;
    // Without a file the harness must exit with a failure; its output is thrown away to keep the
    // test log short.
    EXPECT_NE(std::system((std::string(REELFORGE_CLI_PATH) + " decoder-info > /dev/null 2>&1").c_str()), 0);
}
#endif

}  // namespace
}  // namespace reelforge::test
