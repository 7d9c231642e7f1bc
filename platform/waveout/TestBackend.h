// A wave output for tests: answers whatever result codes the test sets, keeps what
// was written, and plays buffers only when the test says so.
#pragma once

#include "platform/waveout/waveout.h"

#include <deque>
#include <functional>
#include <vector>

namespace waveout {

class TestBackend;

class TestDevice : public Device {
public:
    TestDevice(TestBackend& backend, const Format& format, DoneCallback callback, void* instance);
    ~TestDevice() override;

    uint32_t prepare(Header& header) override;
    uint32_t write(Header& header) override;
    uint32_t pause() override;
    uint32_t restart() override;
    uint32_t reset() override;
    uint32_t getPosition(uint64_t& samples) override;
    uint32_t setVolume(uint32_t levels) override;
    const Format& getFormat() const override { return format; }
    const char* getName() const override { return "test"; }

    // The first count queued buffers come back done; the position moves on by their frames.
    void complete(size_t count = 1);
    size_t queuedCount() const { return queued.size(); }

    Format format;
    // A copy of every buffer written, in order.
    std::vector<std::vector<uint8_t>> written;
    uint64_t position = 0;
    uint32_t volume = 0xFFFFFFFF;
    bool paused = false;
    int pauses = 0;
    int restarts = 0;
    int resets = 0;

private:
    void giveBack(Header* header);

    TestBackend& backend;
    DoneCallback callback;
    void* instance;
    std::deque<Header*> queued;
};

class TestBackend : public Backend {
public:
    const char* name() const override { return "test"; }
    uint32_t open(std::unique_ptr<Device>& device, const Format& format, DoneCallback callback,
                  void* instance) override;

    // The answer to each open by format; kNoError opens the device.
    std::function<uint32_t(const Format&)> openResult;
    uint32_t prepareResult = kNoError;
    uint32_t writeResult = kNoError;
    uint32_t pauseResult = kNoError;
    uint32_t restartResult = kNoError;
    uint32_t positionResult = kNoError;
    // Every format asked for, in order.
    std::vector<Format> tried;
    int opens = 0;
    int closes = 0;
    // The open device, null once it is closed.
    TestDevice* device = nullptr;
};

}  // namespace waveout
