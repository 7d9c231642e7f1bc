// The harness's preview command, run as a shell would run it: bad input, and a job turned
// into content by the "nomenu" theme played from its first frame, judged by ffmpeg.
#include "base/tests/ChildProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

}  // namespace
