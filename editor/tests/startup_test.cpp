// The editor program from the outside: vistalume itself, and a scenario
// build of its entry whose hooks throw and whose message boxes are answered
// by a modal-dialog hook, each run as a child process from a program folder
// of the test's own, on the test program's Xvfb. Judged by exit codes,
// traces, the log, the settings file, the internet library's journal and a
// screenshot of the splash.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <wx/image.h>
#include <wx/msgdlg.h>

#include "appbase/tests/TestSupport.h"
#include "base/win32/Factories.h"
#include "editor/shell/tests/MainWindowClose.h"

namespace fs = std::filesystem;

namespace {


// The tests start the editor as a child process and judge what it leaves behind. CEditorPlace
// builds a program folder and a private home, start() forks the program with the environment set
// up there, and wait() collects its exit code and output, asking its windows to close once the
// main window is shown. The helpers then cut the trace, the log and the dialog record into lines
// to compare. Variables named VL_SCENARIO_* choose what the scenario program does, and must be set
// before start().
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

// The program entry's start-up steps, in order: the hooks that are not
// filled yet add nothing.
const std::vector<std::string> kNormalTrace = {
    "initializing global app object",
    "starting application",
    "initializing logmanager",
    "pApp->onInit()",
    "loading settings from registry",
    "create decodeinfostore",
    "create frame",
    "create splash",
    "loading encodingprofiles",
    "starting the video manager",
    "initializing brlinetmanager",
    "show the mainframe",
};

// Splits at line feeds and keeps blank lines inside the text, but adds none for a final line feed:
// "a\n\nb\n" gives "a", "" and "b". The log checks count on those inner blank lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool isTraceLine(const std::string& line) {
    // Holds the steps of kNormalTrace and the line written when an error escapes. A new start-up
    // step has to be added to both lists: traceOf() drops a line that is missing here, so the
    // comparison with kNormalTrace would fail.
    static const std::vector<std::string> steps = {"initializing global app object", "starting application",
                                                   "initializing logmanager", "pApp->onInit()",
                                                   "loading settings from registry", "create decodeinfostore",
                                                   "create frame", "create splash", "loading encodingprofiles",
                                                   "starting the video manager", "initializing brlinetmanager",
                                                   "show the mainframe", "throw in StartWxApp"};
    for (const std::string& step : steps) {
        // Steps have to match the whole line, so a longer message that merely contains a step is
        // not taken for one.
        if (line == step) return true;
    }
    // Lines of the hooks and of the scenario program vary in their tails and are known by their
    // first word.
    return line.rfind("hook ", 0) == 0 || line.rfind("scenario ", 0) == 0;
}

std::vector<std::string> traceOf(const std::string& err) {
    // Keeps the order and the repeats, so callers can compare sequences as well as count a step.
    // Toolkit warnings and other noise on the error output fall away.
    std::vector<std::string> out;
    for (const std::string& line : lines(err)) {
        if (isTraceLine(line)) out.push_back(line);
    }
    return out;
}

size_t count(const std::vector<std::string>& all, const std::string& line) {
    return static_cast<size_t>(std::count(all.begin(), all.end(), line));
}

struct SRun {
    // Stays -1 until wait() fills it in; a program ended by a signal gets 128 plus the signal's
    // number.
    int exitCode = -1;
    bool timedOut = false;
    std::string out, err;
};

