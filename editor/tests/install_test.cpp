// The product as an install lays it out: the built tree installed with
// `cmake --install` into a prefix of the test's own (nothing is built here),
// its files, its desktop entry and MIME package judged by the desktop's own
// tools, and the installed programs run from there without help: the harness
// loads the engine and lists the disc themes, the editor starts on an Xvfb of
// the test's own with the project its command line names.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appbase/tests/TestSupport.h"

namespace fs = std::filesystem;

namespace {

auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(false));

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A command's output and error output, and its exit code.
struct SResult {
    std::string output;
    int code = -1;
};

SResult run(const std::string& command) {
    const std::string text = vltest::commandOutput("{ " + command + "; } 2>&1; echo \"exit=$?\"");
    const size_t mark = text.rfind("exit=");
    if (mark == std::string::npos) return {text, -1};
    std::string output = text.substr(0, mark);
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return {output, std::atoi(text.c_str() + mark + 5)};
}

bool waitUntil(const std::function<bool()>& ready, int seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The built tree installed once for every test of the program.
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_prefix = new vltest::CTempFolder();
        s_install = new SResult(run(std::string(CMAKE_PROGRAM) + " --install " + quoted(BUILD_DIR) + " --prefix " +
                                    quoted(s_prefix->path())));
    }
    static void TearDownTestSuite() {
        delete s_install;
        delete s_prefix;
    }
    void SetUp() override { ASSERT_EQ(s_install->code, 0) << s_install->output; }

    static std::string prefix() { return s_prefix->path(); }
    static std::string at(const std::string& path) { return prefix() + "/" + path; }

private:
    static inline vltest::CTempFolder* s_prefix = nullptr;
    static inline SResult* s_install = nullptr;
};

TEST_F(InstallTest, ProgramsGoToBinTheEngineToLibAndTheDataToShare) {
    const char* const files[] = {
        "bin/vistalume",
        "bin/reelforge-cli",
        "lib/libreelforgeplugin.so",
        "share/vistalume/skins/default/med.xrc",
        "share/vistalume/skins/default/splash.png",
        "share/vistalume/lang/RivazAdozez-en-us.brlLang",
        "share/vistalume/lang/RivazAdozez-en-us.htb",
        "share/vistalume/profile/mediaformats.xml",
        "share/vistalume/misc/problemreport.html",
        "share/vistalume/filter/subtitle.so",
        "share/applications/vistalume.desktop",
        "share/mime/packages/vistalume.xml",
        "share/vistalume/skins/default/vistalume.ico",
        "share/icons/hicolor/scalable/apps/vistalume.svg",
    };
    for (const char* file : files) EXPECT_TRUE(fs::is_regular_file(at(file))) << file;
    // Folders the editor checks at start or the engine reads its descriptions from.
    const char* const folders[] = {"skins/default", "skins/common", "skins/graphics", "animations", "themes",
                                   "themes/dvd",    "filter",       "lang",           "misc",       "profile"};
    for (const char* folder : folders) {
        EXPECT_TRUE(fs::is_directory(at("share/vistalume/") + folder)) << folder;
        EXPECT_FALSE(fs::is_empty(at("share/vistalume/") + folder)) << folder;
    }
    EXPECT_FALSE(fs::exists(at("bin/libreelforgeplugin.so"))) << "the engine belongs in lib/";
}

// The icon the desktop entry names, in the hicolor theme: the drawing itself,
// and each size rendered from it at that size, not scaled from another, equal
// to a fresh rendering pixel for pixel as ImageMagick decodes them. The
// skin's window icon holds the same pictures.
TEST_F(InstallTest, IconsAreTheDrawingRenderedAtEachSize) {
    std::string name;
    for (const std::string& line : lines(vltest::readFile(at("share/applications/vistalume.desktop"))))
        if (line.rfind("Icon=", 0) == 0) name = line.substr(5);
    ASSERT_EQ(name, "vistalume");
    const std::string drawing = at("share/icons/hicolor/scalable/apps/" + name + ".svg");
    ASSERT_TRUE(fs::is_regular_file(drawing));
    vltest::CTempFolder renders;
    // Zero when two pictures decode to the same pixels.
    const auto differentPixels = [](const std::string& a, const std::string& b) {
        return run("compare -metric AE " + quoted(a) + " " + quoted(b) + " null:");
    };
    for (int size : {16, 32, 48, 64, 128, 256}) {
        const std::string side = std::to_string(size);
        SCOPED_TRACE(side);
        const std::string installed = at("share/icons/hicolor/" + side + "x" + side + "/apps/" + name + ".png");
        ASSERT_TRUE(fs::is_regular_file(installed));
        EXPECT_EQ(run("identify -format '%wx%h' " + quoted(installed)).output, side + "x" + side);
        const std::string fresh = renders / (side + ".png");
        const SResult render = run("rsvg-convert -w " + side + " -h " + side + " -o " + quoted(fresh) + " " +
                                   quoted(drawing));
        ASSERT_EQ(render.code, 0) << render.output;
        const SResult compared = differentPixels(installed, fresh);
        EXPECT_EQ(compared.code, 0) << compared.output;
        EXPECT_EQ(compared.output, "0");
    }
    const std::string windowIcon = at("share/vistalume/skins/default/vistalume.ico");
    EXPECT_EQ(run("identify -format '%wx%h ' " + quoted(windowIcon)).output, "16x16 32x32 48x48 ");
    for (int index = 0; index < 3; ++index) {
        const std::string side = std::to_string(16 * (index + 1));
        SCOPED_TRACE(side);
        const SResult compared =
            differentPixels(windowIcon + "[" + std::to_string(index) + "]", renders / (side + ".png"));
        EXPECT_EQ(compared.code, 0) << compared.output;
        EXPECT_EQ(compared.output, "0");
    }
}

