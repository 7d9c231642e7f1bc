/*
 * Measures how fast the tracklist mixes and how fast the converter resamples, on synthetic samples
 * so that no file access or decoding is timed. The tone source hands out one prebuilt chunk over
 * and over and moves just a counter; the mixing benchmark pulls three such sources through a
 * tracklist until it ends, while the converter benchmark works directly on buffers. Items are
 * sample frames in both: those delivered by the mix, and those fed to the converter.
 */
#include "engine/audio/AudioConverter.h"
#include "engine/audio/AudioTracklist.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

using namespace reelforge;

// Endless 1152-frame chunks of one tone, as a decoded MPEG audio file delivers them.
class CToneSource : public peru::CObject, public virtual IAudioExtractor {
public:
    class CChunk : public peru::CObject, public virtual IAudioChunk {
    public:
        CChunk(int32_t rate) : rate(rate), samples(1152 * 2) {
            // Values run from -10000 to 9999. The subtraction is unsigned and wraps for small
            // remainders; the cast to 16 bits restores the sign, so i = 0 gives -10000.
            for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 97) % 20000 - 10000);
        }
        int32_t getChannels() override { return 2; }
        int32_t getSampleRate() override { return rate; }
        const void* getData() override { return samples.data(); }
        int32_t getSampleCount() override { return 1152; }
        int32_t getSize() override { return 1152 * 4; }
        int32_t rate;
        std::vector<int16_t> samples;
    };
    explicit CToneSource(int32_t rate) : chunk(peru::makeObject<CChunk>(rate)) {}
    void open() override {}
    void close() override { index = -1; }
    // The index starts at -1, so the first call lands on chunk 0 at time 0; at 48000 Hz the next
    // one is at 0.024 s. It never reports an end, so the track's 10.0 limit has to stop the mix.
    bool next() override { return ++index, true; }
    void reset() override { index = -1; }
    void seek(double) override {}
    double getTime() override { return index * 1152.0 / chunk->rate; }
    double getChunkDuration() override { return 1152.0 / chunk->rate; }
    int32_t getChunkSampleCount() override { return 1152; }
    int32_t getChunkSize() override { return 1152 * 4; }
    int32_t getChannels() override { return 2; }
    int32_t getSampleRate() override { return chunk->rate; }
    double getDuration() override { return -1.0; }
    peru::P<IAudioChunk>& getChunk(peru::P<IAudioChunk>& result) override {
        result = chunk;
        return result;
    }

private:
    peru::P<CChunk> chunk;
    int64_t index = -1;
};

// Ten seconds of three overlapping tracks mixed at 48000 Hz; the third needs resampling.
void BM_TracklistMixTenSeconds(benchmark::State& state) {
    auto tracklist = peru::makeObject<CAudioTracklistExtractor>(nullptr, 48000, 2);
    const int32_t rates[] = {48000, 48000, 44100};
    for (int i = 0; i < 3; ++i) {
        auto source = peru::makeObject<CToneSource>(rates[i]);
        auto userData = peru::makeObject<CAudioTracklistTrackUserdata>(source.get(), 48000, 2);
        tracklist->addTrack(i, 0.0, 10.0, source.get(), userData.get());
    }
    int64_t frames = 0;
    for (auto _ : state) {
        // Rewinds the tracklist so that each pass mixes the full ten seconds, about 480000 frames.
        tracklist->reset();
        tracklist->open();
        while (tracklist->next()) {
            peru::P<IAudioChunk> chunk;
            tracklist->getChunk(chunk);
            benchmark::DoNotOptimize(chunk->getData());
            frames += chunk->getSampleCount();
        }
        tracklist->close();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_TracklistMixTenSeconds);

void BM_ConvertStereo44100To48000(benchmark::State& state) {
    std::vector<int16_t> input(1152 * 2);
    // The product passes 32767 from i = 1058 on, where 32798 wraps to -32738, so the input is a
    // sawtooth over the 16-bit range.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<int16_t>(i * 31);
    // Going from 44100 to 48000 Hz turns 1152 frames into about 1254, so 1300 leaves some room.
    std::vector<int16_t> output(1300 * 2);
    CAudioConverter converter;
    converter.setOutputFormat(48000.0, 2);
    for (auto _ : state) {
        converter.setInput(input.data(), 1152);
        converter.setOutput(output.data(), 1300);
        converter.convert(nullptr, nullptr);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * 1152);
}
BENCHMARK(BM_ConvertStereo44100To48000);

}  // namespace
