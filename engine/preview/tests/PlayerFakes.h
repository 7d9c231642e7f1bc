// Stand-ins for the player tests: services on a clock that only moves when the render
// thread waits or sleeps (and that note every wait), an animation renderer on a frame
// clock, a sound renderer that records what it is asked, a selector over given renderers,
// a listener that logs every notice, and a timing that plays a script.
#pragma once

#include "engine/core/Error.h"
#include "engine/preview/Player.h"
#include "engine/testsupport/TimingFakes.h"

#include "base/win32/Signal.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace reelforge::test {

// A wait of the render thread: how many signals, for how long, and whether it timed out.
struct SWait {
    int32_t count;
    // The time the caller asked for, not the time really spent waiting.
    int64_t milliseconds;
    bool timedOut;
};

// Real waits of at most 1 ms; a wait that times out moves the clock by its whole time.
class CVirtualServices : public IPlayerServices {
public:
    // Both counters move before the timing is made, so scripted timings count too. Without
    // makeTiming the real services build the timing on the manual clock.
    void createTiming(peru::P<IRenderTiming>& timing, peru::P<IPlayInfo>& info, IAnimationRenderer* renderer,
                      IAudioRenderer* audio) override {
        ++timings;
        if (audio) ++audioPacedTimings;
        if (makeTiming)
            makeTiming(timing, info, renderer, audio);
        else
            CPlayerServices(&clock).createTiming(timing, info, renderer, audio);
    }
    // Returns at once and only moves the clock: 40 ms advances it by 0.04 seconds.
    void sleep(int32_t milliseconds) override { clock.advance(milliseconds / 1000.0); }
    int32_t waitForAny(peru::ISignal* const* signals, int32_t count, int64_t milliseconds) override {
        // A poll first, so a signal that is already set is reported with no delay and no clock
        // movement. A wait of 0 ms ends here and leaves the clock alone.
        int32_t found = peru::waitForAnySignal(signals, count, 0);
        if (found < 0 && milliseconds != 0) {
            found = peru::waitForAnySignal(signals, count, 1);
            if (found < 0) clock.advance(milliseconds / 1000.0);
        }
        // Locked only for the record, not during the wait, so a test can read the list meanwhile.
        // A wait appears in it once it has ended.
        std::lock_guard<std::mutex> guard(mutex);
        waits.push_back({count, milliseconds, found < 0});
        return found;
    }

    // Serves as a mark: take it before an action, then pass it to waitsSince or countSince to see
    // only the waits recorded after it.
    size_t waitCount() {
        std::lock_guard<std::mutex> guard(mutex);
        return waits.size();
    }
    // Waits since the given count.
    std::vector<SWait> waitsSince(size_t from) {
        std::lock_guard<std::mutex> guard(mutex);
        std::vector<SWait> result;
        for (size_t i = from; i < waits.size(); ++i) result.push_back(waits[i]);
        return result;
    }
    // Counts exact matches of all three values: a wait for 2 signals over 40 ms that timed out is
    // not counted when asked for 2, 40 and false.
    int countSince(size_t from, int32_t count, int64_t milliseconds, bool timedOut) {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (size_t i = from; i < waits.size(); ++i)
            n += waits[i].count == count && waits[i].milliseconds == milliseconds && waits[i].timedOut == timedOut;
        return n;
    }

    CManualClock clock;
    // Read without a lock on the thread that creates the timing, so set it before the player
    // starts.
    std::function<void(peru::P<IRenderTiming>&, peru::P<IPlayInfo>&, IAnimationRenderer*, IAudioRenderer*)>
        makeTiming;
    std::atomic<int> timings{0};
    std::atomic<int> audioPacedTimings{0};

private:
    std::mutex mutex;
    std::vector<SWait> waits;
};

// count frames of duration seconds each; frame k has time k x duration.
class CPlayRenderer : public peru::CObject, public virtual IAnimationRenderer {
public:
    CPlayRenderer(int32_t count, double duration) : count(count), duration(duration) {}

