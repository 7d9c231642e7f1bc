// Multiplexer core, the multiplexer node and the elementary-stream file writer.
#include "Muxer.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "MediaFormats.h"

namespace plexo::ffmpeg {

// m_file is built from m_path, since path has been moved from by then. This relies on m_path being
// declared before m_file in the class. FFmpeg's side is set up later, by begin.
MuxerCore::MuxerCore(Context* c, std::string who, std::string muxer, std::string path)
    : m_context(c), m_who(std::move(who)), m_muxer(std::move(muxer)), m_path(std::move(path)), m_file(m_path) {}

MuxerCore::~MuxerCore() { closeFile(); }

// Serves both the destructor and a failed pump, so it has to cope with any stage of the work.
// Freed pointers are left null, so a second call finds nothing to free twice.
void MuxerCore::closeFile() {
    for (Slot& s : m_slots)
        av_packet_free(&s.held);
    if (m_fmt) {
        // avformat_free_context does not close the output, so pb has to be closed first, while the
        // context still exists.
        if (m_fmt->pb)
            avio_closep(&m_fmt->pb);
        avformat_free_context(m_fmt);
        m_fmt = nullptr;
    }
    m_file.discard();
}

// Callers get an index, not a pointer, because the vector may move its slots as it grows. Add
// every slot before the first packets are pumped: begin makes the streams once, and a slot without
// a stream has its packets dropped by write.
int MuxerCore::addSlot() {
    m_slots.emplace_back();
    return static_cast<int>(m_slots.size()) - 1;
}

// One queued packet is enough to turn this false, so a caller that asks before each push keeps at
// most one packet per slot. An unknown index throws std::out_of_range.
bool MuxerCore::wantsMore(int slot) const {
    const Slot& s = m_slots.at(static_cast<size_t>(slot));
    return !s.ended && s.packets.empty();
}

// The first table pushed also describes the stream: begin reads codec, size, rates and extradata
// from it.
void MuxerCore::push(int slot, Ref<Table> encoded) { m_slots.at(static_cast<size_t>(slot)).packets.push_back(std::move(encoded)); }

// Packets already queued are still written; ending only tells pumpSome not to wait for more from
// this slot.
void MuxerCore::endSlot(int slot) { m_slots.at(static_cast<size_t>(slot)).ended = true; }

// Time in seconds of the slot's first packet, so that streams with different time bases can be
// compared. The decoding time is preferred: a dts of 3600 in a time base of 1/90000 gives 0.04.
// Without a dts or a valid time base, "presentationtime" is used. The queue must not be empty.
double MuxerCore::headTime(const Slot& s) const {
    const Table& p = *s.packets.front();
    AVRational tb;
    if (p.get("ffmpeg.dts") && getRational(p, "ffmpeg.timebase", tb))
        return static_cast<double>(p.getInt("ffmpeg.dts", 0)) * av_q2d(tb);
    return p.getDouble("presentationtime", 0);
}

// Creates the format context, one stream per slot that has data, then the output file and its
// header. Each stream is described by the first packet of its slot, which stays queued for write.
// Failures simply throw; pump then cleans up whatever was made so far.
void MuxerCore::begin() {
    const AVOutputFormat* of = av_guess_format(m_muxer.c_str(), nullptr, nullptr);
    if (!of)
        fail(PLEXO_ERROR_INITENCODER, "this FFmpeg has no \"" + m_muxer + "\" multiplexer");
    int r = avformat_alloc_output_context2(&m_fmt, of, nullptr, m_file.part().c_str());
    if (r < 0)
        failAv(PLEXO_ERROR_INITENCODER, "cannot set up the \"" + m_muxer + "\" multiplexer", r);
    for (Slot& s : m_slots) {
        if (s.packets.empty())
            continue; // a stream that ended without data has no place in the file
        const Table& p = *s.packets.front();
        std::string codec = getString(p, "format");
        AVCodecID id = codecIdOf(codec);
        if (id == AV_CODEC_ID_NONE)
            fail(PLEXO_ERROR_INVALIDDATA, "cannot multiplex packets of format \"" + codec + "\"");
        AVStream* st = avformat_new_stream(m_fmt, nullptr);
        if (!st)
            throw std::bad_alloc();
        AVCodecParameters* cp = st->codecpar;
        cp->codec_id = id;
        cp->bit_rate = p.getInt("bitrate", 0);
        AVRational r;
        // Either sign is enough: a packet without "mediatype" still counts as audio when its codec
        // is an audio codec.
        if (getString(p, "mediatype") == "audio" || avcodec_get_type(id) == AVMEDIA_TYPE_AUDIO) {
            cp->codec_type = AVMEDIA_TYPE_AUDIO;
            cp->sample_rate = static_cast<int>(p.getInt("samplerate", 0));
            av_channel_layout_default(&cp->ch_layout, static_cast<int>(p.getInt("channels", 2)));
            cp->frame_size = static_cast<int>(p.getInt("ffmpeg.framesize", 0));
            cp->block_align = static_cast<int>(p.getInt("ffmpeg.blockalign", 0));
            cp->initial_padding = static_cast<int>(p.getInt("ffmpeg.initialpadding", 0));
        } else {
            cp->codec_type = AVMEDIA_TYPE_VIDEO;
            cp->width = static_cast<int>(p.getInt("width", 0));
            cp->height = static_cast<int>(p.getInt("height", 0));
            cp->format = AV_PIX_FMT_YUV420P;
            if (getRational(p, "pixelaspectratio", r))
                cp->sample_aspect_ratio = st->sample_aspect_ratio = r;
            if (getRational(p, "framerate", r))
                st->avg_frame_rate = st->r_frame_rate = r;
        }
        if (Ref<Data> extra = getData(p, "ffmpeg.extradata"); extra && extra->size() > 0) {
            // The format context owns this buffer and frees it with FFmpeg's allocator, so it must
            // come from there too. FFmpeg also requires the zeroed padding behind the data, which
            // extradata_size leaves out.
            cp->extradata = static_cast<uint8_t*>(av_mallocz(extra->size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!cp->extradata)
                throw std::bad_alloc();
            std::memcpy(cp->extradata, extra->bytes(), extra->size());
            cp->extradata_size = static_cast<int>(extra->size());
        }
        if (!getRational(p, "ffmpeg.timebase", s.timebase))
            s.timebase = {1, 90000};
        // Only these two codecs in a program stream need holdBack; elsewhere write sends each
        // packet at once.
        s.headersToPrevious = (id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO) &&
                              (m_muxer == "mpeg" || m_muxer == "vob");
        // Only a wish: avformat_write_header may choose another time base for the stream. The slot
        // keeps its own, and write converts between the two.
        st->time_base = s.timebase;
        s.stream = st->index;
    }
    // Reached when every slot ended without a packet, or when there are no slots. It comes before
    // avio_open, so no output is opened for nothing.
    if (m_fmt->nb_streams == 0)
        fail(PLEXO_ERROR_NOTENOUGHDATA, "no encoded data arrived for \"" + m_path + "\"");
    // FFmpeg writes to the part file; the final path appears only in messages until commit.
    r = avio_open(&m_fmt->pb, ffmpegFileUrl(m_file.part()).c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        failAv(PLEXO_ERROR_OPENFILE, "cannot write \"" + m_path + "\"", r);
    // Stands after the check, so it is reached only once avio_open has really opened the part
    // file.
    m_file.madeElsewhere();
    r = avformat_write_header(m_fmt, nullptr);
    if (r < 0)
        failAv(PLEXO_ERROR_WRITE, "cannot start \"" + m_path + "\"", r);
    m_begun = true;
}

// Takes the slot's first packet off the queue, turns it into an AVPacket and sends it, or lets
// holdBack delay it. A table without data, or of a slot without a stream, is dropped silently.
void MuxerCore::write(Slot& s) {
    Ref<Table> p = s.packets.front();
    s.packets.pop_front();
    Ref<Data> data = getData(*p, "data");
    if (!data || data->size() == 0 || s.stream < 0)
        return;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, static_cast<int>(data->size())) < 0) {
        av_packet_free(&pkt);
        throw std::bad_alloc();
    }
    std::memcpy(pkt->data, data->bytes(), data->size());
    // A missing dts is taken to equal the pts, which holds for streams without reordered pictures.
    if (p->get("ffmpeg.pts")) {
        pkt->pts = p->getInt("ffmpeg.pts", 0);
        pkt->dts = p->getInt("ffmpeg.dts", pkt->pts);
        pkt->duration = p->getInt("ffmpeg.duration", 0);
    } else {
        // Seconds become ticks of the slot's time base: 2.0 s at 1/90000 gives 180000. Rounding,
        // not truncating, keeps a time such as 0.04 from landing one tick early.
        pkt->pts = pkt->dts = std::llround(p->getDouble("presentationtime", 0) / av_q2d(s.timebase));
    }
    // A packet that does not say counts as a key frame, as audio packets generally are.
    if (p->getInt("keyframe", 1))
        pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->stream_index = s.stream;
    // Uses the stream's time base as it stands after the header was written, which may differ from
    // the one begin asked for.
    av_packet_rescale_ts(pkt, s.timebase, m_fmt->streams[s.stream]->time_base);
    if (s.headersToPrevious)
        pkt = holdBack(s, pkt);
    if (pkt)
        send(pkt);
}

// Takes ownership of the packet. av_interleaved_write_frame takes over its data even on failure,
// so only the shell is freed here, and that happens before the error is thrown.
void MuxerCore::send(AVPacket* pkt) {
    int r = av_interleaved_write_frame(m_fmt, pkt);
    av_packet_free(&pkt);
    if (r < 0)
        failAv(PLEXO_ERROR_WRITE, "cannot write to \"" + m_path + "\"", r);
}

namespace {

// Where the first picture start code (00 00 01 00) begins; 0 when there is none.
int pictureStart(const uint8_t* d, int size) {
    // The bound keeps all four bytes inside the data; below four bytes the loop never runs. With
    // 00 00 01 00 starting at byte 30 the result is 30. A picture at byte 0 also gives 0, which
    // suits the caller: there are no headers to move.
    for (int i = 0; i + 3 < size; ++i)
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == 0)
            return i;
    return 0;
}

} // namespace

