// The system object's folders and unique names, and the folder services
// the registry uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "SystemTestHelpers.h"
#include "base/io/URI.h"
#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/win32/RegistryFile.h"
#include "base/win32/SystemFolders.h"
#include "base/win32/SystemObject.h"

using namespace peru;
using peru::win32::CSystem;
using namespace peru_test;

namespace {

// name is prefix, eight upper-case hexadecimal digits and suffix.
bool isUniqueName(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The length is compared first, which keeps the later positions in range. With prefix "p" and
    // suffix ".tmp" a name has 1 + 8 + 4 = 13 characters.
    if (name.size() != prefix.size() + 8 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    for (size_t i = prefix.size(); i < prefix.size() + 8; ++i) {
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'A' && name[i] <= 'F'))) return false;
    }
    return true;
}

// A null URI becomes a visible text, so a comparison fails with a readable message instead of a
// crash.
std::string pathOf(const P<IURI>& uri) { return uri ? toStdString(uriToPath(uri.get(), false)) : "<null>"; }

class CSystemPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        m_home = m_folder / "home";
        // Creates the home folder as well as the config folder in it.
        std::filesystem::create_directories(m_home + "/config");
        m_env.set("HOME", m_home.c_str());
        // Deliberately not ".config", so that a lookup which ignores the variable misses the
        // folder.
        m_env.set("XDG_CONFIG_HOME", (m_home + "/config").c_str());
        m_env.set("XDG_DATA_HOME", nullptr);
        m_env.set("XDG_CACHE_HOME", nullptr);
        // Cleared so that the settings of the user who runs the tests cannot change the results.
        for (const char* name : {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR",
                                 "XDG_VIDEOS_DIR"}) {
            m_env.set(name, nullptr);
        }
    }

    CTempFolder m_folder;
    CEnvironment m_env;
    std::string m_home;
    // Made with the fixture, before SetUp changes the environment. The tests therefore need the
    // system to read the variables at each call, not once when it is made.
    P<CSystem> m_pSystem = makeObject<CSystem>();
};

}  // namespace

TEST_F(CSystemPathsTest, TempFolderHonoursTMPDIR) {
    struct SCase {
        const char* tmpdir;
        std::string expected;
    };
    // An unset, empty or relative value falls back to /tmp. The result ends in exactly one slash,
    // whether or not the value had one.
    const SCase cases[] = {
        {nullptr, "/tmp/"}, {"", "/tmp/"}, {"relative/dir", "/tmp/"}, {"/var/x", "/var/x/"}, {"/var/y/", "/var/y/"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
        m_env.set("TMPDIR", c.tmpdir);
        P<IURI> folder = m_pSystem->getTempFolder();
        EXPECT_TRUE(folder->isScheme(String("file")));
        EXPECT_EQ(pathOf(folder), c.expected);
    }
}

TEST_F(CSystemPathsTest, ProgramCurrentAndRootFolders) {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // The length has to be given, since readlink does not end its result with a zero.
    EXPECT_EQ(pathOf(m_pSystem->getProgramURI()), std::string(exe, static_cast<size_t>(n)));
    EXPECT_EQ(toStdString(m_pSystem->getProgramURI()->getScheme()), "file");

    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Folders end in a slash, but the root already is one: adding another would give "//".
    EXPECT_EQ(pathOf(m_pSystem->getCurrentFolder()), std::string(cwd) + (std::string(cwd) == "/" ? "" : "/"));
    EXPECT_EQ(pathOf(m_pSystem->getWindowsFolder()), "/");
}

TEST_F(CSystemPathsTest, UserFoldersFollowUserDirs) {
    // $HOME is replaced by the home folder, and of two entries for the same folder the later one
    // counts, so pictures are in Fotos, not Bilder.
    writeFile(m_home + "/config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
              "XDG_MUSIC_DIR=\"/srv/music\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
              "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    // The file has no entry for videos, so this value is used.
    m_env.set("XDG_VIDEOS_DIR", "/from/environment");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kDocumentsFolder)), m_home + "/Dokumente/");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kPersonalFolder)), m_home + "/Dokumente/");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kMusicFolder)), "/srv/music/");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kPicturesFolder)), m_home + "/Fotos/");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kVideosFolder)), "/from/environment/");
    // No shared pictures here, and unknown kinds: the documents.
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kSharedPicturesFolder)), m_home + "/Dokumente/");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(7)), m_home + "/Dokumente/");
    // Not in the file: as xdg-user-dir answers.
    EXPECT_EQ(pathOf(m_pSystem->getDesktopFolder()), m_home + "/Desktop/");
}

