// Helpers shared by the FFmpeg node types, and FFmpeg's log routed into the context log.
#include "MediaNode.h"

#include "base/io/FileReference.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <sys/stat.h>

namespace plexo::ffmpeg {

// Gives the FFmpeg nodes typed access to table values, file name handling, log routing and the
// port and queue work around a node's own step. work and command set up a LogScope before calling
// step and onCommand, so FFmpeg messages raised on that thread meanwhile reach the context log
// under the node's type. A step can fetch data through nextInput, which first moves finished
// packets from the node's box to the output queue and then takes one input packet. What does not
// fit stays in the box, so a full output queue holds back further input.
std::string avErrorText(int averr) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averr, buf, sizeof buf);
    return buf;
}

void failAv(int result, const std::string& what, int averr) { fail(result, what + ": " + avErrorText(averr)); }

// A value of another kind counts as missing: a number is not turned into text, the default is
// returned instead.
std::string getString(const Table& t, const std::string& key, const std::string& def) {
    Ref<Object> v = t.get(key);
    if (v && v->kind() == Kind::String)
        return static_cast<String&>(*v).text();
    return def;
}

Ref<Data> getData(const Table& t, const std::string& key) {
    Ref<Object> v = t.get(key);
    if (v && v->kind() == Kind::Data)
        return Ref<Data>::share(static_cast<Data*>(v.get()));
    return nullptr;
}

// out is meaningful only when the result is true. Zero, negative and non-finite values are
// refused, so callers can invert or divide by the result.
bool getRational(const Table& t, const std::string& key, AVRational& out) {
    Ref<Object> v = t.get(key);
    if (!v || v->kind() != Kind::Number)
        return false;
    auto& n = static_cast<Number&>(*v);
    if (n.type() == Number::Type::Double) {
        double d = n.toDouble();
        if (!std::isfinite(d) || d <= 0)
            return false;
        // Finds a close fraction with small terms: 29.97 becomes 2997/100. A value too large for
        // an int numerator comes back with denominator 0, which the last test refuses.
        out = av_d2q(d, 1000000);
    } else {
        Fraction f = n.toFraction();
        // Folds the whole part into the numerator: 29 and 97/100 give 29 * 100 + 97 = 2997 over
        // 100. The 128-bit type keeps the product from overflowing before the range test.
        __int128 num = static_cast<__int128>(f.whole) * f.den + f.num;
        if (num <= 0 || num > INT32_MAX || f.den > INT32_MAX)
            return false;
        out = av_make_q(static_cast<int>(num), static_cast<int>(f.den));
        av_reduce(&out.num, &out.den, out.num, out.den, INT32_MAX);
    }
    return out.num > 0 && out.den > 0;
}

// Stored as a fraction, not a double, so that a rate such as 30000/1001 survives exactly.
void setRational(Table& t, const std::string& key, AVRational r) {
    t.set(key, make<Number>(t.context(), makeFraction(0, r.num, r.den)));
}

void setData(Table& t, const std::string& key, const void* bytes, size_t size) {
    t.set(key, make<Data>(t.context(), bytes, size));
}

Ref<Table> newTable(Context* c) { return make<Table>(c); }

std::string uriToPath(const std::string& uri) { return peru::fileReferenceToPath(uri); }

std::string localPath(const std::string& uri) {
    // A colon alone does not make a URI. "http:" is refused, but in "take 1:2.mpg" the space
    // before the colon rules out a scheme, so the text is taken as a path.
    size_t colon = uri.find(':');
    if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(uri[0])) &&
        uri.compare(0, colon, "file") != 0) {
        bool scheme = true;
        for (size_t i = 1; i < colon && scheme; ++i)
            scheme = std::isalnum(static_cast<unsigned char>(uri[i])) || uri[i] == '+' || uri[i] == '-' || uri[i] == '.';
        if (scheme)
            fail(PLEXO_ERROR_OPENFILE, "\"" + uri + "\" is no local file (only file URIs and paths are taken)");
    }
    std::string path = uriToPath(uri);
    if (path.empty())
        fail(PLEXO_ERROR_OPENFILE, "empty file name");
    return path;
}

