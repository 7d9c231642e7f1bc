/*
 * Gives a test full control of an output: buffers finish when complete is called, and calls fail
 * when the backend's result fields say so. Each device reads those fields through a reference to
 * the backend that opened it, so results can be changed between calls and the backend must outlive
 * the device. Written headers wait in a queue until complete, reset or closing returns them,
 * oldest first.
 */
#include "platform/waveout/TestBackend.h"

namespace waveout {

TestDevice::TestDevice(TestBackend& backend, const Format& format, DoneCallback callback, void* instance)
    : format(format), backend(backend), callback(callback), instance(instance) {}

TestDevice::~TestDevice() {
    while (!queued.empty()) {
        giveBack(queued.front());
        queued.pop_front();
    }
    ++backend.closes;
    // Opening into a pointer that still holds a device records the new device before the old one
    // is destroyed. The comparison keeps the old one from wiping out that record.
    if (backend.device == this) backend.device = nullptr;
}

uint32_t TestDevice::prepare(Header& header) {
    if (backend.prepareResult != kNoError) return backend.prepareResult;
    return Device::prepare(header);
}

uint32_t TestDevice::write(Header& header) {
    if (backend.writeResult != kNoError) return backend.writeResult;
    if (!(header.flags & kHeaderPrepared)) return kUnprepared;
    header.flags = (header.flags & ~kHeaderDone) | kHeaderQueued;
    // Copies the bytes, so a test can still check them after the caller refills the buffer.
    written.emplace_back(header.data, header.data + header.length);
    queued.push_back(&header);
    return kNoError;
}

uint32_t TestDevice::pause() {
    if (backend.pauseResult != kNoError) return backend.pauseResult;
    paused = true;
    ++pauses;
    return kNoError;
}

uint32_t TestDevice::restart() {
    if (backend.restartResult != kNoError) return backend.restartResult;
    paused = false;
    ++restarts;
    return kNoError;
}

uint32_t TestDevice::reset() {
    ++resets;
    while (!queued.empty()) {
        giveBack(queued.front());
        queued.pop_front();
    }
    position = 0;
    return kNoError;
}

uint32_t TestDevice::getPosition(uint64_t& samples) {
    if (backend.positionResult != kNoError) return backend.positionResult;
    samples = position;
    return kNoError;
}

uint32_t TestDevice::setVolume(uint32_t levels) {
    volume = levels;
    return kNoError;
}

void TestDevice::complete(size_t count) {
    for (; count > 0 && !queued.empty(); --count) {
        Header* header = queued.front();
        queued.pop_front();
        // Popping the header and moving the position come before the callback, so code it runs
        // sees this buffer as already played.
        position += format.blockAlign ? header->length / format.blockAlign : 0;
        giveBack(header);
    }
}

void TestDevice::giveBack(Header* header) {
    header->flags = (header->flags & ~kHeaderQueued) | kHeaderDone;
    if (callback) callback(instance, header);
}

uint32_t TestBackend::open(std::unique_ptr<Device>& out, const Format& format, DoneCallback callback,
                           void* instance) {
    // Noted before the result is known, so refused formats are listed too. Without an openResult
    // function every open succeeds.
    tried.push_back(format);
    const uint32_t result = openResult ? openResult(format) : kNoError;
    if (result != kNoError) return result;
    auto made = std::make_unique<TestDevice>(*this, format, callback, instance);
    device = made.get();
    ++opens;
    out = std::move(made);
    return kNoError;
}

}  // namespace waveout
