// Encoder core and the encoder node.
#include "Encoder.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AsideFile.h"
#include "MediaFormats.h"

namespace plexo::ffmpeg {

namespace {

// Four Mbit/s, in bit/s, used by openVideo when the settings give no bitrate above zero.
constexpr int64_t kDefaultVideoBitrate = 4000000;

// Folds a missing, zero or negative setting into 0, so callers can read 0 as "not given" and fall
// back to the first packet or a default.
int64_t positive(const Table& t, const char* key) {
    int64_t v = t.getInt(key, 0);
    return v > 0 ? v : 0;
}

// An empty file still counts as read and leaves "out" empty; false means it could not be opened or
// broke off while reading. A caller that needs text must therefore test for emptiness too, as
// openVideo does.
bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return !f.bad();
}

// A failure keeps its result code and gains a prefix naming the log. It is raised before the
// caller goes on, so in finish() a failed write skips the close() there and leaves that to the
// next open() or the destructor.
void writeWholeFile(const std::string& path, const std::string& text) {
    // written aside and renamed, so a reader never sees half a log
    try {
        AsideFile f(path);
        f.write(text.data(), text.size());
        f.commit();
    } catch (const Failure& e) {
        fail(e.result(), std::string("the two-pass log: ") + e.what());
    }
}

} // namespace

EncoderCore::~EncoderCore() { close(); }

// Returns the core to its unopened state and may be called repeatedly, since the pointers are null
// afterwards. The gathered statistics in m_stats and the description in m_desc are left as they
// are; openVideo and open() renew them.
void EncoderCore::close() {
    // stats_in has to go first: once the context is freed there is no pointer left to free it
    // through. av_freep also clears it, so the codec's own clean-up finds nothing there.
    if (m_ctx)
        av_freep(&m_ctx->stats_in); // the caller's, not the codec's
    avcodec_free_context(&m_ctx);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    m_resampler.reset();
    if (m_fifo)
        av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    // INT64_MIN marks that no picture has been sent yet, so encodeVideo accepts any first time
    // stamp.
    m_lastPts = INT64_MIN;
    m_samples = 0;
}

// Needs the first data packet besides the settings, because size, frame rate, sample rate and
// channels may come from it alone. Any earlier encoder is closed first, dropping what it still
// held; call finish() beforehand to get that out.
void EncoderCore::open(const Table& settings, const Table& first) {
    close();
    std::string name = getString(settings, "format");
    if (name.empty())
        fail(PLEXO_ERROR_INITENCODER, "no codec to encode to: the port fed names no \"format\"");
    AVCodecID id = codecIdOf(name);
    if (id == AV_CODEC_ID_NONE)
        fail(PLEXO_ERROR_INITENCODER, "unknown codec \"" + name + "\"");
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec)
        fail(PLEXO_ERROR_INITENCODER, "this FFmpeg has no encoder for \"" + name + "\"");
    m_ctx = avcodec_alloc_context3(codec);
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_ctx || !m_frame || !m_packet)
        throw std::bad_alloc();
    m_ctx->thread_count = 1; // keeps FFmpeg's messages on this thread
    // The MPEG encoders split a picture into slices for other threads; what those threads
    // would log is lost, and the stream stays the same in kind.
    if (id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG1VIDEO) {
        m_ctx->thread_count = 2;
        m_ctx->thread_type = FF_THREAD_SLICE;
    }
    // The template for the output: sendFrame clones it for each encoded packet and adds the data
    // and times, so what is set here travels with the whole stream.
    m_desc = newTable(m_context);
    m_desc->setString("portclass", "data");
    m_desc->setString("format", name);
    if (Ref<Object> d = first.get("duration"))
        m_desc->set("duration", d);
    // A codec that fails half way must not stay behind as an open core, so everything is released
    // before the error goes on to the caller.
    try {
        if (codec->type == AVMEDIA_TYPE_VIDEO)
            openVideo(settings, first, codec);
        else
            openAudio(settings, first, codec);
    } catch (...) {
        close();
        throw;
    }
    // Read back after opening, since the codec may change the rate asked for, and its extradata
    // exists only once avcodec_open2 has run.
    m_desc->setInt("bitrate", m_ctx->bit_rate);
    if (m_ctx->extradata_size > 0)
        setData(*m_desc, "ffmpeg.extradata", m_ctx->extradata, static_cast<size_t>(m_ctx->extradata_size));
    setRational(*m_desc, "ffmpeg.timebase", m_ctx->time_base);
}

