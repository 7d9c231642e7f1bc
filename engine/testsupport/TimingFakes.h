// Stand-ins for the wave output and render timing tests: a clock the test moves, a
// source of given chunks, an animation renderer on a frame clock, and a sound output
// that records what the timing asks of it.
#pragma once

#include "engine/video/AnimationRenderer.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/core/Utilities.h"
#include "platform/waveout/waveout.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <vector>

namespace reelforge::test {

// One time for the silent output (waveout::Clock) and for the timings (ITimer).
class CManualClock : public waveout::Clock, public ITimer {
public:
    // Both views read the same counter, so the silent output and the timings cannot drift apart;
    // time stands still until advance() is called.
    std::chrono::nanoseconds now() override { return std::chrono::nanoseconds(ns.load()); }
    double getTime() override { return static_cast<double>(ns.load()) / 1e9; }
    // Rounds to whole nanoseconds, so 0.02 s adds exactly 20000000. The atomic add lets one thread
    // move the clock while others read it.
    void advance(double seconds) { ns.fetch_add(static_cast<int64_t>(std::llround(seconds * 1e9))); }

    // Starts at 1000 s and not at zero, so tests should compare differences of getTime() and not
    // its absolute value.
    std::atomic<int64_t> ns{int64_t(1000) * 1000000000};
};

// Plays the chunks it was given, once.
class CChunkSource : public peru::CObject, public virtual IAudioExtractor {
public:
    class CChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        int32_t getChannels() override { return channels; }
        int32_t getSampleRate() override { return rate; }
        const void* getData() override { return samples.data(); }
        // Frames, not single values: 882 values in 2 channels are 441 frames, or 10 ms at 44100
        // Hz, and 1764 bytes. channels must not be 0.
        int32_t getSampleCount() override { return static_cast<int32_t>(samples.size()) / channels; }
        int32_t getSize() override { return static_cast<int32_t>(samples.size() * 2); }
        int32_t rate = 44100;
        int32_t channels = 2;
        std::vector<int16_t> samples;
    };

    // Chunks may differ in rate and channels from one to the next. The source itself keeps
    // answering 2 channels at 44100 Hz, so only the chunk tells its real format.
    void add(int32_t rate, int32_t channels, std::vector<int16_t> samples) {
        auto chunk = peru::makeObject<CChunk>();
        chunk->rate = rate;
        chunk->channels = channels;
        chunk->samples = std::move(samples);
        chunks.push_back(chunk);
    }

    // Goes back before the first chunk; the list is kept, so opening again plays the same chunks
    // again.
    void open() override { ++opens; index = -1; }
    void close() override { ++closes; }
    // The index moves on even when the answer is false, which is why getChunk() checks both bounds
    // and gives null outside them.
    bool next() override { return ++index < static_cast<int>(chunks.size()); }
    void reset() override { index = -1; }
    void seek(double) override {}
    double getTime() override { return 0.0; }
    double getChunkDuration() override { return 0.0; }
    int32_t getChunkSampleCount() override { return 0; }
    int32_t getChunkSize() override { return 0; }
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return 44100; }
    double getDuration() override { return -1.0; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& result) override {
        result = index >= 0 && index < static_cast<int>(chunks.size()) ? chunks[index] : nullptr;
        return result;
    }

    std::vector<peru::P<CChunk>> chunks;
    int index = -1;
    int opens = 0;
    int closes = 0;
};

// Frames every duration seconds, count of them; stepping may cost clock time.
class CFakeAnimationRenderer : public peru::CObject, public virtual IAnimationRenderer {
public:
    CFakeAnimationRenderer(int32_t count, double duration) : count(count), duration(duration) {}

