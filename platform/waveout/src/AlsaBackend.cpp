// ALSA output on the "default" device. The caller's buffers are queued; a feeder thread
// copies them, with the volume applied, in periods of about 20 ms into a device buffer
// of at most 100 ms. All ALSA calls are made under the device's lock in non-blocking
// mode, so pause, reset and close never wait behind a blocked write.
#include "platform/waveout/waveout.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace waveout {

namespace {

void quietErrors(const char*, int, const char*, int, const char*, ...) {}

// Maps a failed snd_pcm_open to a result code. ALSA returns negated errno values, so -EBUSY is
// matched as EBUSY after the sign change. Errors not listed become kError.
uint32_t openResult(int error) {
    switch (-error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return kBadDeviceId;
        case EBUSY:
        case EAGAIN:
            return kAllocated;
        case ENOMEM:
            return kNoMemory;
        default:
            return kError;
    }
}

// Shares one PCM between the callers and the feeder thread. Callers change the queue and the state
// under lock, and run does the writing. What was written is also kept in history, so that pause
// can drop the device's content and have it played again through resubmit. The done callback runs
// with lock held; it must not call a method of this device that takes the lock, because std::mutex
// is not recursive.
class AlsaDevice : public Device {
public:
    AlsaDevice(snd_pcm_t* pcm, const Format& format, DoneCallback callback, void* instance,
               snd_pcm_uframes_t periodFrames, snd_pcm_uframes_t bufferFrames, bool canPause)
        : pcm(pcm), format(format), callback(callback), instance(instance), periodFrames(periodFrames),
          bufferFrames(bufferFrames), canPause(canPause), period(periodFrames * format.blockAlign),
          history(bufferFrames * format.blockAlign), resubmit(bufferFrames * format.blockAlign) {
        // Started in the body, when all members exist, since run uses them at once. If a buffer
        // allocation above throws, no thread is left behind.
        feeder = std::thread([this] { run(); });
    }

    ~AlsaDevice() override {
        {
            std::lock_guard<std::mutex> hold(lock);
            // Set under the lock so that the feeder cannot miss it between testing stop and
            // starting to wait.
            stop = true;
        }
        wake.notify_all();
        // The lock must be free here: run needs it to get out of its wait and see stop.
        feeder.join();
        std::lock_guard<std::mutex> hold(lock);
        snd_pcm_drop(pcm);
        // Buffers that were not fully written still go back to their owner, marked done.
        dropAll();
        snd_pcm_close(pcm);
    }

    uint32_t write(Header& header) override {
        if (!(header.flags & kHeaderPrepared)) return kUnprepared;
        {
            std::lock_guard<std::mutex> hold(lock);
            header.flags = (header.flags & ~kHeaderDone) | kHeaderQueued;
            // The queue keeps a pointer, so the header and its data must stay valid until giveBack
            // marks the header done.
            queue.push_back(&header);
        }
        wake.notify_all();
        return kNoError;
    }

    uint32_t pause() override {
        std::lock_guard<std::mutex> hold(lock);
        if (paused) return kNoError;
        paused = true;
        // Nothing is sounding in the other states. The paused flag alone keeps the feeder from
        // writing more.
        if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) return kNoError;
        if (canPause && snd_pcm_pause(pcm, 1) == 0) {
            hwPaused = true;
            return kNoError;
        }
        // No pause in the device: drop what it holds and write it again on restart.
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) delay = 0;
        // delay is the number of frames written but not yet heard. No more can be brought back
        // than history still holds.
        const snd_pcm_uframes_t keep = std::min<snd_pcm_uframes_t>(delay, std::min(historyFrames, bufferFrames));
        snd_pcm_drop(pcm);
        takeFromHistory(keep);
        // The frames taken back are counted again when they are rewritten. With 10000 written and
        // 3000 unheard the position is 7000; after the drop framesWritten is 7000 with no delay,
        // so the position does not jump.
        framesWritten -= std::min<uint64_t>(framesWritten, keep);
        snd_pcm_prepare(pcm);
        return kNoError;
    }

    uint32_t restart() override {
        {
            std::lock_guard<std::mutex> hold(lock);
            paused = false;
            // If the device cannot leave its own pause, preparing it makes it ready for new
            // writes.
            if (hwPaused && snd_pcm_pause(pcm, 0) != 0) snd_pcm_prepare(pcm);
            hwPaused = false;
        }
        wake.notify_all();
        return kNoError;
    }

    uint32_t reset() override {
        std::lock_guard<std::mutex> hold(lock);
        snd_pcm_drop(pcm);
        snd_pcm_prepare(pcm);
        hwPaused = false;
        dropAll();
        // Frames saved by an earlier pause belong to the sound being discarded and must not play
        // after the reset.
        resubmitLeft = 0;
        historyFrames = 0;
        framesWritten = 0;
        return kNoError;
    }

    uint32_t getPosition(uint64_t& samples) override {
        std::lock_guard<std::mutex> hold(lock);
        if (broken) return kError;
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) delay = 0;
        // What was heard is what was written less what the device still holds. The min keeps the
        // unsigned difference from wrapping below zero.
        samples = framesWritten - std::min<uint64_t>(framesWritten, static_cast<uint64_t>(delay));
        return kNoError;
    }

    uint32_t setVolume(uint32_t value) override {
        std::lock_guard<std::mutex> hold(lock);
        levels = value;
        return kNoError;
    }

    const Format& getFormat() const override { return format; }
    const char* getName() const override { return "alsa"; }