// The program stream multiplexer stamps a PES packet with the time of the first packet
// that begins in it, and readers give that time to the first picture whose start code
// begins in it. A key frame's sequence and GOP headers ahead of its picture can end one
// PES packet while the picture starts the next, which then carries the following picture's
// time for the key frame. Moving those headers to the end of the packet before keeps the
// bytes in order and makes each packet begin at its picture.
AVPacket* MuxerCore::holdBack(Slot& s, AVPacket* pkt) {
    // Example: 500 bytes are held and a packet of 1000 comes with its picture at byte 30. The held
    // one grows to 530 and the new one shrinks to 970, so the total stays 1500 and the byte order
    // is unchanged.
    const int lead = pictureStart(pkt->data, pkt->size);
    // With nothing held, the very first packet keeps its headers, so the file still starts with
    // them.
    if (lead > 0 && s.held) {
        // Noted before growing, because av_grow_packet raises the size and may also move the data.
        const int before = s.held->size;
        if (av_grow_packet(s.held, lead) < 0) {
            // The new packet belongs to no slot yet, so it is freed here; the held one is left to
            // closeFile.
            av_packet_free(&pkt);
            throw std::bad_alloc();
        }
        std::memcpy(s.held->data + before, pkt->data, static_cast<size_t>(lead));
        std::memmove(pkt->data, pkt->data + lead, static_cast<size_t>(pkt->size - lead));
        av_shrink_packet(pkt, pkt->size - lead);
    }
    // Packets leave one call late, each with its own time stamps. The last one stays in the slot
    // until pumpSome sends it before the trailer.
    AVPacket* ready = s.held;
    s.held = pkt;
    return ready;
}

