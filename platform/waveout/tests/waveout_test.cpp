// The wave output backends: the silent one on a clock the test moves, the fallback
// between backends, the choice by setting, and ALSA where a device exists.
#include "platform/waveout/TestBackend.h"
#include "platform/waveout/waveout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class ManualClock : public waveout::Clock {
public:
    std::chrono::nanoseconds now() override { return time; }
    // Starts away from zero, so a device that took the clock's reading itself as playing time
    // would give a wrong position. Time passes only when a test adds to it.
    std::chrono::nanoseconds time{1000s};
};

struct Returned {
    static void note(void* instance, waveout::Header* header) {
        static_cast<Returned*>(instance)->headers.push_back(header);
    }
    std::vector<waveout::Header*> headers;
};

class NullOutput : public ::testing::Test {
protected:
    void SetUp() override {
        backend = waveout::makeNullBackend(&clock);
        ASSERT_EQ(backend->open(device, waveout::makePcmFormat(2, 44100, 16), &Returned::note, &returned),
                  waveout::kNoError);
        for (int i = 0; i < 5; ++i) {
            // 176400 bytes are 44100 frames of 4 bytes, so each buffer lasts exactly one second
            // and the tests can count buffers in seconds.
            data[i].assign(176400, 0);
            headers[i].data = data[i].data();
            headers[i].length = 176400;
            ASSERT_EQ(device->prepare(headers[i]), waveout::kNoError);
        }
    }
    uint64_t position() {
        uint64_t samples = 0;
        EXPECT_EQ(device->getPosition(samples), waveout::kNoError);
        return samples;
    }

    ManualClock clock;
    Returned returned;
    std::unique_ptr<waveout::Backend> backend;
    std::unique_ptr<waveout::Device> device;
    std::vector<uint8_t> data[5];
    waveout::Header headers[5];
};

TEST_F(NullOutput, FiveSecondsWrittenPlayFiveSecondsAndComeBackInOrder) {
    for (auto& header : headers) ASSERT_EQ(device->write(header), waveout::kNoError);
    // The clock has not moved since opening, so five writes leave the head at the start.
    EXPECT_EQ(position(), 0u);
    clock.time += 2500ms;
    // 2.5 s at 44100 Hz are 110250 frames. Asking for the position is also what makes the device
    // give back the two finished buffers; the third is half played.
    EXPECT_EQ(position(), 110250u);
    ASSERT_EQ(returned.headers.size(), 2u);
    EXPECT_EQ(returned.headers[0], &headers[0]);
    EXPECT_TRUE(headers[0].flags & waveout::kHeaderDone);
    EXPECT_FALSE(headers[2].flags & waveout::kHeaderDone);
    clock.time += 2500ms;
    // 5 * 44100 = 220500: the head lands exactly on the end of the data, and the last buffer must
    // come back there, not a frame later.
    EXPECT_EQ(position(), 220500u);
    EXPECT_EQ(returned.headers.size(), 5u);
}

TEST_F(NullOutput, PauseHoldsThePositionAndResetBringsItToZero) {
    for (auto& header : headers) ASSERT_EQ(device->write(header), waveout::kNoError);
    clock.time += 1s;
    // No position was read since the clock moved, so pause itself has to count the second already
    // played.
    ASSERT_EQ(device->pause(), waveout::kNoError);
    clock.time += 10s;
    // The ten paused seconds add nothing, and just the first buffer is back.
    EXPECT_EQ(position(), 44100u);
    EXPECT_EQ(returned.headers.size(), 1u);
    ASSERT_EQ(device->restart(), waveout::kNoError);
    clock.time += 500ms;
    // Half a second after the restart adds 22050 to the 44100 frames from before the pause.
    EXPECT_EQ(position(), 66150u);
    ASSERT_EQ(device->reset(), waveout::kNoError);
    EXPECT_EQ(position(), 0u);
    // One buffer came back by playing and the other four by the reset.
    EXPECT_EQ(returned.headers.size(), 5u);
    clock.time += 1s;
    EXPECT_EQ(position(), 0u) << "nothing queued, nothing plays";
}

TEST_F(NullOutput, ThePlayHeadWaitsAtTheEndOfTheDataForMore) {
    ASSERT_EQ(device->write(headers[0]), waveout::kNoError);
    clock.time += 3s;
    // Three seconds pass over one second of data, so the head stops at 44100.
    EXPECT_EQ(position(), 44100u);
    ASSERT_EQ(device->write(headers[1]), waveout::kNoError);
    clock.time += 500ms;
    // The two dry seconds are not charged to the second buffer. It plays from its own write,
    // giving 44100 + 22050 = 66150; otherwise it would already have finished at 88200.
    EXPECT_EQ(position(), 66150u);
}

TEST_F(NullOutput, RefusesUnpreparedBuffersAndGivesQueuedOnesBackOnClose) {
    waveout::Header loose;
    loose.data = data[0].data();
    // Data and length are valid here, so the missing prepared flag is what makes the write fail.
    loose.length = 4;
    EXPECT_EQ(device->write(loose), waveout::kUnprepared);
    ASSERT_EQ(device->write(headers[0]), waveout::kNoError);
    EXPECT_EQ(device->unprepare(headers[0]), waveout::kStillPlaying);
    // Resets the pointer and so destroys the device; Device::reset is not what runs here.
    device.reset();
    // Just the queued buffer is returned, as the refused one never entered the queue.
    ASSERT_EQ(returned.headers.size(), 1u);
    EXPECT_TRUE(headers[0].flags & waveout::kHeaderDone);
}

