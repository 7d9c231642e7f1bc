// The ALSA backend against ALSA's own file plugin: a "default" device that writes what
// it is given into a file and plays it at once, so the feeder, the volume and the
// queue handling can be judged without a sound card.
#include "platform/waveout/waveout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Counts atomically because the callback can run on the device's thread while the test thread
// reads.
struct Returned {
    static void note(void* instance, waveout::Header*) { static_cast<Returned*>(instance)->count.fetch_add(1); }
    std::atomic<int> count{0};
};

class AlsaFileOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char pattern[] = "/tmp/waveout-alsa-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::ofstream(folder + "/asound.conf") << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \""
                                               << folder << "/out.raw\"\n  format \"raw\"\n}\n";
        // Read by ALSA when it first loads its configuration, which no test here did yet.
        ::setenv("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str(), 1);
    }
    static void TearDownTestSuite() {
        // The files go first because rmdir removes only an empty folder.
        std::remove((folder + "/out.raw").c_str());
        std::remove((folder + "/asound.conf").c_str());
        ::rmdir(folder.c_str());
    }
    void SetUp() override {
        // Clears the output of the previous test, so played sees bytes from the current one alone.
        std::remove((folder + "/out.raw").c_str());
        backend = waveout::makeAlsaBackend();
    }
    std::vector<uint8_t> played() {
        std::ifstream in(folder + "/out.raw", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    static bool waitFor(const std::atomic<int>& count, int wanted) {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (count.load() < wanted && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(2ms);
        // Reads the count once more, so a buffer that came back just as the time ran out still
        // counts.
        return count.load() >= wanted;
    }

    // Opens the default device, its buffers coming back to `returned`.
    void open(uint16_t channels, uint32_t rate, uint16_t bits) {
        // A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(backend->open(device, waveout::makePcmFormat(channels, rate, bits), &Returned::note, &returned),
                  waveout::kNoError);
    }
    // A prepared header over bytes.
    waveout::Header prepared(std::vector<uint8_t>& bytes) {
        waveout::Header header;
        // The header points into the caller's vector, which must stay alive and keep its size
        // until the buffer has come back.
        header.data = bytes.data();
        header.length = static_cast<uint32_t>(bytes.size());
        device->prepare(header);
        return header;
    }

    static std::string folder;
    std::unique_ptr<waveout::Backend> backend;
    // Declared before the device and so destroyed after it: closing the device may still call back
    // into this counter.
    Returned returned;
    std::unique_ptr<waveout::Device> device;
};

std::string AlsaFileOutput::folder;

TEST_F(AlsaFileOutput, WritesTheBuffersInOrderWithTheVolumeOfEachChannel) {
    ASSERT_NO_FATAL_FAILURE(open(2, 44100, 16));
    // The left level is 0x8000, about half, and the right is 0x4000, about a quarter, so swapped
    // channels would show.
    ASSERT_EQ(device->setVolume(0x40008000), waveout::kNoError);
    std::vector<int16_t> samples[2];
    waveout::Header headers[2];
    for (int b = 0; b < 2; ++b) {
        samples[b].resize(2 * 3000);
        // The first buffer runs from -9000 to 8997 and the second from 11000 to 28997. Both signs
        // are scaled, and buffers played in the wrong order would not match.
        for (size_t i = 0; i < samples[b].size(); ++i) samples[b][i] = static_cast<int16_t>(b * 20000 + i * 3 - 9000);
        headers[b].data = reinterpret_cast<uint8_t*>(samples[b].data());
        headers[b].length = static_cast<uint32_t>(samples[b].size() * 2);
        ASSERT_EQ(device->prepare(headers[b]), waveout::kNoError);
        ASSERT_EQ(device->write(headers[b]), waveout::kNoError);
    }
    ASSERT_TRUE(waitFor(returned.count, 2));
    EXPECT_TRUE(headers[1].flags & waveout::kHeaderDone);
    uint64_t position = 0;
    ASSERT_EQ(device->getPosition(position), waveout::kNoError);
    EXPECT_EQ(position, 6000u);
    // This resets the pointer, which closes the device, before the file is read back.
    device.reset();

    const std::vector<uint8_t> bytes = played();
    // Two buffers of 3000 frames, with two channels of two bytes each, make 24000 bytes.
    ASSERT_EQ(bytes.size(), 2u * 6000 * 2);
    for (size_t k = 0; k < 12000; ++k) {
        const int16_t in = samples[k / 6000][k % 6000];
        const int16_t out = static_cast<int16_t>(bytes[2 * k] | bytes[2 * k + 1] << 8);
        // Even k is the left channel, and the division truncates toward zero. The first left
        // sample is -9000 * 32768 / 65535 = -4500, and the first right one is -8997 * 16384 /
        // 65535 = -2249.
        ASSERT_EQ(out, in * (k % 2 ? 16384 : 32768) / 65535) << k;
    }
}

TEST_F(AlsaFileOutput, EightBitSamplesAreScaledAroundTheirMiddle) {
    ASSERT_NO_FATAL_FAILURE(open(1, 22050, 8));
    device->setVolume(0x80008000);
    std::vector<uint8_t> samples = {0, 64, 128, 192, 255};
    waveout::Header header = prepared(samples);
    device->write(header);
    ASSERT_TRUE(waitFor(returned.count, 1));
    device.reset();
    // Each sample's distance from 128 is scaled by 32768 / 65535. For 0 that is -128 to -64,
    // giving 64; for 255 it is 127 to 63, giving 191. Scaling the raw byte would turn the silent
    // 128 into 64.
    const std::vector<uint8_t> expected = {64, 96, 128, 160, 191};
    EXPECT_EQ(played(), expected);
}

TEST_F(AlsaFileOutput, PausedBuffersWaitAndResetGivesThemBack) {
    ASSERT_NO_FATAL_FAILURE(open(2, 44100, 16));
    // 4410 frames of 4 bytes are a tenth of a second.
    std::vector<uint8_t> data(4410 * 4, 1);
    waveout::Header header = prepared(data);
    ASSERT_EQ(device->pause(), waveout::kNoError);
    ASSERT_EQ(device->write(header), waveout::kNoError);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(returned.count.load(), 0) << "nothing plays while paused";
    ASSERT_EQ(device->reset(), waveout::kNoError);
    // Checked without waiting, because reset must have handed the buffer back by the time it
    // returns.
    EXPECT_EQ(returned.count.load(), 1);
    EXPECT_TRUE(header.flags & waveout::kHeaderDone);
    // Starts at 1 so that the expected 0 has to come from the device.
    uint64_t position = 1;
    device->getPosition(position);
    EXPECT_EQ(position, 0u);

    // Lifts the pause set above. The header is then written again without a new prepare, since
    // coming back done does not undo the preparation.
    ASSERT_EQ(device->restart(), waveout::kNoError);
    ASSERT_EQ(device->write(header), waveout::kNoError);
    ASSERT_TRUE(waitFor(returned.count, 2));
    device->getPosition(position);
    // The count is 4410 because the reset started it afresh.
    EXPECT_EQ(position, 4410u);
}

TEST_F(AlsaFileOutput, ClosingGivesQueuedBuffersBack) {
    ASSERT_NO_FATAL_FAILURE(open(2, 44100, 16));
    std::vector<uint8_t> data(4410 * 4, 0);
    waveout::Header header = prepared(data);
    device->pause();
    device->write(header);
    // Closes the device while it is still paused, so the buffer cannot have come back by being
    // played.
    device.reset();
    EXPECT_EQ(returned.count.load(), 1);
    EXPECT_EQ(backend->open(device, waveout::makePcmFormat(6, 44100, 16), nullptr, nullptr), waveout::kBadFormat);
}

}  // namespace
