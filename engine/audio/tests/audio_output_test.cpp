// The wave audio output over the scripted device: format choice, the three buffers,
// conversion into the device's format, written time, volume, seek, mute and failures.
#include "engine/audio/AudioRenderer.h"
#include "engine/media/BufferedAudioExtractor.h"
#include "engine/core/Error.h"
#include "engine/testsupport/AudioFakes.h"
#include "engine/testsupport/TimingFakes.h"
#include "platform/waveout/TestBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace {

using reelforge::CAudioRenderer;
using reelforge::CError;
using reelforge::test::CChunkSource;
using reelforge::test::CRampSource;

struct SFormat {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    bool operator==(const SFormat& o) const { return channels == o.channels && rate == o.rate && bits == o.bits; }
};

SFormat of(const waveout::Format& f) { return {f.channels, f.sampleRate, f.bitsPerSample}; }

// A device that takes only the formats listed.
void acceptOnly(waveout::TestBackend& backend, std::vector<SFormat> formats) {
    // The list is captured by value because the backend calls this function long after acceptOnly
    // has returned. An empty list refuses every format.
    backend.openResult = [formats](const waveout::Format& f) {
        for (const SFormat& ok : formats)
            if (ok == of(f)) return waveout::kNoError;
        return waveout::kBadFormat;
    };
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
    // Copies the bytes into 16-bit samples in the machine's own byte order. An odd byte at the end
    // would be dropped by the division.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Opens a renderer that is expected to fail and returns the error for the caller to look at.
// ADD_FAILURE is used because FAIL returns from the function without a value, which does not
// compile here. If open succeeds, the test is marked as failed and a default error goes back.
CError openError(waveout::TestBackend& backend) {
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1024);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    try {
        renderer->open();
    } catch (const CError& e) {
        return e;
    }
    ADD_FAILURE() << "open did not fail";
    return CError();
}

// A device that refuses everything shows the whole order of preference. The error comes only after
// the eighth refusal. The derived fields are checked too: for 16-bit stereo at 44100 a frame is 16
// * 2 / 8 = 4 bytes, so a second takes 176400.
TEST(AudioOutputOpen, TriesTheEightFormatsInOrder) {
    waveout::TestBackend backend;
    acceptOnly(backend, {});
    const CError error = openError(backend);
    EXPECT_EQ(error.getCode(), 24);
    EXPECT_EQ(error.getAdditionalCode(), 32);
    const std::vector<SFormat> expected = {{2, 44100, 16}, {2, 22050, 16}, {2, 44100, 8}, {2, 22050, 8},
                                           {1, 22050, 16}, {1, 22050, 8},  {1, 11025, 16}, {1, 11025, 8}};
    ASSERT_EQ(backend.tried.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(of(backend.tried[i]) == expected[i]) << i;
        EXPECT_EQ(backend.tried[i].blockAlign, expected[i].bits * expected[i].channels / 8) << i;
        EXPECT_EQ(backend.tried[i].bytesPerSecond, backend.tried[i].blockAlign * expected[i].rate) << i;
    }
}

// The answers fall into three groups. Without a usable device the code is 30 and the answer itself
// is not kept. A device that cannot be had at the moment gives 31 with the number in the text.
// Other failures give 24 with the number as the additional code.
TEST(AudioOutputOpen, DeviceAnswersBecomeEngineErrors) {
    const struct {
        uint32_t answer;
        int32_t code;
        int32_t additional;
        const char* text;
    } cases[] = {
        {waveout::kBadDeviceId, 30, 0, ""},
        {waveout::kNoDriver, 30, 0, ""},
        {waveout::kNoMemory, 30, 0, ""},
        {waveout::kAllocated, 31, 0, "waveOutOpen result = 4"},
        {waveout::kSync, 31, 0, "waveOutOpen result = 35"},
        {waveout::kError, 24, 1, ""},
        {waveout::kInvalidParameter, 24, 11, ""},
    };
    for (const auto& c : cases) {
        waveout::TestBackend backend;
        backend.openResult = [&c](const waveout::Format&) { return c.answer; };
        const CError error = openError(backend);
        EXPECT_EQ(error.getCode(), c.code) << c.answer;
        EXPECT_EQ(error.getAdditionalCode(), c.additional) << c.answer;
        EXPECT_EQ(std::string(error.getString()), c.text) << c.answer;
        EXPECT_EQ(backend.tried.size(), 1u) << "only a refused format moves on";
    }
    EXPECT_STREQ(CError(30, 0, static_cast<const char*>(nullptr)).what(), "SoundHardwareNotAvailable");
}

