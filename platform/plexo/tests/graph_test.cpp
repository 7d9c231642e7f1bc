/*
 * Exercises graphs through the C interface with small callback nodes: a producer that queues
 * numbered packets and a consumer that takes them from the same connection's queue. build() adds
 * the two unconnected, a test connects their ports by ID, and the graph is then stepped by hand or
 * through run(). Callbacks reach the test's counters through user data or, for the teardown and
 * command counts, through globals. Other tests build their own nodes to check command delivery,
 * description lookup and threads. Handles must be gone before the base fixture counts live
 * objects.
 */
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

using plexo_test::ContextTest;
using plexo_test::Owned;

namespace {

// Small nodes. State lives in the test; the framework reaches it through user data.

struct Producer {
    int total = 0;
    // Packets the queue accepted, which is also the index of the next one; a refused packet does
    // not advance it.
    int produced = 0;
    int failAt = -1;  // work call (0-based) that fails
    int failCode = 0; // result it leaves; 0 leaves none
    // Starts at 0 and counts turns, so the default failAt of -1 never matches.
    int calls = 0;
    int fullRefusals = 0;
    // A reference owned by this struct, replaced on reconnect and released by whoever owns the
    // struct. Overwriting the struct without releasing it first would leak the queue.
    PlexoList* queue = nullptr;
};

// Trades the reference from an earlier connection for the new one. Without a queue it answers 0,
// which refuses the connection, so producerWork does not run on a null queue after a successful
// connect.
int producerConnect(PlexoPort* port, PlexoConnector* connector) {
    auto* p = static_cast<Producer*>(plexo_portGetUserData(port));
    plexo_release(p->queue);
    p->queue = plexo_portConnectorGetQueue(connector);
    return p->queue != nullptr;
}

// Makes at most one packet per turn, so that the steps of the graph can be counted. The order of
// the checks matters: a planned failure comes before the finished check, and the finished check
// before a packet is built.
int producerWork(PlexoNode* node) {
    auto* p = static_cast<Producer*>(plexo_nodeGetUserData(node));
    // Counted before any return, so failing, finishing and refused turns are included. With failAt
    // 2 the third call fails.
    int call = p->calls++;
    PlexoContext* ctx = plexo_objectGetContext(node);
    if (call == p->failAt) {
        // The extra status entry lets a test see that what the node wrote itself is still there
        // after the graph has recorded the failure.
        if (p->failCode) {
            plexo_setLastError(ctx, p->failCode);
            PlexoGraph* g = plexo_nodeGetGraph(node);
            PlexoTable* status = plexo_graphGetStatusTable(g);
            plexo_tableSetInt(status, "test.error.code", 77);
            plexo_release(status);
            plexo_release(g);
        }
        return 0;
    }
    // Finishing takes a turn of its own after the last packet: with total 3, three accepted
    // packets are followed by a fourth call that lands here. A total of 0 finishes on the first
    // call.
    if (p->produced == p->total) {
        plexo_nodeSetFinishedForNow(node, 1);
        return 1;
    }
    PlexoTable* packet = plexo_newTable(ctx);
    plexo_tableSetInt(packet, "index", p->produced);
    plexo_tableSetDouble(packet, "presentationtime", p->produced * 0.04);
    // With total 25 this marks index 24. The consumer knows the end from this entry alone, not
    // from an empty queue.
    if (p->produced + 1 == p->total)
        plexo_tableSetInt(packet, "endofstream", 1);
    // On a full queue this packet is dropped and the next turn builds it again with the same
    // index, so nothing is skipped or sent twice. Other errors are not counted either way and
    // simply lead to another try.
    if (plexo_listAdd(p->queue, packet))
        ++p->produced;
    else if (plexo_getLastError(ctx) == PLEXO_ERROR_LISTFULL)
        ++p->fullRefusals; // waits for the consumer
    plexo_release(packet);
    return 1;
}

struct Consumer {
    std::vector<int64_t> received;
    bool ended = false;
    int every = 1; // takes a packet only every n-th call
    int calls = 0;
    int maxQueue = 0; // limit set on connect; 0 leaves the default
    // Highest queue length found at the start of a turn, before a packet is taken.
    int maxSeen = 0;
    PlexoList* queue = nullptr;
};

// Sets the limit while connecting, before the first step lets the producer add anything; set
// later, the queue could already hold more than the limit.
int consumerConnect(PlexoPort* port, PlexoConnector* connector) {
    auto* c = static_cast<Consumer*>(plexo_portGetUserData(port));
    plexo_release(c->queue);
    c->queue = plexo_portConnectorGetQueue(connector);
    if (c->maxQueue)
        plexo_listSetMaxEntryCount(c->queue, c->maxQueue);
    return 1;
}

// Takes at most one packet per turn, and measures the queue before deciding whether to take one,
// so that skipped turns count towards maxSeen too.
int consumerWork(PlexoNode* node) {
    auto* c = static_cast<Consumer*>(plexo_nodeGetUserData(node));
    int n = plexo_listGetEntryCount(c->queue);
    c->maxSeen = std::max(c->maxSeen, n);
    // The counter moves on skipped turns as well: with every at 3, calls 0, 3 and 6 take a packet
    // and the ones between leave the queue alone.
    if (c->calls++ % c->every != 0)
        return 1;
    PlexoValue* v = plexo_listRemoveFirst(c->queue);
    // An empty queue before the end means the producer is behind, so the node stays active. After
    // the end, a node that was woken again goes back to rest.
    if (!v) {
        if (c->ended)
            plexo_nodeSetFinishedForNow(node, 1);
        return 1;
    }
    // The table is a second reference to the same packet, so both t and v have to be released.
    PlexoTable* t = plexo_asTable(v);
    c->received.push_back(plexo_tableGetInt(t, "index", -1));
    // Finishes in the same turn that takes the last packet, without waiting to find the queue
    // empty.
    if (plexo_tableGetInt(t, "endofstream", 0)) {
        c->ended = true;
        plexo_nodeSetFinishedForNow(node, 1);
    }
    plexo_release(t);
    plexo_release(v);
    return 1;
}

class plexoGraphs : public ContextTest {
protected:
    // Releases by hand because members are destroyed only after TearDown, too late for the leak
    // check in the base class. The base call comes last for the same reason: it destroys the
    // context and compares the counts.
    void TearDown() override {
        graph = Owned<PlexoGraph>();
        plexo_release(producer.queue);
        plexo_release(consumer.queue);
        ContextTest::TearDown();
    }

