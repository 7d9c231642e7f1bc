/*
 * Builds one graph for a Windows Media file: an encoder node, a static command that carries its
 * properties, a video chain for each pass and, when there is sound, an audio chain. The encoder's
 * ports are looked up by name, and the chains are attached to them. A guard releases the
 * unfinished graph when a step throws; at the end the graph passes to the returned encoder. Only
 * the first video and the first audio settings are read.
 */
#include <string>
#include <utility>

#include "base/io/URIPath.h"
#include "base/string/String.h"
#include "editor/production/mge/Error.h"
#include "editor/production/mge/GraphBuilder.h"

namespace mge {

namespace {

// Owns one graph reference until detach(), so the throws in build() need no clean-up of the graph.
struct SGraphRef {
    explicit SGraphRef(PlexoGraph* graph) : p(graph) {}
    ~SGraphRef() { plexo_release(p); }
    SGraphRef(const SGraphRef&) = delete;
    SGraphRef& operator=(const SGraphRef&) = delete;
    PlexoGraph* detach() { return std::exchange(p, nullptr); }
    PlexoGraph* p;
};

}  // namespace

// The URI is cloned, so the caller's object may go before build() is called; a null output stays
// null.
CWmfGraphBuilder::CWmfGraphBuilder(PlexoContext* context, ReelforgeDecodeInfoStore* store,
                                   const std::string& engineLibrary, const peru::IURI* output, bool twoPass)
    : CGraphBuilder(context, store, engineLibrary),
      m_pOutput(output ? output->clone() : peru::P<peru::IURI>()),
      m_bTwoPass(twoPass) {}

peru::P<IEncoder> CWmfGraphBuilder::build(VideoStreams video, AudioStreams audio) {
    if (video.empty()) throw CError(IError::kCouldNotBuildGraph, "no video stream");
    const SVideoStreamSettings& first = video.front();
    SGraphRef graph(plexo_newGraph(m_pContext, 0));
    const PlexoID encoder = createNode(graph.p, "wmf.encoder", true);
    const PlexoID commandIn = plexo_graphFindNodePort(graph.p, encoder, "wmf.encoder.command.in");

    // Without sound the encoder still gets all its audio properties: bitrate 0, 44100 samples and
    // 2 channels.
    const int64_t audioBitrate = audio.empty() ? 0 : audio.front().bitrate;
    const int64_t sampleRate = audio.empty() ? 44100 : audio.front().sampleRate;
    const int64_t channels = audio.empty() ? 2 : audio.front().channels;
    const std::string path = peru::toStdString(peru::uriToPath(m_pOutput.get(), false));
    addOutputFile(m_pOutput);

    PlexoTable* table = plexo_newTable(m_pContext);
    // The chain stops at the first setting that fails. The table has no guard, so it is released
    // by hand before the throw.
    const bool set = table && plexo_tableSetInt(table, "bitrate", first.bitrate) &&
                     plexo_tableSetInt(table, "bitrate.max", first.bitrateMax) &&
                     plexo_tableSetString(table, "uri", path.c_str()) &&
                     plexo_tableSetInt(table, "bitrate.audio", audioBitrate) &&
                     plexo_tableSetInt(table, "samplerate", sampleRate) &&
                     plexo_tableSetInt(table, "channels", channels);
    if (!set) {
        plexo_release(table);
        throw CError(IError::kCouldNotBuildGraph, "could not set all command.in node properties");
    }
    plexo_graphAddNewStaticCommandNode(graph.p, "read", table, "command::properties", nullptr);
    plexo_release(table);
    const PlexoID properties = plexo_graphFindNode(graph.p, "command::properties");
    // A missing properties node gives port 0, which goes to connect() along with the message for
    // this failure.
    const PlexoID propertiesPort =
        properties ? plexo_graphFindNodePort(graph.p, properties, "command::properties") : 0;
    connect(graph.p, commandIn, propertiesPort, "could not connect commandport to encoder");

    const PlexoID videoIn = plexo_graphFindNodePort(graph.p, encoder, "wmf.encoder.video.in");
    const PlexoID secondPassIn = plexo_graphFindNodePort(graph.p, encoder, "wmf.encoder.video.in.secondpass");
    const PlexoID audioIn = plexo_graphFindNodePort(graph.p, encoder, "wmf.encoder.audio.in");

    const int passes = m_bTwoPass ? 2 : 1;
    // Both passes live in the same graph and use the same settings. Each has its own source,
    // converters and status node, and they differ in the encoder port they end at.
    for (int pass = 0; pass < passes; ++pass) {
        const PlexoID animation = addAnimationNode(graph.p, first);
        const PortPair image = addImageConverter(graph.p);
        const PortPair rate = addFrameRateConverter(graph.p);
        const PortPair image2 = addImageConverter(graph.p);
        const PortPair status = addStatusNode(graph.p, first.listener.get());
        // Pictures run from animation through status, image, rate and image2 to the encoder, while
        // the links are made from the encoder back. In a PortPair first is the input and second
        // the output.
        connect(graph.p, image2.second, pass == 0 ? videoIn : secondPassIn,
                "cant attach wmf.videoencoderport1 to statusport");
        connect(graph.p, rate.second, image2.first, "cant attach imageconverter to framerateconverter");
        connect(graph.p, image.second, rate.first, "cant attach framerateconverter to imageconverter");
        connect(graph.p, status.second, image.first, "cant attach imageconverterplugin to reelforge animationport");
        connect(graph.p, animation, status.first, "cant attach imageconverterplugin to reelforge animationport");
    }

    if (!audio.empty()) {
        // The engine giving no sound node fails as the video chains do.
        const PlexoID source = addAudioNode(graph.p, audio.front());
        const PortPair convert = addAudioConverter(graph.p);
        connect(graph.p, audioIn, convert.second, "cant attach audioconverter to encoderaudioin");
        connect(graph.p, convert.first, source, "cant attach audiosource to audioconverter");
    }
    // detach() empties the guard, so its destructor does not release the graph the encoder now
    // holds.
    return peru::makeObject<CWmfEncoder>(graph.detach());
}

}  // namespace mge
