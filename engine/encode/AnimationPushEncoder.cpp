/*
 * Feeds an animation's frames through a media graph that converts, encodes and writes them. The
 * first pushFrame builds the graph; each frame then becomes a packet in the queue of the push
 * node's port, and the graph is worked a step at a time on the caller's thread. stop queues an end
 * packet, works until the graph is finished and releases it. The push node outlives the graphs: it
 * is detached from one and added to the next.
 */
#include "engine/encode/AnimationPushEncoder.h"

#include "engine/media/DecoderGraphs.h"
#include "engine/core/Error.h"
#include "engine/media/MediaGraph.h"

#include <cmath>

namespace reelforge {

namespace {

// Produces nothing by itself: frames arrive through push.
class CPushNode : public CPlexoNode {
public:
    using CPlexoNode::CPlexoNode;
    // The node reports itself finished for now on each call, since it has no work of its own to
    // do.
    int work(PlexoNode* node) override {
        plexo_nodeSetFinishedForNow(node, 1);
        return 1;
    }
};

}  // namespace

// extractor must not be null, as its size, duration and rate are read here for the port. No graph
// exists until start.
CAnimationPushEncoder::CAnimationPushEncoder(PlexoContext* context, const std::string& fileName,
                                             IAnimationExtractor* extractor)
    : m_pContext(context), m_pExtractor(extractor), m_sFileName(fileName) {
    auto port = peru::makeObject<CXRGBVideoPort>(
        "animation.video.0", 2, extractor->getFrameWidth(), extractor->getFrameHeight(), 1, 1,
        extractor->getDuration(), extractor->getFrameRateNumerator(), extractor->getFrameRateDenominator());
    m_pNode = peru::makeObject<CPushNode>("animation", port.get());
}

// An exception leaving a destructor would end the program, so a failure of stop is swallowed.
CAnimationPushEncoder::~CAnimationPushEncoder() {
    if (m_pGraph && m_bStarted) {
        try {
            stop();
        } catch (...) {
            // a failed end leaves no file: the writer drops its part
        }
    }
    releaseGraph();
}

// The caller owns the returned table and must release it; buildGraph does so through writeRef.
PlexoTable* CAnimationPushEncoder::describeOutput(PlexoContext* context, IAnimationExtractor& extractor,
                                                  const std::string& fileName) {
    PlexoTable* settings = plexo_newTable(context);
    SPlexoRelease settingsRef(settings);
    plexo_tableSetInt(settings, "bitrate", 7000000);
    plexo_tableSetInt(settings, "width", extractor.getFrameWidth());
    plexo_tableSetInt(settings, "height", extractor.getFrameHeight());
    plexo_tableSetFract(settings, "pixelaspectratio", 0, 1, 1);
    const double rate = static_cast<double>(extractor.getFrameRateNumerator()) /
                        (extractor.getFrameRateDenominator() ? extractor.getFrameRateDenominator() : 1);
    // Rates within 0.1 of 29.97 become 30000/1001, so 30/1 does too; others, such as 24, are
    // written as 25.
    if (std::fabs(rate - 29.97) <= 0.1) {
        plexo_tableSetFract(settings, "framerate", 0, 30000, 1001);
    } else {
        plexo_tableSetInt(settings, "framerate", 25);
    }
    plexo_tableSetString(settings, "portclass", "data");
    plexo_tableSetString(settings, "format", "mpeg2.video");
    plexo_tableSetString(settings, "mediatype", "video");
    PlexoTable* table = plexo_newTable(context);
    plexo_tableSet(table, "contentdescription", settings);
    plexo_tableSetString(table, "uri", escapeHash(fileName).c_str());
    return table;
}

// A failed build resets m_bStarted and drops the partial graph, so start can be tried again.
void CAnimationPushEncoder::start() {
    if (m_bStarted) return;
    m_bStarted = true;
    releaseGraph();
    try {
        buildGraph();
    } catch (...) {
        releaseGraph();
        m_bStarted = false;
        throw;
    }
}

// Built from the file back to the source, because each stage needs the input ID of the one after
// it. m_pGraph is set first so that start can release it if a later step throws.
void CAnimationPushEncoder::buildGraph() {
    m_pGraph = plexo_newGraph(m_pContext, 0);
    if (!m_pGraph) throw CError(11, plexo_getLastError(m_pContext), "plexo_newGraph");
    PlexoTable* write = describeOutput(m_pContext, *m_pExtractor, m_sFileName);
    SPlexoRelease writeRef(write);
    const PlexoID dataIn = addFileWriterNode(m_pGraph, addWriteCommandNode(m_pGraph, write, ".video"));
    const PlexoID encoderIn = addEncoderNode(m_pGraph, dataIn);
    m_pNode->addToGraph(m_pGraph);
    addImageConversionChain(m_pGraph, m_pNode->getPortHandle(), encoderIn);
}

void CAnimationPushEncoder::releaseGraph() {
    m_pNode->detach();
    plexo_release(m_pGraph);
    m_pGraph = nullptr;
}

// packet stays the caller's to release. A throw during pushFrame leaves the graph in place until
// stop or the destructor.
void CAnimationPushEncoder::push(PlexoTable* packet) {
    PlexoList* queue = m_pNode->getPortQueue();
    if (!queue) throw CError(11, PLEXO_ERROR_CANNOTBUILDGRAPH, "animation.video.0");
    SPlexoRelease queueRef(queue);
    // The queue is bounded: let the encoder take what waits first.
    while (plexo_listGetEntryCount(queue) >= CPlexoPort::kQueueLimit) {
        if (!plexo_graphWork(m_pGraph)) throwPlexoError(m_pGraph);
    }
    if (!plexo_listAdd(queue, packet)) throwPlexoError(m_pGraph);
    if (!plexo_graphWork(m_pGraph)) throwPlexoError(m_pGraph);
}

void CAnimationPushEncoder::pushFrame() {
    start();
    PlexoTable* description = m_pNode->getPort()->describe();
    SPlexoRelease descriptionRef(description);
    fillFrameTable(description, *m_pExtractor);
    push(description);
}

void CAnimationPushEncoder::workUntilFinished() {
    while (!plexo_graphGetFinishedForNow(m_pGraph)) {
        if (!plexo_graphWork(m_pGraph)) throwPlexoError(m_pGraph);
    }
}

// m_bStarted is cleared first, so the destructor does not try to end the stream again after a
// failure here.
void CAnimationPushEncoder::stop() {
    if (!m_bStarted) return;
    m_bStarted = false;
    try {
        PlexoTable* end = m_pNode->getPort()->describe();
        SPlexoRelease endRef(end);
        plexo_tableSetInt(end, "endofstream", 1);
        push(end);
        // push works the graph only as far as its queue limit demands plus one step; this loop
        // encodes what still waits.
        workUntilFinished();
    } catch (...) {
        releaseGraph();
        throw;
    }
    releaseGraph();
}

}  // namespace reelforge