private:
    void giveBack(Header* header) {
        // The flags change before the callback, so the callback already sees a finished header.
        header->flags = (header->flags & ~kHeaderQueued) | kHeaderDone;
        if (callback) callback(instance, header);
    }

    void dropAll() {
        while (!queue.empty()) {
            giveBack(queue.front());
            queue.pop_front();
        }
        frontOffset = 0;
    }

    // The last frames written, kept for a restart after a drop.
    void takeFromHistory(snd_pcm_uframes_t frames) {
        const size_t block = format.blockAlign;
        const size_t total = bufferFrames;
        // Frames still waiting from an earlier drop play after these; what the device and
        // this buffer hold together never exceeds one device buffer.
        const size_t waiting = std::min(resubmitLeft, total - frames);
        // Moves the waiting frames behind the space for the new ones, and comes first because the
        // copy below overwrites the start. The ranges can overlap, hence memmove.
        std::memmove(resubmit.data() + frames * block, resubmit.data() + resubmitOffset, waiting * block);
        // Steps back frames places in the ring; adding total first avoids an unsigned underflow.
        // With total 4800, historyEnd 100 and frames 300 it starts at 4600, reads to 4799 and goes
        // on from 0 to 99.
        size_t from = (historyEnd + total - frames) % total;
        for (size_t i = 0; i < frames; ++i) {
            std::memcpy(resubmit.data() + i * block, history.data() + from * block, block);
            from = (from + 1) % total;
        }
        resubmitOffset = 0;
        resubmitLeft = frames + waiting;
        historyFrames = 0;
    }

    void remember(const uint8_t* data, size_t frames) {
        const size_t block = format.blockAlign;
        for (size_t i = 0; i < frames; ++i) {
            // Overwrites the oldest frame once the ring is full; historyFrames then stays at
            // bufferFrames.
            std::memcpy(history.data() + historyEnd * block, data + i * block, block);
            historyEnd = (historyEnd + 1) % bufferFrames;
        }
        historyFrames = std::min<size_t>(historyFrames + frames, bufferFrames);
    }

    void copyWithVolume(uint8_t* out, const uint8_t* in, size_t frames) const {
        const size_t bytes = frames * format.blockAlign;
        if (levels == 0xFFFFFFFF) {
            std::memcpy(out, in, bytes);
            return;
        }
        // The low 16 bits are the level of the first channel, the high 16 bits that of the second.
        // Mono uses the low half.
        const int32_t level[2] = {static_cast<int32_t>(levels & 0xFFFF), static_cast<int32_t>(levels >> 16)};
        const int channels = format.channels;
        if (format.bitsPerSample == 16) {
            for (size_t i = 0; i < frames * channels; ++i) {
                int16_t sample;
                std::memcpy(&sample, in + 2 * i, 2);
                // At level 32768 a sample of 10000 becomes 5000. The largest product, -32768 *
                // 65535, still fits in 32 bits.
                sample = static_cast<int16_t>(sample * level[i % channels] / 65535);
                std::memcpy(out + 2 * i, &sample, 2);
            }
        } else {
            // Unsigned 8-bit samples are silent at 128, so the distance from 128 is scaled: at
            // level 32768, 228 becomes 178.
            for (size_t i = 0; i < frames * channels; ++i)
                out[i] = static_cast<uint8_t>((in[i] - 128) * level[i % channels] / 65535 + 128);
        }
    }

    // false when the device is gone.
    bool recover(int error) {
        // EPIPE reports an underrun; the stream has to be prepared again before it accepts data.
        if (error == -EPIPE) return snd_pcm_prepare(pcm) == 0;
        if (error == -ESTRPIPE) {
            int result;
            // After a system suspend the resume may need several tries. The lock is released
            // during the sleep so that callers are not held up, and taken again before returning
            // because run still counts on owning it. State may have changed meanwhile, so run
            // starts its loop afresh after recover.
            while ((result = snd_pcm_resume(pcm)) == -EAGAIN) {
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                lock.lock();
            }
            return result == 0 || snd_pcm_prepare(pcm) == 0;
        }
        return snd_pcm_prepare(pcm) == 0;
    }

    void run() {
        std::unique_lock<std::mutex> hold(lock);
        while (!stop) {
            if (paused || broken || (queue.empty() && resubmitLeft == 0)) {
                // The loop tests its conditions again after waking, so a spurious wakeup does no
                // harm.
                wake.wait(hold);
                continue;
            }
            const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
            if (avail < 0) {
                if (!recover(static_cast<int>(avail))) {
                    broken = true;
                    dropAll();
                }
                continue;
            }
            const bool again = resubmitLeft > 0;
            // Frames taken back by a pause are older than anything in the queue and go first.
            const size_t pending = again ? resubmitLeft : (queue.front()->length - frontOffset) / format.blockAlign;
            // A buffer with less than one frame, an empty one included, has nothing to write and
            // goes back when its turn comes.
            if (pending == 0) {
                giveBack(queue.front());
                queue.pop_front();
                frontOffset = 0;
                continue;
            }
            const size_t want = std::min<size_t>(pending, periodFrames);
            if (static_cast<size_t>(avail) < want) {
                // Sleeps about as long as the missing room takes to play: 960 frames wanted with
                // 480 free at 48000 Hz gives 10 ms. The minimum of 2 ms prevents a busy loop when
                // the division yields 0.
                const auto wait = std::max<int64_t>(2, (want - avail) * 1000 / format.sampleRate);
                wake.wait_for(hold, std::chrono::milliseconds(wait));
                continue;
            }
            const uint8_t* source = again ? resubmit.data() + resubmitOffset : queue.front()->data + frontOffset;
            // Resubmitted frames come from history, which was filled after scaling. Applying the
            // volume again would make them too quiet.
            if (again) std::memcpy(period.data(), source, want * format.blockAlign);
            else copyWithVolume(period.data(), source, want);
            const snd_pcm_sframes_t done = snd_pcm_writei(pcm, period.data(), want);
            if (done == -EAGAIN) continue;
            if (done < 0) {
                if (!recover(static_cast<int>(done))) {
                    broken = true;
                    dropAll();
                }
                continue;
            }
            remember(period.data(), static_cast<size_t>(done));
            // A write may accept fewer frames than asked for, so all counters move by done and not
            // by want.
            framesWritten += static_cast<uint64_t>(done);
            const size_t bytes = static_cast<size_t>(done) * format.blockAlign;
            if (again) {
                resubmitOffset += bytes;
                resubmitLeft -= static_cast<size_t>(done);
            } else {
                frontOffset += bytes;
                // The buffer goes back once its last whole frame is in the device, which is before
                // that frame is heard. Leftover bytes smaller than a frame are skipped.
                if (queue.front()->length - frontOffset < format.blockAlign) {
                    giveBack(queue.front());
                    queue.pop_front();
                    frontOffset = 0;
                }
            }
            // The end of the data may lie below the start threshold.
            if (queue.empty() && resubmitLeft == 0 && snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED)
                snd_pcm_start(pcm);
        }
    }

    snd_pcm_t* pcm;
    Format format;
    DoneCallback callback;
    void* instance;
    snd_pcm_uframes_t periodFrames;
    snd_pcm_uframes_t bufferFrames;
    bool canPause;

    std::mutex lock;
    std::condition_variable wake;
    std::deque<Header*> queue;
    // Bytes of the front buffer already handed to the device.
    size_t frontOffset = 0;
    // Frames accepted by the device since the last reset, less those a pause took back.
    uint64_t framesWritten = 0;
    uint32_t levels = 0xFFFFFFFF;
    bool paused = false;
    // Set only when the device itself was paused, so restart knows whether it has a pause to lift.
    bool hwPaused = false;
    bool stop = false;
    bool broken = false;
    std::vector<uint8_t> period;
    // Ring of the last bufferFrames frames as written. historyEnd is the frame slot to fill next.
    std::vector<uint8_t> history;
    size_t historyEnd = 0;
    size_t historyFrames = 0;
    std::vector<uint8_t> resubmit;
    // This offset is in bytes, while resubmitLeft counts frames.
    size_t resubmitOffset = 0;
    size_t resubmitLeft = 0;
    std::thread feeder;
};