// The source is opened before the device fails, so open has to undo that step itself before the
// error leaves it. A renderer that is not open reports the position -1.
TEST(AudioOutputOpen, AFailedOpenClosesTheSourceAgain) {
    waveout::TestBackend backend;
    backend.openResult = [](const waveout::Format&) { return waveout::kBadDeviceId; };
    auto source = peru::makeObject<CChunkSource>();
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    EXPECT_THROW(renderer->open(), CError);
    EXPECT_EQ(source->opens, 1);
    EXPECT_EQ(source->closes, 1);
    EXPECT_EQ(renderer->getPosition(), -1.0);
}

// 8-bit output goes through the 16-bit staging buffer: every sample of the buffer is
// converted, its high byte made unsigned.
TEST(AudioOutputBuffers, EightBitStereoPlaysThroughTheStagingBuffer) {
    waveout::TestBackend backend;
    acceptOnly(backend, {{2, 44100, 8}});
    // Sample of frame f is f * 256: its high byte is f.
    auto source = peru::makeObject<CRampSource>(44100, 4410, 1000, 256);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.05);
    renderer->open();
    // Three attempts, since 8-bit stereo at 44100 is third in the order of preference.
    ASSERT_EQ(backend.tried.size(), 3u);
    EXPECT_TRUE(of(renderer->getDeviceFormat()) == (SFormat{2, 44100, 8}));
    renderer->fill();
    ASSERT_EQ(backend.device->written.size(), 1u);
    const std::vector<uint8_t>& bytes = backend.device->written[0];
    // 0.05 s at 44100 is 2205 frames of two one-byte samples. The source has 4410 frames, so this
    // buffer is all sound and no padding.
    ASSERT_EQ(bytes.size(), 4410u);
    for (size_t k = 0; k < bytes.size(); ++k) {
        const int frame = static_cast<int>(k / 2);
        // Unsigned 8-bit sound has its middle at 128. Frame 0 gives 128, frame 127 gives 255, and
        // frame 128, whose 16-bit sample has wrapped to the lowest value, gives 0. Both bytes of a
        // frame are equal, hence k / 2.
        ASSERT_EQ(bytes[k], static_cast<uint8_t>((frame & 0xFF) + 128)) << "byte " << k;
    }
}

TEST(AudioOutputBuffers, ThreeBuffersRotateAndTheLastIsPaddedWithSilence) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 11025, 1000, 1, 1);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.1);
    renderer->open();
    waveout::TestDevice& device = *backend.device;
    for (int i = 0; i < 3; ++i) {
        renderer->fill();
        EXPECT_TRUE(renderer->advance()) << i;
    }
    ASSERT_EQ(device.written.size(), 3u);
    // 0.1 s is 4410 frames of 4 bytes. A buffer is always sent whole, also when the source ends
    // inside it.
    for (const auto& buffer : device.written) EXPECT_EQ(buffer.size(), 17640u);
    // 0.25 s in all: the third buffer holds 0.05 s of sound, then silence.
    const auto last = samplesOf(device.written[2]);
    // The two full buffers took 8820 frames, so 11025 - 8820 = 2205 are left and index 2204 is the
    // last with sound. The samples start at 1, so no frame of this source can be taken for
    // silence.
    EXPECT_EQ(last[2 * 2204], static_cast<int16_t>(8820 + 2204 + 1));
    for (size_t k = 2 * 2205; k < last.size(); ++k) ASSERT_EQ(last[k], 0) << k;
    // Only the sound counts: three buffers of 0.1 s were sent, but the padding in the third is
    // left out.
    EXPECT_DOUBLE_EQ(renderer->getWrittenTime(), 0.25);

    renderer->fill();
    EXPECT_EQ(device.written.size(), 3u) << "nothing is free";
    device.complete(1);
    renderer->fill();
    EXPECT_EQ(device.written.size(), 3u) << "the source is used up";
    // With the source used up, advance keeps returning true while the device still holds a buffer.
    // It returns false once the last one is back, and goes on doing so, which lets a playing loop
    // end on it.
    EXPECT_TRUE(renderer->advance());
    device.complete(1);
    EXPECT_TRUE(renderer->advance()) << "one buffer is still playing";
    device.complete(1);
    EXPECT_FALSE(renderer->advance());
    EXPECT_FALSE(renderer->advance());
}

