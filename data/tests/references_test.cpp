// Every file of the engine's data folders: well-formed (as xmllint reads it), every
// reference resolving inside the data folders, every shader compiling, and the build's
// copy beside the programs the same as the source.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "data/tests/DataReferences.h"

#include <gpu9.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using data_test::CReferenceCheck;

// Descriptions and shaders are read from the source tree. The output tree is consulted only for
// what the build adds to it: the filter libraries and the copies.
const fs::path kSource = DATA_SOURCE_DIR;
const fs::path kOutput = DATA_OUTPUT_DIR;
// Relative to either root, so the same names serve the source and the output tree. A file outside
// these three folders is not seen by the tests that walk dataFiles().
const char* const kFolders[] = {"animations", "themes/dvd", "filter"};

std::vector<fs::path> dataFiles() {
    std::vector<fs::path> files;
    for (const char* folder : kFolders) {
        const std::vector<fs::path> below = data_test::filesBelow(kSource / folder);
        files.insert(files.end(), below.begin(), below.end());
    }
    return files;
}

// Ends each line with a newline, so an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as an empty
// string, so callers establish that it exists first.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ShippedData, TheFoldersHoldTheAnimations) {
    for (const char* name : {"picture.m3danim", "kenburns.m3danim", "crossfade.m3danim", "wipe.m3danim",
                             "slide.m3danim", "turn3d.m3danim"})
        EXPECT_TRUE(fs::is_regular_file(kSource / "animations" / name)) << name;
}

TEST(ShippedData, TheFoldersHoldTheDiscThemesAndTheirPack) {
    for (const char* name : {"standard.pack", "nomenu/theme.xml", "nomenu/thumbnail.png", "simple/theme.xml",
                             "simple/thumbnail.png", "simple/intro.m3danim"})
        EXPECT_TRUE(fs::is_regular_file(kSource / "themes/dvd" / name)) << name;
}

// A filter's src is a bare name: src="x" in a description is looked up as filter/x.so in the
// output tree, as the library is built there and not kept with the sources.
TEST(ShippedData, EveryFilterNamesALibraryBuiltBesideIt) {
    int checked = 0;
    for (const fs::path& file : data_test::filesBelow(kSource / "filter")) {
        if (file.extension() != ".filter") continue;
        TiXmlDocument document;
        ASSERT_TRUE(document.LoadFile(file.string().c_str())) << file;
        const TiXmlElement* root = document.RootElement();
        const TiXmlElement* filter = root ? root->FirstChildElement("filter") : nullptr;
        // Must be an ASSERT: the next line builds a std::string from src, which is undefined for a
        // null pointer.
        ASSERT_TRUE(filter && filter->Attribute("src")) << file;
        EXPECT_TRUE(fs::is_regular_file(kOutput / "filter" / (std::string(filter->Attribute("src")) + ".so"))) << file;
        ++checked;
    }
    // An exact count, so adding or removing a .filter file means changing it here. It also fails
    // when the walk finds nothing.
    EXPECT_EQ(checked, 4);
}