class AlsaBackend : public Backend {
public:
    // The handler applies to the whole process and replaces ALSA's own, which prints to stderr.
    AlsaBackend() { snd_lib_error_set_handler(quietErrors); }
    const char* name() const override { return "alsa"; }

    uint32_t open(std::unique_ptr<Device>& device, const Format& format, DoneCallback callback,
                  void* instance) override {
        if (format.channels < 1 || format.channels > 2 || format.sampleRate == 0 ||
            (format.bitsPerSample != 8 && format.bitsPerSample != 16))
            return kBadFormat;
        snd_pcm_t* pcm = nullptr;
        // In non-blocking mode a busy device is reported at once, and a write without room returns
        // -EAGAIN.
        const int opened = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (opened < 0) return openResult(opened);

        snd_pcm_hw_params_t* hw;
        snd_pcm_hw_params_alloca(&hw);
        const snd_pcm_format_t sampleFormat = format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
            snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
            snd_pcm_hw_params_set_format(pcm, hw, sampleFormat) < 0 ||
            snd_pcm_hw_params_set_channels(pcm, hw, format.channels) < 0 ||
            snd_pcm_hw_params_set_rate(pcm, hw, format.sampleRate, 0) < 0) {
            snd_pcm_close(pcm);
            return kBadFormat;
        }
        // Times are in microseconds. They are requests, so the sizes actually granted are read
        // back below.
        unsigned int bufferTime = 100000;
        unsigned int periodTime = 20000;
        int direction = 0;
        snd_pcm_hw_params_set_buffer_time_max(pcm, hw, &bufferTime, &direction);
        direction = 0;
        snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, &direction);
        if (snd_pcm_hw_params(pcm, hw) < 0) {
            snd_pcm_close(pcm);
            return kBadFormat;
        }
        snd_pcm_uframes_t periodFrames = 0, bufferFrames = 0;
        snd_pcm_hw_params_get_period_size(hw, &periodFrames, &direction);
        snd_pcm_hw_params_get_buffer_size(hw, &bufferFrames);
        // The feeder waits for room for up to a full period, which a smaller buffer could never
        // offer.
        if (periodFrames == 0 || bufferFrames < periodFrames) {
            snd_pcm_close(pcm);
            return kError;
        }
        const bool canPause = snd_pcm_hw_params_can_pause(hw) != 0;

        snd_pcm_sw_params_t* sw;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm, sw) == 0) {
            // Playback starts by itself once one period is written; run starts shorter sounds
            // explicitly.
            snd_pcm_sw_params_set_start_threshold(pcm, sw, periodFrames);
            snd_pcm_sw_params_set_avail_min(pcm, sw, periodFrames);
            snd_pcm_sw_params(pcm, sw);
        }
        if (snd_pcm_prepare(pcm) < 0) {
            snd_pcm_close(pcm);
            return kError;
        }
        try {
            // From here the device owns pcm and closes it in its destructor. If construction
            // throws, that destructor does not run, so the handler closes pcm itself.
            device = std::make_unique<AlsaDevice>(pcm, format, callback, instance, periodFrames, bufferFrames,
                                                  canPause);
        } catch (const std::bad_alloc&) {
            snd_pcm_close(pcm);
            return kNoMemory;
        }
        return kNoError;
    }
};

}  // namespace

std::unique_ptr<Backend> makeAlsaBackend() { return std::make_unique<AlsaBackend>(); }

}  // namespace waveout
