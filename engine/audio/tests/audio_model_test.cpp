/*
 * Tests the audio chain from single blocks up to a mixed show: rate and channel conversion,
 * joining, looping and fading of sources, silence, and the tracklist that mixes placed tracks into
 * blocks. The sources are scripted, with samples that follow from the frame or chunk number, so
 * expected values can be worked out by hand. Small helpers drive the objects: convertAll runs one
 * block through a converter, chunkAt finds a chunk by its start time, tracklistOf builds a sorted
 * tracklist, and readAll drains an extractor. Extractors are pulled in the order open, next,
 * getChunk, and the chunk is fetched after a next that returned true.
 */
#include "engine/audio/AudioConverter.h"
#include "engine/audio/AudioSequence.h"
#include "engine/audio/AudioTracklist.h"
#include "engine/core/Context.h"
#include "engine/core/Error.h"

#include "engine/testsupport/AudioFakes.h"
#include "engine/testsupport/FakeExtractors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace reelforge {
namespace {

using test::CRampSource;

// ---- converter --------------------------------------------------------------------------

std::vector<int16_t> convertAll(CAudioConverter& converter, const std::vector<int16_t>& input, int inChannels,
                                std::vector<int16_t>& output, int outChannels, uint32_t* consumed = nullptr) {
    // The converter counts frames, not samples, so each size is divided by its channel count: 10
    // stereo samples are 5 frames. The formats are not set here, so the channel counts passed in
    // must match those the caller gave the converter.
    converter.setInput(input.data(), static_cast<uint32_t>(input.size() / inChannels));
    converter.setOutput(output.data(), static_cast<uint32_t>(output.size() / outChannels));
    uint32_t produced = 0;
    converter.convert(consumed, &produced);
    // The output vector keeps its full size whatever was written, so only the produced frames
    // times the channels are handed back.
    return std::vector<int16_t>(output.begin(), output.begin() + produced * outChannels);
}

// The formats are left at their defaults, which are the same on both sides. The input holds 5
// stereo frames and the output 3, so the smaller room decides: 3 frames are consumed, and the
// other 2 stay with the caller.
TEST(AudioConverter, EqualRatesCopyAsManyFramesAsBothBlocksHold) {
    CAudioConverter converter;
    std::vector<int16_t> input = {1, -1, 2, -2, 3, -3, 4, -4, 5, -5};
    std::vector<int16_t> output(6, 0);
    uint32_t consumed = 0;
    const auto written = convertAll(converter, input, 2, output, 2, &consumed);
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(written, std::vector<int16_t>(input.begin(), input.begin() + 6));
}

// The pair -3 and 0 tells a shift from a division: -3 >> 1 is -2, while -3 / 2 would give -1. The
// two full-scale pairs need a sum wider than 16 bits, as 32767 + 32767 is 65534.
TEST(AudioConverter, StereoToMonoAveragesWithAnArithmeticShift) {
    const struct {
        int16_t left, right, mono;
    } cases[] = {{1000, 3000, 2000}, {-3, 0, -2}, {32767, 32767, 32767}, {-32768, -32768, -32768}};
    for (const auto& c : cases) {
        CAudioConverter converter;
        converter.setOutputFormat(44100.0, 1);
        std::vector<int16_t> input = {c.left, c.right};
        std::vector<int16_t> output(1, 0);
        EXPECT_EQ(convertAll(converter, input, 2, output, 1), std::vector<int16_t>{c.mono}) << c.left << "," << c.right;
    }
}

TEST(AudioConverter, MonoToStereoWritesEachSampleTwice) {
    CAudioConverter converter;
    converter.setInputFormat(44100.0, 1);
    std::vector<int16_t> input = {7, -9};
    std::vector<int16_t> output(4, 0);
    EXPECT_EQ(convertAll(converter, input, 1, output, 2), (std::vector<int16_t>{7, 7, -9, -9}));
}

// An in-between frame needs the frame on its right, so the end of the output is held back until
// flush. Only convert and flush together give the 200 frames that 100 input frames make at twice
// the rate.
TEST(AudioConverter, DoublingTheRateAddsAFrameHalfwayBetweenNeighbours) {
    CAudioConverter converter;
    converter.setInputFormat(22050.0, 2);
    std::vector<int16_t> input;
    for (int i = 0; i < 100; ++i) input.insert(input.end(), {int16_t(i * 300), int16_t(-i * 200)});
    std::vector<int16_t> output(2 * 400, 0);
    auto written = convertAll(converter, input, 2, output, 2);
    uint32_t flushed = 0;
    // The flushed frames go straight behind those already written, so the output pointer moves on
    // by the samples written so far. The room given, 10, is again in frames.
    converter.setOutput(output.data() + written.size(), 10);
    converter.flush(&flushed);
    written.insert(written.end(), output.begin() + written.size(), output.begin() + written.size() + flushed * 2);
    ASSERT_EQ(written.size() / 2, 200u);
    // Four output samples belong to one input frame: the frame itself at 4k and 4k + 1, the
    // halfway frame at 4k + 2 and 4k + 3. For k = 1 the left side is 300, then (300 + 600) / 2 =
    // 450. The loop stops at 99 because the last frame has no right neighbour.
    for (int k = 0; k < 99; ++k) {
        EXPECT_EQ(written[4 * k], input[2 * k]);
        EXPECT_EQ(written[4 * k + 2], (input[2 * k] + input[2 * k + 2]) / 2) << k;
        EXPECT_EQ(written[4 * k + 3], (input[2 * k + 1] + input[2 * k + 3]) >> 1) << k;
    }
}

// The converter has to carry its fractional position and last frame from one call to the next. If
// it started afresh with each block, the parts would not join to the same samples as the whole. No
// run is flushed, so the same tail is absent from both sides of the comparison.
TEST(AudioConverter, ABlockSplitAtAnOddFrameConvertsLikeTheWholeBlock) {
    const struct {
        double from, to;
        int inChannels, outChannels;
    } cases[] = {{44100, 48000, 2, 2}, {48000, 44100, 2, 1}, {22050, 48000, 1, 2}, {32000, 44100, 1, 1}};
    for (const auto& c : cases) {
        std::vector<int16_t> input;
        for (int i = 0; i < 301 * c.inChannels; ++i) input.push_back(int16_t((i * 7919) % 20000 - 10000));
        auto run = [&](std::vector<size_t> splits) {
            CAudioConverter converter;
            converter.setInputFormat(c.from, c.inChannels);
            converter.setOutputFormat(c.to, c.outChannels);
            std::vector<int16_t> all;
            // The widest case, 22050 to 48000 in stereo, makes about 655 frames or 1310 samples
            // from 301 frames, so the output never limits how much is converted.
            std::vector<int16_t> output(2000, 0);
            size_t begin = 0;
            // The end of the input closes the list of splits, so an empty list means one block of
            // 301 frames, and {137} means the blocks 0 to 137 and 137 to 301.
            splits.push_back(301);
            for (size_t end : splits) {
                std::vector<int16_t> part(input.begin() + begin * c.inChannels, input.begin() + end * c.inChannels);
                const auto written = convertAll(converter, part, c.inChannels, output, c.outChannels);
                all.insert(all.end(), written.begin(), written.end());
                begin = end;
            }
            return all;
        };
        const auto whole = run({});
        // Guards the comparisons below, which would also hold if every run gave nothing.
        EXPECT_GT(whole.size(), 200u);
        EXPECT_EQ(run({137}), whole) << c.from << "->" << c.to;
        EXPECT_EQ(run({1, 99, 255}), whole) << c.from << "->" << c.to;
    }
}

// ---- sequence, duration changer, fader, silence -----------------------------------------

TEST(AudioSequence, MembersFollowEachOtherOnOneClock) {
    // Each source lasts 2000 / 1000 = 2 s in chunks of 500 frames, or 0.5 s. The second source's
    // own clock starts at 0 again, so the sequence has to add the 2 s of the first: its first
    // chunk is reported at 2.0.
    CAudioSequence sequence(1000, 2);
    sequence.append(peru::makeObject<CRampSource>(1000, 2000, 500).get());
    sequence.append(peru::makeObject<CRampSource>(1000, 2000, 500).get());
    EXPECT_DOUBLE_EQ(sequence.getDuration(), 4.0);
    sequence.open();
    std::vector<double> times;
    while (sequence.next()) times.push_back(sequence.getTime());
    sequence.close();
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5}));
}

