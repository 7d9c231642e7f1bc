// Test helpers for the FFmpeg node types.
#include "MediaTestSupport.h"

#include "base/tests/ChildProgram.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace media_test {

// Surrounds FFmpeg node tests with scratch directories, with media made and inspected by the
// ffmpeg and ffprobe programs, and with simple nodes for the ends of a graph. One kind of node
// generates pictures or a tone, another sends tables prepared by the test, and the sink copies
// what arrives into packets the test can examine. A test attaches these, connects their ports and
// drives the graph step by step until it rests. The nodes hold plain pointers to the test's
// objects, so those have to outlive the graph's work.
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/plexo-ffmpeg-XXXXXX";
    // mkdtemp writes the final name into its argument, so it needs a writable copy with a closing
    // zero.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (char* p = mkdtemp(buf.data()))
        m_path = p;
}

TempDir::~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor. An empty
    // path means that mkdtemp failed and there is nothing to remove.
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

// Returns what the command writes to standard output; standard error comes along only if the
// command redirects it. ok may be null.
std::string run(const std::string& command, bool* ok) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (ok)
            *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // Only a status of 0 is success: a non-zero exit, a death by signal and a failing pclose all
    // count as failure.
    int status = pclose(p);
    if (ok)
        *ok = status == 0;
    return out;
}

