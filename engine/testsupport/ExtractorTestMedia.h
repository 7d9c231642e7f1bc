// Test media for the extractor tests: a 6 s, 25 fps program stream with
// ffmpeg's test picture (its gradient moves every frame, so frames differ) and
// a tone, made once per test program; ffmpeg's own decoding as the reference.
#pragma once

#include "engine/video/Animation.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reelforge::test {

constexpr int kClipWidth = 160;
constexpr int kClipHeight = 120;

inline peru_test::CTempFolder& mediaFolder() {
    static peru_test::CTempFolder folder;
    return folder;
}

// Made on first use; empty when ffmpeg failed.
inline const std::string& countingClip() {
    static const std::string file = [] {
        const std::string path = mediaFolder().file("count.mpg");
        const std::string command =
            // The sound starts a little after the pictures, so that picture n begins at n / 25 s of the file.
            "ffmpeg -v error -y -f lavfi -i testsrc=s=160x120:r=25:d=6 -itsoffset 0.02 -f lavfi -i "
            "sine=f=440:r=48000:d=6 "
            "-c:v mpeg2video -q:v 3 -g 12 -c:a mp2 -b:a 128k -f vob '" + path + "'";
        return std::system(command.c_str()) == 0 ? path : std::string();
    }();
    return file;
}

inline std::vector<uint8_t> readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ffmpeg's decoded frame number n of the file, as 32-bit BGR0 pixels.
inline std::vector<uint8_t> referenceFrame(const std::string& file, int n) {
    const std::string raw = mediaFolder().file("frame" + std::to_string(n) + ".raw");
    const std::string command = "ffmpeg -v error -y -i '" + file + "' -vf 'select=eq(n\\," + std::to_string(n) +
                                ")' -frames:v 1 -f rawvideo -pix_fmt bgr0 '" + raw + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return readBytes(raw);
}

// The current frame, top row first, as tightly packed rows.
inline std::vector<uint8_t> currentFrame(IAnimationExtractor& frames) {
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    frames.getFrameBuffer(row, stride);
    const size_t rowBytes = static_cast<size_t>(frames.getFrameWidth()) * 4;
    std::vector<uint8_t> pixels;
    if (!row) return pixels;
    pixels.reserve(rowBytes * frames.getFrameHeight());
    for (int y = 0; y < frames.getFrameHeight(); ++y) {
        const uint8_t* from = row + static_cast<ptrdiff_t>(stride) * y;
        pixels.insert(pixels.end(), from, from + rowBytes);
    }
    frames.releaseFrameBuffer();
    return pixels;
}

// Largest difference of a colour byte; the unused fourth byte is left out.
inline int maxColourDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

inline uint64_t checksum(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

}  // namespace reelforge::test
