// The log formatter of the encoder graphs' errors, writing through a services
// object of the test's own, directly and through the chain of formatters the
// program entry asks for an error of a family it does not know.
#include <gtest/gtest.h>

#include <plexo.h>

#include <exception>
#include <string>
#include <vector>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/shell/ErrorTexts.h"
#include "editor/shell/Factories.h"
#include "editor/shell/tests/LogFixture.h"
#include "editor/production/GraphErrorTexts.h"

namespace {

const bool g_localizer = wxutil::installStringLocalizer();
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

class GraphErrorTextsTest : public vltest::CLogWritingTest {
protected:
    void TearDown() override {
        med::foreignErrorLogger() = nullptr;
        vltest::CLogWritingTest::TearDown();
    }
    // A build error with a graph: its dump and the context's log.
    static mge::CError graphError(std::string& xml, std::string& log) {
        PlexoContext* context = nullptr;
        plexo_create(&context);
        PlexoGraph* graph = plexo_newGraph(context, 0);
        PlexoLog* framework = plexo_getLog(context);
        plexo_logWrite(framework, "one line");
        plexo_release(framework);
        mge::CError error(1, "Could not add statusnode", graph);
        plexo_release(graph);
        plexo_destroy(context);
        xml = error.getGraphXml();
        log = error.getPlexoLog();
        return error;
    }
    // The written entries, the multi-line log and dump each folded back into one.
    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
};

TEST_F(GraphErrorTextsTest, ABuildErrorWritesItsFiveGetters) {
    std::string xml, log;
    const mge::CError error = graphError(xml, log);
    ASSERT_FALSE(xml.empty());
    ASSERT_NE(log.find("one line"), std::string::npos);
    mge::logGraphError(error, m_services.get());
    // The entries in order; the log and the dump span several lines each.
    const std::string written = joined(this->written());
    const std::string pieces[] = {"[Error]\nException: mge::IError\n", "e.getErrorCode()\n1\n",
                                  "e.getErrorString()\nCouldNotBuildGraph\n",
                                  "e.getAdditionalErrorString()\nCould not add statusnode\n", "e.getPlexoLog()\n" + log,
                                  "e.getGraphXml()\n" + xml};
    size_t at = 0;
    for (const std::string& piece : pieces) {
        const size_t found = written.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n---\n" << written;
        at = found + piece.size();
    }
}

TEST_F(GraphErrorTextsTest, AnErrorWithoutGraphWritesEmptyEntries) {
    mge::logGraphError(mge::CError(3, "Could not get video codec for format: mux.foo"), m_services.get());
    EXPECT_EQ(written(), (std::vector<std::string>{"[Error]", "Exception: mge::IError", "e.getErrorCode()", "3",
                                                   "e.getErrorString()", "UnknownFormat",
                                                   "e.getAdditionalErrorString()",
                                                   "Could not get video codec for format: mux.foo", "e.getPlexoLog()",
                                                   "", "e.getGraphXml()", ""}));
}

TEST_F(GraphErrorTextsTest, TheChainTriesTheEarlierFormattersFirst) {
    std::vector<std::string> asked;
    med::foreignErrorLogger() = [&asked](const std::exception_ptr& error, med::CRivazAdozezApp&) {
        asked.push_back("earlier");
        try {
            std::rethrow_exception(error);
        } catch (const std::runtime_error&) {
            return true;
        } catch (...) {
            return false;
        }
    };
    mge::installGraphErrorTexts();
    const med::ForeignErrorLogger& chain = med::foreignErrorLogger();
    EXPECT_TRUE(chain(std::make_exception_ptr(mge::CError(2, "Could not load libreelforgeplugin.so")), *m_services));
    EXPECT_TRUE(chain(std::make_exception_ptr(std::runtime_error("player")), *m_services));
    EXPECT_FALSE(chain(std::make_exception_ptr(42), *m_services));
    EXPECT_EQ(asked.size(), 3u);
    const auto lines = written();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Exception: mge::IError");
    EXPECT_EQ(lines[3], "2");
    EXPECT_EQ(lines.size(), 12u);
}

// A command's error dialog shows what the graph error names, not "unknown exception".
TEST_F(GraphErrorTextsTest, ADialogShowsTheGraphErrorsOwnText) {
    med::foreignErrorDescriber() = nullptr;
    mge::installGraphErrorTexts();
    EXPECT_EQ(med::describeError(std::make_exception_ptr(mge::CError(2, "Could not load libreelforgeplugin.so"))),
              "Could not load libreelforgeplugin.so");
    EXPECT_EQ(med::describeError(std::make_exception_ptr(std::runtime_error("player"))), "player");
    med::foreignErrorDescriber() = nullptr;
}

}  // namespace
