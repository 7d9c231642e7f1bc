// The wave audio output over ALSA, with ALSA's file plugin as the "default" device: the
// feeder thread hands buffers back while the renderer keeps three of them queued, and
// the file holds the sound in order.
#include "engine/audio/AudioRenderer.h"
#include "engine/testsupport/AudioFakes.h"

#include <gtest/gtest.h>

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

TEST(AlsaAudioOutput, PlaysTheWholeSourceInOrderThroughTheFeeder) {
    char pattern[] = "/tmp/alsa-output-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string raw = folder + "/out.raw";
    std::ofstream(folder + "/asound.conf") << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" << raw
                                           << "\"\n  format \"raw\"\n}\n";
    // Read by ALSA when it first loads its configuration: this program's only ALSA user.
    ::setenv("ALSA_CONFIG_PATH", (folder + "/asound.conf").c_str(), 1);
    {
        auto backend = waveout::makeAlsaBackend();
        auto source = peru::makeObject<reelforge::test::CRampSource>(44100, 22050, 1000, 1, -11025);
        auto output = peru::makeObject<reelforge::CAudioRenderer>(source.get(), false, backend.get());
        output->setBufferLength(0.1);
        output->open();
        EXPECT_STREQ(output->getOutputName(), "alsa");
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            output->fill();
            if (output->isNextBufferFree() && !output->advance()) break;
            ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the output stopped taking buffers";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_NEAR(output->getPosition(), 0.5, 1e-9);
        EXPECT_NEAR(output->getWrittenTime(), 0.5, 1e-9);
        output->close();
    }
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // Five buffers of sound; the end of the source is found while filling a sixth, which
    // goes out as silence.
    ASSERT_EQ(bytes.size(), 6u * 17640);
    for (size_t frame = 0; frame < 6 * 4410; ++frame) {
        const int16_t left = static_cast<int16_t>(bytes[4 * frame] | bytes[4 * frame + 1] << 8);
        const int16_t right = static_cast<int16_t>(bytes[4 * frame + 2] | bytes[4 * frame + 3] << 8);
        const int16_t expected = frame < 22050 ? static_cast<int16_t>(frame - 11025) : 0;
        ASSERT_EQ(left, expected) << frame;
        ASSERT_EQ(right, expected) << frame;
    }
    std::remove(raw.c_str());
    std::remove((folder + "/asound.conf").c_str());
    ::rmdir(folder.c_str());
}

}  // namespace
