// The system object's file and folder operations.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "SystemTestHelpers.h"
#include "base/io/URI.h"
#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/win32/SystemObject.h"
#include "base/win32/SystemTrash.h"

using namespace peru;
using peru::win32::CSystem;
using namespace peru_test;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder and system object. The same relative name goes through
// uri() to the operation under test and through path() to the plain file calls that prepare and
// check the disk, so results are verified independently of CSystem.
class CFileOperationsTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps gtest from running the test body, so no file operation runs
    // without a temporary folder in front of its names.
    void SetUp() override { ASSERT_FALSE(m_folder.path().empty()); }

    P<IURI> uri(const std::string& name) const { return pathToURI(String::fromUTF8(m_folder / name)); }
    std::string path(const std::string& name) const { return m_folder / name; }
    // Move, copy and create errors quote this URI text, while delete errors quote the plain path.
    // Expected messages must use the matching form.
    std::string uriText(const std::string& name) const { return toStdString(uri(name)->toString()); }

    // Runs the body and returns the text of the CException it throws. A normal return gives "<no
    // error>", so a missing error shows up as a readable mismatch. Exceptions of other types pass
    // through and fail the test.
    template <class F>
    static std::string errorText(F body) {
        try {
            body();
        } catch (const CException& e) {
            return toStdString(e.getText());
        }
        return "<no error>";
    }

    CTempFolder m_folder;
    P<CSystem> m_pSystem = makeObject<CSystem>();
};

}  // namespace

TEST_F(CFileOperationsTest, ExistenceAndSize) {
    writeFile(path("a.txt"), "12345");
    fs::create_directory(path("dir"));
    EXPECT_TRUE(m_pSystem->fileExists(uri("a.txt").get()));
    // Each check accepts only its own kind: a folder is not a file, and a file is not a folder. A
    // URI that isn't local gives false, not an error.
    EXPECT_FALSE(m_pSystem->fileExists(uri("dir").get()));
    EXPECT_FALSE(m_pSystem->fileExists(uri("missing").get()));
    EXPECT_FALSE(m_pSystem->fileExists(newURI(String("http://example.org/a.txt")).get()));
    EXPECT_TRUE(m_pSystem->folderExists(uri("dir").get()));
    // A trailing slash doesn't change the answer, and the root, which is nothing but a slash,
    // counts as a folder.
    EXPECT_TRUE(m_pSystem->folderExists(uri("dir/").get()));
    EXPECT_TRUE(m_pSystem->folderExists(pathToURI(String("/")).get()));
    EXPECT_FALSE(m_pSystem->folderExists(uri("a.txt").get()));
    EXPECT_EQ(m_pSystem->getFileSize(uri("a.txt").get()), 5u);
    // There is no return value set aside for a missing file, so its size is reported by an
    // exception.
    EXPECT_THROW(m_pSystem->getFileSize(uri("missing").get()), CFileNotFoundError);
}

TEST_F(CFileOperationsTest, FileSizeOfTheExactName) {
    // Read as a pattern, "a?c" would match this file too. The sizes tell them apart: 12 bytes
    // here, 2 in the file really named "a?c". Likewise "a*" matches both as a pattern but names no
    // file, so it must throw.
    writeFile(path("abc"), "long content");
    writeFile(path("a?c"), "xy");
    EXPECT_EQ(m_pSystem->getFileSize(uri("a?c").get()), 2u);
    EXPECT_THROW(m_pSystem->getFileSize(uri("a*").get()), CFileNotFoundError);
}

TEST_F(CFileOperationsTest, DeleteFiles) {
    writeFile(path("a.txt"), "x");
    writeFile(path("ro.txt"), "x");
    ::chmod(path("ro.txt").c_str(), 0444);
    fs::create_directory(path("dir"));
    // True means the file was removed, and false means there was nothing to remove, even if the
    // parent folder is missing. An exception is kept for something that exists but can't be
    // deleted as a file.
    EXPECT_TRUE(m_pSystem->deleteFile(uri("a.txt").get()));
    EXPECT_FALSE(exists(path("a.txt")));
    EXPECT_FALSE(m_pSystem->deleteFile(uri("a.txt").get()));
    EXPECT_FALSE(m_pSystem->deleteFile(uri("missing/deeper").get()));
    // Mode 0444 doesn't prevent this, because removing a name needs write permission on the
    // folder, not on the file.
    EXPECT_TRUE(m_pSystem->deleteFile(uri("ro.txt").get()));
    EXPECT_FALSE(m_pSystem->deleteFile(newURI(String("http://example.org/dir")).get()));
    EXPECT_EQ(errorText([&] { m_pSystem->deleteFile(uri("dir").get()); }),
              "Error deleting the file '" + path("dir") + "' (Is a directory).");
}

