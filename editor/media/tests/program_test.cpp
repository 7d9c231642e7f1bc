// The editor program with its engine binding, from the outside: vistalume
// itself and a scenario build of its entry, started from the editor's build
// folder (beside the library and the data) with a home of the test's own,
// judged by exit codes, traces, the log and the dialogs met.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "base/object/Cast.h"
#include "editor/shell/DisplayInfoSource.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/tests/MainWindowClose.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/tests/MediaTestSupport.h"

namespace {

// Starts the program as a child process for most tests and checks what it leaves behind, then
// examines the services object inside the test process for the last two. A program test builds a
// CHome, changes its environment or registry if needed, and calls run(), which launches the child,
// closes its window and hands back an SRun. Log, dialogs and registry are read from the home's
// folder after that, so settings must be made before run() and checks come after it. The X display
// registered here serves both kinds of test.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The -1 stands until run() has reaped the child. Afterwards it is the child's own exit code, or
// 128 plus the signal number if a signal ended it.
struct SRun {
    int exitCode = -1;
    std::string err;
};

// Keeps each program test apart from the others: paths and variables all lead into one temporary
// folder that belongs to the object. The readers open their file anew at each call, so they show
// the state at that moment.
class CHome {
public:
    // The folders have to exist before a child is started, since the variables below point
    // straight at them. writeRegistry() also relies on config being there, because it creates just
    // the one level beneath it.
    CHome() {
        for (const char* folder : {"tmp", "config", "run"}) ::mkdir((m_root / folder).c_str(), 0700);
        // GDK_BACKEND keeps GTK on X11, where the test's display is, even in a Wayland session.
        // NO_AT_BRIDGE keeps GTK's accessibility bridge out of the run.
        m_env = {{"TMPDIR", m_root / "tmp"},           {"XDG_CONFIG_HOME", m_root / "config"},
                 {"XDG_RUNTIME_DIR", m_root / "run"},  {"VL_SCENARIO_DIALOGS", m_root / "dialogs"},
                 {"VISTALUME_TRACE", "1"},             {"GDK_BACKEND", "x11"},
                 {"NO_AT_BRIDGE", "1"},                {"VISTALUME_INET_JOURNAL", m_root / "journal"}};
    }
    // Hands out the map itself, so an entry that a test sets here takes effect at the next run().
    std::map<std::string, std::string>& env() { return m_env; }
    // The folder name carries the user's id: for uid 1000 the path is tmp/brl_tmp-1000/med.log.
    std::string log() const { return vltest::readFile(m_root / ("tmp/brl_tmp-" + std::to_string(::getuid()) + "/med.log")); }
    std::string dialogs() const { return vltest::readFile(m_root / "dialogs"); }
    std::string root() const { return m_root.path(); }
    std::string registry() const { return vltest::readFile(m_root / "config/brindell-vistalume/registry.xml"); }
    // The editor's key with these values, as an earlier run left it.
    void writeRegistry(const std::string& values) const {
        ::mkdir((m_root / "config/brindell-vistalume").c_str(), 0700);
        // The values go into the XML unescaped, so the caller passes complete, well-formed value
        // elements.
        vltest::writeFile(m_root / "config/brindell-vistalume/registry.xml",
                          "<registry version='1'><key name='Software'><key name='Brindell'>"
                          "<key name='Brindell Vistalume'>" + values + "</key></key></key></registry>\n");
    }

