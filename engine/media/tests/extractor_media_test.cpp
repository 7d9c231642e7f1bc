// Video and audio clips over real decoders: where they start, what they show,
// how they seek and end, and how bad files fail. ffmpeg decodes the reference.
#include "engine/media/AudioExtractor.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Trace.h"
#include "engine/media/VideoExtractor.h"

#include "engine/testsupport/ErrorTestHelpers.h"
#include "engine/testsupport/ExtractorTestMedia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace reelforge::test {
namespace {

// Counts how often a clip's own graph is opened, which lets the tests tell a rebuilt graph from
// one that merely skipped ahead. The factory and the count are new for each test.
class ExtractorMedia : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the shared clip.
        ASSERT_FALSE(countingClip().empty());
        m_previous = setTraceSink([this](std::string_view line) {
            // the clip's own graphs, not the decoder search's
            if (line.find("CPlexoPacketStream::open") != std::string_view::npos &&
                (line.find(" on Port video.0") != std::string_view::npos ||
                 line.find(" on Port audio.0") != std::string_view::npos)) {
                // Both the video and the audio port are counted, so a test that reads this number
                // should use one kind of clip.
                ++graphBuilds;
            }
        });
        factory = peru::makeObject<CClipFactory>();
    }
    void TearDown() override { setTraceSink(m_previous); }

    // Asks for 25 fps at the clip's own size, so frames can be compared with the reference byte
    // for byte, without scaling in between.
    peru::P<IAnimationExtractor> videoClip(double start, double duration, const std::string& file = countingClip()) {
        peru::P<IAnimationExtractor> clip;
        factory->createVideoClip(clip, nullptr, file.c_str(), kClipWidth, kClipHeight, 25, 1, start, duration, 1, 1);
        return clip;
    }
    // Sound is asked for at 48000 Hz, the rate the tests below count with.
    peru::P<IAudioExtractor> audioClip(double start, double duration, const std::string& file = countingClip()) {
        peru::P<IAudioExtractor> clip;
        factory->createAudioClip(clip, nullptr, file.c_str(), start, duration, 48000);
        return clip;
    }
    // A copy of the clip file that a test may take away.
    std::string copyOfClip(const char* name) {
        // Tests that delete their file must work on a copy, since the counting clip is shared with
        // the others.
        const std::string copy = folder.file(name);
        std::filesystem::copy_file(countingClip(), copy);
        return copy;
    }

    // Declared before the factory, so the factory is destroyed first.
    peru_test::CTempFolder folder;
    peru::P<CClipFactory> factory;
    int graphBuilds = 0;

private:
    TraceSink m_previous;
};

// Decoding differs from ffmpeg's only by rounding in the colour conversion.
constexpr int kColourTolerance = 3;

// ---- video -----------------------------------------------------------------------------

TEST_F(ExtractorMedia, AClipFromTheStartShowsTheFilesFirstFrameAtTimeZero) {
    peru::P<IAnimationExtractor> clip = videoClip(0.0, 2.0);
    ASSERT_TRUE(clip->next());
    EXPECT_DOUBLE_EQ(clip->getTime(), 0.0);
    const std::vector<uint8_t> frame = currentFrame(*clip);
    // Reference frames are numbered from 0 at the start of the file, whatever the clip's start is.
    const std::vector<uint8_t> reference = referenceFrame(countingClip(), 0);
    ASSERT_EQ(frame.size(), reference.size());
    EXPECT_LE(maxColourDifference(frame, reference), kColourTolerance);
    // the second frame differs: the comparison can tell frames apart
    EXPECT_GT(maxColourDifference(frame, referenceFrame(countingClip(), 1)), 20);
    EXPECT_DOUBLE_EQ(clip->getFrameDuration(), 0.04);
}