std::string readCommandPath(const std::string& uri) {
    std::string path = localPath(uri);
    // Only a plain path that contains "%23" goes on to the unescaping below; a file URI has had
    // its conversion in localPath.
    if (uri.compare(0, 5, "file:") == 0 || path.find("%23") == std::string::npos)
        return path;
    std::string unescaped;
    unescaped.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (path.compare(i, 3, "%23") == 0) {
            unescaped += '#';
            // Together with the loop's own increment this passes the three characters of "%23".
            i += 2;
        } else {
            unescaped += path[i];
        }
    }
    // The literal name wins only if it exists and the unescaped one does not. If both or neither
    // exist, "mix%231.avi" becomes "mix#1.avi".
    struct stat st;
    if (::stat(unescaped.c_str(), &st) != 0 && ::stat(path.c_str(), &st) == 0)
        return path;
    return unescaped;
}

// Removes what belongs to a single packet and leaves the stream's description, such as format and
// size. A new per-packet key must be added here, or it stays behind in descriptions made this way.
void stripPacketKeys(Table& t) {
    for (const char* k : {"data", "presentationtime", "endofstream", "linedelta", "firstlineoffset", "keyframe",
                          "ffmpeg.pts", "ffmpeg.dts", "ffmpeg.duration", "ffmpeg.samples", "command"})
        t.remove(k);
}

// ---- log ------------------------------------------------------------------------------

namespace {

// FFmpeg's log callback is process-wide and gets no pointer of ours, so the current scope is found
// through the thread. Messages from a thread without a scope are dropped.
thread_local LogScope* t_scope = nullptr;

void logCallback(void* avcl, int level, const char* fmt, va_list vl) {
    // Warnings and errors only: a long encode must not flood the log.
    if (level > AV_LOG_WARNING)
        return;
    LogScope* s = t_scope;
    if (!s || !s->context)
        return;
    char line[1024];
    va_list copy;
    va_copy(copy, vl);
    // Formats from a copy, leaving vl untouched, and cuts the text to the buffer. printPrefix
    // lives in the scope because FFmpeg carries it from one call to the next.
    av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &s->printPrefix);
    va_end(copy);
    try { // nothing may unwind through FFmpeg's C frames
        // FFmpeg may deliver one line in several calls; the pieces gather here until a newline
        // completes the log entry.
        s->partial += line;
        if (!s->partial.empty() && s->partial.back() == '\n') {
            s->partial.pop_back();
            s->context->log().write(s->who + ": ffmpeg: " + s->partial);
            s->partial.clear();
        }
    } catch (...) {
        s->partial.clear();
    }
}

void installLogCallback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logCallback); });
}

} // namespace

// Scopes nest: each remembers the one it replaces and restores it on destruction. They must end in
// reverse order on the thread that made them, as local variables do.
LogScope::LogScope(Context* c, const std::string& w) : context(c), who(w), previous(t_scope) {
    installLogCallback();
    t_scope = this;
}

LogScope::~LogScope() {
    // Writes a last line that never got its newline. An exception must not leave a destructor, so
    // a failed write is swallowed.
    try {
        if (!partial.empty() && context)
            context->log().write(who + ": ffmpeg: " + partial);
    } catch (...) {
    }
    t_scope = previous;
}

// ---- node base ------------------------------------------------------------------------

MediaNode::MediaNode(Node& node, std::string type) : m_node(&node), m_type(std::move(type)) {}

bool MediaNode::work(Node&) {
    LogScope scope(context(), m_type);
    return step();
}

bool MediaNode::command(Node&, Table& cmd) {
    LogScope scope(context(), m_type);
    return onCommand(cmd);
}

bool MediaNode::connect(Port& port, Connector& connector) {
    // The limit is set from the reading side only; a queue on an output port is left as it is.
    if (!port.output() && inputQueueLimit > 0)
        connector.queue()->setMax(inputQueueLimit);
    return true;
}

