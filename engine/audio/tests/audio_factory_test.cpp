/*
 * Checks the factory's trees, error codes and stream answers against fake clips, then the
 * command-line mixer against real tools. The fixture's build and errorOf feed a piece of XML to a
 * fresh factory, and setInfile supplies the definitions that '#' references need beforehand.
 * Durations serve as fingerprints: they tell which definition was chosen or which tracks were
 * kept. The last test leaves the fakes behind, makes tones with ffmpeg, runs the program and reads
 * the result with ffprobe, so it needs both tools on the path.
 */
#include "engine/audio/AudioSequence.h"
#include "engine/audio/AudioTracklist.h"
#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/audio/XMLAudioFactory.h"

#include "engine/testsupport/AudioFakes.h"
#include "engine/testsupport/XmlFactoryTestSupport.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace reelforge {
namespace {

// One fake plays both roles the factory needs, clip factory and info reader, and records the paths
// it is asked for. Tests read that record to see whether a clip was requested at all.
class AudioFactory : public ::testing::Test {
protected:
    void SetUp() override {
        existing = folder.file("tone.wav");
        // A single letter, not a sound. The file only has to exist, because tracks naming a
        // missing file turn into silence, and the fake supplies the samples.
        std::ofstream(existing) << "x";
        factory = peru::makeObject<CXMLAudioFactory>(clips.get(), clips.get(), "");
    }

    const TiXmlElement* parse(const std::string& text) { return documents.parse(text); }

    void setInfile(const std::string& text) { factory->setInfile(parse(text)); }

    // Builds at 48000 Hz, on which the frame counts in the tests rest. Without a context argument
    // the factory gets null, and then no late tracks are cut.
    peru::P<IAudioExtractor> build(const std::string& text, IReelforgeContextInt* context = nullptr) {
        peru::P<IAudioExtractor> result;
        factory->createFromXML(result, context, 48000, parse(text));
        return result;
    }

    CError errorOf(const std::string& text) {
        return test::errorRaised([&] { build(text); }, text);
    }

