// The graph builders with the built engine: short jobs of a few pictures and a
// tone are built and worked into every output format, and ffprobe and ffmpeg
// judge the files; graph dumps show the encoder settings and status nodes;
// build errors, the abort and the files left afterwards.
#include <gtest/gtest.h>

#include <plexo.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/io/URI.h"
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "engine/api/ReelforgeLibrary.h"
#include "editor/production/mge/Error.h"
#include "editor/production/mge/GraphBuilder.h"
#include "editor/production/mge/tests/StatusTestGraph.h"

namespace {

using mge_test::CRecordingListener;

// Whatever makes stat fail counts as absent, a missing folder included.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string, so comparing with known contents also
// catches a missing file.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

peru::P<peru::IURI> fileURI(const std::string& path) { return peru::newURI(peru::String::fromUTF8("file://" + path)); }

// The texts of every value stored under key in a graph dump.
std::vector<std::string> dumpValues(const std::string& xml, const std::string& key) {
    std::vector<std::string> values;
    const std::string marker = "key=\"" + key + "\"";
    // For each hit the text between the end of that tag and the start of the next one is taken.
    // The search goes on one character later, so a key that occurs twice gives two values in dump
    // order, and an absent key gives an empty list. Comparing with a one-element vector therefore
    // checks the number of occurrences as well as the value.
    for (size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at + 1)) {
        const size_t open = xml.find('>', at);
        const size_t close = xml.find('<', open);
        values.push_back(xml.substr(open + 1, close - open - 1));
    }
    return values;
}

// The search moves on by one character, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// ffprobe's flat answer: "streams.stream.0.codec_name" -> "mpeg4".
std::map<std::string, std::string> probe(const std::string& file) {
    return peru_test::probeFlat(file, "format=format_name,duration:stream=codec_type,codec_name,width,height,"
                                      "r_frame_rate,sample_rate,channels,duration,start_time");
}

// The stream entries of the first stream of that kind, keys without their prefix.
std::map<std::string, std::string> streamOf(const std::map<std::string, std::string>& probed, const std::string& kind) {
    // Looks at the first eight stream indices and takes the first of the wanted kind; without one
    // the result is an empty map.
    for (int i = 0; i < 8; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        auto type = probed.find(prefix + "codec_type");
        if (type == probed.end() || type->second != kind) continue;
        // The prefix is cut off, so "streams.stream.1.width" is found as "width" whatever index
        // the stream has.
        std::map<std::string, std::string> stream;
        for (const auto& [key, value] : probed)
            if (key.compare(0, prefix.size(), prefix) == 0) stream[key.substr(prefix.size())] = value;
        return stream;
    }
    return {};
}

struct SStreamStarts {
    double videoLead = 0.0;  // the pictures' start after the sound's
    // The container's duration in seconds, 0 when ffprobe gives none.
    double length = 0.0;
};

// A missing start time counts as 0, since the lookup gives an empty text and atof makes 0 of it.
// Pictures starting at 0.54 and sound at 0.50 give a lead of 0.04. The maps are copies, so the
// lookups that insert empty entries do not touch the caller's data.
SStreamStarts streamStarts(const std::map<std::string, std::string>& probed) {
    auto v = streamOf(probed, "video");
    auto a = streamOf(probed, "audio");
    SStreamStarts starts;
    starts.videoLead = std::atof(v["start_time"].c_str()) - std::atof(a["start_time"].c_str());
    auto duration = probed.find("format.duration");
    starts.length = duration == probed.end() ? 0.0 : std::atof(duration->second.c_str());
    return starts;
}

// Owns one context for a scope. Tests declare it before the factory, builder and encoder, so that
// it is destroyed after them. With modules set to false no encoder, multiplexer or converter nodes
// are loaded, which the error tests rely on.
struct SFramework {
    explicit SFramework(bool modules = true) {
        plexo_create(&context);
        if (modules) {
            plexo_loadPluginModule(context, "brl_ffmpeg05.dll");
            plexo_loadPluginModule(context, "brl_wmf.dll");
        }
    }
    ~SFramework() { plexo_destroy(context); }
    SFramework(const SFramework&) = delete;
    SFramework& operator=(const SFramework&) = delete;
    PlexoContext* context = nullptr;
};

// One output format with the names ffprobe should report for it. The same names go to ffmpeg when
// the reference file is made, so a row describes both the expectation and the file it is compared
// with.
struct SFormatCase {
    const char* format;  // nullptr: Windows Media
    const char* name;
    const char* container;
    const char* videoCodec;
    const char* audioCodec;
    int32_t sampleRate;
    int32_t channels;
    int32_t audioBitrate;
};

// Tests also pick rows by index: 0 for AVI, 2 for MPEG-2 and 4 for Windows Media. Changing the
// order changes what they test.
const SFormatCase kFormats[] = {
    {"mux.avi", "out.avi", "avi", "mpeg4", "mp3", 44100, 2, 128},
    {"mux.mpeg1", "out1.mpg", "mpeg", "mpeg1video", "mp2", 44100, 1, 128},
    {"mux.mpeg2", "out2.mpg", "mpeg", "mpeg2video", "mp2", 48000, 2, 192},
    {"mux.mpeg2.ac3", "out3.mpg", "mpeg", "mpeg2video", "ac3", 48000, 2, 192},
    {nullptr, "out.wmv", "asf", "wmv2", "wmav2", 44100, 2, 128},
};

