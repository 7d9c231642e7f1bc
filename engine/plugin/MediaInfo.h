// What the engine can tell about a media file or a track of a job: durations,
// frame size, decoder and its library, seek support and aspect class as a
// "media-info" XML text, with an optional thumbnail owned by the answer.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"

#include <cstdint>
#include <string>

#include "engine/api/MediaInfo.h"

class TiXmlElement;
namespace gdi {
class Bitmap;
}

namespace reelforge {

class CClipFactory;
class IReelforgeContextInt;
class IStreamDurationReader;
class IVideoClipFactory;

class CMediaInfo : public peru::CObject, public virtual IMediaInfo {
public:
    // Takes the bitmap over.
    CMediaInfo(std::string source, std::string xml, gdi::Bitmap* bitmap, bool failed);
    ~CMediaInfo() override;
    CMediaInfo(const CMediaInfo&) = delete;
    CMediaInfo& operator=(const CMediaInfo&) = delete;

    const char* getSource() override { return m_sSource.c_str(); }
    gdi::Bitmap* getBitmap() override { return m_pBitmap; }
    const char* getXML() override { return m_sXML.c_str(); }
    bool getBitmapInfo(SReelforgeBitmapInfo* info) override;

    // The decoders could not examine the source.
    bool hasFailed() const { return m_bFailed; }

private:
    std::string m_sSource;
    std::string m_sXML;
    gdi::Bitmap* m_pBitmap;
    bool m_bFailed;
};

// The frame-height factor of a request's aspect code: 4/3 for 2 (and 0), 16/9 for 1, else 1.
double aspectValueForCode(int32_t code);
// "4:3", "16:9" or null for a decoded frame of width x height with its pixel aspect
// (0 or less counts as square).
const char* classifyAspectRatio(int32_t width, int32_t height, double pixelAspect);
// The time a thumbnail is taken after: the asked time when set and inside the
// duration, else 5 s, or half the duration when that is shorter.
double chooseThumbnailTime(double asked, double duration);

// A bitmap handle that deletes its bitmap unless it was taken.
class CBitmapHolder {
public:
    CBitmapHolder() = default;
    ~CBitmapHolder() { reset(nullptr); }
    CBitmapHolder(const CBitmapHolder&) = delete;
    CBitmapHolder& operator=(const CBitmapHolder&) = delete;
    void reset(gdi::Bitmap* bitmap);
    gdi::Bitmap* get() const { return m_pBitmap; }
    gdi::Bitmap* take() {
        gdi::Bitmap* bitmap = m_pBitmap;
        m_pBitmap = nullptr;
        return bitmap;
    }

private:
    gdi::Bitmap* m_pBitmap = nullptr;
};

// Appends "video" with the source's duration and, for a thumbnail size of at least
// 1 x 1, the decoded frame size, and puts the thumbnail of the first frame after the
// chosen time into thumbnail (left alone when no frame passes that time).
void appendVideoElement(TiXmlElement& root, IReelforgeContextInt* context, IVideoClipFactory& clips,
                        IStreamDurationReader& durations, const std::string& source, int32_t width, int32_t height,
                        double time, double aspect, CBitmapHolder& thumbnail);

// The answer for a media file. The request is complete (size already checked and applied).
peru::P<CMediaInfo> readFileMediaInfo(CClipFactory& clips, const SMediaInfoRequest& request);
// The answer for the track "#" + request.id of tracks (may be null: no definitions).
peru::P<CMediaInfo> readTrackMediaInfo(CClipFactory& clips, const SInfileMediaInfoRequest& request,
                                       const TiXmlElement* tracks);

}  // namespace reelforge
