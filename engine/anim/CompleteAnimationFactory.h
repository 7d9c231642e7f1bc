// The whole set of picture factories for one clip factory: the XML animation
// factory with its 3D animation factory, whose clips and durations come back
// through the same XML rules. What the DVD encoder and the exported animation
// node create.
#pragma once

#include "engine/video/Animation.h"
#include "engine/video/XMLAnimationFactory.h"

#include <tinyxml.h>

namespace reelforge {

class CCompleteAnimationFactory : public peru::CObject,
                                  public virtual IAnimationFactory,
                                  public virtual IStreamDurationReader,
                                  public virtual IVideoClipFactory {
public:
    // infile: the element holding the shared definitions, or null.
    CCompleteAnimationFactory(IVideoClipFactory* videoClipFactory, const char* resourceFolder,
                              const TiXmlElement* infile);
    ~CCompleteAnimationFactory() override;

    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, int32_t width,
                       int32_t height, int32_t rateNumerator, int32_t rateDenominator, int32_t pixelAspectX,
                       int32_t pixelAspectY, const TiXmlElement* element) override;
    double getStreamDuration(const char* path, const char* streamName) override;
    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, const char* path,
                         int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator, double start,
                         double duration, int32_t pixelAspectX, int32_t pixelAspectY) override;
    // Not offered: result stays null.
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char*, int32_t,
                                int32_t, int32_t, int32_t, double, double, PlexoContext*, int32_t,
                                int32_t) override {
        result = nullptr;
    }
    bool isClipFlagSet(const char* path) override { return videoClipBridge->isClipFlagSet(path); }

    CAnimationFactory* getAnimationFactory() const { return animationFactory.get(); }

private:
    peru::P<IVideoClipFactory> videoClipBridge;
    peru::P<CAnimationFactory> animationFactory;
    peru::P<IStreamDurationReader> durationReader;
};

}  // namespace reelforge
