// Extractors served as media-graph nodes: one packet per work call, the end of
// the stream exactly once, engine errors through the status table, and real
// encodes judged by ffprobe.
#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/ClipFactory.h"
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/media/MediaGraph.h"

#include "engine/testsupport/ExtractorTestMedia.h"
#include "engine/testsupport/FakeExtractors.h"
#include "engine/testsupport/PlexoTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <filesystem>
#include <vector>
#include <iterator>
#include <fstream>
#include <regex>
#include <string>

namespace reelforge::test {
namespace {

using peru_test::commandOutput;

// Puts extractors behind media-graph nodes, works the graph by hand and checks what reaches the
// sink, then runs full encodes into a temporary folder. The ExtractorNode tests wrap a fake source
// in a node and pass it to build, which joins it to the sink; from there plexo_graphWork produces
// and take consumes, with the counting template showing how often the graph really called the
// node. The helper finished needs the plexoNode that build looks up, so build comes first. The
// ExtractorEncode tests make a fresh graph in encode, work it until it reports finished, and
// compare the written file with what the source delivered.
template <class Base>
class CCountingNode : public Base {
public:
    using Base::Base;
    int work(PlexoNode* node) override {
        // Counted before the call is passed on, so a work call that fails is counted too.
        ++calls;
        return Base::work(node);
    }
    int calls = 0;
};

using CCountingAnimationNode = CCountingNode<CAnimationPlexoNode>;
using CCountingAudioNode = CCountingNode<CAudioPlexoNode>;

// An engine node feeding a sink whose queue the test empties by hand.
class ExtractorNode : public PlexoContextTest {
protected:
    // The base class goes first because the graph is made in the context it provides.
    void SetUp() override {
        PlexoContextTest::SetUp();
        graph = plexo_newGraph(ctx, 0);
        sink = peru::makeObject<CPlexoNode>("sink", peru::makeObject<CPlexoPort>("sink.in", 1).get());
    }
    // The nodes leave the graph before the graph is released, and the base class comes last
    // because the context must outlive both. The null check covers a test that stopped before
    // build.
    void TearDown() override {
        if (node) node->detach();
        sink->detach();
        plexo_release(plexoNode);
        plexo_release(graph);
        PlexoContextTest::TearDown();
    }

    // Joins the engine node's port to the sink's and then fetches the graph's own node by name, so
    // the engine node's name must differ from "sink". The field node takes a reference, which lets
    // callers pass a temporary.
    void build(CExtractorPlexoNodeBase* engineNode) {
        node = engineNode;
        node->addToGraph(graph);
        sink->addToGraph(graph);
        connectOrThrow(graph, node->getPortHandle(), sink->getPortHandle());
        plexoNode = plexo_graphGetNode(graph, plexo_graphFindNode(graph, node->getName().c_str()));
        ASSERT_NE(plexoNode, nullptr);
    }
    // A missing queue gives -1, so it can't pass for an empty one in a test that expects 0.
    int queued() {
        Owned<PlexoList> queue = sink->getPortQueue();
        return queue ? plexo_listGetEntryCount(queue) : -1;
    }
    // Removes the oldest packet from the sink's queue, which is what lets the node send the next
    // one. The result belongs to the caller, who puts it in an Owned or releases it; it is null
    // when the queue held nothing.
    PlexoTable* take() {
        Owned<PlexoList> queue = sink->getPortQueue();
        Owned<PlexoValue> entry = plexo_listRemoveFirst(queue);
        return entry ? plexo_asTable(entry) : nullptr;
    }
    bool finished() { return plexo_nodeGetFinishedForNow(plexoNode) != 0; }

