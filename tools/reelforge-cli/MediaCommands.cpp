// media-info and render: the engine's media information of a file, and one frame of a
// picture description served by the engine's animation node inside a media graph of our
// own, as video-file production uses it. Both go through the loaded engine library.
//
//   reelforge-cli media-info <file> [--thumb <w>x<h>] [--time <s>] [--aspect 4:3|16:9|square]
//                 [--flags <n>] [--png <out>]
//   reelforge-cli render <element.xml> --frame <n> --size <w>x<h> [--rate <n>/<d>] --png <out>
//
// media-info prints the "media-info" XML (nothing when the decoders could not examine
// the file) and writes the thumbnail when one was made. render takes a "video" element
// (a file, a ".m3danim", a sequence or a track list inside) or a bare "videotracklist";
// relative sources are taken from the description's folder. It prints the frame's time.
#include "engine/Error.h"
#include "engine/MediaGraph.h"
#include "engine/PlexoWrappers.h"
#include "engine/Utilities.h"
#include "engine/plugin/MediaInfo.h"
#include "engine/plugin/ReelforgePlexoNode.h"
#include "tools/reelforge-cli/Commands.h"
#include "tools/reelforge-cli/EngineLibrary.h"
#include "tools/reelforge-cli/FrameOutput.h"

#include <tinyxml.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace reelforge_cli {

namespace {

bool parseSize(const char* text, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *text && !*end && std::isfinite(value);
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char* cwd = ::getcwd(nullptr, 0);
    std::string result = cwd ? std::string(cwd) + "/" + path : path;
    std::free(cwd);
    return result;
}

// Gives the store back however the command ends.
struct SStore {
    explicit SStore(reelforge::CReelforgeLibrary& library) : rf(library), store(library.createDecodeInfoStore()) {}
    ~SStore() {
        if (store) rf.releaseDecodeInfoStore(store);
    }
    SStore(const SStore&) = delete;
    SStore& operator=(const SStore&) = delete;
    reelforge::CReelforgeLibrary& rf;
    ReelforgeDecodeInfoStore* store;
};

int mediaInfoUsage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli media-info <file> [--thumb <w>x<h>] [--time <s>] [--aspect 4:3|16:9|square]\n"
                 "       [--flags <n>] [--png <out>]\n");
    return 2;
}

int renderUsage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli render <element.xml> --frame <n> --size <w>x<h>"
                 " [--rate <n>/<d>] --png <out>\n");
    return 2;
}

}  // namespace

int mediaInfo(int argc, char** argv) {
    const char* file = nullptr;
    std::string png;
    int32_t width = 0, height = 0, aspect = 2, flags = 3;
    double time = 0.0;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--thumb") == 0 && hasValue) {
            if (!parseSize(argv[++i], width, height)) return mediaInfoUsage();
        } else if (std::strcmp(argv[i], "--time") == 0 && hasValue) {
            if (!parseNumber(argv[++i], time) || time < 0) return mediaInfoUsage();
        } else if (std::strcmp(argv[i], "--aspect") == 0 && hasValue) {
            const std::string value = argv[++i];
            if (value == "4:3") {
                aspect = 2;
            } else if (value == "16:9") {
                aspect = 1;
            } else if (value == "square") {
                aspect = 3;
            } else {
                return mediaInfoUsage();
            }
        } else if (std::strcmp(argv[i], "--flags") == 0 && hasValue) {
            double value = 0;
            if (!parseNumber(argv[++i], value) || value < 0 || value > 7) return mediaInfoUsage();
            flags = int32_t(value);
        } else if (std::strcmp(argv[i], "--png") == 0 && hasValue) {
            png = argv[++i];
        } else if (!file && argv[i][0] != '-') {
            file = argv[i];
        } else {
            return mediaInfoUsage();
        }
    }
    if (!file) return mediaInfoUsage();
    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    SStore store(*rf);
    if (!store.store) return reportLastError(*rf);

    const std::string path = absolute(file);
    SMediaInfoRequest request{};
    request.size = sizeof request;
    request.store = store.store;
    request.path = path.c_str();
    request.thumbnailWidth = width;
    request.thumbnailHeight = height;
    request.flags = flags;
    request.thumbnailTime = time;
    request.aspect = aspect;
    reelforge::IMediaInfo* info = rf->readMediaInfoEx(&request);
    if (!info) return reportLastError(*rf);
    std::fputs(info->getXML(), stdout);
    int status = 0;
    SReelforgeBitmapInfo bitmap{};
    if (!png.empty()) {
        if (!info->getBitmapInfo(&bitmap)) {
            std::fprintf(stderr, "media-info: no thumbnail was made\n");
            status = 1;
        } else if (!writeFramePicture(png, bitmap.pixels, bitmap.stride, bitmap.width, bitmap.height, true)) {
            std::fprintf(stderr, "media-info: cannot write %s\n", png.c_str());
            status = 1;
        }
    }
    info->release();
    return status;
}

