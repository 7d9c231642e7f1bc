/*
 * A player window that draws its own skinned controls around a child window showing the engine's
 * preview. Presses on the controls become commands that drive the preview, and a timer polls its
 * position back into the controls and to the listener. Starting playback first stops the preview
 * on a worker thread, then lets the listener load its job through loadProject, then plays. Engine
 * errors arrive by callback and are handed to the UI thread. The overlay text, tip and image are
 * shared with the engine's overlay calls and guarded by m_painterLock.
 */
#include "editor/media/DadirEzudivPanel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/rawbmp.h>
#include <wx/thread.h>

#include "appbase/wxutil/CommandEdge.h"
#include "appbase/wxutil/NativeWindow.h"
#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/Signal.h"
#include "graphics/controls/Animation.h"
#include "editor/media/BigVideoFrame.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlayerError.h"
#include "editor/media/PlayerReelforgeHandler.h"
#include "editor/media/PlayerSkinManager.h"
#include "editor/media/TextBitmap.h"

namespace mpl {

namespace {

// Gives null both for a missing picture and for an unusable bitmap, so callers need a single test.
const wxBitmap* bitmapOf(const peru::P<CSkinManagerBitmap>& picture) {
    const wxBitmap* bitmap = picture ? picture->getBitmap() : nullptr;
    return bitmap && bitmap->IsOk() ? bitmap : nullptr;
}

}  // namespace

// --- the render window ---

CWXDadirEzudivPanel::CInternalPreviewPanel::CInternalPreviewPanel(wxWindow* parent, reelforge::IPreview** preview)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0), m_ppPreview(preview) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    Bind(wxEVT_SIZE, &CInternalPreviewPanel::onSize, this);
    Bind(wxEVT_PAINT, &CInternalPreviewPanel::onPaint, this);
    Bind(wxEVT_MOTION, &CInternalPreviewPanel::onMouse, this);
    Bind(wxEVT_LEFT_UP, &CInternalPreviewPanel::onMouse, this);
    Bind(wxEVT_LEAVE_WINDOW, &CInternalPreviewPanel::onMouse, this);
    // The size is stored once here, so that getClientSize has an answer before the first size
    // event is handled.
    const wxSize size = GetClientSize();
    m_nWidth = size.x;
    m_nHeight = size.y;
}

// Answers from the copies kept by onSize, under their lock, so a caller on another thread makes no
// window call.
void CWXDadirEzudivPanel::CInternalPreviewPanel::getClientSize(int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> lock(m_sizeLock);
    width = m_nWidth;
    height = m_nHeight;
}

void CWXDadirEzudivPanel::CInternalPreviewPanel::postFrameReady() {
    // The preview keeps one notice outstanding at most; the window may be
    // gone by the time it runs, which CallAfter's handler sees.
    CallAfter([this] {
        // The pointer is read through the panel's member when the notice runs, so a preview
        // released in the meantime is seen as null and skipped.
        if (*m_ppPreview) (*m_ppPreview)->onFrameReady();
    });
}

// Copies a frame of four bytes a pixel, blue first, into a 24-bit bitmap and draws it. The bitmap
// is kept, so that later paints can show the frame again without the engine.
void CWXDadirEzudivPanel::CInternalPreviewPanel::show(const uint8_t* pixels, int32_t stride, int32_t width,
                                                      int32_t height, int32_t flag) {
    if (!pixels || width <= 0 || height <= 0) return;
    if (!m_shown.IsOk() || m_shown.GetWidth() != width || m_shown.GetHeight() != height)
        m_shown = wxBitmap(width, height, 24);
    {
        // The raw pixel access lives in its own block, because it must end before the bitmap is
        // drawn.
        wxNativePixelData data(m_shown);
        if (!data) return;
        wxNativePixelData::Iterator row(data);
        for (int32_t y = 0; y < height; ++y) {
            wxNativePixelData::Iterator p = row;
            // Each row starts at its stride, which may be larger than width * 4.
            const uint8_t* source = pixels + static_cast<size_t>(y) * stride;
            for (int32_t x = 0; x < width; ++x, ++p, source += 4) {
                p.Blue() = source[0];
                p.Green() = source[1];
                p.Red() = source[2];
            }
            row.OffsetY(data, 1);
        }
    }
    // With flag 1 during a paint nothing is drawn here: onPaint draws the new bitmap itself once
    // the preview returns.
    if (flag == 1 && m_bInPaint) return;
    wxClientDC dc(this);
    draw(dc);
}

void CWXDadirEzudivPanel::CInternalPreviewPanel::draw(wxDC& dc) {
    if (m_shown.IsOk()) dc.DrawBitmap(m_shown, 0, 0, false);
}

void CWXDadirEzudivPanel::CInternalPreviewPanel::onSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    {
        std::lock_guard<std::mutex> lock(m_sizeLock);
        m_nWidth = size.x;
        m_nHeight = size.y;
    }
    event.Skip();
}

// The preview may call show from within its onPaint, which m_bInPaint tells it. The last frame is
// drawn in any case, so an uncovered window keeps its picture even without a preview.
void CWXDadirEzudivPanel::CInternalPreviewPanel::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    m_bInPaint = true;
    if (*m_ppPreview) (*m_ppPreview)->onPaint();
    m_bInPaint = false;
    draw(dc);
}

void CWXDadirEzudivPanel::CInternalPreviewPanel::onMouse(wxMouseEvent& event) {
    if (reelforge::IPreview* preview = *m_ppPreview) {
        // Three event types are bound to this handler, so what is neither a motion nor a button
        // release is the pointer leaving.
        if (event.GetEventType() == wxEVT_MOTION) preview->onMouseMove(event.GetX(), event.GetY());
        else if (event.GetEventType() == wxEVT_LEFT_UP) preview->onLeftButtonUp(event.GetX(), event.GetY());
        else preview->onMouseLeave();
    }
    event.Skip();
}

