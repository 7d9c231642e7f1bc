// The status node between a source and a sink of the test's own, reporting to
// a recording listener: times, preview pictures by frame width, other
// formats, the end of the stream, packets that are not tables, no listener,
// and the abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editor/production/mge/tests/StatusTestGraph.h"

namespace {

using mge_test::CRecordingListener;
using mge_test::CStatusGraph;

TEST(StatusNode, PicturesComeAtTheFirstFrameThenByWidth) {
    const struct {
        int64_t width;  // -1: no "width"
        // Frames from one picture to the next. With 45 frames an interval of 5 gives nine pictures
        // (frames 0, 5, up to 40), 10 gives five and 20 gives three (0, 20, 40).
        size_t interval;
    } cases[] = {{720, 5}, {800, 5}, {1280, 10}, {1300, 10}, {1920, 20}, {-1, 5}};
    for (const auto& c : cases) {
        auto listener = peru::makeObject<CRecordingListener>();
        CStatusGraph g(listener.get());
        ASSERT_TRUE(g.connected);
        const size_t frames = 45;
        // The expected times further down are computed with the same expression, i * 0.04, so the
        // vectors of doubles can be compared exactly.
        for (size_t i = 0; i < frames; ++i) g.addFrame(i * 0.04, c.width);
        g.addEnd(frames * 0.04);
        ASSERT_TRUE(g.run()) << c.width;
        EXPECT_TRUE(plexo_graphGetFinishedForNow(g.graph));
        // Every frame is reported by time; the end packet is not.
        ASSERT_EQ(listener->times.size(), frames) << c.width;
        std::vector<double> pictureTimes, expected;
        for (const auto& picture : listener->pictures) pictureTimes.push_back(picture.time);
        for (size_t i = 0; i < frames; i += c.interval) expected.push_back(i * 0.04);
        EXPECT_EQ(pictureTimes, expected) << c.width;
        for (const auto& picture : listener->pictures) {
            // A frame without a width is still previewed. The listener then gets -1 as the width,
            // and the interval is the one of the small pictures, 5.
            EXPECT_EQ(picture.width, c.width < 0 ? -1 : c.width);
            EXPECT_EQ(picture.height, 4);
            EXPECT_EQ(picture.lineDelta, -32);
        }
        // Everything arrived, the end included, as the very packets sent.
        ASSERT_EQ(g.received.size(), frames + 1);
        for (size_t i = 0; i < g.received.size(); ++i) EXPECT_EQ(g.received[i], g.packets[i]);
        EXPECT_TRUE(g.endReceived);
        EXPECT_TRUE(plexo_nodeGetFinishedForNow(g.statusNode));
        EXPECT_EQ(listener->nodes.front(), g.statusNode);
    }
}

TEST(StatusNode, ThePictureStartsAtTheFirstLineOffset) {
    auto listener = peru::makeObject<CRecordingListener>();
    CStatusGraph g(listener.get());
    PlexoTable* frame = g.addFrame(0.0, 720);
    g.addEnd(0.04);
    ASSERT_TRUE(g.run());
    const void* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(plexo_tableGetData(frame, "data", &bytes, &size));
    ASSERT_EQ(listener->pictures.size(), 1u);
    // The frame has 4 lines of 32 bytes stored bottom-up, so the top line is the last in memory: 3
    // * 32 = 96. From there the line delta of -32 leads back to offset 0.
    EXPECT_EQ(listener->pictures[0].line, static_cast<const uint8_t*>(bytes) + 96);
}

TEST(StatusNode, AnOffsetOutsideTheDataGivesNoPointer) {
    auto listener = peru::makeObject<CRecordingListener>();
    CStatusGraph g(listener.get());
    PlexoTable* frame = g.addFrame(0.0, 720);
    // Replaces the valid offset with one far beyond the frame's few bytes. The picture is still
    // reported with its pointer null, so a listener has to check the pointer before it reads
    // pixels.
    plexo_tableSetInt(frame, "firstlineoffset", 1 << 30);
    g.addEnd(0.04);
    ASSERT_TRUE(g.run());
    ASSERT_EQ(listener->pictures.size(), 1u);
    EXPECT_EQ(listener->pictures[0].line, nullptr);
}

TEST(StatusNode, OtherFormatsAreReportedByTimeOnlyAndTheCounterStays) {
    auto listener = peru::makeObject<CRecordingListener>();
    CStatusGraph g(listener.get());
    g.addFrame(0.0, 720);
    g.addFrame(0.04, 720, "ffmpeg.rawvideo");
    g.addFrame(0.08, 720, "ffmpeg.rawvideo");
    // These are picture frames two to five, at 0.12 to 0.24. Had the two raw frames before them
    // been counted, the second preview would come at 0.20 instead of 0.28.
    for (int i = 0; i < 4; ++i) g.addFrame(0.12 + i * 0.04, 720);
    g.addFrame(0.28, 720);  // the sixth picture frame: the second preview
    g.addEnd(0.32);
    ASSERT_TRUE(g.run());
    EXPECT_EQ(listener->times.size(), 8u);
    ASSERT_EQ(listener->pictures.size(), 2u);
    EXPECT_DOUBLE_EQ(listener->pictures[0].time, 0.0);
    EXPECT_DOUBLE_EQ(listener->pictures[1].time, 0.28);
    EXPECT_EQ(g.received.size(), 9u);
}

// A 4:2:0 frame, as encoders take it, is previewed as 32-bit pixels; one with too few
// bytes for its planes gives no pointer.
TEST(StatusNode, A420FrameIsPreviewedAs32BitPixels) {
    // An 8x4 frame needs 32 bytes of Y and two chroma planes of 4 * 2 = 8 bytes each, 48 in all.
    // The second case is one byte short, at 47.
    const struct {
        size_t bytes;
        bool picture;
    } cases[] = {{8 * 4 + 2 * 4 * 2, true}, {8 * 4 + 2 * 4 * 2 - 1, false}};
    for (const auto& c : cases) {
        auto listener = peru::makeObject<CRecordingListener>();
        CStatusGraph g(listener.get());
        PlexoTable* frame = g.addFrame(0.0, 8, "ffmpeg.rawvideo");
        plexo_tableSetString(frame, "ffmpeg.pixelformat", "yuv420p");
        // Without these two entries the frame describes its layout only by width, height and pixel
        // format.
        plexo_tableRemove(frame, "linedelta");
        plexo_tableRemove(frame, "firstlineoffset");
        // Red in studio-range BT.601: Y 81, U 90, V 240.
        std::vector<uint8_t> planes(c.bytes, 240);
        std::fill(planes.begin(), planes.begin() + std::min<size_t>(32, c.bytes), 81);
        std::fill(planes.begin() + 32, planes.begin() + std::min<size_t>(40, c.bytes), 90);
        plexo_tableSetData(frame, "data", planes.data(), planes.size());
        g.addEnd(0.04);
        ASSERT_TRUE(g.run());
        ASSERT_EQ(listener->pictures.size(), 1u) << c.bytes;
        const auto& picture = listener->pictures[0];
        EXPECT_EQ(picture.width, 8);
        EXPECT_EQ(picture.height, 4);
        ASSERT_EQ(picture.line != nullptr, c.picture) << c.bytes;
        // The short frame has no pixels to compare, and going on would read through a null
        // pointer.
        if (!c.picture) continue;
        // 8 pixels of 4 bytes, and positive: the converted picture runs top-down, unlike the table
        // frames above with their -32.
        EXPECT_EQ(picture.lineDelta, 32);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 8; ++x) {
                const uint8_t* pixel = picture.line + y * picture.lineDelta + x * 4;
                // The margin of 3 leaves room for rounding in the colour conversion. Pure red
                // would be 0, 0, 255 in this byte order.
                EXPECT_LE(pixel[0], 3) << x << "," << y;    // blue
                EXPECT_LE(pixel[1], 3) << x << "," << y;    // green
                EXPECT_GE(pixel[2], 252) << x << "," << y;  // red
            }
        }
        EXPECT_EQ(g.received.size(), 2u);
    }
}

