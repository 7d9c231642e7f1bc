// A small graph around one status node: a source of the test's own that
// hands over prepared packets one at a time, and a sink that keeps what
// arrives.
#pragma once

#include <plexo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor/production/mge/Encoder.h"
#include "editor/production/mge/StatusNode.h"

namespace mge_test {

// The line is a bare pointer into the packet's data or the node's preview buffer, so it may be
// read only while that memory lives and is unchanged.
struct SPicture {
    int32_t width, height;
    const uint8_t* line;
    int32_t lineDelta;
    double time;  // the time reported just before
};

// Keeps each call in order of arrival, so tests can compare counts, times and pictures. The node
// pointers are stored without a reference.
class CRecordingListener : public peru::CObject, public virtual mge::IEncodeProcessListener {
public:
    void onProgressTimestamp(PlexoNode* node, double seconds) override {
        nodes.push_back(node);
        times.push_back(seconds);
    }
    void onPicture(int32_t width, int32_t height, const uint8_t* line, int32_t lineDelta) override {
        // A time of -1 marks a picture that came before any time was reported.
        pictures.push_back({width, height, line, lineDelta, times.empty() ? -1.0 : times.back()});
    }
    bool isAborted() override {
        ++abortQuestions;
        return aborted;
    }

    std::vector<PlexoNode*> nodes;
    std::vector<double> times;
    std::vector<SPicture> pictures;
    bool aborted = false;
    int abortQuestions = 0;
};

class CStatusGraph {
public:
    explicit CStatusGraph(mge::IEncodeProcessListener* listener) {
        plexo_create(&context);
        graph = plexo_newGraph(context, 0);
        // The object registers its plug-in here, which has to happen before the graph is asked for
        // a node of that name below.
        status = peru::makeObject<mge::CPlexoStatusNode>(context, "plexostatus.0");
        status->setListener(listener);

        sourcePort = addQueueNode("source", 1, &sourceWork, &sourceQueue);

        const PlexoID node = plexo_graphDirectCreateNode(graph, "plexostatus.0", 0);
        statusIn = plexo_graphFindNodePort(graph, node, "plexostatus.0.in");
        statusOut = plexo_graphFindNodePort(graph, node, "plexostatus.0.out");
        statusNode = plexo_graphGetNode(graph, node);

        sinkPort = addQueueNode("sink", 0, &sinkWork, &sinkQueue);

        // Making the connections runs the connect callbacks, which fill the queue pointers. A test
        // should check this flag before run(), since sourceWork and sinkWork use those pointers
        // unchecked.
        connected = plexo_graphCreateConnection(graph, statusIn, sourcePort) != 0 &&
                    plexo_graphCreateConnection(graph, sinkPort, statusOut) != 0;
    }
    ~CStatusGraph() {
        // A packet that came through is in both lists: packets holds the reference from its
        // creation, received the one taken from the sink's queue.
        for (PlexoValue* packet : packets) plexo_release(packet);
        for (PlexoValue* packet : received) plexo_release(packet);
        plexo_release(statusNode);
        plexo_release(graph);
        // The status object must go before the context, because its destructor looks up its
        // plug-in there.
        status = nullptr;
        plexo_destroy(context);
    }

    // A picture packet; width below 0 leaves "width" out.
    PlexoTable* addFrame(double time, int64_t width, const char* format = "rgb.interleaved") {
        PlexoTable* packet = plexo_newTable(context);
        plexo_tableSetString(packet, "portclass", "data");
        plexo_tableSetString(packet, "format", format);
        if (width >= 0) plexo_tableSetInt(packet, "width", width);
        plexo_tableSetInt(packet, "height", 4);
        plexo_tableSetInt(packet, "linedelta", -32);
        plexo_tableSetInt(packet, "firstlineoffset", 96);
        // 128 bytes are 4 lines of 32, stored bottom up: the first line starts at 96 and each next
        // one 32 bytes earlier. The width is free of this layout, so a test can pick it for the
        // preview interval alone.
        const std::vector<uint8_t> bytes(128, 7);
        plexo_tableSetData(packet, "data", bytes.data(), bytes.size());
        plexo_tableSetDouble(packet, "presentationtime", time);
        packets.push_back(packet);
        // The pointer is borrowed: packets keeps the reference, and a test may still change the
        // table before run().
        return packet;
    }
    // Carries no format or picture, just the end mark and a time.
    void addEnd(double time) {
        PlexoTable* packet = plexo_newTable(context);
        plexo_tableSetInt(packet, "endofstream", 1);
        plexo_tableSetDouble(packet, "presentationtime", time);
        packets.push_back(packet);
    }
    // Takes over the caller's reference; the value need not be a table.
    void addValue(PlexoValue* value) { packets.push_back(value); }

