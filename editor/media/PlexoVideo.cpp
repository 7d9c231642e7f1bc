/*
 * Pulls frames out of one video file by running a media graph and catching its packets in a sink
 * callback. A read takes m_lock, builds the graph if it is closed, seeks, and lets workLoop drive
 * the graph until the read's own test holds. Meanwhile onSinkWork passes packets on to takePacket,
 * which fills m_pFrame or m_range. The two sides share the seek target, the mode flags and the
 * end-of-stream flag, so a read sets these before the loop starts. The first build also measures
 * the time of the first frame, to which later times are relative.
 */
#include "editor/media/PlexoVideo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/object/Cast.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/PlexoVideoManager.h"
#include "editor/media/ReelforgeHandler.h"
#include "platform/plexo/PixelLayout.h"

namespace med {

namespace {

// Frame times are compared with this much room for rounding.
constexpr double kTimeSlack = 1e-4;
// Widths that differ by no more than this count as rounding in makeFrame, not as a real pixel
// aspect.
constexpr int kEvenRoundingPixels = 2;

// Callers depend on this not returning: after a failed null check they go on to use the pointer
// without a second test.
[[noreturn]] void fail(const wxString& text) { throw CError(9, text); }

// Drops the fraction, then raises an odd number by one: 50.6 gives 50, 37.5 gives 37 and so 38.
int even(double value) { return (static_cast<int>(value) + 1) & ~1; }

std::string utf8(const wxString& text) { return text.utf8_string(); }

// Gives the framework's reference back at scope end.
template <typename T>
struct SHeld {
    T* p;
    // Takes over the reference it is given and adds none. Each use here tests the pointer for null
    // before wrapping it.
    explicit SHeld(T* object) : p(object) {}
    ~SHeld() { plexo_release(p); }
    SHeld(const SHeld&) = delete;
    SHeld& operator=(const SHeld&) = delete;
};

peru::P<CPlexoVideoManager> servicesVideoManager() {
    return peru::tryCast<CPlexoVideoManager>(CRivazAdozezApp::getInstance()->getVideoManager());
}

peru::P<CReelforgeHandlerMovieInfo> readMediaInfo(CReelforgeHandler& engine, const wxFileName& file) {
    return engine.readMediaInfoEx(file.GetFullPath(), 0, 0, 0.0, 1, nullptr);
}

}  // namespace

// Returns the stored function by reference, so assigning to the result replaces the log for all
// readers. The default swallows exceptions: a log that fails must not end the read whose trouble
// it reports.
std::function<void(const wxString&)>& CPlexoVideo::applicationLog() {
    static std::function<void(const wxString&)> log = [](const wxString& text) {
        try {
            CRivazAdozezApp::getInstance()->logException(text);
        } catch (...) {
        }
    };
    return log;
}

// The engine is asked once, here; the reader keeps the two answers and not the handler.
CPlexoVideo::CPlexoVideo(const wxFileName& file, int sizeMode) : m_fileName(file), m_nSizeMode(sizeMode) {
    peru::P<CReelforgeHandler> engine = reelforgeHandler();
    m_pManager = servicesVideoManager();
    init(engine->queryDisplayInfo(), readMediaInfo(*engine, file));
}

CPlexoVideo::CPlexoVideo(const wxFileName& file, int sizeMode, CReelforgeHandler& engine, CPlexoVideoManager* manager)
    : m_fileName(file), m_nSizeMode(sizeMode), m_pManager(manager) {
    init(engine.queryDisplayInfo(), readMediaInfo(engine, file));
}

CPlexoVideo::CPlexoVideo(const wxFileName& file, int sizeMode,
                         const peru::P<CReelforgeHandlerDisplaySystemInfo>& displayInfo,
                         const peru::P<CReelforgeHandlerMovieInfo>& mediaInfo, CPlexoVideoManager* manager)
    : m_fileName(file), m_nSizeMode(sizeMode), m_pManager(manager) {
    init(displayInfo, mediaInfo);
}

// Checks before it stores anything. A throw here leaves the constructor, so the destructor does
// not run; that is fine because no graph is open and the registry has not been touched yet. The
// first read or buildGraph opens the graph.
void CPlexoVideo::init(const peru::P<CReelforgeHandlerDisplaySystemInfo>& displayInfo,
                       const peru::P<CReelforgeHandlerMovieInfo>& mediaInfo) {
    if (m_nSizeMode < 0 || m_nSizeMode > 3) fail(wxString::Format("CPlexoVideo: no frame size mode %d", m_nSizeMode));
    // Without media information there is no decoder to build a graph with.
    if (!mediaInfo) fail("CPlexoVideo: no media information for " + m_fileName.GetFullPath());
    m_pDisplayInfo = displayInfo;
    m_pMediaInfo = mediaInfo;
    // buildGraphLocked loads these modules into each new context, in this order.
    m_plugins.Add("brl_ffmpeg05.dll");
    m_plugins.Add(m_pMediaInfo->getVideoDecoderModule());
}

CPlexoVideo::~CPlexoVideo() {
    // Waits while the registry's clean-up is closing this reader.
    if (m_pManager) m_pManager->remove(this);
    // Follows remove, so the clean-up is no longer using this reader. The graph has to go before
    // the members do, since its sink connector holds a plain pointer to this object.
    closeGraph();
    m_range.clear();
}

peru::P<CReelforgeHandlerDisplaySystemInfo> CPlexoVideo::getDisplaySystemInfo() const { return m_pDisplayInfo; }

// Waits for a read in progress, because reads hold the lock from start to end.
bool CPlexoVideo::isOpen() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_bOpen;
}

