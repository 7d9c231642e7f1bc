// decoder-info: runs the decoder choice for the first video and audio stream of
// each file and prints the decode-info store's report.
// decode-frames: pulls 32-bit frames of a file through the engine's frame graph; with
// --retime they are re-stamped onto a fixed rate, as the preview plays clips.
#include "engine/media/ClipFactory.h"
#include "engine/media/DecoderGraphs.h"
#include "engine/core/Error.h"
#include "engine/preview/PacketRetimer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/reelforge-cli/Commands.h"

namespace reelforge_cli {

namespace {

// The additional code stands in parentheses after the main one.
void printError(const reelforge::CError& error) {
    std::fprintf(stderr, "error %d (%d): %s\n", error.getCode(), error.getAdditionalCode(), error.getString());
}

// Accepts the text only if strtod used all of it: "" and "abc" fail on end == text, "10x" fails on
// the leftover character. value is overwritten even on failure, so callers must not use it after a
// false answer.
bool readDouble(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int decoderInfo(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: decoder-info <file>...\n");
        return 2;
    }
    try {
        peru::P<reelforge::CClipFactory> factory = peru::makeObject<reelforge::CClipFactory>();
        for (int i = 1; i < argc; ++i) {
            // One factory serves all files, so the report printed after the loop covers them
            // together. An error in one file skips the report for the others too.
            for (const char* stream : {"video.0", "audio.0"}) {
                reelforge::SDecodeInfo info;
                // info is filled but not read here; what gets printed comes from the factory's own
                // report.
                factory->getDecodeInfo(reelforge::SDecodeKey{argv[i], stream}, info, nullptr);
            }
        }
        std::fputs(factory->writeDecodeInfoReport().c_str(), stdout);
    } catch (const reelforge::CError& error) {
        printError(error);
        return 1;
    }
    return 0;
}

int decodeFrames(int argc, char** argv) {
    const char* file = nullptr;
    double start = 0.0;
    // Kept as a double and compared with the whole frame number, so a count of 2.5 prints frames
    // 0, 1 and 2, and "inf" runs to the end of the file.
    double count = 10;
    int width = 320, height = 240;
    // A numerator of 0 means that --retime was not given, since the option accepts only positive
    // values.
    int retimeNumerator = 0, retimeDenominator = 1;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--start") == 0 && more) {
            if (!readDouble(argv[++i], start)) return 2;
        } else if (std::strcmp(argv[i], "--count") == 0 && more) {
            if (!readDouble(argv[++i], count)) return 2;
        } else if (std::strcmp(argv[i], "--size") == 0 && more) {
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) return 2;
        } else if (std::strcmp(argv[i], "--retime") == 0 && more) {
            if (std::sscanf(argv[++i], "%d/%d", &retimeNumerator, &retimeDenominator) != 2 || retimeNumerator <= 0 ||
                retimeDenominator <= 0)
                return 2;
        } else if (!file && argv[i][0] != '-') {
            file = argv[i];
        } else {
            // A second file name, an unknown option or an option lacking its value clears the
            // file, which leads to the usage text below. A malformed value returns 2 at once
            // without that text.
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::fprintf(stderr,
                     "usage: decode-frames <file> [--start <s>] [--count <n>] [--size <w>x<h>] [--retime <n>/<d>]\n");
        return 2;
    }
    try {
        peru::P<reelforge::CClipFactory> factory = peru::makeObject<reelforge::CClipFactory>();
        peru::P<reelforge::CXRGBDecoderGraph> graph = peru::makeObject<reelforge::CXRGBDecoderGraph>(
            factory->getContext(), factory.get(), file, width, height, 1, 1, start, -1.0, 25, 1);
        // The stream is built on the plain graph pointer. graph is declared earlier and so is
        // destroyed later, which keeps it alive as long as the stream.
        reelforge::CPlexoDataPacketStream frames(graph.get());
        frames.open();
        const auto print = [](int n, PlexoTable* packet) {
            std::printf("frame %d %lldx%lld time %.3f\n", n, static_cast<long long>(plexo_tableGetInt(packet, "width", -1)),
                        static_cast<long long>(plexo_tableGetInt(packet, "height", -1)),
                        plexo_tableGetDouble(packet, "presentationtime", -1.0));
        };
        if (retimeNumerator > 0) {
            PlexoFract* rate = plexo_newFract(factory->getContext(), 0, retimeNumerator, retimeDenominator);
            reelforge::SPacketRetimer retimer(rate);
            // This function's own reference is dropped as soon as the retimer is built, so no path
            // below has to release the rate.
            plexo_release(rate);
            if (start > 0) retimer.setTarget(start);
            int n = 0;
            // The count is tested before reading, so no further packet is decoded once enough
            // frames are out.
            while (n < count && frames.readPacket()) {
                retimer.push(frames.getPacket());
                // One pushed packet may yield no frame, one or several, so the retimer is drained
                // until it returns null. With a count of 3 and two frames per push, the first push
                // prints 0 and 1, the second prints 2 and the inner test stops.
                while (n < count) {
                    PlexoTable* packet = retimer.pull();
                    if (!packet) break;
                    print(n++, packet);
                    // A pulled packet belongs to this loop and is released after printing; the one
                    // from getPacket is not released here.
                    plexo_release(packet);
                }
            }
        } else {
            for (int n = 0; n < count && frames.readPacket(); ++n) print(n, frames.getPacket());
        }
        frames.close();
    } catch (const reelforge::CError& error) {
        printError(error);
        return 1;
    }
    return 0;
}

}  // namespace reelforge_cli
