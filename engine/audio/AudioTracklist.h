// Several sounds on one timeline, summed block by block into one stream.
// While a foreground track (a clip's own sound) plays, the other tracks are
// lowered, and a limiter keeps the sum below full scale instead of clipping.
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
        // Adds without consuming when peek is set; answers the values added.
        int32_t mixInto(int32_t* values, int32_t count, bool peek = false);

        std::vector<int16_t> samples;
        int32_t size = 0;
        int32_t consumed = 0;
    };

    CAudioTracklistTrackUserdata(IAudioExtractor* source, int32_t sampleRate, int32_t channels,
                                 bool foreground = false);

    // Adds up to count values of the source into destination; answers how many it had.
    int32_t mixInto(int32_t* destination, int32_t count);
    // Adds the next count values as mixInto would, leaving them queued.
    int32_t peekInto(int32_t* destination, int32_t count);
    // Pulls the source's next chunk into the queue; false at its end.
    bool fill();
    // Queues the source's current chunk.
    void queueCurrent();
    // Forgets everything queued and the converter's held frame.
    void drop();

    int32_t queuedValues() const;
    // A foreground track lowers the others while it plays.
    bool isForeground() const { return foreground; }

private:
    CBufferedChunk& newChunk(size_t values);
    // Fills until count values are queued or the source ends.
    int32_t queueAtLeast(int32_t count);

    peru::P<IAudioExtractor> source;
    bool foreground;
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

    // How far the other tracks are lowered while a foreground track plays,
    // and how long the way down before it and back up after it takes.
    static constexpr double kDuckDecibels = -12.0;
    static constexpr double kDuckRampSeconds = 0.3;
    // The limiter's ceiling (-1 dBFS: the sound encoders' own overshoot, half
    // a decibel and more at 128 kbit/s, must not reach full scale), how far it
    // looks ahead and how fast its gain comes back.
    static constexpr double kLimitCeiling = 29204.0;
    static constexpr double kLimitLookaheadSeconds = 0.005;
    static constexpr double kLimitReleaseSeconds = 0.5;

    // The gain of the other tracks at a time: 1 away from foreground tracks.
    double duckGainAt(double seconds) const;

private:
    void setClock(int64_t frames);
    void dropQueues();
    // The spans of the foreground tracks, joined where they touch.
    void collectForegroundSpans();
    // Sums frames [from, from + count) of the active tracks into the two
    // accumulators, the others lowered; peek leaves the values queued.
    void sumTracks(int64_t from, int32_t count, bool peek);
    // The limited block into the current chunk.
    void limitInto(int16_t* samples, int32_t count);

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
    std::vector<std::pair<double, double>> foregroundSpans;
    // Foreground and (lowered) other tracks of the block and the look-ahead.
    std::vector<int32_t> foregroundSum;
    std::vector<int32_t> backgroundSum;
    std::vector<double> mixed;
    std::vector<double> allowed;
    double limiterGain = 1.0;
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