// --- the panel ---

CWXDadirEzudivPanel::CWXDadirEzudivPanel(wxWindow* parent, int controlFlags, wxWindowID id, double aspectRatio,
                                         const wxPoint& pos, const wxSize& size, long style, const wxString& name,
                                         bool showIdlePicture)
    : m_dAspectRatio(aspectRatio) {
    // wxAutoBufferedPaintDC in onPaint relies on this style; the background is not erased before
    // painting.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style, name);
    peru::P<CSkinManager> skin = CApp::getInstance()->getSkinManager();

    m_pAnimation = new graphics::components::CAnimationControl(this);
    m_pAnimation->SetBackgroundColour(*wxBLACK);
    std::vector<wxBitmap*> frames;
    if (std::unique_ptr<BitmapList> list = skin->loadAnimation("videoprepare.anm")) {
        // release takes the frames out of the list, which would otherwise delete them at the end
        // of this block while the animation still shows them.
        for (std::unique_ptr<wxBitmap>& frame : *list)
            if (frame) frames.push_back(frame.release());
    }
    m_pAnimation->setAnimationFrames(frames, 66, true);
    m_pAnimation->Hide();
    m_pAnimation->stop();

    m_pBackground = skin->getBitmap("background_scale.png");
    m_pBottom = skin->getBitmap("background_bottom.png");

    // The render window gets the address of the member, not its value: the preview is created only
    // in initPreview and becomes null again in releasePreview.
    m_pRenderWindow = new CInternalPreviewPanel(this, &m_pPreview);

    createControls(controlFlags);
    try {
        initPreview(showIdlePicture);
    } catch (...) {
        // No half-made player: the engine must not call back into what is
        // left of it, nor keep its window as the focus, and the caller gets
        // the failure.
        releasePreview();
        if (m_pOwnFocus) {
            CApp* app = CApp::getInstance();
            // Only a focus window this panel registered itself is withdrawn, and only if no other
            // has replaced it since.
            if (app->getFocusWindow() == m_pOwnFocus) {
                app->setFocusWindow(nullptr);
                // A second failure here is swallowed, so that the caller gets the first one.
                try {
                    app->getEngineHandler()->setFocusWindow(nullptr);
                } catch (...) {
                }
            }
        }
        throw;
    }

    m_pTimer = std::make_unique<wxTimer>(this, kPositionTimerId);
    Bind(wxEVT_TIMER, &CWXDadirEzudivPanel::onPositionTimer, this, kPositionTimerId);

    // The handlers are bound only after the preview, the controls and the timer exist, so they can
    // use these from their first event on.
    Bind(wxEVT_SIZE, &CWXDadirEzudivPanel::onSize, this);
    Bind(wxEVT_PAINT, &CWXDadirEzudivPanel::onPaint, this);
    Bind(wxEVT_MOTION, &CWXDadirEzudivPanel::onMouseMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CWXDadirEzudivPanel::onMouseEnterLeave, this);
    Bind(wxEVT_LEAVE_WINDOW, &CWXDadirEzudivPanel::onMouseEnterLeave, this);
    Bind(wxEVT_MOUSEWHEEL, &CWXDadirEzudivPanel::onMouseWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CWXDadirEzudivPanel::onMouseCaptureLost, this);
    Bind(wxEVT_LEFT_DOWN, &CWXDadirEzudivPanel::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CWXDadirEzudivPanel::onLeftUp, this);

    // A size event sent during Create went by before the handler was bound, so the first layout is
    // made by hand.
    wxSizeEvent initial(GetSize());
    onSize(initial);
}

CWXDadirEzudivPanel::~CWXDadirEzudivPanel() {
    // The timer stops first, so that no poll comes while the rest is taken down.
    if (m_pTimer) m_pTimer->Stop();
    releaseCapture();
    // A preparation's worker may still be stopping the preview, whose
    // callbacks name this panel.
    if (m_pPreparation) m_pPreparation->wait(-1);
    releasePreview();
    // The named members point to the same controls as the list and are cleared with it.
    m_pHover = nullptr;
    m_controls.clear();
    m_pTimeline = nullptr;
    m_pTime = nullptr;
    m_pVolume = nullptr;
    m_pPlayPause = nullptr;
}

// Stops the preview, then detaches painter, listener and window, which all lead back to this
// panel, and only then gives up the reference. The member is null before release, so the render
// window finds no preview from that moment. A second call only clears the context.
void CWXDadirEzudivPanel::releasePreview() {
    if (reelforge::IPreview* preview = m_pPreview) {
        preview->stop();
        preview->setOverlayPainter(nullptr);
        preview->setListener(nullptr, nullptr);
        preview->setWindow(nullptr);
        m_pPreview = nullptr;
        preview->release();
    }
    m_pContext = nullptr;
}

