// The whole program from the outside: the built vistalume started on the
// test program's own Xvfb with a fresh home, driven through its windows with
// xdotool's pointer as a user does (clicks on controls, menus, list rows and
// the toolkit's message boxes it finds through the program's widget map and
// the X window tree), with only the file dialogs answered through the
// program's answer file. Each phase is one run of the program.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appbase/tests/TestSupport.h"
#include "base/tests/SanitizedBuild.h"
#include "editor/shell/tests/MainWindowClose.h"

namespace fs = std::filesystem;

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

const char* const kMainTitle = "Brindell Vistalume - ";

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) out.push_back(part);
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A pattern for xdotool's window-name search that matches text exactly.
std::string exactName(const std::string& text) {
    std::string out = "^";
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out + "$";
}

// Runs a command with the test's display; its output.
std::string run(const std::string& command) { return vltest::commandOutput(command + " 2>&1"); }

// Polls until ready() holds or the generous limit has passed, longer for a sanitized build,
// whose program runs several times slower.
bool waitUntil(const std::function<bool()>& ready, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(peru_test::budget(seconds));
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Moves the pointer to x, y and clicks there. xdotool's synchronous move
// waits for the pointer to move, which one already there never does: that
// move is left out.
void clickAt(int x, int y, const std::string& clicks = "click 1") {
    const std::string at = vltest::commandOutput("xdotool getmouselocation --shell 2>/dev/null");
    const bool there = contains(at, "X=" + std::to_string(x) + "\nY=" + std::to_string(y) + "\n");
    run("xdotool " + (there ? std::string() : "mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " ") +
        clicks);
}

// One control the program shows, from its widget map.
struct SWidget {
    std::string top, className, name, label;
    bool enabled = false;
    int x = 0, y = 0, width = 0, height = 0;
    int depth = 0;
    bool checked = false;
};

// The media of a run: three small pictures, a 2 s clip with sound whose
// name has a space, and a 20 s tone.
class CMedia {
public:
    explicit CMedia(const std::string& folder) : m_folder(folder) {
        for (int i = 0; i < 3; ++i) {
            const std::string path = picture(i);
            const char* colours[] = {"red", "green", "blue"};
            run("ffmpeg -v error -y -f lavfi -i 'testsrc=size=320x240:rate=1,drawbox=x=20:y=20:w=80:h=60:color=" +
                std::string(colours[i]) + ":t=fill' -frames:v 1 " + quoted(path));
        }
        run("ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=20' -ac 2 -b:a 96k " +
            quoted(tone()));
        run("ffmpeg -v error -y -f lavfi -i 'testsrc=size=320x180:rate=25:duration=2' -f lavfi -i "
            "'sine=frequency=660:sample_rate=44100:duration=2' -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
            quoted(clip()));
    }
    std::string picture(int i) const { return m_folder + "/picture" + std::to_string(i + 1) + ".jpg"; }
    std::string clip() const { return m_folder + "/holiday clip.mp4"; }
    std::string tone() const { return m_folder + "/tone.mp3"; }

private:
    std::string m_folder;
};

// The program's fresh home and the run of one phase.
class CProgram {
public:
    explicit CProgram(const std::string& root) : m_root(root) {
        for (const char* folder : {"home", "config", "data", "cache", "tmp", "run"})
            fs::create_directories(m_root + "/" + folder);
        ::chmod((m_root + "/run").c_str(), 0700);
    }

    // The pseudo-drives of the runs to come (empty: none); a DVD-RW in
    // disc.iso unless told.
    void setDrives(const std::string& spec) { m_drives = spec; }

    std::string tempFolder() const { return m_root + "/tmp/brl_tmp-" + std::to_string(::getuid()); }
    std::string logFile() const { return tempFolder() + "/med.log"; }
    std::string answers() const { return m_root + "/answers"; }
    std::string asked() const { return answers() + ".asked"; }
    std::string mapFile() const { return m_root + "/widgets"; }
    std::string err() const { return vltest::readFile(m_root + "/stderr"); }

    void start() {
        ASSERT_EQ(m_pid, -1);
        fs::remove(mapFile());
        fs::remove(answers());
        fs::remove(asked());
        const std::map<std::string, std::string> env = {
            {"HOME", m_root + "/home"},
            {"XDG_CONFIG_HOME", m_root + "/config"},
            {"XDG_DATA_HOME", m_root + "/data"},
            {"XDG_CACHE_HOME", m_root + "/cache"},
            {"XDG_RUNTIME_DIR", m_root + "/run"},
            {"TMPDIR", m_root + "/tmp"},
            {"VISTALUME_BURN_SCAN", "0"},
            {"VISTALUME_BURN_DRIVES", m_drives ? *m_drives : "stdio:" + m_root + "/disc.iso,medium=5"},
            {"VISTALUME_FILE_ANSWERS", answers()},
            {"VISTALUME_WIDGET_MAP", mapFile()},
            {"GDK_BACKEND", "x11"},
            {"NO_AT_BRIDGE", "1"},
        };
        const std::string outFile = m_root + "/stdout", errFile = m_root + "/stderr";
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            ::execl(VISTALUME_PROGRAM, VISTALUME_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(m_pid, 0);
    }

    bool running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
            return false;
        }
        return true;
    }

    // The exit code once the program has ended by itself; a hanging one is
    // killed and gives nothing.
    std::optional<int> waitForExit(int seconds = 60) {
        if (!waitUntil([&] { return !running(); }, seconds)) {
            kill();
            return std::nullopt;
        }
        return m_exitCode;
    }

    void kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    ~CProgram() { kill(); }

    std::vector<SWidget> widgets() const {
        std::vector<SWidget> out;
        for (const std::string& line : split(vltest::readFile(mapFile()), '\n')) {
            const std::vector<std::string> f = split(line, '\t');
            if (f.size() < 7) continue;
            SWidget w{f[0], f[1], f[2], f[3], f[4] == "1"};
            std::istringstream(f[5]) >> w.x >> w.y >> w.width >> w.height;
            w.depth = std::stoi(f[6]);
            w.checked = f.size() > 7 && f[7] == "1";
            out.push_back(w);
        }
        return out;
    }

    // The first shown control (not the window itself) of a top-level window
    // whose title begins with top that matches; nothing while there is none.
    std::optional<SWidget> find(const std::string& top, const std::function<bool(const SWidget&)>& match) const {
        for (const SWidget& w : widgets()) {
            if (w.depth > 0 && w.top.rfind(top, 0) == 0 && match(w)) return w;
        }
        return std::nullopt;
    }
    std::optional<SWidget> named(const std::string& top, const std::string& name) const {
        return find(top, [&](const SWidget& w) { return w.name == name; });
    }
    std::optional<SWidget> labelled(const std::string& top, const std::string& label) const {
        return find(top, [&](const SWidget& w) { return w.label == label; });
    }
    // A row of a list control of that name.
    std::optional<SWidget> listItem(const std::string& top, const std::string& list, const std::string& text) const {
        return find(top, [&](const SWidget& w) { return w.className == "listitem" && w.name == list && w.label == text; });
    }
    // The rows of a list control, one per line, and the windows shown, for a failure's message.
    std::string listItems(const std::string& top, const std::string& list) const {
        std::string rows, windows;
        for (const SWidget& w : widgets()) {
            if (w.top.rfind(top, 0) == 0 && w.className == "listitem" && w.name == list) rows += w.label + "\n";
            if (w.depth == 0) windows += "[" + w.top + "] ";
        }
        return "rows:\n" + rows + "windows: " + windows;
    }
    bool shows(const std::string& top) const {
        return find(top, [](const SWidget&) { return true; }).has_value();
    }

    // Waits for an enabled control and clicks its middle.
    bool click(const std::string& top, const std::function<bool(const SWidget&)>& match) {
        std::optional<SWidget> w;
        if (!waitUntil([&] { return (w = find(top, match)) && w->enabled && w->width > 0; })) return false;
        clickAt(w->x + w->width / 2, w->y + w->height / 2);
        return true;
    }
    bool clickNamed(const std::string& top, const std::string& name) {
        return click(top, [&](const SWidget& w) { return w.name == name; });
    }
    // Clicks the control until the window it opens shows: the map of the controls is
    // written now and then, and a button it shows enabled may still be disabled while a
    // slow (sanitized) program finishes loading a project, so that the first click is lost.
    bool clickNamedUntilShown(const std::string& top, const std::string& name, const std::string& opens) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (!clickNamed(top, name)) return false;
            if (waitUntil([&] { return shows(opens); }, 15)) return true;
        }
        return false;
    }
    bool clickLabelled(const std::string& top, const std::string& label) {
        return click(top, [&](const SWidget& w) { return w.label == label; });
    }

    std::string mainTitle() const {
        const std::optional<SWidget> any = find(kMainTitle, [](const SWidget&) { return true; });
        return any ? any->top : std::string();
    }

    // The text of the main window's status bar.
    std::string status() const {
        const std::optional<SWidget> bar = find(kMainTitle, [](const SWidget& w) { return w.className == "wxStatusBar"; });
        return bar ? bar->label : std::string();
    }

    // The status bar's account of the time line (items, position, duration),
    // without the first field's passing messages.
    std::string timeLine() const {
        const std::string text = status();
        const size_t items = text.find("Itemcount:");
        return items == std::string::npos ? std::string() : text.substr(items);
    }

    // Opens a menu of the main window's menu bar and clicks one of its items.
    bool menu(const std::string& title, const std::string& item) {
        auto match = [](const char* kind, const std::string& label) {
            return [kind, label](const SWidget& w) { return w.className == kind && w.label == label; };
        };
        return click(kMainTitle, match("menu", title)) && click(kMainTitle, match("menuitem", item));
    }

    // The shown modal dialog of that title; its message for a message box.
    std::optional<SWidget> modal(const std::string& title) const {
        return find(title, [](const SWidget& w) { return w.className == "modal"; });
    }

    // Whether X shows a window of that title (the toolkit's own dialogs too).
    static bool windowShown(const std::string& title) {
        const std::string ids = vltest::commandOutput("xdotool search --onlyvisible --name " +
                                                      quoted(exactName(title)) + " 2>/dev/null");
        for (const std::string& line : split(ids, '\n')) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) return true;
        }
        return false;
    }

    // Clicks button index of count in the toolkit's own message box of that
    // title: its buttons share the bottom row in equal parts.
    bool answerMessageBox(const std::string& title, int index, int count,
                          const std::function<bool()>& answered = nullptr) {
        std::string geometry;
        if (!waitUntil([&] {
                geometry = vltest::commandOutput("xdotool search --onlyvisible --name " + quoted(exactName(title)) +
                                                 " getwindowgeometry --shell %1 2>/dev/null");
                return contains(geometry, "WIDTH=");
            }))
            return false;
        std::map<std::string, int> values;
        for (const std::string& line : split(geometry, '\n')) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
        const int x = values["X"] + values["WIDTH"] * (2 * index + 1) / (2 * count);
        const int y = values["Y"] + values["HEIGHT"] - 12;
        clickAt(x, y);
        return waitUntil(answered ? answered : [&] { return !windowShown(title); });
    }

    // Types text over the whole content of a text field, through the
    // keyboard of the window it is in (given by its exact title).
    bool type(const std::string& top, const std::string& name, const std::string& text) {
        run("xdotool search --onlyvisible --name " + quoted(exactName(top)) + " windowfocus --sync");
        if (!clickNamed(top, name)) return false;
        run("xdotool key ctrl+a");
        run("xdotool type --delay 30 " + quoted(text));
        return waitUntil([&] {
            const std::optional<SWidget> field = named(top, name);
            return field && field->label == text;
        });
    }

    // Chooses a row of a list box through the keyboard of the window it is in
    // (given by its exact title): from the first row down, one key at a time,
    // each only once the map shows the last one done, so a slow program never
    // gets keys ahead of what it shows. The map gives a list box's chosen row
    // as its label.
    bool choose(const std::string& top, const std::string& list, const std::string& row) {
        auto chosen = [&] {
            const std::optional<SWidget> box = named(top, list);
            return box ? box->label : std::string();
        };
        run("xdotool search --onlyvisible --name " + quoted(exactName(top)) + " windowfocus --sync");
        std::string shown;
        if (!clickNamed(top, list) || !waitUntil([&] { return !(shown = chosen()).empty(); })) return false;
        // A slow program may take a key late, or twice when the server repeats it:
        // the row counts once it has stood for a whole second, else the walk starts over.
        auto settle = [&] {
            std::string last;
            auto steady = std::chrono::steady_clock::now();
            waitUntil([&] {
                shown = chosen();
                if (shown != last) {
                    last = shown;
                    steady = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - steady > std::chrono::seconds(1);
            });
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            run("xdotool key Home");
            settle();
            std::set<std::string> seen;
            while (shown != row && seen.insert(shown).second) {
                const std::string before = shown;
                run("xdotool key Down");
                // No change: the end of the list.
                if (!waitUntil([&] { return (shown = chosen()) != before; }, 30)) break;
            }
            settle();
            if (shown == row) break;
        }
        return shown == row;
    }

    // Lines of the file dialogs' answer for the next question, and the count
    // of questions asked so far.
    void answer(const std::vector<std::string>& paths) {
        std::string text;
        for (const std::string& p : paths) text += p + "\n";
        vltest::writeFile(answers() + ".part", text);
        fs::rename(answers() + ".part", answers());
    }
    size_t questions() const { return split(vltest::readFile(asked()), '\n').size(); }

    // Does what asks a file question (a click, a menu item), again while no
    // question has come: a click that reaches a busy program may be lost.
    bool asking(const std::function<bool()>& action) {
        const size_t before = questions();
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!action()) return false;
            if (waitUntil([&] { return questions() > before; }, 20)) return true;
        }
        return false;
    }

