// The harness's render-tracklist command, run as a shell would run it, with
// ffmpeg making the clips and reading the written frames back.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string kFilters = VL_FILTER_DIR;

using SRun = peru_test::SChildRun;

// Error output is folded into the normal output, so a failed check can print what the command had
// to say.
SRun run(const std::string& command) { return peru_test::runChild(command + " 2>&1"); }

// The centre pixel of a written frame as ffmpeg reads it, red, green, blue.
std::array<int, 3> centre(const std::string& png) {
    // The crop cuts out one pixel at half the width and height, and od prints its three bytes as
    // plain decimal numbers for the scan below.
    const SRun read = run("ffmpeg -v error -i '" + png + "' -vf crop=1:1:iw/2:ih/2 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
    // If no pixel can be read, the values stay at -1, which no colour byte can be.
    std::array<int, 3> rgb{-1, -1, -1};
    std::sscanf(read.output.c_str(), "%d %d %d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// Frames are numbered from 1 and padded to five digits, so n = 10 gives /frame-00010.png.
std::string frame(const std::string& folder, int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05d.png", n);
    return folder + name;
}

// Each test gets a temporary folder with two clips, and writes its documents and pictures into the
// same folder. That lets the documents name their sources by bare file names.
class RenderTracklistCommand : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* colour : {"red", "blue"}) {
            // Each clip is one solid colour for 2 s at 25 frames a second. MPEG-2 does not keep
            // colours exactly, which is why the tests compare them with margins.
            const SRun made = run("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                  ":s=64x48:r=25:d=2 -c:v mpeg2video -q:v 2 -f vob '" + folder.file(colour) + ".mpg'");
            ASSERT_EQ(made.status, 0) << made.output;
        }
    }
    SRun render(const std::string& document, const std::string& options) {
        // DISPLAY is removed from the environment, so the command has to draw without an X display
        // even when the tests are started from a desktop. The single quotes keep folder names with
        // spaces in one piece.
        return run("env -u DISPLAY " + std::string(REELFORGE_CLI_PATH) + " render-tracklist '" + folder.file(document) + "' " + options +
                   " --filters '" + kFilters + "' --out '" + folder.file("out") + "'");
    }

    peru_test::CTempFolder folder;
};

// The indexes set the layers from the bottom up: red for the whole 2 s, blue from second 1, and
// above both the mix filter, which blends them during the second they share. On top lies a clip
// whose file does not exist, for the first 0.2 s only. FILTERS is a marker that tracks() fills in.
constexpr const char* kTracks =
    R"(<track index="-100000" start="0.000000" duration="2.000000"><video src="red.mpg"/></track>
      <track index="-99999" start="1.000000" duration="1.000000"><video src="blue.mpg"/></track>
      <track index="0" start="1.000000" duration="1.000000"><filter src="FILTERS/test_mix.filter"/></track>
      <track index="5" start="0.000000" duration="0.200000"><video src="gone.mpg"/></track>)";

std::string tracks() {
    std::string text = kTracks;
    // The 7 is the length of the marker, which occurs once in the text, so a single replacement is
    // enough.
    text.replace(text.find("FILTERS"), 7, kFilters);
    return text;
}

TEST_F(RenderTracklistCommand, AJobCrossfadesTwoClipsThroughTheMixFilter) {
    // In a full job the clip does not hold the tracks itself but refers to the tracklist in the
    // infile by its id.
    std::ofstream(folder.file("job.xml"))
        << R"(<reelforge-content><display-system format="dvd" aspect-ratio="4:3" norm="pal"/><infile>)"
        << R"(<videotracklist id="movietrack0" duration="2.000000">)" << tracks()
        << R"(</videotracklist></infile><clips><clip id="movie0"><video src="#movietrack0"/></clip></clips>)"
        << "</reelforge-content>";
    const SRun result = render("job.xml", "--size 64x48");
    ASSERT_EQ(result.status, 0) << result.output;
    // The command prints a number and a time for each frame. At 25/1 the first stands at 0.04 s
    // and the fiftieth at 2.0 s.
    EXPECT_NE(result.output.find("1 0.040000\n"), std::string::npos);
    EXPECT_NE(result.output.find("50 frames of 64x48 at 25/1, duration 2.000000\n"), std::string::npos)
        << result.output;
    EXPECT_TRUE(std::filesystem::exists(frame(folder.file("out"), 50)));
    // The end must not add a frame: 2 s times 25 is 50, and nothing may follow.
    EXPECT_FALSE(std::filesystem::exists(frame(folder.file("out"), 51)));

    // The missing file's placeholder, then red, the fade, and blue to the very end.
    const auto placeholder = centre(frame(folder.file("out"), 1));
    // The exact look of the placeholder is left open. It is enough that it is not black, the
    // colour an empty picture would have.
    EXPECT_NE(placeholder, (std::array<int, 3>{0, 0, 0}));
    // Frame 10 stands at 0.4 s, after the placeholder has gone and before the fade starts at 1 s.
    const auto red = centre(frame(folder.file("out"), 10));
    EXPECT_GT(red[0], 230);
    EXPECT_LT(red[2], 25);
    // At 1.48 s the filter, counting its frames from one, stands at 0.52 s of 1.
    const auto half = centre(frame(folder.file("out"), 37));
    // Red keeps 1 - 0.52 = 0.48 of the level measured above, and blue reaches 0.52 x 255, about
    // 133. The margin of 6 takes up the losses of the clips' coding.
    EXPECT_NEAR(half[0], 0.48 * red[0], 6);
    EXPECT_NEAR(half[2], 0.52 * 255, 6);
    // The last frame stands exactly at the end of the tracks, at 2.0 s, and must still show them.
    const auto blue = centre(frame(folder.file("out"), 50));
    EXPECT_LT(blue[0], 25);
    EXPECT_GT(blue[2], 230);
}

