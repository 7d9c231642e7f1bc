#include "editor/production/BitrateCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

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

// A track whose picture does not change from frame to frame.
bool isStill(const wxXmlNode* track) {
    const wxXmlNode* content = track->GetChildren();
    while (content && content->GetType() != wxXML_ELEMENT_NODE) content = content->GetNext();
    if (!content || content->GetName() != "filter") return false;
    const wxString name = wxFileName(content->GetAttribute("src")).GetFullName();
    if (name == "picture.m3danim") return true;
    if (name != "kenburns.m3danim") return false;
    for (const char* axis : {"x", "y", "z"}) {
        if (setting(content, (std::string("start") + axis).c_str()) !=
            setting(content, (std::string("end") + axis).c_str()))
            return false;
    }
    return true;
}

const wxXmlNode* findElement(const wxXmlNode* node, const char* name) {
    for (; node; node = node->GetNext()) {
        if (node->GetType() != wxXML_ELEMENT_NODE) continue;
        if (node->GetName() == name) return node;
        if (const wxXmlNode* found = findElement(node->GetChildren(), name)) return found;
    }
    return nullptr;
}

}  // namespace

double stillShareOfJob(const wxString& job) {
    wxXmlDocument document;
    {
        wxLogNull quiet;
        const wxScopedCharBuffer text = job.utf8_str();
        wxMemoryInputStream stream(text.data(), text.length());
        if (!document.Load(stream, "UTF-8", wxXMLDOC_NONE)) return 0.0;
    }
    const wxXmlNode* list = findElement(document.GetRoot(), "videotracklist");
    if (!list) return 0.0;
    // Still and moving pictures begin (+1) and end (-1); a time is still where
    // still pictures and no moving ones lie. Transitions, fades and titles
    // (tracks from index 0 on) lie over the pictures and change little.
    std::vector<std::pair<double, std::pair<int, int>>> edges;
    double end = numberAttribute(list, "duration");
    for (const wxXmlNode* track = list->GetChildren(); track; track = track->GetNext()) {
        if (track->GetType() != wxXML_ELEMENT_NODE || track->GetName() != "track") continue;
        if (!(numberAttribute(track, "index") < 0)) continue;
        const double start = numberAttribute(track, "start"), length = numberAttribute(track, "duration");
        if (!(length > 0)) continue;
        const bool still = isStill(track);
        edges.push_back({start, {still ? 1 : 0, still ? 0 : 1}});
        edges.push_back({start + length, {still ? -1 : 0, still ? 0 : -1}});
        end = std::max(end, start + length);
    }
    if (!(end > 0)) return 0.0;
    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double stillTime = 0.0, last = 0.0;
    int stills = 0, moving = 0;
    for (const auto& edge : edges) {
        if (stills > 0 && moving == 0) stillTime += std::max(0.0, std::min(edge.first, end) - std::max(last, 0.0));
        last = std::max(last, edge.first);
        stills += edge.second.first;
        moving += edge.second.second;
    }
    return std::clamp(stillTime / end, 0.0, 1.0);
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

void CBitrateCalculator::setStillShare(double share) {
    m_dStillShare = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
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
    // The encoders take the video rate in kilobits of 1024 bits.
    double bitsPerPixel = rates->getVideoBitrate() * 1024.0 * m_dDuration / pixels;
    // Below its coarsest quantiser an encoder cannot go; above what slowly
    // moving pictures need it does not.
    bitsPerPixel = std::max(bitsPerPixel, parameter(parameters, "producedminbpp", 0.0));
    const double most = parameter(parameters, "producedmaxbpp", 0.0);
    if (most > 0) bitsPerPixel = std::min(bitsPerPixel, most);
    // A picture held still costs little past its key frames, whatever the
    // rate allows: over the still share no more than "producedstillbpp".
    const double still = parameter(parameters, "producedstillbpp", 0.0);
    if (still > 0)
        bitsPerPixel = (1 - m_dStillShare) * bitsPerPixel + m_dStillShare * std::min(bitsPerPixel, still);
    const double videoBytes = bitsPerPixel * pixels / 8;
    // The sound encoders count kilobits of 1000 bits.
    const double audioBytes = rates->getAudioBitrate() * 1000.0 / 8 * m_dDuration;
    const double bytes = (videoBytes + audioBytes) * (1 + parameter(parameters, "producedoverhead", 0.0)) +
                         static_cast<double>(m_nFrames) * parameter(parameters, "producedbytesperframe", 0.0);
    return bytes / (1024.0 * 1024.0);
}

}  // namespace med
