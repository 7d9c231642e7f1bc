/*
 * Pulls decoded frames out of a media graph one packet at a time and presents them as a clip with
 * a start offset and a length. next() opens the graph on demand, reads a packet and records the
 * times that getTime(), the end test and the cut-short check rely on. Opening with a start offset
 * runs seek() and next() on the object itself, with offset and length held in file time meanwhile.
 * close() resets the per-run state, so a reopened clip counts afresh.
 */
#include "engine/media/VideoExtractor.h"
#include "engine/media/PlexoWrappers.h"
#include "engine/core/Error.h"

#include "base/object/Cast.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace reelforge {

namespace {

// Rounding of time stamps.
constexpr double kTimeSlack = 1e-3;
// A clip's last frames may end this much before its length (frame rates,
// rounded durations) without the file counting as cut short.
constexpr double kCutShortSlack = 0.5;

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", seconds);
    return text;
}

}  // namespace

// The graph takes pixel aspect before offset, length and frame rate, unlike this class; a swap
// among the integers would still compile.
CVideoExtractor::CVideoExtractor(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                                 double startOffset, double duration, int32_t width, int32_t height,
                                 int32_t frameRateNumerator, int32_t frameRateDenominator,
                                 int32_t pixelAspectNumerator, int32_t pixelAspectDenominator)
    : CVideoExtractor(new CXRGBDecoderGraph(context, decoderFactory, fileName, width, height, pixelAspectNumerator,
                                            pixelAspectDenominator, startOffset, duration, frameRateNumerator,
                                            frameRateDenominator),
                      context, decoderFactory, fileName, startOffset, duration, width, height, frameRateNumerator,
                      frameRateDenominator, pixelAspectNumerator, pixelAspectDenominator) {}

CVideoExtractor::CVideoExtractor(IPlexoGraph* graph, PlexoContext* context, IDecoderFactory* decoderFactory,
                                 const std::string& fileName, double startOffset, double duration, int32_t width,
                                 int32_t height, int32_t frameRateNumerator, int32_t frameRateDenominator,
                                 int32_t pixelAspectNumerator, int32_t pixelAspectDenominator)
    : CPlexoDataPacketStream(nullptr),
      m_sFileName(fileName),
      m_pContext(context),
      m_pDecoderFactory(decoderFactory),
      m_dStartOffset(startOffset),
      m_dDuration(duration),
      m_nWidth(width),
      m_nHeight(height),
      m_nPixelAspectNumerator(pixelAspectNumerator),
      m_nPixelAspectDenominator(pixelAspectDenominator),
      m_nFrameRateNumerator(frameRateNumerator),
      m_nFrameRateDenominator(frameRateDenominator) {
    m_pGraph = peru::P<IPlexoGraph>::adopt(graph);
}

CVideoExtractor::~CVideoExtractor() {
    // An exception leaving a destructor would end the program, so a failing close is swallowed.
    try {
        close();
    } catch (...) {
    }
}

void CVideoExtractor::open() {
    if (m_bOpened) return;
    CPlexoDataPacketStream::open();
    // Set before the search below, because seek() and next() call open() again and must return at
    // once.
    m_bOpened = true;
    if (m_dStartOffset > 0.0) {
        // Times are positions in the file while the decoder finds the clip's start.
        const double start = m_dStartOffset;
        const double duration = m_dDuration;
        m_dDuration = start + duration;
        m_dStartOffset = 0.0;
        try {
            // For a start of 10 s this asks for 8 s, and the early flag makes it 7 s. Frames are
            // then read and dropped until one lies past 10 s.
            seek(std::max(start - 2.0, 0.0), true);
            while (start >= getTime()) {
                if (!next()) {
                    // The file ended before the clip's start, so later next() calls return false
                    // at once.
                    m_bEnded = true;
                    break;
                }
            }
        } catch (...) {
            m_dStartOffset = start;
            m_dDuration = duration;
            // A clip that never reached its start must not read on from where it stopped.
            closeAfterFailure();
            throw;
        }
        m_dStartOffset = start;
        m_dDuration = duration;
    }
}

// Runs while open() handles an error; a second failure from close() is dropped so that the first
// one reaches the caller.
void CVideoExtractor::closeAfterFailure() noexcept {
    try {
        close();
    } catch (...) {
        m_bOpened = false;
    }
}

void CVideoExtractor::close() {
    if (!m_bOpened) return;
    m_bOpened = false;
    m_bEnded = false;
    m_dFirstFrameTime = -1.0;
    m_dSkipBefore = -1.0;
    m_dReached = 0.0;
    CPlexoDataPacketStream::close();
}

void CVideoExtractor::failIfCutShort() const {
    // An open-ended clip or an unknown file length gives nothing to compare with.
    if (!(m_dDuration > 0.0) || !(m_dFileDuration > 0.0)) return;
    const double frame =
        m_nFrameRateNumerator ? static_cast<double>(m_nFrameRateDenominator) / m_nFrameRateNumerator : 0.0;
    // At 25 fps three frames are 0.12 s, so 0.5 s applies; at 2 fps they are 1.5 s. For 30 s
    // wanted from 10 s in a 25 s file, 15 s are expected and reaching 14.5 s is enough.
    const double slack = std::max(kCutShortSlack, 3.0 * frame);
    const double expected = std::min(m_dDuration, m_dFileDuration - m_dStartOffset);
    if (m_dReached >= expected - slack) return;
    throw CError(15, 0,
                 (m_sFileName + ": the clip runs " + secondsText(m_dDuration) + " s from " +
                  secondsText(m_dStartOffset) + " s, but the file can only be read to " +
                  secondsText(m_dStartOffset + m_dReached) + " s")
                     .c_str());
}