    // Keeps the graph and the two port IDs; the node and port handles go at the end of the
    // function while the graph holds the objects. User data points at the fixture's members, so a
    // test may assign new values to producer and consumer but must not move them. Calling it again
    // replaces the graph.
    void build() {
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        Owned<PlexoNode> pn = plexo_graphAddNewNode(graph, "producer");
        plexo_nodeSetUserData(pn, &producer);
        plexo_nodeSetWorkFunc(pn, producerWork);
        Owned<PlexoPort> out = plexo_nodeAddNewPort(pn, 1, "producer.out");
        plexo_portSetUserData(out, &producer);
        plexo_portSetOnConnectFunc(out, producerConnect);
        outPort = plexo_portGetID(out);

        Owned<PlexoNode> cn = plexo_graphAddNewNode(graph, "consumer");
        plexo_nodeSetUserData(cn, &consumer);
        plexo_nodeSetWorkFunc(cn, consumerWork);
        Owned<PlexoPort> in = plexo_nodeAddNewPort(cn, 0, "consumer.in");
        plexo_portSetUserData(in, &consumer);
        plexo_portSetOnConnectFunc(in, consumerConnect);
        inPort = plexo_portGetID(in);
    }

    // Works until finished; false on a failed step or when it does not finish.
    bool run(int maxSteps = 1000) {
        // Checks before stepping, so a graph that is already finished is not worked again.
        for (int i = 0; i < maxSteps && !plexo_graphGetFinishedForNow(graph); ++i)
            if (!plexo_graphWork(graph))
                return false;
        // Asked once more because the loop also ends at the step limit; finishing in the very last
        // step still counts as success.
        return plexo_graphGetFinishedForNow(graph) != 0;
    }

