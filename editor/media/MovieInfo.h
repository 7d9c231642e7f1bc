// What the engine tells about a media file: sizes, durations, decoders,
// seeking and aspect, read from its "media-info" answer, with a thumbnail.
#pragma once

#include <utility>

#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/MediaInfo.h"
#include "editor/media/WXReelforgeImage.h"

namespace med {

// The fields of a "media-info" text; every field keeps its default when the
// text is empty, no XML or has another root.
struct SMovieInfoFields {
    int videoWidth = 0, videoHeight = 0;
    int decodedWidth = 0, decodedHeight = 0;
    double videoDuration = 0.0;
    double audioDuration = 0.0;
    // Of a file cut short: the lengths it declares (0 otherwise); the
    // durations above are what it holds.
    double declaredVideoDuration = 0.0;
    double declaredAudioDuration = 0.0;
    bool seekable = false;
    wxString videoDecoder, videoDecoderModule, audioDecoder, audioDecoderModule, aspectRatioText;
    // Why nothing could be read: the engine's "problem" ("empty", "missing",
    // "no-decoder", "no-stream", "unreadable"), empty when it gave none.
    wxString problem, problemCodec;
    double problemAt = 0.0;
};

// What the user is told about a file that cannot be used: video clips need
// pictures, music needs sound.
enum class EMediaUse { kVideo, kSound };
// The reason, localized, in a few words ("the file is empty"); empty when
// the file serves the use.
wxString describeMediaProblem(const SMovieInfoFields& fields, EMediaUse use);

// Numbers are read the same way under every locale.
SMovieInfoFields parseMediaInfoText(const char* text, size_t length);

class CReelforgeHandlerMovieInfo : public peru::CObject {
public:
    // width and height stand in for a video size the answer lacks; the
    // thumbnail is copied out of bitmap (may be null) at the video size.
    CReelforgeHandlerMovieInfo(const char* xml, const SReelforgeBitmapInfo* bitmap, int width, int height);

    double getVideoDuration() const { return m_fields.videoDuration; }
    double getAudioDuration() const { return m_fields.audioDuration; }
    // The length a file cut short declares; 0 for a whole file.
    double getDeclaredVideoDuration() const { return m_fields.declaredVideoDuration; }
    const SMovieInfoFields& getFields() const { return m_fields; }
    // The decoded frame size.
    std::pair<int, int> getVideoSize() const { return {m_fields.decodedWidth, m_fields.decodedHeight}; }
    // The video size, or the thumbnail size asked for.
    int getVideoWidth() const { return m_fields.videoWidth; }
    int getVideoHeight() const { return m_fields.videoHeight; }
    bool isSeekable() const { return m_fields.seekable; }
    wxString getVideoDecoder() const { return m_fields.videoDecoder; }
    wxString getVideoDecoderModule() const { return m_fields.videoDecoderModule; }
    wxString getAudioDecoder() const { return m_fields.audioDecoder; }
    wxString getAudioDecoderModule() const { return m_fields.audioDecoderModule; }
    wxString getAspectRatioText() const { return m_fields.aspectRatioText; }
    const CWXReelforgeImage& getThumbnail() const { return m_thumbnail; }

private:
    void createThumbnail(const SReelforgeBitmapInfo* bitmap);

    SMovieInfoFields m_fields;
    CWXReelforgeImage m_thumbnail;
};

// From the engine's answer, which may be released afterwards.
peru::P<CReelforgeHandlerMovieInfo> makeMovieInfo(reelforge::IMediaInfo& info, int width, int height);

}  // namespace med
