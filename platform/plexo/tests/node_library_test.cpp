// A program linked against libplexo.so alone: FFmpeg stays out of it until the first media
// node is made.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "plexo.h"

namespace {

std::string mappedFiles() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str();
}

TEST(plexoNodeLibrary, FfmpegLoadsWithTheFirstMediaNodeAndNotWithItsModule) {
    ASSERT_EQ(mappedFiles().find("libavcodec"), std::string::npos) << "linked against FFmpeg";
    PlexoContext* ctx = nullptr;
    ASSERT_EQ(plexo_create(&ctx), PLEXO_OK);
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "brl_ffmpeg05.dll"));
    ASSERT_TRUE(plexo_loadPluginModule(ctx, "brl_wmf.dll"));
    const std::string registered = mappedFiles();
    EXPECT_EQ(registered.find("libplexo_ffmpeg.so"), std::string::npos);
    EXPECT_EQ(registered.find("libavcodec"), std::string::npos);

    PlexoGraph* graph = plexo_newGraph(ctx, 0);
    ASSERT_TRUE(graph);
    EXPECT_NE(plexo_graphDirectCreateNode(graph, "ffmpeg05.imageconverter", 0), 0u);
    const std::string made = mappedFiles();
    EXPECT_NE(made.find("libplexo_ffmpeg.so"), std::string::npos);
    EXPECT_NE(made.find("libavcodec"), std::string::npos);
    // The same library serves every later node, of either module.
    EXPECT_NE(plexo_graphDirectCreateNode(graph, "wmf.decoder", 0), 0u);
    plexo_release(graph);
    plexo_destroy(ctx);
}

} // namespace