// Mode 0 takes the project's width, the others a fixed small one. Mode 1 alone may keep an odd
// height: at an aspect of 1.85 it gives 96 x 51, while mode 3 turns 50 x 27 into 50 x 28. init has
// ruled out other modes, so the default case is mode 3.
wxSize CPlexoVideo::getSinkSize() const {
    const double aspect = m_pDisplayInfo->getDisplayAspect();
    switch (m_nSizeMode) {
        case 0: {
            const int width = m_pDisplayInfo->getWidth();
            return wxSize(width, even(width / aspect));
        }
        case 1:
            return wxSize(96, static_cast<int>(96 / aspect));
        case 2:
            return wxSize(90, even(90 / aspect));
        default:
            return wxSize(50, even(50 / aspect));
    }
}

// Uses the same height formula as makeFrame, without the rounding to even numbers, so black frames
// match decoded ones. At an aspect of 1.85, mode 3 asks the sink for 50 x 28 but delivers 50 x 27.
wxSize CPlexoVideo::getFrameSize() const {
    const int width = std::min(getSinkSize().GetWidth(), m_pDisplayInfo->getWidth());
    return wxSize(width, static_cast<int>(width / m_pDisplayInfo->getDisplayAspect()));
}

// Enters the reader in the registry or renews its time. Public calls do this before taking m_lock,
// so that a reader does not wait for the registry while holding its own lock.
void CPlexoVideo::touch() {
    if (m_pManager) m_pManager->touch(this);
}

void CPlexoVideo::buildGraph() {
    touch();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    buildGraphLocked();
}

void CPlexoVideo::closeGraph() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    closeGraphLocked();
}

// m_dFirstTime and m_dCurrentTime survive as well: a rebuilt graph needs no second measuring, and
// seekTo can still tell whether a read goes backwards.
void CPlexoVideo::closeGraphLocked() {
    if (!m_bOpen) return;
    releaseFrameworkObjects();
    // The last frame stays: the clean-up may close the graph just after a
    // read answered it, before its caller has copied it.
    m_bOpen = false;
}

// Also copes with a half-built graph, where either pointer may still be null. The graph goes
// before the context it was made from, and the node ids are dropped because they mean nothing in
// the next graph. m_bOpen is left to the caller.
void CPlexoVideo::releaseFrameworkObjects() {
    if (m_pGraph) plexo_release(m_pGraph);
    if (m_pContext) plexo_destroy(m_pContext);
    m_pGraph = nullptr;
    m_pContext = nullptr;
    m_hDecoder = 0;
    m_hFrameRateConverter = 0;
    m_nodes.clear();
}

