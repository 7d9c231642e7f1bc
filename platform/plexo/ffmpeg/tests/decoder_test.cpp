// Decoder, picture and audio converters: what arrives at an engine-like destination.
#include <cmath>
#include <cstring>
#include <filesystem>

#include "MediaTestSupport.h"

using namespace media_test;

namespace {

// Drives whole graphs of read, decoder and converter nodes over small generated media, and judges
// them by the packets a sink at the end recorded. A test attaches the sink, connects the chain
// port by port, steps the graph until it comes to rest, then compares times, sizes, counts and
// sample data. The graph, the sink and the ports of the decoder and rate converter are fixture
// members, so that a test can send commands to those nodes after the chain is built. Tests that
// loop over cases put a fresh graph and an empty sink in place for each round, because counts and
// first packets are taken from the start of the list.
class plexoDecoding : public MediaTest {
protected:
    // decoder -> image converter -> [frame rate -> resizer -> image converter ->] sink
    void buildVideoChain(const std::string& file, bool fullChain, PlexoTable* sinkDescription) {
        buildVideoChainForUri(fileUri(file), fullChain, sinkDescription);
    }

    // Builds from the read command towards the sink, with upstream holding the output port that
    // the next node is to be joined to. Connections are written with the receiving port first. The
    // ASSERT macros need a function returning void, and on failure they leave this helper only,
    // not the test that called it.
    void buildVideoChainForUri(const std::string& uri, bool fullChain, PlexoTable* sinkDescription) {
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
        sink.attach(graph, "dump", sinkDescription);
        PlexoID read = addReadUri(graph, uri, 1, 0);
        decoder = makeNode(graph, "ffmpeg05.decoder", "ffmpeg05.decoder.commandin", "ffmpeg05.decoder.video.0");
        ASSERT_NE(decoder.node, 0u);
        ASSERT_NE(connect(graph, decoder.a, read), 0u);
        PlexoID upstream = decoder.b;
        Made first = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
        ASSERT_NE(connect(graph, first.a, upstream), 0u);
        upstream = first.b;
        // The rate converter sits before the resizer, and a second image converter follows the
        // resizer so that the sink is still fed by one. The rate node goes into a member because
        // the skip test commands it; the short chain does not set it.
        if (fullChain) {
            rate = makeNode(graph, "framerateconvert", "framerateconvert.in", "framerateconvert.out");
            Made resize = makeNode(graph, "ffmpeg05.imageresizer", "ffmpeg05.imageresize.in", "ffmpeg05.imageresize.out");
            Made second = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
            ASSERT_NE(connect(graph, rate.a, upstream), 0u);
            ASSERT_NE(connect(graph, resize.a, rate.b), 0u);
            ASSERT_NE(connect(graph, second.a, resize.b), 0u);
            upstream = second.b;
        }
        ASSERT_NE(connect(graph, sink.port, upstream), 0u);
    }

    // The graph was made from the context, so it is let go before the base class tears down.
    void TearDown() override {
        graph = Owned<PlexoGraph>();
        MediaTest::TearDown();
    }

