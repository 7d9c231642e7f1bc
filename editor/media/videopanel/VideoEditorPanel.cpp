/*
 * Shows the picture at a timeline position, taken from one video clip or still image or from two
 * joined by a diagonal split, and looks for the previous or next cut in a clip on a second thread.
 * refresh() makes a bitmap per item and passes the result to the view through showFrame() and
 * setDocument(). A search goes from startCutSearch() to CCutFinderThread::run(), which posts its
 * answer for ProcessEvent() to hand to onFinished(). Meanwhile onProgress() leaves frames in
 * m_progressFrame, under m_lock, for onTimer() to draw. The thread holds a bare pointer to the
 * panel, so the panel must join it before going away.
 */
#include "editor/media/videopanel/VideoEditorPanel.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include <wx/dcmemory.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "base/win32/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/Utilities.h"
#include "editor/timeline/TrackListBoxItems.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicImage.h"
#include "graphics/SkinManager.h"
#include "graphics/view/View.h"
#include "editor/media/PictureThumbnail.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlexoVideo.h"
#include "editor/media/ReelforgeHandler.h"

namespace med {

// Only the timer is bound here; the search result comes in through ProcessEvent() instead.
wxBEGIN_EVENT_TABLE(CVideoEditorPanel, wxPanel)
    EVT_TIMER(CVideoEditorPanel::kTimerId, CVideoEditorPanel::onTimer)
wxEND_EVENT_TABLE()

namespace {

// A picture smaller than the target leaves equal margins: 405 rows on a target of 576 start at row
// 85. A larger one gets a negative offset and loses its edges evenly.
void drawCentred(wxBitmap& target, const wxBitmap& picture) {
    wxMemoryDC dc(target);
    dc.DrawBitmap(picture, (target.GetWidth() - picture.GetWidth()) / 2,
                  (target.GetHeight() - picture.GetHeight()) / 2, true);
    dc.SelectObject(wxNullBitmap);
}

}  // namespace

// --- the search thread ---

CVideoEditorPanel::CCutFinderThread::CCutFinderThread(const peru::P<peru::ISignal>& running,
                                                      const peru::P<peru::ISignal>& abort, CVideoEditorPanel* panel,
                                                      const peru::P<CTrackListBoxVideoClipItem>& clip,
                                                      double position, int direction,
                                                      CVideoCutDetector::ReaderFactory readers)
    : m_pClip(clip),
      m_dPosition(position),
      m_nDirection(direction),
      m_pPanel(panel),
      m_pRunning(running),
      m_pAbort(abort),
      m_makeReader(std::move(readers)) {
    // Set while the object is built, on the caller's thread, so isSearching() is true before the
    // new thread has run a line. If the thread then fails to start, the caller has to reset it.
    m_pRunning->set();
}

// The panel counts in timeline time and the detector in the clip's own time with its removed
// ranges still in place. The position is converted on the way in and the answer converted back on
// the way out.
double CVideoEditorPanel::CCutFinderThread::search() {
    const peru::P<CVideoCutDetector> detector = peru::makeObject<CVideoCutDetector>();
    detector->setAbortSignal(m_pAbort);
    detector->setProgressListener(m_pPanel);
    if (m_makeReader) detector->setReaderFactory(m_makeReader);

    const TCutList removed = m_pClip->getCuts();
    const double inPoint = m_pClip->getInPoint();
    const double start = m_pClip->getStartTime();
    const double end = m_pClip->getEndTime();
    double removedLength = 0.0;
    for (const auto& range : removed) removedLength += range.second - range.first;

    const double position = timeWithCutsSkipped(m_dPosition - start, inPoint, removed);
    const double lower = inPoint;
    // The timeline length leaves out the removed ranges, so they are added again to reach the
    // clip's last used moment. With in point 2, timeline 10 to 30 and 3 removed, the bound is 2 +
    // 20 + 3 = 25.
    const double upper = inPoint + (end - start) + removedLength;
    const double found = m_nDirection ? detector->findNextCut(*m_pClip, position, lower, upper)
                                      : detector->findPreviousCut(*m_pClip, position, lower, upper);
    // A negative answer means no cut was found; returning the starting position leaves the panel
    // where it was.
    if (found < 0.0) return m_dPosition;
    return start + positionWithoutCuts(found, inPoint, removed);
}

void CVideoEditorPanel::CCutFinderThread::run() {
    // A failed search (a clip whose graph cannot be built) answers where it
    // began; nothing may leave this thread.
    double result = m_dPosition;
    try {
        result = search();
    } catch (const std::exception& e) {
        wxLogDebug("cut search failed: %s", e.what());
    } catch (...) {
        wxLogDebug("cut search failed");
    }
    // Let go of the clip before the answer is posted, so that this object no longer holds it while
    // the panel handles the result.
    m_pClip = nullptr;
    // wxQueueEvent may be called from this thread and takes ownership of the event; the handler
    // runs later on the GUI thread.
    wxQueueEvent(m_pPanel, new CFoundCutEvent(result));
    // The panel may be waiting in its destructor from here on.
    m_pRunning->reset();
}

// --- the panel ---

CVideoEditorPanel::CVideoEditorPanel(wxWindow* parent) {
    wxXmlResource::Get()->LoadPanel(this, parent, "med.VideoEditPanel");
    m_pSearchRunning = peru::createSignal();
    m_pAbortSearch = peru::createSignal();
    m_pTimer = new wxTimer(this, kTimerId);
}

// The thread is joined first because it still uses the panel, its lock and its event queue. Only
// then can the timer and the view go.
CVideoEditorPanel::~CVideoEditorPanel() {
    abortAndWaitForSearch();
    delete m_pTimer;
    m_pTimer = nullptr;
    if (m_pView) m_pView->Destroy();
    m_pView = nullptr;
}

// Safe to call with no search running: the abort signal then stays set until startCutSearch()
// resets it.
void CVideoEditorPanel::abortAndWaitForSearch() {
    if (!m_pSearchRunning) return;
    m_pAbortSearch->set();
    // The search never waits for this thread, so the join cannot hang on it.
    if (m_searchThread.joinable()) m_searchThread.join();
}

wxWindow* CVideoEditorPanel::getBitmapPanel() const { return FindWindow(XRCID("BitmapPanel")); }

void CVideoEditorPanel::setView(graphics::components::CView* view) {
    m_pView = view;
    wxWindow* host = getBitmapPanel();
    if (!host || !view) return;
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(view, 1, wxEXPAND, 0);
    host->SetSizer(sizer);
    host->Layout();
}

peru::P<graphics::CGraphicElement> CVideoEditorPanel::addText() { return nullptr; }
peru::P<graphics::CGraphicElement> CVideoEditorPanel::addImage() { return nullptr; }
peru::P<graphics::CGraphicElement> CVideoEditorPanel::addShape() { return nullptr; }

// Prefers the width and aspect reported by the engine. Without them the width is 720 and the
// height follows the display area, so an area of 1920 by 1080 gives 720 by 405.
wxSize CVideoEditorPanel::getDisplaySize() {
    CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
    if (auto engine = peru::tryCast<CReelforgeHandler>(services->getReelforgeHandler())) {
        if (const auto info = engine->queryDisplayInfo()) {
            const int width = info->getWidth();
            return wxSize(width, static_cast<int>(width / info->getDisplayAspect()));
        }
    }
    const graphics::CRect2D area = services->getDisplayAreaRect();
    const int width = 720;
    return wxSize(width, static_cast<int>(width * area.height / area.width));
}

// A null container puts a new, empty document in the view. A given container has its content box
// overwritten with the display area.
void CVideoEditorPanel::setDocument(graphics::CGraphicContainer* container) {
    if (!m_pView) return;
    const graphics::CRect2D area = CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    peru::P<graphics::CGraphicContainer> document(container);
    if (!document) document = peru::makeObject<graphics::CGraphicDocument>();
    document->setContentBox(area);
    m_pView->setContainer(document.get());
    m_pView->setMaskRectangle(area);
}

// The view is reset before the bitmap is checked, so a null or invalid bitmap clears the old
// frame. The image is stretched over the display area whatever its pixel size, and cannot be
// selected.
void CVideoEditorPanel::showFrame(const wxBitmap* bitmap) {
    if (!m_pView) return;
    m_pView->resetDocument();
    if (!bitmap || !bitmap->IsOk()) return;
    const graphics::CRect2D area = CRivazAdozezApp::getInstance()->getDisplayAreaRect();
    const peru::P<graphics::CGraphicDocument> document = peru::makeObject<graphics::CGraphicDocument>();
    document->setContentBox(area);
    const auto image = peru::makeObject<graphics::CGraphicImage>(area, *bitmap);
    image->setSelectable(false);
    document->add(image.get());
    m_pView->addGraphicLayer(-1, document.get(), nullptr, false);
}

// Stopping the timer and dropping the stored frame keeps a search picture from covering the new
// position. A running search is not aborted, and its answer still arrives in onFinished().
void CVideoEditorPanel::setPosition(double position) {
    m_pTimer->Stop();
    clearProgressFrame();
    m_dPosition = std::max(0.0, position);
    refresh();
}

wxBitmap CVideoEditorPanel::pictureCanvas(const wxString& path, double rotation, bool missing,
                                          const wxSize& display, std::vector<SShownPicture>& shown) {
    SShownPicture key;
    key.path = path;
    // A missing file's picture names the file, whatever its turn.
    key.rotation = missing ? 0.0 : rotation;
    key.missing = missing;
    key.display = display;
    // A file written anew since shows its new contents.
    std::error_code error;
    const std::filesystem::path file(path.utf8_string());
    const auto modified = std::filesystem::last_write_time(file, error);
    // Both file calls report through the error code instead of throwing, so an unreadable file
    // just leaves the field as it was and the lookup goes on.
    if (!error) key.modified = int64_t(modified.time_since_epoch().count());
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (!error) key.size = size;
    const auto same = [&](const SShownPicture& held) {
        return held.path == key.path && held.rotation == key.rotation && held.missing == key.missing &&
               held.modified == key.modified && held.size == key.size && held.display == key.display;
    };
    // This refresh's list comes first, so a picture used by two items is loaded once; the previous
    // refresh's list spares loading it again when only the position changed.
    for (const auto* list : {&shown, &m_shownPictures}) {
        const auto found = std::find_if(list->begin(), list->end(), same);
        if (found != list->end()) {
            // Copy the canvas out before push_back: when the match is in shown itself, growing
            // that vector can invalidate the iterator.
            key.canvas = found->canvas;
            shown.push_back(key);
            return key.canvas;
        }
    }
    const double aspect = static_cast<double>(display.GetWidth()) / display.GetHeight();
    // A missing file shows as the movie will show it.
    const SPictureThumbnail thumbnail = missing ? loadEnginePictureThumbnail(path, display.GetWidth(), aspect)
                                                : m_loadPicture(path, rotation, display.GetWidth(), aspect);
    wxBitmap canvas(display.GetWidth(), display.GetHeight(), 24);
    {
        // The inner block ends this DC before drawCentred() selects the same canvas, since a
        // bitmap can be selected into only one memory DC at a time.
        wxMemoryDC dc(canvas);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
    }
    // A picture that fails to load leaves a black canvas, which is kept like any other until the
    // file or another part of the key changes.
    if (thumbnail.image.IsOk()) drawCentred(canvas, wxBitmap(thumbnail.image));
    key.canvas = canvas;
    shown.push_back(key);
    return canvas;
}

// An item that yields no picture adds nothing, so when one of two fails the other is shown alone.
// With no bitmap, or more than two, the view keeps what it had.
void CVideoEditorPanel::refresh() {
    if (m_items.empty()) {
        m_shownPictures.clear();
        setDocument(nullptr);
        return;
    }
    const wxSize display = getDisplaySize();
    std::vector<wxBitmap> bitmaps;
    // Only the pictures of this refresh are kept for the next.
    std::vector<SShownPicture> shown;
    for (const auto& item : m_items) {
        if (auto* clip = dynamic_cast<CTrackListBoxVideoClipItem*>(item.get())) {
            // A clip starting at 10 seen from position 12.5 is 2.5 into its timeline length; the
            // in point and the removed ranges then turn that into the clip's own time.
            const double time =
                timeWithCutsSkipped(m_dPosition - clip->getStartTime(), clip->getInPoint(), clip->getCuts());
            if (clip->isMissing()) {
                bitmaps.push_back(pictureCanvas(clip->getFile().GetFullPath(), 0.0, true, display, shown));
                continue;
            }
            const peru::P<CPlexoVideo> reader = clip->getFullSizeReader();
            const wxImage* frame = reader ? reader->getBitmapAt(time) : nullptr;
            if (frame && frame->IsOk()) bitmaps.emplace_back(frame->Copy());
        } else if (auto* picture = dynamic_cast<CTrackListBoxPictureItem*>(item.get())) {
            if (picture->isFailed()) continue;
            bitmaps.push_back(pictureCanvas(picture->getFile().GetFullPath(), picture->getRotation(),
                                            picture->isMissing(), display, shown));
        }
    }
    // Swapped only after the loop, because pictureCanvas() reads the old list while the new one
    // fills.
    m_shownPictures.swap(shown);
    std::unique_ptr<wxBitmap> frame;
    if (bitmaps.size() == 2) {
        // The returned bitmap is owned by frame from here on. The overlay is drawn only on a
        // combined picture, not on a single one.
        frame.reset(combineDiagonalSplit(bitmaps[0], bitmaps[1]));
        if (frame && m_pOverlay && m_pOverlay->IsOk()) drawCentred(*frame, *m_pOverlay);
    } else if (bitmaps.size() == 1) {
        frame = std::make_unique<wxBitmap>(bitmaps[0]);
    }
    if (!frame) return;
    showFrame(frame.get());
    setDocument(nullptr);
}

bool CVideoEditorPanel::isSearching() const { return m_pSearchRunning->isSet(); }

bool CVideoEditorPanel::startCutSearch(int direction) {
    if (m_items.empty()) return false;
    // The last item is the one searched; if it is a still picture there is nothing to search and
    // the call returns false.
    const peru::P<CTrackListBoxVideoClipItem> clip = peru::tryCast<CTrackListBoxVideoClipItem>(m_items.back());
    if (!clip) return false;
    // One search at a time: the signals belong to one thread.
    if (m_pSearchRunning->isSet()) return false;
    if (m_pView) {
        wxString caption = peru::localizeToWx("med.CVideoEditorPanel.cutabort", "%ESC% to abort");
        caption.Replace("%ESC%", graphics::CSkinManager::makeImageKey("KEY_ESC"));
        m_pView->setCaption(caption);
        m_pView->setCaptionVisible(true);
    }
    // An earlier stop leaves this signal set, and the new search would take it as its own abort.
    m_pAbortSearch->reset();
    m_pTimer->Start(kTimerMilliseconds);
    // The last search has reset its signal: its thread only returns.
    if (m_searchThread.joinable()) m_searchThread.join();
    auto search = std::make_shared<CCutFinderThread>(m_pSearchRunning, m_pAbortSearch, this, clip, m_dPosition,
                                                     direction ? 1 : 0, m_makeCutReader);
    try {
        // The lambda shares ownership of the search object, which therefore lives until the thread
        // has finished with it.
        m_searchThread = std::thread([search] { search->run(); });
    } catch (const std::system_error&) {
        m_searchThread = std::thread();
    }
    // No thread means no result event, so the running signal, timer and caption are put back here;
    // otherwise later searches would be refused.
    if (!m_searchThread.joinable()) {
        m_pSearchRunning->reset();
        m_pTimer->Stop();
        if (m_pView) m_pView->setCaptionVisible(false);
        return false;
    }
    return true;
}

// Only asks the search to end and does not wait. The thread still posts an answer, and
// onFinished() then hides the caption.
void CVideoEditorPanel::stopCutSearch() {
    m_pTimer->Stop();
    clearProgressFrame();
    if (m_pSearchRunning->isSet()) m_pAbortSearch->set();
}

void CVideoEditorPanel::clearProgressFrame() {
    wxCriticalSectionLocker lock(m_lock);
    m_progressFrame = wxImage();
}

// Reached from the search thread, where windows must not be touched, so the frame is only stored.
// It is a deep copy because wxImage's shared data is not counted thread-safely. A newer frame
// replaces one not yet drawn.
void CVideoEditorPanel::onProgress(CVideoCutDetector*, double, const wxImage* bitmap) {
    wxCriticalSectionLocker lock(m_lock);
    m_progressFrame = bitmap ? bitmap->Copy() : wxImage();
}

// The timer stops and the frame is cleared before refresh(), so no late tick draws over the final
// picture. The listener comes last and gets the position already applied.
void CVideoEditorPanel::onFinished(double position) {
    if (m_pView) m_pView->setCaptionVisible(false);
    m_pTimer->Stop();
    clearProgressFrame();
    m_dPosition = std::max(0.0, position);
    refresh();
    if (m_pListener) m_pListener->onFinished(m_dPosition);
}

void CVideoEditorPanel::onTimer(wxTimerEvent&) {
    wxutil::runCommand(this, [&] {
        // Only the copy is made under the lock: what is dispatched below
        // may run the result's handler, another tick or the destructor.
        wxImage frame;
        {
            wxCriticalSectionLocker lock(m_lock);
            // Empty until the first progress frame arrives or after a clear; the view then keeps
            // its picture.
            if (!m_progressFrame.IsOk()) return;
            frame = m_progressFrame.Copy();
        }
        const wxBitmap bitmap(frame);
        showFrame(&bitmap);
        setDocument(nullptr);
        // Keep this last: no member may be used once the pending events have run.
        mpl::waitForPendingEvents();
    });
}

// The search answer is recognised by its id and the type wxEVT_NULL, and is consumed here.
// Everything else goes on to wxPanel and the event table.
bool CVideoEditorPanel::ProcessEvent(wxEvent& event) {
    if (event.GetId() == kFoundCutId && event.GetEventType() == wxEVT_NULL) {
        if (auto* found = dynamic_cast<CFoundCutEvent*>(&event)) {
            const double position = found->getPosition();
            wxutil::runCommand(this, [&] { onFinished(position); });
            return true;
        }
    }
    return wxPanel::ProcessEvent(event);
}

}  // namespace med