TEST(AudioSequence, AnEmptySequenceEndsAtOnce) {
    CAudioSequence sequence(44100, 2);
    sequence.open();
    EXPECT_FALSE(sequence.next());
    EXPECT_DOUBLE_EQ(sequence.getDuration(), 0.0);
}

// One second of source is stretched to 2.5 s, which is 110250 frames: two full passes and 22050
// frames of a third. That takes two resets. The third pass gives 21 chunks of 1024, or 21504
// frames, and the last chunk is cut to the 546 that remain.
TEST(AudioDurationChanger, LoopsAndCutsToTheExactLength) {
    auto source = peru::makeObject<CRampSource>(44100, 44100, 1024);
    CAudioDurationChanger changer(source.get(), 2.5);
    changer.open();
    int64_t frames = 0;
    int32_t last = 0;
    while (changer.next()) {
        peru::P<IAudioChunk> chunk;
        changer.getChunk(chunk);
        EXPECT_EQ(chunk->getSampleCount(), changer.getChunkSampleCount());
        // Four bytes a frame: two channels of 16 bits. The size has to shrink along with the frame
        // count when a chunk is cut.
        EXPECT_EQ(chunk->getSize(), changer.getChunkSampleCount() * 4);
        last = changer.getChunkSampleCount();
        frames += last;
    }
    EXPECT_EQ(frames, 110250);
    EXPECT_EQ(source->resets, 2);
    EXPECT_EQ(last, 546);
    EXPECT_DOUBLE_EQ(changer.getTime(), 2.5);
}

