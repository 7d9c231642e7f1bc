/*
 * Follows errors across the boundary between the engine's CError and Plexo, a C-style library that
 * reports failure through return values and a last-error code. An engine error travels through a
 * Plexo table as five string-keyed entries and is rebuilt on the other side. The tests cover that
 * round trip first, then throwPlexoError, which rethrows a stored engine error or else wraps
 * Plexo's own code with a report of graph and log. Graphs, tables, logs and strings are reference
 * counted, so what a test obtains it also releases, apart from the graph the fixture holds.
 */
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include "engine/testsupport/ErrorTestHelpers.h"

#include <gtest/gtest.h>
#include <plexo.h>

#include <string>

namespace reelforge {
namespace {

using test::attributeOf;
using test::childElements;
using test::parseReport;

// The complete set of entries one stored error occupies. Tests loop over it to see that all are
// written and all are removed.
const char* const kKeys[] = {"reelforge.error.code", "reelforge.error.addcode", "reelforge.error.xml",
                             "reelforge.error.string", "reelforge.error.what"};

class PlexoErrorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plexo_create(&m_context), PLEXO_OK); }
    void TearDown() override {
        // The graph belongs to the context, so it is released first.
        plexo_release(m_graph);
        plexo_destroy(m_context);
    }

    // The fixture keeps the only reference and releases it in TearDown, so tests must not release
    // the graph. Call it once per test, as a second call would overwrite the first pointer.
    PlexoGraph* newGraph() {
        m_graph = plexo_newGraph(m_context, 0);
        return m_graph;
    }

    PlexoContext* m_context = nullptr;
    PlexoGraph* m_graph = nullptr;
};

// A node that fails the way engine nodes do: its error in the status table, result 39.
int failWithEngineError(PlexoNode* node) {
    PlexoGraph* graph = plexo_nodeGetGraph(node);
    PlexoTable* status = plexo_graphGetStatusTable(graph);
    storeErrorInTable(CError(26, 0, "video.3"), status);
    plexo_release(status);
    plexo_release(graph);
    // Returning 0 only signals failure; the reason has to be set as the context's last error. This
    // code tells throwPlexoError to look for an engine error in the status table.
    plexo_setLastError(plexo_objectGetContext(node), PLEXO_ERROR_NODEFAILED);
    return 0;
}

TEST_F(PlexoErrorTest, TableRoundTripKeepsAllFiveValues) {
    TiXmlDocument document;
    document.Parse("<video src=\"x.avi\"/>");
    // The element supplies the XML text, and the negative additional code shows that the sign
    // survives the table.
    CError original(13, -4, document.RootElement(), "double", nullptr, nullptr);
    PlexoTable* table = plexo_newTable(m_context);
    storeErrorInTable(original, table);
    for (const char* key : kKeys) EXPECT_TRUE(plexo_tableHas(table, key)) << key;

    CError read = readErrorFromTable(table);
    EXPECT_EQ(read.getCode(), 13);
    EXPECT_EQ(read.getAdditionalCode(), -4);
    EXPECT_STREQ(read.getString(), "double");
    EXPECT_STREQ(read.getWhat(), original.getWhat());
    EXPECT_STREQ(read.getXML(), original.getXML());

    removeErrorFromTable(table);
    // The table held nothing else, so a count of zero proves that no entry is left behind.
    EXPECT_EQ(plexo_tableGetEntryCount(table), 0);
    plexo_release(table);
}

TEST_F(PlexoErrorTest, EmptyTableReadsAsDefaults) {
    PlexoTable* table = plexo_newTable(m_context);
    // Only the XML entry is set, and it is malformed on purpose: it must come back as plain text.
    // The missing code reads as -1 and the missing additional code as 0.
    plexo_tableSetString(table, "reelforge.error.xml", "<not closed");
    CError read = readErrorFromTable(table);
    EXPECT_EQ(read.getCode(), -1);
    EXPECT_EQ(read.getAdditionalCode(), 0);
    EXPECT_STREQ(read.getXML(), "<not closed");
    plexo_release(table);
}

TEST_F(PlexoErrorTest, NodeErrorIsRethrownUnchangedAndRemoved) {
    PlexoGraph* graph = newGraph();
    PlexoNode* node = plexo_graphAddNewNode(graph, "engine.node");
    plexo_nodeSetWorkFunc(node, &failWithEngineError);
    // The graph holds its own reference, so the node still runs after this one is dropped.
    plexo_release(node);
    ASSERT_EQ(plexo_graphWork(graph), 0);
    ASSERT_EQ(plexo_getLastError(m_context), PLEXO_ERROR_NODEFAILED);

    try {
        throwPlexoError(graph);
        FAIL() << "no throw";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 26);
        EXPECT_STREQ(error.getString(), "video.3");
        // The text is the message for code 26, a colon and the stored string.
        EXPECT_STREQ(error.getWhat(), "Stream not found:video.3");
    }
    PlexoTable* status = plexo_graphGetStatusTable(graph);
    // Only the engine's keys are taken out, so a later failure can't pick up this error again.
    // Plexo's own entries in the same table stay.
    for (const char* key : kKeys) EXPECT_FALSE(plexo_tableHas(status, key)) << key;
    EXPECT_TRUE(plexo_tableHas(status, "plexo.error.code"));
    plexo_release(status);
}

