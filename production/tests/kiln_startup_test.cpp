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

namespace fs = std::filesystem;

namespace {

// GoogleTest owns the environment and sets it up before the first test. runScenario sets no
// DISPLAY of its own, so the child inherits the one in force in this process.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

// What a finished child left behind; the searches work on its standard error.
struct SRun {
    int exitCode = -1;
    std::string err, log;
    // The added newlines make this match whole lines only, the first one included. The result is
    // the line's offset in err: for the two lines a and b it gives 2 for b. A last line without
    // its newline is not found.
    size_t line(const std::string& text) const { return ("\n" + err).find("\n" + text + "\n"); }
    bool has(const std::string& text) const { return line(text) != std::string::npos; }
    // Counts the lines that begin with the text, so one prefix covers boxes with different
    // messages.
    size_t count(const std::string& start) const {
        size_t n = 0;
        for (size_t at = ("\n" + err).find("\n" + start); at != std::string::npos;
             at = ("\n" + err).find("\n" + start, at + 1))
            ++n;
        return n;
    }
};

// The scenario with a home of the test's own and the environment given, run to its end.
SRun runScenario(const vltest::CTempFolder& root, const std::map<std::string, std::string>& extra) {
    fs::create_directories(root / "tmp");
    fs::create_directories(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    const std::string errFile = root / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        std::map<std::string, std::string> env = {{"TMPDIR", root / "tmp"},
                                                  {"XDG_CONFIG_HOME", root / "config"},
                                                  {"XDG_RUNTIME_DIR", root / "run"},
                                                  {"VISTALUME_INET_JOURNAL", root / "journal"},
                                                  {"VISTALUME_TRACE", "1"},
                                                  {"VISTALUME_BURN_SCAN", "0"},
                                                  {"VISTALUME_BURN_DRIVES", ""},
                                                  {"GDK_BACKEND", "x11"},
                                                  {"NO_AT_BRIDGE", "1"}};
        // The test's values come last and replace defaults of the same name. setenv runs in the
        // child, so this process keeps its own environment.
        for (const auto& [name, value] : extra) env[name] = value;
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        ::execl(SCENARIO_PROGRAM, SCENARIO_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    SRun run;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    // WNOHANG gives 0 while the child still runs, so this polls every 20 ms. After 60 s the child
    // is killed, and the blocking wait then reaps it and fills status for the code below.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program hangs";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A signal is mapped as a shell does it: SIGKILL, number 9, gives 137. A failed exec shows up
    // as 127.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = vltest::readFile(errFile);
    run.log = vltest::readFile(root / ("tmp/brl_tmp-" + std::to_string(::getuid()) + "/med.log"));
    return run;
}

TEST(KilnStartupTest, ALibraryThatFailsToStartShowsOneErrorBoxBeforeTheMainWindowAndTheStartGoesOn) {
    vltest::CTempFolder root;
    const SRun run = runScenario(root, {{"VL_SCENARIO_KILN", "fail"}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string box = "scenario box Error|The requested API version is not supported by the ZORV component.";
    ASSERT_TRUE(run.has(box)) << run.err;
    EXPECT_EQ(run.count("scenario box"), 1u) << run.err;
    // This must hold before the positions are compared: a missing main window line would give
    // npos, and the order check would pass.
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
    // The drive list holds one entry the library is to ignore and one image file it is to list, so
    // the log and the system information each have something to show.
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
    // Searching backwards from the system information looks for an info header that ends its line
    // somewhere before it.
    EXPECT_NE(run.log.rfind(" - info]\n", system), std::string::npos);
    // The search starts at the libburn line, so a mention of the drive earlier in the log does not
    // count.
    EXPECT_NE(run.log.find("stdio:" + (root / "d.iso") + " [Image file]", system), std::string::npos) << run.log;
}

}  // namespace