namespace {

// The fewest bits the first pass's pictures take at the coarsest quantiser: texture bits
// scale with 1/q, motion and header bits stay. "q" is in lambda units, as FFmpeg logs it.
double fewestBits(const std::string& stats, int qmax, int& pictures) {
    // Multiplying by FF_QP2LAMBDA (118) brings qmax to the log's units: a qmax of 31 becomes 3658.
    const double coarsest = static_cast<double>(qmax) * FF_QP2LAMBDA;
    double bits = 0;
    pictures = 0;
    std::istringstream in(stats);
    // Entries end in semicolons. One without all five numbers, such as whatever trails the last
    // semicolon, adds neither bits nor a picture.
    for (std::string entry; std::getline(in, entry, ';');) {
        double q = 0, itex = 0, ptex = 0, mv = 0, misc = 0;
        const size_t at = entry.find("q:");
        if (at == std::string::npos ||
            std::sscanf(entry.c_str() + at, "q:%lf itex:%lf ptex:%lf mv:%lf misc:%lf", &q, &itex, &ptex, &mv, &misc) != 5)
            continue;
        // With q 1829, itex 1000, ptex 999, mv 200, misc 100 and a coarsest q of 3658, the texture
        // part is 2000 * 1829 / 3658 = 1000 and the picture counts 1300 bits. The min() keeps a
        // picture already coarser than the limit from counting more than it took.
        bits += (itex + ptex + 1) * std::min(q, coarsest) / coarsest + mv + misc;
        ++pictures;
    }
    return bits;
}

} // namespace

// FFmpeg's second pass refuses a rate its pictures cannot get down to, and frees its state
// twice while refusing. A rate out of reach of the coarsest quantiser (with a wide margin,
// FFmpeg's own model being finer) is encoded in a single pass instead.
bool EncoderCore::secondPassCanReach(const std::string& stats) const {
    // Reads qmax, framerate and bit_rate from the context, so openVideo must have set them before
    // calling.
    const AVCodecContext* c = m_ctx;
    int pictures = 0;
    const double bits = fewestBits(stats, c->qmax > 0 ? c->qmax : 31, pictures);
    // Without pictures or a usable frame rate no estimate is possible; true leaves the decision to
    // the trial in secondPassOpens.
    if (pictures <= 0 || c->framerate.num <= 0 || c->framerate.den <= 0)
        return true;
    // 250 pictures at 25/1 last 10 seconds. If they need at least 30000000 bits, that is 3000000
    // bit/s, or 4500000 with the margin, so a target of 4000000 is turned down and one of 5000000
    // passes.
    const double seconds = pictures * av_q2d(av_inv_q(c->framerate));
    if (bits / seconds * 1.5 <= static_cast<double>(c->bit_rate))
        return true;
    char line[160];
    std::snprintf(line, sizeof line, "%" PRId64 " bit/s is out of reach of a second pass; encoding in one pass", c->bit_rate);
    if (m_context)
        m_context->log().write(m_who + ": " + line);
    return false;
}

namespace {

// Uses _exit because a signal handler may not run exit handlers or touch the heap, which may be
// damaged by then. Any status but 0 reads as a refusal in the parent.
[[noreturn]] void leaveTrial(int) { _exit(3); }

} // namespace

