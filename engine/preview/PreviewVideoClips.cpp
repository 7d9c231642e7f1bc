/*
 * Turns plain video files into frames of one fixed size: packets come from a decoder graph, are
 * re-stamped onto the wanted rate, and the current one is scaled into an opaque black canvas that
 * the extractor owns. Opening allocates that canvas and closing drops it, so pictures can be
 * fetched only between the two. Reading a packet and fetching its picture are separate steps. The
 * factory builds such extractors for plain paths and passes other sources to the store.
 */
#include "engine/preview/PreviewVideoClips.h"

#include "engine/media/DecoderGraphs.h"
#include "engine/core/Error.h"
#include "engine/preview/PacketRetimer.h"
#include "engine/media/PlexoWrappers.h"
#include "engine/core/Utilities.h"

#include <algorithm>

namespace reelforge {

// ---- CPreviewVideoExtractor ----------------------------------------------------------------

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// A rate with a zero or negative part becomes 25/1, so the retimer is given a positive fraction.
PlexoNumber* newFrameRate(PlexoContext* context, int32_t numerator, int32_t denominator) {
    if (numerator <= 0 || denominator <= 0) {
        numerator = 25;
        denominator = 1;
    }
    return plexo_newFract(context, 0, numerator, denominator);
}

}  // namespace

// The frame reader: packets re-stamped onto the wanted rate.
struct CPreviewVideoExtractor::SReader {
    SReader(PlexoContext* context, int32_t numerator, int32_t denominator)
        : rate(newFrameRate(context, numerator, denominator)), retimer(static_cast<PlexoNumber*>(rate.p)) {}
    // Declared before the retimer because members are built in this order and the retimer takes
    // its pointer; destruction runs the other way, so the number outlives its user.
    SPlexoRelease rate;
    SPacketRetimer retimer;
};

CPreviewVideoExtractor::CPreviewVideoExtractor(PlexoContext* context, IDecoderFactory* decoderFactory,
                                               const std::string& fileName, double start, double duration,
                                               int32_t width, int32_t height, int32_t rateNumerator,
                                               int32_t rateDenominator)
    : CVideoExtractor(new CXRGBBasicDecoderGraph(context, decoderFactory, fileName, start, duration), context,
                      decoderFactory, fileName, start, duration, std::max(width, 1), std::max(height, 1),
                      rateNumerator, rateDenominator, 1, 1),
      m_reader(std::make_unique<SReader>(context, rateNumerator, rateDenominator)) {}

CPreviewVideoExtractor::~CPreviewVideoExtractor() {
    // An exception leaving a destructor would end the program, so a failing close is swallowed.
    try {
        close();
    } catch (...) {
    }
}

void CPreviewVideoExtractor::open() {
    if (m_bFrameOpen) return;
    CVideoExtractor::open();
    const size_t pixels = static_cast<size_t>(getFrameWidth()) * static_cast<size_t>(getFrameHeight());
    m_frame.reset(new uint32_t[pixels]);
    std::fill(m_frame.get(), m_frame.get() + pixels, kOpaqueBlack);
    // Set last: if the base's open or the allocation throws, the next open starts again instead of
    // returning early.
    m_bFrameOpen = true;
}

void CPreviewVideoExtractor::close() {
    // Also reached from inside the base's open, before this extractor counts as open.
    m_bFrameOpen = false;
    CVideoExtractor::close();
    m_reader->retimer.clear();
    m_frame.reset();
}

void CPreviewVideoExtractor::seek(double seconds, bool early) {
    CVideoExtractor::seek(seconds, early);
    // Frames read before the seek are of the old place; the new run starts at the target.
    double target = seconds + getStartOffset();
    // An early seek aims one second sooner, but not before 0: offset 2 and seconds 5 give 7, then
    // 6; a target of 0.4 gives 0.
    if (early) target = std::max(target - 1.0, 0.0);
    m_reader->retimer.clear();
    m_reader->retimer.setTarget(target);
}

