// Hot paths of the base library: reference counting, casts, singleton
// accessors, string search and comparison, value-list lookups, registry reads
// and random numbers; and inputs that grow, to show that arrays, registry
// loading, dot-segment removal and query lookups stay linear.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/container/Array.h"
#include "base/container/SimpleArray.h"
#include "base/util/RandomNumberGenerator.h"
#include "base/container/ValueList.h"
#include "base/io/URI.h"
#include "base/object/Cast.h"
#include "base/string/String.h"
#include "base/win32/RegistryTree.h"
#include "base/win32/RegistryValueStore.h"
#include "base/win32/RegistryXml.h"
#include "base/win32/ThreadManager.h"

using namespace peru;

namespace {

// The smallest interface and class pair for the pointer and cast benchmarks; with virtual bases, a
// conversion to IBase has to find the base at run time.
class IFoo : public virtual IBase {};
class CFoo : public CObject, public virtual IFoo {};

// Repeats a 45-byte sentence until at least the given size is reached, then appends the word that
// BM_StringIndexOf looks for. For 1024 bytes that is 23 sentences and 1041 bytes in all, and as
// the word occurs nowhere earlier, a search from the start has to pass the whole text.
String makeText(size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "the quick brown fox jumps over the lazy dog; ";
    text += "needle";
    return String::fromUTF8(text);
}

void BM_PointerCopy(benchmark::State& state) {
    P<IFoo> p = makeObject<CFoo>();
    for (auto _ : state) {
        P<IFoo> copy = p;
        benchmark::DoNotOptimize(copy.get());
    }
}
BENCHMARK(BM_PointerCopy);

void BM_TryCast(benchmark::State& state) {
    P<CFoo> p = makeObject<CFoo>();
    IBase* base = static_cast<IFoo*>(p.get());
    for (auto _ : state) benchmark::DoNotOptimize(tryCast<IFoo>(base));
}
BENCHMARK(BM_TryCast);

void BM_SingletonAccessor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(getThreadManager());
}
BENCHMARK(BM_SingletonAccessor);

