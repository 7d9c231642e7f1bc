/*
 * Turns the decode info the base class finds for a path and stream into video and audio clips. The
 * stream queries are plain reads of that info: the first for a path may probe decoders, and a
 * stream whose search failed throws its stored error. A clip maker settles an open-ended duration
 * from the same info, then creates the extractor in a framework context, the factory's own or one
 * passed in. The wrappers at the end each create such a context, have a factory build a clip in
 * it, and let go of the clip before they destroy the context.
 */
#include "engine/media/ClipFactory.h"

#include "engine/media/AudioExtractor.h"
#include "engine/media/VideoExtractor.h"

namespace reelforge {

double CClipFactory::getStreamDuration(const char* path, const char* streamName) {
    return getDecodeInfo(SDecodeKey{path, streamName}).duration;
}

bool CClipFactory::isStreamExpected(const char* path, const char* streamName) {
    return getDecodeInfo(SDecodeKey{path, streamName}).streamExpected;
}

double CClipFactory::getStreamStartTime(const char* path, const char* streamName) {
    return getDecodeInfo(SDecodeKey{path, streamName}).startTime;
}

// Reads the entry of the first video stream. If the search for that stream ended in an error, this
// throws it rather than answering false.
bool CClipFactory::isClipFlagSet(const char* path) { return getDecodeInfo(SDecodeKey{path, "video.0"}).seekSupported; }

bool CClipFactory::isAudioClipFlagSet(const char* path) { return isClipFlagSet(path); }

void CClipFactory::createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                   const char* path, int32_t width, int32_t height, int32_t rateNumerator,
                                   int32_t rateDenominator, double start, double duration, int32_t pixelAspectX,
                                   int32_t pixelAspectY) {
    // The same path as the in-graph version, with the factory's own context, so the duration rule
    // stands in one place for video.
    createVideoClipInGraph(result, context, path, width, height, rateNumerator, rateDenominator, start, duration,
                           getContext(), pixelAspectX, pixelAspectY);
}

void CClipFactory::createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*,
                                          const char* path, int32_t width, int32_t height, int32_t rateNumerator,
                                          int32_t rateDenominator, double start, double duration,
                                          PlexoContext* framework, int32_t pixelAspectX, int32_t pixelAspectY) {
    // The stored length counts from the source's own start time, and so does start: a 10 s stream
    // with start 4 gives 6. A duration of 0 or more is passed on as given, without a look at the
    // store.
    if (duration < 0.0) duration = getStreamDuration(path, "video.0") - start;
    result = peru::P<IAnimationExtractor>::adopt(new CVideoExtractor(framework, this, path, start, duration, width,
                                                                     height, rateNumerator, rateDenominator,
                                                                     pixelAspectX, pixelAspectY));
}

void CClipFactory::createAudioClip(peru::P<IAudioExtractor>& result, IReelforgeContextInt*, const char* path,
                                   double start, double duration, int32_t sampleRate) {
    // The same rule as for video, here on the first audio stream.
    if (duration < 0.0) duration = getStreamDuration(path, "audio.0") - start;
    result = peru::P<IAudioExtractor>::adopt(
        new CAudioExtractor(nullptr, getContext(), this, path, start, duration, sampleRate));
}

void CClipFactory::createAudioClipInGraph(peru::P<IAudioExtractor>& result, PlexoContext* framework,
                                          const char* path, double start, double duration, int32_t sampleRate) {
    // Without a context the call goes on with duration still unresolved; createAudioClip applies
    // the end-of-stream rule itself.
    if (!framework) {
        createAudioClip(result, nullptr, path, start, duration, sampleRate);
        return;
    }
    if (duration < 0.0) duration = getStreamDuration(path, "audio.0") - start;
    result = peru::P<IAudioExtractor>::adopt(
        new CAudioExtractor(nullptr, framework, this, path, start, duration, sampleRate));
}

// ---- wrappers --------------------------------------------------------------------------

namespace {

// Throws when no context can be made, so a wrapper never exists without one. A default plug-in
// that fails to load does not throw: its load result is dropped in ensurePluginsLoaded.
PlexoContext* createWrapperContext() {
    PlexoContext* context = nullptr;
    const int result = plexo_create(&context);
    if (result != PLEXO_OK || !context) throw CError(11, result, "plexo_create");
    ensureDefaultPluginsLoaded(context);
    return context;
}

}  // namespace

CClipFactoryVideoExtractor::CClipFactoryVideoExtractor() : CAnimationWrapper(nullptr), m_pContext(createWrapperContext()) {}

CClipFactoryVideoExtractor::~CClipFactoryVideoExtractor() {
    // Members and bases are destroyed only after this body, so without this line the wrapper would
    // still hold the clip while its context is being destroyed.
    m_pInner = nullptr;
    plexo_destroy(m_pContext);
}

void CClipFactoryVideoExtractor::createClip(peru::P<IAnimationExtractor>& result, IVideoClipFactory& factory,
                                            IReelforgeContextInt* context, const char* path, int32_t width,
                                            int32_t height, int32_t rateNumerator, int32_t rateDenominator,
                                            double start, double duration, int32_t pixelAspectX,
                                            int32_t pixelAspectY) {
    // The clip is built into a local first, so a factory that throws leaves both m_pInner and
    // result as they were.
    peru::P<IAnimationExtractor> inner;
    factory.createVideoClipInGraph(inner, context, path, width, height, rateNumerator, rateDenominator, start,
                                   duration, m_pContext, pixelAspectX, pixelAspectY);
    m_pInner = inner;
    result = this;
}

// Starts with a null m_pInner, which the forwarding methods dereference unchecked: createClip or
// setInner has to come before any of them.
CClipFactoryAudioExtractor::CClipFactoryAudioExtractor() : m_pContext(createWrapperContext()) {}

CClipFactoryAudioExtractor::~CClipFactoryAudioExtractor() {
    // The same order as in the video wrapper: the clip's reference goes first, then the context it
    // was built in.
    m_pInner = nullptr;
    plexo_destroy(m_pContext);
}

void CClipFactoryAudioExtractor::createClip(peru::P<IAudioExtractor>& result, IAudioClipFactory& factory,
                                            const char* path, double start, double duration, int32_t sampleRate) {
    peru::P<IAudioExtractor> inner;
    // Passing m_pContext, which the constructor guarantees is not null, keeps the factory from
    // falling back to its own context.
    factory.createAudioClipInGraph(inner, m_pContext, path, start, duration, sampleRate);
    m_pInner = inner;
    result = this;
}

}  // namespace reelforge
