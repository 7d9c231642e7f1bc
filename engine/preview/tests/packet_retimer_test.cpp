// The packet retimer: repeating slow input, thinning fast input, the start of the
// output clock, seek targets and the end of the stream.
#include "engine/preview/PacketRetimer.h"

#include "engine/testsupport/PlexoTestNodes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace reelforge::test {
namespace {

class PacketRetimerTest : public PlexoContextTest {
protected:
    // A retimer pulling at rate/1 frames per second.
    SPacketRetimer* make(int64_t rate) {
        PlexoFract* fraction = plexo_newFract(ctx, rate, 0, 1);
        retimer = new SPacketRetimer(fraction);
        plexo_release(fraction);
        return retimer;
    }
    void TearDown() override {
        delete retimer;
        PlexoContextTest::TearDown();
    }
    // Packet number k of a stream at rate frames per second, stamped k / rate exactly.
    void push(int64_t k, int64_t rate, bool end = false) {
        PlexoTable* table = plexo_newTable(ctx);
        plexo_tableSetFract(table, "presentationtime", 0, k, rate);
        plexo_tableSetInt(table, "number", k);
        if (end) plexo_tableSetInt(table, "endofstream", 1);
        retimer->push(table);
        plexo_release(table);
    }
    struct SOut {
        int64_t number;
        double time;
    };
    // Everything the retimer gives now.
    std::vector<SOut> drain() {
        std::vector<SOut> out;
        while (PlexoTable* packet = retimer->pull()) {
            out.push_back({plexo_tableGetInt(packet, "number", -1), plexo_tableGetDouble(packet, "presentationtime", -1)});
            plexo_release(packet);
        }
        return out;
    }

    SPacketRetimer* retimer = nullptr;
};

TEST_F(PacketRetimerTest, SlowInputIsRepeatedFastInputThinnedOut) {
    const struct {
        int64_t inRate, outRate;
        std::vector<int64_t> numbers;  // of the packets pulled after pushing 0..4
    } cases[] = {
        // A packet at t goes out at t - 0.02 and at t; the first only once.
        {25, 50, {0, 1, 1, 2, 2, 3, 3, 4, 4}},
        {50, 25, {0, 2, 4}},
        {25, 25, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        make(c.outRate);
        for (int64_t k = 0; k < 5; ++k) push(k, c.inRate);
        const std::vector<SOut> out = drain();
        ASSERT_EQ(out.size(), c.numbers.size()) << c.inRate << "->" << c.outRate;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].number, c.numbers[i]) << c.inRate << "->" << c.outRate << " #" << i;
            EXPECT_NEAR(out[i].time, double(i) / c.outRate, 1e-12) << c.inRate << "->" << c.outRate << " #" << i;
        }
        delete retimer;
        retimer = nullptr;
    }
}

TEST_F(PacketRetimerTest, TheOutputKeepsEveryEntryOfThePacketAndTheQueuedOneStays) {
    make(50);
    PlexoTable* table = plexo_newTable(ctx);
    plexo_tableSetFract(table, "presentationtime", 0, 1, 25);
    plexo_tableSetData(table, "data", "abc", 3);
    plexo_tableSetInt(table, "firstlineoffset", 7);
    retimer->push(table);
    PlexoTable* first = retimer->pull();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, table);
    const void* bytes = nullptr;
    size_t size = 0;
    ASSERT_TRUE(plexo_tableGetData(first, "data", &bytes, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(plexo_tableGetInt(first, "firstlineoffset", 0), 7);
    // The output clock starts at the first packet's own time.
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(first, "presentationtime", -1), 0.04);
    // The source packet keeps its own stamp.
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(table, "presentationtime", -1), 0.04);
    EXPECT_EQ(retimer->queue.size(), 1u);
    plexo_release(first);
    plexo_release(table);
}

TEST_F(PacketRetimerTest, AFirstPacketWithoutTimeStartsTheOutputAtZero) {
    make(25);
    PlexoTable* table = plexo_newTable(ctx);
    plexo_tableSetInt(table, "number", 9);
    retimer->push(table);
    plexo_release(table);
    PlexoTable* out = retimer->pull();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(plexo_tableGetInt(out, "number", -1), 9);
    PlexoValue* time = plexo_tableGet(out, "presentationtime");
    EXPECT_EQ(plexo_valueGetType(time), PLEXO_TYPE_FRACT);
    plexo_release(time);
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(out, "presentationtime", -1), 0.0);
    plexo_release(out);
    // Without a time the packet counts as past: the next pull needs new input.
    EXPECT_EQ(retimer->pull(), nullptr);
}

TEST_F(PacketRetimerTest, DrainedOnceTheEndIsPushedAndTheQueueIsEmpty) {
    make(25);
    EXPECT_FALSE(retimer->isDrained());
    push(0, 25);
    push(1, 25, true);
    EXPECT_FALSE(retimer->isDrained()) << "packets wait";
    // The pull after the last output drops the end packet: nothing is left.
    EXPECT_EQ(drain().size(), 2u);
    EXPECT_TRUE(retimer->isDrained());
    // Without an end packet an empty queue only waits for input.
    retimer->clear();
    push(0, 25);
    drain();
    EXPECT_TRUE(retimer->queue.empty());
    EXPECT_FALSE(retimer->isDrained());
}

TEST_F(PacketRetimerTest, TheTargetSkipsAheadAndNeverMovesBackWithinARun) {
    make(25);
    retimer->setTarget(0.2);
    for (int64_t k = 0; k < 10; ++k) push(k, 25);
    std::vector<SOut> out = drain();
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out.front().number, 5);
    EXPECT_NEAR(out.front().time, 0.2, 1e-12);
    // An earlier target changes nothing; the target is truncated to a frame boundary.
    retimer->setTarget(0.1);
    EXPECT_NEAR(plexo_numberGetDouble(retimer->target, -1), 0.2, 1e-12);
    retimer->setTarget(0.53);
    EXPECT_NEAR(plexo_numberGetDouble(retimer->target, -1), 0.52, 1e-12);
    EXPECT_NEAR(plexo_numberGetDouble(retimer->current, -1), 0.52, 1e-12);
}

// The preview clears and seeks backwards: frames before the old target must come out.
TEST_F(PacketRetimerTest, ClearForgetsTheTargetSoABackwardSeekDeliversEarlierFrames) {
    make(25);
    retimer->setTarget(1.0);
    for (int64_t k = 0; k < 30; ++k) push(k, 25);
    EXPECT_EQ(drain().front().number, 25);
    retimer->clear();
    EXPECT_EQ(retimer->target, nullptr);
    EXPECT_EQ(retimer->current, nullptr);
    EXPECT_TRUE(retimer->queue.empty());
    retimer->setTarget(0.4);
    for (int64_t k = 8; k < 14; ++k) push(k, 25);
    const std::vector<SOut> out = drain();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().number, 10);
    EXPECT_NEAR(out.front().time, 0.4, 1e-12);
}

}  // namespace
}  // namespace reelforge::test