TEST_F(RenderTracklistCommand, TheRootOnlyFormAndABareTracklistTakeTheGivenRateAndCount) {
    std::ofstream(folder.file("infile.xml"))
        << R"(<infile><videotracklist id="movietrack0" duration="2.000000">)" << tracks()
        << "</videotracklist></infile>";
    // This form has neither infile nor id, just the tracks, and no duration of its own either.
    std::ofstream(folder.file("list.xml")) << "<videotracklist>" << tracks() << "</videotracklist>";
    // Both documents write to the same output folder, so the frames of the second run replace
    // those of the first.
    for (const char* document : {"infile.xml", "list.xml"}) {
        const SRun result = render(document, "--size 32x24 --rate 10/1 --count 7");
        ASSERT_EQ(result.status, 0) << result.output;
        // The seventh frame at 10/1 stands at 0.7 s. The summary must follow it directly, which
        // shows that the count ended the run before the tracks did. At that moment only red is
        // visible.
        EXPECT_NE(result.output.find("7 0.700000\n7 frames of 32x24 at 10/1"), std::string::npos) << result.output;
        EXPECT_GT(centre(frame(folder.file("out"), 7))[0], 230);
    }
}

TEST_F(RenderTracklistCommand, A3DTransitionCrossfadesThroughItsDirectImages) {
    // The transition is again a filter track above its two sources, but its source is an .m3danim
    // animation and not a .filter plug-in. All three tracks cover the same 0.8 s, which at 25/1
    // makes 20 frames.
    std::ofstream(folder.file("fade.xml"))
        << R"(<videotracklist><track index="0" start="0" duration="0.8"><video src="red.mpg"/></track>)"
        << R"(<track index="1" start="0" duration="0.8"><video src="blue.mpg"/></track>)"
        << R"(<track index="2" start="0" duration="0.8"><filter src=")" << CROSSFADE_DATA
        << R"(crossfade.m3danim"/></track></videotracklist>)";
    const SRun result = render("fade.xml", "--size 64x48");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("20 frames of 64x48 at 25/1, duration 0.800000\n"), std::string::npos)
        << result.output;
    // The eleventh frame stands at 0.4 s of the 0.8 s animation.
    const auto red = centre(frame(folder.file("out"), 1));
    const auto half = centre(frame(folder.file("out"), 11));
    EXPECT_GT(red[0], 230);
    // Ten steps of 0.04 s lead from the first frame to the eleventh, half of the animation, so
    // both colours should be at half strength: 255 / 2 is 127 in whole numbers.
    EXPECT_NEAR(half[0], red[0] / 2, 6);
    EXPECT_NEAR(half[2], 255 / 2, 6);
}

