// The built-in player: a window that hands the engine's preview a child
// window to show its pictures on, and drives it from a row of skinned
// controls along its bottom.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "engine/api/Context.h"
#include "engine/api/Preview.h"
#include "editor/media/PlayerControlNotify.h"
#include "editor/media/PlayerControls.h"
#include "editor/media/PlayerSliders.h"

namespace graphics::components {
class CAnimationControl;
}

namespace mpl {

class CReelforgeError;
class CSkinManagerBitmap;
class CWXDadirEzudivPanel;

// The window that hosts the player.
class IWXDadirEzudivListener {
public:
    virtual ~IWXDadirEzudivListener() = default;
    virtual void onPositionChanged(CWXDadirEzudivPanel* panel, double position, double duration) = 0;
    // Loads the host's job into the panel (loadProject); false: nothing to play.
    virtual bool onPreparePlayback(CWXDadirEzudivPanel* panel) = 0;
    virtual void onCloseRequested(CWXDadirEzudivPanel* panel) = 0;
};

// Draws over every picture, in the render window's place within the panel.
class IReelforgeOverlayPainterListener {
public:
    virtual ~IReelforgeOverlayPainterListener() = default;
    virtual void paintOverlay(wxDC& dc, const wxRect& renderArea) = 0;
};

// Which controls the panel shows; they are made in the order stop, play/pause,
// time line, time display, volume, full screen, close whatever the bits.
enum EPlayerControls {
    kControlPlayPause = 0x01,
    kControlStop = 0x02,
    kControlFullScreen = 0x04,
    kControlVolume = 0x08,
    kControlTimeline = 0x10,
    kControlTime = 0x20,
    kControlClose = 0x40,
};

class CWXDadirEzudivPanel : public wxWindow, public IControlNotify, public reelforge::IPreviewOverlayPainter {
public:
    static constexpr int kPositionTimerId = 45313;
    static constexpr int kPositionMilliseconds = 200;

    // The engine's pictures go here; any thread may ask its size.
    class CInternalPreviewPanel : public wxWindow, public reelforge::IHostSurface {
    public:
        CInternalPreviewPanel(wxWindow* parent, reelforge::IPreview** preview);

        void getClientSize(int32_t& width, int32_t& height) override;
        void postFrameReady() override;
        void show(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t flag) override;

        // The last picture shown, for tests.
        const wxBitmap& getShownBitmap() const { return m_shown; }

    private:
        void onSize(wxSizeEvent& event);
        void onPaint(wxPaintEvent& event);
        void onMouse(wxMouseEvent& event);
        void draw(wxDC& dc);

        reelforge::IPreview** m_ppPreview;
        std::mutex m_sizeLock;
        int32_t m_nWidth = 0, m_nHeight = 0;
        wxBitmap m_shown;
        bool m_bInPaint = false;
    };

    CWXDadirEzudivPanel(wxWindow* parent, int controlFlags, wxWindowID id, double aspectRatio,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0,
                        const wxString& name = "CWXDadirEzudivPanel", bool showIdlePicture = true);
    ~CWXDadirEzudivPanel() override;

    // Hands the job to the preview; a job it rejects raises CError kind 3
    // with the engine's report, and nothing counts as loaded.
    void loadProject(const wxString& jobXml);
    bool isLoaded() const { return m_bLoaded; }
    const wxString& getJobXml() const { return m_sJobXml; }
    // Plays what is loaded from its start.
    void play();
    void stop();
    bool isPlaying() const { return m_bActive; }
    bool isPreparing() const { return m_bPreparing; }
    bool isTimerRunning() const { return m_pTimer && m_pTimer->IsRunning(); }
    // The stop request the engine's callback posts.
    bool ProcessEvent(wxEvent& event) override;
    static constexpr int kStopRequestId = 45314;
    reelforge::IPreview* getPreview() const { return m_pPreview; }
    reelforge::IReelforgeContext* getContext() const { return m_pContext.get(); }
    void setAspectRatio(double aspectRatio) { m_dAspectRatio = aspectRatio; }
    double getAspectRatio() const { return m_dAspectRatio; }
    void setStartPosition(double seconds) { m_dStartPosition = seconds; }
    double getStartPosition() const { return m_dStartPosition; }
    void setMarkers(const std::vector<double>& markers);
    void setControlsVisible(bool visible);
    void setOverlayTextEnabled(bool enabled);
    void setOverlayPainterListener(IReelforgeOverlayPainterListener* listener);
    void setPlayerListener(IWXDadirEzudivListener* listener) { m_pListener = listener; }

