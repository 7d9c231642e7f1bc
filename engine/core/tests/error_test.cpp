/*
 * Checks the three faces of a CError: its codes, its message and its XML report. Most tests build
 * an error, parse the report back into a document and compare the child elements in order, the
 * error code first. The rest cover copying, the stored last error and the trace line written on
 * construction. The last error and the trace sink outlive a single test, so tests that change them
 * put them back.
 */
#include "engine/core/Error.h"
#include "engine/core/Trace.h"

#include "engine/testsupport/ErrorTestHelpers.h"

#include <gtest/gtest.h>
#include <plexo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace reelforge {
namespace {

using test::attributeOf;
using test::childElements;
using test::parseReport;

// A parsed job fragment whose element stands on line 3, column 5.
struct SJobFragment {
    SJobFragment() {
        // This name comes back as the "ref" of the report's location.
        document.SetValue("job.xml");
        document.Parse("<root>\n  <clips>\n    <clip src=\"a.mpg\"/>\n  </clips>\n</root>\n");
        clip = document.RootElement()->FirstChildElement("clips")->FirstChildElement("clip");
    }
    TiXmlDocument document;
    // Points into the document's tree, so it is valid only while this fragment lives, and a copied
    // fragment would still point into the first one.
    const TiXmlElement* clip = nullptr;
};

TEST(EngineErrorTest, DefaultErrorIsEmpty) {
    CError error;
    // An error that was never filled has code -1 and empty strings, not null ones, so its texts
    // can be used without a check.
    EXPECT_EQ(error.getCode(), -1);
    EXPECT_EQ(error.getAdditionalCode(), 0);
    EXPECT_STREQ(error.getWhat(), "");
    EXPECT_STREQ(error.getString(), "");
    EXPECT_STREQ(error.getXML(), "");
}

TEST(EngineErrorTest, MissingAttributeReportsCodeLocationAndNode) {
    SJobFragment job;
    CError error(2, job.clip, "duration");
    EXPECT_EQ(error.getCode(), 2);
    EXPECT_EQ(error.getAdditionalCode(), 0);
    // The message is the table text, a label and the given string joined without spaces:
    // "Attribute expected." + "Expected:" + "duration".
    EXPECT_STREQ(error.getWhat(), "Attribute expected.Expected:duration");
    EXPECT_STREQ(error.what(), "Attribute expected.Expected:duration");
    EXPECT_STREQ(error.getString(), "duration");

    TiXmlDocument report;
    parseReport(error, report);
    const TiXmlElement* root = report.RootElement();
    EXPECT_EQ(root->ValueStr(), "error");
    EXPECT_EQ(attributeOf(root, "type"), "reelforgepluginerror");
    EXPECT_EQ(attributeOf(root, "xmlns:reelforge"), "http://vistalume.invalid/report/reelforge");
    EXPECT_EQ(attributeOf(root, "xmlns:mmsys"), "http://vistalume.invalid/report/win32/mmsys");
    // The time differs on each run, so only its form is checked, with the month limited to 01 to
    // 12.
    EXPECT_TRUE(std::regex_match(attributeOf(root, "time"),
                                 std::regex(R"(\d{4}-(0[1-9]|1[0-2])-\d{2} \d{2}:\d{2}:\d{2})")))
        << attributeOf(root, "time");

    auto children = childElements(root);
    // A fatal check, because the lines below index the list. The order is error code, location,
    // then the offending element.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->ValueStr(), "reelforge:errorcode");
    EXPECT_EQ(attributeOf(children[0], "reelforge:attribute"), "duration");
    EXPECT_EQ(attributeOf(children[0], "value"), "AttributeExpected");
    // Attribute order: the named attribute first, then the value.
    EXPECT_STREQ(children[0]->FirstAttribute()->Name(), "reelforge:attribute");

    EXPECT_EQ(children[1]->ValueStr(), "location");
    EXPECT_EQ(attributeOf(children[1], "line"), "3");
    EXPECT_EQ(attributeOf(children[1], "column"), "5");
    EXPECT_EQ(attributeOf(children[1], "ref"), "job.xml");

    // The element itself is repeated in the report with its attributes, so a reader sees what was
    // wrong without the job file.
    EXPECT_EQ(children[2]->ValueStr(), "clip");
    EXPECT_EQ(attributeOf(children[2], "src"), "a.mpg");
}

TEST(EngineErrorTest, ReportIsIndentedWithOneTabPerLevel) {
    SJobFragment job;
    CError error(2, job.clip, "duration");
    std::istringstream lines(error.getXML());
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 5u) << error.getXML();
    // rfind with position 0 tests only for a prefix; the rest of these lines carries attributes
    // that other tests check.
    EXPECT_EQ(all[0].rfind("<error ", 0), 0u);
    EXPECT_EQ(all[1].rfind("\t<reelforge:errorcode ", 0), 0u);
    EXPECT_EQ(all[2].rfind("\t<location ", 0), 0u);
    // Compared whole, because a copied element has no varying parts. The space before the slash is
    // how TinyXML prints an empty element.
    EXPECT_EQ(all[3], "\t<clip src=\"a.mpg\" />");
    EXPECT_EQ(all[4], "</error>");
}