    // Counted before the fault runs, so an open that throws is included in opens.
    void open() override {
        ++opens;
        if (openFault) openFault();
    }
    void close() override { ++closes; }
    // Frame -1 stands before the first frame, so the following next lands on frame 0.
    void rewind() override {
        ++rewinds;
        frame.store(-1);
    }
    // Lands on the frame before the one at the time, as decoders do.
    void seek(double seconds, bool flag) override {
        std::lock_guard<std::mutex> guard(mutex);
        seeks.push_back(seconds);
        seekFlags.push_back(flag);
        // The number of frames drawn so far is also the index the next drawn frame will get, which
        // frameAfterSeek relies on.
        renderedAtSeek.push_back(renderedTimes.size());
        // With 0.1 second frames, 0.3 / 0.1 comes out just under 3, and the small addend keeps the
        // floor at 3. The frame becomes 2 and the following next moves to 3; a seek to 0 gives -1.
        frame.store(static_cast<int32_t>(std::floor(seconds / duration + 1e-9)) - 1);
    }
    // At the last frame it returns false without moving, so repeated calls stay at the end: with
    // count 3 it succeeds for frames 0, 1 and 2.
    bool next() override {
        if (frame.load() + 1 >= count) return false;
        frame.fetch_add(1);
        return true;
    }
    // Before the first frame the time is 0, the same as on frame 0, rather than negative.
    double getTime() override { return frame.load() < 0 ? 0.0 : frame.load() * duration; }
    double getFrameDuration() override { return duration; }
    double getDuration() override { return count * duration; }
    void render() override {
        {
            // The inner block frees the mutex before renderFault runs, so the fault may call
            // times() without locking up. The frame is already recorded if the fault throws.
            std::lock_guard<std::mutex> guard(mutex);
            renderedTimes.push_back(getTime());
        }
        ++rendered;
        if (renderFault) renderFault();
    }
    bool isCaching() override { return caching; }
    bool isBuffering() override { return false; }

    std::vector<double> times() {
        std::lock_guard<std::mutex> guard(mutex);
        return renderedTimes;
    }
    std::vector<double> seekTimes() {
        std::lock_guard<std::mutex> guard(mutex);
        return seeks;
    }
    // The first frame drawn after the last seek, or -1.
    double frameAfterSeek() {
        std::lock_guard<std::mutex> guard(mutex);
        // If 5 frames were drawn before the last seek, the stored index is 5: the result is -1
        // until a sixth is drawn, then that frame's time.
        if (renderedAtSeek.empty() || renderedAtSeek.back() >= renderedTimes.size()) return -1.0;
        return renderedTimes[renderedAtSeek.back()];
    }

    const int32_t count;
    const double duration;
    bool caching = false;
    std::function<void()> openFault;
    std::function<void()> renderFault;
    std::atomic<int32_t> frame{-1};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> rewinds{0};
    std::atomic<int> rendered{0};
    // Filled under the private mutex but read directly, so read it when no seek can be running.
    std::vector<bool> seekFlags;

private:
    std::mutex mutex;
    std::vector<double> renderedTimes;
    std::vector<double> seeks;
    std::vector<size_t> renderedAtSeek;
};

// Records; open raises engine error openCode when it is not 0.
class CPlaySound : public peru::CObject, public virtual IAudioRenderer {
public:
    void setBufferLength(double seconds) override { bufferLength.store(seconds); }
    double getBufferLength() override { return bufferLength.load(); }
    void open() override {
        ++opens;
        // The attempt is already counted when this throws. The cast gives the null message a
        // definite type for choosing the constructor.
        if (openCode != 0) throw CError(openCode, 0, static_cast<const char*>(nullptr));
    }
    void close() override { ++closes; }
    bool advance() override { return true; }
    // With no buffer reported free and the position fixed at 0, this sound makes no progress of
    // its own.
    bool isNextBufferFree() override { return false; }
    void fill() override {}
    double getSourceDuration() override { return 0.0; }
    double getPosition() override { return 0.0; }
    double getWrittenTime() override { return 0.0; }
    void pause() override {}
    void restart() override {}
    void rewind() override { ++rewinds; }
    // Stored as 1 or 0 so that the initial -1 still shows that no mute call has come; volume and
    // seekedTo start at -1 for the same reason.
    void setMute(bool value) override { mute.store(value ? 1 : 0); }
    void seek(double seconds) override { seekedTo.store(seconds); }
    void setVolume(double value) override { volume.store(value); }

