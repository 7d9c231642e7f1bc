// Wave audio output: open a PCM device, queue buffers, learn when each has been
// played, and read the playing position in samples. Backends: ALSA, a silent
// device that keeps time on a clock, and a scripted one for tests. Stands alone:
// no base library.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace waveout {

// Result codes, numbered as callers compare them.
enum : uint32_t {
    kNoError = 0,
    kError = 1,
    kBadDeviceId = 2,
    kAllocated = 4,
    kInvalidHandle = 5,
    kNoDriver = 6,
    kNoMemory = 7,
    kInvalidParameter = 11,
    kBadFormat = 32,
    kStillPlaying = 33,
    kUnprepared = 34,
    kSync = 35,
};

struct Format {
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    uint16_t blockAlign = 4;
    uint32_t bytesPerSecond = 176400;
};

// Interleaved PCM: 8-bit unsigned or 16-bit signed little-endian samples.
Format makePcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

enum : uint32_t { kHeaderDone = 1, kHeaderPrepared = 2, kHeaderQueued = 16 };

// A buffer the caller owns; the device holds it from write until the done callback.
struct Header {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t flags = 0;
};

// Runs on the device's own thread, or inside reset and close; it must only note the fact.
using DoneCallback = void (*)(void* instance, Header* header);

// One open output. Destroying it closes it; buffers still queued come back done first.
class Device {
public:
    virtual ~Device() = default;
    virtual uint32_t prepare(Header& header);
    virtual uint32_t unprepare(Header& header);
    // Queues a prepared buffer behind the others.
    virtual uint32_t write(Header& header) = 0;
    virtual uint32_t pause() = 0;
    virtual uint32_t restart() = 0;
    // Hands every queued buffer back done and sets the position to 0.
    virtual uint32_t reset() = 0;
    // Frames played since open or the last reset.
    virtual uint32_t getPosition(uint64_t& samples) = 0;
    // Left level in the low 16 bits, right in the high 16 bits; 0xFFFF is full.
    virtual uint32_t setVolume(uint32_t levels) = 0;
    virtual const Format& getFormat() const = 0;
    // The backend that opened it ("alsa", "null", "test").
    virtual const char* getName() const = 0;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    // kBadFormat when the device does not take the format.
    virtual uint32_t open(std::unique_ptr<Device>& device, const Format& format, DoneCallback callback,
                          void* instance) = 0;
};

// Time for the silent device; the steady clock unless a test gives its own.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds now() = 0;
};
Clock& steadyClock();

// ALSA's "default" device: buffers are written by a feeder thread in periods of about
// 20 ms into a device buffer of at most 100 ms.
std::unique_ptr<Backend> makeAlsaBackend();
// No sound: a play head runs on the clock from the first write while data is queued.
std::unique_ptr<Backend> makeNullBackend(Clock* clock = nullptr);
// The first backend, or the second when the first finds no device.
std::unique_ptr<Backend> makeFallbackBackend(std::unique_ptr<Backend> first, std::unique_ptr<Backend> second);

// "alsa", "null", or "" for ALSA falling back to null; from the value of VISTALUME_AUDIO.
std::string chooseBackendName(const char* setting);
// The process's backend, chosen from VISTALUME_AUDIO the first time it is asked for.
Backend& defaultBackend();

}  // namespace waveout