// Does nothing when the graph is open. Otherwise it goes from context to modules, graph, sink,
// command node and decoder chain; a failure at any step releases what exists and passes the error
// on. Needs m_lock held.
void CPlexoVideo::buildGraphLocked() {
    if (m_bOpen) return;
    try {
        if (plexo_create(&m_pContext) != PLEXO_OK || !m_pContext) {
            m_pContext = nullptr;
            fail("CPlexoVideo: cannot create PlexoContext object");
        }
        for (const wxString& module : m_plugins) plexo_loadPluginModule(m_pContext, utf8(module).c_str());
        m_pGraph = plexo_newGraph(m_pContext, 1);
        if (!m_pGraph) fail("CPlexoVideo: cannot create PlexoGraph object");
        PlexoTable* parameters = plexo_newTable(m_pContext);
        if (!parameters) fail("CPlexoVideo: cannot create PlexoTable object");
        SHeld<PlexoTable> held(parameters);
        plexo_tableSetString(parameters, "uri", utf8(toFileUri(m_fileName.GetFullPath())).c_str());
        plexo_tableSetDouble(parameters, "wantvideo", 1.0);
        plexo_tableSetDouble(parameters, "wantaudio", 0.0);
        // buildDecoderChain finds the sink and the command node by name, so both must be in the
        // graph before it runs.
        addSink();
        if (!plexo_graphAddNewStaticCommandNode(m_pGraph, "read", parameters, "command:read", nullptr))
            fail("CPlexoVideo: cannot add new command node for input parameters");
        m_nodes.push_back(plexo_graphFindNode(m_pGraph, "command:read"));
        const wxString decoder = m_pMediaInfo->getVideoDecoder();
        // Makes seekTo build a new graph for every seek, forward ones included.
        m_bFfmpegDecoder = decoder.Contains("ffmpeg");
        if (!buildDecoderChain(decoder)) fail("CPlexoVideo: could not build Plexo Graph with decoder: " + decoder);
        // Set before the measuring, because closeGraphLocked does nothing while this is false.
        m_bOpen = true;
        if (m_dFirstTime == -1.0) {
            runGraph();
            // Frames the measuring left in the converters would come before
            // the first read's seek target: start that read on a new graph.
            closeGraphLocked();
            // Goes one level deep only: runGraph has left m_dFirstTime at 0 or above, so the inner
            // call skips the measuring.
            buildGraphLocked();
        }
    } catch (...) {
        // Closed again: a later call tries anew.
        releaseFrameworkObjects();
        m_bOpen = false;
        throw;
    }
}

// The port's description is what makes the converters deliver the wanted pixel format, size and
// rate. Needs the context and the graph; a throw is cleaned up by buildGraphLocked.
void CPlexoVideo::addSink() {
    PlexoNode* sink = plexo_graphAddNewNode(m_pGraph, "dump");
    if (!sink) fail("CPlexoVideo: cannot create PlexoGraph object");
    SHeld<PlexoNode> heldSink(sink);
    m_nodes.push_back(plexo_nodeGetID(sink));
    PlexoPort* port = plexo_nodeAddNewPort(sink, 0, "dump.videoin");
    if (!port) fail("CPlexoVideo: cannot create PlexoGraph object");
    SHeld<PlexoPort> heldPort(port);
    // onSinkConnect copies this pointer to the connector, so it must be set before
    // buildDecoderChain makes the connection.
    plexo_nodeSetUserData(sink, this);
    PlexoTable* description = plexo_newTable(m_pContext);
    if (!description) fail("CPlexoVideo: cannot create PlexoTable object");
    SHeld<PlexoTable> heldDescription(description);
    const wxSize size = getSinkSize();
    plexo_tableSetString(description, "portclass", "data");
    plexo_tableSetString(description, "mediatype", "video");
    plexo::describeXrgb32(description);
    plexo_tableSetInt(description, "width", size.GetWidth());
    plexo_tableSetInt(description, "height", size.GetHeight());
    // The project's rate: an NTSC project steps by 1001/30000 s.
    plexo_tableSetFract(description, "framerate", 0, m_pDisplayInfo->getFrameRateNumerator(),
                        m_pDisplayInfo->getFrameRateDenominator());
    // A second reference to the same table, given back on its own; heldDescription gives back the
    // first.
    PlexoValue* value = plexo_asValue(description);
    plexo_portSetDescription(port, value);
    plexo_release(value);
    plexo_portSetMinConnections(port, 0);
    plexo_portSetMaxConnections(port, -1);
    plexo_portSetOnConnectFunc(port, &CPlexoVideo::onSinkConnect);
}

