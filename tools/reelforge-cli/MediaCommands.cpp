// media-info, render and render-audio: the engine's media information of a file, and one
// frame of a picture description or the sound of an audio description served by the
// engine's graph nodes inside a media graph of our own, as video-file production uses
// them. All go through the loaded engine library.
//
//   reelforge-cli media-info <file> [--thumb <w>x<h>] [--time <s>] [--aspect 4:3|16:9|square]
//                 [--flags <n>] [--png <out>]
//   reelforge-cli render <element.xml> --frame <n> --size <w>x<h> [--rate <n>/<d>] --png <out>
//   reelforge-cli render-audio <audio.xml> [--rate <hz>] --out <x.wav>
//
// media-info prints the "media-info" XML (nothing when the decoders could not examine
// the file) and writes the thumbnail when one was made. render takes a "video" element
// (a file, a ".m3danim", a sequence or a track list inside) or a bare "videotracklist";
// relative sources are taken from the description's folder. It prints the frame's time.
// render-audio writes the node's sound as 16-bit stereo WAV (48000 Hz unless given).
#include "engine/core/Error.h"
#include "engine/media/MediaGraph.h"
#include "engine/media/PlexoWrappers.h"
#include "engine/core/Utilities.h"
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
#include <vector>

namespace reelforge_cli {

namespace {

// Accepts exactly "<w>x<h>" with both sides from 1 to 8192. The extra %c catches trailing text:
// "320x240" converts two fields and passes, "320x240p" converts three and fails. The outputs are
// written only on success, so a width of 0 still means that no size was given.
bool parseSize(const char* text, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(text, "%dx%d%c", &w, &h, &tail) != 2 || w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

// The whole text must be a finite number: "" fails on the first test, "1.5s" on the leftover "s",
// and "inf" or "nan" on isfinite. The value is overwritten even when the answer is false, so
// callers must not use it then.
bool parseNumber(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *text && !*end && std::isfinite(value);
}

// Gives the store back however the command ends.
struct SStore {
    // The store may come back null; the commands test it before use, and the destructor skips the
    // release.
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

// A media graph of our own with the engine's node in it and a sink of ours behind it.
struct SNodeGraph {
    SNodeGraph() {
        // A failed create leaves framework null and therefore graph null too, so testing graph
        // alone covers both failures.
        if (plexo_create(&framework) != PLEXO_OK) framework = nullptr;
        if (framework) graph = plexo_newGraph(framework, 0);
    }
    ~SNodeGraph() {
        // The engine's node stops serving before the graph goes.
        if (node) node->release();
        // The sink is null when pull was never reached, for example when the engine made no node.
        if (sink) sink->detach();
        plexo_release(queue);
        plexo_release(graph);
        if (framework) plexo_destroy(framework);
    }
    SNodeGraph(const SNodeGraph&) = delete;
    SNodeGraph& operator=(const SNodeGraph&) = delete;

    // Connects the node and works the graph, handing every packet with data to take
    // until take answers false or the stream ends. Framework failures raise.
    template <class Take>
    void pull(Take&& take) {
        // The sink must be in the graph before its port can be connected, and the node member must
        // already be set by the command. Since pull fills sink and queue anew without giving back
        // earlier ones, it is meant to run once per graph.
        sink = peru::makeObject<reelforge::CPlexoNode>(
            "harness.sink", peru::makeObject<reelforge::CPlexoPort>("harness.in", 1).get());
        sink->addToGraph(graph);
        reelforge::connectOrThrow(graph, node->getPortHandle(), sink->getPortHandle());
        queue = sink->getPortQueue();
        for (bool ended = false; !ended;) {
            // Packets already queued are taken first; the graph is worked only when the queue has
            // nothing to give.
            PlexoValue* entry = queue ? plexo_listRemoveFirst(queue) : nullptr;
            if (!entry) {
                if (!plexo_graphWork(graph)) reelforge::throwPlexoError(graph);
                // The last round of work may both finish the graph and queue packets, so the
                // stream counts as over only when the queue is empty as well.
                if (plexo_graphGetFinishedForNow(graph) && (!queue || plexo_listGetEntryCount(queue) == 0)) return;
                continue;
            }
            reelforge::SPlexoRelease entryRef(entry);
            PlexoTable* packet = plexo_asTable(entry);
            // Noted before the data is looked at, because the packet that marks the end may still
            // carry data. That data goes to take, and the loop stops afterwards.
            ended = plexo_tableGetInt(packet, "endofstream", 0) != 0;
            const void* bytes = nullptr;
            size_t size = 0;
            // A packet without data is passed over; if it was the end marker, continue reaches the
            // loop condition and leaves.
            if (!plexo_tableGetData(packet, "data", &bytes, &size) || !bytes) continue;
            // The bytes belong to the packet, which is held just for this round, so take has to
            // use or copy them before it returns.
            if (!take(packet, bytes, size)) return;
        }
    }

    PlexoContext* framework = nullptr;
    PlexoGraph* graph = nullptr;
    reelforge::IReelforgePlexoNode* node = nullptr;
    peru::P<reelforge::CPlexoNode> sink;
    PlexoList* queue = nullptr;
};

// The store and the graph that render and render-audio serve the engine's node into; the
// graph goes before the store.
struct SNodeSession {
    explicit SNodeSession(reelforge::CReelforgeLibrary& library) : rf(library), store(library) {}
    // 0 when both are there, otherwise the exit status after saying why.
    int check(const char* command) {
        if (!store.store) return reportLastError(rf);
        if (!media.graph) {
            std::fprintf(stderr, "%s: no media graph\n", command);
            return 1;
        }
        return 0;
    }
    reelforge::CReelforgeLibrary& rf;
    // Declared before media on purpose: members are destroyed in reverse order, so the node and
    // graph are gone before the store they were made with is given back. Swapping the two lines
    // would reverse that.
    SStore store;
    SNodeGraph media;
};

// Reads a description and resolves its relative sources against its folder (returned).
bool readDescription(const char* command, const char* input, TiXmlDocument& document, std::string& folder) {
    if (!reelforge::tryLoadDocumentFile(document, input) || !document.RootElement()) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", command, input, document.ErrorDesc());
        return false;
    }
    // The path is made absolute first, so a bare "a.xml" resolves its sources against the working
    // directory. The commands also hand this folder to the engine as the base of the description.
    folder = reelforge::getDirectoryPart(absolutePath(input));
    reelforge::resolveRelativeSources(document.RootElement(), folder);
    return true;
}

// Builds the 44-byte header of a 16-bit stereo PCM file: 12 bytes of RIFF start, 24 of format
// chunk and 8 of data chunk start. The callers write exactly 44 bytes from it, so its length must
// not change without them.
std::vector<uint8_t> wavHeader(int32_t rate, uint32_t dataBytes) {
    std::vector<uint8_t> header;
    auto put = [&](uint32_t value, int bytes) {
        // Lowest byte first, as WAV requires: 48000 is 0xBB80 and becomes 80 BB 00 00.
        for (int i = 0; i < bytes; ++i) header.push_back(uint8_t(value >> (8 * i)));
    };
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the sound data.
    put(36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(uint32_t(rate), 4);
    // Bytes per second: two channels of two bytes make 4 per frame, so 48000 Hz gives 192000.
    put(uint32_t(rate) * 4, 4);
    put(4, 2);
    put(16, 2);
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    return header;
}

int renderAudioUsage() {
    std::fprintf(stderr, "usage: reelforge-cli render-audio <audio.xml> [--rate <hz>] --out <x.wav>\n");
    return 2;
}

int renderUsage() {
    std::fprintf(stderr,
                 "usage: reelforge-cli render <element.xml> --frame <n> --size <w>x<h>"
                 " [--rate <n>/<d>] --png <out>\n");
    return 2;
}

}  // namespace

// Exits with 2 for wrong arguments and 1 for failures. Without --thumb the requested size stays 0
// by 0, and the XML is printed whether or not a picture can be saved afterwards.
int mediaInfo(int argc, char** argv) {
    const char* file = nullptr;
    std::string png;
    int32_t width = 0, height = 0, aspect = 2, flags = 3;
    double time = 0.0;
    for (int i = 1; i < argc; ++i) {
        // An option that comes last without its value matches none of the option branches and,
        // starting with '-', is no file name either, so it ends in the usage text.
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

    const std::string path = absolutePath(file);
    // Zeroed first, so fields not set below are 0. The request only points at the text in path,
    // which therefore has to live until the call is over.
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
        // Asking for a picture when no thumbnail exists is an error, though the XML has already
        // gone to stdout by then.
        if (!info->getBitmapInfo(&bitmap)) {
            std::fprintf(stderr, "media-info: no thumbnail was made\n");
            status = 1;
        } else if (!writeFramePicture(png, bitmap.pixels, bitmap.stride, bitmap.width, bitmap.height, true)) {
            std::fprintf(stderr, "media-info: cannot write %s\n", png.c_str());
            status = 1;
        }
    }
    // Released only after the picture is written, because bitmap.pixels was obtained from info.
    info->release();
    return status;
}

int render(int argc, char** argv) {
    const char* input = nullptr;
    std::string png;
    int32_t width = 0, height = 0, rateNumerator = 25, rateDenominator = 1;
    // -1 means that --frame was not given; frame 0 is a valid request for the first picture.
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
    std::string folder;
    if (!readDescription("render", input, document, folder)) return 1;
    TiXmlElement* root = document.RootElement();
    // The node builds its root element; a bare track list goes inside a "video".
    TiXmlElement element("video");
    if (std::strcmp(root->Value(), "videotracklist") == 0) {
        // TinyXML inserts a copy, so the document keeps its own track list and element can be
        // printed independently of it.
        element.InsertEndChild(*root);
    } else {
        element = *root;
    }
    TiXmlPrinter printer;
    element.Accept(&printer);

    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    SNodeSession session(*rf);
    if (const int status = session.check("render")) return status;
    SNodeGraph& media = session.media;
    const SPlexoNodeTarget target{session.store.store, media.graph};
    SAnimationNodeRequest request{};
    request.width = width;
    request.height = height;
    // Points into the printer's buffer, so printer must stay alive and unchanged while the request
    // is in use; folder likewise for baseURI.
    request.xml = printer.CStr();
    request.baseURI = folder.c_str();
    request.rateNumerator = rateNumerator;
    request.rateDenominator = rateDenominator;
    // Stored in media at once, so that every later return releases the node ahead of the graph.
    media.node = rf->getAnimationPlexoNode(&target, &request);
    if (!media.node) return reportLastError(*rf);
    // Starts as failure and turns to 0 only when the picture has been written, so a stream that
    // ends too early also exits with 1.
    int status = 1;
    try {
        long index = 0;
        media.pull([&](PlexoTable* packet, const void* bytes, size_t size) {
            // Counts packets with data. For --frame 2, those with index 0 and 1 are skipped, the
            // third is written, and index ends at 3.
            if (index++ < frame) return true;
            // Packets that do not state their line distance are taken as tightly packed: a width
            // of 320 gives 1280 bytes per row.
            const int64_t stride = plexo_tableGetInt(packet, "linedelta", int64_t(width) * 4);
            const int64_t offset = plexo_tableGetInt(packet, "firstlineoffset", 0);
            // The distance may be negative when rows are stored bottom-up. Without the absolute
            // value, the conversion to size_t would turn it into a huge number and refuse the
            // packet.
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
            // One picture is enough, so pull stops here instead of working through the rest of the
            // description.
            return false;
        });
        // True only if the wanted packet never came: with --frame 2 and two packets, index stays 2
        // and the message names 2 frames. After a failed picture write index is already past
        // frame, so no second message appears.
        if (index <= frame) std::fprintf(stderr, "render: the description has %ld frames\n", index);
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "render: error %d: %s\n", error.getCode(), error.getWhat());
        status = 1;
    }
    return status;
}

int renderAudio(int argc, char** argv) {
    const char* input = nullptr;
    std::string out;
    int32_t rate = 48000;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rate") == 0 && hasValue) {
            double value = 0;
            if (!parseNumber(argv[++i], value) || value < 8000 || value > 192000) return renderAudioUsage();
            rate = int32_t(value);
        } else if (std::strcmp(argv[i], "--out") == 0 && hasValue) {
            out = argv[++i];
        } else if (!input && argv[i][0] != '-') {
            input = argv[i];
        } else {
            return renderAudioUsage();
        }
    }
    if (!input || out.empty()) return renderAudioUsage();
    TiXmlDocument document;
    std::string folder;
    if (!readDescription("render-audio", input, document, folder)) return 1;
    TiXmlPrinter printer;
    document.RootElement()->Accept(&printer);