// FFmpeg's rate control decides whether its second pass reaches the rate by a model of its
// own, and in FFmpeg 5 a refusal corrupts the heap (it frees its state twice). So the second
// pass is opened first in a child process, where a refusal, or an abort, harms nothing.
bool EncoderCore::secondPassOpens(const AVCodec* codec) const {
    // The child works on its own copy of m_ctx, so opening it there leaves the parent's context
    // untouched and openVideo still has to open it itself. The flags and stats_in must be in place
    // before the fork for the trial to see them.
    const pid_t child = fork();
    if (child == 0) {
        // only this thread lives on: no locks, no logging, no core dump
        av_log_set_callback(nullptr);
        prctl(PR_SET_DUMPABLE, 0);
        struct sigaction quit = {};
        quit.sa_handler = leaveTrial;
        for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            sigaction(sig, &quit, nullptr);
        // Abort messages from the C library go to stderr directly, past FFmpeg's logging, so both
        // output streams are pointed away.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        // Bounds the parent's wait: if opening hangs for 60 seconds, SIGALRM ends the child by its
        // default action, which counts as a refusal.
        alarm(60);
        // Leaves without destructors, exit handlers or flushing of stdio buffers, since those
        // copies belong to the parent and would take effect twice.
        _exit(avcodec_open2(m_ctx, codec, nullptr) < 0 ? 1 : 0);
    }
    int status = 0;
    pid_t r = -1;
    // A signal can interrupt waitpid before the child has ended; retrying on EINTR avoids
    // misreading that as a refusal and leaving the child unreaped.
    if (child > 0)
        while ((r = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
    // Only a normal exit with status 0 means the pass opens. A failed fork, a failed wait or death
    // by signal all lead to one pass, not to an error.
    const bool opens = child > 0 && r == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!opens && m_context) {
        char line[160];
        std::snprintf(line, sizeof line, "FFmpeg's second pass refuses %" PRId64 " bit/s; encoding in one pass", m_ctx->bit_rate);
        m_context->log().write(m_who + ": " + line);
    }
    return opens;
}

// Fills in the context, settles the two-pass mode, opens the codec and then describes the stream
// from what was really opened. Settings win over the first packet's values where both are given.
void EncoderCore::openVideo(const Table& settings, const Table& first, const AVCodec* codec) {
    AVCodecContext* c = m_ctx;
    c->width = static_cast<int>(positive(settings, "width"));
    c->height = static_cast<int>(positive(settings, "height"));
    // Width and height are taken as a pair: a setting of 640 wide without a height is ignored and
    // the first packet's size used whole, so the two sources never mix.
    if (!c->width || !c->height) {
        c->width = static_cast<int>(first.getInt("width", 0));
        c->height = static_cast<int>(first.getInt("height", 0));
    }
    if (c->width <= 0 || c->height <= 0)
        fail(PLEXO_ERROR_INITENCODER, "no picture size to encode");
    AVRational rate;
    if (!getRational(settings, "framerate", rate) && !getRational(first, "framerate", rate))
        rate = {25, 1};
    if (codec->supported_framerates) {
        // MPEG-1/2 know a few rates only: take the nearest
        int i = av_find_nearest_q_idx(rate, codec->supported_framerates);
        if (av_cmp_q(rate, codec->supported_framerates[i]) != 0)
            rate = codec->supported_framerates[i];
    }
    c->framerate = rate;
    // One tick is one picture, so time stamps are picture numbers: at 25/1 the time base is 1/25.
    c->time_base = av_inv_q(rate);
    AVRational par;
    if (getRational(settings, "pixelaspectratio", par) || getRational(first, "pixelaspectratio", par))
        c->sample_aspect_ratio = par;
    // The codec's first listed format is what encodeVideo converts to; pictures already in it can
    // skip the conversion.
    c->pix_fmt = codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P;
    c->bit_rate = positive(settings, "bitrate") ? positive(settings, "bitrate") : kDefaultVideoBitrate;
    c->rc_max_rate = positive(settings, "bitrate.max");
    c->rc_min_rate = positive(settings, "bitrate.min");
    // The limits must enclose the average. With a bitrate of 4000000, a maximum of 3000000 is
    // raised to 4000000, and a minimum of 5000000 is dropped to 0, meaning none.
    if (c->rc_max_rate && c->rc_max_rate < c->bit_rate)
        c->rc_max_rate = c->bit_rate;
    if (c->rc_min_rate > c->bit_rate)
        c->rc_min_rate = 0;
    c->rc_buffer_size = static_cast<int>(positive(settings, "vbvbuffersize"));
    bool mpeg = codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO || codec->id == AV_CODEC_ID_MPEG4;
    // FFmpeg derives a buffer size itself for the MPEG codecs but needs one from the caller for
    // other codecs with a maximum rate. The size is in bits, so a maximum of 6000000 bit/s gives
    // 6000000; the min() keeps it within an int.
    if (c->rc_max_rate && !c->rc_buffer_size && !mpeg)
        c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->rc_max_rate, INT32_MAX)); // one second
    c->gop_size = positive(settings, "gopsize") ? static_cast<int>(positive(settings, "gopsize")) : 12;
    // B-frames need both the switch and a count above zero, and more than 4 in a row are cut to 4.
    c->max_b_frames = settings.getInt("usebframes", 0) ? static_cast<int>(std::min<int64_t>(positive(settings, "bframe.countpernonbframe"), 4)) : 0;
    if (codec->id == AV_CODEC_ID_WMV2)
        c->max_b_frames = 0;
    // Players and the DVD multiplexer cut MPEG streams at GOPs: none may refer back.
    if (codec->id == AV_CODEC_ID_MPEG1VIDEO || codec->id == AV_CODEC_ID_MPEG2VIDEO) {
        c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        // FFmpeg closes GOPs only without scene-change detection
        av_opt_set_int(c, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
    }

    m_pass = static_cast<int>(settings.getInt("twopass.pass", 0));
    if (m_pass == 1 || m_pass == 2) {
        std::string uri = getString(settings, "twopass.loguri");
        m_logPath = uri.empty() ? std::string() : localPath(uri);
        // A log file is optional when m_collect is set or m_given already holds the first pass's
        // text; otherwise neither pass could hand over its statistics.
        if (m_logPath.empty() && !m_collect && m_given.empty())
            fail(PLEXO_ERROR_MISSINGENTRY, "two-pass encoding without \"twopass.loguri\"");
        if (m_pass == 1) {
            c->flags |= AV_CODEC_FLAG_PASS1;
        } else {
            std::string stats = m_given;
            // Text in m_given takes precedence over the file. An empty file is treated like a
            // missing one, since a second pass has nothing to plan with.
            if (stats.empty() && (!readWholeFile(m_logPath, stats) || stats.empty()))
                fail(PLEXO_ERROR_OPENFILE, "the two-pass log \"" + m_logPath + "\" of pass 1 cannot be read");
            if (secondPassCanReach(stats)) {
                // Copied into FFmpeg's own memory because the context keeps the pointer while
                // encoding; close() releases it with av_freep.
                c->stats_in = av_strdup(stats.c_str());
                c->flags |= AV_CODEC_FLAG_PASS2;
                if (!secondPassOpens(codec)) {
                    // Both the statistics and the flag are taken back, otherwise the real open
                    // below would meet the same refusal in this process.
                    av_freep(&c->stats_in);
                    c->flags &= ~AV_CODEC_FLAG_PASS2;
                    m_pass = 0;
                }
            } else {
                m_pass = 0;
            }
        }
    } else {
        m_pass = 0;
    }
    // Starts the log afresh for this stream; text left from an earlier one would be written out
    // along with it in finish().
    m_stats.clear();
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
        failAv(PLEXO_ERROR_INITENCODER, "cannot open the " + std::string(codec->name) + " encoder", r);

    m_desc->setString("mediatype", "video");
    m_desc->setInt("width", c->width);
    m_desc->setInt("height", c->height);
    setRational(*m_desc, "framerate", c->framerate);
    if (c->sample_aspect_ratio.num > 0)
        setRational(*m_desc, "pixelaspectratio", c->sample_aspect_ratio);
}

