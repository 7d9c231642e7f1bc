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

#include "engine/api/Preview.h"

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

}  // namespace reelforge
