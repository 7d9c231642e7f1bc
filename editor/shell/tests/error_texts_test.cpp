// The error formatters, writing through a services object of the test's own
// into its log file: labels, values, null texts, Latin-1 texts of
// std::exception, and silence without a log manager.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/Factories.h"
#include "editor/shell/tests/LogFixture.h"

namespace {

// Both globals are set up before main, in this order: googletest has to know an environment before
// the tests are run, and it takes ownership of the object.
const bool g_localizer = wxutil::installStringLocalizer();
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// An error whose what() answers null, as a foreign class may.
class CSilentError : public std::exception {
public:
    const char* what() const noexcept override { return nullptr; }
};

class ErrorTextsTest : public vltest::CLogWritingTest {};

TEST_F(ErrorTextsTest, ApplicationErrorGivesItsFourGetters) {
    med::logMedError(med::CError(19, "x"), m_services.get());
    // Ten lines: the header, the title, then a label and a value for each getter. The error has no
    // XML, and its null still takes up a line, an empty one.
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: med::IError", "e.getCode()", "19",
                                                   "e.getString()", "x", "e.getWhat()", "CouldNotCreateDirectory",
                                                   "e.getXML()", ""}));
}

TEST_F(ErrorTextsTest, UnnamedCodesAndForeignLetters) {
    // The literal is split because "e" is a hexadecimal digit: written in one piece, the escape
    // would go on as \x9fe.
    med::logMedError(med::CError(-3, wxString::FromUTF8("Stra\xc3\x9f" "e")), m_services.get());
    const std::vector<std::string> lines = written();
    // An assertion, since the indexes below would otherwise read past the end of a shorter log.
    // Labels stand at 2, 4 and 6, their values at 3, 5 and 7.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[3], "-3");
    EXPECT_EQ(lines[5], "Stra\xc3\x9f" "e");
    EXPECT_EQ(lines[7], "unknown");
}

TEST_F(ErrorTextsTest, BaseLibraryErrorGivesTypeAndText) {
    // The constructor takes the text first and the type second; the log gives them the other way
    // round.
    med::logPeruError(peru::CError(peru::String("no way"), peru::String("IOError")), m_services.get());
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: peru::CError", "pErr->getType()", "IOError",
                                                   "pErr->getText()", "no way"}));
    // A null type is "Error".
    med::logPeruError(peru::CError(peru::String("plain")), m_services.get());
    // written() starts at the opening report each time, so the first entry is read again: six
    // lines from each error, and the second type value at 6 + 3 = 9.
    const std::vector<std::string> lines = written();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[9], "Error");
}

TEST_F(ErrorTextsTest, StandardExceptionTextIsLatin1AndMayBeMissing) {
    med::logStdException(std::runtime_error("boom"), m_services.get());
    med::logStdException(std::runtime_error("caf\xe9"), m_services.get());
    // With a null what() the label is dropped together with the value, so this entry ends after
    // its title: 4 + 4 + 2 lines in all.
    med::logStdException(CSilentError(), m_services.get());
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: std::exception", "pErr->what()", "boom",
                                                   "[Error]", "Exception: std::exception", "pErr->what()",
                                                   "caf\xc3\xa9", "[Error]", "Exception: std::exception"}));
}

// The text a command's error dialog shows, family by family; a foreign
// describer is asked first and may pass an error on.
TEST(ErrorDescriptionTest, EachFamilyShowsItsTextAndAForeignDescriberGoesFirst) {
    // The errors are held as exception_ptr, which can carry any thrown type, even the plain int
    // that belongs to no family and gets the last fallback text.
    const struct {
        std::exception_ptr error;
        const char* shown;
    } cases[] = {
        {std::make_exception_ptr(med::CError(19, "no folder")), "no folder"},
        {std::make_exception_ptr(peru::CError(peru::String("no way"))), "no way"},
        {std::make_exception_ptr(std::runtime_error("caf\xe9")), "caf\xc3\xa9"},
        {std::make_exception_ptr(CSilentError()), "std::exception"},
        {std::make_exception_ptr(42), "unknown exception"},
    };
    for (const auto& c : cases) EXPECT_EQ(med::describeError(c.error), wxString::FromUTF8(c.shown));

    // The describer is asked through a global. Returning false hands the error on to the built-in
    // families, and the text is then theirs.
    med::foreignErrorDescriber() = [](const std::exception_ptr& error, wxString& text) {
        try {
            // Rethrowing is the way to learn the type behind an exception_ptr; the catch-all below
            // keeps other types from leaving the describer.
            std::rethrow_exception(error);
        } catch (int code) {
            text = wxString::Format("foreign %d", code);
            return true;
        } catch (...) {
            return false;
        }
    };
    // The same int gave "unknown exception" above, so the describer's answer comes before the
    // fallback.
    EXPECT_EQ(med::describeError(std::make_exception_ptr(42)), "foreign 42");
    EXPECT_EQ(med::describeError(std::make_exception_ptr(med::CError(19, "no folder"))), "no folder");
    // The global outlives this test; left in place, the describer would answer in later tests of
    // the same program.
    med::foreignErrorDescriber() = nullptr;
}

TEST_F(ErrorTextsTest, NothingIsWrittenWithoutALogManager) {
    // The log file itself stays on disk, so written() can still read it and would show an entry
    // that got there by another way.
    m_services->setLogManager(nullptr);
    med::logMedError(med::CError(8, "gone"), m_services.get());
    med::logPeruError(peru::CError(peru::String("gone")), m_services.get());
    med::logStdException(std::runtime_error("gone"), m_services.get());
    EXPECT_TRUE(written().empty());
}

}  // namespace