TEST_F(CFileOperationsTest, DeleteFolders) {
    fs::create_directories(path("full/sub"));
    writeFile(path("full/sub/f"), "x");
    fs::create_directory(path("empty"));
    EXPECT_TRUE(m_pSystem->deleteFolder(uri("empty").get()));
    // The second call finds nothing and returns false, the same convention as deleteFile.
    EXPECT_FALSE(m_pSystem->deleteFolder(uri("empty").get()));
    // deleteFolder removes only empty folders. Content makes it throw, and deleteFolderTree is the
    // call that takes the content along.
    EXPECT_EQ(errorText([&] { m_pSystem->deleteFolder(uri("full").get()); }),
              "Error deleting the folder '" + path("full") + "' (Directory not empty).");
    writeFile(path("full/ro"), "x");
    ::chmod(path("full/ro").c_str(), 0444);
    // The tree holds a nested file and a read-only one, and the URI ends with a slash. None of
    // these may stop the deletion.
    EXPECT_TRUE(m_pSystem->deleteFolderTree(uri("full/").get()));
    EXPECT_FALSE(exists(path("full")));
    EXPECT_FALSE(m_pSystem->deleteFolderTree(uri("full").get()));
    EXPECT_FALSE(m_pSystem->deleteFolderTree(newURI(String("ftp://x/y/")).get()));
    writeFile(path("file"), "x");
    // A plain file given as the tree is an error, not a deletion, and the file stays.
    EXPECT_THROW(m_pSystem->deleteFolderTree(uri("file").get()), CError);
    EXPECT_TRUE(exists(path("file")));
}

TEST_F(CFileOperationsTest, TreeDeletionNeverFollowsLinks) {
    fs::create_directories(path("outside/keep"));
    writeFile(path("outside/keep/precious"), "x");
    writeFile(path("outside/file"), "x");
    fs::create_directories(path("tree/sub"));
    // The tree gets a link to a folder, a nested one, a link to a file and one whose target
    // doesn't exist. Each must be removed as a link: descending through either folder link would
    // delete "precious", and resolving the dangling one would fail.
    fs::create_directory_symlink(path("outside"), path("tree/linkdir"));
    fs::create_directory_symlink(path("outside/keep"), path("tree/sub/linkkeep"));
    fs::create_symlink(path("outside/file"), path("tree/linkfile"));
    fs::create_symlink(path("nowhere"), path("tree/dangling"));
    EXPECT_TRUE(m_pSystem->deleteFolderTree(uri("tree").get()));
    EXPECT_FALSE(exists(path("tree")));
    EXPECT_TRUE(exists(path("outside/keep/precious")));
    EXPECT_TRUE(exists(path("outside/file")));

    // A link given as the tree: the link goes, the target stays.
    fs::create_directory_symlink(path("outside"), path("toplink"));
    // The trailing slash matters: POSIX resolves "toplink/" to the folder behind the link, so this
    // form could reach the target where "toplink" would not.
    EXPECT_TRUE(m_pSystem->deleteFolderTree(uri("toplink/").get()));
    EXPECT_FALSE(exists(path("toplink")));
    EXPECT_TRUE(exists(path("outside/keep/precious")));
}

