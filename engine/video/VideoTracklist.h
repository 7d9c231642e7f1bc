// Several pictures on one timeline: tracks of clips, placeholders and filters,
// layered by index and composed frame by frame, with the factories that read
// a "videotracklist" element and its "track" elements.
#pragma once

#include "imaging/Fit.h"

#include "engine/video/Animation.h"
#include "engine/core/Context.h"
#include "engine/video/TracklistExtractor.h"

#include <tinyxml.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace reelforge {

class CVideoTracklistExtractor : public CTracklistExtractor<IAnimationExtractor>,
                                 public peru::CObject,
                                 public virtual IAnimationExtractor {
public:
    CVideoTracklistExtractor(IReelforgeContextInt* context, int32_t width, int32_t height, int32_t rateNumerator,
                             int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY);
    ~CVideoTracklistExtractor() override;

    void open() override;
    void close() override;
    void rewind() override;
    void seek(double seconds, bool flag) override;
    bool next() override;
    double getTime() override { return time; }
    double getFrameDuration() override { return double(rateDenominator) / rateNumerator; }
    double getDuration() override { return totalDuration; }

    int32_t getFrameWidth() override { return width; }
    int32_t getFrameHeight() override { return height; }
    int32_t getPixelAspectX() override { return pixelAspectX; }
    int32_t getPixelAspectY() override { return pixelAspectY; }
    int32_t getFrameRateNumerator() override { return rateNumerator; }
    int32_t getFrameRateDenominator() override { return rateDenominator; }
    // The top of the stack of pictures the active tracks make, lowest index first.
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override;
    void releaseFrameBuffer() override;
    // The frame is the one content's alone, and that content repeats its last frame.
    bool repeatsLastFrame() override { return repeated; }
    bool connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) override;

    uint32_t getFrame() const { return frame; }
    bool isOpened() const { return opened; }

private:
    // Tracks over by the clock leave, begun ones join; a track that ends with
    // the whole list stays for the last frame, which would be black otherwise.
    void updateVideoTracks();
    // Playing on, opens the tracks that begin within a second.
    void openTracksAhead();
    bool isOver(const CTrack& track) const;
    // Whether the track ends before the next frame. A frame that begins before
    // a track's end shows it, also where its content runs out within the frame
    // (a filter counts its frames from one, an end may lie inside the frame, the
    // list's last frame): that content keeps showing its last picture, since a
    // track marked ended shows black, and so does a filter above it.
    bool endsWithinFrame(const CTrack& track) const;
    void clearEnded();

    int32_t width;
    int32_t height;
    int32_t rateNumerator;
    int32_t rateDenominator;
    int32_t pixelAspectX;
    int32_t pixelAspectY;
    uint32_t frame = 0;
    std::vector<uint8_t> blankFrame;
    bool opened = false;
    // Composition scratch, kept so that frames do not allocate.
    struct SPicture {
        const uint8_t* pixels;
        int32_t stride;
        uint64_t identity;
    };
    std::vector<SPicture> stack;
    // The identity of each content's frame in the last composition and in this one: a
    // content repeating its last frame keeps it, so the filters above need not compare.
    std::vector<std::pair<IAnimationExtractor*, uint64_t>> identities, composed;
    uint64_t lastIdentity = kBlankIdentity;
    static constexpr uint64_t kBlankIdentity = 1;
    uint64_t frameIdentity(IAnimationExtractor* content);
    // Contents whose frame buffer the last composition took.
    std::vector<IAnimationExtractor*> taken;
    // The content whose picture alone made the last frame, compared by address only.
    const IAnimationExtractor* alone = nullptr;
    bool repeated = false;
};

// Builds the content of one "track": a clip (or the missing-file placeholder),
// a filter plug-in or a 3D animation used as a filter.
class CVideoTrackFactory : public peru::CObject, public virtual IAnimationFactory {
public:
    CVideoTrackFactory(IVideoClipFactory* videoClipFactory, IAnimationFactory* m3dFactory)
        : videoClipFactory(videoClipFactory), m3dFactory(m3dFactory) {}

    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                       int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                       int32_t pixelAspectY, const TiXmlElement* element) override;

private:
    void createFilter(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                      int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                      int32_t pixelAspectY, const TiXmlElement* track, const TiXmlElement* filter,
                      const char* src);
    // Seconds of the file's video as the clip factory knows them; -1 when it does not.
    double fileLength(const char* src);
    // Where a clip's pictures go in the frame so that they keep their displayed shape.
    SFitResult fitClip(const char* src, int32_t width, int32_t height, int32_t pixelAspectX, int32_t pixelAspectY);

    peru::P<IVideoClipFactory> videoClipFactory;
    peru::P<IAnimationFactory> m3dFactory;
};

class CVideoTracklistFactory : public peru::CObject, public virtual IAnimationFactory {
public:
    // The 3D factory is not owned: its owner keeps it alive longer.
    CVideoTracklistFactory(IVideoClipFactory* videoClipFactory, IAnimationFactory* m3dFactory);

    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                       int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                       int32_t pixelAspectY, const TiXmlElement* element) override;

private:
    peru::P<IVideoClipFactory> videoClipFactory;
    IAnimationFactory* m3dFactory;
    peru::P<IAnimationFactory> trackFactory;
};

}  // namespace reelforge