private:
    std::string m_root;
    std::optional<std::string> m_drives;
    pid_t m_pid = -1;
    int m_exitCode = -1;
};

// What a part of the screen shows: its number of colours and a signature of
// its pixels, from ImageMagick.
std::string screenArea(const SWidget& w) {
    return run("import -window root png:- | convert png:- -crop " + std::to_string(w.width) + "x" +
               std::to_string(w.height) + "+" + std::to_string(w.x) + "+" + std::to_string(w.y) +
               " +repage -format '%k %#' info:");
}

// What xmllint's XPath expression finds in an XML file.
std::string xpath(const std::string& file, const std::string& expression) {
    return run("xmllint --xpath " + quoted(expression) + " " + quoted(file));
}

// Seconds of the player's "hh:mm:ss / hh:mm:ss" position.
int playerSeconds(const std::string& label) {
    int h = 0, m = 0, sec = 0;
    return std::sscanf(label.c_str(), "%d:%d:%d", &h, &m, &sec) == 3 ? (h * 60 + m) * 60 + sec : -1;
}

// How a disc is produced: the norm chosen, the file of the "Image file
// (ISO)" drive (empty: the pseudo-drive shown), and whether the run is
// stopped with Cancel while it encodes.
struct SDiscRun {
    bool ntsc = false;
    std::string imageFile;
    bool cancel = false;
};