// A source without frames could be looped forever without coming nearer to the wanted length, so
// next has to raise an error and not reset it again and again.
TEST(AudioDurationChanger, AnEmptySourceIsAnError) {
    CAudioDurationChanger changer(peru::makeObject<CRampSource>(44100, 0, 1024).get(), 1.0);
    changer.open();
    try {
        changer.next();
        FAIL() << "no error";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 10);
        EXPECT_STREQ(error.getString(), "Extractor empty");
    }
}

// Returns a copy of the samples of the chunk that starts at the given time, or an empty vector if
// no chunk starts there, so callers check the size before they index. The reset lets a test call
// this more than once on the same extractor, since the search only runs forwards.
std::vector<int16_t> chunkAt(IAudioExtractor& extractor, double start) {
    extractor.open();
    extractor.reset();
    while (extractor.next()) {
        if (std::fabs(extractor.getTime() - start) < 1e-9) {
            peru::P<IAudioChunk> chunk;
            extractor.getChunk(chunk);
            const auto* data = static_cast<const int16_t*>(chunk->getData());
            return std::vector<int16_t>(data, data + chunk->getSampleCount() * chunk->getChannels());
        }
    }
    return {};
}

// The source is a constant 10000, so a sample shows the gain directly. The first chunk covers half
// of the one-second fade, and its gain runs from 0 towards 0.5: frame 250 has 0.25 and gives 2500.
// The chunk at 1.0 s lies past the fade and must come out unchanged.
TEST(AudioFader, FadeInRampsTheFirstSecondOnly) {
    CAudioFader fader(peru::makeObject<CRampSource>(1000, 3000, 500, 0, 10000).get(), 1.0, 0.0);
    const auto first = chunkAt(fader, 0.0);
    ASSERT_EQ(first.size(), 1000u);
    for (int k = 0; k < 500; ++k) {
        const auto expected = static_cast<int16_t>(0.5 * k / 500 * 10000);
        ASSERT_EQ(first[2 * k], expected) << k;
        ASSERT_EQ(first[2 * k + 1], expected) << k;
    }
    const auto later = chunkAt(fader, 1.0);
    ASSERT_EQ(later.size(), 1000u);
    for (int16_t sample : later) ASSERT_EQ(sample, 10000);
}