    Owned<PlexoGraph> graph;
    Producer producer;
    Consumer consumer;
    PlexoID outPort = 0, inPort = 0;
};

// Comparing the whole list catches lost, repeated and reordered packets in one go.
TEST_F(plexoGraphs, ProducerToConsumerMovesPacketsInOrderAndFinishes) {
    producer.total = 25;
    build();
    ASSERT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    ASSERT_TRUE(run());
    std::vector<int64_t> expected;
    for (int i = 0; i < 25; ++i)
        expected.push_back(i);
    EXPECT_EQ(consumer.received, expected);
    EXPECT_EQ(plexo_listGetEntryCount(consumer.queue), 0);
}

TEST_F(plexoGraphs, ConnectionsWorkInEitherPortOrder) {
    producer.total = 3;
    build();
    // The input comes first here: the direction has to come from the ports, not from the order of
    // the arguments.
    ASSERT_NE(plexo_graphCreateConnection(graph, inPort, outPort), 0u);
    ASSERT_TRUE(run());
    EXPECT_EQ(consumer.received.size(), 3u);
}

TEST_F(plexoGraphs, AQueueCappedAtOneMakesTheProducerWait) {
    producer.total = 10;
    consumer.maxQueue = 1;
    // Packet 0 is taken in step 1. Packet 1 is queued in step 2 while the consumer skips, so in
    // step 3 the producer meets a full queue and is refused for the first time.
    consumer.every = 3;
    build();
    ASSERT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    ASSERT_TRUE(run());
    EXPECT_EQ(consumer.received.size(), 10u);
    // Measured at the consumer's turn, after the producer had its chance to add, so a limit that
    // did not hold would show as 2.
    EXPECT_EQ(consumer.maxSeen, 1);
    EXPECT_GT(producer.fullRefusals, 0);
}

TEST_F(plexoGraphs, OneStepGivesEachNodeOneTurn) {
    producer.total = 5;
    build();
    ASSERT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    ASSERT_TRUE(plexo_graphWork(graph));
    EXPECT_EQ(producer.calls, 1);
    EXPECT_EQ(consumer.calls, 1);
    // One packet received after one turn each means the producer ran before the consumer within
    // the step.
    EXPECT_EQ(consumer.received.size(), 1u);
}

// expected is compared both with the context's last error and with the code in the status table.
struct FailureCase {
    const char* name;
    int failCode;
    int expected;
};

TEST_F(plexoGraphs, AFailingNodeFailsTheStepWithItsCodeAndStatus) {
    const FailureCase cases[] = {
        {"node's own error", PLEXO_ERROR_NODEFAILED, PLEXO_ERROR_NODEFAILED},
        {"no reason given", 0, PLEXO_ERROR_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The assignments below overwrite the raw queue pointers, so the references from the
        // previous case must be given back first. In the first case both are still null.
        plexo_release(producer.queue);
        plexo_release(consumer.queue);
        producer = Producer{};
        consumer = Consumer{};
        producer.total = 5;
        producer.failAt = 2;
        producer.failCode = c.failCode;
        build();
        ASSERT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
        // failAt is 2, so calls 0 and 1 succeed and the third step is the failing one.
        EXPECT_TRUE(plexo_graphWork(graph));
        EXPECT_TRUE(plexo_graphWork(graph));
        EXPECT_FALSE(plexo_graphWork(graph));
        EXPECT_EQ(plexo_getLastError(ctx), c.expected);
        Owned<PlexoTable> status = plexo_graphGetStatusTable(graph);
        EXPECT_STREQ(plexo_tableGetString(status, "plexo.error.node", ""), "producer");
        EXPECT_EQ(plexo_tableGetInt(status, "plexo.error.code", -1), c.expected);
        // The producer writes 77 only when it reports a code of its own; in the other case the
        // entry is absent and the default -1 comes back.
        EXPECT_EQ(plexo_tableGetInt(status, "test.error.code", -1), c.failCode ? 77 : -1);
    }
}

TEST_F(plexoGraphs, ConnectionRulesAreEnforced) {
    build();
    Owned<PlexoNode> other = plexo_graphAddNewNode(graph, "other");
    Owned<PlexoPort> out2 = plexo_nodeAddNewPort(other, 1, "other.out");
    Owned<PlexoPort> in2 = plexo_nodeAddNewPort(other, 0, "other.in");
    Owned<PlexoPort> disabled = plexo_nodeAddNewPort(other, 0, "other.disabled");
    // A maximum of 0 closes the port altogether, which is reported differently from a port whose
    // connections are used up.
    plexo_portSetMaxConnections(disabled, 0);
    PlexoID out2Id = plexo_portGetID(out2), in2Id = plexo_portGetID(in2);

    // The inputs and outputs named here are otherwise free, so each row breaks a single rule and
    // the code tells which one was applied.
    struct Case {
        const char* name;
        PlexoID a, b;
        int expected;
    } cases[] = {
        {"two outputs", outPort, out2Id, PLEXO_ERROR_CONNECTDENIED},
        {"two inputs", inPort, in2Id, PLEXO_ERROR_CONNECTDENIED},
        {"own node", out2Id, in2Id, PLEXO_ERROR_CONNECTDENIED},
        {"unknown port", outPort, 999999999, PLEXO_ERROR_NOTFOUND},
        {"disabled port", outPort, plexo_portGetID(disabled), PLEXO_ERROR_PORTDISABLED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plexo_graphCreateConnection(graph, c.a, c.b), 0u);
        EXPECT_EQ(plexo_getLastError(ctx), c.expected);
    }
    // Also shows that the refused attempts left nothing behind: outPort took part in four of them
    // and its single slot is still free.
    ASSERT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    // The same pair with the arguments swapped counts as already connected. This is reported ahead
    // of the connection limit, although both ports are full by now.
    EXPECT_EQ(plexo_graphCreateConnection(graph, inPort, outPort), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_CONNECTCAUSESREDUNDANCY);
    // default maximum is one connection per port
    EXPECT_EQ(plexo_graphCreateConnection(graph, outPort, in2Id), 0u);
    // in2 has no connection yet, so it is the output's one slot that is used up.
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_MAXCONNECTIONSREACHED);
}

TEST_F(plexoGraphs, APortBelowItsMinimumStopsTheWork) {
    build();
    Owned<PlexoPort> in = plexo_graphGetPort(graph, inPort);
    // Nothing is connected, so the port has 0 connections against a minimum of 1.
    plexo_portSetMinConnections(in, 1);
    EXPECT_FALSE(plexo_graphWork(graph));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_CANNOTBUILDGRAPH);
}

