// The encoder graph builders: they turn the settings of one video file into
// media graphs that start at the engine's video and audio nodes and end in a
// writer, and hand back an encoder that works them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <plexo.h>

#include "base/io/URI.h"
#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"
#include "editor/production/mge/Encoder.h"
#include "editor/production/mge/ReelforgeHandler.h"
#include "editor/production/mge/StatusNode.h"

namespace mge {

struct SVideoStreamSettings {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitrate = 0;         // bit/s
    int32_t bitrateMin = 0;
    int32_t bitrateMax = 0;
    int32_t vbvBufferSize = 0;   // bits; 0 or less: 1835008
    int32_t bFrames = 0;         // per non-B frame; 0 or less: none
    int32_t rateNumerator = 25;
    int32_t rateDenominator = 1;
    const char* xml = nullptr;   // the engine job, UTF-8, not owned
    const char* baseURI = nullptr;
    peru::P<IEncodeProcessListener> listener;
};

struct SAudioStreamSettings {
    int32_t bitrate = 0;         // handed on as it is
    int32_t sampleRate = 44100;
    int32_t channels = 2;
    const char* xml = nullptr;
    const char* baseURI = nullptr;
};

using VideoStreams = std::vector<SVideoStreamSettings>;
using AudioStreams = std::vector<SAudioStreamSettings>;

class IGraphBuilder : public virtual peru::IBase {
public:
    // Only the first entry of each list is used; either may be empty.
    virtual peru::P<IEncoder> build(VideoStreams video, AudioStreams audio) = 0;
    virtual void deleteTemporaryFiles() = 0;
    virtual void deleteOutputFiles() = 0;
};

class IGraphBuilderFactory : public virtual peru::IBase {
public:
    virtual peru::P<IGraphBuilder> createWmfGraphBuilder(const peru::IURI* output, bool twoPass) = 0;
    virtual peru::P<IGraphBuilder> createFfmpegGraphBuilder(const peru::IURI* output, const std::string& format,
                                                           const peru::IURI* temporaryFolder, bool twoPass) = 0;
};

// engineLibrary: the engine library's file; empty for the one in the program's folder.
peru::P<IGraphBuilderFactory> createGraphBuilderFactory(PlexoContext* context, ReelforgeDecodeInfoStore* store,
                                                        const std::string& engineLibrary = std::string());

// The parts both builders share: node making, status nodes, engine nodes and
// the files to delete afterwards.
class CGraphBuilder : public virtual IGraphBuilder, public peru::CObject {
public:
    CGraphBuilder(PlexoContext* context, ReelforgeDecodeInfoStore* store, const std::string& engineLibrary);
    ~CGraphBuilder() override;
    CGraphBuilder(const CGraphBuilder&) = delete;
    CGraphBuilder& operator=(const CGraphBuilder&) = delete;

    void deleteTemporaryFiles() override;
    void deleteOutputFiles() override;

    const std::vector<peru::P<CPlexoStatusNode>>& getStatusNodes() const { return m_statusNodes; }
    size_t getEngineNodeCount() const { return m_engineNodes.size(); }

protected:
    using PortPair = std::pair<PlexoID, PlexoID>;  // input, output

    PlexoID createNode(PlexoGraph* graph, const char* name, bool inBox);
    PortPair addImageConverter(PlexoGraph* graph);
    PortPair addFrameRateConverter(PlexoGraph* graph);
    PortPair addAudioConverter(PlexoGraph* graph);
    PortPair addStatusNode(PlexoGraph* graph, IEncodeProcessListener* listener);
    // The output port of a new engine node; raises when the engine gives none.
    PlexoID addAnimationNode(PlexoGraph* graph, const SVideoStreamSettings& video);
    PlexoID addAudioNode(PlexoGraph* graph, const SAudioStreamSettings& audio);
    // Connects consumer and producer; raises message with the graph when refused.
    void connect(PlexoGraph* graph, PlexoID first, PlexoID second, const char* message);