    PlexoGraph* graph = nullptr;
    peru::P<CPlexoNode> sink;
    peru::P<CExtractorPlexoNodeBase> node;
    // A reference that TearDown releases; a test that releases it earlier has to clear it.
    PlexoNode* plexoNode = nullptr;
};

TEST_F(ExtractorNode, AnEmptySourceSendsOnlyTheEndOnTheFirstCall) {
    auto frames = peru::makeObject<CNumberedFrames>(0);
    auto counting = peru::makeObject<CCountingAnimationNode>(frames.get());
    build(counting.get());
    // One call opens the source, finds no frame, queues the end packet, marks the node finished
    // and closes the source again.
    ASSERT_TRUE(plexo_graphWork(graph));
    EXPECT_EQ(counting->calls, 1);
    ASSERT_EQ(queued(), 1);
    EXPECT_TRUE(finished());
    Owned<PlexoTable> end = take();
    EXPECT_EQ(plexo_tableGetInt(end, "endofstream", 0), 1);
    EXPECT_FALSE(plexo_tableHas(end, "data"));
    EXPECT_EQ(frames->opens, 1);
    EXPECT_EQ(frames->closes, 1);
    // The graph still works without error after the end, but it passes over a node marked
    // finished, so the call count stays at 1 and nothing new is queued.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(plexo_graphWork(graph));
    EXPECT_EQ(counting->calls, 1);
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(plexo_graphGetFinishedForNow(graph));
}

TEST_F(ExtractorNode, NothingMoreUntilTheConsumerTakesAndFinishedOnlyAtTheEnd) {
    auto frames = peru::makeObject<CNumberedFrames>(2, 8, 6);
    auto counting = peru::makeObject<CCountingAnimationNode>(frames.get());
    build(counting.get());
    std::vector<double> times;
    for (int packet = 0; packet < 3; ++packet) {
        // The first step fills the queue; the other two call the node while its packet is still
        // waiting and must add nothing.
        for (int step = 0; step < 3; ++step) ASSERT_TRUE(plexo_graphWork(graph));
        ASSERT_EQ(queued(), 1) << packet;
        // With two frames, packets 0 and 1 carry pictures and packet 2 is the end, so the finished
        // mark may appear at index 2 and not while a frame waits to be taken.
        EXPECT_EQ(finished(), packet == 2) << packet;
        Owned<PlexoTable> table = take();
        // every packet is a copy of the port description
        EXPECT_STREQ(plexo_tableGetString(table, "format", ""), "rgb.interleaved");
        EXPECT_EQ(plexo_tableGetInt(table, "width", 0), 8);
        EXPECT_EQ(plexo_tableGetInt(table, "height", 0), 6);
        // Two frames at 0.04 s each make 0.08 s: this is the length of the whole source, not of
        // one frame.
        EXPECT_DOUBLE_EQ(plexo_tableGetDouble(table, "duration", 0), 0.08);
        if (packet < 2) {
            times.push_back(plexo_tableGetDouble(table, "presentationtime", -1));
            const void* bytes = nullptr;
            size_t size = 0;
            ASSERT_TRUE(plexo_tableGetData(table, "data", &bytes, &size));
            EXPECT_EQ(size, 8u * 6 * 4);
            // The rows are stored bottom-up. A row is 8 pixels of 4 bytes, 32 bytes, so the top
            // row starts after five others at byte 160 and each following row lies 32 bytes
            // earlier.
            EXPECT_EQ(plexo_tableGetInt(table, "linedelta", 0), -32);
            EXPECT_EQ(plexo_tableGetInt(table, "firstlineoffset", 0), 5 * 32);
            // The fake writes the frame number into the pixels, so this shows that each packet
            // carries its own frame and not a stale one.
            EXPECT_EQ(static_cast<const uint32_t*>(bytes)[0], static_cast<uint32_t>(packet));
        } else {
            EXPECT_EQ(plexo_tableGetInt(table, "endofstream", 0), 1);
            EXPECT_FALSE(plexo_tableHas(table, "data"));
        }
    }
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.04}));
    // three calls a packet while the consumer lags, none once the end is out
    EXPECT_EQ(counting->calls, 7);
}