TEST(StatusNode, APacketThatIsNoTableIsDroppedAndTheNodeGoesOn) {
    auto listener = peru::makeObject<CRecordingListener>();
    CStatusGraph g(listener.get());
    g.addValue(plexo_newString(g.context, "not a table"));
    ASSERT_TRUE(g.run(20));
    EXPECT_TRUE(g.received.empty());
    EXPECT_TRUE(listener->times.empty());
    // No end was sent, so dropping the packet must not be mistaken for the end of the stream, by
    // the node or by the graph.
    EXPECT_FALSE(plexo_nodeGetFinishedForNow(g.statusNode));
    EXPECT_FALSE(plexo_graphGetFinishedForNow(g.graph));
}

TEST(StatusNode, WithoutAListenerItOnlyForwards) {
    CStatusGraph g(nullptr);
    // Seven frames of this width are enough to reach a second preview at frame 5 if a listener
    // were there, so the counter staying at 0 shows that no frame was counted.
    for (int i = 0; i < 7; ++i) g.addFrame(i * 0.04, 720);
    g.addEnd(0.28);
    ASSERT_TRUE(g.run());
    ASSERT_EQ(g.received.size(), 8u);
    for (size_t i = 0; i < g.received.size(); ++i) EXPECT_EQ(g.received[i], g.packets[i]);
    EXPECT_EQ(g.status->getPictureCounter(), 0);
}

TEST(StatusNode, AnAbortFailsTheNextStep) {
    auto listener = peru::makeObject<CRecordingListener>();
    CStatusGraph g(listener.get());
    for (int i = 0; i < 10; ++i) g.addFrame(i * 0.04, 720);
    g.addEnd(0.4);
    ASSERT_TRUE(plexo_graphWork(g.graph));
    ASSERT_TRUE(plexo_graphWork(g.graph));
    // The count is taken relative to this point, because the test does not fix how many frames two
    // steps report. What matters is that the failing step adds none.
    const size_t before = listener->times.size();
    listener->aborted = true;
    EXPECT_FALSE(plexo_graphWork(g.graph));
    EXPECT_EQ(listener->times.size(), before);
}

TEST(StatusNode, AReleasedNodeLeavesNothingBehindForTheFramework) {
    // The node goes before the graph: the graph's node then works no more.
    auto listener = peru::makeObject<CRecordingListener>();
    CStatusGraph g(listener.get());
    g.addFrame(0.0, 720);
    // Drops the reference held by the test graph while the graph and its queued frame live on. The
    // next step must then fail instead of calling into the node.
    g.status = nullptr;
    EXPECT_FALSE(plexo_graphWork(g.graph));
    // Asking for a node by this name must give 0, meaning none was created, once the node is gone.
    EXPECT_EQ(plexo_graphDirectCreateNode(g.graph, "plexostatus.0", 0), 0u);
}

}  // namespace
