// One video stream of a file as the engine's frame source: 32-bit frames at
// the wanted size and rate, with times counted from the clip's first frame.
#pragma once

#include "engine/video/Animation.h"
#include "engine/media/DecoderGraphs.h"

#include <string>
#include <vector>

namespace reelforge {

class CVideoExtractor : public CPlexoDataPacketStream, public virtual IAnimationExtractor {
public:
    CVideoExtractor(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                    double startOffset, double duration, int32_t width, int32_t height, int32_t frameRateNumerator,
                    int32_t frameRateDenominator, int32_t pixelAspectNumerator, int32_t pixelAspectDenominator);
    ~CVideoExtractor() override;

    void open() override;
    void close() override;
    void rewind() override;
    void seek(double seconds, bool early) override;
    bool next() override;
    double getTime() override;
    double getFrameDuration() override;
    double getDuration() override { return m_dDuration >= 0.0 ? m_dDuration : -1.0; }

    int32_t getFrameWidth() override { return m_nWidth; }
    int32_t getFrameHeight() override { return m_nHeight; }
    int32_t getPixelAspectX() override { return m_nPixelAspectNumerator; }
    int32_t getPixelAspectY() override { return m_nPixelAspectDenominator; }
    int32_t getFrameRateNumerator() override { return m_nFrameRateNumerator; }
    int32_t getFrameRateDenominator() override { return m_nFrameRateDenominator; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    double getStartOffset() override { return m_dStartOffset; }
    bool connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) override;

protected:
    // Reads the given graph, whose reference it takes, in place of the scaling one.
    CVideoExtractor(IPlexoGraph* graph, PlexoContext* context, IDecoderFactory* decoderFactory,
                    const std::string& fileName, double startOffset, double duration, int32_t width, int32_t height,
                    int32_t frameRateNumerator, int32_t frameRateDenominator, int32_t pixelAspectNumerator,
                    int32_t pixelAspectDenominator);
    // The next packet with a frame becomes the current one; false at the end.
    virtual bool readFramePacket() { return readPacket(); }

private:
    void closeAfterFailure() noexcept;
    // At the stream's end: raises engine error 15 when the file gave out
    // well before the clip's length and before the length the file itself
    // declares (a file cut short), instead of ending as if it were whole. A
    // clip asked to run past a whole file's end just ends there.
    void failIfCutShort() const;

    std::string m_sFileName;
    PlexoContext* m_pContext;
    peru::P<IDecoderFactory> m_pDecoderFactory;
    double m_dStartOffset;
    double m_dDuration;
    double m_dFirstFrameTime = -1.0;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nPixelAspectNumerator;
    int32_t m_nPixelAspectDenominator;
    int32_t m_nFrameRateNumerator;
    int32_t m_nFrameRateDenominator;
    bool m_bOpened = false;
    bool m_bEnded = false;
    // After a seek: packets that began before this time (in the file) were on their way before it.
    double m_dSkipBefore = -1.0;
    // How far the frames read reach, in the clip's time; after a seek, where
    // it went until a frame comes.
    double m_dReached = 0.0;
    // The length the file declares for the stream, in the file's time; -1
    // while unknown.
    double m_dFileDuration = -1.0;
    // Handed out while no frame is current.
    std::vector<uint32_t> m_blackFrame;
};

}  // namespace reelforge