// The source lasts 10 s, so a fade of 2 s starts at 8.0, in the middle of the chunk from 7.5 to
// 8.5. Its first 500 frames stay at 10000. Over the other 500 the gain falls from 1.0 towards
// 0.75, so frame 750 of the chunk has 0.875 and gives 8750.
TEST(AudioFader, FadeOutStartsItsRampInsideTheChunk) {
    CAudioFader fader(peru::makeObject<CRampSource>(1000, 10000, 1000, 0, 10000, 500).get(), 0.0, 2.0);
    const auto chunk = chunkAt(fader, 7.5);
    ASSERT_EQ(chunk.size(), 2000u);
    for (int k = 0; k < 500; ++k) ASSERT_EQ(chunk[2 * k], 10000) << k;
    for (int k = 0; k < 500; ++k) {
        const auto expected = static_cast<int16_t>((1.0 - 0.25 * k / 500) * 10000);
        ASSERT_EQ(chunk[2 * (500 + k)], expected) << k;
    }
}

TEST(AudioFader, AnUnknownLengthGetsNoFadeOut) {
    auto source = peru::makeObject<CRampSource>(1000, 3000, 500, 0, 10000);
    const double unknown = -1.0;
    // The source keeps the address of the local value, so that variable has to outlive the reads
    // below. Had the true 3 s been reported, the fade would start at 1.0, and the chunks at 1.5
    // and 2.5 would come out quieter.
    source->reportedDuration = &unknown;
    CAudioFader fader(source.get(), 0.0, 2.0);
    for (double start : {0.0, 1.5, 2.5}) {
        const auto chunk = chunkAt(fader, start);
        ASSERT_EQ(chunk.size(), 1000u);
        for (int16_t sample : chunk) ASSERT_EQ(sample, 10000) << start;
    }
}

// The first time reported is 1.0, not 0.0, and the end itself is left out, so 3 s give two steps.
// The chunk can still be fetched after the last next and holds one second of stereo 16-bit
// samples. A negative length gives no step at all.
TEST(AudioTrackSilentExtractor, YieldsWholeSecondsBeforeItsEnd) {
    CAudioTrackSilentExtractor silence(48000, 3.0);
    silence.open();
    std::vector<double> times;
    while (silence.next()) times.push_back(silence.getTime());
    EXPECT_EQ(times, (std::vector<double>{1.0, 2.0}));
    peru::P<IAudioChunk> chunk;
    silence.getChunk(chunk);
    EXPECT_EQ(chunk->getSize(), 48000 * 4);
    CAudioTrackSilentExtractor endless(48000, -1.0);
    EXPECT_FALSE(endless.next());
}

// ---- tracklist --------------------------------------------------------------------------

peru::P<CAudioTracklistExtractor> tracklistOf(std::vector<std::pair<double, peru::P<IAudioExtractor>>> sources,
                                              double start, double duration, IReelforgeContextInt* context = nullptr,
                                              int32_t rate = 48000) {
    // Each source starts at start plus its own offset but gets the same duration, so a track with
    // an offset also ends later. With offsets 0.0 and 0.5 and a duration of 1.0 the whole lasts
    // 1.5 s. The tracks are sorted once all are added, before anything is read.
    auto tracklist = peru::makeObject<CAudioTracklistExtractor>(context, rate, 2);
    int index = 0;
    for (auto& [offset, source] : sources) {
        auto userData = peru::makeObject<CAudioTracklistTrackUserdata>(source.get(), rate, 2);
        tracklist->addTrack(index++, start + offset, duration, source.get(), userData.get());
    }
    tracklist->sortTracks();
    return tracklist;
}

struct SBlock {
    int32_t frames;
    std::vector<int16_t> samples;
};

// Reads from wherever the extractor stands to its end and copies every block, as stereo. It opens
// and closes the extractor but does not reset it, so a caller that has already read from it must
// do that first.
std::vector<SBlock> readAll(IAudioExtractor& extractor) {
    std::vector<SBlock> blocks;
    extractor.open();
    while (extractor.next()) {
        peru::P<IAudioChunk> chunk;
        extractor.getChunk(chunk);
        const auto* data = static_cast<const int16_t*>(chunk->getData());
        blocks.push_back({chunk->getSampleCount(), std::vector<int16_t>(data, data + chunk->getSampleCount() * 2)});
        EXPECT_EQ(extractor.getChunkSampleCount(), chunk->getSampleCount());
    }
    // Ended streams stay ended until reset.
    EXPECT_FALSE(extractor.next());
    extractor.close();
    return blocks;
}

