// Graphs that decode one stream of a file through the decoder the decoder
// factory chose: 32-bit frames at a wanted size and rate, frames as decoded,
// 16-bit stereo sound, and the undecorated stream read for its properties.
// The two port descriptions are the formats the engine takes and gives.
#pragma once

#include "engine/media/DecoderFactory.h"
#include "engine/media/PlexoWrappers.h"

#include "base/object/Pointer.h"

#include <cstdint>
#include <string>

namespace reelforge {

class CXRGBVideoPort : public CPlexoPort {
public:
    CXRGBVideoPort(const char* name, int32_t direction, int32_t width, int32_t height, int32_t pixelAspectNumerator,
                   int32_t pixelAspectDenominator, double duration, int32_t frameRateNumerator,
                   int32_t frameRateDenominator);
    CXRGBVideoPort(const char* name, int32_t direction, double duration);

    PlexoTable* describe() override;
    void applyDescription(PlexoPort* port) override;

private:
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nPixelAspectNumerator;
    int32_t m_nPixelAspectDenominator;
    double m_dDuration;
    int32_t m_nFrameRateNumerator;
    int32_t m_nFrameRateDenominator;
};

class CAudioPort : public CPlexoPort {
public:
    CAudioPort(const char* name, int32_t direction, double duration, int32_t sampleRate);

    PlexoTable* describe() override;
    void applyDescription(PlexoPort* port) override;

private:
    double m_dDuration;
    int32_t m_nSampleRate;
};

class IPlexoDecoderGraph : public virtual IPlexoGraph {
public:
    // A new commander for the decoder node ("skiptotime" and the like).
    virtual peru::P<IPlexoNodeCommander> getDecoderCommander() = 0;
};

class CDecoderGraphBase : public CPlexoGraph, public virtual IPlexoDecoderGraph {
public:
    CDecoderGraphBase(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                      double startTime, const std::string& streamName, CPlexoPort* destinationPort);

    peru::P<IPlexoNodeCommander> getDecoderCommander() override;
    void close() override;
    std::string getNodeName() override { return m_sFileName; }
    std::string getPortName() override { return m_sStreamName; }
    PlexoContext* getContext() override { return m_pContext; }

    PlexoID getDecoderNodeId() const { return m_nDecoderNodeId; }
    double getOffset() const { return m_dOffset; }

protected:
    // Adds the decoder with its read command; the decoder's output port.
    PlexoID createDecoder();

    std::string m_sFileName;
    std::string m_sStreamName;
    PlexoID m_nDecoderNodeId = 0;
    double m_dStartTime;
    peru::P<IDecoderFactory> m_pDecoderFactory;
    double m_dOffset = -1.0;
};

class CXRGBDecoderGraph : public CDecoderGraphBase {
public:
    CXRGBDecoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                      int32_t width, int32_t height, int32_t pixelAspectNumerator, int32_t pixelAspectDenominator,
                      double startTime, double duration, int32_t frameRateNumerator, int32_t frameRateDenominator);

    // Tells the frame-rate converter where the decoder goes on; nothing before the graph is built.
    void seek(double seconds) override;
    void close() override;

protected:
    void connectSource(PlexoID destinationPort) override;

private:
    PlexoID m_nFrameRateConverterNodeId = 0;
};

class CXRGBBasicDecoderGraph : public CDecoderGraphBase {
public:
    CXRGBBasicDecoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                           double startTime, double duration);

protected:
    void connectSource(PlexoID destinationPort) override;
};

class CAudioDecoderGraph : public CDecoderGraphBase {
public:
    CAudioDecoderGraph(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                       double startTime, double duration, int32_t sampleRate);

protected:
    void connectSource(PlexoID destinationPort) override;
};

class CRawDecoderGraph : public CPlexoGraph {
public:
    CRawDecoderGraph(PlexoContext* context, const std::string& fileName, int32_t mediaKind,
                     const std::string& decoderName, const std::string& outputPortName, CPlexoPort* destinationPort,
                     double startTime);

protected:
    void connectSource(PlexoID destinationPort) override;

private:
    std::string m_sFileName;
    std::string m_sDecoderName;
    std::string m_sOutputPortName;
    double m_dStartTime;
    int32_t m_nMediaKind;
};

// Reads a stream as the decoder sends it, to learn its properties.
class CRawDecoder : public CPlexoPacketStream {
public:
    CRawDecoder(PlexoContext* context, const std::string& fileName, int32_t mediaKind, const std::string& decoderName,
                const std::string& outputPortName, double startTime);

    bool acceptPacket() override;

    double getDuration() const { return m_dDuration; }
    // The length the file declares where it is cut short, else -1.
    double getDeclaredDuration() const { return m_dDeclaredDuration; }
    double getPixelAspectRatio() const { return m_dPixelAspectRatio; }
    int32_t getWidth() const { return m_nWidth; }
    int32_t getHeight() const { return m_nHeight; }
    bool isLicenseFree() const { return m_bLicenseFree; }

private:
    double m_dDuration = -1.0;
    double m_dDeclaredDuration = -1.0;
    double m_dPixelAspectRatio = -1.0;
    int32_t m_nWidth = -1;
    int32_t m_nHeight = -1;
    bool m_bLicenseFree = false;
};

}  // namespace reelforge