// A frame the source repeats goes out as the very data of the packet before it, not a copy;
// a new frame gets data of its own.
TEST_F(ExtractorNode, ARepeatedFrameSendsTheDataOfThePacketBefore) {
    // Seven frames that change at every third one: frames 0 to 2 show 0, frames 3 to 5 show 1 and
    // frame 6 shows 2. Frames 1, 2, 4 and 5 are therefore reported as repeats.
    class CThrice : public CNumberedFrames {
    public:
        CThrice() : CNumberedFrames(7, 8, 6), shown(8 * 6) {}
        // Each call overwrites the same buffer, so an earlier packet can keep its picture only if
        // the node copied it. The positive stride makes the rows top-down, which is why linedelta
        // is 32 here and not -32.
        void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
            for (uint32_t& p : shown) p = static_cast<uint32_t>(index() / 3);
            firstRow = reinterpret_cast<const uint8_t*>(shown.data());
            stride = 8 * 4;
        }
        bool repeatsLastFrame() override { return index() % 3 != 0; }
        // Works the frame number back from the time, for example 0.12 s times 25 gives 3. Rounding
        // matters because a product a hair under 3 would be cut to 2 and count as a repeat.
        int index() { return static_cast<int>(std::lround(getTime() * 25.0)); }
        std::vector<uint32_t> shown;
    };
    auto frames = peru::makeObject<CThrice>();
    build(peru::makeObject<CAnimationPlexoNode>(frames.get()).get());
    std::vector<const void*> data;
    std::vector<uint32_t> values;
    for (int packet = 0; packet < 7; ++packet) {
        // Stops as soon as a packet is queued, so the loop takes exactly one packet per round and
        // gives up after three steps without one.
        for (int step = 0; step < 3 && queued() == 0; ++step) ASSERT_TRUE(plexo_graphWork(graph));
        Owned<PlexoTable> table = take();
        ASSERT_TRUE(table) << packet;
        const void* bytes = nullptr;
        size_t size = 0;
        ASSERT_TRUE(plexo_tableGetData(table, "data", &bytes, &size)) << packet;
        ASSERT_EQ(size, 8u * 6 * 4);
        EXPECT_EQ(plexo_tableGetInt(table, "linedelta", 0), 32);
        // The addresses outlive their packets, so they are compared later but never read through.
        data.push_back(bytes);
        // Reads the last of the 48 pixels, which is right only if the copy reaches the end of the
        // picture.
        values.push_back(static_cast<const uint32_t*>(bytes)[8 * 6 - 1]);
    }
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1, 2}));
    // Equal addresses mean shared data within a run of repeats. A new picture is compared with the
    // run just before it, since an address from an older run might have been used again by then.
    EXPECT_EQ(data[1], data[0]);
    EXPECT_EQ(data[2], data[0]);
    EXPECT_NE(data[3], data[0]);
    EXPECT_EQ(data[5], data[3]);
    EXPECT_NE(data[6], data[3]);
}

TEST_F(ExtractorNode, AfterItsEndTheNodeStaysEndedUntilDetached) {
    auto frames = peru::makeObject<CNumberedFrames>(1);
    auto counting = peru::makeObject<CCountingAnimationNode>(frames.get());
    build(counting.get());
    ASSERT_TRUE(plexo_graphWork(graph));
    // The frame must be taken before the next step, because the node sends nothing while a packet
    // waits.
    plexo_release(take());
    ASSERT_TRUE(plexo_graphWork(graph));
    Owned<PlexoTable> end = take();
    ASSERT_EQ(plexo_tableGetInt(end, "endofstream", 0), 1);
    // someone wakes the ended node: it must not start the movie over
    plexo_nodeSetFinishedForNow(plexoNode, 0);
    ASSERT_TRUE(plexo_graphWork(graph));
    // The first call sent the frame and the second the end. The third is let through by the
    // cleared mark: it sends nothing, leaves the source unopened and marks the node finished
    // again.
    EXPECT_EQ(counting->calls, 3);
    EXPECT_EQ(queued(), 0);
    EXPECT_TRUE(finished());
    EXPECT_EQ(frames->opens, 1);

    // a new graph reads it again from the start
    counting->detach();
    // The sink has to leave the old graph as well, because build adds both nodes to the new one.
    sink->detach();
    plexo_release(plexoNode);
    // Cleared so that TearDown can't release the same reference twice if build stops before
    // setting it again.
    plexoNode = nullptr;
    plexo_release(graph);
    graph = plexo_newGraph(ctx, 0);
    build(counting.get());
    ASSERT_TRUE(plexo_graphWork(graph));
    Owned<PlexoTable> first = take();
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(plexo_tableGetDouble(first, "presentationtime", -1), 0.0);
    EXPECT_FALSE(plexo_tableHas(first, "endofstream"));
    // Detaching ended the finished state, so the first call in the new graph opened the source a
    // second time.
    EXPECT_EQ(frames->opens, 2);
}