// The order of the insertions is the order from left to right in layoutControls and the order of
// painting, where a later control lies over an earlier one. A control left out by the flags leaves
// its member unset, which is why the other methods test these members.
void CWXDadirEzudivPanel::createControls(int flags) {
    if (flags & kControlStop) {
        m_controls.push_back(peru::makeObject<CPlayerButtonControl>(kPlayerStop, this, "button_stop.png",
                                                                    "button_stop_highlight.png",
                                                                    "button_stop_pressed.png", -11));
    }
    if (flags & kControlPlayPause) {
        m_pPlayPause = peru::makeObject<CPlayerPlayPauseButtonControl>(this, 0);
        m_controls.push_back(m_pPlayPause);
    }
    if (flags & kControlTimeline) {
        m_pTimeline = peru::makeObject<CPlayerTimelineControl>(this);
        m_controls.push_back(m_pTimeline);
    }
    if (flags & kControlTime) {
        m_pTime = peru::makeObject<CPlayerTimeControl>(this, this);
        m_controls.push_back(m_pTime);
    }
    if (flags & kControlVolume) {
        m_pVolume = peru::makeObject<CPlayerVolumeControl>(this);
        m_controls.push_back(m_pVolume);
    }
    if (flags & kControlFullScreen) {
        m_controls.push_back(peru::makeObject<CPlayerButtonControl>(kPlayerFullScreen, this, "button_fullscreen.png",
                                                                    "button_fullscreen_highlight.png",
                                                                    "button_fullscreen_pressed.png", 0));
    }
    if (flags & kControlClose) {
        m_controls.push_back(peru::makeObject<CPlayerButtonControl>(kPlayerClose, this, "button_exit_player.png",
                                                                    "button_exit_player_highlight.png",
                                                                    "button_exit_player_pressed.png", 0));
    }
}

void CWXDadirEzudivPanel::initPreview(bool showIdlePicture) {
    CApp* app = CApp::getInstance();
    peru::P<CReelforgeHandler> engine = app->getEngineHandler();
    const void* focus = app->getFocusWindow();
    // The first panel registers its own native window as the focus for the whole program; later
    // ones use the window they find. m_pOwnFocus remembers the registration for the constructor's
    // clean-up.
    if (!focus) {
        focus = wxutil::x11WindowOf(this);
        app->setFocusWindow(focus);
        m_pOwnFocus = focus;
    }
    engine->setFocusWindow(focus);

    m_pContext = engine->createContext();
    m_pContext->setSizeLimitX(512);
    m_pContext->setSizeLimitY(512);

    const std::string folder = app->getCacheFolder().GetFullPath().utf8_string();
    m_pPreview = engine->createPreview(focus, "file:///", folder.c_str());
    m_pPreview->setBufferedPlayback(1);
    m_pPreview->setWindow(m_pRenderWindow);
    m_pPreview->setListener(&CWXDadirEzudivPanel::onEngineEvent, this);
    m_pPreview->setPreviewClips(1);
    // Only a first size: loadProject sets another from the width of the render window.
    m_pPreview->setSize(320, 180);
    m_pPreview->setRenderMode(2);
    m_pPreview->setOverlayPainter(this);
    m_pPreview->setCacheAnimations(1);

    if (showIdlePicture) {
        if (const wxBitmap* idle = bitmapOf(app->getSkinManager()->getBitmap("background_player.png"))) {
            wxImage half = idle->ConvertToImage().Scale(idle->GetWidth() / 2, idle->GetHeight() / 2,
                                                        wxIMAGE_QUALITY_HIGH);
            // Top-down BGRA, as the preview takes it.
            const int width = half.GetWidth(), height = half.GetHeight();
            std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
                    p[0] = half.GetBlue(x, y);
                    p[1] = half.GetGreen(x, y);
                    p[2] = half.GetRed(x, y);
                    // A picture without an alpha channel counts as fully opaque.
                    p[3] = half.HasAlpha() ? half.GetAlpha(x, y) : 255;
                }
            }
            m_pPreview->setImage(pixels.data(), width, height, width * 4);
        }
    }
}

// Works without a loaded job and at any stage of construction or playback, hence the tests for
// null. m_bLoaded stays as it is, and with m_bActive off the next play command prepares again
// instead of resuming.
void CWXDadirEzudivPanel::stop() {
    m_bActive = false;
    if (m_pTimer) m_pTimer->Stop();
    if (m_pPreview) m_pPreview->stop();
    if (m_pTime) {
        m_pTime->setPosition(0);
        m_pTime->setDuration(0);
    }
    if (m_pPlayPause) m_pPlayPause->setPlaying(false);
    Refresh();
}

void CWXDadirEzudivPanel::setMarkers(const std::vector<double>& markers) {
    // The panel keeps its own copy, because the stop command empties the time line and the next
    // play command puts the markers back from here.
    m_markers = markers;
    if (m_pTimeline) m_pTimeline->setMarkers(m_markers);
    Refresh();
}

void CWXDadirEzudivPanel::setControlsVisible(bool visible) {
    m_bControlsVisible = visible;
    Refresh();
}

void CWXDadirEzudivPanel::setOverlayTextEnabled(bool enabled) {
    m_bCaption = enabled;
    Refresh();
}

// paintOverlay uses the listener under the same lock, so once this returns no paint is still
// inside the previous one. The change is noticed at the next frame by comparison with
// m_pOverlayListenerShown.
void CWXDadirEzudivPanel::setOverlayPainterListener(IReelforgeOverlayPainterListener* listener) {
    std::lock_guard<std::mutex> lock(m_painterLock);
    m_pOverlayListener = listener;
}

wxString CWXDadirEzudivPanel::getHoverTip() const {
    std::lock_guard<std::mutex> lock(m_painterLock);
    return m_sHoverTip;
}

// The highest control decides; hidden controls or an empty list give 0.
int CWXDadirEzudivPanel::getControlsHeight() const {
    if (!m_bControlsVisible) return 0;
    int height = 0;
    for (const auto& control : m_controls) height = std::max(height, control->getHeight());
    return height;
}

// --- layout and painting ---

void CWXDadirEzudivPanel::onSize(wxSizeEvent& event) {
    scaleBackgrounds();
    // The render area comes before the controls, because it also sets the width of the time line,
    // which layoutControls adds up.
    layoutRenderArea();
    layoutControls();
    Refresh();
    event.Skip();
}

