/*
 * Ties engine objects to a media graph and pulls packets from its end. Framework callbacks find
 * their engine object through user data, which detaching clears, so either side may go first.
 * Opening a stream rebuilds the graph: the destination node joins it, the source is connected to
 * the node's port, and that connection yields the queue packets arrive in. Reading then alternates
 * between popping that queue and working the graph until acceptPacket keeps a packet or the stream
 * ends. Framework references are counted by hand, in SPlexoRelease for locals and in members
 * released by detach, close or a destructor.
 */
#include "engine/media/PlexoWrappers.h"

#include "engine/core/Error.h"
#include "engine/core/Trace.h"

#include <cstdio>

namespace reelforge {

namespace {

int nodeWorkCallback(PlexoNode* node) {
    auto* self = static_cast<CPlexoNode*>(plexo_nodeGetUserData(node));
    // A node whose engine object has gone has nothing to do.
    return self ? self->work(node) : 1;
}

// Does nothing once detach has cleared the connector's user data.
void connectorDisconnectCallback(PlexoConnector* connector) {
    if (auto* port = static_cast<CPlexoPort*>(plexo_portConnectorGetUserData(connector))) port->onDisconnect(connector);
}

int portConnectCallback(PlexoPort* port, PlexoConnector* connector) {
    auto* self = static_cast<CPlexoPort*>(plexo_portGetUserData(port));
    // A port whose object has gone answers 0 where onConnect answers 1; no queue is taken and no
    // disconnect callback installed.
    return self ? self->onConnect(port, connector) : 0;
}

}  // namespace

// The references made here end with their scopes, so the list and the table must hold their own.
// The order of the ids is left, then right.
void setStereoChannelIds(PlexoContext* context, PlexoTable* table) {
    PlexoList* ids = plexo_newList(context);
    SPlexoRelease idsRef(ids);
    for (const char* id : {"left", "right"}) {
        PlexoString* text = plexo_newString(context, id);
        SPlexoRelease textRef(text);
        plexo_listAdd(ids, text);
    }
    plexo_tableSet(table, "channelids", ids);
}

// ---- port ----------------------------------------------------------------------------

CPlexoPort::CPlexoPort(const char* name, int32_t direction) : m_sName(name ? name : ""), m_nDirection(direction) {}

CPlexoPort::~CPlexoPort() { detach(); }

// Needs m_pContext, which comes from attach, or from setContext when a description is wanted
// before the port has a node.
PlexoTable* CPlexoPort::describe() { return plexo_newTable(m_pContext); }

void CPlexoPort::applyDescription(PlexoPort* port) {
    PlexoTable* description = describe();
    SPlexoRelease descriptionRef(description);
    plexo_portSetDescription(port, description);
}

// Keeps the connector's queue, replacing that of an earlier connection, so a port reads from its
// latest connector. The user data set here is what detach later looks for and clears.
int CPlexoPort::onConnect(PlexoPort*, PlexoConnector* connector) {
    plexo_portConnectorSetUserData(connector, this);
    plexo_portConnectorSetDisconnectFunc(connector, connectorDisconnectCallback);
    plexo_release(m_pQueue);
    m_pQueue = plexo_portConnectorGetQueue(connector);
    plexo_listSetMaxEntryCount(m_pQueue, kQueueLimit);
    return 1;
}

// The queue is kept on purpose of detach or a later onConnect, which release it; overrides need
// not do so.
void CPlexoPort::onDisconnect(PlexoConnector*) {}

// Both the format and the pixel format must match; without a framework port or a wanted
// description the answer is false.
bool CPlexoPort::wantsPlanar420() const {
    PlexoTable* wanted = m_pPort ? plexo_portGetWantedDescription(m_pPort) : nullptr;
    if (!wanted) return false;
    SPlexoRelease wantedRef(wanted);
    const std::string format = plexo_tableGetString(wanted, "format", "");
    const std::string pixels = plexo_tableGetString(wanted, "ffmpeg.pixelformat", "");
    return format == kRawVideoFormat && pixels == kPlanar420PixelFormat;
}

void CPlexoPort::attach(PlexoNode* node) {
    detach();
    m_pContext = plexo_objectGetContext(node);
    // The two sides count directions the other way round: the engine's 1 (input) is passed as 0,
    // anything else as 1.
    m_pPort = plexo_nodeAddNewPort(node, m_nDirection == 1 ? 0 : 1, m_sName.c_str());
    // Set before the connect callback is installed, so that the callback can find this object.
    plexo_portSetUserData(m_pPort, this);
    plexo_portSetOnConnectFunc(m_pPort, portConnectCallback);
    m_nPortId = plexo_portGetID(m_pPort);
    if (m_pPort) applyDescription(m_pPort);
}

void CPlexoPort::detach() {
    if (m_pPort) {
        // The framework port may outlive this object inside a graph kept by others.
        plexo_portSetUserData(m_pPort, nullptr);
        // Connectors carry their own pointer to this object, so clearing the port's is not enough.
        // One that has since been given other user data is left alone. Fetching a connector adds a
        // reference, dropped at the end of each round.
        const int count = plexo_portGetConnectionCount(m_pPort);
        for (int i = 0; i < count; ++i) {
            PlexoConnector* connector = plexo_portGetConnector(m_pPort, i);
            if (plexo_portConnectorGetUserData(connector) == this) plexo_portConnectorSetUserData(connector, nullptr);
            plexo_release(connector);
        }
        plexo_release(m_pPort);
        m_pPort = nullptr;
    }
    plexo_release(m_pQueue);
    m_pQueue = nullptr;
    m_nPortId = 0;
}

// ---- node ----------------------------------------------------------------------------

CPlexoNode::CPlexoNode(const char* name, CPlexoPort* port) : m_pPort(port), m_sName(name ? name : "") {}

CPlexoNode::~CPlexoNode() { detach(); }

// The node's user data is cleared before its reference goes, while it is certainly alive; a work
// callback arriving later then returns 1 without touching this object.
void CPlexoNode::detach() {
    if (m_pNode) {
        plexo_nodeSetUserData(m_pNode, nullptr);
        plexo_release(m_pNode);
        m_pNode = nullptr;
    }
    if (m_pPort) m_pPort->detach();
}

void CPlexoNode::addToGraph(PlexoGraph* graph) {
    detach();
    m_pContext = plexo_objectGetContext(graph);
    m_pNode = plexo_graphAddNewNode(graph, m_sName.c_str());
    if (!m_pNode) throwPlexoError(graph);
    // The port needs the framework node to exist, and must be attached before anyone asks
    // getPortHandle for its id.
    if (m_pPort) m_pPort->attach(m_pNode);
    plexo_nodeSetWorkFunc(m_pNode, nodeWorkCallback);
    plexo_nodeSetUserData(m_pNode, this);
    // A sink starts out finished for now, so the graph can report that nothing is left to do even
    // before the sink has worked once.
    if (m_pPort && m_pPort->getDirection() == 1) plexo_nodeSetFinishedForNow(m_pNode, 1);
}

int CPlexoNode::work(PlexoNode* node) {
    // A sink only waits for packets; arriving ones wake it again.
    if (m_pPort && m_pPort->getDirection() == 1) plexo_nodeSetFinishedForNow(node, 1);
    return 1;
}

// 0 stands for no port as well as for a port that is not attached.
PlexoID CPlexoNode::getPortHandle() const { return m_pPort ? m_pPort->getPortId() : 0; }

PlexoList* CPlexoNode::getPortQueue() const {
    PlexoList* queue = m_pPort ? m_pPort->getQueue() : nullptr;
    // This reference is the caller's to release; CPlexoGraph holds it beside the port's own and
    // drops it in close.
    if (queue) plexo_addRef(queue);
    return queue;
}

// ---- graph ---------------------------------------------------------------------------

CPlexoGraph::CPlexoGraph(PlexoContext* context, CPlexoPort* destinationPort)
    : m_pContext(context), m_pDestination(peru::P<CPlexoNode>::adopt(new CPlexoNode("destination", destinationPort))) {
    // The stream's description is asked for before the graph is first built.
    if (destinationPort) destinationPort->setContext(context);
}

CPlexoGraph::~CPlexoGraph() { close(); }

PlexoGraph* CPlexoGraph::createGraph() { return plexo_newGraph(m_pContext, 0); }

// The order matters: the destination joins first because connectSource needs its port id, and the
// queue is fetched last because onConnect obtains it while the source is being connected. The
// returned queue stays owned by this object and is valid until close.
PlexoList* CPlexoGraph::open() {
    close();
    m_pGraph = createGraph();
    if (!m_pGraph) throw CError(11, plexo_getLastError(m_pContext), "plexo_newGraph");
    m_pDestination->addToGraph(m_pGraph);
    connectSource(m_pDestination->getPortHandle());
    plexo_release(plexo_graphToXMLString(m_pGraph));
    m_pDestinationQueue = m_pDestination->getPortQueue();
    return m_pDestinationQueue;
}

// The destination lets go of its node and port before the graph's reference is dropped. Clearing
// the members makes popPacket return null and isStalled return false until the next open.
void CPlexoGraph::close() {
    m_pDestination->detach();
    plexo_release(m_pGraph);
    plexo_release(m_pDestinationQueue);
    m_pGraph = nullptr;
    m_pDestinationQueue = nullptr;
}

int CPlexoGraph::graphWork() {
    int result = plexo_graphWork(m_pGraph);
    if (!result) throwPlexoError(m_pGraph);
    return result;
}

// Works before open too, since the constructor has given the port its context.
PlexoTable* CPlexoGraph::getPortDescription() { return m_pDestination->getPort()->describe(); }

// Null means nothing is waiting, not that the stream has ended. The queue entry's reference is
// dropped here; the table carries one that the caller must release, as readPacket does.
PlexoTable* CPlexoGraph::popPacket() {
    if (!m_pDestinationQueue || plexo_listGetEntryCount(m_pDestinationQueue) <= 0) return nullptr;
    PlexoValue* entry = plexo_listRemoveFirst(m_pDestinationQueue);
    SPlexoRelease entryRef(entry);
    return entry ? plexo_asTable(entry) : nullptr;
}

// Being finished for now is not enough: packets may still wait in the queue, and they must be read
// before the graph counts as stalled.
bool CPlexoGraph::isStalled() {
    if (!m_pGraph || !plexo_graphGetFinishedForNow(m_pGraph)) return false;
    return !m_pDestinationQueue || plexo_listGetEntryCount(m_pDestinationQueue) <= 0;
}

// ---- node commander ------------------------------------------------------------------

CPlexoNodeCommander::CPlexoNodeCommander(PlexoGraph* graph, PlexoID node) : m_pGraph(graph), m_nNode(node) {
    // Keeps the graph alive for later commands, even after the object that built it has closed.
    plexo_addRef(m_pGraph);
}

CPlexoNodeCommander::~CPlexoNodeCommander() { plexo_release(m_pGraph); }

int32_t CPlexoNodeCommander::sendCommand(PlexoTable* command) {
    return plexo_graphDoNodeCommand(m_pGraph, m_nNode, command);
}

// ---- packet streams ------------------------------------------------------------------

CPlexoPacketStream::CPlexoPacketStream(IPlexoGraph* graph) : m_pGraph(graph) {}

CPlexoPacketStream::~CPlexoPacketStream() { releasePacket(); }

void CPlexoPacketStream::open() {
    close();
    char address[256];
    std::snprintf(address, sizeof address, "m_pGraph = %p", static_cast<void*>(m_pGraph.get()));
    traceLine("CPlexoPacketStream::open " + std::string(address) + " " + m_pGraph->getNodeName() + " on Port " +
              m_pGraph->getPortName());
    m_pGraph->open();
    // Cleared after the graph has opened; close leaves the flag as it is.
    m_bEndOfStream = false;
}

void CPlexoPacketStream::close() {
    releasePacket();
    m_pGraph->close();
}

// A failed step raises from graphWork itself; error 10 is for a step that succeeds but leaves an
// idle graph and an empty queue, where readPacket would otherwise loop forever.
void workGraphOrFail(IPlexoGraph& graph) {
    graph.graphWork();
    // Nothing waiting and nobody working: another step would change nothing.
    if (graph.isStalled()) {
        throw CError(10, 0,
                     ("the graph of " + graph.getNodeName() + " on port " + graph.getPortName() +
                      " stopped without ending its stream")
                         .c_str());
    }
}

// Packets that acceptPacket refuses are skipped. If the end packet is accepted, this call returns
// true and the next one false; if it is refused, this call already returns false.
bool CPlexoPacketStream::readPacket() {
    releasePacket();
    while (!m_bEndOfStream) {
        if (PlexoTable* packet = m_pGraph->popPacket()) {
            SPlexoRelease packetRef(packet);
            // Set before setPacket, because acceptPacket looks at the flag to run onEndOfStream.
            if (plexo_tableGetInt(packet, "endofstream", 0) != 0) m_bEndOfStream = true;
            setPacket(packet);
        } else {
            workGraphOrFail(*m_pGraph);
        }
        if (m_pPacket) break;
    }
    return m_pPacket != nullptr;
}

bool CPlexoPacketStream::setPacket(PlexoTable* packet) {
    releasePacket();
    if (!packet) return false;
    plexo_addRef(packet);
    // Stored before acceptPacket is asked, since overrides read the packet from this member; a
    // refused one is released again.
    m_pPacket = packet;
    if (!acceptPacket()) releasePacket();
    return m_pPacket != nullptr;
}

void CPlexoPacketStream::releasePacket() {
    plexo_release(m_pPacket);
    m_pPacket = nullptr;
}

CPlexoDataPacketStream::CPlexoDataPacketStream(IPlexoGraph* graph) : CPlexoPacketStream(graph) {}

CPlexoDataPacketStream::~CPlexoDataPacketStream() { releaseData(); }

void CPlexoDataPacketStream::releaseData() {
    plexo_release(m_pData);
    m_pData = nullptr;
}

void CPlexoDataPacketStream::open() {
    releaseData();
    CPlexoPacketStream::open();
}

void CPlexoDataPacketStream::close() {
    releaseData();
    CPlexoPacketStream::close();
}

// Old data goes first, so a packet without data never shows its predecessor's. onEndOfStream runs
// whether or not the last packet has data.
bool CPlexoDataPacketStream::acceptPacket() {
    releaseData();
    if (PlexoValue* entry = plexo_tableGet(m_pPacket, "data")) {
        SPlexoRelease entryRef(entry);
        if (plexo_valueGetType(entry) == PLEXO_TYPE_DATA) m_pData = plexo_asData(entry);
    }
    if (m_bEndOfStream) onEndOfStream();
    return m_pData != nullptr;
}

// ---- DVD packet source ---------------------------------------------------------------

CPlexoToDMSPacketDataSource::CPlexoToDMSPacketDataSource(IPlexoGraph* graph, double duration)
    : CPlexoDataPacketStream(graph), m_dDuration(duration), m_dInitialDuration(duration) {}

void CPlexoToDMSPacketDataSource::open() {
    CPlexoDataPacketStream::open();
    m_dProgress = 0.0;
    // Forgets a duration learned from packets in an earlier run, so a negative initial value is
    // looked up afresh.
    m_dDuration = m_dInitialDuration;
}

bool CPlexoToDMSPacketDataSource::readPacket() {
    return CPlexoDataPacketStream::readPacket() && getData() != nullptr;
}

const uint8_t* CPlexoToDMSPacketDataSource::getData() {
    return m_pData ? static_cast<const uint8_t*>(plexo_dataGetReadPtr(m_pData)) : nullptr;
}

size_t CPlexoToDMSPacketDataSource::getDataSize() { return m_pData ? plexo_dataGetSize(m_pData) : 0; }

// Clamps instead of wrapping: 3000000000 bytes give 2147483647, while getDataSize gives the full
// count.
int32_t CPlexoToDMSPacketDataSource::getSize() {
    const size_t size = getDataSize();
    return size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

bool CPlexoToDMSPacketDataSource::acceptPacket() {
    if (!CPlexoDataPacketStream::acceptPacket()) return false;
    // An unknown duration is sought in each accepted packet until one has it; until then packets
    // pass without moving the progress.
    if (m_dDuration < 0.0) m_dDuration = plexo_tableGetDouble(m_pPacket, "duration", -1.0);
    if (m_dDuration < 0.0) return true;
    const double time = plexo_tableGetDouble(m_pPacket, "presentationtime", -1.0);
    if (time >= 0.0 && m_dDuration > 0.0) {
        const double progress = time / m_dDuration;
        // Progress never falls or passes 1. With a duration of 120, time 30 gives 0.25, a later
        // packet at 24 (0.2) leaves it there, and one at 126 (1.05) is ignored. After
        // onEndOfStream has set 1.0, the last packet's own time cannot lower it.
        if (progress >= m_dProgress && progress <= 1.0) m_dProgress = progress;
    }
    return true;
}

dms::SFract CPlexoToDMSPacketDataSource::getPresentationTime() {
    dms::SFract time;
    // Stays -1 when there is no packet or it has no time, which callers can tell from a real time
    // of 0.
    time.whole = -1;
    if (!m_pPacket) return time;
    PlexoFract* fract = plexo_tableGetFract(m_pPacket, "presentationtime");
    if (!fract) return time;
    SPlexoRelease fractRef(fract);
    time.whole = plexo_fractGetIntegralPart(fract);
    time.numerator = plexo_fractGetNumerator(fract);
    time.denominator = plexo_fractGetDenominator(fract);
    return time;
}

}  // namespace reelforge
