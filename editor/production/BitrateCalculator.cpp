#include "editor/production/BitrateCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "editor/production/PictureDetail.h"

namespace med {

namespace {

constexpr double kBitsPerMegabyteInverse = 1.1920928955078125e-07;  // 2^-23
constexpr double kKilo = 0.0009765625;                               // 1/1024

double parameter(const peru::P<profile::IMediaParameter>& parameters, const char* name, double defaultValue) {
    return parameters ? parameters->getDouble(name, defaultValue) : defaultValue;
}

int qualityCount(const peru::P<profile::IVideoAspect>& aspect) { return aspect ? aspect->getQualityCount() : 0; }

int qualityCount(const peru::P<profile::IAudio>& audio) { return audio ? audio->getQualityCount() : 0; }

// Truncated toward zero; values beyond the type saturate instead of being
// undefined.
template <class T>
T truncated(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

double numberAttribute(const wxXmlNode* node, const char* name) {
    double value = 0.0;
    return node->GetAttribute(name).ToCDouble(&value) ? value : 0.0;
}

// The value of a filter's setting element of that name, or NaN.
double setting(const wxXmlNode* filter, const char* name) {
    for (const wxXmlNode* child = filter->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetAttribute("name") == name)
            return numberAttribute(child, "value");
    }
    return std::nan("");
}

// The still picture's filter of a track whose picture does not change from
// frame to frame, or null.
const wxXmlNode* stillPicture(const wxXmlNode* track) {
    const wxXmlNode* content = track->GetChildren();
    while (content && content->GetType() != wxXML_ELEMENT_NODE) content = content->GetNext();
    if (!content || content->GetName() != "filter") return nullptr;
    const wxString name = wxFileName(content->GetAttribute("src")).GetFullName();
    if (name == "picture.m3danim") return content;
    if (name != "kenburns.m3danim") return nullptr;
    for (const char* axis : {"x", "y", "z"}) {
        if (setting(content, (std::string("start") + axis).c_str()) !=
            setting(content, (std::string("end") + axis).c_str()))
            return nullptr;
    }
    return content;
}

const wxXmlNode* findElement(const wxXmlNode* node, const char* name) {
    for (; node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE) continue;
        if (node->GetName() == name) return node;
        if (const wxXmlNode* found = findElement(node->GetChildren(), name)) return found;
    }
    return nullptr;
}

// The picture of a picture filter, or an empty name.
wxString pictureOf(const wxXmlNode* filter) {
    for (const wxXmlNode* child = filter->GetChildren(); child; child = child->GetNext()) {
        if (child->GetName() == "uri" && child->GetAttribute("name") == "first") return child->GetAttribute("value");
    }
    return {};
}

// At most this many pictures of a show are measured, spread over it: the
// wizard opens at once on a show of hundreds.
constexpr size_t kMostMeasuredPictures = 12;

// Titles and their fades lie from this index on, as the time line writes
// them; transitions and fades between 0 and it.
constexpr double kFirstOverlayIndex = 10000000;

// The bounds' factor for pictures of that detail (pictureDetail) where the
// bounds hold up to that detail, 1 where it is not known. Held photos take
// more mostly in their key frames, up to about 0.8 as smooth ones; panned
// ones in every frame, from about 0.4 on.
constexpr double kSmoothStillBits = 0.8, kSmoothPannedBits = 0.4;
double detailFactor(double bits, double smooth) { return bits > smooth ? bits / smooth : 1.0; }

}  // namespace