    int32_t openCode = 0;
    std::atomic<double> bufferLength{0.0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> rewinds{0};
    std::atomic<int> mute{-1};
    std::atomic<double> volume{-1.0};
    std::atomic<double> seekedTo{-1.0};
};

// Hands out the renderers of the selected index (set them up before the player starts).
class CPlaySelector : public peru::CObject, public virtual IRendererSelector {
public:
    // Both lists grow together, a missing sound as null, so one index finds a renderer and its
    // sound.
    void add(IAnimationRenderer* renderer, IAudioRenderer* audio = nullptr) {
        renderers.emplace_back(renderer);
        sounds.emplace_back(audio);
    }
    void activate() override { ++activations; }
    int32_t getSelectedIndex() override { return index.load(); }
    void getAudioRenderer(peru::P<IAudioRenderer>& result) override {
        // Read once, so the range check and the access use the same index even if a test changes
        // it in between. An index outside the list, such as the initial -1, gives null.
        const int32_t i = index.load();
        result = i >= 0 && i < static_cast<int32_t>(sounds.size()) ? sounds[i] : nullptr;
    }
    void getRenderer(peru::P<IAnimationRenderer>& result) override {
        const int32_t i = index.load();
        result = i >= 0 && i < static_cast<int32_t>(renderers.size()) ? renderers[i] : nullptr;
    }
    void deactivate() override { ++deactivations; }

    std::atomic<int32_t> index{-1};
    std::atomic<int> activations{0};
    std::atomic<int> deactivations{0};

private:
    std::vector<peru::P<IAnimationRenderer>> renderers;
    std::vector<peru::P<IAudioRenderer>> sounds;
};

// Logs each notice as a word ("opening 0", "state 1 2", "error 30", ...).
class CPlayLog : public peru::CObject, public virtual IPlayerListener {
public:
    void onThreadStarted() override { add("threadStarted"); }
    void onNothingSelected() override { add("nothingSelected"); }
    void onOpening(int32_t entry) override { add("opening " + std::to_string(entry)); }
    void onOpened(int32_t entry, IPlayInfo* info) override {
        // Stored before the notice is logged, so a test that has seen "opened" in the log can read
        // the duration.
        openedDuration.store(info->getDuration());
        add("opened " + std::to_string(entry));
    }
    void onStarted() override { add("started"); }
    void onLooped() override { add("looped"); }
    void onBeforeFrame() override { add("before"); }
    void onAfterFrame() override { add("after"); }
    void onClosed() override { add("closed"); }
    void onStateChanged(int32_t newState, int32_t oldState) override {
        // The new state comes first: "state 1 2" is a change from 2 to 1.
        add("state " + std::to_string(newState) + " " + std::to_string(oldState));
    }
    void onError(const CError& error) override { add("error " + std::to_string(error.getCode())); }

    // Compares whole entries, so "opening" does not match "opening 0".
    int count(const std::string& word) {
        std::lock_guard<std::mutex> guard(mutex);
        int n = 0;
        for (const std::string& e : events) n += e == word;
        return n;
    }
    // Returns a copy, so the caller can walk it while the render thread keeps logging.
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> guard(mutex);
        return events;
    }

    std::atomic<double> openedDuration{-1.0};

private:
    void add(std::string word) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(std::move(word));
    }

    std::mutex mutex;
    std::vector<std::string> events;
};

// Reports buffering for its first bufferingPasses questions, then draws frames forever.
class CScriptTiming : public peru::CObject, public virtual IRenderTiming, public virtual IPlayInfo {
public:
    explicit CScriptTiming(int bufferingPasses) : bufferingPasses(bufferingPasses) {}
    void requestRestart() override { ++restartRequests; }
    void resume() override { ++resumes; }
    void start() override {}
    // There is no last frame, so a run on this timing does not finish by reaching the end.
    bool next() override { return true; }
    void render() override { ++rendered; }
    double getDelay() override { return delay; }
    // The old value is compared: with bufferingPasses 2 the first two questions answer true, the
    // third and later ones false.
    bool isBuffering() override { return asked++ < bufferingPasses; }
    void onBuffering() override { ++bufferings; }
    void onBufferingStarted() override { ++bufferingStarts; }
    void onBufferingEnded() override { ++bufferingEnds; }
    double getTime() override { return 0.0; }
    double getDuration() override { return 1.0; }

    const int bufferingPasses;
    // Seconds, so 0.04 spaces frames for 25 a second; a plain field, to be set before the render
    // thread reads it.
    double delay = 0.04;
    std::atomic<int> asked{0};
    std::atomic<int> restartRequests{0};
    std::atomic<int> resumes{0};
    std::atomic<int> rendered{0};
    std::atomic<int> bufferings{0};
    std::atomic<int> bufferingStarts{0};
    std::atomic<int> bufferingEnds{0};
};

}  // namespace reelforge::test