    void addTemporaryFile(const peru::P<peru::IURI>& uri) { m_temporaryFiles.push_back(uri); }
    // Remembers whether the file was there before this build: a user's earlier
    // file is never deleted as a failed output.
    void addOutputFile(const peru::P<peru::IURI>& uri);
    // The engine nodes added since the last call, for the encoder that works their graph.
    std::vector<CReelforgeNodeHolder> takeEngineNodes();
    // The loaded engine library, for whoever outlives this builder with its nodes.
    peru::P<peru::IBase> getEngineLibrary() const;

    PlexoContext* m_pContext;
    ReelforgeDecodeInfoStore* m_pStore;

private:
    struct SOutputFile {
        peru::P<peru::IURI> uri;
        bool existed;
    };

    PortPair addConverter(PlexoGraph* graph, const char* node, const char* input, const char* output,
                          const char* message);

    peru::P<CReelforgeHandler> m_pReelforge;
    std::vector<peru::P<CPlexoStatusNode>> m_statusNodes;
    std::vector<peru::P<peru::IURI>> m_temporaryFiles;
    std::vector<SOutputFile> m_outputFiles;
    std::vector<CReelforgeNodeHolder> m_engineNodes;
};

// "mux.avi", "mux.mpeg1", "mux.mpeg2", "mux.mpeg2.ac3" through the "ffmpeg05" nodes.
class CFfmpegGraphBuilder : public CGraphBuilder {
public:
    CFfmpegGraphBuilder(PlexoContext* context, ReelforgeDecodeInfoStore* store, const std::string& engineLibrary,
                        const peru::IURI* output, const std::string& format, const peru::IURI* temporaryFolder,
                        bool twoPass);

    peru::P<IEncoder> build(VideoStreams video, AudioStreams audio) override;

private:
    std::string getVideoCodec() const;
    std::string getAudioCodec() const;
    PlexoTable* createVideoSettingsTable(const SVideoStreamSettings& video, int pass);
    PlexoTable* createAudioSettingsTable(const SAudioStreamSettings& audio);
    PlexoID addWriteCommand(PlexoGraph* graph, PlexoTable* table);
    PlexoID addVideoWriteCommand(PlexoGraph* graph, const SVideoStreamSettings& video, int pass);
    PlexoID addAudioWriteCommand(PlexoGraph* graph, const SAudioStreamSettings& audio);
    void addMuxerPropertiesCommand(PlexoGraph* graph, PlexoID muxer);
    PlexoID connectMuxerVideoInput(PlexoGraph* graph, PlexoID muxer, const SVideoStreamSettings& video, int index,
                                   int pass);
    PlexoID connectMuxerAudioInput(PlexoGraph* graph, PlexoID muxer, const SAudioStreamSettings& audio, int index);
    PlexoID addFileWriter(PlexoGraph* graph, const SVideoStreamSettings& video, int pass);
    PlexoGraph* addVideoChain(const SVideoStreamSettings& video, int pass, PlexoGraph* graph, PlexoID muxer);
    void addAudioChain(const SAudioStreamSettings& audio, PlexoGraph* graph, PlexoID muxer);
    // The output's name resolved against the temporary folder, with suffix.
    peru::P<peru::IURI> temporaryURI(const char* suffix) const;

    peru::P<peru::IURI> m_pOutput;
    peru::P<peru::IURI> m_pTemporaryFolder;
    std::string m_sFormat;
    bool m_bTwoPass;
};

// Windows Media output: one graph into a single "wmf.encoder" node.
class CWmfGraphBuilder : public CGraphBuilder {
public:
    CWmfGraphBuilder(PlexoContext* context, ReelforgeDecodeInfoStore* store, const std::string& engineLibrary,
                     const peru::IURI* output, bool twoPass);

    peru::P<IEncoder> build(VideoStreams video, AudioStreams audio) override;

private:
    peru::P<peru::IURI> m_pOutput;
    bool m_bTwoPass;
};

}  // namespace mge
