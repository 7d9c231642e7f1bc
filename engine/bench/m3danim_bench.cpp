// Frames per second of a simple animation description played as a frame source on
// the software renderer, and the heap allocations each frame makes once warm.
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>

#include "base/tests/AllocationCounter.h"
#include "engine/core/RendererFactory.h"
#include "engine/anim/M3DAnimationFactory.h"

namespace {

using namespace reelforge;

peru::P<IAnimationExtractor> makeMoving(CM3DAnimationFactory& factory, int32_t width, int32_t height) {
    TiXmlElement video("video");
    video.SetAttribute("src", std::string(ANIM_BENCH_DATA) + "moving.m3danim");
    peru::P<IAnimationExtractor> animation;
    factory.createFromXML(animation, nullptr, width, height, 25, 1, 1, 1, &video);
    animation->open();
    return animation;
}

// One frame: step, draw and read back, starting over at the end.
void BM_SoftwareFrame(benchmark::State& state) {
    setGraphicsAdapterChoice(1);
    auto factory = peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    peru::P<IAnimationExtractor> animation = makeMoving(*factory, int32_t(state.range(0)), int32_t(state.range(1)));
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    for (int i = 0; i < 3 && animation->next(); ++i) animation->getFrameBuffer(pixels, stride);
    const int64_t before = peru_test::heapAllocations();
    for (auto _ : state) {
        if (!animation->next()) {
            animation->rewind();
            animation->next();
        }
        animation->getFrameBuffer(pixels, stride);
        benchmark::DoNotOptimize(pixels[0]);
        animation->releaseFrameBuffer();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["allocs/frame"] =
        benchmark::Counter(double(peru_test::heapAllocations() - before) / double(state.iterations()));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// The renderer works on its own threads: real time, not this thread's CPU time.
BENCHMARK(BM_SoftwareFrame)->Args({720, 576})->Args({64, 48})->Unit(benchmark::kMillisecond)->UseRealTime();

// Stepping alone, as a seek does.
void BM_SoftwareStep(benchmark::State& state) {
    setGraphicsAdapterChoice(1);
    auto factory = peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    peru::P<IAnimationExtractor> animation = makeMoving(*factory, 720, 576);
    animation->next();
    const int64_t before = peru_test::heapAllocations();
    for (auto _ : state) {
        if (!animation->next()) {
            animation->rewind();
            animation->next();
        }
    }
    state.counters["allocs/frame"] =
        benchmark::Counter(double(peru_test::heapAllocations() - before) / double(state.iterations()));
}
BENCHMARK(BM_SoftwareStep);

}  // namespace