void MediaNode::connected(Port& port, Connector&) {
    // A static command node queues its table as the connection is made: take it at once, so
    // that the settings it carries are known before any data flows.
    if (!port.output())
        if (auto d = descriptionAlternatives(port.description()); !d.empty() && getString(*d.front(), "portclass") == "staticcommand")
            drainCommands(&port);
}

Port* MediaNode::addPort(bool output, const std::string& name, Ref<Object> description) {
    Ref<Port> p = m_node->addPort(output, name);
    if (description)
        p->setDescription(description);
    // Ports may stay unconnected, so the queue helpers must cope with that. The maximum of one
    // connection is what lets queueOf look at the first connector alone.
    p->minConnections = 0;
    p->maxConnections = 1;
    return p.get();
}

Ref<Table> MediaNode::describe(const char* mediatype) const {
    auto t = newTable(context());
    t->setString("portclass", "data");
    if (mediatype)
        t->setString("mediatype", mediatype);
    return t;
}

Ref<List> MediaNode::queueOf(Port* p) {
    if (!isConnected(p))
        return nullptr;
    return p->connectors.front()->queue();
}

// A maximum of 0 or less means no limit. An unconnected port has no room, which is why flush tests
// the connection first.
bool MediaNode::hasRoom(Port* p) {
    Ref<List> q = queueOf(p);
    return q && (q->max() <= 0 || q->count() < static_cast<size_t>(q->max()));
}

// Objects that are not tables are discarded on the way. Null means an empty queue or no
// connection.
Ref<Table> MediaNode::take(Port* p) {
    Ref<List> q = queueOf(p);
    if (!q)
        return nullptr;
    while (Ref<Object> v = q->removeFirst())
        if (v->kind() == Kind::Table)
            return Ref<Table>::share(static_cast<Table*>(v.get()));
    return nullptr;
}

// The table found stays in the queue, but objects of other kinds ahead of it are removed, so even
// a peek can change the queue.
Ref<Table> MediaNode::peek(Port* p) {
    Ref<List> q = queueOf(p);
    if (!q)
        return nullptr;
    while (Ref<Object> v = q->at(0)) {
        if (v->kind() == Kind::Table)
            return Ref<Table>::share(static_cast<Table*>(v.get()));
        q->removeFirst();
    }
    return nullptr;
}

// Does not check the queue's limit, so ask hasRoom first. Without a connection the packet is
// dropped.
void MediaNode::send(Port* p, Ref<Table> packet) {
    Ref<List> q = queueOf(p);
    if (q)
        q->add(packet);
}

// True means the box is empty and the node may produce more. With room for 2 and 5 packets
// waiting, the first 2 go out in order, 3 stay and the result is false.
bool MediaNode::flush(Port* p, std::deque<Ref<Table>>& box) {
    if (!isConnected(p)) {
        box.clear(); // nobody listens
        return true;
    }
    while (!box.empty() && hasRoom(p)) {
        send(p, box.front());
        box.pop_front();
    }
    return box.empty();
}

Ref<Table> MediaNode::nextInput(Port* in, Port* out, std::deque<Ref<Table>>& box) {
    if (!flush(out, box))
        return nullptr;
    Ref<Table> packet = take(in);
    // Reports idleness only for missing input. When the output is full, the null above comes back
    // without it.
    if (!packet)
        finishedForNow();
    return packet;
}

// No value means a different command. Negative times become 0, so a caller such as
// FrameRateConverter can use -1 for "not skipping".
std::optional<double> MediaNode::skipTime(Table& command) {
    if (getString(command, "command") != "skiptotime")
        return std::nullopt;
    double t = command.getDouble("presentationtime", 0);
    if (!std::isfinite(t))
        fail(PLEXO_ERROR_INVALIDARG, "skiptotime needs a \"presentationtime\" in seconds");
    return std::max(0.0, t);
}

void MediaNode::drainCommands(Port* p) {
    // Runs until the queue is empty, so a command queued while another is being handled is taken
    // in the same call.
    while (Ref<Table> c = take(p))
        onInputCommand(*p, *c);
}

} // namespace plexo::ffmpeg