// Guards pumpSome: the first error is remembered, the unfinished file is dropped, and the same
// error is thrown now and on each later call.
bool MuxerCore::pump() {
    if (m_failed != PLEXO_OK)
        fail(m_failed, m_failure);
    try {
        return pumpSome();
    } catch (const Failure& f) {
        m_failed = f.result();
        m_failure = f.what();
    } catch (const std::bad_alloc&) {
        m_failed = PLEXO_ERROR_NOMEM;
        m_failure = "out of memory";
    }
    // a file with a hole must never be put in place
    closeFile();
    fail(m_failed, m_failure);
}

// Writes the header once every slot has shown a packet or ended, then repeatedly the earliest
// waiting packet, and finally the trailer. False means that it waits for input or is done; true
// means that it stopped at its limit.
bool MuxerCore::pumpSome() {
    if (m_done)
        return false;
    if (!m_begun) {
        for (auto& s : m_slots)
            if (s.packets.empty() && !s.ended)
                return false; // every stream must show its first packet before the header
        begin();
    }
    // The limit keeps one call short. The round with n at 63 returns before writing, so at most 63
    // packets go out per call.
    for (int n = 0; n < 64; ++n) {
        Slot* best = nullptr;
        for (auto& s : m_slots) {
            if (s.packets.empty()) {
                if (!s.ended)
                    return false; // interleaving needs the next packet of every stream
                continue;
            }
            // The strict comparison lets the slot added first win when times are equal. With heads
            // at 0.04 and 0.02, the second is written, and its slot must then be refilled before
            // the loop can go on.
            if (!best || headTime(s) < headTime(*best))
                best = &s;
        }
        // No candidate here means that every slot is both empty and ended, since an empty slot
        // still open has returned above.
        if (!best)
            break;
        if (n == 63)
            return true; // more next time
        write(*best);
    }
    for (auto& s : m_slots)
        if (!s.ended || !s.packets.empty())
            return false;
    // holdBack still keeps the last packet of an MPEG video slot, and it has to be in the file
    // before the trailer. The exchange clears the slot first, because send frees the packet even
    // when it fails.
    for (auto& s : m_slots)
        if (AVPacket* last = std::exchange(s.held, nullptr))
            send(last);
    int r = av_write_trailer(m_fmt);
    if (r < 0)
        failAv(PLEXO_ERROR_WRITE, "cannot finish \"" + m_path + "\"", r);
    // Closing flushes what is still buffered, so a full disk may show only here. Hence the result
    // is checked before commit puts the file in place.
    r = avio_closep(&m_fmt->pb);
    if (r < 0)
        failAv(PLEXO_ERROR_WRITE, "cannot finish \"" + m_path + "\"", r);
    m_file.commit();
    m_done = true;
    return false;
}

