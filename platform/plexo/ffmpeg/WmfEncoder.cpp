// Windows Media encoder node: two encoder cores and one ASF multiplexer core.
#include "WmfEncoder.h"

#include "Encoder.h"
#include "MediaFormats.h"
#include "Muxer.h"

namespace plexo::ffmpeg {

namespace {

// Encodes pictures and sound and multiplexes them into one ASF file. Nothing starts until a
// command has brought the properties; start then opens the multiplexer and gives a slot to each
// connected input that is to be written. With a second-pass input connected, analyse first runs
// the other video input to its end and hands the statistics to the real video encoder. After that
// feed moves packets from the inputs through the encoders into their slots, and pump writes them
// out, until the multiplexer is done.
class WmfEncoder final : public MediaNode {
public:
    WmfEncoder(Node& node, const std::string& type)
        : MediaNode(node, type), m_analysis(node.context(), type), m_video(node.context(), type), m_audio(node.context(), type) {
        auto cmd = newTable(context());
        cmd->setString("portclass", "staticcommand");
        m_cmd = addPort(false, "wmf.encoder.command.in", cmd);
        auto video = describe("video");
        describePixelFormat(*video, AV_PIX_FMT_YUV420P);
        m_videoIn = addPort(false, "wmf.encoder.video.in", video);
        m_secondIn = addPort(false, "wmf.encoder.video.in.secondpass", video->clone());
        m_audioIn = addPort(false, "wmf.encoder.audio.in", audioDescription());
    }

protected:
    // The audio port is described anew because its sample rate and channel count come from these
    // properties.
    void onInputCommand(Port&, Table& c) override {
        m_props = Ref<Table>::share(&c);
        m_audioIn->setDescription(audioDescription());
    }

    bool step() override {
        drainCommands(m_cmd);
        if (m_mux && m_mux->done()) {
            finishedForNow();
            return true;
        }
        if (!m_mux && !start())
            return true;
        bool moved = false, more = false;
        if (m_analysing) {
            moved = analyse();
        } else {
            moved = feed(m_videoSource, m_video, videoSettings(2), m_videoSlot, m_videoEnded);
            // The call stands left of the || on purpose: the other way round, a round that moved
            // video would skip audio.
            if (m_audioSlot >= 0)
                moved = feed(m_audioIn, m_audio, audioSettings(), m_audioSlot, m_audioEnded) || moved;
            more = m_mux->pump(); // an encoder may hand over more packets than one call writes
        }
        // writing may have made room for input that waits already (and will not wake us)
        bool waiting = !m_analysing && ((m_videoSlot >= 0 && m_mux->wantsMore(m_videoSlot) && peek(m_videoSource)) ||
                                        (m_audioSlot >= 0 && m_mux->wantsMore(m_audioSlot) && peek(m_audioIn)));
        // While analysing, only moved counts. The round that ends the analysis has moved a packet,
        // so the node stays awake and goes on to the second pass.
        if ((m_mux && m_mux->done()) || (!moved && !more && !waiting))
            finishedForNow(); // new input wakes the node
        return true;
    }

private:
    Ref<Table> audioDescription() {
        auto a = describe("audio");
        describeSampleFormat(*a, AV_SAMPLE_FMT_S16);
        if (m_props) {
            a->setInt("samplerate", m_props->getInt("samplerate", 44100));
            describeChannels(*a, static_cast<int>(m_props->getInt("channels", 2)));
        }
        return a;
    }

    Ref<Table> videoSettings(int pass) {
        auto s = newTable(context());
        s->setString("format", "wmv2.video");
        if (m_props) {
            s->setInt("bitrate", m_props->getInt("bitrate", 0));
            s->setInt("bitrate.max", m_props->getInt("bitrate.max", 0));
        }
        if (m_twoPass)
            s->setInt("twopass.pass", pass);
        return s;
    }

    // The defaults of 44100 and 2 match those in audioDescription, so the encoder is set up for
    // what the port asks for.
    Ref<Table> audioSettings() {
        auto s = newTable(context());
        s->setString("format", "wmav2.audio");
        if (m_props) {
            s->setInt("bitrate", m_props->getInt("bitrate.audio", 0));
            s->setInt("samplerate", m_props->getInt("samplerate", 44100));
            s->setInt("channels", m_props->getInt("channels", 2));
        }
        return s;
    }

