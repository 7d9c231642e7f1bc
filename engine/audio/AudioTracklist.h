// Several sounds on one timeline, summed block by block into one stream.
#pragma once

#include "engine/audio/AudioConverter.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/video/TracklistExtractor.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace reelforge {

// A track's buffer between its source's chunk sizes and the mix blocks.
class CAudioTracklistTrackUserdata : public peru::CObject, public ITrackUserdata {
public:
    class CBufferedChunk : public peru::CObject {
    public:
        // Adds with 16-bit saturation; answers the values added.
        int32_t mixInto(int16_t* values, int32_t count);

        std::vector<int16_t> samples;
        int32_t size = 0;
        int32_t consumed = 0;
    };

    CAudioTracklistTrackUserdata(IAudioExtractor* source, int32_t sampleRate, int32_t channels);

    // Adds up to count values of the source into destination; answers how many it had.
    int32_t mixInto(int16_t* destination, int32_t count);
    // Pulls the source's next chunk into the queue; false at its end.
    bool fill();
    // Queues the source's current chunk.
    void queueCurrent();
    // Forgets everything queued and the converter's held frame.
    void drop();

    int32_t queuedValues() const;

private:
    CBufferedChunk& newChunk(size_t values);

    peru::P<IAudioExtractor> source;
    CAudioConverter converter;
    std::deque<peru::P<CBufferedChunk>> queue;
    // Emptied chunks kept for reuse, so steady mixing does not allocate.
    std::vector<peru::P<CBufferedChunk>> spare;
};

class CAudioTracklistExtractor : public CTracklistExtractor<IAudioExtractor>,
                                 public peru::CObject,
                                 public virtual IAudioExtractor {
public:
    class CMixedAudioChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        CMixedAudioChunk(int32_t channels, int32_t sampleRate, int32_t capacity)
            : samples(static_cast<size_t>(channels) * capacity, 0), channels(channels), sampleRate(sampleRate),
              frames(capacity) {}
        int32_t getChannels() override { return channels; }
        int32_t getSampleRate() override { return sampleRate; }
        const void* getData() override { return samples.data(); }
        int32_t getSampleCount() override { return frames; }
        int32_t getSize() override { return channels * frames * 2; }

        std::vector<int16_t> samples;
        int32_t channels;
        int32_t sampleRate;
        int32_t frames;
        double time = 0.0;
    };

    CAudioTracklistExtractor(IReelforgeContextInt* context, int32_t sampleRate, int32_t channels);
    ~CAudioTracklistExtractor() override;

    void open() override;
    void close() override;
    bool next() override;
    void reset() override;
    void seek(double seconds) override;
    double getTime() override;
    double getChunkDuration() override;
    int32_t getChunkSampleCount() override { return currentChunk ? currentChunk->getSampleCount() : 0; }
    int32_t getChunkSize() override { return currentChunk ? currentChunk->getSize() : 0; }
    int32_t getChannels() override { return channels; }
    int32_t getSampleRate() override { return sampleRate; }
    double getDuration() override { return totalDuration; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override {
        chunk = currentChunk;
        return chunk;
    }

    int32_t getWholeSeconds() const { return wholeSeconds; }
    int32_t getFrameRemainder() const { return frameRemainder; }

private:
    void setClock(int64_t frames);
    void dropQueues();

    int32_t sampleRate;
    int32_t channels;
    peru::P<CMixedAudioChunk> currentChunk;
    bool opened = false;
    int32_t wholeSeconds = 0;
    int32_t frameRemainder = 0;
    int32_t blockFrames = 500;
    bool streamEnding = false;
    // The last block, reused when nobody else holds it.
    peru::P<CMixedAudioChunk> spareChunk;
};

// Builds the content of one "track".
class CAudioTrackFactory : public peru::CObject, public virtual IXMLAudioFactory {
public:
    explicit CAudioTrackFactory(IXMLAudioFactory* parentFactory) : parentFactory(parentFactory) {}
    peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                              int32_t sampleRate, const TiXmlElement* element,
                                              uintptr_t extra) override;

private:
    IXMLAudioFactory* parentFactory;
};

class CAudioTracklistFactory : public peru::CObject, public virtual IXMLAudioFactory {
public:
    explicit CAudioTracklistFactory(IXMLAudioFactory* parentFactory);
    peru::P<IAudioExtractor>& createFromXMLEx(peru::P<IAudioExtractor>& result, IReelforgeContextInt* context,
                                              int32_t sampleRate, const TiXmlElement* element,
                                              uintptr_t extra) override;

private:
    peru::P<IXMLAudioFactory> trackFactory;
};

}  // namespace reelforge