void CWXDadirEzudivPanel::scaleBackgrounds() {
    const wxSize size = GetClientSize();
    // Both results are cleared first: after the early return below they are invalid, and onPaint
    // leaves them out. Scaling starts from the skin's pictures each time, so repeated resizing
    // does not blur them further.
    m_scaledBackground = wxBitmap();
    m_scaledBottom = wxBitmap();
    const wxBitmap* background = bitmapOf(m_pBackground);
    const wxBitmap* bottom = bitmapOf(m_pBottom);
    if (!background || !bottom || size.x <= 0 || size.y <= 0) return;
    const int bottomHeight = bottom->GetHeight();
    // The strip at the bottom keeps its height and the background fills the rest: a panel of 400 x
    // 300 with a strip 40 high gives 400 x 260. When nothing is left above the strip the picture
    // stays unscaled, since an image cannot be scaled to a height of 0 or less.
    m_scaledBackground = bottomHeight < size.y
                             ? wxBitmap(background->ConvertToImage().Scale(size.x, size.y - bottomHeight,
                                                                           wxIMAGE_QUALITY_NORMAL))
                             : *background;
    if (bottomHeight > 0)
        m_scaledBottom = wxBitmap(bottom->ConvertToImage().Scale(size.x, bottomHeight, wxIMAGE_QUALITY_NORMAL));
}

void CWXDadirEzudivPanel::layoutRenderArea() {
    const wxSize size = GetClientSize();
    // Leaves 5 pixels at the edges and, with controls, 5 more between picture and controls. In a
    // panel 300 high with controls of 40 the area is 245 high and ends at 250; the controls stand
    // from 255 to 295.
    const wxSize area(size.x - 10, m_bControlsVisible ? size.y - getControlsHeight() - 15 : size.y - 10);
    // A panel smaller than its margins would give negative sizes, so these end at 0.
    m_pRenderWindow->SetSize(5, 5, std::max(area.x, 0), std::max(area.y, 0));
    m_pAnimation->SetSize(5, 5, std::max(area.x, 0), std::max(area.y, 0));
    if (!m_pTimeline) return;
    // Set to 0 first, so that its former width is not taken off the space computed for it.
    m_pTimeline->setWidth(0);
    int rest = size.x - 40;
    for (const auto& control : m_controls) rest -= control->getWidth();
    // At most half the panel: 640 wide with 200 of other controls leaves 400, so the time line
    // gets 320. At 400 with 240 only 120 remain, which is not above 125, and it stays at width 0.
    const int width = std::min(size.x / 2, rest);
    if (width > 125) m_pTimeline->setWidth(width);
}

void CWXDadirEzudivPanel::layoutControls() {
    const wxSize size = GetClientSize();
    int total = size.x;
    for (const auto& control : m_controls) total -= control->getWidth() + 4;
    // Half the free space goes to the left of the row. Controls of 100, 200 and 100 in 640 pixels
    // leave 640 - 412 = 228, so the row starts at 113. A row wider than the panel starts left of
    // its edge.
    int x = (total - 1) / 2;
    const int y = size.y - getControlsHeight() - 5;
    for (const auto& control : m_controls) {
        control->setTransform(graphics::makeTranslationMatrix(x, y));
        // A negative spacing lets the next control overlap this one: -11 places it 7 pixels before
        // this one's right edge.
        x += control->getWidth() + control->getSpacing() + 4;
    }
}

void CWXDadirEzudivPanel::drawRenderFrame(wxDC& dc) {
    const wxRect area = m_pRenderWindow->GetRect();
    dc.SetPen(wxPen(wxColour(180, 180, 180), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxBLACK_BRUSH);
    // One pixel larger on each side than the render window, which would otherwise cover the line.
    dc.DrawRectangle(area.x - 1, area.y - 1, area.width + 2, area.height + 2);
}

void CWXDadirEzudivPanel::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    if (m_scaledBackground.IsOk()) {
        dc.DrawBitmap(m_scaledBackground, 0, 0, true);
        if (m_scaledBottom.IsOk()) dc.DrawBitmap(m_scaledBottom, 0, size.y - m_scaledBottom.GetHeight(), true);
    }
    drawRenderFrame(dc);
    if (m_bControlsVisible)
        for (const auto& control : m_controls) control->paint(dc);
    // The pressed look is painted after all the controls, so that an overlapping neighbour does
    // not cover it.
    if (m_bLeftDown && m_pHover) m_pHover->paintPressed(dc);
    dc.SetPen(wxPen(wxColour(75, 75, 75), 1, wxPENSTYLE_SOLID));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
}

void CWXDadirEzudivPanel::onControlResized(IPlayerControl* control) {
    // Play turning into pause under the pointer changes the tip shown.
    if (control && m_pHover.get() == control) {
        std::lock_guard<std::mutex> lock(m_painterLock);
        m_sHoverTip = control->getToolTip();
    }
    Refresh();
}

void CWXDadirEzudivPanel::onControlCommand(IPlayerControl* control, int code) {
    // The command's edge: what it raises is logged and shown, and the player goes on.
    wxutil::runCommand(this, [&] { command(control, code); });
}