// Produces the project as a DVD with the title MYSHOW and no menu, on the
// pseudo-drive of that image or into an image file; the disc dialog's
// messages in the order shown.
std::vector<std::string> produceDisc(CProgram& program, const std::string& image, const SDiscRun& how = {}) {
    std::vector<std::string> messages;
    auto page = [&](const char* name) {
        return waitUntil([&] { return program.named("Encoding", name).has_value(); });
    };
    // Names the step that did not come through.
    auto failed = [&](const char* step) {
        ADD_FAILURE() << "disc road stopped at: " << step;
        return messages;
    };
    if (!program.clickNamed(kMainTitle, "RivazAdozezFooterPanel_EncodeButton") ||
        !program.clickLabelled("Encoding", "DVD Output") || !program.clickLabelled("Encoding", "Next >"))
        return failed("format");
    if (!page("PalRadio")) return failed("norm");
    const char* norm = how.ntsc ? "NtscRadio" : "PalRadio";
    if (!program.named("Encoding", norm)->checked) {
        // The country's norm holds the choice until let go.
        if (program.named("Encoding", "DefaultCheckBox")->checked) {
            program.clickNamed("Encoding", "DefaultCheckBox");
            if (!waitUntil([&] { return !program.named("Encoding", "DefaultCheckBox")->checked; }))
                return failed("norm default");
        }
        program.clickNamed("Encoding", norm);
        if (!waitUntil([&] { return program.named("Encoding", norm)->checked; })) return failed(norm);
    }
    if (!program.clickLabelled("Encoding", "Next >")) return failed("norm");
    const std::string drive = how.imageFile.empty() ? "Drive stdio:" + image + " [Image file]" : "Image file (ISO)";
    if (!waitUntil([&] {
            const std::optional<SWidget> combo = program.named("Encoding", "DriveCombo");
            return combo && combo->label == drive;
        })) {
        return failed(("drive " + drive).c_str());
    }
    if (how.imageFile.empty()) {
        if (!program.clickLabelled("Encoding", "Next >")) return failed("burner");
    } else {
        // The image drive asks for its file, and for leave to replace one there.
        const bool exists = fs::exists(how.imageFile);
        program.answer({how.imageFile});
        if (!program.asking([&] { return program.clickLabelled("Encoding", "Next >"); })) return failed("image file");
        if (exists) {
            if (!waitUntil([&] { return program.modal("Overwrite file").has_value(); })) return failed("overwrite");
            // The buttons: "No", "Yes".
            if (!program.answerMessageBox("Overwrite file", 1, 2)) return failed("overwrite answer");
        }
    }
    if (!page("DisclabelEdit")) return failed("burner");
    if (!program.type("Encoding", "DisclabelEdit", "MYSHOW")) return failed("title");
    if (program.named("Encoding", "AddMenuCheckbox")->checked) {
        program.clickNamed("Encoding", "AddMenuCheckbox");
        if (!waitUntil([&] { return !program.named("Encoding", "AddMenuCheckbox")->checked; })) return failed("menu");
    }
    if (!program.clickLabelled("Encoding", "Produce")) return failed("produce");
    const std::set<std::string> ends = {"burning successful", "burning failed", "image file written",
                                        "writing the image file failed"};
    bool cancelled = false;
    waitUntil(
        [&] {
            const std::optional<SWidget> message = program.named("Producing disc", "MessageLabel");
            if (message && (messages.empty() || messages.back() != message->label)) messages.push_back(message->label);
            // Cancel once the encoding has got under way.
            const std::optional<SWidget> progress = program.named("Producing disc", "ProgressLabel");
            if (how.cancel && !cancelled && progress && std::atoi(progress->label.c_str()) > 0 &&
                !messages.empty() && messages.back() == "encoding the DVD") {
                cancelled = program.clickNamed("Producing disc", "AbortButton");
            }
            return !messages.empty() &&
                   (ends.count(messages.back()) > 0 || messages.back().rfind("process aborted", 0) == 0);
        },
        900);
    program.clickNamed("Producing disc", "AbortButton");
    waitUntil([&] { return !program.shows("Producing disc"); });
    return messages;
}