    // Without properties the node rests, but a packet already waiting then is an error, as there
    // is no file to write it to.
    bool start() {
        bool anyData = isConnected(m_videoIn) || isConnected(m_audioIn);
        if (!m_props) {
            if (anyData && (peek(m_videoIn) || peek(m_audioIn)))
                fail(PLEXO_ERROR_MISSINGENTRY, "wmf.encoder has no properties on wmf.encoder.command.in");
            finishedForNow();
            return false;
        }
        std::string uri = getString(*m_props, "uri");
        if (uri.empty())
            fail(PLEXO_ERROR_MISSINGENTRY, "wmf.encoder properties without \"uri\"");
        // Once m_mux is set, step does not come here again, so the "uri" of a later command opens
        // no other file.
        m_mux = std::make_unique<MuxerCore>(context(), type(), "asf", localPath(uri));
        m_twoPass = isConnected(m_secondIn);
        m_analysing = m_twoPass && isConnected(m_videoIn);
        m_videoSource = m_twoPass ? m_secondIn : m_videoIn;
        // -1 marks an input that is not connected; feed and the waiting test in step pass over it.
        m_videoSlot = isConnected(m_videoSource) ? m_mux->addSlot() : -1;
        m_audioSlot = isConnected(m_audioIn) ? m_mux->addSlot() : -1;
        if (m_twoPass) {
            m_analysis.collectStatistics();
            m_video.collectStatistics();
        }
        return true;
    }

    // The first pass: encoded to learn the pictures, nothing of it is kept but statistics.
    bool analyse() {
        Ref<Table> p = take(m_videoIn);
        if (!p)
            return false;
        std::deque<Ref<Table>> discard;
        // One packet may carry both data and the end mark, so the two are tested apart and the
        // data is encoded before the encoder is finished.
        if (p->get("data")) {
            if (!m_analysis.isOpen())
                m_analysis.open(*videoSettings(1), *p);
            m_analysis.encode(*p, discard);
        }
        if (p->getInt("endofstream", 0)) {
            m_analysis.finish(discard);
            // Handed over before m_analysing falls, since feed may open m_video from the next
            // round on.
            m_video.useStatistics(m_analysis.statistics());
            m_analysing = false;
        }
        return true;
    }

    // Takes at most one packet, and only while the multiplexer wants more for this slot, so that
    // one stream cannot run far ahead of the other. The encoder is opened by the first packet with
    // data. False means that nothing was taken.
    bool feed(Port* in, EncoderCore& core, Ref<Table> settings, int slot, bool& ended) {
        if (slot < 0 || ended || !m_mux->wantsMore(slot))
            return false;
        Ref<Table> p = take(in);
        if (!p)
            return false;
        std::deque<Ref<Table>> out;
        if (p->get("data")) {
            if (!core.isOpen())
                core.open(*settings, *p);
            core.encode(*p, out);
        }
        if (p->getInt("endofstream", 0)) {
            core.finish(out);
            ended = true;
        }
        for (auto& e : out)
            m_mux->push(slot, e);
        // Ended only after the push above, which still carries the packets that finish drained
        // from the encoder.
        if (ended)
            m_mux->endSlot(slot);
        return true;
    }

    Port* m_cmd;
    Port* m_videoIn;
    Port* m_secondIn;
    Port* m_audioIn;
    // Null until start chooses between m_videoIn and m_secondIn.
    Port* m_videoSource = nullptr;
    Ref<Table> m_props;
    EncoderCore m_analysis, m_video, m_audio;
    std::unique_ptr<MuxerCore> m_mux;
    int m_videoSlot = -1, m_audioSlot = -1;
    bool m_twoPass = false, m_analysing = false, m_videoEnded = false, m_audioEnded = false;
};

} // namespace

std::unique_ptr<NodeBehaviour> makeWmfEncoder(Node& node, const std::string& type) { return std::make_unique<WmfEncoder>(node, type); }

} // namespace plexo::ffmpeg
