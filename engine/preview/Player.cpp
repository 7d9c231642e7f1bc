/*
 * Runs one render thread per player and lets other threads steer it. threadMain makes a selection,
 * hands it to renderLoop and afterwards closes what is still open; pass by pass the loop deals
 * with stop, pause, a changed entry, buffering, the end of the animation and a seek before it
 * draws a frame. Callers leave their wishes in signals or in fields under the player lock, and the
 * loop picks them up at a later pass. The selection owns the renderers and the timing, while the
 * loop keeps a plain pointer to that timing, renewed after an open, rewind or seek.
 */
#include "engine/preview/Player.h"

#include "engine/preview/AnimationBasedRenderTiming.h"
#include "engine/preview/AudioBasedRenderTiming.h"
#include "engine/core/Error.h"
#include "engine/core/ForeignErrors.h"

#include "base/win32/Factories.h"
#include "base/win32/ThreadManager.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>

namespace reelforge {

namespace {

// Error of the sound output that only silences the entry.
constexpr int32_t kSoundHardwareNotAvailable = 30;
// Waits of the render loop, in milliseconds.
constexpr int64_t kPausedPoll = 200;
// Spent waiting on the stop signal alone: a stop cuts it short, a new selection is noticed when it
// is over.
constexpr int64_t kNothingSelectedPoll = 250;

CPlayerServices g_services;

// Above the normal priority when the system lets us; a raise needs rights most users lack.
void raiseThreadPriority() {
    // On Linux a nice value belongs to a thread, so the thread id limits the raise to the render
    // thread. Lower means more urgent: 0 becomes -1, and a refusal leaves the old value.
    const id_t self = static_cast<id_t>(::gettid());
    // -1 is also a valid priority, so only errno, cleared beforehand, tells a failure from it.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, self);
    if (current == -1 && errno != 0) return;
    ::setpriority(PRIO_PROCESS, self, current - 1);
}

}  // namespace

// CPlayerServices

void CPlayerServices::createTiming(peru::P<IRenderTiming>& timing, peru::P<IPlayInfo>& info,
                                   IAnimationRenderer* renderer, IAudioRenderer* audio) {
    if (audio) {
        auto made = peru::makeObject<CAudioBasedRenderTiming>(renderer, audio, clock);
        timing = made;
        info = made;
    } else {
        auto made = peru::makeObject<CAnimationBasedRenderTiming>(renderer, clock);
        timing = made;
        info = made;
    }
}

void CPlayerServices::sleep(int32_t milliseconds) { peru::getThreadManager()->sleep(milliseconds); }

int32_t CPlayerServices::waitForAny(peru::ISignal* const* signals, int32_t count, int64_t milliseconds) {
    return peru::waitForAnySignal(signals, count, milliseconds);
}

// CPlayer

CPlayer::CPlayer(IPlayerServices* services) : services(services ? services : &g_services) {
    stopSignal = peru::createSignal();
    runSignal = peru::createSignal();
    // Set from the start, so that the loop's first wait lets it through instead of reporting a
    // pause.
    runSignal->set();
    // Resets itself when a wait takes it, so one wake lets one pass through.
    wakeSignal = peru::createAutoResetSignal();
    pausedSignal = peru::createSignal();
    seekSignal = peru::createAutoResetSignal();
}

CPlayer::~CPlayer() {
    try {
        // The thread works on a plain pointer to this player, so it has to be gone before the
        // members are. An error leaving a destructor would end the program and is swallowed.
        stopThread();
    } catch (...) {
    }
}

template <class Call>
void CPlayer::notifyAll(Call call) {
    // The lock is held while the listeners run, and setState comes here already holding it, so it
    // has to be a lock its owner can take again.
    ccr::CLockHolder holder(lock);
    // By index: a listener may take itself out while it is told.
    for (size_t i = 0; i < listeners.size(); ++i) call(listeners[i]);
}

void CPlayer::onThreadStarted() {
    notifyAll([](IPlayerListener* l) { l->onThreadStarted(); });
    peru::P<IRendererSelector> selector;
    {
        ccr::CLockHolder holder(lock);
        // Copied under the lock but activated outside it, so the selector's own code does not run
        // with the player locked.
        selector = activeSelector;
    }
    if (selector) selector->activate();
    setState(kPlaying);
}

void CPlayer::notifyLooped() {
    notifyAll([](IPlayerListener* l) { l->onLooped(); });
}

void CPlayer::notifyClosed() {
    notifyAll([](IPlayerListener* l) { l->onClosed(); });
}

void CPlayer::notifyNothingSelected() {
    notifyAll([](IPlayerListener* l) { l->onNothingSelected(); });
}

void CPlayer::notifyOpening(int32_t entry) {
    notifyAll([entry](IPlayerListener* l) { l->onOpening(entry); });
}

void CPlayer::notifyOpened(int32_t entry, IPlayInfo* info) {
    notifyAll([entry, info](IPlayerListener* l) { l->onOpened(entry, info); });
}

void CPlayer::notifyStarted() {
    notifyAll([](IPlayerListener* l) { l->onStarted(); });
}

void CPlayer::notifyBeforeFrame() {
    notifyAll([](IPlayerListener* l) { l->onBeforeFrame(); });
}

void CPlayer::notifyAfterFrame() {
    notifyAll([](IPlayerListener* l) { l->onAfterFrame(); });
}

void CPlayer::onThreadEnded() {
    ccr::CLockHolder holder(lock);
    if (activeSelector) activeSelector->deactivate();
    // Kept before the state turns to stopped, because suspend asks for it after the join: a paused
    // thread leaves kPaused here while state already says kStopped.
    stateAtThreadEnd = state.load();
    setState(kStopped);
}

void CPlayer::notifyError(const CError& error) {
    notifyAll([&error](IPlayerListener* l) {
        const CError copy(error);
        l->onError(copy);
    });
}

void CPlayer::start() {
    std::lock_guard<std::mutex> guard(threadGuard);
    if (thread) return;
    // A pause without a thread leaves the run signal reset; setting it lets the new thread begin
    // by playing.
    runSignal->set();
    // Made anew for each thread and before the thread exists, since threadMain sets it and pause
    // waits on it.
    threadEnded = peru::createSignal();
    // Not counted: the destructor ends the thread before the player goes.
    peru::getThreadManager()->createThread(thread, peru::SThreadParams::bind<&CPlayer::threadMain>(this, nullptr, false));
}

void CPlayer::stopThread() {
    peru::P<peru::IThread> running;
    {
        std::lock_guard<std::mutex> guard(threadGuard);
        // Joined through a copy, without the guard: a listener on the render thread that calls
        // hasThread would otherwise block the very thread being waited for.
        running = thread;
    }
    if (!running) return;
    stopSignal->set();
    running->join();
    // Reset after the join, or the next thread would end at its first look.
    stopSignal->reset();
    {
        std::lock_guard<std::mutex> guard(threadGuard);
        // Two callers may join the same thread. If a new one was started between their returns,
        // the later caller must not drop it.
        if (thread == running) thread = nullptr;
    }
    {
        ccr::CLockHolder holder(lock);
        // A selector handed over while the thread was ending is taken now.
        if (selectorPending) {
            activeSelector = std::move(pendingSelector);
            selectorPending = false;
        }
        // A thread that ended on an error skipped its last steps: it is stopped all the same.
        if (endedOnError) {
            endedOnError = false;
            // Counts as stopped rather than as the state it failed in, so a restore after a
            // suspend does not start the failed thread again.
            stateAtThreadEnd = kStopped;
            setState(kStopped);
        }
    }
    runSignal->set();
}

bool CPlayer::hasThread() {
    std::lock_guard<std::mutex> guard(threadGuard);
    return static_cast<bool>(thread);
}

void CPlayer::pause() {
    peru::P<peru::ISignal> ended;
    {
        std::lock_guard<std::mutex> guard(threadGuard);
        // Done under the guard because start sets the same signal under it; the two cannot
        // interleave.
        runSignal->reset();
        // Nothing would ever acknowledge it.
        if (!thread) return;
        ended = threadEnded;
    }
    // The loop acknowledges only after kPausedPoll has passed with nothing signalled, so this
    // takes some 200 ms. The second signal frees the caller when the thread stops or fails
    // instead.
    peru::ISignal* either[] = {pausedSignal.get(), ended.get()};
    peru::waitForAnySignal(either, 2, -1);
}

// Passing through the lock first lets a notification in progress finish before the loop is set
// going.
void CPlayer::resume() {
    { ccr::CLockHolder holder(lock); }
    runSignal->set();
}

void CPlayer::wake() { wakeSignal->set(); }

void CPlayer::seek(double seconds) {
    // Stored before the signal is set, so the loop finds this position or a newer one. Several
    // seeks before it looks become one, to the last position. The signal does not wake a paused
    // thread; the seek waits for resume or wake.
    seekPosition.store(seconds);
    seekSignal->set();
}

void CPlayer::setMute(bool value) {
    ccr::CLockHolder holder(lock);
    mute = value;
}

bool CPlayer::isMuted() {
    ccr::CLockHolder holder(lock);
    return mute;
}

void CPlayer::setVolume(double value) {
    ccr::CLockHolder holder(lock);
    volume = value;
}

double CPlayer::getVolume() {
    ccr::CLockHolder holder(lock);
    return volume;
}

bool CPlayer::setState(int32_t value) {
    ccr::CLockHolder holder(lock);
    const int32_t previous = state.load();
    if (previous == value) return false;
    // Stored before the listeners are told, so getState answers the new value inside
    // onStateChanged. Compare and store share one lock, so two threads cannot both report the same
    // change.
    state.store(value);
    notifyAll([value, previous](IPlayerListener* l) { l->onStateChanged(value, previous); });
    return true;
}

void CPlayer::setSelector(IRendererSelector* selector) {
    ccr::CLockHolder holder(lock);
    pendingSelector = selector;
    // A flag of its own, because null is a valid selector to hand over.
    selectorPending = true;
    bool running;
    {
        // The order is player lock first, then threadGuard; the opposite nesting could deadlock
        // with this one.
        std::lock_guard<std::mutex> guard(threadGuard);
        running = static_cast<bool>(thread);
    }
    if (!running) {
        // No thread uses the active one: it was deactivated when the last thread ended.
        activeSelector = std::move(pendingSelector);
        selectorPending = false;
    }
}

void CPlayer::addListener(IPlayerListener* listener) {
    ccr::CLockHolder holder(lock);
    // Null and a listener already in the list are ignored, so nobody is told twice.
    if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void CPlayer::removeListener(IPlayerListener* listener) {
    // Waits for a notification running on another thread, so the listener is no longer being
    // called when this returns.
    ccr::CLockHolder holder(lock);
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void CPlayer::suspend() {
    // Asked before stopThread, which leaves no thread to ask about.
    const bool hadThread = hasThread();
    stopThread();
    ccr::CLockHolder holder(lock);
    // Without a thread the player is stopped, whatever an earlier thread ended in.
    savedStates.push_back(hadThread ? stateAtThreadEnd : state.load());
}

void CPlayer::restore() {
    int32_t saved;
    int32_t current;
    {
        ccr::CLockHolder holder(lock);
        if (savedStates.empty()) return;
        // Suspensions nest, last in first out. Suspending a playing player twice saves 1 and then
        // 2; the first restore pops 2 and leaves it stopped, the second pops 1 and starts it.
        saved = savedStates.back();
        savedStates.pop_back();
        // Only read under the lock. The calls below may wait for the render thread, which needs
        // that lock to get on.
        current = state.load();
    }
    switch (saved) {
        case kPaused:
            if (current == kStopped) start();
            // After start, which sets the run signal that this resets.
            pause();
            break;
        case kPlaying:
            if (current == kStopped)
                start();
            else if (current == kPaused)
                resume();
            break;
        case kStopped:
            stopThread();
            break;
        default:
            break;
    }
}

bool CPlayer::waitForStop(int64_t milliseconds) {
    peru::ISignal* stop = stopSignal.get();
    // The wait answers the index of the signal that was set, so 0 is the stop signal and a timeout
    // is negative. With 0 milliseconds this is only a look.
    return services->waitForAny(&stop, 1, milliseconds) == 0;
}

void CPlayer::threadMain() {
    raiseThreadPriority();
    peru::P<CRendererSelection> selection;
    try {
        selection = peru::makeObject<CRendererSelection>(this);
        onThreadStarted();
        renderLoop(*selection);
        // Closed before onThreadEnded, so listeners hear of the closing before the stop and the
        // selector is still active meanwhile.
        selection->reset();
        onThreadEnded();
        // Left set, it would acknowledge a pause of the next thread before that thread had noticed
        // it.
        pausedSignal->reset();
    } catch (...) {
        // Whatever went wrong reaches the listeners as an engine error, and the thread ends.
        try {
            const CError error = toEngineError(std::current_exception());
            notifyError(error);
        } catch (...) {
        }
        // Close what the failed entry left open; its own errors are of no more use.
        if (selection) {
            try {
                selection->reset();
            } catch (...) {
            }
        }
        {
            ccr::CLockHolder holder(lock);
            endedOnError = true;
        }
        pausedSignal->reset();
    }
    // Reached on both ways out; without it a pause waiting for an acknowledgement would never
    // return.
    threadEnded->set();
}

void CPlayer::renderLoop(CRendererSelection& selection) {
    peru::ISignal* const wakers[] = {stopSignal.get(), runSignal.get(), wakeSignal.get()};
    peru::ISignal* const seekOnly = seekSignal.get();
    // Owned by the selection. It is set to null wherever the selection is reset, since the object
    // behind it may be gone then.
    IRenderTiming* timing = nullptr;
    bool buffering = false;
    for (;;) {
        if (waitForStop(0)) return;

        bool muted;
        peru::P<IRendererSelector> selector;
        double level;
        {
            ccr::CLockHolder holder(lock);
            muted = mute;
            selector = activeSelector;
            level = volume;
        }
        // Remembered by the selection for an audio renderer that select takes later in this pass;
        // the next line serves the one already playing.
        selection.setMute(muted);
        if (selection.getAudioRenderer()) selection.getAudioRenderer()->setMute(muted);
        if (selector) {
            peru::P<IAudioRenderer> audio;
            selector->getAudioRenderer(audio);
            if (audio) audio->setVolume(level);
        }

        // Keeps passes that have no frame delay to wait for, such as the buffering ones, from
        // spinning.
        services->sleep(1);

        int32_t woken;
        for (;;) {
            // While the run signal is set this returns at once; a timeout therefore means paused.
            woken = services->waitForAny(wakers, 3, kPausedPoll);
            if (woken >= 0) break;
            setState(kPaused);
            // Set after the state, so that a caller returning from pause finds kPaused.
            pausedSignal->set();
            if (timing) timing->requestRestart();
        }
        // What is left is index 0, the stop signal.
        if (woken != 1 && woken != 2) return;

        if (!buffering) {
            pausedSignal->reset();
            if (timing) timing->resume();
        }

        bool changed;
        {
            ccr::CLockHolder holder(lock);
            bool replaced = false;
            if (selectorPending) {
                timing = nullptr;
                // The old entry is closed while its selector is still active; only then do the
                // selectors change places.
                selection.reset();
                if (activeSelector) activeSelector->deactivate();
                activeSelector = std::move(pendingSelector);
                selectorPending = false;
                if (activeSelector) activeSelector->activate();
                replaced = true;
            }
            selector = activeSelector;
            // A replaced selector counts as a change, so that a replacement with nothing
            // selected is told too.
            const int32_t wanted = selector ? selector->getSelectedIndex() : -1;
            changed = replaced || (selector && wanted != selection.getEntry());
        }

        if (changed) {
            timing = nullptr;
            selection.reset();
            // A null selector changes nothing here and leaves the entry at the -1 that reset put
            // there.
            selection.select(selector.get());
        }

        {
            ccr::CLockHolder holder(lock);
            if (selection.getEntry() < 0 || !selection.getRenderer()) {
                if (changed) notifyNothingSelected();
                setState(kPaused);
                if (waitForStop(kNothingSelectedPoll)) return;
                continue;
            }
            if (changed) {
                timing = selection.open();
                notifyStarted();
            }
        }

        // Never null here: a changed entry was just opened, and an unchanged one kept its timing
        // from an earlier pass.
        if (timing->isBuffering()) {
            setState(kBuffering);
            if (!buffering) timing->onBufferingStarted();
            timing->onBuffering();
            buffering = true;
            continue;
        }
        if (buffering) {
            timing->onBufferingEnded();
            buffering = false;
        }
        setState(kPlaying);

        const bool due = timing->next();
        if (!due) {
            timing = selection.rewind();
            notifyLooped();
            continue;
        }

        // Only a look, without waiting. When a seek is pending, the frame that next just let
        // through is not drawn.
        if (services->waitForAny(&seekOnly, 1, 0) == 0) {
            timing = selection.seek(seekPosition.load());
            continue;
        }

        // Before the listeners, so the time they ask for in onBeforeFrame is already corrected.
        selection.noteFrame();
        notifyBeforeFrame();
        timing->render();
        notifyAfterFrame();
        const double delay = timing->getDelay();
        // Seconds to whole milliseconds, 0.0415 giving 41. Waiting on the stop signal rather than
        // sleeping lets a stop break in.
        if (delay > 0.0 && waitForStop(static_cast<int64_t>(delay * 1000.0))) return;
    }
}

// CRendererSelection

double CPlayer::CRendererSelection::getTime() { return info ? std::max(info->getTime() - labelOffset, 0.0) : 0.0; }

void CPlayer::CRendererSelection::noteFrame() {
    // Learned once for each opening, from the first frame let through; later frames keep the
    // result.
    if (!learning || !info || !renderer) return;
    learning = false;
    const double duration = renderer->getFrameDuration();
    if (!(duration > 0.0)) return;
    // Start of the frame that holds the wanted time: with 0.04 per frame and a seek to 0.1,
    // floor(2.5) gives 0.08. The small addend keeps a quotient such as 2.9999999 from falling to
    // 2.
    const double start = std::floor(firstFrameAt / duration + 1e-6) * duration;
    // A first frame stamped 0.12 lies one duration past 0.08, so 0.04 is taken off each time from
    // here on; one stamped 0.08 leaves the offset at 0.
    if (std::fabs(info->getTime() - start - duration) < 1e-6) labelOffset = duration;
}

double CPlayer::CRendererSelection::getDuration() { return info ? info->getDuration() : 0.0; }

void CPlayer::CRendererSelection::select(IRendererSelector* selector) {
    if (!selector) return;
    entry = selector->getSelectedIndex();
    selector->getRenderer(renderer);
    selector->getAudioRenderer(audio);
    if (audio) audio->setMute(mute);
}

IRenderTiming* CPlayer::CRendererSelection::open() {
    player->notifyOpening(entry);
    renderer->open();
    firstFrameAt = 0.0;
    learning = true;
    labelOffset = 0.0;
    if (audio) {
        audio->setBufferLength(1.0);
        try {
            audio->open();
        } catch (const CError& error) {
            // Only this error costs no more than the sound: without audio, chooseTiming takes the
            // clock. Others go up to threadMain, which closes what was opened.
            if (error.getCode() != kSoundHardwareNotAvailable) throw;
            audio = nullptr;
        }
    }
    IRenderTiming* made = chooseTiming();
    // Told after the timing is made, so the play information handed over already has something to
    // forward to.
    player->notifyOpened(entry, this);
    return made;
}

IRenderTiming* CPlayer::CRendererSelection::rewind() {
    // The timing may still draw on its own thread: it goes before the renderer moves.
    releaseTiming();
    renderer->rewind();
    if (audio) audio->rewind();
    return chooseTiming();
}

IRenderTiming* CPlayer::CRendererSelection::seek(double seconds) {
    releaseTiming();
    if (learning) firstFrameAt = seconds;
    renderer->seek(seconds, false);
    // Steps on until the renderer's time lies past the wanted one, or the frames run out. With
    // frames labelled by their ends 0.04 apart, a seek to 1.0 passes the label 1.0 and stops at
    // 1.04, the frame that begins at 1.0.
    while (seconds >= renderer->getTime()) {
        if (!renderer->next()) break;
    }
    if (audio) audio->seek(seconds);
    return chooseTiming();
}

void CPlayer::CRendererSelection::reset() {
    // Noted before the release, so onClosed is told only for an entry that got as far as a timing.
    // A second reset in a row finds nothing left and does nothing.
    const bool hadTiming = static_cast<bool>(timing);
    releaseTiming();
    if (renderer) renderer->close();
    if (audio) audio->close();
    if (hadTiming) player->notifyClosed();
    renderer = nullptr;
    audio = nullptr;
    entry = -1;
}

void CPlayer::CRendererSelection::releaseTiming() {
    // Both pointers hold the same timing, so both have to let go before it can end.
    info = nullptr;
    timing = nullptr;
}

IRenderTiming* CPlayer::CRendererSelection::chooseTiming() {
    releaseTiming();
    // The choice is made anew at each open, rewind and seek: a renderer that is caching at that
    // moment is paced by the clock even when there is sound.
    IAudioRenderer* pacing = audio && !renderer->isCaching() ? audio.get() : nullptr;
    player->services->createTiming(timing, info, renderer.get(), pacing);
    return timing.get();
}

}  // namespace reelforge