TEST_F(plexoGraphs, MismatchedDescriptionsDoNotConnect) {
    build();
    Owned<PlexoPort> out = plexo_graphGetPort(graph, outPort);
    Owned<PlexoPort> in = plexo_graphGetPort(graph, inPort);
    Owned<PlexoTable> video = plexo_newTable(ctx);
    plexo_tableSetString(video, "mediatype", "video");
    Owned<PlexoTable> audio = plexo_newTable(ctx);
    plexo_tableSetString(audio, "mediatype", "audio");
    // Both tables have the same single key with different values, which is enough for a mismatch.
    plexo_portSetDescription(out, video.get());
    plexo_portSetDescription(in, audio.get());
    EXPECT_EQ(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_DESCRIPTIONMISMATCH);
    // a list of alternatives accepts either
    Owned<PlexoList> either = plexo_newList(ctx);
    // The matching table goes in second, so looking at the first alternative alone would not be
    // enough to connect.
    plexo_listAdd(either, audio.get());
    plexo_listAdd(either, video.get());
    plexo_portSetDescription(in, either.get());
    EXPECT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
}

// Counts callbacks; the graph must call each exactly once when it goes.
struct Teardown {
    int nodeDestroyed = 0;
    int portDestroyed = 0;
    int disconnected = 0;
};
// The counting callbacks below find their counters here. It must point at a live Teardown before
// one of them can run, and is cleared before that object leaves the test's scope.
Teardown* g_teardown = nullptr;

void countNode(PlexoNode*) { ++g_teardown->nodeDestroyed; }
void countPort(PlexoPort*) { ++g_teardown->portDestroyed; }
void countDisconnect(PlexoConnector*) { ++g_teardown->disconnected; }
// The disconnect function is set on the connector while the port accepts, so a side that never got
// this far has none and is not counted.
int connectWithDisconnect(PlexoPort* port, PlexoConnector* connector) {
    plexo_portConnectorSetDisconnectFunc(connector, countDisconnect);
    return 1;
}
// Answering 0 turns the connection down.
int refuse(PlexoPort*, PlexoConnector*) { return 0; }

TEST_F(plexoGraphs, ReleasingAGraphReleasesEverythingOnce) {
    Teardown counts;
    g_teardown = &counts;
    // A raw handle, because the test releases it itself and checks the answer.
    PlexoGraph* g = plexo_newGraph(ctx, 0);
    PlexoID ports[2];
    for (int i = 0; i < 2; ++i) {
        Owned<PlexoNode> n = plexo_graphAddNewNode(g, i ? "b" : "a");
        plexo_nodeSetDestroyFunc(n, countNode);
        // Node a gets the output and node b the input, so ports[0] feeds ports[1].
        Owned<PlexoPort> p = plexo_nodeAddNewPort(n, i == 0, i ? "b.in" : "a.out");
        plexo_portSetDestroyFunc(p, countPort);
        plexo_portSetOnConnectFunc(p, connectWithDisconnect);
        ports[i] = plexo_portGetID(p);
    }
    ASSERT_NE(plexo_graphCreateConnection(g, ports[0], ports[1]), 0u);
    // queued packets go with the graph
    Owned<PlexoPort> out = plexo_graphGetPort(g, ports[0]);
    // out and c are kept past the graph on purpose, to check below what a leftover handle still
    // answers.
    Owned<PlexoConnector> c = plexo_portGetConnector(out, 0);
    {
        // The block ends this queue handle before the graph is released; from then on the packets
        // depend on the graph's side alone, and the leak check would notice any that stayed.
        Owned<PlexoList> q = plexo_portConnectorGetQueue(c);
        for (int i = 0; i < 3; ++i) {
            Owned<PlexoTable> packet = plexo_newTable(ctx);
            plexo_tableSetData(packet, "data", "abc", 3);
            plexo_listAdd(q, packet.get());
        }
    }
    ASSERT_TRUE(plexo_release(g));
    EXPECT_EQ(counts.nodeDestroyed, 2);
    // Two although out is still held: the callback belongs to the port leaving its graph, not to
    // the last handle going away.
    EXPECT_EQ(counts.portDestroyed, 2);
    // One connection has two connectors, and each end is told once.
    EXPECT_EQ(counts.disconnected, 2);
    // handles still held are detached shells, not crashes
    EXPECT_EQ(plexo_portGetNode(out), nullptr);
    EXPECT_EQ(plexo_portConnectorGetPort(c), nullptr);
    g_teardown = nullptr;
}