// A buffer that comes back before the caller moves on is not sent again with its old sound.
TEST(AudioOutputBuffers, ABufferBackBeforeAdvanceIsNotSentTwice) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1000, 1, 1);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.1);
    renderer->open();
    waveout::TestDevice& device = *backend.device;
    renderer->fill();
    ASSERT_EQ(device.written.size(), 1u);
    device.complete(1);
    renderer->fill();
    EXPECT_EQ(device.written.size(), 1u);
    EXPECT_DOUBLE_EQ(renderer->getWrittenTime(), 0.1);
    EXPECT_TRUE(renderer->advance());
    renderer->fill();
    ASSERT_EQ(device.written.size(), 2u);
    // The second buffer goes on where the first ended.
    EXPECT_EQ(samplesOf(device.written[1])[0], static_cast<int16_t>(4410 + 1));
}

// The written time counts what the device was given, whatever its format.
TEST(AudioOutputBuffers, WrittenTimeAndTheEndClampFollowTheDeviceFormat) {
    // The source lasts 0.25 s at 44100, and the device formats differ from each other in frame
    // size and rate. If the written bytes were divided by the source's format, these times would
    // come out wrong by a factor of 2 or more. The tolerance allows for the few frames lost or
    // gained when the rate changes.
    const SFormat formats[] = {{2, 44100, 16}, {2, 22050, 8}, {1, 22050, 16}, {1, 11025, 8}};
    for (const SFormat& format : formats) {
        waveout::TestBackend backend;
        acceptOnly(backend, {format});
        auto source = peru::makeObject<CRampSource>(44100, 11025, 1000);
        auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
        renderer->setBufferLength(0.2);
        renderer->open();
        for (int i = 0; i < 3; ++i) {
            renderer->fill();
            renderer->advance();
        }
        EXPECT_NEAR(renderer->getWrittenTime(), 0.25, 1e-3) << format.channels << " " << format.bits;
        // The device claims to have played 10 s, far more than it was given, so the position has
        // to stop at the written time.
        backend.device->position = format.rate * 10;
        EXPECT_NEAR(renderer->getPosition(), 0.25, 1e-3) << "never past the written sound";
    }
}

TEST(AudioOutputBuffers, RewindMakesBufferZeroTheTargetAgain) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1000, 1, 7);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.01);
    renderer->open();
    // The first buffer is sent muted, so it holds silence and can be told apart from the second.
    // The device never completes it: rewind alone has to make it usable again and take the source
    // back to its first frame, whose sample is 7.
    renderer->setMute(true);
    renderer->fill();
    renderer->advance();
    renderer->setMute(false);
    renderer->rewind();
    renderer->fill();
    ASSERT_EQ(backend.device->written.size(), 2u);
    const auto second = samplesOf(backend.device->written[1]);
    EXPECT_EQ(second[0], 7);
    // Index 440 is the last frame of a 0.01 s buffer, which holds 441, so the sound has replaced
    // the silence up to the end.
    EXPECT_EQ(second[2 * 440], 7 + 440) << "the sound went into the buffer that was queued";
}