TEST_F(ExtractorMedia, AClipFromTwoSecondsStartsAfterTheFramesItUsedToFindItsStart) {
    peru::P<IAnimationExtractor> clip = videoClip(2.0, 1.0);
    clip->open();
    ASSERT_TRUE(clip->next());
    // Clip time counts from the clip's start, so 0.08 is 2.08 s in the file. At 25 fps that is
    // frame 2.08 * 25 = 52, the reference used below.
    EXPECT_NEAR(clip->getTime(), 0.08, 1e-9);
    EXPECT_LE(maxColourDifference(currentFrame(*clip), referenceFrame(countingClip(), 52)), kColourTolerance);
    int frames = 1;
    double last = clip->getTime();
    while (clip->next()) {
        ++frames;
        EXPECT_NEAR(clip->getTime() - last, 0.04, 1e-9);
        last = clip->getTime();
    }
    // The end is inclusive: the frame at exactly the duration is still delivered.
    EXPECT_NEAR(last, 1.0, 1e-9);
    // From 0.08 to 1.00 there are 23 steps of 0.04, which makes 24 frames.
    EXPECT_EQ(frames, 24);  // 2.08 s to 3.00 s of the file
    // Asking again after the end must stay false and not start the clip over.
    EXPECT_FALSE(clip->next());
    // open() built the graph and the first next() used it, so there is one build and not two.
    EXPECT_EQ(graphBuilds, 1);
}

TEST_F(ExtractorMedia, WithoutADurationTheClipRunsToTheEndAndSaysMinusOne) {
    // Built directly and not through createVideoClip, to see what the extractor itself says about
    // its duration.
    peru::P<CVideoExtractor> clip = peru::makeObject<CVideoExtractor>(
        factory->getContext(), factory.get(), countingClip(), 0.0, -1.0, 80, 60, 25, 1, 1, 1);
    EXPECT_DOUBLE_EQ(clip->getDuration(), -1.0);
    int frames = 0;
    while (clip->next()) ++frames;
    // Six seconds of file at 25 fps give 150 frames.
    EXPECT_EQ(frames, 150);
    EXPECT_EQ(clip->getFrameWidth(), 80);
}

TEST_F(ExtractorMedia, BeforeAnyFrameTheBufferIsBlackAtTheClipsSize) {
    peru::P<IAnimationExtractor> clip = videoClip(0.0, 1.0);
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    // Called before next() on purpose: the buffer must exist even when no frame has been read.
    clip->getFrameBuffer(row, stride);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(stride, kClipWidth * 4);
    // Black here means zero in all four bytes of a pixel, the fourth one included.
    const std::vector<uint8_t> black(static_cast<size_t>(kClipWidth) * kClipHeight * 4, 0);
    EXPECT_EQ(currentFrame(*clip), black);
    // a seek drops the frame: black again until the next one
    ASSERT_TRUE(clip->next());
    clip->seek(0.5, false);
    EXPECT_EQ(currentFrame(*clip), black);
}

TEST_F(ExtractorMedia, SeekingBackRebuildsTheGraphAndSeekingForwardOnlySkips) {
    peru::P<IAnimationExtractor> clip = videoClip(0.0, 5.0);
    ASSERT_TRUE(clip->next());
    EXPECT_EQ(graphBuilds, 1);
    // The clip stands near 0, so 3.0 lies ahead and the open graph can serve it.
    clip->seek(3.0, false);
    EXPECT_EQ(graphBuilds, 1);
    ASSERT_TRUE(clip->next());
    // The tolerance is a hair over one frame of 0.04 s, as a seek may land on a neighbouring
    // frame.
    EXPECT_NEAR(clip->getTime(), 3.0, 0.041);
    // The clip starts at 0, so 3.0 s is frame 3.0 * 25 = 75 of the file.
    EXPECT_LE(maxColourDifference(currentFrame(*clip), referenceFrame(countingClip(), 75)), kColourTolerance);
    // From 3.0 back to 1.0 the graph cannot skip, so it is built anew, and this happens within
    // seek() before any next().
    clip->seek(1.0, false);
    EXPECT_EQ(graphBuilds, 2);
    ASSERT_TRUE(clip->next());
    EXPECT_NEAR(clip->getTime(), 1.0, 0.041);
    // the early flag lands a second before
    clip->seek(4.0, true);
    EXPECT_EQ(graphBuilds, 2);
    ASSERT_TRUE(clip->next());
    // Sent to 4.0 with the flag set, the clip lands at 4.0 - 1.0 = 3.0. That is still ahead of
    // 1.0, so the build count stays at 2.
    EXPECT_NEAR(clip->getTime(), 3.0, 0.041);
}

