// The preview's render thread: asks a renderer selector which entry to play, opens the
// entry's animation and sound, paces the frames by the clock or by the sound, loops at the
// end, and tells its listeners everything it does. Other threads steer it through signals
// (stop, run, wake, seek) and a few guarded fields.
#pragma once

#include "engine/video/AnimationRenderer.h"
#include "engine/audio/AudioRenderer.h"
#include "engine/core/CriticalSection.h"
#include "engine/preview/RenderTiming.h"
#include "engine/core/Utilities.h"
#include "engine/preview/PreviewInterfaces.h"

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/win32/Signal.h"
#include "base/win32/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace reelforge {

class CError;

// What the render thread needs from its surroundings: the timings it paces by, and how it
// sleeps and waits. Tests put in their own to count the waits or to let no real time pass.
class IPlayerServices {
public:
    virtual ~IPlayerServices() = default;
    // audio null: paced by the clock; otherwise by the sound. Both results refer to one timing.
    virtual void createTiming(peru::P<IRenderTiming>& timing, peru::P<IPlayInfo>& info, IAnimationRenderer* renderer,
                              IAudioRenderer* audio) = 0;
    virtual void sleep(int32_t milliseconds) = 0;
    // As peru::waitForAnySignal.
    virtual int32_t waitForAny(peru::ISignal* const* signals, int32_t count, int64_t milliseconds) = 0;
};

// The real timings, sleeps and waits. clock null: each timing's own clock.
class CPlayerServices : public IPlayerServices {
public:
    explicit CPlayerServices(ITimer* clock = nullptr) : clock(clock) {}
    void createTiming(peru::P<IRenderTiming>& timing, peru::P<IPlayInfo>& info, IAnimationRenderer* renderer,
                      IAudioRenderer* audio) override;
    void sleep(int32_t milliseconds) override;
    int32_t waitForAny(peru::ISignal* const* signals, int32_t count, int64_t milliseconds) override;

private:
    ITimer* clock;
};

class CPlayer : public peru::CObject {
public:
    // States.
    static constexpr int32_t kPaused = 0;
    static constexpr int32_t kPlaying = 1;
    static constexpr int32_t kStopped = 2;
    static constexpr int32_t kBuffering = 3;

    class CRendererSelection;

    // services null: the real ones; given ones outlive the player.
    explicit CPlayer(IPlayerServices* services = nullptr);
    // Ends the render thread.
    ~CPlayer() override;
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Notification steps, run on the render thread: each tells every listener, in the
    // order they were added, under the player lock.
    virtual void onThreadStarted();
    virtual void notifyLooped();
    virtual void notifyClosed();
    virtual void notifyNothingSelected();
    virtual void notifyOpening(int32_t entry);
    virtual void notifyOpened(int32_t entry, IPlayInfo* info);
    virtual void notifyStarted();
    virtual void notifyBeforeFrame();
    virtual void notifyAfterFrame();
    virtual void onThreadEnded();
    virtual void notifyError(const CError& error);

    // Any thread.
    // Starts the render thread unless one exists.
    void start();
    // Ends the render thread and waits for it; nothing without a thread.
    void stopThread();
    // Returns once the render thread has noticed the pause or has ended; at once
    // without a thread.
    void pause();
    void resume();
    // One pass of a paused thread.
    void wake();
    void seek(double seconds);
    void setMute(bool mute);
    bool isMuted();
    void setVolume(double volume);
    double getVolume();
    int32_t getState() const { return state.load(); }
    // Tells the listeners when the state changes; true then.
    bool setState(int32_t value);
    // The render thread takes the selector over at its next pass. Without a thread it is
    // taken over at once: null then lets go of every selector the player held.
    void setSelector(IRendererSelector* selector);
    // Listeners are not reference counted: a listener takes itself out before it goes.
    void addListener(IPlayerListener* listener);
    void removeListener(IPlayerListener* listener);
    // Stop the thread, remembering whether it played, was paused or stopped...
    void suspend();
    // ...and bring it back to that.
    void restore();
    bool hasThread();

private:
    void threadMain();
    void renderLoop(CRendererSelection& selection);
    bool waitForStop(int64_t milliseconds);
    template <class Call>
    void notifyAll(Call call);

    IPlayerServices* services;
    ccr::CCriticalSection lock;
    // Guarded by lock.
    std::vector<IPlayerListener*> listeners;
    peru::P<IRendererSelector> activeSelector;
    peru::P<IRendererSelector> pendingSelector;
    bool selectorPending = false;
    std::deque<int32_t> savedStates;
    int32_t stateAtThreadEnd = kStopped;
    double volume = 1.0;
    bool mute = false;
    // Set by the render thread when it ended on an error, before the thread object ends.
    bool endedOnError = false;

    std::atomic<int32_t> state{kStopped};
    std::atomic<double> seekPosition{0.0};

    peru::P<peru::ISignal> stopSignal;
    peru::P<peru::ISignal> runSignal;
    peru::P<peru::ISignal> wakeSignal;
    peru::P<peru::ISignal> pausedSignal;
    peru::P<peru::ISignal> seekSignal;

    // Guards thread and threadEnded; never held while the player lock is taken.
    std::mutex threadGuard;
    peru::P<peru::IThread> thread;
    // Set as the render thread's last act.
    peru::P<peru::ISignal> threadEnded;
};

// The render thread's record of the entry that plays. Its play information forwards to the
// current timing (0 while there is none).
class CPlayer::CRendererSelection : public peru::CObject, public virtual IPlayInfo {
public:
    explicit CRendererSelection(CPlayer* player) : player(player) {}

    // Where the frame about to be drawn begins: a track list labels each frame by where it
    // ends, one frame after its start, which the first frame after opening tells.
    double getTime() override;
    double getDuration() override;
    // Called for each frame the timing lets through, before it is drawn.
    void noteFrame();

    // Takes the selector's entry and its renderers (none for a null selector).
    void select(IRendererSelector* selector);
    // Each answers the new timing, which the selection keeps.
    IRenderTiming* open();
    IRenderTiming* rewind();
    IRenderTiming* seek(double seconds);
    void reset();

    int32_t getEntry() const { return entry; }
    IAnimationRenderer* getRenderer() const { return renderer.get(); }
    IAudioRenderer* getAudioRenderer() const { return audio.get(); }
    IRenderTiming* getTiming() const { return timing.get(); }
    void setMute(bool value) { mute = value; }

private:
    void releaseTiming();
    IRenderTiming* chooseTiming();

    CPlayer* player;
    int32_t entry = -1;
    peru::P<IRenderTiming> timing;
    peru::P<IPlayInfo> info;
    peru::P<IAnimationRenderer> renderer;
    peru::P<IAudioRenderer> audio;
    bool mute = false;
    // Where the first frame after opening should begin (a seek before it moves that), and
    // how far the renderer's frame times lie past their frames' starts.
    double firstFrameAt = 0.0;
    bool learning = true;
    double labelOffset = 0.0;
};

// Suspends a player for a scope and restores it at the end, also when the scope is left
// by an error (a failing restore is not allowed to replace that error).
class CPlayerSuspension {
public:
    explicit CPlayerSuspension(CPlayer* player) : m_pPlayer(player) { m_pPlayer->suspend(); }
    ~CPlayerSuspension() {
        try {
            m_pPlayer->restore();
        } catch (...) {
        }
    }
    CPlayerSuspension(const CPlayerSuspension&) = delete;
    CPlayerSuspension& operator=(const CPlayerSuspension&) = delete;

private:
    CPlayer* m_pPlayer;
};

}  // namespace reelforge
