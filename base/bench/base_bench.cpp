// Hot paths of the base library: reference counting, casts, singleton
// accessors, string search and comparison, value-list lookups, registry reads
// and random numbers.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/util/RandomNumberGenerator.h"
#include "base/container/ValueList.h"
#include "base/object/Cast.h"
#include "base/string/String.h"
#include "base/win32/RegistryValueStore.h"
#include "base/win32/ThreadManager.h"

using namespace peru;

namespace {

class IFoo : public virtual IBase {};
class CFoo : public CObject, public virtual IFoo {};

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
    String b = String(a->toUpperCase());
    for (auto _ : state) benchmark::DoNotOptimize(a->compareNoCase(b.get()));
}
BENCHMARK(BM_StringCompareNoCase);

void BM_ValueListLookup(benchmark::State& state) {
    CValueList list(false);
    for (int i = 0; i < 1000; ++i) list.setInt(String::fromUTF8("Setting" + std::to_string(i)), i);
    String name = String("setting500");
    for (auto _ : state) benchmark::DoNotOptimize(list.getInt(name, 0));
}
BENCHMARK(BM_ValueListLookup);

void BM_RegistryRead(benchmark::State& state) {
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
    createRandomNumberGenerator(g);
    for (auto _ : state) benchmark::DoNotOptimize(g->next());
}
BENCHMARK(BM_RandomNext);

}  // namespace