SStillTime stillTimeOfJob(const wxString& job) {
    wxXmlDocument document;
    {
        wxLogNull quiet;
        const wxScopedCharBuffer text = job.utf8_str();
        wxMemoryInputStream stream(text.data(), text.length());
        if (!document.Load(stream, "UTF-8", wxXMLDOC_NONE)) return {};
    }
    const wxXmlNode* list = findElement(document.GetRoot(), "videotracklist");
    if (!list) return {};
    // Still pictures, moving ones and transitions begin (+1) and end (-1).
    // A time is still where still pictures and no moving ones lie: held
    // without a transition over them.
    struct SEdge {
        double at;
        int still, moving, transition, clip;
    };
    std::vector<SEdge> edges;
    // The pictures shown, how long, and whether they stand still.
    struct SShown {
        wxString uri;
        double length;
        bool still;
    };
    std::vector<SShown> shown;
    double end = numberAttribute(list, "duration");
    for (const wxXmlNode* track = list->GetChildren(); track; track = track->GetNext()) {
        if (track->GetType() != wxXML_ELEMENT_NODE || track->GetName() != "track") continue;
        const double index = numberAttribute(track, "index");
        const double start = numberAttribute(track, "start"), length = numberAttribute(track, "duration");
        if (!(length > 0) || index >= kFirstOverlayIndex) continue;
        SEdge edge{start, 0, 0, 0, 0};
        if (index >= 0) {
            edge.transition = 1;
        } else if (const wxXmlNode* picture = stillPicture(track)) {
            edge.still = 1;
            shown.push_back({pictureOf(picture), length, true});
        } else {
            edge.moving = 1;
            const wxXmlNode* content = track->GetChildren();
            while (content && content->GetType() != wxXML_ELEMENT_NODE) content = content->GetNext();
            if (content && content->GetName() == "filter") shown.push_back({pictureOf(content), length, false});
            else edge.clip = 1;
        }
        edges.push_back(edge);
        edges.push_back({start + length, -edge.still, -edge.moving, -edge.transition, -edge.clip});
        end = std::max(end, start + length);
    }
    if (!(end > 0)) return {};
    // The detail of still and of moving pictures, weighted by time.
    double detailBits[2] = {0.0, 0.0}, detailTime[2] = {0.0, 0.0};
    const size_t step = (shown.size() + kMostMeasuredPictures - 1) / kMostMeasuredPictures;
    for (size_t i = 0; i < shown.size(); i += std::max<size_t>(step, 1)) {
        if (shown[i].uri.empty()) continue;
        const wxString path = wxFileSystem::URLToFileName(shown[i].uri).GetFullPath();
        const double bits = path.empty() ? 0.0 : pictureDetail(path.utf8_string());
        if (!(bits > 0)) continue;
        detailBits[shown[i].still] += bits * shown[i].length;
        detailTime[shown[i].still] += shown[i].length;
    }
    std::sort(edges.begin(), edges.end(), [](const SEdge& a, const SEdge& b) { return a.at < b.at; });
    SStillTime still;
    double last = 0.0;
    int stills = 0, moving = 0, transitions = 0, clips = 0;
    for (const SEdge& edge : edges) {
        const double span = std::max(0.0, std::min(edge.at, end) - std::max(last, 0.0));
        if (stills > 0 && moving == 0) (transitions > 0 ? still.transitions : still.held) += span;
        if (clips > 0) still.clips += span;
        last = std::max(last, edge.at);
        stills += edge.still;
        moving += edge.moving;
        clips += edge.clip;
        transitions += edge.transition;
    }
    still.held = std::clamp(still.held / end, 0.0, 1.0);
    still.transitions = std::clamp(still.transitions / end, 0.0, 1.0 - still.held);
    still.clips = std::clamp(still.clips / end, 0.0, 1.0 - still.held - still.transitions);
    still.detail = detailTime[1] > 0 ? detailBits[1] / detailTime[1] : 0.0;
    still.movingDetail = detailTime[0] > 0 ? detailBits[0] / detailTime[0] : 0.0;
    return still;
}

CBitrateCalculatorResult::CBitrateCalculatorResult(double quality, int videoBitrate, int audioBitrate,
                                                   const peru::P<profile::IVideoQuality>& videoQuality,
                                                   const peru::P<profile::IAudioQuality>& audioQuality)
    : m_dQuality(quality),
      m_nVideoBitrate(videoBitrate),
      m_nAudioBitrate(audioBitrate),
      m_pVideoQuality(videoQuality),
      m_pAudioQuality(audioQuality) {}

CBitrateCalculator::CBitrateCalculator(const peru::P<profile::IVideoAspect>& aspect,
                                       const peru::P<profile::IAudio>& audio, double duration, int rateSeconds,
                                       int rateFrames)
    : m_pAspect(aspect),
      m_pAudio(audio),
      m_dDuration(duration),
      m_nRateSeconds(rateSeconds),
      m_nRateFrames(rateFrames),
      m_nFrames(rateSeconds == 0 ? 0 : truncated<int64_t>(duration * rateFrames / rateSeconds)) {}

