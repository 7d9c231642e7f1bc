#include "engine/video/VideoTracklist.h"

#include "engine/video/AnimationDecorators.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"
#include "engine/video/VideoFilter.h"
#include "imaging/Fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace reelforge {

namespace {

// A track's end is reached this much before start + duration.
constexpr double kEndMargin = 0.00001;
// How long before its start a track is opened.
constexpr double kOpenAhead = 1.0;
// How long before its start a track may begin reading its pictures on a thread of its
// own; about one picture's time on screen, so that only the next pictures are held.
constexpr double kPrepareAhead = 3.0;
// At most this many tracks ahead decode at once, however short they are.
constexpr uint32_t kMaxPrepared = 4;

// The clip a track defers to a framework instance of its own.
class CTrackClip : public CClipFactoryVideoExtractor {
public:
    bool hasClip() const { return bool(m_pInner); }
};

std::string filterNotFound(const std::string& library) {
    return "filterdll not found: \"" + library + ".so\"";
}

// A library name from a description: a plain name, never a path or a URI.
bool isBareName(const std::string& name) {
    return !name.empty() && name != "." && name.find('/') == std::string::npos &&
           name.find("..") == std::string::npos && name.find(':') == std::string::npos;
}

}  // namespace

// ---- CVideoTracklistExtractor -----------------------------------------------------------

CVideoTracklistExtractor::CVideoTracklistExtractor(IReelforgeContextInt* context, int32_t width, int32_t height,
                                                   int32_t rateNumerator, int32_t rateDenominator,
                                                   int32_t pixelAspectX, int32_t pixelAspectY)
    : CTracklistExtractor<IAnimationExtractor>(context),
      width(width),
      height(height),
      rateNumerator(rateNumerator),
      rateDenominator(rateDenominator),
      pixelAspectX(pixelAspectX),
      pixelAspectY(pixelAspectY),
      blankFrame(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)) * 4, 0) {}

CVideoTracklistExtractor::~CVideoTracklistExtractor() = default;

void CVideoTracklistExtractor::open() {
    if (opened) return;
    rewind();
    opened = true;
}

void CVideoTracklistExtractor::close() {
    if (!opened) return;
    for (auto& track : tracks) track->content->close();
    activeTracks.clear();
    taken.clear();
    alone = nullptr;
    repeated = false;
    opened = false;
}

void CVideoTracklistExtractor::clearEnded() {
    for (auto& track : tracks) track->ended = false;
}

void CVideoTracklistExtractor::rewind() {
    time = 0.0;
    frame = 0;
    nextTrack = 0;
    for (auto& track : tracks) track->content->rewind();
    activeTracks.clear();
    // A content that ran out before plays again from its start.
    clearEnded();
}

bool CVideoTracklistExtractor::isOver(const CTrack& track) const {
    const double end = track.start + track.duration;
    return end - kEndMargin < time && !(time <= totalDuration && end + kEndMargin >= totalDuration);
}

void CVideoTracklistExtractor::updateVideoTracks() {
    removeTracksWhere([this](const CTrack& track) { return isOver(track); });
    // Opened as they join, so that their first frame comes after open: a
    // filter opened only by the composition would rewind past its first frame.
    // Tracks already over (a seek activates every earlier one) stay closed.
    const uint32_t first = nextTrack;
    addStartedTracks();
    for (uint32_t i = first; i < nextTrack; ++i) {
        if (!isOver(*tracks[i])) tracks[i]->content->open();
    }
}

void CVideoTracklistExtractor::openTracksAhead() {
    // A track about to begin is opened a little ahead (its pictures read, its targets
    // made), so that the frames before it, often a still picture drawn once, absorb that
    // work instead of the transition into it. Opening leaves it before its first frame.
    for (uint32_t i = nextTrack; i < tracks.size() && tracks[i]->start <= time + kOpenAhead; ++i) {
        tracks[i]->content->open();
    }
    // Those a little further ahead only begin decoding, on threads of their own.
    for (uint32_t i = nextTrack;
         i < tracks.size() && i < nextTrack + kMaxPrepared && tracks[i]->start <= time + kPrepareAhead; ++i) {
        tracks[i]->content->prepare();
    }
}