// A program folder (a link or copy of one program beside the shipped data)
// and a home of the test's own: temporary, settings and lock folders.
class CEditorPlace {
public:
    // Entries of leaveOut are relative to the program folder and must be spelled exactly as in the
    // loops below: "skins/default/med.xrc" leaves out one file, "animations" a whole folder.
    explicit CEditorPlace(const std::string& programFile, const std::vector<std::string>& leaveOut = {}) {
        const fs::path data = BUILT_DATA_DIR;
        m_program = m_root / "program";
        fs::create_directories(m_program);
        m_executable = (fs::path(m_program) / fs::path(programFile).filename()).string();
        std::error_code linkError;
        // A hard link gives the program a path of its own inside this folder, where a symbolic
        // link would resolve back to the build tree. Hard links cannot cross file systems, so a
        // copy stands in when linking fails.
        fs::create_hard_link(programFile, m_executable, linkError);
        if (linkError) fs::copy_file(programFile, m_executable);
        // The engine library the program binds, when it sits beside it.
        const fs::path engine = fs::path(programFile).parent_path() / "libreelforgeplugin.so";
        if (fs::exists(engine)) {
            const fs::path copy = fs::path(m_program) / engine.filename();
            // linkError is used again here: a call that succeeds clears it, so the test below sees
            // the result of this link alone.
            fs::create_symlink(engine, copy, linkError);
            if (linkError) fs::copy_file(engine, copy);
        }
        for (const char* folder : {"skins/default", "skins/dadirezudiv", "lang", "misc"}) {
            fs::create_directories(fs::path(m_program) / folder);
            // Copied entry by entry, so that single files can be left out, and so that a test may
            // change its copy without touching the built data.
            for (const auto& entry : fs::directory_iterator(data / folder)) {
                const std::string relative = std::string(folder) + "/" + entry.path().filename().string();
                if (std::find(leaveOut.begin(), leaveOut.end(), relative) == leaveOut.end())
                    fs::copy(entry.path(), fs::path(m_program) / relative);
            }
        }
        // These folders are made even when they stay empty, since a missing one can stop the
        // start, as the test without "animations" shows. Making one that exists already is no
        // error.
        for (const char* folder : {"animations", "filter", "themes", "misc", "profile", "skins/graphics"}) {
            if (std::find(leaveOut.begin(), leaveOut.end(), folder) == leaveOut.end())
                fs::create_directories(fs::path(m_program) / folder);
        }
        // The main window needs the transitions and filters it lists.
        for (const char* folder : {"animations", "filter"}) {
            // A folder that was left out must not come back through this copy, hence the same
            // check again.
            if (std::find(leaveOut.begin(), leaveOut.end(), folder) == leaveOut.end() && fs::exists(data / folder))
                fs::copy(data / folder, fs::path(m_program) / folder,
                         fs::copy_options::recursive | fs::copy_options::skip_existing);
        }
        // The runtime folder is where the instance mutex is looked for; places that share it
        // compete for the same mutex. The XDG rules ask for access by the owner alone, hence mode
        // 0700.
        fs::create_directories(m_root / "run");
        ::chmod((m_root / "run").c_str(), 0700);
        // Defaults for a run. The paths point into this place's root, so runs do not see each
        // other's settings, logs or journals unless a test replaces an entry.
        m_env = {{"TMPDIR", m_root / "tmp"},
                 {"XDG_CONFIG_HOME", m_root / "config"},
                 {"XDG_RUNTIME_DIR", m_root / "run"},
                 {"VISTALUME_INET_JOURNAL", m_root / "journal"},
                 {"VL_SCENARIO_DIALOGS", m_root / "dialogs"},
                 {"VISTALUME_TRACE", "1"},
                 {"GDK_BACKEND", "x11"},
                 {"NO_AT_BRIDGE", "1"}};
        fs::create_directories(m_root / "tmp");
    }

    // Handed out by reference for tests to add to or replace. start() copies the entries into the
    // child, so later changes do not reach a program that is already running.
    std::map<std::string, std::string>& env() { return m_env; }
    // The program's folder name ends in the user's number: for user 1000 it is tmp/brl_tmp-1000
    // below the root.
    std::string tempFolder() const { return m_root / ("tmp/brl_tmp-" + std::to_string(::getuid())); }
    std::string logFile() const { return tempFolder() + "/med.log"; }
    std::string registryFile() const { return m_root / "config/brindell-vistalume/registry.xml"; }
    std::string journal() const { return vltest::readFile(m_root / "journal"); }
    std::string dialogs() const { return vltest::readFile(m_root / "dialogs"); }
    const std::string& root() const { return m_root.path(); }
    std::string program() const { return m_program; }

