/*
 * Assembles the pieces of a Plexo media graph and fills the packet tables that travel through it.
 * The node builders hand back port IDs, so a graph grows by passing the port returned by one call
 * to the next; a failed creation or lookup travels along unchecked until connectOrThrow raises it.
 * The fill functions take the current frame or sound chunk from an extractor and write its data,
 * time and duration into a table the caller supplies. Frame data is lent, repeated from the packet
 * before, or copied, whichever comes first in that order of cost that the extractor allows.
 */
#include "engine/media/MediaGraph.h"
#include "engine/media/PlexoWrappers.h"

#include "engine/video/Animation.h"
#include "engine/media/BufferedVideoExtractor.h"
#include "base/object/Cast.h"
#include "engine/audio/AudioInterfaces.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace reelforge {

namespace {

// Adds a node driven by one fixed command and returns its port, or 0 when the node could not be
// made.
PlexoID addStaticCommandNode(PlexoGraph* graph, const char* command, PlexoTable* table, const std::string& name) {
    PlexoNode* node = nullptr;
    plexo_graphAddNewStaticCommandNode(graph, command, table, name.c_str(), &node);
    // A failed node leaves no port: the caller's connection reports it.
    if (!node) return 0;
    SPlexoRelease nodeRef(node);
    // The port is looked up under the same name the node was created with, so the two calls must
    // be given the identical string.
    return plexo_graphFindNodePort(graph, plexo_nodeGetID(node), name.c_str());
}

}  // namespace

// The ports come back in the order their names are passed, which need not be input then output:
// addFileWriterNode asks for two inputs.
SNodeWithPorts createNodeWithPorts(PlexoGraph* graph, bool inBox, const char* nodeName, const char* firstPort,
                                   const char* secondPort) {
    SNodeWithPorts made;
    made.node = inBox ? plexo_graphDirectCreateNodeInBox(graph, nodeName, 0)
                      : plexo_graphDirectCreateNode(graph, nodeName, 0);
    made.first = plexo_graphFindNodePort(graph, made.node, firstPort);
    made.second = plexo_graphFindNodePort(graph, made.node, secondPort);
    return made;
}

// An ID of 0 counts as failure, which also covers a port of 0 handed on from an unchecked lookup.
// The callers here pass the two ports in either order.
PlexoID connectOrThrow(PlexoGraph* graph, PlexoID portA, PlexoID portB) {
    PlexoID connection = plexo_graphCreateConnection(graph, portA, portB);
    if (!connection) throwPlexoError(graph);
    return connection;
}

PlexoID addEncoderNode(PlexoGraph* graph, PlexoID targetPort) {
    SNodeWithPorts encoder = createNodeWithPorts(graph, false, "ffmpeg05.encoder", "ffmpeg05.encoder.in",
                                                 "ffmpeg05.encoder.out");
    connectOrThrow(graph, encoder.second, targetPort);
    return encoder.first;
}

// Wired from the target back to the source, each step joining an input to the output of the node
// before it. The connection returned is the one made last, at the source; the frame-rate node's ID
// is returned as well so that the caller can reach that node afterwards.
SConversionChain addImageConversionChain(PlexoGraph* graph, PlexoID sourcePort, PlexoID targetPort) {
    SNodeWithPorts resizer = createNodeWithPorts(graph, false, "ffmpeg05.imageresizer", "ffmpeg05.imageresize.in",
                                                 "ffmpeg05.imageresize.out");
    SNodeWithPorts rate =
        createNodeWithPorts(graph, false, "framerateconvert", "framerateconvert.in", "framerateconvert.out");
    SNodeWithPorts converter = createNodeWithPorts(graph, false, "ffmpeg05.imageconverter",
                                                   "ffmpeg05.imageconvert.in", "ffmpeg05.imageconvert.out");
    SConversionChain chain;
    connectOrThrow(graph, targetPort, resizer.second);
    connectOrThrow(graph, resizer.first, rate.second);
    connectOrThrow(graph, rate.first, converter.second);
    chain.connection = connectOrThrow(graph, converter.first, sourcePort);
    chain.frameRateNode = rate.node;
    return chain;
}

