/*
 * Turns one XML element into an animation extractor by choosing which factory builds it.
 * CAnimationFactory::createFromXML looks at src first: a 3D file, a "#" reference or a plain clip;
 * without src the first child element decides. References are looked up in the infile copy and can
 * lead back into createFromXML, so definitions may nest, with the ids under way held in a shared
 * list. The sequence factory builds its members through the factory it was given. The duration
 * reader and clip bridge at the end go the other way, wrapping a path in a made-up "video"
 * element.
 */
#include "engine/video/XMLAnimationFactory.h"

#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/video/VideoTracklist.h"
#include "engine/core/XMLReferences.h"

#include <cstring>

namespace reelforge {

// ---- CAnimationFactory ------------------------------------------------------------------

CAnimationFactory::CAnimationFactory(IVideoClipFactory* videoClipFactory, IAnimationFactory* m3dFactory,
                                     const char* resourceFolder)
    : resourceFolder(resourceFolder ? resourceFolder : ""), videoClipFactory(videoClipFactory) {
    // Runs after videoClipFactory is initialised, which matters because the track list factory is
    // made from that member.
    setM3DAnimationFactory(m3dFactory);
}

CAnimationFactory::~CAnimationFactory() = default;

// All three factories are set or cleared together: with a null factory they stay null, and
// require() then raises code 17 on first use instead of a null call. The track list factory gets
// the clip factory passed to the constructor, not what an overridden getVideoClipFactory()
// returns.
void CAnimationFactory::setM3DAnimationFactory(IAnimationFactory* factory) {
    m3dFactory = nullptr;
    sequenceFactory = nullptr;
    tracklistFactory = nullptr;
    if (!factory) return;
    m3dFactory = factory;
    sequenceFactory = peru::makeObject<CAnimationSequenceFactory>(factory);
    tracklistFactory = peru::makeObject<CVideoTracklistFactory>(videoClipFactory.get(), factory);
}

void CAnimationFactory::setInfile(const TiXmlElement* element) {
    // The copy lets the caller's document go away. After null, the empty element leaves
    // resolveReference no definition to find.
    infile = element ? TiXmlElement(*element) : TiXmlElement("infile");
}

void CAnimationFactory::releaseResources() {
    // The store is optional; until one is set this does nothing.
    if (resourceStore) resourceStore->releaseResources();
}

IAnimationFactory* CAnimationFactory::require(IAnimationFactory* factory, const TiXmlElement* element) {
    if (!factory) throw CError(17, element, nullptr);
    return factory;
}

void CAnimationFactory::resolveReference(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                         int32_t width, int32_t height, int32_t rateNumerator,
                                         int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                         const char* src) {
    // Must live until the function returns: the nested createFromXML below may meet further
    // references, and the id has to stay in the list meanwhile. If "a" refers to "#b" and "b" to
    // "#a", "a" is still listed when it comes up again. The id used below also belongs to the
    // guard.
    const CReferenceGuard guard(resolving, infile, src);
    const std::string& id = guard.id;

    // The order settles a shared id: a "video" wins over a "videotracklist", and that over a
    // "video-encoded".
    if (const TiXmlElement* video = findDefinition(infile, "video", id.c_str())) {
        createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY,
                      video);
        return;
    }
    if (const TiXmlElement* tracklist = findDefinition(infile, "videotracklist", id.c_str())) {
        require(tracklistFactory.get(), tracklist)
            ->createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                            pixelAspectY, tracklist);
        return;
    }
    if (const TiXmlElement* encoded = findDefinition(infile, "video-encoded", id.c_str())) {
        const SEncodedDefinition definition =
            readEncodedDefinition(encoded, "id and raw-id attribute expected for video-encoded element",
                                  "missing or invalid duration attribute for video-encded element");
        // An encoded definition plays from 0.0 for the duration it states.
        getVideoClipFactory()->createVideoClip(result, context, definition.filename, width, height, rateNumerator,
                                               rateDenominator, 0.0, definition.duration, pixelAspectX,
                                               pixelAspectY);
        return;
    }
    // No kind of definition has the id; the error carries the whole infile and the reference as
    // written.
    throw CError(16, &infile, src);
}

void CAnimationFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                      int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator,
                                      int32_t pixelAspectX, int32_t pixelAspectY, const TiXmlElement* element) {
    const char* src = element->Attribute("src");
    if (src) {
        // Tested before the "#" case, so a src that counts as a 3D file is never looked up as a
        // reference.
        if (isM3DAnimFile(src)) {
            require(m3dFactory.get(), element)
                ->createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                                pixelAspectY, element);
        } else if (src[0] == '#') {
            // Only src is passed on, so a starttime or duration on the referring element has no
            // effect here.
            resolveReference(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                             pixelAspectY, src);
        } else {
            // A missing duration is passed on as -1.0 and a missing starttime as 0.0.
            const double duration = readDoubleAttribute(element, "duration", -1.0);
            const double start = readDoubleAttribute(element, "starttime", 0.0);
            getVideoClipFactory()->createVideoClip(result, context, src, width, height, rateNumerator,
                                                   rateDenominator, start, duration, pixelAspectX, pixelAspectY);
        }
        return;
    }
    // Only the first child element counts; later siblings are not looked at.
    const TiXmlElement* child = element->FirstChildElement();
    if (!child) throw CError(0, element, nullptr);
    const char* name = child->Value();
    IAnimationFactory* factory = nullptr;
    // The sequence factories get the outer element, since CAnimationSequenceFactory searches it
    // for its "sequence" child. A track list factory gets the "videotracklist" element itself,
    // just as resolveReference passes it.
    const TiXmlElement* given = element;
    if (std::strcmp(name, "sequence") == 0) {
        factory = require(sequenceFactory.get(), element);
    } else if (std::strcmp(name, "m3danim-sequence") == 0) {
        factory = require(m3dFactory.get(), element);
    } else if (std::strcmp(name, "videotracklist") == 0) {
        factory = require(tracklistFactory.get(), child);
        given = child;
    } else {
        throw CError(1, child, nullptr);
    }
    factory->createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                           pixelAspectY, given);
}

// ---- CAnimationSequenceFactory ----------------------------------------------------------

void CAnimationSequenceFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                              int32_t width, int32_t height, int32_t rateNumerator,
                                              int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                              const TiXmlElement* element) {
    const TiXmlElement* sequence = element->FirstChildElement("sequence");
    if (!sequence) throw CError(17, element, nullptr);
    auto made = peru::makeObject<TAnimationSequence<IAnimationExtractor>>(width, height, rateNumerator,
                                                                          rateDenominator, pixelAspectX, pixelAspectY);
    // Only "video" children become members, in document order; other elements are skipped, and
    // with none the sequence stays empty.
    for (const TiXmlElement* video = sequence->FirstChildElement("video"); video;
         video = video->NextSiblingElement("video")) {
        peru::P<IAnimationExtractor> member;
        memberFactory->createFromXML(member, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                                     pixelAspectY, video);
        made->append(member.get());
    }
    // Assigned last, so a member that throws leaves the caller's result untouched.
    result = made;
}

// ---- duration reader and clip bridge ----------------------------------------------------

double CAnimationDurationReader::getStreamDuration(const char* path, const char*) {
    // The path becomes a src, so it is sorted by the same rules as one written in a job.
    TiXmlElement video("video");
    video.SetAttribute("src", path);
    peru::P<IAnimationExtractor> animation;
    // Small and one frame in 25 seconds: only the duration is wanted.
    animationFactory->createFromXML(animation, nullptr, 320, 200, 1, 25, 1, 1, &video);
    // The duration is asked for between open and close, once the extractor has its source open.
    animation->open();
    const double duration = animation->getDuration();
    animation->close();
    return duration;
}

void CVideoClipAnimationFactoryBridge::createVideoClip(peru::P<IAnimationExtractor>& result,
                                                       IReelforgeContextInt* context, const char* path,
                                                       int32_t width, int32_t height, int32_t rateNumerator,
                                                       int32_t rateDenominator, double start, double duration,
                                                       int32_t pixelAspectX, int32_t pixelAspectY) {
    // Start and duration travel as attributes and are read back by the factory. A duration of -1
    // comes out the same as a missing one. The element lives on the stack and is gone after the
    // call.
    TiXmlElement video("video");
    video.SetAttribute("src", path);
    video.SetDoubleAttribute("duration", duration);
    video.SetDoubleAttribute("starttime", start);
    animationFactory->createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                                    pixelAspectY, &video);
}

}  // namespace reelforge
