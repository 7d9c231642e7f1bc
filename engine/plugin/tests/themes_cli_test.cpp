// The harness's theme commands, run as a shell would run them: the sorted lists of themes and
// packs, and a job turned into content XML, judged by xmllint and python3's ElementTree.
#include "base/tests/ChildProgram.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using SRun = peru_test::SChildRun;

// Paths are built by plain concatenation, kData + "themes", so the value has to end in a slash.
const std::string kData = VL_THEME_DATA;

// The arguments go out as shell text, so callers quote paths themselves and may add redirections.
// Error output is either merged into the result or dropped, which keeps diagnostics out of exact
// comparisons of the standard output.
SRun run(const std::string& arguments, bool withErrors = false, const std::string& program = REELFORGE_CLI_PATH) {
    return peru_test::runHarness(program, arguments + (withErrors ? " 2>&1" : " 2>/dev/null"));
}

using peru_test::runShell;

std::string scratch(const char* name) { return peru_test::scratchPath("reelforge_themes_", name); }

TEST(reelforgeCliThemes, ListsThemesAndPacksInTheirOrder) {
    // Each output line is one entry with tab-separated fields, and an empty field keeps its tab:
    // plain belongs to no pack, so two tabs follow its id.
    const struct {
        std::string arguments, expected;
    } cases[] = {
        // id, pack, name, thumbnail; the broken theme is left out.
        {"themes '" + kData + "themes'", "plain\t\tPlain\tnone\nclassic\tclassic\tClassic\t16x9\n"},
        {"themes --lang de-de '" + kData + "themes/'", "plain\t\tPlain\tnone\nclassic\tclassic\tKlassisch\t16x9\n"},
        // The built-in default first; the broken pack is left out.
        {"packs '" + kData + "packs'", "\t\nx.y\t\nb\tBeta\na\tAlpha\n"},
        {"packs --lang de-de 'file://" + kData + "packs/'", "\t\nx.y\tNur deutsch\nb\tBeta (de)\na\tAlpha (de)\n"},
        {"themes /nonexistent/", ""},
        {"packs /nonexistent/", "\t\n"},
    };
    for (const auto& c : cases) {
        const SRun result = run(c.arguments);
        EXPECT_EQ(result.status, 0) << c.arguments;
        EXPECT_EQ(result.output, c.expected) << c.arguments;
    }
}

// The program is copied to a scratch folder together with its plugin and a themes/dvd folder
// holding just one theme and one pack. The short lists expected below can therefore come from
// nowhere but the folder beside the copy.
TEST(reelforgeCliThemes, TheDefaultFolderIsThemesDvdBesideTheProgram) {
    const std::string folder = scratch("beside");
    ASSERT_EQ(runShell("mkdir -p '" + folder + "/themes/dvd' && cp '" REELFORGE_CLI_PATH "' '" REELFORGE_PLUGIN_PATH
                    "' '" + folder + "/' && cp -r '" + kData + "themes/plain' '" + folder + "/themes/dvd/' && cp '" +
                    kData + "packs/b.pack' '" + folder + "/themes/dvd/'"),
              0);
    // No folder argument here: that is what makes the program fall back to its default.
    EXPECT_EQ(run("themes", false, folder + "/reelforge-cli").output, "plain\t\tPlain\tnone\n");
    EXPECT_EQ(run("packs", false, folder + "/reelforge-cli").output, "\t\nb\tBeta\n");
    runShell("rm -rf '" + folder + "'");
}