// The options travel in a table that is released when the function returns.
PlexoID addReadCommandNode(PlexoGraph* graph, const std::string& uri, int32_t kind, double endTime) {
    PlexoTable* table = plexo_newTable(plexo_objectGetContext(graph));
    SPlexoRelease tableRef(table);
    // A file URI goes out escaped throughout: a raw reference whose name holds "%41" would
    // otherwise be decoded there into another name.
    const std::string path = uri.rfind("file:", 0) == 0 ? fileURIToPath(uri) : std::string();
    // Anything but a file URI, or one that yields no path, is passed on as given. The '#' is
    // escaped last, over the finished URI.
    plexo_tableSetString(table, "uri", escapeHash(path.empty() ? uri : pathToFileURI(path)).c_str());
    // An end time of 0 is a real limit and is written; only negative values leave the key out.
    if (endTime >= 0.0) plexo_tableSetDouble(table, "decodeendtime", endTime);
    // Each kind switches the other stream off; any other value sets neither key, so both streams
    // stay wanted.
    if (kind == kStreamAudio) {
        plexo_tableSetInt(table, "wantvideo", 0);
    } else if (kind == kStreamVideo) {
        plexo_tableSetInt(table, "wantaudio", 0);
    }
    return addStaticCommandNode(graph, "read", table, "command:read");
}

// The suffix becomes part of the node and port name: "2" gives "command:write2", which keeps
// several writers in one graph apart. The table is not released here.
PlexoID addWriteCommandNode(PlexoGraph* graph, PlexoTable* table, const std::string& nameSuffix) {
    return addStaticCommandNode(graph, "write", table, "command:write" + nameSuffix);
}

PlexoID addFileWriterNode(PlexoGraph* graph, PlexoID commandPort) {
    // Both ports are inputs: the first takes the write command, the second is returned for the
    // data to be written.
    SNodeWithPorts writer = createNodeWithPorts(graph, false, "filewriter", "filewriter.commandin", "filewriter.datain");
    connectOrThrow(graph, commandPort, writer.first);
    return writer.second;
}

