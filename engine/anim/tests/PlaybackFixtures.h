// What the playback tests share: the test animation set, the adapter choice kept
// for one test, animations made by a factory from a job element, and frames
// copied out of a frame source.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/RendererFactory.h"
#include "engine/anim/M3DAnimationFactory.h"

namespace reelforge::test {

// moving.m3danim: 2 s; the background is (B, G, R) = (255 (1 - p), 64, 255 p) at progress
// p = t / 2, and an opaque red square 16 x 12 pixels of a 64 x 48 frame moves from
// centre x = 16 by 0.64 pixels a frame at 25/1. solid.m3danim: 0.4 s of green.
// transition.m3danim: 0.4 s, the previous animation's last frame squeezed into the
// left half and the next one's first frame into the right half. clip.m3danim: the
// moving background with the job's first movie ("movie" parameter) in the right half.
inline std::string dataPath(const std::string& name) { return std::string(ANIM_TEST_DATA) + name; }

// Keeps the adapter choice of one test and puts the previous one back.
class CAdapterChoice {
public:
    explicit CAdapterChoice(int32_t adapter) : m_nSaved(getGraphicsAdapterChoice()) {
        unsetenv("DISPLAY");
        setGraphicsAdapterChoice(adapter);
    }
    ~CAdapterChoice() { setGraphicsAdapterChoice(m_nSaved); }
    CAdapterChoice(const CAdapterChoice&) = delete;
    CAdapterChoice& operator=(const CAdapterChoice&) = delete;

private:
    int32_t m_nSaved;
};

// A copy of one frame with 32-bit pixels read by position.
struct SFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;

    // B, G, R, A.
    const uint8_t* at(int32_t x, int32_t y) const { return &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
    bool operator==(const SFrame&) const = default;
};

inline SFrame copyFrame(IAnimationExtractor& source) {
    SFrame frame;
    frame.width = source.getFrameWidth();
    frame.height = source.getFrameHeight();
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    source.getFrameBuffer(pixels, stride);
    frame.bytes.resize(size_t(frame.width) * size_t(frame.height) * 4);
    for (int32_t y = 0; y < frame.height; ++y) {
        std::memcpy(&frame.bytes[size_t(y) * size_t(frame.width) * 4], pixels + ptrdiff_t(y) * stride,
                    size_t(frame.width) * 4);
    }
    source.releaseFrameBuffer();
    return frame;
}

// Every frame the source gives from where it stands.
inline std::vector<SFrame> playAll(IAnimationExtractor& source) {
    std::vector<SFrame> frames;
    while (source.next()) frames.push_back(copyFrame(source));
    return frames;
}

// Whether the pixel is the colour (B, G, R) within tolerance per channel.
inline ::testing::AssertionResult near(const SFrame& frame, int32_t x, int32_t y, int b, int g, int r,
                                       int tolerance = 2) {
    const uint8_t* p = frame.at(x, y);
    if (std::abs(p[0] - b) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - r) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is (" << int(p[0]) << ", " << int(p[1])
                                         << ", " << int(p[2]) << "), expected (" << b << ", " << g << ", " << r
                                         << ")";
}

// A job element parsed from XML text.
class CJobElement {
public:
    explicit CJobElement(const std::string& xml) { m_document.Parse(xml.c_str()); }
    const TiXmlElement* get() const { return m_document.RootElement(); }

private:
    TiXmlDocument m_document;
};

inline peru::P<IAnimationExtractor> create(CM3DAnimationFactory& factory, const std::string& xml,
                                           int32_t width = 64, int32_t height = 48,
                                           IReelforgeContextInt* context = nullptr) {
    CJobElement element(xml);
    peru::P<IAnimationExtractor> result;
    factory.createFromXML(result, context, width, height, 25, 1, 1, 1, element.get());
    return result;
}

inline std::string videoElement(const std::string& file, const std::string& attributes = "") {
    return "<video src='" + dataPath(file) + "' " + attributes + "/>";
}

}  // namespace reelforge::test