TEST_F(ExtractorMedia, RewindStartsOverAndAFailedReopenRaises) {
    const std::string file = copyOfClip("gone.mpg");
    peru::P<IAnimationExtractor> clip = videoClip(1.0, 2.0, file);
    ASSERT_TRUE(clip->next());
    // The first frame need not be at 0.0 for a clip that starts inside the file, so its time is
    // remembered and not assumed.
    const double first = clip->getTime();
    ASSERT_TRUE(clip->next());
    clip->rewind();
    ASSERT_TRUE(clip->next());
    EXPECT_DOUBLE_EQ(clip->getTime(), first);
    // One build for the first next() and one for the rewind.
    EXPECT_EQ(graphBuilds, 2);

    // The clip has been read from this file already; the removal shows when rewind() has to open
    // it again.
    std::filesystem::remove(file);
    const CError error = errorOf([&] { clip->rewind(); });
    EXPECT_EQ(error.getCode(), 11);
    EXPECT_EQ(error.getAdditionalCode(), PLEXO_ERROR_OPENFILE);
    // nothing was left half open: the next call tries again and fails the same way
    EXPECT_EQ(errorOf([&] { clip->next(); }).getAdditionalCode(), PLEXO_ERROR_OPENFILE);
}

TEST_F(ExtractorMedia, AMissingOrDamagedFileRaisesTheStoredDecoderError) {
    const std::string damaged = folder.file("damaged.mpg");
    {
        // A fixed seed makes the same damaged bytes in each run.
        std::mt19937 random(11);
        std::ofstream out(damaged, std::ios::binary);
        for (int i = 0; i < 16384; ++i) out.put(static_cast<char>(random()));
    }
    for (const std::string& file : {folder.file("missing.mpg"), damaged}) {
        SCOPED_TRACE(file);
        SDecodeInfo stored;
        // Fetches the error the factory holds for this file; it is the measure for what the clip
        // raises below.
        factory->getDecodeInfo(SDecodeKey{file, "video.0"}, stored, nullptr);
        ASSERT_TRUE(stored.hasError);
        peru::P<IAnimationExtractor> clip = videoClip(0.0, 1.0, file);
        // The second round shows that a failed next() leaves the clip able to raise the same error
        // again, and not to report a quiet end.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const CError error = errorOf([&] { clip->next(); });
            EXPECT_EQ(error.getCode(), stored.error.getCode());
            EXPECT_EQ(error.getAdditionalCode(), stored.error.getAdditionalCode());
            EXPECT_STREQ(error.getXML(), stored.error.getXML());
        }
        peru::P<IAudioExtractor> sound = audioClip(0.0, 1.0, file);
        // The sound fails at open(), before any chunk is asked for.
        EXPECT_EQ(errorOf([&] { sound->open(); }).getCode(), 11);
    }
}

