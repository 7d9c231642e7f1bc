// Encoding over libavcodec. EncoderCore turns picture or sample packets into encoded packets
// of one codec; the encoder node ("ffmpeg05.encoder") runs one core with the settings the
// port it feeds describes.
//
// Settings: "format" (codec name), "bitrate", "bitrate.min", "bitrate.max", "vbvbuffersize",
// "gopsize", "usebframes" with "bframe.countpernonbframe", "twopass.pass" (1 or 2) with
// "twopass.loguri", and for pictures "width", "height", "framerate", "pixelaspectratio", for
// samples "samplerate", "channels". Audio bit rates below 10000 are kbit/s.
//
// Encoded packets carry "format", "data", "presentationtime", "keyframe" and, for the
// multiplexer, "ffmpeg.pts", "ffmpeg.dts", "ffmpeg.duration", "ffmpeg.timebase" and the codec
// parameters ("ffmpeg.extradata", "ffmpeg.blockalign", "ffmpeg.framesize").
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <deque>
#include <string>

#include "MediaNode.h"
#include "Resampler.h"
#include "Scaler.h"

struct AVAudioFifo;

namespace plexo::ffmpeg {

class EncoderCore {
public:
    EncoderCore(Context* c, std::string who) : m_context(c), m_who(std::move(who)) {}
    ~EncoderCore();
    EncoderCore(const EncoderCore&) = delete;
    EncoderCore& operator=(const EncoderCore&) = delete;

    // Opens the codec for the stream whose first packet is given. Throws Failure.
    void open(const Table& settings, const Table& first);
    bool isOpen() const { return m_ctx != nullptr; }
    void encode(const Table& packet, std::deque<Ref<Table>>& out);
    // Flushes the codec; in pass 1 writes the two-pass log. The core can be opened again.
    void finish(std::deque<Ref<Table>>& out);
    // The stream's description, as its packets carry it.
    Ref<Table> description() const { return m_desc; }

    // Two-pass without a log file: pass 1 collects the statistics, pass 2 is given them.
    void collectStatistics() { m_collect = true; }
    const std::string& statistics() const { return m_stats; }
    void useStatistics(std::string stats) { m_given = std::move(stats); }

private:
    void openVideo(const Table& settings, const Table& first, const AVCodec* codec);
    bool secondPassCanReach(const std::string& stats) const;
    bool secondPassOpens(const AVCodec* codec) const;
    void openAudio(const Table& settings, const Table& first, const AVCodec* codec);
    void encodeVideo(const Table& packet, std::deque<Ref<Table>>& out);
    void encodeAudio(const Table& packet, std::deque<Ref<Table>>& out);
    void sendFrame(AVFrame* frame, std::deque<Ref<Table>>& out);
    void fifoToCodec(bool all, std::deque<Ref<Table>>& out);
    void close();

    Context* m_context;
    std::string m_who;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    Scaler m_scaler{PLEXO_ERROR_ENCODE};
    Resampler m_resampler{PLEXO_ERROR_ENCODE};
    AVAudioFifo* m_fifo = nullptr;
    Ref<Table> m_desc;
    int64_t m_lastPts = INT64_MIN;
    int64_t m_samples = 0;    // samples handed to the codec
    double m_origin = 0;      // time of the first sample
    int m_pass = 0;
    std::string m_logPath;
    bool m_collect = false;
    std::string m_stats, m_given;
};

std::unique_ptr<NodeBehaviour> makeEncoder(Node& node, const std::string& type);

} // namespace plexo::ffmpeg
