// Audio converter. Output times count the samples made since the stream (re)started, so
// rounding never accumulates.
#include "AudioConverter.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <cmath>
#include <vector>

#include "MediaFormats.h"

namespace plexo::ffmpeg {

namespace {

class AudioConverter final : public MediaNode {
public:
    AudioConverter(Node& node, const std::string& type) : MediaNode(node, type) {
        m_in = addPort(false, "ffmpeg05.audioconvert.in", describe("audio"));
        m_out = addPort(true, "ffmpeg05.audioconvert.out", describe("audio"));
    }

    ~AudioConverter() override { swr_free(&m_swr); }

protected:
    bool step() override {
        Ref<Table> p = nextInput(m_in, m_out, m_box);
        if (!p)
            return true;
        handle(*p);
        flush(m_out, m_box);
        return true;
    }

private:
    struct Params {
        AVSampleFormat format = AV_SAMPLE_FMT_NONE;
        int rate = 0, channels = 0;
        bool operator==(const Params&) const = default;
    };

    Params target(const Table& want, const Params& src) const {
        Params t = src;
        if (want.get("format")) {
            t.format = sampleFormatOf(want);
            if (t.format == AV_SAMPLE_FMT_NONE)
                fail(PLEXO_ERROR_INVALIDDATA, "cannot make samples of format \"" + getString(want, "format") + "\"");
        }
        if (int64_t r = want.getInt("samplerate", 0); r > 0 && r <= 768000)
            t.rate = static_cast<int>(r);
        if (int64_t c = want.getInt("channels", 0); c > 0 && c <= 64)
            t.channels = static_cast<int>(c);
        return t;
    }

    void describeOutput(Table& out, const Table& want, const Params& p) {
        describeSampleFormat(out, p.format);
        out.setInt("samplerate", p.rate);
        Ref<Object> ids = want.get("channelids");
        if (ids && ids->kind() == Kind::List && static_cast<int>(static_cast<List&>(*ids).count()) == p.channels) {
            out.setInt("channels", p.channels);
            out.set("channelids", static_cast<List&>(*ids).clone());
        } else {
            describeChannels(out, p.channels);
        }
    }

    void setUp(const Params& in, const Params& out) {
        swr_free(&m_swr);
        AVChannelLayout inLayout, outLayout;
        av_channel_layout_default(&inLayout, in.channels);
        av_channel_layout_default(&outLayout, out.channels);
        int r = swr_alloc_set_opts2(&m_swr, &outLayout, out.format, out.rate, &inLayout, in.format, in.rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        av_channel_layout_uninit(&outLayout);
        if (r >= 0)
            r = swr_init(m_swr);
        if (r < 0)
            failAv(PLEXO_ERROR_FAILED, "cannot set up the sample conversion", r);
        m_in_ = in;
        m_out_ = out;
        m_made = 0;
    }

    void emit(const Table& like, const Table& want, int count, uint8_t** planes) {
        if (count <= 0)
            return;
        Ref<Table> o = like.clone();
        stripPacketKeys(*o);
        describeOutput(*o, want, m_out_);
        o->setDouble("presentationtime", m_origin + static_cast<double>(m_made) / m_out_.rate);
        storeSamples(*o, m_out_.format, m_out_.channels, count, planes);
        m_made += count;
        m_box.push_back(o);
    }

    void drain(const Table& like, const Table& want) {
        if (!m_swr)
            return;
        int room = swr_get_out_samples(m_swr, 0);
        if (room > 0) {
            uint8_t** planes = nullptr;
            av_samples_alloc_array_and_samples(&planes, nullptr, m_out_.channels, room, m_out_.format, 0);
            int n = swr_convert(m_swr, planes, room, nullptr, 0);
            emit(like, want, n, planes);
            av_freep(&planes[0]);
            av_freep(&planes);
        }
        swr_free(&m_swr);
    }

    void handle(Table& p) {
        Ref<Table> want = wanted(m_out);
        if (!p.get("data")) {
            if (p.getInt("endofstream", 0)) {
                drain(p, *want);
                m_origin = -1;
            }
            Ref<Table> o = p.clone();
            Params src{sampleFormatOf(p), static_cast<int>(p.getInt("samplerate", 0)), static_cast<int>(p.getInt("channels", 0))};
            Params t = target(*want, src);
            if (t.format != AV_SAMPLE_FMT_NONE && t.rate > 0 && t.channels > 0)
                describeOutput(*o, *want, t);
            m_box.push_back(o);
            return;
        }
        SamplesView s = samplesOf(p);
        Params src{s.format, s.rate, s.channels};
        Params out = target(*want, src);
        double t = p.getDouble("presentationtime", m_expected);
        bool jump = m_origin < 0 || std::fabs(t - m_expected) > 0.1;
        if (!m_swr || !(src == m_in_) || !(out == m_out_) || jump) {
            double origin = t;
            if (m_swr && !jump) {
                drain(p, *want); // a format change mid-stream keeps what was converted
                origin = m_origin + static_cast<double>(m_made) / m_out_.rate;
            }
            setUp(src, out);
            m_origin = origin;
        }
        m_expected = t + static_cast<double>(s.count) / s.rate;
        int room = swr_get_out_samples(m_swr, s.count);
        uint8_t** planes = nullptr;
        int r = av_samples_alloc_array_and_samples(&planes, nullptr, out.channels, std::max(room, 1), out.format, 0);
        if (r < 0)
            failAv(PLEXO_ERROR_NOMEM, "cannot allocate samples", r);
        int n = swr_convert(m_swr, planes, room, const_cast<const uint8_t**>(s.planes), s.count);
        if (n < 0) {
            av_freep(&planes[0]);
            av_freep(&planes);
            failAv(PLEXO_ERROR_FAILED, "sample conversion failed", n);
        }
        emit(p, *want, n, planes);
        av_freep(&planes[0]);
        av_freep(&planes);
    }

    Port* m_in;
    Port* m_out;
    std::deque<Ref<Table>> m_box;
    SwrContext* m_swr = nullptr;
    Params m_in_, m_out_;
    double m_origin = -1;  // time of the first sample made since the (re)start
    int64_t m_made = 0;    // samples made since then
    double m_expected = 0; // time the next input packet should have
};

} // namespace

std::unique_ptr<NodeBehaviour> makeAudioConverter(Node& node, const std::string& type) {
    return std::make_unique<AudioConverter>(node, type);
}

} // namespace plexo::ffmpeg