// What one encode left behind, gathered while its context was alive so that tests can judge it
// later. The two flags for the time after the clean-up start as true, so an encode that never got
// that far does not look cleaned up.
struct SEncoded {
    std::string output;
    bool worked = false;
    bool firstPassFile = false, firstPassLog = false;        // after the work
    bool firstPassFileAfter = true, firstPassLogAfter = true;  // after deleteTemporaryFiles
    size_t times = 0, pictures = 0;
    std::string error;
};

// The media files, the engine and its decode info store are made once for the suite and shared
// through static members. Each test makes its own context and builder on top of them. Finished
// encodes are cached as well, as they take the longest.
class Builders : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new peru_test::CTempFolder;
        const std::string dir = folder->path();
        ::mkdir((dir + "/tmp").c_str(), 0700);
        // The commands are joined so that the first failure stops the rest and gives the status.
        // The failure is kept as text and not reported here; SetUp() then fails each test with it.
        const peru_test::SChildRun made = peru_test::runChild(
            "cd '" + dir + "' && ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240 -frames:v 1 a.png && "
            "ffmpeg -v error -y -f lavfi -i testsrc=s=320x240 -frames:v 1 b.png && "
            "ffmpeg -v error -y -f lavfi -i color=c=blue:s=320x240 -frames:v 1 c.png && "
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 tone.wav 2>&1");
        mediaError = made.status == 0 ? std::string() : made.output;
        const char* names[] = {"a.png", "b.png", "c.png"};
        // The tracks follow one another without a gap: 0.0 + 0.7 = 0.7, 0.7 + 0.7 = 1.4 and 1.4 +
        // 0.6 = 2.0, the duration of the job. At 25 pictures a second that makes 50 pictures.
        const double starts[] = {0.0, 0.7, 1.4}, lengths[] = {0.7, 0.7, 0.6};
        videoJob = "<video><videotracklist duration=\"2\">";
        for (int i = 0; i < 3; ++i) {
            videoJob += "<track index=\"" + std::to_string(i - 100000) + "\" start=\"" + std::to_string(starts[i]) +
                        "\" duration=\"" + std::to_string(lengths[i]) + "\"><filter src=\"" +
                        std::string(ANIMATIONS_DATA) + "picture.m3danim\" duration=\"" +
                        std::to_string(lengths[i]) + "\"><uri name=\"first\" value=\"" + dir + "/" + names[i] +
                        "\"/></filter></track>";
        }
        videoJob += "</videotracklist></video>";
        audioJob = "<audio src=\"" + dir + "/tone.wav\" duration=\"2\"/>";
        baseURI = "file://" + dir + "/";
        engine = new reelforge::CReelforgeLibrary;
        std::string error;
        // When the engine does not load, store stays null and the reason joins the text that
        // SetUp() reports.
        if (engine->load(REELFORGE_PLUGIN_PATH, error)) store = engine->createDecodeInfoStore();
        else mediaError += error;
    }
    static void TearDownTestSuite() {
        // The store goes back to the engine object that made it, so this has to come before that
        // object is deleted.
        encoded.clear();
        if (store) engine->releaseDecodeInfoStore(store);
        store = nullptr;
        delete engine;
        engine = nullptr;
        delete folder;
        folder = nullptr;
    }
    void SetUp() override {
        // A fatal failure in SetUp() keeps the test body from running, so the tests use the media
        // and the store without checks of their own.
        ASSERT_TRUE(mediaError.empty()) << mediaError;
        ASSERT_NE(store, nullptr);
    }

    static std::string path(const std::string& name) { return folder->path() + "/" + name; }
    // ffmpeg's own 2 s file in the case's container and codecs.
    static std::string referenceFile(const SFormatCase& c) {
        const std::string file = path(std::string("reference-") + c.name);
        // Made at the first request and found in the folder after that.
        if (!exists(file)) {
            const std::string rate = std::to_string(c.sampleRate);
            peru_test::runChild("ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25 -f lavfi -i sine=r=" + rate +
                                " -t 2 -c:v " + c.videoCodec + " -c:a " + c.audioCodec + " -ar " + rate + " -ac " +
                                std::to_string(c.channels) + " -f " + c.container + " '" + file + "' 2>&1");
        }
        return file;
    }
    static peru::P<peru::IURI> temporaryFolder() { return fileURI(folder->path() + "/tmp/"); }

    // The defaults describe a 320 x 240 stream at 25/1 with the three-picture job. Tests pass
    // another job to see how a builder treats one the engine cannot read.
    static mge::SVideoStreamSettings video(mge::IEncodeProcessListener* listener = nullptr, int32_t bFrames = 0,
                                           const std::string* job = nullptr) {
        mge::SVideoStreamSettings v;
        v.width = 320;
        v.height = 240;
        v.bitrate = 1000000;
        v.bitrateMin = 0;
        v.bitrateMax = 2000000;
        v.vbvBufferSize = 0;
        v.bFrames = bFrames;
        v.rateNumerator = 25;
        v.rateDenominator = 1;
        v.xml = job ? job->c_str() : videoJob.c_str();
        v.baseURI = baseURI.c_str();
        v.listener = listener;
        return v;
    }
    static mge::SAudioStreamSettings audio(const SFormatCase& c) {
        mge::SAudioStreamSettings a;
        a.bitrate = c.audioBitrate;
        a.sampleRate = c.sampleRate;
        a.channels = c.channels;
        a.xml = audioJob.c_str();
        a.baseURI = baseURI.c_str();
        return a;
    }
    static peru::P<mge::IGraphBuilder> builder(mge::IGraphBuilderFactory& factory, const char* format,
                                               const std::string& output, bool twoPass) {
        // A null format chooses the Windows Media builder, which gets no temporary folder. The URI
        // object is local to this function, so a builder has to keep a copy or a reference of its
        // own.
        auto uri = fileURI(output);
        return format ? factory.createFfmpegGraphBuilder(uri.get(), format, temporaryFolder().get(), twoPass)
                      : factory.createWmfGraphBuilder(uri.get(), twoPass);
    }

    // Each format is encoded once, two-pass, and shared by the tests that judge it.
    static const SEncoded& encode(const SFormatCase& c) {
        auto found = encoded.find(c.name);
        if (found != encoded.end()) return found->second;
        // The entry is made before the encode runs, so a failed encode is remembered too: later
        // callers get its error instead of a second attempt.
        SEncoded& result = encoded[c.name];
        result.output = path(c.name);
        try {
            // Declared first in the block, so the encoder, the builder and the factory are
            // destroyed before the context they work in.
            SFramework framework;
            auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
            auto listener = peru::makeObject<CRecordingListener>();
            auto built = builder(*factory, c.format, result.output, true);
            auto encoder = built->build({video(listener.get())}, {audio(c)});
            result.worked = encoder->work(nullptr);
            if (!result.worked) {
                // The log belongs to the context, so its text is copied out before the block ends.
                PlexoLog* log = plexo_getLog(framework.context);
                PlexoString* text = plexo_logGetText(log);
                result.error = plexo_stringGetValue(text);
                plexo_release(text);
                plexo_release(log);
            }
            // The statistics file is named after the data file with "pass" added:
            // "out.avi.video.first" and "out.avi.video.firstpass".
            const std::string first = path(std::string("tmp/") + c.name + ".video.first");
            result.firstPassFile = exists(first);
            result.firstPassLog = exists(first + "pass");
            built->deleteTemporaryFiles();
            result.firstPassFileAfter = exists(first);
            result.firstPassLogAfter = exists(first + "pass");
            // The counts cover both passes, since the same listener serves the status node of
            // each.
            result.times = listener->times.size();
            result.pictures = listener->pictures.size();
        } catch (const mge::CError& e) {
            result.error = std::string(e.getAdditionalErrorString()) + "\n" + e.getPlexoLog();
        }
        return result;
    }

    // The dumps of the graphs of a build, each after one work step, when the
    // writers have taken their commands.
    static std::vector<std::string> dumps(const char* format, bool twoPass, int32_t bFrames, bool withVideo = true,
                                          bool withAudio = true) {
        SFramework framework;
        auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
        auto built = builder(*factory, format, path("dumped.mpg"), twoPass);
        mge::VideoStreams videos;
        if (withVideo) videos.push_back(video(nullptr, bFrames));
        mge::AudioStreams audios;
        // The sound settings are those of the MPEG-2 row whatever format is asked for; the dumps
        // are about the graphs and not the files.
        if (withAudio) audios.push_back(audio(kFormats[2]));
        auto encoder = built->build(videos, audios);
        auto* ffmpeg = dynamic_cast<mge::CFfmpegEncoder*>(encoder.get());
        std::vector<std::string> result;
        // For an encoder of another type the cast gives null and the loop does not run. Otherwise
        // the dumps follow the encoder's graph order: with two passes the first pass comes at
        // index 0 and the main graph at 1.
        for (size_t i = 0; ffmpeg && i < ffmpeg->getGraphCount(); ++i) {
            PlexoGraph* graph = ffmpeg->getGraph(i);
            // A second pass finds no statistics yet and fails its step: the writers
            // have taken their commands by then.
            plexo_graphWork(graph);
            PlexoString* xml = plexo_graphToXMLString(graph);
            result.push_back(plexo_stringGetValue(xml));
            plexo_release(xml);
        }
        // The Windows Media graph is dumped as it was built, without a work step.
        if (auto* wmf = dynamic_cast<mge::CWmfEncoder*>(encoder.get())) {
            PlexoString* xml = plexo_graphToXMLString(wmf->getGraph());
            result.push_back(plexo_stringGetValue(xml));
            plexo_release(xml);
        }
        return result;
    }

    // Filled by SetUpTestSuite() and emptied by TearDownTestSuite(); between these the tests add
    // only to encoded.
    static inline peru_test::CTempFolder* folder = nullptr;
    static inline std::string mediaError, videoJob, audioJob, baseURI;
    static inline reelforge::CReelforgeLibrary* engine = nullptr;
    static inline ReelforgeDecodeInfoStore* store = nullptr;
    static inline std::map<std::string, SEncoded> encoded;
};

