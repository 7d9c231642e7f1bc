// How the preview's parts talk to each other: the player asks a selector what to play and
// tells listeners what it does; entry renderers draw into a buffer chain; menu listeners
// learn the selected menu and button; the host surface shows what the preview composed.
#pragma once

#include "engine/video/Animation.h"
#include "engine/video/AnimationRenderer.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/preview/AutoCache.h"
#include "engine/preview/RenderTiming.h"

#include <cstdint>

class TiXmlElement;

namespace reelforge {

class CError;

// Called by the player on its render thread, under the player lock: a listener must not
// wait for the render thread.
class IPlayerListener : public virtual peru::IBase {
public:
    virtual void onThreadStarted() = 0;
    virtual void onNothingSelected() = 0;
    virtual void onOpening(int32_t entry) = 0;
    virtual void onOpened(int32_t entry, IPlayInfo* info) = 0;
    virtual void onStarted() = 0;
    virtual void onLooped() = 0;
    virtual void onBeforeFrame() = 0;
    virtual void onAfterFrame() = 0;
    virtual void onClosed() = 0;
    virtual void onReserved() {}
    virtual void onStateChanged(int32_t newState, int32_t oldState) = 0;
    virtual void onError(const CError& error) = 0;
};

// Which entry the player plays. Renderers are handed out with a reference added (null
// while nothing is selected).
class IRendererSelector : public virtual peru::IBase {
public:
    virtual void activate() = 0;
    virtual int32_t getSelectedIndex() = 0;
    virtual void getAudioRenderer(peru::P<IAudioRenderer>& result) = 0;
    virtual void getRenderer(peru::P<IAnimationRenderer>& result) = 0;
    virtual void deactivate() = 0;
};

// Double-buffered output of the entry renderers: draw into the back buffer, then present.
// Buffers are width x height 32-bit pixels, rows packed top-down.
class IBufferChain : public virtual peru::IBase {
public:
    virtual void setBufferSize(int32_t width, int32_t height) = 0;
    virtual uint8_t* getBackBuffer() = 0;
    virtual void present() = 0;
};

// Nodes point into the preview's copy of the content's "menus"; null clears.
class IMenuListener : public virtual peru::IBase {
public:
    virtual void setMenu(const TiXmlElement* menu) = 0;
    virtual void setButton(const TiXmlElement* button) = 0;
};

class IPreviewAnimationFactory : public virtual peru::IBase {
public:
    // 0: clips through the store's clip factory; other values decode plain video files
    // straight to the output size.
    virtual void setMode(int32_t mode) = 0;
    virtual void setInfile(const TiXmlElement* infile) = 0;
    virtual void createCacheExtractor(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context,
                                      IAnimationExtractor* source, IAutoCacheListener* listener) = 0;
    virtual void releaseResources() = 0;
};

class IPreview;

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
