// Which code a failing node, node command or plug-in leaves, and that no exception leaves
// the C interface, not even without memory.
#include <thread>

#include "Context.h"
#include "FailingAlloc.h"
#include "TestSupport.h"

using plexo_test::Owned;

namespace {

class plexoErrors : public plexo_test::ContextTest {};

// What a failing callback does before it answers 0.
struct Failing {
    int reportBefore = PLEXO_OK; // plexo_setLastError before the optional lookup
    int reportAfter = PLEXO_OK;  // ... and after it
};

thread_local const Failing* t_failing = nullptr;

void failLikeACallback(PlexoContext* ctx) {
    if (t_failing->reportBefore != PLEXO_OK)
        plexo_setLastError(ctx, t_failing->reportBefore);
    // an optional setting that is not there: a failed call of its own (NOTFOUND)
    Owned<PlexoTable> t = plexo_newTable(ctx);
    EXPECT_EQ(plexo_tableGet(t, "optional"), nullptr);
    if (t_failing->reportAfter != PLEXO_OK)
        plexo_setLastError(ctx, t_failing->reportAfter);
}

int failingWork(PlexoNode* node) {
    failLikeACallback(plexo_objectGetContext(node));
    return 0;
}

int failingCommand(PlexoNode* node, PlexoTable*) {
    failLikeACallback(plexo_objectGetContext(node));
    return 0;
}

PlexoID failingCreate(PlexoPlugin* plugin, PlexoGraph*) {
    failLikeACallback(plexo_objectGetContext(plugin));
    return 0;
}

TEST_F(plexoErrors, OnlyWhatACallbackReportsBecomesTheFailuresCode) {
    struct Case {
        const char* name;
        Failing failing;
        int work, command, create; // the code each kind of callback leaves
    } cases[] = {
        {"nothing reported", {}, PLEXO_ERROR_FAILED, PLEXO_ERROR_FAILED, PLEXO_ERROR_CANNOTBUILDGRAPH},
        {"reported, then a lookup failed", {PLEXO_ERROR_INVALIDDATA, PLEXO_OK}, PLEXO_ERROR_INVALIDDATA,
         PLEXO_ERROR_INVALIDDATA, PLEXO_ERROR_INVALIDDATA},
        {"a lookup failed, then reported", {PLEXO_OK, PLEXO_ERROR_WRITE}, PLEXO_ERROR_WRITE, PLEXO_ERROR_WRITE,
         PLEXO_ERROR_WRITE},
    };
    Owned<PlexoPlugin> plugin = plexo_newPlugin(ctx, "failing");
    ASSERT_TRUE(plexo_pluginSetDirectCreateNodeFunc(plugin, failingCreate));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t_failing = &c.failing;
        Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
        PlexoNode* n = plexo_graphAddNewNode(g, "node");
        plexo_nodeSetWorkFunc(n, failingWork);
        plexo_nodeSetCommandFunc(n, failingCommand);
        PlexoID id = plexo_nodeGetID(n);
        plexo_release(n);

        EXPECT_FALSE(plexo_graphWork(g));
        EXPECT_EQ(plexo_getLastError(ctx), c.work);
        Owned<PlexoTable> status = plexo_graphGetStatusTable(g);
        EXPECT_EQ(plexo_tableGetInt(status, "plexo.error.code", -1), c.work);

        Owned<PlexoTable> cmd = plexo_newTable(ctx);
        plexo_tableSetString(cmd, "command", "go");
        EXPECT_FALSE(plexo_graphDoNodeCommand(g, id, cmd));
        EXPECT_EQ(plexo_getLastError(ctx), c.command);

        EXPECT_EQ(plexo_graphDirectCreateNode(g, "failing", 0), 0u);
        EXPECT_EQ(plexo_getLastError(ctx), c.create);
    }
    t_failing = nullptr;
}

TEST_F(plexoErrors, NoExceptionLeavesTheInterfaceWithoutMemory) {
    // A fresh thread has no last-error entry yet: recording one needs memory.
    std::thread([&] {
        {
            plexo_test::AllocationFailure noMemory;
            plexo_setLastError(ctx, PLEXO_ERROR_DECODE);
        }
        EXPECT_EQ(plexo_getLastError(nullptr), PLEXO_ERROR_DECODE);
    }).join();
    std::thread([&] {
        Owned<PlexoTable> t = plexo_newTable(ctx);
        PlexoValue* v;
        {
            plexo_test::AllocationFailure noMemory;
            // fails, and reporting the failure finds no memory either
            v = plexo_tableGet(t, "missing");
        }
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(plexo_getLastError(nullptr), PLEXO_ERROR_NOMEM);
    }).join();
}

} // namespace
