// The engine client's error formatters, writing into the log of a services
// object of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/Factories.h"
#include "editor/tests/LogFixture.h"
#include "media/EngineErrorTexts.h"
#include "media/ReelforgeError.h"
#include "media/tests/MediaTestSupport.h"

namespace {

// An engine error of the test's own; counts its destruction.
class CEngineError final : public reelforge::IError {
public:
    // The counter may be null when a test does not count, and xml may be null to stand for an
    // engine that gives no XML.
    explicit CEngineError(int* destroyed, const char* xml = "<error/>") : m_pDestroyed(destroyed), m_sXml(xml) {}
    void destroy() override {
        if (m_pDestroyed) ++*m_pDestroyed;
        // The object deletes itself, so it must come from new and must not be touched after
        // destroy().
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
        // The inner block ends the wrapper's life before the counter is checked.
        const med::CReelforgeError error(new CEngineError(&destroyed));
        med::logReelforgeClientError(error, m_services.get());
    }
    // Exactly one: the wrapper destroyed the engine error, and logging it did not do so as well.
    EXPECT_EQ(destroyed, 1);
    // The order of entries counts. The client block has getWhat before getString, the engine block
    // the other way round, and the additional code -4 appears just in the second block.
    EXPECT_EQ(written(),
              (std::vector<std::string>{"[Error]", "Exception: CReelforgeError", "e.getCode()", "12", "e.getWhat()",
                                        "ClipError", "e.getString()", "bad clip", "e.getXML()", "<error/>", "[Error]",
                                        "Exception: CReelforgeError included reelforge::IError", "pError->getCode()",
                                        "12", "pError->getString()", "bad clip", "pError->getWhat()", "ClipError",
                                        "pError->getAdditionalCode()", "-4", "pError->getXML()", "<error/>"}));
}

TEST_F(EngineErrorTextsTest, ClientErrorWithoutEngineErrorWritesFiveEntries) {
    // With no engine error the getters answer 0 and empty texts, and the block for the included
    // error is left out. The five entries are five pairs of strings, the first being the heading
    // and the exception's name.
    med::logReelforgeClientError(med::CReelforgeError(nullptr), m_services.get());
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: CReelforgeError", "e.getCode()", "0",
                                                   "e.getWhat()", "", "e.getString()", "", "e.getXML()", ""}));
}

TEST_F(EngineErrorTextsTest, EngineErrorWritesItsFiveValues) {
    // The null XML must come out as an empty string, the last value expected below.
    CEngineError* error = new CEngineError(nullptr, nullptr);
    med::logReelforgeError(*error, m_services.get());
    // The logger takes a reference and leaves ownership here, so the test destroys the error
    // itself.
    error->destroy();
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: reelforge::IError", "e.getCode()", "12",
                                                   "e.getString()", "bad clip", "e.getWhat()", "ClipError",
                                                   "e.getAdditionalCode()", "-4", "e.getXML()", ""}));
}

TEST_F(EngineErrorTextsTest, NothingWithoutALogManager) {
    // Taking the log manager away leaves the formatter nowhere to write; it has to return quietly.
    m_services->setLogManager(nullptr);
    EXPECT_NO_THROW(med::logReelforgeClientError(med::CReelforgeError(nullptr), m_services.get()));
}

}  // namespace
