/*
 * Encodes animations, audio extractors and the first streams of media files, and offers the result
 * as packet data. A data source holds a graph whose connectSource adds the encoder node before the
 * given destination port, then links a producer to the encoder's input. That producer is either a
 * node around an extractor or a decoder for the file. For re-encoding, the graph and its data
 * source share one CEncodePort, through which a duration found while building the graph gets back
 * to the source.
 */
#include "engine/encode/Encoders.h"

#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/DecoderFactory.h"
#include "engine/media/MediaGraph.h"

namespace reelforge {

namespace {

// Frames rendered ahead of the encoder on a thread of their own: rendering and encoding
// then use two cores. A second of them lets the encoder work through a transition's
// slower frames on the still pictures queued before it.
constexpr int32_t kFramesRenderedAhead = 25;

// The graph is the stream's only owner.
template <class Graph, class... Args>
IPlexoGraph* newGraph(Args&&... args) {
    // detach() hands the reference to the caller as a raw pointer, so the result must go straight
    // to adoptGraph, or the graph leaks.
    return peru::makeObject<Graph>(std::forward<Args>(args)...).detach();
}

// Takes over the reference that newGraph gave up without adding a second one. An ordinary P built
// from the raw pointer would leave one reference too many.
peru::P<IPlexoGraph> adoptGraph(IPlexoGraph* graph) { return peru::P<IPlexoGraph>::adopt(graph); }

// Fills in the port's duration only if it is still negative, so a duration set by the caller wins.
// A decoder duration of 0 counts as unknown and leaves the port as it was.
void takeDecoderDuration(IDecoderFactory* factory, const std::string& fileName, const char* stream,
                         CEncodePort& port) {
    const double known = knownStreamDuration(factory, fileName, stream);
    if (known > 0.0 && port.getDuration() < 0.0) port.setDuration(known);
}

}  // namespace

// Returns -1 when the factory is null or not a CDecoderFactory, when it has no decode information
// for the stream, or when that information records an error. Callers can thus treat a failed
// lookup like an unknown duration.
double knownStreamDuration(IDecoderFactory* factory, const std::string& fileName, const char* streamName) {
    auto* decoders = dynamic_cast<CDecoderFactory*>(factory);
    if (!decoders) return -1.0;
    SDecodeInfo info;
    if (!decoders->getDecodeInfo(SDecodeKey{fileName, streamName}, info, nullptr) || info.hasError) return -1.0;
    return info.duration;
}

// ---- animation encoder ---------------------------------------------------------------

CAnimationEncoder::CAnimationEncoderGraph::CAnimationEncoderGraph(PlexoContext* context,
                                                                  IAnimationExtractor* animation, CEncodePort* port)
    : CPlexoGraph(context, port), m_pAnimation(animation) {}

// The animation is first asked to connect itself to the graph and name its output port. Only if it
// declines is it wrapped in a node that pulls frames from it. Either way producer ends up as the
// port that the image conversion chain reads.
void CAnimationEncoder::CAnimationEncoderGraph::connectSource(PlexoID destinationPort) {
    const PlexoID encoderIn = addEncoderNode(m_pGraph, destinationPort);
    PlexoID producerNode = 0;
    PlexoID producer = 0;
    if (!m_pAnimation->connectToGraph(m_pGraph, producerNode, producer)) {
        if (!m_pNode) {
            // The node reads from the buffering extractor instead of the animation, which puts the
            // rendering thread between the two. Both objects are made once and reused if the graph
            // is built again.
            auto ahead = peru::makeObject<CBufferedVideoExtractor>(m_pAnimation.get(), kFramesRenderedAhead, kEncoderRingSlots);
            m_pNode = peru::makeObject<CAnimationPlexoNode>(ahead.get());
        }
        m_pNode->addToGraph(m_pGraph);
        producer = m_pNode->getPortHandle();
    }
    addImageConversionChain(m_pGraph, producer, encoderIn);
}

void CAnimationEncoder::CAnimationEncoderGraph::close() {
    // The node closes the animation, so that the next graph reads it from its start.
    if (m_pNode) m_pNode->detach();
    // The node is let go before the base class closes the graph. It is null if the animation
    // connected itself, or if no graph was ever built, hence the check above.
    CPlexoGraph::close();
}

CAnimationEncoder::CAnimationEncoder(PlexoContext* context, IAnimationExtractor* animation, CEncodePort* port)
    : CPlexoToDMSPacketDataSource(nullptr, -1.0) {
    // The base class starts with no graph and an unknown duration. The graph is put in place here,
    // before anyone can open the source.
    m_pGraph = adoptGraph(newGraph<CAnimationEncoderGraph>(context, animation, port));
}

// ---- audio encoder -------------------------------------------------------------------

CAudioEncoder::CAudioEncoderGraph::CAudioEncoderGraph(PlexoContext* context, IAudioExtractor* audio,
                                                      CEncodePort* port)
    : CPlexoGraph(context, port), m_pNode(peru::makeObject<CAudioPlexoNode>(audio)) {}

// Unlike the animation's node, this one exists from construction on, so neither connectSource nor
// close has to check for it.
void CAudioEncoder::CAudioEncoderGraph::connectSource(PlexoID destinationPort) {
    m_pNode->addToGraph(m_pGraph);
    const PlexoID encoderIn = addEncoderNode(m_pGraph, destinationPort);
    connectOrThrow(m_pGraph, m_pNode->getPortHandle(), encoderIn);
}

void CAudioEncoder::CAudioEncoderGraph::close() {
    m_pNode->detach();
    CPlexoGraph::close();
}

CAudioEncoder::CAudioEncoder(PlexoContext* context, IAudioExtractor* audio, CEncodePort* port)
    : CPlexoToDMSPacketDataSource(nullptr, -1.0) {
    m_pGraph = adoptGraph(newGraph<CAudioEncoderGraph>(context, audio, port));
}

// ---- re-encoders ---------------------------------------------------------------------

CVideoReencoderGraph::CVideoReencoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory,
                                           const std::string& fileName, CEncodePort* port)
    : CDecoderGraphBase(context, decoderFactory, fileName, 0.0, "video.0", port), m_pPort(port) {}

