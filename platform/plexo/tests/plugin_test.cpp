/*
 * Checks plugin registration by two routes: an application using the C calls, and a module whose
 * init function registers through the C++ classes. Either way a create callback adds a node to the
 * given graph and returns its ID, which plexo_graphDirectCreateNode hands back to the caller. A
 * plugin must be registered in the graph's context before its name can be used. User data links
 * the C callbacks to counters in the test, which show when they ran.
 */
#include <string>
#include <vector>

#include "Context.h"
#include "Graph.h"
#include "Handle.h"
#include "Plugin.h"
#include "TestSupport.h"

using plexo_test::ContextTest;
using plexo_test::Owned;

namespace {

class plexoPlugins : public ContextTest {};

// An application node type, the way a status node registers itself.
struct StatusType {
    // Serves as plugin name, node name and port prefix, so "plexostatus.0" gets the ports
    // "plexostatus.0.in" and "plexostatus.0.out".
    std::string name;
    int created = 0;
    int destroyed = 0;
};

// Returns 0 if the node cannot be added, and then counts nothing. On success the local handles are
// dropped on return, but the graph keeps the node, so the ID stays good for lookups.
PlexoID createStatusNode(PlexoPlugin* plugin, PlexoGraph* graph) {
    auto* type = static_cast<StatusType*>(plexo_pluginGetUserData(plugin));
    Owned<PlexoNode> n = plexo_graphAddNewNode(graph, type->name.c_str());
    if (!n)
        return 0;
    Owned<PlexoPort> in = plexo_nodeAddNewPort(n, 0, (type->name + ".in").c_str());
    Owned<PlexoPort> out = plexo_nodeAddNewPort(n, 1, (type->name + ".out").c_str());
    ++type->created;
    return plexo_nodeGetID(n);
}

// Runs while the user data is still set, and clears it so that the plugin keeps no pointer to a
// StatusType on the test's stack.
void pluginGone(PlexoPlugin* plugin) {
    auto* type = static_cast<StatusType*>(plexo_pluginGetUserData(plugin));
    ++type->destroyed;
    plexo_pluginSetUserData(plugin, nullptr);
}

TEST_F(plexoPlugins, ApplicationPluginsCreateNodesByName) {
    // Must outlive the plugin, whose callbacks write to it through the user data.
    StatusType type{"plexostatus.0"};
    {
        Owned<PlexoPlugin> p = plexo_newPlugin(ctx, type.name.c_str());
        ASSERT_TRUE(p);
        plexo_pluginSetUserData(p, &type);
        plexo_pluginSetDestroyFunc(p, pluginGone);
        plexo_pluginSetDirectCreateNodeFunc(p, createStatusNode);
    }
    // The handle p is gone, yet the name is still taken: the context keeps the plugin registered,
    // and a second one with that name is refused.
    EXPECT_EQ(plexo_newPlugin(ctx, "plexostatus.0"), nullptr);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);

    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    PlexoID id = plexo_graphDirectCreateNode(g, "plexostatus.0", 0);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(type.created, 1);
    EXPECT_NE(plexo_graphFindNodePort(g, id, "plexostatus.0.in"), 0u);
    EXPECT_NE(plexo_graphFindNodePort(g, id, "plexostatus.0.out"), 0u);
    EXPECT_EQ(plexo_graphFindNode(g, "plexostatus.0"), id);

    // No module has been loaded into this context, so these names are simply not found.
    EXPECT_EQ(plexo_graphDirectCreateNode(g, "ffmpeg05.encoder", 0), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);
    EXPECT_EQ(plexo_graphDirectCreateNodeInBox(g, "wmf.decoder", 0), 0u);
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_NOTFOUND);

    Owned<PlexoList> names = plexo_getPluginNameList(ctx);
    // One entry also shows that the refused duplicate left nothing behind in the list.
    ASSERT_EQ(plexo_listGetEntryCount(names), 1);
    Owned<PlexoValue> first = plexo_listGetEntry(names, 0);
    Owned<PlexoString> firstName = plexo_asString(first);
    EXPECT_STREQ(plexo_stringGetValue(firstName), "plexostatus.0");

    plexo_destroy(ctx);
    EXPECT_EQ(type.destroyed, 1); // at once, though the graph still holds the context
    EXPECT_EQ(plexo_graphDirectCreateNode(g, "plexostatus.0", 0), 0u);
    // The graph still leads to its context after plexo_destroy, so the error can be read there
    // although the plugin is gone.
    EXPECT_EQ(plexo_getLastError(plexo_objectGetContext(g)), PLEXO_ERROR_NOTFOUND);
    g = Owned<PlexoGraph>();
    // Dropping the graph must not run the destroy callback a second time.
    EXPECT_EQ(type.destroyed, 1);
    ASSERT_EQ(plexo_create(&ctx), PLEXO_OK); // for TearDown
}

