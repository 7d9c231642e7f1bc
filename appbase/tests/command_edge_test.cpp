// The command edge: errors of every family caught, logged and shown in a
// message box answered through the modal dialog hook, on the test program's
// Xvfb; the program's replacements of the log, the text and the caption.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/wxutil/CommandEdge.h"
#include "base/object/Error.h"

using wxutil::commandErrorHandling;
using wxutil::runCommand;

namespace {

// Registered while the file's static objects are set up, before any test runs. gtest owns the
// environment from then on and deletes it, so the pointer must not be deleted here.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

class CommandEdgeTest : public ::testing::Test {
protected:
    // The handling is one object shared by the whole process. Assigning a default one drops the
    // test's replacements, among them a log lambda that refers to a local vector already gone when
    // this runs.
    void TearDown() override { commandErrorHandling() = wxutil::SCommandErrorHandling(); }
    // gtest builds a new fixture for each test, so the list of messages starts empty every time.
    vltest::CModalScript m_answers;
};

TEST_F(CommandEdgeTest, ABodyWithoutErrorRunsOnceAndShowsNothing) {
    int runs = 0;
    EXPECT_TRUE(runCommand(nullptr, [&runs] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(m_answers.messages.empty());
}

TEST_F(CommandEdgeTest, EveryErrorIsLoggedAndShownUnderTheCaptionError) {
    vltest::CTempFolder folder;
    commandErrorHandling().logManager =
        peru::makeObject<wxutil::CLogManager>(wxString::FromUTF8((folder / "med.log").c_str()), "1.0", "med.log");
    const struct {
        const char* name;
        std::function<void()> body;
        // Serves twice: as the whole text of the box and, after "Exception: ", as a part of the
        // log. A thrown int carries no text, so a fixed one stands in for it.
        const char* text;
    } cases[] = {
        {"base library", [] { throw peru::CError(peru::String("base failed"), peru::String("TestError")); },
         "base failed"},
        {"standard", [] { throw std::runtime_error("standard failed"); }, "standard failed"},
        {"other", [] { throw 42; }, "unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages pile up over the cases. Without this the second case would count two
        // instead of one.
        m_answers.messages.clear();
        EXPECT_FALSE(runCommand(nullptr, c.body));
        ASSERT_EQ(m_answers.messages.size(), 1u);
        EXPECT_EQ(m_answers.messages[0].caption, "Error");
        EXPECT_EQ(m_answers.messages[0].text, c.text);
        // Read anew in each round and only searched, because lines of earlier cases may still be
        // in the file.
        const std::string log = vltest::readFile(folder / "med.log");
        EXPECT_NE(log.find(std::string("Exception: ") + c.text), std::string::npos) << log;
    }
}

TEST_F(CommandEdgeTest, TheProgramsLogTextAndCaptionAreUsed) {
    std::vector<std::string> logged;
    commandErrorHandling().log = [&logged](const std::exception_ptr& error) {
        logged.push_back(wxutil::describeCommandError(error).utf8_string());
    };
    commandErrorHandling().describe = [](const std::exception_ptr& error) {
        // Builds on the default description, which therefore must not call the replacement in
        // turn. The log above asks for the default itself, so it gets "it failed" while the box
        // gets "described: it failed".
        return "described: " + wxutil::describeCommandError(error);
    };
    commandErrorHandling().caption = [] { return wxString("Fehler"); };
    EXPECT_FALSE(runCommand(nullptr, [] { throw std::runtime_error("it failed"); }));
    EXPECT_EQ(logged, (std::vector<std::string>{"it failed"}));
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0].caption, "Fehler");
    EXPECT_EQ(m_answers.messages[0].text, "described: it failed");
}

TEST_F(CommandEdgeTest, FailingReplacementsStillLeaveTheMessage) {
    // Two replacements throw and the caption comes back empty. The box must then fall back to the
    // text of the first error, not "log failed" or "describe failed", and to the caption "Error".
    commandErrorHandling().log = [](const std::exception_ptr&) { throw std::runtime_error("log failed"); };
    commandErrorHandling().describe = [](const std::exception_ptr&) -> wxString {
        throw std::runtime_error("describe failed");
    };
    commandErrorHandling().caption = [] { return wxString(); };
    EXPECT_FALSE(runCommand(nullptr, [] { throw std::runtime_error("it failed"); }));
    ASSERT_EQ(m_answers.messages.size(), 1u);
    EXPECT_EQ(m_answers.messages[0].text, "it failed");
    EXPECT_EQ(m_answers.messages[0].caption, "Error");
}

}  // namespace