    peru_test::CTempFolder folder;
    std::string existing;
    // Declared before factory and so destroyed after it: the factory holds plain pointers to this
    // object.
    peru::P<test::CFakeAudioClips> clips = peru::makeObject<test::CFakeAudioClips>();
    peru::P<CXMLAudioFactory> factory;
    test::CParsedDocuments documents;
};

TEST_F(AudioFactory, XmlErrorsCarryTheirCodesAndStrings) {
    // Each encoded definition has one flaw: no raw-id, a duration that is not a number, no
    // filename. The audio definition contains itself, spelled in the other case.
    setInfile(R"(<infile>
        <audio-encoded id="noraw" filename="a.ac3" duration="2"/>
        <audio-encoded id="baddur" raw-id="r" filename="a.ac3" duration="x"/>
        <audio-encoded id="nofile" raw-id="r" duration="2"/>
        <audio id="loop"><sequence><audio src="#LOOP"/></sequence></audio>
    </infile>)");
    // Code 2 stands for a missing or unreadable attribute, 16 for a reference that is unknown or
    // circular, 0 for a missing child and 1 for an unexpected one. For the loop the string is the
    // inner "#LOOP", which shows that the outer reference did resolve and that the guard ignores
    // case. Inside a track an audio without src is code 2, whereas on its own it is code 0.
    const struct {
        const char* xml;
        int code;
        const char* string;
    } cases[] = {
        {R"(<audio src="#noraw"/>)", 2, "id and raw-id attribute expected for audio-encoded element"},
        {R"(<audio src="#baddur"/>)", 2, "missing or invalid duration attribute for aud\xC3\xAD" "o-encded element"},
        {R"(<audio src="#nofile"/>)", 2, "filename"},
        {R"(<audio><change-duration><audio src="a.wav"/></change-duration></audio>)", 2, "duration"},
        {R"(<audio src="#x"/>)", 16, "#x"},
        {R"(<audio src="#loop"/>)", 16, "#LOOP"},
        {R"(<audio/>)", 0, ""},
        {R"(<audio><volume/><fade/></audio>)", 1, ""},
        {R"(<audio><fade fade-in="1"/></audio>)", 0, "audio"},
        {R"(<audio><change-duration duration="1"/></audio>)", 0, "audio"},
        {R"(<audio><audiotracklist><track start="0" index="1"><audio src="a"/></track></audiotracklist></audio>)", 2,
         "expected duration attribute"},
        {R"(<audio><audiotracklist><track start="0" duration="1" index="1"><audio/></track></audiotracklist></audio>)",
         2, "expected src attribute"},
        {R"(<audio><audiotracklist><track start="0" duration="1" index="1"><video/></track></audiotracklist></audio>)",
         1, ""},
    };
    for (const auto& c : cases) {
        const CError error = errorOf(c.xml);
        EXPECT_EQ(error.getCode(), c.code) << c.xml;
        EXPECT_STREQ(error.getString(), c.string) << c.xml;
    }
}

TEST_F(AudioFactory, TimesNoJobCanMeanAreRefusedNamingTheirAttribute) {
    // Takes the times as text, so values such as "nan" and "inf" reach the parser exactly as
    // written.
    auto track = [](const std::string& start, const std::string& duration) {
        return "<audio><audiotracklist><track start=\"" + start + "\" duration=\"" + duration +
               "\" index=\"1\"><audio src=\"silent\"/></track></audiotracklist></audio>";
    };
    // All of these parse as numbers, hence code 3 and not 2. The limit is far below what a double
    // holds: a start of 1.5e7 seconds is refused here, while the next test has 9000000 accepted.
    // The string has to name the one bad attribute, although its neighbours are checked by the
    // same code.
    const struct {
        std::string xml;
        const char* string;
    } cases[] = {
        {track("1e300", "1"), "start"},
        {track("-1e300", "1"), "start"},
        {track("nan", "1"), "start"},
        {track("0", "1e300"), "duration"},
        {track("0", "inf"), "duration"},
        {track("1.5e7", "1"), "start"},
        {R"(<audio><change-duration duration="1e10"><audio src="a.wav"/></change-duration></audio>)", "duration"},
        {R"(<audio><change-duration duration="nan"><audio src="a.wav"/></change-duration></audio>)", "duration"},
        {R"(<audio><fade fade-in="1e300"><audio src="a.wav"/></fade></audio>)", "fade-in"},
        {R"(<audio><fade fade-out="-inf"><audio src="a.wav"/></fade></audio>)", "fade-out"},
        {R"(<audio src="a.wav" starttime="1e300"/>)", "starttime"},
        {R"(<audio src="a.wav" duration="1e18"/>)", "duration"},
    };
    for (const auto& c : cases) {
        const CError error = errorOf(c.xml);
        EXPECT_EQ(error.getCode(), 3) << c.xml;
        EXPECT_STREQ(error.getString(), c.string) << c.xml;
    }
}

TEST_F(AudioFactory, LongDurationChangesCountTheirSamplesWithoutOverflow) {
    // 100000 s at 48 kHz is 4.8e9 samples, beyond 32 bits.
    auto changed = build(R"(<audio><change-duration duration="100000"><audio src="a.wav"/></change-duration></audio>)");
    // The length is known before open, from the attribute alone.
    EXPECT_DOUBLE_EQ(changed->getDuration(), 100000.0);
    changed->open();
    // One chunk is enough: a sample total wrapped to 32 bits could leave nothing to deliver.
    ASSERT_TRUE(changed->next());
    EXPECT_GT(changed->getChunkSampleCount(), 0);
    changed->close();
    // and a long silent track keeps the tracklist's clock in range
    auto list = build("<audio><audiotracklist><track start=\"9000000\" duration=\"1\" index=\"1\">"
                      "<audio src=\"silent\"/></track></audiotracklist></audio>");
    // Start plus length, 9000000 + 1. At 48 kHz that is about 4.3e11 frames, again beyond 32 bits.
    EXPECT_DOUBLE_EQ(list->getDuration(), 9000001.0);
    list->open();
    ASSERT_TRUE(list->next());
    EXPECT_GE(list->getTime(), 0.0);
}

TEST_F(AudioFactory, AnUnresolvedReferenceNamesTheInfileNode) {
    // No infile has been set, so the search runs over the empty one made by the constructor, and
    // that is the node the error shows.
    const CError error = errorOf(R"(<audio src="#x"/>)");
    EXPECT_NE(std::string(error.getXML()).find("infile"), std::string::npos) << error.getXML();
}

TEST_F(AudioFactory, SubFactoriesWithoutTheirElementRaise17) {
    // Passed to the main factory, this element would stop with code 1 at dispatch. Calling the
    // sub-factories directly is what brings out 17.
    const TiXmlElement* element = parse("<audio><other/></audio>");
    CAudioSequenceFactory sequence(factory.get());
    CAudioDurationChangerFactory changer(factory.get());
    CAudioFaderFactory fader(factory.get());
    // The casts give the three pointers one common type, without which the braced list would not
    // compile.
    for (IXMLAudioFactory* sub : {static_cast<IXMLAudioFactory*>(&sequence), static_cast<IXMLAudioFactory*>(&changer),
                                  static_cast<IXMLAudioFactory*>(&fader)}) {
        peru::P<IAudioExtractor> result;
        try {
            sub->createFromXML(result, nullptr, 48000, element);
            // Reached when no error was raised; without it such a sub-factory would pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 17);
        }
    }
}

TEST_F(AudioFactory, ReferencesPreferAudioThenTracklistThenEncoded) {
    const std::string audio = R"(<audio id="A"><change-duration duration="1.5"><audio src="a.wav"/></change-duration></audio>)";
    const std::string tracklist = R"(<audiotracklist id="a"><track start="0" duration="3" index="0"><audio src="silent"/></track></audiotracklist>)";
    const std::string encoded = R"(<audio-encoded id="a" raw-id="r" filename="e.ac3" duration="2"/>)";
    // The three share one id, in two spellings, and stand in the reverse order of their
    // precedence. A search that took the first match in the document would therefore give 2.0 and
    // not 1.5.
    setInfile("<infile>" + encoded + tracklist + audio + "</infile>");
    EXPECT_DOUBLE_EQ(build(R"(<audio src="#a"/>)")->getDuration(), 1.5);
    // Dropping the winner each time lets the next kind answer: 3.0 from the tracklist, then 2.0
    // from the encoded file.
    setInfile("<infile>" + encoded + tracklist + "</infile>");
    EXPECT_DOUBLE_EQ(build(R"(<audio src="#A"/>)")->getDuration(), 3.0);
    setInfile("<infile>" + encoded + "</infile>");
    EXPECT_DOUBLE_EQ(build(R"(<audio src="#a"/>)")->getDuration(), 2.0);
    // The definition's filename, not its id, is what the clip factory receives.
    EXPECT_EQ(clips->paths.back(), "e.ac3");
}

TEST_F(AudioFactory, StreamQuestionsAboutReferences) {
    setInfile(R"(<infile>
        <audio id="a"><fade><audio src="x.wav" duration="4"/></fade></audio>
        <audio-encoded id="enc" raw-id="r" filename="e.ac3" duration="2"/>
    </infile>)");
    // The answer comes from building the tree: a fade without times around a clip of 4 seconds
    // keeps the 4 seconds.
    EXPECT_DOUBLE_EQ(factory->getStreamDuration("#a", "audio.0"), 4.0);
    EXPECT_DOUBLE_EQ(factory->getStreamDuration("#a", "video.0"), -1.0);
    // A plain path goes to the info reader; 7.0 here and 0.25 below are the fake's fixed answers.
    EXPECT_DOUBLE_EQ(factory->getStreamDuration("file.wav", "audio.0"), 7.0);
    EXPECT_TRUE(factory->isStreamExpected("#A", "audio.0"));
    // Building "#enc" would work, yet this question covers audio and audiotracklist definitions
    // only.
    EXPECT_FALSE(factory->isStreamExpected("#enc", "audio.0"));
    EXPECT_FALSE(factory->isStreamExpected("#a", "video.0"));
    EXPECT_DOUBLE_EQ(factory->getStreamStartTime("#a", "audio.0"), 0.0);
    EXPECT_DOUBLE_EQ(factory->getStreamStartTime("f.wav", "audio.0"), 0.25);
}

TEST_F(AudioFactory, TheTreeFollowsTheDescription) {
    auto sequence = build(R"(<audio><sequence><audio src="a.wav" duration="1"/><audio src="b.wav" duration="2"/></sequence></audio>)");
    EXPECT_NE(dynamic_cast<CAudioSequence*>(sequence.get()), nullptr);
    // The members' lengths added up, 1 + 2.
    EXPECT_DOUBLE_EQ(sequence->getDuration(), 3.0);
    auto fade = build(R"(<audio><fade><audio src="a.wav" duration="1"/></fade></audio>)");
    EXPECT_NE(dynamic_cast<CAudioFader*>(fade.get()), nullptr);
    auto file = build(R"(<audio src="a.wav" starttime="1" duration="2.5"/>)");
    EXPECT_DOUBLE_EQ(file->getDuration(), 2.5);
    EXPECT_EQ(clips->paths.back(), "a.wav");
}

TEST_F(AudioFactory, SilentMissingAndFilterTracksMixAsSilence) {
    const std::string xml = "<audio><audiotracklist>"
                            "<track start=\"0\" duration=\"0.5\" index=\"0\"><audio src=\"pause-silent\"/></track>"
                            "<track start=\"0\" duration=\"0.5\" index=\"1\"><audio src=\"/no/such/file.wav\"/></track>"
                            "<track start=\"0.2\" duration=\"0.8\" index=\"2\"><filter/></track>"
                            "</audiotracklist></audio>";
    auto tracklist = build(xml);
    // The latest end counts: 0.2 + 0.8 = 1.0, beyond the other two tracks' 0.5.
    EXPECT_DOUBLE_EQ(tracklist->getDuration(), 1.0);
    // None of the three tracks may ask for a clip, not even the one whose file does not exist.
    EXPECT_TRUE(clips->paths.empty());
    tracklist->open();
    int64_t frames = 0;
    while (tracklist->next()) {
        peru::P<IAudioChunk> chunk;
        tracklist->getChunk(chunk);
        const auto* data = static_cast<const int16_t*>(chunk->getData());
        // Two values per frame, as the mix is stereo.
        for (int i = 0; i < chunk->getSampleCount() * 2; ++i) ASSERT_EQ(data[i], 0);
        frames += chunk->getSampleCount();
    }
    // One second at 48000 Hz. Silence has to fill the whole length, including the half second
    // after the first two tracks end.
    EXPECT_EQ(frames, 48000);
}

TEST_F(AudioFactory, TracksOfExistingFilesAreMixedAndFadedAndTheContextCutsLateOnes) {
    const std::string xml = "<audio><audiotracklist>"
                            "<track start=\"0\" duration=\"1\" index=\"1\"><audio src=\"" + existing +
                            "\" fade-in=\"2\"/></track>"
                            "<track start=\"12\" duration=\"1\" index=\"0\"><audio src=\"" + existing +
                            "\"/></track>"
                            "</audiotracklist></audio>";
    auto all = build(xml);
    // With no context both tracks stay, and the late one ends at 12 + 1.
    EXPECT_DOUBLE_EQ(all->getDuration(), 13.0);
    CReelforgeContext context(0);
    // The track starting at 12 lies beyond this limit of 10 seconds and is left out, so the mix
    // ends with the first track at 1.0.
    context.setValue(10.0);
    auto cut = build(xml, &context);
    EXPECT_DOUBLE_EQ(cut->getDuration(), 1.0);
    cut->open();
    // With blocks of 500 frames the 49th begins at 48 * 500 = 24000 frames, which is 0.5 s at 48
    // kHz.
    for (int i = 0; i < 49; ++i) ASSERT_TRUE(cut->next());
    peru::P<IAudioChunk> chunk;
    cut->getChunk(chunk);
    const auto* data = static_cast<const int16_t*>(chunk->getData());
    // Half a second into a two-second fade-in: about a quarter of the level.
    EXPECT_GE(data[0], 20);
    EXPECT_LE(data[0], 26);
    // A value of 0 means no limit, not that everything is cut: both tracks are back.
    context.setValue(0.0);
    EXPECT_DOUBLE_EQ(build(xml, &context)->getDuration(), 13.0);
}

// ---- the harness, judged by ffprobe -------------------------------------------------------

std::string run(const std::string& command) {
    std::string output;
    // Collects standard output only; callers that need the error stream redirect it in the
    // command. If the pipe cannot be opened the result is empty, and the searches for expected
    // text then fail.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
        pclose(pipe);
    }
    return output;
}

TEST(MixAudioCommand, AThreeTrackMixLastsTheTracklistsDuration) {
    peru_test::CTempFolder folder;
    // Different sample rates, and one compressed file, so that the mixer has to convert each
    // source to its own 48000 Hz.
    const struct {
        const char* name;
        const char* source;
    } tones[] = {{"a.wav", "sine=f=440:r=44100:d=2"}, {"b.mp3", "sine=f=660:r=48000:d=1.5"},
                 {"c.wav", "sine=f=880:r=22050:d=3"}};
    for (const auto& tone : tones) {
        const std::string command = "ffmpeg -v error -y -f lavfi -i " + std::string(tone.source) + " -ac 2 '" +
                                    folder.file(tone.name) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const std::string xmlPath = folder.file("mix.xml");
    // The last track ends latest, at 1.3 + 2.1234 = 3.4234 seconds, and so sets the length. The
    // tracks overlap, so the sounds are really summed.
    std::ofstream(xmlPath) << "<audio><audiotracklist>"
                              "<track start=\"0\" duration=\"2\" index=\"0\"><audio src=\"a.wav\" fade-out=\"0.5\"/></track>"
                              "<track start=\"0.75\" duration=\"1.5\" index=\"1\"><audio src=\"b.mp3\"/></track>"
                              "<track start=\"1.3\" duration=\"2.1234\" index=\"2\"><audio src=\"c.wav\"/></track>"
                              "</audiotracklist></audio>";
    const std::string out = folder.file("mix.wav");
    const std::string command = std::string(REELFORGE_CLI_PATH) + " mix-audio '" + xmlPath + "' --out '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string probe = run("ffprobe -v error -select_streams a:0 -count_packets -show_entries "
                                  "stream=sample_rate,channels,duration_ts,codec_name -of default=nw=1 '" + out + "'");
    EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    // 3.4234 * 48000 is 164323.2, cut to 164323 whole frames. The small addition keeps a product
    // that falls just below a whole number from losing a frame.
    const long frames = static_cast<long>(3.4234 * 48000 + 1e-6);
    EXPECT_NE(probe.find("duration_ts=" + std::to_string(frames)), std::string::npos) << probe;
    // Sound, not silence: the peak level of the mix.
    const std::string volume = run("ffmpeg -v info -i '" + out + "' -af volumedetect -f null - 2>&1");
    // For 16-bit silence volumedetect reports a peak of -91 dB. Sources that were not found would
    // give exactly that, with the right duration.
    EXPECT_EQ(volume.find("max_volume: -91"), std::string::npos) << volume;
    // Needed beside the check above, which would also pass if ffmpeg had printed nothing.
    EXPECT_NE(volume.find("max_volume"), std::string::npos) << volume;
}

}  // namespace
}  // namespace reelforge