    // Works until the graph is finished, a step fails or nothing moves any more.
    bool run(int maxSteps = 1000) {
        // Using up maxSteps also gives true, so a test has to look at what arrived to tell a
        // finished graph from a stalled one.
        for (int i = 0; i < maxSteps && !plexo_graphGetFinishedForNow(graph); ++i) {
            if (!plexo_graphWork(graph)) return false;
        }
        return true;
    }

    PlexoContext* context = nullptr;
    PlexoGraph* graph = nullptr;
    peru::P<mge::CPlexoStatusNode> status;
    PlexoNode* statusNode = nullptr;
    PlexoID sourcePort = 0, sinkPort = 0, statusIn = 0, statusOut = 0;
    bool connected = false;
    PlexoList* sourceQueue = nullptr;  // borrowed from the connection
    PlexoList* sinkQueue = nullptr;
    std::vector<PlexoValue*> packets;
    // Index of the next packet to hand over; packets before it have left the source.
    size_t sent = 0;
    std::vector<PlexoValue*> received;
    bool endReceived = false;

private:
    // A node of the test's own with one port whose connection queue lands in *queue.
    PlexoID addQueueNode(const char* name, int direction, PlexoNodeWorkFunc work, PlexoList** queue) {
        PlexoNode* node = plexo_graphAddNewNode(graph, name);
        plexo_nodeSetUserData(node, this);
        plexo_nodeSetWorkFunc(node, work);
        // Direction 1 gives an output port, "source.out", and 0 an input port, "sink.in".
        const std::string portName = std::string(name) + (direction == 1 ? ".out" : ".in");
        PlexoPort* port = plexo_nodeAddNewPort(node, direction, portName.c_str());
        // The port carries the address of the queue member to fill, so one callback serves both
        // nodes.
        plexo_portSetUserData(port, queue);
        plexo_portSetOnConnectFunc(port, &keepQueue);
        const PlexoID id = plexo_portGetID(port);
        plexo_release(port);
        plexo_release(node);
        return id;
    }

    static int keepQueue(PlexoPort* port, PlexoConnector* connector) {
        auto** queue = static_cast<PlexoList**>(plexo_portGetUserData(port));
        PlexoList* list = plexo_portConnectorGetQueue(connector);
        *queue = list;
        plexo_release(list);  // the connection keeps it
        return 1;
    }
    static int sourceWork(PlexoNode* node) {
        auto* self = static_cast<CStatusGraph*>(plexo_nodeGetUserData(node));
        // Finished means that everything was handed over; the last packet may still wait in the
        // queue.
        if (self->sent == self->packets.size()) {
            plexo_nodeSetFinishedForNow(node, 1);
            return 1;
        }
        // Adds only to an empty queue, as the status node limits it to one entry.
        if (plexo_listGetEntryCount(self->sourceQueue) == 0)
            plexo_listAdd(self->sourceQueue, self->packets[self->sent++]);
        return 1;
    }
    static int sinkWork(PlexoNode* node) {
        auto* self = static_cast<CStatusGraph*>(plexo_nodeGetUserData(node));
        while (PlexoValue* packet = plexo_listRemoveFirst(self->sinkQueue)) {
            if (PlexoTable* table = plexo_asTable(packet)) {
                if (plexo_tableGetInt(table, "endofstream", 0)) self->endReceived = true;
                // This gives back the reference from plexo_asTable; the one from the queue moves
                // into received.
                plexo_release(table);
            }
            self->received.push_back(packet);
        }
        // The sink is finished only after the end packet, so a run without one goes on to
        // maxSteps.
        plexo_nodeSetFinishedForNow(node, self->endReceived ? 1 : 0);
        return 1;
    }
};

}  // namespace mge_test