// args goes to the shell as it is, so it can hold several options and its own quoting, while out
// stands in single quotes and must not contain one. A failing ASSERT_TRUE leaves only this
// function; the calling test runs on unless it checks.
void makeMedia(const std::string& args, const std::string& out) {
    bool ok = false;
    run("ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + out + "' 2>&1", &ok);
    ASSERT_TRUE(ok) << "ffmpeg could not make " << out;
}

// Gives the first stream of that type, or null. The pointer leads into streams, so it lasts only
// as long as the Probe and its unchanged vector.
const std::map<std::string, std::string>* Probe::stream(const std::string& codecType) const {
    for (auto& s : streams)
        if (auto it = s.find("codec_type"); it != s.end() && it->second == codecType)
            return &s;
    return nullptr;
}

Probe probe(const std::string& file) {
    Probe p;
    // -count_frames makes ffprobe decode the streams, so nb_read_frames is a real count and not a
    // figure from the file's header.
    std::string out = run("ffprobe -v error -count_frames -show_entries "
                          "stream=codec_type,codec_name,width,height,r_frame_rate,nb_read_frames,sample_rate,channels,duration:"
                          "format=format_name,duration -of flat '" + file + "' 2>/dev/null",
                          &p.ok);
    for (const auto& [key, value] : peru_test::parseFlatProbe(out)) {
        if (key.rfind("streams.stream.", 0) == 0) {
            // The prefix is 15 characters long. For "streams.stream.0.width" the next dot is at
            // 16, so the index is "0" and the remaining key "width".
            size_t dot = key.find('.', 15);
            size_t index = std::stoul(key.substr(15, dot - 15));
            if (p.streams.size() <= index)
                p.streams.resize(index + 1);
            p.streams[index][key.substr(dot + 1)] = value;
        } else if (key.rfind("format.", 0) == 0) {
            p.format[key.substr(7)] = value;
        }
    }
    return p;
}

std::string fileUri(const std::string& path) {
    std::string out = "file://";
    for (char c : path)
        out += c == '#' ? std::string("%23") : std::string(1, c);
    return out;
}

// ---- sink -----------------------------------------------------------------------------

namespace {

int sinkConnectorWork(PlexoConnector* connector) {
    auto* s = static_cast<Sink*>(plexo_portConnectorGetUserData(connector));
    // A stalled sink leaves its queue as it is. With room for one entry there, a test can see how
    // the nodes before it behave when output is blocked.
    if (s->stalled)
        return 1;
    PlexoList* q = plexo_portConnectorGetQueue(connector);
    while (PlexoValue* v = plexo_listRemoveFirst(q)) {
        PlexoTable* t = plexo_asTable(v);
        Packet p;
        const void* bytes = nullptr;
        size_t size = 0;
        p.hasData = plexo_tableGetData(t, "data", &bytes, &size) != 0;
        // Copied, because the bytes belong to the table, which is released below.
        if (p.hasData)
            p.data.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        p.end = plexo_tableGetInt(t, "endofstream", 0) != 0;
        // -1 stands for a missing entry, so that a first packet at time 0 can be told from one
        // without a time.
        p.time = plexo_tableGetDouble(t, "presentationtime", -1);
        p.width = plexo_tableGetInt(t, "width", -1);
        p.height = plexo_tableGetInt(t, "height", -1);
        p.channels = plexo_tableGetInt(t, "channels", -1);
        p.rate = plexo_tableGetInt(t, "samplerate", -1);
        p.format = plexo_tableGetString(t, "format", "");
        p.frameRate = plexo_tableGetDouble(t, "framerate", 0);
        p.lineDelta = plexo_tableGetInt(t, "linedelta", 0);
        p.firstLine = plexo_tableGetInt(t, "firstlineoffset", 0);
        if (p.end)
            s->ended = true;
        s->packets.push_back(std::move(p));
        plexo_release(t);
        plexo_release(v);
    }
    plexo_release(q);
    // attach marked the node as unfinished, and only an end packet changes that here; a graph that
    // rests without one has not delivered its whole stream.
    if (s->ended)
        plexo_nodeSetFinishedForNow(s->node, 1);
    return 1;
}

int sinkConnect(PlexoPort* port, PlexoConnector* connector) {
    PlexoList* q = plexo_portConnectorGetQueue(connector);
    // One entry at a time, so that the sending node feels back pressure at once.
    plexo_listSetMaxEntryCount(q, 1);
    plexo_release(q);
    // The work function is given only the connector, so the Sink pointer is passed on from the
    // port.
    plexo_portConnectorSetUserData(connector, plexo_portGetUserData(port));
    plexo_portConnectorSetWorkFunc(connector, sinkConnectorWork);
    return 1;
}

} // namespace

void Sink::attach(PlexoGraph* graph, const char* name, PlexoTable* description) {
    node = plexo_graphAddNewNode(graph, name);
    Owned<PlexoPort> in = plexo_nodeAddNewPort(node, 0, (std::string(name) + ".in").c_str());
    if (description)
        plexo_portSetDescription(in, description);
    // Set before any connection can be made, because sinkConnect reads it at that moment.
    plexo_portSetUserData(in, this);
    plexo_portSetOnConnectFunc(in, sinkConnect);
    port = plexo_portGetID(in);
    plexo_nodeSetFinishedForNow(node, 0);
    plexo_release(node); // the graph keeps it; the pointer stays valid while the graph lives
}

size_t Sink::dataCount() const {
    size_t n = 0;
    for (auto& p : packets)
        n += p.hasData;
    return n;
}

// ---- source ---------------------------------------------------------------------------

namespace {

// Sends at most one packet a call: first count packets with data, then a single end packet that
// has the description but no data. Only the call after that reports the node as finished.
int sourceWork(PlexoNode* node) {
    auto* s = static_cast<Source*>(plexo_nodeGetUserData(node));
    if (s->ended) {
        plexo_nodeSetFinishedForNow(node, 1);
        return 1;
    }
    PlexoGraph* g = plexo_nodeGetGraph(node);
    PlexoPort* port = plexo_graphGetPort(g, s->port);
    PlexoConnector* c = plexo_portGetConnector(port, 0);
    PlexoList* q = plexo_portConnectorGetQueue(c);
    PlexoContext* ctx = plexo_objectGetContext(node);
    // A maximum of 0 or less means a queue without limit.
    bool room = plexo_listGetMaxEntryCount(q) <= 0 || plexo_listGetEntryCount(q) < plexo_listGetMaxEntryCount(q);
    if (room) {
        PlexoTable* t = plexo_newTable(ctx);
        plexo_tableSetString(t, "portclass", "data");
        if (s->kind == Source::Pictures) {
            plexo_tableSetString(t, "mediatype", "video");
            plexo_tableSetString(t, "format", "rgb.interleaved");
            plexo_tableSetInt(t, "bitsperpixel", 32);
            plexo_tableSetInt(t, "rgb.offset.r", 16);
            plexo_tableSetInt(t, "rgb.offset.g", 8);
            plexo_tableSetInt(t, "rgb.offset.b", 0);
            plexo_tableSetInt(t, "width", s->width);
            plexo_tableSetInt(t, "height", s->height);
            plexo_tableSetFract(t, "framerate", 0, s->rateNum, s->rateDen);
            plexo_tableSetFract(t, "pixelaspectratio", 0, 1, 1);
        } else {
            plexo_tableSetString(t, "mediatype", "audio");
            plexo_tableSetString(t, "format", "pcm.interleaved");
            plexo_tableSetInt(t, "pcm.bitspervalue", 16);
            plexo_tableSetInt(t, "pcm.signed", 1);
            plexo_tableSetInt(t, "samplerate", s->sampleRate);
            plexo_tableSetInt(t, "channels", s->channels);
        }
        if (s->sent < s->count) {
            if (s->kind == Source::Pictures) {
                std::vector<uint32_t> px(static_cast<size_t>(s->width) * s->height);
                // Red rises by 1 a column and moves on by 4 a picture, green rises by 1 a row, and
                // blue stays at 0x40, so each picture differs from the next. At x 10, y 3 of
                // picture 2, red is 10 + 8 = 18 and the pixel 0x120340.
                for (int y = 0; y < s->height; ++y)
                    for (int x = 0; x < s->width; ++x)
                        px[static_cast<size_t>(y) * s->width + x] = (((x + s->sent * 4) & 255) << 16) | ((y & 255) << 8) | 0x40;
                plexo_tableSetData(t, "data", px.data(), px.size() * 4);
                plexo_tableSetInt(t, "linedelta", s->width * 4);
                // The rate is a fraction: at 30000/1001, picture 30 is due at 30 * 1001 / 30000 =
                // 1.001 seconds.
                plexo_tableSetDouble(t, "presentationtime", static_cast<double>(s->sent) * s->rateDen / s->rateNum);
            } else {
                std::vector<int16_t> pcm(static_cast<size_t>(s->samplesPerPacket) * s->channels);
                for (int i = 0; i < s->samplesPerPacket; ++i) {
                    // Time counts from the start of the stream, not of the packet, so the 440 Hz
                    // tone runs on without a jump between packets. With 1024 samples a packet at
                    // 44100, packet 2 begins at 2048 / 44100, about 0.046 seconds. This t hides
                    // the table of the same name inside the loop.
                    double t = static_cast<double>(s->sent * s->samplesPerPacket + i) / s->sampleRate;
                    for (int c = 0; c < s->channels; ++c)
                        pcm[static_cast<size_t>(i) * s->channels + c] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * t));
                }
                plexo_tableSetData(t, "data", pcm.data(), pcm.size() * 2);
                plexo_tableSetDouble(t, "presentationtime", static_cast<double>(s->sent) * s->samplesPerPacket / s->sampleRate);
            }
            // Counted up last, since the content and the time above both derive from it.
            ++s->sent;
        } else {
            plexo_tableSetInt(t, "endofstream", 1);
            s->ended = true;
        }
        plexo_listAdd(q, t);
        plexo_release(t);
    }
    plexo_release(q);
    plexo_release(c);
    plexo_release(port);
    plexo_release(g);
    return 1;
}

} // namespace