    // Blocks until the child has ended, for about 120 seconds at the longest. If the program
    // cannot be executed, the child leaves with 127 through _exit, which skips the exit handlers
    // and buffered output copied from the test process.
    SRun run(const std::string& program) {
        const std::string errFile = m_root / "stderr";
        const pid_t child = ::fork();
        if (child == 0) {
            // Set after the fork, so the test process keeps its own environment. Variables not in
            // the map are inherited, and those in it override inherited ones.
            for (const auto& [name, value] : m_env) ::setenv(name.c_str(), value.c_str(), 1);
            const int out = ::open("/dev/null", O_WRONLY);
            // A file rather than a pipe lets the parent reread the whole trace while the child is
            // still writing, and no full pipe can stall the child. O_TRUNC drops the trace of an
            // earlier run from the same home.
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        SRun run;
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        auto nextClose = std::chrono::steady_clock::now();
        // With WNOHANG, waitpid gives 0 as long as the child is running; once it has ended, the
        // same call reaps it and fills status.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            // A shown main window is closed as the user closes it, after the
            // first project's question and wizard.
            if (std::chrono::steady_clock::now() >= nextClose &&
                vltest::readFile(errFile).find("show the mainframe") != std::string::npos) {
                vltest::askProgramToClose(vltest::CXvfbEnvironment::display());
                // The trace line stays in the file, so the request is repeated every 250 ms or so
                // until the child ends; one request need not be enough while dialogs are still
                // open.
                nextClose = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            }
            // A hanging program is killed and then reaped by a blocking wait, which fills status
            // for the code below. The test then sees 128 + 9 = 137 instead of waiting forever.
            if (std::chrono::steady_clock::now() > end) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read after the child has been reaped, so its last lines are included.
        run.err = vltest::readFile(errFile);
        return run;
    }

private:
    vltest::CTempFolder m_root;
    std::map<std::string, std::string> m_env;
};

// Counts places where the text occurs, not whole lines; a newline at the end of the pattern pins
// it to a line's end. The search resumes one character further on, so overlaps count too: "aa"
// occurs twice in "aaa".
size_t count(const std::string& text, const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST(EngineProgramTest, ProgramStartsAndEndsWithItsBinding) {
    CHome home;
    const SRun run = home.run(VISTALUME_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "create decodeinfostore\n"), 1u) << run.err;
    EXPECT_EQ(count(run.err, "show the mainframe\n"), 1u) << run.err;
    EXPECT_EQ(count(run.err, "throw in StartWxApp"), 0u) << run.err;
}

TEST(EngineProgramTest, NormalRunMakesOneStoreAndReleasesItOnce) {
    CHome home;
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "scenario store made\n"), 1u) << run.err;
    EXPECT_EQ(count(run.err, "scenario store released\n"), 1u) << run.err;
    // Made in step 4, released after the main loop.
    EXPECT_LT(run.err.find("create decodeinfostore"), run.err.find("scenario store made"));
    // A text that is not found gives npos, the largest size_t, and would pass on the right-hand
    // side. The counts above rule that out for both store lines.
    EXPECT_LT(run.err.find("show the mainframe"), run.err.find("scenario store released"));
    EXPECT_EQ(home.dialogs(), "");
}

TEST(EngineProgramTest, VideoManagersCleanUpRunsFromStepEightUntilAfterTheMainLoop) {
    CHome home;
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(count(run.err, "starting the video manager\n"), 1u) << run.err;
    // Matched with its number, as is the line after the stop: 1 while the manager runs, 0 once it
    // has stopped.
    EXPECT_EQ(count(run.err, "scenario cleanup running 1\n"), 1u) << run.err;
    EXPECT_EQ(count(run.err, "scenario cleanup after stop 0\n"), 1u) << run.err;
    const std::vector<std::string> order = {"loading encodingprofiles", "starting the video manager",
                                            "scenario cleanup running 1", "initializing brlinetmanager",
                                            "show the mainframe", "scenario store released",
                                            "scenario cleanup after stop 0"};
    // A missing text would pass as the later one of a pair, but then fails as the earlier one of
    // the next pair. The last text has no next pair and is covered by its count above.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(run.err.find(order[i - 1]), run.err.find(order[i])) << order[i - 1] << " / " << order[i];
}