// Blocks hold 500 frames and the last one takes the rest. At 48000 frames a second, 0.3 s is 14400
// frames: 28 full blocks and 400 frames. One second divides evenly into 96, so its last block is
// full, and 0.01 s fits into a single block of 480.
TEST(AudioTracklist, BlocksCoverTheLengthToTheFrame) {
    const struct {
        double duration;
        size_t blocks;
        int32_t lastFrames;
    } cases[] = {{0.3, 29, 400}, {1.0, 96, 500}, {0.01, 1, 480}};
    for (const auto& c : cases) {
        auto tracklist = tracklistOf({{0.0, peru::makeObject<CRampSource>(48000, 48000, 1024, 0, 100)}}, 0.0,
                                     c.duration);
        const auto blocks = readAll(*tracklist);
        ASSERT_EQ(blocks.size(), c.blocks) << c.duration;
        for (size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i].frames, 500);
        EXPECT_EQ(blocks.back().frames, c.lastFrames);
        for (int16_t sample : blocks.back().samples) ASSERT_EQ(sample, 100);
    }
}

// The tracklist's time after next is the end of the block, not its start, plus a fixed 0.00005 s.
// The block's duration does not include that addition.
TEST(AudioTracklist, TheFirstBlockReportsItsEnd) {
    auto tracklist = tracklistOf({{0.0, peru::makeObject<CRampSource>(48000, 48000, 1024)}}, 0.0, 0.3);
    tracklist->open();
    ASSERT_TRUE(tracklist->next());
    EXPECT_DOUBLE_EQ(tracklist->getTime(), 500.0 / 48000 + 0.00005);
    EXPECT_DOUBLE_EQ(tracklist->getChunkDuration(), 500.0 / 48000);
}

// The inputs are constant, so a whole output block must have one value. 30000 + 10000 is scaled
// down to the ceiling, as is a lone 32767, while 20000 + 9000 stays below it and passes unchanged.
// The sources use chunks of 1152 and 1000 frames, so neither lines up with the blocks of 500.
TEST(AudioTracklist, SumsBeyondFullScaleAreLimitedNotClipped) {
    const int32_t ceiling = static_cast<int32_t>(CAudioTracklistExtractor::kLimitCeiling);
    const struct {
        int32_t a, b;
        int16_t sum;
    } cases[] = {{30000, 10000, int16_t(ceiling)}, {-30000, -10000, int16_t(-ceiling)}, {1200, -200, 1000},
                 {32767, 0, int16_t(ceiling)}, {20000, 9000, 29000}};
    for (const auto& c : cases) {
        auto tracklist = tracklistOf({{0.0, peru::makeObject<CRampSource>(48000, 4800, 1152, 0, c.a)},
                                      {0.0, peru::makeObject<CRampSource>(48000, 4800, 1000, 0, c.b)}},
                                     0.0, 0.1);
        for (const auto& block : readAll(*tracklist))
            for (int16_t sample : block.samples) ASSERT_EQ(sample, c.sum) << c.a << "+" << c.b;
    }
}

// Frames of the left channel, in order.
std::vector<int16_t> leftOf(IAudioExtractor& extractor) {
    std::vector<int16_t> left;
    for (const auto& block : readAll(extractor))
        for (int32_t i = 0; i < block.frames; ++i) left.push_back(block.samples[2 * i]);
    return left;
}

