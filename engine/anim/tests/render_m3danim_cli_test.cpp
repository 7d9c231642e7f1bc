// The harness's render-m3danim command, run as a shell would run it.
#include "base/tests/ChildProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using SRun = peru_test::SChildRun;

// Runs the command-line program as a child process and judges it by its exit status, its output
// and the file it leaves. Each test writes a description to a scratch path, renders it with the
// software adapter and removes its files before the checks that could end the test early. One test
// reads a bitmap back pixel by pixel; the others expect a status of 1 or 2 and no picture. This
// helper drops stderr, so a test that needs the error text calls the harness directly.
SRun run(const std::string& arguments) {
    return peru_test::runHarness(REELFORGE_CLI_PATH, arguments + " 2>/dev/null");
}

std::string scratch(const char* name) { return peru_test::scratchPath("render_m3danim_", name); }

// Left half red triangles over a dark blue clear, through an orthogonal viewport.
const char* const kDescription = R"(<m3danim length='2'>
  <worlds><world name='w'>
    <trianglelist>
      <xyz>-1 1 0  0 1 0  -1 -1 0  0 1 0  0 -1 0  -1 -1 0</xyz>
      <color>ffff0000 ffff0000 ffff0000 ffff0000 ffff0000 ffff0000</color>
    </trianglelist>
  </world></worlds>
  <viewports><viewport name='v' world='w'><projection-transform><orthogonal/></projection-transform></viewport></viewports>
  <render-instructions><render-to buffer='back' viewport='v' clear-color='#ff102030'/></render-instructions>
</m3danim>
)";

TEST(reelforgeCliRenderM3DAnim, DrawsAFrameAsABitmap) {
    const std::string description = scratch("scene.m3danim");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // child opens it.
    std::ofstream(description) << kDescription;
    const std::string out = scratch("frame.bmp");
    const SRun result = run("render-m3danim " + description + " --time 0.5 --size 16x8 --software --out " + out);
    std::remove(description.c_str());
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "16x8\n");
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(out.c_str());
    // A 54-byte header, then 16 * 8 * 4 = 512 bytes of pixels. Rows of 64 bytes are already a
    // multiple of four and need no padding.
    ASSERT_EQ(file.size(), 54u + 16u * 8u * 4u);
    // Bottom-up rows of B, G, R, A.
    const uint8_t* left = &file[54 + (3 * 16 + 2) * 4];
    const uint8_t* right = &file[54 + (3 * 16 + 13) * 4];
    EXPECT_EQ(std::vector<uint8_t>(left, left + 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
    // The clear colour #ff102030 is alpha, red, green, blue, so it is stored in the file as 30 20
    // 10 FF.
    EXPECT_EQ(std::vector<uint8_t>(right, right + 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}));
}

TEST(reelforgeCliRenderM3DAnim, FaultsAreReported) {
    const std::string description = scratch("broken.m3danim");
    std::ofstream(description) << "<m3danim length='1'><worlds><world name='w'/></worlds></m3danim>";
    const std::string out = scratch("never.png");
    // The description is well-formed XML but has no viewports and no render instructions.
    EXPECT_EQ(run("render-m3danim " + description + " --software --out " + out).status, 1);
    std::remove(description.c_str());
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    // A zero width, and then a .jpg output name, are faults of the arguments and give 2 instead of
    // 1.
    EXPECT_EQ(run("render-m3danim " + description + " --size 0x5 --out " + out).status, 2);
    EXPECT_EQ(run("render-m3danim " + description + " --out frame.jpg").status, 2);
}

// A shader reading a variable the animation never sets: the error names both, not only
// the device's result.
TEST(reelforgeCliRenderM3DAnim, AShaderVariableLeftUnsetIsNamedInTheError) {
    const std::string vertex = scratch("flat.vsh"), pixel = scratch("flat.psh");
    std::ofstream(vertex) << R"(#version 450 core
layout(location = 0) in vec3 position;
void main() { gl_Position = vec4(position.x * 2.0, -position.z * 2.0, 0.5, 1.0); }
)";
    // Two uniforms, of which the description below sets only "level".
    std::ofstream(pixel) << R"(#version 450 core
layout(location = 4) uniform float level;
layout(location = 5) uniform float brightness;
layout(location = 0) out vec4 result;
void main() { result = vec4(level, brightness, 0.0, 1.0); }
)";
    const std::string description = scratch("unset.m3danim");
    std::ofstream(description) << "<m3danim length='1'><worlds><world name='w'><grid><shader vertexshader='" + vertex +
                                      "' pixelshader='" + pixel +
                                      "'><float name='level' value='0.5'/></shader></grid></world></worlds>"
                                      "<viewports><viewport name='v' world='w'><projection-transform><orthogonal/>"
                                      "</projection-transform></viewport></viewports><render-instructions>"
                                      "<render-to buffer='back' viewport='v'/></render-instructions></m3danim>";
    const std::string out = scratch("unset.bmp");
    // Sends stderr into the captured output, which run() would throw away.
    const SRun result = peru_test::runHarness(
        REELFORGE_CLI_PATH, "render-m3danim " + description + " --size 16x8 --software --out " + out + " 2>&1");
    std::remove(description.c_str());
    std::remove(vertex.c_str());
    std::remove(pixel.c_str());
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
    EXPECT_NE(result.output.find("render-m3danim: device error 0x80004005"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("shader \"" + pixel + "\""), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("variable \"brightness\" is not set"), std::string::npos) << result.output;
    // The variable that was set must not be blamed. The quotes are part of the search, so only a
    // quoted name counts.
    EXPECT_EQ(result.output.find("\"level\""), std::string::npos) << result.output;
}

}  // namespace
