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
            {"VISTALUME_BURN_DRIVES", "stdio:" + m_root + "/disc.iso,medium=5"},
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
    bool shows(const std::string& top) const {
        return find(top, [](const SWidget&) { return true; }).has_value();
    }

    // Waits for an enabled control and clicks its middle.
    bool click(const std::string& top, const std::function<bool(const SWidget&)>& match) {
        std::optional<SWidget> w;
        if (!waitUntil([&] { return (w = find(top, match)) && w->enabled && w->width > 0; })) return false;
        run("xdotool mousemove --sync " + std::to_string(w->x + w->width / 2) + " " +
            std::to_string(w->y + w->height / 2) + " click 1");
        return true;
    }
    bool clickNamed(const std::string& top, const std::string& name) {
        return click(top, [&](const SWidget& w) { return w.name == name; });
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
    bool answerMessageBox(const std::string& title, int index, int count) {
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
        run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        return waitUntil([&] { return !windowShown(title); });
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

// Produces the project as a DVD on the image drive with the title MYSHOW and
// no menu; the disc dialog's messages in the order shown.
std::vector<std::string> produceDisc(CProgram& program, const std::string& image) {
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
    if (!page("PalRadio") || !program.clickLabelled("Encoding", "Next >")) return failed("norm");
    const std::string drive = "Drive stdio:" + image + " [Image file]";
    if (!waitUntil([&] {
            const std::optional<SWidget> combo = program.named("Encoding", "DriveCombo");
            return combo && combo->label == drive;
        })) {
        return failed(("drive " + drive).c_str());
    }
    if (!program.clickLabelled("Encoding", "Next >") || !page("DisclabelEdit")) return failed("burner");
    if (!program.type("Encoding", "DisclabelEdit", "MYSHOW")) return failed("title");
    if (program.named("Encoding", "AddMenuCheckbox")->checked) {
        program.clickNamed("Encoding", "AddMenuCheckbox");
        if (!waitUntil([&] { return !program.named("Encoding", "AddMenuCheckbox")->checked; })) return failed("menu");
    }
    if (!program.clickLabelled("Encoding", "Produce")) return failed("produce");
    waitUntil(
        [&] {
            const std::optional<SWidget> message = program.named("Producing disc", "MessageLabel");
            if (message && (messages.empty() || messages.back() != message->label)) messages.push_back(message->label);
            return !messages.empty() && (messages.back() == "burning successful" || messages.back() == "burning failed");
        },
        900);
    program.clickNamed("Producing disc", "AbortButton");
    waitUntil([&] { return !program.shows("Producing disc"); });
    return messages;
}

// Quits through the menu, leaving unsaved changes if asked: the program
// ends with exit code 0.
void quit(CProgram& program) {
    ASSERT_TRUE(program.menu("File", "Quit"));
    ASSERT_TRUE(waitUntil([&] { return !program.running() || program.modal("Close window?").has_value(); }));
    if (program.running()) {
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
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }));
    ASSERT_TRUE(program.clickNamed("Background music", "OKButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Background music"); }));

    // A theme of the list adds its title.
    std::optional<SWidget> theme;
    ASSERT_TRUE(waitUntil([&] { return (theme = program.listItem(kMainTitle, "listCtrl", "Classic")).has_value(); }));
    run("xdotool mousemove --sync " + std::to_string(theme->x + theme->width / 2) + " " +
        std::to_string(theme->y + theme->height / 2) + " click --repeat 2 --delay 80 1");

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
    // in and out.
    const std::string timing = "Transition settings";
    ASSERT_TRUE(program.clickNamed(kMainTitle, "ChangePictureDurationButton"));
    ASSERT_TRUE(waitUntil([&] { return program.named(timing, "TransitionListbox").has_value(); })) << program.err();
    // The dialog comes only after the cancelled questions were done with.
    EXPECT_FALSE(program.shows("New project"));
    EXPECT_EQ(program.questions(), asked);
    for (const char* name : {"RandomTransitionCheckbox", "CheckBoxVideoFadeInOut"}) {
        const bool wanted = std::string(name) == "CheckBoxVideoFadeInOut";
        if (program.named(timing, name)->checked != wanted) {
            ASSERT_TRUE(program.clickNamed(timing, name));
        }
        ASSERT_TRUE(waitUntil([&] { return program.named(timing, name)->checked == wanted; })) << name;
    }
    ASSERT_TRUE(program.choose(timing, "TransitionListbox", "Crossfade"))
        << program.named(timing, "TransitionListbox")->label;
    ASSERT_TRUE(program.clickNamed(timing, "OKButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows(timing); }));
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
    ASSERT_TRUE(program.clickNamed(kMainTitle, "MovieMusicButton"));
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }));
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

    // A picture moved away since the save: the load names it and keeps its
    // place on the time line, and a save keeps its path.
    const std::string moved = m_folder / "moved.jpg";
    fs::rename(m_media.picture(2), moved);
    program.answer({again});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Load project"); }));
    const std::string check = "Error during filecheck";
    ASSERT_TRUE(waitUntil([&] { return program.modal(check).has_value(); })) << program.err();
    EXPECT_TRUE(contains(program.modal(check)->label, m_media.picture(2))) << program.modal(check)->label;
    ASSERT_TRUE(program.answerMessageBox(check, 0, 1));
    ASSERT_TRUE(waitUntil([&] { return program.timeLine() == withMedia; })) << program.status();
    const std::string kept = m_folder / "kept.sedprj";
    program.answer({kept});
    ASSERT_TRUE(program.asking([&] { return program.menu("File", "Save project as..."); }));
    ASSERT_TRUE(waitUntil([&] { return contains(program.mainTitle(), "(" + kept + ")"); })) << program.mainTitle();
    EXPECT_EQ(xpath(kept, "count(/rivazadozez/tracks/picture)"), "3");
    EXPECT_EQ(xpath(kept, "count(/rivazadozez/tracks/picture[@filename=\"file://" + m_media.picture(2) + "\"])"), "1");

    ASSERT_NO_FATAL_FAILURE(quit(program));
    EXPECT_FALSE(fs::exists(program.tempFolder() + "/autosave.tmp"));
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
    ASSERT_TRUE(waitUntil([&] { return program.listItem("Background music", "TrackList", "tone").has_value(); }));
    ASSERT_TRUE(program.clickNamed("Background music", "OKButton"));
    ASSERT_TRUE(waitUntil([&] { return !program.shows("Background music"); }));

    std::optional<SWidget> theme;
    ASSERT_TRUE(waitUntil([&] { return (theme = program.listItem(kMainTitle, "listCtrl", "Classic")).has_value(); }));
    run("xdotool mousemove --sync " + std::to_string(theme->x + theme->width / 2) + " " +
        std::to_string(theme->y + theme->height / 2) + " click --repeat 2 --delay 80 1");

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
