// Multiplexing over libavformat. MuxerCore interleaves the encoded packets of its streams
// ("slots") into one file, written aside and renamed into place once whole. The multiplexer
// node ("ffmpeg05.muxxer") feeds one core from its stream inputs; the file writer
// ("filewriter") writes a single encoded stream as it comes (an elementary stream).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "AsideFile.h"
#include "MediaNode.h"

struct AVFormatContext;
struct AVPacket;

namespace plexo::ffmpeg {

class MuxerCore {
public:
    // muxer: FFmpeg's short name ("vob", "avi", "asf", ...).
    MuxerCore(Context* c, std::string who, std::string muxer, std::string path);
    ~MuxerCore(); // an unfinished file is removed
    MuxerCore(const MuxerCore&) = delete;
    MuxerCore& operator=(const MuxerCore&) = delete;

    int addSlot();
    // True when the slot waits for its next packet.
    bool wantsMore(int slot) const;
    void push(int slot, Ref<Table> encoded);
    void endSlot(int slot);
    // Writes what can be written in time order; the trailer once every slot ended. True
    // when packets that could be written still wait (it writes a bounded number per call).
    // Once it failed, the core stays failed: each call fails again and nothing is written.
    bool pump();
    bool done() const { return m_done; }

private:
    struct Slot {
        std::deque<Ref<Table>> packets;
        bool ended = false;
        int stream = -1;
        AVRational timebase{1, 90000};
        // MPEG video in a program stream: each packet is written once the next one came,
        // with the next picture's leading headers moved to its end.
        bool headersToPrevious = false;
        AVPacket* held = nullptr;
    };
    bool pumpSome();
    void begin();
    void write(Slot& s);
    void send(AVPacket* pkt);
    AVPacket* holdBack(Slot& s, AVPacket* pkt);
    void closeFile();
    double headTime(const Slot& s) const;

    Context* m_context;
    std::string m_who, m_muxer, m_path;
    AsideFile m_file;
    std::vector<Slot> m_slots;
    AVFormatContext* m_fmt = nullptr;
    bool m_begun = false, m_done = false;
    int m_failed = PLEXO_OK;
    std::string m_failure;
};

std::unique_ptr<NodeBehaviour> makeMuxer(Node& node, const std::string& type);
std::unique_ptr<NodeBehaviour> makeFileWriter(Node& node, const std::string& type);

} // namespace plexo::ffmpeg
