// The silent output: nothing is played, but buffers take their time. The play head runs
// on the clock while data is queued and not paused, so the position and the done
// callbacks come as a sound card would give them. Everything happens inside the calls.
#include "platform/waveout/waveout.h"

#include <deque>
#include <mutex>

namespace waveout {

namespace {

constexpr uint64_t kSecond = 1000000000;

class NullDevice : public Device {
public:
    // The clock is read here so that the first update measures from opening, not from the clock's
    // own zero.
    NullDevice(Clock& clock, const Format& format, DoneCallback callback, void* instance)
        : clock(clock), format(format), callback(callback), instance(instance), last(clock.now()) {}

    ~NullDevice() override {
        std::lock_guard<std::mutex> hold(lock);
        dropAll();
    }

    uint32_t write(Header& header) override {
        if (!(header.flags & kHeaderPrepared)) return kUnprepared;
        std::lock_guard<std::mutex> hold(lock);
        // Brings the head and `last` up to now before the buffer joins. If the queue was empty,
        // the idle time moves `last` but not the head, so the new buffer is not credited with time
        // before its write.
        update();
        header.flags = (header.flags & ~kHeaderDone) | kHeaderQueued;
        // A trailing part of a frame is dropped, and a zero blockAlign counts as no frames instead
        // of dividing by zero.
        const uint64_t frames = format.blockAlign ? header.length / format.blockAlign : 0;
        queue.push_back({&header, frames});
        writtenFrames += frames;
        // A buffer of zero frames with nothing unplayed ahead of it is given back here, inside its
        // own write.
        update();
        return kNoError;
    }
    uint32_t pause() override {
        std::lock_guard<std::mutex> hold(lock);
        // Counts the time played so far before the flag stops the head; set the other way round,
        // that stretch would be lost.
        update();
        paused = true;
        return kNoError;
    }
    uint32_t restart() override {
        std::lock_guard<std::mutex> hold(lock);
        // Still paused here, so this moves `last` past the pause without moving the head. Clearing
        // the flag first would play the whole pause in one jump.
        update();
        paused = false;
        return kNoError;
    }
    uint32_t reset() override {
        std::lock_guard<std::mutex> hold(lock);
        // Buffers that have finished by now go back first, then dropAll returns the rest, so the
        // order of writing holds. The paused flag survives a reset.
        update();
        dropAll();
        headNs = 0;
        writtenFrames = 0;
        doneFrames = 0;
        return kNoError;
    }
    uint32_t getPosition(uint64_t& samples) override {
        std::lock_guard<std::mutex> hold(lock);
        update();
        samples = headFrames();
        return kNoError;
    }
    uint32_t setVolume(uint32_t levels) override {
        volume = levels;
        return kNoError;
    }
    const Format& getFormat() const override { return format; }
    const char* getName() const override { return "null"; }

private:
    struct Queued {
        Header* header;
        uint64_t frames;
    };

    uint64_t headFrames() const {
        // Whole seconds and the remainder are scaled apart, because headNs times 44100 would
        // overflow 64 bits after less than five days. For 2.5 s this gives 2 * 44100 + 22050 =
        // 110250.
        return headNs / kSecond * format.sampleRate + headNs % kSecond * format.sampleRate / kSecond;
    }

    // Moves the play head by the time since the last call, up to the end of the queued data.
    void update() {
        const std::chrono::nanoseconds now = clock.now();
        if (!paused && !queue.empty() && now > last) headNs += static_cast<uint64_t>((now - last).count());
        last = now;
        if (headFrames() >= writtenFrames) {
            // Ran dry: the head waits at the end for more data.
            const uint64_t whole = writtenFrames / format.sampleRate;
            const uint64_t rest = writtenFrames % format.sampleRate;
            // Rounds up so that headFrames gives the written count again. One frame at 44100 Hz
            // becomes 22676 ns, which reads back as 1; rounded down to 22675 it would read as 0
            // and the last buffer would stay queued.
            headNs = whole * kSecond + (rest * kSecond + format.sampleRate - 1) / format.sampleRate;
        }
        const uint64_t head = headFrames();
        // A buffer goes back once the head has reached its last frame, so one long step of the
        // clock can return several, oldest first.
        while (!queue.empty() && doneFrames + queue.front().frames <= head) {
            doneFrames += queue.front().frames;
            giveBack(queue.front().header);
            queue.pop_front();
        }
    }

    void giveBack(Header* header) {
        header->flags = (header->flags & ~kHeaderQueued) | kHeaderDone;
        // Runs after the flags change, so the callback sees the header done. The device's lock is
        // held, and it is not recursive: a callback that calls write or getPosition on this device
        // would deadlock.
        if (callback) callback(instance, header);
    }

    void dropAll() {
        while (!queue.empty()) {
            giveBack(queue.front().header);
            queue.pop_front();
        }
    }

    Clock& clock;
    Format format;
    DoneCallback callback;
    void* instance;
    std::mutex lock;
    std::deque<Queued> queue;
    std::chrono::nanoseconds last;
    uint64_t headNs = 0;
    uint64_t writtenFrames = 0;
    uint64_t doneFrames = 0;
    bool paused = false;
    uint32_t volume = 0xFFFFFFFF;
};

class NullBackend : public Backend {
public:
    // Held by reference, so a clock passed in must outlive the backend and the devices it opens.
    explicit NullBackend(Clock* clock) : clock(clock ? *clock : steadyClock()) {}
    const char* name() const override { return "null"; }
    uint32_t open(std::unique_ptr<Device>& device, const Format& format, DoneCallback callback,
                  void* instance) override {
        // The rate must not be zero because update divides by it.
        if (format.channels < 1 || format.channels > 2 || format.sampleRate == 0 ||
            (format.bitsPerSample != 8 && format.bitsPerSample != 16))
            return kBadFormat;
        device = std::make_unique<NullDevice>(clock, format, callback, instance);
        return kNoError;
    }

private:
    Clock& clock;
};

}  // namespace

std::unique_ptr<Backend> makeNullBackend(Clock* clock) { return std::make_unique<NullBackend>(clock); }

}  // namespace waveout