// Each installed binary finds the libraries of the prefix by its own run path.
TEST_F(InstallTest, InstalledBinariesNeedNoLibraryPath) {
    for (const char* binary : {"bin/vistalume", "bin/reelforge-cli", "lib/libreelforgeplugin.so",
                               "share/vistalume/filter/subtitle.so"}) {
        const SResult ldd = run("env -u LD_LIBRARY_PATH ldd " + quoted(at(binary)));
        EXPECT_EQ(ldd.code, 0) << binary << "\n" << ldd.output;
        EXPECT_FALSE(contains(ldd.output, "not found")) << binary << "\n" << ldd.output;
        // Nothing of the build tree is looked at.
        EXPECT_FALSE(contains(run("readelf -d " + quoted(at(binary))).output, BUILD_DIR)) << binary;
    }
}

// The harness loads the engine from lib/ and lists the disc themes of share/.
TEST_F(InstallTest, InstalledHarnessFindsTheEngineAndTheThemesOfItsPrefix) {
    vltest::CTempFolder elsewhere;
    const SResult themes =
        run("cd " + quoted(elsewhere.path()) + " && env -u LD_LIBRARY_PATH " + quoted(at("bin/reelforge-cli")) +
            " themes");
    EXPECT_EQ(themes.code, 0) << themes.output;
    EXPECT_TRUE(contains(themes.output, "simple\tstandard\tSimple")) << themes.output;
    const SResult exports = run("env -u LD_LIBRARY_PATH " + quoted(at("bin/reelforge-cli")) + " exports");
    EXPECT_EQ(exports.code, 0) << exports.output;
    EXPECT_TRUE(contains(exports.output, "Reelforge_init")) << exports.output;
}