// Each new frame between two others is their average, rounded down: (100 + 301) >> 1 is 200, and
// (-50 + 7) >> 1 is -22, where a division would give -21. Each result appears twice, once for each
// side.
TEST(AudioOutputConversion, MonoAtHalfTheRateBecomesInterpolatedStereo) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CChunkSource>();
    source->add(22050, 1, {100, 301, -50, 7});
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.001);
    renderer->open();
    renderer->fill();
    ASSERT_EQ(backend.device->written.size(), 1u);
    const auto out = samplesOf(backend.device->written[0]);
    const int16_t expected[] = {100, 100, 200, 200, 301, 301, 125, 125, -50, -50, -22, -22};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// The two sides are averaged by a shift that rounds down, so -7 and -8 give -15 >> 1 = -8. The
// source holds just 2 frames, and the written time counts those, not the 0.01 s of the padded
// buffer.
TEST(AudioOutputConversion, StereoOnAMonoDeviceIsTheAverage) {
    waveout::TestBackend backend;
    acceptOnly(backend, {{1, 22050, 16}});
    auto source = peru::makeObject<CChunkSource>();
    source->add(22050, 2, {1000, 3000, -7, -8});
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.01);
    renderer->open();
    renderer->fill();
    const auto out = samplesOf(backend.device->written.at(0));
    EXPECT_EQ(out[0], 2000);
    EXPECT_EQ(out[1], -8);
    EXPECT_NEAR(renderer->getWrittenTime(), 2.0 / 22050, 1e-9);
}

// The volume word holds two 16-bit levels, one for each side. 0.5 gives 0.5 * 65535 = 32767.5, cut
// to 0x7FFF in both halves. The value must be limited before it becomes an integer, as converting
// 1e300 or NaN is undefined in C++. NaN counts as silence.
TEST(AudioOutputControls, VolumeIsClampedToTheDeviceRange) {
    const struct {
        double value;
        uint32_t levels;
    } cases[] = {{1.5, 0xFFFFFFFF}, {-1.0, 0}, {1.0, 0xFFFFFFFF}, {0.5, 0x7FFF7FFF}, {0.0, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 0xFFFFFFFF}};
    waveout::TestBackend backend;
    auto source = peru::makeObject<CChunkSource>();
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->open();
    for (const auto& c : cases) {
        renderer->setVolume(c.value);
        EXPECT_EQ(backend.device->volume, c.levels) << c.value;
    }
}

// The device counts what it has played since it started, so the target of the seek has to be
// added. No buffer length is set here: the default is one second, so one completed buffer moves
// the position from 10.0 to 11.0.
TEST(AudioOutputControls, SeekCountsFromItsTarget) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 44100 * 20, 4410);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->open();
    renderer->seek(10.0);
    EXPECT_DOUBLE_EQ(renderer->getPosition(), 10.0);
    renderer->fill();
    backend.device->complete(1);
    EXPECT_DOUBLE_EQ(renderer->getPosition(), 11.0);
    EXPECT_GT(source->getTime(), 10.0);
}

// The samples of this source start at 5 and rise, so a zero in the buffer can only come from
// muting. The silent buffer counts as played sound, which keeps the position moving.
TEST(AudioOutputControls, MutedOutputPlaysSilenceAndKeepsTime) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1000, 1, 5);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->setBufferLength(0.1);
    renderer->open();
    renderer->setMute(true);
    renderer->fill();
    const auto out = samplesOf(backend.device->written.at(0));
    for (int16_t sample : out) ASSERT_EQ(sample, 0);
    backend.device->complete(1);
    EXPECT_NEAR(renderer->getPosition(), 0.1, 1e-9);
}

// The three failures are set up in turn on one renderer. A failed pause or restart only reports
// the error and leaves the device open, while a failed fill also closes it, so closes is 1 at the
// end.
TEST(AudioOutputFailures, DeviceCallsThatFailRaiseTheAudioError) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1000);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->open();
    backend.pauseResult = waveout::kInvalidHandle;
    try {
        renderer->pause();
        ADD_FAILURE();
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 24);
        EXPECT_EQ(e.getAdditionalCode(), 5);
    }
    backend.restartResult = waveout::kError;
    EXPECT_THROW(renderer->restart(), CError);
    backend.writeResult = waveout::kNoMemory;
    EXPECT_THROW(renderer->fill(), CError);
    EXPECT_EQ(renderer->getPosition(), -1.0) << "a failed fill closes the output";
    EXPECT_EQ(backend.closes, 1);
}

