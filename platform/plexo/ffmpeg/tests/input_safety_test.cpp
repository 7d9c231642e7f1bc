// Unsafe input: crafted packets, many channels, uris that are no local files, and node
// types built or logging without memory.
#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/log.h>
}

#include "FailingAlloc.h"
#include "MediaNode.h"
#include "MediaTestSupport.h"

using namespace media_test;

namespace {

// Feeds media graphs input meant to trip them up and checks that the result is either exact output
// or one definite error with nothing delivered. Most graph tests chain a packet source through the
// nodes under test to a Sink, linking them by port ids, and then step the graph by hand or with
// runGraph. The last two tests cut off memory instead: one while nodes are created, one while
// FFmpeg logs. The fixture keeps the graph as a member so that teardown also releases it when an
// assertion leaves a test early.
class plexoInputSafety : public MediaTest {
protected:
    // The graph was made from ctx, so it is released before the base class takes down its own
    // state. Left to the member's destructor, it would go only after MediaTest::TearDown had run.
    void TearDown() override {
        graph = Owned<PlexoGraph>();
        MediaTest::TearDown();
    }
    Owned<PlexoGraph> graph;
};

// FFmpeg's AVFrame has eight plane pointers in data; further planes are reached only through
// extended_data. With ten planar channels, code that stops at data would miss the last two.
TEST_F(plexoInputSafety, PlanarAudioWithMoreThanEightChannelsConvertsEveryChannel) {
    std::string file = dir.path("ten.wv");
    // ten channels, each at its own level, decoded as planar 16-bit
    makeMedia("-f lavfi -i 'aevalsrc=0.05|0.1|0.15|0.2|0.25|0.3|0.35|0.4|0.45|0.5:c=0x3ff:s=48000:d=0.2' "
              "-sample_fmt s16p -c:a wavpack",
              file);
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
    Sink sink;
    // No channel count is requested here, so the count checked on the packets is the one the graph
    // arrived at itself.
    Owned<PlexoTable> d = plexo_newTable(ctx);
    plexo_tableSetString(d, "portclass", "data");
    plexo_tableSetString(d, "format", "pcm.interleaved");
    plexo_tableSetInt(d, "pcm.bitspervalue", 16);
    plexo_tableSetInt(d, "pcm.signed", 1);
    sink.attach(graph, "audio", d);
    PlexoID read = addRead(graph, file, 0, 1);
    Made dec = makeNode(graph, "ffmpeg05.decoder", "ffmpeg05.decoder.commandin", "ffmpeg05.decoder.audio.0");
    Made conv = makeNode(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    ASSERT_NE(connect(graph, dec.a, read), 0u);
    ASSERT_NE(connect(graph, conv.a, dec.b), 0u);
    ASSERT_NE(connect(graph, sink.port, conv.b), 0u);
    ASSERT_TRUE(runGraph(graph)) << logText(ctx);
    size_t frames = 0;
    for (auto& p : sink.packets) {
        if (!p.hasData)
            continue;
        ASSERT_EQ(p.channels, 10);
        auto* s = reinterpret_cast<const int16_t*>(p.data.data());
        // One interleaved frame is 10 channels of 2 bytes, hence 20 bytes.
        size_t n = p.data.size() / 20;
        // Channel c holds the constant 0.05 * (c + 1) of full scale: about 1638 for channel 0 and
        // 16384 for channel 9. Neighbours lie about 1638 apart, so a tolerance of 2 absorbs
        // rounding but still exposes a swapped or repeated channel.
        for (size_t i = 0; i < n; ++i)
            for (int c = 0; c < 10; ++c)
                ASSERT_NEAR(s[i * 10 + c], 32768 * 0.05 * (c + 1), 2) << "channel " << c << ", sample " << frames + i;
        frames += n;
    }
    // 0.2 s at 48000 Hz is 9600 frames; fewer would mean lost samples even if the values were
    // right.
    EXPECT_EQ(frames, 9600u);
}

TEST_F(plexoInputSafety, CraftedRowLayoutsAreRefused) {
    // 320x4 pictures of 32-bit pixels in 5120 bytes: rows of 1280 bytes
    struct Case {
        const char* name;
        // Row y starts at firstLine + y * lineDelta, so the fourth row is three steps away.
        // Bottom-up from 3840 it lands on 0, from 2560 on -1280. Three times 0x5555555555555556 is
        // 2^64 + 2, which wraps to a harmless looking 2, and 2^32 + 1280 cut to 32 bits looks like
        // a valid 1280.
        int64_t lineDelta, firstLine;
        bool fits;
    } cases[] = {
        {"top-down", 1280, 0, true},
        {"bottom-up", -1280, 3 * 1280, true},
        {"a step whose product wraps to 2", 0x5555555555555556LL, 0, false},
        {"a step beyond what FFmpeg's int holds", (1LL << 32) + 1280, 0, false},
        {"the most negative step", INT64_MIN, 3 * 1280, false},
        {"a huge first row", 1280, INT64_MAX - 1000, false},
        {"rows shorter than the picture", 640, 0, false},
        {"bottom-up, running off the start", -1280, 2 * 1280, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
        Sink sink;
        // The output size differs from the 320 x 4 input, so the picture has to be scaled and its
        // rows read.
        Owned<PlexoTable> d = xrgbDescription(ctx, 160, 120, 0, 0);
        sink.attach(graph, "dump", d);
        Feeder feeder;
        PlexoTable* t = xrgbDescription(ctx, 320, 4, 25, 1);
        std::vector<uint8_t> px(320 * 4 * 4, 0x40);
        plexo_tableSetData(t, "data", px.data(), px.size());
        plexo_tableSetInt(t, "linedelta", c.lineDelta);
        plexo_tableSetInt(t, "firstlineoffset", c.firstLine);
        plexo_tableSetDouble(t, "presentationtime", 0);
        feeder.packets.push_back(t);
        feeder.attach(graph, "crafted");
        Made rs = makeNode(graph, "ffmpeg05.imageresizer", "ffmpeg05.imageresize.in", "ffmpeg05.imageresize.out");
        ASSERT_NE(connect(graph, rs.a, feeder.port), 0u);
        ASSERT_NE(connect(graph, sink.port, rs.b), 0u);
        bool failed = false;
        // Stops at the first failed step or the first picture; the limit of 20 keeps a graph that
        // yields neither from hanging the test.
        for (int i = 0; i < 20 && !failed && sink.dataCount() == 0; ++i)
            failed = !plexo_graphWork(graph);
        if (c.fits) {
            EXPECT_FALSE(failed) << logText(ctx);
            ASSERT_EQ(sink.dataCount(), 1u);
            EXPECT_EQ(sink.packets[0].width, 160);
        } else {
            EXPECT_TRUE(failed);
            EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDDATA);
            EXPECT_EQ(sink.dataCount(), 0u);
        }
        // Releases the graph while the sink and feeder attached to it, both locals of this pass,
        // still exist.
        graph = Owned<PlexoGraph>();
    }
}

TEST_F(plexoInputSafety, TheDecoderReadsLocalFilesOnly) {
    std::string a = dir.path("a.mpg"), colon = dir.path("with:colon.mpg");
    makeMedia("-f lavfi -i testsrc=s=64x48:r=25:d=0.4 -c:v mpeg2video", a);
    makeMedia("-f lavfi -i testsrc=s=64x48:r=25:d=0.4 -c:v mpeg2video", colon);
    // FFmpeg takes prefixes such as concat: and subfile: for protocols. Both refused forms are
    // built around a clip that exists, so a missing clip cannot explain the refusal, while the
    // colon in a plain path must not be read as such a prefix.
    struct Case {
        const char* name;
        std::string uri;
        bool reads;
    } cases[] = {
        {"a file URI", fileUri(a), true},
        {"a plain path with a colon", colon, true},
        {"concat of local files", "concat:" + a + "|" + a, false},
        {"a part of a local file", "subfile,,start,0,end,0,,:" + a, false},
        {"http", "http://127.0.0.1:9/a.mpg", false},
        {"a data URI", "data:video/mpeg;base64,AAABsw==", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
        Sink sink;
        Owned<PlexoTable> d = xrgbDescription(ctx, -1, -1, 0, 0);
        sink.attach(graph, "dump", d);
        Owned<PlexoTable> t = plexo_newTable(ctx);
        plexo_tableSetString(t, "uri", c.uri.c_str());
        plexo_tableSetInt(t, "wantaudio", 0);
        PlexoNode* rn = nullptr;
        ASSERT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", t, "command:read", &rn));
        PlexoID read = plexo_graphFindNodePort(graph, plexo_nodeGetID(rn), "command:read");
        // Only the port id is needed from here on, so the reference received through rn is given
        // back.
        plexo_release(rn);
        Made dec = makeNode(graph, "ffmpeg05.decoder", "ffmpeg05.decoder.commandin", "ffmpeg05.decoder.video.0");
        Made conv = makeNode(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
        ASSERT_NE(connect(graph, dec.a, read), 0u);
        ASSERT_NE(connect(graph, conv.a, dec.b), 0u);
        ASSERT_NE(connect(graph, sink.port, conv.b), 0u);
        // Counting over the whole run shows that a refused uri is reported once, not again on
        // later steps, and that the graph still finishes and ends the sink's stream.
        int failures = 0;
        for (int i = 0; i < 200 && !plexo_graphGetFinishedForNow(graph); ++i)
            if (!plexo_graphWork(graph)) {
                ++failures;
                EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_OPENFILE);
            }
        EXPECT_TRUE(sink.ended);
        if (c.reads) {
            EXPECT_EQ(failures, 0) << logText(ctx);
            // 0.4 s at 25 pictures a second makes 10.
            EXPECT_EQ(sink.dataCount(), 10u);
        } else {
            EXPECT_EQ(failures, 1);
            EXPECT_EQ(sink.dataCount(), 0u);
        }
        graph = Owned<PlexoGraph>();
    }
}

TEST_F(plexoInputSafety, ANodeThatCannotBeBuiltLeavesNothingBehind) {
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
    for (const char* type : {"ffmpeg05.decoder", "ffmpeg05.muxxer", "wmf.encoder"}) {
        SCOPED_TRACE(type);
        // fail the first allocation, then the second, ... until the node can be built
        bool built = false;
        // Raising n by one moves the failure one allocation further into construction, so each
        // exit path along the way is tried. The bound ends the loop if creation does not succeed
        // at all.
        for (long n = 0; n < 5000 && !built; ++n) {
            PlexoID id;
            {
                // The inner block ends the failure before the checks, which may allocate
                // themselves.
                plexo_test::AllocationFailure noMemory(n);
                id = plexo_graphDirectCreateNode(graph, type, 0);
            }
            built = id != 0;
            if (!built) {
                // The same graph serves all attempts, so a node left by a failed one would be
                // found here under its type name.
                ASSERT_EQ(plexo_graphFindNode(graph, type), 0u) << "a half-built node after " << n << " allocations";
            } else {
                EXPECT_EQ(plexo_graphFindNode(graph, type), id);
            }
        }
        EXPECT_TRUE(built);
    }
}

TEST_F(plexoInputSafety, FfmpegsMessagesWithoutMemoryAreDropped) {
    auto* context = static_cast<plexo::Context*>(reinterpret_cast<plexo::Object*>(ctx));
    {
        plexo::ffmpeg::LogScope scope(context, "test");
        {
            plexo_test::AllocationFailure noMemory;
            // nothing may unwind through FFmpeg's C code
            av_log(nullptr, AV_LOG_ERROR, "lost for want of memory\n");
        }
        // Memory is back but the scope is the same: one dropped message must not stop later ones
        // from reaching the context's log.
        av_log(nullptr, AV_LOG_ERROR, "kept\n");
    }
    std::string text = logText(ctx);
    EXPECT_NE(text.find("test: ffmpeg: kept"), std::string::npos) << text;
    EXPECT_EQ(text.find("lost"), std::string::npos) << text;
}

} // namespace
