// Sample conversion over libswresample, shared by the audio converter and the encoder core:
// one set-up for a pair of formats, and an output buffer reused between calls.
#pragma once

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <cstdint>

struct SwrContext;

namespace plexo::ffmpeg {

struct SampleFormat {
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int rate = 0, channels = 0;
    bool operator==(const SampleFormat&) const = default;
};

class Resampler {
public:
    // failCode: the result a failing set-up or conversion reports.
    explicit Resampler(int failCode) : m_failCode(failCode) {}
    ~Resampler();
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    bool ready() const { return m_swr != nullptr; }
    const SampleFormat& input() const { return m_in; }
    const SampleFormat& output() const { return m_out; }
    // Sets up for the pair (channels in their default layout). Throws Failure.
    void setUp(const SampleFormat& in, const SampleFormat& out);
    void reset();

    // Converts count samples (one plane per channel for planar input); with no planes,
    // gives what the conversion still holds. The result's planes live until the next call.
    struct Result {
        uint8_t** planes = nullptr;
        int count = 0;
    };
    Result convert(const uint8_t* const* planes, int count);

private:
    void reserve(int samples);

    int m_failCode;
    SwrContext* m_swr = nullptr;
    SampleFormat m_in, m_out;
    uint8_t** m_buffer = nullptr;
    int m_capacity = 0;
};

} // namespace plexo::ffmpeg