int render(int argc, char** argv) {
    const char* input = nullptr;
    std::string png;
    int32_t width = 0, height = 0, rateNumerator = 25, rateDenominator = 1;
    long frame = -1;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--frame") == 0 && hasValue) {
            char* end = nullptr;
            frame = std::strtol(argv[++i], &end, 10);
            if (*end || frame < 0) return renderUsage();
        } else if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (!parseSize(argv[++i], width, height)) return renderUsage();
        } else if (std::strcmp(argv[i], "--rate") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%d/%d", &rateNumerator, &rateDenominator) != 2 || rateNumerator <= 0 ||
                rateDenominator <= 0)
                return renderUsage();
        } else if (std::strcmp(argv[i], "--png") == 0 && hasValue) {
            png = argv[++i];
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            return renderUsage();
        }
    }
    if (!input || frame < 0 || !width || png.empty()) return renderUsage();

    TiXmlDocument document;
    if (!document.LoadFile(input) || !document.RootElement()) {
        std::fprintf(stderr, "render: cannot read %s: %s\n", input, document.ErrorDesc());
        return 1;
    }
    const std::string folder = reelforge::getDirectoryPart(absolute(input));
    TiXmlElement* root = document.RootElement();
    reelforge::resolveRelativeSources(root, folder);
    // The node builds its root element; a bare track list goes inside a "video".
    TiXmlElement element("video");
    if (std::strcmp(root->Value(), "videotracklist") == 0) {
        element.InsertEndChild(*root);
    } else {
        element = *root;
    }
    TiXmlPrinter printer;
    element.Accept(&printer);

    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    SStore store(*rf);
    if (!store.store) return reportLastError(*rf);

    PlexoContext* framework = nullptr;
    if (plexo_create(&framework) != PLEXO_OK || !framework) {
        std::fprintf(stderr, "render: no media-graph framework\n");
        return 1;
    }
    PlexoGraph* graph = plexo_newGraph(framework, 0);
    int status = 1;
    reelforge::IReelforgePlexoNode* node = nullptr;
    auto sink = peru::makeObject<reelforge::CPlexoNode>("render.sink",
                                                         peru::makeObject<reelforge::CPlexoPort>("render.in", 1).get());
    PlexoList* queue = nullptr;
    try {
        if (!graph) throw reelforge::CError(11, plexo_getLastError(framework), "plexo_newGraph");
        const SPlexoNodeTarget target{store.store, graph};
        SAnimationNodeRequest request{};
        request.width = width;
        request.height = height;
        request.xml = printer.CStr();
        request.baseURI = folder.c_str();
        request.rateNumerator = rateNumerator;
        request.rateDenominator = rateDenominator;
        node = rf->getAnimationPlexoNode(&target, &request);
        if (!node) {
            plexo_release(graph);
            plexo_destroy(framework);
            return reportLastError(*rf);
        }
        sink->addToGraph(graph);
        reelforge::connectOrThrow(graph, node->getPortHandle(), sink->getPortHandle());
        queue = sink->getPortQueue();
        long index = 0;
        bool ended = false;
        while (!ended) {
            PlexoValue* entry = queue ? plexo_listRemoveFirst(queue) : nullptr;
            if (!entry) {
                if (!plexo_graphWork(graph)) reelforge::throwPlexoError(graph);
                if (plexo_graphGetFinishedForNow(graph) && (!queue || plexo_listGetEntryCount(queue) == 0)) break;
                continue;
            }
            reelforge::SPlexoRelease entryRef(entry);
            PlexoTable* packet = plexo_asTable(entry);
            if (plexo_tableGetInt(packet, "endofstream", 0) != 0) ended = true;
            const void* bytes = nullptr;
            size_t size = 0;
            if (!plexo_tableGetData(packet, "data", &bytes, &size) || !bytes) continue;
            if (index++ < frame) continue;
            const int64_t stride = plexo_tableGetInt(packet, "linedelta", int64_t(width) * 4);
            const int64_t offset = plexo_tableGetInt(packet, "firstlineoffset", 0);
            if (size < size_t(std::llabs(stride)) * size_t(height)) {
                throw reelforge::CError(10, 0, "render: a frame packet is shorter than its frame");
            }
            const uint8_t* firstRow = static_cast<const uint8_t*>(bytes) + offset;
            if (!writeFramePicture(png, firstRow, int32_t(stride), width, height, true)) {
                std::fprintf(stderr, "render: cannot write %s\n", png.c_str());
            } else {
                std::printf("frame %ld time %.6f\n", frame, plexo_tableGetDouble(packet, "presentationtime", 0.0));
                status = 0;
            }
            break;
        }
        if (status != 0 && index <= frame) std::fprintf(stderr, "render: the description has %ld frames\n", index);
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "render: error %d: %s\n", error.getCode(), error.getWhat());
        status = 1;
    }
    // The engine's node stops serving before the graph goes.
    if (node) node->release();
    sink->detach();
    plexo_release(queue);
    plexo_release(graph);
    plexo_destroy(framework);
    return status;
}

}  // namespace reelforge_cli