// The timing dialog: the transition Crossfade for all, no random ones, and
// the show fading in and out from black or not; shown() runs once the dialog
// is there.
void crossfadeAll(CProgram& program, bool fadeInOut, const std::function<void()>& shown = [] {}) {
    const std::string timing = "Transition settings";
    ASSERT_TRUE(program.clickNamed(kMainTitle, "ChangePictureDurationButton"));
    ASSERT_TRUE(waitUntil([&] { return program.named(timing, "TransitionListbox").has_value(); })) << program.err();
    shown();
    for (const char* name : {"RandomTransitionCheckbox", "CheckBoxVideoFadeInOut"}) {
        const bool wanted = std::string(name) == "CheckBoxVideoFadeInOut" && fadeInOut;
        if (program.named(timing, name)->checked != wanted) {
            ASSERT_TRUE(program.clickNamed(timing, name));
        }
        ASSERT_TRUE(waitUntil([&] { return program.named(timing, name)->checked == wanted; })) << name;
    }
    ASSERT_TRUE(program.choose(timing, "TransitionListbox", "Crossfade"))
        << program.named(timing, "TransitionListbox")->label;
    ASSERT_TRUE(program.clickNamed(timing, "OKButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows(timing); }));
}

// The dark text in the text box of the Classic theme's 16:9 title (the box
// at 10..150 x 57..83 of its 160x90) in the frame of a film at that second:
// its pixels, the share of the box's width they span, and those in the
// box's lower half, where the subtitle's line goes.
struct SInk {
    int pixels = 0, lower = 0;
    double span = 0;
};
SInk titleInk(const std::string& film, double second, const std::string& raw) {
    const int width = 560, height = 104;
    run("ffmpeg -v error -y -ss " + std::to_string(second) + " -i " + quoted(film) +
        " -frames:v 1 -vf 'crop=iw*140/160:ih*26/90:iw*10/160:ih*57/90,scale=" + std::to_string(width) + ":" +
        std::to_string(height) + "' -f rawvideo -pix_fmt gray " + quoted(raw));
    const std::string luma = vltest::readFile(raw);
    SInk ink;
    if (luma.size() != size_t(width * height)) return ink;
    int first = width, last = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The box's white backing lightens whatever lies below it: only text is this dark.
            if (static_cast<unsigned char>(luma[size_t(y * width + x)]) >= 90) continue;
            ++ink.pixels;
            if (y >= height / 2) ++ink.lower;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    if (last >= first) ink.span = double(last - first + 1) / width;
    return ink;
}

// The mean colour of the middle quarter of each frame of a film as ffmpeg
// decodes it, frame by frame as stored.
struct SColour {
    double r = 0, g = 0, b = 0;
    double luma() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};
std::vector<SColour> frameColours(const std::string& film, const std::string& raw) {
    run("ffmpeg -v error -y -i " + quoted(film) + " -map 0:v:0 -fps_mode passthrough -vf "
        "'crop=iw/2:ih/2,scale=4:4:flags=area' -f rawvideo -pix_fmt rgb24 " + quoted(raw));
    const std::string bytes = vltest::readFile(raw);
    std::vector<SColour> out;
    const size_t frame = 4 * 4 * 3;
    for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
        SColour c;
        for (size_t i = at; i < at + frame; i += 3) {
            c.r += static_cast<unsigned char>(bytes[i]) / 16.0;
            c.g += static_cast<unsigned char>(bytes[i + 1]) / 16.0;
            c.b += static_cast<unsigned char>(bytes[i + 2]) / 16.0;
        }
        out.push_back(c);
    }
    return out;
}

// Where c lies on the way from a to b (0 at a, 1 at b), and how far off that
// way.
std::pair<double, double> onTheWay(const SColour& a, const SColour& b, const SColour& c) {
    const double dr = b.r - a.r, dg = b.g - a.g, db = b.b - a.b;
    const double t = ((c.r - a.r) * dr + (c.g - a.g) * dg + (c.b - a.b) * db) / (dr * dr + dg * dg + db * db);
    const double er = a.r + t * dr - c.r, eg = a.g + t * dg - c.g, eb = a.b + t * db - c.b;
    return {t, std::sqrt(er * er + eg * eg + eb * eb)};
}

double distance(const SColour& a, const SColour& b) {
    return std::sqrt((a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b));
}

// Quits through the menu, leaving unsaved changes if asked: the program
// ends with exit code 0.
void quit(CProgram& program) {
    ASSERT_TRUE(program.menu("File", "Quit"));
    ASSERT_TRUE(waitUntil([&] {
        return !program.running() || program.modal("Close window?") || program.modal("Save changes?");
    }));
    if (program.modal("Save changes?")) {
        // The buttons: "Don't save", "Cancel", "Save".
        ASSERT_TRUE(program.answerMessageBox("Save changes?", 0, 3));
    } else if (program.running()) {
        ASSERT_TRUE(program.answerMessageBox("Close window?", 1, 2));
    }
    const std::optional<int> exitCode = program.waitForExit();
    ASSERT_TRUE(exitCode.has_value()) << program.err();
    EXPECT_EQ(*exitCode, 0) << program.err();
    EXPECT_TRUE(fs::exists(program.logFile()));
}

// The lines of the program's stderr that are not its own "vistalume: ..."
// lines (the toolkit's warnings and criticals among them), one each.
std::string foreignLines(const std::string& err) {
    std::string out;
    for (const std::string& line : split(err, '\n')) {
        if (!line.empty() && line.rfind("vistalume: ", 0) != 0) out += line + "\n";
    }
    return out;
}

class EditorEndToEndTest : public ::testing::Test {
protected:
    vltest::CTempFolder m_folder;
    CMedia m_media{m_folder.path()};
    CProgram m_program{m_folder.path()};
};

TEST_F(EditorEndToEndTest, NewProjectToVideoFileAndDiscThroughTheWindows) {
    ASSERT_EQ(run("which xdotool ffmpeg ffprobe | wc -l"), "3") << "scripts/install-deps.sh installs the tools";
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(fs::exists(m_media.picture(i)));
    ASSERT_TRUE(fs::exists(m_media.clip()));
    ASSERT_TRUE(fs::exists(m_media.tone()));
    CProgram& program = m_program;

    // The start-up's wizard makes a 16:9 project.
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_TRUE(program.clickLabelled("New project", "Create new project")) << program.err();
    ASSERT_TRUE(program.clickNamed("New project", "WidescreenAspectRadio"));
    ASSERT_TRUE(program.clickLabelled("New project", "New project"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("New project") && program.shows(kMainTitle); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.status(), "Duration: 00:00"); })) << program.status();

    // The add button takes the three pictures and the clip.
    program.answer({m_media.picture(0), m_media.picture(1), m_media.picture(2), m_media.clip()});
    ASSERT_TRUE(program.asking([&] { return program.clickNamed(kMainTitle, "MovieAddButton"); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.status(), "Itemcount: 4"); })) << program.status();
    const std::string withMedia = program.timeLine();

    // The music dialog adds the tone.
    program.answer({m_media.tone()});
    ASSERT_TRUE(program.clickNamed(kMainTitle, "MovieMusicButton"));
    ASSERT_TRUE(program.asking([&] { return program.clickNamed("Background music", "AddMusicButton"); }));
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }))
        << program.listItems("Background music", "TrackList");
    ASSERT_TRUE(program.clickNamed("Background music", "OKButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Background music"); }));

    // A theme of the list adds its title.
    std::optional<SWidget> theme;
    ASSERT_TRUE(waitUntil([&] { return (theme = program.listItem(kMainTitle, "listCtrl", "Classic")).has_value(); }));
    clickAt(theme->x + theme->width / 2, theme->y + theme->height / 2, "click --repeat 2 --delay 80 1");

    // Played in the player panel, the position moves and the picture is no
    // flat colour and no longer the idle one.
    const std::optional<SWidget> player = program.named(kMainTitle, "CWXDadirEzudivPanel");
    ASSERT_TRUE(player);
    const std::optional<SWidget> screen = program.find(kMainTitle, [&](const SWidget& w) {
        return w.depth == player->depth + 1 && w.className == "wxWindow" && w.x >= player->x && w.y >= player->y &&
               w.x + w.width <= player->x + player->width && w.y + w.height <= player->y + player->height;
    });
    ASSERT_TRUE(screen);
    const std::string idle = screenArea(*screen);
    auto playerPart = [&](const char* kind, const char* name) {
        return program.find(kMainTitle, [&](const SWidget& w) { return w.className == kind && w.name == name; });
    };
    ASSERT_TRUE(program.click(kMainTitle, [](const SWidget& w) { return w.className == "playerbutton" && w.name == "Play"; }));
    // The program's own clock: a busy program may show the time past two seconds without the
    // map ever catching "2" itself.
    std::string time;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const std::optional<SWidget> label = playerPart("playertime", "time")) time = label->label;
            return playerSeconds(time) >= 2;
        },
        120))
        << time << "\n" << program.err();
    // The screen follows the position on its own time.
    std::string playing;
    EXPECT_TRUE(waitUntil([&] {
        playing = screenArea(*screen);
        return playing != idle && std::atoi(playing.c_str()) > 16;
    }))
        << playing << " (idle " << idle << ")";
    ASSERT_TRUE(program.click(kMainTitle, [](const SWidget& w) { return w.className == "playerbutton" && w.name == "Stop"; }));
    ASSERT_TRUE(waitUntil([&] { return playerPart("playerbutton", "Play").has_value(); }));

    // With changes unsaved, "New" and "Load project" ask first; Cancel keeps
    // the time line, and neither the wizard nor a file question follows.
    const size_t asked = program.questions();
    for (const char* item : {"New", "Load project"}) {
        ASSERT_TRUE(program.menu("File", item));
        std::optional<SWidget> question;
        ASSERT_TRUE(waitUntil([&] { return (question = program.modal("Save changes?")).has_value(); })) << item;
        EXPECT_TRUE(contains(question->label, "The project has changes that are not saved.")) << question->label;
        // The buttons: "Don't save", "Cancel", "Save".
        ASSERT_TRUE(program.answerMessageBox("Save changes?", 1, 3)) << item;
        EXPECT_EQ(program.timeLine(), withMedia) << item;
    }

    // The timing dialog: the transition Crossfade for all, and the show fading
    // in and out. The dialog comes only after the cancelled questions were
    // done with.
    ASSERT_NO_FATAL_FAILURE(crossfadeAll(program, true, [&] {
        EXPECT_FALSE(program.shows("New project"));
        EXPECT_EQ(program.questions(), asked);
    }));
    ASSERT_TRUE(waitUntil([&] { return program.timeLine() == withMedia; })) << program.status();

    // "Save project as..." writes the project.
    const std::string project = m_folder / "show.sedprj";
    program.answer({project});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Save project as..."); }));
    // The title loses its mark of unsaved changes.
    ASSERT_TRUE(waitUntil([&] {
        const std::string title = program.mainTitle();
        return fs::exists(project) && !title.empty() && title.back() != '*';
    })) << program.mainTitle();
    const std::string transition = "string(/rivazadozez/settings/setting[@key=\"transition\"]/@value)";
    // Stored by its text id, which no language changes.
    EXPECT_EQ(xpath(project, transition), "med.transition.crossfade");
    ASSERT_NO_FATAL_FAILURE(quit(program));

    // Started again, the wizard's open choice brings the project back.
    ASSERT_NO_FATAL_FAILURE(program.start());
    program.answer({project});
    ASSERT_TRUE(program.asking([&] { return program.clickLabelled("New project", "Open existing project"); }))
        << program.err();
    ASSERT_TRUE(waitUntil([&] { return !program.shows("New project") && program.timeLine() == withMedia; }))
        << program.status();
    // The music list holds the tone.
    ASSERT_TRUE(program.clickNamedUntilShown(kMainTitle, "MovieMusicButton", "Background music"));
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }))
        << program.listItems("Background music", "TrackList");
    ASSERT_TRUE(program.clickNamed("Background music", "CancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Background music"); }));
    // The time line holds the title item: the project the program writes now
    // has it beside the three pictures, the clip and the tone, with the
    // transition and the fading of the first save.
    const std::string again = m_folder / "again.sedprj";
    program.answer({again});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Save project as..."); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.mainTitle(), "(" + again + ")"); })) << program.mainTitle();
    EXPECT_EQ(xpath(again, "count(/rivazadozez/tracks/picture)"), "3");
    EXPECT_EQ(xpath(again, "count(/rivazadozez/tracks/video)"), "1");
    EXPECT_EQ(xpath(again, "string(/rivazadozez/tracks/video/@filename)"),
              "file://" + m_folder.path() + "/holiday%20clip.mp4");
    // The clip plays its whole length, whatever a picture's length is.
    EXPECT_NEAR(std::stod("0" + xpath(again, "string(/rivazadozez/tracks/video/@duration)")), 2.0, 0.05);
    EXPECT_EQ(xpath(again, "count(/rivazadozez/subtitles/subtitle[@specialuse=\"1\"])"), "1");
    EXPECT_EQ(xpath(again, "string(/rivazadozez/musicitems/music/@filename)"), "file://" + m_media.tone());
    EXPECT_EQ(xpath(again, transition), xpath(project, transition));
    EXPECT_EQ(xpath(again, "string(/rivazadozez/settings/setting[@key=\"globalfadeinout\"]/@value)"), "true");

    // The time line's length as the project file holds it.
    const std::string length = xpath(project, "string(//videotracklist[@id=\"movietrack0\"]/@duration)");
    ASSERT_FALSE(length.empty());
    const double seconds = std::stod(length);

    // Produce an AVI file: format, profile, quality 50, file.
    const std::string movie = m_folder / "show.avi";
    ASSERT_TRUE(program.clickNamed(kMainTitle, "RivazAdozezFooterPanel_EncodeButton"));
    ASSERT_TRUE(program.clickLabelled("Encoding", "AVI video"));
    ASSERT_TRUE(program.clickLabelled("Encoding", "Next >"));
    ASSERT_TRUE(waitUntil([&] { return program.labelled("Encoding", "Target Profile").has_value(); }));
    ASSERT_TRUE(program.clickLabelled("Encoding", "Standard"));
    ASSERT_TRUE(program.clickLabelled("Encoding", "Next >"));
    ASSERT_TRUE(program.clickNamed("Encoding", "QualitySlider"));
    ASSERT_TRUE(waitUntil([&] { return program.named("Encoding", "QualitySlider")->label == "50 0 100"; }))
        << program.named("Encoding", "QualitySlider")->label;
    ASSERT_TRUE(program.clickLabelled("Encoding", "Next >"));
    program.answer({movie});
    ASSERT_TRUE(program.asking([&] { return program.clickNamed("Encoding", "SelectFileButton"); }));
    ASSERT_TRUE(waitUntil([&] { return program.named("Encoding", "FileEdit")->label == movie; }));
    ASSERT_TRUE(program.clickLabelled("Encoding", "Produce"));
    // Both passes show while the file is made.
    std::set<std::string> passes;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (const std::optional<SWidget> pass = program.named("Creating video file", "PassLabel"))
                passes.insert(pass->label);
            return program.named("Finished encoding", "CloseButton").has_value();
        },
        900))
        << program.err();
    EXPECT_EQ(passes, (std::set<std::string>{"(Analyzing video)", "(Creating video)"}));
    ASSERT_TRUE(program.clickNamed("Finished encoding", "CloseButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Finished encoding"); }));

    const std::string log = vltest::readFile(program.logFile());
    const size_t selected = log.find("Selectedprofile\n");
    ASSERT_NE(selected, std::string::npos) << log;
    const std::vector<std::string> lines = split(log.substr(selected), '\n');
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[2], "IMediaFormat::mf_avi");
    EXPECT_EQ(lines[3], "Videoprofile:");
    long bitrate = 0, maxBitrate = 0;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(lines[4].c_str(), "   Bitrate=%ld, MaxBitrate=%ld, WidthxHeight=%dx%d", &bitrate,
                          &maxBitrate, &width, &height),
              4)
        << lines[4];
    // The wizard's kbit/s: times 1024 and times 2048.
    EXPECT_GT(bitrate, 0);
    EXPECT_EQ(bitrate % 1024, 0);
    EXPECT_EQ(maxBitrate, bitrate * 2);
    EXPECT_EQ(width * 9, height * 16);
    EXPECT_EQ(lines[5], "Audioprofile:");

    const std::string probe = run("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,"
                                  "r_frame_rate:format=format_name,duration -of default=nw=1 " + quoted(movie));
    EXPECT_TRUE(contains(probe, "format_name=avi\n")) << probe;
    EXPECT_TRUE(contains(probe, "codec_name=mpeg4\n")) << probe;
    EXPECT_TRUE(contains(probe, "codec_name=mp3\n")) << probe;
    EXPECT_TRUE(contains(probe, "width=" + std::to_string(width) + "\nheight=" + std::to_string(height) + "\n"))
        << probe;
    EXPECT_TRUE(contains(probe, "r_frame_rate=25/1\n")) << probe;
    const size_t duration = probe.find("\nduration=");
    ASSERT_NE(duration, std::string::npos) << probe;
    // The longer stream sets it: the pictures end within a frame, the MP3
    // sound on whole frames of 1152 samples with the encoder's padding.
    EXPECT_NEAR(std::stod(probe.substr(duration + 10)), seconds, 2 * 1152 / 44100.0 + 1e-6) << probe;
    const std::string frames = run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames -of default=nw=1:nk=1 " + quoted(movie));
    EXPECT_NEAR(std::stod("0" + frames), seconds * 25, 1.0) << frames;
    EXPECT_EQ(run("ffmpeg -v error -i " + quoted(movie) + " -f null -"), "");
    // Faded in and out: the first and the last frame are near black beside
    // one of the middle.
    std::vector<double> luma;
    for (const std::string& line :
         split(run("ffmpeg -v error -i " + quoted(movie) +
                   " -vf 'scale=64:36,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-' -f null -"),
               '\n')) {
        const size_t equals = line.find("YAVG=");
        if (equals != std::string::npos) luma.push_back(std::stod(line.substr(equals + 5)));
    }
    ASSERT_GT(luma.size(), 25u);
    // The brightest frame stands for the pictures: a transition may darken the middle one.
    const double brightest = *std::max_element(luma.begin(), luma.end());
    EXPECT_GT(brightest, 50.0);
    EXPECT_LT(luma.front(), brightest / 3);
    EXPECT_LT(luma.back(), brightest / 3);

    // The theme's title shows the project's short name on one line, never
    // the editor's hints "Click here to edit title" and "Click here to edit
    // subtitle", which would fill most of its box and the line below.
    auto titleShowsNoHints = [&](const std::string& film, double second) {
        const SInk ink = titleInk(film, second, m_folder / "title.gray");
        EXPECT_GT(ink.pixels, 200) << film << " at " << second << ": no title";
        EXPECT_LT(ink.span, 0.4) << film << " at " << second;
        EXPECT_EQ(ink.lower, 0) << film << " at " << second;
    };
    for (double second : {3.0, seconds / 2, seconds - 3}) titleShowsNoHints(movie, second);

    // The clip's own tone sounds over the music where the clip plays, at the
    // end, and nowhere before it; the music, lowered under the clip, is still
    // heard there.
    auto tones = [&](const std::string& file) {
        const std::string sound = m_folder / "sound.wav";
        run("ffmpeg -v error -y -i " + quoted(file) + " -ac 1 -ar 8000 " + quoted(sound));
        return run(
            "python3 -c \"import sys, wave, array, math\n"
            "w = wave.open(sys.argv[1]); rate = w.getframerate(); s = array.array('h', w.readframes(w.getnframes()))\n"
            "def share(a, b, f):\n"
            "  x = s[int(a * rate):int(b * rate)]; k = 2 * math.cos(2 * math.pi * f / rate); p = q = 0.0\n"
            "  for v in x: p, q = v + k * p - q, p\n"
            "  return (p * p + q * q - k * p * q) * 2 / len(x) / max(sum(v * v for v in x), 1)\n"
            "end = float(sys.argv[2])\n"
            "for name, a, b in (('before', 1.0, end - 2.5), ('clip', end - 1.8, end - 1.2)):\n"
            "  shares = [(f, share(a, b, f)) for f in (440, 660)]\n"
            "  print(name, 'loud', [f for f, v in shares if v > 0.5], 'faint', [f for f, v in shares if 0.02 < v <= 0.5])\n\" " +
            quoted(sound) + " " + std::to_string(seconds));
    };
    EXPECT_EQ(tones(movie), "before loud [440] faint []\nclip loud [660] faint [440]");

    // A DVD on the image drive: titled MYSHOW, one title of the movie's
    // length, and a VIDEO_TS folder a player reads.
    const std::string image = m_folder / "disc.iso";
    auto judgeDisc = [&] {
        EXPECT_TRUE(contains(run("isoinfo -d -i " + quoted(image)), "Volume id: MYSHOW\n"));
        const std::string files = run("isoinfo -f -i " + quoted(image));
        for (const char* file : {"/VIDEO_TS/VIDEO_TS.IFO;1", "/VIDEO_TS/VTS_01_0.IFO;1", "/VIDEO_TS/VTS_01_1.VOB;1"})
            EXPECT_TRUE(contains(files, file)) << files;
        const std::string titles = run("lsdvd " + quoted(image) + " 2>/dev/null | grep '^Title:'");
        EXPECT_EQ(split(titles, '\n').size(), 1u) << titles;
        int h = 0, m = 0;
        double sec = 0;
        ASSERT_EQ(std::sscanf(titles.c_str(), "Title: 01, Length: %d:%d:%lf", &h, &m, &sec), 3) << titles;
        EXPECT_NEAR((h * 60 + m) * 60 + sec, seconds, 0.5) << titles;
        const std::string folder = m_folder / "extracted";
        fs::remove_all(folder);
        run("xorriso -osirrox on -indev " + quoted(image) + " -extract /VIDEO_TS " + quoted(folder + "/VIDEO_TS"));
        const std::string judged = run(std::string(DVDREAD_CHECK_PATH) + " " + quoted(folder) + "; echo exit=$?");
        EXPECT_TRUE(contains(judged, "exit=0")) << judged;
        EXPECT_FALSE(contains(judged, "FAIL")) << judged;
        EXPECT_EQ(tones(folder + "/VIDEO_TS/VTS_01_1.VOB"), "before loud [440] faint []\nclip loud [660] faint [440]");
        // The disc's wide pixels show the title where the film has it.
        titleShowsNoHints(folder + "/VIDEO_TS/VTS_01_1.VOB", seconds / 2);
    };
    std::vector<std::string> messages = produceDisc(program, image);
    ASSERT_FALSE(messages.empty()) << program.err();
    EXPECT_EQ(messages.back(), "burning successful") << program.err();
    judgeDisc();

    // Again onto the written image: a DVD-RW is only written blank, so the
    // disc is erased before it is written.
    ASSERT_GT(fs::file_size(image), 0u);
    const auto firstWrite = fs::last_write_time(image);
    messages = produceDisc(program, image);
    ASSERT_FALSE(messages.empty()) << program.err();
    EXPECT_EQ(messages.back(), "burning successful") << program.err();
    EXPECT_GT(fs::last_write_time(image), firstWrite);
    judgeDisc();

    // A damaged project is refused under "Error", and the open one stays.
    const std::string damaged = m_folder / "damaged.sedprj";
    vltest::writeFile(damaged, "<?xml version=\"1.0\"?>\n<rivazadozez slideshow=\"true\"><tracks><picture");
    program.answer({damaged});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Load project"); }));
    ASSERT_TRUE(waitUntil([&] { return program.modal("Error").has_value(); })) << program.err();
    EXPECT_TRUE(contains(program.modal("Error")->label, "could not read the project xml"))
        << program.modal("Error")->label;
    ASSERT_TRUE(program.answerMessageBox("Error", 0, 1));
    ASSERT_TRUE(waitUntil([&] { return program.timeLine() == withMedia; })) << program.status();
    EXPECT_TRUE(contains(program.mainTitle(), "(" + again + ")")) << program.mainTitle();

    // A picture, the clip and the music moved away since the save: the load
    // names them and keeps their places, the clip with the in-point, length
    // and cut its editor gave it; a save keeps their paths and settings, and
    // once the files are back that project shows them all again.
    const std::string edited = m_folder / "edited.sedprj";
    std::string text = vltest::readFile(again);
    const std::string whole = "starttime=\"0.000000\" duration=\"2.000000\"/>";
    const size_t clipAt = text.find(whole);
    ASSERT_NE(clipAt, std::string::npos) << text;
    text.replace(clipAt, whole.size(),
                 "starttime=\"0.400000\" duration=\"1.200000\"><cuts><cut from=\"0.800000\" to=\"1.000000\"/>"
                 "</cuts></video>");
    vltest::writeFile(edited, text);
    // The clip's and the music's files and settings as a project file holds them.
    auto clipAndMusic = [](const std::string& file) {
        return xpath(file, "concat(//video/@filename, ' ', //video/@starttime, ' ', //video/@duration, ' ', "
                           "count(//video/cuts/cut), ' ', //video/cuts/cut/@from, ' ', //video/cuts/cut/@to, ' ', "
                           "//music/@filename, ' ', //music/@duration)");
    };
    const std::string settings = clipAndMusic(edited);
    EXPECT_EQ(settings, "file://" + m_folder.path() + "/holiday%20clip.mp4 0.400000 1.200000 1 0.800000 1.000000 file://" +
                            m_media.tone() + " 20.035000");
    const std::string aside = m_folder / "aside";
    fs::create_directories(aside);
    const std::vector<std::string> movedFiles = {m_media.picture(2), m_media.clip(), m_media.tone()};
    for (const std::string& file : movedFiles) fs::rename(file, aside + "/" + fs::path(file).filename().string());
    program.answer({edited});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Load project"); }));
    // The pictures' check may name its file before the clip and the music are
    // named, in a box of its own.
    const std::string check = "Error during filecheck";
    std::string named;
    auto allNamed = [&] {
        return std::all_of(movedFiles.begin(), movedFiles.end(), [&](const std::string& f) { return contains(named, f); });
    };
    for (int box = 0; box < 2 && !allNamed(); ++box) {
        ASSERT_TRUE(waitUntil([&] { return program.modal(check).has_value(); })) << named << program.err();
        const std::string label = program.modal(check)->label;
        named += label;
        ASSERT_TRUE(program.answerMessageBox(check, 0, 1, [&] {
            const std::optional<SWidget> next = program.modal(check);
            return !CProgram::windowShown(check) || (next && next->label != label);
        })) << named;
    }
    EXPECT_TRUE(allNamed()) << named;
    std::string whileMoved;
    ASSERT_TRUE(waitUntil([&] { return contains(whileMoved = program.timeLine(), "Itemcount: 4"); }))
        << program.status();
    EXPECT_NE(whileMoved, withMedia) << "the clip is shorter";
    const std::string kept = m_folder / "kept.sedprj";
    program.answer({kept});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Save project as..."); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.mainTitle(), "(" + kept + ")"); })) << program.mainTitle();
    EXPECT_EQ(xpath(kept, "count(/rivazadozez/tracks/picture)"), "3");
    EXPECT_EQ(xpath(kept, "count(/rivazadozez/tracks/picture[@filename=\"file://" + m_media.picture(2) + "\"])"), "1");
    EXPECT_EQ(clipAndMusic(kept), settings);

    // Back in place, the files open again with all of it.
    for (const std::string& file : movedFiles) fs::rename(aside + "/" + fs::path(file).filename().string(), file);
    program.answer({kept});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Load project"); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.mainTitle(), "(" + kept + ")"); })) << program.mainTitle();
    ASSERT_TRUE(waitUntil([&] { return program.timeLine() == whileMoved; })) << program.status();
    EXPECT_FALSE(program.modal(check).has_value());
    ASSERT_TRUE(program.clickNamedUntilShown(kMainTitle, "MovieMusicButton", "Background music"));
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }))
        << program.listItems("Background music", "TrackList");
    ASSERT_TRUE(program.clickNamed("Background music", "CancelButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Background music"); }));
    const std::string back = m_folder / "back.sedprj";
    program.answer({back});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Save project as..."); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.mainTitle(), "(" + back + ")"); })) << program.mainTitle();
    EXPECT_EQ(clipAndMusic(back), settings);

    ASSERT_NO_FATAL_FAILURE(quit(program));
    EXPECT_FALSE(fs::exists(program.tempFolder() + "/autosave.tmp"));
}

