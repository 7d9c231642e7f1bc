// The audio stream of a file as the engine's sound source: chunks of 16-bit
// stereo PCM at the wanted rate, with times counted from the clip's first chunk.
#pragma once

#include "engine/audio/AudioInterfaces.h"
#include "engine/media/DecoderGraphs.h"

#include <string>

namespace reelforge {

class CAudioExtractor : public CPlexoDataPacketStream, public virtual IAudioExtractor {
public:
    // Exposes a packet's samples without copying them; they stay valid as long as the chunk does,
    // even after the extractor has moved on.
    class CAudioChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        explicit CAudioChunk(PlexoTable* packet);
        ~CAudioChunk() override;
        // Copying is forbidden because two chunks would each release the one reference taken by
        // the constructor.
        CAudioChunk(const CAudioChunk&) = delete;
        CAudioChunk& operator=(const CAudioChunk&) = delete;

        int32_t getChannels() override;
        int32_t getSampleRate() override;
        const void* getData() override { return m_pData; }
        int32_t getSampleCount() override;
        int32_t getSize() override;

    private:
        PlexoTable* m_pPacket;
        // Points into the packet's memory and is never freed here.
        const void* m_pData = nullptr;
        size_t m_nSize = 0;
    };

    // The engine context is not used.
    CAudioExtractor(void* engineContext, PlexoContext* context, IDecoderFactory* decoderFactory,
                    const std::string& path, double startOffset, double duration, int32_t sampleRate);
    ~CAudioExtractor() override;

    void open() override;
    void close() override;
    bool next() override;
    void reset() override;
    void seek(double seconds) override;
    double getTime() override;
    double getChunkDuration() override;
    int32_t getChunkSampleCount() override;
    int32_t getChunkSize() override;
    int32_t getChannels() override;
    int32_t getSampleRate() override { return m_nSampleRate; }
    // Any negative duration is reported as -1.
    double getDuration() override { return m_dDuration >= 0.0 ? m_dDuration : -1.0; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override;

private:
    // Seconds into the file. During its search, open sets this to 0 and puts the clip's end into
    // the duration, then restores both.
    double m_dStartOffset;
    double m_dDuration;
    // The origin that getTime subtracts; exactly -1 means that no chunk has set it yet.
    double m_dFirstChunkTime = -1.0;
    int32_t m_nSampleRate;
    // Once set, next returns false without reading, until close clears it.
    bool m_bEnded = false;
    PlexoContext* m_pContext;
    peru::P<CAudioChunk> m_pCurrentChunk;
    bool m_bOpened = false;
};

}  // namespace reelforge
