// Pacing of a render thread: when the next frame is due, stepping and drawing it, and
// how long to wait before the next pass. Also where playback stands.
#pragma once

#include "base/object/Base.h"

namespace reelforge {

class IRenderTiming : public virtual peru::IBase {
public:
    // Sent while playback is paused.
    virtual void requestRestart() = 0;
    virtual void resume() = 0;
    virtual void start() = 0;
    // Steps to the next frame; false at the end.
    virtual bool next() = 0;
    virtual void render() = 0;
    // Seconds to wait before the next pass; 0 or less when late.
    virtual double getDelay() = 0;
    virtual bool isBuffering() = 0;
    virtual void onBuffering() = 0;
    virtual void onBufferingStarted() = 0;
    virtual void onBufferingEnded() = 0;
};

// Seconds.
class IPlayInfo : public virtual peru::IBase {
public:
    virtual double getTime() = 0;
    virtual double getDuration() = 0;
};

}  // namespace reelforge