TEST_F(PlexoErrorTest, FrameworkFailureCarriesGraphAndLog) {
    PlexoGraph* graph = newGraph();
    PlexoNode* node = plexo_graphAddNewNode(graph, "sink");
    PlexoPort* port = plexo_nodeAddNewPort(node, 0, "sink.in");
    // The port demands one connection and gets none, so building the graph fails before any node
    // does work.
    plexo_portSetMinConnections(port, 1);
    plexo_release(port);
    plexo_release(node);
    ASSERT_EQ(plexo_graphWork(graph), 0);
    int result = plexo_getLastError(m_context);
    ASSERT_EQ(result, PLEXO_ERROR_CANNOTBUILDGRAPH);

    try {
        throwPlexoError(graph);
        FAIL() << "no throw";
    } catch (const CError& error) {
        // Code 11 marks a failure of the framework itself, with Plexo's result as the additional
        // code.
        EXPECT_EQ(error.getCode(), 11);
        EXPECT_EQ(error.getAdditionalCode(), result);
        TiXmlDocument report;
        parseReport(error, report);
        auto children = childElements(report.RootElement());
        ASSERT_EQ(children.size(), 4u) << error.getXML();
        EXPECT_EQ(attributeOf(children[1], "value"), "PLEXO_ERROR_CANNOTBUILDGRAPH");
        EXPECT_EQ(children[2]->ValueStr(), "location");
        EXPECT_EQ(children[3]->ValueStr(), "plexo:error-info");
        const TiXmlElement* graphElement = children[3]->FirstChildElement("graph");
        ASSERT_NE(graphElement, nullptr);
        EXPECT_EQ(attributeOf(graphElement, "xmlns"), "http://vistalume.invalid/report/plexo/graph");
        const TiXmlElement* log = children[3]->FirstChildElement("plexo:log");
        ASSERT_NE(log, nullptr);
        // GetText returns null for an element without text, and building a std::string from null
        // is undefined.
        ASSERT_NE(log->GetText(), nullptr);
        EXPECT_NE(std::string(log->GetText()).find("sink.in"), std::string::npos) << log->GetText();
    }
    PlexoLog* log = plexo_getLog(m_context);
    PlexoString* text = plexo_logGetText(log);
    // Throwing also empties the log, so the next error won't repeat these lines.
    EXPECT_STREQ(plexo_stringGetValue(text), "");
    plexo_release(text);
    plexo_release(log);
}

TEST_F(PlexoErrorTest, LogTextThatEndsACdataSectionStaysWellFormed) {
    PlexoGraph* graph = newGraph();
    PlexoLog* log = plexo_getLog(m_context);
    // "]]>" would close a CDATA section early and leave the rest as broken markup, so the report
    // has to split or escape it.
    plexo_logWrite(log, "bad ]]> <text> &");
    plexo_release(log);
    plexo_setLastError(m_context, PLEXO_ERROR_DECODE);
    try {
        throwPlexoError(graph);
        FAIL() << "no throw";
    } catch (const CError& error) {
        EXPECT_EQ(error.getAdditionalCode(), PLEXO_ERROR_DECODE);
        TiXmlDocument report;
        parseReport(error, report);
        const TiXmlElement* log =
            report.RootElement()->FirstChildElement("plexo:error-info")->FirstChildElement("plexo:log");
        ASSERT_NE(log, nullptr);
        // Reads the element's whole text, since GetText sees only the first child and the log may
        // be spread over several.
        EXPECT_NE(getElementText(log).find("bad ]]> <text> &"), std::string::npos) << error.getXML();
    }
}

TEST_F(PlexoErrorTest, NodeFailureWithoutStoredErrorFallsBackToFrameworkError) {
    PlexoGraph* graph = newGraph();
    // Claims a node failure while the status table holds no engine error. The result must be the
    // framework error, not a CError with the default code -1 read from missing entries.
    plexo_setLastError(m_context, PLEXO_ERROR_NODEFAILED);
    try {
        throwPlexoError(graph);
        FAIL() << "no throw";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 11);
        EXPECT_EQ(error.getAdditionalCode(), PLEXO_ERROR_NODEFAILED);
    }
}

}  // namespace
}  // namespace reelforge