// Works like openVideo, but rate and channel count are chosen separately, so one may come from the
// settings and the other from the packet.
void EncoderCore::openAudio(const Table& settings, const Table& first, const AVCodec* codec) {
    AVCodecContext* c = m_ctx;
    int rate = static_cast<int>(positive(settings, "samplerate") ? positive(settings, "samplerate") : positive(first, "samplerate"));
    int channels = static_cast<int>(positive(settings, "channels") ? positive(settings, "channels") : positive(first, "channels"));
    if (rate <= 0 || channels <= 0 || channels > 8)
        fail(PLEXO_ERROR_INITENCODER, "no sample rate and channel count to encode");
    // Takes the nearest rate the codec offers; the list ends with 0. From 44100, 48000 and 32000,
    // a wish for 40000 becomes 44100. On a tie the earlier entry stays. The resampler later
    // converts to this rate.
    if (codec->supported_samplerates) {
        int best = codec->supported_samplerates[0];
        for (const int* r = codec->supported_samplerates; *r; ++r)
            if (std::abs(*r - rate) < std::abs(best - rate))
                best = *r;
        rate = best;
    }
    c->sample_rate = rate;
    // One tick is one sample, which lets m_samples serve directly as the time stamp.
    c->time_base = {1, rate};
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&c->ch_layout, channels);
    int64_t bitrate = positive(settings, "bitrate");
    // So 192 becomes 192000, while 10000 and above are taken as bit/s already.
    if (bitrate > 0 && bitrate < 10000)
        bitrate *= 1000; // the profiles give audio rates in kbit/s
    c->bit_rate = bitrate > 0 ? bitrate : (channels > 1 ? 192000 : 96000);
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0)
        failAv(PLEXO_ERROR_INITENCODER, "cannot open the " + std::string(codec->name) + " encoder", r);
    // Allocated after opening because frame_size is known only then; it is 0 for codecs that take
    // any number of samples. The size is a starting one, as the fifo grows when written to.
    m_fifo = av_audio_fifo_alloc(c->sample_fmt, channels, std::max(c->frame_size, 1024));
    if (!m_fifo)
        throw std::bad_alloc();
    // Sample counting starts at 0, so the stream's first time is kept aside and added back to the
    // time stamps in sendFrame.
    m_origin = first.getDouble("presentationtime", 0);
    m_desc->setString("mediatype", "audio");
    m_desc->setInt("samplerate", rate);
    describeChannels(*m_desc, channels);
    m_desc->setInt("ffmpeg.framesize", c->frame_size);
    m_desc->setInt("ffmpeg.blockalign", c->block_align);
    m_desc->setInt("ffmpeg.initialpadding", c->initial_padding);
}