TEST_F(ExtractorNode, AnEngineErrorReachesTheApplicationThroughTheStatusTable) {
    auto frames = peru::makeObject<CNumberedFrames>(10);
    // Two frames go out normally and the third call fails, which is why the loop below takes two
    // packets.
    frames->failAt = 3;
    auto counting = peru::makeObject<CCountingAnimationNode>(frames.get());
    build(counting.get());
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(plexo_graphWork(graph));
        plexo_release(take());
    }
    EXPECT_FALSE(plexo_graphWork(graph));
    EXPECT_EQ(counting->calls, 3);
    // The graph itself reports just a general node failure; the engine's own code has to come from
    // the status table.
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NODEFAILED);
    EXPECT_EQ(queued(), 0);
    {
        Owned<PlexoTable> status = plexo_graphGetStatusTable(graph);
        EXPECT_EQ(plexo_tableGetInt(status, "reelforge.error.code", 0), 27);
    }
    // Built with the same code, additional code and text the failing source uses, so the error
    // rebuilt from the graph can be compared with it part by part.
    const CError expected(27, 5, "frame failed");
    try {
        throwPlexoError(graph);
        FAIL() << "nothing thrown";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 27);
        EXPECT_EQ(error.getAdditionalCode(), 5);
        EXPECT_STREQ(error.getString(), expected.getString());
        EXPECT_STREQ(error.getWhat(), expected.getWhat());
        // The report stamps the time it was made; the two may fall in different seconds.
        const auto untimed = [](const char* xml) {
            // Cuts the time attribute together with the space before it and leaves the rest of the
            // report to be compared exactly.
            return std::regex_replace(std::string(xml), std::regex(R"( time="[^"]*")"), "");
        };
        EXPECT_EQ(untimed(error.getXML()), untimed(expected.getXML()));
    }
}

TEST_F(ExtractorNode, AStandardExceptionFailsTheNodeWithoutAnEngineError) {
    auto frames = peru::makeObject<CNumberedFrames>(10);
    frames->failAt = 1;
    // The source throws a standard exception on its first frame, so there is no engine error to
    // put in the status table.
    frames->failWithStandard = true;
    build(peru::makeObject<CAnimationPlexoNode>(frames.get()).get());
    EXPECT_FALSE(plexo_graphWork(graph));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NODEFAILED);
    try {
        throwPlexoError(graph);
        FAIL() << "nothing thrown";
    } catch (const CError& error) {
        // With nothing from the engine to rebuild, throwPlexoError falls back to code 11 and
        // passes on the graph's last error as the additional code.
        EXPECT_EQ(error.getCode(), 11);
        EXPECT_EQ(error.getAdditionalCode(), PLEXO_ERROR_NODEFAILED);
    }
}

TEST_F(ExtractorNode, TheAudioNodeSendsEachChunkWithItsTime) {
    auto chunks = peru::makeObject<CNumberedChunks>(2);
    build(peru::makeObject<CAudioPlexoNode>(chunks.get()).get());
    EXPECT_EQ(node->getName(), "Audio");
    EXPECT_EQ(node->getPort()->getName(), "AudioExtractor.audio.0");
    for (int packet = 0; packet < 3; ++packet) {
        // One step and one take per packet: the two chunks and the end need three steps.
        ASSERT_TRUE(plexo_graphWork(graph));
        Owned<PlexoTable> table = take();
        ASSERT_NE(table.get(), nullptr);
        EXPECT_EQ(plexo_tableGetInt(table, "samplerate", 0), 48000);
        EXPECT_EQ(plexo_tableGetInt(table, "channels", 0), 2);
        EXPECT_STREQ(plexo_tableGetString(table, "format", ""), "pcm.interleaved");
        if (packet < 2) {
            const void* bytes = nullptr;
            size_t size = 0;
            ASSERT_TRUE(plexo_tableGetData(table, "data", &bytes, &size));
            // A chunk is 1152 samples for each of two channels at 2 bytes, 4608 bytes in all.
            // Index 2303 is the last of its 2304 values, so the check below covers the far end of
            // the copy.
            EXPECT_EQ(size, 1152u * 4);
            EXPECT_EQ(static_cast<const int16_t*>(bytes)[2303], packet);
            // 1152 samples at 48000 a second last 0.024 s, so the chunks start at 0 and 0.024, and
            // the duration of 0.048 is that of both together.
            EXPECT_DOUBLE_EQ(plexo_tableGetDouble(table, "presentationtime", -1), packet * 0.024);
            EXPECT_DOUBLE_EQ(plexo_tableGetDouble(table, "duration", -1), 0.048);
        } else {
            EXPECT_EQ(plexo_tableGetInt(table, "endofstream", 0), 1);
        }
    }
    EXPECT_EQ(chunks->opens, 1);
    EXPECT_EQ(chunks->closes, 1);
}

