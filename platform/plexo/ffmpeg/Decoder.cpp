// Decoder node over libavformat and libavcodec.
#include "Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>

#include "MediaFormats.h"

namespace plexo::ffmpeg {

namespace {

constexpr int kVideo = 0, kAudio = 1;
constexpr size_t kMaxPending = 64;    // decoded packets one output may hold back
// While another stream starves (a stream starting late in the file), one output may hold
// back this much before the decoder gives up.
constexpr size_t kMaxReadAhead = 2048;
constexpr size_t kMaxReadAheadBytes = size_t{256} << 20;
constexpr int kReadsPerStep = 64;     // demuxed packets per work call at most
constexpr double kTimeSlack = 1e-4;   // seconds: rounding of time stamps

class Decoder final : public MediaNode {
public:
    Decoder(Node& node, const std::string& type) : MediaNode(node, type) {
        auto cmd = newTable(context());
        cmd->setString("portclass", "staticcommand");
        m_cmd = addPort(false, type + ".commandin", cmd);
        m_out[kVideo] = addPort(true, type + ".video.0", describe("video"));
        m_out[kAudio] = addPort(true, type + ".audio.0", describe("audio"));
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        m_before = av_frame_alloc();
        if (!m_packet || !m_frame || !m_before)
            throw std::bad_alloc();
    }

    ~Decoder() override {
        close();
        av_frame_free(&m_before);
        av_packet_free(&m_packet);
        av_frame_free(&m_frame);
    }

    // Commands are taken in the work step, where a failure to open can be reported.
    void connected(Port&, Connector&) override {}

protected:
    void onInputCommand(Port&, Table& c) override {
        if (getString(c, "command") != "read")
            return;
        m_read = Ref<Table>::share(&c);
        m_state = State::NeedOpen;
    }

    bool onCommand(Table& c) override {
        std::optional<double> t = skipTime(c);
        if (!t)
            return false;
        m_seekTo = *t;
        m_seekPending = true;
        if (m_state == State::Ended)
            m_state = State::Open;
        return true;
    }

    bool step() override {
        drainCommands(m_cmd);
        if (m_state == State::WaitCommand) {
            finishedForNow();
            return true;
        }
        if (m_state == State::NeedOpen)
            openOrFail();
        if (m_state == State::Open && m_seekPending)
            seek();
        bool sent = true;
        for (int k : {kVideo, kAudio})
            sent = flush(m_out[k], m_s[k].pending) && sent;
        if (m_state != State::Open) {
            if (sent)
                finishedForNow();
            return true;
        }
        decodeWhileHungry();
        bool done = true;
        for (auto& s : m_s) {
            if (s.ended && !s.eosQueued) {
                s.pending.push_back(endPacket(s));
                s.eosQueued = true;
            }
            done = done && s.eosQueued;
        }
        for (int k : {kVideo, kAudio})
            sent = flush(m_out[k], m_s[k].pending) && sent;
        if (done) {
            m_state = State::Ended;
            if (sent)
                finishedForNow();
        }
        return true;
    }

private:
    enum class State { WaitCommand, NeedOpen, Open, Ended, Failed };

    struct Stream {
        int index = -1;
        AVStream* st = nullptr;
        AVCodecContext* dec = nullptr;
        Ref<Table> desc;                 // the stream's description, repeated in its packets
        std::deque<Ref<Table>> pending;  // decoded, waiting for room downstream
        bool ended = true, eosQueued = true, drained = false;
        double next = 0;                 // time of the next frame when a frame has none
        double frameDuration = 0.04;
        double skipBefore = -1;
        bool checkLanding = false;
        double beforeTime = -1; // time of the picture in m_before, while skipping
    };

    void close() {
        for (auto& s : m_s) {
            avcodec_free_context(&s.dec);
            s = Stream{};
        }
        av_frame_unref(m_before);
        avformat_close_input(&m_fmt);
    }

    // Downstream hears of the end, so readers waiting for frames stop.
    void endAfterFailure() {
        close();
        m_state = State::Failed;
        for (int k : {kVideo, kAudio})
            if (isConnected(m_out[k])) {
                auto t = describe(k == kVideo ? "video" : "audio");
                t->setInt("endofstream", 1);
                m_s[k].pending.push_back(t);
            }
    }