void Source::attach(PlexoGraph* graph, const char* name) {
    node = plexo_graphAddNewNode(graph, name);
    plexo_nodeSetUserData(node, this);
    plexo_nodeSetWorkFunc(node, sourceWork);
    Owned<PlexoPort> out = plexo_nodeAddNewPort(node, 1, (std::string(name) + ".out").c_str());
    port = plexo_portGetID(out);
    PlexoContext* ctx = plexo_objectGetContext(graph);
    Owned<PlexoTable> d = plexo_newTable(ctx);
    plexo_tableSetString(d, "portclass", "data");
    // The port tells only the kind of media; size, rate and sample format travel in each packet.
    plexo_tableSetString(d, "mediatype", kind == Pictures ? "video" : "audio");
    plexo_portSetDescription(out, d.get());
    plexo_release(node);
}

// ---- feeder ---------------------------------------------------------------------------

namespace {

// Sends the prepared tables in order, one a call. It adds no end packet of its own, so a test that
// needs one puts it last in packets.
int feederWork(PlexoNode* node) {
    auto* f = static_cast<Feeder*>(plexo_nodeGetUserData(node));
    if (f->sent == f->packets.size()) {
        plexo_nodeSetFinishedForNow(node, 1);
        return 1;
    }
    PlexoGraph* g = plexo_nodeGetGraph(node);
    PlexoPort* port = plexo_graphGetPort(g, f->port);
    PlexoConnector* c = plexo_portGetConnector(port, 0);
    PlexoList* q = plexo_portConnectorGetQueue(c);
    // sent moves on only when the list took the packet; a refused one is offered again at the next
    // call.
    if (plexo_listGetMaxEntryCount(q) <= 0 || plexo_listGetEntryCount(q) < plexo_listGetMaxEntryCount(q))
        if (plexo_listAdd(q, f->packets[f->sent]))
            ++f->sent;
    plexo_release(q);
    plexo_release(c);
    plexo_release(port);
    plexo_release(g);
    return 1;
}

} // namespace

