// Graph-building routines: read commands, names, frame tables, and a bottom-up
// frame encoded through the landed encoder and file writer.
#include "engine/video/Animation.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/core/Error.h"
#include "engine/media/MediaGraph.h"
#include "engine/media/PlexoWrappers.h"

#include "engine/testsupport/PlexoTestNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reelforge::test {
namespace {

TEST(MediaGraphNames, EscapeHashWritesEveryHashAsPercent23) {
    // A percent sign already there is kept: "/a%20b#" becomes "/a%20b%23", not "/a%2520b%23".
    // Paths with escapes in them are thus not escaped twice.
    const std::pair<const char*, const char*> cases[] = {
        {"/a#1/b.mpg", "/a%231/b.mpg"}, {"/plain/b.mpg", "/plain/b.mpg"}, {"##", "%23%23"}, {"", ""},
        {"/a%20b#", "/a%20b%23"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(escapeHash(in), out) << in;
}

TEST(MediaGraphNames, StreamKindFromNameAcceptsOnlyTheFirstStreams) {
    EXPECT_EQ(streamKindFromName("audio.0"), kStreamAudio);
    EXPECT_EQ(streamKindFromName("video.0"), kStreamVideo);
    // Near misses, showing that the whole name must match exactly: another index, a trailing
    // space, nothing, a capital and a doubled zero.
    for (const char* bad : {"video.1", "audio.0 ", "", "Video.0", "video.00"}) {
        try {
            streamKindFromName(bad);
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // names are still tried.
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 10);
            EXPECT_STREQ(error.getString(), "audio.0 or video.0 expected");
        }
    }
}

// Takes whatever arrives on its input port.
class CCaptureGraph : public PlexoContextTest {
protected:
    void SetUp() override {
        // The base comes first here and last in TearDown, because the graph is made from its
        // context and must be released while that still exists.
        PlexoContextTest::SetUp();
        graph = plexo_newGraph(ctx, 0);
        sink = peru::makeObject<CPlexoNode>("capture", peru::makeObject<CPlexoPort>("capture.in", 1).get());
        sink->addToGraph(graph);
    }
    void TearDown() override {
        // The sink leaves the graph before the graph is released; the node object itself lives on
        // in the fixture's pointer.
        sink->detach();
        plexo_release(graph);
        PlexoContextTest::TearDown();
    }
    // Takes the oldest entry off the sink's queue, or gives null when there is no queue. The
    // caller owns the table returned, so the tests put it into an Owned.
    PlexoTable* captured() {
        PlexoList* queue = sink->getPortQueue();
        if (!queue) return nullptr;
        PlexoValue* entry = plexo_listRemoveFirst(queue);
        plexo_release(queue);
        PlexoTable* table = plexo_asTable(entry);
        plexo_release(entry);
        return table;
    }

    PlexoGraph* graph = nullptr;
    peru::P<CPlexoNode> sink;
};

using MediaGraphReadCommand = CCaptureGraph;

TEST_F(MediaGraphReadCommand, TheTableFollowsKindAndEndTime) {
    struct Case {
        int32_t kind;
        double end;
        bool hasEnd, noVideo, noAudio;
    };
    // An end time of 0 counts as given, while -1 and -0.001 both mean none. Asking for one stream
    // switches the other off; kinds 0 and 3 switch off neither.
    const Case cases[] = {
        {kStreamVideo, -1.0, false, false, true},
        {kStreamAudio, 0.0, true, true, false},
        {0, 12.5, true, false, false},
        {3, -0.001, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each case needs a fresh graph, or "command:read" could find the node of the case before.
        // Calling TearDown first undoes gtest's own SetUp, and the last SetUp here is undone by
        // gtest's TearDown, so the pairs stay balanced.
        TearDown();
        SetUp();
        PlexoID port = addReadCommandNode(graph, "file:///m/a#b.mpg", c.kind, c.end);
        PlexoID node = plexo_graphFindNode(graph, "command:read");
        ASSERT_NE(node, 0u);
        EXPECT_EQ(port, plexo_graphFindNodePort(graph, node, "command:read"));
        // The command arrives with the connection: captured() reads it next, with no graph work
        // between.
        connectOrThrow(graph, port, sink->getPortHandle());
        Owned<PlexoTable> command = captured();
        ASSERT_NE(command.get(), nullptr);
        EXPECT_STREQ(plexo_tableGetString(command, "command", ""), "read");
        EXPECT_STREQ(plexo_tableGetString(command, "uri", ""), "file:///m/a%23b.mpg");
        EXPECT_EQ(plexo_tableHas(command, "decodeendtime") != 0, c.hasEnd);
        if (c.hasEnd) {
            EXPECT_EQ(plexo_tableGetDouble(command, "decodeendtime", -1), c.end);
        }
        // A stream is switched off by its key being present with the value 0; a wanted stream has
        // no key at all. The default of -1 below keeps a missing key from passing as 0.
        EXPECT_EQ(plexo_tableHas(command, "wantvideo") != 0, c.noVideo);
        EXPECT_EQ(plexo_tableHas(command, "wantaudio") != 0, c.noAudio);
        if (c.noVideo) {
            EXPECT_EQ(plexo_tableGetInt(command, "wantvideo", -1), 0);
        }
        if (c.noAudio) {
            EXPECT_EQ(plexo_tableGetInt(command, "wantaudio", -1), 0);
        }
    }
}

TEST_F(MediaGraphReadCommand, AWriteCommandNodeIsNamedWithItsSuffix) {
    Owned<PlexoTable> table = plexo_newTable(ctx);
    plexo_tableSetString(table, "uri", "/tmp/x.m2v");
    PlexoID port = addWriteCommandNode(graph, table, ".video");
    // The suffix is appended to "command:write", and the port bears the same name as its node.
    // This lets one graph hold several write commands that can be told apart.
    PlexoID node = plexo_graphFindNode(graph, "command:write.video");
    ASSERT_NE(node, 0u);
    EXPECT_EQ(port, plexo_graphFindNodePort(graph, node, "command:write.video"));
    connectOrThrow(graph, port, sink->getPortHandle());
    Owned<PlexoTable> command = captured();
    EXPECT_STREQ(plexo_tableGetString(command, "command", ""), "write");
    EXPECT_STREQ(plexo_tableGetString(command, "uri", ""), "/tmp/x.m2v");
}

TEST_F(MediaGraphReadCommand, MissingNodesAndPortsAreFailedConnections) {
    // No module is loaded: none of the node types exist.
    auto expectCode11 = [](auto&& call, const char* what) {
        try {
            call();
            ADD_FAILURE() << what << " did not fail";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 11) << what;
            EXPECT_NE(error.getAdditionalCode(), 0) << what;
        }
    };
    // The sink's port is a real one, so it is the missing node type that fails here, not the
    // connection.
    expectCode11([&] { addEncoderNode(graph, sink->getPortHandle()); }, "encoder");
    expectCode11([&] { addFileWriterNode(graph, 0); }, "file writer");
    expectCode11([&] { addImageConversionChain(graph, 0, sink->getPortHandle()); }, "conversion chain");
    expectCode11([&] { connectOrThrow(graph, 0, 0); }, "null ports");
    // This helper does not throw for an unknown type but answers with zero ids, so whoever calls
    // it has to check them.
    SNodeWithPorts none = createNodeWithPorts(graph, true, "no.such.type", "a", "b");
    EXPECT_EQ(none.node, 0u);
    EXPECT_EQ(none.first, 0u);
}

// A frame source over a fixed picture, bottom-up or top-down in memory.
class CPictureExtractor : public peru::CObject, public virtual IAnimationExtractor {
public:
    CPictureExtractor(int32_t width, int32_t height, bool bottomUp) : m_width(width), m_height(height), m_bottomUp(bottomUp) {
        // One 32-bit value per pixel, all zero until a test draws through row().
        m_pixels.resize(static_cast<size_t>(width) * height);
    }
    // Row y counted from the top.
    uint32_t* row(int32_t y) {
        // In a bottom-up picture 48 rows high, the top row 0 lies at memory row 47 and row 47 at
        // the start of the buffer.
        return m_pixels.data() + static_cast<size_t>(m_bottomUp ? m_height - 1 - y : y) * m_width;
    }
    const uint8_t* lowest() const { return reinterpret_cast<const uint8_t*>(m_pixels.data()); }

    // One before the first frame, so next() has to be called before a frame is current.
    void open() override { m_frame = -1; }
    void close() override {}
    void rewind() override { m_frame = -1; }
    void seek(double, bool) override {}
    // With three frames this is true for numbers 0, 1 and 2 and false from then on.
    bool next() override { return ++m_frame < frames; }
    double getTime() override { return m_frame * 0.04; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return frames * 0.04; }
    int32_t getFrameWidth() override { return m_width; }
    int32_t getFrameHeight() override { return m_height; }
    int32_t getPixelAspectX() override { return 1; }
    int32_t getPixelAspectY() override { return 1; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        firstRow = reinterpret_cast<const uint8_t*>(row(0));
        // Hands out the top row and the step to the row below it. For 64 pixels the step is 256
        // bytes, and -256 when the picture is bottom-up, since the next row then lies lower in
        // memory.
        stride = (m_bottomUp ? -1 : 1) * m_width * 4;
    }
    // Counted so that a test can check that every buffer taken was given back.
    void releaseFrameBuffer() override { ++released; }

    int frames = 3;
    int released = 0;

private:
    int32_t m_width, m_height;
    bool m_bottomUp;
    int m_frame = -1;
    std::vector<uint32_t> m_pixels;
};

using MediaGraphFrameTable = PlexoContextTest;

TEST_F(MediaGraphFrameTable, BottomUpFramesStartAtTheLowestAddress) {
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        auto frames = peru::makeObject<CPictureExtractor>(64, 48, bottomUp);
        frames->open();
        ASSERT_TRUE(frames->next());
        // A second step makes frame 1 current, whose time of 0.04 cannot be mistaken for a default
        // of 0.
        ASSERT_TRUE(frames->next());
        Owned<PlexoTable> table = plexo_newTable(ctx);
        fillFrameTable(table, *frames);

        const void* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(plexo_tableGetData(table, "data", &bytes, &size));
        ASSERT_EQ(size, 64u * 4 * 48);
        EXPECT_EQ(std::memcmp(bytes, frames->lowest(), size), 0);
        // The data is copied from its lowest address either way up, so a bottom-up table must also
        // say where the top row is: 47 * 256 = 12032 bytes in, with the rows following at -256. A
        // top-down table starts at its top row and leaves the offset out.
        EXPECT_EQ(plexo_tableGetInt(table, "linedelta", 0), bottomUp ? -256 : 256);
        EXPECT_EQ(plexo_tableHas(table, "firstlineoffset") != 0, bottomUp);
        if (bottomUp) {
            EXPECT_EQ(plexo_tableGetInt(table, "firstlineoffset", 0), 47 * 256);
        }
        EXPECT_DOUBLE_EQ(plexo_tableGetDouble(table, "presentationtime", -1), 0.04);
        // The duration is that of the whole stream, 3 * 0.04, not of one frame.
        EXPECT_DOUBLE_EQ(plexo_tableGetDouble(table, "duration", -1), 0.12);
        EXPECT_EQ(frames->released, 1);
    }
}

class CChunk : public peru::CObject, public virtual IAudioChunk {
public:
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return 48000; }
    const void* getData() override { return samples; }
    int32_t getSampleCount() override { return 4; }
    // The size of the whole array: 4 samples * 2 channels * 2 bytes = 16. The source below repeats
    // this number in getChunkSize, so the two must change together.
    int32_t getSize() override { return sizeof samples; }
    int16_t samples[8] = {1, -1, 2, -2, 3, -3, 4, -4};
};

