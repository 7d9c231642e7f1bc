// The interactive preview: plays the clips and menus of a content document on its player's
// render thread, keeps the newest frame double-buffered, composes it with the status texts
// and the cache progress panel for the host surface, and forwards playback and remote keys.
#pragma once

#include "engine/audio/AudioInterfaces.h"
#include "engine/core/Context.h"
#include "engine/core/CriticalSection.h"
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/preview/Preview.h"
#include "engine/preview/PreviewCanvas.h"
#include "engine/preview/PreviewEntries.h"
#include "engine/preview/PreviewInterfaces.h"

#include <tinyxml.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace reelforge {

class CPlayer;
class IPlayerServices;

// Keeps at most one frame-ready notice outstanding: starts taken, given back when the host
// has handled a notice (and by play); giving back a free one does nothing.
class CPaintSemaphore {
public:
    void release();
    bool tryAcquire(int milliseconds);

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bFree = false;
};

// Answers for canDo by player state.
bool canDoInState(int32_t command, int32_t state);

class CPreview : public peru::CObject,
                 public virtual IPreview,
                 public virtual IAutoCacheListener,
                 public virtual IRendererSelector,
                 public virtual IBufferChain,
                 public virtual IPlayerListener,
                 private IPreviewControls {
public:
    // services: the player's pacing, sleeps and waits (null: the real ones); given ones
    // outlive the preview.
    CPreview(IPreviewAnimationFactory* animationFactory, IPreviewXMLAudioFactory* audioFactory,
             IPlayerServices* services = nullptr);
    ~CPreview() override;
    CPreview(const CPreview&) = delete;
    CPreview& operator=(const CPreview&) = delete;

    // Draws the current picture and the status into the offscreen bitmap.
    virtual void composeFrame();

    // The loaded content's "infile" element, or null.
    const TiXmlElement* getInfileElement();

    // IPreview
    void setText(int32_t id, const char* text) override;
    bool loadContent(const char* xml, IReelforgeContext* context) override;
    void setWindow(IHostSurface* surface) override;
    void setListener(PreviewListener listener, void* user) override;
    void setPreviewClips(int32_t value) override;
    int32_t getPreviewClips() override;
    void setCacheAnimations(int32_t value) override;
    int32_t getCacheAnimations() override;
    void setBufferedPlayback(uint8_t value) override;
    uint8_t isBufferedPlayback() override;
    void setRenderMode(int32_t mode) override;
    int32_t getRenderMode() override;
    void setSize(int32_t width, int32_t height) override;
    int32_t getDisplayWidth() override;
    int32_t getDisplayHeight() override;
    int32_t getFrameWidth() override;
    int32_t getFrameHeight() override;
    int32_t getPlayerState() override;
    int32_t getSubState() override;
    void clearSubState() override;
    IError* getLastError() override;
    double getDuration() override;
    double getPosition() override;
    void seek(double seconds) override;
    int32_t getEntryCount() override;
    void selectMenu(int32_t entry) override;
    int32_t getSelectedMenu() override;
    int32_t getEntryType(int32_t entry) override;
    int32_t getEntryOrdinal(int32_t entry) override;
    int32_t getEntryOfType(int32_t type, int32_t n) override;
    int32_t getEntryCountOfType(int32_t type) override;
    void play() override;
    void pause() override;
    void resume() override;
    void stop() override;
    void redraw() override;
    bool canDo(int32_t command) override;
    void handleKey(int32_t key) override;
    void setMute(uint8_t mute) override;
    uint8_t isMuted() override;
    void setOverlayPainter(IPreviewOverlayPainter* painter) override;
    void setVolume(double volume) override;
    double getVolume() override;
    void setImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) override;
    void onPaint() override;
    void onFrameReady() override;
    void onMouseMove(int32_t x, int32_t y) override;
    void onLeftButtonUp(int32_t x, int32_t y) override;
    void onMouseLeave() override;

    // IAutoCacheListener
    void onCacheState(bool caching) override;
    void onCacheProgress(double fraction) override;
    void onCacheFinished() override;

    // IRendererSelector
    void activate() override {}
    int32_t getSelectedIndex() override { return getSelectedMenu(); }
    void getAudioRenderer(peru::P<IAudioRenderer>& result) override;
    void getRenderer(peru::P<IAnimationRenderer>& result) override;
    void deactivate() override {}

    // IBufferChain
    void setBufferSize(int32_t width, int32_t height) override;
    uint8_t* getBackBuffer() override;
    void present() override;

    // IPlayerListener
    void onThreadStarted() override;
    void onNothingSelected() override;
    void onOpening(int32_t entry) override;
    void onOpened(int32_t entry, IPlayInfo* info) override;
    void onStarted() override;
    void onLooped() override;
    void onBeforeFrame() override;
    void onAfterFrame() override;
    void onClosed() override;
    void onStateChanged(int32_t newState, int32_t oldState) override;
    void onError(const CError& error) override;

    // The panel's alpha now and the output size the entries decode at (for checks).
    double getPanelAlpha();
    void getOutputSize(int32_t& width, int32_t& height);

