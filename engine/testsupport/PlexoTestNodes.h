// Small engine-side helpers for media-graph tests: owned framework handles and a
// feeder node that sends prepared packets through an engine output port.
#pragma once

#include "engine/core/Error.h"
#include "engine/media/PlexoWrappers.h"

#include <gtest/gtest.h>
#include <plexo.h>

#include <functional>
#include <utility>
#include <vector>

namespace reelforge::test {

// Holds one framework object and releases it when the scope ends, also when a failed assertion
// leaves the test early. Copying is barred because two owners would release the same object twice.
// The conversion to T* lets it be passed straight to framework calls, but such a pointer does not
// prolong the owner's life.
template <class T>
class Owned {
public:
    Owned(T* p = nullptr) : m_p(p) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { plexo_release(m_p); }
    T* get() const { return m_p; }
    operator T*() const { return m_p; }

private:
    T* m_p;
};

class PlexoContextTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a context.
    void SetUp() override { ASSERT_EQ(plexo_create(&ctx), PLEXO_OK); }
    void TearDown() override { plexo_destroy(ctx); }

    // The caller owns the table returned. A negative time leaves out the presentation time
    // altogether.
    PlexoTable* packet(double time, bool withData, bool end = false) {
        PlexoTable* table = plexo_newTable(ctx);
        if (time >= 0) plexo_tableSetDouble(table, "presentationtime", time);
        if (withData) {
            // The last byte marks the packet with its time in tenths of a second, so 0.5 s ends in
            // 5 and can be recognised downstream.
            const uint8_t bytes[4] = {1, 2, 3, static_cast<uint8_t>(time * 10)};
            plexo_tableSetData(table, "data", bytes, sizeof bytes);
        }
        if (end) plexo_tableSetInt(table, "endofstream", 1);
        return table;
    }

    PlexoContext* ctx = nullptr;
};

// Sends its packets one per work step, waiting while the queue is full; with
// ignoreLimit it keeps adding regardless. Once all are sent it is finished.
class CFeederNode : public CPlexoNode {
public:
    CFeederNode() : CPlexoNode("feeder", peru::makeObject<CPlexoPort>("feeder.out", 2).get()) {}
    ~CFeederNode() override {
        // Sending does not take a packet out of the list, so sent can return to 0 for another
        // round, and the release happens only here.
        for (PlexoTable* t : packets) plexo_release(t);
    }

    int work(PlexoNode* node) override {
        ++workCalls;
        // A handler set by the test replaces the whole step, though the call is still counted.
        if (onWork) return onWork(node);
        if (sent == packets.size()) {
            plexo_nodeSetFinishedForNow(node, 1);
            return 1;
        }
        PlexoList* queue = getPortQueue();
        if (!queue) return 1;
        if (ignoreLimit || plexo_listGetEntryCount(queue) < plexo_listGetMaxEntryCount(queue)) {
            // A packet that the queue refuses is tried again at the next step, because sent moves
            // on only after a successful add. With ignoreLimit sent moves on either way, so a
            // refused packet is skipped.
            if (plexo_listAdd(queue, packets[sent]) || ignoreLimit) ++sent;
        }
        plexo_release(queue);
        return 1;
    }

    std::vector<PlexoTable*> packets;  // owned
    size_t sent = 0;
    bool ignoreLimit = false;
    int workCalls = 0;
    std::function<int(PlexoNode*)> onWork;
};

// A graph: feeder -> engine destination.
class CFeederGraph : public CPlexoGraph {
public:
    explicit CFeederGraph(PlexoContext* context)
        : CPlexoGraph(context, peru::makeObject<CPlexoPort>("sink.in", 1).get()),
          feeder(peru::makeObject<CFeederNode>()) {}
    ~CFeederGraph() override { close(); }

    // Reached from the destructor too, so it has to bear being called twice. The destructor must
    // call it itself, as a base destructor could no longer reach this override or the feeder.
    void close() override {
        CPlexoGraph::close();
        feeder->detach();
    }

    int graphsMade = 0;
    peru::P<CFeederNode> feeder;

protected:
    void connectSource(PlexoID destinationPort) override {
        // Counted before connecting, so an attempt that throws counts as well.
        ++graphsMade;
        // Each new graph gets the packets from the first one again.
        feeder->sent = 0;
        feeder->addToGraph(m_pGraph);
        if (!plexo_graphCreateConnection(m_pGraph, feeder->getPortHandle(), destinationPort)) {
            throwPlexoError(m_pGraph);
        }
    }
};

}  // namespace reelforge::test