    Owned<PlexoGraph> graph;
    Sink sink;
    Made decoder, rate;
};

TEST_F(plexoDecoding, PicturesArriveAs32BitRgbWithRedInBits16To23) {
    std::string file = dir.path("red.mpg");
    makeMedia("-f lavfi -i color=c=red:s=320x240:r=25:d=2 -c:v mpeg2video -q:v 2", file);
    // With -1 for width and height the pictures are expected in the size of the file, 320 by 240.
    Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
    buildVideoChain(file, false, d);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    // the sink polls its queue empty after every step: no line for that
    EXPECT_EQ(logText(ctx), "");
    // 2 s at 25 per second make 50 pictures. This has to be an ASSERT, as the loop below indexes
    // the first 50 packets.
    ASSERT_EQ(sink.dataCount(), 50u);
    EXPECT_TRUE(sink.packets.back().end);
    for (size_t i = 0; i < 50; ++i) {
        const Packet& p = sink.packets[i];
        ASSERT_TRUE(p.hasData);
        EXPECT_NEAR(p.time, 0.04 * static_cast<double>(i), 1e-6) << i;
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 240);
        EXPECT_EQ(p.format, "rgb.interleaved");
        // A lower bound only, since lines may be padded; the stride is taken from lineDelta.
        ASSERT_GE(p.data.size(), 320u * 240u * 4u);
        uint32_t px;
        std::memcpy(&px, p.data.data() + p.firstLine + 120 * p.lineDelta + 160 * 4, 4);
        // The limits of 200 and 60 leave room for the losses of MPEG-2 and of the colour
        // conversion, yet still tell swapped channels apart.
        EXPECT_GT((px >> 16) & 255, 200u) << "red";
        EXPECT_LT((px >> 8) & 255, 60u) << "green";
        EXPECT_LT(px & 255, 60u) << "blue";
    }
}

TEST_F(plexoDecoding, TheFullChainDeliversTheDestinationsSizeAndRate) {
    std::string file = dir.path("clip.mpg");
    makeMedia("-f lavfi -i testsrc=s=320x240:r=25:d=2 -c:v mpeg2video -q:v 3", file);
    Owned<PlexoTable> d = xrgbDescription(ctx, 720, 576, 30000, 1001);
    buildVideoChain(file, true, d);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    // 2 s at 29.97 frames per second
    ASSERT_EQ(sink.dataCount(), 60u);
    // Picture i belongs at i * 1001 / 30000 s. Number 59 falls at about 1.9686 s, while number 60
    // would fall at 2.002 s, after the clip has ended, hence 60 pictures.
    for (size_t i = 0; i < 60; ++i) {
        const Packet& p = sink.packets[i];
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 576);
        // Here the size must match exactly, 720 * 576 * 4 = 1658880 bytes, so padded lines would
        // fail.
        EXPECT_EQ(p.data.size(), 720u * 576u * 4u);
        EXPECT_NEAR(p.time, static_cast<double>(i) * 1001 / 30000, 1e-6) << i;
        EXPECT_NEAR(p.frameRate, 30000.0 / 1001, 1e-9);
    }
}