// Called by the framework when the sink's port is connected. It hooks onSinkWork to the new
// connector and hands it the reader, which is how packets find their way back to this object.
int CPlexoVideo::onSinkConnect(PlexoPort* port, PlexoConnector* connector) {
    PlexoNode* node = plexo_portGetNode(port);
    if (!node) return 0;
    SHeld<PlexoNode> held(node);
    PlexoList* queue = plexo_portConnectorGetQueue(connector);
    // At most one packet waits at the sink.
    plexo_listSetMaxEntryCount(queue, 1);
    plexo_release(queue);
    plexo_portConnectorSetWorkFunc(connector, &CPlexoVideo::onSinkWork);
    plexo_portConnectorSetUserData(connector, plexo_nodeGetUserData(node));
    return 1;
}

// Exceptions stop here, as they must not pass through the framework that calls this. One thrown by
// a range listener therefore becomes a 0 for the framework and does not reach the caller of
// readBitmapRange as itself.
int CPlexoVideo::onSinkWork(PlexoConnector* connector) {
    auto* reader = static_cast<CPlexoVideo*>(plexo_portConnectorGetUserData(connector));
    if (!reader) return 1;
    try {
        reader->readFrame(connector);
        return 1;
    } catch (...) {
        return 0;
    }
}

// Creates the decoder and the converters and links them up to the sink. false means a missing
// decoder or port or a refused link; the caller then raises the error, and the half-built chain
// goes with the graph.
bool CPlexoVideo::buildDecoderChain(const wxString& decoderName) {
    const std::string decoder(decoderName.mb_str());
    const std::string decoderPorts = utf8(decoderName);
    m_hDecoder = plexo_graphDirectCreateNodeInBox(m_pGraph, decoder.c_str(), 0);
    if (!m_hDecoder) return false;
    m_nodes.push_back(m_hDecoder);
    const PlexoID readNode = plexo_graphFindNode(m_pGraph, "command:read");
    const PlexoID sinkNode = plexo_graphFindNode(m_pGraph, "dump");
    // Port names start with the decoder's own name: a decoder "abc" has "abc.commandin" and
    // "abc.video.0".
    const PlexoID commandIn = plexo_graphFindNodePort(m_pGraph, m_hDecoder, (decoderPorts + ".commandin").c_str());
    const PlexoID commandOut = plexo_graphFindNodePort(m_pGraph, readNode, "command:read");
    const PlexoID sinkIn = plexo_graphFindNodePort(m_pGraph, sinkNode, "dump.videoin");
    if (!plexo_graphCreateConnection(m_pGraph, commandIn, commandOut)) return false;
    const PlexoID videoOut = plexo_graphFindNodePort(m_pGraph, m_hDecoder, (decoderPorts + ".video.0").c_str());
    if (!videoOut) return false;

    const PlexoID resizer = plexo_graphDirectCreateNode(m_pGraph, "ffmpeg05.imageresizer", 0);
    m_hFrameRateConverter = plexo_graphDirectCreateNode(m_pGraph, "framerateconvert", 0);
    const PlexoID converterA = plexo_graphDirectCreateNode(m_pGraph, "ffmpeg05.imageconverter", 0);
    const PlexoID converterB = plexo_graphDirectCreateNode(m_pGraph, "ffmpeg05.imageconverter", 0);
    for (PlexoID node : {resizer, m_hFrameRateConverter, converterA, converterB}) {
        // An id of 0 is no node, and setAllFinished must not look it up.
        if (node) m_nodes.push_back(node);
    }
    auto port = [&](PlexoID node, const char* name) { return plexo_graphFindNodePort(m_pGraph, node, name); };
    // Listed from the sink back to the decoder. Pictures flow the other way: decoder, converterB,
    // frame-rate converter, resizer, converterA, sink.
    const PlexoID pairs[5][2] = {
        {port(converterA, "ffmpeg05.imageconvert.out"), sinkIn},
        {port(resizer, "ffmpeg05.imageresize.out"), port(converterA, "ffmpeg05.imageconvert.in")},
        {port(m_hFrameRateConverter, "framerateconvert.out"), port(resizer, "ffmpeg05.imageresize.in")},
        {port(converterB, "ffmpeg05.imageconvert.out"), port(m_hFrameRateConverter, "framerateconvert.in")},
        {videoOut, port(converterB, "ffmpeg05.imageconvert.in")},
    };
    for (const auto& pair : pairs) {
        if (!plexo_graphCreateConnection(m_pGraph, pair[0], pair[1])) return false;
    }
    return true;
}

