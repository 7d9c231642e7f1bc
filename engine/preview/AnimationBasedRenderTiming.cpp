#include "engine/preview/AnimationBasedRenderTiming.h"

#include "engine/preview/MultiMediaTimer.h"

namespace reelforge {

namespace {
CPerformanceTimer g_counter;
}

CAnimationBasedRenderTiming::CAnimationBasedRenderTiming(IAnimationRenderer* renderer, ITimer* clock)
    : renderer(renderer), clock(clock ? clock : &g_counter) {}

void CAnimationBasedRenderTiming::resume() {
    // The clock goes on from the animation's time, not from the time spent paused.
    if (restartRequested) {
        needsStart = true;
        restartRequested = false;
    }
}

void CAnimationBasedRenderTiming::start() {
    startTime = clock->getTime();
    timeOffset = -1.0;
}

bool CAnimationBasedRenderTiming::next() {
    // The clock starts once the first frame is there: waiting for it is not playing time.
    const bool stepped = renderer->next();
    if (needsStart) {
        start();
        needsStart = false;
    }
    if (timeOffset < 0.0 && stepped) timeOffset = renderer->getTime();
    return stepped;
}

double CAnimationBasedRenderTiming::getDelay() {
    const double elapsed = clock->getTime() - startTime;
    return renderer->getFrameDuration() + renderer->getTime() - timeOffset - elapsed;
}

}  // namespace reelforge
