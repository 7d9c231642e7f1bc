/*
 * Builds framework graphs that turn a media file into XRGB pictures, 16-bit stereo sound or the
 * packets a decoder puts out by itself. The port classes describe the format wanted at the end of
 * a graph, and connectSource then sets up the decoder and any converters behind that port. Video
 * and audio graphs get their decoder from the factory handed to them, and the base class keeps the
 * node id and time offset that come back. The raw graph is told its decoder by name and adds no
 * converter. Node ids count only between connectSource and close, so seeking and decoder commands
 * belong in that span.
 */
#include "engine/media/DecoderGraphs.h"
#include "engine/media/PlexoWrappers.h"

#include "engine/core/Error.h"
#include "engine/media/MediaGraph.h"
#include "platform/plexo/PixelLayout.h"

namespace reelforge {

namespace {

// With minimum and maximum both at 1, the port can be neither left open nor shared by two
// connections.
void limitToOneConnection(PlexoPort* port) {
    plexo_portSetMinConnections(port, 1);
    plexo_portSetMaxConnections(port, 1);
}

}  // namespace

// ---- ports -----------------------------------------------------------------------------

CXRGBVideoPort::CXRGBVideoPort(const char* name, int32_t direction, int32_t width, int32_t height,
                               int32_t pixelAspectNumerator, int32_t pixelAspectDenominator, double duration,
                               int32_t frameRateNumerator, int32_t frameRateDenominator)
    : CPlexoPort(name, direction),
      m_nWidth(width),
      m_nHeight(height),
      m_nPixelAspectNumerator(pixelAspectNumerator),
      m_nPixelAspectDenominator(pixelAspectDenominator),
      m_dDuration(duration),
      m_nFrameRateNumerator(frameRateNumerator),
      m_nFrameRateDenominator(frameRateDenominator) {}

// The -1 values make describe leave out size, pixel aspect ratio and frame rate, so the source
// decides them. The duration still goes in unless it is negative too.
CXRGBVideoPort::CXRGBVideoPort(const char* name, int32_t direction, double duration)
    : CXRGBVideoPort(name, direction, -1, -1, -1, -1, duration, -1, -1) {}

// Only known values become table keys, and a missing key leaves that property open. The new table
// is not released here: its reference passes to the caller.
PlexoTable* CXRGBVideoPort::describe() {
    PlexoTable* table = plexo_newTable(m_pContext);
    plexo_tableSetString(table, "portclass", "data");
    plexo_tableSetString(table, "mediatype", "video");
    plexo::describeXrgb32(table);
    // A zero denominator is no ratio the framework can hold.
    if (m_nPixelAspectNumerator >= 0 && m_nPixelAspectDenominator > 0) {
        plexo_tableSetFract(table, "pixelaspectratio", 0, m_nPixelAspectNumerator, m_nPixelAspectDenominator);
    }
    if (m_nWidth >= 0) plexo_tableSetInt(table, "width", m_nWidth);
    if (m_nHeight >= 0) plexo_tableSetInt(table, "height", m_nHeight);
    if (m_dDuration >= 0.0) plexo_tableSetDouble(table, "duration", m_dDuration);
    // Both parts must be above zero, so 30000/1001 is written while 0/1 or -1/-1 leaves the rate
    // open. Width and height differ: there a 0 is still written.
    if (m_nFrameRateNumerator > 0 && m_nFrameRateDenominator > 0) {
        plexo_tableSetFract(table, "framerate", 0, m_nFrameRateNumerator, m_nFrameRateDenominator);
    }
    return table;
}

// The limit is set after the base class has applied its part, so it has the last word on the
// connection count.
void CXRGBVideoPort::applyDescription(PlexoPort* port) {
    CPlexoPort::applyDescription(port);
    limitToOneConnection(port);
}

CAudioPort::CAudioPort(const char* name, int32_t direction, double duration, int32_t sampleRate)
    : CPlexoPort(name, direction), m_dDuration(duration), m_nSampleRate(sampleRate) {}

// The sample layout is fixed and only duration and rate may stay open. Two channels of 16 bits
// make 4 bytes per sample frame, so at 48000 Hz one second takes 192000 bytes.
PlexoTable* CAudioPort::describe() {
    PlexoTable* table = plexo_newTable(m_pContext);
    plexo_tableSetString(table, "portclass", "data");
    plexo_tableSetString(table, "mediatype", "audio");
    plexo_tableSetString(table, "format", "pcm.interleaved");
    plexo_tableSetInt(table, "pcm.bitspervalue", 16);
    plexo_tableSetInt(table, "pcm.signed", 1);
    plexo_tableSetInt(table, "channels", 2);
    setStereoChannelIds(m_pContext, table);
    if (m_dDuration >= 0.0) plexo_tableSetDouble(table, "duration", m_dDuration);
    if (m_nSampleRate > 0) plexo_tableSetInt(table, "samplerate", m_nSampleRate);
    return table;
}

void CAudioPort::applyDescription(PlexoPort* port) {
    CPlexoPort::applyDescription(port);
    limitToOneConnection(port);
}

// ---- decoder graphs --------------------------------------------------------------------

CDecoderGraphBase::CDecoderGraphBase(PlexoContext* context, IDecoderFactory* decoderFactory,
                                     const std::string& fileName, double startTime, const std::string& streamName,
                                     CPlexoPort* destinationPort)
    : CPlexoGraph(context, destinationPort),
      m_sFileName(fileName),
      m_sStreamName(streamName),
      m_dStartTime(startTime),
      m_pDecoderFactory(decoderFactory) {}

// Binds the commander to the node id held at the time of the call. Call it after createDecoder and
// before close, which sets the id back to 0.
peru::P<IPlexoNodeCommander> CDecoderGraphBase::getDecoderCommander() {
    return peru::P<IPlexoNodeCommander>::adopt(new CPlexoNodeCommander(m_pGraph, m_nDecoderNodeId));
}

// An id means nothing outside the graph it came from, so it is dropped along with the graph's
// closing.
void CDecoderGraphBase::close() {
    CPlexoGraph::close();
    m_nDecoderNodeId = 0;
}

PlexoID CDecoderGraphBase::createDecoder() {
    // The factory also writes m_dOffset through the last argument, so the offset is valid only
    // after this call. By the factory's contract a start of 12.5 with a known duration gives
    // -12.5.
    const SDecoderPorts ports =
        m_pDecoderFactory->createDecoder(m_pGraph, m_sFileName, m_dStartTime, m_sStreamName, &m_dOffset);
    m_nDecoderNodeId = ports.decoderNode;
    return ports.outputPort;
}

namespace {

SNodeWithPorts addImageConverter(PlexoGraph* graph) {
    return createNodeWithPorts(graph, false, "ffmpeg05.imageconverter", "ffmpeg05.imageconvert.in",
                               "ffmpeg05.imageconvert.out");
}

}  // namespace

CXRGBDecoderGraph::CXRGBDecoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory,
                                     const std::string& fileName, int32_t width, int32_t height,
                                     int32_t pixelAspectNumerator, int32_t pixelAspectDenominator, double startTime,
                                     double duration, int32_t frameRateNumerator, int32_t frameRateDenominator)
    : CDecoderGraphBase(context, decoderFactory, fileName, startTime, "video.0",
                        new CXRGBVideoPort("xrgb.video.port", 1, width, height, pixelAspectNumerator,
                                           pixelAspectDenominator, duration, frameRateNumerator,
                                           frameRateDenominator)) {
    // The graph's destination node holds the port.
    getDestination().getPort()->release();
}

