/*
 * Pins down how the engine turns file references into paths and back, and how it splits, resolves,
 * compares and classifies names. Most tests work on strings alone. The one on raw and escaped
 * references builds a real folder tree, because there the result depends on which files exist.
 * Expected values spell non-ASCII characters as UTF-8 bytes.
 */
#include "engine/core/Utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace reelforge {
namespace {

TEST(EnginePathsTest, FileURIsBecomePosixPaths) {
    struct SCase {
        const char* in;
        const char* out;
    };
    // An empty host and "localhost" both mean this machine, while another host yields an empty
    // path. Strings without the file scheme come back unchanged, backslashes and drive letters
    // included.
    const SCase cases[] = {
        {"file:///home/u/a%20b.png", "/home/u/a b.png"},
        {"file:///tmp/x.avi", "/tmp/x.avi"},
        {"file://localhost/tmp/x.avi", "/tmp/x.avi"},
        {"file:///t/%C3%A4.jpg", "/t/\xC3\xA4.jpg"},
        {"/home/u/a b.png", "/home/u/a b.png"},
        {"C:/a/b", "C:/a/b"},
        {"dir\\name.png", "dir\\name.png"},
        {"file://server/share/x.avi", ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(fileURIToPath(c.in), c.out) << c.in;
}

// Job writers write "file://" and the path unescaped; proper URIs escape. Both name the file,
// and where "%41" could be either, the file that exists decides.
TEST(EnginePathsTest, RawAndEscapedReferencesNameTheSameFile) {
    char pattern[] = "/tmp/paths-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    // The folder name itself contains the characters "%25", so decoding a raw reference would look
    // for "m 50% a;b&c?" and miss it.
    const std::string odd = root + "/m 50%25 a;b&c?";
    std::filesystem::create_directories(odd);
    std::filesystem::create_directories(root + "/out #6 \xC3\xBC");
    for (const std::string& name : {odd + "/clip #6 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.mp4", root + "/x%41.png",
                                    root + "/xA.png", root + "/yB.png"}) {
        std::ofstream(name) << "x";
    }
    struct SCase {
        std::string reference;
        std::string path;
    };
    const std::string clip = odd + "/clip #6 caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.mp4";
    // Escaped references are decoded exactly once: "50%2525" becomes "50%25", which is the real
    // folder name, and a second pass would turn it into "50%". Likewise "x%2541.png" becomes
    // "x%41.png" and not "xA.png". An escaped zero byte gives an empty path.
    const SCase cases[] = {
        {"file://" + clip, clip},
        {"file://localhost" + clip, clip},
        {pathToFileURI(clip), clip},
        {"file://" + root + "/m%2050%2525%20a;b&c%3F/clip%20%236%20caf%C3%A9%20%E6%97%A5%E6%9C%AC.mp4", clip},
        // Both files exist: the raw spelling is the literal name, the escaped one decodes.
        {"file://" + root + "/x%41.png", root + "/x%41.png"},
        {"file://" + root + "/x%2541.png", root + "/x%41.png"},
        // Only the decoded name exists.
        {"file://" + root + "/y%42.png", root + "/yB.png"},
        // Files still to be written go into the folder that exists.
        {"file://" + odd + "/new #1.vob", odd + "/new #1.vob"},
        {"file://" + root + "/out%20%236%20%C3%BC/new.vob", root + "/out #6 \xC3\xBC/new.vob"},
        {"file://" + root + "/gone%20%236/new.vob", root + "/gone #6/new.vob"},
        // A path is taken as it is.
        {root + "/x%41.png", root + "/x%41.png"},
        {"file://" + root + "/a%00b", ""},
    };
    for (const SCase& c : cases) EXPECT_EQ(fileURIToPath(c.reference), c.path) << c.reference;
    // Reading accepts the same raw reference, so callers need not convert it first.
    EXPECT_EQ(readFileToString("file://" + clip), "x");
    std::filesystem::remove_all(root);
}

TEST(EnginePathsTest, PathsBecomeFileURIsAndBack) {
    EXPECT_EQ(pathToFileURI("/home/u/a b.png"), "file:///home/u/a%20b.png");
    // "#" and "%" have a meaning of their own in a URI, so they have to be escaped for the path to
    // survive the round trip.
    for (const char* path : {"/home/u/a b.png", "/t/\xC3\xA4#1.jpg", "/x/100%.png"}) {
        EXPECT_EQ(fileURIToPath(pathToFileURI(path)), path) << path;
    }
    // Searching backwards from position 0 matches only at the start, so this says that a relative
    // path gets no file scheme.
    EXPECT_EQ(pathToFileURI("rel/a.png").rfind("file:", 0), std::string::npos);
}

TEST(EnginePathsTest, WideTextRoundTrips) {
    // One character each of one, two, three and four UTF-8 bytes. The last needs a surrogate pair,
    // so 10 bytes become 5 UTF-16 units.
    std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
    std::u16string wide = utf8ToWide(text);
    EXPECT_EQ(wide, u"a\u00e4\u20ac\U0001F600");
    EXPECT_EQ(wideToUtf8(wide), text);
    EXPECT_EQ(utf8ToWide(""), u"");
}

TEST(EnginePathsTest, DirectoryAndExtension) {
    EXPECT_EQ(getDirectoryPart("a/b/c.txt"), "a/b/");
    EXPECT_EQ(getDirectoryPart("a\\b/c.txt"), "a\\b/");
    EXPECT_EQ(getDirectoryPart("c.txt"), "");
    // The extension runs from the last dot of the whole string, even when that dot belongs to a
    // folder. Pass a bare file name where folders may contain dots.
    EXPECT_EQ(getExtension("dir.old/file"), ".old/file");
    EXPECT_EQ(getExtension("x.tar.gz"), ".gz");
    EXPECT_EQ(getExtension("noext"), "");
}

TEST(EnginePathsTest, SourcesResolveAgainstTheBaseUnlessAbsolute) {
    // The base ends in a slash, the form getDirectoryPart returns. Absolute paths, URIs and
    // references starting with "#" ignore it.
    EXPECT_EQ(resolveSourcePath("pic.png", "/themes/a/"), "/themes/a/pic.png");
    EXPECT_EQ(resolveSourcePath("/abs/pic.png", "/themes/a/"), "/abs/pic.png");
    EXPECT_EQ(resolveSourcePath("file:///x.png", "/themes/a/"), "file:///x.png");
    EXPECT_EQ(resolveSourcePath("#shared", "/themes/a/"), "#shared");
}

TEST(EnginePathsTest, CaseInsensitiveComparisons) {
    EXPECT_EQ(compareNoCase("DVD", "dvd"), 0);
    EXPECT_EQ(compareNoCase("PaL", "pal"), 0);
    // When one string is a prefix of the other, the shorter one sorts first.
    EXPECT_LT(compareNoCase("dv", "dvd"), 0);
    EXPECT_GT(compareNoCase("dvdx", "dvd"), 0);
    EXPECT_GT(compareNoCase("z", "a"), 0);
    // The null entry ends the list, since no length is passed. A null list counts as empty.
    const char* const extensions[] = {".mpg", ".vob", nullptr};
    EXPECT_TRUE(isInListNoCase(".VOB", extensions));
    EXPECT_FALSE(isInListNoCase(".avi", extensions));
    EXPECT_FALSE(isInListNoCase(".mpg", nullptr));
}

TEST(EnginePathsTest, DescriptionFileKinds) {
    EXPECT_TRUE(isM3DAnimFile("menus/x.m3danim"));
    EXPECT_FALSE(isM3DAnimFile("x.m3danim.bak"));
    EXPECT_FALSE(isM3DAnimFile("x.M3DANIM"));
    // Unlike the comparisons above, this check is case-sensitive, and a name that repeats the
    // suffix is rejected even though it ends in it.
    EXPECT_FALSE(isM3DAnimFile("a.m3danim.m3danim"));
    EXPECT_TRUE(isFilterFile("sepia.filter"));
    EXPECT_FALSE(isFilterFile("sepia.filter.old"));
}

}  // namespace
}  // namespace reelforge
