// Decoder, picture and audio converters: what arrives at an engine-like destination.
#include <cmath>
#include <cstring>

#include "MediaTestSupport.h"

using namespace media_test;

namespace {

class plexoDecoding : public MediaTest {
protected:
    // decoder -> image converter -> [frame rate -> resizer -> image converter ->] sink
    void buildVideoChain(const std::string& file, bool fullChain, PlexoTable* sinkDescription) {
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
        sink.attach(graph, "dump", sinkDescription);
        PlexoID read = addRead(graph, file, 1, 0);
        decoder = makeNode(graph, "ffmpeg05.decoder", "ffmpeg05.decoder.commandin", "ffmpeg05.decoder.video.0");
        ASSERT_NE(decoder.node, 0u);
        ASSERT_NE(connect(graph, decoder.a, read), 0u);
        PlexoID upstream = decoder.b;
        Made first = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
        ASSERT_NE(connect(graph, first.a, upstream), 0u);
        upstream = first.b;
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
    Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
    buildVideoChain(file, false, d);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    ASSERT_EQ(sink.dataCount(), 50u);
    EXPECT_TRUE(sink.packets.back().end);
    for (size_t i = 0; i < 50; ++i) {
        const Packet& p = sink.packets[i];
        ASSERT_TRUE(p.hasData);
        EXPECT_NEAR(p.time, 0.04 * static_cast<double>(i), 1e-6) << i;
        EXPECT_EQ(p.width, 320);
        EXPECT_EQ(p.height, 240);
        EXPECT_EQ(p.format, "rgb.interleaved");
        ASSERT_GE(p.data.size(), 320u * 240u * 4u);
        uint32_t px;
        std::memcpy(&px, p.data.data() + p.firstLine + 120 * p.lineDelta + 160 * 4, 4);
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
    for (size_t i = 0; i < 60; ++i) {
        const Packet& p = sink.packets[i];
        EXPECT_EQ(p.width, 720);
        EXPECT_EQ(p.height, 576);
        EXPECT_EQ(p.data.size(), 720u * 576u * 4u);
        EXPECT_NEAR(p.time, static_cast<double>(i) * 1001 / 30000, 1e-6) << i;
        EXPECT_NEAR(p.frameRate, 30000.0 / 1001, 1e-9);
    }
}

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
        EXPECT_NEAR(p.time, expected, 1e-6);
        size_t n = p.data.size() / 4;
        expected += static_cast<double>(n) / 48000;
        frames += n;
        biggest = std::max(biggest, n);
        // interleaved: left and right carry the same mono signal
        auto* s = reinterpret_cast<const int16_t*>(p.data.data());
        for (size_t i = 0; i < n; i += 97)
            ASSERT_EQ(s[2 * i], s[2 * i + 1]);
    }
    EXPECT_NEAR(static_cast<double>(frames), 48000.0, static_cast<double>(biggest));
    EXPECT_TRUE(sink.ended);
}

TEST_F(plexoDecoding, SkipToTimeSeeksToTheExactTime) {
    std::string file = dir.path("seek.mpg");
    makeMedia("-f lavfi -i testsrc=s=160x120:r=25:d=3 -c:v mpeg2video -g 12 -q:v 4", file);
    // the frame-rate converter repeats pictures over gaps in time, so it hears of the skip too
    for (bool onRateConverter : {false, true}) {
        SCOPED_TRACE(onRateConverter ? "full chain" : "decoder and image converter");
        sink = Sink{};
        Owned<PlexoTable> d = xrgbDescription(ctx, 160, 120, 25, 1);
        buildVideoChain(file, onRateConverter, d);
        // a few pictures first, as a reader that already showed some
        for (int i = 0; i < 40 && sink.dataCount() < 3; ++i)
            ASSERT_TRUE(plexo_graphWork(graph)) << logText(ctx);
        ASSERT_GE(sink.dataCount(), 3u);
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
        while (next < sink.packets.size() && sink.packets[next].hasData && sink.packets[next].time < 0.9) {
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
        EXPECT_EQ(sink.dataCount() - next, 50u) << "1.0 s to 3.0 s at 25 per second";
        EXPECT_TRUE(sink.packets.back().end);
    }
}

TEST_F(plexoDecoding, MissingOrBrokenFilesFailClearlyAndEndTheStream) {
    std::string garbage = dir.path("garbage.mpg"), empty = dir.path("empty.mpg"), silent = dir.path("silent.wav");
    {
        FILE* f = std::fopen(garbage.c_str(), "wb");
        for (int i = 0; i < 20000; ++i)
            std::fputc((i * 7919) % 251, f);
        std::fclose(f);
        std::fclose(std::fopen(empty.c_str(), "wb"));
    }
    makeMedia("-f lavfi -i sine=duration=0.2", silent);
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
        plexo_logClear(log);
        Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
        buildVideoChain(c.path, false, d);
        int failures = 0;
        for (int i = 0; i < 100 && !plexo_graphGetFinishedForNow(graph); ++i)
            if (!plexo_graphWork(graph)) {
                ++failures;
                if (c.code) {
                    EXPECT_EQ(plexo_getLastError(ctx), c.code);
                } else {
                    EXPECT_NE(plexo_getLastError(ctx), PLEXO_OK);
                }
            }
        EXPECT_EQ(failures, 1);
        EXPECT_TRUE(plexo_graphGetFinishedForNow(graph)) << "the graph must come to rest";
        EXPECT_TRUE(sink.ended) << "readers hear of the end";
        EXPECT_EQ(sink.dataCount(), 0u);
        std::string text = logText(ctx);
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        Owned<PlexoTable> status = plexo_graphGetStatusTable(graph);
        EXPECT_STREQ(plexo_tableGetString(status, "plexo.error.node", ""), "ffmpeg05.decoder");
    }
}

} // namespace
