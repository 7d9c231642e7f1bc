/*
 * Each pass of next() compares the animation's time with the sound's position, decides whether a
 * frame is due, and gives the sound a chance to move on to its next buffer. render() then fills
 * the sound and hands a due frame to the worker in run(). Two signals carry the handover: work
 * wakes the worker, done tells that it is idle again. next() touches the renderer's position only
 * after seeing done, so stepping and seeking do not overlap with drawing.
 */
#include "engine/preview/AudioBasedRenderTiming.h"

#include "engine/core/ForeignErrors.h"
#include "engine/preview/MultiMediaTimer.h"

#include "base/win32/Factories.h"
#include "base/win32/ThreadManager.h"

#include <algorithm>
#include <cmath>

namespace reelforge {

namespace {
CMultiMediaTimer g_timer;
}

CAudioBasedRenderTiming::CAudioBasedRenderTiming(IAnimationRenderer* renderer, IAudioRenderer* audio, ITimer* clock)
    : renderer(renderer), audio(audio), clock(clock ? clock : &g_timer), bufferLength(audio->getBufferLength()) {
    work = peru::createSignal();
    done = peru::createSignal();
    // Starts out set because no frame is being drawn yet; otherwise the first next() would wait
    // for a worker that has nothing to do.
    done->set();
    // Not counted: the destructor ends the thread before this object goes.
    peru::getThreadManager()->createThread(worker,
                                           peru::SThreadParams::bind<&CAudioBasedRenderTiming::run>(this, nullptr, false));
}

CAudioBasedRenderTiming::~CAudioBasedRenderTiming() {
    // The flag is stored before the signal, so the worker woken by it sees the flag and returns
    // instead of drawing.
    stopping.store(true);
    work->set();
    if (worker) worker->join();
}

int64_t CAudioBasedRenderTiming::milliseconds() const {
    return static_cast<int64_t>(std::floor(clock->getTime() * 1000.0));
}

void CAudioBasedRenderTiming::run() {
    for (;;) {
        work->wait(-1);
        work->reset();
        if (stopping.load()) return;
        try {
            renderer->render();
        } catch (...) {
            // Whatever the frame threw reaches the render thread as an engine error.
            try {
                workerError = std::make_unique<CError>(toEngineError(std::current_exception()));
            } catch (...) {
                workerError.reset();
            }
        }
        // Also set after a failed frame, so that next() gets through its wait and can rethrow the
        // error.
        done->set();
    }
}

bool CAudioBasedRenderTiming::next() {
    const double start = audio->getPosition();
    const bool result = true;
    const int64_t began = milliseconds();
    // Half the sound buffer in milliseconds: 0.5 s gives 250. Waiting longer for a slow frame
    // would leave less time to refill the sound.
    const int64_t timeout = static_cast<int64_t>(bufferLength * 500.0);
    bool pausedHere = false;
    int32_t dropped = 0;

    if (done->wait(timeout)) {
        if (workerError) {
            // Copied before the reset, which destroys the original. Clearing it lets a later pass
            // go on without raising the same error again.
            const CError error = *workerError;
            workerError.reset();
            throw error;
        }
        for (;;) {
            // The time limit does not hold while this pass has paused the sound, since the
            // position it chases stands still.
            if (milliseconds() - began >= timeout && !pausedHere) break;
            if (ended) break;
            const double position = audio->getPosition();
            double time = renderer->getTime();
            if (time > start) {
                // Ahead of the sound: keep the frame there is.
                if (catchingUp) catchingUp = time >= target;
                break;
            }
            if (!renderer->next()) {
                ended = true;
                break;
            }
            time = renderer->getTime();
            const double duration = renderer->getFrameDuration();
            const double behind = position - time;
            lag = 0.9 * lag + 0.1 * behind;
            if (behind > 2.0 && !pausedHere) {
                audio->pause();
                pausedHere = true;
            }
            if (time + duration > start) {
                frameDue = true;
                dueTime = time;
                if (catchingUp) catchingUp = time >= target;
                noteBehind(behind);
                break;
            }
            // Behind the sound: this frame is dropped. One frame per pass at most, so that
            // a late picture change is caught up over the next frames instead of skipped.
            if (dropped >= kDropsPerPass) {
                frameDue = true;
                dueTime = time;
                noteBehind(behind);
                if (catchingUp) catchingUp = time >= target;
                if (growing < kGrowingPasses) break;
            } else {
                ++dropped;
            }
            if (catchingUp) {
                ++catchUpCount;
                if (time >= target) {
                    catchingUp = false;
                } else if (catchUpCount > 10) {
                    // After more than ten frames short of the target, part of the shortfall is
                    // added to later jumps. With no correction so far, a target of 11 and a frame
                    // at 10 give 0.3, which moves the next jump 0.36 s further.
                    correction = std::min(0.7 * correction + 0.3 * (target - time), 1.0);
                    catchingUp = false;
                }
            }
            // Only an animation that falls further behind pass after pass, dropping what it
            // may, is moved on by a seek ahead of the sound.
            if (!catchingUp && behind > kFarBehind && growing >= kGrowingPasses) {
                // At position 10 with no correction and no earlier target, the jump goes to 11.
                // With an earlier target of 15 it would be 16, which is 6 s ahead, so the seek is
                // left out.
                const double jump = std::max(1.2 * correction + position + 1.0, target + 1.0);
                if (jump - position < 5.0) {
                    renderer->seek(jump, false);
                    catchUpCount = 0;
                    target = jump;
                }
                catchingUp = true;
                lag = 0.0;
                growing = 0;
                frameDue = false;
            }
            if (frameDue) break;
        }
        // Undoes just the pause made in this pass; one made through requestRestart() or
        // onBuffering() has its own counterpart.
        if (pausedHere) audio->restart();
    }
    // Reached even when the worker is still drawing, so a slow frame does not keep the sound from
    // its next buffer.
    if (audio->isNextBufferFree()) return audio->advance();
    return result;
}

void CAudioBasedRenderTiming::noteBehind(double behind) {
    // With 0.6, 0.7 and 0.8 s behind in successive calls the count reaches 3 and allows a seek; a
    // following 0.75 sets it back to 0, as the gap has shrunk.
    growing = behind > kFarBehind && behind > lastBehind ? growing + 1 : 0;
    lastBehind = behind;
}

double CAudioBasedRenderTiming::getTime() { return dueTime >= 0.0 ? dueTime : audio->getPosition(); }

void CAudioBasedRenderTiming::render() {
    audio->fill();
    if (frameDue) {
        // done is reset before work is set. The other way round, a quick worker could set done
        // first and the reset would wipe it out.
        done->reset();
        work->set();
        frameDue = false;
    }
}

double CAudioBasedRenderTiming::getDelay() {
    // Once the animation has ended the sound sets the pace: 60 s written, a buffer of 0.5 s and
    // position 59.2 give 0.3 s.
    if (ended) return audio->getWrittenTime() - bufferLength - audio->getPosition();
    return renderer->getTime() - renderer->getFrameDuration() - audio->getPosition();
}

}  // namespace reelforge
