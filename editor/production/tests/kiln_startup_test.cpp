// The burn handler at the program's start-up, from the outside: a build of
// the program's entry run as a child process on the test program's Xvfb, from
// the built program folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "appbase/tests/TestSupport.h"
#include "editor/production/tests/StartupRun.h"

namespace fs = std::filesystem;

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

using SRun = vltest::SStartupRun;

// The scenario with a home of the test's own and the environment given, run to its end.
SRun runScenario(const vltest::CTempFolder& root, const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> env = {{"VISTALUME_BURN_SCAN", "0"}, {"VISTALUME_BURN_DRIVES", ""}};
    for (const auto& [name, value] : extra) env[name] = value;
    return vltest::runStartupProgram(SCENARIO_PROGRAM, root.path(), env);
}

TEST(KilnStartupTest, ALibraryThatFailsToStartShowsOneErrorBoxBeforeTheMainWindowAndTheStartGoesOn) {
    vltest::CTempFolder root;
    const SRun run = runScenario(root, {{"VL_SCENARIO_KILN", "fail"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string box = "scenario box Error|The requested API version is not supported by the ZORV component.";
    ASSERT_TRUE(run.has(box)) << run.err;
    EXPECT_EQ(run.count("scenario box"), 1u) << run.err;
    ASSERT_TRUE(run.has("show the mainframe")) << run.err;
    EXPECT_LT(run.line(box), run.line("show the mainframe"));
    EXPECT_TRUE(run.has("scenario kiln handler held")) << run.err;
}

TEST(KilnStartupTest, WithTheLibraryTheServicesHoldTheHandlerWithoutAWord) {
    vltest::CTempFolder root;
    const SRun run = runScenario(root, {});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.has("scenario kiln handler held")) << run.err;
    EXPECT_EQ(run.count("scenario box"), 0u) << run.err;
}

TEST(KilnStartupTest, TheErrorPathLogsTheBurnersLogAndSystemInformation) {
    vltest::CTempFolder root;
    const SRun run = runScenario(
        root, {{"VL_SCENARIO_KILN", "throw"}, {"VISTALUME_BURN_DRIVES", "bogus;stdio:" + (root / "d.iso")}});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.has("throw in StartWxApp")) << run.err;
    // The library's log names the entry it could not take; its system information names libburn.
    const size_t logText = run.log.find("ignored drive entry \"bogus\"");
    const size_t system = run.log.find("\nlibburn ");
    ASSERT_NE(logText, std::string::npos) << run.log;
    ASSERT_NE(system, std::string::npos) << run.log;
    EXPECT_LT(logText, system);
    EXPECT_NE(run.log.rfind(" - info]\n", system), std::string::npos);
    EXPECT_NE(run.log.find("stdio:" + (root / "d.iso") + " [Image file]", system), std::string::npos) << run.log;
}

}  // namespace