TEST_F(CSystemPathsTest, UserFoldersWithoutUserDirs) {
    EXPECT_EQ(pathOf(m_pSystem->getDesktopFolder()), m_home + "/Desktop/");
    // Without an entry a folder is the home folder itself, not a Music folder in it; the desktop
    // is the exception.
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kMusicFolder)), m_home + "/");
    EXPECT_EQ(pathOf(m_pSystem->getDocumentsFolder(kDocumentsFolder)), m_home + "/");
}

TEST(SystemFolders, UserDirEntries) {
    struct SCase {
        const char* text;
        bool found;
        const char* expected;
    };
    // A trailing slash is removed, an escaped quote is unescaped, and spaces around the name and
    // the equals sign are allowed. Relative paths, unclosed quotes and comments are passed over.
    // $HOME counts only as a whole name, so $HOMEX is no match.
    const SCase cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desk top\"\n", true, "/h/Desk top"},
        {"  XDG_DESKTOP_DIR = \"/abs/\"\n", true, "/abs"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", true, "/h"},
        {"XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", true, "/h/a\"b"},
        {"XDG_DESKTOP_DIR=\"relative\"\n", false, ""},
        {"XDG_DESKTOP_DIR=\"$HOMEX/a\"\n", false, ""},
        {"XDG_DESKTOP_DIR=\"/unterminated\n", false, ""},
        {"# XDG_DESKTOP_DIR=\"/commented\"\n", false, ""},
        {"XDG_DESKTOPX_DIR=\"/other\"\n", false, ""},
        {"XDG_DESKTOP_DIR=\"/first\"\nXDG_DESKTOP_DIR=\"/second\"\n", true, "/second"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        // The folder is named without its XDG_ and _DIR parts, and "/h" stands in for the home
        // folder.
        EXPECT_EQ(win32::findUserDirEntry(c.text, "DESKTOP", "/h", out), c.found);
        // What is left in out after a failed search is not checked, so callers should not rely on
        // it.
        if (c.found) {
            EXPECT_EQ(out, c.expected);
        }
    }
}

TEST_F(CSystemPathsTest, BaseFoldersAndTheRegistryFiles) {
    EXPECT_EQ(pathOf(m_pSystem->getLocalAppDataFolder()), m_home + "/.local/share/");
    // The value already ends in a slash, and the result must not have two.
    m_env.set("XDG_DATA_HOME", "/data/home/");
    EXPECT_EQ(pathOf(m_pSystem->getLocalAppDataFolder()), "/data/home/");
    // A relative path is ignored in favour of the default under the home folder.
    m_env.set("XDG_DATA_HOME", "not/absolute");
    EXPECT_EQ(pathOf(m_pSystem->getLocalAppDataFolder()), m_home + "/.local/share/");
    // The path functions answer without a closing slash, while the system object's folder URIs
    // carry one.
    EXPECT_EQ(win32::getCacheFolderPath(), m_home + "/.cache");
    m_env.set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(win32::getConfigFolderPath(), m_home + "/.config");

    EXPECT_EQ(win32::reg::getUserRegistryPath(), m_home + "/.config/brindell-vistalume/registry.xml");
    // The closing slash must not be doubled when the file name is added.
    m_env.set("XDG_CONFIG_HOME", "/cfg/");
    EXPECT_EQ(win32::reg::getUserRegistryPath(), "/cfg/brindell-vistalume/registry.xml");
    const std::string program = win32::getProgramPath();
    // The machine's registry file lies beside the program, so it follows the program's folder and
    // not the environment.
    EXPECT_EQ(win32::reg::getMachineRegistryPath(), program.substr(0, program.rfind('/')) + "/registry.xml");
}

TEST_F(CSystemPathsTest, PathTranslationForwards) {
    P<IURI> uri = m_pSystem->pathToURI(String("/tmp/a b.txt"));
    // The space is escaped in the URI and comes back as a space in the path.
    EXPECT_EQ(toStdString(uri->toString()), "file:///tmp/a%20b.txt");
    EXPECT_EQ(toStdString(m_pSystem->uriToPath(uri.get(), false)), "/tmp/a b.txt");
    P<IURI> web = newURI(String("http://example.org/x"));
    // The flag decides what a URI that is no file gives: its full text with true, an empty string
    // with false.
    EXPECT_EQ(toStdString(m_pSystem->uriToPath(web.get(), true)), "http://example.org/x");
    EXPECT_EQ(toStdString(m_pSystem->uriToPath(web.get(), false)), "");
}