// Two flags decide most cases. m_bLoaded says that the preview took a job, without which pause,
// stop and seek do nothing; m_bActive says that a play command can resume instead of preparing
// again.
void CWXDadirEzudivPanel::command(IPlayerControl* control, int code) {
    // Playing comes with the preparation of playback.
    // A preparation under way keeps the playing commands out.
    if (m_bPreparing && (code == kPlayerPlay || code == kPlayerSeek || code == kPlayerFullScreen)) return;
    switch (code) {
        case kPlayerPlay:
            // Without a loaded job a listener is needed, since it is the one to supply the job.
            if (!m_bLoaded && !m_pListener) return;
            setPreviewVolume(CApp::getInstance()->getVolume());
            if (m_bActive) {
                m_pPreview->resume();
            } else {
                if (m_pTimeline) m_pTimeline->setMarkers(m_markers);
                // The panel may be gone once the preparation has let events through.
                if (!preparePlayback()) return;
                // The preparation can end without playing, as when the listener declines; then
                // neither the button nor the timer may show playback.
                if (!m_bActive) return;
            }
            if (m_pPlayPause) m_pPlayPause->setPlaying(true);
            m_pTimer->Start(kPositionMilliseconds);
            Refresh();
            // Stands last because the events let through here may destroy the panel, and no member
            // is used in this case afterwards.
            waitForPendingEvents();
            break;
        case kPlayerPause:
            if (!m_bLoaded) return;
            // Makes the next play command resume from the point of the pause.
            m_bActive = true;
            if (m_pPlayPause) m_pPlayPause->setPlaying(false);
            m_pPreview->pause();
            // A paused preview stands still: one more poll shows where it
            // came to rest, then the timer rests until playback goes on.
            m_pTimer->StartOnce(kPositionMilliseconds);
            break;
        case kPlayerStop:
            if (!m_bLoaded) return;
            m_pTimer->Stop();
            m_bActive = false;
            m_pPreview->stop();
            if (m_pTime) {
                m_pTime->setPosition(0);
                m_pTime->setDuration(0);
            }
            if (m_pPlayPause) m_pPlayPause->setPlaying(false);
            if (m_pTimeline) {
                m_pTimeline->setValue(0);
                m_pTimeline->setMaximum(-1.0);
                m_pTimeline->setMarkers({});
            }
            // The timer no longer runs, so one poll by hand brings the controls to what the
            // stopped preview reports and tells the listener.
            pollPosition();
            break;
        case kPlayerSeek: {
            if (!m_bLoaded) return;
            // The target position is held by the control that sent the command, so it must be a
            // slider; any other sender raises a cast error before the preview is touched.
            auto* slider = dynamic_cast<CPlayerSliderControl*>(control);
            if (!slider) throw peru::CCastError(nullptr, typeid(CPlayerSliderControl));
            m_pPreview->seek(slider->getPendingValue());
            if (m_bActive) {
                m_pPreview->resume();
                if (m_pPlayPause) m_pPlayPause->setPlaying(true);
                // Playback goes on, but a further seek now only moves the position. A pause sets
                // the flag again, so the play after it resumes.
                m_bActive = false;
                m_pTimer->Start(kPositionMilliseconds);
            }
            break;
        }
        case kPlayerVolume: {
            auto* volume = dynamic_cast<CPlayerVolumeControl*>(control);
            if (!volume) throw peru::CCastError(nullptr, typeid(CPlayerVolumeControl));
            volume->setValue(volume->getPendingValue());
            setPreviewVolume(volume->getPendingValue());
            break;
        }
        case kPlayerFullScreen:
            showFullScreen();
            break;
        case kPlayerClose:
            // The panel does not close itself; what happens to its window is up to the listener.
            if (m_pListener) m_pListener->onCloseRequested(this);
            break;
        default:
            break;
    }
}

// Hands job, markers and position to a second player and returns when that one closes.
void CWXDadirEzudivPanel::showFullScreen() {
    if (m_sJobXml.IsEmpty() && !m_pListener) return;
    // The host loads its job through loadProject.
    if (m_pListener && !m_pListener->onPreparePlayback(this)) return;
    // Must be read before stop, because a stopped preview stands at 0.
    double position = m_pPreview ? m_pPreview->getPosition() : 0.0;
    if (position < 0.0) position = 0.0;
    // A preview that stands at 0 falls back to the start position: 0 with a start of 12.5 opens
    // the large player at 12.5.
    if (position == 0.0 && m_dStartPosition > 0.0) position = m_dStartPosition;
    stop();
    // Destroys the frame also when run throws, as it does for a rejected job.
    struct SFrame {
        CBigVideoFrame* frame;
        ~SFrame() { frame->Destroy(); }
    } big{new CBigVideoFrame(this, m_dAspectRatio)};
    big.frame->setMarkers(m_pTimeline ? m_markers : std::vector<double>());
    // Where the enlarged preview ended is not taken over: this one stays stopped.
    big.frame->run(m_sJobXml, position);
}

// Returns false only if the panel was destroyed meanwhile, and the caller must then not touch a
// member. True says nothing about playing: that is read from m_bActive.
bool CWXDadirEzudivPanel::preparePlayback() {
    m_pRenderWindow->Hide();
    m_pAnimation->Show();
    m_pAnimation->start();
    Refresh();
    m_bPreparing = true;
    // Events dispatched below may destroy the panel (a close command).
    const std::weak_ptr<int> life = m_pLife;
    // Puts the render window back on every way out, also when the listener throws. Once the panel
    // is gone it must not touch it, which the life token tells.
    struct SDone {
        CWXDadirEzudivPanel& panel;
        const std::weak_ptr<int>& life;
        ~SDone() {
            if (life.expired()) return;
            panel.m_bPreparing = false;
            panel.m_pPreparation = nullptr;
            panel.m_pRenderWindow->Show();
            // A hidden animation would go on ticking and repainting.
            panel.m_pAnimation->stop();
            panel.m_pAnimation->Hide();
        }
    } done{*this, life};

    peru::P<peru::ISignal> signal = peru::createSignal();
    // The destructor waits on this signal, so the worker has finished with the preview before it
    // is released.
    m_pPreparation = signal;
    peru::P<reelforge::IPreview> preview(m_pPreview);
    // Stopping may take a while, and on its own thread it leaves the animation running. The thread
    // holds its own handles and reads no member of the panel.
    std::thread([signal, preview] {
        // An exception leaving a thread would end the program, and without the signal the loop
        // below would not end.
        try {
            preview->stop();
        } catch (...) {
        }
        signal->set();
    }).detach();
    while (!signal->isSet()) {
        waitForPendingEvents();
        if (life.expired()) return false;
        // The short wait keeps the loop from spinning while events still get their turn.
        signal->wait(10);
    }
    // The host reads its time line and writes its job here, on this thread.
    const bool result = m_pListener && m_pListener->onPreparePlayback(this);
    // The listener may have let events through as well, so the panel is checked again before play
    // uses it.
    if (life.expired()) return false;
    if (result) play();
    return true;
}

