// Frame and sound sources for tests: a known number of frames (or no end),
// each filled with its own number, that can fail at a chosen frame and count
// how they were used.
#pragma once

#include "engine/video/Animation.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/core/Error.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace reelforge::test {

// m_index is the frame being shown, -1 before the first, and next() advances it and fills the
// picture with it, so a pixel read back names its frame. Time follows from the index at 25 frames
// per second. The counters let a test check that opening and closing balance: a close counts only
// when the source was open, and rewind() is a close followed by an open.
class CNumberedFrames : public peru::CObject, public virtual IAnimationExtractor {
public:
    // count < 0: never ends.
    CNumberedFrames(int count, int width = 8, int height = 6) : m_count(count), m_width(width), m_height(height) {
        m_pixels.resize(static_cast<size_t>(width) * height);
    }

    void open() override {
        ++opens;
        m_open = true;
    }
    void close() override {
        if (m_open) ++closes;
        m_open = false;
        m_index = -1;
    }
    void rewind() override {
        close();
        open();
    }
    // Stands one frame before the target so that next() lands on it: 0.4 s gives 10 after
    // rounding, m_index becomes 9, and next() shows frame 10.
    void seek(double seconds, bool) override { m_index = static_cast<int>(seconds * 25.0 + 0.5) - 1; }
    bool next() override {
        // Opening on demand keeps m_index, so a seek made while closed still holds.
        if (!m_open) open();
        // At the end the index stays on the last frame, and getTime() with it. A negative count
        // skips the test and never ends.
        if (m_count >= 0 && m_index + 1 >= m_count) return false;
        ++m_index;
        ++nexts;
        // The index and nexts have already moved, but the pixels still hold the previous number.
        // With failAt 3 the third step throws as m_index becomes 2; calling next() again goes on
        // with frame 3.
        if (m_index + 1 == failAt) {
            // Lets a test choose between a foreign standard exception and the engine's own error
            // type.
            if (failWithStandard) throw std::runtime_error("frame went missing");
            throw CError(27, 5, "frame failed");
        }
        for (uint32_t& p : m_pixels) p = static_cast<uint32_t>(m_index);
        return true;
    }
    double getTime() override { return m_index < 0 ? 0.0 : m_index / 25.0; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return m_count < 0 ? -1.0 : m_count / 25.0; }

    int32_t getFrameWidth() override { return m_width; }
    int32_t getFrameHeight() override { return m_height; }
    int32_t getPixelAspectX() override { return 1; }
    int32_t getPixelAspectY() override { return 1; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    // Rows bottom-up, as a DIB keeps them.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        stride = -m_width * 4;
        // The top row is the last one in memory, and the negative stride walks back from it: at 8
        // x 6 the first row begins at byte 160 and the stride is -32.
        firstRow = reinterpret_cast<const uint8_t*>(m_pixels.data()) + static_cast<size_t>(m_height - 1) * m_width * 4;
    }

    // 1-based frame whose next throws; 0: none.
    int failAt = 0;
    bool failWithStandard = false;
    std::atomic<int> opens{0}, closes{0}, nexts{0};

private:
    int m_count;
    int m_width, m_height;
    int m_index = -1;
    bool m_open = false;
    std::vector<uint32_t> m_pixels;
};

// Chunks of 1152 stereo samples at 48000 Hz, each sample its chunk's number.
class CNumberedChunks : public peru::CObject, public virtual IAudioExtractor {
public:
    // 1152 frames of two 16-bit values make 2304 samples and 4608 bytes; at 48000 Hz they last
    // 0.024 s, the step used for the times below.
    class CChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        explicit CChunk(int16_t value) : samples(1152 * 2, value) {}
        int32_t getChannels() override { return 2; }
        int32_t getSampleRate() override { return 48000; }
        const void* getData() override { return samples.data(); }
        int32_t getSampleCount() override { return 1152; }
        int32_t getSize() override { return 1152 * 4; }
        std::vector<int16_t> samples;
    };

    explicit CNumberedChunks(int count) : m_count(count) {}
    void open() override {
        ++opens;
        m_open = true;
    }
    void close() override {
        if (m_open) ++closes;
        m_open = false;
        m_index = -1;
        m_chunk = nullptr;
    }
    bool next() override {
        m_chunk = nullptr;
        // The chunk was dropped first, so getChunk() gives null once the end is reached. A
        // negative count means no chunks at all here, unlike the endless CNumberedFrames.
        if (m_index + 1 >= m_count) return false;
        ++m_index;
        // Each step makes a new object, so a chunk a consumer still holds keeps its samples.
        m_chunk = peru::makeObject<CChunk>(static_cast<int16_t>(m_index));
        return true;
    }
    void reset() override { m_index = -1; }
    void seek(double) override {}
    double getTime() override { return m_index * 0.024; }
    double getChunkDuration() override { return 0.024; }
    int32_t getChunkSampleCount() override { return m_chunk ? 1152 : 0; }
    int32_t getChunkSize() override { return m_chunk ? 1152 * 4 : 0; }
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return 48000; }
    double getDuration() override { return m_count * 0.024; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& chunk) override {
        chunk = m_chunk;
        return chunk;
    }

    int opens = 0, closes = 0;

private:
    int m_count;
    int m_index = -1;
    bool m_open = false;
    peru::P<CChunk> m_chunk;
};

}  // namespace reelforge::test
