/*
 * Plays an extractor's audio through a wave-out device, using three buffers in a ring. After open
 * has settled a device format and prepared the buffers, fill pulls chunks through the converter
 * into the current buffer and hands it to the device, and advance moves to the next one. A done
 * flag of 1 means the renderer owns that buffer, 0 that the device does; onDone gives it back.
 * rewind and seek drop what is queued, and the playing position is the seek target plus the
 * device's own sample count.
 */
#include "engine/audio/AudioRenderer.h"

#include "engine/media/BufferedAudioExtractor.h"
#include "engine/core/Error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace reelforge {

namespace {

// Tried in this order until the device takes one.
const struct {
    // Only a kBadFormat answer moves on to the next entry; other errors end the search.
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
} kFormats[] = {{2, 44100, 16}, {2, 22050, 16}, {2, 44100, 8}, {2, 22050, 8},
                {1, 22050, 16}, {1, 22050, 8},  {1, 11025, 16}, {1, 11025, 8}};

[[noreturn]] void fail(uint32_t result) { throw CError(24, static_cast<int32_t>(result), static_cast<const char*>(nullptr)); }

}  // namespace

CAudioRenderer::CAudioRenderer(IAudioExtractor* given, bool readAhead, waveout::Backend* chosen)
    : source(given), backend(chosen ? *chosen : waveout::defaultBackend()) {
    // No buffer is with the device yet, so the first fill may write at once.
    for (auto& flag : done) flag.store(1);
    if (readAhead && given) {
        // The size is one second of 16-bit audio in bytes: 2 channels at 44100 give 176400.
        source = peru::makeObject<CBufferedAudioExtractor>(given, given->getChannels() * given->getSampleRate() * 2);
    }
}

CAudioRenderer::~CAudioRenderer() {
    // close can throw, for instance from the source, and an exception leaving a destructor would
    // end the program.
    try {
        close();
    } catch (...) {
    }
}

// Finds the buffer by its header's address. The release store pairs with the acquire load in
// fillCurrent, as the call may come from another thread.
void CAudioRenderer::onDone(void* instance, waveout::Header* header) {
    auto* self = static_cast<CAudioRenderer*>(instance);
    for (int i = 0; i < 3; ++i) {
        if (header == &self->headers[i]) self->done[i].store(1, std::memory_order_release);
    }
}

void CAudioRenderer::openDevice() {
    for (const auto& candidate : kFormats) {
        const waveout::Format wanted = waveout::makePcmFormat(candidate.channels, candidate.rate, candidate.bits);
        std::unique_ptr<waveout::Device> opened;
        const uint32_t result = backend.open(opened, wanted, &CAudioRenderer::onDone, this);
        switch (result) {
            case waveout::kNoError:
                device = std::move(opened);
                format = wanted;
                // The volume may have been set while no device was open, or on an earlier device.
                applyVolume();
                return;
            case waveout::kBadFormat:
                continue;
            case waveout::kBadDeviceId:
            case waveout::kNoDriver:
            case waveout::kNoMemory:
                throw CError(30, 0, static_cast<const char*>(nullptr));
            case waveout::kAllocated:
            case waveout::kSync: {
                char text[64];
                std::snprintf(text, sizeof text, "waveOutOpen result = %u", result);
                throw CError(31, 0, text);
            }
            default:
                device.reset();
                fail(result);
        }
    }
    fail(waveout::kBadFormat);
}

void CAudioRenderer::closeDevice() {
    if (!device) return;
    // Stops playback so that the device gives up its queued buffers, which must happen before
    // their headers are unprepared. The later device.reset() destroys the device object itself.
    device->reset();
    for (auto& header : headers) device->unprepare(header);
    device.reset();
}

void CAudioRenderer::open() {
    source->open();
    sourceOpen = true;
    try {
        openDevice();
        // Whole frames only, so a buffer never ends inside a frame; at least one, at most 60 s.
        const double wanted = bufferLength * format.bytesPerSecond;
        // Written as a negated range so that a NaN length fails too.
        if (!(wanted >= format.blockAlign && wanted <= 60.0 * format.bytesPerSecond)) fail(waveout::kInvalidParameter);
        // Rounds down to whole frames: 0.1 s of 16-bit mono at 11025 is 2205 bytes, which becomes
        // 2204.
        const uint32_t bytes = static_cast<uint32_t>(wanted) / format.blockAlign * format.blockAlign;
        for (int i = 0; i < 3; ++i) {
            buffers[i].assign(bytes, 0);
            headers[i] = waveout::Header{};
            headers[i].data = buffers[i].data();
            headers[i].length = bytes;
            const uint32_t result = device->prepare(headers[i]);
            if (result != waveout::kNoError) {
                for (auto& header : headers) device->unprepare(header);
                fail(result);
            }
            done[i].store(1);
        }
        // 8-bit output is converted through 16-bit samples, one buffer's worth.
        if (format.bitsPerSample == 8) staging.assign(bytes, 0);
        else staging.clear();
        converter.clear();
        converter.setInput(nullptr, 0);
        converter.setOutputFormat(format.sampleRate, format.channels);
        makeCurrent(0);
        rewind();
    } catch (...) {
        device.reset();
        sourceOpen = false;
        source->close();
        throw;
    }
}