// Data runs from the decoder through the conversion chain and the image converter to the
// destination. The chain's frame rate node is remembered because seek sends its command there, not
// to the decoder.
void CXRGBDecoderGraph::connectSource(PlexoID destinationPort) {
    const PlexoID decoderPort = createDecoder();
    const SNodeWithPorts converter = addImageConverter(m_pGraph);
    connectOrThrow(m_pGraph, destinationPort, converter.second);
    m_nFrameRateConverterNodeId = addImageConversionChain(m_pGraph, decoderPort, converter.first).frameRateNode;
}

void CXRGBDecoderGraph::seek(double seconds) {
    // Without a connected frame rate node the request is dropped silently; after close this is the
    // normal case.
    if (!m_nFrameRateConverterNodeId || !m_pGraph) return;
    peru::P<CPlexoNodeCommander> commander =
        peru::P<CPlexoNodeCommander>::adopt(new CPlexoNodeCommander(m_pGraph, m_nFrameRateConverterNodeId));
    PlexoTable* command = plexo_newTable(m_pContext);
    // Releases the command table when the scope ends, also if sending throws.
    SPlexoRelease commandRef(command);
    plexo_tableSetString(command, "command", "skiptotime");
    plexo_tableSetDouble(command, "presentationtime", seconds);
    commander->sendCommand(command);
}

// Clearing the id turns a later seek into a no-op instead of a command to a node that is gone.
void CXRGBDecoderGraph::close() {
    CDecoderGraphBase::close();
    m_nFrameRateConverterNodeId = 0;
}

CXRGBBasicDecoderGraph::CXRGBBasicDecoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory,
                                               const std::string& fileName, double startTime, double duration)
    : CDecoderGraphBase(context, decoderFactory, fileName, startTime, "video.0",
                        new CXRGBVideoPort("xrgb.video.port", 1, duration)) {
    // The port was born with one reference from new, and the destination node holds its own.
    // Without this release the port would never be freed.
    getDestination().getPort()->release();
}

// The decoder feeds the image converter directly, with no conversion chain between them. There is
// thus no frame rate node to seek with.
void CXRGBBasicDecoderGraph::connectSource(PlexoID destinationPort) {
    const PlexoID decoderPort = createDecoder();
    const SNodeWithPorts converter = addImageConverter(m_pGraph);
    connectOrThrow(m_pGraph, destinationPort, converter.second);
    connectOrThrow(m_pGraph, converter.first, decoderPort);
}