#ifdef VL_XMLLINT
TEST(EngineErrorTest, ReportsPassXmllint) {
    SJobFragment job;
    // A mix of reports with and without an element, with library results and with a code outside
    // the table. "list<1>" and "x&y" are there because they break the XML unless they are escaped.
    std::vector<CError> errors = {CError(2, job.clip, "duration"), CError(11, 30, job.clip),
                                  CError(26, 0, nullptr, "video.0", nullptr, nullptr), CError(7, 5, job.clip),
                                  CError(6, 0, nullptr, "list<1>", nullptr, nullptr), CError(1000, 3, "x&y")};
    for (const CError& error : errors) {
        // A writable array and not a pointer to a literal, since mkstemp replaces the X characters
        // in place.
        char path[] = "/tmp/vl_error_reportXXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before xmllint opens it.
        std::ofstream(path) << error.getXML();
        std::string command = std::string(VL_XMLLINT) + " --noout " + path + " 2>&1";
        // xmllint exits with 0 only for a well-formed file.
        int status = std::system(command.c_str());
        std::remove(path);
        EXPECT_EQ(status, 0) << error.getXML();
    }
}
#endif

TEST(EngineErrorTest, MessagesFollowTheTable) {
    struct SCase {
        int32_t code;
        const char* string;
        const char* message;
    };
    // Whether the string is added depends on the code: 4 adds it after a label, 25 adds it bare, 6
    // and 9 leave it out. A null string drops the label as well. Codes without an entry, such as
    // -5 and 1000, give "Generic". The spellings are compared letter by letter, so a change in the
    // table must be made here too.
    const SCase cases[] = {
        {0, nullptr, "Element expected."},
        {0, "clip", "Element expected.Expected:clip"},
        {1, "menu", "Unexpected elementUnexpected:menu"},
        {3, "#<hex-value>", "Invalid Attribute ValueValue:#<hex-value>"},
        {4, "b7", "Button not found.ID:b7"},
        {6, "x", "Too many playlists."},
        {9, "/tmp/a", "OS Error."},
        {11, nullptr, "PLEXOError"},
        {16, "a/b", "Invalid pathUnexpected:a/b"},
        {22, nullptr, "Graphics Hardward not available."},
        {25, nullptr, "FreeImage Error"},
        {25, "pic.jpg", "FreeImage Errorpic.jpg"},
        {26, "audio.1", "Stream not found:audio.1"},
        {30, "alsa", "SoundHardwareNotAvailablealsa"},
        {31, nullptr, "SoundHardwareInitializationFailed"},
        {32, "bad_alloc", "Generic"},
        {34, "frames", "Not enough memoryframes"},
        {-5, "x", "Generic"},
        {1000, nullptr, "Generic"},
    };
    for (const SCase& c : cases) {
        CError error(c.code, 0, c.string);
        EXPECT_STREQ(error.getWhat(), c.message) << "code " << c.code;
    }
}

TEST(EngineErrorTest, CodeWithoutTableEntryGivesTheCatchAllElement) {
    // Having a message does not imply having a report element: 30, 31 and 34 have texts of their
    // own in the test above, yet they fall to the catch-all here.
    for (int32_t code : {8, 20, 30, 31, 32, 33, 34, -1, 1000}) {
        CError error(code, 7, "context");
        TiXmlDocument report;
        parseReport(error, report);
        auto children = childElements(report.RootElement());
        ASSERT_EQ(children.size(), 1u) << "code " << code;
        EXPECT_EQ(children[0]->ValueStr(), "reelforge:errorcode");
        EXPECT_EQ(attributeOf(children[0], "value"), "Genric Error");
        // The catch-all carries the numbers and the message as attributes, so nothing is lost for
        // a code without its own element.
        EXPECT_EQ(attributeOf(children[0], "Code"), std::to_string(code));
        EXPECT_EQ(attributeOf(children[0], "AddCode"), "7");
        EXPECT_EQ(attributeOf(children[0], "What"), error.getWhat());
    }
}

