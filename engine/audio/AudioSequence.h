// Audio extractors stacked over other extractors: members played one after
// another, fades, looping or cutting to a length, and the silence of a pause.
#pragma once

#include "engine/audio/AudioInterfaces.h"

#include <cstdint>
#include <vector>

namespace reelforge {

// Joins its members into one stream. Chunks pass through unchanged, so the members have to deliver
// the rate and channels given to the constructor; nothing is converted here.
class CAudioSequence : public peru::CObject, public virtual IAudioExtractor {
public:
    CAudioSequence(int32_t sampleRate, int32_t channels) : sampleRate(sampleRate), channels(channels) {}
    ~CAudioSequence() override;

    void append(IAudioExtractor* extractor);

    void open() override;
    void close() override;
    bool next() override;
    void reset() override;
    void seek(double) override {}
    // Past the last member there is no chunk: the getters answer nothing.
    double getTime() override { return current() ? current()->getTime() + offset : offset; }
    // A sequence without members, or one played to its end, has no current member, so the chunk
    // getters answer zero instead of reaching past the list.
    double getChunkDuration() override { return current() ? current()->getChunkDuration() : 0.0; }
    int32_t getChunkSampleCount() override { return current() ? current()->getChunkSampleCount() : 0; }
    int32_t getChunkSize() override { return current() ? current()->getChunkSize() : 0; }
    int32_t getChannels() override { return channels; }
    int32_t getSampleRate() override { return sampleRate; }
    double getDuration() override { return duration; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override {
        if (!current()) {
            chunk = nullptr;
            return chunk;
        }
        return current()->getChunk(chunk);
    }

private:
    // Null once index equals the number of members, which is also the case at once for an empty
    // sequence.
    IAudioExtractor* current() const {
        return index < static_cast<int32_t>(members.size()) ? members[index].get() : nullptr;
    }

    int32_t index = 0;
    int32_t sampleRate;
    int32_t channels;
    // True from the opening of a member until its first step, while it has no chunk whose end
    // could be added to offset.
    bool atMemberStart = true;
    // Where the current member begins in the joined stream, summed from the ends of the last
    // chunks of the members before it.
    double offset = 0.0;
    // Sum of the lengths the members declared when appended. It can differ from the offset reached
    // at the end, which follows the chunks really delivered.
    double duration = 0.0;
    std::vector<peru::P<IAudioExtractor>> members;
};

// Gives the inner source a fixed length by looping or cutting it. The clock is its own count of
// frames, so the time keeps rising when the inner source starts again.
class CAudioDurationChanger : public peru::CObject, public virtual IAudioExtractor {
public:
    // Shows the first count frames of the inner chunk without copying.
    class CAudioChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        // Needs innerChunk to be set, which the extractor's getChunk does before it hands this
        // object out.
        int32_t getChannels() override { return innerChunk->getChannels(); }
        int32_t getSampleRate() override { return innerChunk->getSampleRate(); }
        const void* getData() override { return innerChunk->getData(); }
        int32_t getSampleCount() override { return count; }
        // Size in bytes of the shown part: two channels and 22050 frames of 16-bit samples give
        // 88200, however long the inner chunk is.
        int32_t getSize() override { return innerChunk->getChannels() * count * 2; }

        int32_t count = 0;
        peru::P<IAudioChunk> innerChunk;
    };

    CAudioDurationChanger(IAudioExtractor* inner, double duration) : duration(duration), inner(inner) {}

    void open() override;
    void close() override;
    bool next() override;
    void reset() override;
    void seek(double seconds) override { inner->seek(seconds); }
    // next has already added the current chunk to position, so this is the time at the chunk's
    // end.
    double getTime() override { return static_cast<double>(position) / getSampleRate(); }
    double getChunkDuration() override { return static_cast<double>(currentCount) / getSampleRate(); }
    int32_t getChunkSampleCount() override { return currentCount; }
    int32_t getChunkSize() override { return inner->getChannels() * currentCount * 2; }
    int32_t getChannels() override { return inner->getChannels(); }
    int32_t getSampleRate() override { return inner->getSampleRate(); }
    double getDuration() override { return duration; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& result) override;

private:
    int64_t position = 0;
    // Length in frames per channel, worked out in open, since the rate is asked from the inner
    // source after it has been opened.
    int64_t totalSamples = 0;
    double duration;
    peru::P<IAudioExtractor> inner;
    // Frames of the current chunk after the cut. It can be less than the inner extractor reports
    // for the same chunk, so the size and duration are taken from here.
    int32_t currentCount = 0;
    peru::P<CAudioChunk> chunk;
};

// Applies a fade at the start and the end of the inner source. Stepping and times come straight
// from the inner extractor; the samples are scaled when getChunk is called.
class CAudioFader : public peru::CObject, public virtual IAudioExtractor {
public:
    // Owns a copy of the samples, so a ramp never reaches the inner source's data, which may be
    // handed out again, as the silent extractor does.
    class CAudioChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        CAudioChunk(int32_t channels, int32_t sampleRate) : channels(channels), sampleRate(sampleRate) {}
        int32_t getChannels() override { return channels; }
        int32_t getSampleRate() override { return sampleRate; }
        const void* getData() override { return samples.data(); }
        int32_t getSampleCount() override { return frames; }
        int32_t getSize() override { return frames * channels * 2; }