class CChunkSource : public peru::CObject, public virtual IAudioExtractor {
public:
    void open() override {}
    void close() override {}
    bool next() override { return true; }
    void reset() override {}
    void seek(double) override {}
    double getTime() override { return 1.5; }
    double getChunkDuration() override { return 4 / 48000.0; }
    int32_t getChunkSampleCount() override { return 4; }
    int32_t getChunkSize() override { return 16; }
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return 48000; }
    double getDuration() override { return 9.0; }
    // Fills the caller's pointer and returns that same reference, so the call can be used directly
    // in an expression.
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override {
        chunk = m_chunk;
        return chunk;
    }
    peru::P<CChunk> m_chunk = peru::makeObject<CChunk>();
};

TEST_F(MediaGraphFrameTable, AnAudioTableCarriesTheCurrentChunk) {
    auto sound = peru::makeObject<CChunkSource>();
    Owned<PlexoTable> table = plexo_newTable(ctx);
    fillAudioTable(table, *sound);
    const void* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(plexo_tableGetData(table, "data", &bytes, &size));
    ASSERT_EQ(size, 16u);
    EXPECT_EQ(std::memcmp(bytes, sound->m_chunk->samples, size), 0);
    EXPECT_NE(bytes, static_cast<const void*>(sound->m_chunk->samples));  // a copy
    // Time and duration come from the source. The 9 seconds are the whole sound, not the 4 / 48000
    // seconds of this chunk.
    EXPECT_EQ(plexo_tableGetDouble(table, "presentationtime", -1), 1.5);
    EXPECT_EQ(plexo_tableGetDouble(table, "duration", -1), 9.0);
}