private:
    class CPreviewLink;

    // Sends (state, subState) to the listener with the pair before, outside the state lock.
    void event(int32_t state, int32_t subState);
    int32_t currentState();
    // Back to the start: the position and the time of the frame held.
    void resetPosition();
    // Stores a caught error as the last error and reports sub-state 2; with stopping, stops first.
    void handleCaught(std::exception_ptr caught, bool stopping) noexcept;
    template <class F>
    void guarded(F&& work) noexcept;

    void loadSequence();
    void reload();
    void changeOption(int32_t& option, int32_t value, bool toFactory);
    void clearEntries();
    bool computeOutputSize();
    // A surface point to the content frame and the buttons there.
    bool hitTestSurfacePoint(int32_t x, int32_t y);

    void checkSize();
    void recreateIfFlagged();
    void showComposed(int32_t flag);

    peru::P<CPlayer> m_pPlayer;
    peru::P<CPreviewLink> m_pLink;
    peru::P<IPreviewAnimationFactory> m_pAnimationFactory;
    peru::P<IPreviewXMLAudioFactory> m_pAudioFactory;

    ccr::CCriticalSection m_stateLock;
    ccr::CCriticalSection m_bufferLock;
    std::mutex m_recreateLock;

    // Listener calls in flight: a replaced listener is never called once setListener returns.
    std::mutex m_callLock;
    std::condition_variable m_callsDone;
    int m_nCallsRunning = 0;

    // State lock.
    PreviewListener m_pListener = nullptr;
    void* m_pListenerUser = nullptr;
    IPreviewOverlayPainter* m_pPainter = nullptr;
    IHostSurface* m_pSurface = nullptr;
    int32_t m_nState = 2;
    int32_t m_nSubState = 0;
    double m_dDuration = 0;
    double m_dPosition = 0;
    // The time of the frame being drawn; it becomes the position when that frame is presented,
    // so that the position and the picture shown go together.
    double m_dFramePosition = 0;
    // The time of the picture last composed for the host, answered as the position while the
    // host shows it.
    double m_dComposedPosition = 0;
    bool m_bShowing = false;
    peru::P<IPlayInfo> m_pPlayInfo;
    double m_dCacheProgress = -1;
    std::unique_ptr<CError> m_pLastError;
    double m_dPanelAlpha = 0.5;
    double m_dPanelAlphaTarget = 0.5;
    peru::P<CDisplaySystemInfo> m_pDisplay;
    int32_t m_nFrameWidth = -1;
    int32_t m_nFrameHeight = -1;
    int32_t m_nFrameRateNumerator = 0;
    int32_t m_nFrameRateDenominator = 1;
    int32_t m_nPixelAspectNumerator = 1;
    int32_t m_nPixelAspectDenominator = 1;
    // The frames' pixel shape; with the state lock held.
    double pixelAspectLocked() const {
        return m_nPixelAspectNumerator > 0 && m_nPixelAspectDenominator > 0
                   ? double(m_nPixelAspectNumerator) / double(m_nPixelAspectDenominator)
                   : 1.0;
    }
    int32_t m_nOutputWidth = 0;
    int32_t m_nOutputHeight = 0;
    int32_t m_nClientWidth = 0;
    int32_t m_nClientHeight = 0;

    // Options.
    int32_t m_nPreviewClips = 0;
    int32_t m_nCacheAnimations = 0;
    int32_t m_nRenderMode = 0;
    std::atomic<uint8_t> m_bBufferedPlayback{0};
    int32_t m_nRequestedWidth = 64;
    int32_t m_nRequestedHeight = 64;

    // The entries and navigation; their lock is the content lock, taken before the state lock.
    CPreviewEntries m_entries{this};
    // Content lock.
    std::string m_sContent;
    peru::P<IReelforgeContextInt> m_pContext;
    TiXmlDocument m_document;

    // Buffer lock: the frames, and the still image.
    std::vector<uint8_t> m_front;
    std::vector<uint8_t> m_back;
    // The time of the frame in m_front.
    double m_dFrontPosition = 0;
    int32_t m_nBufferWidth = -1;
    int32_t m_nBufferHeight = -1;
    std::vector<uint8_t> m_still;
    int32_t m_nStillWidth = 0;
    int32_t m_nStillHeight = 0;
    uint64_t m_nStillVersion = 0;

    bool m_bRecreate = false;  // own lock
    CPaintSemaphore m_paint;
    CPreviewCanvas m_canvas;  // host's UI thread
};

}  // namespace reelforge