TEST_F(plexoGraphs, ARefusedConnectionIsUndone) {
    Teardown counts;
    g_teardown = &counts;
    build();
    Owned<PlexoPort> out = plexo_graphGetPort(graph, outPort);
    Owned<PlexoPort> in = plexo_graphGetPort(graph, inPort);
    // Replaces the functions set by build(). The output accepts and the input refuses, so there is
    // a half-made connection to undo.
    plexo_portSetOnConnectFunc(out, connectWithDisconnect);
    plexo_portSetOnConnectFunc(in, refuse);
    EXPECT_EQ(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_CONNECTDENIED);
    EXPECT_EQ(counts.disconnected, 1); // the side that accepted hears of it
    EXPECT_EQ(plexo_portGetConnectionCount(out), 0);
    EXPECT_EQ(plexo_portGetConnectionCount(in), 0);
    graph = Owned<PlexoGraph>();
    // Still 1: releasing the graph must not announce the undone connection a second time.
    EXPECT_EQ(counts.disconnected, 1);
    g_teardown = nullptr;
}

TEST_F(plexoGraphs, RemovingAConnectionDisconnectsBothSides) {
    Teardown counts;
    g_teardown = &counts;
    build();
    Owned<PlexoPort> out = plexo_graphGetPort(graph, outPort);
    Owned<PlexoPort> in = plexo_graphGetPort(graph, inPort);
    plexo_portSetOnConnectFunc(out, connectWithDisconnect);
    plexo_portSetOnConnectFunc(in, connectWithDisconnect);
    PlexoID id = plexo_graphCreateConnection(graph, outPort, inPort);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(plexo_graphRemoveConnection(graph, id));
    // One call for each end of the connection.
    EXPECT_EQ(counts.disconnected, 2);
    // The ID is no longer known after the removal, so a second attempt fails instead of
    // disconnecting again.
    EXPECT_FALSE(plexo_graphRemoveConnection(graph, id));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);
    EXPECT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u); // free again
    // Released here rather than in TearDown because the new connection still has disconnect
    // functions, and these need g_teardown and counts.
    graph = Owned<PlexoGraph>();
    // Two from the removal and two from the graph's release; the removed connection adds nothing
    // more.
    EXPECT_EQ(counts.disconnected, 4);
    g_teardown = nullptr;
}

// A sink that takes packets through its connector, as a frame handler would.
struct Sink {
    // Filled in pairs: entry i of both lists comes from the same packet, with a question mark for
    // a key the packet lacks.
    std::vector<std::string> commands;
    std::vector<std::string> uris;
};

// Empties the queue in one call, unlike consumerWork. The strings are copied into the sink before
// the packet is released, since the pointers come from the table.
int sinkConnectorWork(PlexoConnector* connector) {
    auto* s = static_cast<Sink*>(plexo_portConnectorGetUserData(connector));
    PlexoList* q = plexo_portConnectorGetQueue(connector);
    while (PlexoValue* v = plexo_listRemoveFirst(q)) {
        PlexoTable* t = plexo_asTable(v);
        s->commands.push_back(plexo_tableGetString(t, "command", "?"));
        s->uris.push_back(plexo_tableGetString(t, "uri", "?"));
        plexo_release(t);
        plexo_release(v);
    }
    plexo_release(q);
    return 1;
}

int sinkConnect(PlexoPort* port, PlexoConnector* connector) {
    // The work function receives just the connector, so the port's user data is handed on to it
    // here.
    plexo_portConnectorSetUserData(connector, plexo_portGetUserData(port));
    plexo_portConnectorSetWorkFunc(connector, sinkConnectorWork);
    return 1;
}

TEST_F(plexoGraphs, AStaticCommandNodeHandsItsTableToTheConnectedNode) {
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 1));
    Sink sink;
    Owned<PlexoNode> dec = plexo_graphAddNewNode(graph, "decoder");
    Owned<PlexoPort> cmdIn = plexo_nodeAddNewPort(dec, 0, "decoder.commandin");
    plexo_portSetUserData(cmdIn, &sink);
    plexo_portSetOnConnectFunc(cmdIn, sinkConnect);

    Owned<PlexoTable> params = plexo_newTable(ctx);
    // The escaped character in the address must arrive unchanged; the check at the end would catch
    // any decoding on the way.
    plexo_tableSetString(params, "uri", "file:///tmp/a%23b.mpg");
    plexo_tableSetDouble(params, "wantvideo", 1.0);
    PlexoNode* cmdNode = nullptr;
    ASSERT_TRUE(plexo_graphAddNewStaticCommandNode(graph, "read", params, "command:read", &cmdNode));
    // Takes over the reference returned through the out parameter. The raw pointer remains usable
    // as long as this handle exists.
    Owned<PlexoNode> cmdOwned = cmdNode;
    PlexoID cmdNodeId = plexo_graphFindNode(graph, "command:read");
    EXPECT_EQ(cmdNodeId, plexo_nodeGetID(cmdNode));
    // The node and its output port carry the same name, the one given when the node was created.
    PlexoID cmdPort = plexo_graphFindNodePort(graph, cmdNodeId, "command:read");
    ASSERT_NE(cmdPort, 0u);
    ASSERT_NE(plexo_graphCreateConnection(graph, plexo_portGetID(cmdIn), cmdPort), 0u);
    // The decoder has no work function that could do this. Its connector is expected to take the
    // packet all the same, in the single step that follows.
    plexo_nodeSetFinishedForNow(dec, 1);
    ASSERT_TRUE(plexo_graphWork(graph));
    ASSERT_EQ(sink.commands.size(), 1u);
    EXPECT_EQ(sink.commands[0], "read");
    EXPECT_EQ(sink.uris[0], "file:///tmp/a%23b.mpg");
    // One step is enough: the command node hands its table over once and then rests.
    EXPECT_TRUE(plexo_graphGetFinishedForNow(graph));
    EXPECT_EQ(plexo_graphFindNodePort(graph, cmdNodeId, "nope"), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);
}

