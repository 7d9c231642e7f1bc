/*
 * Loads small descriptions from a temporary folder and checks what the loader makes of the header,
 * of includes and of the job's parameter element. Each test writes its files first, and a
 * description is read while the animation is constructed, so faults in it surface from load().
 * Faulty input goes through errorOf(), and the tests compare the error's code and, in many cases,
 * the name it carries. In these cases code 2 goes with a missing or empty attribute, 3 with an
 * unusable value or a cycle, 5 with XML that is refused and 9 with a missing file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/tests/DescriptionFolder.h"
#include "engine/testsupport/ErrorTestHelpers.h"

namespace {

using reelforge::CError;
using reelforge::test::DescriptionFolder;
using reelforge::test::errorOf;

// A length and three empty sections are enough to load. The 7 s show whether a duration from the
// parameters has taken over.
constexpr const char* kMinimal = R"(<animation length="7"><worlds/><viewports/><render-instructions/></animation>)";

using Loader = DescriptionFolder;

TEST_F(Loader, LengthIsRequiredEvenWithADuration) {
    const std::string path = write("a.m3danim", "<animation><worlds/></animation>");
    // The parameters do supply a duration, yet the missing length is still an error, and the error
    // names the attribute.
    const CError error = errorOf([&] { load(path, R"(<video duration="3"/>)"); });
    EXPECT_EQ(error.getCode(), 2);
    EXPECT_STREQ(error.getString(), "length");
}

TEST_F(Loader, DurationOfTheParametersReplacesTheLength) {
    const std::string path = write("a.m3danim", kMinimal);
    EXPECT_EQ(load(path)->getDuration(), 7.0);
    EXPECT_EQ(load(path, R"(<video duration="3.5"/>)")->getDuration(), 3.5);
    // A duration that is not a number is refused; the loader does not fall back to the 7 s.
    EXPECT_EQ(errorOf([&] { load(path, R"(<video duration="soon"/>)"); }).getCode(), 3);
}

TEST_F(Loader, VersionChoosesTheTextureMode) {
    struct SCase {
        const char* version;
        int32_t mode;
    } const cases[] = {{nullptr, 3}, {"1", 3}, {"2", 0}, {"0", 0}};
    // A description without a version is treated like version 1 and gets mode 3; versions 2 and 0
    // get mode 0.
    for (const SCase& c : cases) {
        std::string root = "<animation length=\"1\"";
        if (c.version) root += std::string(" version=\"") + c.version + "\"";
        // The same file is overwritten on each round, so the loader has to read it afresh every
        // time.
        const std::string path = write("v.m3danim", root + "/>");
        SCOPED_TRACE(root);
        EXPECT_EQ(load(path)->getTextureMode(), c.mode);
    }
    const std::string path = write("v.m3danim", R"(<animation length="1" version="two"/>)");
    EXPECT_EQ(errorOf([&] { load(path); }).getCode(), 3);
}

TEST_F(Loader, FrameRateNeedsBothAttributes) {
    auto numeratorOnly = load(write("a.m3danim", R"(<animation length="1" frame-rate-num="30"/>)"));
    // A numerator without a denominator is ignored as a whole, and the 25/1 that load() passes in
    // stays.
    EXPECT_EQ(numeratorOnly->getFrameRateNumerator(), 25);
    EXPECT_EQ(numeratorOnly->getFrameRateDenominator(), 1);
    auto both = load(write("b.m3danim", R"(<animation length="1" frame-rate-num="30000" frame-rate-den="1001"/>)"));
    EXPECT_EQ(both->getFrameRateNumerator(), 30000);
    EXPECT_EQ(both->getFrameRateDenominator(), 1001);
    // A zero denominator is an error even though both attributes are present.
    const std::string zero = write("c.m3danim", R"(<animation length="1" frame-rate-num="30" frame-rate-den="0"/>)");
    EXPECT_EQ(errorOf([&] { load(zero); }).getCode(), 3);
}

TEST_F(Loader, IncludesBecomeTheirFilesRootsAtEveryLevel) {
    // Include paths count from the folder of the main description, not from that of the including
    // file. That is why a file inside parts/ still writes parts/inner.xml.
    write("parts/w.xml", R"(<world name="w"><inc src="parts/inner.xml"/><text id="t"/></world>)");
    write("parts/inner.xml", R"(<container name="c"><inc src="parts/deepest.xml"/></container>)");
    write("parts/deepest.xml", R"(<grid/>)");
    // This file consists of nothing but an include, so its root has to be replaced as well.
    write("parts/redirect.xml", R"(<inc src="parts/w.xml"/>)");
    const std::string path = write("a.m3danim", R"(<animation length="1"><worlds><inc src="parts/w.xml"/>
        <inc src="parts/redirect.xml"/></worlds></animation>)");
    auto animation = load(path);
    const TiXmlElement* worlds = animation->getRootElement()->FirstChildElement("worlds");
    ASSERT_NE(worlds, nullptr);
    std::vector<const TiXmlElement*> children = reelforge::test::childElements(worlds);
    ASSERT_EQ(children.size(), 2u);
    // Both routes, direct and redirected, must end in the same tree: a world holding a container
    // with a grid, and the text beside it.
    for (const TiXmlElement* world : children) {
        EXPECT_EQ(world->ValueStr(), "world");
        const TiXmlElement* container = world->FirstChildElement();
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->ValueStr(), "container");
        // The mark repeats the source as the include wrote it, not the full path on disk.
        EXPECT_STREQ(container->Attribute("included-from"), "parts/inner.xml");
        ASSERT_NE(container->FirstChildElement("grid"), nullptr);
        EXPECT_STREQ(container->FirstChildElement("grid")->Attribute("included-from"), "parts/deepest.xml");
        EXPECT_NE(world->FirstChildElement("text"), nullptr);
    }
    EXPECT_STREQ(children[0]->Attribute("included-from"), "parts/w.xml");
    // A file whose root is an include is replaced in turn; the last file's copy tells where it came from.
    EXPECT_STREQ(children[1]->Attribute("included-from"), "parts/w.xml");
}

TEST_F(Loader, HeaderComesFromTheMainFileOnly) {
    write("root.xml", R"(<animation length="99" version="2"/>)");
    // The included root carries a length and a version of its own, but as a child of the main root
    // it sets neither. The main file has no version, hence mode 3 and not 0.
    auto animation = load(write("a.m3danim", R"(<animation length="4"><inc src="root.xml"/></animation>)"));
    EXPECT_EQ(animation->getDuration(), 4.0);
    EXPECT_EQ(animation->getTextureMode(), 3);
}

TEST_F(Loader, BrokenIncludedFileIsReportedWithItsNameAndLine) {
    // The fault is the wrong closing tag on the third line, so the reported line must count within
    // the included file and not in the one that includes it.
    const std::string broken = write("broken.xml", "<world>\n  <a/>\n  <b></c>\n</world>\n");
    const std::string path = write("a.m3danim", R"(<animation length="1"><worlds><inc src="broken.xml"/>
        </worlds></animation>)");
    const CError error = errorOf([&] { load(path); });
    EXPECT_EQ(error.getCode(), 5);
    TiXmlDocument report;
    reelforge::test::parseReport(error, report);
    const TiXmlElement* source = report.RootElement()->FirstChildElement("sourcefile");
    ASSERT_NE(source, nullptr) << error.getXML();
    // Here the full path is expected, unlike the included-from mark, which keeps the relative one.
    EXPECT_EQ(reelforge::test::attributeOf(source, "ref"), broken);
    EXPECT_EQ(reelforge::test::attributeOf(source, "line"), "3");
    EXPECT_NE(std::string(error.getString()).find(broken + "(3)"), std::string::npos) << error.getString();
    EXPECT_STREQ(error.getWhat(), "XML Error(3)");
}

TEST_F(Loader, BrokenOrEmptyMainFile) {
    // The contents are an empty file, a root left open and a document without elements. The check
    // below asks for a code other than -1 and leaves open which one.
    for (const char* content : {"", "<animation length=\"1\">", "<!-- nothing -->"}) {
        SCOPED_TRACE(content);
        const std::string path = write("a.m3danim", content);
        EXPECT_NE(errorOf([&] { load(path); }).getCode(), -1);
    }
    EXPECT_EQ(errorOf([&] { load(write("b.m3danim", "<a length='1'><b></a>")); }).getCode(), 5);
    EXPECT_EQ(errorOf([&] { load(m_sFolder + "missing.m3danim"); }).getCode(), 9);
}

TEST_F(Loader, IncludeFaults) {
    // This file includes itself, while the next two include each other, so the cycle closes after
    // two steps. The error names the file whose inclusion closes it: ping, pong, then ping again.
    write("self.xml", R"(<container><inc src="self.xml"/></container>)");
    write("ping.xml", R"(<container><inc src="pong.xml"/></container>)");
    write("pong.xml", R"(<container><inc src="ping.xml"/></container>)");
    struct SCase {
        const char* inc;
        int32_t code;
        const char* name;
    } const cases[] = {
        {R"(<inc/>)", 2, "src"},
        {R"(<inc src=""/>)", 2, "src"},
        {R"(<inc src="self.xml"/>)", 3, "self.xml"},
        {R"(<inc src="ping.xml"/>)", 3, "ping.xml"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.inc);
        // The main file is rewritten for each case, while the included files stay as they are.
        const std::string path = write("a.m3danim", std::string("<animation length=\"1\">") + c.inc + "</animation>");
        const CError error = errorOf([&] { load(path); });
        EXPECT_EQ(error.getCode(), c.code);
        EXPECT_STREQ(error.getString(), c.name);
    }
    // The same file twice side by side is no cycle.
    write("leaf.xml", "<grid/>");
    // Repetition is a fault just when a file is still being expanded. Here the first leaf is
    // finished before the second begins, and both become children.
    auto animation = load(write("b.m3danim", R"(<animation length="1"><inc src="leaf.xml"/><inc src="leaf.xml"/>
        </animation>)"));
    EXPECT_EQ(reelforge::test::childElements(animation->getRootElement()).size(), 2u);
}

TEST_F(Loader, IncludesThatFanOutAreRefused) {
    // Eight files of about 300 bytes, each including the next eight times, would expand to
    // millions of elements.
    for (int i = 0; i < 8; ++i) {
        std::string body = "<container name='level" + std::to_string(i) + "'>";
        for (int k = 0; k < 8; ++k) {
            // Files 0 to 6 include the next one eight times and file 7 holds eight grids, so the
            // full tree would end in 8 to the power 8, or 16,777,216, grids.
            body += i < 7 ? "<inc src='f" + std::to_string(i + 1) + ".xml'/>" : std::string("<grid/>");
        }
        // The XML comment makes the file longer without adding an element.
        body += "<!--" + std::string(60, ' ') + "--></container>";
        write("f" + std::to_string(i) + ".xml", body);
    }
    const std::string path = write("a.m3danim", R"(<animation length="1"><inc src="f0.xml"/></animation>)");
    const CError error = errorOf([&] { load(path); });
    // The refusal shares its code with malformed XML, although each of these files is well formed.
    EXPECT_EQ(error.getCode(), 5);
    // Three levels of the same fan-out (585 elements) are an ordinary description.
    const std::string small = write("f5top.m3danim", R"(<animation length="1"><inc src="f5.xml"/></animation>)");
    // Starting at f5 the tree has 1 + 8 + 64 containers and 512 grids, which must still load. A
    // limit on expansion has to stay above these 585 elements.
    auto animation = load(small);
    EXPECT_EQ(reelforge::test::childElements(animation->getRootElement()).size(), 1u);
}

TEST_F(Loader, DeeplyNestedDescriptionsAreRefusedBeforeParsing) {
    std::string deep = "<animation length='1'>";
    // TinyXML descends into nested elements by recursion, so this depth could exhaust the stack.
    // The loader has to answer with an error instead of handing such text to the parser.
    for (int i = 0; i < 300000; ++i) deep += "<c>";
    const std::string path = write("deep.m3danim", deep);
    EXPECT_EQ(errorOf([&] { load(path); }).getCode(), 5);
    // The same through an include.
    write("deep.xml", deep.substr(std::string("<animation length='1'>").size()));
    // The included text is the same run of open tags without the animation root, so the depth has
    // to be checked for included files too.
    const std::string including = write("inc.m3danim", R"(<animation length="1"><inc src="deep.xml"/></animation>)");
    EXPECT_EQ(errorOf([&] { load(including); }).getCode(), 5);
}

TEST_F(Loader, BoolAndTextParameters) {
    const std::string path = write("a.m3danim", kMinimal);
    auto animation = load(path, R"(<video>
        <bool name="exact" value="true"/><bool name="capital" value="True"/><bool name="bare"/>
        <bool name="one" value="1"/><bool name="twice" value="true"/><bool name="twice" value="false"/>
        <text id="title">first</text><text id="title">Second<b>Bold</b>Text</text><text id="empty"/>
    </video>)");
    // Only the exact text true counts as true, so True and 1 are false. A missing value means
    // true, and of two entries with one name the later wins.
    const std::map<std::string, bool> expectedBools = {
        {"exact", true}, {"capital", false}, {"bare", true}, {"one", false}, {"twice", false}};
    EXPECT_EQ(animation->getBoolParameters(), expectedBools);
    // The later title replaces the first, and the text of its nested element is joined in without
    // spaces. An element without text still gets an entry, holding an empty string.
    const std::map<std::string, std::string> expectedTexts = {{"title", "SecondBoldText"}, {"empty", ""}};
    EXPECT_EQ(animation->getTextParameters(), expectedTexts);

    const CError noName = errorOf([&] { load(path, R"(<video><bool value="true"/></video>)"); });
    EXPECT_EQ(noName.getCode(), 2);
    EXPECT_STREQ(noName.getString(), "name");
    const CError noId = errorOf([&] { load(path, R"(<video><text>x</text></video>)"); });
    EXPECT_EQ(noId.getCode(), 2);
    EXPECT_STREQ(noId.getString(), "id");
}

TEST_F(Loader, ReferencesResolve) {
    // The description lies one folder down, so the expected paths show that relative sources start
    // at its own folder.
    const std::string path = write("m/a.m3danim", kMinimal);
    const std::string folder = m_sFolder + "m/";
    // The element holds plain values, a chain of references, a repeated name, values that are
    // empty or absent, and references that lead back to themselves.
    auto animation = load(path, R"(<video>
        <uri name="bg" value="pics/x.png"/><uri name="abs" value="/p/x.png"/><uri name="chain" value="$bg"/>
        <uri name="bg" value="ignored.png"/><uri name="file" value="file:///q/r.png"/>
        <uri name="empty" value=""/><uri name="novalue"/>
        <uri name="self" value="$self"/><uri name="a" value="$b"/><uri name="b" value="$a"/>
    </video>)");
    struct SCase {
        const char* reference;
        std::string resolved;
    } const cases[] = {
        {"$bg", folder + "pics/x.png"},
        {"$abs", "/p/x.png"},
        {"$chain", folder + "pics/x.png"},
        {"$none", folder},
        {"$file", "file:///q/r.png"},
        {"#movietrack0", "#movietrack0"},
        {"c:\\pics\\y.png", "c:\\pics\\y.png"},
        {"/abs/z.png", "/abs/z.png"},
        {"sub/z.png", folder + "sub/z.png"},
        {"", folder},
    };
    // The chain goes from $chain to $bg to pics/x.png and then gets the folder in front. The first
    // bg wins, unlike with bool parameters. An unknown name resolves like an empty source, to the
    // folder itself, while absolute paths, drive letters, file addresses and movie tracks pass
    // unchanged.
    for (const SCase& c : cases) EXPECT_EQ(animation->resolveSource(c.reference), c.resolved) << c.reference;

    struct SFault {
        const char* reference;
        int32_t code;
        const char* name;
    } const faults[] = {
        {"$empty", 2, "value"}, {"$novalue", 2, "value"}, {"$self", 3, "$self"}, {"$a", 3, "$a"},
    };
    // An empty or absent value counts as a missing attribute. A cycle is reported under the
    // reference that was asked for: $a leads to $b and back, and the error names $a.
    for (const SFault& f : faults) {
        SCOPED_TRACE(f.reference);
        const CError error = errorOf([&] { animation->resolveSource(f.reference); });
        EXPECT_EQ(error.getCode(), f.code);
        EXPECT_STREQ(error.getString(), f.name);
    }
}

TEST_F(Loader, BackslashesOnlyFindTheFolder) {
    // On a POSIX system the backslash is an ordinary character, so this writes one file with that
    // name into the test folder and creates no directory.
    const std::string path = write("dir\\a.m3danim", kMinimal);
    auto animation = load(path);
    // The folder is worked out from the text of the path with the backslash read as a separator,
    // although no such directory exists here.
    EXPECT_EQ(animation->getFolder(), m_sFolder + "dir/");
    // Inside a source the backslash is kept as written.
    EXPECT_EQ(animation->resolveSource("x\\y.png"), m_sFolder + "dir/x\\y.png");
}

TEST_F(Loader, MovieSourcesAndParameterValues) {
    auto animation = load(write("a.m3danim", kMinimal), R"(<video>
        <movie src="one.mpg"/><movie/><movie src="three.mpg"/>
        <float name="rotation" value="90"/><float name="rotation" value="180"/>
    </video>)");
    EXPECT_EQ(animation->getMovieSource(0), "one.mpg");
    // The movie without a source still takes up index 1, so three.mpg is found at 2 and not at 1.
    EXPECT_EQ(animation->getMovieSource(2), "three.mpg");
    EXPECT_EQ(animation->getMovieSource(3), "");
    // An index outside the list answers with an empty string on either side, whereas an existing
    // movie without a source is an error.
    EXPECT_EQ(animation->getMovieSource(-1), "");
    const CError error = errorOf([&] { animation->getMovieSource(1); });
    EXPECT_EQ(error.getCode(), 2);
    EXPECT_STREQ(error.getString(), "src");
    // The first of two equal names wins here. The element name must match as well, so asking for
    // the same name as a uri finds nothing.
    EXPECT_EQ(animation->getParameterValue("rotation", "float"), "90");
    EXPECT_EQ(animation->getParameterValue("rotation", "uri"), "");
}

TEST_F(Loader, StartsClosedBeforeTheFirstFrame) {
    auto animation = load(write("a.m3danim", kMinimal));
    EXPECT_FALSE(animation->isOpen());
    // Minus one means that no frame has been reached yet, which keeps this state apart from
    // standing on frame 0.
    EXPECT_EQ(animation->getFrameIndex(), -1);
    // No parameter element was passed, yet the animation still offers one named video, so the
    // caller need not check for its absence.
    EXPECT_EQ(animation->getParameters().ValueStr(), "video");
    EXPECT_EQ(animation->getWidth(), 720);
}

}  // namespace