// Clears the marks with 0 before a run and sets them with 1 after it. Marks left over from the
// last read could make workLoop's condition fail at once, and the new read would end without any
// work. Ids the graph no longer knows are skipped.
void CPlexoVideo::setAllFinished(int finished) {
    for (PlexoID id : m_nodes) {
        if (PlexoNode* node = plexo_graphGetNode(m_pGraph, id)) {
            plexo_nodeSetFinishedForNow(node, finished);
            plexo_release(node);
        }
    }
}

// Measures the first frame's time. While m_bPriming is set, takePacket notes times but keeps no
// picture. On return m_dFirstTime is 0 or more, which buildGraphLocked needs to stop measuring
// again.
void CPlexoVideo::runGraph() {
    m_bPriming = true;
    // Clears the flag on an exception too; if it stayed set, later reads would drop every frame.
    struct SPrimed {
        bool& priming;
        ~SPrimed() { priming = false; }
    } primed{m_bPriming};
    setAllFinished(0);
    workLoop([this] {
        if (m_bEndOfStream) m_dFirstTime = 0.0;
        return m_dFirstTime >= 0.0;
    });
    // A file without any video frame.
    if (m_dFirstTime < 0.0) m_dFirstTime = 0.0;
}

// Runs the graph until done() holds, the stream ends, the graph reports itself finished or too
// many calls fail. If the graph finishes first, done() may never have held, and a single read then
// answers null. Callers clear the finished marks and m_bEndOfStream beforehand.
void CPlexoVideo::workLoop(const std::function<bool()>& done) {
    int failures = 0;
    while (!plexo_graphGetFinishedForNow(m_pGraph)) {
        if (m_bEndOfStream) {
            // Called for its effect, not its result: runGraph's test sets the first time when the
            // stream ends without a frame.
            done();
            setAllFinished(1);
            return;
        }
        if (plexo_graphWork(m_pGraph)) {
            // Only failures in a row count. Nine failures and one success start again at 0; ten
            // without a success give up.
            failures = 0;
        } else {
            logWorkFailure();
            // A graph that never finishes would otherwise loop for ever.
            if (++failures >= kMaxFailedWorkCalls) {
                // Closed: the next read starts on a new graph.
                closeGraphLocked();
                fail("CPlexoVideo: the media graph keeps failing");
            }
        }
        if (done()) {
            setAllFinished(1);
            return;
        }
    }
}

void CPlexoVideo::logWorkFailure() {
    const int error = plexo_getLastError(m_pContext);
    wxString text;
    if (PlexoLog* log = plexo_getLog(m_pContext)) {
        if (PlexoString* string = plexo_logGetText(log)) {
            // Copied before the string is released and the log cleared.
            text = wxString::FromUTF8(plexo_stringGetValue(string));
            plexo_release(string);
        }
        // Each failure reports only the lines written since the last.
        plexo_logClear(log);
        plexo_release(log);
    }
    applicationLog()(wxString::Format("CPlexoVideo: work call failed (%s) for %s: ", plexo_getResultMessage(error),
                                      m_fileName.GetFullPath()) +
                     text);
}

// Aims one second early and leaves it to takePacket to drop what comes before the target. With a
// first frame at 0.04, a seek to 5.0 sends 4.04; a seek to 0.3 would give -0.66 and sends 0. A
// graph is reused only for going forward or staying: after a frame at 10.0, a seek to 12.0 keeps
// it and one to 4.0 rebuilds it.
void CPlexoVideo::seekTo(double time) {
    // The measuring in buildGraphLocked may have reached the end of a very short file. Left set,
    // the flag would end this read before its first work call.
    m_bEndOfStream = false;
    if (m_bFfmpegDecoder || (m_dCurrentTime > 0.0 && m_dCurrentTime > time)) {
        // The registry was touched before the reader's lock was taken.
        closeGraphLocked();
        buildGraphLocked();
    }
    m_dSeekTarget = time;
    // Made after the possible rebuild, which replaces the context and the node ids.
    PlexoTable* command = plexo_newTable(m_pContext);
    if (!command) fail("CPlexoVideo: cannot create PlexoTable object");
    SHeld<PlexoTable> held(command);
    plexo_tableSetString(command, "command", "skiptotime");
    plexo_tableSetDouble(command, "presentationtime", std::max(0.0, time - 1.0 + m_dFirstTime));
    plexo_graphDoNodeCommand(m_pGraph, m_hDecoder, command);
    plexo_graphDoNodeCommand(m_pGraph, m_hFrameRateConverter, command);
}