TEST_F(InstallTest, DesktopEntryIsValidAndOpensProjects) {
    const std::string entry = at("share/applications/vistalume.desktop");
    const SResult check = run("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(check.code, 0) << check.output;
    EXPECT_EQ(check.output, "");
    const std::string text = vltest::readFile(entry);
    for (const char* line : {"Type=Application", "Exec=vistalume %f", "Icon=vistalume",
                             "Categories=AudioVideo;Video;", "MimeType=application/x-sedprj;"})
        EXPECT_TRUE(contains(text, std::string("\n") + line + "\n")) << line << "\n" << text;
}

// The MIME package names project files: the desktop's database built from it
// maps *.sedprj to the type the desktop entry opens.
TEST_F(InstallTest, MimePackageMapsProjectFilesToTheirType) {
    const std::string package = at("share/mime/packages/vistalume.xml");
    const SResult wellFormed = run("xmllint --noout " + quoted(package));
    EXPECT_EQ(wellFormed.code, 0) << wellFormed.output;
    EXPECT_EQ(run("xmllint --xpath 'string(//*[local-name()=\"mime-type\"]/*[local-name()=\"comment\"])' " +
                  quoted(package))
                  .output,
              "SlideshowEditor project");

    vltest::CTempFolder database;
    fs::create_directories(database / "mime/packages");
    fs::copy_file(package, database / "mime/packages/vistalume.xml");
    const SResult update = run("update-mime-database -V " + quoted(database / "mime"));
    EXPECT_EQ(update.code, 0) << update.output;
    EXPECT_FALSE(contains(update.output, "Error")) << update.output;
    EXPECT_FALSE(contains(update.output, "Warning")) << update.output;
    bool mapped = false;
    for (const std::string& line : lines(vltest::readFile(database / "mime/globs2")))
        mapped = mapped || contains(line, ":application/x-sedprj:*.sedprj");
    EXPECT_TRUE(mapped) << vltest::readFile(database / "mime/globs2");
    EXPECT_TRUE(contains(vltest::readFile(database / "mime/types"), "application/x-sedprj"));
}

// The installed editor run as the desktop runs it, from a fresh home.
class CInstalledEditor {
public:
    CInstalledEditor(const std::string& program, const std::string& root) : m_program(program), m_root(root) {
        for (const char* folder : {"home", "config", "data", "cache", "tmp", "run"})
            fs::create_directories(m_root + "/" + folder);
        fs::permissions(m_root + "/run", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~CInstalledEditor() { stop(); }

    void start(const std::string& project) {
        const std::map<std::string, std::string> env = {
            {"HOME", m_root + "/home"},          {"XDG_CONFIG_HOME", m_root + "/config"},
            {"XDG_DATA_HOME", m_root + "/data"}, {"XDG_CACHE_HOME", m_root + "/cache"},
            {"XDG_RUNTIME_DIR", m_root + "/run"}, {"TMPDIR", m_root + "/tmp"},
            {"VISTALUME_BURN_SCAN", "0"},        {"VISTALUME_WIDGET_MAP", mapFile()},
        };
        const std::string errFile = m_root + "/stderr";
        m_pid = ::fork();
        if (m_pid == 0) {
            for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
            ::unsetenv("LD_LIBRARY_PATH");
            // Started from elsewhere, as a desktop starts it.
            if (::chdir(m_root.c_str()) != 0) ::_exit(126);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 1);
            ::dup2(err, 2);
            ::execl(m_program.c_str(), m_program.c_str(), project.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    // The title of every shown top-level window and the message of every
    // shown message box, from the program's widget map.
    std::vector<std::string> titles() const { return column("", 0); }
    std::vector<std::string> messages() const { return column("modal", 3); }
    std::string err() const { return vltest::readFile(m_root + "/stderr"); }
    bool running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    std::string mapFile() const { return m_root + "/widgets"; }
    std::vector<std::string> column(const std::string& className, size_t index) const {
        std::vector<std::string> out;
        for (const std::string& line : lines(vltest::readFile(mapFile()))) {
            std::vector<std::string> fields;
            std::istringstream in(line);
            for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
            if (fields.size() <= index || (!className.empty() && fields[1] != className)) continue;
            if (std::find(out.begin(), out.end(), fields[index]) == out.end()) out.push_back(fields[index]);
        }
        return out;
    }

    std::string m_program, m_root;
    pid_t m_pid = -1;
};

// A project on the command line is opened as File > Open opens it: a good
// one names the main window, a damaged one is shown with the same error and
// the program goes on with an empty project.
TEST_F(InstallTest, InstalledEditorStartsWithTheProjectItsCommandLineNames) {
    vltest::CTempFolder root;
    const std::string picture = root / "red.png";
    ASSERT_EQ(run("convert -size 64x48 xc:red " + quoted(picture)).code, 0);
    const std::string good = root / "my show.sedprj";
    vltest::writeFile(good,
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\"><tracks>"
                      "<picture filename=\"file://" +
                          picture +
                          "\"/></tracks><musicitems/><title name=\"t\"/>"
                          "<display-system norm=\"pal\" aspect-ratio=\"4:3\"/></rivazadozez>");
    const std::string damaged = root / "broken.sedprj";
    vltest::writeFile(damaged, "<rivazadozez slideshow=\"true\"><tracks>");

    struct SCase {
        std::string project, title, message;
    } const cases[] = {
        {good, "Brindell Vistalume - SlideshowEditor project (" + good + ")", ""},
        {damaged, "Error", "could not read the project xml"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.project);
        CInstalledEditor editor(at("bin/vistalume"), root / fs::path(c.project).stem().string());
        editor.start(c.project);
        const bool shown = waitUntil([&] {
            if (!editor.running()) return true;
            for (const std::string& title : editor.titles())
                if (title == c.title) return true;
            return false;
        });
        EXPECT_TRUE(shown && editor.running()) << editor.err();
        const std::vector<std::string> titles = editor.titles();
        std::ostringstream seen;
        for (const std::string& title : titles) seen << title << "\n";
        EXPECT_TRUE(std::find(titles.begin(), titles.end(), c.title) != titles.end()) << seen.str() << editor.err();
        if (!c.message.empty()) {
            const std::vector<std::string> messages = editor.messages();
            ASSERT_EQ(messages.size(), 1u) << seen.str();
            EXPECT_TRUE(contains(messages[0], c.message)) << messages[0];
            EXPECT_TRUE(contains(messages[0], c.project)) << messages[0];
        }
        // the project is the program's own parameter, not one the toolkit's parser refuses
        EXPECT_FALSE(contains(editor.err(), "Unexpected parameter")) << editor.err();
        editor.stop();
    }
}

}  // namespace