void CVideoExtractor::rewind() {
    // A reopen that fails must reach the caller, or the clip would look rewound.
    const bool wasOpened = m_bOpened;
    close();
    if (wasOpened) open();
}

void CVideoExtractor::seek(double seconds, bool early) {
    // Going back means a close and a fresh open; going forward keeps the running graph.
    if (getTime() > seconds) close();
    open();
    // Fixes the clip's zero at its start offset. Otherwise the first frame after a seek to 5 s
    // would be taken as time 0.
    if (m_dFirstFrameTime == -1.0) m_dFirstFrameTime = 0.0;
    auto* graph = peru::tryCast<IPlexoDecoderGraph>(m_pGraph);
    if (!graph) return;
    peru::P<IPlexoNodeCommander> commander = graph->getDecoderCommander();
    double target = seconds + m_dStartOffset;
    if (early) target = std::max(seconds + m_dStartOffset - 1.0, 0.0);
    PlexoTable* command = plexo_newTable(m_pContext);
    SPlexoRelease commandRef(command);
    plexo_tableSetString(command, "command", "skiptotime");
    plexo_tableSetDouble(command, "presentationtime", target);
    commander->sendCommand(command);
    releaseData();
    releasePacket();
    m_pGraph->seek(target);
    m_dReached = std::max(target - m_dStartOffset, 0.0);
    // The skip reaches the decoder and the frame-rate converter, not the frames already past
    // them; the first frame after it begins at most one frame before the target.
    m_dSkipBefore = target - getFrameDuration() - kTimeSlack;
}

bool CVideoExtractor::next() {
    open();
    if (m_bEnded) return false;
    for (;;) {
        if (!readFramePacket()) {
            // Set before the check, which may throw: a further call then returns false instead of
            // reading on.
            m_bEnded = true;
            failIfCutShort();
            return false;
        }
        // At 25 fps a seek to 14 s sets the limit to 13.959 s: a packet at 13.92 is dropped, one
        // at 13.96 kept. A negative limit filters nothing.
        if (m_dSkipBefore < 0.0 || plexo_tableGetDouble(m_pPacket, "presentationtime", 0.0) >= m_dSkipBefore) break;
    }
    m_dSkipBefore = -1.0;
    // A file cut short declares more than it holds; a whole one declares its length.
    const double declared = plexo_tableGetDouble(m_pPacket, "declaredduration", -1.0);
    m_dFileDuration = declared > 0.0 ? declared : plexo_tableGetDouble(m_pPacket, "duration", -1.0);
    double time = getTime();
    // After a plain open the first frame defines zero: if stamped 0.08 s it reads as 0, and one at
    // 0.12 s as 0.04.
    if (m_dFirstFrameTime == -1.0) {
        m_dFirstFrameTime = time;
        time = 0.0;
    }
    m_dReached = time + getFrameDuration();
    // The frame that reaches the length is still delivered; the following call returns false. A
    // negative length sets no limit.
    if (m_dDuration >= 0.0 && time >= m_dDuration) m_bEnded = true;
    return true;
}

double CVideoExtractor::getTime() {
    const double packetTime = m_pPacket ? plexo_tableGetDouble(m_pPacket, "presentationtime", 0.0) : 0.0;
    const double time = std::max(packetTime - m_dStartOffset, 0.0);
    // The -1 marker must not be subtracted, or times before the first frame would be a second too
    // large.
    return m_dFirstFrameTime == -1.0 ? time : time - m_dFirstFrameTime;
}

double CVideoExtractor::getFrameDuration() {
    return m_nFrameRateNumerator ? static_cast<double>(m_nFrameRateDenominator) / m_nFrameRateNumerator : 0.0;
}

void CVideoExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    const uint8_t* data = m_pData ? static_cast<const uint8_t*>(plexo_dataGetReadPtr(m_pData)) : nullptr;
    if (!data) {
        // No frame yet (or none since a seek): readers still find a whole picture.
        const size_t pixels = static_cast<size_t>(std::max(m_nWidth, 0)) * static_cast<size_t>(std::max(m_nHeight, 0));
        // Allocated on first need and reused while the size stays the same; negative dimensions
        // count as zero.
        if (m_blackFrame.size() != pixels) m_blackFrame.assign(pixels, 0u);
        firstRow = reinterpret_cast<const uint8_t*>(m_blackFrame.data());
        stride = std::max(m_nWidth, 0) * 4;
        return;
    }
    firstRow = data + plexo_tableGetInt(m_pPacket, "firstlineoffset", 0);
    stride = static_cast<int32_t>(plexo_tableGetInt(m_pPacket, "linedelta", 0));
}

// Adds a decoder for the same file to the caller's graph, leaving this object's own graph alone.
// Without a context or factory it returns false and leaves node and port untouched.
bool CVideoExtractor::connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) {
    if (!m_pContext || !m_pDecoderFactory) return false;
    double offset = -1.0;
    const SDecoderPorts ports = m_pDecoderFactory->createDecoder(graph, m_sFileName, m_dStartOffset, "video.0", &offset);
    node = 0;
    port = ports.outputPort;
    return true;
}

}  // namespace reelforge