    void openOrFail() {
        try {
            open();
            m_state = State::Open;
        } catch (...) {
            endAfterFailure();
            throw;
        }
    }

    void open() {
        close();
        std::string uri = getString(*m_read, "uri");
        if (uri.empty())
            fail(PLEXO_ERROR_MISSINGENTRY, "read command without \"uri\"");
        m_path = readCommandPath(uri);
        m_endTime = m_read->getDouble("decodeendtime", -1);
        bool want[2] = {m_read->getDouble("wantvideo", 1) != 0, m_read->getDouble("wantaudio", 1) != 0};

        // local files only, also for what a file refers to (playlists, references)
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        int r = avformat_open_input(&m_fmt, ffmpegFileUrl(m_path).c_str(), nullptr, &options);
        av_dict_free(&options);
        if (r < 0)
            failAv(PLEXO_ERROR_OPENFILE, "cannot open \"" + m_path + "\"", r);
        r = avformat_find_stream_info(m_fmt, nullptr);
        if (r < 0)
            failAv(PLEXO_ERROR_INVALIDDATA, "cannot read the streams of \"" + m_path + "\"", r);
        m_start = m_fmt->start_time != AV_NOPTS_VALUE ? m_fmt->start_time : 0;

        for (int k : {kVideo, kAudio}) {
            Stream& s = m_s[k];
            if (!isConnected(m_out[k]) || !want[k])
                continue; // ends at once
            const char* kind = k == kVideo ? "video" : "audio";
            const AVCodec* codec = nullptr;
            const AVMediaType type = k == kVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
            int idx = av_find_best_stream(m_fmt, type, -1, -1, &codec, 0);
            if (idx == AVERROR_DECODER_NOT_FOUND) {
                // The codec is named, so that the user learns which one is missing.
                int any = av_find_best_stream(m_fmt, type, -1, -1, nullptr, 0);
                std::string name = "unknown";
                if (any >= 0) {
                    const AVCodecParameters* par = m_fmt->streams[any]->codecpar;
                    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
                    // A codec FFmpeg does not know is named by its tag.
                    name = par->codec_id != AV_CODEC_ID_NONE ? avcodec_get_name(par->codec_id)
                           : par->codec_tag       ? av_fourcc_make_string(tag, par->codec_tag)
                                                  : "unknown";
                }
                fail(PLEXO_ERROR_INITDECODER,
                     std::string("no decoder for the ") + kind + " codec \"" + name + "\" of \"" + m_path + "\"");
            }
            if (idx < 0)
                fail(PLEXO_ERROR_NOTFOUND, "\"" + m_path + "\" has no " + kind + " stream");
            s.index = idx;
            s.st = m_fmt->streams[idx];
            s.dec = avcodec_alloc_context3(codec);
            if (!s.dec)
                throw std::bad_alloc();
            avcodec_parameters_to_context(s.dec, s.st->codecpar);
            s.dec->pkt_timebase = s.st->time_base;
            s.dec->thread_count = 1; // keeps FFmpeg's messages on this thread
            r = avcodec_open2(s.dec, codec, nullptr);
            if (r < 0)
                failAv(PLEXO_ERROR_INITDECODER, std::string("cannot open the ") + kind + " decoder of \"" + m_path + "\"", r);
            s.desc = describe(kind);
            s.desc->setString("ffmpeg.codec", codec->name);
            double duration = -1;
            // Durations guessed from the last time stamps of a program or transport stream
            // undercount a stream whose last packets carry none; the file's own span is
            // the better measure there.
            bool guessed = m_fmt->duration_estimation_method == AVFMT_DURATION_FROM_PTS;
            if (guessed && m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
                duration = static_cast<double>(m_fmt->duration) / AV_TIME_BASE;
            else if (s.st->duration != AV_NOPTS_VALUE && s.st->duration > 0)
                duration = static_cast<double>(s.st->duration) * av_q2d(s.st->time_base);
            else if (m_fmt->duration != AV_NOPTS_VALUE && m_fmt->duration > 0)
                duration = static_cast<double>(m_fmt->duration) / AV_TIME_BASE;
            // A file cut short keeps the index of its whole length: what it can
            // give is what lies before the first sample past its end.
            if (!guessed && duration > 0) {
                double readable = readableSeconds(s);
                double slack = std::max(0.1, 2 * s.frameDuration);
                if (readable >= 0 && readable < duration - slack) {
                    s.desc->setDouble("declaredduration", duration);
                    duration = readable;
                }
            }
            if (duration >= 0)
                s.desc->setDouble("duration", duration);
            if (k == kVideo) {
                AVRational rate = s.st->avg_frame_rate.num > 0 ? s.st->avg_frame_rate : s.st->r_frame_rate;
                if (rate.num > 0 && rate.den > 0) {
                    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
                    setRational(*s.desc, "framerate", rate);
                    s.frameDuration = av_q2d(av_inv_q(rate));
                }
                s.desc->setInt("width", s.dec->width);
                s.desc->setInt("height", s.dec->height);
                AVRational sar = s.st->sample_aspect_ratio.num > 0 ? s.st->sample_aspect_ratio : s.dec->sample_aspect_ratio;
                setRational(*s.desc, "pixelaspectratio", sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1});
            } else {
                s.desc->setInt("samplerate", s.dec->sample_rate);
                describeChannels(*s.desc, s.dec->ch_layout.nb_channels);
                s.frameDuration = 0;
            }
            s.ended = false;
            s.eosQueued = false;
        }
        for (auto& s : m_s)
            if (s.index < 0 && s.eosQueued) {
                s.ended = true;
                s.eosQueued = false; // an end packet still goes out on a connected port
            }
        m_demuxEof = false;
    }

