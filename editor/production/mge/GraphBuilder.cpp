/*
 * Builds media graphs for one output file and hands them to an encoder. In build(), a two-pass job
 * first gets a graph whose video chain ends in a plain file writer; the main graph follows, and
 * its chains end in the ffmpeg muxer. The nodes of a chain are made first and then wired from the
 * writer back to the engine node. Engine nodes gather in the builder until takeEngineNodes passes
 * them on, so one graph must be handed over before the next is begun. Files noted on the way are
 * removed only on request, and a failed step raises CError.
 */
#include "editor/production/mge/GraphBuilder.h"

#include <cstdio>
#include <string>

#include "base/io/URIPath.h"
#include "base/string/String.h"
#include "base/win32/System.h"
#include "editor/production/mge/Error.h"

namespace mge {

namespace {

// In bits, like the setting it stands in for: 1835008 bits are 229376 bytes, or 224 KiB. It is
// used only in two-pass settings whose vbvBufferSize is 0 or less.
constexpr int64_t kDefaultVbvBufferSize = 1835008;
// Written for passes 1 and 2 alike; a single pass leaves the key unset.
constexpr int64_t kGopSize = 12;

// One framework reference, given back at the end of the scope.
template <class T>
struct SPlexoRef {
    // Takes over a reference the caller already holds and adds none, so a wrapped object must not
    // also be released by hand.
    explicit SPlexoRef(T* object = nullptr) : p(object) {}
    ~SPlexoRef() { plexo_release(p); }
    // A copy would give the same reference back twice.
    SPlexoRef(const SPlexoRef&) = delete;
    SPlexoRef& operator=(const SPlexoRef&) = delete;
    T* p;
};

std::string uriText(const peru::IURI* uri) { return uri ? peru::toStdString(uri->toString()) : std::string(); }

// Holds what each new builder needs. The context and the store are plain pointers that are passed
// on without being owned, so they must outlive the factory and the builders it makes. Each builder
// makes its own engine handler from the library name.
class CGraphBuilderFactory : public peru::CObject, public virtual IGraphBuilderFactory {
public:
    CGraphBuilderFactory(PlexoContext* context, ReelforgeDecodeInfoStore* store, const std::string& engineLibrary)
        : m_pContext(context), m_pStore(store), m_sEngineLibrary(engineLibrary) {}