bool CVideoTracklistExtractor::endsWithinFrame(const CTrack& track) const {
    return track.start + track.duration - kEndMargin < time + double(rateDenominator) / rateNumerator;
}

bool CVideoTracklistExtractor::next() {
    ++frame;
    time = double(rateDenominator) * frame / rateNumerator;
    updateVideoTracks();
    openTracksAhead();
    for (CTrack* track : activeTracks) {
        if (track->ended || track->content->next()) continue;
        if (!endsWithinFrame(*track)) track->ended = true;
    }
    return time <= totalDuration;
}

void CVideoTracklistExtractor::seek(double seconds, bool flag) {
    activeTracks.clear();
    nextTrack = 0;
    clearEnded();
    frame = static_cast<uint32_t>(std::max(0.0, std::trunc(double(rateNumerator) * seconds / rateDenominator)));
    time = double(rateDenominator) * frame / rateNumerator;
    // The second pass drops what the first activated although it already ended.
    updateVideoTracks();
    updateVideoTracks();
    for (CTrack* track : activeTracks) {
        if (track->ended) continue;
        const double local = time - track->start;
        track->content->seek(local, flag);
        if (!stepPast(*track, local) && endsWithinFrame(*track)) track->ended = false;
    }
}

uint64_t CVideoTracklistExtractor::frameIdentity(IAnimationExtractor* content) {
    uint64_t identity = 0;
    if (content->repeatsLastFrame()) {
        for (const auto& known : identities) {
            if (known.first == content) identity = known.second;
        }
    }
    if (identity == 0) identity = ++lastIdentity;
    composed.emplace_back(content, identity);
    return identity;
}

void CVideoTracklistExtractor::getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) {
    stack.clear();
    taken.clear();
    composed.clear();
    for (CTrack* track : activeTracks) {
        IAnimationExtractor* content = track->content.get();
        const int32_t inputs = content->getInputCount();
        content->open();
        if (inputs > 0) {
            // A filter without enough pictures below it is passed over.
            if (stack.size() < static_cast<size_t>(inputs)) continue;
            for (int32_t i = inputs - 1; i >= 0; --i) {
                content->setInputFrame(i, stack.back().pixels, stack.back().stride, stack.back().identity);
                stack.pop_back();
            }
        }
        if (track->ended) {
            stack.push_back({blankFrame.data(), width * 4, kBlankIdentity});
            continue;
        }
        const uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        content->getFrameBuffer(pixels, pitch);
        taken.push_back(content);
        stack.push_back({pixels, pitch, frameIdentity(content)});
    }
    identities.swap(composed);
    // The same one content as before, showing its frame again, made the same frame.
    IAnimationExtractor* only = taken.size() == 1 && stack.size() == 1 && activeTracks.size() == 1 ? taken.front() : nullptr;
    repeated = only && only == alone && only->repeatsLastFrame();
    alone = only;
    if (stack.empty()) {
        firstRow = blankFrame.data();
        stride = width * 4;
        return;
    }
    firstRow = stack.back().pixels;
    stride = stack.back().stride;
    if (context) {
        if (peru::P<IProgress> progress = context->getProgress()) progress->reportImage(firstRow, stride, height);
    }
}

void CVideoTracklistExtractor::releaseFrameBuffer() {
    // Only the frames the composition took: a passed-over filter began none.
    for (IAnimationExtractor* content : taken) content->releaseFrameBuffer();
    taken.clear();
}

bool CVideoTracklistExtractor::connectToGraph(PlexoGraph* graph, PlexoID& node, PlexoID& port) {
    if (tracks.size() != 1) return false;
    return tracks.front()->content->connectToGraph(graph, node, port);
}

// ---- CVideoTrackFactory -----------------------------------------------------------------

void CVideoTrackFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                       int32_t width, int32_t height, int32_t rateNumerator,
                                       int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                       const TiXmlElement* element) {
    if (std::strcmp(element->Value(), "track") != 0) throw CError(1, element, nullptr);
    const TiXmlElement* child = element->FirstChildElement();
    if (!child) throw CError(0, element, nullptr);

    if (std::strcmp(child->Value(), "video") == 0) {
        const char* src = child->Attribute("src");
        if (!src) throw CError(2, child, "expected src attribute");
        const double start = readDoubleAttribute(child, "starttime", 0.0);
        double duration = readDoubleAttribute(child, "duration", -1.0);
        checkSeconds(child, "starttime", start);
        checkSeconds(child, "duration", duration);
        const std::string path = fileURIToPath(src);
        if (fileExists(path)) {
            // A clip under a transition may begin before its file: it holds the first frame until the file's.
            const double lead = start < 0.0 ? -start : 0.0;
            const double fileStart = start + lead;
            const double length = duration >= 0.0 ? std::max(duration - lead, 0.0) : -1.0;
            const SFitResult fit = fitClip(src, width, height, pixelAspectX, pixelAspectY);
            auto clip = peru::makeObject<CTrackClip>();
            clip->createClip(result, *videoClipFactory, context, src, fit.width, fit.height, rateNumerator,
                             rateDenominator, fileStart, length, pixelAspectX, pixelAspectY);
            // A clip factory that cannot build in a framework instance of the clip's own.
            if (!clip->hasClip())
                videoClipFactory->createVideoClip(result, context, src, fit.width, fit.height, rateNumerator,
                                                  rateDenominator, fileStart, length, pixelAspectX, pixelAspectY);
            if (result && (fit.width != width || fit.height != height))
                result = peru::makeObject<CLetterboxedAnimation>(result.get(), width, height, fit.left, fit.top);
            // Asked for longer than the file holds, it shows its last frame to the end, not black.
            if (result && (lead > 0.0 || duration >= 0.0)) {
                const double available = fileLength(src);
                result = peru::makeObject<CHeldEndsAnimation>(result.get(), lead, duration,
                                                              available >= 0.0 ? std::max(available - fileStart, 0.0)
                                                                               : -1.0);
            }
            return;
        }
        // The placeholder of a clip without a length of its own fills its track.
        if (duration < 0.0) duration = readDoubleAttribute(element, "duration", -1.0);
        result = peru::makeObject<CFileNotFoundAnimationExtractor>(context, width, height, rateNumerator,
                                                                   rateDenominator, pixelAspectX, pixelAspectY,
                                                                   duration, path);
        return;
    }
    if (std::strcmp(child->Value(), "filter") == 0) {
        const char* src = child->Attribute("src");
        if (!src) throw CError(2, child, "expected src attribute");
        createFilter(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY,
                     element, child, src);
        return;
    }
    throw CError(1, child, nullptr);
}

double CVideoTrackFactory::fileLength(const char* src) {
    auto* lengths = dynamic_cast<IStreamDurationReader*>(videoClipFactory.get());
    if (!lengths) return -1.0;
    try {
        return lengths->getStreamDuration(src, "video.0");
    } catch (...) {
        return -1.0;  // the clip itself reports what is wrong with the file
    }
}

SFitResult CVideoTrackFactory::fitClip(const char* src, int32_t width, int32_t height, int32_t pixelAspectX,
                                       int32_t pixelAspectY) {
    const SFitResult whole{width, height, 0, 0};
    // Only a factory that decodes the file itself knows the stream's shape; others
    // (the preview's) fit their frames on their own.
    auto* decoders = dynamic_cast<CDecoderFactory*>(videoClipFactory.get());
    if (!decoders || pixelAspectX <= 0 || pixelAspectY <= 0) return whole;
    SDecodeInfo info;
    try {
        if (!decoders->getDecodeInfo(SDecodeKey{src, "video.0"}, info, nullptr)) return whole;
    } catch (...) {
        return whole;  // the clip itself reports what is wrong with the file
    }
    if (info.hasError || info.width <= 0 || info.height <= 0) return whole;
    const double sourceAspect = info.pixelAspectRatio > 0.0 ? info.pixelAspectRatio : 1.0;
    SFitResult fit = fitByDisplayAspect(info.width, info.height, sourceAspect, width, height,
                                        double(pixelAspectX) / double(pixelAspectY));
    // Bars of a pixel are rounding, not shape; the decoder's scaler wants even sides.
    if (fit.width <= 0 || fit.height <= 0 || (width - fit.width < 2 && height - fit.height < 2)) return whole;
    fit.width = std::max(fit.width & ~1, 2);
    fit.height = std::max(fit.height & ~1, 2);
    fit.left = (width - fit.width) / 2;
    fit.top = (height - fit.height) / 2;
    return fit;
}

