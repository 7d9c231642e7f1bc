/*
 * Turns the engine's XML answer about a media file into a plain struct, from which come both the
 * info object and the words that tell a user why a file is unusable. Parsing reports no failure:
 * what is absent or unreadable stays at its default, and describeMediaProblem later judges by
 * those defaults, such as an empty decoder name or a zero duration. makeMovieInfo fetches text and
 * bitmap from the engine; the constructor parses first, because the thumbnail needs the video
 * size.
 */
#include "editor/media/MovieInfo.h"

#include <cstdint>
#include <cstring>

#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "appbase/wxutil/LocaleManager.h"

namespace med {

namespace {

// Looks at direct children only and returns the first match. The parent must not be null.
const wxXmlNode* firstChild(const wxXmlNode* parent, const char* name) {
    for (const wxXmlNode* child = parent->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() == wxXML_ELEMENT_NODE && child->GetName() == name) return child;
    }
    return nullptr;
}

// 0 when absent or no whole number.
int intAttribute(const wxXmlNode* node, const char* name) {
    long value = 0;
    // An absent attribute reads as an empty string, which ToLong refuses, as it does "12.5". The
    // range check matters where long is wider than int: there 3000000000 parses but would not
    // survive the cast.
    if (!node->GetAttribute(name).ToLong(&value) || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
}

// Always with ".": the answer is written in the C locale.
double doubleAttribute(const wxXmlNode* node, const char* name) {
    double value = 0.0;
    return node->GetAttribute(name).ToCDouble(&value) ? value : 0.0;
}

wxString textAttribute(const wxXmlNode* node, const char* name) { return node->GetAttribute(name); }

}  // namespace

SMovieInfoFields parseMediaInfoText(const char* text, size_t length) {
    SMovieInfoFields fields;
    if (!text || length == 0) return fields;
    wxXmlDocument document;
    {
        // A broken answer is no news for the user.
        wxLogNull quiet;
        // The stream reads the caller's memory in place, so text must stay valid until Load
        // returns. It goes by length and needs no closing zero.
        wxMemoryInputStream stream(text, length);
        if (!document.Load(stream, "UTF-8", wxXMLDOC_NONE)) return fields;
    }
    const wxXmlNode* root = document.GetRoot();
    if (!root || root->GetName() != "media-info") return fields;
    if (const wxXmlNode* video = firstChild(root, "video")) {
        fields.videoWidth = intAttribute(video, "width");
        fields.videoHeight = intAttribute(video, "height");
        fields.videoDuration = doubleAttribute(video, "duration");
        fields.declaredVideoDuration = doubleAttribute(video, "declared-duration");
    }
    if (const wxXmlNode* audio = firstChild(root, "audio")) {
        fields.audioDuration = doubleAttribute(audio, "duration");
        fields.declaredAudioDuration = doubleAttribute(audio, "declared-duration");
    }
    if (const wxXmlNode* problem = firstChild(root, "problem")) {
        fields.problem = textAttribute(problem, "kind");
        fields.problemCodec = textAttribute(problem, "codec");
        fields.problemAt = doubleAttribute(problem, "at");
    }
    fields.seekable = false;
    if (const wxXmlNode* video = firstChild(root, "decodeinfo-video")) {
        fields.videoDecoder = textAttribute(video, "decoder");
        fields.seekable = intAttribute(video, "seek-supported") != 0;
        fields.videoDecoderModule = textAttribute(video, "dll");
        fields.decodedWidth = intAttribute(video, "width");
        fields.decodedHeight = intAttribute(video, "height");
        fields.aspectRatioText = textAttribute(video, "aspect-ratio");
    }
    if (const wxXmlNode* audio = firstChild(root, "decodeinfo-audio")) {
        fields.audioDecoder = textAttribute(audio, "decoder");
        // Seeking needs both streams to allow it. Without an audio section the video's answer
        // stands; without a video section the result stays false.
        fields.seekable = fields.seekable && intAttribute(audio, "seek-supported") != 0;
        fields.audioDecoderModule = textAttribute(audio, "dll");
    }
    return fields;
}

wxString describeMediaProblem(const SMovieInfoFields& fields, EMediaUse use) {
    // A problem named by the engine comes first, whatever the use; the decoders and durations are
    // judged only when it named none.
    const wxString& kind = fields.problem;
    if (kind == "empty") return peru::localizeToWx("med.openfiles.problem.empty", "the file is empty");
    if (kind == "missing") return peru::localizeToWx("med.openfiles.problem.missing", "the file was not found");
    if (kind == "no-stream")
        return peru::localizeToWx("med.openfiles.problem.nostream", "no audio or video stream found");
    if (kind == "no-decoder") {
        wxString text = peru::localizeToWx("med.openfiles.problem.nodecoder", "no decoder for the codec %CODEC%");
        text.Replace("%CODEC%", fields.problemCodec.empty() ? wxString("?") : fields.problemCodec);
        return text;
    }
    const auto unreadableFrom = [](double seconds) {
        wxString text =
            peru::localizeToWx("med.openfiles.problem.unreadable", "truncated or damaged: unreadable from second %SECONDS%");
        // One decimal and a point under every locale: 12.34 is shown as 12.3.
        text.Replace("%SECONDS%", wxString::FromCDouble(seconds, 1));
        return text;
    };
    // Takes "unreadable" and also any kind not handled above, so an unknown one still yields a
    // message.
    if (!kind.empty()) return unreadableFrom(fields.problemAt);
    if (use == EMediaUse::kVideo) {
        // With no video decoder, an audio decoder decides between "no video" and "no stream at
        // all".
        if (fields.videoDecoder.empty()) {
            if (!fields.audioDecoder.empty())
                return peru::localizeToWx("med.openfiles.problem.novideo", "no video stream found");
            return peru::localizeToWx("med.openfiles.problem.nostream", "no audio or video stream found");
        }
        // Written as a negation so that a duration that is not a number is refused along with zero
        // and negative ones.
        if (!(fields.videoDuration > 0.0)) return unreadableFrom(0.0);
        return wxString();
    }
    // Sound counts as absent only when decoder and duration are both lacking. A decoder without a
    // duration means a stream that cannot be read from its start.
    if (fields.audioDecoder.empty() && !(fields.audioDuration > 0.0))
        return peru::localizeToWx("med.openfiles.problem.noaudio", "no audio stream found");
    if (!(fields.audioDuration > 0.0)) return unreadableFrom(0.0);
    return wxString();
}

CReelforgeHandlerMovieInfo::CReelforgeHandlerMovieInfo(const char* xml, const SReelforgeBitmapInfo* bitmap, int width,
                                                       int height)
    : m_fields(parseMediaInfoText(xml, xml ? std::strlen(xml) : 0)) {
    // Each side is filled in on its own, so an answer with width 640 and no height keeps 640 and
    // takes only the height given. This must precede createThumbnail, which uses both.
    if (m_fields.videoWidth == 0) m_fields.videoWidth = width;
    if (m_fields.videoHeight == 0) m_fields.videoHeight = height;
    createThumbnail(bitmap);
}

void CReelforgeHandlerMovieInfo::createThumbnail(const SReelforgeBitmapInfo* bitmap) {
    m_thumbnail = CWXReelforgeImage(bitmap, m_fields.videoWidth, m_fields.videoHeight);
}

peru::P<CReelforgeHandlerMovieInfo> makeMovieInfo(reelforge::IMediaInfo& info, int width, int height) {
    SReelforgeBitmapInfo bitmap{};
    const bool hasBitmap = info.getBitmapInfo(&bitmap);
    // The bitmap is passed on only when the engine supplied one. Its description is a local here,
    // which suffices because the thumbnail is made within the constructor.
    return peru::makeObject<CReelforgeHandlerMovieInfo>(info.getXML(), hasBitmap ? &bitmap : nullptr, width, height);
}

}  // namespace med