// May add no packet, one or several to "out", as codecs hold frames back. Packets without data, or
// arriving while no encoder is open, are ignored.
void EncoderCore::encode(const Table& packet, std::deque<Ref<Table>>& out) {
    if (!m_ctx || !packet.get("data"))
        return;
    if (m_ctx->codec_type == AVMEDIA_TYPE_VIDEO)
        encodeVideo(packet, out);
    else
        encodeAudio(packet, out);
}

namespace {

// FFmpeg calls this when the last reference to the buffer goes. Deleting the held Ref drops the
// claim on the packet's data; the byte pointer is not freed here because the Data owns it.
void releaseHeldData(void* held, uint8_t*) { delete static_cast<Ref<Data>*>(held); }

// The frame refers to the packet's planes, which the codec reads and never writes (packet
// data never changes): no copy. The codec holds the data for as long as it keeps the frame.
bool referPlanes(AVFrame* frame, const PictureView& src) {
    // Without an owner to hold on to, the planes could vanish while the codec still reads them;
    // false makes encodeVideo copy instead.
    if (!src.keep)
        return false;
    auto* held = new Ref<Data>(src.keep);
    // One buffer over the whole data covers all planes. Once it is created the buffer owns "held",
    // so it is deleted by hand only if creation fails. The read-only flag makes FFmpeg copy before
    // any writing.
    frame->buf[0] = av_buffer_create(const_cast<uint8_t*>(src.keep->bytes()), src.keep->size(), releaseHeldData, held,
                                     AV_BUFFER_FLAG_READONLY);
    if (!frame->buf[0]) {
        delete held;
        throw std::bad_alloc();
    }
    for (int i = 0; i < 4; ++i) {
        frame->data[i] = const_cast<uint8_t*>(src.planes[i]);
        frame->linesize[i] = src.strides[i];
    }
    return true;
}

} // namespace

void EncoderCore::encodeVideo(const Table& packet, std::deque<Ref<Table>>& out) {
    PictureView src = pictureOf(packet);
    AVCodecContext* c = m_ctx;
    // Drops this side's reference to the previous picture; the codec keeps its own if it still
    // needs it. Format and size are set next, since av_frame_get_buffer works from them.
    av_frame_unref(m_frame);
    m_frame->format = c->pix_fmt;
    m_frame->width = c->width;
    m_frame->height = c->height;
    // Planes are passed on directly only if format and size match and the format is planar. The
    // format comparison comes first, so the descriptor is looked up only for a format the codec
    // uses.
    const bool asIs = src.format == c->pix_fmt && src.width == c->width && src.height == c->height &&
                      (av_pix_fmt_desc_get(src.format)->flags & AV_PIX_FMT_FLAG_PLANAR);
    if (!asIs || !referPlanes(m_frame, src)) {
        int r = av_frame_get_buffer(m_frame, 0);
        if (r < 0)
            failAv(PLEXO_ERROR_NOMEM, "cannot allocate a picture", r);
        m_scaler.scale(src, c->pix_fmt, c->width, c->height, m_frame->data, m_frame->linesize);
    }
    double t = packet.getDouble("presentationtime", 0);
    // Rounds to the nearest picture: at 25/1, 0.479 s gives 11.975 and so 12. If 12 was already
    // used, the picture gets 13.
    int64_t pts = std::llround(t * c->time_base.den / c->time_base.num);
    if (m_lastPts != INT64_MIN && pts <= m_lastPts)
        pts = m_lastPts + 1; // the codec needs rising time stamps
    m_lastPts = pts;
    m_frame->pts = pts;
    sendFrame(m_frame, out);
}