// Holds the lock for the whole read, so a clean-up that wants to close the graph waits.
wxImage* CPlexoVideo::getBitmapAt(double time) {
    touch();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_bEndOfStream = false;
    // Deletes the picture the last call answered. It also has to be empty for the read to work:
    // takePacket takes no frame while one is there, and the test below would hold at once.
    m_pFrame.reset();
    buildGraphLocked();
    setAllFinished(0);
    m_bRangeMode = false;
    seekTo(time);
    workLoop([this] { return m_pFrame != nullptr; });
    return m_pFrame.get();
}

// Both ends count, with kTimeSlack to spare. From 1.0 to 2.0 at 25 frames a second that is 26
// frames; the one at 2.04 is not kept but ends the read. A listener's abort or the end of the
// stream ends it sooner, with the entries kept so far.
CPlexoVideo::TimedBitmaps* CPlexoVideo::readBitmapRange(double start, double end, IBitmapRangeListener* listener) {
    touch();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_bEndOfStream = false;
    buildGraphLocked();
    m_range.clear();
    setAllFinished(0);
    m_dRangeEnd = end;
    m_bRangeMode = true;
    m_bRangeDone = false;
    m_pRangeListener = listener;
    // The listener is borrowed for this call only; the pointer is cleared on an exception too.
    struct SForget {
        IBitmapRangeListener*& listener;
        ~SForget() { listener = nullptr; }
    } forget{m_pRangeListener};
    seekTo(start);
    workLoop([this] { return m_bRangeDone; });
    return &m_range;
}

// Neither opens the graph nor counts as use in the registry.
wxString CPlexoVideo::getGraphXml() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_pGraph) return wxString();
    PlexoString* text = plexo_graphToXMLString(m_pGraph);
    if (!text) return wxString();
    const wxString xml = wxString::FromUTF8(plexo_stringGetValue(text));
    plexo_release(text);
    return xml;
}

// Empties the connector's queue. The table reference from plexo_asTable is separate from the
// value's, so the value can go at once; values that are not tables are skipped.
void CPlexoVideo::readFrame(PlexoConnector* connector) {
    PlexoList* queue = plexo_portConnectorGetQueue(connector);
    if (!queue) return;
    SHeld<PlexoList> held(queue);
    while (PlexoValue* value = plexo_listRemoveFirst(queue)) {
        PlexoTable* packet = plexo_asTable(value);
        plexo_release(value);
        if (!packet) continue;
        SHeld<PlexoTable> heldPacket(packet);
        takePacket(packet);
    }
}

// Decides what becomes of one packet. With a first frame at 0.04 and a target of 5.0, a packet at
// 4.96 is 4.92 relative and dropped, one at 5.04 is 5.0 and taken. A single read takes the first
// match only. One packet may carry both a picture and the end mark; the picture comes first, so
// that a matching last frame wins over the black one.
void CPlexoVideo::takePacket(PlexoTable* packet) {
    const bool last = plexo_tableGetInt(packet, "endofstream", 0) != 0;
    const void* bytes = nullptr;
    size_t size = 0;
    if (plexo_tableGetData(packet, "data", &bytes, &size)) {
        const double time = plexo_tableGetDouble(packet, "presentationtime", -1.0);
        if (m_dFirstTime < 0.0) m_dFirstTime = time;
        const double relative = time - m_dFirstTime;
        // Noted for dropped frames too, since seekTo compares its target with how far the graph
        // has really run.
        m_dCurrentTime = relative;
        const bool wanted = !m_bPriming && (m_dSeekTarget < 0.0 || relative >= m_dSeekTarget - kTimeSlack);
        // A frame still in the graph from before a seek may come again.
        const bool repeated = m_bRangeMode && !m_range.empty() && relative <= m_range.back()->getTime() + kTimeSlack;
        if (wanted && m_bRangeMode && relative > m_dRangeEnd + kTimeSlack) {
            m_bRangeDone = true;
        } else if (wanted && !repeated && !(m_bRangeMode && m_bRangeDone) && !(!m_bRangeMode && m_pFrame)) {
            // Null for a picture whose layout does not fit its data; the read then goes on with
            // the next packet.
            if (wxImage* frame = makeFrame(packet, bytes, size)) {
                if (!m_bRangeMode) {
                    m_pFrame.reset(frame);
                } else {
                    // The entry owns the frame from here on: one the listener turns down deletes
                    // it, unless the listener has cleared the ownership.
                    auto entry = std::make_unique<STimedBitmap>(relative, frame);
                    bool abort = false;
                    const bool keep = !m_pRangeListener || m_pRangeListener->onBitmap(*entry, abort);
                    if (keep) m_range.push_back(std::move(entry));
                    // Independent of keep: a listener may keep a frame and end the read with it.
                    if (abort) m_bRangeDone = true;
                }
            }
        }
    }
    if (last) {
        m_bEndOfStream = true;
        // Past the end a single read answers black, not unwritten pixels.
        if (!m_bRangeMode && !m_pFrame && !m_bPriming) m_pFrame.reset(makeBlackFrame());
    }
}

