// Audio sources for the audio model tests: stereo chunks whose samples are
// their frame's number (times a factor, plus an offset), starting times at the
// chunk's first frame, as extractors over decoded files report them.
#pragma once

#include "engine/audio/AudioInterfaces.h"
#include "engine/media/ClipFactory.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace reelforge::test {

// The position is the pair start and length: next() moves to start + length and builds the chunk
// there, while close() and seek() only set the pair and drop the chunk. A start of -1 means before
// the first chunk. Since each sample is computed from its absolute frame number, a test can tell
// from any sample which frame it came from, however the chunks were cut.
class CRampSource : public peru::CObject, public virtual IAudioExtractor {
public:
    class CChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        int32_t getChannels() override { return 2; }
        int32_t getSampleRate() override { return rate; }
        const void* getData() override { return samples.data(); }
        // Counts frames, a left and right value together: 1024 frames are 2048 values here and
        // 4096 bytes in getSize().
        int32_t getSampleCount() override { return static_cast<int32_t>(samples.size() / 2); }
        int32_t getSize() override { return static_cast<int32_t>(samples.size() * 2); }
        int32_t rate = 0;
        std::vector<int16_t> samples;
    };

    // frames in all; chunks of chunkFrames, the first one firstChunk frames when given.
    CRampSource(int32_t rate, int64_t frames, int32_t chunkFrames, int32_t factor = 1, int32_t offset = 0,
                int32_t firstChunk = 0)
        : rate(rate), frames(frames), chunkFrames(chunkFrames), firstChunk(firstChunk ? firstChunk : chunkFrames),
          factor(factor), offset(offset) {}

    void open() override { ++opens; }
    // Forgets the position as well, so the next() that follows starts again at frame 0. open()
    // leaves the position alone.
    void close() override {
        chunk = nullptr;
        start = -1;
        length = 0;
    }
    bool next() override {
        chunk = nullptr;
        // With 2500 frames in chunks of 1024 the starts are 0, 1024 and 2048, the last chunk
        // having 452 frames. The next call sets start to 2500 and length to 0, so further calls
        // stay there and keep returning false.
        start = start < 0 ? 0 : start + length;
        if (start >= frames) {
            length = 0;
            return false;
        }
        // Only the chunk at frame 0 takes the special size; with firstChunk 100 and chunkFrames
        // 1024 the starts are 0, 100, 1124 and so on.
        const int64_t size = start == 0 ? firstChunk : chunkFrames;
        length = static_cast<int32_t>(std::min<int64_t>(size, frames - start));
        chunk = peru::makeObject<CChunk>();
        chunk->rate = rate;
        chunk->samples.resize(static_cast<size_t>(length) * 2);
        for (int32_t i = 0; i < length; ++i)
            chunk->samples[2 * i] = chunk->samples[2 * i + 1] = sampleAt(start + i);
        return true;
    }
    void reset() override {
        ++resets;
        close();
    }
    // Stands on the chunk before the one that holds the time (uniform chunks only).
    void seek(double seconds) override {
        // At 48000 Hz with chunks of 1024, 0.05 s is frame 2400 in chunk 2. Start becomes 1024 and
        // length 1024, so next() delivers the chunk from 2048, which holds the frame. A time in
        // chunk 0 has no chunk before it and goes back to -1.
        const int64_t k = static_cast<int64_t>(seconds * rate) / chunkFrames;
        chunk = nullptr;
        start = k == 0 ? -1 : (k - 1) * chunkFrames;
        length = k == 0 ? 0 : chunkFrames;
    }
    // Before the first chunk the time is 0; after the last one start equals frames, so it is the
    // full length of the source.
    double getTime() override { return static_cast<double>(std::max<int64_t>(start, 0)) / rate; }
    double getChunkDuration() override { return static_cast<double>(length) / rate; }
    // After a seek length is already set though no chunk is held, hence the test of chunk and not
    // of length.
    int32_t getChunkSampleCount() override { return chunk ? length : 0; }
    int32_t getChunkSize() override { return chunk ? length * 4 : 0; }
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return rate; }
    double getDuration() override { return reportedDuration ? *reportedDuration : double(frames) / rate; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& result) override {
        result = chunk;
        return result;
    }

    int16_t sampleAt(int64_t frame) const {
        if (stepAt >= 0 && frame >= stepAt) return stepTo;
        // The cast keeps the low 16 bits: with factor 1 and offset 0, frame 32767 gives 32767 and
        // frame 32768 gives -32768.
        return static_cast<int16_t>(frame * factor + offset);
    }

    int opens = 0;
    int resets = 0;
    // Replaces the duration worked out from frames when set. It is borrowed and read at each call,
    // so the double it points to must outlive its use here.
    const double* reportedDuration = nullptr;
    // From this frame on (when not negative) every sample is stepTo.
    int64_t stepAt = -1;
    int16_t stepTo = 0;

private:
    int32_t rate;
    int64_t frames;
    int32_t chunkFrames;
    int32_t firstChunk;
    int32_t factor;
    int32_t offset;
    int64_t start = -1;
    int32_t length = 0;
    peru::P<CChunk> chunk;
};

// Answers every clip with a ramp source of the clip's duration (5 s when open-ended).
class CFakeAudioClips : public peru::CObject, public virtual IAudioClipFactory, public virtual IStreamInfoReader {
public:
    void createAudioClip(peru::P<IAudioExtractor>& result, IReelforgeContextInt*, const char* path, double,
                         double duration, int32_t sampleRate) override {
        paths.push_back(path);
        const double seconds = duration < 0 ? 5.0 : duration;
        // Factor 0 cancels the ramp and leaves the offset, so every sample equals value as it was
        // when the clip was made; changing value later affects only later clips. The start time is
        // ignored.
        result = peru::makeObject<CRampSource>(sampleRate, static_cast<int64_t>(seconds * sampleRate), 1024, 0,
                                               value);
    }
    void createAudioClipInGraph(peru::P<IAudioExtractor>& result, PlexoContext*, const char* path, double start,
                                double duration, int32_t sampleRate) override {
        // Goes through the plain call, so paths lists graph clips as well, in the order of the
        // requests.
        createAudioClip(result, nullptr, path, start, duration, sampleRate);
    }
    bool isAudioClipFlagSet(const char*) override { return false; }
    double getStreamDuration(const char*, const char*) override { return 7.0; }
    bool isStreamExpected(const char*, const char*) override { return true; }
    double getStreamStartTime(const char*, const char*) override { return 0.25; }

    std::vector<std::string> paths;
    int16_t value = 100;
};

}  // namespace reelforge::test