// Covers the conversion with a temporary folder, where the audio becomes a raw track that the
// infile refers to by id, and without one, where the audio-file element is kept.
TEST(reelforgeCliThemes, ConvertThemeWritesContentXML) {
    const std::string out = scratch("content.xml");
    const SRun result =
        run("convert-theme '" + kData + "themes' classic '" + kData + "themes/job.xml' --temp /tmp/T > '" + out + "'");
    // Later checks read the file written by this run, so a failure stops the test here.
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(runShell("xmllint --noout '" + out + "'"), 0);
    // Relative job sources are taken from the job's folder, the theme's from the theme's.
    const std::string judge =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "print(r.tag, *[c.tag for c in r])\n"
        "raw = r.find('raw-tracks')[0]\n"
        "print(raw.get('id'), raw.get('filename'), raw.get('duration'))\n"
        "print(r.find('infile/audio-encoded').get('raw-id'))\n"
        "print(r.find(\"clips/clip[@id='c0']/video\").get('src') == 'file://' + sys.argv[2] + 'c0.mpg')\n"
        "print(r.find(\"clips/clip[@id='theme.background']/video\").get('src') == 'file://' + sys.argv[2] + "
        "'classic/background.m3danim')\n"
        "print(*[m.get('id') for m in r.find('menus')])\n";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // script before python3 reads it.
    std::ofstream(out + ".py") << judge;
    // The script receives the XML as its first argument and the themes folder, with its closing
    // slash, as its second; it appends c0.mpg and the theme's file directly to the latter.
    const SRun judged = run("'" + out + ".py' '" + out + "' '" + kData + "themes/'", false, "/usr/bin/python3");
    EXPECT_EQ(judged.status, 0);
    // The first line pins the order of the root's children, not just their presence. The two True
    // lines are the source comparisons for the job's clip and the theme's background.
    EXPECT_EQ(judged.output,
              "reelforge display-system raw-tracks infile clips playlists default-play label menus\n"
              "a1_RAW /tmp/T/temp_encoded0.mp2 12.500000\n"
              "a1_RAW\nTrue\nTrue\nmain chapters0 chapters1 chapters2\n");

    // Without a temporary folder the input tracks are copied.
    const SRun plain = run("convert-theme '" + kData + "themes' plain '" + kData + "themes/job.xml'");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.output.find("<raw-tracks>"), std::string::npos);
    // The match includes line breaks and tabs, so a change of indentation fails here too. The
    // duration stays 12.5, while the raw track above has 12.500000.
    EXPECT_NE(plain.output.find("\n\t<infile>\n\t\t<audio-file id=\"a1\" title=\"Song\" duration=\"12.5\">"),
              std::string::npos)
        << plain.output;
    runShell("rm -f '" + out + "' '" + out + ".py'");
}

// Status 1 stands for a command that was understood but failed, status 2 for a command line that
// was not accepted.
TEST(reelforgeCliThemes, FailuresAndBadUsage) {
    const std::string job = scratch("bad-job.xml");
    std::ofstream(job) << "<reelforge/>";
    // With the error output merged in, the exact comparison also shows that no partial XML was
    // printed before the message.
    const SRun wrongRoot = run("convert-theme '" + kData + "themes' classic '" + job + "'", true);
    EXPECT_EQ(wrongRoot.status, 1);
    EXPECT_EQ(wrongRoot.output, "error 0: Element expected.Expected:reelforge-content\n");
    // Opening the stream again truncates the file, so just this unclosed root is left: the right
    // element name, but not well-formed.
    std::ofstream(job) << "<reelforge-content>";
    const SRun broken = run("convert-theme '" + kData + "themes' classic '" + job + "'", true);
    EXPECT_EQ(broken.status, 1);
    // rfind with position 0 tests for a prefix; the parser's own text after the bracket is left
    // open.
    EXPECT_EQ(broken.output.rfind("error 5: XML Error(", 0), 0u) << broken.output;
    std::remove(job.c_str());

    EXPECT_EQ(run("convert-theme '" + kData + "themes' broken '" + kData + "themes/job.xml'").status, 1);
    EXPECT_EQ(run("convert-theme '" + kData + "themes' classic /nonexistent.xml").status, 1);
    // Too few arguments, too many, an option without its value, and an option that themes does not
    // take.
    for (const char* usage : {"convert-theme", "convert-theme a b", "convert-theme a b c d", "convert-theme a b c --temp",
                              "themes a b", "packs --lang", "themes --size 3"})
        EXPECT_EQ(run(usage).status, 2) << usage;
}

}  // namespace