    // The largest control's height; 0 while the controls are hidden.
    int getControlsHeight() const;
    const PlayerControlList& getControls() const { return m_controls; }
    CInternalPreviewPanel* getRenderWindow() const { return m_pRenderWindow; }
    graphics::components::CAnimationControl* getPreparationAnimation() const { return m_pAnimation; }
    wxString getHoverTip() const;

    // IControlNotify
    void onControlResized(IPlayerControl* control) override;
    void onControlCommand(IPlayerControl* control, int command) override;
    // IPreviewOverlayPainter: on the UI thread, as the preview composes there.
    // The status text, else the hover tip, outlined 8 pixels above the bottom,
    // over what the overlay listener draws; nothing of either leaves the
    // picture as it is.
    void paintOverlay(reelforge::IPreview* preview, uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                      int32_t flag) override;
    void setOverlayText(reelforge::IPreview* preview, const char16_t* text) override;

private:
    void createControls(int flags);
    void initPreview(bool showIdlePicture);
    // Stops the preview and cuts it loose from this panel.
    void releasePreview();
    void scaleBackgrounds();
    void layoutRenderArea();
    void layoutControls();
    void drawRenderFrame(wxDC& dc);
    // Under the painter lock.
    void renderOverlay(int width, int height, const wxString& text);
    void drawBottomText(const wxString& text);

    void onSize(wxSizeEvent& event);
    void onPaint(wxPaintEvent& event);
    void onMouseMove(wxMouseEvent& event);
    void onMouseEnterLeave(wxMouseEvent& event);
    void onMouseWheel(wxMouseEvent& event);
    void onMouseCaptureLost(wxMouseCaptureLostEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void setPreviewVolume(double percent);
    void command(IPlayerControl* control, int command);
    // The play command from the beginning: the engine stops on a thread of
    // its own while this one dispatches events; the host then loads its job.
    // False when the panel was destroyed meanwhile.
    bool preparePlayback();
    // Stops this panel and plays the job enlarged, modally.
    void showFullScreen();
    void onPositionTimer(wxTimerEvent& event);
    void pollPosition();
    // The engine's threads call it; it posts what it learns.
    static void onEngineEvent(void* user, int32_t state, int32_t subState, int32_t previousState,
                              int32_t previousSubState);
    void onEngineError(const CReelforgeError& error);
    void releaseCapture();

    CInternalPreviewPanel* m_pRenderWindow = nullptr;
    graphics::components::CAnimationControl* m_pAnimation = nullptr;
    reelforge::IPreview* m_pPreview = nullptr;
    std::unique_ptr<wxTimer> m_pTimer;
    wxString m_sHoverTip;
    wxString m_sStatusText;
    // The hover tip and status text, which the overlay reads.
    mutable std::mutex m_painterLock;
    bool m_bCaption = false;
    peru::P<reelforge::IReelforgeContext> m_pContext;
    IReelforgeOverlayPainterListener* m_pOverlayListener = nullptr;
    // The overlay as last made, with what it was made of.
    wxImage m_overlay;
    wxString m_sOverlayText;
    IReelforgeOverlayPainterListener* m_pOverlayListenerShown = nullptr;
    bool m_bControlsVisible = true;
    double m_dAspectRatio;
    bool m_bDragging = false;
    peru::P<CPlayerTimelineControl> m_pTimeline;
    peru::P<CPlayerTimeControl> m_pTime;
    peru::P<CPlayerVolumeControl> m_pVolume;
    peru::P<CPlayerPlayPauseButtonControl> m_pPlayPause;
    std::vector<double> m_markers;
    wxBitmap m_scaledBackground, m_scaledBottom;
    peru::P<CSkinManagerBitmap> m_pBackground, m_pBottom;
    bool m_bActive = false;
    double m_dStartPosition = -1.0;
    bool m_bLoaded = false;
    bool m_bLoading = false;
    bool m_bPreparing = false;
    // Set once the preparation's worker is done with the preview.
    peru::P<peru::ISignal> m_pPreparation;
    wxString m_sJobXml;
    bool m_bLeftDown = false;
    IWXDadirEzudivListener* m_pListener = nullptr;
    PlayerControlList m_controls;
    peru::P<IPlayerControl> m_pHover;
    // This panel's window when it became the player's focus window.
    const void* m_pOwnFocus = nullptr;
    // Expires with the panel, for code that dispatches events.
    std::shared_ptr<int> m_pLife = std::make_shared<int>(0);
};

}  // namespace mpl
