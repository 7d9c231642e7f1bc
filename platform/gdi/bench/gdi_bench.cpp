// Text drawing, measuring and the copies, on a frame-sized bitmap. Each reports the
// allocations made per iteration through operator new, which must stay 0 once a font's
// glyphs are made.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {
// Constant-initialised, so allocations made while other globals are being constructed are already
// counted correctly.
std::atomic<long> g_allocations{0};
}

// Counting replacements of the global allocation functions, over malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    // Relaxed order is enough because only the total matters. The default array form of new calls
    // this one, so vectors and arrays are counted alike.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of zero, which would be taken for exhausted memory, so one
    // byte is requested instead.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Owns a context with a frame-sized bitmap selected into it. The destructor puts the earlier
// bitmap back first, so that this one is no longer in use when it is deleted.
struct Frame {
    Frame() {
        dc = gdi::createMemoryContext(nullptr);
        bitmap = gdi::createBitmap(kWidth, kHeight, nullptr);
        previous = gdi::selectObject(dc, bitmap);
    }
    ~Frame() {
        gdi::selectObject(dc, previous);
        gdi::deleteObject(bitmap);
        gdi::deleteContext(dc);
    }
    gdi::Context* dc;
    gdi::Bitmap* bitmap;
    gdi::Bitmap* previous;
};

// The caller owns the font and deletes it after deselecting it. Copying the name adds no
// terminating null, and the limit leaves the last element of faceName unwritten.
gdi::Font* makeFont(int height, uint8_t quality) {
    gdi::FontDescription d;
    d.height = height;
    d.weight = gdi::kWeightNormal;
    d.quality = quality;
    std::u16string(u"DejaVu Sans").copy(d.faceName, gdi::kFaceNameCapacity - 1);
    return gdi::createFont(d);
}

const std::u16string kLine = u"The quick brown fox jumps over the lazy dog 0123456789";

// Call it after the timed loop, when the iteration count is final, with a count taken just before
// that loop. For example, 500 allocations over 1000 iterations report 0.5.
void reportAllocations(benchmark::State& state, long before) {
    state.counters["allocs/iter"] =
        benchmark::Counter(double(g_allocations.load() - before) / double(state.iterations()));
}

void BM_TextOut(benchmark::State& state) {
    Frame frame;
    gdi::Font* font = makeFont(-int(state.range(0)), uint8_t(state.range(1)));
    gdi::Font* previous = gdi::selectObject(frame.dc, font);
    gdi::setBackgroundMode(frame.dc, gdi::kTransparent);
    gdi::textOut(frame.dc, 0, 0, kLine.data(), int(kLine.size()));  // makes the glyphs
    const long before = g_allocations.load();
    for (auto _ : state) gdi::textOut(frame.dc, 10, 10, kLine.data(), int(kLine.size()));
    reportAllocations(state, before);
    // Items are characters, 54 for each drawn line, so the rate reads as characters per second.
    state.SetItemsProcessed(state.iterations() * int64_t(kLine.size()));
    gdi::selectObject(frame.dc, previous);
    gdi::deleteObject(font);
}
// The first argument is a height, negated when the font is made, and the second a quality.
BENCHMARK(BM_TextOut)->Args({16, gdi::kQualityAntialiased})->Args({16, gdi::kQualityNotAntialiased})->Args({96, gdi::kQualityAntialiased});

void BM_TextExtent(benchmark::State& state) {
    Frame frame;
    gdi::Font* font = makeFont(-16, gdi::kQualityDefault);
    gdi::Font* previous = gdi::selectObject(frame.dc, font);
    gdi::Size size;
    // Measured once before the count is taken, so that first-use work on the font stays out of the
    // result.
    gdi::getTextExtent(frame.dc, kLine.data(), int(kLine.size()), &size);
    const long before = g_allocations.load();
    for (auto _ : state) {
        gdi::getTextExtent(frame.dc, kLine.data(), int(kLine.size()), &size);
        // Keeps the compiler from dropping the measurement because its result is otherwise unused.
        benchmark::DoNotOptimize(size);
    }
    reportAllocations(state, before);
    gdi::selectObject(frame.dc, previous);
    gdi::deleteObject(font);
}
BENCHMARK(BM_TextExtent);

void BM_CopyBlit(benchmark::State& state) {
    Frame from, to;
    // Taken after both frames exist, so their own allocations are left out. There is no warm-up
    // copy, so anything the first one allocates is included.
    const long before = g_allocations.load();
    for (auto _ : state) gdi::copyBlit(to.dc, 0, 0, kWidth, kHeight, from.dc, 0, 0);
    reportAllocations(state, before);
    // One copy is 1920 * 1080 * 4 = 8,294,400 bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_CopyBlit);

void BM_UploadRows(benchmark::State& state) {
    Frame frame;
    // A single row serves as the source for the whole frame. Each iteration makes 1080 calls, so
    // one allocation per call would be reported as 1080.
    std::vector<uint8_t> row(size_t(kWidth) * 4, 0x7F);
    const long before = g_allocations.load();
    for (auto _ : state)
        for (int y = 0; y < kHeight; ++y) gdi::uploadRows(frame.dc, 0, y, kWidth, 1, row.data());
    reportAllocations(state, before);
    state.SetBytesProcessed(state.iterations() * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_UploadRows);

}  // namespace