void CBitrateCalculator::setStillTime(const SStillTime& still) {
    const auto share = [](double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); };
    m_still.held = share(still.held);
    m_still.transitions = std::min(share(still.transitions), 1.0 - m_still.held);
    m_still.clips = std::min(share(still.clips), 1.0 - m_still.held - m_still.transitions);
    m_still.detail = std::isnan(still.detail) ? 0.0 : std::max(still.detail, 0.0);
    m_still.movingDetail = std::isnan(still.movingDetail) ? 0.0 : std::max(still.movingDetail, 0.0);
}

double CBitrateCalculator::audioSizeAt(const profile::IAudioQuality* audioQuality) const {
    return audioQuality->getBitrate() * m_dDuration * 0.125 * kKilo;
}

double CBitrateCalculator::videoSizeAt(const profile::IVideoQuality* videoQuality, double bitsPerPixel) const {
    return static_cast<double>(videoQuality->getWidth()) * videoQuality->getHeight() * bitsPerPixel *
           static_cast<double>(m_nFrames) * kBitsPerMegabyteInverse;
}

double CBitrateCalculator::getMinVideoSize() const {
    const int count = qualityCount(m_pAspect);
    if (count == 0) return -1.0;
    const peru::P<profile::IVideoQuality> last = m_pAspect->getQuality(count - 1);
    return videoSizeAt(last.get(), parameter(last->getParameters(), "minbpp", -1.0));
}

double CBitrateCalculator::getMaximumSize() const {
    if (qualityCount(m_pAspect) == 0) return -1.0;
    const peru::P<profile::IVideoQuality> first = m_pAspect->getQuality(0);
    return videoSizeAt(first.get(), parameter(first->getParameters(), "maxbpp", -1.0));
}

double CBitrateCalculator::getAudioSize() const {
    const int count = qualityCount(m_pAudio);
    if (count == 0) return -1.0;
    return audioSizeAt(m_pAudio->getQuality(count - 1).get());
}

double CBitrateCalculator::getOverheadSize() const {
    const double perFrame = m_pAspect ? parameter(m_pAspect->getParameters(), "overheadperframe", 0.0) : 0.0;
    return static_cast<double>(m_nFrames) * perFrame;
}

double CBitrateCalculator::getMinimumSize() const { return (getAudioSize() + getMinVideoSize()) + getOverheadSize(); }

double CBitrateCalculator::getBitsPerPixel(double targetSize, const profile::IVideoQuality* videoQuality,
                                           const profile::IAudioQuality* audioQuality) const {
    const double available = targetSize - getOverheadSize() - audioSizeAt(audioQuality);
    if (available < 0) return 0.0;
    return available * 1024 * 1024 * 8 /
           (static_cast<double>(m_nFrames) * videoQuality->getWidth() * videoQuality->getHeight());
}

int CBitrateCalculator::getVideoBitrate(double targetSize, const profile::IVideoQuality*,
                                        const profile::IAudioQuality* audioQuality) const {
    // A movie without length has no rate to spread the size over.
    if (!(m_dDuration > 0)) return 0;
    return truncated<int>((targetSize - getOverheadSize() - audioSizeAt(audioQuality)) * 1024 * 8 / m_dDuration);
}

