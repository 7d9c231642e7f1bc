// Graph wrappers, packet streams and the DVD packet source, driven by an engine
// feeder node through the framework.
#include "engine/core/Error.h"
#include "engine/media/PlexoWrappers.h"
#include "engine/core/Trace.h"

#include "engine/testsupport/PlexoTestNodes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace reelforge::test {
namespace {

using ::testing::HasSubstr;

// Gives each test a fresh feeder graph built on the base fixture's context. Packets queued in its
// feeder node come out through whichever stream, source or raw graph the test puts on top.
class PlexoWrappersTest : public PlexoContextTest {
protected:
    void SetUp() override {
        // The base runs first because the graph is built from its ctx.
        PlexoContextTest::SetUp();
        graph = peru::makeObject<CFeederGraph>(ctx);
    }
    void TearDown() override {
        // Reverse of SetUp: the graph goes while the context it was made from still exists.
        graph = nullptr;
        PlexoContextTest::TearDown();
    }
    void feed(std::initializer_list<PlexoTable*> packets) {
        // Appends in argument order, which is also the order the tests expect to read. A later
        // call adds to the queue instead of replacing it.
        for (PlexoTable* p : packets) graph->feeder->packets.push_back(p);
    }

    peru::P<CFeederGraph> graph;
};

// Counts the end of its stream.
class CCountingStream : public CPlexoDataPacketStream {
public:
    using CPlexoDataPacketStream::CPlexoDataPacketStream;
    // Counting calls, not just noting one, lets a test see that the hook ran exactly once even
    // when reading goes on past the end.
    void onEndOfStream() override { ++ends; }
    int ends = 0;
};

TEST_F(PlexoWrappersTest, ALastPacketWithDataIsDeliveredOnceThenTheStreamEnds) {
    // In these calls the second argument says whether the packet has data and the third marks the
    // end. The packet at 0.08 lies behind the end and must never come out.
    feed({packet(0.0, true), packet(0.04, true, true), packet(0.08, true)});
    auto stream = peru::makeObject<CCountingStream>(graph.get());
    stream->open();
    ASSERT_TRUE(stream->readPacket());
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(stream->getPacket(), "presentationtime", -1), 0.0);
    ASSERT_TRUE(stream->readPacket());
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(stream->getPacket(), "presentationtime", -1), 0.04);
    // The hook has already run when the last data packet is handed over, before any read has
    // answered false.
    EXPECT_EQ(stream->ends, 1);
    EXPECT_FALSE(stream->readPacket());
    EXPECT_FALSE(stream->readPacket());
    // After the end the last packet is no longer held, so a caller can't go on using it by
    // mistake.
    EXPECT_EQ(stream->getPacket(), nullptr);
}

TEST_F(PlexoWrappersTest, AnEndWithoutDataEndsAtOnceAfterOnEndOfStream) {
    // The packet behind the end has data, so a stream that skipped the empty end packet and read
    // on would answer true here.
    feed({packet(-1, false, true), packet(0.0, true)});
    auto stream = peru::makeObject<CCountingStream>(graph.get());
    stream->open();
    EXPECT_FALSE(stream->readPacket());
    EXPECT_EQ(stream->ends, 1);
    EXPECT_TRUE(stream->isEndOfStream());
}

TEST_F(PlexoWrappersTest, OpeningAgainRebuildsTheGraphAndReadsFromTheStart) {
    feed({packet(0.0, true), packet(0.04, false, true)});
    auto stream = peru::makeObject<CCountingStream>(graph.get());
    std::vector<std::string> trace;
    // The sink writes to a local vector by reference, so the previous one is put back before the
    // first ASSERT, which may leave the test early.
    TraceSink previous = setTraceSink([&](std::string_view line) { trace.emplace_back(line); });
    stream->open();
    setTraceSink(previous);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_THAT(trace[0], HasSubstr("m_pGraph = "));
    EXPECT_THAT(trace[0], HasSubstr("destination on Port sink.in"));

    EXPECT_TRUE(stream->readPacket());
    EXPECT_FALSE(stream->readPacket());
    // Opened again without a close in between. The second pass must give the same true, false
    // sequence as the first, which shows that neither the end flag nor the feeder's position is
    // carried over.
    stream->open();
    EXPECT_EQ(graph->graphsMade, 2);
    EXPECT_FALSE(stream->isEndOfStream());
    EXPECT_NE(graph->getGraph(), nullptr);
    EXPECT_TRUE(stream->readPacket());
    EXPECT_FALSE(stream->readPacket());
    stream->close();
    EXPECT_EQ(graph->getGraph(), nullptr);
}