TEST(AudioTracklist, AForegroundTrackLowersTheOthersWithShortRamps) {
    // Music of 20000 for 3 s, a clip's sound of 20000 from 1 to 2 s.
    auto tracklist = peru::makeObject<CAudioTracklistExtractor>(nullptr, 48000, 2);
    auto music = peru::makeObject<CRampSource>(48000, 3 * 48000, 1152, 0, 20000);
    auto clip = peru::makeObject<CRampSource>(48000, 48000, 1000, 0, 20000);
    tracklist->addTrack(0, 0.0, 3.0, music.get(),
                        peru::makeObject<CAudioTracklistTrackUserdata>(music.get(), 48000, 2).get());
    // The last argument of the user data makes this the foreground track, the one that lowers the
    // music.
    tracklist->addTrack(1000000, 1.0, 1.0, clip.get(),
                        peru::makeObject<CAudioTracklistTrackUserdata>(clip.get(), 48000, 2, true).get());
    tracklist->sortTracks();
    const std::vector<int16_t> left = leftOf(*tracklist);
    ASSERT_EQ(left.size(), 3u * 48000);
    // A lowering of 12 decibels leaves a factor of about 0.251, so music of 20000 drops to about
    // 5024. With the clip the sum is about 25024, which stays below the limiter's ceiling, so only
    // the lowering shapes these values. Halfway along a ramp it is 6 decibels, or about 10024, so
    // the ramp is straight in decibels and not in amplitude.
    const double ducked = 20000 * std::pow(10.0, -12.0 / 20);
    const double halfway = 20000 * std::pow(10.0, -6.0 / 20);
    const struct {
        double seconds;
        double expected;
    } cases[] = {{0.5, 20000}, {0.699, 20000}, {0.85, halfway}, {1.02, 20000 + ducked},
                 {1.5, 20000 + ducked}, {1.98, 20000 + ducked}, {2.15, halfway}, {2.301, 20000}, {2.9, 20000}};
    for (const auto& c : cases) {
        EXPECT_NEAR(left[static_cast<size_t>(c.seconds * 48000)], c.expected, 2.0) << c.seconds;
    }
    // The ramps move one way, without steps.
    for (size_t i = size_t(0.7 * 48000); i < size_t(0.98 * 48000); ++i) {
        ASSERT_LE(left[i + 1], left[i]) << i;
        ASSERT_LE(left[i] - left[i + 1], 20) << i;
    }
    for (size_t i = size_t(2.01 * 48000); i < size_t(2.3 * 48000); ++i) {
        ASSERT_GE(left[i + 1], left[i]) << i;
        ASSERT_LE(left[i + 1] - left[i], 20) << i;
    }
}

// The lowering at a time, worked out over every span: the deepest ramp or span reaching it.
double duckGainOverAllSpans(const std::vector<std::pair<double, double>>& spans, double seconds) {
    // Depth runs from 0, no lowering, to 1, the full lowering, and the deepest span wins, so
    // overlapping ramps do not add up. Halfway up a ramp the depth is 0.5 and the decibels are
    // halved. The caller compares exactly, so even a reordering of this arithmetic can break the
    // test in the last bit.
    const double ramp = CAudioTracklistExtractor::kDuckRampSeconds;
    double depth = 0.0;
    for (const auto& [start, end] : spans) {
        if (seconds >= start && seconds <= end) depth = 1.0;
        else if (seconds < start && seconds >= start - ramp) depth = std::max(depth, 1.0 - (start - seconds) / ramp);
        else if (seconds > end && seconds <= end + ramp) depth = std::max(depth, 1.0 - (seconds - end) / ramp);
    }
    return depth > 0.0 ? std::pow(10.0, depth * CAudioTracklistExtractor::kDuckDecibels / 20.0) : 1.0;
}