TEST(EngineErrorTest, FrameworkResultsAreNamed) {
    struct SCase {
        int32_t result;
        const char* name;
    };
    // The first three names are written out; the other three are compared with the library's own
    // text for the same number.
    const SCase cases[] = {{30, "PLEXO_ERROR_TIMEOUT"},
                           {0, "PLEXO_OK"},
                           {38, "PLEXO_ERROR_FRACTOVERFLOW"},
                           {28, plexo_getResultMessage(28)},
                           {99, plexo_getResultMessage(99)},
                           {-3, plexo_getResultMessage(-3)}};
    for (const SCase& c : cases) {
        // The cast is needed because the third argument may be text or an element, and a bare
        // nullptr would fit both.
        CError error(11, c.result, static_cast<const char*>(nullptr));
        TiXmlDocument report;
        parseReport(error, report);
        auto children = childElements(report.RootElement());
        // Two children and no location, as no element was given.
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(attributeOf(children[0], "value"), "PLEXOError");
        EXPECT_EQ(children[1]->ValueStr(), "plexo:errorcode");
        EXPECT_EQ(attributeOf(children[1], "value"), c.name) << "result " << c.result;
        EXPECT_EQ(attributeOf(children[1], "number"), std::to_string(c.result));
    }
}

TEST(EngineErrorTest, CodeSpecificReportChildren) {
    struct SCase {
        int32_t code;
        const char* string;
        std::vector<std::string> children;
    };
    // The second child depends on the code: a number under the prefix of the library or system
    // concerned, the string for 26 and 27, and nothing more for 10 and 29.
    const std::vector<SCase> cases = {
        {9, "/x", {"reelforge:errorcode", "win32:errorcode"}},
        {23, nullptr, {"reelforge:errorcode", "zlib:errorcode"}},
        {24, nullptr, {"reelforge:errorcode", "mmsys:errorcode"}},
        {19, nullptr, {"reelforge:errorcode", "d3d:errorcode"}},
        {26, "video.0", {"reelforge:errorcode", "reelforge:streamid"}},
        {27, "order", {"reelforge:errorcode", "reelforge:reason"}},
        {10, nullptr, {"reelforge:errorcode"}},
        {29, nullptr, {"reelforge:errorcode"}},
    };
    for (const SCase& c : cases) {
        // A negative additional code shows that the sign survives into the report.
        CError error(c.code, -12, c.string);
        TiXmlDocument report;
        parseReport(error, report);
        auto children = childElements(report.RootElement());
        ASSERT_EQ(children.size(), c.children.size()) << "code " << c.code;
        for (size_t i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->ValueStr(), c.children[i]);
        // Codes 26 and 27 carry the string instead of the number, so they are left out here; the
        // stream id is checked separately below.
        if (c.children.size() == 2 && c.code != 26 && c.code != 27) {
            EXPECT_EQ(attributeOf(children[1], "value"), "-12") << "code " << c.code;
        }
    }
    CError stream(26, 0, "video.0");
    TiXmlDocument report;
    parseReport(stream, report);
    EXPECT_EQ(attributeOf(childElements(report.RootElement())[1], "id"), "video.0");
}

TEST(EngineErrorTest, StringWithoutNodeHasNoLocation) {
    CError error(3, 0, "#<hex-value>");
    EXPECT_STREQ(error.getWhat(), "Invalid Attribute ValueValue:#<hex-value>");
    TiXmlDocument report;
    parseReport(error, report);
    EXPECT_EQ(report.RootElement()->FirstChildElement("location"), nullptr);
    // For code 3 the string is a value, so it goes into "attribute-value" and not into "attribute"
    // as for code 2.
    EXPECT_EQ(attributeOf(report.RootElement()->FirstChildElement(), "reelforge:attribute-value"), "#<hex-value>");
}

TEST(EngineErrorTest, GivenMessageReplacesTableButReportStillFollowsCode) {
    // The arguments are code, additional code, element, string, message and report text. A message
    // given here wins over the table, while the report is still chosen by code 2.
    CError error(2, 0, nullptr, "rgb", "custom text", nullptr);
    EXPECT_STREQ(error.getWhat(), "custom text");
    TiXmlDocument report;
    parseReport(error, report);
    EXPECT_EQ(attributeOf(report.RootElement()->FirstChildElement(), "value"), "AttributeExpected");
}

TEST(EngineErrorTest, GivenReportTextIsKeptVerbatim) {
    CError error(4, 1, nullptr, "b", "w", "<error>kept</error>");
    EXPECT_STREQ(error.getXML(), "<error>kept</error>");
    // The given text is not parsed back into an element, so getXMLElement has no children even
    // though getXML returns a full report.
    EXPECT_EQ(error.getXMLElement().FirstChild(), nullptr);
}