TEST(ShippedData, EveryDescriptionIsWellFormedXml) {
    int checked = 0;
    for (const fs::path& file : dataFiles()) {
        if (!data_test::isXmlData(file)) continue;
        // The quotes keep a path with spaces in one argument, and 2>&1 brings the parser's
        // messages into run.output for the failure text.
        const peru_test::SChildRun run = peru_test::runChild("xmllint --noout '" + file.string() + "' 2>&1");
        EXPECT_EQ(run.status, 0) << file << "\n" << run.output;
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

TEST(ShippedData, EveryReferenceResolvesInsideTheDataFolders) {
    // One checker collects the faults of all files, so a single failure lists every broken
    // reference.
    CReferenceCheck check(kSource);
    for (const fs::path& file : dataFiles()) check.checkFile(file);
    EXPECT_TRUE(check.faults().empty()) << joined(check.faults());
}

// The check itself, on a folder with one fault of each kind it knows.
TEST(ShippedData, TheReferenceCheckFindsBrokenReferences) {
    peru_test::CTempFolder folder;
    fs::create_directories(folder.path() + "/animations");
    fs::create_directories(folder.path() + "/themes/dvd/broken");
    peru_test::writeFile(folder.file("animations/ok.vsh"), "");
    peru_test::writeFile(folder.file("outside.psh"), "");
    // Seven of the expected messages come from this description. The pixel shader path climbs two
    // levels from animations and so ends above the temporary root, while ok.vsh exists beside the
    // description.
    peru_test::writeFile(folder.file("animations/bad.m3danim"), R"(<m3danim length="1">
  <worlds><world name="w">
    <rect><texture static-src="missing.png"/><shader vertexshader="ok.vsh" pixelshader="../../outside.psh"/></rect>
    <rect><texture render-target="undeclared"/></rect>
    <rect><texture static-src="$first"/><shader vertexshader="/abs.vsh" pixelshader="ok.vsh"/></rect>
    <text font-name="Times">x</text>
  </world></worlds>
  <viewports><viewport name="v" world="nowhere"><projection-transform><orthogonal/></projection-transform></viewport></viewports>
  <render-instructions><render-to buffer="back" viewport="u"/></render-instructions>
</m3danim>)");
    // Gives seven more faults. Only clip "c" and button "a" are declared, so "d", "z" and the
    // default "b" are unknown; the missing thumbnail.png is a fault by its absence alone.
    peru_test::writeFile(folder.file("themes/dvd/broken/theme.xml"), R"(<theme pack="gone">
  <clips><clip id="c"><video src="c.m3danim"/></clip></clips>
  <playlists><playlist id="p"><play clip="d"/></playlist></playlists>
  <default-play menu="nowhere"/>
  <menus default="main"><menu id="main"><buttons default="b">
    <button id="a"><action key="up"><select button="z"/></action></button></buttons></menu></menus>
</theme>)");
    peru_test::writeFile(folder.file("themes/dvd/broken/unparsable.pack"), "<pack>");
    CReferenceCheck check(folder.path());
    for (const char* sub : {"animations", "themes/dvd"})
        for (const fs::path& file : data_test::filesBelow(fs::path(folder.path()) / sub)) check.checkFile(file);
    // The expected texts are searched as substrings, so rewording a message of the checker means
    // changing it here too. Additional faults do not fail the test.
    const std::string report = joined(check.faults());
    for (const char* expected :
         {"static-src=\"missing.png\" does not exist", "\"../../outside.psh\" lies outside", "names no render target",
          "\"/abs.vsh\" is not a relative", "not Arial", "world=\"nowhere\" names no world",
          "viewport=\"u\" names no viewport", "no thumbnail.png", "pack \"gone\"", "src=\"c.m3danim\" does not exist",
          "unknown clip \"d\"", "unknown menu \"nowhere\"", "unknown button \"z\"", "the default button is unknown",
          "unparsable.pack: does not parse"})
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
}

TEST(ShippedData, EveryShaderCompiles) {
    int compiled = 0;
    for (const fs::path& file : dataFiles()) {
        const std::string extension = file.extension().string();
        if (extension != ".vsh" && extension != ".psh") continue;
        gpu9::CompiledShader out;
        // The extension selects the profile, and the entry point has to be called main in both
        // kinds of shader.
        const gpu9::Result result =
            gpu9::compileShaderFile(file.string(), "main", extension == ".vsh" ? "vs_3_0" : "ps_3_0", 0, out);
        EXPECT_EQ(result, gpu9::ok) << file << "\n" << out.log;
        ++compiled;
    }
    EXPECT_GE(compiled, 6);
}

// A shader no description names is dead weight, or a description names the wrong one.
TEST(ShippedData, EveryShaderIsNamedByADescription) {
    // Holds canonical paths, so a name such as "../filter/a.psh" in a description under animations
    // equals the path found by walking filter.
    std::set<fs::path> named;
    for (const fs::path& file : dataFiles()) {
        if (!data_test::isXmlData(file)) continue;
        TiXmlDocument document;
        // A description that does not parse is left to the xmllint test.
        if (!document.LoadFile(file.string().c_str())) continue;
        data_test::forEachElement(document.RootElement(), [&](const TiXmlElement& element) {
            for (const char* stage : {"vertexshader", "pixelshader"})
                if (const char* name = element.Attribute(stage))
                    named.insert(fs::weakly_canonical(file.parent_path() / name));
        });
    }
    // A second pass, because a shader may be named by a description that comes later in the walk.
    for (const fs::path& file : dataFiles()) {
        const std::string extension = file.extension().string();
        if (extension == ".vsh" || extension == ".psh") {
            EXPECT_TRUE(named.count(fs::weakly_canonical(file))) << file;
        }
    }
}

TEST(ShippedData, TheBuildPlacesTheDataBesideThePrograms) {
    for (const fs::path& file : dataFiles()) {
        // Swaps the root and keeps the rest: animations/wipe.m3danim below the source is expected
        // at animations/wipe.m3danim below the output. Files present only in the output go
        // unnoticed.
        const fs::path copy = kOutput / fs::relative(file, kSource);
        ASSERT_TRUE(fs::is_regular_file(copy)) << copy;
        EXPECT_EQ(contents(copy), contents(file)) << copy;
    }
}

}  // namespace