// Two clips and a picture, crossfaded one into the next, as an NTSC DVD in
// an image file: a player reads 720x480 at 29.97 frames, every frame shows
// one of the media or lies on the way between two of them, never black. A
// second run into the same file, cancelled while it encodes, leaves that file
// as it was and nothing beside it.
TEST_F(EditorEndToEndTest, CrossfadedClipsOnAnNtscDiscAndACancelledRunKeepsTheImage) {
    // Flat colours far apart, none on the way between the other two.
    const SColour colours[] = {{230, 200, 40}, {40, 120, 230}, {200, 60, 160}};
    auto hex = [](const SColour& c) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%02X%02X%02X", int(c.r), int(c.g), int(c.b));
        return std::string(text);
    };
    const std::string media[] = {m_folder / "first clip.mp4", m_folder / "second clip.mp4", m_folder / "still.png"};
    for (int i = 0; i < 2; ++i) {
        run("ffmpeg -v error -y -f lavfi -i 'color=c=" + hex(colours[i]) + ":size=320x240:rate=25:duration=2' -f lavfi "
            "-i 'sine=frequency=" + std::to_string(330 * (i + 1)) + ":sample_rate=44100:duration=2' -c:v libx264 "
            "-pix_fmt yuv420p -c:a aac -shortest " + quoted(media[i]));
    }
    run("ffmpeg -v error -y -f lavfi -i 'color=c=" + hex(colours[2]) + ":size=320x240' -frames:v 1 " +
        quoted(media[2]));
    for (const std::string& file : media) ASSERT_TRUE(fs::exists(file)) << file;

    // No pseudo-drive: the image drive comes first.
    CProgram& program = m_program;
    program.setDrives("");
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_TRUE(program.clickLabelled("New project", "Create new project")) << program.err();
    ASSERT_TRUE(program.clickLabelled("New project", "New project"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("New project") && program.shows(kMainTitle); }));
    program.answer({media[0], media[1], media[2]});
    ASSERT_TRUE(program.asking([&] { return program.clickNamed(kMainTitle, "MovieAddButton"); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.status(), "Itemcount: 3"); })) << program.status();
    ASSERT_NO_FATAL_FAILURE(crossfadeAll(program, false));

    const std::string folder = m_folder / "discs", image = folder + "/show.iso";
    fs::create_directories(folder);
    std::vector<std::string> messages = produceDisc(program, image, {true, image, false});
    ASSERT_FALSE(messages.empty()) << program.err();
    ASSERT_EQ(messages.back(), "image file written") << program.err();

    const std::string video = run("lsdvd -v " + quoted(image) + " 2>/dev/null");
    EXPECT_TRUE(contains(video, "Format: NTSC")) << video;
    EXPECT_TRUE(contains(video, "Width: 720, Height: 480")) << video;
    EXPECT_TRUE(contains(video, "FPS: 29.97")) << video;

    const std::string extracted = m_folder / "ntsc";
    run("xorriso -osirrox on -indev " + quoted(image) + " -extract /VIDEO_TS " + quoted(extracted));
    const std::vector<SColour> frames = frameColours(extracted + "/VTS_01_1.VOB", m_folder / "frames.rgb");
    ASSERT_GT(frames.size(), 90u);
    // Each frame: the medium it shows (0, 1, 2), or -1 on the way; the runs
    // of these in order.
    std::vector<std::pair<int, std::vector<size_t>>> runs;
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GT(frames[i].luma(), 60.0) << "frame " << i << " is black";
        int shown = -1;
        for (int m = 0; m < 3; ++m) {
            if (distance(frames[i], colours[m]) < 20) shown = m;
        }
        if (runs.empty() || runs.back().first != shown) runs.push_back({shown, {}});
        runs.back().second.push_back(i);
    }
    std::vector<int> order;
    for (const auto& [shown, indexes] : runs) order.push_back(shown);
    const std::vector<int> crossfaded = {0, -1, 1, -1, 2};
    EXPECT_EQ(order, crossfaded);
    // The middle frame of each crossfade mixes its neighbours, on the
    // straight way from one colour to the other.
    for (int step = 0; step < 2 && order == crossfaded; ++step) {
        const std::vector<size_t>& between = runs[1 + 2 * step].second;
        EXPECT_GE(between.size(), 3u) << "a cut, not a crossfade";
        const auto [t, off] = onTheWay(colours[step], colours[step + 1], frames[between[between.size() / 2]]);
        EXPECT_GT(t, 0.2) << step;
        EXPECT_LT(t, 0.8) << step;
        EXPECT_LT(off, 20.0) << step;
    }

    // Again into the same file, cancelled while it encodes.
    const std::string sum = run("sha256sum " + quoted(image));
    messages = produceDisc(program, image, {true, image, true});
    ASSERT_FALSE(messages.empty()) << program.err();
    EXPECT_EQ(messages.back().rfind("process aborted", 0), 0u) << messages.back();
    EXPECT_EQ(run("sha256sum " + quoted(image)), sum);
    std::vector<std::string> beside;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) beside.push_back(entry.path().filename());
    EXPECT_EQ(beside, std::vector<std::string>{"show.iso"});
    ASSERT_NO_FATAL_FAILURE(quit(program));
}

