// Builds the picture side of a job description: a file, a reference to a
// shared definition, a sequence, a 3D animation or a track list becomes one
// animation extractor. Also the duration reader and the clip bridge through
// which 3D scenes ask for their clips by the same rules.
#pragma once

#include "engine/video/Animation.h"
#include "engine/video/AnimationSequence.h"

#include <tinyxml.h>

#include <string>
#include <vector>

namespace reelforge {

class CAnimationFactory : public peru::CObject, public virtual IAnimationFactory, public virtual IResourceStore {
public:
    // m3dFactory may be null; "sequence", "m3danim-sequence", "videotracklist"
    // and 3D files need one.
    CAnimationFactory(IVideoClipFactory* videoClipFactory, IAnimationFactory* m3dFactory,
                      const char* resourceFolder);
    ~CAnimationFactory() override;

    // A subclass substitutes its own clip factory here.
    virtual peru::P<IVideoClipFactory> getVideoClipFactory() { return videoClipFactory; }

    // Also makes the sequence and track list factories over it.
    void setM3DAnimationFactory(IAnimationFactory* factory);
    // Keeps a copy; null empties it.
    void setInfile(const TiXmlElement* element);
    void setResourceStore(IResourceStore* store) { resourceStore = store; }

    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                       int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                       int32_t pixelAspectY, const TiXmlElement* element) override;
    void releaseResources() override;

    const std::string& getResourceFolder() const { return resourceFolder; }

private:
    void resolveReference(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                          int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                          int32_t pixelAspectY, const char* src);
    // Raises code 17 like the 3D factory would when there is none.
    IAnimationFactory* require(IAnimationFactory* factory, const TiXmlElement* element);

    std::string resourceFolder;
    peru::P<IVideoClipFactory> videoClipFactory;
    peru::P<IAnimationFactory> sequenceFactory;
    peru::P<IAnimationFactory> m3dFactory;
    peru::P<IAnimationFactory> tracklistFactory;
    peru::P<IResourceStore> resourceStore;
    TiXmlElement infile{"infile"};
    // Ids whose definitions are being built, to stop a definition that refers to itself.
    std::vector<std::string> resolving;
};

// A "sequence" of 3D animations played back to back.
class CAnimationSequenceFactory : public peru::CObject, public virtual IAnimationFactory {
public:
    explicit CAnimationSequenceFactory(IAnimationFactory* memberFactory) : memberFactory(memberFactory) {}
    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                       int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                       int32_t pixelAspectY, const TiXmlElement* element) override;

private:
    peru::P<IAnimationFactory> memberFactory;
};

// The two below hold their factory without a reference: the 3D factory keeps
// them and the animation factory keeps the 3D factory, so a reference would
// make a cycle. Their owner keeps the animation factory alive longer.
class CAnimationDurationReader : public peru::CObject, public virtual IStreamDurationReader {
public:
    explicit CAnimationDurationReader(IAnimationFactory* animationFactory) : animationFactory(animationFactory) {}
    // The stream name plays no part.
    double getStreamDuration(const char* path, const char* streamName) override;

private:
    IAnimationFactory* animationFactory;
};

class CVideoClipAnimationFactoryBridge : public peru::CObject, public virtual IVideoClipFactory {
public:
    explicit CVideoClipAnimationFactoryBridge(IAnimationFactory* animationFactory)
        : animationFactory(animationFactory) {}
    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, const char* path,
                         int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator, double start,
                         double duration, int32_t pixelAspectX, int32_t pixelAspectY) override;
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char*, int32_t,
                                int32_t, int32_t, int32_t, double, double, PlexoContext*, int32_t,
                                int32_t) override {
        result = nullptr;
    }
    bool isClipFlagSet(const char*) override { return false; }

private:
    IAnimationFactory* animationFactory;
};

}  // namespace reelforge
