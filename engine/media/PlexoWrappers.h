// Engine objects over the media-graph framework: a port and a node of the
// engine's own, a graph ending in an engine node, a node commander, packet
// streams that pull from such a graph, and the DVD layer's packet source over one.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/Fract.h"
#include "dvd/PacketDataSource.h"

#include <plexo.h>

#include <cstdint>
#include <string>

namespace reelforge {

// How packets name raw pictures of FFmpeg's pixel formats, and the 4:2:0 planar one.
inline constexpr const char* kRawVideoFormat = "ffmpeg.rawvideo";
inline constexpr const char* kPlanar420PixelFormat = "yuv420p";

// Drops one framework reference when it goes out of scope.
struct SPlexoRelease {
    explicit SPlexoRelease(void* object) : p(object) {}
    ~SPlexoRelease() { plexo_release(p); }
    SPlexoRelease(const SPlexoRelease&) = delete;
    SPlexoRelease& operator=(const SPlexoRelease&) = delete;
    void* p;
};

// Sets "channelids" of a port description to "left", "right".
void setStereoChannelIds(PlexoContext* context, PlexoTable* table);

class CPlexoPort : public peru::CObject {
public:
    // direction 1: packets flow into the engine (an input port); anything else: output.
    CPlexoPort(const char* name, int32_t direction);
    ~CPlexoPort() override;
    CPlexoPort(const CPlexoPort&) = delete;
    CPlexoPort& operator=(const CPlexoPort&) = delete;

    // A new table for the caller.
    virtual PlexoTable* describe();
    virtual void applyDescription(PlexoPort* port);
    virtual int onConnect(PlexoPort* port, PlexoConnector* connector);
    virtual void onDisconnect(PlexoConnector* connector);

    void attach(PlexoNode* node);
    void detach();
    // Where descriptions are made while the port belongs to no node yet.
    void setContext(PlexoContext* context) { m_pContext = context; }
    const std::string& getName() const { return m_sName; }
    PlexoID getPortId() const { return m_nPortId; }
    PlexoList* getQueue() const { return m_pQueue; }
    int32_t getDirection() const { return m_nDirection; }
    PlexoContext* getContext() const { return m_pContext; }
    // Whether the ports downstream ask for 4:2:0 planar pictures.
    bool wantsPlanar420() const;

    // Connector queues never hold more than this many packets.
    static constexpr int kQueueLimit = 10;

protected:
    PlexoContext* m_pContext = nullptr;
    PlexoList* m_pQueue = nullptr;
    std::string m_sName;
    int32_t m_nDirection;
    PlexoID m_nPortId = 0;

private:
    // Kept so that detaching can cut the framework's way back to this object.
    PlexoPort* m_pPort = nullptr;
};

class CPlexoNode : public peru::CObject {
public:
    CPlexoNode(const char* name, CPlexoPort* port);
    ~CPlexoNode() override;
    CPlexoNode(const CPlexoNode&) = delete;
    CPlexoNode& operator=(const CPlexoNode&) = delete;

    virtual void detach();
    virtual void addToGraph(PlexoGraph* graph);
    // True when the node did its work. An engine sink marks itself finished for
    // now, so that a graph with nothing left to do can say so.
    virtual int work(PlexoNode* node);

    PlexoID getPortHandle() const;
    // With one more framework reference; null while unconnected.
    PlexoList* getPortQueue() const;
    const std::string& getName() const { return m_sName; }
    CPlexoPort* getPort() const { return m_pPort.get(); }
    PlexoContext* getContext() const { return m_pContext; }

protected:
    PlexoContext* m_pContext = nullptr;
    peru::P<CPlexoPort> m_pPort;
    std::string m_sName;

private:
    PlexoNode* m_pNode = nullptr;
};

class IPlexoGraph : public virtual peru::IBase {
public:
    virtual PlexoList* open() = 0;
    virtual void close() = 0;
    virtual int graphWork() = 0;
    virtual PlexoTable* getPortDescription() = 0;
    virtual PlexoTable* popPacket() = 0;
    virtual void seek(double seconds) = 0;
    virtual PlexoContext* getContext() = 0;
    virtual std::string getNodeName() = 0;
    virtual std::string getPortName() = 0;
    // True when every node waits and nothing is left in the destination queue:
    // working the graph again would change nothing.
    virtual bool isStalled() = 0;
};

// One step of work on a graph that owes a packet; a graph that can no longer make one
// raises error 10 naming its node and port.
void workGraphOrFail(IPlexoGraph& graph);

class CPlexoGraph : public peru::CObject, public virtual IPlexoGraph {
public:
    CPlexoGraph(PlexoContext* context, CPlexoPort* destinationPort);
    ~CPlexoGraph() override;
    CPlexoGraph(const CPlexoGraph&) = delete;
    CPlexoGraph& operator=(const CPlexoGraph&) = delete;