// Start, a small show (pictures, music, a title), a second of it played, a
// save, the project closed for a new one (with help over its wizard), the
// help window, and quit: the toolkit has nothing to complain about on the way.
TEST_F(EditorEndToEndTest, AProjectsRoadLeavesOnlyTheProgramsOwnLinesOnStderr) {
    CProgram& program = m_program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_TRUE(program.clickLabelled("New project", "Create new project")) << program.err();
    ASSERT_TRUE(program.clickLabelled("New project", "New project"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("New project") && program.shows(kMainTitle); }));

    program.answer({m_media.picture(0), m_media.picture(1), m_media.picture(2)});
    ASSERT_TRUE(program.asking([&] { return program.clickNamed(kMainTitle, "MovieAddButton"); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.status(), "Itemcount: 3"); })) << program.status();

    program.answer({m_media.tone()});
    ASSERT_TRUE(program.clickNamed(kMainTitle, "MovieMusicButton"));
    ASSERT_TRUE(program.asking([&] { return program.clickNamed("Background music", "AddMusicButton"); }));
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }))
        << program.listItems("Background music", "TrackList");
    ASSERT_TRUE(program.clickNamed("Background music", "OKButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Background music"); }));

    std::optional<SWidget> theme;
    ASSERT_TRUE(waitUntil([&] { return (theme = program.listItem(kMainTitle, "listCtrl", "Classic")).has_value(); }));
    clickAt(theme->x + theme->width / 2, theme->y + theme->height / 2, "click --repeat 2 --delay 80 1");

    auto playerButton = [&](const char* name) {
        return [name](const SWidget& w) { return w.className == "playerbutton" && w.name == name; };
    };
    ASSERT_TRUE(program.click(kMainTitle, playerButton("Play")));
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<SWidget> time = program.find(
                kMainTitle, [](const SWidget& w) { return w.className == "playertime" && w.name == "time"; });
            return time && playerSeconds(time->label) >= 1;
        },
        120))
        << program.err();
    ASSERT_TRUE(program.click(kMainTitle, playerButton("Stop")));
    ASSERT_TRUE(waitUntil([&] { return program.find(kMainTitle, playerButton("Play")).has_value(); }));

    const std::string project = m_folder / "road.sedprj";
    program.answer({project});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Save project as..."); }));
    ASSERT_TRUE(waitUntil([&] {
        const std::string title = program.mainTitle();
        return fs::exists(project) && !title.empty() && title.back() != '*';
    })) << program.mainTitle();
    EXPECT_EQ(xpath(project, "count(/rivazadozez/subtitles/subtitle[@specialuse=\"1\"])"), "1");

    // "New" closes the saved project without a question. Help asked for in
    // its wizard comes over the wizard and is closed as a window manager does.
    ASSERT_TRUE(program.menu("File", "New"));
    ASSERT_TRUE(program.clickLabelled("New project", "Help"));
    ASSERT_TRUE(waitUntil([&] { return program.shows("Help: "); }));
    ASSERT_TRUE(vltest::askToClose(vltest::CXvfbEnvironment::display(), "Help: "));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Help: "); }));
    ASSERT_TRUE(program.clickLabelled("New project", "Create new project")) << program.err();
    ASSERT_TRUE(program.clickLabelled("New project", "New project"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("New project") && contains(program.status(), "Duration: 00:00"); }))
        << program.status();
    // The help window, left open at the end, moved off the main window's menus.
    ASSERT_TRUE(program.menu("?", "Contents"));
    ASSERT_TRUE(waitUntil([&] { return program.shows("Help: "); }));
    run("xdotool search --onlyvisible --name '^Help: ' windowmove --sync 900 700");
    ASSERT_NO_FATAL_FAILURE(quit(program));

    EXPECT_EQ(foreignLines(program.err()), "");
}

