// The pictures of a small slideshow disc (a still picture, a crossfade, a pan and zoom and a
// turn in 3D) encoded through the harness's encode-content command, decoded by ffmpeg from
// its VOB and held against frames kept from an earlier build, by PSNR over Y, U and V.
//
// A change that alters the disc's pictures must stay above the floors or bring new
// reference frames. To write them from this build's disc into data/disc-pictures:
//   VL_UPDATE_DISC_PICTURES=1 build/engine/plugin/tests/reelforge_disc_pictures_tests
// Regenerate only for a change meant to alter the pictures, and say in the commit why.
//
// A reference frame is a gray PNG of the decoded 4:2:0 picture: the Y plane on top, the U
// and V planes side by side below it.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SRun = peru_test::SChildRun;

const std::string kData = DISC_PICTURES_DATA;

constexpr int kWidth = 720, kHeight = 576;  // PAL
constexpr size_t kLumaBytes = size_t(kWidth) * kHeight;
constexpr size_t kFrameBytes = kLumaBytes * 3 / 2;

// Floors in dB: a still frame leaves the encoder less to vary than a moving one.
constexpr double kStillFloor = 45, kMovingFloor = 40;

struct SPosition {
    int frame;  // counted from 0 at 25 frames a second
    const char* what;
    double floor;
};

// The show, from pictures kept beside the reference frames (not drawn at run time, so that no
// tool's update can alter them): picture a from 0 to 3 s, crossfading into b from 2 to 3 s;
// b panned and zoomed from 2 to 6 s; b turning into c from 5 to 6 s; c from 5 to 7 s.
const SPosition kPositions[] = {
    {12, "still a", kStillFloor},        {40, "still a", kStillFloor},        {55, "crossfade", kMovingFloor},
    {62, "crossfade", kMovingFloor},     {70, "crossfade", kMovingFloor},     {80, "pan and zoom", kMovingFloor},
    {100, "pan and zoom", kMovingFloor}, {120, "pan and zoom", kMovingFloor}, {130, "turn 3D", kMovingFloor},
    {137, "turn 3D", kMovingFloor},      {145, "turn 3D", kMovingFloor},      {160, "still c", kStillFloor},
    {174, "still c", kStillFloor},
};
constexpr size_t kCount = sizeof kPositions / sizeof kPositions[0];

std::string show() {
    const std::string animations = ANIMATIONS_DATA;
    auto picture = [&](int index, double start, double duration, const char* animation, const char* file,
                       const std::string& extra) {
        std::ostringstream track;
        track << "<track index=\"" << index << "\" start=\"" << start << "\" duration=\"" << duration
              << "\"><filter src=\"" << animations << animation << "\" duration=\"" << duration
              << "\"><uri name=\"first\" value=\"" << kData << file << "\"/><float name=\"rotation\" value=\"0\"/>"
              << extra << "</filter></track>";
        return track.str();
    };
    auto transition = [&](int index, double start, const char* animation) {
        std::ostringstream track;
        track << "<track index=\"" << index << "\" start=\"" << start << "\" duration=\"1\"><filter src=\""
              << animations << animation << "\" duration=\"1\"/></track>";
        return track.str();
    };
    const std::string panZoom =
        R"(<float name="startx" value="-0.1"/><float name="starty" value="0.05"/><float name="startz" value="0"/>)"
        R"(<float name="endx" value="0.15"/><float name="endy" value="-0.1"/><float name="endz" value="0.3"/>)";
    return R"(<reelforge><display-system format="dvd" norm="pal" aspect-ratio="4:3"/><infile>)"
           R"(<videotracklist id="show" duration="7">)" +
           picture(-100000, 0, 3, "picture.m3danim", "a.png", "") +
           picture(-99999, 2, 4, "kenburns.m3danim", "b.png", panZoom) +
           picture(-99998, 5, 2, "picture.m3danim", "c.png", "") + transition(0, 2, "crossfade.m3danim") +
           transition(1, 5, "turn3d.m3danim") +
           R"(</videotracklist></infile><clips><clip id="c1" title="Show"><video src="#show"/></clip></clips>)"
           R"(<playlists><playlist id="p1"><play clip="c1"/></playlist></playlists><default-play playlist="p1"/>)"
           R"(<label>PICTURES</label></reelforge>)";
}

using Frame = std::vector<uint8_t>;  // the reference layout: Y rows, then U and V rows side by side

Frame layoutOf(const uint8_t* yuv420p) {
    Frame frame(yuv420p, yuv420p + kLumaBytes);
    const size_t chromaWidth = kWidth / 2, chromaBytes = kLumaBytes / 4;
    const uint8_t* u = yuv420p + kLumaBytes;
    const uint8_t* v = u + chromaBytes;
    for (int row = 0; row < kHeight / 2; ++row) {
        frame.insert(frame.end(), u + row * chromaWidth, u + (row + 1) * chromaWidth);
        frame.insert(frame.end(), v + row * chromaWidth, v + (row + 1) * chromaWidth);
    }
    return frame;
}