    peru::P<IGraphBuilder> createWmfGraphBuilder(const peru::IURI* output, bool twoPass) override {
        return peru::makeObject<CWmfGraphBuilder>(m_pContext, m_pStore, m_sEngineLibrary, output, twoPass);
    }
    peru::P<IGraphBuilder> createFfmpegGraphBuilder(const peru::IURI* output, const std::string& format,
                                                   const peru::IURI* temporaryFolder, bool twoPass) override {
        return peru::makeObject<CFfmpegGraphBuilder>(m_pContext, m_pStore, m_sEngineLibrary, output, format,
                                                     temporaryFolder, twoPass);
    }

private:
    PlexoContext* m_pContext;
    ReelforgeDecodeInfoStore* m_pStore;
    std::string m_sEngineLibrary;
};

}  // namespace

peru::P<IGraphBuilderFactory> createGraphBuilderFactory(PlexoContext* context, ReelforgeDecodeInfoStore* store,
                                                        const std::string& engineLibrary) {
    return peru::makeObject<CGraphBuilderFactory>(context, store, engineLibrary);
}

// ---- the shared parts ----------------------------------------------------------------

CGraphBuilder::CGraphBuilder(PlexoContext* context, ReelforgeDecodeInfoStore* store, const std::string& engineLibrary)
    : m_pContext(context), m_pStore(store), m_pReelforge(peru::makeObject<CReelforgeHandler>(engineLibrary)) {}

CGraphBuilder::~CGraphBuilder() {
    // The engine library stays loaded while its nodes go.
    m_statusNodes.clear();
    // Holds only nodes that no encoder has taken, such as those left when a build threw partway.
    m_engineNodes.clear();
    // Only the lists are dropped here. The files stay on disk unless one of the delete methods was
    // called before.
    m_temporaryFiles.clear();
    m_outputFiles.clear();
    m_pReelforge = nullptr;
}

// Leaves an empty list behind, so the nodes of the next graph are not mixed with those already
// handed over. getEngineNodeCount therefore falls back to 0 after each call.
std::vector<CReelforgeNodeHolder> CGraphBuilder::takeEngineNodes() { return std::exchange(m_engineNodes, {}); }

peru::P<peru::IBase> CGraphBuilder::getEngineLibrary() const { return m_pReelforge.get(); }

// Must run before the encoder starts to write. Called later, it would find the new file, take it
// for an earlier one and keep deleteOutputFiles from removing it.
void CGraphBuilder::addOutputFile(const peru::P<peru::IURI>& uri) {
    m_outputFiles.push_back({uri, peru::getSystem()->fileExists(uri.get())});
}

void CGraphBuilder::deleteTemporaryFiles() {
    peru::P<peru::ISystem> system = peru::getSystem();
    for (const peru::P<peru::IURI>& uri : m_temporaryFiles) {
        // Each file has its own try block, so one that cannot be deleted does not keep the others
        // from being tried. The failure is swallowed and the list is cleared anyway, so a second
        // call does not try again.
        try {
            // The same file can be listed twice: the first-pass log is added by pass 1 and again
            // by pass 2. Once the first entry has been deleted, the second finds nothing and is
            // skipped.
            if (system->fileExists(uri.get())) system->deleteFile(uri.get());
        } catch (...) {
        }
    }
    m_temporaryFiles.clear();
}

// Meant for failed or abandoned runs. Nothing here checks how the encoding went, so a call after a
// success would delete the finished file if none was there before the build.
void CGraphBuilder::deleteOutputFiles() {
    peru::P<peru::ISystem> system = peru::getSystem();
    for (const SOutputFile& file : m_outputFiles) {
        // The writers replace a target only once the new file is whole: an
        // earlier file still there after a failed run is the user's.
        if (file.existed) continue;
        try {
            if (system->fileExists(file.uri.get())) system->deleteFile(file.uri.get());
        } catch (...) {
        }
    }
    m_outputFiles.clear();
}

PlexoID CGraphBuilder::createNode(PlexoGraph* graph, const char* name, bool inBox) {
    const PlexoID node =
        inBox ? plexo_graphDirectCreateNodeInBox(graph, name, 0) : plexo_graphDirectCreateNode(graph, name, 0);
    // An ID of 0 means that the node could not be made. The graph is not passed on, so this error
    // carries no XML dump and no log.
    if (!node) throw CError(IError::kCouldNotBuildGraph, std::string("Could not find ") + name + " node");
    return node;
}

// Makes a node and finds its two ports by their full names. When the node is missing the port
// lookups are skipped, and all three failures end in the same message, with the graph attached.
// The result is ordered input, output, which the chains rely on when they use first and second.
CGraphBuilder::PortPair CGraphBuilder::addConverter(PlexoGraph* graph, const char* node, const char* input,
                                                    const char* output, const char* message) {
    const PlexoID id = plexo_graphDirectCreateNode(graph, node, 0);
    const PlexoID in = id ? plexo_graphFindNodePort(graph, id, input) : 0;
    const PlexoID out = id ? plexo_graphFindNodePort(graph, id, output) : 0;
    if (!id || !in || !out) throw CError(IError::kCouldNotBuildGraph, message, graph);
    return {in, out};
}

CGraphBuilder::PortPair CGraphBuilder::addImageConverter(PlexoGraph* graph) {
    // The port names begin with "imageconvert", not with the node's own name, so they cannot be
    // derived from it.
    return addConverter(graph, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out",
                        "Could not add imageconvertnode");
}

CGraphBuilder::PortPair CGraphBuilder::addFrameRateConverter(PlexoGraph* graph) {
    return addConverter(graph, "framerateconvert", "framerateconvert.in", "framerateconvert.out",
                        "Could not add framerateconvertnode");
}

CGraphBuilder::PortPair CGraphBuilder::addAudioConverter(PlexoGraph* graph) {
    return addConverter(graph, "ffmpeg05.audioconvert", "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out",
                        "Could not add audioconvertnode");
}

// Gives each status node of this builder its own name by numbering it with the count of those
// already made. In a two-pass build the first graph gets "plexostatus.0" and the main graph
// "plexostatus.1". This works because m_statusNodes does not shrink before the destructor.
CGraphBuilder::PortPair CGraphBuilder::addStatusNode(PlexoGraph* graph, IEncodeProcessListener* listener) {
    // The sizes leave room to spare: "plexostatus." has 12 characters and an int at most 10 digits
    // here, so a name needs 23 bytes with its terminator and a port name at most 27.
    char name[40], input[50], output[50];
    std::snprintf(name, sizeof name, "plexostatus.%d", static_cast<int>(m_statusNodes.size()));
    std::snprintf(input, sizeof input, "%s.in", name);
    std::snprintf(output, sizeof output, "%s.out", name);
    // The object is made under this name before the graph is asked for a node of the same name
    // below; the reverse order would ask for a name nobody has set up yet.
    auto status = peru::makeObject<CPlexoStatusNode>(m_pContext, name);
    status->setListener(listener);
    m_statusNodes.push_back(status);
    const PlexoID id = plexo_graphDirectCreateNode(graph, name, 0);
    const PlexoID in = id ? plexo_graphFindNodePort(graph, id, input) : 0;
    const PlexoID out = id ? plexo_graphFindNodePort(graph, id, output) : 0;
    if (!id || !in || !out) throw CError(IError::kCouldNotBuildGraph, "Could not add statusnode", graph);
    return {in, out};
}

PlexoID CGraphBuilder::addAnimationNode(PlexoGraph* graph, const SVideoStreamSettings& video) {
    const SPlexoNodeTarget target{m_pStore, graph};
    // Filled by position, so the values must follow the field order of SAnimationNodeRequest.
    const SAnimationNodeRequest request{video.height,  video.width,        video.xml,
                                        video.baseURI, video.rateNumerator, video.rateDenominator};
    CReelforgeNodeHolder node = m_pReelforge->createAnimationNode(target, request);
    // The port is read before the holder is moved into the list, because the local holder is not
    // to be used after the move.
    const PlexoID port = node ? node.get()->getPortHandle() : 0;
    // A node without a port is stored as well. It then goes in the destructor, while the engine
    // library is still loaded, and not during the throw below.
    if (node) m_engineNodes.push_back(std::move(node));
    if (!port) throw CError(IError::kCouldNotBuildGraph, "reelforge cant create an animation node");
    return port;
}

// Works like addAnimationNode. The engine receives the sample rate and bitrate but not the channel
// count, which reaches only the encoder settings in createAudioSettingsTable.
PlexoID CGraphBuilder::addAudioNode(PlexoGraph* graph, const SAudioStreamSettings& audio) {
    const SPlexoNodeTarget target{m_pStore, graph};
    const SAudioNodeRequest request{audio.sampleRate, audio.bitrate, audio.xml, audio.baseURI};
    CReelforgeNodeHolder node = m_pReelforge->createAudioNode(target, request);
    const PlexoID port = node ? node.get()->getPortHandle() : 0;
    if (node) m_engineNodes.push_back(std::move(node));
    if (!port) throw CError(IError::kCouldNotBuildGraph, "reelforge cant create an animation node");
    return port;
}

// The graph goes into the error, so its XML dump shows the connections made up to the refused one.
void CGraphBuilder::connect(PlexoGraph* graph, PlexoID first, PlexoID second, const char* message) {
    if (!plexo_graphCreateConnection(graph, first, second)) throw CError(IError::kCouldNotBuildGraph, message, graph);
}

// ---- the ffmpeg builder --------------------------------------------------------------

CFfmpegGraphBuilder::CFfmpegGraphBuilder(PlexoContext* context, ReelforgeDecodeInfoStore* store,
                                         const std::string& engineLibrary, const peru::IURI* output,
                                         const std::string& format, const peru::IURI* temporaryFolder, bool twoPass)
    : CGraphBuilder(context, store, engineLibrary),
      m_pOutput(output ? output->clone() : peru::P<peru::IURI>()),
      m_sFormat(format),
      m_bTwoPass(twoPass) {
    // A null folder leaves the member null. Only temporaryURI reads it, and that is called only
    // for passes 1 and 2, so a single pass works without a folder.
    if (temporaryFolder) {
        // A folder named without its final slash would lose its last segment
        // when names are resolved against it.
        m_pTemporaryFolder = temporaryFolder->isDirectory()
                                 ? temporaryFolder->clone()
                                 : peru::P<peru::IURI>(peru::newURI(temporaryFolder->toString() + "/"));
    }
}

// Asks the framework which codecs belong to the format. An unknown format and a known one without
// a video codec raise the same error. It is called only when there is a video stream, so an
// audio-only build never needs a video codec.
std::string CFfmpegGraphBuilder::getVideoCodec() const {
    const char* video = nullptr;
    const char* audio = nullptr;
    if (!plexo_formatGetCodecs(m_sFormat.c_str(), &video, &audio) || !video) {
        char message[512];
        // A format name too long for the buffer is cut off in the message, not written past its
        // end.
        std::snprintf(message, sizeof message, "Could not get video codec for format: %s", m_sFormat.c_str());
        throw CError(IError::kUnknownFormat, message);
    }
    return video;
}

// The counterpart for audio: a format without an audio codec raises an error as soon as an audio
// stream is given, even if its video codec is known.
std::string CFfmpegGraphBuilder::getAudioCodec() const {
    const char* video = nullptr;
    const char* audio = nullptr;
    if (!plexo_formatGetCodecs(m_sFormat.c_str(), &video, &audio) || !audio) {
        char message[512];
        std::snprintf(message, sizeof message, "Could not get audio codec for format: %s", m_sFormat.c_str());
        throw CError(IError::kUnknownFormat, message);
    }
    return audio;
}

peru::P<peru::IURI> CFfmpegGraphBuilder::temporaryURI(const char* suffix) const {
    const peru::String name = m_pOutput ? m_pOutput->getRawFileName() : peru::String("");
    // "./" keeps a name with a colon from reading as a scheme.
    auto reference = peru::newURI(peru::String("./") + name + suffix);
    return peru::makeObject<peru::CURI>(m_pTemporaryFolder.get(), reference.get());
}

// Describes the encoded video. A pass of 0 means a single run, 1 and 2 the halves of a two-pass
// run. The caller owns the returned table and has to release it.
PlexoTable* CFfmpegGraphBuilder::createVideoSettingsTable(const SVideoStreamSettings& video, int pass) {
    // Looked up before the table exists, so an unknown format throws with nothing to release.
    const std::string codec = getVideoCodec();
    PlexoTable* table = plexo_newTable(m_pContext);
    plexo_tableSetString(table, "portclass", "data");
    plexo_tableSetString(table, "format", codec.c_str());
    plexo_tableSetInt(table, "bitrate", video.bitrate);
    plexo_tableSetInt(table, "bitrate.min", video.bitrateMin);
    plexo_tableSetInt(table, "bitrate.max", video.bitrateMax);
    // The starting value for this codec. In a two-pass run a bFrames of 2 replaces the 1 further
    // down, while a bFrames of 0 leaves it as it is.
    if (codec == "mpeg2.video") {
        plexo_tableSetInt(table, "usebframes", 1);
        plexo_tableSetInt(table, "bframe.countpernonbframe", 1);
    }
    if (pass != 0) {
        // Both passes must name the same log, since the second builds on what the first recorded.
        const peru::P<peru::IURI> log = temporaryURI(".video.firstpass");
        addTemporaryFile(log);
        plexo_tableSetString(table, "twopass.loguri", uriText(log.get()).c_str());
        plexo_tableSetInt(table, "twopass.pass", pass);
        plexo_tableSetInt(table, "vbr", 1);
        plexo_tableSetInt(table, "vbvbuffersize", video.vbvBufferSize > 0 ? video.vbvBufferSize : kDefaultVbvBufferSize);
        if (video.bFrames > 0) {
            plexo_tableSetInt(table, "usebframes", 1);
            plexo_tableSetInt(table, "bframe.countpernonbframe", video.bFrames);
        }
        plexo_tableSetInt(table, "gopsize", kGopSize);
    }
    return table;
}

// The caller owns the returned table. As with video, the codec is looked up first, so a failed
// lookup leaves no table behind.
PlexoTable* CFfmpegGraphBuilder::createAudioSettingsTable(const SAudioStreamSettings& audio) {
    const std::string codec = getAudioCodec();
    PlexoTable* table = plexo_newTable(m_pContext);
    plexo_tableSetString(table, "portclass", "data");
    plexo_tableSetString(table, "format", codec.c_str());
    plexo_tableSetInt(table, "bitrate", audio.bitrate);
    plexo_tableSetInt(table, "samplerate", audio.sampleRate);
    plexo_tableSetInt(table, "channels", audio.channels);
    return table;
}

// Takes over the caller's reference to table and releases it on return, so callers must not touch
// the table afterwards. It does not throw when the node or its port is missing but returns 0,
// which connectMuxerCommand and addFileWriter turn into an error with the graph attached.
PlexoID CFfmpegGraphBuilder::addWriteCommand(PlexoGraph* graph, PlexoTable* table) {
    SPlexoRef<PlexoTable> command(table);
    // Starts as null so that a call that makes no node is recognised below and leads to 0.
    PlexoNode* node = nullptr;
    plexo_graphAddNewStaticCommandNode(graph, "write", table, "command:write", &node);
    SPlexoRef<PlexoNode> nodeRef(node);
    const PlexoID id = node ? plexo_nodeGetID(node) : 0;
    return id ? plexo_graphFindNodePort(graph, id, "command:write") : 0;
}

// Wraps the encoding settings in a write command and decides where the video goes. As a side
// effect it notes the file for later deletion, so it should run once for each pass.
PlexoID CFfmpegGraphBuilder::addVideoWriteCommand(PlexoGraph* graph, const SVideoStreamSettings& video, int pass) {
    SPlexoRef<PlexoTable> settings(createVideoSettingsTable(video, pass));
    PlexoTable* table = plexo_newTable(m_pContext);
    plexo_tableSet(table, "contentdescription", settings.p);
    // The first pass is run for its log, so its video goes to a temporary file and leaves the real
    // output alone.
    if (pass == 1) {
        const peru::P<peru::IURI> first = temporaryURI(".video.first");
        plexo_tableSetString(table, "uri", uriText(first.get()).c_str());
        addTemporaryFile(first);
    } else {
        plexo_tableSetString(table, "uri", (uriText(m_pOutput.get()) + ".video").c_str());
        // Notes the output itself, without the ".video" suffix: that is the URI
        // addMuxerPropertiesCommand gives the muxer as its target.
        addOutputFile(m_pOutput);
    }
    plexo_tableSetString(table, "mediatype", "video");
    return addWriteCommand(graph, table);
}

// Sets no uri, because audio always goes through the muxer, which has its target from
// addMuxerPropertiesCommand.
PlexoID CFfmpegGraphBuilder::addAudioWriteCommand(PlexoGraph* graph, const SAudioStreamSettings& audio) {
    SPlexoRef<PlexoTable> settings(createAudioSettingsTable(audio));
    PlexoTable* table = plexo_newTable(m_pContext);
    plexo_tableSet(table, "contentdescription", settings.p);
    plexo_tableSetString(table, "mediatype", "audio");
    return addWriteCommand(graph, table);
}

// Tells the muxer its container format and target file through a static command node of its own.
// The stream commands added later describe only the single streams. A missing port on either side
// and a refused connection raise the same error.
void CFfmpegGraphBuilder::addMuxerPropertiesCommand(PlexoGraph* graph, PlexoID muxer) {
    SPlexoRef<PlexoTable> table(plexo_newTable(m_pContext));
    plexo_tableSetString(table.p, "portclass", "staticcommand");
    plexo_tableSetString(table.p, "format", m_sFormat.c_str());
    plexo_tableSetString(table.p, "uri", uriText(m_pOutput.get()).c_str());
    PlexoNode* node = nullptr;
    plexo_graphAddNewStaticCommandNode(graph, "read", table.p, "command::muxxer.properties", &node);
    SPlexoRef<PlexoNode> nodeRef(node);
    const PlexoID id = node ? plexo_nodeGetID(node) : 0;
    const PlexoID port = id ? plexo_graphFindNodePort(graph, id, "command::muxxer.properties") : 0;
    const PlexoID commandIn = plexo_graphFindNodePort(graph, muxer, "ffmpeg05.muxxer.commandin");
    if (!port || !commandIn || !plexo_graphCreateConnection(graph, port, commandIn))
        throw CError(IError::kCouldNotBuildGraph, "cant connect the commandport to ffmpeg05.muxxer.commandin", graph);
}

namespace {

// The pattern must contain exactly one %d for the index: "ffmpeg05.muxxer.video.%d.in" with index
// 0 becomes "ffmpeg05.muxxer.video.0.in". It throws when there is no such port, so callers can use
// the result unchecked.
PlexoID findMuxerPort(PlexoGraph* graph, PlexoID muxer, const char* pattern, int index) {
    char name[255];
    std::snprintf(name, sizeof name, pattern, index);
    const PlexoID port = plexo_graphFindNodePort(graph, muxer, name);
    if (!port) {
        char message[1024];
        std::snprintf(message, sizeof message, "could not find port %s on ffmpeg muxxer", name);
        throw CError(IError::kCouldNotBuildGraph, message, graph);
    }
    return port;
}

// A command of 0, the sign of a failed addWriteCommand, is not passed to the framework but
// reported like a refused connection. The pattern and index serve only the message.
void connectMuxerCommand(PlexoGraph* graph, PlexoID commandIn, PlexoID command, const char* pattern, int index) {
    if (command && plexo_graphCreateConnection(graph, commandIn, command)) return;
    char name[255], message[1024];
    std::snprintf(name, sizeof name, pattern, index);
    std::snprintf(message, sizeof message, "could not connect the commandnode \"%s\" to the muxxer", name);
    throw CError(IError::kCouldNotBuildGraph, message, graph);
}

}  // namespace

PlexoID CFfmpegGraphBuilder::connectMuxerVideoInput(PlexoGraph* graph, PlexoID muxer,
                                                    const SVideoStreamSettings& video, int index, int pass) {
    // Looked up first, so a muxer without this port fails before any settings are made or files
    // noted.
    const PlexoID commandIn = findMuxerPort(graph, muxer, "ffmpeg05.muxxer.video.%d.commandin", index);
    connectMuxerCommand(graph, commandIn, addVideoWriteCommand(graph, video, pass),
                        "ffmpeg05.muxxer.video.%d.commandin", index);
    return findMuxerPort(graph, muxer, "ffmpeg05.muxxer.video.%d.in", index);
}

PlexoID CFfmpegGraphBuilder::connectMuxerAudioInput(PlexoGraph* graph, PlexoID muxer,
                                                    const SAudioStreamSettings& audio, int index) {
    const PlexoID commandIn = findMuxerPort(graph, muxer, "ffmpeg05.muxxer.audio.%d.commandin", index);
    connectMuxerCommand(graph, commandIn, addAudioWriteCommand(graph, audio), "ffmpeg05.muxxer.audio.%d.commandin",
                        index);
    return findMuxerPort(graph, muxer, "ffmpeg05.muxxer.audio.%d.in", index);
}

// Ends the first pass, which has no muxer. The writer learns its file from the same kind of
// command the muxer gets, and the returned port takes the encoder's data.
PlexoID CFfmpegGraphBuilder::addFileWriter(PlexoGraph* graph, const SVideoStreamSettings& video, int pass) {
    const PlexoID command = addVideoWriteCommand(graph, video, pass);
    const PlexoID writer = plexo_graphDirectCreateNode(graph, "filewriter", 0);
    const PlexoID commandIn = writer ? plexo_graphFindNodePort(graph, writer, "filewriter.commandin") : 0;
    if (!command || !commandIn || !plexo_graphCreateConnection(graph, command, commandIn))
        throw CError(IError::kCouldNotBuildGraph, "could not connect the filewritercommandport to the writer", graph);
    return plexo_graphFindNodePort(graph, writer, "filewriter.datain");
}

// Data runs from the animation node through the status node, image converter, frame rate converter
// and encoder into the writer. In pass 1 the muxer is not looked at, so build passes 0 for it.
PlexoGraph* CFfmpegGraphBuilder::addVideoChain(const SVideoStreamSettings& video, int pass, PlexoGraph* graph,
                                               PlexoID muxer) {
    const PlexoID animation = addAnimationNode(graph, video);
    const PortPair status = addStatusNode(graph, video.listener.get());
    const PortPair image = addImageConverter(graph);
    const PortPair rate = addFrameRateConverter(graph);
    const PlexoID encoder = createNode(graph, "ffmpeg05.encoder", false);
    const PortPair encode{plexo_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.in"),
                          plexo_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.out")};
    const PlexoID writerIn = pass == 1 ? addFileWriter(graph, video, pass)
                                       : connectMuxerVideoInput(graph, muxer, video, 0, pass);
    // From here on each call joins the input of the later node to the output of the one before it,
    // working back from the writer to the engine node.
    connect(graph, writerIn, encode.second, "could not connect the writerinport to the encoder outport");
    connect(graph, encode.first, rate.second, "could not connect the encoderinport to the frameratconverter");
    connect(graph, rate.first, image.second, "could not connect the framerateconverter to the imageconverter");
    connect(graph, image.first, status.second, "could not connect the imageconverter to the statusnode");
    connect(graph, status.first, animation, "could not connect the statusnode to the animationport");
    return graph;
}

// Data runs from the engine's audio node through the converter and encoder into the muxer. There
// is no status node, so a listener hears only from the video chain.
void CFfmpegGraphBuilder::addAudioChain(const SAudioStreamSettings& audio, PlexoGraph* graph, PlexoID muxer) {
    const PlexoID source = addAudioNode(graph, audio);
    const PlexoID encoder = createNode(graph, "ffmpeg05.encoder", false);
    const PortPair encode{plexo_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.in"),
                          plexo_graphFindNodePort(graph, encoder, "ffmpeg05.encoder.out")};
    const PlexoID audioIn = connectMuxerAudioInput(graph, muxer, audio, 0);
    const PortPair convert = addAudioConverter(graph);
    connect(graph, audioIn, encode.second, "could not connect the audiowriter to the encodernode");
    connect(graph, encode.first, convert.second, "could not connect the encodernode to the audioconverter");
    connect(graph, convert.first, source, "could not connect the audioconverter to the audioextractornode");
}

// Produces one graph, or two when two passes are asked for and there is video. With audio only,
// the two-pass flag has no effect. A two-pass job with both streams gets a video-only first graph
// and then a main graph with video in pass 2 and the audio.
peru::P<IEncoder> CFfmpegGraphBuilder::build(VideoStreams video, AudioStreams audio) {
    auto encoder = peru::makeObject<CFfmpegEncoder>();
    int pass = 0;
    if (m_bTwoPass && !video.empty()) {
        // Released at the end of this block, or earlier if a step throws, so the encoder must keep
        // its own hold on the graph.
        SPlexoRef<PlexoGraph> first(plexo_newGraph(m_pContext, 0));
        addVideoChain(video.front(), 1, first.p, 0);
        // Added before the main graph, because pass 2 needs the log of pass 1. Taking the nodes
        // here also empties the list for the main graph.
        encoder->addGraph(first.p, takeEngineNodes(), getEngineLibrary());
        pass = 2;
    }
    SPlexoRef<PlexoGraph> main(plexo_newGraph(m_pContext, 0));
    // The muxer and its properties come before the chains, which look up their stream ports on it.
    const PlexoID muxer = createNode(main.p, "ffmpeg05.muxxer", false);
    addMuxerPropertiesCommand(main.p, muxer);
    if (!video.empty()) addVideoChain(video.front(), pass, main.p, muxer);
    if (!audio.empty()) addAudioChain(audio.front(), main.p, muxer);
    encoder->addGraph(main.p, takeEngineNodes(), getEngineLibrary());
    return encoder;
}

}  // namespace mge