// The feeder owns one reference to each table in packets, whether it was sent or not, so whoever
// fills the list hands its reference over.
Feeder::~Feeder() {
    for (PlexoTable* t : packets)
        plexo_release(t);
}

void Feeder::attach(PlexoGraph* graph, const char* name) {
    node = plexo_graphAddNewNode(graph, name);
    plexo_nodeSetUserData(node, this);
    plexo_nodeSetWorkFunc(node, feederWork);
    Owned<PlexoPort> out = plexo_nodeAddNewPort(node, 1, (std::string(name) + ".out").c_str());
    port = plexo_portGetID(out);
    plexo_release(node);
}

// ---- graphs ---------------------------------------------------------------------------

PlexoTable* xrgbDescription(PlexoContext* ctx, int width, int height, int rateNum, int rateDen) {
    // The caller owns the returned table and has to release it.
    PlexoTable* t = plexo_newTable(ctx);
    plexo_tableSetString(t, "portclass", "data");
    plexo_tableSetString(t, "mediatype", "video");
    plexo_tableSetString(t, "format", "rgb.interleaved");
    plexo_tableSetInt(t, "bitsperpixel", 32);
    for (const char* k : {"rgb.bits.r", "rgb.bits.g", "rgb.bits.b"})
        plexo_tableSetInt(t, k, 8);
    // The same layout as the pictures sourceWork makes: blue in the lowest byte, then green, then
    // red, with the top byte unused.
    plexo_tableSetInt(t, "rgb.offset.r", 16);
    plexo_tableSetInt(t, "rgb.offset.g", 8);
    plexo_tableSetInt(t, "rgb.offset.b", 0);
    // A width of 0 leaves the size open. Height is not tested by itself, so both have to be given
    // together. The frame rate is likewise left out at 0.
    if (width > 0) {
        plexo_tableSetInt(t, "width", width);
        plexo_tableSetInt(t, "height", height);
    }
    if (rateNum > 0)
        plexo_tableSetFract(t, "framerate", 0, rateNum, rateDen);
    return t;
}

