// The harness's commands over the preview's side road, run as a shell would run them:
// cache-render plays a 3D animation once while cached and then from the cache file, which
// ffprobe judges; decode-frames --retime re-stamps a clip's frames onto another rate.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using SRun = peru_test::SChildRun;

// Errors are merged into the output, so the tests can look for messages and an unexpected one
// breaks an exact comparison.
SRun cacheRender(const std::string& arguments) {
    return peru_test::runHarness(REELFORGE_CLI_PATH, "cache-render " + arguments + " 2>&1");
}

TEST(CacheRenderCli, PlaysOnceWhileCachingThenFromTheFileAndRemovesIt) {
    peru_test::CTempFolder folder;
    // Only a name: the test does not create this folder, so the command has to.
    const std::string cacheFolder = folder / "cache";
    const SRun run = cacheRender(std::string(ANIM_TEST_DATA) + "moving.m3danim '" + cacheFolder +
                                 "' --passes 3 --size 64x48 --software --keep '" + folder / "kept.m2v" + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string file = cacheFolder + "/previewcache0000.m2v";
    // In the first pass the progress ends at the number of frames, 50. Later passes play as many
    // frames from the same file with caching off. The cache file is removed at the end, which is
    // why the probe below reads the kept copy.
    EXPECT_EQ(run.output, "pass 1: 50 frames, caching yes, progress 50, file " + file + "\n" +
                              "pass 2: 50 frames, caching no, progress 0, file " + file + "\n" +
                              "pass 3: 50 frames, caching no, progress 0, file " + file + "\n" + "removed " + file +
                              "\n");
    EXPECT_TRUE(std::filesystem::is_empty(cacheFolder)) << "nothing is left in the cache folder";
    const SRun probe = peru_test::runChild(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames"
        " -of csv=p=0 '" + folder / "kept.m2v" + "' 2>&1");
    // Looks for the text at the start only, so anything ffprobe adds after it is accepted. The 50
    // frames are counted by reading them, not taken from a header.
    EXPECT_EQ(probe.output.rfind("mpeg2video,64,48,50", 0), 0u) << probe.output;
}

TEST(CacheRenderCli, RefusesBadUsageAndReportsAMissingAnimation) {
    peru_test::CTempFolder folder;
    // Status 2 stands for bad usage, here no arguments, no cache folder and zero passes; status 1
    // for a run that was started properly and failed.
    EXPECT_EQ(cacheRender("").status, 2);
    EXPECT_EQ(cacheRender("x.m3danim").status, 2);
    EXPECT_EQ(cacheRender("x.m3danim '" + folder.path() + "' --passes 0").status, 2);
    const SRun missing = cacheRender("'" + folder / "none.xml" + "' '" + folder.path() + "'");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("cache-render: error"), std::string::npos) << missing.output;
    // Neither the refused calls nor the failed one may leave a cache file behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(RetimeCli, DecodedFramesAreRestampedOntoTheAskedRate) {
    peru_test::CTempFolder folder;
    const std::string clip = folder / "clip.mpg";
    const SRun made = peru_test::runChild("ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=1 -c:v mpeg2video "
                                          "-q:v 2 -f vob '" + clip + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // The step is one over the rate: 25/2 is 12.5 frames per second, so 0.08 s.
    const struct {
        const char* rate;
        double step;
    } cases[] = {{"50/1", 0.02}, {"25/2", 0.08}, {"25/1", 0.04}};
    for (const auto& c : cases) {
        const SRun run = peru_test::runHarness(REELFORGE_CLI_PATH, "decode-frames '" + clip +
                                                                        "' --count 8 --size 64x48 --retime " + c.rate);
        ASSERT_EQ(run.status, 0) << c.rate << run.output;
        std::istringstream lines(run.output);
        std::string line;
        int count = 0;
        while (std::getline(lines, line)) {
            int n = -1, w = 0, h = 0;
            double time = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "frame %d %dx%d time %lf", &n, &w, &h, &time), 4) << line;
            EXPECT_EQ(n, count);
            // Times count from 0 on the new rate: the last frame, number 7, comes at 0.14 s for
            // 50/1 and at 0.56 s for 25/2.
            EXPECT_NEAR(time, count * c.step, 0.0005) << c.rate << " " << line;
            ++count;
        }
        // Without this, an empty output would pass, as the loop would check nothing.
        EXPECT_EQ(count, 8) << c.rate;
    }
    // A rate of zero has no step between frames and is refused as bad usage.
    EXPECT_EQ(peru_test::runHarness(REELFORGE_CLI_PATH, "decode-frames '" + clip + "' --retime 0/1 2>&1").status, 2);
}

}  // namespace
