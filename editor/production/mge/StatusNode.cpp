/*
 * Registers a plug-in whose node sits between two queues and hands packets through unchanged. The
 * constructor prepares the port descriptions; the framework then calls back to create the node, to
 * hand over the queue of each connection and to do the work steps. Those callbacks are static and
 * reach the object through user data, so they do nothing when that pointer is null. A work step
 * takes a packet only while the output queue is empty, and tells the listener about it before
 * passing it on.
 */
#include "editor/production/mge/StatusNode.h"

#include <libyuv/convert_argb.h>

#include <utility>

#include "platform/plexo/PixelLayout.h"

namespace mge {

CPlexoStatusNode::CPlexoStatusNode(PlexoContext* context, const std::string& name)
    : m_sName(name), m_pContext(context) {
    PlexoPlugin* plugin = plexo_newPlugin(context, m_sName.c_str());
    // A context that served an earlier builder still knows the name: the
    // plug-in then makes this node's nodes.
    if (!plugin) plugin = plexo_findPluginWithName(context, m_sName.c_str());
    if (plugin) {
        // The latest object of a name takes over the plug-in: its pointer replaces the one of an
        // earlier node with the same name.
        plexo_pluginSetUserData(plugin, this);
        plexo_pluginSetDestroyFunc(plugin, &onPluginRelease);
        plexo_pluginSetDirectCreateNodeFunc(plugin, &onCreateNode);
        // The reference from creation or lookup is given back at once; the destructor finds the
        // plug-in again by its name.
        plexo_release(plugin);
    }
    m_pDescription = plexo_newList(context);
    PlexoTable* pixels = plexo_newTable(context);
    // Each step runs only if the ones before it succeeded, so a half-filled description is not
    // offered. A failure just leaves this format out of the list, without an error.
    bool complete = pixels != nullptr;
    complete = complete && plexo_tableSetString(pixels, "portclass", "data");
    complete = complete && plexo::describeXrgb32(pixels);
    if (complete && m_pDescription) plexo_listAdd(m_pDescription, pixels);
    plexo_release(pixels);
    // Encoders take 4:2:0: a source asked for it converts on its own threads, and the
    // preview pictures are made of it here.
    PlexoTable* planes = plexo_newTable(context);
    complete = planes != nullptr;
    complete = complete && plexo_tableSetString(planes, "portclass", "data");
    complete = complete && plexo_tableSetString(planes, "format", kRawVideo);
    complete = complete && plexo_tableSetString(planes, "ffmpeg.pixelformat", kPlanar420);
    if (complete && m_pDescription) plexo_listAdd(m_pDescription, planes);
    plexo_release(planes);
}

CPlexoStatusNode::~CPlexoStatusNode() {
    // The framework points here without a reference: a graph or context that
    // outlives this object must find nothing rather than freed memory.
    if (PlexoPlugin* plugin = plexo_findPluginWithName(m_pContext, m_sName.c_str())) {
        // A later object may have taken over the plug-in of the same name; its pointer must stay.
        if (plexo_pluginGetUserData(plugin) == this) plexo_pluginSetUserData(plugin, nullptr);
        plexo_release(plugin);
    }
    // No node reference is kept, so the node is reached through the input port.
    if (m_pInputPort) {
        if (PlexoNode* node = plexo_portGetNode(m_pInputPort)) {
            if (plexo_nodeGetUserData(node) == this) plexo_nodeSetUserData(node, nullptr);
            plexo_release(node);
        }
        plexo_release(m_pInputPort);
    }
    releaseQueues();
    plexo_release(m_pDescription);
}

void CPlexoStatusNode::releaseQueues() {
    // The exchange empties the member first, so the node's destroy callback and the destructor can
    // both come here and each reference is still given back once.
    plexo_release(std::exchange(m_pInputQueue, nullptr));
    plexo_release(std::exchange(m_pOutputQueue, nullptr));
}

PlexoID CPlexoStatusNode::onCreateNode(PlexoPlugin* plugin, PlexoGraph* graph) {
    auto* self = static_cast<CPlexoStatusNode*>(plexo_pluginGetUserData(plugin));
    return self ? self->createNode(graph) : 0;
}

void CPlexoStatusNode::onPluginRelease(PlexoPlugin* plugin) { plexo_pluginSetUserData(plugin, nullptr); }

int CPlexoStatusNode::onWork(PlexoNode* node) {
    auto* self = static_cast<CPlexoStatusNode*>(plexo_nodeGetUserData(node));
    return self ? self->work(node) : 0;
}

void CPlexoStatusNode::onNodeRelease(PlexoNode* node) {
    // Without queues work() moves nothing more, as it needs both.
    if (auto* self = static_cast<CPlexoStatusNode*>(plexo_nodeGetUserData(node))) self->releaseQueues();
}

int CPlexoStatusNode::onInputConnected(PlexoPort* port, PlexoConnector* connector) {
    auto* self = static_cast<CPlexoStatusNode*>(plexo_portGetUserData(port));
    if (!self) return 0;
    // A new connection replaces the queue of an earlier one. The reference taken here is held
    // until releaseQueues() or the next connection.
    plexo_release(std::exchange(self->m_pInputQueue, nullptr));
    self->m_pInputQueue = plexo_portConnectorGetQueue(connector);
    if (!self->m_pInputQueue) return 0;
    // One waiting packet at most, which keeps the source from running ahead of this node.
    plexo_listSetMaxEntryCount(self->m_pInputQueue, 1);
    return 1;
}

int CPlexoStatusNode::onOutputConnected(PlexoPort* port, PlexoConnector* connector) {
    auto* self = static_cast<CPlexoStatusNode*>(plexo_portGetUserData(port));
    if (!self) return 0;
    plexo_release(std::exchange(self->m_pOutputQueue, nullptr));
    self->m_pOutputQueue = plexo_portConnectorGetQueue(connector);
    if (!self->m_pOutputQueue) return 0;
    plexo_listSetMaxEntryCount(self->m_pOutputQueue, 1);
    return 1;
}

PlexoPort* CPlexoStatusNode::addPort(PlexoNode* node, int output, PlexoPortConnectFunc connected) {
    // The port name is built from the node's name: "plexostatus.0" gives "plexostatus.0.in" and
    // "plexostatus.0.out", the names a graph is searched for.
    const std::string name = m_sName + (output ? ".out" : ".in");
    PlexoPort* port = plexo_nodeAddNewPort(node, output, name.c_str());
    if (!port) return nullptr;
    plexo_portSetDescription(port, m_pDescription);
    plexo_portSetUserData(port, this);
    // Minimum and maximum are both one because there is a single queue member for each direction.
    plexo_portSetMinConnections(port, 1);
    plexo_portSetMaxConnections(port, 1);
    plexo_portSetOnConnectFunc(port, connected);
    return port;
}

PlexoID CPlexoStatusNode::createNode(PlexoGraph* graph) {
    PlexoNode* node = plexo_graphAddNewNode(graph, m_sName.c_str());
    if (!node) return 0;
    plexo_nodeSetUserData(node, this);
    plexo_nodeSetWorkFunc(node, &onWork);
    plexo_nodeSetDestroyFunc(node, &onNodeRelease);
    PlexoPort* output = addPort(node, 1, &onOutputConnected);
    // The reference goes back already here; below, the pointer is only compared with null.
    plexo_release(output);
    PlexoPort* input = addPort(node, 0, &onInputConnected);
    if (!output || !input) {
        plexo_release(input);
        plexo_release(node);
        return 0;
    }
    // The object follows the node made last: a further call replaces the kept port and the ID.
    plexo_release(std::exchange(m_pInputPort, input));
    m_nNodeID = plexo_nodeGetID(node);
    plexo_release(node);
    return m_nNodeID;
}

void CPlexoStatusNode::reportPicture(PlexoTable* packet, int64_t width) {
    const int64_t height = plexo_tableGetInt(packet, "height", -1);
    const int64_t offset = plexo_tableGetInt(packet, "firstlineoffset", 0);
    // The step between lines may be negative. With 4 lines of 32 bytes, an offset of 96 and a
    // delta of -32, the lines start at 96, 64, 32 and 0.
    const int64_t delta = plexo_tableGetInt(packet, "linedelta", 0);
    const void* bytes = nullptr;
    size_t size = 0;
    plexo_tableGetData(packet, "data", &bytes, &size);
    // An offset outside the data gives no picture rather than a wild pointer.
    const uint8_t* line = bytes && offset >= 0 && static_cast<uint64_t>(offset) < size
                              ? static_cast<const uint8_t*>(bytes) + offset
                              : nullptr;
    m_pListener->onPicture(static_cast<int32_t>(width), static_cast<int32_t>(height), line,
                           static_cast<int32_t>(delta));
}

void CPlexoStatusNode::reportPlanarPicture(PlexoTable* packet, int64_t width) {
    const int64_t height = plexo_tableGetInt(packet, "height", -1);
    const void* bytes = nullptr;
    size_t size = 0;
    plexo_tableGetData(packet, "data", &bytes, &size);
    const uint8_t* line = nullptr;
    // Planes without gaps, as the encoders read them; data too short gives no picture.
    constexpr int64_t kLargestSide = 16384;
    // The limit on the sides keeps the sums and the casts to int in range: 16384 * 16384 * 4 is
    // 1073741824, which still fits 32 bits.
    if (bytes && width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide) {
        // Odd sides round up for the chroma planes: 5 x 3 has 15 luma bytes and two planes of 3 x
        // 2 = 6, so 27 bytes are needed and the preview takes 60.
        const int64_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
        const int64_t luma = width * height, chroma = chromaWidth * chromaHeight;
        if (static_cast<uint64_t>(luma + 2 * chroma) <= size) {
            const auto* y = static_cast<const uint8_t*>(bytes);
            // The buffer is used again for the next planar picture, so the listener may rely on
            // the line only until then.
            m_preview.resize(static_cast<size_t>(luma) * 4);
            const int w = static_cast<int>(width), h = static_cast<int>(height), cw = static_cast<int>(chromaWidth);
            if (libyuv::I420ToARGB(y, w, y + luma, cw, y + luma + chroma, cw, m_preview.data(), w * 4, w, h) == 0) {
                line = m_preview.data();
            }
        }
    }
    // When a check or the conversion fails, the call is still made with the sizes and a null line.
    m_pListener->onPicture(static_cast<int32_t>(width), static_cast<int32_t>(height), line,
                           static_cast<int32_t>(width * 4));
}

int CPlexoStatusNode::work(PlexoNode* node) {
    // Asked before a packet is taken, so an aborted step leaves both queues as they were.
    if (m_pListener && m_pListener->isAborted()) return 0;
    if (!m_bEndOfStream && m_pInputQueue && m_pOutputQueue && plexo_listGetEntryCount(m_pOutputQueue) == 0) {
        if (PlexoValue* entry = plexo_listRemoveFirst(m_pInputQueue)) {
            // plexo_asTable gives a reference of its own, so the entry's can go first. An entry
            // that is no table is dropped here and not passed on.
            PlexoTable* packet = plexo_asTable(entry);
            plexo_release(entry);
            if (packet) {
                // The end packet is forwarded like the others but not reported to the listener,
                // and no packet is taken after it.
                if (plexo_tableGetInt(packet, "endofstream", 0) != 0) m_bEndOfStream = true;
                const double time = plexo_tableGetDouble(packet, "presentationtime", 0.0);
                if (m_pListener && !m_bEndOfStream) {
                    m_pListener->onProgressTimestamp(node, time);
                    const std::string format = plexo_tableGetString(packet, "format", "");
                    const bool rgb = format == "rgb.interleaved";
                    const bool planar =
                        format == kRawVideo && std::string(plexo_tableGetString(packet, "ffmpeg.pixelformat", "")) == kPlanar420;
                    if (rgb || planar) {
                        const int64_t width = plexo_tableGetInt(packet, "width", -1);
                        // A width of 320 gives a picture every 5 frames, 1024 every 10 and 1920
                        // every 20. A missing width reads as -1 and counts as small.
                        const int32_t interval = width <= 800 ? 5 : width <= 1300 ? 10 : 20;
                        if (m_nPictureCounter % interval == 0) {
                            if (rgb) {
                                reportPicture(packet, width);
                            } else {
                                reportPlanarPicture(packet, width);
                            }
                            // Starting again at 0 before the increment makes the next picture come
                            // a full interval later: with 5, frames 0, 5, 10 and so on.
                            m_nPictureCounter = 0;
                        }
                        ++m_nPictureCounter;
                    }
                }
                const int added = plexo_listAdd(m_pOutputQueue, packet);
                plexo_release(packet);
                if (!added) return 0;
            }
        }
    }
    plexo_nodeSetFinishedForNow(node, m_bEndOfStream ? 1 : 0);
    return 1;
}

}  // namespace mge
