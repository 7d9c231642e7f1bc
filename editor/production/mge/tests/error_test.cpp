// The encoder graphs' errors and their engine binding: code names, texts with
// and without a graph, and the binding's failures over a missing library and
// one of the tests' own that lacks an export.
#include <gtest/gtest.h>

#include <plexo.h>

#include <string>

#include "base/io/URI.h"
#include "editor/production/mge/Error.h"
#include "editor/production/mge/GraphBuilder.h"
#include "editor/production/mge/ReelforgeHandler.h"

namespace {

TEST(GraphError, CodesHaveTheirNames) {
    const struct {
        int32_t code;
        const char* name;
    } cases[] = {{-1, "NoError"},          {0, "CantCreateContext"}, {1, "CouldNotBuildGraph"},
                 {2, "ReelforgeDllError"}, {3, "UnknownFormat"},     {4, ""},
                 {-2, ""},                 {1000, ""}};
    // The row for 4 sits just past the last named code and the row for -2 just before the first.
    // Unknown codes therefore yield an empty string rather than null, and the code itself is still
    // kept unchanged.
    for (const auto& c : cases) {
        const mge::CError error(c.code, "m");
        EXPECT_STREQ(error.getErrorString(), c.name) << c.code;
        EXPECT_EQ(error.getErrorCode(), c.code);
    }
}

TEST(GraphError, WithoutAGraphTheDumpAndLogAreEmpty) {
    const mge::CError error(1, "Could not add statusnode");
    EXPECT_STREQ(error.getAdditionalErrorString(), "Could not add statusnode");
    EXPECT_STREQ(error.getGraphXml(), "");
    EXPECT_STREQ(error.getPlexoLog(), "");
}

TEST(GraphError, WithAGraphItCopiesTheDumpAndTheContextsLog) {
    PlexoContext* context = nullptr;
    ASSERT_EQ(plexo_create(&context), PLEXO_OK);
    PlexoGraph* graph = plexo_newGraph(context, 0);
    PlexoNode* node = plexo_graphAddNewNode(graph, "lonely");
    // The test gives up its own reference at once. The graph must hold the node by itself, because
    // the dump checked at the end still has to name it.
    plexo_release(node);
    // A failing call leaves its line in the log.
    EXPECT_EQ(plexo_graphDirectCreateNode(graph, "no.such.node", 0), 0u);
    PlexoLog* log = plexo_getLog(context);
    plexo_logWrite(log, "a line of the log");
    plexo_release(log);
    // Declared outside the inner block so that it outlives the error it is assigned from. It is
    // read only after that error, the graph and the context are gone, which shows that the copied
    // error owns its texts and points into none of them.
    mge::CError copy(0, "");
    {
        const mge::CError error(1, "message", graph);
        copy = error;
    }
    plexo_release(graph);
    plexo_destroy(context);
    EXPECT_NE(std::string(copy.getGraphXml()).find("name=\"lonely\""), std::string::npos) << copy.getGraphXml();
    EXPECT_NE(std::string(copy.getPlexoLog()).find("a line of the log"), std::string::npos) << copy.getPlexoLog();
}

// The constructor has to throw, as the line after it records a failure when it is reached. An
// exception of another type is not caught here and fails the calling test.
void expectBindingError(const std::string& path, const char* message) {
    try {
        mge::CReelforgeHandler handler(path);
        ADD_FAILURE() << "no error for " << path;
    } catch (const mge::CError& e) {
        EXPECT_EQ(e.getErrorCode(), 2);
        EXPECT_STREQ(e.getErrorString(), "ReelforgeDllError");
        EXPECT_STREQ(e.getAdditionalErrorString(), message);
        EXPECT_STREQ(e.getGraphXml(), "");
    }
}

TEST(EngineBinding, AMissingLibraryFails) {
    // The expected message carries only the last part of the path, not the folder.
    expectBindingError("/nonexistent/folder/libreelforgeplugin.so", "Could not load libreelforgeplugin.so");
}

TEST(EngineBinding, ALibraryWithoutTheSubtitleExportFails) {
    // This library does load, so the failure comes from the lookup of its functions and has a
    // different text from that of a missing file.
    expectBindingError(PARTIAL_ENGINE_PATH, "Could not link all needed functions");
}

TEST(EngineBinding, TheBuiltEngineBinds) {
    EXPECT_NO_THROW(mge::CReelforgeHandler handler(REELFORGE_PLUGIN_PATH));
    // The program's folder holds no engine here.
    EXPECT_NE(mge::CReelforgeHandler::defaultLibraryPath().find("/libreelforgeplugin.so"), std::string::npos);
}

TEST(EngineBinding, FailuresLeaveTheBuildersCreation) {
    PlexoContext* context = nullptr;
    ASSERT_EQ(plexo_create(&context), PLEXO_OK);
    auto output = peru::newURI("file:///tmp/out.avi");
    auto folder = peru::newURI("file:///tmp/");
    for (const char* library : {"/nonexistent/libreelforgeplugin.so", PARTIAL_ENGINE_PATH}) {
        // Creating the factory stands outside the EXPECT_THROW checks, so it has to succeed even
        // with an unusable library. The error belongs to the two create calls, and the second must
        // fail as the first did.
        auto factory = mge::createGraphBuilderFactory(context, nullptr, library);
        EXPECT_THROW(factory->createFfmpegGraphBuilder(output.get(), "mux.avi", folder.get(), true), mge::CError);
        EXPECT_THROW(factory->createWmfGraphBuilder(output.get(), true), mge::CError);
    }
    plexo_destroy(context);
}

}  // namespace
