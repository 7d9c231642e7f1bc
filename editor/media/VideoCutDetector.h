// Finds the next or previous scene cut of a video clip: reads the clip's file
// in two-second chunks of tiny frames and reports a cut where the mean colour
// difference of neighbouring frames jumps above five times its recent average.
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <wx/filename.h>
#include <wx/image.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "editor/media/PlexoVideo.h"

namespace med {

class CVideoCutDetector;

// What a search needs of a clip: its file and the ranges of file time the
// user removed from it, in ascending order.
class IVideoCutClip {
public:
    virtual ~IVideoCutClip() = default;
    virtual wxFileName getFile() const = 0;
    virtual std::vector<std::pair<double, double>> getCuts() const = 0;
};

class IVideoCutDetectorProgressListener {
public:
    virtual ~IVideoCutDetectorProgressListener() = default;
    // Every fifth frame of a search, on the searching thread; the image is
    // valid only during the call.
    virtual void onProgress(CVideoCutDetector* detector, double time, const wxImage* bitmap) = 0;
};

class IVideoCutDetectorFinishListener {
public:
    virtual ~IVideoCutDetectorFinishListener() = default;
    virtual void onFinished(double position) = 0;
};

class CVideoCutDetector : public peru::CObject, public CPlexoVideo::IBitmapRangeListener {
public:
    // One frame of a chunk; owns its image.
    class CCutImage : public peru::CObject {
    public:
        CCutImage(double time, wxImage* bitmap) : m_pBitmap(bitmap), m_dTime(time) {}
        ~CCutImage() override { delete m_pBitmap; }
        CCutImage(const CCutImage&) = delete;
        CCutImage& operator=(const CCutImage&) = delete;
        const wxImage* getBitmap() const { return m_pBitmap; }
        double getTime() const { return m_dTime; }

    private:
        wxImage* m_pBitmap;
        double m_dTime;
    };
    using CutImages = std::vector<peru::P<CCutImage>>;
    using ReaderFactory = std::function<peru::P<CPlexoVideo>(const wxFileName& file, int sizeMode)>;

    static constexpr size_t kHistorySize = 20;
    static constexpr double kCutFactor = 5.0;
    static constexpr double kChunkSeconds = 2.0;
    // A channel's mean difference below two and a half levels of 255 is
    // compression noise, never a cut.
    static constexpr double kMinCutDifference = 2.5 / 255.0;
    // How far behind the position the first chunk starts, for a history.
    static constexpr double kLeadSeconds = 0.5;
    // Frame times closer than this to the position are the position's frame.
    static constexpr double kSameFrame = 0.001;

    CVideoCutDetector();
    ~CVideoCutDetector() override;

    void setAbortSignal(const peru::P<peru::ISignal>& signal) { m_pAbortSignal = signal; }
    void setProgressListener(IVideoCutDetectorProgressListener* listener) { m_pProgressListener = listener; }
    // Readers made for the chunks; by default over the services object.
    void setReaderFactory(ReaderFactory factory) { m_makeReader = std::move(factory); }

    // Positions and bounds are file times of the clip, in seconds.
    double findNextCut(const IVideoCutClip& clip, double position, double lower, double upper);
    double findPreviousCut(const IVideoCutClip& clip, double position, double lower, double upper);
    double findCut(const IVideoCutClip& clip, double position, double lower, double upper, int direction);

    // true when the chunk had no frame.
    bool readCutImages(CPlexoVideo& reader, CutImages& images, double start, double end);
    bool isCut(const wxImage& a, const wxImage& b);

    bool onBitmap(CPlexoVideo::STimedBitmap& entry, bool& abort) override;

    peru::P<CPlexoVideo> createPlexoVideo(const wxFileName& file, int sizeMode);
    static peru::P<CCutImage> createCutImage(double time, wxImage* bitmap);

private:
    bool aborted() const;

    struct SDifference {
        double r, g, b;
    };
    int m_nFrameCount = 0;
    std::deque<SDifference> m_history;
    peru::P<peru::ISignal> m_pAbortSignal;
    IVideoCutDetectorProgressListener* m_pProgressListener = nullptr;
    ReaderFactory m_makeReader;
};

}  // namespace med