void BM_StringIndexOf(benchmark::State& state) {
    String text = makeText(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(text->indexOf("needle"));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringIndexOf)->Arg(1 << 10)->Arg(1 << 16);

void BM_StringCompareNoCase(benchmark::State& state) {
    String a = makeText(4096);
    // Equal but for case, so the comparison finds no early difference and has to reach the end of
    // both texts.
    String b = String(a->toUpperCase());
    for (auto _ : state) benchmark::DoNotOptimize(a->compareNoCase(b.get()));
}
BENCHMARK(BM_StringCompareNoCase);

void BM_ValueListLookup(benchmark::State& state) {
    CValueList list(false);
    for (int i = 0; i < 1000; ++i) list.setInt(String::fromUTF8("Setting" + std::to_string(i)), i);
    // Differs from the stored name "Setting500" in case only, and comes from the middle of the
    // 1000 added.
    String name = String("setting500");
    for (auto _ : state) benchmark::DoNotOptimize(list.getInt(name, 0));
}
BENCHMARK(BM_ValueListLookup);

void BM_RegistryRead(benchmark::State& state) {
    // XDG_CONFIG_HOME is pointed at a temporary folder before the store is made, and keeps that
    // value for the rest of the process.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "peru-bench-registry";
    std::filesystem::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const uint8_t access = IValueStore::kAccessRead | IValueStore::kAccessWrite;
    P<IValueStore> store =
        makeObject<win32::CRegistryValueStore>(win32::ERegistryRoot::CurrentUser, String("Software\\Bench"), access);
    for (int i = 0; i < 200; ++i) store->setInt(String::fromUTF8("v" + std::to_string(i)), i);
    String name = String("v100");
    for (auto _ : state) benchmark::DoNotOptimize(store->getInt(name, 0));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RegistryRead);

void BM_RandomNext(benchmark::State& state) {
    P<CMersenneTwisterRandomNumberGenerator> g;
    // Made once outside the loop, so that setting up the generator is not timed.
    createRandomNumberGenerator(g);
    for (auto _ : state) benchmark::DoNotOptimize(g->next());
}
BENCHMARK(BM_RandomNext);

// Growth is by 10 slots, so every add past a block's end moves the whole
// array: a handle must cost no more to move than an integer of its size.
// What remains for both is the additive growth and the allocator's work.
void BM_ArrayAddHandles(benchmark::State& state) {
    P<IBase> element = makeObject<CFoo>();
    for (auto _ : state) {
        // A fresh array per pass, so that all growth is included. With 20000 adds and 10 slots at
        // first, there are 1999 growths; moving 10, 20 and so on up to 19990 slots makes
        // 19,990,000 slot moves.
        P<CArray> array = makeObject<CArray>();
        for (int64_t i = 0; i < state.range(0); ++i) array->add(element.get());
        benchmark::DoNotOptimize(array->getCount());
    }
    state.SetComplexityN(state.range(0));
}

// The yardstick for BM_ArrayAddHandles: the same number of adds, but with plain integers that need
// no reference counting.
template <class T>
void BM_SimpleArrayAddIntegers(benchmark::State& state) {
    for (auto _ : state) {
        TSimpleArray<T> array(10);
        for (int64_t i = 0; i < state.range(0); ++i) array.append(static_cast<T>(i));
        benchmark::DoNotOptimize(array.m_pItems);
    }
    state.SetComplexityN(state.range(0));
}
// The sizes double from one run to the next, so linear work doubles its time and quadratic work
// takes four times as long; Complexity fits the curve from them.
BENCHMARK_TEMPLATE(BM_SimpleArrayAddIntegers, int32_t)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK_TEMPLATE(BM_SimpleArrayAddIntegers, int64_t)
    ->Arg(20000)
    ->Arg(40000)
    ->Arg(80000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_ArrayAddHandles)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

// One key element repeated, each repeat adding a value to the same key.
void BM_RegistryLoadRepeatedKey(benchmark::State& state) {
    std::string text = "<registry>";
    for (int64_t i = 0; i < state.range(0); ++i) {
        text += "<key name='K'><value name='v" + std::to_string(i) + "' type='dword'>1</value></key>";
    }
    text += "</registry>";
    for (auto _ : state) {
        // A fresh root for each pass; in a used one the key and its values would already exist.
        win32::reg::SKey root;
        // Without this test a text that fails to load could look like a very fast one.
        if (!win32::reg::readRegistryXml(text, root)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(root.children.size());
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RegistryLoadRepeatedKey)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

// Sibling keys in descending name order.
void BM_RegistryLoadDescendingSiblings(benchmark::State& state) {
    std::string text = "<registry>";
    char name[32];
    for (int64_t i = state.range(0); i > 0; --i) {
        // Padding with zeros to seven digits makes the text order the number order: 200000 gives
        // k0200000, and each later name sorts before all earlier ones, which is the worst order
        // for a list kept sorted by shifting.
        std::snprintf(name, sizeof name, "k%07lld", static_cast<long long>(i));
        text += std::string("<key name='") + name + "'/>";
    }
    text += "</registry>";
    for (auto _ : state) {
        win32::reg::SKey root;
        if (!win32::reg::readRegistryXml(text, root)) state.SkipWithError("not read");
        benchmark::DoNotOptimize(root.children.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RegistryLoadDescendingSiblings)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// A path of n "a/../" segments, which all cancel.
void BM_URIRemoveDotSegments(benchmark::State& state) {
    std::string path;
    // Each a is taken back by the dots after it, so the result stays short while the input grows
    // by 5 bytes a step, to 50000 bytes in the smallest run.
    for (int64_t i = 0; i < state.range(0); ++i) path += "a/../";
    String text = String::fromUTF8(path);
    for (auto _ : state) benchmark::DoNotOptimize(CURI::removeDotSegments(text));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_URIRemoveDotSegments)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

// A query of n parameters without "=" before the one asked for.
void BM_URIQueryParameterAfterBareOnes(benchmark::State& state) {
    // For n = 3 the query is &&&x=1: three empty parameters to pass before x is found.
    P<CURI> uri = newURI(String::fromUTF8("http://h/p?" + std::string(static_cast<size_t>(state.range(0)), '&') + "x=1"));
    String name = String("x");
    for (auto _ : state) benchmark::DoNotOptimize(uri->getQueryParameter(name));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_URIQueryParameterAfterBareOnes)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