void CWXDadirEzudivPanel::play() {
    m_bActive = true;
    if (m_pPlayPause) m_pPlayPause->setPlaying(true);
    // Preview and slider both take the program's volume, so what is shown agrees with what is
    // heard.
    const int volume = CApp::getInstance()->getVolume();
    setPreviewVolume(volume);
    if (m_pVolume) m_pVolume->setValue(volume);
    m_pPreview->play();
    m_pPreview->resume();
    m_pTimer->Start(kPositionMilliseconds);
}

// Stops the preview, gives it the new job and moves it to the start position, without playing. On
// failure it raises a CError carrying the engine's texts and leaves the panel without a loaded
// job.
void CWXDadirEzudivPanel::loadProject(const wxString& jobXml) {
    const int width = m_pRenderWindow->GetSize().x;
    if (width > 0 && m_dAspectRatio > 0) {
        // Both sides of the frame are made even, the width downwards, the height to the nearest
        // even number at or next to its whole part. A width of 635 at 16:9 gives 634, and 357
        // becomes 358. A window without width leaves the former size.
        const int frameWidth = width & ~1;
        const int frameHeight = (static_cast<int>(width / m_dAspectRatio) + 1) & ~1;
        if (frameWidth > 0 && frameHeight > 0) m_pPreview->setSize(frameWidth, frameHeight);
    }
    // Kept for showFullScreen, which passes the same text to the large player.
    m_sJobXml = jobXml;
    m_pPreview->stop();
    if (m_pTime) {
        m_pTime->setPosition(0);
        m_pTime->setDuration(0);
    }
    const std::string utf8 = jobXml.utf8_string();
    // A failing load also reports to the engine callback, on this thread:
    // the failure is this call's, raised below, not a second message.
    m_bLoading = true;
    const bool loaded = m_pPreview->loadContent(utf8.c_str(), m_pContext.get());
    m_bLoading = false;
    if (loaded) {
        m_pPreview->selectMenu(0);
        // Seeking needs content, so it follows the successful load.
        if (m_dStartPosition > 0) m_pPreview->seek(m_dStartPosition);
        m_bLoaded = true;
        return;
    }
    // Whatever was loaded before is no longer what the preview holds.
    m_bLoaded = false;
    reelforge::IError* error = m_pPreview->getLastError();
    if (!error) {
        m_pPreview->pause();
        throw CError(kReelforgeSetThemeError, "reelforgeerror the preview did not take the job");
    }
    // The engine's strings may be null, which counts as empty.
    auto text = [](const char* value) { return value ? wxString::FromUTF8(value) : wxString(); };
    const wxString message = wxString::Format("reelforgeerror getCode=%d  getString=%s  getWhat=%s  getAdditionalCode=%d",
                                              error->getCode(), text(error->getString()), text(error->getWhat()),
                                              error->getAdditionalCode());
    const wxString xml = text(error->getXML());
    // The texts have been copied into wxStrings by now; the error's own strings must not be read
    // after this.
    error->destroy();
    throw CError(kReelforgeSetThemeError, message, xml);
}

// Goes through the same edge as a control's command, so a failing poll is reported there and does
// not escape into the event loop.
void CWXDadirEzudivPanel::onPositionTimer(wxTimerEvent&) {
    wxutil::runCommand(this, [&] { pollPosition(); });
}

// Copies the preview's position and duration into the controls first and calls the listener last,
// so the listener finds them up to date.
void CWXDadirEzudivPanel::pollPosition() {
    if (!m_pPreview) return;
    const double duration = m_pPreview->getDuration();
    const double position = m_pPreview->getPosition();
    if (m_pTimeline) {
        m_pTimeline->setValue(position);
        m_pTimeline->setMaximum(duration);
    }
    if (m_pTime) {
        m_pTime->setPosition(position);
        m_pTime->setDuration(duration);
    }
    Refresh();
    if (m_pListener) m_pListener->onPositionChanged(this, position, duration);
}

// The stop request carries no event type of its own, so an event table could not match it; it is
// caught here by its id.
bool CWXDadirEzudivPanel::ProcessEvent(wxEvent& event) {
    if (event.GetId() == kStopRequestId && event.IsCommandEvent()) {
        wxutil::runCommand(this, [&] { stop(); });
        return true;
    }
    return wxWindow::ProcessEvent(event);
}

