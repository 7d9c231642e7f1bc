// Judging drawn menus: button rectangles placed in a frame as the engine places
// them, label pixels inside them, and subpicture frames mapped to their index colours
// as the engine maps them.
#pragma once

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "data/tests/Pictures.h"
#include "engine/encode/PaletteIndexMapper.h"

#include <tinyxml.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace data_test {

struct SRect {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A button's "rect" in a frame: fractions of the 640 x 480 menu screen, centred.
inline SRect centredRect(const TiXmlElement& rect, int width, int height) {
    auto value = [&](const char* name) {
        double v = 0;
        rect.QueryDoubleAttribute(name, &v);
        return v;
    };
    const int left = int(value("x") * 640 + 0.5), top = int(value("y") * 480 + 0.5);
    const int dx = (width - 640) / 2, dy = (height - 480) / 2;
    return {left + dx, top + dy, left + int(value("width") * 640 + 0.5) + dx,
            top + int(value("height") * 480 + 0.5) + dy};
}

// The "button" children of an element, by id, with their rectangles in the frame.
inline std::map<std::string, SRect> buttonRects(const TiXmlElement* parent, int width, int height) {
    std::map<std::string, SRect> rects;
    for (const TiXmlElement* b = parent ? parent->FirstChildElement("button") : nullptr; b;
         b = b->NextSiblingElement("button"))
        if (const TiXmlElement* rect = b->FirstChildElement("rect")) rects[b->Attribute("id")] = centredRect(*rect, width, height);
    return rects;
}

// The reference colours of a "subpicture" element, as 32-bit values.
inline std::vector<uint32_t> indexColours(const TiXmlElement* subpicture) {
    std::vector<uint32_t> colours;
    const TiXmlElement* map = subpicture ? subpicture->FirstChildElement("rgb-index-map") : nullptr;
    for (const TiXmlElement* e = map ? map->FirstChildElement("entry") : nullptr; e; e = e->NextSiblingElement("entry"))
        colours.push_back(uint32_t(std::strtoul(e->Attribute("rgb") + 1, nullptr, 16)));
    return colours;
}

// Pixels of a rectangle bright enough to be a white label or frame.
inline int brightPixels(const Frame& frame, const SRect& r) {
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const Rgb& p = frame.at(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++count;
        }
    return count;
}

// The subpicture's pixel values, mapped to the reference colours by the engine's mapper.
inline std::vector<uint8_t> subpictureValues(const Frame& frame, const std::vector<uint32_t>& colours) {
    std::vector<uint8_t> bgra(size_t(frame.width) * frame.height * 4);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        bgra[i * 4] = uint8_t(frame.pixels[i][2]);
        bgra[i * 4 + 1] = uint8_t(frame.pixels[i][1]);
        bgra[i * 4 + 2] = uint8_t(frame.pixels[i][0]);
        bgra[i * 4 + 3] = 0xFF;
    }
    reelforge::SPaletteIndexMapper mapper(frame.width, frame.height, 2);
    mapper.setPalette(colours);
    std::vector<uint8_t> out(size_t(frame.width) * frame.height);
    mapper.mapToIndices(bgra.data(), frame.width * 4, out.data(), frame.width);
    return out;
}

// Non-zero values outside every rectangle; counts the non-zero values of each button.
inline int strayHighlights(const std::vector<uint8_t>& values, int width, const std::map<std::string, SRect>& rects,
                           std::map<std::string, int>& perButton) {
    int stray = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) continue;
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        bool inside = false;
        for (const auto& [id, r] : rects) {
            if (r.contains(x, y)) {
                ++perButton[id];
                inside = true;
            }
        }
        if (!inside) ++stray;
    }
    return stray;
}

// Frame 0 of a job element ("video" naming a description, with its parameters) drawn
// by the harness's play-m3danim; empty when it failed (the output in failure).
inline Frame drawFirstFrame(const std::string& harness, const std::string& elementFile, const std::string& out,
                            int width, int height, bool software, std::string& failure) {
    const peru_test::SChildRun run = peru_test::runHarness(
        harness, "play-m3danim '" + elementFile + "' --size " + std::to_string(width) + "x" + std::to_string(height) +
                     (software ? " --software" : "") + " --out '" + out + "' 2>&1");
    failure = run.status == 0 ? std::string() : run.output.empty() ? std::string("failed") : run.output;
    return run.status == 0 ? Frame::read(out + "/frame-0000.png") : Frame();
}

}  // namespace data_test