// The File menu's items show the skin's pictures: beside "Load project" the
// screen shows more than the flat colour beside "Produce slideshow", which
// has none.
TEST_F(EditorEndToEndTest, MenuItemsShowTheSkinsPictures) {
    CProgram& program = m_program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    ASSERT_TRUE(program.clickLabelled("New project", "Create new project")) << program.err();
    ASSERT_TRUE(program.clickLabelled("New project", "New project"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("New project") && program.shows(kMainTitle); }));

    auto entry = [](const char* kind, const std::string& label) {
        return [kind, label](const SWidget& w) { return w.className == kind && w.label == label; };
    };
    ASSERT_TRUE(program.click(kMainTitle, entry("menu", "File")));
    auto item = [&](const std::string& label) {
        std::optional<SWidget> found;
        waitUntil([&] { return (found = program.find(kMainTitle, entry("menuitem", label))) && found->width > 0; });
        return found;
    };
    const std::optional<SWidget> withPicture = item("Load project"), without = item("Produce slideshow");
    ASSERT_TRUE(withPicture && without);
    // The picture's place: a square at the item's start, inside the menu's border.
    auto start = [](SWidget w) {
        w.x += 4;
        w.y += 4;
        w.width = w.height = w.height - 8;
        return w;
    };
    // Counted once the menu has drawn: the plain item's start is one colour.
    ASSERT_TRUE(waitUntil([&] { return std::atoi(screenArea(start(*without)).c_str()) == 1; }))
        << screenArea(start(*without));
    const std::string shown = screenArea(start(*withPicture));
    EXPECT_GT(std::atoi(shown.c_str()), 2) << shown;

    // The open menu's "Quit" ends the unchanged project's program.
    ASSERT_TRUE(program.click(kMainTitle, entry("menuitem", "Quit")));
    EXPECT_EQ(program.waitForExit(), std::optional<int>(0)) << program.err();
}

}  // namespace
