// The interactive preview as the application sees it: content to play, entries (clips and
// menus), playback, remote-control keys, status texts, the host surface it shows on and the
// application's overlay painter.
#pragma once

#include "base/object/Base.h"

#include <cstdint>

namespace reelforge {

class IError;
class IReelforgeContext;
class IHostSurface;
class IPreviewOverlayPainter;

// Called with the new state and sub-state and the ones before, on the render thread or on
// the caller's thread. States: 0 paused or idle, 1 playing, 2 stopped, 3 buffering;
// sub-states: 0 normal, 1 opening an entry, 2 error.
using PreviewListener = void (*)(void* user, int32_t state, int32_t subState, int32_t previousState,
                                 int32_t previousSubState);

// No operation lets an exception out; failures are reported through the listener and
// getLastError.
class IPreview : public virtual peru::IBase {
public:
    // Texts of the status drawing by id (0 progress title, 1 progress hint, 2 opening,
    // 3 buffering); UTF-8.
    virtual void setText(int32_t id, const char* text) = 0;
    // UTF-8 content XML (root "reelforge"); false with the last error set.
    virtual bool loadContent(const char* xml, IReelforgeContext* context) = 0;
    // Null detaches. The surface must outlive its attachment.
    virtual void setWindow(IHostSurface* surface) = 0;
    virtual void setListener(PreviewListener listener, void* user) = 0;
    virtual void setPreviewClips(int32_t value) = 0;
    virtual int32_t getPreviewClips() = 0;
    virtual void setCacheAnimations(int32_t value) = 0;
    virtual int32_t getCacheAnimations() = 0;
    virtual void setBufferedPlayback(uint8_t value) = 0;
    virtual uint8_t isBufferedPlayback() = 0;
    // 0 content frame size, 1 fitted into the surface, 2 the size given by setSize.
    virtual void setRenderMode(int32_t mode) = 0;
    virtual int32_t getRenderMode() = 0;
    virtual void setSize(int32_t width, int32_t height) = 0;
    virtual int32_t getDisplayWidth() = 0;
    virtual int32_t getDisplayHeight() = 0;
    virtual int32_t getFrameWidth() = 0;
    virtual int32_t getFrameHeight() = 0;
    virtual int32_t getPlayerState() = 0;
    virtual int32_t getSubState() = 0;
    virtual void clearSubState() = 0;
    // A new copy for the caller (given back with its destroy), or null.
    virtual IError* getLastError() = 0;
    virtual double getDuration() = 0;
    virtual double getPosition() = 0;
    virtual void seek(double seconds) = 0;
    virtual int32_t getEntryCount() = 0;
    virtual void selectMenu(int32_t entry) = 0;
    virtual int32_t getSelectedMenu() = 0;
    // 0 "intro", 1 "main", 2 "movie<n>", 3 "scenes<n>", 4 any other id.
    virtual int32_t getEntryType(int32_t entry) = 0;
    virtual int32_t getEntryOrdinal(int32_t entry) = 0;
    virtual int32_t getEntryOfType(int32_t type, int32_t n) = 0;
    virtual int32_t getEntryCountOfType(int32_t type) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;
    virtual void redraw() = 0;
    // Whether a command applies now: 6 play, 7 pause, 8 resume, 9 stop; 10 answers as 8.
    virtual bool canDo(int32_t command) = 0;
    // 0..4 left, right, up, down, enter; 5 main menu; 6..9 play, pause, resume, stop.
    virtual void handleKey(int32_t key) = 0;
    virtual void setMute(uint8_t mute) = 0;
    virtual uint8_t isMuted() = 0;
    // Not owned; null removes it.
    virtual void setOverlayPainter(IPreviewOverlayPainter* painter) = 0;
    virtual void setVolume(double volume) = 0;
    virtual double getVolume() = 0;
    // 32-bit pixels with the row stride in bytes; null removes the image.
    virtual void setImage(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) = 0;

    // The host surface's calls, on its UI thread, before its own handling of the same event.
    virtual void onPaint() = 0;
    virtual void onFrameReady() = 0;
    virtual void onMouseMove(int32_t x, int32_t y) = 0;
    virtual void onLeftButtonUp(int32_t x, int32_t y) = 0;
    virtual void onMouseLeave() = 0;
};

// Implemented by the application: paints its overlay into the composed picture just before
// it is shown, and receives the status text the preview would otherwise draw itself.
class IPreviewOverlayPainter {
public:
    virtual ~IPreviewOverlayPainter() = default;
    // Top-down BGRA; flag 1 when the picture goes out because of a paint request.
    virtual void paintOverlay(IPreview* preview, uint8_t* pixels, int32_t stride, int32_t width, int32_t height,
                              int32_t flag) = 0;
    // An empty text when there is none.
    virtual void setOverlayText(IPreview* preview, const char16_t* text) = 0;
};

// The application's drawing surface that the preview shows its pictures on. The host calls
// the preview's onPaint, onFrameReady, onMouseMove, onLeftButtonUp and onMouseLeave on its
// UI thread.
class IHostSurface {
public:
    virtual ~IHostSurface() = default;
    virtual void getClientSize(int32_t& width, int32_t& height) = 0;
    // Any thread: asks the host to call the preview's onFrameReady on its UI thread.
    virtual void postFrameReady() = 0;
    // UI thread: top-down BGRA; flag 1 when answering a paint request, 0 for a new frame.
    virtual void show(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t flag) = 0;
};

}  // namespace reelforge
