// Building blocks for media graphs: the engine's standard node chains, read and
// write commands, and packet tables filled from the engine's frames and sound.
// Every failed connection raises the framework error (throwPlexoError).
#pragma once

#include <plexo.h>

#include <string>

namespace reelforge {

class IAnimationExtractor;
class IAudioExtractor;

// Stream kinds of a read command.
enum EStreamKind : int32_t { kStreamAudio = 1, kStreamVideo = 2 };

struct SNodeWithPorts {
    PlexoID node = 0;
    PlexoID first = 0;
    PlexoID second = 0;
};

// Lookups are not checked: a missing node or port fails at its connection.
SNodeWithPorts createNodeWithPorts(PlexoGraph* graph, bool inBox, const char* nodeName, const char* firstPort,
                                   const char* secondPort);
PlexoID connectOrThrow(PlexoGraph* graph, PlexoID portA, PlexoID portB);
// The encoder's input port; its output feeds target.
PlexoID addEncoderNode(PlexoGraph* graph, PlexoID targetPort);

struct SConversionChain {
    PlexoID connection = 0;
    PlexoID frameRateNode = 0;
};
// source -> image converter -> frame-rate converter -> resizer -> target.
SConversionChain addImageConversionChain(PlexoGraph* graph, PlexoID sourcePort, PlexoID targetPort);

// kind: kStreamAudio, kStreamVideo, anything else both; endTime < 0: to the end.
PlexoID addReadCommandNode(PlexoGraph* graph, const std::string& uri, int32_t kind, double endTime);
PlexoID addWriteCommandNode(PlexoGraph* graph, PlexoTable* table, const std::string& nameSuffix);
// The writer's data port.
PlexoID addFileWriterNode(PlexoGraph* graph, PlexoID commandPort);

// '#' would start a fragment in a URI.
std::string escapeHash(const std::string& text);
// "audio.0" or "video.0"; anything else raises code 10.
int32_t streamKindFromName(const std::string& name);

// With last: the data of the packet filled before, held; a frame the extractor repeats
// takes that data again instead of a copy, and a new frame's data becomes the one held.
void fillFrameTable(PlexoTable* table, IAnimationExtractor& extractor, PlexoValue** last = nullptr);
void fillAudioTable(PlexoTable* table, IAudioExtractor& extractor);

}  // namespace reelforge
