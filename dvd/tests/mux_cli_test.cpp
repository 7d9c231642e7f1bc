// The harness's mux-vob command, judged from outside with ffprobe and mpeg2desc.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MuxMedia.h"
#include "TestMedia.h"

using namespace dvdtest;

namespace {

const std::string kCli = REELFORGE_CLI_PATH;

TEST(MuxVobCommand, WritesTitleVobsThatToolsRead) {
    TempDir dir;
    std::string video = makeDvdM2V(dir, "v.m2v", 75, "25", "720x576", "4M");
    std::string audio = makeMP2(dir, "a.mp2", 3.0);
    std::string out = dir.file("out");
    // The shell appends the exit status as rc=N to the captured text, and 2>&1 adds the error
    // messages, so a failed run explains itself. The limit of 300000 bytes has room for 146 whole
    // packs of 2048 bytes (299008), so three seconds of 4 Mbit/s video must spill into a second
    // file.
    std::string report = runCapture(kCli + " mux-vob --out '" + out + "' --limit 300000 '" + video + "' '" + audio +
                                    "' 2>&1; echo rc=$?");
    ASSERT_NE(report.find("rc=0"), std::string::npos) << report;
    EXPECT_NE(report.find("VTS_01_1.VOB "), std::string::npos) << report;
    EXPECT_NE(report.find("VTS_01_2.VOB "), std::string::npos) << report;
    EXPECT_FALSE(std::filesystem::exists(out + "/VTS_01_0.VOB"));

    std::string first = out + "/VTS_01_1.VOB";
    EXPECT_LE(std::filesystem::file_size(first), 300000u);
    std::string streams = runCapture("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of "
                                     "csv=p=0 '" + first + "' 2>/dev/null");
    EXPECT_NE(streams.find("mpeg2video"), std::string::npos) << streams;
    EXPECT_NE(streams.find("mp2,48000,2"), std::string::npos) << streams;
    std::string start = runCapture("ffprobe -v error -select_streams v -show_entries stream=start_time -of "
                                   "csv=p=0 '" + first + "'");
    // rfind with position 0 is a starts-with test, which ignores the newline ffprobe puts after
    // the value. The start is three frames at 25 fps: 10800 / 90000 = 0.12 s.
    EXPECT_EQ(start.rfind("0.120000", 0), 0u) << start;
    // At this log level ffmpeg prints errors only, so an empty capture means the whole file
    // decoded without complaint.
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i '" + first + "' -f null - 2>&1"), "");
    // Each 2048-byte sector must hold exactly one pack header, so the count equals the file size
    // divided by 2048.
    std::string packs = runCapture("mpeg2desc < '" + first + "' 2>&1 | grep -c 'mpeg2 pack hdr'");
    EXPECT_EQ(std::stoul(packs), std::filesystem::file_size(first) / 2048);

    // Exit codes differ by cause: leaving out --out gives 2, an input that does not exist gives 1.
    EXPECT_NE(runCapture(kCli + " mux-vob '" + video + "' 2>&1; echo rc=$?").find("rc=2"), std::string::npos);
    EXPECT_NE(runCapture(kCli + " mux-vob --out '" + out + "' '" + dir.file("missing.m2v") + "' 2>&1; echo rc=$?")
                  .find("rc=1"),
              std::string::npos);
}

// Open GOPs (the encoder's default): the I picture stamped at each VOBU start
// must decode in step with the pictures counted since the previous stamp.
class MuxVobOpenGop : public ::testing::TestWithParam<const char*> {};

TEST_P(MuxVobOpenGop, ToolsReadTheTimestampsCleanly) {
    TempDir dir;
    std::string video = dir.file("open.m2v");
    ASSERT_TRUE(runQuiet(std::string("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=352x288:rate=") +
                         GetParam() + " -frames:v 90 -c:v mpeg2video -b:v 2M -maxrate 9M -bufsize 1835k -g 12 -bf 2"
                         " -sc_threshold 1000000000 -f mpeg2video '" + video + "'"));
    std::string out = dir.file("out");
    std::string report = runCapture(kCli + " mux-vob --out '" + out + "' '" + video + "' 2>&1; echo rc=$?");
    ASSERT_NE(report.find("rc=0"), std::string::npos) << report;
    std::string first = out + "/VTS_01_1.VOB";
    EXPECT_EQ(runCapture("ffmpeg -nostdin -v error -i '" + first + "' -f null - 2>&1"), "");
    std::string frames = runCapture("ffprobe -v error -count_frames -select_streams v -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 '" + first + "'");
    // No --limit is given, so the first file alone must hold all 90 pictures; one lost at a VOBU
    // boundary would lower the count.
    EXPECT_EQ(frames.rfind("90", 0), 0u) << frames;
}

INSTANTIATE_TEST_SUITE_P(Rates, MuxVobOpenGop, ::testing::Values("25", "30000/1001"));

}  // namespace