    // Seconds of the stream whose data lies inside the file, by its index;
    // -1 when the index is empty or every entry is whole.
    double readableSeconds(const Stream& s) const {
        int64_t size = m_fmt->pb ? avio_size(m_fmt->pb) : -1;
        int count = avformat_index_get_entries_count(s.st);
        if (size <= 0 || count <= 0)
            return -1;
        int64_t first = INT64_MAX;
        for (int i = 0; i < count; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(s.st, i);
            if (e && e->timestamp != AV_NOPTS_VALUE && e->pos + e->size > size)
                first = std::min(first, e->timestamp);
        }
        if (first == INT64_MAX)
            return -1;
        return std::max(0.0, frameTime(s, first));
    }

    double frameTime(const Stream& s, int64_t ts) const {
        if (ts == AV_NOPTS_VALUE)
            return s.next;
        int64_t start = av_rescale_q(m_start, AV_TIME_BASE_Q, s.st->time_base);
        return static_cast<double>(ts - start) * av_q2d(s.st->time_base);
    }

    void seek() {
        m_seekPending = false;
        seekFrom(0.5);
    }

    // Lands `margin` seconds before the target and decodes forward. Some files (program
    // streams) land late: the first picture then lies past the target, and the seek is
    // tried again from further back, at worst from the start.
    void seekFrom(double margin) {
        m_margin = margin;
        double from = m_seekTo - margin;
        bool check = from > 0;
        if (check) {
            int64_t ts = m_start + static_cast<int64_t>(from * AV_TIME_BASE);
            int r = avformat_seek_file(m_fmt, -1, INT64_MIN, ts, ts, 0);
            if (r < 0)
                r = av_seek_frame(m_fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
            check = r >= 0;
        }
        if (!check) {
            openOrFail(); // from the start
            if (m_state != State::Open)
                return;
        }
        m_demuxEof = false;
        av_frame_unref(m_before);
        for (auto& s : m_s) {
            if (s.index < 0)
                continue;
            s.pending.clear(); // stale frames of before the seek
            avcodec_flush_buffers(s.dec);
            s.ended = false;
            s.eosQueued = false;
            s.drained = false;
            s.skipBefore = m_seekTo;
            s.checkLanding = check;
            s.next = m_seekTo;
        }
    }

    // True when the seek landed past the target; the caller seeks again.
    bool landedLate(Stream& s, double t) {
        if (!s.checkLanding)
            return false;
        s.checkLanding = false;
        if (t <= s.skipBefore + kTimeSlack)
            return false;
        // a stream that begins after the target has nothing before it to land on
        if (s.st->start_time != AV_NOPTS_VALUE && frameTime(s, s.st->start_time) > s.skipBefore - kTimeSlack)
            return false;
        m_landedLate = true;
        return true;
    }

    // Reads on while a running stream has nothing to send. A stream far ahead in the file
    // (audio starting late) must not starve the other: a reader that needs both, as a
    // multiplexer does, would wait forever. Held back beyond bounds, the decoder gives up.
    bool hungry() {
        bool starving = false, full = false;
        for (auto& s : m_s) {
            if (s.index < 0 || s.ended)
                continue;
            starving = starving || s.pending.empty();
            full = full || s.pending.size() >= kMaxPending;
        }
        if (!starving || !full)
            return starving;
        size_t bytes = 0;
        bool tooMany = false;
        for (auto& s : m_s) {
            tooMany = tooMany || s.pending.size() >= kMaxReadAhead;
            for (auto& p : s.pending)
                if (Ref<Data> d = getData(*p, "data"))
                    bytes += d->size();
        }
        if (tooMany || bytes > kMaxReadAheadBytes) {
            std::string path = m_path;
            endAfterFailure();
            fail(PLEXO_ERROR_DECODE, "\"" + path + "\": one stream lies too far ahead of the other in the file; " +
                                         "gave up rather than hold back more");
        }
        return true;
    }

    void decodeWhileHungry() {
        for (int reads = 0; reads < kReadsPerStep && !m_demuxEof && hungry(); ++reads) {
            int r = av_read_frame(m_fmt, m_packet);
            if (r == AVERROR(EAGAIN))
                return;
            if (r < 0) {
                if (r != AVERROR_EOF)
                    context()->log().write(type() + ": reading \"" + m_path + "\" stopped: " + avErrorText(r));
                m_demuxEof = true;
                break;
            }
            for (int k : {kVideo, kAudio}) {
                Stream& s = m_s[k];
                if (s.index == m_packet->stream_index && !s.ended)
                    decode(k, m_packet);
            }
            av_packet_unref(m_packet);
            if (m_landedLate) {
                m_landedLate = false;
                seekFrom(m_margin * 4);
                if (m_state != State::Open)
                    return;
            }
        }
        if (m_demuxEof)
            for (int k : {kVideo, kAudio})
                if (m_s[k].index >= 0 && !m_s[k].drained) {
                    m_s[k].drained = true;
                    if (!m_s[k].ended)
                        decode(k, nullptr);
                    if (k == kVideo && !m_s[k].ended)
                        pictureBeforeTarget(m_s[k], INFINITY);
                    m_s[k].ended = true;
                }
    }

    void decode(int k, const AVPacket* pkt) {
        Stream& s = m_s[k];
        int r = avcodec_send_packet(s.dec, pkt);
        if (r < 0 && r != AVERROR_EOF) {
            // a damaged packet costs a frame, not the stream
            context()->log().write(type() + ": skipped a damaged packet of \"" + m_path + "\": " + avErrorText(r));
            return;
        }
        while (!s.ended && !m_landedLate) {
            r = avcodec_receive_frame(s.dec, m_frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                break;
            if (r < 0) {
                context()->log().write(type() + ": decoding \"" + m_path + "\": " + avErrorText(r));
                break;
            }
            if (k == kVideo)
                takePicture(s);
            else
                takeSamples(s);
            av_frame_unref(m_frame);
        }
    }

    bool pastEnd(Stream& s, double t) {
        if (m_endTime >= 0 && t >= m_endTime - 1e-9) {
            s.ended = true;
            return true;
        }
        return false;
    }

    void takePicture(Stream& s) {
        double t = frameTime(s, m_frame->best_effort_timestamp);
        s.next = t + s.frameDuration;
        if (s.skipBefore >= 0 && landedLate(s, t))
            return;
        if (s.skipBefore >= 0) {
            if (t < s.skipBefore - kTimeSlack) {
                // the last picture before the target is still on screen at the target
                av_frame_unref(m_before);
                if (av_frame_ref(m_before, m_frame) < 0)
                    throw std::bad_alloc();
                s.beforeTime = t;
                return;
            }
            pictureBeforeTarget(s, t);
        }
        sendPicture(s, m_frame, t);
    }

    // Once the first picture at or after the target shows (at `next`): the picture before
    // it goes out first when it still covers the target.
    void pictureBeforeTarget(Stream& s, double next) {
        if (s.skipBefore < 0)
            return;
        double target = s.skipBefore;
        s.skipBefore = -1;
        if (m_before->data[0] && next > target + kTimeSlack && s.beforeTime + s.frameDuration > target + kTimeSlack)
            sendPicture(s, m_before, s.beforeTime);
        av_frame_unref(m_before);
    }

    void sendPicture(Stream& s, const AVFrame* f, double t) {
        if (pastEnd(s, t))
            return;
        Ref<Table> p = s.desc->clone();
        p->setDouble("presentationtime", t);
        if (f->sample_aspect_ratio.num > 0 && f->sample_aspect_ratio.den > 0)
            setRational(*p, "pixelaspectratio", f->sample_aspect_ratio);
        storePicture(*p, static_cast<AVPixelFormat>(f->format), f->width, f->height, f->data, f->linesize);
        s.pending.push_back(p);
    }

    void takeSamples(Stream& s) {
        int rate = m_frame->sample_rate > 0 ? m_frame->sample_rate : s.dec->sample_rate;
        int channels = m_frame->ch_layout.nb_channels;
        double t = frameTime(s, m_frame->best_effort_timestamp);
        int count = m_frame->nb_samples;
        s.next = t + static_cast<double>(count) / rate;
        int skip = 0;
        if (s.skipBefore >= 0 && landedLate(s, t))
            return;
        if (s.skipBefore >= 0) {
            // cut the samples before the target out of the frame that spans it
            if (s.next <= s.skipBefore + kTimeSlack / rate)
                return;
            skip = std::max(0, static_cast<int>(std::lround((s.skipBefore - t) * rate)));
            s.skipBefore = -1;
            if (skip >= count)
                return;
        }
        double first = t + static_cast<double>(skip) / rate;
        if (pastEnd(s, first))
            return;
        if (m_endTime >= 0) // the frame that crosses the end time is cut there
            count = std::min(count, static_cast<int>(std::lround((m_endTime - t) * rate)));
        if (count <= skip)
            return;
        AVSampleFormat fmt = static_cast<AVSampleFormat>(m_frame->format);
        const uint8_t* planes[AV_NUM_DATA_POINTERS * 8];
        int bytes = av_get_bytes_per_sample(fmt);
        int planeCount = av_sample_fmt_is_planar(fmt) ? channels : 1;
        int step = av_sample_fmt_is_planar(fmt) ? bytes : bytes * channels;
        if (planeCount > static_cast<int>(std::size(planes)))
            fail(PLEXO_ERROR_DECODE, "too many audio channels");
        for (int c = 0; c < planeCount; ++c)
            planes[c] = m_frame->extended_data[c] + static_cast<size_t>(skip) * step;
        Ref<Table> p = s.desc->clone();
        p->setInt("samplerate", rate);
        if (channels != p->getInt("channels", 0))
            describeChannels(*p, channels);
        p->setDouble("presentationtime", first);
        storeSamples(*p, fmt, channels, count - skip, planes);
        s.pending.push_back(p);
    }

    Ref<Table> endPacket(Stream& s) {
        Ref<Table> p = s.desc ? s.desc->clone() : describe(&s == &m_s[kVideo] ? "video" : "audio");
        p->setInt("endofstream", 1);
        if (s.index >= 0) // a stream cut at the end time ends there
            p->setDouble("presentationtime", m_endTime >= 0 ? std::min(s.next, m_endTime) : s.next);
        return p;
    }

    Port* m_cmd;
    Port* m_out[2];
    State m_state = State::WaitCommand;
    Ref<Table> m_read;
    std::string m_path;
    double m_endTime = -1;
    double m_seekTo = 0;
    bool m_seekPending = false;
    double m_margin = 0.5;
    bool m_landedLate = false;
    AVFormatContext* m_fmt = nullptr;
    int64_t m_start = 0;
    bool m_demuxEof = false;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    AVFrame* m_before = nullptr; // video: the last picture before a skip target
    Stream m_s[2];
};

} // namespace

std::unique_ptr<NodeBehaviour> makeDecoder(Node& node, const std::string& type) { return std::make_unique<Decoder>(node, type); }

} // namespace plexo::ffmpeg