// Sends the extractor's frames, then the end of the stream.
class CFrameSourceNode : public CPlexoNode {
public:
    class CPort : public CPlexoPort {
    public:
        CPort() : CPlexoPort("frames.out", 2) {}
        // Makes a new table at each call, which the caller must release. work() also uses it as
        // the start of each packet, so every packet repeats the format.
        PlexoTable* describe() override {
            PlexoTable* t = plexo_newTable(m_pContext);
            plexo_tableSetString(t, "portclass", "data");
            plexo_tableSetString(t, "mediatype", "video");
            plexo_tableSetString(t, "format", "rgb.interleaved");
            plexo_tableSetInt(t, "bitsperpixel", 32);
            plexo_tableSetInt(t, "width", 64);
            plexo_tableSetInt(t, "height", 48);
            plexo_tableSetFract(t, "framerate", 0, 25, 1);
            plexo_tableSetFract(t, "pixelaspectratio", 1, 0, 1);
            return t;
        }
    };

    explicit CFrameSourceNode(IAnimationExtractor* frames)
        : CPlexoNode("frames", peru::makeObject<CPort>().get()), m_frames(frames) {
        // Opening sets the extractor before its first frame, so the first next() in work() gives
        // frame 0.
        m_frames->open();
    }

    int work(PlexoNode* node) override {
        // Once the end packet is queued there is nothing left to send, and reporting finished lets
        // the loop that drives the graph stop.
        if (m_ended) {
            plexo_nodeSetFinishedForNow(node, 1);
            return 1;
        }
        PlexoList* queue = getPortQueue();
        if (!queue) return 1;
        // A full queue is left for a later call. Because next() runs only when there is room, no
        // frame is skipped while the encoder catches up.
        if (plexo_listGetEntryCount(queue) < plexo_listGetMaxEntryCount(queue)) {
            PlexoTable* packet = m_pPort->describe();
            if (m_frames->next()) {
                fillFrameTable(packet, *m_frames);
            } else {
                // The end is a packet of its own without picture data, so three frames make four
                // packets.
                plexo_tableSetInt(packet, "endofstream", 1);
                m_ended = true;
            }
            plexo_listAdd(queue, packet);
            // Gives up this function's own reference; the queue keeps the packet alive.
            plexo_release(packet);
        }
        plexo_release(queue);
        return 1;
    }

private:
    peru::P<IAnimationExtractor> m_frames;
    bool m_ended = false;
};

