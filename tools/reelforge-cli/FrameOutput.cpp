/*
 * Turns B, G, R, A frames into files, either one picture at a time through FreeImage or a whole
 * frame source as MPEG-2 video. For video, the source is wrapped in a counting node and linked to
 * image converters, an encoder and a file writer inside a graph that is worked until it reports
 * itself finished. The context, graph and write table belong to one scope object, and the node is
 * detached before that object lets the graph go, on success and on failure alike.
 */
#include "tools/reelforge-cli/FrameOutput.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstring>

#include "engine/core/Error.h"
#include "engine/media/ExtractorPlexoNodes.h"
#include "engine/media/MediaGraph.h"
#include "tools/reelforge-cli/CountingNode.h"

namespace reelforge_cli {

namespace {

using CCountingVideoNode = CCountingNode<reelforge::CAnimationPlexoNode>;

// Every framework object of one encode, released in reverse order however it ends.
struct SEncodeGraph {
    SEncodeGraph() {
        if (plexo_create(&context) != PLEXO_OK) context = nullptr;
    }
    ~SEncodeGraph() {
        // The write table and the graph were made from the context, so they are given up before it
        // is destroyed.
        if (write) plexo_release(write);
        if (graph) plexo_release(graph);
        if (context) plexo_destroy(context);
    }
    SEncodeGraph(const SEncodeGraph&) = delete;
    SEncodeGraph& operator=(const SEncodeGraph&) = delete;
    PlexoContext* context = nullptr;
    PlexoGraph* graph = nullptr;
    PlexoTable* write = nullptr;
};

}  // namespace

bool writeFramePicture(const std::string& path, const uint8_t* pixels, int32_t stride, int32_t width,
                       int32_t height, bool png) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK);
    if (!bitmap) return false;
    for (int32_t y = 0; y < height; ++y) {
        // FreeImage keeps the bottom scanline first, so row 0 of a 240-row frame goes to scanline
        // 239. The offset is computed in ptrdiff_t, which lets a negative stride step backwards
        // from pixels.
        std::memcpy(FreeImage_GetScanLine(bitmap, height - 1 - y), pixels + ptrdiff_t(y) * stride,
                    size_t(width) * 4u);
    }
    const std::string temporary = path + ".tmp";
    const bool saved = FreeImage_Save(png ? FIF_PNG : FIF_BMP, bitmap, temporary.c_str(), 0) != 0;
    FreeImage_Unload(bitmap);
    if (!saved) {
        std::remove(temporary.c_str());
        return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

int encodeVideoFrames(reelforge::IAnimationExtractor& source, const std::string& out) {
    SEncodeGraph encode;
    if (!encode.context) throw reelforge::CError(11, 0, "plexo_create");
    if (!plexo_loadPluginModule(encode.context, "ffmpeg05")) {
        throw reelforge::CError(11, plexo_getLastError(encode.context), "ffmpeg05");
    }
    encode.graph = plexo_newGraph(encode.context, 0);
    if (!encode.graph) throw reelforge::CError(11, plexo_getLastError(encode.context), "plexo_newGraph");
    PlexoTable* settings = plexo_newTable(encode.context);
    plexo_tableSetString(settings, "format", "mpeg2.video");
    plexo_tableSetInt(settings, "bitrate", 4000000);
    encode.write = plexo_newTable(encode.context);
    plexo_tableSet(encode.write, "contentdescription", settings);
    plexo_tableSetString(encode.write, "uri", out.c_str());
    plexo_release(settings);

    auto node = peru::makeObject<CCountingVideoNode>(&source);
    try {
        node->addToGraph(encode.graph);
        // Built from the file end backwards, because each call needs the input port of the stage
        // that follows it.
        const PlexoID dataIn =
            reelforge::addFileWriterNode(encode.graph, reelforge::addWriteCommandNode(encode.graph, encode.write, ""));
        const PlexoID encoderIn = reelforge::addEncoderNode(encode.graph, dataIn);
        // The encoder takes the codec's raw pictures: frames pass the image converters first.
        reelforge::addImageConversionChain(encode.graph, node->getPortHandle(), encoderIn);
        while (!plexo_graphGetFinishedForNow(encode.graph)) {
            if (!plexo_graphWork(encode.graph)) reelforge::throwPlexoError(encode.graph);
        }
    } catch (...) {
        // Released before its end, the writer leaves no file behind.
        node->detach();
        throw;
    }
    // Detached while encode still holds the graph, which its destructor releases only on return.
    node->detach();
    return node->count;
}

}  // namespace reelforge_cli