// Runs each row through a full two-pass encode with picture and sound, then lets ffprobe and
// ffmpeg judge the file: container, codecs, sizes, timing, length and a decode without complaints.
// The listener's counts and the temporary files are checked from the same run.
TEST_F(Builders, EveryFormatIsWrittenReportedAndCleanedUp) {
    for (const SFormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const SEncoded& result = encode(c);
        // Fatal on purpose: without a finished file the checks below would only add noise. It also
        // ends the loop, so later formats are not tried.
        ASSERT_TRUE(result.worked) << result.error;
        const auto probed = probe(result.output);
        // The key is tested first because at() would throw for a file ffprobe could not read.
        EXPECT_EQ(probed.count("format.format_name") ? probed.at("format.format_name") : "", c.container);
        auto v = streamOf(probed, "video");
        auto a = streamOf(probed, "audio");
        // The lookup gives an empty text for a missing key, so an absent stream shows up as a
        // failed comparison and not as an exception.
        EXPECT_EQ(v["codec_name"], c.videoCodec);
        EXPECT_EQ(v["width"], "320");
        EXPECT_EQ(v["height"], "240");
        EXPECT_EQ(v["r_frame_rate"], "25/1");
        EXPECT_EQ(a["codec_name"], c.audioCodec);
        EXPECT_EQ(a["sample_rate"], std::to_string(c.sampleRate));
        EXPECT_EQ(a["channels"], std::to_string(c.channels));
        // Pictures begin with the sound as they do in ffmpeg's own file of these codecs (some
        // containers hold the pictures back a little), and the file lasts about as long.
        const auto ours = streamStarts(probed);
        const auto reference = streamStarts(probe(referenceFile(c)));
        // At 25 pictures a second a picture lasts 0.04 s, so the start may be off by no more than
        // half a picture.
        EXPECT_NEAR(ours.videoLead, reference.videoLead, 0.02);
        EXPECT_NEAR(ours.length, reference.length, 0.1);
        // The length as decoded: 50 pictures at 25/1, and 2 s of sound within one frame.
        const peru_test::SChildRun counted = peru_test::runChild(
            "ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 '" +
            result.output + "' 2>&1");
        EXPECT_EQ(std::atoi(counted.output.c_str()), 50) << counted.output;
        const peru_test::SChildRun sound = peru_test::runChild(
            "ffmpeg -v error -i '" + result.output + "' -map 0:a -f s16le -ac 1 -ar 1000 - | wc -c");
        // Mono 16-bit sound at 1000 samples a second is 2000 bytes a second, so 4000 bytes count
        // as 2.0 s. The allowance is one picture's time, 1/25 = 0.04, plus a trifle for rounding.
        EXPECT_NEAR(std::atof(sound.output.c_str()) / 2000.0, 2.0, 0.04 + 1e-9);
        const peru_test::SChildRun decoded =
            peru_test::runChild("ffmpeg -v error -i '" + result.output + "' -f null - 2>&1");
        EXPECT_EQ(decoded.status, 0);
        // At this log level ffmpeg prints only errors, so any output is a complaint about the
        // file.
        EXPECT_EQ(decoded.output, "");
        // Two passes of 50 frames reported; a preview at the first and every 5th frame of each.
        EXPECT_EQ(result.times, 100u);
        // The width of 320 is within work()'s first limit of 800, so the interval is 5: 50 / 5 =
        // 10 pictures a pass, 20 in both.
        EXPECT_EQ(result.pictures, 20u);
        // The first pass's data and statistics exist until the temporary files go; Windows
        // Media keeps its statistics in the encoder and records no temporary file.
        EXPECT_EQ(result.firstPassFile, c.format != nullptr);
        EXPECT_EQ(result.firstPassLog, c.format != nullptr);
        // Expected of every row: the files are either deleted by now or, for Windows Media, were
        // not there before either.
        EXPECT_FALSE(result.firstPassFileAfter);
        EXPECT_FALSE(result.firstPassLogAfter);
        // The clean-up of temporary files must leave the result alone.
        EXPECT_TRUE(exists(result.output));
    }
}