TEST(EngineProgramTest, FailingStepFourEndsByTheErrorPath) {
    CHome home;
    // The fake library does load, and the failure comes from its engine: code 33 and additional
    // code 7 are its answers.
    home.env()["VL_ENGINE_LIBRARY"] = FAKE_ENGINE_PATH;
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(count(run.err, "throw in StartWxApp"), 1u) << run.err;
    EXPECT_EQ(count(run.err, "create frame"), 0u) << run.err;
    // The pattern is the common start of the made and released lines, so neither may appear.
    EXPECT_EQ(count(run.err, "scenario store"), 0u) << run.err;
    const std::string log = home.log();
    // The log puts a label on one line and its value on the next, so each pattern spans both and
    // ties the value to its label.
    for (const char* text : {"Exception: CReelforgeError\n", "e.getCode()\n33\n", "e.getString()\nfake failure\n",
                             "Exception: CReelforgeError included reelforge::IError\n",
                             "pError->getAdditionalCode()\n7\n", "Hardware Support enabled"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    // The engine's error must be logged under its own type and not under the general one as well.
    EXPECT_EQ(count(log, "Exception: med::IError"), 0u) << log;
    EXPECT_NE(home.dialogs().find("An error occured"), std::string::npos) << home.dialogs();
}

TEST(EngineProgramTest, ErrorPathLogsTheStoresDescription) {
    CHome home;
    // The video manager starts after the store has been made, so this failure meets a live store,
    // unlike a failure in step four.
    home.env()["VL_SCENARIO_THROW"] = "startVideoManager";
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(count(run.err, "scenario store made\n"), 1u) << run.err;
    const std::string log = home.log();
    EXPECT_NE(log.find("Exception: med::IError"), std::string::npos) << log;
    EXPECT_NE(log.find("reelforge:decoder-info-store"), std::string::npos) << log;
    // The description comes after the error's own entries.
    EXPECT_LT(log.find("Exception: med::IError"), log.find("reelforge:decoder-info-store")) << log;
}

TEST(EngineProgramTest, EscapedEngineErrorIsWrittenByItsFormatter) {
    CHome home;
    // Here the engine's own error type arrives without the CReelforgeError wrapping, so the log
    // has to name reelforge::IError and list its fields directly.
    home.env()["VL_SCENARIO_THROW"] = "engineError";
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string log = home.log();
    for (const char* text : {"Exception: reelforge::IError\n", "e.getCode()\n5\n", "e.getString()\nscenario engine failure\n",
                             "e.getWhat()\nScenarioWhat\n", "e.getAdditionalCode()\n2\n", "e.getXML()\n<scenario/>\n"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

TEST(EngineProgramTest, MissingLibraryIsReported) {
    CHome home;
    home.env()["VL_ENGINE_LIBRARY"] = "/nonexistent/libreelforgeplugin.so";
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("Could not load libreelforgeplugin.so"), std::string::npos) << run.err;
    // The failure to load comes before the store step is even traced, which sets this case apart
    // from an engine that loads and then fails.
    EXPECT_EQ(count(run.err, "create decodeinfostore"), 0u) << run.err;
}

TEST(EngineProgramTest, NormalRunReadsAndWritesThePlayersVolume) {
    // Volumes end up within 0 to 100: 140 becomes 100 and 37 stays. 4294967293 is 2^32 - 3, which
    // is -3 as a signed 32-bit number, and so becomes 0.
    const struct {
        const char* stored;
        const char* written;
    } cases[] = {{"140", "100"}, {"37", "37"}, {"4294967293", "0"}};
    for (const auto& c : cases) {
        // A new home for each case keeps the registry written by one run from reaching the next.
        CHome home;
        home.writeRegistry(std::string("<value name='med.autosaveinterval' type='dword'>7</value>"
                                       "<value name='mpl.volume' type='dword'>") + c.stored + "</value>");
        const SRun run = home.run(SCENARIO_PROGRAM);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string registry = home.registry();
        EXPECT_NE(registry.find(std::string("<value name=\"mpl.volume\" type=\"dword\">") + c.written + "</value>"),
                  std::string::npos)
            << c.stored << "\n" << registry;
        // A value unrelated to the volume must survive the run. It was stored with single quotes
        // and is sought with double ones, so a match also shows that the program rewrote the file.
        EXPECT_NE(registry.find("<value name=\"med.autosaveinterval\" type=\"dword\">7</value>"), std::string::npos)
            << registry;
    }
}

TEST(EngineProgramTest, MissingPlayerResourcesEndTheStartUpByTheErrorPath) {
    CHome home;
    const std::string empty = home.root() + "/noskin";
    ::mkdir(empty.c_str(), 0700);
    // The folder exists but is empty, so the player's resources are what is missing, not the
    // folder itself.
    home.env()["VL_PLAYER_PROGRAM_DIR"] = empty;
    const SRun run = home.run(SCENARIO_PROGRAM);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(count(run.err, "show the mainframe"), 0u) << run.err;
    const std::string log = home.log();
    // The XML entry ends in two newlines because its value is empty: one closes the label's line,
    // the other the empty value's.
    for (const char* text : {"Exception: mpl::IError\n", "e.getCode()\n0\n", "e.getString()\nError loading XRC file\n",
                             "e.getWhat()\nResourceError\n", "e.getXML()\n\n"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
    EXPECT_EQ(count(log, "unknown exception"), 0u) << log;
}

// The services object of this process outlives each test: so does its home.
const vltest::CTempFolder& processHome() {
    // Made at the first call and removed when the process ends, so both in-process tests share one
    // folder whatever their order.
    static vltest::CTempFolder home;
    return home;
}

// In this process: the services object of the build folder binds the
// library beside it, and theme thumbnails take the engine's aspect.
TEST(EngineServicesTest, ThemeThumbnailsTakeTheEnginesAspect) {
    // The variables and the binding are set before the services object is asked for. Both tests do
    // this themselves, so either can run alone or first.
    const vltest::CTempFolder& home = processHome();
    ::setenv("TMPDIR", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    med::installEngineBinding();
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    // Both casts look at the same handler: it must be the binding's class and also serve as the
    // source of display information.
    ASSERT_NE(peru::tryCast<med::CReelforgeHandler>(services->getReelforgeHandler()), nullptr);
    ASSERT_NE(peru::tryCast<med::IDisplayInfoSource>(services->getReelforgeHandler()), nullptr);
    EXPECT_EQ(med::reelforgeHandler()->defaultLibraryPath().ToStdString(), std::string(BUILT_DATA_DIR) + "/libreelforgeplugin.so");
    services->setAspectRatio(2);
    EXPECT_DOUBLE_EQ(med::currentDisplayAspect(), 4.0 / 3.0);
    // Has to be checked while aspect 2, which is 4:3, is still set; the next call switches to
    // 16:9.
    EXPECT_DOUBLE_EQ(services->getDisplayAreaRect().height, 120.0);
    services->setAspectRatio(1);
    EXPECT_DOUBLE_EQ(med::currentDisplayAspect(), 16.0 / 9.0);
}

// The engine's store and the adapter index reach the player's object; the
// player forgets the store once it is released.
TEST(EngineServicesTest, StoreAndAdapterReachThePlayer) {
    const vltest::CTempFolder& home = processHome();
    ::setenv("TMPDIR", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    med::installEngineBinding();
    // As the start-up hands them over.
    med::installServiceHooks();
    med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
    ReelforgeDecodeInfoStore* store = med::reelforgeHandler()->createDecodeInfoStore();
    ASSERT_NE(store, nullptr);
    services->setDecodeInfoStore(store);
    mpl::CApp* player = mpl::CApp::getInstance();
    // Pointers are compared, so player and services must hold the very same store and not a copy
    // of it.
    EXPECT_EQ(player->getDecodeInfoStore(), store);
    EXPECT_EQ(services->getDecodeInfoStore(), store);
    services->setGraphicsAdapterIndex(1);
    EXPECT_EQ(player->getGraphicsAdapterIndex(), 1);
    EXPECT_TRUE(player->getSkinFolder().GetPath().EndsWith("skins/dadirezudiv"));
    EXPECT_TRUE(player->getCacheFolder().DirExists());
    // Ties the player's cache to the services' temporary folder, so it does not land in a place of
    // its own.
    EXPECT_TRUE(player->getCacheFolder().GetPath().StartsWith(services->getTempDir().GetPath()));
    services->releaseDecodeInfoStore();
    // The pointer held in store is not used after the release; the player's answer alone is
    // checked.
    EXPECT_EQ(player->getDecodeInfoStore(), nullptr);
    // Puts the index back, because the services object lives on into later tests.
    services->setGraphicsAdapterIndex(0);
}

}  // namespace