// Besides linking decoder to encoder, this stores the decoder's duration in the shared port, where
// CReencoder::open() picks it up.
void CVideoReencoderGraph::connectSource(PlexoID destinationPort) {
    const PlexoID encoderIn = addEncoderNode(m_pGraph, destinationPort);
    const PlexoID decoderOut = createDecoder();
    takeDecoderDuration(m_pDecoderFactory.get(), m_sFileName, "video.0", *m_pPort);
    addImageConversionChain(m_pGraph, decoderOut, encoderIn);
}

CAudioReencoderGraph::CAudioReencoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory,
                                           const std::string& fileName, CEncodePort* port)
    : CDecoderGraphBase(context, decoderFactory, fileName, 0.0, "audio.0", port), m_pPort(port) {}

void CAudioReencoderGraph::connectSource(PlexoID destinationPort) {
    const PlexoID encoderIn = addEncoderNode(m_pGraph, destinationPort);
    const PlexoID decoderOut = createDecoder();
    takeDecoderDuration(m_pDecoderFactory.get(), m_sFileName, "audio.0", *m_pPort);
    // Decoded audio passes through a converter before it enters the encoder. In the returned pair,
    // first is the converter's input and second its output; swapping them would link the chain
    // backwards.
    const SNodeWithPorts converter = createNodeWithPorts(m_pGraph, false, "ffmpeg05.audioconvert",
                                                         "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    connectOrThrow(m_pGraph, converter.second, encoderIn);
    connectOrThrow(m_pGraph, decoderOut, converter.first);
}

CReencoder::CReencoder(IPlexoGraph* graph, CEncodePort* port)
    : CPlexoToDMSPacketDataSource(graph, port->getDuration()), m_pPort(port) {}

// The base class must open first, since building the graph is what may fill in the port's
// duration. For a port created with -1 and a file of 12.5 s, the graph sets the port to 12.5 and
// this copies it to the source. If the decoder knows no duration either, it stays negative.
void CReencoder::open() {
    CPlexoToDMSPacketDataSource::open();
    if (getDuration() < 0.0) setDuration(m_pPort->getDuration());
}

CVideoReencoder::CVideoReencoder(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                                 CEncodePort* port)
    : CReencoder(nullptr, port) {
    // The graph gets the same port object that the base class keeps; with two separate ports, a
    // duration found by the graph would never reach open().
    m_pGraph = adoptGraph(newGraph<CVideoReencoderGraph>(context, decoderFactory, fileName, port));
}

CAudioReencoder::CAudioReencoder(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                                 CEncodePort* port)
    : CReencoder(nullptr, port) {
    m_pGraph = adoptGraph(newGraph<CAudioReencoderGraph>(context, decoderFactory, fileName, port));
}

}  // namespace reelforge
