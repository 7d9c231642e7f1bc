// Helpers for the FFmpeg node tests: temporary folders, media made with the ffmpeg program,
// ffprobe's verdict on files, and small source and sink nodes driven through the C interface.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "plexo.h"

namespace media_test {

using plexo_test::Owned;

// A fresh folder under $TMPDIR, removed with its files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Runs a shell command; its standard output, or "" with ok false on failure.
std::string run(const std::string& command, bool* ok = nullptr);
// Makes a media file with the ffmpeg program (arguments between the program and the output).
void makeMedia(const std::string& args, const std::string& out);

// ffprobe's view of a file: one map of key=value per stream, and the format's entries.
struct Probe {
    bool ok = false;
    std::vector<std::map<std::string, std::string>> streams;
    std::map<std::string, std::string> format;
    const std::map<std::string, std::string>* stream(const std::string& codecType) const;
};
Probe probe(const std::string& file);

std::string fileUri(const std::string& path);

// A packet as a sink saw it.
struct Packet {
    bool hasData = false;
    bool end = false;
    double time = -1;
    int64_t width = -1, height = -1, channels = -1, rate = -1;
    std::string format;
    double frameRate = 0;
    std::vector<uint8_t> data;
    int64_t lineDelta = 0, firstLine = 0;
};

// An application node with one input port of the given description, taking every packet
// (or none while stalled: a reader that stopped reading).
struct Sink {
    std::vector<Packet> packets;
    bool ended = false;
    bool stalled = false;
    PlexoNode* node = nullptr;
    PlexoID port = 0;
    void attach(PlexoGraph* graph, const char* name, PlexoTable* description);
    size_t dataCount() const;
};

// An application node sending synthetic 32-bit RGB pictures or 16-bit stereo samples.
struct Source {
    enum Kind { Pictures, Samples } kind = Pictures;
    int width = 320, height = 240;
    int rateNum = 25, rateDen = 1;
    int sampleRate = 48000, channels = 2, samplesPerPacket = 1024;
    int count = 25; // pictures, or packets of samples
    int sent = 0;
    bool ended = false;
    PlexoNode* node = nullptr;
    PlexoID port = 0;
    void attach(PlexoGraph* graph, const char* name);
};

// An application node sending the given tables in order (crafted packets), then finished.
struct Feeder {
    Feeder() = default;
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;
    ~Feeder();
    std::vector<PlexoTable*> packets; // given up by the destructor
    size_t sent = 0;
    PlexoNode* node = nullptr;
    PlexoID port = 0;
    void attach(PlexoGraph* graph, const char* name);
};

// Description tables as the engine's ports write them.
PlexoTable* xrgbDescription(PlexoContext* ctx, int width, int height, int rateNum, int rateDen);
PlexoTable* audioDescription(PlexoContext* ctx, int sampleRate);

// Node by type with its two named ports (0 when missing).
struct Made {
    PlexoID node = 0, a = 0, b = 0;
};
Made makeNode(PlexoGraph* graph, const char* type, const char* portA, const char* portB);
PlexoID connect(PlexoGraph* graph, PlexoID a, PlexoID b);
// A read command node for the file; returns its port.
PlexoID addRead(PlexoGraph* graph, const std::string& path, int wantVideo, int wantAudio);
// The same with the "uri" text as given.
PlexoID addReadUri(PlexoGraph* graph, const std::string& uri, int wantVideo, int wantAudio);
// Works until every node is finished; false on a failed step or when it does not finish.
bool runGraph(PlexoGraph* graph, int maxSteps = 20000);
std::string logText(PlexoContext* ctx);

class MediaTest : public plexo_test::ContextTest {
protected:
    void SetUp() override;
    TempDir dir;
};

} // namespace media_test
