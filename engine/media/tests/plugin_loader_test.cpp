// Loading decoder modules on a thread of their own: a load that hangs is
// abandoned at the time-out, and its thread outlives the factory's context safely.
#include "engine/media/DecoderFactory.h"

#include "Plugin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace reelforge::test {
namespace {

std::atomic<int> g_loadMilliseconds{0};
std::atomic<int> g_loadsStarted{0};

// Stands in for a codec module whose loading hangs; it never succeeds.
void slowModule(plexo::Context&) {
    ++g_loadsStarted;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_loadMilliseconds.load()));
    throw std::runtime_error("no such codecs here");
}

const bool g_registered = (plexo::registerModule("customds", slowModule), true);

TEST(PluginLoader, AHangingLoadIsAbandonedAndOutlivesItsContext) {
    ASSERT_TRUE(g_registered);
    PlexoContext* context = nullptr;
    ASSERT_EQ(plexo_create(&context), PLEXO_OK);
    g_loadMilliseconds = 600;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(loadPluginModuleWithTimeout(context, "customds.decoder", 100));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    // The factory goes away while the load still runs.
    plexo_destroy(context);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    g_loadMilliseconds = 0;
}

TEST(PluginLoader, AnAbandonedLoadStillFindsItsContextAfterTheFactoryWent) {
    PlexoContext* context = nullptr;
    ASSERT_EQ(plexo_create(&context), PLEXO_OK);
    g_loadMilliseconds = 50;
    const int before = g_loadsStarted;
    // No time at all: the factory gives up and destroys its context before the job runs.
    EXPECT_FALSE(loadPluginModuleWithTimeout(context, "customds.decoder", 0));
    plexo_destroy(context);
    for (int i = 0; i < 200 && g_loadsStarted == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(g_loadsStarted, before + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    g_loadMilliseconds = 0;
}

TEST(PluginLoader, EachModuleIsTriedOncePerContext) {
    PlexoContext* context = nullptr;
    ASSERT_EQ(plexo_create(&context), PLEXO_OK);
    ensurePluginsLoaded(context, {"customds.decoder", "ffmpeg05.decoder", "avifile.decoder"});
    PlexoTable* status = plexo_contextGetStatusTable(context);
    for (const char* name : {"customds.decoder", "ffmpeg05.decoder", "avifile.decoder"}) {
        EXPECT_EQ(plexo_tableGetInt(status, (std::string("plugins-loaded-") + name).c_str(), 0), 1) << name;
    }
    plexo_release(status);
    // a slow module marked as tried is not waited for again
    g_loadMilliseconds = 5000;
    const auto begin = std::chrono::steady_clock::now();
    ensurePluginLoaded(context, "customds.decoder");
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
    g_loadMilliseconds = 0;
    EXPECT_THROW(ensurePluginLoaded(context, "unknown.decoder"), CError);
    plexo_destroy(context);
}

}  // namespace
}  // namespace reelforge::test