        // Gain from u at frame s linearly toward v at frame t (v itself not reached).
        void applyRamp(int32_t s, int32_t t, double u, double v);

        // Overwritten from the source chunk on each getChunk; the constructor's values just hold
        // until then.
        int32_t channels;
        int32_t sampleRate;
        int32_t frames = 0;
        std::vector<int16_t> samples;
    };

    CAudioFader(IAudioExtractor* inner, double fadeIn, double fadeOut)
        : fadeOut(fadeOut), fadeIn(fadeIn), inner(inner) {}
    ~CAudioFader() override;

    void open() override;
    void close() override;
    bool next() override { return inner->next(); }
    void reset() override { inner->reset(); }
    void seek(double seconds) override { inner->seek(seconds); }
    double getTime() override { return inner->getTime(); }
    double getChunkDuration() override { return inner->getChunkDuration(); }
    int32_t getChunkSampleCount() override { return inner->getChunkSampleCount(); }
    int32_t getChunkSize() override { return inner->getChunkSize(); }
    int32_t getChannels() override { return inner->getChannels(); }
    int32_t getSampleRate() override { return inner->getSampleRate(); }
    double getDuration() override { return inner->getDuration(); }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& result) override;

private:
    // a and b bound the chunk, c and e the fade, in seconds of the inner source; g0 and g1 are the
    // gains at c and e.
    void applyFade(double a, double b, double c, double e, double g0, double g1);

    // Both lengths are in seconds. The fade-out is placed by the inner duration and is left out
    // when that is negative.
    double fadeOut;
    double fadeIn;
    peru::P<IAudioExtractor> inner;
    peru::P<CAudioChunk> chunk;
    // Makes open and close take effect once each, however often they are called.
    bool opened = false;
};

// Silence for a pause or a missing file: one second of zeros handed out again
// and again; getTime gives the end of the current chunk.
class CAudioTrackSilentExtractor : public peru::CObject, public virtual IAudioExtractor {
public:
    class CChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        // Two zeros per frame, for left and right. As the count is the sample rate, the chunk
        // lasts one second, and getSampleRate can answer with count.
        explicit CChunk(int32_t count) : data(static_cast<size_t>(count) * 2, 0), count(count) {}
        int32_t getChannels() override { return 2; }
        int32_t getSampleRate() override { return count; }
        const void* getData() override { return data.data(); }
        int32_t getSampleCount() override { return count; }
        int32_t getSize() override { return count * 4; }

        std::vector<int16_t> data;
        int32_t count;
    };

    CAudioTrackSilentExtractor(int32_t sampleRate, double duration)
        : sampleRate(sampleRate), duration(duration), chunk(peru::makeObject<CChunk>(sampleRate)) {}

    void open() override {}
    void close() override {}
    // Moves on first and compares afterwards: with a duration of 2.5 it answers true at 1.0 and
    // 2.0 and false at 3.0. A negative duration ends at the first call after construction.
    bool next() override {
        time += 1.0;
        return time < duration;
    }
    void reset() override {}
    void seek(double seconds) override { time = seconds; }
    double getTime() override { return time; }
    double getChunkDuration() override { return 1.0; }
    int32_t getChunkSampleCount() override { return sampleRate; }
    int32_t getChunkSize() override { return sampleRate * 4; }
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return sampleRate; }
    double getDuration() override { return duration; }
    // The same chunk goes to each caller, so its zeros must not be written to; a reader that
    // changes samples has to copy them first.
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& result) override {
        result = chunk;
        return result;
    }

private:
    int32_t sampleRate;
    double duration;
    peru::P<CChunk> chunk;
    double time = 0.0;
};

}  // namespace reelforge