namespace {

Ref<Table> commandPortDescription(Context* c) {
    auto t = newTable(c);
    t->setString("portclass", "staticcommand");
    return t;
}

// What a stream input accepts after a "write" command: the encoder settings it names.
Ref<Table> streamDescription(Context* c, Table& command, const char* mediatype) {
    // A clone, so the changes below do not reach the table inside the command. Without a table
    // under "contentdescription" the description starts empty.
    Ref<Object> cd = command.get("contentdescription");
    Ref<Table> d = cd && cd->kind() == Kind::Table ? static_cast<Table&>(*cd).clone() : newTable(c);
    // Set after the clone, so the command's "mediatype", or else the port's own kind, wins over
    // the one in the content description. The file writer passes null and so leaves the kind open
    // unless the command names it.
    std::string media = getString(command, "mediatype", mediatype ? mediatype : "");
    if (!media.empty())
        d->setString("mediatype", media);
    d->setString("portclass", "data");
    return d;
}

// Feeds one MuxerCore from a video and an audio input. Format and path come from the main command
// port, while each input has its own command port that sets what the input accepts.
class MuxerNode final : public MediaNode {
public:
    MuxerNode(Node& node, const std::string& type) : MediaNode(node, type) {
        m_cmd = addPort(false, "ffmpeg05.muxxer.commandin", commandPortDescription(context()));
        for (int k = 0; k < 2; ++k) {
            std::string base = std::string("ffmpeg05.muxxer.") + kMedia[k] + ".0";
            m_streamCmd[k] = addPort(false, base + ".commandin", commandPortDescription(context()));
            m_in[k] = addPort(false, base + ".in", describe(kMedia[k]));
        }
    }

protected:
    void onInputCommand(Port& port, Table& c) override {
        if (&port == m_cmd) {
            // A key missing from the command keeps its earlier value, so format and uri may come
            // in separate commands. Both are read only when the core is made; later changes do not
            // affect the running file.
            m_format = getString(c, "format", m_format);
            m_uri = getString(c, "uri", m_uri);
            return;
        }
        for (int k = 0; k < 2; ++k)
            if (&port == m_streamCmd[k])
                m_in[k]->setDescription(streamDescription(context(), c, kMedia[k]));
    }

