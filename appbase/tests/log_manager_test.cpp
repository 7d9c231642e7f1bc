// The application log: entry formats, the start-up report, the process
// list, copied files and a log that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>
#include <string>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LogManager.h"
#include "base/object/Pointer.h"

using namespace wxutil;

namespace {

// Only the shape of the time is checked, as its value changes from run to run.
const std::string kTime = "\\d\\d:\\d\\d:\\d\\d";

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// What the report should say, taken from the system's own tools.
std::string expectedOsName() {
    // The shell reads os-release itself, so the expectation does not depend on the code under
    // test. The file in /etc goes first, and NAME with VERSION stands in when PRETTY_NAME is
    // empty.
    return trimmed(vltest::commandOutput(
        "sh -c '. /etc/os-release 2>/dev/null || . /usr/lib/os-release; "
        "if [ -n \"$PRETTY_NAME\" ]; then echo \"$PRETTY_NAME\"; else echo \"$NAME $VERSION\"; fi'"));
}

std::string expectedKernelVersion() {
    const std::string release = trimmed(vltest::commandOutput("uname -r"));
    std::smatch parts;
    // Takes up to three leading numbers and drops the rest: "6.8.0-45-generic" gives "6.8.0". A
    // part that is missing counts as 0, so "6.1-rc2" gives "6.1.0".
    std::regex_search(release, parts, std::regex("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    auto part = [&](int i) { return parts[i].matched ? std::to_string(std::stoul(parts[i].str())) : "0"; };
    return part(1) + "." + part(2) + "." + part(3);
}

std::string ownExeName() {
    char path[4096];
    // readlink does not end the text with a zero, so the length comes from its result. On failure
    // that is -1, and the name becomes empty.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string text(path, n > 0 ? static_cast<size_t>(n) : 0);
    // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole text is kept.
    return text.substr(text.find_last_of('/') + 1);
}

class LogManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        m_path = m_folder / "med.log";
        // The display entry is the one part of the report that depends on
        // the machine: without a display it says why.
        vltest::CDisplayVariable none(nullptr);
        // The variable object above must exist while the log is built, because the constructor
        // writes the display entry.
        m_log = peru::makeObject<CLogManager>(wxString::FromUTF8(m_path), "5.0.1", "med.log");
        // Read at once, before a test adds entries, so it holds the start-up report and nothing
        // else.
        m_sReport = vltest::readFile(m_path);
    }

    // What the calls in f append to the log.
    template <class F>
    std::string appended(F&& f) {
        // Works because the log only adds to the end of its file: everything beyond the old size
        // comes from f.
        const size_t before = vltest::readFile(m_path).size();
        f();
        return vltest::readFile(m_path).substr(before);
    }

    vltest::CTempFolder m_folder;
    std::string m_path;
    peru::P<CLogManager> m_log;
    std::string m_sReport;
};

TEST_F(LogManagerTest, StartupReportDescribesTheMachine) {
    EXPECT_EQ(std::string(m_log->getPath().utf8_str()), m_path);
    const std::string head = "\\[" + kTime + " - info\\]\n";
    // The system's name may hold dots or brackets that mean something in a pattern, so each such
    // character gets a backslash in front. In the version, "6.8.0" becomes "6\.8\.0".
    const std::string begin = "5\\.0\\.1 med\\.log\n\nOS: \"" + std::regex_replace(expectedOsName(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
                              "\"  Version: " + std::regex_replace(expectedKernelVersion(), std::regex("\\."), "\\.") +
                              "  SP: 0\\.0\nAvailable physical memory:  \\d+  MB\n";
    const std::string memory =
        "Total physical memory:      \\d+ MB\nAvailable virtual memory:   \\d+ MB\nTotal virtual memory:       \\d+ MB\n\n";
    const std::string processors = trimmed(vltest::commandOutput("getconf _NPROCESSORS_ONLN"));
    const std::string folders = "OSFolder:                   /\nTempFolder:                 [^\n]+\n";
    const std::string end = "Processorcount:             " + processors + "\n";
    // The fixture built the log without a display, so the entry has its usual head and title but
    // an error line in place of the monitors.
    const std::string display = head + "Displayinformation\nError while fetching monitor information\n\n";
    // regex_match covers the whole report, so an extra, missing or reordered line fails here.
    EXPECT_TRUE(std::regex_match(m_sReport, std::regex(head + begin + memory + folders + end + display)))
        << m_sReport;

    std::smatch total;
    // The pattern above would also accept 0 MB, so the number is read again and checked on its
    // own.
    ASSERT_TRUE(std::regex_search(m_sReport, total, std::regex("Total physical memory: +(\\d+) MB")));
    EXPECT_GT(std::stoull(total[1].str()), 0u);
}

TEST_F(LogManagerTest, EntryFormats) {
    EXPECT_TRUE(std::regex_match(appended([&] { m_log->logException("boom"); }),
                                 std::regex("\\[" + kTime + " - Error\\]\nException: boom\n")));
    // An empty text still gets its own line after the head.
    EXPECT_TRUE(std::regex_match(appended([&] { m_log->logInfo(""); }), std::regex("\\[" + kTime + " - info\\]\n\n")));
    // The line feed at the end is added without looking at the text, so a text that already has
    // one is followed by an empty line. There is no head here.
    EXPECT_EQ(appended([&] { m_log->logText("ends in a line feed\n"); }), "ends in a line feed\n\n");
    // With false as the third argument the head is left out, and the category with it.
    EXPECT_EQ(appended([&] { m_log->write("ignored", "bare", false); }), "bare\n");
    EXPECT_TRUE(std::regex_match(appended([&] { m_log->write("custom", "a\nb", true); }),
                                 std::regex("\\[" + kTime + " - custom\\]\na\nb\n")));
    // Every entry is on disk when the call returns: nothing is held open.
    EXPECT_EQ(vltest::readFile(m_path).substr(0, m_sReport.size()), m_sReport);
}

TEST_F(LogManagerTest, NonAsciiTextIsWrittenAsUtf8) {
    // Holds characters of two, three and four bytes in UTF-8, so a loss outside the first 65536
    // code points would show as well.
    const std::string text = "Pfad /home/j\xC3\xBCrgen/\xE2\x82\xAC \xF0\x9F\x8E\xA5 \xE6\x97\xA5\xE6\x9C\xAC";
    const std::string entries = appended([&] {
        m_log->logInfo(wxString::FromUTF8(text));
        m_log->logText(wxString::FromUTF8(text));
        m_log->write(wxString::FromUTF8("Kategorie \xC3\xA4"), "x", true);
    });
    // logText writes no head, so its text follows directly on the line that logInfo wrote.
    EXPECT_NE(entries.find(text + "\n" + text + "\n"), std::string::npos);
    EXPECT_NE(entries.find(" - Kategorie \xC3\xA4]"), std::string::npos);
    // iconv fails on the first invalid sequence, so an exit code of 0 means that the whole file is
    // valid UTF-8.
    EXPECT_EQ(std::system(("iconv -f UTF-8 -t UTF-8 '" + m_path + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_F(LogManagerTest, ProcessListNamesThisProcess) {
    const std::string list = appended([&] { m_log->writeProcessList(); });
    ASSERT_TRUE(std::regex_search(list, std::regex("^\\[" + kTime + " - info\\]\nProcesslist\n"))) << list;
    const std::string own = "ProcessId: " + std::to_string(::getpid()) + " Parent: " + std::to_string(::getppid()) +
                            " Exename: " + ownExeName() + "\n";
    // The line feeds on both sides make this a match of a whole line.
    EXPECT_NE(list.find("\n" + own), std::string::npos) << list;
    // Line by line: one pattern over the whole list would recurse too deep.
    std::vector<std::string> lines;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Four lines are the least possible: the head, the title, one process and the empty line that
    // ends the entry.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "");
    const std::regex record("ProcessId: \\d+ Parent: \\d+ Exename: .*");
    // Starts after the head and the title and stops before the empty last line. The name may be
    // empty, which the pattern allows.
    for (size_t i = 2; i + 1 < lines.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], record)) << lines[i];
}

TEST_F(LogManagerTest, CopiedFiles) {
    ASSERT_EQ(::mkdir((m_folder / "sub").c_str(), 0700), 0);
    vltest::writeFile(m_folder / "sub/notes.txt", "line 1\nline 2 \xC3\xA4");
    // Only the file name is logged, not its folder. The content has no line feed at its end, so
    // the log supplies one.
    EXPECT_TRUE(std::regex_match(appended([&] { m_log->logFile(wxFileName(wxString::FromUTF8(m_folder / "sub/notes.txt"))); }),
                                 std::regex("\\[" + kTime + " - file\\]\nnotes\\.txt\nline 1\nline 2 \xC3\xA4\n")));
    // A file that does not exist still gets its entry, with an empty line in place of the content.
    EXPECT_TRUE(std::regex_match(appended([&] { m_log->logFile(wxFileName(wxString::FromUTF8(m_folder / "gone.txt"))); }),
                                 std::regex("\\[" + kTime + " - file\\]\ngone\\.txt\n\n")));
}

// Makes file checks of this thread use another user's rights, so that a
// read-only folder stays read-only even for root.
class CFileSystemUser {
public:
    // The call returns the previous id, which the destructor sets again. It is made directly
    // through syscall and affects the calling thread alone. Going from root to another id also
    // takes away root's power to ignore file modes.
    explicit CFileSystemUser(uid_t user) : m_previous(static_cast<uid_t>(::syscall(SYS_setfsuid, user))) {}
    ~CFileSystemUser() { ::syscall(SYS_setfsuid, m_previous); }

private:
    uid_t m_previous;
};

TEST(LogManagerFailureTest, AReadOnlyFolderTakesNothingAndRaisesNothing) {
    vltest::CTempFolder folder;
    ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0555), 0);
    // The other user must be able to pass through the outer folder; otherwise the writes would
    // fail for that reason and not because of the locked folder.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    vltest::writeFile(folder / "content.txt", "content");
    const std::string path = folder / "locked/med.log";
    std::unique_ptr<CFileSystemUser> user;
    // Needed only for root, who could write in spite of the mode. The object is declared after the
    // folder, so it is destroyed first and root's rights are back by then.
    if (::geteuid() == 0) user = std::make_unique<CFileSystemUser>(65534);
    // Tries the real thing before trusting the mode: if a file can be created here after all, the
    // test would prove nothing and is skipped.
    if (FILE* probe = std::fopen((folder / "locked/probe").c_str(), "a")) {
        std::fclose(probe);
        GTEST_SKIP() << "this user can write into a read-only folder";
    }

    vltest::CDisplayVariable none(nullptr);
    peru::P<CLogManager> log;
    // Covers the constructor as well as each kind of entry, since the start-up report is the first
    // thing that cannot be written.
    ASSERT_NO_THROW({
        log = peru::makeObject<CLogManager>(wxString::FromUTF8(path), "5.0.1", "med.log");
        log->logText("text");
        log->logInfo("info");
        log->logException("boom");
        log->write("c", "t", true);
        log->logFile(wxFileName(wxString::FromUTF8(folder / "content.txt")));
        log->writeDisplayInfo();
        log->writeProcessList();
    });
    // Checks the path itself, and the next line the whole folder, so a log or temporary file under
    // another name would be noticed too.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "locked"));
}

}  // namespace