// An MP4 with its index in front, cut short: a clip asked for more than the
// file holds fails at the file's end instead of ending as if it were whole;
// one asked for more than a whole file holds ends with the file.
TEST_F(ExtractorMedia, AClipLongerThanItsCutFileFailsAtItsEnd) {
    // The spaces in the name are harmless in the commands, as the names are quoted there, and the
    // error text must repeat the cut file's name unchanged.
    const std::string whole = folder.file("four seconds.mp4");
    const std::string cut = folder.file("four seconds cut.mp4");
    // Pictures of one size each, so that the bytes follow the time.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=s=160x120:r=25:d=4 -c:v mpeg4 -g 1 -q:v 4 "
                           "-movflags +faststart '" + whole + "' && head -c $(( $(stat -c %s '" + whole +
                           "') * 4 / 10 )) '" + whole + "' > '" + cut + "'")
                              .c_str()),
              0);
    // The cut keeps 4/10 of the bytes, which is about 1.6 s of the 4 s. So 1.0 + 0.5 still fits,
    // while 3.0 + 0.5 and 0.0 + 4.0 reach past it. A duration of -1.0 asks for no fixed end, so
    // that clip ends without an error.
    const struct {
        bool whole;
        double start, duration;
        bool fails;
    } cases[] = {{false, 0.0, -1.0, false}, {false, 0.0, 1.0, false}, {false, 1.0, 0.5, false},
                 {false, 0.0, 4.0, true},   {false, 3.0, 0.5, true},
                 // A whole file asked for more than it holds just ends (a menu's clip runs on in black).
                 {true, 0.0, 8.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.whole ? "whole " : "cut ") + std::to_string(c.start) + " + " +
                     std::to_string(c.duration));
        peru::P<IAnimationExtractor> clip = videoClip(c.start, c.duration, c.whole ? whole : cut);
        int frames = 0;
        // A CError that was never assigned has code -1, which the check below takes as a sign that
        // nothing was raised.
        CError error;
        // The loop ends either by next() returning false or by an error, and the frames counted up
        // to then are kept in both cases.
        try {
            while (clip->next()) ++frames;
        } catch (const CError& raised) {
            error = raised;
        }
        if (!c.fails) {
            EXPECT_EQ(error.getCode(), -1) << error.getWhat();
            // The shortest good case, half a second at 25 fps, gives about 12 frames, so the limit
            // lies just under that.
            EXPECT_GT(frames, 10);
            continue;
        }
        EXPECT_EQ(error.getCode(), 15);
        EXPECT_NE(std::string(error.getWhat()).find(cut + ": the clip runs "), std::string::npos) << error.getWhat();
        // The text is matched up to the point after the 1, since the cut falls near 1.6 s but its
        // exact place depends on the bytes.
        EXPECT_NE(std::string(error.getWhat()).find("but the file can only be read to 1."), std::string::npos)
            << error.getWhat();
    }
}

TEST_F(ExtractorMedia, TheEncoderCanTakeTheUndecodedStream) {
    PlexoGraph* graph = plexo_newGraph(factory->getContext(), 0);
    peru::P<IAnimationExtractor> clip = videoClip(1.0, 1.0);
    // The 99 is a marker: finding 0 afterwards proves that the call wrote the node number.
    PlexoID node = 99, port = 0;
    EXPECT_TRUE(clip->connectToGraph(graph, node, port));
    EXPECT_EQ(node, 0u);
    PlexoPort* output = plexo_graphGetPort(graph, port);
    ASSERT_NE(output, nullptr);
    PlexoString* name = plexo_portGetName(output);
    // The port's name shows that the clip handed out the video output of the decoder the factory
    // chose.
    EXPECT_STREQ(plexo_stringGetValue(name), "ffmpeg05.decoder.video.0");
    // The name, the port and the graph are references held by the test, and each has to be
    // released here.
    plexo_release(name);
    plexo_release(output);
    plexo_release(graph);
    // without a framework context the clip cannot
    peru::P<CVideoExtractor> bare =
        peru::makeObject<CVideoExtractor>(nullptr, factory.get(), countingClip(), 0.0, 1.0, 80, 60, 25, 1, 1, 1);
    // Without a context the answer is false and no error, so a caller can fall back on decoded
    // frames.
    EXPECT_FALSE(bare->connectToGraph(nullptr, node, port));
}

// ---- audio -----------------------------------------------------------------------------

TEST_F(ExtractorMedia, AnAudioClipFromTheStartGivesStereoChunksFromTimeZero) {
    peru::P<IAudioExtractor> sound = audioClip(0.0, 2.0);
    EXPECT_EQ(sound->getChannels(), 2);
    EXPECT_EQ(sound->getSampleRate(), 48000);
    EXPECT_DOUBLE_EQ(sound->getDuration(), 2.0);
    ASSERT_TRUE(sound->next());
    EXPECT_DOUBLE_EQ(sound->getTime(), 0.0);
    double covered = 0.0;
    double last = 0.0;
    int chunks = 0;
    // The first chunk was already read by the next() above, so the loop handles it before asking
    // for more.
    do {
        peru::P<IAudioChunk> chunk;
        sound->getChunk(chunk);
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->getChannels(), 2);
        EXPECT_EQ(chunk->getSampleRate(), 48000);
        EXPECT_EQ(sound->getChunkSize(), chunk->getSize());
        // Two channels of 16 bits make 4 bytes per sample, so a sample here counts one value for
        // both channels together.
        EXPECT_EQ(sound->getChunkSampleCount() * 4, sound->getChunkSize());
        EXPECT_DOUBLE_EQ(sound->getChunkDuration(), sound->getChunkSampleCount() / 48000.0);
        EXPECT_GE(sound->getTime(), last);
        last = sound->getTime();
        covered += sound->getChunkDuration();
        ++chunks;
    } while (sound->next());
    // The last chunk's time has reached the duration: the clip ends after that chunk and not
    // before it. The sound covered may therefore differ from 2.0 s by a little.
    EXPECT_GE(last, 2.0);
    EXPECT_NEAR(covered, 2.0, 0.05);
    EXPECT_FALSE(sound->next());
    // After the end there is no current chunk, and its size reads as 0.
    EXPECT_EQ(sound->getChunkSize(), 0);
    // close ends the end
    sound->close();
    ASSERT_TRUE(sound->next());
    EXPECT_DOUBLE_EQ(sound->getTime(), 0.0);
}