// "a#b" becomes "a%23b". A '%' is left alone, so escapes already in the text are not escaped a
// second time.
std::string escapeHash(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '#') {
            char code[8];
            std::snprintf(code, sizeof code, "%%%02x", static_cast<unsigned char>(c));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The comparison is exact: "audio.1" or "Audio.0" raises the error too.
int32_t streamKindFromName(const std::string& name) {
    if (name == "audio.0") return kStreamAudio;
    if (name == "video.0") return kStreamVideo;
    throw CError(10, 0, "audio.0 or video.0 expected");
}

namespace {

// Called with the pointer released into the borrowed data; deleting it ends the loan of the frame.
void returnLentFrame(void* lent) { delete static_cast<CBufferedVideoExtractor::CLentFrame*>(lent); }

// The frame's bytes as the packet's data: the read-ahead ring's slot itself where a
// read-ahead extractor lends it, a copy otherwise.
void setFrameData(PlexoTable* table, CBufferedVideoExtractor* buffered, const uint8_t* start, size_t size) {
    if (buffered && size > 0) {
        std::unique_ptr<CBufferedVideoExtractor::CLentFrame> lent = buffered->lendCurrentFrame();
        // The loan counts only if it is the very block the table should describe; otherwise the
        // lent frame is dropped here and the bytes are copied.
        if (lent && lent->getPixels() == start) {
            // Given back by the data, also when none could be made.
            PlexoData* data = plexo_newBorrowedData(plexo_objectGetContext(table), start, size, returnLentFrame,
                                                    lent.release());
            PlexoValue* value = data ? plexo_asValue(data) : nullptr;
            plexo_release(data);
            // When the value could not be made or stored, control falls through to the copy below.
            const int kept = value ? plexo_tableSet(table, "data", value) : 0;
            plexo_release(value);
            if (kept) return;
        }
    }
    plexo_tableSetData(table, "data", start, size);
}

}  // namespace

// Everything read through firstRow must happen between getFrameBuffer and releaseFrameBuffer,
// which is why the release comes last.
void fillFrameTable(PlexoTable* table, IAnimationExtractor& extractor, PlexoValue** last) {
    const uint8_t* firstRow = nullptr;
    int32_t stride = 0;
    extractor.getFrameBuffer(firstRow, stride);
    const int64_t height = extractor.getFrameHeight();
    const int64_t rowBytes = std::llabs(static_cast<int64_t>(stride));
    auto* buffered = peru::tryCast<CBufferedVideoExtractor>(&extractor);
    const bool planar = buffered && buffered->hasPlanarOutput();
    const uint8_t* start = firstRow;
    size_t size = 0;
    if (firstRow && height > 0) {
        size = planar ? buffered->getPlanarFrameBytes() : static_cast<size_t>(rowBytes * height);
        // With a stride of -1200 and 100 rows the block starts 118800 bytes before firstRow, and
        // firstlineoffset is 118800 so that readers find the top row again. Planar frames have no
        // such step and keep their start.
        if (stride < 0 && !planar) {
            // Bottom-up rows: the block begins at the last row; readers find the top row above it.
            start = firstRow + static_cast<int64_t>(stride) * (height - 1);
            plexo_tableSetInt(table, "firstlineoffset", (height - 1) * rowBytes);
        }
    }
    // Needs a held value and a frame that has bytes; without them the frame is filled like a new
    // one.
    if (last && *last && size > 0 && extractor.repeatsLastFrame()) {
        plexo_tableSet(table, "data", *last);
    } else {
        setFrameData(table, buffered, start, size);
        // The new data is fetched back from the table, whichever way it got there. An empty frame
        // clears the held value, so a later repeat cannot take data from further back.
        if (last) {
            plexo_release(*last);
            *last = size > 0 ? plexo_tableGet(table, "data") : nullptr;
        }
    }
    // The table may arrive already describing packed RGB rows; those keys must go, or they would
    // contradict the planar format set below.
    if (planar) {
        // The planes follow each other without gaps: no row step to tell.
        for (const char* key : {"bitsperpixel", "rgb.bits.r", "rgb.bits.g", "rgb.bits.b", "rgb.offset.r",
                                "rgb.offset.g", "rgb.offset.b", "linedelta"}) {
            plexo_tableRemove(table, key);
        }
        plexo_tableSetString(table, "format", kRawVideoFormat);
        plexo_tableSetString(table, "ffmpeg.pixelformat", kPlanar420PixelFormat);
    } else {
        // The sign is kept: a negative step tells readers that the rows run bottom-up.
        plexo_tableSetInt(table, "linedelta", stride);
    }
    plexo_tableSetDouble(table, "presentationtime", extractor.getTime());
    plexo_tableSetDouble(table, "duration", extractor.getDuration());
    extractor.releaseFrameBuffer();
}

// Without a chunk no data key is set, but time and duration are still written. A negative size
// counts as 0, since converting it to size_t would give a huge length.
void fillAudioTable(PlexoTable* table, IAudioExtractor& extractor) {
    peru::P<IAudioChunk> chunk;
    extractor.getChunk(chunk);
    if (chunk) {
        plexo_tableSetData(table, "data", chunk->getData(), static_cast<size_t>(std::max(chunk->getSize(), 0)));
    }
    plexo_tableSetDouble(table, "presentationtime", extractor.getTime());
    plexo_tableSetDouble(table, "duration", extractor.getDuration());
}

}  // namespace reelforge