    PlexoList* open() override;
    void close() override;
    int graphWork() override;
    PlexoTable* getPortDescription() override;
    PlexoTable* popPacket() override;
    void seek(double) override {}
    PlexoContext* getContext() override { return m_pContext; }
    std::string getNodeName() override { return m_pDestination->getName(); }
    std::string getPortName() override { return m_pDestination->getPort()->getName(); }
    bool isStalled() override;

    PlexoGraph* getGraph() const { return m_pGraph; }
    CPlexoNode& getDestination() { return *m_pDestination; }

protected:
    virtual PlexoGraph* createGraph();
    virtual void connectSource(PlexoID destinationPort) = 0;

    PlexoContext* m_pContext;
    PlexoGraph* m_pGraph = nullptr;
    PlexoList* m_pDestinationQueue = nullptr;
    peru::P<CPlexoNode> m_pDestination;
};

class IPlexoNodeCommander : public virtual peru::IBase {
public:
    virtual int32_t sendCommand(PlexoTable* command) = 0;
};

class CPlexoNodeCommander : public peru::CObject, public virtual IPlexoNodeCommander {
public:
    CPlexoNodeCommander(PlexoGraph* graph, PlexoID node);
    ~CPlexoNodeCommander() override;
    CPlexoNodeCommander(const CPlexoNodeCommander&) = delete;
    CPlexoNodeCommander& operator=(const CPlexoNodeCommander&) = delete;
    int32_t sendCommand(PlexoTable* command) override;

private:
    PlexoGraph* m_pGraph;
    PlexoID m_nNode;
};

class CPlexoPacketStream : public peru::CObject {
public:
    explicit CPlexoPacketStream(IPlexoGraph* graph);
    ~CPlexoPacketStream() override;
    CPlexoPacketStream(const CPlexoPacketStream&) = delete;
    CPlexoPacketStream& operator=(const CPlexoPacketStream&) = delete;

    // Builds the graph anew and starts reading from its beginning.
    virtual void open();
    virtual void close();
    virtual bool readPacket();
    virtual bool acceptPacket() { return true; }

    // Without a new reference.
    PlexoTable* getPacket() const { return m_pPacket; }
    bool setPacket(PlexoTable* packet);
    void releasePacket();
    PlexoTable* getStreamDescription() { return m_pGraph->getPortDescription(); }
    bool isEndOfStream() const { return m_bEndOfStream; }

protected:
    peru::P<IPlexoGraph> m_pGraph;
    PlexoTable* m_pPacket = nullptr;
    bool m_bEndOfStream = false;
};

class CPlexoDataPacketStream : public CPlexoPacketStream {
public:
    explicit CPlexoDataPacketStream(IPlexoGraph* graph);
    ~CPlexoDataPacketStream() override;

    void open() override;
    void close() override;
    bool acceptPacket() override;
    virtual void onEndOfStream() {}

    PlexoData* getDataObject() const { return m_pData; }

protected:
    void releaseData();
    PlexoData* m_pData = nullptr;
};

class IPacketDataSource : public virtual dms::IPacketDataSource {
public:
    // -1 + 0/1 when the current packet has no time.
    virtual dms::SFract getPresentationTime() = 0;
};

class CPlexoToDMSPacketDataSource : public CPlexoDataPacketStream, public virtual IPacketDataSource {
public:
    // duration < 0: taken from the packets.
    CPlexoToDMSPacketDataSource(IPlexoGraph* graph, double duration);

    bool readPacket() override;
    const uint8_t* getData() override;
    int32_t getSize() override;
    size_t getDataSize();
    void open() override;
    void close() override { CPlexoDataPacketStream::close(); }
    double getProgress() override { return m_dProgress; }
    dms::SFract getPresentationTime() override;

    bool acceptPacket() override;
    void onEndOfStream() override { m_dProgress = 1.0; }

protected:
    double getDuration() const { return m_dDuration; }
    void setDuration(double duration) { m_dDuration = duration; }

private:
    double m_dProgress = 0.0;
    double m_dDuration;
    double m_dInitialDuration;
};

}  // namespace reelforge