void EncoderCore::encodeAudio(const Table& packet, std::deque<Ref<Table>>& out) {
    SamplesView s = samplesOf(packet);
    if (s.count <= 0)
        return;
    AVCodecContext* c = m_ctx;
    SampleFormat in{s.format, s.rate, s.channels};
    // Set up on the first packet and again whenever the input format changes. The output side
    // stays the codec's, so the samples in the fifo are all of one kind.
    if (!m_resampler.ready() || !(in == m_resampler.input()))
        m_resampler.setUp(in, {c->sample_fmt, c->sample_rate, c->ch_layout.nb_channels});
    Resampler::Result r = m_resampler.convert(s.planes, s.count);
    if (r.count > 0 && av_audio_fifo_write(m_fifo, reinterpret_cast<void**>(r.planes), r.count) < r.count)
        fail(PLEXO_ERROR_NOMEM, "cannot keep samples for the encoder");
    // Samples short of a full frame stay in the fifo for the next packet or for finish().
    fifoToCodec(false, out);
}

// Cuts the fifo into frames of the codec's size, or 1152 if it has none. With 2500 samples and
// 1152 per frame, two frames go out and 196 samples remain; "all" sends those too, as a short last
// frame.
void EncoderCore::fifoToCodec(bool all, std::deque<Ref<Table>>& out) {
    AVCodecContext* c = m_ctx;
    int chunk = c->frame_size > 0 ? c->frame_size : 1152;
    while (av_audio_fifo_size(m_fifo) >= chunk || (all && av_audio_fifo_size(m_fifo) > 0)) {
        int n = std::min(chunk, av_audio_fifo_size(m_fifo));
        av_frame_unref(m_frame);
        m_frame->format = c->sample_fmt;
        m_frame->sample_rate = c->sample_rate;
        av_channel_layout_copy(&m_frame->ch_layout, &c->ch_layout);
        m_frame->nb_samples = n;
        int r = av_frame_get_buffer(m_frame, 0);
        if (r < 0)
            failAv(PLEXO_ERROR_NOMEM, "cannot allocate samples", r);
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(m_frame->data), n);
        // Time comes from the count of samples sent, not from packet times, so frames follow
        // without gaps: 0, 1152, 2304.
        m_frame->pts = m_samples;
        m_samples += n;
        sendFrame(m_frame, out);
    }
}

// Hands over one frame, or null to start draining, then collects the finished packets. The loop
// must empty the codec: with output left waiting, the next send could return EAGAIN, which is
// treated as an error here.
void EncoderCore::sendFrame(AVFrame* frame, std::deque<Ref<Table>>& out) {
    int r = avcodec_send_frame(m_ctx, frame);
    if (r < 0 && r != AVERROR_EOF)
        failAv(PLEXO_ERROR_ENCODE, "the " + std::string(m_ctx->codec->name) + " encoder refused a frame", r);
    for (;;) {
        r = avcodec_receive_packet(m_ctx, m_packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0)
            failAv(PLEXO_ERROR_ENCODE, "the " + std::string(m_ctx->codec->name) + " encoder failed", r);
        Ref<Table> p = m_desc->clone();
        AVRational tb = m_ctx->time_base;
        double offset = m_ctx->codec_type == AVMEDIA_TYPE_AUDIO ? m_origin : 0;
        // Each time stamp stands in for the other when the codec leaves one out.
        int64_t pts = m_packet->pts != AV_NOPTS_VALUE ? m_packet->pts : m_packet->dts;
        int64_t dts = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : pts;
        if (m_ctx->codec_type == AVMEDIA_TYPE_AUDIO && offset != 0) {
            // samples count from the stream's first time
            int64_t shift = std::llround(offset * tb.den / tb.num);
            pts += shift;
            dts += shift;
        }
        p->setDouble("presentationtime", static_cast<double>(pts) * av_q2d(tb));
        p->setInt("ffmpeg.pts", pts);
        p->setInt("ffmpeg.dts", dts);
        p->setInt("ffmpeg.duration", m_packet->duration);
        p->setInt("keyframe", (m_packet->flags & AV_PKT_FLAG_KEY) != 0);
        setData(*p, "data", m_packet->data, static_cast<size_t>(m_packet->size));
        out.push_back(p);
        av_packet_unref(m_packet);
        // stats_out holds just the latest picture's entry and is overwritten by the next, so it is
        // gathered packet by packet.
        if ((m_ctx->flags & AV_CODEC_FLAG_PASS1) && m_ctx->stats_out)
            m_stats += m_ctx->stats_out;
    }
}

