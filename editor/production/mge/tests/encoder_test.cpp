// The encoders over graphs of one node of the test's own: the order of work,
// the listener before every step, the stop at the first failed graph, the
// release of the graphs not worked and of a graph's engine nodes once it is.
#include <gtest/gtest.h>

#include <plexo.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "editor/production/mge/Encoder.h"

namespace {

// A graph with one node that finishes after `steps` work calls, or fails at
// the call `failAt` (1-based; 0: never).
struct SCountingNode {
    int steps = 1;
    int failAt = 0;
    int calls = 0;
    bool destroyed = false;
    std::vector<std::string>* order = nullptr;
    std::string name;
    // Whether another graph's engine node was still alive at this node's last call.
    const bool* watched = nullptr;
    bool watchedAlive = false;
};

// Stands in for the engine's node: says when it goes.
class CEngineNodeProbe : public peru::CObject, public virtual reelforge::IReelforgePlexoNode {
public:
    explicit CEngineNodeProbe(bool& alive) : m_alive(alive) { m_alive = true; }
    ~CEngineNodeProbe() override { m_alive = false; }
    PlexoID getPortHandle() override { return 0; }

private:
    bool& m_alive;
};

std::vector<mge::CReelforgeNodeHolder> probeNodes(bool& alive) {
    auto probe = peru::makeObject<CEngineNodeProbe>(alive);
    probe->addRef();  // the holder's own reference
    std::vector<mge::CReelforgeNodeHolder> nodes;
    nodes.emplace_back(probe.get());
    return nodes;
}

int countingWork(PlexoNode* node) {
    auto* self = static_cast<SCountingNode*>(plexo_nodeGetUserData(node));
    ++self->calls;
    if (self->order) self->order->push_back(self->name);
    if (self->watched) self->watchedAlive = *self->watched;
    if (self->calls == self->failAt) return 0;
    if (self->calls >= self->steps) plexo_nodeSetFinishedForNow(node, 1);
    return 1;
}

void countingDestroy(PlexoNode* node) { static_cast<SCountingNode*>(plexo_nodeGetUserData(node))->destroyed = true; }

PlexoGraph* countingGraph(PlexoContext* context, SCountingNode& state) {
    PlexoGraph* graph = plexo_newGraph(context, 0);
    PlexoNode* node = plexo_graphAddNewNode(graph, state.name.c_str());
    plexo_nodeSetUserData(node, &state);
    plexo_nodeSetWorkFunc(node, &countingWork);
    plexo_nodeSetDestroyFunc(node, &countingDestroy);
    plexo_release(node);
    return graph;
}

class CCountingListener : public mge::IGraphWorkListener {
public:
    void onGraphWork(peru::IBase* encoder) override {
        ++calls;
        last = encoder;
    }
    int calls = 0;
    peru::IBase* last = nullptr;
};

class EncoderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plexo_create(&context), PLEXO_OK); }
    void TearDown() override { plexo_destroy(context); }
    PlexoContext* context = nullptr;
};

TEST_F(EncoderTest, FfmpegEncoderWorksEachGraphToItsEndInOrder) {
    std::vector<std::string> order;
    SCountingNode first{3, 0, 0, false, &order, "first"}, second{2, 0, 0, false, &order, "second"};
    bool firstEngineNode = false, secondEngineNode = false;
    first.watched = &firstEngineNode;
    second.watched = &firstEngineNode;
    auto encoder = peru::makeObject<mge::CFfmpegEncoder>();
    for (SCountingNode* state : {&first, &second}) {
        PlexoGraph* graph = countingGraph(context, *state);
        encoder->addGraph(graph, probeNodes(state == &first ? firstEngineNode : secondEngineNode));
        plexo_release(graph);
    }
    EXPECT_EQ(encoder->getEngineNodeCount(0), 1u);
    CCountingListener listener;
    EXPECT_TRUE(encoder->work(&listener));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first", "first", "second", "second"}));
    EXPECT_EQ(listener.calls, 5);
    EXPECT_EQ(listener.last, static_cast<peru::IBase*>(static_cast<mge::IEncoder*>(encoder.get())));
    // The graphs went as each was done, and the first one's engine node with it:
    // a first pass's pictures are not held through the second.
    EXPECT_TRUE(first.destroyed);
    EXPECT_TRUE(second.destroyed);
    EXPECT_TRUE(first.watchedAlive);
    EXPECT_FALSE(second.watchedAlive);
    EXPECT_FALSE(secondEngineNode);
    EXPECT_EQ(encoder->getGraphCount(), 0u);
}

TEST_F(EncoderTest, FfmpegEncoderStopsAtTheFirstFailedGraphAndReleasesTheRest) {
    SCountingNode first{3, 2, 0, false, nullptr, "first"}, second{1, 0, 0, false, nullptr, "second"};
    bool secondEngineNode = false;
    auto encoder = peru::makeObject<mge::CFfmpegEncoder>();
    for (SCountingNode* state : {&first, &second}) {
        PlexoGraph* graph = countingGraph(context, *state);
        encoder->addGraph(graph, state == &second ? probeNodes(secondEngineNode)
                                                  : std::vector<mge::CReelforgeNodeHolder>{});
        plexo_release(graph);
    }
    EXPECT_FALSE(encoder->work(nullptr));
    EXPECT_FALSE(secondEngineNode);
    EXPECT_EQ(first.calls, 2);
    EXPECT_EQ(second.calls, 0);
    EXPECT_TRUE(first.destroyed);
    EXPECT_TRUE(second.destroyed);
}

TEST_F(EncoderTest, AListenersErrorReachesTheCallerAndNoGraphStays) {
    struct SThrowing : mge::IGraphWorkListener {
        void onGraphWork(peru::IBase*) override { throw std::runtime_error("stop"); }
    } listener;
    SCountingNode first{3, 0, 0, false, nullptr, "first"}, second{1, 0, 0, false, nullptr, "second"};
    auto encoder = peru::makeObject<mge::CFfmpegEncoder>();
    for (SCountingNode* state : {&first, &second}) {
        PlexoGraph* graph = countingGraph(context, *state);
        encoder->addGraph(graph);
        plexo_release(graph);
    }
    EXPECT_THROW(encoder->work(&listener), std::runtime_error);
    EXPECT_TRUE(first.destroyed);
    EXPECT_TRUE(second.destroyed);
}

TEST_F(EncoderTest, WmfEncoderKeepsItsGraph) {
    SCountingNode state{2, 0, 0, false, nullptr, "only"};
    auto encoder = peru::makeObject<mge::CWmfEncoder>(countingGraph(context, state));
    CCountingListener listener;
    EXPECT_TRUE(encoder->work(&listener));
    EXPECT_EQ(listener.calls, 2);
    EXPECT_FALSE(state.destroyed);
    encoder = nullptr;
    EXPECT_TRUE(state.destroyed);

    SCountingNode failing{5, 1, 0, false, nullptr, "failing"};
    auto failed = peru::makeObject<mge::CWmfEncoder>(countingGraph(context, failing));
    EXPECT_FALSE(failed->work(nullptr));
    EXPECT_EQ(failing.calls, 1);
}

}  // namespace
