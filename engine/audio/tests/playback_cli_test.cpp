// The harness's play-audio and time-render commands, run as a shell would run them on
// the silent wave output, with ffmpeg making the clip and the tone.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SRun = peru_test::SChildRun;

// Googletest builds a new fixture object for each test, so each one starts with its own folder and
// freshly made media.
class PlaybackCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The sine source is mono, so "-ac 2" is what gives the tone the two channels that the
        // play-audio test looks for. It lasts one second, the upper bound of that test's position
        // check.
        const SRun tone = peru_test::runChild("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 '" +
                                              folder / "tone.wav" + "' 2>&1");
        // A fatal failure in SetUp makes googletest skip the test body, so a missing ffmpeg shows
        // up here with its own message and not as a playback failure.
        ASSERT_EQ(tone.status, 0) << tone.output;
        const SRun clip = peru_test::runChild("ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48:r=25:d=1 -c:v mpeg2video -q:v 2 -f vob '" +
                                              folder / "red.mpg" + "' 2>&1");
        ASSERT_EQ(clip.status, 0) << clip.output;
        // The temporary stream closes at the end of the statement, so the description is complete
        // on disk before a command reads it.
        std::ofstream(folder / "clip.xml") << R"(<clip><video src="red.mpg" duration="1"/><audio src="tone.wav"/></clip>)";
        std::ofstream(folder / "sound.xml")
            << R"(<audio><sequence><audio src="tone.wav" duration="0.3"/><audio src="tone.wav" duration="0.3"/></sequence></audio>)";
    }
    SRun run(const std::string& arguments) {
        // Error output is merged into the captured text, so the searches below see both streams
        // and a failed assertion prints both.
        return peru_test::runHarness(REELFORGE_CLI_PATH, arguments + " 2>&1");
    }
    // The lines "<n> <time> <delay>" of time-render.
    static std::vector<std::vector<double>> frameLines(const std::string& output) {
        std::vector<std::vector<double>> lines;
        std::istringstream in(output);
        std::string line;
        while (std::getline(in, line)) {
            long n;
            double time, delay;
            char rest;
            // The trailing %c must stay unmatched: a line of exactly three numbers such as "3 0.08
            // 0.01" converts 3 items, while any character after the third number makes it 4. A
            // summary like "10 frames paced by clock" stops after 1, so it isn't taken for a
            // frame.
            if (std::sscanf(line.c_str(), "%ld %lf %lf%c", &n, &time, &delay, &rest) == 3)
                lines.push_back({double(n), time, delay});
        }
        return lines;
    }

    peru_test::CTempFolder folder;
};

TEST_F(PlaybackCommands, PlayAudioReportsThePositionUpToTheGivenSeconds) {
    const SRun played = run("play-audio '" + folder / "tone.wav" + "' --seconds 0.4 --buffer 0.1 --backend null");
    ASSERT_EQ(played.status, 0) << played.output;
    EXPECT_NE(played.output.find("output null: 44100 Hz, 2 channels, 16 bits"), std::string::npos) << played.output;
    EXPECT_NE(played.output.find("position 0.0"), std::string::npos) << played.output;
    double position = -1;
    ASSERT_NE(played.output.find("played "), std::string::npos) << played.output;
    // The assertion above has to come first: without a match, find returns npos and the pointer
    // would leave the string. If no number follows, position keeps its -1 and fails the next
    // check.
    std::sscanf(played.output.c_str() + played.output.find("played "), "played %lf", &position);
    EXPECT_GE(position, 0.4);
    // The tone lasts 1 s, so a run that ignored --seconds and played to the end would fail here.
    EXPECT_LT(position, 1.0);
}

TEST_F(PlaybackCommands, PlayAudioPlaysADescriptionToItsEnd) {
    // Both modes must meet the same bounds, with and without reading ahead.
    for (const char* readAhead : {"", " --read-ahead"}) {
        const SRun played = run("play-audio '" + folder / "sound.xml" + "' --buffer 0.2 --backend null" + readAhead);
        ASSERT_EQ(played.status, 0) << readAhead << played.output;
        double position = -1, duration = -1;
        ASSERT_NE(played.output.find("played "), std::string::npos) << played.output;
        std::sscanf(played.output.c_str() + played.output.find("played "), "played %lf s of %lf", &position, &duration);
        // Each clip delivers the chunk that reaches its length whole.
        EXPECT_GE(position, 0.6);
        // Two clips of 0.3 s make 0.6 s; the other 0.2 s is room for the excess of their last
        // chunks.
        EXPECT_LT(position, 0.8);
        EXPECT_NEAR(duration, 0.6, 1e-6);
    }
}

TEST_F(PlaybackCommands, PlayAudioRefusesBadUsageAndReportsMissingFiles) {
    EXPECT_EQ(run("play-audio").status, 2);
    // x.wav doesn't exist either, yet the status expected is the usage error 2 and not the 1 of a
    // missing file, so the unknown backend has to decide the outcome.
    EXPECT_EQ(run("play-audio x.wav --backend pulse").status, 2);
    const SRun missing = run("play-audio '" + folder / "none.xml" + "' --backend null");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("error"), std::string::npos);
}

TEST_F(PlaybackCommands, TimeRenderPacesFramesByTheClockOrTheSound) {
    for (const char* pacing : {"--clock", "--audio"}) {
        // The clip holds 25 frames (1 s at 25 per second), so a limit of 10 is reached before the
        // video runs out.
        const SRun timed = run("time-render '" + folder / "clip.xml" + "' --frames 10 --size 64x48 " + pacing + " --backend null");
        ASSERT_EQ(timed.status, 0) << pacing << "\n" << timed.output;
        const auto lines = frameLines(timed.output);
        // Index 2 is the first letter after the two dashes: 'c' in --clock, 'a' in --audio.
        const bool byClock = pacing[2] == 'c';
        // The sound runs on in real time: a renderer slower than real time (a loaded or
        // instrumented build) is moved on by seeks and the sound may end before frame 10.
        if (byClock) {
            ASSERT_EQ(lines.size(), 10u) << pacing << "\n" << timed.output;
        } else {
            ASSERT_GE(lines.size(), 1u) << timed.output;
            ASSERT_LE(lines.size(), 10u) << timed.output;
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            // Numbers count the frames shown, from 1 without gaps, even when a seek has skipped
            // part of the clip.
            EXPECT_EQ(lines[i][0], double(i + 1));
            // One frame lasts 0.04 s, so 0.5 s is more than twelve frame times.
            EXPECT_LT(lines[i][2], 0.5) << "no frame waits long at 25 frames per second";
        }
        // Built from the parsed line count, so the command's own total must agree with the lines
        // it printed.
        const std::string summary =
            std::to_string(lines.size()) + " frames paced by " + (byClock ? "clock" : "audio on null");
        EXPECT_NE(timed.output.find(summary), std::string::npos) << timed.output;
    }
}

TEST_F(PlaybackCommands, TimeRenderByAudioNeedsTheClipsSound) {
    std::ofstream(folder / "video.xml") << R"(<video src="red.mpg" duration="1"/>)";
    const SRun timed = run("time-render '" + folder / "video.xml" + "' --audio --backend null");
    EXPECT_EQ(timed.status, 1) << timed.output;
    // The same description renders without --audio, which shows that the failure above comes from
    // the missing sound and not from the video.
    const SRun clock = run("time-render '" + folder / "video.xml" + "' --frames 3 --size 64x48");
    EXPECT_EQ(clock.status, 0) << clock.output;
    EXPECT_EQ(frameLines(clock.output).size(), 3u) << clock.output;
}

}  // namespace