TEST(EngineErrorTest, ParseErrorReportsTheDocumentsError) {
    TiXmlDocument document;
    document.SetValue("broken.xml");
    // The closing tag of "a" arrives while "b" is still open, which makes the parse fail.
    document.Parse("<a>\n<b>\n</a>");
    ASSERT_TRUE(document.Error());
    CError error(5, &document, document.ErrorDesc());
    // Only the start is compared, because the rest depends on where and how the parser stopped.
    EXPECT_EQ(std::string(error.getWhat()).rfind("XML Error(", 0), 0u) << error.getWhat();
    TiXmlDocument report;
    parseReport(error, report);
    const TiXmlElement* root = report.RootElement();
    ASSERT_NE(root->FirstChildElement("message"), nullptr);
    EXPECT_EQ(attributeOf(root->FirstChildElement("message"), "lang"), "en");
    EXPECT_EQ(attributeOf(root->FirstChildElement("tinyxml:errorcode"), "value"),
              std::to_string(document.ErrorId()));
    EXPECT_EQ(attributeOf(root->FirstChildElement("sourcefile"), "ref"), "broken.xml");
    EXPECT_EQ(attributeOf(root->FirstChildElement("sourcefile"), "line"), std::to_string(document.ErrorRow()));
    // The document itself is never copied into the report.
    EXPECT_NE(root->FirstChildElement("location"), nullptr);
    // Without this rule a large broken document would be repeated inside its own error report.
    EXPECT_EQ(root->FirstChildElement("a"), nullptr);
}

TEST(EngineErrorTest, CopyFromInterfaceReproducesTheReport) {
    SJobFragment job;
    CError original(2, job.clip, "duration");
    // Going through the interface selects the constructor that takes an IError, not the ordinary
    // copy constructor.
    const IError& asInterface = original;
    CError copy(asInterface);
    EXPECT_STREQ(copy.getXML(), original.getXML());
    EXPECT_STREQ(copy.getWhat(), original.getWhat());
    EXPECT_STREQ(copy.getString(), original.getString());
    EXPECT_EQ(copy.getCode(), 2);
    EXPECT_EQ(copy.getAdditionalCode(), 0);
}

TEST(EngineErrorTest, CopiesAndLastErrorKeepEverything) {
    SJobFragment job;
    // A null message and a null report mean that both are built from code 7, the number 13 and the
    // string.
    CError original(7, 13, job.clip, "f.bin", nullptr, nullptr);
    CError assigned;
    assigned = original;
    EXPECT_STREQ(assigned.getXML(), original.getXML());
    EXPECT_EQ(assigned.getAdditionalCode(), 13);
    TiXmlPrinter printer;
    TiXmlElement element = assigned.getXMLElement();
    element.Accept(&printer);
    // For code 7 the additional code is reported as a C errno. Finding it in the printed element
    // shows that assignment carried over the report tree as well as its text.
    EXPECT_NE(printer.Str().find("c:errno"), std::string::npos);

    setLastError(original);
    IError* copy = newLastErrorCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getCode(), 7);
    EXPECT_STREQ(copy->getXML(), original.getXML());
    // The copy belongs to the caller and is released through destroy().
    copy->destroy();
    // Puts an empty error back, since the stored one would otherwise reach later tests.
    setLastError(CError());
    EXPECT_EQ(getLastError().getCode(), -1);
}

TEST(EngineErrorTest, EveryErrorIsTraced) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local list, so the previous sink must be back in place
    // before the list goes out of scope.
    TraceSink previous = setTraceSink([&](std::string_view line) { lines.emplace_back(line); });
    // Building the error is enough to write a line; it need not be thrown or stored.
    CError(13, 4, "double");
    CError(2, 0, nullptr, nullptr, nullptr, nullptr);
    setTraceSink(previous);
    ASSERT_EQ(lines.size(), 2u);
    // The trace shows the arguments as given. The message is "(null)" although getWhat would
    // return the table text.
    EXPECT_EQ(lines[0], "CError:: nCode=13 nAddCode=4 sString=double sWhat=(null)");
    EXPECT_EQ(lines[1], "CError:: nCode=2 nAddCode=0 sString=(null) sWhat=(null)");

    lines.clear();
    // The returned sink is this time ignored, because previous still holds the one to restore.
    setTraceSink([&](std::string_view line) { lines.emplace_back(line); });
    std::string longText(3000, 'x');
    CError(3, 0, longText.c_str());
    setTraceSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    // The limit covers the whole line, prefix included, so the 3000 characters are cut to fit into
    // 1023.
    EXPECT_EQ(lines[0].size(), 1023u);
}

TEST(EngineErrorTest, ThrownByValueAndCaughtAsStandardException) {
    try {
        throw CError(18, 0, static_cast<const char*>(nullptr));
    } catch (const std::exception& e) {
        // Caught by reference to the base class, so the call still reaches CError's own message;
        // catching by value would slice it off.
        EXPECT_STREQ(e.what(), "NotEnoughSpaceAvailable");
    }
}

}  // namespace
}  // namespace reelforge
