// The DVD encoders: graphs that end in the framework's encoder and an encode
// port, read as packet data. Animations and XML-described audio are encoded;
// the first video or audio stream of a media file is decoded and re-encoded.
#pragma once

#include "engine/video/Animation.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/media/DecoderGraphs.h"
#include "engine/encode/EncodePorts.h"
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/media/PlexoWrappers.h"

#include "base/object/Pointer.h"

#include <string>

namespace reelforge {

class CAnimationEncoder : public CPlexoToDMSPacketDataSource {
public:
    class CAnimationEncoderGraph : public CPlexoGraph {
    public:
        CAnimationEncoderGraph(PlexoContext* context, IAnimationExtractor* animation, CEncodePort* port);
        void close() override;

    protected:
        void connectSource(PlexoID destinationPort) override;

    private:
        peru::P<IAnimationExtractor> m_pAnimation;
        peru::P<CAnimationPlexoNode> m_pNode;
    };

    CAnimationEncoder(PlexoContext* context, IAnimationExtractor* animation, CEncodePort* port);
};

class CAudioEncoder : public CPlexoToDMSPacketDataSource {
public:
    class CAudioEncoderGraph : public CPlexoGraph {
    public:
        CAudioEncoderGraph(PlexoContext* context, IAudioExtractor* audio, CEncodePort* port);
        void close() override;

    protected:
        void connectSource(PlexoID destinationPort) override;

    private:
        peru::P<CAudioPlexoNode> m_pNode;
    };

    CAudioEncoder(PlexoContext* context, IAudioExtractor* audio, CEncodePort* port);
};

class CVideoReencoderGraph : public CDecoderGraphBase {
public:
    CVideoReencoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                         CEncodePort* port);

protected:
    void connectSource(PlexoID destinationPort) override;

private:
    peru::P<CEncodePort> m_pPort;
};

class CAudioReencoderGraph : public CDecoderGraphBase {
public:
    CAudioReencoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                         CEncodePort* port);

protected:
    void connectSource(PlexoID destinationPort) override;

private:
    peru::P<CEncodePort> m_pPort;
};

class CReencoder : public CPlexoToDMSPacketDataSource {
public:
    CReencoder(IPlexoGraph* graph, CEncodePort* port);
    // A duration still unknown after the graph is built is the port's.
    void open() override;

private:
    peru::P<CEncodePort> m_pPort;
};

class CVideoReencoder : public CReencoder {
public:
    CVideoReencoder(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                    CEncodePort* port);
};

class CAudioReencoder : public CReencoder {
public:
    CAudioReencoder(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                    CEncodePort* port);
};

// The duration that the decoder factory knows for a stream of a file, or -1.
double knownStreamDuration(IDecoderFactory* factory, const std::string& fileName, const char* streamName);

}  // namespace reelforge