void CWXDadirEzudivPanel::onEngineEvent(void* user, int32_t, int32_t subState, int32_t, int32_t previousSubState) {
    // Never raises, never touches a window: the UI thread does the rest. Only
    // the step into the error counts: state changes after it repeat it.
    if (subState != 2 || previousSubState == 2) return;
    auto* panel = static_cast<CWXDadirEzudivPanel*>(user);
    // Only the UI thread may read the loading flag, which it alone writes.
    if (wxThread::IsMain() && panel->m_bLoading) return;
    try {
        reelforge::IPreview* preview = panel->m_pPreview;
        if (!preview) return;
        reelforge::IError* last = preview->getLastError();
        if (!last) return;
        // Owns the engine's copy from here on.
        const CReelforgeError error(last);
        // This code is not reported as an error: the sub-state is cleared and the player merely
        // stops.
        if (last->getCode() == 25) {
            preview->clearSubState();
            // Queuing is allowed from any thread, and the queue takes over the event object.
            wxQueueEvent(panel, new wxCommandEvent(wxEVT_NULL, kStopRequestId));
            return;
        }
        // The error is captured by value, so it lives until the UI thread gets to it.
        panel->CallAfter([panel, error] { panel->onEngineError(error); });
    } catch (...) {
    }
}

// The player is stopped first, then the error is thrown inside the command edge, which reports it
// as it would a failed command.
void CWXDadirEzudivPanel::onEngineError(const CReelforgeError& error) {
    wxutil::runCommand(this, [&] {
        stop();
        throw error;
    });
}

void CWXDadirEzudivPanel::setPreviewVolume(double percent) {
    // Turns percent into the preview's range of 0 to 1: 75 gives 0.75 and 150 is held at 1.
    if (m_pPreview) m_pPreview->setVolume(std::clamp(percent / 100.0, 0.0, 1.0));
}

// --- the mouse ---

void CWXDadirEzudivPanel::onMouseMove(wxMouseEvent& event) {
    if (!m_bControlsVisible) return;
    const int x = event.GetX(), y = event.GetY();
    // Hover is worked out afresh at each move, and stays empty during a drag.
    m_pHover = nullptr;
    // While the volume is being dragged it follows the pointer wherever it goes, and the other
    // controls do not see the move.
    if (m_bDragging && m_pVolume) {
        m_pVolume->onPress(x, y);
        std::lock_guard<std::mutex> lock(m_painterLock);
        m_sHoverTip = m_pVolume->getToolTip();
        Refresh();
        return;
    }
    bool over = false;
    for (const auto& control : m_controls) {
        // The loop does not end at the first hit, so each control learns where the pointer is.
        // Where two overlap the later one, painted on top, becomes the hover.
        if (control->onMouseMove(x, y)) {
            over = true;
            {
                std::lock_guard<std::mutex> lock(m_painterLock);
                m_sHoverTip = control->getToolTip();
            }
            m_pHover = control;
            Refresh();
        }
    }
    SetCursor(over ? wxCursor(wxCURSOR_HAND) : *wxSTANDARD_CURSOR);
    if (!over) {
        std::lock_guard<std::mutex> lock(m_painterLock);
        m_sHoverTip.clear();
    }
}

void CWXDadirEzudivPanel::onLeftDown(wxMouseEvent& event) {
    if (!m_bControlsVisible) return;
    m_bLeftDown = true;
    const int x = event.GetX(), y = event.GetY();
    // The volume control is tried before the others, because it alone starts a drag. The mouse is
    // captured so that the drag continues outside the window.
    if (m_pVolume && m_pVolume->isHighlighted()) {
        m_pVolume->onPress(x, y);
        if (!HasCapture()) CaptureMouse();
        m_bDragging = true;
    } else if (IPlayerControl* target = findPressTarget(m_controls)) {
        // One press, one command: where controls overlap, the one on top.
        peru::P<IPlayerControl> keep(target);
        target->onPress(x, y);
    }
    Refresh();
}

void CWXDadirEzudivPanel::onLeftUp(wxMouseEvent&) {
    m_bLeftDown = false;
    if (m_bDragging) {
        releaseCapture();
        m_bDragging = false;
    }
    Refresh();
}

void CWXDadirEzudivPanel::releaseCapture() {
    // wxWidgets asserts when a window releases a mouse it has not captured.
    if (HasCapture()) ReleaseMouse();
}

void CWXDadirEzudivPanel::onMouseCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is already gone here, so only the drag ends and nothing is released.
    m_bDragging = false;
}

void CWXDadirEzudivPanel::onMouseEnterLeave(wxMouseEvent& event) {
    // Entering clears the pressed state too, since the button may have been released outside the
    // panel, where onLeftUp does not hear of it.
    m_bLeftDown = false;
    if (event.Leaving()) {
        {
            std::lock_guard<std::mutex> lock(m_painterLock);
            m_sHoverTip.clear();
        }
        releaseCapture();
        m_bDragging = false;
        Refresh();
    }
}

void CWXDadirEzudivPanel::onMouseWheel(wxMouseEvent& event) {
    // The control's own move handler serves as the hit test: the wheel works only with the pointer
    // over the volume.
    if (!m_pVolume || !m_pVolume->onMouseMove(event.GetX(), event.GetY())) return;
    // One event changes the volume by 5, whatever its rotation; 98 turned up becomes 103 and is
    // held at 100.
    int value = static_cast<int>(m_pVolume->getValue()) + (event.GetWheelRotation() > 0 ? 5 : -5);
    value = std::clamp(value, 0, 100);
    m_pVolume->setValue(value);
    setPreviewVolume(value);
    {
        std::lock_guard<std::mutex> lock(m_painterLock);
        m_sHoverTip = m_pVolume->getToolTip();
    }
    Refresh();
}

// --- the overlay ---

void CWXDadirEzudivPanel::setOverlayText(reelforge::IPreview*, const char16_t* text) {
    std::lock_guard<std::mutex> lock(m_painterLock);
    // A null text counts as empty, and an empty status text lets the hover tip show again in
    // paintOverlay.
    const std::u16string utf16 = text ? std::u16string(text) : std::u16string();
    // The converter takes a length in bytes, two for each UTF-16 unit.
    m_sStatusText = wxString(reinterpret_cast<const char*>(utf16.data()), wxMBConvUTF16(), utf16.size() * 2);
}

