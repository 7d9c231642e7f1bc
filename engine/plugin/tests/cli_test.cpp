// The harness's export-based commands, run as a shell would run them: the demo job, the
// export table, the graphics report and check, display systems and estimates.
#include "base/tests/ChildProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

using SRun = peru_test::SChildRun;

// stdout, or stdout and stderr together.
SRun run(const std::string& arguments, bool withErrors = false, const std::string& program = REELFORGE_CLI_PATH) {
    // The redirect is text added after the arguments, so a shell has to read the line. Where the
    // arguments end in a pipeline it applies to the last command of it. With withErrors false,
    // warnings cannot disturb the tests that compare the whole output.
    return peru_test::runHarness(program, arguments + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

using peru_test::runShell;

// The demo test asks for the same name twice, once to write and once to clean up, and relies on
// getting the same path both times.
std::string scratch(const char* name) { return peru_test::scratchPath("reelforge_cli_", name); }

// A file that cannot be opened gives an empty string, so a missing file shows up in the caller's
// next expectation and not here.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The lines that begin with prefix.
std::set<std::string> lines(const std::string& text, const std::string& prefix = "") {
    // A set drops order and duplicates, so two listings can be compared even when their tools sort
    // differently. The empty default prefix matches at position 0 of any line, which keeps all but
    // the blank ones.
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.rfind(prefix, 0) == 0) out.insert(line);
    return out;
}

TEST(reelforgeCliEngine, DemoWritesTheJobAndRunsWhatTheEngineCan) {
    // Nothing in this test makes the nested folder, so the demo command has to.
    const std::string folder = scratch("demo") + "/nested";
    const SRun result = run("demo '" + folder + "'");
    // Fatal, because the checks below read files that a failed run would not have written.
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(contains(result.output, "engine version 8\n")) << result.output;
    // The PAL ratio is (16/9) * (576/702) = 512/351, so the wide picture spans 702 of the 720
    // columns.
    EXPECT_TRUE(contains(result.output, "display system 720x576 at 25/1, pixel aspect 512/351\n")) << result.output;
    // 15 s of pictures: the lowest rates with headroom, and room for the highest on a DVD.
    EXPECT_TRUE(contains(result.output, "disc needs at least 2590500 bytes\n")) << result.output;
    // The minimum above is 15 s * 172700 bytes. The 3600 s estimate further down has the same
    // rate: 3600 * 172700 = 621720000.
    EXPECT_TRUE(contains(result.output, "quality 1.0000000")) << result.output;

    for (const char* picture : {"/picture1.png", "/picture2.png", "/picture3.png"})
        EXPECT_EQ(readFile(folder + picture).substr(0, 8), "\x89PNG\r\n\x1a\n") << picture;
    // With --noout, xmllint prints no document and its status tells whether both files are
    // well-formed. No schema is applied.
    EXPECT_EQ(runShell("xmllint --noout '" + folder + "/job.xml' '" + folder + "/graphics-info.xml'"), 0);
    // Without the section wrappers ffprobe prints bare key=value lines, which lets one substring
    // check three neighbouring values and their order.
    const SRun probe = run("-v error -show_entries stream=codec_name,sample_rate,channels:format=duration -of "
                           "default=noprint_wrappers=1 '" + folder + "/tone.wav'",
                           false, "/usr/bin/ffprobe");
    EXPECT_EQ(probe.status, 0);
    EXPECT_TRUE(contains(probe.output, "codec_name=pcm_s16le\nsample_rate=48000\nchannels=2\n")) << probe.output;
    EXPECT_TRUE(contains(probe.output, "duration=15.000000")) << probe.output;
    const std::string job = readFile(folder + "/job.xml");
    EXPECT_TRUE(contains(job, "<reelforge-content>")) << job;
    // The closing quote is part of the match, so the attribute's value must end with the file
    // name.
    EXPECT_TRUE(contains(job, "/picture3.png\"")) << job;
    EXPECT_TRUE(contains(job, "picture.m3danim\"")) << job;
    // Only the files it was told to write, and the sample disc.
    EXPECT_EQ(run("-c 'ls \"" + folder + "\" | tr \"\\n\" \" \"'", false, "/bin/sh").output,
              "disc graphics-info.xml job.xml picture1.png picture2.png picture3.png tone.wav ");
    EXPECT_TRUE(contains(result.output, "VTS_01_1.VOB ")) << result.output;
    // grep -c prints 0 but exits with 1 when nothing matches, so the printed count is compared and
    // not the status.
    EXPECT_EQ(run("-c 'ls \"" + folder + "/disc/VIDEO_TS\" | grep -c temp_'", false, "/bin/sh").output, "0\n");
    // Removes the scratch path itself, the parent of the nested folder. A fatal failure above
    // returns before this line and leaves the files to look at.
    runShell("rm -rf '" + scratch("demo") + "'");
}

TEST(reelforgeCliEngine, ExportsAndTheLibraryBesideTheProgram) {
    const SRun result = run("exports");
    ASSERT_EQ(result.status, 0);
    EXPECT_TRUE(contains(result.output, "Reelforge_init\n"));
    // One string across two lines also checks that the version follows directly after the last
    // export.
    EXPECT_TRUE(contains(result.output, "Reelforge_getImageReader\nversion 8\n"));
    // The same 33 names the library defines, and no other.
    const SRun defined = run("-D --defined-only '" REELFORGE_PLUGIN_PATH "' | awk '{print $NF}'", false, "/usr/bin/nm");
    ASSERT_EQ(defined.status, 0);
    // The prefix drops the version line from the program's listing. The library's side is
    // unfiltered, so a symbol exported under any other name makes the sets differ.
    EXPECT_EQ(lines(defined.output), lines(result.output, "Reelforge_"));
    // The fixed count also catches two empty listings, which would compare equal above.
    EXPECT_EQ(lines(defined.output).size(), 33u);

    // A copy of the program without the library beside it cannot load the engine.
    const std::string alone = scratch("alone");
    // Fatal, since without the copy the next run would fail for lack of a program and not for lack
    // of the library.
    ASSERT_EQ(runShell("mkdir -p '" + alone + "' && cp '" REELFORGE_CLI_PATH "' '" + alone + "/'"), 0);
    const SRun missing = run("exports", true, alone + "/reelforge-cli");
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(contains(missing.output, "libreelforgeplugin.so")) << missing.output;
    runShell("rm -rf '" + alone + "'");
}

TEST(reelforgeCliEngine, GraphicsReportAndAdapterCheck) {
    const std::string out = scratch("graphics.xml");
    // Adapters can be given by number or by name: 2 here and "software" below must select the same
    // one.
    ASSERT_EQ(run("--adapter 2 graphics-info --out '" + out + "'").status, 0);
    const std::string report = readFile(out);
    EXPECT_TRUE(contains(report, "selected-adapter=\"software\"")) << report;
    // Both adapters are listed whichever is selected.
    EXPECT_TRUE(contains(report, "<reelforge:adapter id=\"hardware\">"));
    EXPECT_TRUE(contains(report, "<reelforge:adapter id=\"software\">"));
    EXPECT_EQ(runShell("xmllint --noout '" + out + "'"), 0);
    std::remove(out.c_str());
    // Without --out the report goes to stdout. With no --adapter either, the next line expects the
    // hardware one.
    EXPECT_TRUE(contains(run("--adapter software graphics-info").output, "selected-adapter=\"software\""));
    EXPECT_TRUE(contains(run("graphics-info").output, "selected-adapter=\"hardware\""));

    const SRun check = run("--adapter 2 check-adapter");
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.output, "hardware adapter usable\n");
}

