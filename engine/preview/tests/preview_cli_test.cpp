// The harness's preview command, run as a shell would run it: bad input, and a job turned
// into content by the "nomenu" theme played from its first frame, judged by ffmpeg.
#include "base/tests/ChildProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using SRun = peru_test::SChildRun;

SRun harness(const std::string& arguments) {
    return peru_test::runHarness(REELFORGE_CLI_PATH, arguments + " 2>&1");
}

std::string scratch(const char* name) { return peru_test::scratchPath("reelforge_preview_cli_", name); }

TEST(PreviewCli, BadInputIsReported) {
    const std::string bad = scratch("bad.xml");
    std::ofstream(bad) << "<reelforge><clips>";
    const std::string noDisplay = scratch("nodisplay.xml");
    std::ofstream(noDisplay) << "<reelforge><clips/></reelforge>";
    const struct {
        std::string arguments;
        int status;
        std::string output;
    } cases[] = {
        {"preview", 2, "usage: reelforge-cli preview"},
        {"preview '" + bad + "' --size 10", 2, "usage: reelforge-cli preview"},
        {"preview /nonexistent/content.xml", 1, "error: cannot read /nonexistent/content.xml"},
        {"preview '" + bad + "'", 1, "error 5: "},
        {"preview '" + noDisplay + "'", 1, "error 0: "},
    };
    for (const auto& c : cases) {
        const SRun run = harness(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.arguments << "\n" << run.output;
    }
    std::remove(bad.c_str());
    std::remove(noDisplay.c_str());
}

// A job of the folder's "clip.mpg" as the editor writes it, converted by a disc theme into
// content.
void convertOneClipJob(const std::string& folder, const std::string& theme, const std::string& content) {
    std::ofstream(folder + "/job.xml")
        << "<reelforge-content><display-system format=\"dvd\" aspect-ratio=\"4:3\" norm=\"pal\"/>"
           "<clips><clip id=\"movie0\"><video src=\"clip.mpg\"/></clip></clips>"
           "<playlists><playlist id=\"main\"><play clip=\"movie0\" menu-entry=\"true\"/></playlist></playlists>"
           "<label>TEST</label></reelforge-content>";
    ASSERT_EQ(peru_test::runHarness(REELFORGE_CLI_PATH, "convert-theme '" + std::string(DATA_OUTPUT_DIR) +
                                                            "themes/dvd' " + theme + " '" + folder + "/job.xml' > '" +
                                                            content + "'")
                  .status,
              0);
}

// A job of one clip, red for its first 1.5 s and blue after, converted by the "nomenu" theme:
// the preview plays it from its first frame at the display's size.
TEST(PreviewCli, PlaysAJobConvertedByTheNomenuThemeFromItsFirstFrame) {
    const std::string folder = scratch("nomenu");
    ASSERT_EQ(peru_test::runShell("mkdir -p '" + folder + "' && ffmpeg -v error -y -f lavfi -i "
                                  "color=c=red:size=320x240:rate=25:duration=1.5 -f lavfi -i "
                                  "color=c=blue:size=320x240:rate=25:duration=1.5 -filter_complex concat=n=2 "
                                  "-c:v mpeg2video -q:v 2 '" + folder + "/clip.mpg'"),
              0);
    const std::string content = folder + "/content.xml";
    ASSERT_NO_FATAL_FAILURE(convertOneClipJob(folder, "nomenu", content));
    const SRun run = peru_test::runHarness(
        REELFORGE_CLI_PATH, "preview '" + content + "' --entry 0 --frames 3 --png-prefix '" + folder + "/f' 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.substr(0, 8), "frame 0 ") << run.output;
    EXPECT_NE(run.output.find("frame 2 "), std::string::npos) << run.output;
    // ffprobe reads the pictures; the first is red all over (no bars: the clip fills the 4:3 frame).
    const SRun probe = peru_test::runChild("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + folder +
                                           "/f0000.png'");
    EXPECT_EQ(probe.output, "720,576\n");
    const SRun colour = peru_test::runChild(
        "ffmpeg -v error -i '" + folder + "/f0000.png' -vf scale=1:1:flags=area,format=rgb24 -f rawvideo - | od -An -tu1");
    int red = 0, green = 0, blue = 0;
    ASSERT_EQ(std::sscanf(colour.output.c_str(), "%d %d %d", &red, &green, &blue), 3) << colour.output;
    EXPECT_GT(red, 200);
    EXPECT_LT(blue, 60);
    peru_test::runShell("rm -rf '" + folder + "'");
}

// An entry the content does not have: the preview says so at once instead of waiting for
// frames that never come; a negative entry is bad usage.
TEST(PreviewCli, AnEntryTheContentLacksIsAnError) {
    const std::string folder = scratch("entries");
    ASSERT_EQ(peru_test::runShell("mkdir -p '" + folder + "' && ffmpeg -v error -y -f lavfi -i "
                                  "testsrc=size=320x240:rate=25:duration=1 -c:v mpeg2video '" + folder + "/clip.mpg'"),
              0);
    const std::string content = folder + "/content.xml";
    ASSERT_NO_FATAL_FAILURE(convertOneClipJob(folder, "simple", content));
    // The movie, the intro, the main menu and one page of scenes.
    const struct {
        const char* entry;
        int status;
        const char* output;
    } cases[] = {
        {"4", 1, "error 3: No entry 4: the content has 4 entries (0 to 3)\n"},
        {"1000", 1, "error 3: No entry 1000: the content has 4 entries (0 to 3)\n"},
        {"-1", 2, "usage: reelforge-cli preview"},
    };
    for (const auto& c : cases) {
        const SRun run = harness("preview '" + content + "' --entry " + c.entry);
        EXPECT_EQ(run.status, c.status) << c.entry << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.entry << "\n" << run.output;
        EXPECT_EQ(run.output.find("frame 0 "), std::string::npos) << c.entry << "\n" << run.output;
    }
    peru_test::runShell("rm -rf '" + folder + "'");
}

// The "simple" theme's main menu with the caches on: the progress panel shows over the menu
// while its animation is written, and the window's size is the one given.
TEST(PreviewCli, TheMainMenuWithCachesShowsTheProgressPanel) {
    const std::string folder = scratch("simple");
    ASSERT_EQ(peru_test::runShell("mkdir -p '" + folder + "' && ffmpeg -v error -y -f lavfi -i "
                                  "testsrc=size=320x240:rate=25:duration=1 -c:v mpeg2video '" + folder + "/clip.mpg'"),
              0);
    const std::string content = folder + "/content.xml";
    ASSERT_NO_FATAL_FAILURE(convertOneClipJob(folder, "simple", content));
    // Entries: the movie, the theme's intro, then the main menu.
    const SRun run = peru_test::runHarness(REELFORGE_CLI_PATH, "preview '" + content +
                                                                   "' --entry 2 --frames 2 --cache --size 360x288 "
                                                                   "--png-prefix '" + folder + "/m' 2>/dev/null");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("frame 1 "), std::string::npos) << run.output;
    const SRun probe = peru_test::runChild("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + folder +
                                           "/m0001.png'");
    EXPECT_EQ(probe.output, "360,288\n");
    // The panel's hint text shows light over the menu's dark blue below its buttons, where the
    // menu alone has nothing light.
    const SRun light = peru_test::runChild("ffmpeg -v error -i '" + folder + "/m0001.png' -vf "
                                           "crop=280:30:35:218,format=gray -f rawvideo - | od -An -v -tu1 | "
                                           "tr -s ' ' '\\n' | awk '$1 > 100 { n++ } END { print n + 0 }'");
    EXPECT_GT(std::atoi(light.output.c_str()), 300) << light.output;
    peru_test::runShell("rm -rf '" + folder + "'");
}

// Two pictures, red then blue, with a crossfade from 1 s to 1.5 s, played buffered as the
// player panel plays: paced by the music, and, without it, by the clock. Each position printed
// is the start of a whole frame and comes with its picture: red before the crossfade, blue after
// it, and inside it blue by the crossfade's share where the frame ends (the track list's label
// of it), judged by the pixels' mean colour to a quarter of a frame's step: a picture one frame
// away from its position fails. Only the frames shown are judged: a machine that cannot keep up
// drops frames under either pacing, the first one too.
TEST(PreviewCli, ACrossfadeIsShownAndEachPositionIsTheFrameShown) {
    const std::string folder = scratch("crossfade");
    ASSERT_EQ(peru_test::runShell("mkdir -p '" + folder + "' && ffmpeg -nostdin -v error -y -f lavfi -i "
                                  "color=c=red:size=320x240 -frames:v 1 '" + folder + "/red.png' && "
                                  "ffmpeg -nostdin -v error -y -f lavfi -i color=c=blue:size=320x240 -frames:v 1 '" +
                                  folder + "/blue.png' && ffmpeg -nostdin -v error -y -f lavfi -i "
                                  "sine=frequency=330:sample_rate=48000 -t 4 -ac 2 '" + folder + "/music.wav'"),
              0);
    const std::string animations = std::string("file://") + DATA_OUTPUT_DIR + "animations/";
    auto picture = [&](int index, const char* start, const char* name) {
        return "<track index=\"" + std::to_string(index) + "\" start=\"" + start +
               "\" duration=\"1.500000\"><filter src=\"" + animations +
               "picture.m3danim\" duration=\"1.500000\"><uri name=\"first\" value=\"file://" + folder + "/" +
               name + "\"/><float name=\"rotation\" value=\"0.000000\"/></filter></track>";
    };
    const std::string video = "<videotracklist id=\"movietrack0\" duration=\"2.500000\">" +
                              picture(-100000, "0.000000", "red.png") + picture(-99999, "1.000000", "blue.png") +
                              "<track index=\"0\" start=\"1.000000\" duration=\"0.500000\"><filter src=\"" +
                              animations + "crossfade.m3danim\" duration=\"0.500000\"/></track></videotracklist>";
    const std::string music = "<audiotracklist id=\"audiotrack0\" duration=\"2.500000\"><track index=\"0\" "
                              "start=\"0.000000\" duration=\"2.500000\"><audio starttime=\"0.000000\" "
                              "duration=\"2.500000\" src=\"file://" + folder +
                              "/music.wav\"/></track></audiotracklist>";
    const struct {
        const char* pacing;
        bool withMusic;
    } cases[] = {{"sound", true}, {"clock", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pacing);
        std::ofstream(folder + "/job.xml")
            << "<reelforge-content><display-system format=\"dvd\" norm=\"pal\" aspect-ratio=\"4:3\"/><infile>"
            << video << (c.withMusic ? music : std::string()) << "</infile><clips><clip id=\"movie0\">"
            << "<video src=\"#movietrack0\"/>" << (c.withMusic ? "<audio src=\"#audiotrack0\"/>" : "")
            << "</clip></clips><playlists><playlist id=\"main\"><play clip=\"movie0\" menu-entry=\"true\"/>"
               "</playlist></playlists><label>TEST</label></reelforge-content>";
        const std::string content = folder + "/content.xml";
        ASSERT_EQ(peru_test::runHarness(REELFORGE_CLI_PATH, "convert-theme '" + std::string(DATA_OUTPUT_DIR) +
                                                                "themes/dvd' nomenu '" + folder + "/job.xml' > '" +
                                                                content + "'")
                      .status,
                  0);
        const SRun run = peru_test::runHarness(REELFORGE_CLI_PATH, "preview '" + content +
                                                                       "' --entry 0 --frames 50 --buffered --stats "
                                                                       "2>/dev/null");
        ASSERT_EQ(run.status, 0) << run.output;

        std::istringstream lines(run.output);
        std::string line;
        double previous = -1.0;
        int red = 0, blue = 0;
        while (std::getline(lines, line)) {
            int index = 0;
            double position = 0, seconds = 0, b = 0, g = 0, r = 0;
            ASSERT_EQ(
                std::sscanf(line.c_str(), "frame %d %lf %lf %lf %lf %lf", &index, &position, &seconds, &b, &g, &r), 6)
                << line;
            // The show starts again after its end; what follows is not looked at.
            if (position < previous) break;
            previous = position;
            EXPECT_NEAR(position / 0.04, std::round(position / 0.04), 0.05) << "a whole frame: " << line;
            const double share = std::clamp((position + 0.04 - 1.0) / 0.5, 0.0, 1.0);
            EXPECT_NEAR(b / (b + r), share, 0.25 * 0.04 / 0.5) << "the crossfade where the frame ends: " << line;
            if (position <= 0.96) {
                EXPECT_GT(r, 200) << line;
                EXPECT_LT(b, 50) << line;
                ++red;
            } else if (position >= 1.56) {
                EXPECT_GT(b, 200) << line;
                EXPECT_LT(r, 50) << line;
                ++blue;
            }
        }
        EXPECT_GT(red, 0) << run.output;
        EXPECT_GT(blue, 0) << run.output;
    }
    peru_test::runShell("rm -rf '" + folder + "'");
}

}  // namespace