// Mono at 44100 Hz goes in and stereo at 48000 Hz must come out, so both the rate and the channel
// count have to be converted to what the sink's description asks for.
TEST_F(plexoDecoding, AudioIsResampledToInterleaved16BitStereo) {
    std::string file = dir.path("tone.wav");
    makeMedia("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 1", file);
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
    Owned<PlexoTable> d = audioDescription(ctx, 48000);
    sink.attach(graph, "audio", d);
    PlexoID read = addRead(graph, file, 0, 1);
    decoder = makeNode(graph, "ffmpeg05.decoder", "ffmpeg05.decoder.commandin", "ffmpeg05.decoder.audio.0");
    Made conv = makeNode(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    ASSERT_NE(connect(graph, decoder.a, read), 0u);
    ASSERT_NE(connect(graph, conv.a, decoder.b), 0u);
    ASSERT_NE(connect(graph, sink.port, conv.b), 0u);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    size_t frames = 0, biggest = 0;
    double expected = 0;
    for (auto& p : sink.packets) {
        if (!p.hasData)
            continue;
        EXPECT_EQ(p.format, "pcm.interleaved");
        EXPECT_EQ(p.channels, 2);
        EXPECT_EQ(p.rate, 48000);
        // Each packet must begin where the samples before it ended. The expected time is summed
        // from the sample counts, so a gap or an overlap between packets shows up here.
        EXPECT_NEAR(p.time, expected, 1e-6);
        // One frame is 4 bytes: two channels of 16 bits.
        size_t n = p.data.size() / 4;
        expected += static_cast<double>(n) / 48000;
        frames += n;
        biggest = std::max(biggest, n);
        // interleaved: left and right carry the same mono signal
        auto* s = reinterpret_cast<const int16_t*>(p.data.data());
        // Looking at every 97th frame is enough to find channels that differ, and keeps the number
        // of checks small.
        for (size_t i = 0; i < n; i += 97)
            ASSERT_EQ(s[2 * i], s[2 * i + 1]);
    }
    // One second should give 48000 frames; the total may be off by no more than the largest
    // packet.
    EXPECT_NEAR(static_cast<double>(frames), 48000.0, static_cast<double>(biggest));
    EXPECT_TRUE(sink.ended);
}

// Skips while the stream is already running. With -g 12 a picture at a multiple of 12 can start a
// group, such as 24 or 36, but 1.0 s is picture 25, so landing there exactly takes more than a
// jump to the start of a group.
TEST_F(plexoDecoding, SkipToTimeSeeksToTheExactTime) {
    std::string file = dir.path("seek.mpg");
    makeMedia("-f lavfi -i testsrc=s=160x120:r=25:d=3 -c:v mpeg2video -g 12 -q:v 4", file);
    // the frame-rate converter repeats pictures over gaps in time, so it hears of the skip too
    for (bool onRateConverter : {false, true}) {
        SCOPED_TRACE(onRateConverter ? "full chain" : "decoder and image converter");
        // Forgets the packets and the end mark of the round before, which would otherwise satisfy
        // the wait for three pictures at once.
        sink = Sink{};
        Owned<PlexoTable> d = xrgbDescription(ctx, 160, 120, 25, 1);
        buildVideoChain(file, onRateConverter, d);
        // a few pictures first, as a reader that already showed some
        for (int i = 0; i < 40 && sink.dataCount() < 3; ++i)
            ASSERT_TRUE(plexo_graphWork(graph)) << logText(ctx);
        ASSERT_GE(sink.dataCount(), 3u);
        // Packets from this index on arrived after the command was sent.
        size_t before = sink.packets.size();
        Owned<PlexoTable> cmd = plexo_newTable(ctx);
        plexo_tableSetString(cmd, "command", "skiptotime");
        plexo_tableSetDouble(cmd, "presentationtime", 1.0);
        ASSERT_TRUE(plexo_graphDoNodeCommand(graph, decoder.node, cmd)) << logText(ctx);
        if (onRateConverter) {
            ASSERT_TRUE(plexo_graphDoNodeCommand(graph, rate.node, cmd)) << logText(ctx);
        }
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        // pictures in flight before the command still arrive, in their order; then the
        // stream goes on from the target, with nothing between
        size_t next = before;
        // Passes over the pictures that were under way. They lie near the start of the clip, so
        // 0.9 s parts them from those at the target of 1.0 s. A packet without data also stops the
        // loop.
        while (next < sink.packets.size() && sink.packets[next].hasData && sink.packets[next].time < 0.9) {
            // The first packet after the command is not compared, so that both sides of the
            // comparison arrived after it.
            if (next > before) {
                EXPECT_GT(sink.packets[next].time, sink.packets[next - 1].time);
            }
            ++next;
        }
        ASSERT_LT(next, sink.packets.size());
        EXPECT_GE(sink.packets[next].time, 1.0 - 0.04);
        EXPECT_LE(sink.packets[next].time, 1.0 + 0.04);
        for (size_t i = next + 1; i < sink.packets.size(); ++i) {
            if (sink.packets[i].hasData) {
                EXPECT_NEAR(sink.packets[i].time - sink.packets[i - 1].time, 0.04, 1e-6) << i;
            }
        }
        // The packets before next all hold data, so next is also the number of pictures to take
        // off the count. The clip has 75 pictures and the skip passes over 25, which leaves 50.
        EXPECT_EQ(sink.dataCount() - next, 50u) << "1.0 s to 3.0 s at 25 per second";
        EXPECT_TRUE(sink.packets.back().end);
    }
}

// The decoder has to remember the target and apply it once the file is open. If it dropped the
// command, the sink would get all 75 pictures, starting at 0, instead of the last 25.
TEST_F(plexoDecoding, ASkipSentBeforeTheFileIsOpenIsKept) {
    std::string file = dir.path("early.mpg");
    makeMedia("-f lavfi -i testsrc=s=160x120:r=25:d=3 -c:v mpeg2video -g 12 -q:v 4", file);
    Owned<PlexoTable> d = xrgbDescription(ctx, 160, 120, 25, 1);
    buildVideoChain(file, false, d);
    // no work step yet: the read command has not even reached the decoder
    Owned<PlexoTable> cmd = plexo_newTable(ctx);
    plexo_tableSetString(cmd, "command", "skiptotime");
    plexo_tableSetDouble(cmd, "presentationtime", 2.0);
    ASSERT_TRUE(plexo_graphDoNodeCommand(graph, decoder.node, cmd)) << logText(ctx);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    ASSERT_GT(sink.dataCount(), 0u);
    ASSERT_TRUE(sink.packets.front().hasData);
    EXPECT_GE(sink.packets.front().time, 2.0 - 0.04);
    EXPECT_EQ(sink.dataCount(), 25u) << "2.0 s to 3.0 s at 25 per second";
}

TEST_F(plexoDecoding, MissingOrBrokenFilesFailClearlyAndEndTheStream) {
    std::string garbage = dir.path("garbage.mpg"), empty = dir.path("empty.mpg"), silent = dir.path("silent.wav");
    {
        FILE* f = std::fopen(garbage.c_str(), "wb");
        // Fixed filler rather than random bytes, so that each run sees the same file: it begins 0,
        // 138, 25 and repeats after 251 bytes.
        for (int i = 0; i < 20000; ++i)
            std::fputc((i * 7919) % 251, f);
        std::fclose(f);
        // Opening for writing and closing at once leaves a file of zero bytes.
        std::fclose(std::fopen(empty.c_str(), "wb"));
    }
    // A sound file that opens well but has no pictures, so that the video the read command wants
    // cannot be found.
    makeMedia("-f lavfi -i sine=duration=0.2", silent);
    // A code of 0 stands for any error: the test then asks only that the last error is not
    // PLEXO_OK.
    struct Case {
        const char* name;
        std::string path;
        int code;
    } cases[] = {
        {"missing file", dir.path("no such file #1.mpg"), PLEXO_ERROR_OPENFILE},
        {"garbage", garbage, 0},
        {"empty file", empty, 0},
        {"no video stream", silent, PLEXO_ERROR_NOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink = Sink{};
        Owned<PlexoLog> log = plexo_getLog(ctx);
        // The cases share one context and so one log. Without clearing it, the failure line of an
        // earlier case could satisfy the search in a later one.
        plexo_logClear(log);
        Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
        buildVideoChain(c.path, false, d);
        int failures = 0;
        // Steps by hand because runGraph gives up at the first failed step, while this test must
        // see what the graph does afterwards. The limit of 100 steps keeps a graph that never
        // rests from hanging the test.
        for (int i = 0; i < 100 && !plexo_graphGetFinishedForNow(graph); ++i)
            if (!plexo_graphWork(graph)) {
                ++failures;
                if (c.code) {
                    EXPECT_EQ(plexo_getLastError(ctx), c.code);
                } else {
                    EXPECT_NE(plexo_getLastError(ctx), PLEXO_OK);
                }
            }
        // The failure is reported by exactly one step; the steps after it must succeed while the
        // end travels down to the sink.
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(plexo_graphGetFinishedForNow(graph)) << "the graph must come to rest";
        EXPECT_TRUE(sink.ended) << "readers hear of the end";
        EXPECT_EQ(sink.dataCount(), 0u);
        std::string text = logText(ctx);
        // The log must name the file by its plain path. For the missing file that means with its
        // spaces and its '#', not in an escaped form.
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find("node \"ffmpeg05.decoder\" failed"), std::string::npos) << text;
        EXPECT_EQ(text.find("LISTEMPTY"), std::string::npos) << text;
        Owned<PlexoTable> status = plexo_graphGetStatusTable(graph);
        EXPECT_STREQ(plexo_tableGetString(status, "plexo.error.node", ""), "ffmpeg05.decoder");
    }
}

// The engine writes each '#' of a clip's name as %23, in a plain path or a file URI.
TEST_F(plexoDecoding, NamesWithHashOpenAsTheEngineEscapesThem) {
    std::string hashed = dir.path("clip#1.mpg"), percent = dir.path("100%23.mpg");
    makeMedia("-f lavfi -i color=c=blue:s=160x120:r=25:d=0.4 -c:v mpeg2video", hashed);
    // The copy's own name contains the characters %23, and no file called 100#.mpg exists beside
    // it. Turning %23 into '#' without regard to what is on disk would therefore fail the last
    // case.
    std::filesystem::copy_file(hashed, percent);
    struct Case {
        const char* name;
        std::string uri;
    } cases[] = {
        {"plain path", dir.path("clip%231.mpg")},
        {"file uri", fileUri(hashed)},
        {"file uri with other escapes", "file://" + dir.path("clip%23%31.mpg")},
        {"a name that really holds %23", percent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink = Sink{};
        Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
        buildVideoChainForUri(c.uri, false, d);
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        // 0.4 s at 25 per second; the copy has the same content, so the number holds for all
        // cases.
        EXPECT_EQ(sink.dataCount(), 10u);
    }
}

// After "skiptotime" the picture on screen at the target is the last one that began at or
// before it, also when the target falls between two pictures.
TEST_F(plexoDecoding, AfterASkipThePictureCoveringTheTargetIsShown) {
    struct Case {
        double target;
        // The first slot at or after the target. For 1.01, slot 30 lies at 1.001 s and is too
        // early, so slot 31 at about 1.0344 s comes first.
        int64_t firstSlot; // at 30000/1001 per second
        int picture;       // of the 25 per second
    } cases[] = {
        {1.0, 30, 25},  // a picture begins right at the target
        {1.01, 31, 25}, // the picture of 1.00 is still on screen at 1.0344
        {0.5, 15, 12},  // 0.5005 shows the picture of 0.48
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
        sink = Sink{};
        Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 30000, 1001);
        sink.attach(graph, "dump", d);
        // Sends its pictures straight to the rate converter, with no decoder between, at the
        // default 25 per second. The 50 pictures last 2 s, well beyond the latest target.
        Source pictures;
        pictures.width = 16;
        pictures.height = 8;
        pictures.count = 50;
        pictures.attach(graph, "pictures");
        rate = makeNode(graph, "framerateconvert", "framerateconvert.in", "framerateconvert.out");
        ASSERT_NE(connect(graph, rate.a, pictures.port), 0u);
        ASSERT_NE(connect(graph, sink.port, rate.b), 0u);
        Owned<PlexoTable> cmd = plexo_newTable(ctx);
        plexo_tableSetString(cmd, "command", "skiptotime");
        plexo_tableSetDouble(cmd, "presentationtime", c.target);
        ASSERT_TRUE(plexo_graphDoNodeCommand(graph, rate.node, cmd));
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        ASSERT_GT(sink.dataCount(), 0u);
        const Packet& first = sink.packets.front();
        EXPECT_NEAR(first.time, static_cast<double>(c.firstSlot) * 1001 / 30000, 1e-6);
        // Byte 2 of the first pixel divided by 4 gives the number of the picture, so a value of
        // 100 means picture 25.
        EXPECT_EQ(first.data[2] / 4, c.picture) << "the source marks its pictures in the red of the first pixel";
        // Drops the graph while the local Source attached to it still exists.
        graph = Owned<PlexoGraph>();
    }
    // the decoder keeps that picture too: skips to 1.0 and 1.01 both start with the one of 1.00
    std::string file = dir.path("clip.mpg");
    makeMedia("-f lavfi -i testsrc=s=64x48:r=25:d=2 -c:v mpeg2video -g 12", file);
    // All three targets lie within the picture that runs from 1.00 to 1.04 s, so they must give
    // the same result: pictures 25 to 49, which is 25 of them.
    for (double target : {1.0, 1.01, 1.03}) {
        SCOPED_TRACE(target);
        sink = Sink{};
        Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
        buildVideoChain(file, false, d);
        Owned<PlexoTable> cmd = plexo_newTable(ctx);
        plexo_tableSetString(cmd, "command", "skiptotime");
        plexo_tableSetDouble(cmd, "presentationtime", target);
        ASSERT_TRUE(plexo_graphDoNodeCommand(graph, decoder.node, cmd));
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        ASSERT_EQ(sink.dataCount(), 25u);
        EXPECT_NEAR(sink.packets.front().time, 1.0, 1e-6);
        EXPECT_NEAR(sink.packets[1].time, 1.04, 1e-6);
    }
}

TEST_F(plexoDecoding, AudioIsCutExactlyAtTheSkipAndEndTimes) {
    std::string file = dir.path("tone.wav");
    makeMedia("-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 -ac 1", file);
    struct Case {
        // A negative time means that no skip is sent or no end is set. The sample counts are the
        // length times 48000: from 0.25 to 1.0 s gives 36000.
        double skip, end;
        size_t samples;
    } cases[] = {
        {1.0, 1.01, 480},   // both inside one audio frame
        {-1, 0.5, 24000},   // the end inside a frame
        {0.25, 1.0, 36000},
        {1.5, -1, 24000},   // to the end of the file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skip << " to " << c.end);
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
        sink = Sink{};
        // The sink takes the decoder's output directly and without a description, so the counts
        // show the decoder's own cut and not the work of a converter.
        sink.attach(graph, "audio", nullptr);
        Owned<PlexoTable> t = plexo_newTable(ctx);
        plexo_tableSetString(t, "uri", fileUri(file).c_str());
        plexo_tableSetInt(t, "wantvideo", 0);
        // The end time travels inside the read command, which is why the table is built here
        // instead of by addRead. The skip is sent to the decoder node as a command of its own.
        if (c.end >= 0)
            plexo_tableSetDouble(t, "decodeendtime", c.end);
        PlexoNode* rn = nullptr;
        ASSERT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", t, "command:read", &rn));
        PlexoID read = plexo_graphFindNodePort(graph, plexo_nodeGetID(rn), "command:read");
        // The node was handed back with a reference that is given up here, once its ID has served
        // to find the port.
        plexo_release(rn);
        decoder = makeNode(graph, "ffmpeg05.decoder", "ffmpeg05.decoder.commandin", "ffmpeg05.decoder.audio.0");
        ASSERT_NE(connect(graph, decoder.a, read), 0u);
        ASSERT_NE(connect(graph, sink.port, decoder.b), 0u);
        if (c.skip >= 0) {
            Owned<PlexoTable> cmd = plexo_newTable(ctx);
            plexo_tableSetString(cmd, "command", "skiptotime");
            plexo_tableSetDouble(cmd, "presentationtime", c.skip);
            ASSERT_TRUE(plexo_graphDoNodeCommand(graph, decoder.node, cmd));
        }
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        size_t samples = 0;
        double first = -1;
        for (auto& p : sink.packets)
            if (p.hasData) {
                if (first < 0)
                    first = p.time;
                // The file is mono with 16 bits per sample, so two bytes make one sample.
                samples += p.data.size() / 2;
            }
        // Without a skip the -1 becomes 0, the start of the file.
        EXPECT_NEAR(first, std::max(c.skip, 0.0), 1e-6);
        EXPECT_EQ(samples, c.samples);
        ASSERT_TRUE(sink.packets.back().end);
        EXPECT_NEAR(sink.packets.back().time, c.end >= 0 ? c.end : 2.0, 1e-6) << "the end packet tells where the stream ends";
        graph = Owned<PlexoGraph>();
    }
}

// A stream that begins late in the file is no sign of a seek that landed late: the decoder
// keeps the file it has open instead of starting over from the beginning.
TEST_F(plexoDecoding, SkippingBeforeALateStreamBeginsKeepsTheOpenFile) {
    std::string file = dir.path("late.mkv");
    // The pictures run from 0 to 6 s, while -itsoffset moves the sound to 4 s. After a skip to 2.0
    // the first sound is thus 2 s past the target although the seek was right.
    makeMedia("-f lavfi -i testsrc=s=64x48:r=25:d=6 -itsoffset 4 -f lavfi -i sine=sample_rate=8000:d=2 "
              "-map 0:v -map 1:a -c:v mpeg2video -g 12 -c:a pcm_s16le",
              file);
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
    Sink audio;
    sink.attach(graph, "video", nullptr);
    audio.attach(graph, "audio", nullptr);
    PlexoID read = addRead(graph, file, 1, 1);
    // The decoder is created directly because three of its ports are needed here, and makeNode
    // looks up only two.
    PlexoID dec = plexo_graphDirectCreateNode(graph, "ffmpeg05.decoder", 0);
    ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.commandin"), read), 0u);
    ASSERT_NE(connect(graph, sink.port, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.video.0")), 0u);
    ASSERT_NE(connect(graph, audio.port, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.audio.0")), 0u);
    for (int i = 0; i < 40 && sink.dataCount() < 3; ++i)
        ASSERT_TRUE(plexo_graphWork(graph)) << logText(ctx);
    // the decoder has the file open; starting over would fail now
    std::filesystem::remove(file);
    Owned<PlexoTable> cmd = plexo_newTable(ctx);
    plexo_tableSetString(cmd, "command", "skiptotime");
    plexo_tableSetDouble(cmd, "presentationtime", 2.0);
    ASSERT_TRUE(plexo_graphDoNodeCommand(graph, dec, cmd));
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    double firstAfterSkip = -1;
    for (auto& p : sink.packets)
        if (p.hasData && p.time > 1.5) {
            firstAfterSkip = p.time;
            break;
        }
    EXPECT_NEAR(firstAfterSkip, 2.0, 1e-6);
    ASSERT_GT(audio.dataCount(), 0u);
    // A wider margin than for the picture, as Matroska files by default keep times in whole
    // milliseconds.
    EXPECT_NEAR(audio.packets.front().time, 4.0, 1e-3);
}

// Held back without bounds, a stream nobody reads would eat the memory: the decoder gives
// up with an error, and ends its streams.
TEST_F(plexoDecoding, AStreamNobodyReadsFailsTheDecoderInsteadOfGrowing) {
    std::string file = dir.path("tiny.nut");
    // The file is long in pictures but small in bytes: 9 s at 250 per second are 2250 pictures of
    // 384 bytes, 864000 bytes of pixels in all. The sound sink keeps reading, which makes the
    // decoder go on past pictures that nobody takes.
    makeMedia("-f lavfi -i testsrc=s=16x16:r=250:d=9 -f lavfi -i sine=sample_rate=8000:d=9 "
              "-c:v rawvideo -pix_fmt yuv420p -c:a pcm_s16le",
              file);
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
    Sink audio;
    sink.stalled = true;
    sink.attach(graph, "video", nullptr);
    audio.attach(graph, "audio", nullptr);
    PlexoID read = addRead(graph, file, 1, 1);
    PlexoID dec = plexo_graphDirectCreateNode(graph, "ffmpeg05.decoder", 0);
    ASSERT_NE(connect(graph, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.commandin"), read), 0u);
    ASSERT_NE(connect(graph, sink.port, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.video.0")), 0u);
    ASSERT_NE(connect(graph, audio.port, plexo_graphFindNodePort(graph, dec, "ffmpeg05.decoder.audio.0")), 0u);
    bool failed = false;
    // Sound that reaches its end without a failed step would mean the whole file was read with the
    // pictures held back, so that also stops the loop and fails the check below.
    for (int i = 0; i < 5000 && !failed && !audio.ended; ++i)
        failed = !plexo_graphWork(graph);
    ASSERT_TRUE(failed) << "the decoder must not hold back pictures without bound";
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_DECODE);
    EXPECT_NE(logText(ctx).find("too far ahead"), std::string::npos) << logText(ctx);
    // After the error the graph can still be stepped, and these steps have to carry the end to the
    // sound sink.
    for (int i = 0; i < 50 && !audio.ended; ++i)
        ASSERT_TRUE(plexo_graphWork(graph)) << logText(ctx);
    EXPECT_TRUE(audio.ended) << "readers hear of the end";
}

// Converters ask what is wanted below them for every packet, and may keep the answer only
// while nothing changed: a destination asking for another size mid-stream gets it.
TEST_F(plexoDecoding, TheResizerFollowsADestinationThatAsksForAnotherSizeMidStream) {
    struct Case {
        const char* name;
        bool inPlace; // the description table changed, or another one set
    } cases[] = {{"description changed in place", true}, {"description replaced", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        sink = Sink{};
        Owned<PlexoTable> d = xrgbDescription(ctx, 160, 120, 0, 0);
        sink.attach(graph, "dump", d);
        Source source;
        source.count = 12;
        source.attach(graph, "pictures");
        Made resize = makeNode(graph, "ffmpeg05.imageresizer", "ffmpeg05.imageresize.in", "ffmpeg05.imageresize.out");
        ASSERT_NE(connect(graph, resize.a, source.port), 0u);
        ASSERT_NE(connect(graph, sink.port, resize.b), 0u);
        for (int i = 0; i < 200 && sink.dataCount() < 3; ++i)
            ASSERT_TRUE(plexo_graphWork(graph)) << logText(ctx);
        ASSERT_GE(sink.dataCount(), 3u);
        Owned<PlexoPort> in = plexo_graphGetPort(graph, sink.port);
        if (c.inPlace) {
            // Changes the table that the port already holds and does not set it again. A resizer
            // that only compared which table is set would miss the new size.
            Owned<PlexoValue> now = plexo_portGetDescription(in);
            PlexoTable* table = plexo_asTable(now);
            ASSERT_NE(table, nullptr);
            plexo_tableSetInt(table, "width", 80);
            plexo_tableSetInt(table, "height", 60);
            // plexo_asTable gave a reference of its own, apart from the one that now holds, so it
            // is released separately.
            plexo_release(table);
        } else {
            Owned<PlexoTable> other = xrgbDescription(ctx, 80, 60, 0, 0);
            ASSERT_TRUE(plexo_portSetDescription(in, reinterpret_cast<PlexoValue*>(other.get())));
        }
        ASSERT_TRUE(runGraph(graph)) << logText(ctx);
        ASSERT_EQ(sink.dataCount(), 12u);
        // pictures made before the change keep their size; every later one has the new
        size_t changedAt = 0;
        // Also stops at a packet without data, whose width stays at -1.
        while (changedAt < sink.packets.size() && sink.packets[changedAt].width == 160)
            ++changedAt;
        // At least 3 of the 12 pictures came before the change and a few more may have been under
        // way. The limit of 6 makes sure that the rest show the new size.
        EXPECT_LE(changedAt, 6u);
        for (size_t i = changedAt; i < sink.packets.size(); ++i) {
            if (!sink.packets[i].hasData)
                continue;
            EXPECT_EQ(sink.packets[i].width, 80) << i;
            EXPECT_EQ(sink.packets[i].height, 60) << i;
            EXPECT_EQ(sink.packets[i].data.size(), 80u * 60 * 4) << i;
        }
        graph = Owned<PlexoGraph>();
    }
}

} // namespace