void CAudioRenderer::close() {
    if (!sourceOpen && !device) return;
    // Needs the source still open, as it resets it; the buffers are freed only after closeDevice,
    // because the headers point into them.
    rewind();
    if (sourceOpen) {
        sourceOpen = false;
        source->close();
    }
    closeDevice();
    for (auto& buffer : buffers) std::vector<uint8_t>().swap(buffer);
    std::vector<int16_t>().swap(staging);
    target = nullptr;
    targetFrames = 0;
}

void CAudioRenderer::makeCurrent(int index) {
    currentWritten = false;
    current = index;
    if (format.bitsPerSample == 8) {
        target = staging.data();
        // Staging holds one 16-bit sample per output byte, so 22050 bytes of 8-bit stereo make
        // 11025 frames.
        targetFrames = static_cast<uint32_t>(staging.size() * 2 / (format.channels * 2u));
    } else {
        target = reinterpret_cast<int16_t*>(buffers[index].data());
        targetFrames = static_cast<uint32_t>(buffers[index].size() / (format.channels * 2u));
    }
    converter.setOutput(target, targetFrames);
}

// Any failure closes the source and the device before the exception goes on, so open is needed
// before playing again.
void CAudioRenderer::fill() {
    try {
        fillCurrent();
    } catch (...) {
        close();
        throw;
    }
}

// Does nothing if the buffer is still with the device or was already written since the last
// makeCurrent. Otherwise it loops, taking as many chunks as the buffer needs, while the converter
// remembers how far the output has got.
void CAudioRenderer::fillCurrent() {
    if (!device || !target || currentWritten) return;
    const int i = current;
    while (done[i].load(std::memory_order_acquire)) {
        if (converter.getInputFrames() == 0) {
            // The padded last buffer went out earlier, so there is nothing more to write.
            if (exhausted) break;
            if (source->next()) {
                // The member keeps the chunk alive while the converter reads from its data,
                // possibly over several buffers.
                source->getChunk(chunk);
                if (chunk) {
                    const int32_t channels = chunk->getChannels();
                    const int32_t rate = chunk->getSampleRate();
                    if (channels < 1 || channels > 2 || rate <= 0) fail(waveout::kBadFormat);
                    converter.setInputFormat(rate, channels);
                    converter.setInput(static_cast<const int16_t*>(chunk->getData()),
                                       static_cast<uint32_t>(std::max(chunk->getSampleCount(), 0)));
                } else {
                    converter.setInput(nullptr, 0);
                }
            } else {
                exhausted = true;
                chunk = nullptr;
                converter.setInput(nullptr, 0);
            }
        }
        converter.convert(nullptr, nullptr);

        const size_t sampleBytes = format.bitsPerSample / 8;
        uint32_t written;
        if (converter.getInputFrames() == 0 && exhausted) {
            // The source has ended, so the rest becomes silence. With 11025 frames of room and
            // 1025 left, 10000 are audio; in 16-bit stereo, written is 40000 bytes.
            const uint32_t filled = targetFrames - converter.getOutputFrames();
            std::fill(target + static_cast<size_t>(filled) * format.channels,
                      target + static_cast<size_t>(targetFrames) * format.channels, int16_t(0));
            converter.setOutput(target + static_cast<size_t>(targetFrames) * format.channels, 0);
            // Only the audio itself counts, in the device's bytes.
            written = filled * format.channels * static_cast<uint32_t>(sampleBytes);
        } else {
            written = headers[i].length;
        }
        // Muting replaces the samples after conversion, so the source and the timing run on as
        // usual.
        if (mute) std::fill(target, target + static_cast<size_t>(targetFrames) * format.channels, int16_t(0));
        if (converter.getOutputFrames() > 0) continue;

        // Sample 0 becomes 128, the middle of the unsigned range; 32767 becomes 255, and -32768
        // gives 256, cut to 0.
        if (format.bitsPerSample == 8) {
            // Every sample of the buffer: its high byte, made unsigned.
            uint8_t* out = buffers[i].data();
            const size_t samples = buffers[i].size();
            for (size_t k = 0; k < samples; ++k)
                out[k] = static_cast<uint8_t>((static_cast<uint16_t>(staging[k]) >> 8) + 128);
        }
        // Cleared before the write, because onDone may run before write returns; clearing it
        // afterwards could erase that signal and leave the buffer taken forever.
        done[i].store(0, std::memory_order_release);
        const uint32_t result = device->write(headers[i]);
        if (result != waveout::kNoError) {
            done[i].store(1, std::memory_order_release);
            fail(result);
        }
        writtenBytes += written;
        currentWritten = true;
        break;
    }
}