bool CPreviewVideoExtractor::readFramePacket() {
    releasePacket();
    releaseData();
    SPacketRetimer& retimer = m_reader->retimer;
    for (;;) {
        // Pulling comes before reading more, since slower input needs several output packets from
        // one decoded packet. An output that setPacket turns down is dropped and the loop tries
        // the next.
        if (PlexoTable* out = retimer.pull()) {
            SPlexoRelease outRef(out);
            if (setPacket(out)) return true;
            continue;
        }
        // Checked only after the pull came back empty, so output the retimer still has ready at
        // the end of the stream is delivered first.
        if (retimer.isDrained() || m_bEndOfStream) return false;
        if (PlexoTable* packet = m_pGraph->popPacket()) {
            SPlexoRelease packetRef(packet);
            if (plexo_tableGetInt(packet, "endofstream", 0) != 0) m_bEndOfStream = true;
            retimer.push(packet);
        } else {
            workGraphOrFail(*m_pGraph);
        }
    }
}

void CPreviewVideoExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    const int32_t width = getFrameWidth();
    const int32_t height = getFrameHeight();
    firstRow = reinterpret_cast<const uint8_t*>(m_frame.get());
    stride = width * 4;
    // The results are already set, so the early returns leave the caller the canvas as last drawn,
    // black if nothing was. After close the row pointer is null.
    if (!m_frame || !getDataObject() || !getPacket()) return;
    const uint8_t* decoded = nullptr;
    int32_t decodedStride = 0;
    CVideoExtractor::getFrameBuffer(decoded, decodedStride);
    PlexoTable* packet = getPacket();
    const int32_t sourceWidth = static_cast<int32_t>(plexo_tableGetInt(packet, "width", 0));
    const int32_t sourceHeight = static_cast<int32_t>(plexo_tableGetInt(packet, "height", 0));
    double aspect = plexo_tableGetDouble(packet, "pixelaspectratio", 1.0);
    // Written as a negation so that a NaN ratio also becomes 1.
    if (!(aspect > 0.0)) aspect = 1.0;
    if (!decoded || sourceWidth <= 0 || sourceHeight <= 0) return;
    const SFitResult fit = fitFrame(sourceWidth, sourceHeight, aspect, width, height);
    if (fit.width <= 0 || fit.height <= 0) return;
    if (fit.width != m_lastFit.width || fit.height != m_lastFit.height || fit.left != m_lastFit.left ||
        fit.top != m_lastFit.top) {
        // A picture of another shape leaves bars where the last one was.
        std::fill(m_frame.get(), m_frame.get() + static_cast<size_t>(width) * static_cast<size_t>(height),
                  kOpaqueBlack);
        m_lastFit = fit;
    }
    // Byte address of the picture's top left pixel: in a canvas 640 wide, top 60 and left 0 give
    // (60 x 640 + 0) x 4 = 153600.
    uint8_t* target = reinterpret_cast<uint8_t*>(m_frame.get()) +
                      (static_cast<size_t>(fit.top) * static_cast<size_t>(width) + static_cast<size_t>(fit.left)) * 4;
    scaleNearest(decoded, decodedStride, sourceWidth, sourceHeight, target, stride, fit.width, fit.height);
}

// ---- CPreviewVideoClipFactory --------------------------------------------------------------

CPreviewVideoClipFactory::CPreviewVideoClipFactory(CClipFactory* store) : m_pStore(store) {}

void CPreviewVideoClipFactory::createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                               const char* path, int32_t width, int32_t height,
                                               int32_t rateNumerator, int32_t rateDenominator, double start,
                                               double duration, int32_t, int32_t) {
    const std::string source = path ? path : "";
    if ((!source.empty() && source[0] == '#') || isM3DAnimFile(source)) {
        m_pStore->createVideoClip(result, context, path, width, height, rateNumerator, rateDenominator, start,
                                  duration, 1, 1);
        return;
    }
    // A negative duration means up to the end of the stream: a 10 second stream from start 3 gives
    // 7.
    if (duration < 0.0) duration = m_pStore->getStreamDuration(path, "video.0") - start;
    result = peru::P<IAnimationExtractor>::adopt(new CPreviewVideoExtractor(m_pStore->getContext(), m_pStore.get(),
                                                                            source, start, duration, width, height,
                                                                            rateNumerator, rateDenominator));
}

}  // namespace reelforge
