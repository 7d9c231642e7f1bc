/*
 * Works out PCM formats, keeps the prepared flag on buffer headers, and decides which backend the
 * process uses. The decision goes from the environment value through chooseBackendName to a
 * backend maker, and its result lives in a static that later calls share. With no recognised name,
 * ALSA is wrapped together with the silent backend, and the wrapper tries them in that order at
 * each open.
 */
#include "platform/waveout/waveout.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace waveout {

Format makePcmFormat(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
    Format format;
    format.channels = channels;
    format.sampleRate = sampleRate;
    format.bitsPerSample = bitsPerSample;
    // Multiplies before dividing by 8: 16 bits on 2 channels give 32 / 8 = 4 bytes a frame.
    format.blockAlign = static_cast<uint16_t>(bitsPerSample * channels / 8);
    format.bytesPerSecond = format.blockAlign * sampleRate;
    return format;
}

uint32_t Device::prepare(Header& header) {
    if (!header.data && header.length) return kInvalidParameter;
    // Clears the done flag so a reused header does not look finished; a queued flag is left as it
    // stands.
    header.flags = (header.flags & ~kHeaderDone) | kHeaderPrepared;
    return kNoError;
}

uint32_t Device::unprepare(Header& header) {
    if (header.flags & kHeaderQueued) return kStillPlaying;
    header.flags &= ~kHeaderPrepared;
    return kNoError;
}

namespace {

class SteadyClock : public Clock {
public:
    std::chrono::nanoseconds now() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

class FallbackBackend : public Backend {
public:
    FallbackBackend(std::unique_ptr<Backend> first, std::unique_ptr<Backend> second)
        : first(std::move(first)), second(std::move(second)) {}
    const char* name() const override { return first->name(); }
    uint32_t open(std::unique_ptr<Device>& device, const Format& format, DoneCallback callback,
                  void* instance) override {
        const uint32_t result = first->open(device, format, callback, instance);
        // Just these two results lead to the second backend. A refused format or a busy device
        // goes back to the caller unchanged.
        if (result != kBadDeviceId && result != kNoDriver) return result;
        return second->open(device, format, callback, instance);
    }

private:
    std::unique_ptr<Backend> first;
    std::unique_ptr<Backend> second;
};

}  // namespace

Clock& steadyClock() {
    static SteadyClock clock;
    return clock;
}

std::unique_ptr<Backend> makeFallbackBackend(std::unique_ptr<Backend> first, std::unique_ptr<Backend> second) {
    return std::make_unique<FallbackBackend>(std::move(first), std::move(second));
}

std::string chooseBackendName(const char* setting) {
    // The comparison is exact and case-sensitive, and a null setting falls through to the empty
    // name.
    if (setting && std::strcmp(setting, "alsa") == 0) return "alsa";
    if (setting && std::strcmp(setting, "null") == 0) return "null";
    return "";
}

Backend& defaultBackend() {
    static std::unique_ptr<Backend> backend;
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string name = chooseBackendName(std::getenv("VISTALUME_AUDIO"));
        if (name == "null") backend = makeNullBackend();
        else if (name == "alsa") backend = makeAlsaBackend();
        else backend = makeFallbackBackend(makeAlsaBackend(), makeNullBackend());
    });
    return *backend;
}

}  // namespace waveout
