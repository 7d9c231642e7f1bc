// The read-ahead sound source: its threshold and pause, the end of the stream,
// seeking, errors carried out of the worker in stream order, a refused worker
// thread, and closing while the worker runs.
#include "engine/media/BufferedAudioExtractor.h"
#include "engine/core/Error.h"
#include "engine/testsupport/AudioFakes.h"

#include "base/object/Error.h"
#include "base/win32/ThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace reelforge::test {
namespace {

// A ramp source that counts its nexts (the worker calls them) and can fail at one.
class CCountingSource : public CRampSource {
public:
    using CRampSource::CRampSource;
    bool next() override {
        const int n = ++nexts;
        if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        if (n == failAt) {
            if (engineError) throw CError(27, 5, "chunk failed");
            throw std::runtime_error("chunk went missing");
        }
        return CRampSource::next();
    }
    std::atomic<int> nexts{0};
    int failAt = 0;
    bool engineError = false;
    int delayMs = 0;
};

// Waits until the count reaches at least the value, then a while longer: a worker that
// went past it would show then.
int settled(const std::atomic<int>& count, int atLeast) {
    for (int i = 0; i < 1000 && count.load() < atLeast; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return count.load();
}

TEST(BufferedAudio, TheWorkerPausesAfterTheChunkThatBringsTheQueueAboveTheThreshold) {
    // Stereo 44100 Hz in chunks of 1024 frames (4096 bytes): 43 chunks hold 176128 bytes, 44
    // hold 180224, the first sum above one second of 176400 bytes.
    auto source = peru::makeObject<CCountingSource>(44100, 44100 * 10, 1024);
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 2 * 44100 * 2);
    EXPECT_EQ(buffered->getThreshold(), 176400);
    buffered->open();
    ASSERT_TRUE(buffered->next());
    // The consumer waited for 44 chunks and took one: the worker went on by one chunk.
    EXPECT_EQ(settled(source->nexts, 45), 45);
    // Each chunk taken lets the paused worker add one more.
    ASSERT_TRUE(buffered->next());
    EXPECT_EQ(settled(source->nexts, 46), 46);
    buffered->close();
}

TEST(BufferedAudio, ShortAndEmptyStreamsEnd) {
    const struct {
        int64_t frames;
        size_t chunks;
    } cases[] = {{0, 0}, {1000, 1}, {44100, 44}};
    for (const auto& c : cases) {
        auto source = peru::makeObject<CRampSource>(44100, c.frames, 1024);
        auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 176400);
        buffered->open();
        size_t count = 0;
        while (buffered->next()) ++count;
        EXPECT_EQ(count, c.chunks) << c.frames;
        EXPECT_FALSE(buffered->next()) << c.frames;
        peru::P<IAudioChunk> chunk;
        if (c.chunks == 0) {
            EXPECT_EQ(buffered->getChunk(chunk), nullptr);
        }
        buffered->close();
    }
}

TEST(BufferedAudio, TheBytesAndTimesAreThoseOfTheUnbufferedSource) {
    auto plain = peru::makeObject<CRampSource>(44100, 300000, 1000, 3, 7, 333);
    plain->open();
    std::vector<double> plainTimes;
    std::vector<uint8_t> expected;
    while (plain->next()) {
        plainTimes.push_back(plain->getTime());
        peru::P<IAudioChunk> chunk;
        plain->getChunk(chunk);
        const auto* data = static_cast<const uint8_t*>(chunk->getData());
        expected.insert(expected.end(), data, data + chunk->getSize());
    }
    // A small threshold: the worker pauses often.
    auto source = peru::makeObject<CRampSource>(44100, 300000, 1000, 3, 7, 333);
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 100000);
    // The format is known before the first chunk, as a graph node asks for it when made.
    EXPECT_EQ(buffered->getChannels(), 2);
    EXPECT_EQ(buffered->getSampleRate(), 44100);
    buffered->open();
    std::vector<double> times;
    std::vector<uint8_t> bytes;
    while (buffered->next()) {
        times.push_back(buffered->getTime());
        EXPECT_EQ(buffered->getChannels(), 2);
        EXPECT_EQ(buffered->getSampleRate(), 44100);
        EXPECT_NEAR(buffered->getChunkDuration(), buffered->getChunkSampleCount() / 44100.0, 1e-12);
        peru::P<IAudioChunk> chunk;
        buffered->getChunk(chunk);
        const auto* data = static_cast<const uint8_t*>(chunk->getData());
        bytes.insert(bytes.end(), data, data + chunk->getSize());
    }
    EXPECT_EQ(times, plainTimes);
    EXPECT_TRUE(bytes == expected);
    EXPECT_DOUBLE_EQ(buffered->getDuration(), 300000 / 44100.0);
}