// Preparing the buffers is part of open, but its errors are not sorted like those of opening the
// device: the same answer, kNoMemory, gives 30 there and 24 with the number 7 here.
TEST(AudioOutputFailures, APrepareFailureIsAnAudioError) {
    waveout::TestBackend backend;
    backend.prepareResult = waveout::kNoMemory;
    const CError error = openError(backend);
    EXPECT_EQ(error.getCode(), 24);
    EXPECT_EQ(error.getAdditionalCode(), 7);
}

TEST(AudioOutputFailures, ABufferLengthWithoutAWholeFrameIsRefused) {
    // At 44100 frames a second, 1e-6 s is 0.04 of a frame and rounds down to none. NaN fails every
    // ordered comparison, so a plain check for too small a value would let it through. The length
    // of 1e12 s is refused from the other side, as far too many frames for a buffer.
    for (const double length : {0.0, -1.0, 1e-6, std::numeric_limits<double>::quiet_NaN(), 1e12}) {
        waveout::TestBackend backend;
        auto source = peru::makeObject<CChunkSource>();
        auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
        renderer->setBufferLength(length);
        try {
            renderer->open();
            ADD_FAILURE() << length;
        } catch (const CError& e) {
            EXPECT_EQ(e.getCode(), 24) << length;
            EXPECT_EQ(e.getAdditionalCode(), 11) << length;
        }
        EXPECT_EQ(source->closes, 1) << length;
        EXPECT_EQ(renderer->getPosition(), -1.0) << length;
    }
}

TEST(AudioOutputFailures, ALostPositionReopensTheDeviceOnce) {
    waveout::TestBackend backend;
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1000);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), false, &backend);
    renderer->open();
    // When the device cannot tell its position, getPosition opens it a second time and returns -1
    // for this call. The next call finds a working device and starts from 0, without a third open.
    backend.positionResult = waveout::kError;
    EXPECT_EQ(renderer->getPosition(), -1.0);
    EXPECT_EQ(backend.opens, 2);
    backend.positionResult = waveout::kNoError;
    EXPECT_DOUBLE_EQ(renderer->getPosition(), 0.0);
    EXPECT_EQ(backend.opens, 2);
}

TEST(AudioOutputReadAhead, TheSourceIsReadAheadByOneSecondAndPlaysTheSame) {
    waveout::TestBackend backend;
    acceptOnly(backend, {{2, 22050, 16}});
    auto source = peru::makeObject<CRampSource>(22050, 2205, 100);
    auto renderer = peru::makeObject<CAudioRenderer>(source.get(), true, &backend);
    // With true as the second argument the renderer puts a reading-ahead extractor around the
    // source, and getSource returns that one. Without it the cast would give null.
    auto* buffered = dynamic_cast<reelforge::CBufferedAudioExtractor*>(renderer->getSource());
    ASSERT_NE(buffered, nullptr);
    // The threshold is in bytes and follows the source's format: 22050 frames of two 2-byte
    // samples are 88200 bytes, or one second.
    EXPECT_EQ(buffered->getThreshold(), 2 * 22050 * 2);
    EXPECT_EQ(buffered->getInner(), source.get());
    renderer->setBufferLength(0.05);
    renderer->open();
    waveout::TestDevice& device = *backend.device;
    // 0.1 s of sound in 0.05 s buffers: two buffers of it, then silence.
    for (int i = 0; i < 3; ++i) {
        renderer->fill();
        renderer->advance();
        device.complete();
    }
    std::vector<uint8_t> played;
    for (const auto& buffer : device.written) played.insert(played.end(), buffer.begin(), buffer.end());
    const std::vector<int16_t> samples = samplesOf(played);
    ASSERT_GE(samples.size(), 2u * 2205);
    // The source and the device have the same rate and channels, so no conversion changes the
    // samples and they can be compared directly with the source's own. Whatever was played after
    // frame 2204 is padding and is not looked at.
    for (size_t f = 0; f < 2205; ++f) ASSERT_EQ(samples[2 * f], source->sampleAt(static_cast<int64_t>(f))) << f;
    renderer->close();
}

}  // namespace