TEST(AudioChunk, SamplesCountFramesOfAllChannels) {
    PlexoContext* ctx = nullptr;
    // This test has no fixture, so it makes its own framework context and destroys it at the end.
    ASSERT_EQ(plexo_create(&ctx), PLEXO_OK);
    const std::vector<uint8_t> bytes(4096, 7);
    struct Case {
        int channels;  // < 0: absent
        bool withData;
        int samples, size;
    };
    // At 2 bytes a value, 4096 bytes are 4096 / (2 * 2) = 1024 samples in stereo and 4096 / 2 =
    // 2048 in mono. Without a channel count the samples are 0 although the size stays 4096;
    // without data both are 0.
    for (const Case& c : {Case{2, true, 1024, 4096}, Case{1, true, 2048, 4096}, Case{2, false, 0, 0},
                          Case{-1, true, 0, 4096}}) {
        PlexoTable* packet = plexo_newTable(ctx);
        if (c.channels > 0) plexo_tableSetInt(packet, "channels", c.channels);
        if (c.withData) plexo_tableSetData(packet, "data", bytes.data(), bytes.size());
        plexo_tableSetInt(packet, "samplerate", 44100);
        peru::P<CAudioExtractor::CAudioChunk> chunk = peru::makeObject<CAudioExtractor::CAudioChunk>(packet);
        plexo_release(packet);  // the chunk keeps its own reference
        EXPECT_EQ(chunk->getSampleCount(), c.samples) << c.channels;
        EXPECT_EQ(chunk->getSize(), c.size);
        EXPECT_EQ(chunk->getData() != nullptr, c.withData);
        // A missing channel count is told as -1, not as 0.
        EXPECT_EQ(chunk->getChannels(), c.channels > 0 ? c.channels : -1);
        EXPECT_EQ(chunk->getSampleRate(), 44100);
        if (c.withData) {
            // Reads the last byte after the test gave up its own packet reference, so the data
            // must live through the chunk's.
            EXPECT_EQ(static_cast<const uint8_t*>(chunk->getData())[4095], 7);
        }
    }
    // Comes after the loop, in which each chunk has gone at the end of its round, so no packet
    // outlives the context.
    plexo_destroy(ctx);
}

TEST_F(ExtractorMedia, AnAudioSeekFirstReadsAChunkAndNeverRebuildsTheGraph) {
    peru::P<IAudioExtractor> sound = audioClip(0.0, 5.0);
    // Nothing was read before this, so the seek itself has to open the graph; that is the one
    // build counted below.
    sound->seek(3.0);
    EXPECT_EQ(graphBuilds, 1);
    ASSERT_TRUE(sound->next());
    EXPECT_NEAR(sound->getTime(), 3.0, 0.03);
    // Going back does not build a new graph for sound, unlike the video clip above, whose count
    // rises on a seek back.
    sound->seek(1.0);
    ASSERT_TRUE(sound->next());
    EXPECT_NEAR(sound->getTime(), 1.0, 0.03);
    // well into the stream, a skip forward still lands where it was sent
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(sound->next());
    sound->seek(4.0);
    ASSERT_TRUE(sound->next());
    EXPECT_NEAR(sound->getTime(), 4.0, 0.03);
    EXPECT_EQ(graphBuilds, 1);
}