int g_commandCalls = 0;
int skipCommand(PlexoNode*, PlexoTable* command) {
    ++g_commandCalls;
    // Without a time the default of -1 applies, so such a command is refused just like one with a
    // negative time.
    return plexo_tableGetDouble(command, "presentationtime", -1) >= 0;
}

TEST_F(plexoGraphs, NodeCommandsReachTheNodeAndWakeIt) {
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
    Owned<PlexoNode> n = plexo_graphAddNewNode(graph, "framerateconvert");
    Owned<PlexoNode> plain = plexo_graphAddNewNode(graph, "plain");
    plexo_nodeSetCommandFunc(n, skipCommand);
    // Both start at rest, so that a command waking the node can be seen afterwards.
    plexo_nodeSetFinishedForNow(n, 1);
    plexo_nodeSetFinishedForNow(plain, 1);
    PlexoID id = plexo_nodeGetID(n);

    Owned<PlexoTable> cmd = plexo_newTable(ctx);
    plexo_tableSetString(cmd, "command", "skiptotime");
    plexo_tableSetDouble(cmd, "presentationtime", 9.5);
    g_commandCalls = 0;
    EXPECT_TRUE(plexo_graphDoNodeCommand(graph, id, cmd));
    EXPECT_EQ(g_commandCalls, 1);
    EXPECT_FALSE(plexo_nodeGetFinishedForNow(n));

    struct Case {
        const char* name;
        PlexoID node;
        bool withCommand;
        double time;
        int expected;
    } cases[] = {
        {"refused by the node", id, true, -1.0, PLEXO_ERROR_FAILED},
        {"no command key", id, false, 1.0, PLEXO_ERROR_MISSINGENTRY},
        {"node takes no commands", plexo_nodeGetID(plain), true, 1.0, PLEXO_ERROR_MISSINGFUNCTION},
        {"unknown node", 12345678, true, 1.0, PLEXO_ERROR_NOTFOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Owned<PlexoTable> t = plexo_newTable(ctx);
        if (c.withCommand)
            plexo_tableSetString(t, "command", "skiptotime");
        plexo_tableSetDouble(t, "presentationtime", c.time);
        EXPECT_FALSE(plexo_graphDoNodeCommand(graph, c.node, t));
        EXPECT_EQ(plexo_getLastError(ctx), c.expected);
    }
}

TEST_F(plexoGraphs, FinishedNodesRestUntilInputArrives) {
    producer.total = 2;
    build();
    ASSERT_NE(plexo_graphCreateConnection(graph, outPort, inPort), 0u);
    Owned<PlexoNode> cn = plexo_graphGetNode(graph, plexo_graphFindNode(graph, "consumer"));
    // Put to rest by hand before the first step, so that the consumer's turn depends on being
    // woken.
    plexo_nodeSetFinishedForNow(cn, 1);
    ASSERT_TRUE(plexo_graphWork(graph)); // producer adds a packet, which wakes the consumer
    // total is 2, so the first packet does not end the stream. With total 1 the consumer would
    // have finished again in this very step and the check would prove nothing.
    EXPECT_FALSE(plexo_nodeGetFinishedForNow(cn));
    EXPECT_EQ(consumer.received.size(), 1u);
}

// Converter chain: source -> a -> b -> sink. Each node's input names only what it needs.
TEST_F(plexoGraphs, DownstreamDescriptionsTellUpstreamNodesWhatToProduce) {
    graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
    // Returns the input and output IDs as a pair. A null name means no such port, and its ID stays
    // 0.
    auto addNode = [&](const char* name, const char* in, const char* out) {
        Owned<PlexoNode> n = plexo_graphAddNewNode(graph, name);
        PlexoID ids[2] = {0, 0};
        if (in) {
            Owned<PlexoPort> p = plexo_nodeAddNewPort(n, 0, in);
            ids[0] = plexo_portGetID(p);
        }
        if (out) {
            Owned<PlexoPort> p = plexo_nodeAddNewPort(n, 1, out);
            ids[1] = plexo_portGetID(p);
        }
        return std::pair{ids[0], ids[1]};
    };
    auto src = addNode("source", nullptr, "source.out");
    auto conv = addNode("imageconverter", "conv.in", "conv.out");
    auto resize = addNode("imageresizer", "resize.in", "resize.out");
    auto sink = addNode("sink", "sink.in", nullptr);

    // Names only the given keys besides the media type; a key left out is meant to be filled in by
    // a node further down.
    auto describe = [&](PlexoID port, std::initializer_list<std::pair<const char*, int64_t>> ints, const char* format) {
        Owned<PlexoPort> p = plexo_graphGetPort(graph, port);
        Owned<PlexoTable> t = plexo_newTable(ctx);
        plexo_tableSetString(t, "mediatype", "video");
        if (format)
            plexo_tableSetString(t, "format", format);
        for (auto& [k, v] : ints)
            plexo_tableSetInt(t, k, v);
        plexo_portSetDescription(p, t.get());
    };
    describe(resize.first, {}, "rgb.interleaved");
    describe(sink.first, {{"width", 720}, {"height", 406}}, "rgb.interleaved.bgr"); // nearer wins
    describe(conv.first, {}, nullptr);

    // Connected from the sink upwards, so at first the source has no connection; it is asked only
    // once the chain is complete.
    ASSERT_NE(plexo_graphCreateConnection(graph, sink.first, resize.second), 0u);
    ASSERT_NE(plexo_graphCreateConnection(graph, resize.first, conv.second), 0u);
    ASSERT_NE(plexo_graphCreateConnection(graph, conv.first, src.second), 0u);

    Owned<PlexoPort> srcOut = plexo_graphGetPort(graph, src.second);
    // Going down from the source, conv.in names just the media type, resize.in adds
    // rgb.interleaved and sink.in adds 720 by 406. The sink's own format comes too late, as the
    // resizer has already named one.
    Owned<PlexoTable> wanted = plexo_portGetWantedDescription(srcOut);
    EXPECT_STREQ(plexo_tableGetString(wanted, "mediatype", ""), "video");
    EXPECT_STREQ(plexo_tableGetString(wanted, "format", ""), "rgb.interleaved");
    EXPECT_EQ(plexo_tableGetInt(wanted, "width", -1), 720);
    EXPECT_EQ(plexo_tableGetInt(wanted, "height", -1), 406);

    Owned<PlexoPort> resizeOut = plexo_graphGetPort(graph, resize.second);
    Owned<PlexoTable> atResizer = plexo_portGetWantedDescription(resizeOut);
    // The resizer's own input does not lie below its output, so here the sink's format is the
    // first one met.
    EXPECT_STREQ(plexo_tableGetString(atResizer, "format", ""), "rgb.interleaved.bgr");
}

// A pass-through whose input takes alternatives asks for the one its consumer wants,
// else for its first.
TEST_F(plexoGraphs, APassThroughTakingAlternativesAsksForTheOneItsConsumerWants) {
    struct Case {
        const char* sinkFormat;  // null: the sink names no format
        const char* sinkPixels;  // the raw format's pixel format, or null
        // The expected answer; an empty string means the entry is absent.
        const char* format;
        const char* pixels;
    };
    // The first two sinks each match one alternative. The third names no format and gets the
    // first. The fourth differs from the raw alternative in its pixel format, so the first
    // alternative is used again; that one names no pixel format, and the sink's nv12 is added to
    // it.
    const Case cases[] = {
        {"ffmpeg.rawvideo", "yuv420p", "ffmpeg.rawvideo", "yuv420p"},
        {"rgb.interleaved", nullptr, "rgb.interleaved", ""},
        {nullptr, nullptr, "rgb.interleaved", ""},
        {"ffmpeg.rawvideo", "nv12", "rgb.interleaved", "nv12"},
    };
    for (const Case& c : cases) {
        // Null names are replaced first, because a std::string cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.sinkFormat ? c.sinkFormat : "none") + " " + (c.sinkPixels ? c.sinkPixels : ""));
        // Replacing the handle drops the graph of the previous case.
        graph = Owned<PlexoGraph>(plexo_newGraph(ctx, 0));
        Owned<PlexoNode> source = plexo_graphAddNewNode(graph, "source");
        Owned<PlexoNode> pass = plexo_graphAddNewNode(graph, "pass");
        Owned<PlexoNode> sink = plexo_graphAddNewNode(graph, "sink");
        auto port = [&](PlexoNode* node, int output, const char* name) {
            Owned<PlexoPort> p = plexo_nodeAddNewPort(node, output, name);
            return plexo_portGetID(p);
        };
        const PlexoID sourceOut = port(source, 1, "source.out");
        const PlexoID passIn = port(pass, 0, "pass.in");
        const PlexoID passOut = port(pass, 1, "pass.out");
        const PlexoID sinkIn = port(sink, 0, "sink.in");
        // A null argument leaves its key out altogether, which is not the same as storing an empty
        // string.
        auto table = [&](const char* format, const char* pixels) {
            Owned<PlexoTable> t = plexo_newTable(ctx);
            plexo_tableSetString(t, "portclass", "data");
            if (format)
                plexo_tableSetString(t, "format", format);
            if (pixels)
                plexo_tableSetString(t, "ffmpeg.pixelformat", pixels);
            return t;
        };
        // The order matters: the first entry is the one asked for when the sink matches neither.
        Owned<PlexoList> alternatives = plexo_newList(ctx);
        plexo_listAdd(alternatives, table("rgb.interleaved", nullptr).get());
        plexo_listAdd(alternatives, table("ffmpeg.rawvideo", "yuv420p").get());
        {
            Owned<PlexoPort> p = plexo_graphGetPort(graph, passIn);
            ASSERT_TRUE(plexo_portSetDescription(p, alternatives.get()));
            Owned<PlexoPort> s = plexo_graphGetPort(graph, sinkIn);
            ASSERT_TRUE(plexo_portSetDescription(s, table(c.sinkFormat, c.sinkPixels).get()));
        }
        ASSERT_NE(plexo_graphCreateConnection(graph, sinkIn, passOut), 0u);
        ASSERT_NE(plexo_graphCreateConnection(graph, passIn, sourceOut), 0u);
        Owned<PlexoPort> out = plexo_graphGetPort(graph, sourceOut);
        Owned<PlexoTable> wanted = plexo_portGetWantedDescription(out);
        EXPECT_STREQ(plexo_tableGetString(wanted, "format", ""), c.format);
        EXPECT_STREQ(plexo_tableGetString(wanted, "ffmpeg.pixelformat", ""), c.pixels);
    }
}

// Reader threads share a context, each with its own graph.
TEST_F(plexoGraphs, GraphsOfOneContextWorkOnSeparateThreads) {
    // Everything a thread writes is in its own lane, so the context is the only thing the two
    // share. finished stays false when a lane gives up early.
    struct Lane {
        Producer producer;
        Consumer consumer;
        bool finished = false;
    };
    Lane lanes[2];
    // Repeats the wiring of build() with local handles, since the fixture has room for just one
    // graph and one pair of nodes.
    auto runLane = [this](Lane& lane) {
        lane.producer.total = 300;
        lane.consumer.maxQueue = 1;
        Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
        Owned<PlexoNode> pn = plexo_graphAddNewNode(g, "producer");
        plexo_nodeSetUserData(pn, &lane.producer);
        plexo_nodeSetWorkFunc(pn, producerWork);
        Owned<PlexoPort> out = plexo_nodeAddNewPort(pn, 1, "out");
        plexo_portSetUserData(out, &lane.producer);
        plexo_portSetOnConnectFunc(out, producerConnect);
        Owned<PlexoNode> cn = plexo_graphAddNewNode(g, "consumer");
        plexo_nodeSetUserData(cn, &lane.consumer);
        plexo_nodeSetWorkFunc(cn, consumerWork);
        Owned<PlexoPort> in = plexo_nodeAddNewPort(cn, 0, "in");
        plexo_portSetUserData(in, &lane.consumer);
        plexo_portSetOnConnectFunc(in, consumerConnect);
        if (!plexo_graphCreateConnection(g, plexo_portGetID(in), plexo_portGetID(out)))
            return;
        // The limit merely keeps a stuck graph from hanging the test: at one packet per step, 300
        // packets need little more than 300 steps.
        for (int i = 0; i < 10000 && !plexo_graphGetFinishedForNow(g); ++i)
            if (!plexo_graphWork(g))
                return;
        // Has to be read before the next line gives the graph away.
        lane.finished = plexo_graphGetFinishedForNow(g) != 0;
        g = Owned<PlexoGraph>();
        plexo_release(lane.producer.queue);
        plexo_release(lane.consumer.queue);
    };
    // std::thread copies its arguments, so without std::ref the results would not reach lanes.
    std::thread a(runLane, std::ref(lanes[0]));
    std::thread b(runLane, std::ref(lanes[1]));
    // Both threads must have ended before their lanes are read, and before lanes goes out of
    // scope.
    a.join();
    b.join();
    for (auto& lane : lanes) {
        EXPECT_TRUE(lane.finished);
        // Stops here on a wrong size, so the indexing below stays within the vector.
        ASSERT_EQ(lane.consumer.received.size(), 300u);
        for (int i = 0; i < 300; ++i)
            EXPECT_EQ(lane.consumer.received[i], i);
    }
}

} // namespace