// Asks for two passes and 2 B-frames and reads the settings back from the graph dumps. Both graphs
// must carry the same encoder settings and the same log file, and differ only in the pass number.
TEST_F(Builders, TwoPassDumpsCarryTheEncoderSettings) {
    const auto graphs = dumps("mux.mpeg2", true, 2);
    // Fatal, because the checks below index both dumps.
    ASSERT_EQ(graphs.size(), 2u);
    const std::string logURI = "file://" + path("tmp/dumped.mpg.video.firstpass");
    for (int pass = 1; pass <= 2; ++pass) {
        const std::string& xml = graphs[pass - 1];
        SCOPED_TRACE(pass);
        // Comparing whole lists also shows that the key occurs once in the graph, so no second
        // node carries it.
        EXPECT_EQ(dumpValues(xml, "vbvbuffersize"), std::vector<std::string>{"1835008"}) << xml;
        EXPECT_EQ(dumpValues(xml, "gopsize"), std::vector<std::string>{"12"});
        EXPECT_EQ(dumpValues(xml, "twopass.pass"), std::vector<std::string>{std::to_string(pass)});
        EXPECT_EQ(dumpValues(xml, "twopass.loguri"), std::vector<std::string>{logURI});
        EXPECT_EQ(dumpValues(xml, "usebframes"), std::vector<std::string>{"1"});
        EXPECT_EQ(dumpValues(xml, "bframe.countpernonbframe"), std::vector<std::string>{"2"});
        EXPECT_EQ(dumpValues(xml, "vbr"), std::vector<std::string>{"1"});
    }
    // The status nodes: 0 in the first pass, 1 in the main graph.
    EXPECT_NE(graphs[0].find("name=\"plexostatus.0\""), std::string::npos);
    EXPECT_EQ(graphs[0].find("name=\"plexostatus.1\""), std::string::npos);
    EXPECT_NE(graphs[1].find("name=\"plexostatus.1\""), std::string::npos);
    EXPECT_EQ(graphs[1].find("name=\"plexostatus.0\""), std::string::npos);
    // The first pass ends in a file writer, the main graph in the multiplexer.
    EXPECT_NE(graphs[0].find("name=\"filewriter\""), std::string::npos);
    EXPECT_EQ(graphs[0].find("name=\"ffmpeg05.muxxer\""), std::string::npos);
    EXPECT_NE(graphs[1].find("name=\"ffmpeg05.muxxer\""), std::string::npos);
    // One encoder for the pictures and one for the sound; the sound is encoded in the main graph.
    EXPECT_EQ(countOf(graphs[1], "name=\"ffmpeg05.encoder\""), 2u);
}

