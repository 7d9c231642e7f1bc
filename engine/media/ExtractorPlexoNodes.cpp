/*
 * Drives pull-style frame and sound extractors from a media graph, one packet at a time. The graph
 * calls work, which touches the source only when the port's queue is empty and the end has not
 * been sent; produce then opens the source if needed, advances it and has the subclass fill a copy
 * of the port's description. When the source runs out it is closed at once and the packet carries
 * only the end mark on top of the description. After that only detach makes the node usable for
 * another run.
 */
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/media/PlexoWrappers.h"

#include "engine/media/DecoderGraphs.h"
#include "engine/core/Error.h"
#include "engine/media/MediaGraph.h"
#include "engine/media/BufferedVideoExtractor.h"
#include "base/object/Cast.h"

#include <algorithm>
#include <exception>

namespace reelforge {

CExtractorPlexoNodeBase::CExtractorPlexoNodeBase(const char* name, CPlexoPort* port) : CPlexoNode(name, port) {}

CExtractorPlexoNodeBase::~CExtractorPlexoNodeBase() { plexo_release(m_pDescription); }

void CExtractorPlexoNodeBase::detach() {
    CPlexoNode::detach();
    m_bOpened = false;
    m_bEndOfStreamSent = false;
    try {
        // Runs whether or not the source is open, also after produce has already closed it at the
        // end, so closeSource must cope with an idle source. An exception from it is dropped so
        // that the description below is still released.
        closeSource();
    } catch (const std::exception&) {
    }
    plexo_release(m_pDescription);
    // With the template gone, the next run asks the port to describe itself again instead of
    // reusing what held for the old graph.
    m_pDescription = nullptr;
}

int CExtractorPlexoNodeBase::work(PlexoNode* node) {
    PlexoList* queue = getPortQueue();
    // Unconnected: the graph cannot run, and nobody would take a packet.
    if (!queue) return 1;
    SPlexoRelease queueRef(queue);
    if (plexo_listGetEntryCount(queue) > 0) {
        // The consumer is behind: nothing more until it has taken what waits.
        plexo_nodeSetFinishedForNow(node, m_bEndOfStreamSent ? 1 : 0);
        return 1;
    }
    if (m_bEndOfStreamSent) {
        // The stream has ended for this graph; only detach starts it over.
        plexo_nodeSetFinishedForNow(node, 1);
        return 1;
    }
    return produce(node, queue);
}

// Returns 0 on failure and 1 once a packet is queued. An exception from the source ends here as a
// node error and does not pass into the framework that called work.
int CExtractorPlexoNodeBase::produce(PlexoNode* node, PlexoList* queue) {
    if (!m_pDescription) m_pDescription = m_pPort->describe();
    // fillPacket writes into the packet, so each one is a clone and the template stays as the port
    // described it.
    PlexoValue* clone = plexo_valueClone(m_pDescription);
    PlexoTable* packet = clone ? plexo_asTable(clone) : nullptr;
    // The table holds its own reference, so the clone's is given up before the null test and no
    // return path has to remember it.
    plexo_release(clone);
    if (!packet) return 0;
    SPlexoRelease packetRef(packet);
    try {
        if (!m_bOpened) {
            // Set before the call: if openSource throws, the flag stays up and the next work call
            // goes on to advanceSource instead of opening again.
            m_bOpened = true;
            openSource();
        }
        if (advanceSource()) {
            fillPacket(packet);
        } else {
            m_bOpened = false;
            closeSource();
            if (!plexo_tableSetInt(packet, "endofstream", 1)) return 0;
            // Set only after the mark is in the packet; from here on work reports the node as
            // finished and never reaches produce.
            m_bEndOfStreamSent = true;
        }
        if (!plexo_listAdd(queue, packet)) return 0;
    } catch (const CError& error) {
        failWith(node, &error);
        return 0;
    } catch (const std::exception&) {
        failWith(node, nullptr);
        return 0;
    }
    plexo_nodeSetFinishedForNow(node, m_bEndOfStreamSent ? 1 : 0);
    return 1;
}

// The framework's error code is set in every case; the details go into the graph's status table
// only for a CError, and only if the node still has a graph with such a table.
void CExtractorPlexoNodeBase::failWith(PlexoNode* node, const CError* error) {
    plexo_setLastError(m_pContext, PLEXO_ERROR_NODEFAILED);
    if (!error) return;
    PlexoGraph* graph = plexo_nodeGetGraph(node);
    SPlexoRelease graphRef(graph);
    PlexoTable* status = graph ? plexo_graphGetStatusTable(graph) : nullptr;
    SPlexoRelease statusRef(status);
    if (status) storeErrorInTable(*error, status);
}

// ---- animation -------------------------------------------------------------------------

namespace {

// The caller owns the new port; the constructor below adopts it.
CPlexoPort* newVideoPort(IAnimationExtractor& extractor) {
    return new CXRGBVideoPort("animation.video.0", 2, extractor.getFrameWidth(), extractor.getFrameHeight(),
                              extractor.getPixelAspectX(), extractor.getPixelAspectY(), extractor.getDuration(),
                              extractor.getFrameRateNumerator(), extractor.getFrameRateDenominator());
}

}  // namespace

CAnimationPlexoNode::CAnimationPlexoNode(IAnimationExtractor* extractor)
    : CExtractorPlexoNodeBase("animation", peru::P<CPlexoPort>::adopt(newVideoPort(*extractor)).get()),
      m_pExtractor(extractor) {}

CAnimationPlexoNode::~CAnimationPlexoNode() { forgetLastData(); }

void CAnimationPlexoNode::forgetLastData() {
    plexo_release(m_pLastData);
    m_pLastData = nullptr;
}

void CAnimationPlexoNode::openSource() {
    m_bFirstFrame = true;
    // A new run must not hand on data from the previous one as a repeat of its first frame.
    forgetLastData();
    // An encoder downstream that takes 4:2:0 gets it from the read-ahead worker, not
    // from a conversion on the thread that feeds it.
    if (auto* buffered = peru::tryCast<CBufferedVideoExtractor>(m_pExtractor.get())) {
        buffered->setPlanarOutput(m_pPort->wantsPlanar420());
    }
    m_pExtractor->open();
}

// With m_bStartsAtZero set, the time written by fillFrameTable is replaced by the distance from
// the run's first frame: frames at 0.04 and 0.08 go out as 0 and 0.04. A frame earlier than the
// first is held at 0, so no time is negative.
void CAnimationPlexoNode::fillPacket(PlexoTable* packet) {
    const double time = m_pExtractor->getTime();
    fillFrameTable(packet, *m_pExtractor, &m_pLastData);
    if (!m_bStartsAtZero) return;
    if (m_bFirstFrame) {
        m_bFirstFrame = false;
        m_dFirstTime = time;
    }
    plexo_tableSetDouble(packet, "presentationtime", std::max(0.0, time - m_dFirstTime));
}

// ---- audio -----------------------------------------------------------------------------

CAudioPlexoNode::CAudioPlexoNode(IAudioExtractor* extractor)
    : CExtractorPlexoNodeBase("Audio", peru::P<CPlexoPort>::adopt(new CAudioPort("AudioExtractor.audio.0", 2,
                                                                                   extractor->getDuration(),
                                                                                   extractor->getSampleRate()))
                                           .get()),
      m_pExtractor(extractor) {}

void CAudioPlexoNode::fillPacket(PlexoTable* packet) { fillAudioTable(packet, *m_pExtractor); }

}  // namespace reelforge
