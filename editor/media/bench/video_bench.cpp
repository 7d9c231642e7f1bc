// Reading two seconds of a clip in the scene-cut search's frame size: graph
// building, the seek's pre-roll, decoding and the sink's copy per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/object/Pointer.h"
#include "engine/api/DisplaySystemInfo.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/PlexoVideo.h"
#include "editor/media/ReelforgeHandler.h"

namespace {

// PAL 16:9, as the engine describes it.
class CPalWide : public peru::CObject, public virtual reelforge::IDisplaySystemInfo {
public:
    int32_t getWidth() const override { return 720; }
    int32_t getHeight() const override { return 576; }
    int32_t getFrameRateNumerator() const override { return 25; }
    int32_t getFrameRateDenominator() const override { return 1; }
    double getFrameRate() const override { return 25.0; }
    // 720 pixels of 64:45 are as wide as 1024 square ones, and 1024 x 576 is the 16:9 answered
    // below.
    int32_t getPixelAspectNumerator() const override { return 64; }
    int32_t getPixelAspectDenominator() const override { return 45; }
    double getPixelAspect() const override { return 64.0 / 45.0; }
    int32_t getDisplayAspectX() const override { return 16; }
    int32_t getDisplayAspectY() const override { return 9; }
    double getDisplayAspect() const override { return 16.0 / 9.0; }
};

// Made on the first call and kept in a static, so later calls return the same path without running
// ffmpeg again. The process id in the name keeps two runs at once from sharing a file.
const std::string& clip() {
    static const std::string path = [] {
        const std::string file =
            (std::filesystem::temp_directory_path() / ("video-bench-" + std::to_string(::getpid()) + ".mp4")).string();
        // Six seconds at 25 frames a second give 150 frames, so the range read from 2.0 to 4.0
        // lies well inside the clip.
        const std::string command = "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
                                    "testsrc=size=640x360:rate=25:duration=6 -c:v mpeg4 -q:v 3 '" + file + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        std::atexit([] { std::filesystem::remove(clip()); });
        return file;
    }();
    return path;
}

void BM_RangeReadMode3(benchmark::State& state) {
    const char* xml = "<media-info><decodeinfo-video decoder=\"ffmpeg05.decoder\" dll=\"brl_ffmpeg05.dll\"/></media-info>";
    auto info = peru::makeObject<med::CReelforgeHandlerMovieInfo>(xml, nullptr, 0, 0);
    auto display = peru::makeObject<med::CReelforgeHandlerDisplaySystemInfo>(new CPalWide());
    // Built once, before the timed loop. clip() is first called here, so ffmpeg's encoding stays
    // out of the measurement.
    auto video = peru::makeObject<med::CPlexoVideo>(wxFileName(wxString::FromUTF8(clip())), 3, display, info, nullptr);
    size_t frames = 0;
    for (auto _ : state) {
        frames += video->readBitmapRange(2.0, 4.0, nullptr)->size();
    }
    // The frames of all iterations over the measured time: 500 frames in 0.5 seconds would show as
    // 1000 a second.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RangeReadMode3)->Unit(benchmark::kMillisecond);

}  // namespace
