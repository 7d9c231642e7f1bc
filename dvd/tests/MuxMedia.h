// Elementary streams for the multiplexer and VOB tests: ffmpeg-made files
// read through the packet sources, and a picture provider for subpictures.
#pragma once

#include <string>
#include <array>
#include <vector>

#include "TestMedia.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"
#include "dvd/MPAPacketSource.h"
#include "dvd/spu/SubStreamPictureProvider.h"

namespace dvdtest {

// GOPs of 12 pictures with B pictures; closed, as DVD encoders write them,
// unless open GOPs (the encoder's default) are asked for.
inline std::string makeDvdM2V(const TempDir& dir, const std::string& name, int frames, const std::string& rate = "25",
                              const std::string& size = "352x288", const std::string& bitrate = "2M",
                              bool closedGops = true) {
    std::string path = dir.file(name);
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=" + size + ":rate=" + rate +
                      " -frames:v " + std::to_string(frames) + " -c:v mpeg2video -b:v " + bitrate +
                      " -maxrate 9M -bufsize 1835k -g 12 -bf 2" + std::string(closedGops ? " -flags +cgop" : "") +
                      " -sc_threshold 1000000000"
                      " -f mpeg2video '" + path + "'";
    // Records a failure without leaving the function, so the caller still gets a path, possibly to
    // a missing file.
    if (!runQuiet(cmd)) ADD_FAILURE() << "ffmpeg failed: " << cmd;
    return path;
}

inline std::string makeMP2(const TempDir& dir, const std::string& name, double seconds, int frequency = 440) {
    std::string path = dir.file(name);
    // std::to_string writes a double with six decimals, so 0.5 seconds is passed as 0.500000.
    std::string cmd = "ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=" + std::to_string(frequency) +
                      ":sample_rate=48000:duration=" + std::to_string(seconds) +
                      " -ac 2 -c:a mp2 -b:a 192k -f mp2 '" + path + "'";
    if (!runQuiet(cmd)) ADD_FAILURE() << "ffmpeg failed: " << cmd;
    return path;
}

// Widens char by char without decoding UTF-8, so it suits ASCII paths only.
inline std::u16string widePath(const std::string& path) { return std::u16string(path.begin(), path.end()); }

inline peru::P<dms::CM2VPacketSource> videoSource(const std::string& path, double duration = 0.0) {
    auto in = peru::P<dms::CFileInStream>::adopt(new dms::CFileInStream(widePath(path)));
    return peru::P<dms::CM2VPacketSource>::adopt(new dms::CM2VPacketSource(
        dms::SFract(), duration, in.get(), true, dms::CM2VPacketSource::kEndCodeEnsure, peru::String("en"),
        dms::kCodecMpeg2Video));
}

inline peru::P<dms::CMPAPacketSource> audioSource(const std::string& path, double duration = 0.0) {
    auto in = peru::P<dms::CFileInStream>::adopt(new dms::CFileInStream(widePath(path)));
    return peru::P<dms::CMPAPacketSource>::adopt(
        new dms::CMPAPacketSource(dms::SFract(), duration, in.get(), 0, peru::String("en")));
}

// Hands out given pictures in order; counts what the stream asks of it.
class CTestPictureProvider : public peru::CObject, public dms::IDVDSubStreamPictureProvider {
public:
    // Keeps the pixels next to the record that will point at them, so the provider owns both.
    struct SPicture {
        dms::SSubpicture record;
        std::vector<uint8_t> pixels;
    };

    // By default colour 0 has contrast 0 and the other three have 15, the two ends of a 4-bit
    // range.
    void add(dms::SFract time, int x, int y, int width, int height, std::vector<uint8_t> pixels,
             std::array<uint8_t, 4> colours = {0, 1, 2, 3}, std::array<uint8_t, 4> contrasts = {0, 15, 15, 15}) {
        SPicture p;
        p.pixels = std::move(pixels);
        p.record.time = time;
        p.record.x = x;
        p.record.y = y;
        p.record.width = width;
        p.record.height = height;
        for (int k = 0; k < 4; ++k) {
            p.record.colours[k] = colours[k];
            p.record.contrasts[k] = contrasts[k];
        }
        pictures.push_back(std::move(p));
    }

    double getDuration() override { return 1.0; }
    void open() override {
        ++opens;
        // Each open starts again from the first picture, which lets one provider be read in more
        // than one pass.
        next = 0;
    }
    void close() override { ++closes; }
    // Counts pictures handed out, not released: after 1 of 4 it is 0.25. An empty list gives 0
    // rather than a division by zero.
    double getProgress() override { return pictures.empty() ? 0.0 : double(next) / double(pictures.size()); }
    dms::SFract getStartTime() override { return startTime; }
    bool nextPicture(dms::SSubpicture*& picture) override {
        if (next >= pictures.size()) return false;
        SPicture& p = pictures[next++];
        // Set at hand-out rather than in add(), so the pointer refers to the entry where it now
        // lies. The caller gets a pointer into the vector, so pictures must not be added while one
        // is still held.
        p.record.pixels = p.pixels.data();
        picture = &p.record;
        // Paired with releasePicture(): a value of 0 after reading means as many releases as
        // hand-outs.
        ++outstanding;
        return true;
    }
    void releasePicture(dms::SSubpicture*) override { --outstanding; }
    // Counts the question and gives the answer a test has chosen in acceptLarge.
    bool acceptLargeUnit() override {
        ++largeUnits;
        return acceptLarge;
    }

    std::vector<SPicture> pictures;
    size_t next = 0;
    dms::SFract startTime;
    int opens = 0;
    int closes = 0;
    int outstanding = 0;
    int largeUnits = 0;
    bool acceptLarge = true;
};

}  // namespace dvdtest