// No B-frames are asked for, yet the dump must have them on with a count of 1. The buffer size and
// the log file belong to the two-pass settings and must be absent, and there is a single graph
// with status node 0.
TEST_F(Builders, SinglePassMpeg2StillUsesBFrames) {
    const auto graphs = dumps("mux.mpeg2", false, 0);
    ASSERT_EQ(graphs.size(), 1u);
    const std::string& xml = graphs[0];
    EXPECT_EQ(dumpValues(xml, "usebframes"), std::vector<std::string>{"1"}) << xml;
    EXPECT_EQ(dumpValues(xml, "bframe.countpernonbframe"), std::vector<std::string>{"1"});
    EXPECT_TRUE(dumpValues(xml, "vbvbuffersize").empty());
    EXPECT_TRUE(dumpValues(xml, "twopass.loguri").empty());
    EXPECT_NE(xml.find("name=\"plexostatus.0\""), std::string::npos);
    EXPECT_EQ(xml.find("name=\"plexostatus.1\""), std::string::npos);
    // Other codecs have no B-frame keys in a single pass.
    const auto avi = dumps("mux.avi", false, 0);
    ASSERT_EQ(avi.size(), 1u);
    EXPECT_TRUE(dumpValues(avi[0], "usebframes").empty());
}

// Two passes are asked for in both halves. Sound alone must give a single graph, since only
// pictures have a first pass, and pictures alone must give two graphs with nothing of the sound
// chain in the main one.
TEST_F(Builders, WithoutVideoThereIsNoFirstPassAndWithoutAudioNoAudioChain) {
    const auto sound = dumps("mux.mpeg2", true, 0, false, true);
    ASSERT_EQ(sound.size(), 1u);
    EXPECT_EQ(sound[0].find("plexostatus"), std::string::npos);
    EXPECT_EQ(countOf(sound[0], "name=\"ffmpeg05.encoder\""), 1u);
    EXPECT_NE(sound[0].find("name=\"ffmpeg05.audioconvert\""), std::string::npos);
    // The searched text runs on into the type attribute, so a mention of the name without a type
    // behind it is not counted.
    EXPECT_EQ(countOf(sound[0], "name=\"command:write\" type="), 1u);

    const auto picture = dumps("mux.mpeg2", true, 0, true, false);
    ASSERT_EQ(picture.size(), 2u);
    EXPECT_EQ(picture[1].find("name=\"ffmpeg05.audioconvert\""), std::string::npos);
    EXPECT_EQ(countOf(picture[1], "name=\"ffmpeg05.encoder\""), 1u);
    EXPECT_EQ(countOf(picture[1], "name=\"command:write\" type="), 1u);
    // With no sound there is no node that would be given a sample rate.
    EXPECT_TRUE(dumpValues(picture[1], "samplerate").empty());
}

// The second video stream has a job the engine cannot read, which fails a build when it comes
// first, as BuildErrors shows. A build that succeeds here therefore did not ask the engine for it.
TEST_F(Builders, FurtherStreamsAreIgnored) {
    SFramework framework;
    auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
    auto built = builder(*factory, "mux.avi", path("ignored.avi"), true);
    const std::string broken = "<videotracklist><nothing/></videotracklist>";
    auto encoder = built->build({video(), video(nullptr, 0, &broken)}, {audio(kFormats[0]), audio(kFormats[0])});
    auto* ffmpeg = dynamic_cast<mge::CFfmpegEncoder*>(encoder.get());
    ASSERT_NE(ffmpeg, nullptr);
    EXPECT_EQ(ffmpeg->getGraphCount(), 2u);
    auto* base = dynamic_cast<mge::CGraphBuilder*>(built.get());
    ASSERT_NE(base, nullptr);
    // One status node for each pass of the first stream; the second stream would have added more.
    EXPECT_EQ(base->getStatusNodes().size(), 2u);
    // The encoder holds each graph's engine nodes, to let them go with it: the
    // first pass's frames, then the second pass's and the sound.
    EXPECT_EQ(base->getEngineNodeCount(), 0u);
    EXPECT_EQ(ffmpeg->getEngineNodeCount(0), 1u);
    EXPECT_EQ(ffmpeg->getEngineNodeCount(1), 2u);
}

