/*
 * Turns an XML track description into a node that feeds frames or sound into the application's
 * graph. Both creators take the same path: parse the text, require a graph, let a factory build
 * the extractor, wrap it in an engine node, and add that node to the graph last. The returned
 * object keeps the factory alive and detaches the node when it is destroyed. Animations also get a
 * picture share and a read-ahead buffer.
 */
#include "engine/plugin/ReelforgePlexoNode.h"

#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/media/SharedPictures.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/anim/CompleteAnimationFactory.h"

#include <tinyxml.h>

namespace reelforge {

namespace {

// Below this many pixels a frame is small enough to keep more of them queued.
constexpr int64_t kLargeFramePixels = 900000;

// The description's root element, or null when the text has none.
const TiXmlElement* parseDescription(TiXmlDocument& document, const char* xml) {
    // The element returned belongs to document, so the caller must keep document alive while using
    // it.
    if (!xml || !tryParseDocumentText(document, xml, TIXML_DEFAULT_ENCODING)) return nullptr;
    return document.RootElement();
}

// Called after parsing, so a description without a root gives null even when the graph is missing
// too.
void requireGraph(PlexoGraph* graph) {
    if (!graph) throw CError(32, 0, nullptr, "no media graph", "no media graph", nullptr);
}

}  // namespace

CReelforgePlexoNode::CReelforgePlexoNode(CPlexoNode* node, peru::IBase* factory, int32_t framesAhead,
                                         int32_t ringSlots)
    : m_pNode(node), m_pFactory(factory), m_nFramesAhead(framesAhead), m_nRingSlots(ringSlots) {}

CReelforgePlexoNode::~CReelforgePlexoNode() {
    // The graph may outlive this object: its node must stop calling into the engine's node.
    if (m_pNode) m_pNode->detach();
    // Released by hand in this order: plain member destruction would drop the factory first, while
    // the node whose extractor it made was still held.
    m_pNode = nullptr;
    m_pFactory = nullptr;
}

PlexoID CReelforgePlexoNode::getPortHandle() { return m_pNode ? m_pNode->getPortHandle() : 0; }

int32_t getFramesAheadForSize(int32_t width, int32_t height) {
    // The product is taken in 64 bits so that large sizes cannot overflow. 1024 x 768 is 786432
    // pixels and gives 35; 1280 x 720 is 921600 and gives 10.
    return int64_t(width) * int64_t(height) < kLargeFramePixels ? 35 : 10;
}

peru::P<CReelforgePlexoNode> createAnimationPlexoNode(CClipFactory& clips, PlexoGraph* graph,
                                                      const SAnimationNodeRequest& request) {
    TiXmlDocument document;
    const TiXmlElement* root = parseDescription(document, request.xml);
    if (!root) return nullptr;
    requireGraph(graph);
    // The two passes of a file are two nodes of one job: the second takes the pictures
    // the first decoded.
    std::shared_ptr<CPictureShare> pictures = sharePicturesOfJob(request.xml);
    auto context = peru::makeObject<CReelforgeContext>(0);
    // Must come before createFromXML, which builds the sources with this context.
    context->setPictureShare(pictures);
    auto factory = peru::makeObject<CCompleteAnimationFactory>(&clips, request.baseURI, root);
    peru::P<IAnimationExtractor> frames;
    factory->createFromXML(frames, context.get(), request.width, request.height, request.rateNumerator,
                           request.rateDenominator, 1, 1, root);
    const int32_t ahead = getFramesAheadForSize(request.width, request.height);
    auto buffered = peru::makeObject<CBufferedVideoExtractor>(frames.get(), ahead, kEncoderRingSlots);
    auto node = peru::makeObject<CAnimationPlexoNode>(buffered.get());
    node->setStartsAtZero(true);
    // Records the read-ahead and ring size the buffer reports, not the values asked for.
    auto answer = peru::makeObject<CReelforgePlexoNode>(node.get(), factory.get(), buffered->getFramesAhead(),
                                                        buffered->getRingSize());
    answer->holdPictures(std::move(pictures));
    // Added last, so an error raised while building leaves the graph without a half-made node.
    node->addToGraph(graph);
    return answer;
}

peru::P<CReelforgePlexoNode> createAudioPlexoNode(CClipFactory& clips, PlexoGraph* graph,
                                                  const SAudioNodeRequest& request) {
    TiXmlDocument document;
    const TiXmlElement* root = parseDescription(document, request.xml);
    if (!root) return nullptr;
    requireGraph(graph);
    auto factory = peru::makeObject<CXMLAudioFactory>(&clips, &clips, request.baseURI);
    peru::P<IAudioExtractor> sound;
    factory->createFromXMLEx(sound, nullptr, request.value, root, 0);
    auto node = peru::makeObject<CAudioPlexoNode>(sound.get());
    // Sound has no frame buffer here, so read-ahead and ring size keep their default of 0.
    auto answer = peru::makeObject<CReelforgePlexoNode>(node.get(), factory.get());
    node->addToGraph(graph);
    return answer;
}

}  // namespace reelforge
