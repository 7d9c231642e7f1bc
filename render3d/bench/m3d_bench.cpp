/*
 * Times a 4x4 matrix product, the inversion of a view matrix and the drawing of one frame of a
 * repeated scene. The frame runs on a device whose draw does nothing, so the draw calls themselves
 * add almost nothing to the measured time.
 */
#include <benchmark/benchmark.h>

#include "FakeRenderDevice.h"
#include "render3d/ArrayWorldNodeContainer.h"
#include "render3d/WorldDrawPass.h"

namespace {

using namespace m3d;

class CNullDevice : public test::CFakeRenderDevice {
public:
    void draw(IRenderContext*, uint32_t, uint32_t, uint32_t) override {}
};

class CLeaf : public CWorldNode {
public:
    using CWorldNode::CWorldNode;
    void draw() override { getDevice()->draw(getRenderContext().get(), 0, 1, 0); }
};

void BM_MatrixProduct(benchmark::State& state) {
    ttm::TMatrix44f a = ttm::makeTranslation(1, 2, 3);
    const ttm::TMatrix44f b = ttm::makeScale(1.0001f, 0.9999f, 1.0f);
    for (auto _ : state) {
        // Each product feeds the next round, so the iterations form a chain and none can be
        // computed ahead.
        a = a * b;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MatrixProduct);

void BM_Inverse(benchmark::State& state) {
    const ttm::TMatrix44f view =
        ttm::makeLookAtMatrix(ttm::makeVector(5, 1, 0, 1), ttm::makeVector(0, 1, 0, 1), ttm::makeVector(0, 1, 0));
    ttm::TMatrix44f inverse;
    for (auto _ : state) {
        ttm::invert(view, inverse);
        benchmark::DoNotOptimize(inverse);
    }
}
BENCHMARK(BM_Inverse);

// One frame of an array of 100 repetitions over 4 leaves.
void BM_DrawArrayFrame(benchmark::State& state) {
    peru::P<CNullDevice> device = peru::makeObject<CNullDevice>();
    peru::P<CWorldTree> tree = peru::makeObject<CWorldTree>(device.get());
    peru::P<CArrayWorldNodeContainer> array = peru::makeObject<CArrayWorldNodeContainer>(device.get(), tree.get());
    array->setCount(100);
    array->setRandomNumberCount(2);
    array->getStepTransform()->multiply(ttm::makeTranslation(1, 0, 0));
    // The constructor itself joins each leaf to the array, so the returned pointer can be dropped.
    for (int i = 0; i < 4; ++i) peru::makeObject<CLeaf>(device.get(), array.get());
    CWorldDrawPass pass;
    for (auto _ : state) pass.draw(*tree, nullptr);
    // 100 repetitions of 4 leaves make 400 items per iteration, so the reported rate counts
    // leaves, not frames.
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_DrawArrayFrame);

}  // namespace
