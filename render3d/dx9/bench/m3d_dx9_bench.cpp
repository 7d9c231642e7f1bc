// The render device's per-frame paths on llvmpipe: a frame of identical small draws, where the
// state cache leaves only constants, the world matrix and the draw; and an offscreen 720 x 576
// frame read back through its surface.
#include <benchmark/benchmark.h>

#include "Dx9TestSupport.h"

namespace m3d::dx9 {
namespace {

struct SScene {
    test::Rig rig;
    peru::P<IRenderContext> context;
    peru::P<IVertexBuffer> positions;

    SScene(int width, int height) : rig(width, height) {
        context = rig.device->createRenderContext(nullptr);
        test::setMatrices(*context, test::screenProjection(width, height));
        context->setPrimitiveType(kTriangleStrip);
        positions = test::makeStream<float>(*rig.device, {0, 0, 0.5f, 8, 0, 0.5f, 0, 8, 0.5f, 8, 8, 0.5f}, 12);
        context->getResources()->setVertexStream(0, positions.get());
        context->getResources()->setStreamName(0, kStreamXYZ);
        rig.device->setDisplayContext(rig.offscreen.get());
    }
};

void BM_CachedDraws(benchmark::State& state) {
    SScene scene(64, 64);
    const int draws = int(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < draws; ++i) scene.rig.device->draw(scene.context.get(), 0, 2, 0);
        scene.rig.device->endScene();
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_CachedDraws)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ClearAndReadBack(benchmark::State& state) {
    SScene scene(720, 576);
    peru::P<ISurface> surface = scene.rig.offscreen->getSurface();
    CClearInstructions clear(CClearInstructions::kClearColour | CClearInstructions::kClearDepth);
    for (auto _ : state) {
        scene.rig.device->clear(clear);
        scene.rig.device->endScene();
        uint8_t* pixels = nullptr;
        int32_t pitch = 0;
        surface->lockPixels(&pixels, &pitch);
        benchmark::DoNotOptimize(pixels[0]);
        surface->unlockPixels();
    }
}
BENCHMARK(BM_ClearAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace m3d::dx9
