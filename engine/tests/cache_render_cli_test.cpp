// The harness's cache-render command, run as a shell would run it: a 3D animation played
// once while cached and then from the cache file, which ffprobe judges; bad usage.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using SRun = peru_test::SChildRun;

// The arguments reach the shell as they are, so callers put quotes around paths themselves. The
// redirection folds stderr into the captured output, so one string holds both the pass lines and
// the error text.
SRun cacheRender(const std::string& arguments) {
    return peru_test::runHarness(REELFORGE_CLI_PATH, "cache-render " + arguments + " 2>&1");
}

TEST(CacheRenderCli, PlaysOnceWhileCachingThenFromTheFileAndRemovesIt) {
    peru_test::CTempFolder folder;
    const std::string cacheFolder = folder / "cache";
    // The copy that --keep makes lies beside the cache folder and not in it, so it outlives the
    // removal of the cache file and does not disturb the emptiness check below.
    const SRun run = cacheRender(std::string(ANIM_TEST_DATA) + "moving.m3danim '" + cacheFolder +
                                 "' --passes 3 --size 64x48 --software --keep '" + folder / "kept.m2v" + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string file = cacheFolder + "/previewcache0000.m2v";
    // The whole output is compared, not a part of it, so one stray warning on stderr fails the
    // test too.
    EXPECT_EQ(run.output, "pass 1: 50 frames, caching yes, progress 50, file " + file + "\n" +
                              "pass 2: 50 frames, caching no, progress 0, file " + file + "\n" +
                              "pass 3: 50 frames, caching no, progress 0, file " + file + "\n" + "removed " + file +
                              "\n");
    // is_empty throws for a path that does not exist, so the command has to remove its file but
    // leave the folder standing.
    EXPECT_TRUE(std::filesystem::is_empty(cacheFolder)) << "nothing is left in the cache folder";
    // With -count_frames ffprobe decodes the stream and counts what comes out, so a file cut short
    // shows up as fewer than 50 frames.
    const SRun probe = peru_test::runChild(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,width,height,nb_read_frames"
        " -of csv=p=0 '" + folder / "kept.m2v" + "' 2>&1");
    // rfind with position 0 can match only at the very start, which makes this a prefix test;
    // whatever ffprobe prints after the count is tolerated.
    EXPECT_EQ(probe.output.rfind("mpeg2video,64,48,50", 0), 0u) << probe.output;
}

TEST(CacheRenderCli, RefusesBadUsageAndReportsAMissingAnimation) {
    peru_test::CTempFolder folder;
    // Status 2 stands for a command line that is refused, status 1 for a run that started properly
    // and then failed.
    EXPECT_EQ(cacheRender("").status, 2);
    EXPECT_EQ(cacheRender("x.m3danim").status, 2);
    EXPECT_EQ(cacheRender("x.m3danim '" + folder.path() + "' --passes 0").status, 2);
    const SRun missing = cacheRender("'" + folder / "none.xml" + "' '" + folder.path() + "'");
    EXPECT_EQ(missing.status, 1) << missing.output;
    EXPECT_NE(missing.output.find("cache-render: error"), std::string::npos) << missing.output;
    // The folder was the cache folder of the failed run, so a half-made cache file left behind
    // would be found here.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
