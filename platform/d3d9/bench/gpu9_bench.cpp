// The device's per-frame paths on llvmpipe: many small draws with changing state, and clearing
// and reading back a 720 x 576 frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "gpu9.h"

using namespace gpu9;

namespace {

// Holds the device and resources both benchmarks use. If createRuntime or createDevice fails,
// device stays null and the rest is not made, so a benchmark tests device first. Members are
// destroyed in reverse order, which releases the resources before the device and the runtime.
struct Frame {
    std::shared_ptr<Runtime> runtime;
    std::shared_ptr<Device> device;
    std::shared_ptr<Surface> target, depth, copy;
    std::shared_ptr<VertexBuffer> quad;
    std::shared_ptr<VertexLayout> layout;
    std::shared_ptr<Texture> texture;

    explicit Frame(std::uint32_t w, std::uint32_t h) {
        unsetenv("DISPLAY");
        PresentParams params;
        params.autoDepthStencil = true;
        if (createRuntime(AdapterKind::software, runtime) != ok ||
            runtime->createDevice(0, DeviceType::hal, nullptr, 0, params, device) != ok)
            return;
        device->createRenderTarget(w, h, Format::argb8, target);
        device->createDepthStencil(w, h, Format::d16, depth);
        // readRenderTarget refuses a pair that differs in size or format, so copy matches target
        // in both.
        device->createOffscreenPlain(w, h, Format::argb8, Pool::systemMemory, copy);
        device->setRenderTarget(0, target);
        device->setDepthStencil(depth);
        struct V { float x, y, z; std::uint32_t c; float u, v; };
        const V v[4] = {{-1, 1, 0.5f, 0xFFFFFFFF, 0, 0}, {1, 1, 0.5f, 0xFFFFFFFF, 1, 0},
                        {-1, -1, 0.5f, 0xFFFFFFFF, 0, 1}, {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}};
        device->createVertexBuffer(sizeof v, 0, Pool::managed, quad);
        void* data = nullptr;
        quad->lock(data, 0);
        std::memcpy(data, v, sizeof v);
        quad->unlock();
        // The offsets follow V: position in bytes 0 to 11, colour in 12 to 15, texture coordinates
        // in 16 to 23.
        const VertexElement e[] = {{0, 0, ElementType::float3, 0, ElementUsage::position, 0},
                                   {0, 12, ElementType::colour, 0, ElementUsage::colour, 0},
                                   {0, 16, ElementType::float2, 0, ElementUsage::texcoord, 0},
                                   endOfElements};
        device->createVertexLayout(e, layout);
        device->createTexture(64, 64, 1, 0, Format::argb8, Pool::managed, texture);
    }
};

void BM_SmallDraws(benchmark::State& state) {
    Frame f(64, 64);
    if (!f.device) {
        state.SkipWithError("no device");
        return;
    }
    f.device->setVertexLayout(f.layout);
    f.device->setStreamSource(0, f.quad, 0, 28);
    f.device->setTexture(0, f.texture);
    float world[16] = {0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        f.device->beginScene();
        for (int i = 0; i < 100; ++i) {
            // Elements 12 to 14 hold the translation. x runs from -0.9 at i % 10 = 0 to 0.9 at i %
            // 10 = 9 in steps of 0.2.
            world[12] = float(i % 10) * 0.2f - 0.9f;
            f.device->setTransform(TransformKind::world, world);
            // Blending goes on for odd i and off for even i, so the stored state flips on each
            // pass.
            f.device->setRenderState(RenderState::blendEnable, i & 1);
            f.device->draw(Primitive::triangleStrip, 0, 2);
        }
        f.device->endScene();
    }
    // Counts passes of the inner loop, so the reported rate is per pass and not per scene.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SmallDraws)->Unit(benchmark::kMillisecond);

void BM_ClearAndReadBack720x576(benchmark::State& state) {
    Frame f(720, 576);
    if (!f.device) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state) {
        f.device->clear(clearFlag::target | clearFlag::depth, 0xFF102030, 1.0f, 0);
        // Reading into CPU memory has to wait for the pixels, so the measured time includes
        // finishing the clear and not just queueing it.
        f.device->readRenderTarget(*f.target, *f.copy);
    }
}
BENCHMARK(BM_ClearAndReadBack720x576)->Unit(benchmark::kMillisecond);

}  // namespace
