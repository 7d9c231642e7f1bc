// The harness's play-m3danim command, run as a shell would run it: frames as
// pictures, a sequence encoded to MPEG-2 video judged by ffprobe, and its faults.
#include "base/tests/ChildProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using SRun = peru_test::SChildRun;

// Drops the error stream, so that the output compared holds only what the command prints to
// standard output.
SRun run(const std::string& command) { return peru_test::runChild(command + " 2>/dev/null"); }

SRun play(const std::string& arguments) {
    return peru_test::runHarness(REELFORGE_CLI_PATH, "play-m3danim " + arguments + " 2>/dev/null");
}

// The name is appended as it is, so ANIM_TEST_DATA has to end with a separator.
std::string data(const char* name) { return std::string(ANIM_TEST_DATA) + name; }

// The process id in the folder name keeps test programs running side by side apart. SetUp only
// removes leftovers and does not create the folder: tests that put files there themselves, or name
// an output file in it, create it first.
class PlayM3DAnimCli : public testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::path(testing::TempDir()) / ("play_m3danim_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

// B, G, R of a pixel of a 32-bit BMP file (rows bottom up).
std::vector<int> bmpPixel(const std::filesystem::path& file, int width, int height, int x, int y) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The 54 header bytes are followed by rows that need no padding at four bytes a pixel. Any
    // other size gives an empty result, which near() rejects.
    if (bytes.size() != 54u + size_t(width) * size_t(height) * 4u) return {};
    // In a 64 x 48 picture, pixel (1, 1) lies in stored row 46, at byte 54 + (46 * 64 + 1) * 4 =
    // 11834.
    const uint8_t* p = &bytes[54 + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

// The size is tested first, so an empty pixel fails the check instead of being indexed.
bool near(const std::vector<int>& pixel, int b, int g, int r) {
    return pixel.size() == 3 && std::abs(pixel[0] - b) <= 2 && std::abs(pixel[1] - g) <= 2 &&
           std::abs(pixel[2] - r) <= 2;
}

TEST_F(PlayM3DAnimCli, WritesEveryFrameAsAPicture) {
    const SRun result =
        play(data("moving.m3danim") + " --size 64x48 --software --bmp --out " + m_folder.string());
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "50 frames 64x48 25/1 duration 2\n");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 50);
    EXPECT_TRUE(std::filesystem::exists(m_folder / "frame-0049.bmp"));
    const std::filesystem::path middle = m_folder / "frame-0025.bmp";
    // Frame 25 of 50 is half way: the background has gone half the distance from blue to red, and
    // the red square's centre has moved from x = 16 to 16 + 0.64 * 25 = 32.
    EXPECT_TRUE(near(bmpPixel(middle, 64, 48, 1, 1), 128, 64, 128));
    EXPECT_TRUE(near(bmpPixel(middle, 64, 48, 32, 24), 0, 0, 255));
    EXPECT_TRUE(near(bmpPixel(m_folder / "frame-0000.bmp", 64, 48, 16, 24), 0, 0, 255));
}

TEST_F(PlayM3DAnimCli, SeeksAndWritesWhatFollows) {
    const SRun result = play(data("moving.m3danim") + " --size 32x24 --seek 1.0 --out " + m_folder.string());
    ASSERT_EQ(result.status, 0);
    // Seeking ends on the frame at 1 s; frames 26 to 49 follow.
    EXPECT_EQ(result.output, "24 frames 32x24 25/1 duration 2\n");
    // Files are numbered from zero after a seek, so frame 49 of the animation is file 23. Without
    // --bmp they are PNG files.
    EXPECT_TRUE(std::filesystem::exists(m_folder / "frame-0023.png"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "frame-0024.png"));
}

TEST_F(PlayM3DAnimCli, EncodesASequenceToMpeg2Video) {
    std::filesystem::create_directories(m_folder);
    const std::string out = (m_folder / "sequence.m2v").string();
    const SRun result = play(data("sequence.xml") + " --size 352x288 --rate 25/1 --out " + out);
    ASSERT_EQ(result.status, 0);
    // 70 frames at 25 a second last 2.8 seconds.
    EXPECT_EQ(result.output, "70 frames 352x288 25/1 duration 2.8\n");
    // With -count_frames ffprobe decodes the stream, so nb_read_frames is the number of pictures
    // really in the file and not a header's claim. The test needs ffprobe on the path.
    const SRun probe = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                           "stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" + out + "'");
    ASSERT_EQ(probe.status, 0);
    EXPECT_EQ(probe.output, "codec_name=mpeg2video\nwidth=352\nheight=288\nnb_read_frames=70\n");
}

TEST_F(PlayM3DAnimCli, FaultsAreReported) {
    std::filesystem::create_directories(m_folder);
    const std::filesystem::path wrong = m_folder / "wrong.xml";
    std::ofstream(wrong) << "<video><sequence/></video>";
    // Status 1 stands for an input that cannot be played, status 2 for arguments that cannot be
    // used: a zero rate, a size without a height, or no --out.
    struct SCase {
        std::string arguments;
        int status;
    } cases[] = {
        {wrong.string() + " --software --out " + (m_folder / "a").string(), 1},
        {data("missing.m3danim") + " --software --out " + (m_folder / "b").string(), 1},
        {data("moving.m3danim") + " --rate 0/1 --out " + (m_folder / "c").string(), 2},
        {data("moving.m3danim") + " --size 64 --out " + (m_folder / "c").string(), 2},
        {data("moving.m3danim"), 2},
    };
    for (const SCase& item : cases) EXPECT_EQ(play(item.arguments).status, item.status) << item.arguments;
    // A description that is refused must not leave an output folder behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder / "a"));
}

}  // namespace