TEST_F(CFileOperationsTest, MoveAndCopyFiles) {
    struct SCase {
        const char* name;
        bool copy;
        bool overwrite;
        bool targetExists;
        bool fails;
    };
    // After the name, the flags are copy, overwrite, targetExists and fails. Failure is expected
    // exactly where the target exists and overwrite is false, for moves and copies alike.
    const SCase cases[] = {
        {"move to a new name", false, false, false, false},
        {"move onto a file, no overwrite", false, false, true, true},
        {"move onto a file, overwrite", false, true, true, false},
        {"copy to a new name", true, false, false, false},
        {"copy onto a file, no overwrite", true, false, true, true},
        {"copy onto a file, overwrite", true, true, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are set up again for each case, since a move consumes src and the case before
        // may have left dst behind. fs::remove doesn't mind a missing file.
        writeFile(path("src"), "new");
        fs::remove(path("dst"));
        if (c.targetExists) writeFile(path("dst"), "old");
        auto run = [&] {
            if (c.copy) m_pSystem->copyFile(uri("src").get(), uri("dst").get(), c.overwrite);
            else m_pSystem->moveFile(uri("src").get(), uri("dst").get(), c.overwrite);
        };
        if (c.fails) {
            // The message quotes both URIs, not paths, and carries no system error text.
            std::string expected = std::string(c.copy ? "Error copying file '" : "Error moving file '") +
                                   uriText("src") + "' to '" + uriText("dst") + "'.";
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const CFileError& e) {
                EXPECT_EQ(toStdString(e.getText()), expected);
            }
            // A refused operation must leave both files with their own content, so neither may be
            // touched before the clash is noticed.
            EXPECT_EQ(readFile(path("dst")), "old");
            EXPECT_EQ(readFile(path("src")), "new");
        } else {
            run();
            EXPECT_EQ(readFile(path("dst")), "new");
            // The source survives a copy and is gone after a move, so its existence must equal the
            // copy flag.
            EXPECT_EQ(exists(path("src")), c.copy);
        }
        // No temporary copies are left behind.
        size_t entries = 0;
        // Each comparison adds 1 for a name that starts with a dot and 0 otherwise. src and dst
        // don't count, while a hidden leftover would.
        for (const auto& e : fs::directory_iterator(m_folder.path())) entries += e.path().filename().string()[0] == '.';
        EXPECT_EQ(entries, 0u);
    }
    // A missing source is a CFileError, but a URI that isn't a local file is a CInvalidArgError,
    // on either side. In the last check dst exists from the final case above, so only the target
    // can be the cause.
    EXPECT_THROW(m_pSystem->copyFile(uri("missing").get(), uri("x").get(), true), CFileError);
    EXPECT_THROW(m_pSystem->moveFile(uri("missing").get(), uri("x").get(), true), CFileError);
    EXPECT_THROW(m_pSystem->moveFile(newURI(String("http://a/b")).get(), uri("x").get(), true), CInvalidArgError);
    EXPECT_THROW(m_pSystem->copyFile(uri("dst").get(), newURI(String("http://a/b")).get(), true), CInvalidArgError);
}

TEST_F(CFileOperationsTest, MoveFolders) {
    // The marker file is named after its tree, so the tests can tell which tree ended up under a
    // given name.
    auto makeTree = [&](const std::string& name, const std::string& marker) {
        fs::create_directories(path(name + "/sub"));
        writeFile(path(name + "/sub/" + marker), marker);
    };
    makeTree("a", "from-a");
    m_pSystem->moveFolder(uri("a").get(), uri("b").get(), false);
    EXPECT_TRUE(exists(path("b/sub/from-a")));
    EXPECT_FALSE(exists(path("a")));

    makeTree("c", "from-c");
    // b exists by now and overwrite is false, so the move is refused and both trees keep their
    // markers.
    EXPECT_EQ(errorText([&] { m_pSystem->moveFolder(uri("c").get(), uri("b").get(), false); }),
              "Error moving folder '" + uriText("c") + "' to '" + uriText("b") + "'.");
    EXPECT_TRUE(exists(path("b/sub/from-a")));
    EXPECT_TRUE(exists(path("c/sub/from-c")));

    // Replacing a folder that is not empty: the old content goes entirely.
    m_pSystem->moveFolder(uri("c/").get(), uri("b/").get(), true);
    EXPECT_TRUE(exists(path("b/sub/from-c")));
    // Merging the two trees would leave from-a next to from-c, so its absence shows that b was
    // replaced as a whole.
    EXPECT_FALSE(exists(path("b/sub/from-a")));
    EXPECT_FALSE(exists(path("c")));

    // A failing replacement keeps the destination.
    writeFile(path("plain"), "x");
    EXPECT_THROW(m_pSystem->moveFolder(uri("plain").get(), uri("b").get(), true), CFileError);
    EXPECT_TRUE(exists(path("b/sub/from-c")));
}