    bool step() override {
        // Commands go first, so that a format and uri waiting beside the first packets are known
        // before the core is made.
        drainCommands(m_cmd);
        for (Port* p : m_streamCmd)
            drainCommands(p);
        if (m_core && m_core->done()) {
            finishedForNow();
            return true;
        }
        if (!m_core) {
            if (!isConnected(m_in[0]) && !isConnected(m_in[1])) {
                finishedForNow();
                return true;
            }
            if (m_format.empty() || m_uri.empty()) {
                // Missing settings are an error only once data waits; until then the command may
                // still come.
                if (peek(m_in[0]) || peek(m_in[1]))
                    fail(PLEXO_ERROR_MISSINGENTRY, "multiplexer without \"format\" and \"uri\" on ffmpeg05.muxxer.commandin");
                finishedForNow();
                return true;
            }
            std::string muxer = muxerNameOf(m_format);
            if (muxer.empty())
                fail(PLEXO_ERROR_INVALIDARG, "unknown multiplexer format \"" + m_format + "\"");
            m_core = std::make_unique<MuxerCore>(context(), type(), muxer, localPath(m_uri));
            // Which inputs take part is settled here, once. An unconnected one gets -1 and no
            // slot, as pump would otherwise wait for its first packet without end.
            for (int k = 0; k < 2; ++k)
                m_slot[k] = isConnected(m_in[k]) ? m_core->addSlot() : -1;
        }
        bool moved = false;
        for (int k = 0; k < 2; ++k) {
            if (m_slot[k] < 0)
                continue;
            // Goes on until the slot has a packet or has ended, passing over tables without data.
            // A table may carry both data and "endofstream", so the push comes before the end.
            while (m_core->wantsMore(m_slot[k])) {
                Ref<Table> p = take(m_in[k]);
                if (!p)
                    break;
                moved = true;
                if (p->get("data"))
                    m_core->push(m_slot[k], p);
                if (p->getInt("endofstream", 0))
                    m_core->endSlot(m_slot[k]);
            }
        }
        bool more = m_core->pump();
        // writing may have made room for input that waits already (and will not wake us)
        for (int k = 0; k < 2; ++k)
            more = more || (m_slot[k] >= 0 && m_core->wantsMore(m_slot[k]) && peek(m_in[k]));
        // Going idle with work left would stall the graph, so this needs either a whole file or a
        // step that took nothing and found nothing more to do.
        if (m_core->done() || (!moved && !more))
            finishedForNow(); // new input wakes the node
        return true;
    }

private:
    static constexpr const char* kMedia[2] = {"video", "audio"};
    Port* m_cmd;
    Port* m_streamCmd[2];
    Port* m_in[2];
    int m_slot[2] = {-1, -1};
    std::string m_format, m_uri;
    std::unique_ptr<MuxerCore> m_core;
};

// Appends the data of each packet unchanged to one AsideFile and commits it at the end of the
// stream.
class FileWriter final : public MediaNode {
public:
    FileWriter(Node& node, const std::string& type) : MediaNode(node, type) {
        m_cmd = addPort(false, "filewriter.commandin", commandPortDescription(context()));
        m_in = addPort(false, "filewriter.datain", describe(nullptr));
    }

protected:
    void onInputCommand(Port&, Table& c) override {
        // A command table without a "command" entry counts as "write"; other commands are ignored.
        if (getString(c, "command", "write") != "write")
            return;
        // The engine writes '#' of a plain path as %23, as in its read commands.
        if (std::string uri = getString(c, "uri"); !uri.empty())
            m_path = readCommandPath(uri);
        m_in->setDescription(streamDescription(context(), c, nullptr));
    }

    bool step() override {
        drainCommands(m_cmd);
        if (m_failed != PLEXO_OK)
            fail(m_failed, m_failure); // a stream with a hole is not written on
        // Once the file is committed no more packets are taken, so late data cannot start a second
        // file over it.
        Ref<Table> p = m_done ? nullptr : take(m_in);
        if (!p) {
            finishedForNow();
            return true;
        }
        try {
            if (Ref<Data> d = getData(*p, "data"))
                file().write(d->bytes(), d->size());
            if (p->getInt("endofstream", 0)) {
                // Opens the file if no packet had data, so that there is something to commit.
                file().write(nullptr, 0); // an empty stream still makes its file
                m_file->commit();
                m_done = true;
                finishedForNow();
            }
        } catch (const Failure& f) {
            // The error is kept so that every later step fails the same way, and the file is let
            // go without a commit. A missing path ends up here too, so a command that comes
            // afterwards does not revive the node.
            m_failed = f.result();
            m_failure = f.what();
            m_file.reset();
            throw;
        }
        return true;
    }

private:
    // Opens the file on first use, when the command has had its chance to name the path. A later
    // command changes m_path but not the file already open.
    AsideFile& file() {
        if (m_path.empty())
            fail(PLEXO_ERROR_MISSINGENTRY, "file writer without a \"write\" command naming its \"uri\"");
        if (!m_file)
            m_file = std::make_unique<AsideFile>(m_path);
        return *m_file;
    }

    Port* m_cmd;
    Port* m_in;
    std::string m_path;
    std::unique_ptr<AsideFile> m_file;
    bool m_done = false;
    int m_failed = PLEXO_OK;
    std::string m_failure;
};

} // namespace

// The node classes are local to this source file, so these two functions are the way for others to
// create them.
std::unique_ptr<NodeBehaviour> makeMuxer(Node& node, const std::string& type) { return std::make_unique<MuxerNode>(node, type); }

std::unique_ptr<NodeBehaviour> makeFileWriter(Node& node, const std::string& type) {
    return std::make_unique<FileWriter>(node, type);
}

} // namespace plexo::ffmpeg