TEST_F(ExtractorMedia, AnAudioClipLaterInTheFileEndsAfterItsDuration) {
    peru::P<IAudioExtractor> sound = audioClip(2.0, 1.0);
    ASSERT_TRUE(sound->next());
    // Time counts from the clip's start at 2.0 s, so the first chunk is near 0 and not near 2.
    EXPECT_LT(sound->getTime(), 0.1);
    double last = 0.0;
    while (sound->next()) last = sound->getTime();
    EXPECT_GE(last, 1.0);
    // The last chunk may begin at or a little after the duration, by no more than 0.1 s.
    EXPECT_LT(last, 1.1);
    EXPECT_FALSE(sound->next());
}

// A tone whose loudness rises with the time in the file tells where each
// chunk came from, for a start offset that needs a seek and for one that does not.
TEST_F(ExtractorMedia, AnAudioClipPlaysTheFileFromItsStartOffset) {
    const std::string file = folder.file("rising.wav");
    // The amplitude is 0.1 * (1 + t), from 0.1 at the start to 0.7 at 6 s. It stays below full
    // scale, so no clipping bends the rise that the test measures.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i \"aevalsrc=0.1*(1+t)*sin(2*PI*1000*t):s=48000:d=6\" '" +
                           file + "'").c_str()),
              0);
    // The loudness of a chunk, 1 + t at the time t of the file it came from, up to the
    // scale of the conversion to stereo, which the first chunk of the file sets.
    const auto loudness = [](IAudioExtractor& sound) {
        peru::P<IAudioChunk> chunk;
        sound.getChunk(chunk);
        // The values are interleaved 16-bit stereo, so index 2 * i picks one channel, which is
        // enough to measure the loudness.
        const auto* samples = static_cast<const int16_t*>(chunk->getData());
        double sum = 0.0;
        const int count = chunk->getSampleCount();
        for (int i = 0; i < count; ++i) sum += double(samples[2 * i]) * samples[2 * i];
        // The root of the mean square. The maximum with 1 keeps an empty chunk from dividing by
        // zero.
        return std::sqrt(sum / std::max(count, 1));
    };
    peru::P<IAudioExtractor> whole = audioClip(0.0, 1.0, file);
    ASSERT_TRUE(whole->next());
    // The mean loudness of a chunk matches that of its middle. The first chunk begins at 0, so its
    // middle is half its duration, and dividing by 1 plus that leaves the bare scale.
    const double scale = loudness(*whole) / (1.0 + whole->getChunkDuration() / 2.0);
    // Turns the loudness back into the chunk's start time in the file. A ratio of 3.51 for a chunk
    // of 0.02 s gives 3.51 - 1 - 0.01 = 2.5 s.
    const auto fileTime = [&](IAudioExtractor& sound) {
        return loudness(sound) / scale - 1.0 - sound.getChunkDuration() / 2.0;
    };
    for (const double start : {0.0, 0.5, 2.5, 4.0}) {
        SCOPED_TRACE(start);
        peru::P<IAudioExtractor> sound = audioClip(start, 1.0, file);
        ASSERT_TRUE(sound->next());
        // The time is worked out from the sound and not asked of the clip, so a clip that reports
        // good times but plays the wrong part fails here.
        EXPECT_NEAR(fileTime(*sound), start, 0.1);
        double last = start;
        while (sound->next()) last = fileTime(*sound);
        // The last chunk must come from about one second after the start. The tolerance is wider
        // here because the clip may end up to a chunk late.
        EXPECT_NEAR(last, start + 1.0, 0.15);
    }
}

TEST_F(ExtractorMedia, AFailedAudioResetRaises) {
    const std::string file = copyOfClip("gone.mpg");
    peru::P<IAudioExtractor> sound = audioClip(1.0, 1.0, file);
    ASSERT_TRUE(sound->next());
    // A reset while the clip is open builds the graph again at once or at the next read; either
    // way the count is 2 after the next chunk.
    sound->reset();
    ASSERT_TRUE(sound->next());
    EXPECT_EQ(graphBuilds, 2);
    std::filesystem::remove(file);
    // With the file gone, the error comes from reset() itself, so the reset does open the graph
    // and does not leave that to next().
    EXPECT_EQ(errorOf([&] { sound->reset(); }).getAdditionalCode(), PLEXO_ERROR_OPENFILE);
}

}  // namespace
}  // namespace reelforge::test