// The order matters: leftover samples go in before the null frame, after which the codec takes no
// more, and the log is written after draining, since pictures held back add their entries only
// then. Afterwards the core needs a new open().
void EncoderCore::finish(std::deque<Ref<Table>>& out) {
    if (!m_ctx)
        return;
    if (m_fifo)
        fifoToCodec(true, out);
    sendFrame(nullptr, out);
    if (m_pass == 1 && !m_logPath.empty())
        writeWholeFile(m_logPath, m_stats);
    close();
}

// ---- node -----------------------------------------------------------------------------

namespace {

// Wraps the core as a node with one input and one output. The core is opened by the first data
// packet and closed at the end of the stream, so the same node can encode a further stream after
// that.
class EncoderNode final : public MediaNode {
public:
    EncoderNode(Node& node, const std::string& type) : MediaNode(node, type), m_core(node.context(), type) {
        // pictures as the video codecs take them, or 16-bit samples; the alternative fitting
        // the producer is kept when it connects
        auto video = describe("video");
        describePixelFormat(*video, AV_PIX_FMT_YUV420P);
        auto audio = describe("audio");
        describeSampleFormat(*audio, AV_SAMPLE_FMT_S16);
        auto alts = make<List>(context());
        alts->add(video);
        alts->add(audio);
        m_in = addPort(false, "ffmpeg05.encoder.in", alts);
        m_out = addPort(true, "ffmpeg05.encoder.out", describe(nullptr));
    }

    // Narrows the input port to video or audio by the producer's first alternative. If the
    // producer names no media type, or one that is not offered, both alternatives stay.
    void connected(Port& port, Connector& connector) override {
        if (&port != m_in)
            return;
        Port* remote = connector.peer() ? connector.peer()->port() : nullptr;
        auto theirs = remote ? descriptionAlternatives(remote->description()) : std::vector<Ref<Table>>{};
        std::string media = theirs.empty() ? "" : getString(*theirs.front(), "mediatype");
        for (auto& alt : descriptionAlternatives(m_in->description()))
            if (!media.empty() && getString(*alt, "mediatype") == media) {
                m_in->setDescription(alt);
                break;
            }
    }

protected:
    bool step() override {
        Ref<Table> p = nextInput(m_in, m_out, m_box);
        if (!p)
            return true;
        if (p->get("data")) {
            // Opening waits for data because only now are both the output port's settings and a
            // real packet at hand.
            if (!m_core.isOpen()) {
                Ref<Table> settings = wanted(m_out);
                m_core.open(*settings, *p);
            }
            m_core.encode(*p, m_box);
        }
        // Checked after the data, so a packet carrying both has its content encoded before the
        // stream is closed.
        if (p->getInt("endofstream", 0)) {
            // Cloned before finish() closes the core. If nothing was encoded, the wanted settings
            // describe the closing packet instead.
            Ref<Table> end = (m_core.description() ? m_core.description() : wanted(m_out))->clone();
            m_core.finish(m_box);
            stripPacketKeys(*end);
            end->setInt("endofstream", 1);
            // Queued behind what finish() drained, so the end mark is the last packet of the
            // stream.
            m_box.push_back(end);
        }
        flush(m_out, m_box);
        return true;
    }

private:
    Port* m_in;
    Port* m_out;
    EncoderCore m_core;
    std::deque<Ref<Table>> m_box;
};

} // namespace

std::unique_ptr<NodeBehaviour> makeEncoder(Node& node, const std::string& type) { return std::make_unique<EncoderNode>(node, type); }

} // namespace plexo::ffmpeg
