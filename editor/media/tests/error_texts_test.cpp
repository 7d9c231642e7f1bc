// The engine client's error formatters, writing into the log of a services
// object of the test's own.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/shell/ErrorTexts.h"
#include "editor/shell/Factories.h"
#include "editor/shell/tests/LogFixture.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/EngineErrorTexts.h"
#include "editor/media/PlayerError.h"
#include "editor/media/ReelforgeError.h"
#include "editor/media/tests/MediaTestSupport.h"

namespace {

// An engine error of the test's own; counts its destruction.
class CEngineError final : public reelforge::IError {
public:
    // The counter may be null where a test does not look at it. The XML text is kept as a bare
    // pointer, so it must outlive the error, as a string literal does.
    explicit CEngineError(int* destroyed, const char* xml = "<error/>") : m_pDestroyed(destroyed), m_sXml(xml) {}
    // Ends the object with delete this, so it may be called once, and only on an object made with
    // new. The count is raised first, while the member still exists.
    void destroy() override {
        if (m_pDestroyed) ++*m_pDestroyed;
        delete this;
    }
    int32_t getCode() const override { return 12; }
    const char* getString() const override { return "bad clip"; }
    const char* getWhat() const override { return "ClipError"; }
    int32_t getAdditionalCode() const override { return -4; }
    const char* getXML() const override { return m_sXml; }

private:
    int* m_pDestroyed;
    const char* m_sXml;
};

class EngineErrorTextsTest : public vltest::CLogWritingTest {};

TEST_F(EngineErrorTextsTest, ClientErrorWritesItsOwnThenTheEnginesValues) {
    int destroyed = 0;
    {
        // The wrapper owns the engine error from here. The inner block ends its life, so the count
        // below proves exactly one destruction, and that logging did not take the error over.
        const med::CReelforgeError error(new CEngineError(&destroyed));
        med::logReelforgeClientError(error, m_services.get());
    }
    EXPECT_EQ(destroyed, 1);
    // Two groups, each opened by its own [Error]: the wrapper's four values with the what-text
    // before the string, then the engine's five with the string before the what-text. The
    // comparison fixes this order as well as the values.
    EXPECT_EQ(written(),
              (std::vector<std::string>{"[Error]", "Exception: CReelforgeError", "e.getCode()", "12", "e.getWhat()",
                                        "ClipError", "e.getString()", "bad clip", "e.getXML()", "<error/>", "[Error]",
                                        "Exception: CReelforgeError included reelforge::IError", "pError->getCode()",
                                        "12", "pError->getString()", "bad clip", "pError->getWhat()", "ClipError",
                                        "pError->getAdditionalCode()", "-4", "pError->getXML()", "<error/>"}));
}

TEST_F(EngineErrorTextsTest, ClientErrorWithoutEngineErrorWritesFiveEntries) {
    // With no engine error the wrapper answers 0 and empty texts, and the second group is left
    // out.
    med::logReelforgeClientError(med::CReelforgeError(nullptr), m_services.get());
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: CReelforgeError", "e.getCode()", "0",
                                                   "e.getWhat()", "", "e.getString()", "", "e.getXML()", ""}));
}

TEST_F(EngineErrorTextsTest, EngineErrorWritesItsFiveValues) {
    // The null XML text must reach the log as an empty string.
    CEngineError* error = new CEngineError(nullptr, nullptr);
    med::logReelforgeError(*error, m_services.get());
    // The formatter takes a reference and leaves ownership here, so the test destroys the error
    // itself.
    error->destroy();
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: reelforge::IError", "e.getCode()", "12",
                                                   "e.getString()", "bad clip", "e.getWhat()", "ClipError",
                                                   "e.getAdditionalCode()", "-4", "e.getXML()", ""}));
}

// What a command's error dialog shows: the player's and the engine's own
// texts, the what-text where the text is empty, never "unknown exception".
TEST(EngineErrorDescriptionTest, EngineAndPlayerErrorsShowTheirOwnTexts) {
    CEngineError* engine = new CEngineError(nullptr);
    // A thrown pointer to const does not match a handler for a plain pointer, so this case fails
    // if the describer catches only the latter.
    const CEngineError* engineConst = engine;
    struct SCase {
        const char* name;
        std::exception_ptr error;
        const char* shown;
    } cases[] = {
        {"player error", std::make_exception_ptr(mpl::CError(mpl::kReelforgeSetThemeError, "no such theme")), "no such theme"},
        {"player error without text", std::make_exception_ptr(mpl::CError(mpl::kInternalError, wxString())), nullptr},
        {"engine error object", std::make_exception_ptr(CEngineError(nullptr)), "bad clip"},
        {"engine error pointer", std::make_exception_ptr(engineConst), "bad clip"},
    };
    // The describer is a shared slot reached by reference; it is put back at the end so that later
    // tests find what was there before.
    med::ForeignErrorDescriber saved = med::foreignErrorDescriber();
    med::foreignErrorDescriber() = &med::describeEngineError;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        wxString text;
        ASSERT_TRUE(med::describeEngineError(c.error, text));
        if (c.shown) {
            EXPECT_EQ(text, wxString::FromUTF8(c.shown));
        }
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(med::describeError(c.error), text);
    }
    // An exception of neither kind is refused with the caller's text unchanged, and describeError
    // then falls back to what().
    wxString untouched = "kept";
    EXPECT_FALSE(med::describeEngineError(std::make_exception_ptr(std::runtime_error("other")), untouched));
    EXPECT_EQ(untouched, "kept");
    EXPECT_EQ(med::describeError(std::make_exception_ptr(std::runtime_error("other"))), "other");
    med::foreignErrorDescriber() = saved;
    // The table's exception_ptr holds just the address, so the object has to live until the loop
    // is done.
    engine->destroy();
}

TEST_F(EngineErrorTextsTest, NothingWithoutALogManager) {
    // The formatter must check for a missing log manager before it writes.
    m_services->setLogManager(nullptr);
    EXPECT_NO_THROW(med::logReelforgeClientError(med::CReelforgeError(nullptr), m_services.get()));
}

}  // namespace