double psnr(const Frame& a, const Frame& b) {
    if (a.size() != b.size() || a.empty()) return -std::numeric_limits<double>::infinity();
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    if (squares == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

std::string referencePath(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.png", frame);
    return kData + name;
}

// All reference frames in the order of kPositions, read by one ffmpeg run; none where one is
// missing or of another size.
std::vector<Frame> readReferences() {
    std::string inputs;
    for (const SPosition& p : kPositions) inputs += " -i '" + referencePath(p.frame) + "'";
    const SRun read = peru_test::runChild("ffmpeg -nostdin -v error" + inputs +
                                          " -filter_complex concat=n=" + std::to_string(kCount) +
                                          ":v=1:a=0 -fps_mode passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
    if (read.status != 0 || read.output.size() != kCount * kFrameBytes) return {};
    std::vector<Frame> frames;
    for (size_t i = 0; i < kCount; ++i)
        frames.emplace_back(read.output.begin() + i * kFrameBytes, read.output.begin() + (i + 1) * kFrameBytes);
    return frames;
}

bool writeReference(const Frame& frame, int number, const peru_test::CTempFolder& folder) {
    const std::string raw = folder.file("reference.gray");
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
    return peru_test::runShell("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gray -s " + std::to_string(kWidth) +
                               "x" + std::to_string(kHeight * 3 / 2) + " -i '" + raw +
                               "' -compression_level 9 -pred mixed '" + referencePath(number) + "'") == 0;
}

// Every frame's PSNR against its reference and its floor, one line each.
std::string table(const std::vector<double>& values) {
    std::ostringstream out;
    for (size_t i = 0; i < kCount; ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "frame %3d %-13s %7.2f dB (floor %.0f)%s\n", kPositions[i].frame,
                      kPositions[i].what, values[i], kPositions[i].floor,
                      values[i] < kPositions[i].floor ? "  BELOW" : "");
        out << line;
    }
    return out.str();
}

class DiscPictures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_folder = new peru_test::CTempFolder;
        s_frames = new std::vector<Frame>;
        s_references = new std::vector<Frame>;
        const peru_test::CTempFolder& folder = *s_folder;
        peru_test::writeFile(folder.file("content.xml"), show());
        const SRun encode =
            peru_test::runHarness(REELFORGE_CLI_PATH, "encode-content '" + folder.file("content.xml") + "' '" +
                                                          folder.file("disc/VIDEO_TS") + "' 2>&1");
        ASSERT_EQ(encode.status, 0) << encode.output;

        std::string select;
        for (const SPosition& p : kPositions)
            select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(p.frame) + ")");
        const std::string yuv = folder.file("frames.yuv");
        const SRun decode =
            peru_test::runChild("ffmpeg -nostdin -v error -i '" + folder.file("disc/VIDEO_TS/VTS_01_1.VOB") +
                                "' -map 0:v:0 -vf \"select='" + select +
                                "'\" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + yuv + "' 2>&1");
        ASSERT_EQ(decode.status, 0) << decode.output;
        const std::string bytes = peru_test::readFile(yuv);
        ASSERT_EQ(bytes.size(), kCount * kFrameBytes) << "ffmpeg found not all the frames asked for";
        for (size_t i = 0; i < kCount; ++i)
            s_frames->push_back(layoutOf(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kFrameBytes));

        if (std::getenv("VL_UPDATE_DISC_PICTURES")) {
            for (size_t i = 0; i < kCount; ++i)
                ASSERT_TRUE(writeReference((*s_frames)[i], kPositions[i].frame, folder))
                    << referencePath(kPositions[i].frame);
            std::printf("wrote %zu reference frames into %s\n", kCount, kData.c_str());
        }
        *s_references = readReferences();
    }
    static void TearDownTestSuite() {
        delete s_references;
        delete s_frames;
        delete s_folder;
        s_references = nullptr;
        s_frames = nullptr;
        s_folder = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(s_frames && s_frames->size() == kCount) << "the disc was not made or not decoded";
        ASSERT_EQ(s_references->size(), kCount) << "reference frames missing or of another size in " << kData;
    }

    static peru_test::CTempFolder* s_folder;
    static std::vector<Frame>* s_frames;
    static std::vector<Frame>* s_references;
};
peru_test::CTempFolder* DiscPictures::s_folder = nullptr;
std::vector<Frame>* DiscPictures::s_frames = nullptr;
std::vector<Frame>* DiscPictures::s_references = nullptr;

TEST_F(DiscPictures, EachFrameStaysAboveItsFloorAgainstTheReference) {
    std::vector<double> values;
    bool below = false;
    for (size_t i = 0; i < kCount; ++i) {
        values.push_back(psnr((*s_frames)[i], (*s_references)[i]));
        below = below || values.back() < kPositions[i].floor;
    }
    EXPECT_FALSE(below) << table(values);
}

// The floors are tight enough to see the pictures move by one pixel: each frame's Y plane
// shifted one column to the right falls below its floor.
TEST_F(DiscPictures, AOnePixelShiftFallsBelowTheFloors) {
    std::vector<double> values;
    bool above = false;
    for (size_t i = 0; i < kCount; ++i) {
        Frame shifted = (*s_frames)[i];
        for (int row = 0; row < kHeight; ++row) {
            uint8_t* line = shifted.data() + size_t(row) * kWidth;
            std::memmove(line + 1, line, kWidth - 1);
        }
        values.push_back(psnr(shifted, (*s_references)[i]));
        above = above || values.back() >= kPositions[i].floor;
    }
    EXPECT_FALSE(above) << table(values);
}

}  // namespace