TEST_F(PlexoWrappersTest, PacketsWithoutDataAreSkipped) {
    // Only the middle packet has data. One read must pass over the packet at 0.0 and answer with
    // 0.04, and the next must turn the empty end packet into false.
    feed({packet(0.0, false), packet(0.04, true), packet(0.08, false, true)});
    auto stream = peru::makeObject<CCountingStream>(graph.get());
    stream->open();
    ASSERT_TRUE(stream->readPacket());
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(stream->getPacket(), "presentationtime", -1), 0.04);
    EXPECT_FALSE(stream->readPacket());
}

TEST_F(PlexoWrappersTest, AConnectorQueueNeverHoldsMoreThanTen) {
    // The feeder sends all 30 packets whatever the queue's limit, so the cap has to hold on the
    // receiving side.
    graph->feeder->ignoreLimit = true;
    for (int i = 0; i < 30; ++i) graph->feeder->packets.push_back(packet(i * 0.04, true));
    // Opened without a stream, so nothing takes packets out while graphWork runs and the queue can
    // only fill.
    graph->open();
    Owned<PlexoList> queue = graph->getDestination().getPortQueue();
    ASSERT_NE(queue.get(), nullptr);
    EXPECT_EQ(plexo_listGetMaxEntryCount(queue), 10);
    for (int i = 0; i < 30; ++i) graph->graphWork();
    EXPECT_EQ(graph->feeder->sent, 30u);
    EXPECT_EQ(plexo_listGetEntryCount(queue), 10);
    // The oldest packets are the ones kept.
    Owned<PlexoTable> first = graph->popPacket();
    // The times sent run from 0.0 to 1.16. Finding 0.0 in front shows that a full queue turns new
    // packets away and doesn't push old ones out.
    EXPECT_DOUBLE_EQ(plexo_tableGetDouble(first, "presentationtime", -1), 0.0);
}

TEST_F(PlexoWrappersTest, AGraphThatNeitherProducesNorEndsRaisesInsteadOfLooping) {
    // The feeder has nothing to send and never ends its stream.
    auto stream = peru::makeObject<CCountingStream>(graph.get());
    stream->open();
    // Caught by hand, here and in the tests below, because the fields of the error are checked and
    // not only its type.
    try {
        stream->readPacket();
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 10);
        // The text has to name both the connector and its port, so that a stalled graph can be
        // told from others.
        EXPECT_THAT(error.getString(), HasSubstr("destination"));
        EXPECT_THAT(error.getString(), HasSubstr("sink.in"));
    }
    // Bounds the number of work calls, so a version that gives up only after long polling fails
    // too.
    EXPECT_LT(graph->feeder->workCalls, 5);
}

TEST_F(PlexoWrappersTest, AnEngineErrorStoredByANodeComesOutUnchanged) {
    CError stored(14, 77, "the node's own failure");
    // The node leaves its own error in the graph's status table and then fails with the
    // framework's general node error. The reader must raise the stored error, not wrap the
    // framework's result.
    graph->feeder->onWork = [&](PlexoNode* node) {
        Owned<PlexoGraph> g = plexo_nodeGetGraph(node);
        Owned<PlexoTable> status = plexo_graphGetStatusTable(g);
        storeErrorInTable(stored, status);
        plexo_setLastError(ctx, PLEXO_ERROR_NODEFAILED);
        return 0;
    };
    auto stream = peru::makeObject<CCountingStream>(graph.get());
    stream->open();
    try {
        stream->readPacket();
        FAIL() << "no error";
    } catch (const CError& error) {
        // Code 14 with 77 is the node's error. Code 11 here would mean that the framework's result
        // had won.
        EXPECT_EQ(error.getCode(), 14);
        EXPECT_EQ(error.getAdditionalCode(), 77);
        EXPECT_STREQ(error.getString(), stored.getString());
        EXPECT_STREQ(error.getXML(), stored.getXML());
    }
    EXPECT_EQ(stream->getPacket(), nullptr);
}