// One frame in 20 s over a minute of red, green and blue, as pictures and as one clip: each
// frame shows the job at its moment, 0, 20 and 40 s, the first moment included.
TEST_F(RenderTracklistCommand, ASlowRateDrawsTheJobAtItsMoments) {
    // Three ffmpeg calls after the first make the single pictures; the first joins 20 s of each
    // colour into one clip of 60 s. Lime is used because it is full green, while the colour named
    // green is only half as bright and would miss the limit of 200 below.
    const SRun made = run("ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48:r=25:d=20 -f lavfi -i "
                          "color=c=lime:s=64x48:r=25:d=20 -f lavfi -i color=c=blue:s=64x48:r=25:d=20 "
                          "-filter_complex concat=n=3 -c:v mpeg2video -q:v 2 '" + folder.file("rgb.mpg") +
                          "' && ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48 -frames:v 1 '" +
                          folder.file("r.png") + "' && ffmpeg -v error -y -f lavfi -i color=c=lime:s=64x48 "
                          "-frames:v 1 '" + folder.file("g.png") + "' && ffmpeg -v error -y -f lavfi -i "
                          "color=c=blue:s=64x48 -frames:v 1 '" + folder.file("b.png") + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ofstream pictures(folder.file("pictures.xml"));
    pictures << R"(<videotracklist duration="60">)";
    const char* files[] = {"r.png", "g.png", "b.png"};
    for (int i = 0; i < 3; ++i) {
        // The tracks follow each other without a gap, starting at 0, 20 and 40 s. Each one hands
        // its picture to the same animation through the uri named "first".
        pictures << "<track index=\"" << i - 100000 << "\" start=\"" << 20 * i << R"(" duration="20"><filter src=")"
                 << ANIMATIONS_DATA << R"(picture.m3danim" duration="20"><uri name="first" value=")" << files[i]
                 << R"("/></filter></track>)";
    }
    pictures << "</videotracklist>";
    // The stream is a named object here, so it must be closed for the text to reach the file
    // before the command reads it. The unnamed streams elsewhere close at the end of their
    // statement.
    pictures.close();
    std::ofstream(folder.file("clip.xml"))
        << R"(<videotracklist duration="60"><track index="0" start="0" duration="60"><video src="rgb.mpg"/>)"
        << "</track></videotracklist>";
    for (const char* document : {"pictures.xml", "clip.xml"}) {
        const SRun result = render(document, "--size 64x48 --rate 1/20");
        ASSERT_EQ(result.status, 0) << document << "\n" << result.output;
        // At 1/20 the 60 s hold three frames, and the first is placed at 0 s. At 25/1 the list
        // starts one frame later, at 0.04 s.
        EXPECT_NE(result.output.find("1 0.000000\n2 20.000000\n3 40.000000\n3 frames of 64x48 at 1/20"),
                  std::string::npos)
            << document << "\n" << result.output;
        for (int n = 1; n <= 3; ++n) {
            const auto rgb = centre(frame(folder.file("out"), n));
            for (int c = 0; c < 3; ++c) {
                // Frame 1 must be red, 2 green and 3 blue, so channel n - 1 is the bright one and
                // the other two stay dark.
                if (c == n - 1) { EXPECT_GT(rgb[c], 200) << document << " frame " << n; }
                else EXPECT_LT(rgb[c], 40) << document << " frame " << n;
            }
        }
    }
}

// The lit columns of a frame's middle row, counted from raw B, G, R, A rows.
int litColumns(const std::string& raw, size_t frameIndex, int width, int height) {
    std::ifstream in(raw, std::ios::binary);
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    // Frames lie one after another without padding. For frame 2 of 160 x 128 the row is 2 x 128 +
    // 64 = 320, and at 640 bytes a row it starts at byte 204800.
    in.seekg(static_cast<std::streamoff>(rowBytes * (frameIndex * height + height / 2)));
    std::string row(rowBytes, '\0');
    // A file that ends too early gives -1, which no real count of columns can match.
    if (!in.read(&row[0], static_cast<std::streamsize>(rowBytes))) return -1;
    int lit = 0;
    // The second byte of each pixel is green, which is enough to tell white from the dark border.
    for (int x = 0; x < width; ++x) lit += static_cast<unsigned char>(row[x * 4 + 1]) > 128;
    return lit;
}

