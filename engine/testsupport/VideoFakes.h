// Picture sources and factories for the video tests: clips of one colour
// that log what is asked of them, a clip factory over them, a two-input
// mixing filter in process, and a 3D factory that records what it was given.
#pragma once

#include "engine/video/Animation.h"
#include "engine/core/Error.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace reelforge::test {

// Frames at 25 per second, every pixel one colour, rows top-down.
class CSolidClip : public peru::CObject, public virtual IAnimationExtractor {
public:
    CSolidClip(uint32_t colour, int32_t frames, int32_t width = 4, int32_t height = 3)
        : colour(colour), frames(frames), width(width), height(height),
          pixels(static_cast<size_t>(width) * height, colour) {}

    void open() override { ++opens; }
    void close() override { ++closes; }
    void prepare() override { ++prepares; }
    void rewind() override {
        ++rewinds;
        index = -1;
    }
    void seek(double seconds, bool) override {
        seeks.push_back(seconds);
        index = static_cast<int32_t>(std::lround(seconds * 25.0)) - 1;
    }
    bool next() override {
        if (index + 1 >= frames) return false;
        ++index;
        return true;
    }
    double getTime() override { return index < 0 ? 0.0 : index * 0.04; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return frames * 0.04; }
    int32_t getFrameWidth() override { return width; }
    int32_t getFrameHeight() override { return height; }
    int32_t getPixelAspectX() override { return 1; }
    int32_t getPixelAspectY() override { return 1; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        ++buffers;
        if (firstFileFrame >= 0) std::fill(pixels.begin(), pixels.end(), colour + uint32_t(firstFileFrame + index));
        firstRow = reinterpret_cast<const uint8_t*>(pixels.data());
        stride = width * 4;
    }
    void releaseFrameBuffer() override { ++releases; }
    bool repeatsLastFrame() override { return repeats; }
    bool connectToGraph(PlexoGraph*, PlexoID& node, PlexoID&) override {
        ++connects;
        node = 77;
        return true;
    }

    uint32_t colour;
    int32_t frames;
    int32_t width, height;
    std::vector<uint32_t> pixels;
    int32_t index = -1;
    bool repeats = false;  // what repeatsLastFrame answers
    // From 0 on, each frame's pixels are the colour plus the number of the file's frame it is.
    int32_t firstFileFrame = -1;
    int opens = 0, closes = 0, rewinds = 0, buffers = 0, releases = 0, connects = 0, prepares = 0;
    std::vector<double> seeks;
};

// Takes inputs like a filter and shows the sum of the first pixel of each,
// input i weighted by 16^i, so a test can tell which picture went where.
class CInputRecorder : public CSolidClip {
public:
    explicit CInputRecorder(int32_t inputs, int32_t frames = 1000) : CSolidClip(0, frames), inputs(inputs) {}
    int32_t getInputCount() override { return inputs; }
    void setInputImage(int32_t index, const uint8_t* firstRow, int32_t) override {
        uint32_t value = 0;
        std::memcpy(&value, firstRow, 4);
        received[index] = value;
    }
    void setInputFrame(int32_t index, const uint8_t* firstRow, int32_t stride, uint64_t identity) override {
        identities[index] = identity;
        setInputImage(index, firstRow, stride);
    }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        uint32_t sum = 0;
        for (auto& [index, value] : received) sum += value << (4 * index);
        for (uint32_t& p : pixels) p = sum;
        CSolidClip::getFrameBuffer(firstRow, stride);
    }

    int32_t inputs;
    std::map<int32_t, uint32_t> received;
    std::map<int32_t, uint64_t> identities;  // of the frames last handed in
};

struct SClipCall {
    std::string path;
    double start = 0.0;
    double duration = 0.0;
    int32_t width = 0, height = 0;
    bool inGraph = false;
};

// Clips of the colour set for their path (else 0x123456), as many frames as
// the duration asks for (else 100). A path given a length is a file of that
// many seconds: its clips end with it and number their frames.
class CFakeClipFactory : public peru::CObject, public virtual IVideoClipFactory, public virtual IStreamDurationReader {
public:
    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char* path,
                         int32_t width, int32_t height, int32_t, int32_t, double start, double duration, int32_t,
                         int32_t) override {
        make(result, path, width, height, start, duration, false);
    }
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char* path,
                                int32_t width, int32_t height, int32_t, int32_t, double start, double duration,
                                PlexoContext* framework, int32_t, int32_t) override {
        if (!offersInGraph || !framework) {
            result = nullptr;
            return;
        }
        make(result, path, width, height, start, duration, true);
    }
    bool isClipFlagSet(const char*) override { return false; }
    double getStreamDuration(const char* path, const char*) override {
        auto found = lengths.find(path);
        if (!tellsLengths) return -1.0;
        return found == lengths.end() ? -1.0 : found->second;
    }

    void make(peru::P<IAnimationExtractor>& result, const char* path, int32_t width, int32_t height, double start,
              double duration, bool inGraph) {
        calls.push_back({path, start, duration, width, height, inGraph});
        auto found = colours.find(path);
        const uint32_t colour = found == colours.end() ? 0x123456u : found->second;
        int32_t frames = duration > 0.0 ? static_cast<int32_t>(std::lround(duration * 25.0)) : 100;
        auto length = lengths.find(path);
        if (length != lengths.end())
            frames = std::min(frames, static_cast<int32_t>(std::lround((length->second - start) * 25.0)));
        auto clip = peru::makeObject<CSolidClip>(colour, frames, width, height);
        if (length != lengths.end()) clip->firstFileFrame = static_cast<int32_t>(std::lround(start * 25.0));
        made.push_back(clip);
        result = clip;
    }

    bool offersInGraph = true;
    std::map<std::string, uint32_t> colours;
    std::map<std::string, double> lengths;  // seconds
    bool tellsLengths = true;  // whether getStreamDuration answers them
    std::vector<SClipCall> calls;
    std::vector<peru::P<CSolidClip>> made;
};

// Records the elements it is given and answers a clip of 10 frames, or
// raises code 17 as the 3D factory does for what it does not read.
class CFakeM3DFactory : public peru::CObject, public virtual IAnimationFactory {
public:
    void createFromXML(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, int32_t width, int32_t height,
                       int32_t, int32_t, int32_t, int32_t, const TiXmlElement* element) override {
        const char* src = element->Attribute("src");
        given.push_back(std::string(element->Value()) + (src ? std::string(":") + src : std::string()));
        result = peru::makeObject<CInputRecorder>(inputs, 10);
    }
    int32_t inputs = 0;
    std::vector<std::string> given;
};

}  // namespace reelforge::test
