// Nesting values: putting a value into a table costs the same however much the value
// holds, once the value sits as deep as it ever will.
#include <benchmark/benchmark.h>

#include <vector>

#include "plexo.h"

namespace {

// A table holding `count` tables, each holding a list.
PlexoTable* wideValue(PlexoContext* ctx, int count) {
    PlexoTable* wide = plexo_newTable(ctx);
    for (int i = 0; i < count; ++i) {
        PlexoTable* child = plexo_newTable(ctx);
        PlexoList* list = plexo_newList(ctx);
        plexo_tableSet(child, "list", list);
        plexo_tableSet(wide, std::to_string(i).c_str(), child);
        plexo_release(list);
        plexo_release(child);
    }
    return wide;
}

void BM_InsertAWideValueIntoFreshTables(benchmark::State& state) {
    PlexoContext* ctx = nullptr;
    plexo_create(&ctx);
    PlexoTable* wide = wideValue(ctx, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PlexoTable* parent = plexo_newTable(ctx);
        benchmark::DoNotOptimize(plexo_tableSet(parent, "wide", wide));
        plexo_release(parent);
    }
    state.SetComplexityN(state.range(0));
    plexo_release(wide);
    plexo_destroy(ctx);
}
BENCHMARK(BM_InsertAWideValueIntoFreshTables)->RangeMultiplier(8)->Range(8, 32768)->Complexity();

// Wrapping a value in tables, level by level, up to the limit and past it.
void BM_WrapLevelByLevel(benchmark::State& state) {
    PlexoContext* ctx = nullptr;
    plexo_create(&ctx);
    for (auto _ : state) {
        PlexoTable* inner = plexo_newTable(ctx);
        for (int64_t i = 0; i < state.range(0); ++i) {
            PlexoTable* outer = plexo_newTable(ctx);
            if (plexo_tableSet(outer, "x", inner)) {
                plexo_release(inner);
                inner = outer;
            } else {
                plexo_release(outer);
            }
        }
        plexo_release(inner);
    }
    state.SetComplexityN(state.range(0));
    plexo_destroy(ctx);
}
BENCHMARK(BM_WrapLevelByLevel)->RangeMultiplier(4)->Range(16, 16384)->Complexity();

} // namespace