// Blends a cached overlay image into the engine's frame. The image is drawn anew only when flag is
// 1 or the size, the text or the listener has changed; other frames pay for the blending alone.
void CWXDadirEzudivPanel::paintOverlay(reelforge::IPreview*, uint8_t* pixels, int32_t stride, int32_t width,
                                       int32_t height, int32_t flag) {
    std::lock_guard<std::mutex> lock(m_painterLock);
    // A status text goes before the tip of the control under the pointer.
    const wxString& text = !m_sStatusText.empty() ? m_sStatusText : m_sHoverTip;
    // With nothing to show the cache is dropped and the frame stays untouched.
    if (text.empty() && !m_pOverlayListener) {
        m_overlay = wxImage();
        return;
    }
    if (flag == 1 || !m_overlay.IsOk() || m_overlay.GetWidth() != width || m_overlay.GetHeight() != height ||
        text != m_sOverlayText || m_pOverlayListener != m_pOverlayListenerShown)
        renderOverlay(width, height, text);
    // Without pixels the call only prepares the image for later frames.
    if (!pixels || !m_overlay.IsOk()) return;
    const unsigned char* rgb = m_overlay.GetData();
    const unsigned char* alpha = m_overlay.GetAlpha();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const int a = alpha[i];
            if (a == 0) continue;
            uint8_t* p = row + x * 4;
            // The frame is blue first and wxImage red first, hence the crossed indices. With alpha
            // 128 an overlay value of 255 over 100 gives (255 * 128 + 100 * 127) / 255 = 177. The
            // fourth byte is left alone.
            p[0] = static_cast<uint8_t>((rgb[i * 3 + 2] * a + p[0] * (255 - a)) / 255);
            p[1] = static_cast<uint8_t>((rgb[i * 3 + 1] * a + p[1] * (255 - a)) / 255);
            p[2] = static_cast<uint8_t>((rgb[i * 3] * a + p[2] * (255 - a)) / 255);
        }
    }
}

// Expects m_painterLock to be held, as paintOverlay does. The text and the listener are noted
// first, since paintOverlay compares them to decide whether this image still holds.
void CWXDadirEzudivPanel::renderOverlay(int width, int height, const wxString& text) {
    m_sOverlayText = text;
    m_pOverlayListenerShown = m_pOverlayListener;
    m_overlay = wxImage(width, height);
    m_overlay.InitAlpha();
    // The new alpha channel has to start fully transparent, or the empty image would cover the
    // video.
    std::fill_n(m_overlay.GetAlpha(), static_cast<size_t>(width) * height, 0);
    if (m_pOverlayListener) {
        wxBitmap canvas(m_overlay, 32);
        {
            // The drawing context must let go of the bitmap before it is converted back, hence the
            // block.
            wxMemoryDC dc(canvas);
            m_pOverlayListener->paintOverlay(dc, wxRect(m_pRenderWindow->GetPosition(), wxSize(width, height)));
        }
        m_overlay = canvas.ConvertToImage();
        // paintOverlay reads the alpha data without a test, so the image must have a channel even
        // if the conversion gave none.
        if (!m_overlay.HasAlpha()) m_overlay.InitAlpha();
    }
    if (!text.empty()) drawBottomText(text);
}

void CWXDadirEzudivPanel::drawBottomText(const wxString& text) {
    wxFont font = *wxNORMAL_FONT;
    font.SetPointSize(20);
    // Without a usable text bitmap the overlay keeps just what the listener drew.
    std::unique_ptr<wxBitmap> bitmap(med::makeOutlinedTextBitmap(font, 150, text));
    if (!bitmap || !bitmap->IsOk()) return;
    const wxImage label = bitmap->ConvertToImage();
    // Centred, 8 pixels above the lower edge: a label of 200 x 30 on 640 x 360 goes to 220, 322. A
    // label larger than the image gets a negative origin, and the loop skips the pixels outside.
    const int left = (m_overlay.GetWidth() - label.GetWidth()) / 2;
    const int top = m_overlay.GetHeight() - label.GetHeight() - 8;
    // Composed over what the listener drew, alpha and all.
    for (int y = 0; y < label.GetHeight(); ++y) {
        for (int x = 0; x < label.GetWidth(); ++x) {
            const int tx = left + x, ty = top + y;
            if (tx < 0 || ty < 0 || tx >= m_overlay.GetWidth() || ty >= m_overlay.GetHeight()) continue;
            const int a = label.HasAlpha() ? label.GetAlpha(x, y) : 255;
            if (a == 0) continue;
            const int below = m_overlay.GetAlpha(tx, ty);
            // Coverage of both layers together: 128 over 128 gives 128 + 63 = 191.
            const int out = a + below * (255 - a) / 255;
            // Colours are weighted by their coverage and divided by the total, because wxImage
            // keeps colour and alpha apart. In that example a label value of 255 over 0 becomes
            // 32640 / 191 = 170, and paintOverlay applies the alpha later.
            auto mix = [&](int top, int bottom) { return out ? (top * a + bottom * below * (255 - a) / 255) / out : 0; };
            m_overlay.SetRGB(tx, ty, mix(label.GetRed(x, y), m_overlay.GetRed(tx, ty)),
                             mix(label.GetGreen(x, y), m_overlay.GetGreen(tx, ty)),
                             mix(label.GetBlue(x, y), m_overlay.GetBlue(tx, ty)));
            m_overlay.SetAlpha(tx, ty, static_cast<unsigned char>(out));
        }
    }
}

}  // namespace mpl