// Runs a build that has to throw and compares the error's code, text and attachments. The build
// comes as a function so that the throw happens inside the try block. Code 3 goes with an unknown
// format in the calls below and 1 with a graph that cannot be built.
void expectBuildError(const std::function<void()>& build, int32_t code, const std::string& message, bool withGraph) {
    try {
        build();
        // Not fatal, so the cases that follow in the calling test still run.
        ADD_FAILURE() << "no error: " << message;
    } catch (const mge::CError& e) {
        EXPECT_EQ(e.getErrorCode(), code);
        EXPECT_EQ(e.getAdditionalErrorString(), message);
        // The dump has to be empty exactly when no graph is expected; without a graph the log must
        // be empty as well.
        EXPECT_EQ(std::string(e.getGraphXml()).empty(), !withGraph) << e.getGraphXml();
        if (!withGraph) {
            EXPECT_STREQ(e.getPlexoLog(), "");
        }
    }
}

// Goes through the failures in the order a build can meet them: an unknown format, a job the
// engine gives no node for, and node types missing from the context. Each case uses a new builder
// on the same factory, so one failure must not spoil the next build.
TEST_F(Builders, BuildErrors) {
    SFramework framework;
    auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
    const std::string output = path("failed.avi");
    expectBuildError([&] { builder(*factory, "mux.foo", output, true)->build({video()}, {audio(kFormats[0])}); }, 3,
                     "Could not get video codec for format: mux.foo", false);
    // With no video stream the video codec is not asked for, so the same unknown format now fails
    // at the audio codec.
    expectBuildError([&] { builder(*factory, "mux.foo", output, true)->build({}, {audio(kFormats[0])}); }, 3,
                     "Could not get audio codec for format: mux.foo", false);
    const std::string unreadable = "<videotracklist><nothing/></videotracklist>";
    expectBuildError([&] { builder(*factory, "mux.avi", output, true)->build({video(nullptr, 0, &unreadable)}, {}); },
                     1, "reelforge cant create an animation node", false);
    // An empty job makes the engine give no sound node. The message expected below is the one for
    // pictures, word for word.
    mge::SAudioStreamSettings silent = audio(kFormats[0]);
    silent.xml = "";
    expectBuildError([&] { builder(*factory, "mux.avi", output, false)->build({}, {silent}); }, 1,
                     "reelforge cant create an animation node", false);
    for (bool twoPass : {false, true}) {
        expectBuildError([&] { builder(*factory, nullptr, output, twoPass)->build({video(nullptr, 0, &unreadable)}, {}); },
                         1, "reelforge cant create an animation node", false);
        // No sound node from the engine fails the Windows Media build as a missing picture node does.
        expectBuildError([&] { builder(*factory, nullptr, output, twoPass)->build({video()}, {silent}); }, 1,
                         "reelforge cant create an animation node", false);
    }

    // A context without the modules lacks the multiplexer and the Windows Media encoder. Both
    // single graphs need that node first, so the builds fail before any chain exists.
    SFramework bare(false);
    auto bareFactory = mge::createGraphBuilderFactory(bare.context, store, REELFORGE_PLUGIN_PATH);
    expectBuildError([&] { builder(*bareFactory, "mux.avi", output, false)->build({video()}, {audio(kFormats[0])}); },
                     1, "Could not find ffmpeg05.muxxer node", false);
    expectBuildError([&] { builder(*bareFactory, nullptr, output, true)->build({video()}, {audio(kFormats[0])}); }, 1,
                     "Could not find wmf.encoder node", false);
    // A failure with a graph carries its dump and the context's log.
    try {
        // With two passes the first pass's chain is built before the multiplexer is needed. Its
        // status node is the application's own and can be made, so the first node missing is the
        // image converter, and the dump already shows plexostatus.0.
        builder(*bareFactory, "mux.avi", output, true)->build({video()}, {});
        ADD_FAILURE() << "no error";
    } catch (const mge::CError& e) {
        EXPECT_STREQ(e.getAdditionalErrorString(), "Could not add imageconvertnode");
        EXPECT_NE(std::string(e.getGraphXml()).find("plexostatus.0"), std::string::npos) << e.getGraphXml();
        EXPECT_NE(std::string(e.getPlexoLog()).find("ffmpeg05.imageconverter"), std::string::npos) << e.getPlexoLog();
    }
    // None of the builds above got as far as work(), so nothing may have been written.
    EXPECT_FALSE(exists(output));
}

