// Reads single frames, or every frame of a time range, out of one video file
// through a graph of the media-graph framework: the file's decoder, picture
// format, frame-rate and size converters and a frame sink of its own. Frames
// are wxImages sized for the project's display system, so that worker
// threads may read them; callers on the UI thread make the bitmap where they
// draw. Times are seconds relative to the file's first video frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "plexo.h"

namespace med {

class CPlexoVideoManager;
class CReelforgeHandler;
class CReelforgeHandlerDisplaySystemInfo;
class CReelforgeHandlerMovieInfo;

class CPlexoVideo : public peru::CObject {
public:
    // One frame of a range read. A consumer that keeps the image clears the
    // ownership (setOwnsBitmap(false)) and deletes it itself later.
    struct STimedBitmap {
        STimedBitmap(double time, wxImage* bitmap) : dTime(time), pBitmap(bitmap) {}
        ~STimedBitmap() {
            if (bOwnsBitmap) delete pBitmap;
        }
        STimedBitmap(const STimedBitmap&) = delete;
        STimedBitmap& operator=(const STimedBitmap&) = delete;
        double getTime() const { return dTime; }
        void setOwnsBitmap(bool owns) { bOwnsBitmap = owns; }

        double dTime;
        wxImage* pBitmap;
        bool bOwnsBitmap = true;
    };
    using TimedBitmaps = std::vector<std::unique_ptr<STimedBitmap>>;

    class IBitmapRangeListener {
    public:
        virtual ~IBitmapRangeListener() = default;
        // Each frame of a range read, on the reading thread with the reader's
        // lock held. true keeps the entry; setting abort ends the read.
        virtual bool onBitmap(STimedBitmap& entry, bool& abort) = 0;
    };

    // Display system, media information and registry of the services object.
    CPlexoVideo(const wxFileName& file, int sizeMode);
    // The engine binding's display system and media information.
    CPlexoVideo(const wxFileName& file, int sizeMode, CReelforgeHandler& engine, CPlexoVideoManager* manager);
    // Raises CError 9 when mediaInfo is null.
    CPlexoVideo(const wxFileName& file, int sizeMode, const peru::P<CReelforgeHandlerDisplaySystemInfo>& displayInfo,
                const peru::P<CReelforgeHandlerMovieInfo>& mediaInfo, CPlexoVideoManager* manager);
    ~CPlexoVideo() override;
    CPlexoVideo(const CPlexoVideo&) = delete;
    CPlexoVideo& operator=(const CPlexoVideo&) = delete;

    // Failures raise CError 9; the reader then stays closed.
    void buildGraph();
    void closeGraph();
    // The first frame at or after time, a black frame of the mode's size past
    // the end, or null. Owned by the reader until the next getBitmapAt or its
    // destruction: a caller copies (wxImage::Copy) what it keeps.
    wxImage* getBitmapAt(double time);
    // Every frame from start to end; owned by the reader until the next range
    // read or destruction.
    TimedBitmaps* readBitmapRange(double start, double end, IBitmapRangeListener* listener);
    peru::P<CReelforgeHandlerDisplaySystemInfo> getDisplaySystemInfo() const;

    bool isOpen() const;
    int getSizeMode() const { return m_nSizeMode; }
    // What the sink asks of the graph, and the size of the frames it delivers.
    wxSize getSinkSize() const;
    wxSize getFrameSize() const;
    // The framework's description of the open graph; empty when closed.
    wxString getGraphXml();

    // Where the framework's log goes after a failed work call; the services
    // object's application log unless replaced.
    static std::function<void(const wxString&)>& applicationLog();

    // Failed work calls in a row after which a read gives up.
    static constexpr int kMaxFailedWorkCalls = 10;

private:
    void init(const peru::P<CReelforgeHandlerDisplaySystemInfo>& displayInfo,
              const peru::P<CReelforgeHandlerMovieInfo>& mediaInfo);
    void touch();
    void buildGraphLocked();
    void closeGraphLocked();
    void releaseFrameworkObjects();
    void addSink();
    bool buildDecoderChain(const wxString& decoder);
    void runGraph();
    void seekTo(double time);
    void setAllFinished(int finished);
    void workLoop(const std::function<bool()>& done);
    void logWorkFailure();
    void readFrame(PlexoConnector* connector);
    void takePacket(PlexoTable* packet);
    wxImage* makeFrame(PlexoTable* packet, const void* bytes, size_t size);
    wxImage* makeBlackFrame() const;

    static int onSinkConnect(PlexoPort* port, PlexoConnector* connector);
    static int onSinkWork(PlexoConnector* connector);

    wxFileName m_fileName;
    wxArrayString m_plugins;
    bool m_bOpen = false;
    int m_nSizeMode;
    double m_dSeekTarget = -1.0;
    double m_dRangeEnd = 0.0;
    double m_dCurrentTime = -1.0;
    double m_dFirstTime = -1.0;
    bool m_bPriming = true;
    bool m_bEndOfStream = false;
    bool m_bRangeMode = false;
    std::unique_ptr<wxImage> m_pFrame;
    bool m_bRangeDone = false;
    IBitmapRangeListener* m_pRangeListener = nullptr;
    TimedBitmaps m_range;
    PlexoContext* m_pContext = nullptr;
    PlexoGraph* m_pGraph = nullptr;
    PlexoID m_hDecoder = 0;
    PlexoID m_hFrameRateConverter = 0;
    std::vector<PlexoID> m_nodes;
    bool m_bFfmpegDecoder = false;
    // A seek rebuilds the graph under it.
    mutable std::recursive_mutex m_lock;
    peru::P<CReelforgeHandlerDisplaySystemInfo> m_pDisplayInfo;
    peru::P<CReelforgeHandlerMovieInfo> m_pMediaInfo;
    peru::P<CPlexoVideoManager> m_pManager;
};

}  // namespace med