TEST_F(CFileOperationsTest, MovesAcrossFileSystems) {
    // A plain rename can't cross file systems, so these moves have to copy and then delete.
    // Differing st_dev values prove that there really are two; otherwise the test is skipped
    // because it would only repeat the simple case.
    struct stat here {}, shm {};
    if (::stat(m_folder.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    // mkdtemp writes the final name over the X characters, so this must be a writable array and is
    // read only after the call.
    char pattern[] = "/dev/shm/system-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = pattern;
    // The folder in /dev/shm lies outside the fixture's folder. A destructor removes it even when
    // a failed ASSERT leaves the test early.
    struct SCleanup {
        std::string p;
        ~SCleanup() { fs::remove_all(p); }
    } cleanup{other};
    auto otherURI = [&](const std::string& name) { return pathToURI(String::fromUTF8(other + "/" + name)); };

    writeFile(path("f"), "content");
    ::chmod(path("f").c_str(), 0640);
    writeFile(other + "/g", "old");
    // The overwrite rule must hold on the copying path as well: the refused move leaves "old" in
    // g, and the next one replaces it.
    EXPECT_THROW(m_pSystem->moveFile(uri("f").get(), otherURI("g").get(), false), CFileError);
    EXPECT_EQ(readFile(other + "/g"), "old");
    m_pSystem->moveFile(uri("f").get(), otherURI("g").get(), true);
    EXPECT_EQ(readFile(other + "/g"), "content");
    // Mode 0640 is read and write for the owner and read for the group. A newly created file would
    // get default permissions, so the mode has to be carried over explicitly.
    EXPECT_EQ(fs::status(other + "/g").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(exists(path("f")));

    fs::create_directories(path("tree/sub"));
    writeFile(path("tree/sub/x"), "x");
    // The relative target still resolves once the whole tree has moved. The link must arrive as a
    // link, not as a copy of x.
    fs::create_symlink("sub/x", path("tree/link"));
    // The destination already holds a folder named "old", which must vanish, as in the move within
    // one file system.
    fs::create_directories(other + "/tree/old");
    m_pSystem->moveFolder(uri("tree").get(), otherURI("tree").get(), true);
    EXPECT_EQ(readFile(other + "/tree/sub/x"), "x");
    EXPECT_TRUE(fs::is_symlink(other + "/tree/link"));
    EXPECT_FALSE(exists(other + "/tree/old"));
    EXPECT_FALSE(exists(path("tree")));

    // Copies in the other direction, from /dev/shm to the test folder, and the source must remain.
    m_pSystem->copyFile(otherURI("g").get(), uri("copy").get(), false);
    EXPECT_EQ(readFile(path("copy")), "content");
    EXPECT_TRUE(exists(other + "/g"));
}

TEST_F(CFileOperationsTest, CreateFolders) {
    fs::create_directory(path("a"));
    // Missing parents are created too, here b and then c. The flag asks that the last folder be
    // new: true makes an existing one an error, while false accepts it, as the next call shows.
    m_pSystem->createFolder(uri("a/b/c").get(), true);
    EXPECT_TRUE(fs::is_directory(path("a/b/c")));
    m_pSystem->createFolder(uri("a/b/c").get(), false);
    EXPECT_EQ(errorText([&] { m_pSystem->createFolder(uri("a/b/c").get(), true); }),
              "Error creating the folder '" + uriText("a/b/c") + "' (File exists).");
    // A folder URI ending with "/" that did not exist is new, not a clash.
    m_pSystem->createFolder(uri("x/y/").get(), true);
    EXPECT_TRUE(fs::is_directory(path("x/y")));
    // The same call succeeded just above, so only the folder it created can make this one fail.
    EXPECT_THROW(m_pSystem->createFolder(uri("x/y/").get(), true), CError);
    writeFile(path("file"), "x");
    // With false an existing folder is accepted, but an existing file is not, either as the target
    // itself or as a parent of it.
    EXPECT_THROW(m_pSystem->createFolder(uri("file").get(), false), CError);
    EXPECT_THROW(m_pSystem->createFolder(uri("file/sub").get(), false), CError);
}

TEST_F(CFileOperationsTest, RecyclingMovesIntoTheTrash) {
    CEnvironment env;
    const std::string data = path("data");
    // Redirects the trash into the test folder, so the user's own trash stays untouched. It must
    // be set before the first recycle call.
    env.set("XDG_DATA_HOME", data.c_str());
    writeFile(path("a b.txt"), "first");
    EXPECT_TRUE(m_pSystem->recycleFile(uri("a b.txt").get()));
    EXPECT_FALSE(exists(path("a b.txt")));
    EXPECT_EQ(readFile(data + "/Trash/files/a b.txt"), "first");
    const std::string info = readFile(data + "/Trash/info/a b.txt.trashinfo");
    // The 19 characters are the 12 of the header, a line break and the 6 of "Path=/". This checks
    // that the header comes first and that the path is absolute.
    EXPECT_EQ(info.substr(0, 19), "[Trash Info]\nPath=/");
    // The space in the name is written as %20. The folder part is compared as it stands, so the
    // temporary path must not contain characters that need encoding.
    EXPECT_NE(info.find("Path=" + std::string(m_folder.path()) + "/a%20b.txt\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);

    // The same name again gets a name of its own in the trash.
    writeFile(path("a b.txt"), "second");
    EXPECT_TRUE(m_pSystem->recycleFile(uri("a b.txt").get()));
    // The number goes after the whole name, giving "a b.txt.2" rather than "a b.2.txt". The info
    // file takes the same name plus its suffix, which keeps the pair together.
    EXPECT_EQ(readFile(data + "/Trash/files/a b.txt.2"), "second");
    EXPECT_TRUE(exists(data + "/Trash/info/a b.txt.2.trashinfo"));

    fs::create_directories(path("folder/sub"));
    // The folder moves with its content, and the trailing slash doesn't become part of its name in
    // the trash.
    EXPECT_TRUE(m_pSystem->recycleFolder(uri("folder/").get()));
    EXPECT_TRUE(fs::is_directory(data + "/Trash/files/folder/sub"));
    EXPECT_FALSE(exists(path("folder")));

    EXPECT_FALSE(m_pSystem->recycleFile(uri("missing").get()));
    EXPECT_FALSE(m_pSystem->recycleFolder(uri("missing/").get()));
    // Recycling something that doesn't exist must not leave an info entry without a matching item.
    EXPECT_FALSE(exists(data + "/Trash/info/missing.trashinfo"));
}

TEST_F(CFileOperationsTest, URIsNamingNoLocalFileTouchNothing) {
    // "%00" once cut the path short ("project%00/cache/" named "project"),
    // and "file://host/p" named "/p".
    fs::create_directories(path("project/src"));
    writeFile(path("project/src/main.cpp"), "x");
    writeFile(path("project/file"), "x");
    const std::string project = "file://" + path("project");
    // The first two texts contain an encoded zero byte, the last two a foreign host. Each pair has
    // one aimed at the folder and one at the file, so both kinds of operation are exposed to a
    // wrongly shortened path.
    const std::string cases[] = {
        project + "%00/cache/",
        project + "/file%00.bak",
        "file://otherhost" + path("project"),
        "file://otherhost" + path("project/file"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        P<CURI> u = newURI(String::fromUTF8(text));
        P<IURI> copy = uri("copy");
        // Such a URI is treated like a missing item: the checks, deletions and recycling return
        // false, and the size throws. Copy, move and create can't report that by result, so they
        // throw.
        EXPECT_FALSE(m_pSystem->fileExists(u.get()));
        EXPECT_FALSE(m_pSystem->folderExists(u.get()));
        EXPECT_THROW(m_pSystem->getFileSize(u.get()), CFileNotFoundError);
        EXPECT_FALSE(m_pSystem->deleteFile(u.get()));
        EXPECT_FALSE(m_pSystem->deleteFolder(u.get()));
        EXPECT_FALSE(m_pSystem->deleteFolderTree(u.get()));
        EXPECT_FALSE(m_pSystem->recycleFile(u.get()));
        EXPECT_FALSE(m_pSystem->recycleFolder(u.get()));
        EXPECT_THROW(m_pSystem->copyFile(u.get(), copy.get(), true), CError);
        // Here the source is valid and the bad URI is the target, so both sides of a copy are
        // covered.
        EXPECT_THROW(m_pSystem->copyFile(uri("project/file").get(), u.get(), true), CError);
        EXPECT_THROW(m_pSystem->moveFile(u.get(), copy.get(), true), CError);
        EXPECT_THROW(m_pSystem->moveFolder(uri("project").get(), u.get(), true), CError);
        EXPECT_THROW(m_pSystem->createFolder(u.get(), false), CError);
        // Checked after every text, so a loss is reported under the URI that caused it. The files
        // are created once and must survive all four rounds.
        EXPECT_TRUE(exists(path("project/src/main.cpp")));
        EXPECT_TRUE(exists(path("project/file")));
        EXPECT_FALSE(exists(path("copy")));
    }
}

TEST_F(CFileOperationsTest, CopyingAFifoFailsAtOnce) {
    // Opening a FIFO used to wait for a writer forever.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // A regression here would hang the test rather than fail it, since no process writes to this
    // FIFO.
    EXPECT_THROW(m_pSystem->copyFile(uri("fifo").get(), uri("copy").get(), true), CError);
    EXPECT_FALSE(exists(path("copy")));
}

TEST_F(CFileOperationsTest, TrashFoldersMustBeTheUsersOwn) {
    // A trash on a shared volume may have been planted by someone else.
    fs::create_directories(path("mine"));
    // Each row's make function builds a candidate at the given path, and usable tells whether
    // prepareTrashFolder should accept it. std::function is needed because some of the lambdas
    // capture this.
    struct {
        const char* name;
        std::function<void(const std::string&)> make;
        bool usable;
    } cases[] = {
        {"missing", [](const std::string&) {}, true},
        {"private", [](const std::string& p) { fs::create_directories(p + "/files"); ::chmod(p.c_str(), 0700); }, true},
        {"link", [this](const std::string& p) { fs::create_directory_symlink(path("mine"), p); }, false},
        {"open", [](const std::string& p) { fs::create_directory(p); ::chmod(p.c_str(), 0777); }, false},
        {"openfiles", [](const std::string& p) {
             // The open mode is on the files subfolder, so checking the trash folder alone isn't
             // enough. 0773 leaves it writable for group and others. chmod sets it because modes
             // given at creation are reduced by the umask.
             fs::create_directories(p + "/files");
             ::chmod((p + "/files").c_str(), 0773);
         }, false},
        {"linkinfo", [this](const std::string& p) {
             // The trash folder is a real one, but its info entry is a link, so links must be
             // noticed one level down as well.
             fs::create_directory(p);
             fs::create_directory_symlink(path("mine"), p + "/info");
         }, false},
        {"file", [](const std::string& p) { writeFile(p, "x"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string trash = path(c.name);
        c.make(trash);
        // prepareTrashFolder returns 0 for a usable folder and another value when it refuses.
        EXPECT_EQ(win32::prepareTrashFolder(trash) == 0, c.usable);
    }
    // A trash that doesn't exist is not merely accepted but created, with both of its subfolders.
    EXPECT_TRUE(fs::is_directory(path("missing/files")) && fs::is_directory(path("missing/info")));
    // Both link cases point to this folder. It must still be empty, which shows that nothing was
    // created through a link before the refusal.
    EXPECT_TRUE(fs::is_empty(path("mine")));
    // Giving a folder to another user takes root rights, so this part is left out for other users.
    if (::getuid() == 0) {
        // Someone else's folder, even one without open permissions.
        fs::create_directory(path("theirs"));
        ASSERT_EQ(::chown(path("theirs").c_str(), 65534, 65534), 0);
        EXPECT_NE(win32::prepareTrashFolder(path("theirs")), 0);
    }
}

TEST(SystemText, ParametersAreReplacedOnce) {
    // The id is unknown, so the default text is used. Replacement is a single pass: the %B%
    // brought in by the value of %A% stays as text, where a second pass would turn it into "value
    // with b inside".
    String text = CSystem::formatText(String("no.such.id"), String("'%A%' and '%B%'"),
                                      {{"%A%", String("value with %B% inside")}, {"%B%", String("b")}});
    EXPECT_EQ(toStdString(text), "'value with %B% inside' and 'b'");
}