// The keys and values of the first table queued for a port.
std::vector<std::pair<std::string, std::string>> queuedCommand(PlexoGraph* graph, PlexoID portId) {
    std::vector<std::pair<std::string, std::string>> entries;
    // Each lookup goes on only if the one before it gave something, so a missing port, a port
    // without connection or an empty queue all end in an empty list. The references are given back
    // at the end in reverse order, null ones included.
    PlexoPort* port = plexo_graphGetPort(graph, portId);
    PlexoConnector* connector = port ? plexo_portGetConnector(port, 0) : nullptr;
    PlexoList* queue = connector ? plexo_portConnectorGetQueue(connector) : nullptr;
    PlexoValue* entry = queue ? plexo_listGetEntry(queue, 0) : nullptr;
    PlexoTable* table = entry ? plexo_asTable(entry) : nullptr;
    for (int i = 0; table && i < plexo_tableGetEntryCount(table); ++i) {
        PlexoString* key = plexo_tableGetKey(table, i);
        const std::string name = plexo_stringGetValue(key);
        plexo_release(key);
        const char* text = plexo_tableGetString(table, name.c_str(), nullptr);
        // A value that cannot be read as text is read as an integer; -99 then marks one that is
        // neither.
        entries.emplace_back(name, text ? text : std::to_string(plexo_tableGetInt(table, name.c_str(), -99)));
    }
    plexo_release(table);
    plexo_release(entry);
    plexo_release(queue);
    plexo_release(connector);
    plexo_release(port);
    return entries;
}

// Makes a node with the four input ports CWmfGraphBuilder looks up by name. It has no work
// function, so nothing takes the properties out of the queue and the test can read them.
PlexoID createStandInWmfEncoder(PlexoPlugin*, PlexoGraph* graph) {
    PlexoNode* node = plexo_graphAddNewNode(graph, "wmf.encoder");
    for (const char* name : {"wmf.encoder.command.in", "wmf.encoder.video.in", "wmf.encoder.video.in.secondpass",
                             "wmf.encoder.audio.in"}) {
        // The port is not needed here, so the reference to it goes back at once.
        plexo_release(plexo_nodeAddNewPort(node, 0, name));
    }
    const PlexoID id = plexo_nodeGetID(node);
    plexo_release(node);
    return id;
}

TEST_F(Builders, WindowsMediaGraphHasItsPropertiesAndOneChainPerPass) {
    for (bool twoPass : {false, true}) {
        for (bool withAudio : {false, true}) {
            SCOPED_TRACE(std::to_string(twoPass) + std::to_string(withAudio));
            // An encoder node of the test's own keeps its properties queued.
            SFramework framework(false);
            plexo_loadPluginModule(framework.context, "brl_ffmpeg05.dll");
            PlexoPlugin* standIn = plexo_newPlugin(framework.context, "wmf.encoder");
            plexo_pluginSetDirectCreateNodeFunc(standIn, &createStandInWmfEncoder);
            plexo_release(standIn);
            auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
            const std::string output = path("properties.wmv");
            auto built = builder(*factory, nullptr, output, twoPass);
            mge::AudioStreams audios;
            if (withAudio) audios.push_back(audio(kFormats[4]));
            auto encoder = built->build({video()}, audios);
            auto* wmf = dynamic_cast<mge::CWmfEncoder*>(encoder.get());
            ASSERT_NE(wmf, nullptr);
            PlexoGraph* graph = wmf->getGraph();
            const PlexoID node = plexo_graphFindNode(graph, "wmf.encoder");
            ASSERT_NE(node, 0u);
            auto entries = queuedCommand(graph, plexo_graphFindNodePort(graph, node, "wmf.encoder.command.in"));
            // A last entry called "command" is not one of the properties build() sets, so it is
            // left out of the comparison.
            if (!entries.empty() && entries.back().first == "command") entries.pop_back();
            // The order counts too: it is the order in which build() sets the properties. Row 4
            // has the same 44100 and 2 that build() fills in without sound, so only the audio
            // bitrate changes between the cases. The bitrates arrive as they were given, 1000000
            // for the pictures and 128 for the sound.
            const std::vector<std::pair<std::string, std::string>> expected = {
                {"bitrate", "1000000"},
                {"bitrate.max", "2000000"},
                {"uri", output},
                {"bitrate.audio", withAudio ? "128" : "0"},
                {"samplerate", "44100"},
                {"channels", "2"}};
            EXPECT_EQ(entries, expected);
            auto connections = [&](const char* name) {
                PlexoPort* port = plexo_graphGetPort(graph, plexo_graphFindNodePort(graph, node, name));
                const int count = plexo_portGetConnectionCount(port);
                plexo_release(port);
                return count;
            };
            EXPECT_EQ(connections("wmf.encoder.video.in"), 1);
            // In a single pass the port for the second pass exists but must stay free.
            EXPECT_EQ(connections("wmf.encoder.video.in.secondpass"), twoPass ? 1 : 0);
            EXPECT_EQ(connections("wmf.encoder.audio.in"), withAudio ? 1 : 0);
            auto* base = dynamic_cast<mge::CGraphBuilder*>(built.get());
            ASSERT_NE(base, nullptr);
            // One engine node for each pass and one for the sound: two passes with sound make 3.
            // Here they are counted at the builder, which still holds them after the build.
            EXPECT_EQ(base->getEngineNodeCount(), (twoPass ? 2u : 1u) + (withAudio ? 1u : 0u));
            ASSERT_EQ(base->getStatusNodes().size(), twoPass ? 2u : 1u);
            // The numbers start at 0 and go up by one for each pass, so the last name tells how
            // many were made.
            EXPECT_EQ(base->getStatusNodes().back()->getName(), twoPass ? "plexostatus.1" : "plexostatus.0");
            PlexoString* xml = plexo_graphToXMLString(graph);
            const std::string dump = plexo_stringGetValue(xml);
            plexo_release(xml);
            // Each status node must be in this one graph exactly once, as both passes share it.
            EXPECT_EQ(countOf(dump, "plexostatus.0\" type="), 1u);
            EXPECT_EQ(countOf(dump, "plexostatus.1\" type="), twoPass ? 1u : 0u);
            EXPECT_NE(dump.find("inbox=\"1\""), std::string::npos);
        }
    }
}