TEST_F(CSystemPathsTest, UniqueFilesAndFolders) {
    // The closing slash makes this a folder URI, in which the new names are placed.
    P<IURI> folder = pathToURI(String::fromUTF8(m_folder.path() + "/"));
    P<IURI> file = m_pSystem->createUniqueFile(folder.get(), String("p"), String(".tmp"));
    const std::string path = pathOf(file);
    EXPECT_TRUE(isUniqueName(path.substr(path.rfind('/') + 1), "p", ".tmp")) << path;
    EXPECT_EQ(path.substr(0, m_folder.path().size() + 1), m_folder.path() + "/");
    EXPECT_TRUE(exists(path));
    // The file is really created, and empty; the call does more than pick a free name.
    EXPECT_EQ(readFile(path), "");

    P<IURI> sub = m_pSystem->createUniqueFolder(folder.get(), String("d"), String(""));
    const std::string subPath = pathOf(sub);
    // The path ends in a slash, so the search for the one before the name starts at size - 2. The
    // name keeps its closing slash, which is why "/" is passed as the suffix.
    EXPECT_TRUE(isUniqueName(subPath.substr(subPath.rfind('/', subPath.size() - 2) + 1), "d", "/")) << subPath;
    EXPECT_TRUE(std::filesystem::is_directory(subPath));

    // Given without a closing slash; the temporary names still have to land inside this folder.
    m_env.set("TMPDIR", m_folder.path().c_str());
    EXPECT_EQ(pathOf(m_pSystem->createUniqueTempFile(String("t"), String(".x"))).substr(0, m_folder.path().size()),
              m_folder.path());
    EXPECT_TRUE(std::filesystem::is_directory(pathOf(m_pSystem->createUniqueTempFolder(String("t"), String("")))));
}

TEST_F(CSystemPathsTest, UniqueNamesFromManyThreadsNeverCollide) {
    P<IURI> folder = pathToURI(String::fromUTF8(m_folder.path() + "/"));
    std::mutex guard;
    std::vector<std::string> names;
    std::vector<std::thread> threads;
    // Eight threads with 125 names each make 1000. Odd threads create folders and even ones files,
    // so four threads compete for names of each kind.
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 125; ++i) {
                P<IURI> uri = (t % 2) ? m_pSystem->createUniqueFolder(folder.get(), String("p"), String(""))
                                      : m_pSystem->createUniqueFile(folder.get(), String("p"), String(".dat"));
                // Taken after the name has been created, so the lock guards the vector alone and
                // does not keep the threads from competing.
                std::lock_guard<std::mutex> lock(guard);
                names.push_back(pathOf(uri));
            }
        });
    }
    // All threads have to end before names is read without the lock.
    for (auto& thread : threads) thread.join();
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(names.size(), 1000u);
    // The set drops duplicates, so a smaller size would mean that two calls were given the same
    // name.
    EXPECT_EQ(distinct.size(), 1000u);
    size_t onDisk = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path())) {
        (void)entry;
        ++onDisk;
    }
    EXPECT_EQ(onDisk, 1001u);  // the names and the home folder of the fixture
}

// A clash of names is worth another try with a new name, but a missing folder fails each time, so
// the error has to come out instead of leading to further tries.
TEST_F(CSystemPathsTest, UniqueNamesInAMissingFolderFailAtOnce) {
    P<IURI> missing = pathToURI(String::fromUTF8(m_folder.path() + "/missing/"));
    EXPECT_THROW(m_pSystem->createUniqueFile(missing.get(), String("p"), String(".tmp")), CFileNotFoundError);
    EXPECT_THROW(m_pSystem->createUniqueFolder(missing.get(), String("p"), String("")), CFileNotFoundError);
    // A file in place of the folder: not a name clash either.
    writeFile(m_folder / "plain", "x");
    P<IURI> notFolder = pathToURI(String::fromUTF8(m_folder.path() + "/plain/"));
    // Asks for less than the cases above: EXPECT_THROW also accepts a class derived from CError,
    // so the exact kind of error is left open.
    EXPECT_THROW(m_pSystem->createUniqueFile(notFolder.get(), String("p"), String("")), CError);
}