    void open() override {}
    void close() override {}
    void rewind() override { frame = -1; }
    void seek(double seconds, bool) override {
        seeks.push_back(seconds);
        // The sound's position at the moment of the seek. Entries match those of seeks one to one
        // only if audio was set before the first seek.
        if (audio) seekPositions.push_back(audio->getPosition());
        // Stops one frame short so that next() lands on the frame covering the time: 0.5 s at 0.04
        // s a frame is 12.5, floored to 12, so frame becomes 11 and next() shows 12, at 0.48 s.
        frame = static_cast<int32_t>(std::floor(seconds / duration)) - 1;
    }
    bool next() override {
        // Paid on every call, including the one that finds the end.
        if (clock && cost > 0) clock->advance(cost);
        if (frame + 1 >= count) return false;
        ++frame;
        // Comes on top of cost: with 0.01 and 0.5 the step onto stallFrame takes 0.51 s of clock
        // time.
        if (clock && frame == stallFrame) clock->advance(stallCost);
        return true;
    }
    double getTime() override { return frame < 0 ? 0.0 : frame * duration; }
    double getFrameDuration() override { return duration; }
    double getDuration() override { return count * duration; }
    // On the timing's worker.
    void render() override {
        {
            // The lock covers only the list, so fail below may throw or wait without holding it. A
            // test that reads renderedFrames while the worker runs must take the same lock.
            std::lock_guard<std::mutex> guard(renderedLock);
            renderedFrames.push_back(frame);
        }
        // Raised after the frame was noted, so a test that waits for the count finds the frame in
        // the list. A render that fails is counted too.
        rendered.fetch_add(1);
        if (fail) fail();
    }
    bool isCaching() override { return false; }
    bool isBuffering() override { return buffering; }

    int32_t count;
    double duration;
    int32_t frame = -1;
    // Borrowed, like audio below, and optional: without a clock, stepping costs no time.
    CManualClock* clock = nullptr;
    double cost = 0.0;
    // The step onto this frame costs that much more (a picture opened on the way).
    int32_t stallFrame = -1;
    double stallCost = 0.0;
    IAudioRenderer* audio = nullptr;
    std::vector<double> seeks;
    std::vector<double> seekPositions;
    std::atomic<int> rendered{0};
    std::mutex renderedLock;
    std::vector<int32_t> renderedFrames;
    std::function<void()> fail;
    bool buffering = false;
};

// Passes everything to a real output and notes each pause with how far the animation
// was behind the sound at that moment.
class CSpyAudio : public peru::CObject, public virtual IAudioRenderer {
public:
    // The output is kept alive by a counted pointer, the animation is not, so it must outlive this
    // object.
    CSpyAudio(IAudioRenderer* inner, IAnimation* animation) : inner(inner), animation(animation) {}
    void setBufferLength(double seconds) override { inner->setBufferLength(seconds); }
    double getBufferLength() override { return inner->getBufferLength(); }
    void open() override { inner->open(); }
    void close() override { inner->close(); }
    bool advance() override { return inner->advance(); }
    bool isNextBufferFree() override { return inner->isNextBufferFree(); }
    void fill() override { inner->fill(); }
    double getSourceDuration() override { return inner->getSourceDuration(); }
    double getPosition() override { return inner->getPosition(); }
    double getWrittenTime() override { return inner->getWrittenTime(); }
    void pause() override {
        // Measured before the pause is passed on, while the sound is still in the state that led
        // to it. Positive means the sound is ahead: sound at 1.20 s and animation at 1.12 s note
        // 0.08.
        pausedBehind.push_back(inner->getPosition() - animation->getTime());
        inner->pause();
    }
    void restart() override {
        // Counts the restarts asked for, even if the real output throws while carrying one out.
        ++restarts;
        inner->restart();
    }
    void rewind() override { inner->rewind(); }
    void setMute(bool mute) override { inner->setMute(mute); }
    void seek(double seconds) override { inner->seek(seconds); }
    void setVolume(double value) override { inner->setVolume(value); }

    peru::P<IAudioRenderer> inner;
    IAnimation* animation;
    std::vector<double> pausedBehind;
    int restarts = 0;
};

}  // namespace reelforge::test