// Sound alone is refused here, unlike in the other formats. The check comes before the graph is
// made, so the error carries no dump.
TEST_F(Builders, WindowsMediaNeedsAVideoStream) {
    SFramework framework;
    auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
    expectBuildError([&] { builder(*factory, nullptr, path("none.wmv"), true)->build({}, {audio(kFormats[4])}); }, 1,
                     "no video stream", false);
}

// Builds and works an encode that the listener aborts after a few frames.
struct SAborting : public CRecordingListener {
    // The base class records first, so the size includes the present call and the fifth time sets
    // the flag. That packet is still passed on; the next work step asks isAborted() and fails, so
    // exactly 5 times are recorded.
    void onProgressTimestamp(PlexoNode* node, double seconds) override {
        CRecordingListener::onProgressTimestamp(node, seconds);
        if (times.size() == 5) aborted = true;
    }
};

// The abort comes at the fifth of 50 frames, well inside the first pass. Five recorded times show
// that no other graph was worked afterwards, as its status node would have reported more to the
// same listener.
TEST_F(Builders, AnAbortInTheFirstPassLeavesTheMainGraphUnworked) {
    for (const SFormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string output = path(std::string("aborted.") + c.name);
        SFramework framework;
        auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
        auto listener = peru::makeObject<SAborting>();
        auto built = builder(*factory, c.format, output, true);
        auto encoder = built->build({video(listener.get())}, {audio(c)});
        EXPECT_FALSE(encoder->work(nullptr));
        EXPECT_EQ(listener->times.size(), 5u);
        if (auto* ffmpeg = dynamic_cast<mge::CFfmpegEncoder*>(encoder.get())) {
            // After the failed work the encoder must hold no graph any more, the main one
            // included.
            EXPECT_EQ(ffmpeg->getGraphCount(), 0u);
        }
        built->deleteTemporaryFiles();
        // After both clean-ups neither the output nor the first pass's data may be left, whether
        // or not the work got as far as creating them.
        built->deleteOutputFiles();
        EXPECT_FALSE(exists(output));
        EXPECT_FALSE(exists(path(std::string("tmp/aborted.") + c.name + ".video.first")));
    }
}

// A single pass is used here, so the graph that is aborted is the one that writes the output. The
// file that stood at that path before must survive both the work and the deletion with its
// contents unchanged.
TEST_F(Builders, AnAbortedEncodeKeepsTheUsersEarlierFile) {
    for (const SFormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string output = path(std::string("earlier.") + c.name);
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the build begins.
        std::ofstream(output) << "the user's earlier file";
        SFramework framework;
        auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
        auto listener = peru::makeObject<SAborting>();
        auto built = builder(*factory, c.format, output, false);
        auto encoder = built->build({video(listener.get())}, {audio(c)});
        EXPECT_FALSE(encoder->work(nullptr));
        // The test lets go of its encoder before the clean-up, so the file is judged with no
        // reference of the test's own to the graphs left.
        encoder = nullptr;
        built->deleteTemporaryFiles();
        built->deleteOutputFiles();
        // Comparing the contents covers both ways to fail: a file written over and a file deleted.
        EXPECT_EQ(readAll(output), "the user's earlier file");
    }
}

TEST_F(Builders, DeleteOutputFilesRemovesAFinishedNewFile) {
    // A finished file that was not there before goes when the caller asks.
    const SFormatCase& c = kFormats[0];
    const std::string output = path("deleted.avi");
    SFramework framework;
    auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
    auto built = builder(*factory, c.format, output, false);
    auto encoder = built->build({video()}, {audio(c)});
    // No listener is set here, so this is also a full run in which the status node only passes
    // packets on.
    ASSERT_TRUE(encoder->work(nullptr));
    // Checked first, as the file's absence below would otherwise prove nothing.
    ASSERT_TRUE(exists(output));
    built->deleteOutputFiles();
    EXPECT_FALSE(exists(output));
    // Without a video stream no output file is recorded.
    auto sound = builder(*factory, c.format, path("sound.avi"), false);
    auto soundEncoder = sound->build({}, {audio(c)});
    ASSERT_TRUE(soundEncoder->work(nullptr));
    sound->deleteOutputFiles();
    // The request to delete must leave this file in place, as the builder has nothing recorded.
    EXPECT_TRUE(exists(path("sound.avi")));
}

}  // namespace