TEST_F(PlexoWrappersTest, AFrameworkFailureRaisesCode11WithItsResult) {
    // Same failure path as above, but with nothing in the status table, so the framework's result
    // itself becomes the additional code.
    graph->feeder->onWork = [&](PlexoNode*) {
        plexo_setLastError(ctx, PLEXO_ERROR_DECODE);
        return 0;
    };
    graph->open();
    try {
        graph->graphWork();
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 11);
        EXPECT_EQ(error.getAdditionalCode(), PLEXO_ERROR_DECODE);
    }
}

TEST_F(PlexoWrappersTest, AMissingSourcePortIsAFailedConnection) {
    class CBrokenGraph : public CPlexoGraph {
    public:
        using CPlexoGraph::CPlexoGraph;
        ~CBrokenGraph() override { close(); }

    protected:
        void connectSource(PlexoID destinationPort) override {
            // Port 0 is given as the source, so the connection fails while the graph is being
            // opened.
            if (!plexo_graphCreateConnection(m_pGraph, 0, destinationPort)) throwPlexoError(m_pGraph);
        }
    };
    auto broken = peru::makeObject<CBrokenGraph>(ctx, peru::makeObject<CPlexoPort>("sink.in", 1).get());
    try {
        broken->open();
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 11);
        EXPECT_NE(error.getAdditionalCode(), 0);
    }
    // Closes a graph whose open was cut short by an exception. The destructor calls close once
    // more, so it has to bear being repeated.
    broken->close();
}

TEST_F(PlexoWrappersTest, TheNodeCommanderSendsItsCommand) {
    int commands = 0;
    graph->open();
    PlexoID node = plexo_graphFindNode(graph->getGraph(), "feeder");
    ASSERT_NE(node, 0u);
    Owned<PlexoNode> framework = plexo_graphGetNode(graph->getGraph(), node);
    // A lambda passed as a plain function pointer can't capture, so the counter is reached through
    // a static. It is assigned separately because a static is initialised only once, and a
    // repeated run would otherwise use the address of a dead local.
    static int* counter = nullptr;
    counter = &commands;
    plexo_nodeSetCommandFunc(framework, [](PlexoNode*, PlexoTable* command) {
        if (std::string(plexo_tableGetString(command, "command", "")) == "skiptotime") ++*counter;
        return 1;
    });
    auto commander = peru::makeObject<CPlexoNodeCommander>(graph->getGraph(), node);
    Owned<PlexoTable> command = plexo_newTable(ctx);
    plexo_tableSetString(command, "command", "skiptotime");
    plexo_tableSetDouble(command, "presentationtime", 2.0);
    EXPECT_NE(commander->sendCommand(command), 0);
    EXPECT_EQ(commands, 1);
    // The commander keeps the graph alive on its own.
    graph->close();
    // The command function's 1 still comes back after the wrapper has closed its graph.
    EXPECT_EQ(commander->sendCommand(command), 1);
}

// ---- DVD packet source -------------------------------------------------------------

