// Commands over the engine library's exports: the export table, graphics report and adapter
// check, display systems and the disc estimates.
#include "engine/encode/BitrateBudget.h"
#include "engine/encode/BitrateToSize.h"
#include "engine/core/DisplaySystemInfo.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace reelforge_cli {

namespace {

// Accepts only text that is a decimal number to its end. "12x" stops at the x and "abc" never
// leaves its first character, so both fail on the *end test. strtoll reports overflow only through
// errno, which is why errno is cleared first. On failure out keeps its old value.
bool parseInt64(const char* text, int64_t& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    out = value;
    return true;
}

// Unlike parseInt64, this writes out even when it fails, and it lets "inf", "nan" and overflowing
// numbers through. Callers that need a finite value must test for it, as estimate does.
bool parseDouble(const char* text, double& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    out = std::strtod(text, &end);
    return *end == '\0';
}

// "dvd", "minidvd" (the engine's own names) or the number.
bool parseFormat(reelforge::CReelforgeLibrary& rf, const char* text, int32_t& format) {
    // Names come from the engine, so the library must be loaded before options are parsed. Text
    // matching neither name falls through to the numeric form.
    for (int32_t f : {0, 1}) {
        if (const char* name = rf.getFormatString(f); name && std::strcmp(name, text) == 0) {
            format = f;
            return true;
        }
    }
    int64_t number = 0;
    if (!parseInt64(text, number)) return false;
    format = static_cast<int32_t>(number);
    return true;
}

// Maps the two accepted words to 1 and 2, the numbering displayInfo hands to the engine: "pal"
// gives norm 1 and "ntsc" gives 2. Any other word leaves out unchanged.
bool parseChoice(const char* text, const char* first, const char* second, int32_t& out) {
    if (std::strcmp(text, first) == 0) {
        out = 1;
        return true;
    }
    if (std::strcmp(text, second) == 0) {
        out = 2;
        return true;
    }
    return false;
}

// Writes through a temporary file beside the target, then renames it.
bool writeTextFile(const std::string& path, const std::string& text) {
    // Staying in the target's folder keeps the rename within one file system, so the target is
    // replaced in one step and never seen half written.
    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose flushes what is still buffered, so a full disk may show up only here. It runs even
    // after a short write, which keeps the handle from leaking.
    const bool closed = std::fclose(file) == 0;
    // The order of the tests matters: rename is reached only when both write and close succeeded,
    // so an older target survives a failure.
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

int listExports(int argc, char** argv) {
    // argv[0] is the command's own name, so a count of 1 means no arguments were given.
    if (argc != 1) {
        std::fprintf(stderr, "usage: reelforge-cli exports\n");
        return 2;
    }
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    // Every name below was resolved by dlsym when the library was loaded.
#define REELFORGE_PRINT(name) std::printf("Reelforge_%s\n", #name);
    // The export list applies the macro to each of its names, and #name turns the name into text,
    // so an export added to the list is printed here without further change.
    REELFORGE_EXPORTS(REELFORGE_PRINT)
#undef REELFORGE_PRINT
    std::printf("version %d\n", rf->getVersion());
    return 0;
}

int graphicsInfo(int argc, char** argv) {
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        // An --out with no value after it fails the second test and ends in the usage message.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: reelforge-cli graphics-info [--out <file.xml>]\n");
            return 2;
        }
    }
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    const char* text = rf->getGraphicsInfo();
    if (!text) return reportLastError(*rf);
    if (!out) {
        std::printf("%s\n", text);
        return 0;
    }
    if (!writeTextFile(out, text)) {
        std::fprintf(stderr, "error: cannot write %s: %s\n", out, std::strerror(errno));
        return 1;
    }
    return 0;
}

int checkAdapter(int argc, char** argv) {
    if (argc != 1) {
        std::fprintf(stderr, "usage: reelforge-cli check-adapter\n");
        return 2;
    }
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    // Only the answer 1 counts as usable; any other goes through the engine's last error and exits
    // with 1.
    if (rf->checkGraphicsAdapter() != 1) return reportLastError(*rf);
    std::printf("hardware adapter usable\n");
    return 0;
}

int displayInfo(int argc, char** argv) {
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    // The defaults are format 0, PAL and 16:9, in the numbering of parseChoice.
    int32_t format = 0, norm = 1, aspect = 1;
    for (int i = 1; i < argc; ++i) {
        // Every option here takes a value. A missing one leaves ok false, which skips all three
        // name tests and lands in the final else.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = value != nullptr;
        if (ok && std::strcmp(argv[i], "--format") == 0) {
            ok = parseFormat(*rf, value, format);
        } else if (ok && std::strcmp(argv[i], "--norm") == 0) {
            ok = parseChoice(value, "pal", "ntsc", norm);
        } else if (ok && std::strcmp(argv[i], "--aspect") == 0) {
            ok = parseChoice(value, "16:9", "4:3", aspect);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr,
                         "usage: reelforge-cli display-info [--format dvd|minidvd] [--norm pal|ntsc] [--aspect 16:9|4:3]\n");
            return 2;
        }
        // Steps over the value just used; the loop's own increment then reaches the next option.
        ++i;
    }
    reelforge::IDisplaySystemInfo* info = rf->queryDisplayInfo(format, norm, aspect);
    if (!info) return reportLastError(*rf);
    std::printf("frame %dx%d\n", info->getWidth(), info->getHeight());
    std::printf("frame-rate %d/%d %.6f\n", info->getFrameRateNumerator(), info->getFrameRateDenominator(),
                info->getFrameRate());
    std::printf("pixel-aspect %d/%d %.6f\n", info->getPixelAspectNumerator(), info->getPixelAspectDenominator(),
                info->getPixelAspect());
    std::printf("display-aspect %d:%d %.6f\n", info->getDisplayAspectX(), info->getDisplayAspectY(),
                info->getDisplayAspect());
    info->release();
    // No durations are passed because only the format's bitrate limits are wanted here.
    reelforge::IBitrateToSize* rates = rf->createBitrateToSize(format, nullptr, 0);
    if (!rates) return reportLastError(*rf);
    std::printf("video-bitrate %d..%d\n", rates->getMinVideoBitrate(), rates->getMaxVideoBitrate());
    std::printf("audio-bitrates");
    // The list carries no length; a zero entry ends it.
    for (const int32_t* rate = rates->getAudioBitrates(); *rate; ++rate) std::printf(" %d", *rate);
    std::printf("\n");
    rates->release();
    return 0;
}