CAudioDecoderGraph::CAudioDecoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory,
                                       const std::string& fileName, double startTime, double duration,
                                       int32_t sampleRate)
    : CDecoderGraphBase(context, decoderFactory, fileName, startTime, "audio.0",
                        new CAudioPort("audio.port", 1, duration, sampleRate)) {
    getDestination().getPort()->release();
}

// The converter brings whatever the decoder delivers to the 16-bit stereo form that CAudioPort
// describes.
void CAudioDecoderGraph::connectSource(PlexoID destinationPort) {
    const PlexoID decoderPort = createDecoder();
    const SNodeWithPorts converter = createNodeWithPorts(m_pGraph, false, "ffmpeg05.audioconvert",
                                                         "ffmpeg05.audioconvert.in", "ffmpeg05.audioconvert.out");
    connectOrThrow(m_pGraph, destinationPort, converter.second);
    connectOrThrow(m_pGraph, converter.first, decoderPort);
}

// ---- raw decoder -----------------------------------------------------------------------

CRawDecoderGraph::CRawDecoderGraph(PlexoContext* context, const std::string& fileName, int32_t mediaKind,
                                   const std::string& decoderName, const std::string& outputPortName,
                                   CPlexoPort* destinationPort, double startTime)
    : CPlexoGraph(context, destinationPort),
      m_sFileName(fileName),
      m_sDecoderName(decoderName),
      m_sOutputPortName(outputPortName),
      m_dStartTime(startTime),
      m_nMediaKind(mediaKind) {}

void CRawDecoderGraph::connectSource(PlexoID destinationPort) {
    // Goes straight to the static graph builder, so neither the decoder search nor its stored
    // results play a part. The end time of -1.0 is the value SDecoderSource starts out with when
    // no end is given.
    const SDecoderPorts ports = CDecoderFactory::buildReadGraph(m_pGraph, m_sDecoderName, m_sOutputPortName,
                                                                m_sFileName, m_nMediaKind, m_dStartTime, -1.0);
    if (!ports.outputPort) {
        const int result = plexo_getLastError(m_pContext);
        // A port name the decoder does not have gets its own code, 26, with that name as text.
        // Other failures become code 11 and carry the framework's result along.
        if (result == PLEXO_ERROR_NOTFOUND) throw CError(26, 0, m_sOutputPortName.c_str());
        throw CError(11, result, ("no output port " + m_sOutputPortName).c_str());
    }
    connectOrThrow(m_pGraph, ports.outputPort, destinationPort);
}

CRawDecoder::CRawDecoder(PlexoContext* context, const std::string& fileName, int32_t mediaKind,
                         const std::string& decoderName, const std::string& outputPortName, double startTime)
    : CPlexoPacketStream(nullptr) {
    // A plain port adds none of the format keys or connection limits of the two port classes
    // above. The local holder gives up its reference when the constructor ends.
    peru::P<CPlexoPort> port = peru::P<CPlexoPort>::adopt(new CPlexoPort("rawdecoder.port", 1));
    m_pGraph = peru::P<IPlexoGraph>::adopt(
        new CRawDecoderGraph(context, fileName, mediaKind, decoderName, outputPortName, port.get(), startTime));
    // If no plug-in of that name is found, or it has no description, m_bLicenseFree keeps its
    // initial value. The description is released before the plug-in it came from.
    if (PlexoPlugin* plugin = plexo_findPluginWithName(context, decoderName.c_str())) {
        SPlexoRelease pluginRef(plugin);
        if (PlexoTable* description = plexo_pluginGetDescription(plugin)) {
            SPlexoRelease descriptionRef(description);
            m_bLicenseFree = plexo_tableGetInt(description, "plugin.licensefree", 0) != 0;
        }
    }
}

// Each field takes its value from the first packet that carries it, and -1 means still unknown. If
// packet one has width 1920 but no duration, the duration stays -1.0 until a later packet brings
// it, while a later width of 1280 is ignored.
bool CRawDecoder::acceptPacket() {
    PlexoTable* packet = getPacket();
    // Comparing doubles with == works here because -1.0 is held exactly and is also the fallback
    // passed to the getter.
    if (m_dDuration == -1.0) m_dDuration = plexo_tableGetDouble(packet, "duration", -1.0);
    if (m_dDeclaredDuration == -1.0) m_dDeclaredDuration = plexo_tableGetDouble(packet, "declaredduration", -1.0);
    if (m_nWidth == -1) m_nWidth = static_cast<int32_t>(plexo_tableGetInt(packet, "width", -1));
    if (m_nHeight == -1) m_nHeight = static_cast<int32_t>(plexo_tableGetInt(packet, "height", -1));
    if (m_dPixelAspectRatio == -1.0) m_dPixelAspectRatio = plexo_tableGetDouble(packet, "pixelaspectratio", -1.0);
    return true;
}

}  // namespace reelforge