TEST(BufferedAudio, SeekDeliversTheChunkAfterTheFirstOnePastTheTime) {
    auto source = peru::makeObject<CRampSource>(44100, 441000, 1000);
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 176400);
    buffered->open();
    EXPECT_EQ(buffered->getTime(), 0.0);
    ASSERT_TRUE(buffered->next());
    ASSERT_TRUE(buffered->next());
    buffered->seek(0.5);
    EXPECT_EQ(buffered->getTime(), 0.0);
    peru::P<IAudioChunk> chunk;
    EXPECT_EQ(buffered->getChunk(chunk), nullptr);
    // The chunks start at 21000 (where the source lands), 22000 (0.4989 s) and 23000
    // (0.5215 s, the first past 0.5): the next one starts at frame 24000.
    ASSERT_TRUE(buffered->next());
    EXPECT_DOUBLE_EQ(buffered->getTime(), 24000 / 44100.0);
    buffered->getChunk(chunk);
    EXPECT_EQ(static_cast<const int16_t*>(chunk->getData())[0], source->sampleAt(24000));
}

TEST(BufferedAudio, ResetStartsOverAndLeavesAClosedExtractorClosed) {
    auto source = peru::makeObject<CRampSource>(44100, 10000, 1000);
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 176400);
    buffered->reset();
    EXPECT_EQ(source->opens, 0);
    buffered->open();
    ASSERT_TRUE(buffered->next());
    ASSERT_TRUE(buffered->next());
    buffered->reset();
    EXPECT_EQ(source->opens, 2);
    ASSERT_TRUE(buffered->next());
    EXPECT_EQ(buffered->getTime(), 0.0);
    buffered->close();
    buffered->reset();
    EXPECT_EQ(source->opens, 2);
}

TEST(BufferedAudio, AStandardExceptionComesAfterTheChunksBeforeItAndStaysUntilSeekOrReset) {
    for (const bool bySeek : {true, false}) {
        auto source = peru::makeObject<CCountingSource>(44100, 441000, 1000);
        source->failAt = 5;
        auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 176400);
        buffered->open();
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(buffered->next()) << i;
        for (int i = 0; i < 3; ++i) {
            try {
                buffered->next();
                ADD_FAILURE() << "no error";
            } catch (const CError&) {
                ADD_FAILURE() << "a standard exception is no engine error";
            } catch (const peru::CError& error) {
                EXPECT_STREQ(error.what(), "chunk went missing");
            }
        }
        if (bySeek) {
            buffered->seek(0.0);
        } else {
            buffered->reset();
        }
        EXPECT_TRUE(buffered->next()) << bySeek;
    }
}

TEST(BufferedAudio, AnEngineErrorOfTheWorkerReachesTheConsumerUnchanged) {
    auto source = peru::makeObject<CCountingSource>(44100, 441000, 1000);
    source->failAt = 2;
    source->engineError = true;
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 176400);
    buffered->open();
    ASSERT_TRUE(buffered->next());
    for (int i = 0; i < 2; ++i) {
        try {
            buffered->next();
            ADD_FAILURE() << "no error";
        } catch (const CError& error) {
            const CError expected(27, 5, "chunk failed");
            EXPECT_EQ(error.getCode(), 27);
            EXPECT_EQ(error.getAdditionalCode(), 5);
            EXPECT_STREQ(error.getString(), "chunk failed");
            EXPECT_STREQ(error.what(), expected.what());
            EXPECT_STREQ(error.getXML(), expected.getXML());
        }
    }
}

// A thread manager that cannot start threads.
class CRefusingThreads : public peru::CObject, public virtual peru::IThreadManager {
public:
    void createThread(peru::P<peru::IThread>&, const peru::SThreadParams&) override {
        ++tries;
        errno = EAGAIN;
        throw peru::CError(peru::String("Error creating thread (Resource temporarily unavailable)."));
    }
    void yield(bool) override {}
    void sleep(int) override {}
    uint64_t getCurrentThreadId() override { return 0; }
    int tries = 0;
};

TEST(BufferedAudio, AWorkerThatCannotStartRaisesAnOSErrorInsteadOfWaiting) {
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1000);
    auto threads = peru::makeObject<CRefusingThreads>();
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 176400, threads.get());
    buffered->open();
    for (int i = 1; i <= 2; ++i) {
        try {
            buffered->next();
            ADD_FAILURE() << "no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 9);
            EXPECT_EQ(error.getAdditionalCode(), EAGAIN);
            EXPECT_NE(std::string(error.getString()).find("Resource temporarily unavailable"), std::string::npos);
        }
        EXPECT_EQ(threads->tries, i);
    }
    buffered->close();
}

TEST(BufferedAudio, CloseWhileTheWorkerRunsReturnsWithoutWaitingForTheEnd) {
    // About three hours of sound, each chunk taking a millisecond: the worker never gets
    // ahead by the threshold of an hour.
    auto source = peru::makeObject<CCountingSource>(44100, int64_t{44100} * 10000, 1024);
    source->delayMs = 1;
    auto buffered = peru::makeObject<CBufferedAudioExtractor>(source.get(), 1 << 30);
    buffered->open();
    buffered->startBuffering();
    while (source->nexts.load() < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    buffered->close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    const int after = source->nexts.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(source->nexts.load(), after) << "the worker has ended";
    // Destroying an open extractor with a running worker stops it too.
    auto again = peru::makeObject<CBufferedAudioExtractor>(source.get(), 1 << 30);
    again->open();
    again->startBuffering();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    again = nullptr;
}

}  // namespace
}  // namespace reelforge::test