int estimate(int argc, char** argv) {
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    int32_t format = 0;
    int64_t capacity = -1;
    bool hasCapacity = false;
    std::vector<double> durations;
    const char* job = nullptr;
    const char* content = nullptr;
    std::string themeId = "simple", themes = productDataFolder("themes/dvd");
    for (int i = 1; i < argc; ++i) {
        bool ok = true;
        if (std::strcmp(argv[i], "--job") == 0 || std::strcmp(argv[i], "--content") == 0) {
            // Allows one source document in total, so a second --job, or --job together with
            // --content, is a usage error.
            ok = i + 1 < argc && !job && !content;
            if (ok) {
                // The target is chosen while argv[i] is still the option name; the next line moves
                // i on to the value.
                const char*& which = std::strcmp(argv[i], "--job") == 0 ? job : content;
                which = argv[++i];
            }
        } else if (std::strcmp(argv[i], "--theme") == 0) {
            ok = i + 1 < argc;
            if (ok) themeId = argv[++i];
        } else if (std::strcmp(argv[i], "--themes") == 0) {
            ok = i + 1 < argc;
            if (ok) themes = argv[++i];
        } else if (std::strcmp(argv[i], "--format") == 0) {
            ok = i + 1 < argc && parseFormat(*rf, argv[++i], format);
        } else if (std::strcmp(argv[i], "--capacity") == 0) {
            // The increment sits behind the bounds test, so argv is never read past its end.
            // Negative capacities are refused.
            ok = i + 1 < argc && parseInt64(argv[++i], capacity) && capacity >= 0;
            hasCapacity = true;
        } else {
            double seconds = 0;
            // A running time is a finite length; "-5" is no option and no length.
            ok = parseDouble(argv[i], seconds) && std::isfinite(seconds) && seconds >= 0;
            durations.push_back(seconds);
        }
        // Tested after each argument, so mixing running times with a document is caught in either
        // order.
        if (!ok || ((job || content) && !durations.empty())) {
            std::fprintf(stderr,
                         "usage: reelforge-cli estimate [--format dvd|minidvd] [--capacity <bytes>]"
                         " (<seconds>... | --job <job.xml> [--theme <id>] [--themes <folder>] | --content <content.xml>)\n");
            return 2;
        }
    }
    if (job || content) {
        // The disc's own running time, as encode reckons it: menus and intro included.
        double seconds = 0;
        // An empty theme id tells runningTimeOf that the file is already content XML and needs no
        // conversion.
        if (!runningTimeOf(job ? job : content, job ? themeId : std::string(), themes, seconds)) return 1;
        std::printf("running-time %.6f\n", seconds);
        // The document's total becomes a single duration, so the estimates below work the same for
        // both kinds of input.
        durations.push_back(seconds);
    }
    const int32_t count = static_cast<int32_t>(durations.size());
    std::printf("menu-movie-length %.6f\n", rf->getMaxMenuMovieLength(0, count));
    std::printf("min-bytes-needed %" PRId64 "\n", rf->getMinBytesNeeded(format, durations.data(), count));
    if (!hasCapacity) return 0;
    const double quality = rf->getQuality(format, durations.data(), count, capacity);
    // -1.0 is the engine's failure value and is exactly representable, so comparing with == is
    // reliable.
    if (quality == -1.0) {
        const int status = reportLastError(*rf);
        // The minimum is reckoned from the sum: running times of 60 and 90 are reported as 150.000
        // s.
        double total = 0;
        for (double seconds : durations) total += seconds;
        // The numbers encode gives for the same running time and capacity.
        std::fprintf(stderr, "%.3f s of video and sound need at least %" PRId64 " bytes; the capacity is %" PRId64
                             " bytes\n", total, reelforge::getMinimumBytes(format == 1 ? 1 : 0, total), capacity);
        return status;
    }
    std::printf("quality %.7f\n", quality);
    const int64_t space = rf->getTempSpaceBytesNeeded(format, durations.data(), count, capacity);
    // Here too -1 marks failure, not a size.
    if (space == -1) return reportLastError(*rf);
    std::printf("temp-space-bytes %" PRId64 "\n", space);
    return 0;
}

}  // namespace reelforge_cli
