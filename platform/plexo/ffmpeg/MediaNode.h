// Shared ground of the FFmpeg-backed node types: table helpers, FFmpeg errors, URIs, and a
// node base with ports, bounded queues and FFmpeg's log routed into the context log.
#pragma once

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include <deque>
#include <optional>
#include <string>

#include "Context.h"
#include "Graph.h"
#include "List.h"
#include "Node.h"
#include "Port.h"
#include "Table.h"
#include "Value.h"

namespace plexo::ffmpeg {

std::string avErrorText(int averr);
[[noreturn]] void failAv(int result, const std::string& what, int averr);

// Table helpers. Getters give the default for missing keys and values of another type.
std::string getString(const Table& t, const std::string& key, const std::string& def = "");
Ref<Data> getData(const Table& t, const std::string& key);
// Integers, doubles and fractions all count; false when missing or not positive-finite.
bool getRational(const Table& t, const std::string& key, AVRational& out);
void setRational(Table& t, const std::string& key, AVRational r);
void setData(Table& t, const std::string& key, const void* bytes, size_t size);
Ref<Table> newTable(Context* c);

// "file:///a/b%23c.mpg" -> "/a/b#c.mpg", a raw "file:///a/b #c.mpg" -> "/a/b #c.mpg" (see
// peru::fileReferenceToPath); anything that is no file URI is taken as a path.
std::string uriToPath(const std::string& uri);
// The local file a "uri" names: a file URI or a plain path. Any other scheme ("http:",
// "concat:", ...) fails with OPENFILE: the nodes read and write local files only.
std::string localPath(const std::string& uri);
// The file a read command's "uri" names. The engine writes each '#' of a name as %23;
// in a plain path that escape alone is undone (a file URI is decoded as a URI). A file
// whose name really holds "%23" is still found when no name with '#' exists.
std::string readCommandPath(const std::string& uri);
// How FFmpeg is told to open exactly that local file, whatever its name looks like.
inline std::string ffmpegFileUrl(const std::string& path) { return "file:" + path; }

// Keys that describe one packet only; a packet's remaining keys describe its stream.
void stripPacketKeys(Table& t);

// While alive, FFmpeg messages of this thread go to the context's log, prefixed with the
// node's name. Scopes nest.
class LogScope {
public:
    LogScope(Context* c, const std::string& who);
    ~LogScope();
    LogScope(const LogScope&) = delete;
    LogScope& operator=(const LogScope&) = delete;

    Context* context;
    std::string who;
    std::string partial; // a message FFmpeg sends in pieces
    int printPrefix = 1;
    LogScope* previous;
};

class MediaNode : public NodeBehaviour {
public:
    MediaNode(Node& node, std::string type);

    bool work(Node&) final;
    bool command(Node&, Table& command) final;
    bool connect(Port& port, Connector& connector) override;
    void connected(Port& port, Connector& connector) override;

protected:
    // One step: about one packet. Throw Failure to fail the graph's step.
    virtual bool step() = 0;
    virtual bool onCommand(Table&) { return false; }
    // A command arrived on an input port (a static command node's table).
    virtual void onInputCommand(Port&, Table&) {}

    Context* context() const { return m_node->context(); }
    Node& node() const { return *m_node; }
    const std::string& type() const { return m_type; }

    Port* addPort(bool output, const std::string& name, Ref<Object> description = nullptr);
    Ref<Table> describe(const char* mediatype) const;

    static Ref<List> queueOf(Port* p);
    static bool isConnected(Port* p) { return p && !p->connectors.empty(); }
    static bool hasRoom(Port* p);
    static Ref<Table> take(Port* p); // next table, null when none (anything else is dropped)
    static Ref<Table> peek(Port* p);
    void send(Port* p, Ref<Table> packet);
    // Sends what fits; true when the box is empty afterwards.
    bool flush(Port* p, std::deque<Ref<Table>>& box);
    // The next packet of a one-in, one-out node: null while what it made
    // earlier still waits to go out, or when no input is there (the node is
    // then finished for now).
    Ref<Table> nextInput(Port* in, Port* out, std::deque<Ref<Table>>& box);
    // The time of a "skiptotime" command in seconds (never negative); no
    // value for any other command.
    std::optional<double> skipTime(Table& command);
    // Takes every command waiting on a command port.
    void drainCommands(Port* p);
    // What is wanted below the port, worked out again only when the graph or a description
    // changed since: nodes ask for every packet. Shared: clone it before changing it.
    Ref<Table> wanted(Port* out) const {
        const uint64_t epoch = descriptionEpoch();
        if (!m_wanted || m_wantedPort != out || m_wantedEpoch != epoch) {
            m_wanted = wantedDescription(*out);
            m_wantedPort = out;
            m_wantedEpoch = epoch;
        }
        return m_wanted;
    }
    void finishedForNow() { m_node->setFinished(true); }

    int inputQueueLimit = 2;

private:
    Node* m_node;
    std::string m_type;
    mutable Ref<Table> m_wanted;
    mutable Port* m_wantedPort = nullptr;
    mutable uint64_t m_wantedEpoch = 0;
};

} // namespace plexo::ffmpeg