// Answers true while there is input left to convert or a buffer still with the device, so the last
// audio is heard before the caller stops.
bool CAudioRenderer::advance() {
    makeCurrent((current + 1) % 3);
    if (converter.getInputFrames() > 0 || !exhausted) return true;
    for (const auto& flag : done) {
        if (!flag.load(std::memory_order_acquire)) return true;
    }
    return false;
}

bool CAudioRenderer::isNextBufferFree() { return done[(current + 1) % 3].load(std::memory_order_acquire) != 0; }

double CAudioRenderer::getSourceDuration() { return source->getDuration(); }

double CAudioRenderer::getWrittenTime() {
    // Before the first successful open the format has no byte rate to divide by.
    if (format.bytesPerSecond == 0) return 0.0;
    return static_cast<double>(writtenBytes) / format.bytesPerSecond;
}

double CAudioRenderer::getPosition() {
    if (!device) return -1.0;
    uint64_t samples = 0;
    if (device->getPosition(samples) != waveout::kNoError) {
        // The device may have gone away: open it once more.
        device.reset();
        try {
            openDevice();
        } catch (const CError&) {
            device.reset();
        }
        if (!device) return -1.0;
        // Headers have to be prepared for the device that plays them, and the new one holds no
        // buffer yet.
        for (int i = 0; i < 3; ++i) {
            device->prepare(headers[i]);
            done[i].store(1);
        }
        if (device->getPosition(samples) != waveout::kNoError) return -1.0;
    }
    double position = positionBase + static_cast<double>(samples) / format.sampleRate;
    // The device also counts the silence that pads the last buffer; writtenBytes does not, so the
    // position stops where the audio ends.
    if (exhausted) position = std::min(position, positionBase + getWrittenTime());
    return position;
}

void CAudioRenderer::pause() {
    if (!device) return;
    const uint32_t result = device->pause();
    if (result != waveout::kNoError) fail(result);
}

void CAudioRenderer::restart() {
    if (!device) return;
    const uint32_t result = device->restart();
    if (result != waveout::kNoError) fail(result);
}

void CAudioRenderer::rewind() {
    writtenBytes = 0;
    converter.clear();
    // The converter lets go of the chunk's data before the chunk itself is released below.
    converter.setInput(nullptr, 0);
    positionBase = 0.0;
    // Buffer 0 with its conversion target: the next fill must not write into another one.
    if (target) makeCurrent(0);
    else current = 0;
    exhausted = false;
    chunk = nullptr;
    source->reset();
    // The done flags are not touched here: the device returns its queued buffers and onDone sets
    // them.
    if (device) device->reset();
}

void CAudioRenderer::seek(double seconds) {
    rewind();
    // Set after rewind, which zeroes it. At 44100, a seek to 10 s and 22050 samples played give a
    // position of 10.5.
    positionBase = seconds;
    source->seek(seconds);
    // Steps on until the source's time is past the target. If the source ends first, exhausted
    // stays false and the next fill finds the end itself.
    while (seconds >= source->getTime()) {
        if (!source->next()) break;
    }
    converter.setInput(nullptr, 0);
}

void CAudioRenderer::setVolume(double value) {
    volume = value;
    applyVolume();
}

void CAudioRenderer::applyVolume() {
    if (!device) return;
    const double scaled = volume * 65535.0;
    // Clamps to 16 bits, with NaN ending up as 0. The same level goes into the low word for left
    // and the high word for right: 0.5 gives 32767 in both.
    const uint32_t level = scaled >= 65535.0 ? 65535u : scaled > 0.0 ? static_cast<uint32_t>(scaled) : 0u;
    device->setVolume(level | level << 16);
}

}  // namespace reelforge
