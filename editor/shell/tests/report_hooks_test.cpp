// The program entry's two steps over a services object of the test's own:
// the crash handler writes the services object's crash-log file, and the
// problem report is built from its misc folder, log and languages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "appbase/wxutil/LocaleManager.h"
#include "base/win32/SystemShell.h"
#include "editor/shell/ProblemReportHooks.h"
#include "editor/shell/tests/ServicesFixture.h"

namespace fs = std::filesystem;

namespace {

const bool g_localizer = wxutil::installStringLocalizer();
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

class ReportHooksTest : public vltest::CServicesTest {
protected:
    // The base step comes first because it points the temporary and settings folders at private
    // ones before the services object is made. The misc folder is filled here since makeServices()
    // creates only the checked data folders.
    void SetUp() override {
        CServicesTest::SetUp();
        fs::create_directories(program() + "/misc");
        for (const char* name : {"problemreport.html", "brindellLogo.png"}) {
            fs::copy_file(std::string(SHIPPED_MISC_DIR) + "/" + name, program() + "/misc/" + name);
        }
        m_services = makeServices();
        // Page launches are recorded in m_opened instead of starting a program. The call returns
        // the launcher it replaced, which TearDown puts back.
        m_oldLauncher = peru::win32::setShellLauncher(
            [this](const std::vector<std::string>& arguments) { m_opened.push_back(arguments); });
    }
    void TearDown() override {
        // The recording launcher captures this fixture, so it has to be gone before the fixture is
        // destroyed.
        peru::win32::setShellLauncher(m_oldLauncher);
        // Released before the base step resets the service hooks.
        m_services = nullptr;
        CServicesTest::TearDown();
    }
    std::string tempFolder() const { return m_services->getTempDir().GetFullPath().utf8_string(); }

    peru::P<med::CRivazAdozezApp> m_services;
    peru::win32::ShellLauncher m_oldLauncher;
    std::vector<std::vector<std::string>> m_opened;
};

TEST_F(ReportHooksTest, TheReportIsMadeFromTheServicesObject) {
    // Without a log there is nothing to report.
    med::makeProblemReport(*m_services);
    EXPECT_TRUE(m_opened.empty());

    {
        // The guard lives only in this inner block, so it covers the making of the log manager and
        // nothing after it.
        vltest::CDisplayVariable none(nullptr);
        m_services->setLogManager(peru::makeObject<wxutil::CLogManager>(
            m_services->getTempFile("med.log").GetFullPath(), "1.0.0.14 (0001)", "med.log"));
    }
    m_services->logInfo("what support should see");
    med::makeProblemReport(*m_services);
    ASSERT_EQ(m_opened.size(), 1u);
    // The page is the second argument handed to the launcher; at() throws if there is none.
    const std::string page = m_opened[0].at(1);
    // The temporary folder's path ends in "/".
    EXPECT_EQ(page.substr(0, tempFolder().size()), tempFolder());
    // No further "/" after the folder's own: the page lies directly in the temporary folder, not
    // in one below it.
    EXPECT_EQ(page.find('/', tempFolder().size()), std::string::npos) << page;
    // The name is "cmn", eight capital hexadecimal digits and ".htm", for example
    // "cmn0012ABCD.htm".
    EXPECT_TRUE(std::regex_match(fs::path(page).filename().string(), std::regex("cmn[0-9A-F]{8}\\.htm")));
    const std::string text = vltest::readFile(page);
    EXPECT_NE(text.find("what support should see"), std::string::npos);
    EXPECT_NE(text.find("name=\"version\" value=\"1.0.0.14 (0001)\""), std::string::npos);
    EXPECT_NE(text.find("name=\"lang\" value=\"" + m_services->getLanguage().utf8_string() + "\""), std::string::npos);
    // The tag comes as UTF-16 and is narrowed unit by unit, which keeps the text intact as long as
    // it is ASCII, as in "en-US".
    const std::string systemTag = [] {
        const std::u16string tag = wxutil::CLocaleManager::getSystemLanguageTag().getText();
        return std::string(tag.begin(), tag.end());
    }();
    EXPECT_NE(text.find("name=\"syslang\" value=\"" + systemTag + "\""), std::string::npos);
    EXPECT_TRUE(fs::exists(tempFolder() + "/brindellLogo.png"));
}

// The fault is the point: the undefined-behaviour checks must not stop it first.
__attribute__((no_sanitize("undefined"), noinline)) void writeThroughNull() {
    // Read from a volatile so the compiler cannot turn the store into a trap.
    volatile int* volatile target = nullptr;
    *target = 1;
}

TEST_F(ReportHooksTest, ACrashWritesTheServicesObjectsCrashLog) {
    const std::string log = m_services->getCrashLogFile().GetFullPath().utf8_string();
    // The crash happens in a child, so the test program survives to read the log that the child
    // leaves.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit skips the exit handlers and the test framework's state that the child inherited.
        // Code 3 means that the handler was not installed, code 4 that the write did not fault.
        if (!med::installEditorCrashHandler(*m_services)) ::_exit(3);
        writeThroughNull();
        ::_exit(4);
    }
    int status = 0;
    // Waiting for the child's end also makes sure that the log is finished before it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The process must still die of the signal after the handler has written its log. An ordinary
    // exit fails here and prints the raw status, 768 for code 3.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    EXPECT_EQ(log.substr(log.rfind('/') + 1), "crashlog.log");
    const std::string text = vltest::readFile(log);
    // rfind with position 0 only tries the start of the text, so the log has to begin with this
    // header.
    EXPECT_EQ(text.rfind("Brindell Vistalume 1.0.0\n\n\nFatal Exception at 0x", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("Attempted to read/write at 0x00000000\n"), std::string::npos);
}

}  // namespace