TEST(reelforgeCliEngine, DisplaySystemsAndEstimates) {
    struct SCase {
        const char* arguments;
        // Looked for as a substring of stdout. A trailing space closes a number, so "128/117 "
        // does not match 128/1170.
        const char* expected;
    };
    // With no lengths the minimum is 0 although the menu movie lasts 20 s, so these minimums leave
    // the menu out. The two NTSC ratios are not 4/3 apart as the PAL ones are, so one cannot be
    // derived from the other.
    const SCase cases[] = {
        {"display-info", "frame 720x576\nframe-rate 25/1 25.000000\npixel-aspect 512/351 1.458689\n"},
        {"display-info --norm pal --aspect 4:3", "pixel-aspect 128/117 "},
        {"display-info --norm ntsc --aspect 16:9", "frame-rate 30000/1001 29.970030\npixel-aspect 3888/3199 "},
        {"display-info --norm ntsc --aspect 4:3", "pixel-aspect 72/79 "},
        {"display-info --format minidvd", "video-bitrate 1000000..3000000\naudio-bitrates 256000 320000 384000\n"},
        {"estimate", "menu-movie-length 20.000000\nmin-bytes-needed 0\n"},
        {"estimate 1 1 1 1 1", "menu-movie-length 80.000000\n"},
        {"estimate 3600", "min-bytes-needed 621720000\n"},
        {"estimate --capacity 4700000000 3000 4200", "quality 0.5927474\ntemp-space-bytes 8972725860\n"},
    };
    for (const SCase& c : cases) {
        const SRun result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments;
        EXPECT_TRUE(contains(result.output, c.expected)) << c.arguments << ":\n" << result.output;
    }
}

TEST(reelforgeCliEngine, FailuresAndBadUsage) {
    // 7200 s need 7200 * 172700 = 1243440000 bytes, far above 1000. A well-formed request that
    // cannot be met ends with status 1, a command line that makes no sense with status 2, as the
    // loop below checks.
    const SRun tooSmall = run("estimate --capacity 1000 7200", true);
    EXPECT_EQ(tooSmall.status, 1);
    EXPECT_TRUE(contains(tooSmall.output, "error 18: NotEnoughSpaceAvailable\n")) << tooSmall.output;
    for (const char* arguments : {"estimate --capacity x 1", "display-info --norm secam", "exports extra",
                                  "--adapter x exports", "graphics-info --bad", "demo", "check-adapter now"})
        EXPECT_EQ(run(arguments).status, 2) << arguments;
}

}  // namespace