TEST_F(ExtractorNode, ThePortTakesExactlyOneConnection) {
    auto frames = peru::makeObject<CNumberedFrames>(1);
    build(peru::makeObject<CAnimationPlexoNode>(frames.get()).get());
    EXPECT_EQ(node->getPort()->getName(), "animation.video.0");
    auto second = peru::makeObject<CPlexoNode>("second", peru::makeObject<CPlexoPort>("second.in", 1).get());
    second->addToGraph(graph);
    // build has already used the port's one connection, so this returns the id 0 and the reason is
    // left in the context's last error.
    EXPECT_EQ(plexo_graphCreateConnection(graph, node->getPortHandle(), second->getPortHandle()), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_MAXCONNECTIONSREACHED);
    second->detach();

    // unconnected, the graph cannot run
    PlexoGraph* lonely = plexo_newGraph(ctx, 0);
    // This node and graph are not in the fixture's fields, so the test detaches and releases them
    // itself.
    auto alone = peru::makeObject<CAnimationPlexoNode>(frames.get());
    alone->addToGraph(lonely);
    EXPECT_FALSE(plexo_graphWork(lonely));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_CANNOTBUILDGRAPH);
    alone->detach();
    plexo_release(lonely);
}

// ---- encodes ---------------------------------------------------------------------------

class ExtractorEncode : public PlexoContextTest {
protected:
    void SetUp() override {
        PlexoContextTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no encode starts without
        // the test clip or the plugin module.
        ASSERT_FALSE(countingClip().empty());
        ASSERT_NE(plexo_loadPluginModule(ctx, "ffmpeg05"), 0);
        factory = peru::makeObject<CClipFactory>();
    }

    // source node -> (converters ->) encoder -> file writer, worked until every node is done.
    void encode(CExtractorPlexoNodeBase& source, const char* format, int64_t bitrate, const std::string& file) {
        PlexoGraph* graph = plexo_newGraph(ctx, 0);
        Owned<PlexoTable> settings = plexo_newTable(ctx);
        plexo_tableSetString(settings, "format", format);
        plexo_tableSetInt(settings, "bitrate", bitrate);
        Owned<PlexoTable> write = plexo_newTable(ctx);
        plexo_tableSet(write, "contentdescription", settings);
        plexo_tableSetString(write, "uri", file.c_str());
        try {
            source.addToGraph(graph);
            // The chain is built from its end: the writer gives the port the encoder feeds, and
            // the encoder gives the port the source will feed.
            const PlexoID dataIn = addFileWriterNode(graph, addWriteCommandNode(graph, write, ""));
            const PlexoID encoderIn = addEncoderNode(graph, dataIn);
            // The encoder takes the codec's raw pictures; sound it converts itself.
            if (source.getName() == "animation") {
                addImageConversionChain(graph, source.getPortHandle(), encoderIn);
            } else {
                connectOrThrow(graph, source.getPortHandle(), encoderIn);
            }
            for (int steps = 0; !plexo_graphGetFinishedForNow(graph); ++steps) {
                // A graph that never finishes fails here after 20000 steps instead of hanging the
                // test run.
                ASSERT_LT(steps, 20000);
                if (!plexo_graphWork(graph)) throwPlexoError(graph);
            }
        } catch (const CError& error) {
            // Reported without leaving the function, so the source is still detached and the graph
            // released below.
            ADD_FAILURE() << error.getCode() << " " << error.getAdditionalCode() << "\n" << error.getXML();
        }
        source.detach();
        plexo_release(graph);
    }

    // Has ffprobe decode the chosen stream and count its frames, then print one key=value line per
    // entry without section marks. The tests search this text, so the order of the lines matters
    // where two keys are matched together.
    std::string probe(const std::string& entries, const std::string& file, const char* stream) {
        return commandOutput("ffprobe -v error -count_frames -select_streams " + std::string(stream) +
                             " -show_entries " + entries + " -of default=nw=1 '" + file + "'");
    }

