/*
 * Pulls decoded audio packets out of a decoder graph and hands them on as chunks, with times
 * counted from the clip's start instead of the file's. Each successful read wraps the current
 * packet in a chunk that keeps it alive. The first chunk's time becomes the origin for later ones,
 * except for a clip with a start offset, where opening seeks to a little before the start and
 * reads forward to it. Reading and seeking open the stream on demand; closing forgets the origin
 * and the end mark, so a reopened clip starts afresh.
 */
#include "engine/media/AudioExtractor.h"
#include "engine/media/PlexoWrappers.h"

#include "base/object/Cast.h"

#include <algorithm>

namespace reelforge {

CAudioExtractor::CAudioChunk::CAudioChunk(PlexoTable* packet) : m_pPacket(packet) {
    // The data pointer fetched next points into the packet, so the chunk holds a reference to it
    // until its destructor.
    plexo_addRef(m_pPacket);
    if (!plexo_tableGetData(m_pPacket, "data", &m_pData, &m_nSize)) {
        // A packet without data becomes an empty chunk with zero size, not an error.
        m_pData = nullptr;
        m_nSize = 0;
    }
}

CAudioExtractor::CAudioChunk::~CAudioChunk() { plexo_release(m_pPacket); }

int32_t CAudioExtractor::CAudioChunk::getChannels() {
    return static_cast<int32_t>(plexo_tableGetInt(m_pPacket, "channels", -1));
}

int32_t CAudioExtractor::CAudioChunk::getSampleRate() {
    return static_cast<int32_t>(plexo_tableGetInt(m_pPacket, "samplerate", -1));
}

int32_t CAudioExtractor::CAudioChunk::getSampleCount() {
    const int32_t channels = getChannels();
    // Counts samples per channel at two bytes each: 1920 bytes of stereo give 1920 / (2 * 2) =
    // 480. An unknown channel count (-1) gives 0 and avoids a division by zero.
    return channels > 0 ? static_cast<int32_t>(m_nSize / (static_cast<size_t>(channels) * 2)) : 0;
}

int32_t CAudioExtractor::CAudioChunk::getSize() { return static_cast<int32_t>(m_nSize); }

CAudioExtractor::CAudioExtractor(void*, PlexoContext* context, IDecoderFactory* decoderFactory,
                                 const std::string& path, double startOffset, double duration, int32_t sampleRate)
    : CPlexoDataPacketStream(nullptr),
      m_dStartOffset(startOffset),
      m_dDuration(duration),
      m_nSampleRate(sampleRate),
      m_pContext(context) {
    m_pGraph = peru::P<IPlexoGraph>::adopt(
        new CAudioDecoderGraph(context, decoderFactory, path, startOffset, duration, sampleRate));
}

CAudioExtractor::~CAudioExtractor() {
    try {
        // An exception leaving a destructor would end the program, so a failing close is
        // swallowed.
        close();
    } catch (...) {
    }
}

void CAudioExtractor::open() {
    if (m_bOpened) return;
    CPlexoDataPacketStream::open();
    // Set before the search below, because seek and next both call open and would otherwise
    // recurse.
    m_bOpened = true;
    if (m_dStartOffset > 0.0) {
        const double start = m_dStartOffset;
        const double duration = m_dDuration;
        // While the offset is 0, times count from the file's start, so the end must too. A clip of
        // 5 s starting at 10 s searches with an end of 15; with 5 left in place, next would stop
        // before reaching the start.
        m_dDuration = start + duration;
        m_dStartOffset = 0.0;
        // Times are positions in the file while the decoder finds the clip's start: the
        // decoder may begin at the start offset already, and a first chunk's time taken as
        // the origin would count that offset twice.
        m_dFirstChunkTime = 0.0;
        try {
            // Aims up to two seconds early, then reads on until a chunk lies past the start. That
            // chunk has been consumed, so the caller's first next gives the one after it.
            seek(std::max(start - 2.0, 0.0));
            while (start >= getTime()) {
                if (!next()) {
                    m_bEnded = true;
                    break;
                }
            }
        } catch (...) {
            // The clip's own values go back before the error leaves, so that a later open starts
            // from the right offset.
            m_dStartOffset = start;
            m_dDuration = duration;
            // A clip that never reached its start must not read on from where it stopped.
            try {
                close();
            } catch (...) {
                m_bOpened = false;
            }
            throw;
        }
        m_dStartOffset = start;
        m_dDuration = duration;
    }
}

void CAudioExtractor::close() {
    if (!m_bOpened) return;
    // Cleared before the base class closes: should that throw, this object already counts as
    // closed.
    m_bOpened = false;
    m_bEnded = false;
    m_dFirstChunkTime = -1.0;
    m_pCurrentChunk = nullptr;
    CPlexoDataPacketStream::close();
}

void CAudioExtractor::reset() {
    // A reopen that fails must reach the caller, or the clip would look reset.
    const bool wasOpened = m_bOpened;
    close();
    if (wasOpened) open();
}

bool CAudioExtractor::next() {
    open();
    m_pCurrentChunk = nullptr;
    if (m_bEnded) return false;
    if (!readPacket()) {
        m_bEnded = true;
        return false;
    }
    m_pCurrentChunk = peru::P<CAudioChunk>::adopt(new CAudioChunk(m_pPacket));
    double time = getTime();
    // The first chunk defines time zero. If it lies at 0.5, a later packet at 2.5 has time 2.0.
    if (m_dFirstChunkTime == -1.0) {
        m_dFirstChunkTime = time;
        time = 0.0;
    }
    // The chunk that reaches the duration is still delivered; the call after it returns false. A
    // negative duration sets no limit here.
    if (m_dDuration >= 0.0 && time >= m_dDuration) m_bEnded = true;
    return true;
}

void CAudioExtractor::seek(double seconds) {
    open();
    auto* graph = peru::tryCast<IPlexoDecoderGraph>(m_pGraph);
    if (!graph) return;
    peru::P<IPlexoNodeCommander> commander = graph->getDecoderCommander();
    // The command needs the origin, so one chunk is read to learn it. A stream that gives none has
    // nowhere to seek to.
    if (m_dFirstChunkTime < 0.0 && !next()) return;
    PlexoTable* command = plexo_newTable(m_pContext);
    SPlexoRelease commandRef(command);
    plexo_tableSetString(command, "command", "skiptotime");
    // Turns clip time back into file time: with no offset and an origin of 0.5, seek(3) asks for
    // 3.5.
    plexo_tableSetDouble(command, "presentationtime", m_dStartOffset + seconds + m_dFirstChunkTime);
    commander->sendCommand(command);
    m_pCurrentChunk = nullptr;
    m_pGraph->seek(seconds + m_dStartOffset);
}

double CAudioExtractor::getTime() {
    const double packetTime = m_pPacket ? plexo_tableGetDouble(m_pPacket, "presentationtime", 0.0) : 0.0;
    // A packet from before the clip's start counts as being at its start.
    const double time = std::max(packetTime - m_dStartOffset, 0.0);
    return m_dFirstChunkTime == -1.0 ? time : time - m_dFirstChunkTime;
}

double CAudioExtractor::getChunkDuration() {
    // Divides by the wanted rate, not by the rate in the packet: 480 samples at 48000 last 0.01 s.
    return m_pCurrentChunk && m_nSampleRate > 0
               ? static_cast<double>(m_pCurrentChunk->getSampleCount()) / m_nSampleRate
               : 0.0;
}

int32_t CAudioExtractor::getChunkSampleCount() { return m_pCurrentChunk ? m_pCurrentChunk->getSampleCount() : 0; }

int32_t CAudioExtractor::getChunkSize() { return m_pCurrentChunk ? m_pCurrentChunk->getSize() : 0; }

int32_t CAudioExtractor::getChannels() {
    // Asked of the graph's port and not of a chunk, so it can answer before anything has been
    // read.
    PlexoTable* description = m_pGraph->getPortDescription();
    SPlexoRelease descriptionRef(description);
    return static_cast<int32_t>(plexo_tableGetInt(description, "channels", -1));
}

peru::P<IAudioChunk>& CAudioExtractor::getChunk(peru::P<IAudioChunk>& chunk) {
    // Null before the first successful next, after a seek and once the stream has ended.
    chunk = m_pCurrentChunk;
    return chunk;
}

}  // namespace reelforge