TEST_F(plexoPlugins, DescriptionsAndFileExtensions) {
    Owned<PlexoPlugin> p = plexo_newPlugin(ctx, "test.decoder");
    EXPECT_EQ(plexo_pluginGetDescription(p), nullptr);
    Owned<PlexoTable> d = plexo_newTable(ctx);
    plexo_tableSetInt(d, "plugin.licensefree", 1);
    ASSERT_TRUE(plexo_pluginSetDescription(p, d));
    plexo_pluginAddDecodeFileExtension(p, ".mpg", "video/mpeg");
    plexo_pluginAddDecodeFileExtension(p, ".dvr-ms", "video/x-ms-dvr");

    Owned<PlexoPlugin> found = plexo_findPluginWithName(ctx, "test.decoder");
    Owned<PlexoTable> desc = plexo_pluginGetDescription(found);
    // The default 0 differs from the stored 1, so a missing entry could not pass. The value was
    // set through p and is read through found, which shows that both reach the same plugin.
    EXPECT_EQ(plexo_tableGetInt(desc, "plugin.licensefree", 0), 1);
    Owned<PlexoList> exts = plexo_pluginGetDecodeFileExtensions(found);
    ASSERT_EQ(plexo_listGetEntryCount(exts), 2);
    // Entries keep the order in which they were added, so index 0 is ".mpg", with its leading dot.
    Owned<PlexoValue> e = plexo_listGetEntry(exts, 0);
    Owned<PlexoTable> et = plexo_asTable(e);
    EXPECT_STREQ(plexo_tableGetString(et, "fileextension", ""), ".mpg");
    EXPECT_STREQ(plexo_tableGetString(et, "mimetype", ""), "video/mpeg");
}

// Lives at file scope because the init function receives only the context and has no user data to
// count in.
int g_testModuleLoads = 0;

PlexoID createEcho(plexo::Plugin&, plexo::Graph& graph);

void initTestModule(plexo::Context& c) {
    ++g_testModuleLoads;
    c.newPlugin("testmodule.echo")->setCreate(createEcho);
}

// Turns the C++ graph into a C handle so that the node can be added with the same calls an
// application uses.
PlexoID createEcho(plexo::Plugin&, plexo::Graph& graph) {
    auto* g = plexo::toHandle<PlexoGraph>(static_cast<plexo::Object*>(&graph));
    Owned<PlexoNode> n = plexo_graphAddNewNode(g, "testmodule.echo");
    return plexo_nodeGetID(n);
}

TEST_F(plexoPlugins, ModulesLoadByTheirSystemNames) {
    plexo::registerModule("testmodule", initTestModule);
    // The counter outlasts a single test run, so it is reset in case the test is repeated in one
    // process.
    g_testModuleLoads = 0;
    // The four spellings differ in prefix, extension, case and directory but all come down to
    // "testmodule". The first load runs the init function; the other three succeed without running
    // it again.
    for (const char* name : {"brl_testmodule.dll", "testmodule", "BRL_TESTMODULE.DLL", "/opt/x/brl_testmodule.so"})
        EXPECT_TRUE(plexo_loadPluginModule(ctx, name)) << name;
    EXPECT_EQ(g_testModuleLoads, 1); // once per context
    Owned<PlexoGraph> g = plexo_newGraph(ctx, 0);
    PlexoID id = plexo_graphDirectCreateNode(g, "testmodule.echo", 0);
    ASSERT_NE(id, 0u);
    Owned<PlexoNode> n = plexo_graphGetNode(g, id);
    EXPECT_TRUE(n);
}

TEST_F(plexoPlugins, UnknownModulesFailWithTheLoadModuleError) {
    for (const char* name : {"brl_qt.dll", "brl_directshow.dll", "avifile", ""}) {
        EXPECT_FALSE(plexo_loadPluginModule(ctx, name)) << name;
        EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_LOADMODULE) << name;
    }
    // A null name is a bad argument and gets its own code, distinct from a name that matches no
    // module.
    EXPECT_FALSE(plexo_loadPluginModule(ctx, nullptr));
    EXPECT_EQ(plexo_getLastError(ctx), PLEXO_ERROR_INVALIDARG);
}

TEST(plexoModuleNames, ShortFormsAgree) {
    EXPECT_EQ(plexo::moduleShortName("brl_ffmpeg05.dll"), "ffmpeg05");
    EXPECT_EQ(plexo::moduleShortName("brl_wmf"), "wmf");
    EXPECT_EQ(plexo::moduleShortName("ffmpeg05.dll"), "ffmpeg05");
    // Backslashes separate directories here too, so the path is cut to "brl_wmf.dll" before prefix
    // and extension go, leaving "wmf".
    EXPECT_EQ(plexo::moduleShortName("C:\\prog\\brl_wmf.dll"), "wmf");
}

} // namespace
