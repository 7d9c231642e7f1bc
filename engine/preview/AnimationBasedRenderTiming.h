// Paces an animation by the clock: the first frame after a start fixes the origin, and
// each delay is what is left until the next frame's time.
#pragma once

#include "engine/video/AnimationRenderer.h"
#include "engine/preview/RenderTiming.h"
#include "engine/core/Utilities.h"

#include "base/object/Pointer.h"

namespace reelforge {

class CAnimationBasedRenderTiming : public peru::CObject, public virtual IRenderTiming, public virtual IPlayInfo {
public:
    // clock null: the steady fine counter. The caller keeps a given clock alive.
    explicit CAnimationBasedRenderTiming(IAnimationRenderer* renderer, ITimer* clock = nullptr);

    void requestRestart() override { restartRequested = true; }
    void resume() override;
    void start() override;
    bool next() override;
    void render() override { renderer->render(); }
    double getDelay() override;
    bool isBuffering() override { return false; }
    void onBuffering() override {}
    void onBufferingStarted() override {}
    void onBufferingEnded() override {}

    double getTime() override { return renderer->getTime(); }
    double getDuration() override { return renderer->getDuration(); }

private:
    peru::P<IAnimationRenderer> renderer;
    ITimer* clock;
    bool needsStart = true;
    bool restartRequested = false;
    double startTime = 0.0;
    // Animation time of the first frame after the start; below 0 until known.
    double timeOffset = -1.0;
};

}  // namespace reelforge
