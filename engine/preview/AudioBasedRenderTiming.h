// Paces an animation by the playing position of its sound. The sound is kept fed from
// the render thread; frames are drawn on a worker thread, one at a time; an animation
// that falls behind the sound is moved on by seeks, and the sound waits for an
// animation far behind.
#pragma once

#include "engine/video/AnimationRenderer.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/core/Error.h"
#include "engine/preview/RenderTiming.h"
#include "engine/core/Utilities.h"

#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "base/win32/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace reelforge {

class CAudioBasedRenderTiming : public peru::CObject, public virtual IRenderTiming, public virtual IPlayInfo {
public:
    // clock null: the millisecond timer. The caller keeps a given clock alive.
    CAudioBasedRenderTiming(IAnimationRenderer* renderer, IAudioRenderer* audio, ITimer* clock = nullptr);
    // Ends the worker before the renderer and the sound go.
    ~CAudioBasedRenderTiming() override;
    CAudioBasedRenderTiming(const CAudioBasedRenderTiming&) = delete;
    CAudioBasedRenderTiming& operator=(const CAudioBasedRenderTiming&) = delete;

    void requestRestart() override { audio->pause(); }
    void resume() override { audio->restart(); }
    void start() override {}
    bool next() override;
    void render() override;
    double getDelay() override;
    bool isBuffering() override { return renderer->isBuffering(); }
    void onBuffering() override { audio->pause(); }
    void onBufferingStarted() override {}
    void onBufferingEnded() override { audio->restart(); }

    // The time of the frame last made due, which the picture shown follows; the sound's
    // position before the first.
    double getTime() override;
    double getDuration() override { return audio->getSourceDuration(); }

    // The time of the last catch-up seek; below 0 before the first.
    double getCatchUpTarget() const { return target; }

private:
    void run();
    int64_t milliseconds() const;
    // Counts the passes in a row whose due frame is far behind and further than before.
    void noteBehind(double behind);

    static constexpr int32_t kDropsPerPass = 1;
    static constexpr double kFarBehind = 0.5;
    static constexpr int32_t kGrowingPasses = 3;

    peru::P<IAnimationRenderer> renderer;
    peru::P<IAudioRenderer> audio;
    ITimer* clock;
    double bufferLength;
    bool frameDue = false;
    // Written by the worker before it signals done; read after done was seen.
    std::unique_ptr<CError> workerError;
    bool ended = false;
    double lag = 0.0;
    double correction = 0.0;
    double target = -1.0;
    bool catchingUp = false;
    int32_t catchUpCount = 0;
    double dueTime = -1.0;
    double lastBehind = 0.0;
    int32_t growing = 0;
    std::atomic<bool> stopping{false};
    peru::P<peru::ISignal> work;
    peru::P<peru::ISignal> done;
    peru::P<peru::IThread> worker;
};

}  // namespace reelforge
