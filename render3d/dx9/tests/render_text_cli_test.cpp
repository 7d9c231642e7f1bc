// The harness's render-text command, run as a shell would run it.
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

// Error text is thrown away, so it cannot mix with the output that the tests compare.
SRun run(const std::string& arguments) {
    return peru_test::runHarness(REELFORGE_CLI_PATH, arguments + " 2>/dev/null");
}

// The process id keeps test processes running at the same time from writing to one file.
std::string scratchFile(const char* name) {
    return (std::string(::testing::TempDir()) + "render_text_" + std::to_string(::getpid()) + "_" + name);
}

TEST(reelforgeCliRenderText, WritesTheTextAsABitmap) {
    const std::string out = scratchFile("a.bmp");
    const SRun result = run("render-text A --software --font 'DejaVu Sans[size=16]' --out " + out);
    ASSERT_EQ(result.status, 0);
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(out.c_str());
    // A bitmap has 14 bytes of file header and 40 of info header. The width at 18, the height at
    // 22 and the depth at 28 may be read only after this check.
    ASSERT_GT(file.size(), 54u);
    int32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::memcpy(&width, &file[18], 4);
    std::memcpy(&height, &file[22], 4);
    std::memcpy(&bits, &file[28], 2);
    EXPECT_EQ(result.output, std::to_string(width) + "x" + std::to_string(height) + "\n");
    ASSERT_EQ(bits, 32);
    // Rows of 32-bit pixels need no padding, so 20 x 10 would give exactly 54 + 800 = 854 bytes.
    ASSERT_EQ(file.size(), 54u + size_t(width) * size_t(height) * 4u);
    // White glyph on black inside the 4-pixel margin; the margin stays dark.
    int lit = 0;
    for (int32_t row = 0; row < height; ++row)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = &file[54 + (size_t(row) * size_t(width) + size_t(x)) * 4];
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            ++lit;
            // The limit is 3 and not 4, which lets a glyph's edge spill one pixel into the margin.
            // Being symmetric, it holds whichever row is stored first.
            EXPECT_TRUE(x >= 3 && x < width - 3 && row >= 3 && row < height - 3) << x << "," << row;
        }
    EXPECT_GT(lit, 10);
}

TEST(reelforgeCliRenderText, RefusesBadArguments) {
    for (const char* arguments : {"render-text", "render-text A", "render-text A --out x.gif",
                                  "render-text A --colour red --out x.bmp", "render-text A --bogus --out x.bmp"})
        EXPECT_EQ(run(arguments).status, 2) << arguments;
    // Well-formed arguments with an output that cannot be written give status 1, apart from the 2
    // for bad usage.
    EXPECT_EQ(run("render-text A --software --out /nonexistent/dir/x.png").status, 1);
}

}  // namespace