    // Starts the program; unsetDisplay runs it without one.
    pid_t start(bool unsetDisplay = false) {
        // The two streams go to separate files, so a test can demand that one is empty and read
        // the trace while the program still runs.
        const std::string outFile = m_root / "stdout", errFile = m_root / "stderr";
        const pid_t child = ::fork();
        if (child == 0) {
            // Set after the fork, so the test program's own environment stays as it was. The value
            // 1 replaces variables that are inherited.
            for (const auto& [name, value] : m_env) ::setenv(name.c_str(), value.c_str(), 1);
            // Comes after the loop, so that an entry in the map could not bring the display back.
            if (unsetDisplay) ::unsetenv("DISPLAY");
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execl(m_executable.c_str(), m_executable.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The caller has to hand this to wait(): nothing else here collects the child or ends it
        // if it hangs.
        return child;
    }

    // Waits for the program; one that hangs is killed and reported. Once the
    // program has shown its main window, its windows are asked to close, as
    // the user does with the title bar's button.
    SRun wait(pid_t child, int seconds = 60) {
        SRun run;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int status = 0;
        // The first close request may go out at once; later ones are spaced out from here.
        auto nextClose = std::chrono::steady_clock::now();
        // Zero means the child is still running. Any other answer ends the loop, and status then
        // holds how the child ended.
        while (::waitpid(child, &status, WNOHANG) == 0) {
            // The trace line is the sign that there is a main window to close. Asking earlier
            // could hit the splash and disturb the start-up order the tests check.
            if (std::chrono::steady_clock::now() >= nextClose &&
                stderrSoFar().find("show the mainframe") != std::string::npos) {
                vltest::askProgramToClose(vltest::CXvfbEnvironment::display());
                // The request is repeated every 250 ms until the program ends, so one that comes
                // too early for the window to act on is made good by the next.
                nextClose = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
            }
            if (std::chrono::steady_clock::now() > end) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                // Status now describes the kill: the exit code below becomes 128 + 9 = 137, and
                // timedOut tells this apart from a crash of the program's own.
                run.timedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The shell's convention, which keeps both kinds of ending in one number: a normal exit
        // with 1 gives 1, an abort by signal 6 gives 134.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read after the child is gone, so the files are complete.
        run.out = vltest::readFile(m_root / "stdout");
        run.err = vltest::readFile(m_root / "stderr");
        return run;
    }

    SRun run(bool unsetDisplay = false) { return wait(start(unsetDisplay)); }

    // Reads the file afresh at each call; while the program runs, the last line may still be cut
    // short, so callers search it for a text and do not compare it.
    std::string stderrSoFar() const { return vltest::readFile(m_root / "stderr"); }

private:
    vltest::CTempFolder m_root;
    std::string m_program, m_executable;
    std::map<std::string, std::string> m_env;
};

// Holds the program's named mutex in a process of its own until killed.
class CMutexHolder {
public:
    // Returns after the child has tried for the lock and reported over the pipe, so a test can
    // start the editor right away without a race. The runtime folder must be the one the editor
    // will get, or the two would not meet.
    explicit CMutexHolder(const std::string& runtimeFolder) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
            // The name has to equal the program's own, otherwise the editor would find its mutex
            // free.
            peru::P<peru::IMutex> mutex = peru::createGlobalMutex(peru::String("{5b2e9f41-8c3a-4d7e-a1f6-0e4b7c29d853}"));
            const char answer = mutex->tryLock(0) ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            // Keeps the mutex object in scope. Leaving the block would release it and let the
            // child run on into the test program's code.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // Neither '0' nor '1', so a child that dies before it reports counts as not locked.
        char answer = 0;
        EXPECT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        m_bLocked = answer == '1';
    }
    ~CMutexHolder() { kill(); }
    bool locked() const { return m_bLocked; }
    void kill() {
        // Makes a second call harmless: a test kills the holder itself, and the destructor calls
        // this again.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        // Waiting makes sure that the process is really gone, and its lock with it, before the
        // next program starts.
        int status;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_bLocked = false;
};

std::string xpath(const std::string& file, const std::string& expression) {
    // The expression sits in double quotes and must use single quotes for its own strings. Error
    // output is joined in, so a missing file or value shows up in the failed comparison.
    return vltest::commandOutput("xmllint --xpath \"" + expression + "\" '" + file + "' 2>&1");
}

// The text without the engine library's trace: its module loading ("loading
// <module>", "done", "failed (...)"), decoder searches and errors, and the
// empty lines its traces end with.
std::string withoutEngineTrace(const std::string& text) {
    std::string out;
    for (const std::string& line : lines(text)) {
        // The prefix is "loading brl_" and not just "loading ", since the steps "loading settings
        // from registry" and "loading encodingprofiles" have to survive.
        if (line.empty() || line.rfind("loading brl_", 0) == 0 || line == "done" || line.rfind("failed (", 0) == 0 ||
            line.rfind("CError:: ", 0) == 0 || line.rfind("CDecoderFactory::", 0) == 0)
            continue;
        out += line + "\n";
    }
    return out;
}

// The lines that follow the first one equal to head (head included).
std::vector<std::string> linesFrom(const std::string& text, const std::string& head, size_t count) {
    const std::vector<std::string> all = lines(text);
    auto at = std::find(all.begin(), all.end(), head);
    // An empty result makes a comparison with the expected lines fail, so callers need no check of
    // their own that the head is there.
    if (at == all.end()) return {};
    // Clips the request at the end of the text: asking for 7 lines when 3 are left gives 3.
    const size_t available = static_cast<size_t>(all.end() - at);
    return std::vector<std::string>(at, at + static_cast<long>(std::min(count, available)));
}

// One line of the dialog record, written as caption|message|style.
struct SDialog {
    std::string caption, message;
    long style = 0;
};

// The modal dialogs the scenario program met, in order.
std::vector<SDialog> dialogsOf(const std::string& text) {
    std::vector<SDialog> out;
    for (const std::string& line : lines(text)) {
        // Cutting at the first and the last bar lets the message hold bars of its own:
        // "Error|a|b|4" gives the caption "Error", the message "a|b" and the style 4.
        const size_t first = line.find('|'), last = line.rfind('|');
        // Fewer than two bars: not a dialog line.
        if (first == std::string::npos || first == last) continue;
        out.push_back({line.substr(0, first), line.substr(first + 1, last - first - 1), std::stol(line.substr(last + 1))});
    }
    return out;
}

bool isInfoHeader(const std::string& line) {
    // The header of a log entry carries varying text before the level, so just the opening bracket
    // and the level are checked.
    return line.size() > 2 && line.front() == '[' && line.find(" - info]") != std::string::npos;
}

TEST(EditorProgramTest, SecondInstanceLeavesAtOnceUntilTheHolderDies) {
    CEditorPlace place(VISTALUME_PROGRAM);
    // The holder gets this place's runtime folder, so it stands in for a first instance that is
    // already running.
    CMutexHolder holder(place.env()["XDG_RUNTIME_DIR"]);
    ASSERT_TRUE(holder.locked());
    const SRun second = place.run();
    EXPECT_FALSE(second.timedOut);
    EXPECT_EQ(second.exitCode, 0);
    // No trace at all: the guard comes before anything else.
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, "");
    // The temporary folder and the settings file must not appear either: a second start may not
    // touch what belongs to the first.
    EXPECT_FALSE(fs::exists(place.tempFolder()));
    EXPECT_FALSE(fs::exists(place.registryFile()));

    // A killed holder leaves the mutex to the next start.
    holder.kill();
    // The same place is started again. SIGKILL gave the holder no chance to release anything, so
    // this shows that a crash does not lock the user out.
    const SRun first = place.run();
    EXPECT_FALSE(first.timedOut);
    EXPECT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(count(traceOf(first.err), "show the mainframe"), 1u) << first.err;
    EXPECT_TRUE(fs::exists(place.logFile()));
}

TEST(EditorProgramTest, SecondStartWhileTheFirstRunsLeavesAtOnce) {
    CEditorPlace first(SCENARIO_PROGRAM);
    // The file does not exist yet; the held program goes on once it is written further down.
    const std::string release = first.root() + "/release";
    first.env()["VL_SCENARIO_THROW"] = "hold";
    first.env()["VL_SCENARIO_RELEASE"] = release;
    const pid_t child = first.start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits for the scenario's own message, by which time the first program has passed the
    // instance guard. Starting the second one earlier would leave open which of them wins.
    while (first.stderrSoFar().find("scenario holding") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CEditorPlace second(VISTALUME_PROGRAM);
    // Just the runtime folder is shared. The other folders stay the second place's own, so
    // anything found there must come from the second program.
    second.env()["XDG_RUNTIME_DIR"] = first.env()["XDG_RUNTIME_DIR"];
    const SRun secondRun = second.run();
    EXPECT_EQ(secondRun.exitCode, 0);
    EXPECT_EQ(secondRun.err, "");
    EXPECT_FALSE(fs::exists(second.tempFolder()));

    // Lets the first program go on to its main window, which wait() then closes.
    vltest::writeFile(release, "");
    const SRun firstRun = first.wait(child);
    EXPECT_EQ(firstRun.exitCode, 0) << firstRun.err;
    EXPECT_EQ(count(traceOf(firstRun.err), "show the mainframe"), 1u);
}

TEST(EditorProgramTest, NormalRunShowsTheSplashAndWritesTheSettings) {
    CEditorPlace place(VISTALUME_PROGRAM);
    // Made ahead of the program, as an earlier run would have left it, so that there is a log to
    // keep, an older one to replace and an autosave file to remove.
    fs::create_directories(place.tempFolder());
    ::chmod(place.tempFolder().c_str(), 0700);
    vltest::writeFile(place.tempFolder() + "/med.log", "previous log\n");
    vltest::writeFile(place.tempFolder() + "/med.1.log", "older log\n");
    vltest::writeFile(place.tempFolder() + "/autosave.tmp", "<project/>");

    // The test program reads pictures too, and registers the handlers unless an earlier test has
    // done so.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage splash;
    ASSERT_TRUE(splash.LoadFile(place.program() + "/skins/default/splash.png", wxBITMAP_TYPE_PNG));
    // Share of probe points where the screen shows the splash picture, centred.
    auto splashShare = [&](const wxImage& shot) {
        // Where a centred picture starts: on a screen 1000 wide, a splash 400 wide begins at (1000
        // - 400) / 2 = 300.
        const int left = (shot.GetWidth() - splash.GetWidth()) / 2, top = (shot.GetHeight() - splash.GetHeight()) / 2;
        int same = 0, probes = 0;
        // A grid of points is enough and spares comparing the whole picture; the margin of 10
        // keeps clear of the top and left edges.
        for (int y = 10; y < splash.GetHeight(); y += 23) {
            for (int x = 10; x < splash.GetWidth(); x += 29) {
                ++probes;
                const int dr = shot.GetRed(left + x, top + y) - splash.GetRed(x, y);
                const int dg = shot.GetGreen(left + x, top + y) - splash.GetGreen(x, y);
                const int db = shot.GetBlue(left + x, top + y) - splash.GetBlue(x, y);
                // A difference of up to 3 per channel is let through, so small rounding in drawing
                // does not count as a different picture.
                if (std::abs(dr) <= 3 && std::abs(dg) <= 3 && std::abs(db) <= 3) ++same;
            }
        }
        return double(same) / probes;
    };

    const pid_t child = place.start();
    // Alive, though maybe finished and not yet collected.
    auto running = [child] {
        siginfo_t info{};
        // WNOWAIT leaves an ended child to be collected. Without it this check would use up the
        // exit status that place.wait() needs later. With WNOHANG a child that still runs leaves
        // si_pid at 0.
        return ::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Also stops when the program has ended, so a failed start does not cost the full minute.
    while (place.stderrSoFar().find("create splash") == std::string::npos && running() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The splash shows for two seconds from then: screenshots until one has it.
    double best = 0;
    // Keeps the best share seen, since a shot may fall before the splash is drawn or after it has
    // gone. A program that ends stops the loop as well.
    for (int shot = 0; best < 0.9 && running(); ++shot) {
        const std::string shotFile = place.root() + "/splash-" + std::to_string(shot) + ".png";
        vltest::commandOutput("import -display " + vltest::CXvfbEnvironment::display() + " -window root '" +
                              shotFile + "' 2>&1");
        wxImage image;
        // A shot that failed or cannot be read leaves best as it is, and the loop tries again.
        if (image.LoadFile(shotFile, wxBITMAP_TYPE_PNG)) best = std::max(best, splashShare(image));
    }
    EXPECT_GE(best, 0.9);
    const SRun run = place.wait(child);

    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Equality covers order and number: a step that is missing, doubled or out of place fails, as
    // does a "throw in StartWxApp" line.
    EXPECT_EQ(traceOf(run.err), kNormalTrace) << run.err;
    // From the first step to the last nothing else is written: the steps are
    // the whole trace, as the entry lists them. The engine library the program
    // loads traces its own work under the same switch; its lines are left out.
    EXPECT_EQ(linesFrom(withoutEngineTrace(run.err), kNormalTrace.front(), kNormalTrace.size()), kNormalTrace)
        << run.err;

    // The log was kept as med.1.log, and the new one begins with the report.
    EXPECT_EQ(vltest::readFile(place.tempFolder() + "/med.1.log"), "previous log\n");
    const std::vector<std::string> log = lines(vltest::readFile(place.logFile()));
    ASSERT_GE(log.size(), 2u);
    EXPECT_TRUE(isInfoHeader(log[0])) << log[0];
    // The header fills the first line, so the entry's text, the version and the log's name, begins
    // on the second.
    EXPECT_EQ(log[1], "1.0.0.14 (0001) med.log");

    EXPECT_FALSE(fs::exists(place.tempFolder() + "/autosave.tmp"));
    // The editor's settings and the player's volume.
    EXPECT_EQ(xpath(place.registryFile(), "count(//key[@name='Brindell Vistalume']/value)"), "24");
    EXPECT_EQ(xpath(place.registryFile(), "string(//key[@name='Brindell Vistalume']/value[@name='mpl.volume'])"),
              "100");
    // The internet library has to be shut down exactly once in a normal run; the runs that end in
    // an error expect no such line.
    EXPECT_EQ(count(lines(place.journal()), "Shutdown(0)"), 1u) << place.journal();
}

TEST(EditorProgramTest, WithoutADisplayWxSaysWhyAndTheExitCodeIsOne) {
    CEditorPlace place(VISTALUME_PROGRAM);
    const SRun run = place.run(true);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Unable to initialize GTK+"), std::string::npos) << run.err;
}

TEST(EditorProgramTest, MissingResourceFileStopsTheStart) {
    // Just the resource file is missing; the rest of the skin is there, so the start gets as far
    // as loading the resources.
    CEditorPlace place(SCENARIO_PROGRAM, {"skins/default/med.xrc"});
    const SRun run = place.run();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<SDialog> dialogs = dialogsOf(place.dialogs());
    ASSERT_EQ(dialogs.size(), 1u) << place.dialogs();
    EXPECT_EQ(dialogs[0].message, "Error loading XRC file");
    EXPECT_EQ(dialogs[0].caption, "Message");
    // The mask leaves the button bits alone: OK and no question.
    EXPECT_EQ(dialogs[0].style & (wxOK | wxYES_NO), wxOK);
    const std::vector<std::string> trace = traceOf(run.err);
    ASSERT_FALSE(trace.empty());
    // The last line shows where the start broke off: after the player's skin, before the settings
    // were read.
    EXPECT_EQ(trace.back(), "scenario initPlayerSkin");
    EXPECT_EQ(count(trace, "pApp->onInit()"), 1u);
    EXPECT_EQ(count(trace, "loading settings from registry"), 0u);
    EXPECT_FALSE(fs::exists(place.registryFile()));
    EXPECT_EQ(count(lines(place.journal()), "Shutdown(0)"), 0u);
}

// Without the transitions it needs the main window cannot be made; the
// program entry reports the error and the start ends.
TEST(EditorProgramTest, MissingPluginsStopTheMainWindowWithItsError) {
    CEditorPlace place(SCENARIO_PROGRAM);
    // Emptied and not left out: without the folder the services already fail, while an empty one
    // lets the start reach the main window, which then lacks its transitions.
    fs::remove_all(place.program() + "/animations");
    fs::create_directories(place.program() + "/animations");
    place.env()["VL_SCENARIO_THROW"] = "mainFrame";
    place.env()["VL_SCENARIO_ANSWER"] = "no";
    const SRun run = place.run();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> trace = traceOf(run.err);
    auto at = std::find(trace.begin(), trace.end(), "create frame");
    ASSERT_NE(at, trace.end()) << run.err;
    // Guards the next line, which reads the entry after "create frame".
    ASSERT_NE(at + 1, trace.end());
    EXPECT_EQ(*(at + 1), "throw in StartWxApp");
    const std::string log = vltest::readFile(place.logFile());
    // The error is logged as pairs of name and value on lines of their own; seven lines cover the
    // head and three pairs.
    EXPECT_EQ(linesFrom(log, "Exception: med::IError", 7),
              (std::vector<std::string>{"Exception: med::IError", "e.getCode()", "3", "e.getString()",
                                        "CPluginManager could not load some of the needed plugins", "e.getWhat()",
                                        "MissingPlugin"}))
        << log;
    const std::vector<SDialog> dialogs = dialogsOf(place.dialogs());
    ASSERT_EQ(dialogs.size(), 1u) << place.dialogs();
    EXPECT_EQ(dialogs[0].caption, "An error occured");
}

TEST(EditorProgramTest, EscapedApplicationErrorIsLoggedAndAsked) {
    // Both answers to the question are played: the log is the same, and the report is sent just
    // after a yes.
    for (const char* answer : {"no", "yes"}) {
        SCOPED_TRACE(answer);
        CEditorPlace place(SCENARIO_PROGRAM);
        // The value names the hook that throws and, after the colon, the family of the error.
        place.env()["VL_SCENARIO_THROW"] = "createDecodeInfoStore:med";
        place.env()["VL_SCENARIO_ANSWER"] = answer;
        const SRun run = place.run();
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.exitCode, 1);

        const std::vector<std::string> trace = traceOf(run.err);
        auto at = std::find(trace.begin(), trace.end(), "create decodeinfostore");
        ASSERT_NE(at, trace.end()) << run.err;
        // Compared up to the end of the trace, so a step that ran on after the error would show.
        EXPECT_EQ(std::vector<std::string>(at, trace.end()),
                  std::string(answer) == "yes"
                      ? (std::vector<std::string>{"create decodeinfostore", "throw in StartWxApp",
                                                  "scenario logEngineTexts", "scenario logBurnerTexts",
                                                  "scenario sendProblemReport", "scenario shellOpen report page"})
                      : (std::vector<std::string>{"create decodeinfostore", "throw in StartWxApp",
                                                  "scenario logEngineTexts", "scenario logBurnerTexts"}));

        const std::string log = vltest::readFile(place.logFile());
        // The ninth entry is empty because this error has no XML; its blank line is still written.
        EXPECT_EQ(linesFrom(log, "Exception: med::IError", 9),
                  (std::vector<std::string>{"Exception: med::IError", "e.getCode()", "19", "e.getString()", "x",
                                            "e.getWhat()", "CouldNotCreateDirectory", "e.getXML()", ""}))
            << log;
        // Reaches past the empty XML value at index 1 to the next entry, whose header is at index
        // 2 and text at index 3.
        const std::vector<std::string> after = linesFrom(log, "e.getXML()", 4);
        ASSERT_EQ(after.size(), 4u);
        EXPECT_TRUE(isInfoHeader(after[2])) << after[2];
        EXPECT_EQ(after[3], "Hardware Support enabled = true");
        const std::vector<std::string> processes = linesFrom(log, "Processlist", 2);
        ASSERT_EQ(processes.size(), 2u) << log;
        EXPECT_EQ(processes[1].rfind("ProcessId: ", 0), 0u);
        // The order within the log matters too: the hardware line comes before the process list.
        EXPECT_LT(log.find("Hardware Support enabled"), log.find("Processlist"));

        const std::vector<SDialog> dialogs = dialogsOf(place.dialogs());
        ASSERT_EQ(dialogs.size(), 1u) << place.dialogs();
        EXPECT_EQ(dialogs[0].caption, "An error occured");
        EXPECT_EQ(dialogs[0].message, "An error occured. Do you want to send an error report to Brindell?");
        // Buttons and icon are checked together, so an OK button or another icon would fail.
        EXPECT_EQ(dialogs[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxYES_NO | wxICON_ERROR);
        // The shutdown never ran: no settings.
        EXPECT_FALSE(fs::exists(place.registryFile()));
        EXPECT_EQ(count(lines(place.journal()), "Shutdown(0)"), 0u);
    }
}

TEST(EditorProgramTest, EachErrorFamilyIsLoggedByItsFormatter) {
    struct SCase {
        const char* kind;
        // The lines expected in the log, head first: the head finds the place and the number of
        // entries sets how many lines are compared.
        std::vector<std::string> entries;
    };
    const std::vector<SCase> cases = {
        {"std", {"Exception: std::exception", "pErr->what()", "boom"}},
        {"peru", {"Exception: peru::CError", "pErr->getType()", "TestError", "pErr->getText()", "broken"}},
        {"other", {"Exception: unknown exception"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CEditorPlace place(SCENARIO_PROGRAM);
        // Thrown from a later step than in the test above, after the splash, so the log and the
        // windows are already in use when the error comes.
        place.env()["VL_SCENARIO_THROW"] = std::string("startVideoManager:") + c.kind;
        place.env()["VL_SCENARIO_ANSWER"] = "no";
        const SRun run = place.run();
        EXPECT_EQ(run.exitCode, 1);
        const std::string log = vltest::readFile(place.logFile());
        EXPECT_EQ(linesFrom(log, c.entries.front(), c.entries.size()), c.entries) << log;
        EXPECT_EQ(count(traceOf(run.err), "throw in StartWxApp"), 1u);
        // The splash had come and gone before the error.
        EXPECT_EQ(count(traceOf(run.err), "create splash"), 1u);
    }
}

TEST(EditorProgramTest, ErrorInAnEventHandlerEndsTheMainLoop) {
    CEditorPlace place(SCENARIO_PROGRAM);
    // Here the error comes from an event handler, with the start behind it; it must still leave
    // the main loop and reach the entry's own handling, not vanish in the toolkit.
    place.env()["VL_SCENARIO_THROW"] = "mainLoop:med";
    place.env()["VL_SCENARIO_ANSWER"] = "no";
    const SRun run = place.run();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> trace = traceOf(run.err);
    auto at = std::find(trace.begin(), trace.end(), "scenario openInitialProject");
    ASSERT_NE(at, trace.end()) << run.err;
    // The shutdown steps never ran.
    EXPECT_EQ(std::vector<std::string>(at, trace.end()),
              (std::vector<std::string>{"scenario openInitialProject", "throw in StartWxApp", "scenario logEngineTexts",
                                        "scenario logBurnerTexts"}));
    EXPECT_NE(vltest::readFile(place.logFile()).find("Exception: med::IError"), std::string::npos);
    EXPECT_FALSE(fs::exists(place.registryFile()));
}

TEST(EditorProgramTest, ModalFramesOfTheResourceFileAreMadeByTheirOwnHandler) {
    CEditorPlace place(SCENARIO_PROGRAM);
    const std::string resources = place.program() + "/skins/default/med.xrc";
    std::string text = vltest::readFile(resources);
    // The last closing tag is the root's, so the new object becomes the root's last child and the
    // shipped resources before it stay unchanged.
    const size_t end = text.rfind("</resource>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, "<object class=\"wxFrame\" name=\"VlScenarioModal\" subclass=\"CModalFrame\"><title>t</title></object>\n");
    // Writes to this place's copy of the file; the built data is not touched.
    vltest::writeFile(resources, text);
    place.env()["VL_SCENARIO_THROW"] = "modalFrame";
    const SRun run = place.run();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The stock frame handler would have given the frame style and no extra style.
    EXPECT_EQ(count(traceOf(run.err), "scenario modal frame loaded style 20001800 extra 40008"), 1u) << run.err;
}

TEST(EditorProgramTest, AnErrorInACommandIsLoggedAndShownAndTheProgramGoesOn) {
    struct SCase {
        // The family of the error, the text its dialog must show, and the head its log entry must
        // have.
        const char* kind;
        const char* message;
        const char* logged;
    };
    const SCase cases[] = {
        {"med", "x", "Exception: med::IError"},
        {"peru", "broken", "Exception: peru::CError"},
        {"std", "boom", "Exception: std::exception"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        CEditorPlace place(SCENARIO_PROGRAM);
        place.env()["VL_SCENARIO_THROW"] = std::string("command:") + c.kind;
        const SRun run = place.run();
        EXPECT_FALSE(run.timedOut);
        // Unlike an error that escapes the main loop, one raised in a command does not end the
        // program: it runs on until wait() closes the window, and exits with 0.
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<SDialog> dialogs = dialogsOf(place.dialogs());
        ASSERT_EQ(dialogs.size(), 1u) << place.dialogs();
        EXPECT_EQ(dialogs[0].caption, "Error");
        EXPECT_EQ(dialogs[0].message, c.message);
        EXPECT_EQ(dialogs[0].style & wxICON_MASK, wxICON_ERROR);
        const std::vector<std::string> trace = traceOf(run.err);
        // The scenario writes this after the command, which shows that the error was caught inside
        // it.
        EXPECT_EQ(count(trace, "scenario command returned"), 1u) << run.err;
        EXPECT_EQ(count(trace, "throw in StartWxApp"), 0u);
        EXPECT_NE(vltest::readFile(place.logFile()).find(c.logged), std::string::npos);
        // The shutdown ran: the settings were written.
        EXPECT_TRUE(fs::exists(place.registryFile()));
    }
}

TEST(EditorProgramTest, ServicesThatCannotBeBuiltAreReportedOnceWithoutTheLog) {
    // Leaves out the folder itself, so the editor's services cannot be built.
    CEditorPlace place(SCENARIO_PROGRAM, {"animations"});
    const SRun run = place.run();
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 1);
    // The path in the message is the program folder of this place, which shows that the data is
    // looked for beside the executable.
    const std::string message = "directory \"" + place.program() + "/animations/\" does not exist";
    // Without a log to write to, the error output and one dialog carry the message.
    EXPECT_NE(run.err.find("vistalume: " + message), std::string::npos) << run.err;
    const std::vector<SDialog> dialogs = dialogsOf(place.dialogs());
    ASSERT_EQ(dialogs.size(), 1u) << place.dialogs();
    EXPECT_EQ(dialogs[0].caption, "An error occured");
    EXPECT_EQ(dialogs[0].message, message);
    // A plain OK, where errors after the log is set up ask whether to send a report.
    EXPECT_EQ(dialogs[0].style & (wxOK | wxYES_NO | wxICON_MASK), wxOK | wxICON_ERROR);
    const std::vector<std::string> trace = traceOf(run.err);
    // The start ended after its first step, ahead of "initializing logmanager", which is why no
    // log file may exist.
    EXPECT_EQ(trace, (std::vector<std::string>{"initializing global app object"}));
    EXPECT_FALSE(fs::exists(place.logFile()));
}

TEST(EditorProgramTest, AFailedToolkitCheckIsWrittenToStderrAndTheProgramGoesOn) {
    CEditorPlace place(SCENARIO_PROGRAM);
    place.env()["VL_SCENARIO_THROW"] = "toolkitCheck";
    const SRun run = place.run();
    // A check that opened a dialog would wait for an answer no one gives, and the run would end in
    // the timeout.
    ASSERT_FALSE(run.timedOut) << "the check waited for an answer";
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("vistalume: toolkit check failed in "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("scenario check"), std::string::npos) << run.err;
    // Written behind the failed check, so it proves that the program carried on past it.
    EXPECT_EQ(count(traceOf(run.err), "scenario after the check"), 1u) << run.err;
    EXPECT_TRUE(dialogsOf(place.dialogs()).empty()) << place.dialogs();
}

TEST(EditorProgramTest, NumbersUseThePointAndTextUtf8WhateverTheUsersLocale) {
    // German writes the decimal sign as a comma, and the other two do not name UTF-8, so together
    // they cover both halves of the expected line.
    for (const char* locale : {"de_DE.UTF-8", "C", "POSIX"}) {
        SCOPED_TRACE(locale);
        CEditorPlace place(SCENARIO_PROGRAM);
        // LC_ALL outranks LANG and the single LC_ variables, so the result does not depend on the
        // machine's settings.
        place.env()["LC_ALL"] = locale;
        place.env()["VL_SCENARIO_THROW"] = "locale";
        const SRun run = place.run();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(count(traceOf(run.err), "scenario locale . UTF-8"), 1u) << run.err;
    }
}

}  // namespace