    peru_test::CTempFolder folder;
    peru::P<CClipFactory> factory;
};

// A moving colour pattern in bottom-up rows, as a DIB keeps them.
class CPatternFrames : public CNumberedFrames {
public:
    // One buffer holds a whole picture; widening to size_t before multiplying keeps the product
    // out of int range trouble.
    CPatternFrames(int count, int width, int height)
        : CNumberedFrames(count, width, height), m_width(width), m_height(height), m_rows(size_t(width) * height) {}
    bool next() override {
        if (!CNumberedFrames::next()) return false;
        // The frame number comes from the time at 25 frames a second and shifts the three colours
        // by different amounts, so neighbouring frames differ.
        const auto n = static_cast<uint32_t>(std::lround(getTime() * 25));
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                const uint32_t b = (x * 7 + n * 3) & 255, g = (y * 11 + n) & 255, r = (x * y + n * 5) & 255;
                // Picture row y is stored counting from the end: with 48 rows, row 0 goes to place
                // 47. For x 2, y 1 and frame 1 the colours are r 7, g 12 and b 17, giving
                // 0xFF070C11.
                m_rows[size_t(m_height - 1 - y) * m_width + x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        }
        return true;
    }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        // Points at the last stored row, which is the top of the picture, and steps back through
        // memory: at 64 pixels wide the stride is -256 bytes.
        stride = -m_width * 4;
        firstRow = reinterpret_cast<const uint8_t*>(m_rows.data() + size_t(m_height - 1) * m_width);
    }

private:
    int m_width, m_height;
    std::vector<uint32_t> m_rows;
};

// An encoder's frames made 4:2:0 by the read-ahead worker give the very file the graph's
// converter makes of the same frames in 32 bits.
TEST_F(ExtractorEncode, FramesMadePlanarOnTheReadAheadWorkerEncodeAsTheConverterMakesThem) {
    std::string files[2];
    for (int planar = 0; planar < 2; ++planar) {
        auto frames = peru::makeObject<CPatternFrames>(30, 64, 48);
        // Stays null in the packed round; in the planar round it is kept so that it can be asked
        // about its output after the encode.
        peru::P<CBufferedVideoExtractor> buffered;
        peru::P<CAnimationPlexoNode> node;
        if (planar) {
            buffered = peru::makeObject<CBufferedVideoExtractor>(frames.get(), 4, kEncoderRingSlots);
            node = peru::makeObject<CAnimationPlexoNode>(buffered.get());
        } else {
            node = peru::makeObject<CAnimationPlexoNode>(frames.get());
        }
        files[planar] = folder.file(planar ? "planar.m2v" : "packed.m2v");
        encode(*node, "mpeg2.video", 2000000, files[planar]);
        if (buffered) {
            // Without this check the two files could match simply because both encodes went
            // through the packed path.
            EXPECT_TRUE(buffered->hasPlanarOutput());
        }
    }
    const std::string frames = probe("stream=nb_read_frames", files[1], "v:0");
    EXPECT_NE(frames.find("nb_read_frames=30"), std::string::npos) << frames;
    std::ifstream packed(files[0], std::ios::binary), planar(files[1], std::ios::binary);
    const std::string a((std::istreambuf_iterator<char>(packed)), std::istreambuf_iterator<char>());
    const std::string b((std::istreambuf_iterator<char>(planar)), std::istreambuf_iterator<char>());
    // Two empty files would also be equal, so a minimum size is asked for first.
    EXPECT_GT(a.size(), 1000u);
    // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the binary
    // contents.
    EXPECT_TRUE(a == b) << a.size() << " and " << b.size() << " bytes";
}