// The raw rows are the frames the pictures show; with the stream's pixel shape (PAL 4:3:
// 4:3 on 720 x 576, pixels 16:15) a square picture takes fewer columns than rows.
TEST_F(RenderTracklistCommand, RawRowsHoldTheFramesAndStreamPixelsTakeTheDiscsShape) {
    // The picture is square, so any difference between its width and height in the output comes
    // from the shape of the pixels.
    const SRun made = run("ffmpeg -v error -y -f lavfi -i color=c=white:s=200x200 -frames:v 1 '" +
                          folder.file("square.png") + "'");
    ASSERT_EQ(made.status, 0) << made.output;
    std::ofstream(folder.file("job.xml"))
        << R"(<reelforge-content><display-system format="dvd" aspect-ratio="4:3" norm="pal"/><infile>)"
        << R"(<videotracklist id="movietrack0" duration="1.000000"><track index="-100000" start="0" duration="1">)"
        << R"(<filter src=")" << ANIMATIONS_DATA << R"(picture.m3danim" duration="1"><uri name="first" )"
        << R"(value="square.png"/></filter></track></videotracklist></infile><clips><clip id="movie0">)"
        << R"(<video src="#movietrack0"/></clip></clips></reelforge-content>)";
    // The part that all three runs share. Each run adds only its own kind of output, so whatever
    // differs between them comes from that option.
    const std::string cli = "env -u DISPLAY " + std::string(REELFORGE_CLI_PATH) + " render-tracklist '" +
                            folder.file("job.xml") + "' --size 160x128 --count 3 --filters '" + kFilters + "' ";
    const SRun pictures = run(cli + "--out '" + folder.file("out") + "'");
    ASSERT_EQ(pictures.status, 0) << pictures.output;
    const SRun raw = run(cli + "--raw '" + folder.file("frames.bgra") + "'");
    ASSERT_EQ(raw.status, 0) << raw.output;
    EXPECT_NE(raw.output.find("3 frames of 160x128"), std::string::npos) << raw.output;
    // The exact size, 245760 bytes, rules out headers and padding between rows or frames.
    EXPECT_EQ(std::filesystem::file_size(folder.file("frames.bgra")), 3u * 160 * 128 * 4);
    // Alpha aside, the third frame's rows are the third picture's.
    const SRun same = run("ffmpeg -v error -y -i '" + frame(folder.file("out"), 3) +
                          "' -f rawvideo -pix_fmt bgr24 '" + folder.file("png.bgr") +
                          "' && ffmpeg -v error -y -f rawvideo -pix_fmt bgra -video_size 160x128 -i '" +
                          folder.file("frames.bgra") + "' -vf 'select=eq(n\\,2)' -frames:v 1 -f rawvideo "
                          "-pix_fmt bgr24 '" + folder.file("raw.bgr") + "' && cmp '" + folder.file("png.bgr") +
                          "' '" + folder.file("raw.bgr") + "'");
    // The status is 0 only if both conversions worked and cmp found no differing byte. The filter
    // counts frames from 0, so its n of 2 is the third frame, the same as picture 3.
    EXPECT_EQ(same.status, 0) << same.output;

    const SRun stream = run(cli + "--stream-pixels --raw '" + folder.file("stream.bgra") + "'");
    ASSERT_EQ(stream.status, 0) << stream.output;
    // Index 2 is the third frame in both files, so the same moment is measured with and without
    // the stream's pixel shape.
    const int square = litColumns(folder.file("frames.bgra"), 2, 160, 128);
    const int shaped = litColumns(folder.file("stream.bgra"), 2, 160, 128);
    // The stream's pixels: its display aspect over its frame.
    const SRun info = run(std::string(REELFORGE_CLI_PATH) + " display-info --norm pal --aspect 4:3");
    int frameWidth = 0, frameHeight = 0, aspectX = 0, aspectY = 0;
    const size_t size = info.output.find("frame "), aspect = info.output.find("display-aspect ");
    // Both labels must have been found before their positions are used, because adding npos to the
    // text's address would point outside it.
    ASSERT_NE(size, std::string::npos) << info.output;
    ASSERT_NE(aspect, std::string::npos) << info.output;
    ASSERT_EQ(std::sscanf(info.output.c_str() + size, "frame %dx%d", &frameWidth, &frameHeight), 2);
    ASSERT_EQ(std::sscanf(info.output.c_str() + aspect, "display-aspect %d:%d", &aspectX, &aspectY), 2);
    // For PAL at 4:3 this is 4 x 576 / (3 x 720), about 1.067. Each pixel is a little wider than
    // high.
    const double pixelShape = double(aspectX) * frameHeight / (double(aspectY) * frameWidth);
    // The frame is 160 wide and 128 high, so the height limits the square to 128 columns.
    EXPECT_EQ(square, 128) << "a square picture fills the height of square pixels";
    // Wider pixels need fewer columns for the same width: 128 / 1.067 is 120. Two columns are
    // allowed for the edges.
    EXPECT_NEAR(shaped, 128.0 / pixelShape, 2.0);
}

TEST_F(RenderTracklistCommand, EngineErrorsEndWithTheirCode) {
    // The filter's source ends in .dll, which is neither of the two kinds used above, .filter and
    // .m3danim.
    std::ofstream(folder.file("bad.xml"))
        << R"(<videotracklist><track start="0" duration="1" index="0"><filter src="x.dll"/></track></videotracklist>)";
    const SRun result = render("bad.xml", "--size 32x24");
    // An error from the engine ends the command with status 1 and puts the engine's own code, here
    // 2, into the message. Status 2 below is something else: the command was called without a
    // document.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("render-tracklist: error 2"), std::string::npos) << result.output;
    EXPECT_EQ(run(std::string(REELFORGE_CLI_PATH) + " render-tracklist --out x").status, 2);
}

}  // namespace