    reelforge::CReelforgeLibrary* rf = engineLibrary();
    if (!rf) return 1;
    SNodeSession session(*rf);
    if (const int status = session.check("render-audio")) return status;
    SNodeGraph& media = session.media;
    const SPlexoNodeTarget target{session.store.store, media.graph};
    const SAudioNodeRequest request{rate, 0, printer.CStr(), folder.c_str()};
    media.node = rf->getAudioPlexoNode(&target, &request);
    if (!media.node) return reportLastError(*rf);

    // Opened only after the node exists, so a description the engine refuses leaves an existing
    // output file as it was.
    std::FILE* file = std::fopen(out.c_str(), "wb");
    if (!file) {
        std::perror(out.c_str());
        return 1;
    }
    // 16-bit stereo, the engine's sound; the sizes are patched at the end.
    uint64_t bytes = 0;
    // Holds the place of the header with a data size of 0, since the length is known only when the
    // stream has ended.
    bool written = std::fwrite(wavHeader(rate, 0).data(), 1, 44, file) == 44;
    int status = 0;
    try {
        media.pull([&](PlexoTable*, const void* data, size_t size) {
            // One failed write makes written stay false and stops further writes, while the stream
            // is still pulled to its end.
            written = written && std::fwrite(data, 1, size, file) == size;
            bytes += size;
            return true;
        });
    } catch (const reelforge::CError& error) {
        std::fprintf(stderr, "render-audio: error %d: %s\n", error.getCode(), error.getWhat());
        status = 1;
    }
    // The RIFF size field has 32 bits and holds 36 + bytes, so longer sound counts as a failure
    // instead of wrapping round. One second at 48000 Hz is 192000 bytes and gives a RIFF size of
    // 192036.
    written = written && bytes <= 0xFFFFFFFFu - 36 && std::fseek(file, 0, SEEK_SET) == 0 &&
              std::fwrite(wavHeader(rate, uint32_t(bytes)).data(), 1, 44, file) == 44;
    // fclose stands first so that it runs even after an earlier failure; it also reports errors in
    // flushing buffered data.
    written = std::fclose(file) == 0 && written;
    // A graph error has already been printed, so this message is kept for pure write failures.
    if (status == 0 && !written) {
        std::fprintf(stderr, "render-audio: cannot write %s\n", out.c_str());
        status = 1;
    }
    if (status != 0) {
        std::remove(out.c_str());
        return status;
    }
    // Four bytes make one stereo frame: 384000 bytes at 48000 Hz are 2.000000 s.
    std::printf("%llu bytes at %d Hz, %.6f s\n", static_cast<unsigned long long>(bytes), rate,
                double(bytes) / (4.0 * rate));
    return 0;
}

}  // namespace reelforge_cli
