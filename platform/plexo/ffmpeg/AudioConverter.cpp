// Audio converter. Output times count the samples made since the stream (re)started, so
// rounding never accumulates.
#include "AudioConverter.h"

#include <cmath>

#include "MediaFormats.h"
#include "Resampler.h"

namespace plexo::ffmpeg {

namespace {

// Turns each packet of samples into the format, rate and channel count wanted downstream, passing
// packets without samples on with an adapted description. Each step takes one input packet through
// handle, which sets up or restarts the resampler when needed; emit then queues the result in
// m_box for flush to send. Output times come from m_origin and m_made, while m_expected serves to
// spot gaps in the input.
class AudioConverter final : public MediaNode {
public:
    AudioConverter(Node& node, const std::string& type) : MediaNode(node, type) {
        m_in = addPort(false, "ffmpeg05.audioconvert.in", describe("audio"));
        m_out = addPort(true, "ffmpeg05.audioconvert.out", describe("audio"));
    }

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
    // Starts from the source and replaces only what is asked for. A rate or channel count that is
    // absent or out of range keeps the source's value, so a wish for 800000 Hz leaves 44100 Hz as
    // it is, but an unknown format fails.
    SampleFormat target(const Table& want, const SampleFormat& src) const {
        SampleFormat t = src;
        if (want.get("format")) {
            t.format = sampleFormatOf(want);
            if (t.format == AV_SAMPLE_FMT_NONE)
                fail(PLEXO_ERROR_INVALIDDATA, "cannot make samples of format \"" + getString(want, "format") + "\"");
        }
        if (int64_t r = want.getInt("samplerate", 0); r > 0 && r <= 768000)
            t.rate = static_cast<int>(r);
        if (int64_t c = want.getInt("channels", 0); c > 0 && c <= kMaxChannels)
            t.channels = static_cast<int>(c);
        return t;
    }

    void describeOutput(Table& out, const Table& want, const SampleFormat& p) {
        describeSampleFormat(out, p.format);
        out.setInt("samplerate", p.rate);
        Ref<Object> ids = want.get("channelids");
        // The wanted ids apply only if there is one for each channel; two ids for six channels
        // fall back to the standard description.
        if (ids && ids->kind() == Kind::List && static_cast<int>(static_cast<List&>(*ids).count()) == p.channels) {
            out.setInt("channels", p.channels);
            out.set("channelids", static_cast<List&>(*ids).clone());
        } else {
            describeChannels(out, p.channels);
        }
    }

    void setUp(const SampleFormat& in, const SampleFormat& out) {
        m_resampler.setUp(in, out);
        m_made = 0;
    }

    void emit(const Table& like, const Table& want, const Resampler::Result& r) {
        // The resampler may hold back all it was given, and then no packet goes out.
        if (r.count <= 0)
            return;
        const SampleFormat& out = m_resampler.output();
        Ref<Table> o = like.clone();
        stripPacketKeys(*o);
        describeOutput(*o, want, out);
        // With an origin of 2.0 and 22050 samples made at 44100 Hz, the packet starts at 2.5.
        o->setDouble("presentationtime", m_origin + static_cast<double>(m_made) / out.rate);
        storeSamples(*o, out.format, out.channels, r.count, r.planes);
        m_made += r.count;
        m_box.push_back(o);
    }

    void drain(const Table& like, const Table& want) {
        if (!m_resampler.ready())
            return;
        // Null input fetches what the resampler still holds, which must happen before the reset.
        emit(like, want, m_resampler.convert(nullptr, 0));
        m_resampler.reset();
    }

    void handle(Table& p) {
        Ref<Table> want = wanted(m_out);
        if (!p.get("data")) {
            if (p.getInt("endofstream", 0)) {
                drain(p, *want);
                // A negative origin makes the next packet with samples start afresh at its own
                // time.
                m_origin = -1;
            }
            Ref<Table> o = p.clone();
            SampleFormat src{sampleFormatOf(p), static_cast<int>(p.getInt("samplerate", 0)),
                             static_cast<int>(p.getInt("channels", 0))};
            SampleFormat t = target(*want, src);
            if (t.format != AV_SAMPLE_FMT_NONE && t.rate > 0 && t.channels > 0)
                describeOutput(*o, *want, t);
            m_box.push_back(o);
            return;
        }
        SamplesView s = samplesOf(p);
        SampleFormat src{s.format, s.rate, s.channels};
        SampleFormat out = target(*want, src);
        double t = p.getDouble("presentationtime", m_expected);
        // A packet due at 5.0 but stamped 5.05 continues the running count; one stamped 5.2
        // restarts the output at 5.2.
        bool jump = m_origin < 0 || std::fabs(t - m_expected) > 0.1;
        if (!m_resampler.ready() || !(src == m_resampler.input()) || !(out == m_resampler.output()) || jump) {
            double origin = t;
            if (m_resampler.ready() && !jump) {
                // Read before drain, which resets the resampler. The drained samples are in m_made
                // by the next line, so the new origin follows directly on the last sample sent.
                int rate = m_resampler.output().rate;
                drain(p, *want); // a format change mid-stream keeps what was converted
                origin = m_origin + static_cast<double>(m_made) / rate;
            }
            setUp(src, out);
            m_origin = origin;
        }
        m_expected = t + static_cast<double>(s.count) / s.rate;
        emit(p, *want, m_resampler.convert(s.planes, s.count));
    }

    Port* m_in;
    Port* m_out;
    std::deque<Ref<Table>> m_box;
    Resampler m_resampler{PLEXO_ERROR_FAILED};
    double m_origin = -1;  // time of the first sample made since the (re)start
    int64_t m_made = 0;    // samples made since then
    double m_expected = 0; // time the next input packet should have
};

} // namespace

std::unique_ptr<NodeBehaviour> makeAudioConverter(Node& node, const std::string& type) {
    return std::make_unique<AudioConverter>(node, type);
}

} // namespace plexo::ffmpeg
