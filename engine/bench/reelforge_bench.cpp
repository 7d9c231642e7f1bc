/*
 * Times the mapping of 32-bit pixels onto a four-entry palette, with the frame, palette and output
 * buffer prepared before the loop.
 */
#include "engine/encode/PaletteIndexMapper.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// One PAL subpicture frame mapped onto four colours, as the disc encoder does per frame.
void BM_PaletteMapPalFrame(benchmark::State& state) {
    constexpr int32_t kWidth = 720;
    constexpr int32_t kHeight = 576;
    reelforge::SPaletteIndexMapper mapper(kWidth, kHeight, 2);
    mapper.setPalette({0x00000000, 0xFFFFFFFF, 0xFF0000FF, 0x80FF8000});
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    // The multiplier is odd, so the low 32 bits differ for all 414720 pixels and no run of equal
    // colours occurs.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u);
    std::vector<uint8_t> indices(static_cast<size_t>(kWidth) * kHeight);
    for (auto _ : state) {
        // The source stride is in bytes, 2880 per row; indices take one byte per pixel.
        mapper.mapToIndices(reinterpret_cast<const uint8_t*>(frame.data()), kWidth * 4, indices.data(), kWidth);
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PaletteMapPalFrame);

}  // namespace
