// The editor's large preview area: shows the movie at the time line's
// position (a clip's frame, a picture, or two of them split diagonally where
// they overlap) in a graphic view, and jumps to the next or previous scene cut
// of a video clip, searched on a thread of its own with a live preview of the
// frames being scanned.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/panel.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "editor/timeline/DynamicRowListBoxRow.h"
#include "editor/media/PictureThumbnail.h"
#include "editor/media/VideoCutDetector.h"

namespace graphics {
class CGraphicContainer;
class CGraphicElement;
}  // namespace graphics

namespace graphics::components {
class CView;
}

namespace med {

class CTrackListBoxVideoClipItem;

class CVideoEditorPanel : public wxPanel,
                          public IVideoCutDetectorProgressListener,
                          public IVideoCutDetectorFinishListener {
public:
    static constexpr int kTimerId = 6246;
    static constexpr int kFoundCutId = 6371;
    static constexpr int kTimerMilliseconds = 200;

    using Items = std::vector<peru::P<CDynamicRowListBoxRowItem>>;
    using PictureLoader =
        std::function<SPictureThumbnail(const wxString& file, double rotation, int width, double aspect)>;

    // The search's result, posted by the search thread.
    class CFoundCutEvent : public wxCommandEvent {
    public:
        explicit CFoundCutEvent(double position) : wxCommandEvent(wxEVT_NULL, kFoundCutId), m_dPosition(position) {}
        wxEvent* Clone() const override { return new CFoundCutEvent(*this); }
        double getPosition() const { return m_dPosition; }

    private:
        double m_dPosition;
    };

    // One search, on a plain thread that the panel joins. Whatever happens
    // inside, it posts a result (the start position when the search failed)
    // and then resets the running signal, after which it no longer touches
    // the panel.
    class CCutFinderThread {
    public:
        CCutFinderThread(const peru::P<peru::ISignal>& running, const peru::P<peru::ISignal>& abort,
                         CVideoEditorPanel* panel, const peru::P<CTrackListBoxVideoClipItem>& clip, double position,
                         int direction, CVideoCutDetector::ReaderFactory readers);
        CCutFinderThread(const CCutFinderThread&) = delete;
        CCutFinderThread& operator=(const CCutFinderThread&) = delete;
        void run();

    private:
        double search();

        peru::P<CTrackListBoxVideoClipItem> m_pClip;
        double m_dPosition;
        int m_nDirection;
        CVideoEditorPanel* m_pPanel;
        peru::P<peru::ISignal> m_pRunning;
        peru::P<peru::ISignal> m_pAbort;
        CVideoCutDetector::ReaderFactory m_makeReader;
    };

    // Loaded from the resource "med.VideoEditPanel"; the view comes from the
    // subclass (setView).
    explicit CVideoEditorPanel(wxWindow* parent);
    ~CVideoEditorPanel() override;

    // Elements added at the view's default place; none here.
    virtual peru::P<graphics::CGraphicElement> addText();
    virtual peru::P<graphics::CGraphicElement> addImage();
    virtual peru::P<graphics::CGraphicElement> addShape();
    // The view's document, with the display area as its content box; null
    // stands for a new empty document.
    virtual void setDocument(graphics::CGraphicContainer* container);
    // The frame as an unselectable background layer over the display area;
    // null only clears the view.
    virtual void showFrame(const wxBitmap* bitmap);

    void setItems(const Items& items) { m_items = items; }
    Items getItems() const { return m_items; }
    // Not owned: the transition's icon, drawn over a two-picture split.
    void setOverlayBitmap(const wxBitmap* bitmap) { m_pOverlay = bitmap; }
    void setListener(IVideoCutDetectorFinishListener* listener) { m_pListener = listener; }
    double getPosition() const { return m_dPosition; }
    void setPosition(double position);
    // Shows the items at the position. A picture is decoded again only when what it
    // shows may have changed: another file, turn, size or file contents.
    void refresh();
    // What reads the pictures shown; by default loadPictureThumbnail.
    void setPictureLoader(PictureLoader loader) { m_loadPicture = std::move(loader); }

    // false when nothing was started: no clip under the position, or a search
    // still running.
    bool searchNextCut() { return startCutSearch(1); }
    bool searchPreviousCut() { return startCutSearch(0); }
    bool startCutSearch(int direction);
    // Asks a running search to stop; its result still arrives.
    void stopCutSearch();
    bool isSearching() const;
    // Where the search's readers come from; by default over the services object.
    void setCutReaderFactory(CVideoCutDetector::ReaderFactory factory) { m_makeCutReader = std::move(factory); }

    void onProgress(CVideoCutDetector* detector, double time, const wxImage* bitmap) override;
    void onFinished(double position) override;
    bool ProcessEvent(wxEvent& event) override;

    graphics::components::CView* getView() const { return m_pView; }
    wxWindow* getBitmapPanel() const;
    wxTimer* getTimer() const { return m_pTimer; }
    // The display area of the project's display system: width and the width
    // over the display aspect, both whole pixels.
    static wxSize getDisplaySize();

protected:
    // The subclass's view, placed to fill "BitmapPanel".
    void setView(graphics::components::CView* view);
    // Sets the abort signal and joins the search thread.
    void abortAndWaitForSearch();
    void onTimer(wxTimerEvent& event);
    void clearProgressFrame();

    graphics::components::CView* m_pView = nullptr;
    Items m_items;
    double m_dPosition = 0.0;
    const wxBitmap* m_pOverlay = nullptr;
    IVideoCutDetectorFinishListener* m_pListener = nullptr;
    peru::P<peru::ISignal> m_pSearchRunning;
    peru::P<peru::ISignal> m_pAbortSearch;
    // Guards m_progressFrame, which the search thread fills.
    wxCriticalSection m_lock;
    // An image: the search thread may make no bitmaps.
    wxImage m_progressFrame;
    wxTimer* m_pTimer = nullptr;
    CVideoCutDetector::ReaderFactory m_makeCutReader;
    // The last search's thread, until joined.
    std::thread m_searchThread;

private:
    // A picture as last shown, over the display area, with what it was made from.
    struct SShownPicture {
        wxString path;
        double rotation = 0.0;
        bool missing = false;
        int64_t modified = 0;
        uintmax_t size = 0;
        wxSize display;
        wxBitmap canvas;
    };
    // The picture's canvas, from the last refresh when nothing it was made from changed.
    wxBitmap pictureCanvas(const wxString& path, double rotation, bool missing, const wxSize& display,
                           std::vector<SShownPicture>& shown);

    PictureLoader m_loadPicture = &loadPictureThumbnail;
    std::vector<SShownPicture> m_shownPictures;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace med