TEST(WaveOutputChoice, FallsBackOnlyWhenTheFirstHasNoDevice) {
    // The first two answers mean there is no device and lead to the second backend. The other two
    // must reach the caller as they are.
    for (const uint32_t answer : {waveout::kBadDeviceId, waveout::kNoDriver, waveout::kAllocated, waveout::kBadFormat}) {
        auto first = std::make_unique<waveout::TestBackend>();
        auto second = std::make_unique<waveout::TestBackend>();
        first->openResult = [answer](const waveout::Format&) { return answer; };
        // Ownership moves into the fallback on the next line, so this plain pointer is the way to
        // look at the second backend afterwards. It stays valid while `both` lives.
        waveout::TestBackend* secondSeen = second.get();
        auto both = waveout::makeFallbackBackend(std::move(first), std::move(second));
        // Declared after `both` and so destroyed first, which matters because a closing TestDevice
        // still updates its backend.
        std::unique_ptr<waveout::Device> device;
        const uint32_t result = both->open(device, waveout::makePcmFormat(2, 44100, 16), nullptr, nullptr);
        const bool fallsBack = answer == waveout::kBadDeviceId || answer == waveout::kNoDriver;
        EXPECT_EQ(result, fallsBack ? waveout::kNoError : answer) << answer;
        EXPECT_EQ(secondSeen->opens, fallsBack ? 1 : 0) << answer;
    }
}

TEST(WaveOutputChoice, SettingNamesTheBackend) {
    const struct {
        const char* setting;
        // nullptr stands for an unset variable. An unknown name and the upper-case "NULL" both
        // select the default.
        const char* name;
    } cases[] = {{"alsa", "alsa"}, {"null", "null"}, {nullptr, ""}, {"", ""}, {"pulse", ""}, {"NULL", ""}};
    for (const auto& c : cases) EXPECT_EQ(waveout::chooseBackendName(c.setting), c.name) << (c.setting ? c.setting : "unset");
}

TEST(WaveOutputFormat, BlockAlignAndRateFollowTheFormat) {
    // One channel of 8 bits is 1 byte a frame, so the byte rate equals the sample rate. The stereo
    // case below has 4 bytes a frame and 4 * 22050 = 88200 bytes a second.
    const waveout::Format mono8 = waveout::makePcmFormat(1, 11025, 8);
    EXPECT_EQ(mono8.blockAlign, 1);
    EXPECT_EQ(mono8.bytesPerSecond, 11025u);
    const waveout::Format stereo16 = waveout::makePcmFormat(2, 22050, 16);
    EXPECT_EQ(stereo16.blockAlign, 4);
    EXPECT_EQ(stereo16.bytesPerSecond, 88200u);
}

struct Flags {
    static void note(void* instance, waveout::Header*) { static_cast<Flags*>(instance)->count.fetch_add(1); }
    std::atomic<int> count{0};
};

TEST(AlsaOutput, PlaysWhatIsWrittenWhereADeviceExists) {
    auto backend = waveout::makeAlsaBackend();
    Flags flags;
    // Declared after `flags`, so the device closes while the counter its callback uses still
    // exists.
    std::unique_ptr<waveout::Device> device;
    const uint32_t result = backend->open(device, waveout::makePcmFormat(2, 44100, 16), &Flags::note, &flags);
    // A machine without a sound device, or with a busy one, skips the test; another error fails it
    // at the next assertion.
    if (result == waveout::kBadDeviceId || result == waveout::kNoDriver || result == waveout::kAllocated)
        GTEST_SKIP() << "no usable sound device (" << result << ")";
    ASSERT_EQ(result, waveout::kNoError);
    // 0.3 s of a quiet square wave in two buffers.
    std::vector<uint8_t> data[2];
    waveout::Header headers[2];
    for (int i = 0; i < 2; ++i) {
        // 26460 bytes are 6615 frames, or 0.15 s for each buffer.
        data[i].resize(26460);
        // Sets just the high byte of each little-endian sample, which gives 1024 or -1024. The
        // sign changes every 200 bytes, or 50 frames, so a full wave takes 100 frames, about 441
        // Hz.
        for (size_t k = 0; k + 1 < data[i].size(); k += 2) data[i][k + 1] = (k / 200) % 2 ? 0x04 : 0xFC;
        headers[i].data = data[i].data();
        headers[i].length = static_cast<uint32_t>(data[i].size());
        ASSERT_EQ(device->prepare(headers[i]), waveout::kNoError);
        ASSERT_EQ(device->write(headers[i]), waveout::kNoError);
    }
    // The device runs on its own time; wait for it with a generous limit.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (flags.count.load() < 2 && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
    // Checks the count itself, since the loop above also ends when the limit passes.
    EXPECT_EQ(flags.count.load(), 2);
    uint64_t samples = 0;
    ASSERT_EQ(device->getPosition(samples), waveout::kNoError);
    EXPECT_GT(samples, 0u);
    // Two buffers of 6615 frames make 13230. The position is held to a range, not an exact value,
    // because real hardware sets the pace.
    EXPECT_LE(samples, 13230u);
}

}  // namespace
