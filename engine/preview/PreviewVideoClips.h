// Plain video files for the preview: each frame decoded at the file's own size and scaled,
// keeping its display shape, straight into a frame of the preview's size with black bars;
// the clip factory that takes this path for plain files and the store's for the rest.
#pragma once

#include "engine/media/ClipFactory.h"
#include "engine/media/VideoExtractor.h"
#include "engine/preview/FrameFit.h"

#include "base/object/Pointer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace reelforge {

// One video stream of a file decoded at its own size and scaled, keeping its display
// shape, into a frame of the wanted size with opaque black bars. Frames are taken from
// the decoder at the wanted rate: slower input repeats, faster input is thinned out.
class CPreviewVideoExtractor : public CVideoExtractor {
public:
    CPreviewVideoExtractor(PlexoContext* context, IDecoderFactory* decoderFactory, const std::string& fileName,
                           double start, double duration, int32_t width, int32_t height, int32_t rateNumerator,
                           int32_t rateDenominator);
    ~CPreviewVideoExtractor() override;

    void open() override;
    void close() override;
    void seek(double seconds, bool early) override;
    // Rows top-down, width x 4 bytes apart.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override {}
    bool connectToGraph(PlexoGraph*, PlexoID&, PlexoID&) override { return false; }
    // Width over height of one frame pixel as displayed; pictures keep their displayed shape.
    void setTargetPixelAspect(double aspect) { m_dTargetPixelAspect = aspect > 0.0 ? aspect : 1.0; }

protected:
    bool readFramePacket() override;

private:
    struct SReader;
    std::unique_ptr<SReader> m_reader;
    std::unique_ptr<uint32_t[]> m_frame;
    // Where the last picture went; another place needs the bars cleared.
    SFitResult m_lastFit;
    double m_dTargetPixelAspect = 1.0;
    bool m_bFrameOpen = false;
};

// Plain video files through the preview extractor; resource references and 3D animation
// files through the store's own clip factory.
class CPreviewVideoClipFactory : public peru::CObject,
                                 public virtual IVideoClipFactory,
                                 public virtual IStreamDurationReader {
public:
    explicit CPreviewVideoClipFactory(CClipFactory* store);

    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, const char* path,
                         int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator, double start,
                         double duration, int32_t pixelAspectX, int32_t pixelAspectY) override;
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char*, int32_t,
                                int32_t, int32_t, int32_t, double, double, PlexoContext*, int32_t,
                                int32_t) override {
        result = nullptr;
    }
    bool isClipFlagSet(const char* path) override { return m_pStore->isClipFlagSet(path); }
    // The store's: a clip reaching past its file holds the last frame it finds there.
    double getStreamDuration(const char* path, const char* streamName) override {
        return m_pStore->getStreamDuration(path, streamName);
    }

private:
    peru::P<CClipFactory> m_pStore;
};

}  // namespace reelforge