TEST(AudioTracklist, TheLoweringAtATimeIsTheSameAlongALongShowOfClips) {
    // Clips of sound along ten minutes: apart, a gap shorter than both ramps, touching
    // (joined into one span), overlapping, a gap of exactly one ramp, a gap just too wide
    // to be joined.
    const double gaps[] = {2.0, 0.4, 0.0, -0.5, 0.3, 5.0, 0.002};
    auto tracklist = peru::makeObject<CAudioTracklistExtractor>(nullptr, 48000, 2);
    auto music = peru::makeObject<CRampSource>(48000, 48000, 1152, 0, 100);
    tracklist->addTrack(0, 0.0, 600.0, music.get(),
                        peru::makeObject<CAudioTracklistTrackUserdata>(music.get(), 48000, 2).get());
    std::vector<std::pair<double, double>> clips;
    std::vector<peru::P<CRampSource>> sources;
    double at = 1.0;
    for (int i = 0; at < 590.0; ++i) {
        // Lengths repeat after 3 clips and gaps after 7, so each gap comes to follow each length.
        // The shortest length is 1 s and the only negative gap -0.5, so start times still rise.
        const double length = 1.0 + (i % 3);
        sources.push_back(peru::makeObject<CRampSource>(48000, 48000, 1000, 0, 100));
        tracklist->addTrack(1000000 + i, at, length, sources.back().get(),
                            peru::makeObject<CAudioTracklistTrackUserdata>(sources.back().get(), 48000, 2, true).get());
        clips.emplace_back(at, at + length);
        at += length + gaps[i % std::size(gaps)];
    }
    ASSERT_GT(clips.size(), 150u);
    tracklist->sortTracks();
    tracklist->open();
    const double ramp = CAudioTracklistExtractor::kDuckRampSeconds;
    std::vector<double> times;
    for (double t = 0.0; t < 600.0; t += 0.003) times.push_back(t);
    for (const auto& [start, end] : clips) {
        for (double edge : {start, end, start - ramp, end + ramp, start - ramp / 2, end + ramp / 2}) {
            // The branches change at the edges, so each edge is tried together with the nearest
            // double below and above it. The edges are added behind the even grid, so the times
            // also jump back to the start of the show partway through the list.
            times.insert(times.end(), {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e9)});
        }
    }
    for (double t : times) {
        // An exact comparison: the tracklist has to give the same double as the full search over
        // all spans, whatever time it was asked for before.
        ASSERT_EQ(tracklist->duckGainAt(t), duckGainOverAllSpans(clips, t)) << t;
    }
    // Backwards, as after a seek.
    for (size_t i = times.size(); i-- > 0;) {
        ASSERT_EQ(tracklist->duckGainAt(times[i]), duckGainOverAllSpans(clips, times[i])) << times[i];
    }
}

TEST(AudioTracklist, TheLimiterMeetsAPeakWithoutAStepAcrossBlocks) {
    // A quiet source that jumps to full scale at frame 1010, just past a
    // block's end, under another at full scale: the gain falls before the
    // jump, and no sample passes the ceiling.
    auto tracklist = peru::makeObject<CAudioTracklistExtractor>(nullptr, 48000, 2);
    auto steady = peru::makeObject<CRampSource>(48000, 4800, 480, 0, 16000);
    auto jump = peru::makeObject<CRampSource>(48000, 4800, 1152, 0, 1000);
    // Before the jump the sum is 16000 + 1000 = 17000, after it 46000. To stay below the ceiling
    // the gain has to drop under 0.72 by frame 1010, which brings 17000 down to about 12000. The
    // block that ends at frame 1000 must therefore already take account of sound from the next
    // one.
    jump->stepAt = 1010;
    jump->stepTo = 30000;
    tracklist->addTrack(0, 0.0, 0.1, steady.get(),
                        peru::makeObject<CAudioTracklistTrackUserdata>(steady.get(), 48000, 2).get());
    tracklist->addTrack(1, 0.0, 0.1, jump.get(),
                        peru::makeObject<CAudioTracklistTrackUserdata>(jump.get(), 48000, 2).get());
    tracklist->sortTracks();
    const std::vector<int16_t> left = leftOf(*tracklist);
    ASSERT_EQ(left.size(), 4800u);
    // The gain is still 1 here, 310 frames before the jump, so the limiter must not look ahead
    // further than that.
    EXPECT_EQ(left[700], 17000);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_LE(left[i], CAudioTracklistExtractor::kLimitCeiling) << i;
    // The gain falls over the frames before the jump, not at it.
    for (size_t i = 700; i < 1009; ++i) ASSERT_LE(std::abs(left[i + 1] - left[i]), 100) << i;
    EXPECT_LT(left[1000], 17000);
}