peru::P<CBitrateCalculatorResult> CBitrateCalculator::calculate(double targetSize,
                                                                const peru::P<profile::IVideoAspect>& aspect,
                                                                const peru::P<profile::IAudio>& audio) const {
    const int videoCount = qualityCount(aspect), audioCount = qualityCount(audio);
    if (!(m_dDuration > 0) || videoCount == 0 || audioCount == 0) return nullptr;
    if (!((getAudioSize() + getMinVideoSize()) + getOverheadSize() <= targetSize)) return nullptr;

    int v = 0, a = 0;
    peru::P<profile::IVideoQuality> vq;
    peru::P<profile::IAudioQuality> aq;
    for (;;) {
        vq = aspect->getQuality(v);
        aq = audio->getQuality(a);
        const double wanted = parameter(vq->getParameters(), "minbppcalculation", -1.0);
        if (!(getBitsPerPixel(targetSize, vq.get(), aq.get()) < wanted)) break;
        const bool videoLeft = v + 1 < videoCount, audioLeft = a + 1 < audioCount;
        if (!videoLeft && !audioLeft) break;
        // The list whose next entry keeps more quality gives way; a tie
        // steps the video. Qualities outside 0..1 must not step past the end.
        const double videoScore = videoLeft ? 1 - aspect->getQuality(v + 1)->getQuality() : 2.0;
        const double audioScore = audioLeft ? 1 - audio->getQuality(a + 1)->getQuality() : 2.0;
        const bool stepVideo = videoLeft && (videoScore <= audioScore || !audioLeft);
        if (stepVideo) ++v;
        else ++a;
    }

    double quality = std::min(vq->getQuality(), aq->getQuality());
    const double achieved = getBitsPerPixel(targetSize, vq.get(), aq.get());
    const double wanted = parameter(vq->getParameters(), "minbppcalculation", achieved);
    if (wanted > achieved) {
        const double available = targetSize - getOverheadSize() - audioSizeAt(aq.get());
        const double needed = videoSizeAt(vq.get(), wanted);
        const double minimum = getMinVideoSize();
        if (needed - minimum != 0) quality = quality * (available - minimum) / (needed - minimum);
    }
    return peru::makeObject<CBitrateCalculatorResult>(quality, getVideoBitrate(targetSize, vq.get(), aq.get()),
                                                      aq->getBitrate(), vq, aq);
}

double CBitrateCalculator::getProducedSize(double targetSize) const {
    const peru::P<CBitrateCalculatorResult> rates = calculate(targetSize, m_pAspect, m_pAudio);
    if (!rates || m_nFrames <= 0) return -1.0;
    const peru::P<profile::IVideoQuality> video = rates->getVideoQuality();
    const peru::P<profile::IMediaParameter> parameters = video->getParameters();
    const double pixels = static_cast<double>(video->getWidth()) * video->getHeight() * static_cast<double>(m_nFrames);
    if (!(pixels > 0)) return -1.0;
    // The encoders take the video rate in kilobits of 1024 bits; below
    // their coarsest quantiser they cannot go.
    const double fewest = parameter(parameters, "producedminbpp", 0.0);
    const double rate = std::max(rates->getVideoBitrate() * 1024.0 * m_dDuration / pixels, fewest);
    // Past their finest quantiser the MPEG encoders spend no more, however
    // high the rate: on panned photos as their detail asks, unknown without
    // a measure, and more in a narrower movie, whose pixels each show more of
    // the picture; on clips more. Two passes give clips what the pictures
    // leave, up to the peak rate of twice the rate.
    const double narrower = std::sqrt(static_cast<double>(kDetailFrameWidth) / video->getWidth());
    const double panned = parameter(parameters, "producedmaxbpp", 0.0) *
                          detailFactor(m_still.movingDetail, kSmoothPannedBits) * narrower;
    const double pictures =
        panned > 0 && m_still.movingDetail > 0 ? std::min(rate, std::max(panned, fewest)) : rate;
    const double clipBound = parameter(parameters, "producedclipbpp", 0.0) * narrower;
    const double clips = clipBound > 0 ? std::min(2 * rate, std::max(clipBound, fewest)) : 2 * rate;
    // A picture held still costs little past its key frames, a transition
    // between still pictures more; both grow with the pictures' detail, and
    // neither goes beyond what moving pictures take.
    const double detail = detailFactor(m_still.detail, kSmoothStillBits);
    const auto stillBound = [&](const char* name) {
        const double bound = parameter(parameters, name, 0.0);
        return bound > 0 ? std::min(pictures, bound * detail) : pictures;
    };
    const double bitsPerPixel =
        std::min(rate, (1 - m_still.held - m_still.transitions - m_still.clips) * pictures + m_still.clips * clips +
                           m_still.held * stillBound("producedstillbpp") +
                           m_still.transitions * stillBound("producedtransitionbpp"));
    const double videoBytes = bitsPerPixel * pixels / 8;
    // The sound encoders count kilobits of 1000 bits.
    const double audioBytes = rates->getAudioBitrate() * 1000.0 / 8 * m_dDuration;
    const double bytes = (videoBytes + audioBytes) * (1 + parameter(parameters, "producedoverhead", 0.0)) +
                         static_cast<double>(m_nFrames) * parameter(parameters, "producedbytesperframe", 0.0);
    return bytes / (1024.0 * 1024.0);
}

}  // namespace med