void CVideoTrackFactory::createFilter(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                      int32_t width, int32_t height, int32_t rateNumerator,
                                      int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                      const TiXmlElement* track, const TiXmlElement* filter, const char* src) {
    const std::string source = src;
    if (isFilterFile(source)) {
        TiXmlDocument description;
        const TiXmlElement* plugin = nullptr;
        if (tryLoadDocumentFile(description, fileURIToPath(source)) && description.RootElement())
            plugin = description.RootElement()->FirstChildElement("filter");
        if (!plugin) throw CError(5, filter, "could not parse filter xml");
        const char* name = plugin->Attribute("src");
        const std::string library = getDirectoryPart(source) + (name ? name : "");
        // A job may only name filters that are installed: the description in
        // the filter folder and a library beside it.
        if (!name || !isBareName(name) || !liesInFilterFolder(fileURIToPath(source)))
            throw CError(16, 0, filterNotFound(library).c_str());
        double duration = 0.0;
        if (track->QueryDoubleAttribute("duration", &duration) != TIXML_SUCCESS)
            throw CError(2, track, "expected duration attribute");
        auto extractor = peru::makeObject<CVideoFilterExtractor>(context, library, duration, width, height,
                                                                 rateNumerator, rateDenominator, pixelAspectX,
                                                                 pixelAspectY);
        for (const TiXmlElement* parameter = filter->FirstChildElement(); parameter;
             parameter = parameter->NextSiblingElement()) {
            const std::string kind = parameter->Value();
            const char* parameterName = parameter->Attribute("name");
            const std::string name = parameterName ? parameterName : "";
            // The frame's size was given above and is the one read back: a job's own
            // would have the filter draw a frame of another size.
            const bool frameSize = name == "width" || name == "height";
            if (kind == "string" || kind == "float" || kind == "integer" || kind == "boolean") {
                const char* value = parameter->Attribute("value");
                if (!frameSize) extractor->setParam(name.c_str(), value ? value : "");
            } else if (kind == "passthrough") {
                const TiXmlNode* text = parameter->FirstChild();
                if (!text) throw CError(0, parameter, nullptr);
                if (!frameSize) extractor->setParam(name.c_str(), text->Value());
            } else {
                throw CError(2, track, "unknown parameter type for filter");
            }
        }
        result = extractor;
        return;
    }
    if (isM3DAnimFile(source)) {
        if (!m3dFactory) throw CError(17, filter, nullptr);
        m3dFactory->createFromXML(result, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                                  pixelAspectY, filter);
        return;
    }
    throw CError(2, track, "filter is not a m3danim or filter tag");
}

// ---- CVideoTracklistFactory -------------------------------------------------------------

CVideoTracklistFactory::CVideoTracklistFactory(IVideoClipFactory* videoClipFactory, IAnimationFactory* m3dFactory)
    : videoClipFactory(videoClipFactory),
      m3dFactory(m3dFactory),
      trackFactory(peru::makeObject<CVideoTrackFactory>(videoClipFactory, m3dFactory)) {}

void CVideoTracklistFactory::createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                           int32_t width, int32_t height, int32_t rateNumerator,
                                           int32_t rateDenominator, int32_t pixelAspectX, int32_t pixelAspectY,
                                           const TiXmlElement* element) {
    if (std::strcmp(element->Value(), "videotracklist") != 0) throw CError(1, element, nullptr);
    auto tracklist = peru::makeObject<CVideoTracklistExtractor>(context, width, height, rateNumerator,
                                                                rateDenominator, pixelAspectX, pixelAspectY);
    for (const TiXmlElement* track = element->FirstChildElement("track"); track;
         track = track->NextSiblingElement("track")) {
        double start = 0.0;
        double duration = 0.0;
        int index = 0;
        if (!CVideoTracklistExtractor::readTrackTiming(track, context, start, duration, index)) continue;
        peru::P<IAnimationExtractor> content;
        trackFactory->createFromXML(content, context, width, height, rateNumerator, rateDenominator, pixelAspectX,
                                    pixelAspectY, track);
        tracklist->addTrack(index, start, duration, content.get(), nullptr);
    }
    tracklist->sortTracks();
    result = tracklist;
}

}  // namespace reelforge