// Each chunk has 1152 frames, 0.024 s, and carries its own number as its sample value. The first
// change falls at frame 1152, which is 152 frames into the third block, so the rest of a chunk
// must be kept for the next block. A lost or repeated frame would shift every later change.
TEST(AudioTracklist, ChunksOfAnotherSizeComeOutWithoutGapsOrRepeats) {
    auto numbered = peru::makeObject<test::CNumberedChunks>(40);
    auto tracklist = tracklistOf({{0.0, numbered}}, 0.0, 40 * 0.024);
    std::vector<int16_t> left;
    for (const auto& block : readAll(*tracklist))
        for (int32_t i = 0; i < block.frames; ++i) left.push_back(block.samples[2 * i]);
    ASSERT_EQ(left.size(), 40u * 1152);
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], int16_t(i / 1152)) << i;
}

// The second track starts at frame 24000, which is the start of block 48, so from there the sum is
// 1 + 10. Both tracks last 1 s and the second ends at 1.5 s: 72000 frames or 144 blocks, the last
// with the second track alone.
TEST(AudioTracklist, ALaterTrackJoinsAtItsBlock) {
    auto tracklist = tracklistOf({{0.0, peru::makeObject<CRampSource>(48000, 96000, 1024, 0, 1)},
                                  {0.5, peru::makeObject<CRampSource>(48000, 96000, 1024, 0, 10)}},
                                 0.0, 1.0);
    const auto blocks = readAll(*tracklist);
    ASSERT_EQ(blocks.size(), 144u);
    EXPECT_EQ(blocks[46].samples[0], 1);
    EXPECT_EQ(blocks[48].samples[0], 11);
    EXPECT_EQ(blocks.back().samples.back(), 10);
}

TEST(AudioTracklist, SeekStandsOneBlockBeforeTheTime) {
    // Samples count the frames from 95500 on, so that those heard after the
    // seek lie far below the limiter's ceiling.
    auto tracklist =
        tracklistOf({{0.0, peru::makeObject<CRampSource>(48000, 48000 * 3, 500, 1, -95500)}}, 0.0, 3.0);
    tracklist->open();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tracklist->next());
    // 2.0 s is frame 96000, and one block before it is 95500: 1 whole second and 47500 frames. The
    // next block then ends at 2.0, which is the time reported.
    tracklist->seek(2.0);
    EXPECT_EQ(tracklist->getWholeSeconds(), 1);
    EXPECT_EQ(tracklist->getFrameRemainder(), 47500);
    ASSERT_TRUE(tracklist->next());
    EXPECT_NEAR(tracklist->getTime(), 2.0 + 0.00005, 1e-9);
    // Nothing queued before the seek is heard after it.
    peru::P<IAudioChunk> chunk;
    tracklist->getChunk(chunk);
    const int16_t first = static_cast<const int16_t*>(chunk->getData())[0];
    // Read as unsigned, a frame from just before 95500 turns into a large number: frame 95499
    // holds -1 and reads as 65535. One upper bound therefore catches both sound that is too early
    // and sound that is too late.
    const int frame = static_cast<uint16_t>(first);
    EXPECT_LE(frame, 1000);
}

TEST(AudioTracklist, SeekDropsWhatWasQueued) {
    // Chunks of 700 frames against blocks of 500 leave 200 frames queued after the first block.
    // These are what the seek, and later the reset, must throw away.
    auto tracklist = tracklistOf({{0.0, peru::makeObject<CRampSource>(1000, 3000, 700, 1, 0)}}, 0.0, 3.0, nullptr, 1000);
    tracklist->open();
    ASSERT_TRUE(tracklist->next());
    tracklist->seek(0.0);
    ASSERT_TRUE(tracklist->next());
    peru::P<IAudioChunk> chunk;
    tracklist->getChunk(chunk);
    EXPECT_EQ(chunk->getSampleCount(), 500);
    // readAll only opens the tracklist, so this reset is what takes it back to frame 0.
    tracklist->reset();
    const auto blocks = readAll(*tracklist);
    std::vector<int16_t> left;
    for (const auto& block : blocks)
        for (int32_t i = 0; i < block.frames; ++i) left.push_back(block.samples[2 * i]);
    ASSERT_EQ(left.size(), 3000u);
    // After a reset the source starts over and nothing left from before comes first.
    for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], int16_t(i)) << i;
}

}  // namespace
}  // namespace reelforge