// Describes 16-bit stereo in a table the caller releases; a sampleRate of 0 leaves the rate open.
PlexoTable* audioDescription(PlexoContext* ctx, int sampleRate) {
    PlexoTable* t = plexo_newTable(ctx);
    plexo_tableSetString(t, "portclass", "data");
    plexo_tableSetString(t, "mediatype", "audio");
    plexo_tableSetString(t, "format", "pcm.interleaved");
    plexo_tableSetInt(t, "pcm.bitspervalue", 16);
    plexo_tableSetInt(t, "pcm.signed", 1);
    plexo_tableSetInt(t, "channels", 2);
    // One name for each of the 2 channels set above; the two have to change together.
    PlexoList* ids = plexo_newList(ctx);
    for (const char* id : {"left", "right"}) {
        PlexoString* s = plexo_newString(ctx, id);
        plexo_listAdd(ids, s);
        plexo_release(s);
    }
    plexo_tableSet(t, "channelids", ids);
    plexo_release(ids);
    if (sampleRate > 0)
        plexo_tableSetInt(t, "samplerate", sampleRate);
    return t;
}

// A null port name gives the ID 0. If the node cannot be made, no port is looked up, so test node
// before using a or b.
Made makeNode(PlexoGraph* graph, const char* type, const char* portA, const char* portB) {
    Made m;
    m.node = plexo_graphDirectCreateNode(graph, type, 0);
    if (m.node) {
        m.a = portA ? plexo_graphFindNodePort(graph, m.node, portA) : 0;
        m.b = portB ? plexo_graphFindNodePort(graph, m.node, portB) : 0;
    }
    return m;
}

PlexoID connect(PlexoGraph* graph, PlexoID a, PlexoID b) { return plexo_graphCreateConnection(graph, a, b); }

PlexoID addRead(PlexoGraph* graph, const std::string& path, int wantVideo, int wantAudio) {
    return addReadUri(graph, fileUri(path), wantVideo, wantAudio);
}

// Adds a node that holds a fixed "read" command and returns the ID of its port, ready to be
// connected to a reader's command input; 0 if the node could not be added.
PlexoID addReadUri(PlexoGraph* graph, const std::string& uri, int wantVideo, int wantAudio) {
    PlexoContext* ctx = plexo_objectGetContext(graph);
    Owned<PlexoTable> t = plexo_newTable(ctx);
    plexo_tableSetString(t, "uri", uri.c_str());
    plexo_tableSetDouble(t, "wantvideo", wantVideo);
    plexo_tableSetDouble(t, "wantaudio", wantAudio);
    PlexoNode* n = nullptr;
    if (!plexo_graphAddNewStaticCommandNode(graph, "read", t, "command:read", &n))
        return 0;
    // Looked up while n is still held, as its ID is needed for the search.
    PlexoID id = plexo_graphFindNodePort(graph, plexo_nodeGetID(n), "command:read");
    plexo_release(n);
    return id;
}

// maxSteps keeps a graph that never rests from hanging the test. False means that a step failed or
// the steps ran out; a graph that comes to rest on the last allowed step still counts as finished,
// since it is asked once more.
bool runGraph(PlexoGraph* graph, int maxSteps) {
    for (int i = 0; i < maxSteps && !plexo_graphGetFinishedForNow(graph); ++i)
        if (!plexo_graphWork(graph))
            return false;
    return plexo_graphGetFinishedForNow(graph) != 0;
}

std::string logText(PlexoContext* ctx) {
    Owned<PlexoLog> log = plexo_getLog(ctx);
    Owned<PlexoString> text = plexo_logGetText(log);
    const char* s = plexo_stringGetValue(text);
    // The text is copied into the returned string before the Owned holders let go of it; null
    // becomes an empty string.
    return s ? s : "";
}

void MediaTest::SetUp() {
    // Runs first because the lines below need ctx. A failing ASSERT_TRUE in SetUp keeps gtest from
    // running the test body, so tests can rely on both modules being loaded.
    ContextTest::SetUp();
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "brl_ffmpeg05.dll"));
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "brl_wmf.dll"));
}

} // namespace media_test
