// Sample conversion shared by the audio converter and the encoder core.
#include "Resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

#include "MediaNode.h"

namespace plexo::ffmpeg {

// Converts audio samples from one format to another through a single swresample context, into an
// output buffer that is reused and replaced only when it is too small or the output layout
// changes. setUp has to come before convert, which otherwise gives an empty result. Each convert
// asks for an upper bound of the samples to come, makes that much room and returns pointers into
// the shared buffer.
Resampler::~Resampler() {
    reset();
    if (m_buffer)
        av_freep(&m_buffer[0]);
    av_freep(&m_buffer);
}

void Resampler::reset() {
    swr_free(&m_swr);
    m_in = m_out = SampleFormat{};
}

void Resampler::setUp(const SampleFormat& in, const SampleFormat& out) {
    // Kept aside because reset clears m_out, and the test below needs the layout the buffer was
    // made for.
    SampleFormat previous = m_out;
    reset();
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, in.channels);
    av_channel_layout_default(&outLayout, out.channels);
    int r = swr_alloc_set_opts2(&m_swr, &outLayout, out.format, out.rate, &inLayout, in.format, in.rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (r >= 0)
        r = swr_init(m_swr);
    if (r < 0) {
        swr_free(&m_swr);
        failAv(m_failCode, "cannot set up the sample conversion", r);
    }
    if (previous.format != out.format || previous.channels != out.channels) {
        // the buffer's layout follows the output format
        if (m_buffer)
            av_freep(&m_buffer[0]);
        av_freep(&m_buffer);
        m_capacity = 0;
    }
    m_in = in;
    m_out = out;
}

void Resampler::reserve(int samples) {
    if (m_buffer && samples <= m_capacity)
        return;
    if (m_buffer)
        av_freep(&m_buffer[0]);
    av_freep(&m_buffer);
    m_capacity = 0;
    int r = av_samples_alloc_array_and_samples(&m_buffer, nullptr, m_out.channels, samples, m_out.format, 0);
    if (r < 0) {
        m_buffer = nullptr;
        failAv(PLEXO_ERROR_NOMEM, "cannot allocate samples", r);
    }
    m_capacity = samples;
}

Resampler::Result Resampler::convert(const uint8_t* const* planes, int count) {
    if (!m_swr)
        return {};
    // An upper bound that counts samples still held from earlier calls, so n may be smaller.
    int room = swr_get_out_samples(m_swr, planes ? count : 0);
    if (room <= 0 && !planes)
        return {};
    // FFmpeg refuses to allocate zero samples, hence at least one.
    reserve(std::max(room, 1));
    int n = swr_convert(m_swr, m_buffer, room, const_cast<const uint8_t**>(planes), planes ? count : 0);
    if (n < 0)
        failAv(m_failCode, "sample conversion failed", n);
    return {m_buffer, n};
}

} // namespace plexo::ffmpeg