TEST_F(ExtractorEncode, ATwoSecondClipBecomesMpeg2VideoWithEveryFrame) {
    peru::P<IAnimationExtractor> counted;
    factory->createVideoClip(counted, nullptr, countingClip().c_str(), 96, 64, 25, 1, 1.0, 2.0, 1, 1);
    // Reads one clip to its end to learn how many frames these settings deliver; a second clip
    // made the same way below is the one encoded.
    int delivered = 0;
    while (counted->next()) ++delivered;
    // Two seconds at 25 frames a second is about 50, so a count of 40 or less means the clip
    // itself went wrong and the encode would prove little.
    ASSERT_GT(delivered, 40);

    peru::P<IAnimationExtractor> clip;
    factory->createVideoClip(clip, nullptr, countingClip().c_str(), 96, 64, 25, 1, 1.0, 2.0, 1, 1);
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(clip.get(), 35);
    auto source = peru::makeObject<CAnimationPlexoNode>(buffered.get());
    const std::string file = folder.file("clip.m2v");
    encode(*source, "mpeg2.video", 2000000, file);
    const std::string info = probe("stream=codec_name,width,height,nb_read_frames", file, "v:0");
    EXPECT_NE(info.find("codec_name=mpeg2video"), std::string::npos) << info;
    EXPECT_NE(info.find("width=96\nheight=64"), std::string::npos) << info;
    // The line break after the number stops 49 from matching 490; one is added to the output in
    // case the count is its last line and has none.
    EXPECT_NE((info + "\n").find("nb_read_frames=" + std::to_string(delivered) + "\n"), std::string::npos)
        << info << "delivered " << delivered;
}

TEST_F(ExtractorEncode, TheSoundOfAClipBecomesMp2OfItsDuration) {
    peru::P<IAudioExtractor> sound;
    factory->createAudioClip(sound, nullptr, countingClip().c_str(), 1.0, 2.0, 48000);
    // One chunk is read just to learn its length, and the close lets the node start the sound from
    // the beginning.
    ASSERT_TRUE(sound->next());
    const double chunk = sound->getChunkDuration();
    sound->close();
    auto source = peru::makeObject<CAudioPlexoNode>(sound.get());
    const std::string file = folder.file("clip.mp2");
    encode(*source, "mp2.audio", 192000, file);
    const std::string info = probe("stream=codec_name,sample_rate,channels", file, "a:0");
    EXPECT_NE(info.find("codec_name=mp2\nsample_rate=48000\nchannels=2"), std::string::npos) << info;
    const double duration = std::atof(
        commandOutput("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "'").c_str());
    // Sound is delivered in whole chunks, so the file may miss the two seconds by up to one chunk.
    EXPECT_NEAR(duration, 2.0, chunk) << "chunk " << chunk;
}

#ifdef REELFORGE_CLI_PATH
TEST_F(ExtractorEncode, TheHarnessTranscodesAClip) {
    const std::string cli = REELFORGE_CLI_PATH;
    const std::string video = folder.file("cli.m2v");
    const std::string said = commandOutput(cli + " transcode-clip '" + countingClip() +
                                           "' --start 1 --duration 2 --size 96x64 --out '" + video + "'");
    // 1.08 s to 3.00 s of the file: the frames up to 1.04 s find the clip's start
    EXPECT_NE(said.find("wrote 49 frames of 96x64"), std::string::npos) << said;
    // From 1.08 to 3.00 in steps of 0.04 there are 48 steps and so 49 frames; ffprobe must count
    // as many in the file as the tool says it wrote.
    EXPECT_NE(probe("stream=codec_name,nb_read_frames", video, "v:0").find("codec_name=mpeg2video\nnb_read_frames=49"),
              std::string::npos);
    const std::string sound = folder.file("cli.mp2");
    // The same command makes sound here because of the .mp2 ending, and it then reports chunks
    // instead of frames.
    const std::string heard =
        commandOutput(cli + " transcode-clip '" + countingClip() + "' --duration 1 --out '" + sound + "'");
    EXPECT_NE(heard.find("chunks"), std::string::npos) << heard;
    EXPECT_NE(probe("stream=codec_name", sound, "a:0").find("codec_name=mp2"), std::string::npos);
    // bad requests: no output kind, a missing file
    EXPECT_NE(std::system((cli + " transcode-clip '" + countingClip() + "' --out x.avi 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system((cli + " transcode-clip '" + folder.file("none.mpg") + "' --duration 1 --out '" +
                           folder.file("none.m2v") + "' 2>/dev/null")
                              .c_str()),
              0);
    // A request that fails must not leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(folder.file("none.m2v")));
}
#endif

}  // namespace
}  // namespace reelforge::test
