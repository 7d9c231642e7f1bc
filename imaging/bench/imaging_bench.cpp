// Conversion, scaling and blending of a full-HD image. Run by hand:
//   peru_imaging_bench --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <vector>

#include "imaging/ImageScanConverter.h"
#include "imaging/RGBAImage.h"
#include "imaging/ScalingImageScan.h"
#include "imaging/ScanRowBlending.h"

using namespace peru;
using namespace peru::gui;

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// Fills the pixel bytes with a pattern that varies along and down the picture, alpha bytes
// included, so blending meets many different alphas. Byte 100 of row 50 is 750 cut to 8 bits, 238.
// Rows are stepped by stride but filled only to rowBytes, which leaves any padding alone.
P<CRGBAImage> makeFrame(const CRGBAPixelFormat& format) {
    P<CRGBAImage> image = makeObject<CRGBAImage>(CSize{kWidth, kHeight}, format);
    uint8_t* row = image->getFirstRow();
    const int32_t rowBytes = kWidth * image->getBytesPerPixel();
    for (int32_t y = 0; y < kHeight; ++y, row += image->getStride()) {
        for (int32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(i * 7 + y);
    }
    return image;
}

// Reads every row of a scan, as a consumer would.
int64_t drain(IImageScan& scan) {
    // Summing one byte a row gives the caller a result to pass to DoNotOptimize, so the reads
    // cannot be dropped as unused.
    int64_t sum = 0;
    while (scan.nextRow()) sum += scan.getRowData(0)[0];
    return sum;
}

void convert(benchmark::State& state, P<CRGBAPixelFormat> from, P<CRGBAPixelFormat> to) {
    P<CRGBAImage> image = makeFrame(*from);
    // The frame is built outside the timed loop. The scan is made anew inside it because drain
    // runs it to the end, so its creation counts in the time.
    for (auto _ : state) {
        P<IImageScan> scan = image->createScan(to.get(), nullptr, false, nullptr);
        benchmark::DoNotOptimize(drain(*scan));
    }
    // iterations() comes first to keep the product in 64 bits: at 2,073,600 pixels a frame, 1036
    // iterations already exceed an int32_t.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ConvertBGRAToRGBA(benchmark::State& state) {
    convert(state, CRGBAPixelFormat::createBGRAOrder(), CRGBAPixelFormat::createRGBAOrder());
}
BENCHMARK(BM_ConvertBGRAToRGBA)->Unit(benchmark::kMillisecond);

void BM_ConvertBGRATo24(benchmark::State& state) {
    convert(state, CRGBAPixelFormat::createBGRAOrder(), CRGBAPixelFormat::createRGB24());
}
BENCHMARK(BM_ConvertBGRATo24)->Unit(benchmark::kMillisecond);

void BM_Convert565ToRGBA(benchmark::State& state) {
    convert(state, makeObject<CRGBAPixelFormat>(16, 5, 11, 6, 5, 5, 0, 0, 0), CRGBAPixelFormat::createRGBAOrder());
}
BENCHMARK(BM_Convert565ToRGBA)->Unit(benchmark::kMillisecond);

// Target size in the arguments: 1280 x 720 (down), 2560 x 1440 (up).
void BM_ScaleBGRA(benchmark::State& state) {
    P<CRGBAImage> image = makeFrame(*CRGBAPixelFormat::createBGRAOrder());
    const CSize target{static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1))};
    for (auto _ : state) {
        P<IImageScan> source = image->createScan(nullptr, nullptr, false, nullptr);
        CScalingImageScan scaled(source.get(), target);
        benchmark::DoNotOptimize(drain(scaled));
    }
    // Counts output pixels, not source pixels: 921,600 for the smaller target and 3,686,400 for
    // the larger, so the two rates compare by pixel produced.
    state.SetItemsProcessed(state.iterations() * target.width * target.height);
}
BENCHMARK(BM_ScaleBGRA)->Args({1280, 720})->Args({2560, 1440})->Unit(benchmark::kMillisecond);

// Scaling a 24-bit source through the converter into the working format.
void BM_ScaleConverted565(benchmark::State& state) {
    // At 16 bits a pixel the source is outside the scaler's 24- and 32-bit working layouts, so the
    // time covers conversion as well as resizing. The 1280 x 720 case of BM_ScaleBGRA has the same
    // target size to compare with.
    P<CRGBAImage> image = makeFrame(CRGBAPixelFormat(16, 5, 11, 6, 5, 5, 0, 0, 0));
    for (auto _ : state) {
        P<IImageScan> source = image->createScan(nullptr, nullptr, false, nullptr);
        CScalingImageScan scaled(source.get(), CSize{1280, 720});
        benchmark::DoNotOptimize(drain(scaled));
    }
    state.SetItemsProcessed(state.iterations() * 1280 * 720);
}
BENCHMARK(BM_ScaleConverted565)->Unit(benchmark::kMillisecond);

void BM_BlendWithAlpha(benchmark::State& state) {
    P<CRGBAImage> source = makeFrame(*CRGBAPixelFormat::createBGRAOrder());
    P<CRGBAImage> target = makeFrame(*CRGBAPixelFormat::createBGRAOrder());
    for (auto _ : state) {
        P<IImageScan> scan = source->createScan(nullptr, nullptr, false, nullptr);
        // Opacity 0.75 with both opaque flags false leads blendScanRows to blendScanRowsWithAlpha.
        // The target is not reset, so each pass blends onto the result of the last; the pixel loop
        // has no branch on pixel values, so the amount of work stays the same.
        benchmark::DoNotOptimize(blendScanRows(target->getFirstRow(), target->getStride(), scan.get(), 0, kWidth,
                                               kHeight, 0.75, false, false));
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_BlendWithAlpha)->Unit(benchmark::kMillisecond);

}  // namespace
