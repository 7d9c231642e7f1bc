// transcode-clip: serves a clip of a file as the engine's video or sound node
// and encodes it through the framework's encoder and file writer, as the
// application's video-file output does: MPEG-2 video (.m2v) or MP2 sound (.mp2).
#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/media/MediaGraph.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/CountingNode.h"

namespace reelforge_cli {

namespace {

// Accepts the text only when strtod reads all of it: "2.5" passes, while "2.5s" stops at the "s",
// and an empty text leaves end at its start. The value is overwritten even when the result is
// false.
bool readDouble(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// Ties the graph context to a scope. transcodeClip declares it ahead of its clips and nodes, so
// they are destroyed first and the context after them.
struct SContext {
    SContext() {
        // A failed creation is kept as null instead of thrown, so the user of this struct has to
        // test the pointer before passing it on.
        if (plexo_create(&context) != PLEXO_OK) context = nullptr;
    }
    ~SContext() {
        if (context) plexo_destroy(context);
    }
    // A copy would hold the same pointer, and the context would then be destroyed twice.
    SContext(const SContext&) = delete;
    SContext& operator=(const SContext&) = delete;
    PlexoContext* context = nullptr;
};

// source -> (image converters ->) encoder -> file writer, worked until every node has finished.
void encode(PlexoContext* context, reelforge::CExtractorPlexoNodeBase& source, bool convertFrames, const char* format,
            int64_t bitrate, const std::string& out) {
    // Loaded before the graph and tables exist, so this throw has nothing to release.
    if (!plexo_loadPluginModule(context, "ffmpeg05")) {
        throw reelforge::CError(11, plexo_getLastError(context), "ffmpeg05");
    }
    PlexoGraph* graph = plexo_newGraph(context, 0);
    if (!graph) throw reelforge::CError(11, plexo_getLastError(context), "plexo_newGraph");
    PlexoTable* settings = plexo_newTable(context);
    plexo_tableSetString(settings, "format", format);
    plexo_tableSetInt(settings, "bitrate", bitrate);
    PlexoTable* write = plexo_newTable(context);
    plexo_tableSet(write, "contentdescription", settings);
    plexo_tableSetString(write, "uri", out.c_str());
    // The write table goes on holding the settings; only the local reference is given up here.
    plexo_release(settings);
    try {
        source.addToGraph(graph);
        // The chain is built from its far end: the write command node feeds the file writer, whose
        // data input is then handed to the encoder. The source is connected last.
        const PlexoID dataIn = reelforge::addFileWriterNode(graph, reelforge::addWriteCommandNode(graph, write, ""));
        const PlexoID encoderIn = reelforge::addEncoderNode(graph, dataIn);
        // The encoder takes the codec's raw pictures: frames pass the image converters first.
        if (convertFrames) {
            reelforge::addImageConversionChain(graph, source.getPortHandle(), encoderIn);
        } else {
            reelforge::connectOrThrow(graph, source.getPortHandle(), encoderIn);
        }
        // Each pass lets the graph do some work. A false result goes to throwPlexoError, and the
        // handler below then releases everything before the error reaches transcodeClip.
        while (!plexo_graphGetFinishedForNow(graph)) {
            if (!plexo_graphWork(graph)) reelforge::throwPlexoError(graph);
        }
    } catch (...) {
        // Released before its end, the writer leaves no file behind.
        source.detach();
        plexo_release(write);
        plexo_release(graph);
        throw;
    }
    // The node belongs to the caller and outlives the graph, so on both ways out it is detached
    // before the graph is released.
    source.detach();
    plexo_release(write);
    plexo_release(graph);
}

}  // namespace

int transcodeClip(int argc, char** argv) {
    const char* file = nullptr;
    std::string out;
    double start = 0.0;
    double duration = -1.0;
    // Zero means that no --size was given; the parser below takes only positive sizes, so the mark
    // stays unambiguous.
    int width = 0, height = 0;
    bool usable = true;
    for (int i = 1; i < argc && usable; ++i) {
        // An option standing last, without its value, matches no option branch, and its leading
        // dash keeps it from being taken as the input file, so it ends in the usage text.
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--start") == 0 && more) {
            usable = readDouble(argv[++i], start) && start >= 0.0;
        } else if (std::strcmp(argv[i], "--duration") == 0 && more) {
            usable = readDouble(argv[++i], duration);
        } else if (std::strcmp(argv[i], "--size") == 0 && more) {
            usable = std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
        } else if (std::strcmp(argv[i], "--out") == 0 && more) {
            out = argv[++i];
        } else if (!file && argv[i][0] != '-') {
            file = argv[i];
        } else {
            usable = false;
        }
    }
    // The ending of the output name picks the branch. A missing --out leaves the name empty, which
    // matches neither ending and is refused with the usage text.
    const bool video = endsWith(out, ".m2v");
    if (!usable || !file || !(video || endsWith(out, ".mp2"))) {
        std::fprintf(stderr,
                     "usage: transcode-clip <file> [--start <s>] [--duration <s>] [--size <w>x<h>] --out <x.m2v|x.mp2>\n");
        return 2;
    }
    try {
        peru::P<reelforge::CClipFactory> factory = peru::makeObject<reelforge::CClipFactory>();
        SContext graphContext;
        if (!graphContext.context) throw reelforge::CError(11, 0, "plexo_create");
        if (video) {
            if (width == 0) {
                // Without --size the stream's own size is used, each side falling back by itself:
                // a reported 0x576 becomes 320x576.
                const reelforge::SDecodeInfo info = factory->getDecodeInfo(reelforge::SDecodeKey{file, "video.0"});
                width = info.width > 0 ? info.width : 320;
                height = info.height > 0 ? info.height : 240;
            }
            // The buffer around this clip depends on the picture's area: 320x240 is 76800 pixels
            // and gets 35, 1280x720 is 921600 and gets 10. The width is widened to 64 bits before
            // multiplying, so the product cannot overflow.
            peru::P<reelforge::IAnimationExtractor> clip;
            factory->createVideoClip(clip, nullptr, file, width, height, 25, 1, start, duration, 1, 1);
            // Read ahead as the engine serves every movie to the application.
            auto buffered = peru::makeObject<reelforge::CBufferedVideoExtractor>(
                clip.get(), static_cast<int64_t>(width) * height < 900000 ? 35 : 10);
            auto node = peru::makeObject<CCountingNode<reelforge::CAnimationPlexoNode>>(buffered.get());
            encode(graphContext.context, *node, true, "mpeg2.video", 4000000, out);
            // The count is read after encode has returned, when the graph is finished and the node
            // detached.
            std::printf("wrote %d frames of %dx%d to %s\n", node->count, width, height, out.c_str());
        } else {
            peru::P<reelforge::IAudioExtractor> sound;
            factory->createAudioClip(sound, nullptr, file, start, duration, 48000);
            auto node = peru::makeObject<CCountingNode<reelforge::CAudioPlexoNode>>(sound.get());
            encode(graphContext.context, *node, false, "mp2.audio", 192000, out);
            std::printf("wrote %d chunks to %s\n", node->count, out.c_str());
        }
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "error %d (%d): %s\n", error.getCode(), error.getAdditionalCode(), error.getString());
        return 1;
    }
    return 0;
}

}  // namespace reelforge_cli
