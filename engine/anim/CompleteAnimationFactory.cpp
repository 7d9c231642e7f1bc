/*
 * Wires an XML animation factory, a 3D animation factory, a clip bridge and a duration reader into
 * one object, then forwards each call to the part that serves it. The parts depend on each other
 * in a circle: the bridge and the reader are built on the XML factory, the 3D factory on those
 * two, and the XML factory is then given the 3D one. The constructor's order of steps follows from
 * that. Later calls only delegate and keep no state here.
 */
#include "engine/anim/CompleteAnimationFactory.h"

#include "engine/anim/M3DAnimationFactory.h"

namespace reelforge {

CCompleteAnimationFactory::CCompleteAnimationFactory(IVideoClipFactory* videoClipFactory, const char* resourceFolder,
                                                     const TiXmlElement* infile) {
    // A null folder becomes an empty string, because the std::string built from it below must not
    // receive a null pointer.
    const char* folder = resourceFolder ? resourceFolder : "";
    animationFactory = peru::makeObject<CAnimationFactory>(videoClipFactory, nullptr, folder);
    // The bridge and the reader hold the factory without a reference (the 3D
    // factory keeps them); this object keeps it alive longer than both.
    videoClipBridge = peru::makeObject<CVideoClipAnimationFactoryBridge>(animationFactory.get());
    durationReader = peru::makeObject<CAnimationDurationReader>(animationFactory.get());
    auto m3dFactory = peru::makeObject<CM3DAnimationFactory>(videoClipBridge.get(), durationReader.get(), nullptr,
                                                             std::string(folder));
    // Closes the circle, which a constructor argument could not do, as the 3D factory needs the
    // bridge and reader made from animationFactory. m3dFactory is a local, so this object keeps no
    // reference of its own to it.
    animationFactory->setM3DAnimationFactory(m3dFactory.get());
    animationFactory->setInfile(infile);
}

CCompleteAnimationFactory::~CCompleteAnimationFactory() {
    durationReader = nullptr;
    animationFactory = nullptr;
    videoClipBridge = nullptr;
}

void CCompleteAnimationFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                              int32_t width, int32_t height, int32_t rateNumerator,
                                              int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                              const TiXmlElement* element) {
    animationFactory->createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                                    pixelAspectY, element);
}

double CCompleteAnimationFactory::getStreamDuration(const char* path, const char* streamName) {
    return durationReader->getStreamDuration(path, streamName);
}

// Goes through the bridge, not straight to the videoClipFactory given to the constructor, which is
// passed only to animationFactory.
void CCompleteAnimationFactory::createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                                const char* path, int32_t width, int32_t height,
                                                int32_t rateNumerator, int32_t rateDenominator, double start,
                                                double duration, int32_t pixelAspectX, int32_t pixelAspectY) {
    videoClipBridge->createVideoClip(result, context, path, width, height, rateNumerator, rateDenominator, start,
                                     duration, pixelAspectX, pixelAspectY);
}

}  // namespace reelforge