TEST_F(PlexoWrappersTest, DvdSourceProgressRisesWithTimeAndEndsAtOne) {
    // Times against a duration of 10 seconds, with one step back and one beyond the end.
    feed({packet(0.0, true), packet(2.0, true), packet(1.0, true), packet(4.0, true), packet(12.0, true),
          packet(6.0, true), packet(-1, false, true)});
    auto source = peru::makeObject<CPlexoToDMSPacketDataSource>(graph.get(), 10.0);
    source->open();
    EXPECT_EQ(source->getProgress(), 0.0);
    // Progress is time divided by duration and never falls: 2.0 gives 0.2, and 1.0 keeps it there.
    // A time past the duration is ignored, not clamped, so 12.0 leaves 0.4 standing and 6.0 can
    // still raise it to 0.6.
    const double expected[] = {0.0, 0.2, 0.2, 0.4, 0.4, 0.6};
    for (double progress : expected) {
        ASSERT_TRUE(source->readPacket());
        EXPECT_DOUBLE_EQ(source->getProgress(), progress);
        EXPECT_EQ(source->getSize(), 4);
        ASSERT_NE(source->getData(), nullptr);
        EXPECT_EQ(source->getData()[0], 1);
    }
    EXPECT_FALSE(source->readPacket());
    // The end sets 1.0 outright, although the last packet had only reached 0.6.
    EXPECT_EQ(source->getProgress(), 1.0);
    EXPECT_EQ(source->getData(), nullptr);
    EXPECT_EQ(source->getSize(), 0);

    source->open();
    EXPECT_EQ(source->getProgress(), 0.0);
}

TEST_F(PlexoWrappersTest, DvdSourceTakesItsDurationFromThePacketsWhenNoneIsGiven) {
    PlexoTable* first = packet(1.0, true);
    plexo_tableSetDouble(first, "duration", 4.0);
    feed({packet(0.5, true), first, packet(2.0, true)});
    // A negative duration means none is given. Only the second packet has one, so progress stays 0
    // at first, then is 1.0 / 4.0 = 0.25. The third gives 2.0 / 4.0 = 0.5, which shows that the
    // duration is remembered.
    auto source = peru::makeObject<CPlexoToDMSPacketDataSource>(graph.get(), -1.0);
    source->open();
    ASSERT_TRUE(source->readPacket());
    EXPECT_EQ(source->getProgress(), 0.0);  // no duration known yet
    ASSERT_TRUE(source->readPacket());
    EXPECT_DOUBLE_EQ(source->getProgress(), 0.25);
    ASSERT_TRUE(source->readPacket());
    EXPECT_DOUBLE_EQ(source->getProgress(), 0.5);
}

TEST_F(PlexoWrappersTest, DvdSourcePresentationTimeIsAFractionOrMinusOne) {
    feed({packet(0.04, true), packet(-1, true), packet(-1, false, true)});
    auto source = peru::makeObject<CPlexoToDMSPacketDataSource>(graph.get(), 1.0);
    dms::SFract none;
    // A whole part of -1 stands for no time: before open, before the first packet, and for a
    // packet whose own time is -1.
    none.whole = -1;
    EXPECT_EQ(source->getPresentationTime(), none);
    source->open();
    EXPECT_EQ(source->getPresentationTime(), none);
    ASSERT_TRUE(source->readPacket());
    dms::SFract time = source->getPresentationTime();
    EXPECT_EQ(time.whole, 0);
    // 0.04 seconds becomes 0 whole and 1/25, reduced to lowest terms.
    EXPECT_EQ(time.numerator, 1);
    EXPECT_EQ(time.denominator, 25);
    ASSERT_TRUE(source->readPacket());
    EXPECT_EQ(source->getPresentationTime(), none);
    // A packet without a time leaves progress where the previous one put it.
    EXPECT_EQ(source->getProgress(), 0.04);
}

TEST_F(PlexoWrappersTest, DvdSourceIsTheDvdLayersPacketSource) {
    feed({packet(0.0, true), packet(-1, false, true)});
    auto source = peru::makeObject<CPlexoToDMSPacketDataSource>(graph.get(), 1.0);
    // Every call below goes through the interface pointer, so the overrides are reached the way
    // the DVD layer reaches them.
    peru::P<dms::IPacketDataSource> dvd = source.get();
    dvd->open();
    EXPECT_TRUE(dvd->readPacket());
    EXPECT_EQ(dvd->getSize(), 4);
    EXPECT_FALSE(dvd->readPacket());
    EXPECT_EQ(dvd->getProgress(), 1.0);
    dvd->close();
}

}  // namespace
}  // namespace reelforge::test