std::string tempFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/reelforge-mediagraph-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real folder name afterwards. On
    // failure the result is an empty string, which the test checks.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

TEST_F(MediaGraphFrameTable, ABottomUpFrameKeepsItsTopRowThroughTheEncoder) {
    // The module supplies the node types used below; without it they do not exist and adding them
    // throws.
    ASSERT_NE(plexo_loadPluginModule(ctx, "ffmpeg05"), 0);
    const std::string folder = tempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string file = folder + "/top.m2v";

    auto frames = peru::makeObject<CPictureExtractor>(64, 48, true);
    for (int y = 0; y < 48; ++y) {
        // Red fills the top 8 rows and blue the other 40, so a picture turned upside down would
        // show red at the bottom.
        for (int x = 0; x < 64; ++x) frames->row(y)[x] = y < 8 ? 0xFF0000u : 0x0000FFu;
    }
    PlexoGraph* graph = plexo_newGraph(ctx, 0);
    auto source = peru::makeObject<CFrameSourceNode>(frames.get());
    source->addToGraph(graph);

    Owned<PlexoTable> settings = plexo_newTable(ctx);
    plexo_tableSetString(settings, "format", "mpeg2.video");
    plexo_tableSetInt(settings, "bitrate", 2000000);
    Owned<PlexoTable> write = plexo_newTable(ctx);
    plexo_tableSet(write, "contentdescription", settings);
    plexo_tableSetString(write, "uri", ("file://" + escapeHash(file)).c_str());
    plexo_tableSetString(write, "mediatype", "video");
    try {
        // The chain is built from its end backwards, because each call returns the input port that
        // the next one has to feed: write command, file writer, encoder, then the conversion from
        // the source.
        PlexoID dataIn = addFileWriterNode(graph, addWriteCommandNode(graph, write, ".video"));
        PlexoID encoderIn = addEncoderNode(graph, dataIn);
        addImageConversionChain(graph, source->getPortHandle(), encoderIn);
    } catch (const CError& error) {
        // FAIL returns at once, so the graph has to be taken down before it.
        source->detach();
        plexo_release(graph);
        FAIL() << error.getAdditionalCode() << "\n" << error.getXML();
    }

    int steps = 0;
    // The limit of 2000 steps ends a graph that never finishes, and the check after the loop then
    // reports it as a failure.
    while (!plexo_graphGetFinishedForNow(graph) && steps++ < 2000) {
        if (!plexo_graphWork(graph)) break;
    }
    EXPECT_TRUE(plexo_graphGetFinishedForNow(graph)) << plexo_getResultMessage(plexo_getLastError(ctx));
    source->detach();
    // The graph and its file writer are let go before the file is read back.
    plexo_release(graph);

    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string raw = folder + "/top.rgb";
    const std::string command = "ffmpeg -v error -y -i '" + file + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + raw + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder must give exactly one frame, 64 * 48 * 3 = 9216 bytes, or the offsets below
    // would point at the wrong pixels.
    ASSERT_EQ(rgb.size(), 64u * 48 * 3);
    // Top row red, bottom row blue (lossy: broad margins).
    const uint8_t* top = &rgb[(2 * 64 + 32) * 3];
    // Row 45, column 32: byte (45 * 64 + 32) * 3 = 8736. Both samples are taken well inside their
    // colour, away from the edge at row 8 where lossy coding mixes red and blue.
    const uint8_t* bottom = &rgb[(45 * 64 + 32) * 3];
    EXPECT_GT(top[0], 180);
    EXPECT_LT(top[2], 80);
    EXPECT_GT(bottom[2], 180);
    EXPECT_LT(bottom[0], 80);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace reelforge::test