// The true clears the pixels to 0, which is black. The caller owns the image.
wxImage* CPlexoVideo::makeBlackFrame() const {
    const wxSize size = getFrameSize();
    return new wxImage(size.GetWidth(), size.GetHeight(), true);
}

// Copies the packet's rows into an RGB image and fits it to the project's shape. The caller owns
// the result.
wxImage* CPlexoVideo::makeFrame(PlexoTable* packet, const void* bytes, size_t size) {
    const int64_t width = plexo_tableGetInt(packet, "width", 0);
    const int64_t height = plexo_tableGetInt(packet, "height", 0);
    const int64_t lineDelta = plexo_tableGetInt(packet, "linedelta", width * 4);
    const int64_t firstLine = plexo_tableGetInt(packet, "firstlineoffset", 0);
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
    // Every row must lie inside the packet's data.
    const int64_t top = firstLine;
    // A negative lineDelta means the rows are stored bottom up. With width 2, height 3, lineDelta
    // -8 and firstLine 16, the rows start at 16, 8 and 0, and the data must hold 16 + 8 = 24
    // bytes. Hence the check on both the smaller and the larger end.
    const int64_t bottom = firstLine + (height - 1) * lineDelta;
    if (std::min(top, bottom) < 0 || std::max(top, bottom) + width * 4 > static_cast<int64_t>(size)) return nullptr;
    double pixelAspect = plexo_tableGetDouble(packet, "pixelaspectratio", 1.0);
    // Written as a negated range so that NaN falls back to 1 as well.
    if (!(pixelAspect > 0.01 && pixelAspect < 100.0)) pixelAspect = 1.0;

    // Left uncleared, since the loop writes every pixel.
    auto image = std::make_unique<wxImage>(static_cast<int>(width), static_cast<int>(height), false);
    unsigned char* out = image->GetData();
    const auto* in = static_cast<const unsigned char*>(bytes);
    for (int64_t y = 0; y < height; ++y) {
        // Little-endian words with red at bit 16: bytes blue, green, red, unused.
        const unsigned char* row = in + firstLine + y * lineDelta;
        for (int64_t x = 0; x < width; ++x, row += 4, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
        }
    }
    const int fitWidth = std::min(static_cast<int>(width), m_pDisplayInfo->getWidth());
    const int fitHeight = static_cast<int>(fitWidth / m_pDisplayInfo->getDisplayAspect());
    // Non-square pixels change the width, never the height. At fitWidth 720, an aspect of 1.25
    // scales to 900 and the Resize below cuts 90 from each side; an aspect of 0.5 scales to 360
    // and gets black bars of 180.
    int scaledWidth = std::max(1, static_cast<int>(fitWidth * pixelAspect));
    // Sink heights made even leave the pixel aspect a hair off 1; following
    // that would only shift the picture by a pixel and blur it.
    if (std::abs(scaledWidth - fitWidth) <= kEvenRoundingPixels) scaledWidth = fitWidth;
    // A very narrow picture can come out at height 0, which is no size to scale to.
    if (fitHeight < 1) return nullptr;
    if (scaledWidth != width || fitHeight != height) image->Rescale(scaledWidth, fitHeight, wxIMAGE_QUALITY_NORMAL);
    if (scaledWidth != fitWidth)
        image->Resize(wxSize(fitWidth, fitHeight), wxPoint(-(scaledWidth - fitWidth) / 2, 0), 0, 0, 0);
    return image.release();
}

}  // namespace med
