/*
 * Checks the XML reading helpers on small documents: the values they return, what they put in
 * place of absent data, and the errors they raise. The reader tests share one fixture, whose parse
 * fills a common document and returns its root; a reader then runs on that element, and
 * expectError catches what it throws and examines the code, the string and the attached copy of
 * the element. The tests of nesting, cut-off UTF-8 and file inputs hold documents of their own.
 */
#include "engine/core/DisplaySystemInfo.h"
#include "engine/core/Error.h"
#include "engine/core/Utilities.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <tinyxml.h>

#include <string>

namespace reelforge {
namespace {

// Parses one element; the document lives as long as the fixture.
class XmlReadersTest : public ::testing::Test {
protected:
    // Each call clears the shared document and so deletes the tree of the call before; an element
    // from an earlier parse must not be used afterwards. A parse error marks the test as failed,
    // but the root is still returned and can be null.
    TiXmlElement* parse(const char* xml) {
        m_document.Clear();
        m_document.Parse(xml);
        EXPECT_FALSE(m_document.Error()) << xml;
        return m_document.RootElement();
    }

    // Runs f and expects a CError of that code and string, naming the element.
    template <class F>
    void expectError(F f, int32_t code, const char* string, const char* nodeName) {
        try {
            f();
            ADD_FAILURE() << "no error";
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), code) << error.getWhat();
            // A null string skips this comparison, while an empty one demands an empty string in
            // the error.
            if (string) {
                EXPECT_STREQ(error.getString(), string);
            }
            // copy points into this tree, so report has to stay a named local until the check is
            // done.
            TiXmlElement report = error.getXMLElement();
            const TiXmlElement* copy = report.FirstChildElement(nodeName);
            EXPECT_NE(copy, nullptr) << error.getXML();
        }
    }

    TiXmlDocument m_document;
};

TEST_F(XmlReadersTest, HexColours) {
    uint32_t colour = 0;
    // Six digits leave the top byte zero and eight fill all 32 bits; upper and lower case both
    // count.
    EXPECT_TRUE(parseHexColor("#ff8000", colour));
    EXPECT_EQ(colour, 0xff8000u);
    EXPECT_TRUE(parseHexColor("#FFFFFFFF", colour));
    EXPECT_EQ(colour, 0xffffffffu);
    // Refused are a missing #, no digits, a letter beyond f, nine digits, which would not fit 32
    // bits, and a null text.
    EXPECT_FALSE(parseHexColor("ff8000", colour));
    EXPECT_FALSE(parseHexColor("#", colour));
    EXPECT_FALSE(parseHexColor("#xyz", colour));
    EXPECT_FALSE(parseHexColor("#123456789", colour));
    EXPECT_FALSE(parseHexColor(nullptr, colour));
}

TEST_F(XmlReadersTest, ElementsByIdAndText) {
    // The element c also has the id 3 and comes first, so the lookup must compare the name too.
    // The text of the last b joins x, the nested y and z, and leaves the comment out.
    TiXmlElement* root = parse("<m><b/><b id='2'>two</b><c id='3'/><b id='3'>x<i>y</i><!--c-->z</b></m>");
    EXPECT_EQ(findElementById(root, "b", "3"), root->LastChild()->ToElement());
    EXPECT_EQ(findElementById(root, "b", "4"), nullptr);
    EXPECT_EQ(getElementText(findElementById(root, "b", "3")), "xyz");
}

TEST_F(XmlReadersTest, RectanglesScaleTheLayoutCanvas) {
    TiXmlElement* rect = parse("<r x='0.25' y='0.5' width='0.5' height='0.25'/>");
    // The result is left, top, right and bottom on a canvas of 640 by 480: 0.25 * 640 = 160, 0.5 *
    // 480 = 240, (0.25 + 0.5) * 640 = 480 and (0.5 + 0.25) * 480 = 360.
    EXPECT_EQ(readRect(rect), (SRect{160, 240, 480, 360}));
    // Centring keeps the size and adds half the spare room: (768 - 640) / 2 = 64 across and (576 -
    // 480) / 2 = 48 down, so 160 becomes 224 and 240 becomes 288.
    EXPECT_EQ(readCenteredRect(rect, 768, 576), (SRect{224, 288, 544, 408}));
    // For rectangles a missing attribute gives code 2 with an empty string, and an unusable value
    // gives code 3 with the attribute's name. 1e300 is a well-formed number and is still turned
    // down. These calls parse anew, so rect is no longer valid after this point.
    expectError([&] { readRect(parse("<r x='0' y='0' width='1'/>")); }, 2, "", "r");
    expectError([&] { readRect(parse("<r x='zero' y='0' width='1' height='1'/>")); }, 3, "x", "r");
    expectError([&] { readRect(parse("<r x='1e300' y='0' width='1' height='1'/>")); }, 3, "x", "r");
}

TEST_F(XmlReadersTest, DisplaySystems) {
    // Format and norm are matched without regard to case, and the norm decides the height.
    auto system = readDisplaySystem(parse("<d format='DVD' norm='PAL' aspect-ratio='16:9'/>"));
    EXPECT_EQ(system->getFormat(), 0);
    EXPECT_EQ(system->getHeight(), 576);
    EXPECT_EQ(system->getDisplayAspectX(), 16);
    auto mini = readDisplaySystem(parse("<d format='MiniDvd' norm='ntsc' aspect-ratio='4:3'/>"));
    EXPECT_EQ(mini->getFormat(), 1);
    EXPECT_EQ(mini->getHeight(), 480);
    EXPECT_EQ(mini->getDisplayAspectY(), 3);

    struct SCase {
        const char* xml;
        int32_t code;
        const char* attribute;
    };
    // The ratio must match to the character, so a trailing space is refused. The row with both
    // format and norm unknown expects format, which pins the order of the checks.
    const SCase cases[] = {
        {"<d format='dvd' norm='pal' aspect-ratio='16:10'/>", 3, "aspect-ratio"},
        {"<d format='dvd' norm='pal' aspect-ratio='16:9 '/>", 3, "aspect-ratio"},
        {"<d format='dvd' norm='secam' aspect-ratio='4:3'/>", 3, "norm"},
        {"<d format='bluray' norm='secam' aspect-ratio='4:3'/>", 3, "format"},
        {"<d norm='pal' aspect-ratio='4:3'/>", 2, "format"},
        {"<d format='dvd' aspect-ratio='4:3'/>", 2, "norm"},
        {"<d format='dvd' norm='pal'/>", 2, "aspect-ratio"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.xml);
        expectError([&] { readDisplaySystem(parse(c.xml)); }, c.code, c.attribute, "d");
    }
}

TEST_F(XmlReadersTest, PaletteEntriesAreCutOrPaddedToFour) {
    // Entries past the fourth are dropped and missing ones become 0, so callers get four values
    // even from an element without entries.
    auto six = readPaletteEntries(parse(
        "<p><entry rgb='#1'/><entry rgb='#2'/><entry rgb='#3'/><entry rgb='#4'/><entry rgb='#5'/>"
        "<entry rgb='#6'/></p>"));
    EXPECT_EQ(six, (std::vector<uint32_t>{1, 2, 3, 4}));
    auto one = readPaletteEntries(parse("<p><entry rgb='#ff0000'/></p>"));
    EXPECT_EQ(one, (std::vector<uint32_t>{0xff0000, 0, 0, 0}));
    EXPECT_EQ(readPaletteEntries(parse("<p/>")), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(XmlReadersTest, PaletteErrorsAreThrownByValue) {
    // A missing rgb is reported by its name under code 2, an unreadable one by the expected form
    // under code 3. Both reports hold the entry itself and not its parent.
    expectError([&] { readPaletteEntries(parse("<p><entry rgb='#1'/><entry/></p>")); }, 2, "rgb", "entry");
    expectError([&] { readPaletteEntries(parse("<p><entry rgb='red'/></p>")); }, 3, "#<hex-value>", "entry");
}

TEST_F(XmlReadersTest, ColourSchemeFillsFromTheBack) {
    // Pairs of index and alpha are written from the last slot towards the first: the first entry
    // lands in pairs[3], the second in pairs[2], and unused slots stay 0, 0. An absent alpha
    // counts as 0.
    auto pairs = readColorSchemeEntries(parse("<s><entry index='1' alpha='15'/><entry index='2'/></s>"));
    using Pair = std::pair<int32_t, int32_t>;
    EXPECT_EQ(pairs[0], (Pair{0, 0}));
    EXPECT_EQ(pairs[1], (Pair{0, 0}));
    EXPECT_EQ(pairs[2], (Pair{2, 0}));
    EXPECT_EQ(pairs[3], (Pair{1, 15}));
    expectError([&] { readColorSchemeEntries(parse("<s><entry index='one'/></s>")); }, 3, "index", "entry");
}

TEST_F(XmlReadersTest, LocalizedTexts) {
    // A title without xml:lang is filed under en-us, and a later title replaces an earlier one of
    // the same language. The French title starts with a child element instead of text and yields
    // nothing, which leaves two.
    auto texts = readLocalizedTexts(
        parse("<t><title>Hello</title><title xml:lang='de'>Hallo</title><title xml:lang='de'>Servus</title>"
              "<title xml:lang='fr'><b/>x</title><other>no</other></t>"),
        "title");
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts["en-us"], "Hello");
    EXPECT_EQ(texts["de"], "Servus");
}

TEST_F(XmlReadersTest, VertexAndColourData) {
    std::vector<float> scales = {2, 3, 4};
    // The scales repeat with each vertex of three components: four values of 1 with scales 2, 3
    // and 4 give 2, 3, 4 and then 2 again. Blanks, tabs and line breaks all separate values.
    EXPECT_EQ(readVertexData(3, parse("<v> 1 1\n1\t1 </v>"), &scales), (std::vector<float>{2, 3, 4, 2}));
    EXPECT_EQ(readVertexData(2, parse("<v>-0.5 +2 1e1</v>")), (std::vector<float>{-0.5f, 2, 10}));
    // Colour data is hexadecimal with or without 0x and, unlike rgb attributes, carries no #.
    EXPECT_EQ(readColorData(parse("<c>ff00ff 0x10 7</c>")), (std::vector<uint32_t>{0xff00ff, 0x10, 7}));

    // Code 13 names the type a token could not be converted to; 2.5.5 is refused whole instead of
    // being read as 2.5. Code 12 means there is no text to read, because the element is empty or
    // begins with a child.
    expectError([&] { readVertexData(3, parse("<v>1 x</v>")); }, 13, "double", "v");
    expectError([&] { readVertexData(3, parse("<v>1 2.5.5</v>")); }, 13, "double", "v");
    expectError([&] { readVertexData(3, parse("<v><x/>1</v>")); }, 12, "vertex data", "v");
    expectError([&] { readVertexData(3, parse("<v/>")); }, 12, "vertex data", "v");
    expectError([&] { readColorData(parse("<c>ff gg</c>")); }, 13, "color", "c");
    expectError([&] { readColorData(parse("<c>123456789</c>")); }, 13, "color", "c");
    expectError([&] { readColorData(parse("<c/>")); }, 12, "color data", "c");
}

TEST_F(XmlReadersTest, RelativeSourcesGetTheBase) {
    TiXmlElement* root = parse(
        "<a src='top.png'><b src='pic.png' vertexshader='s.vsh' pixelshader='/abs/s.psh' other='o.png'>"
        "<c src='#ref'/><c src='file:///x.png'/><c src='dir/a:b.png'/></b></a>");
    // The root's own src stays as it is; the rewriting starts with its children. There, relative
    // values of src and the two shader attributes get the base in front.
    resolveRelativeSources(root, "/base/");
    EXPECT_STREQ(root->Attribute("src"), "top.png");
    TiXmlElement* b = root->FirstChildElement("b");
    EXPECT_STREQ(b->Attribute("src"), "/base/pic.png");
    EXPECT_STREQ(b->Attribute("vertexshader"), "/base/s.vsh");
    EXPECT_STREQ(b->Attribute("pixelshader"), "/abs/s.psh");
    EXPECT_STREQ(b->Attribute("other"), "o.png");
    TiXmlElement* c = b->FirstChildElement("c");
    EXPECT_STREQ(c->Attribute("src"), "#ref");
    c = c->NextSiblingElement("c");
    EXPECT_STREQ(c->Attribute("src"), "file:///x.png");
    c = c->NextSiblingElement("c");
    // A colon after a slash belongs to the path and does not mark a scheme, so this name counts as
    // relative.
    EXPECT_STREQ(c->Attribute("src"), "/base/dir/a:b.png");
}

TEST_F(XmlReadersTest, DeepNestingIsRefusedBeforeParsing) {
    std::string deep;
    // A parser that recurses once per level could exhaust the stack on this many open tags, so the
    // depth has to be judged first.
    for (int i = 0; i < 300000; ++i) deep += "<a>";
    std::string closed = deep;
    for (int i = 0; i < 300000; ++i) closed += "</a>";
    std::string limit, over;
    for (size_t i = 0; i < kMaxXmlNesting; ++i) limit += "<a>";
    // over is taken from limit while the tags are still open and goes one level past
    // kMaxXmlNesting. limit then gets its closing tags and sits exactly on the bound, which is
    // allowed.
    over = limit + "<a/><a>";
    for (size_t i = 0; i < kMaxXmlNesting; ++i) limit += "</a>";
    const struct {
        std::string text;
        bool parses;
    } cases[] = {{deep, false}, {closed, false}, {over, false}, {limit, true}};
    for (const auto& c : cases) {
        TiXmlDocument document;
        if (c.parses) {
            EXPECT_NO_THROW(parseDocumentText(document, "job", c.text.c_str()));
        } else {
            try {
                parseDocumentText(document, "job", c.text.c_str());
                ADD_FAILURE() << "parsed " << c.text.size() << " bytes";
            } catch (const CError& error) {
                EXPECT_EQ(error.getCode(), 5);
                // deep and over are unclosed as well, so the wording is checked to show that the
                // depth was the reason.
                EXPECT_NE(std::string(error.getString()).find("nested deeper"), std::string::npos);
            }
        }
        // The quiet variant must reach the same verdict and leave the document without a root when
        // it refuses.
        TiXmlDocument quiet;
        EXPECT_EQ(tryParseDocumentText(quiet, c.text.c_str()), c.parses);
        EXPECT_EQ(quiet.RootElement() != nullptr, c.parses);
    }
    // Files are read the same way.
    char path[] = "/tmp/vl_deep_XXXXXX";
    // mkstemp writes the real name over the X characters, so path has to be a writable array.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, deep.data(), deep.size()), ssize_t(deep.size()));
    close(fd);
    TiXmlDocument fromFile;
    EXPECT_FALSE(tryLoadDocumentFile(fromFile, path));
    unlink(path);
}

TEST_F(XmlReadersTest, TextEndingInsideAUtf8SequenceIsNotReadPastItsEnd) {
    // The text's last bytes sit right before a page that may not be read.
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    // Two pages are mapped and the second loses its access rights; reading one byte too far then
    // ends in a fault instead of passing unnoticed.
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
    for (const char* text : {"<a>x\xD9", "<a>\xF0", "<a b='\xE2", "<a><!-- \xF4", "<\xC3", "<a>text\xE2\x82"}) {
        SCOPED_TRACE(text);
        const size_t length = std::strlen(text) + 1;
        // The terminating zero becomes the last readable byte: the first text has five bytes, so
        // length is 6 and it starts at offset page - 6. A decoder that steps two bytes for the
        // lead byte D9 would jump over the zero.
        char* placed = static_cast<char*>(pages) + page - length;
        std::memcpy(placed, text, length);
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_DEFAULT_ENCODING}) {
            TiXmlDocument document;
            EXPECT_FALSE(tryParseDocumentText(document, placed, encoding));
            EXPECT_THROW(parseDocumentText(document, "job", placed, encoding), CError);
        }
    }
    munmap(pages, 2 * page);
}

// A description's file input names a file as "src" does: a relative one is the job's.
TEST_F(XmlReadersTest, FileInputsOfDescriptionsAreResolvedToo) {
    TiXmlDocument document;
    document.Parse("<r><filter src='picture.m3danim'><uri name='first' value='photo.jpg'/>"
                   "<uri name='second' value='/abs/photo.jpg'/><float name='rotation' value='90'/></filter></r>");
    // The value of a uri element is treated like src, while the value of the float beside it is no
    // path and must stay 90.
    resolveRelativeSources(document.RootElement(), "/job/");
    const TiXmlElement* filter = document.RootElement()->FirstChildElement("filter");
    EXPECT_STREQ(filter->Attribute("src"), "/job/picture.m3danim");
    const TiXmlElement* first = filter->FirstChildElement("uri");
    EXPECT_STREQ(first->Attribute("value"), "/job/photo.jpg");
    EXPECT_STREQ(first->NextSiblingElement("uri")->Attribute("value"), "/abs/photo.jpg");
    EXPECT_STREQ(filter->FirstChildElement("float")->Attribute("value"), "90");
}

// Runs the readers over input that is valid XML but makes little sense to them. Results are not
// compared: a call may succeed or raise a CError, and any other exception fails the test.
TEST_F(XmlReadersTest, MalformedInputOnlyEverRaisesEngineErrors) {
    const char* const inputs[] = {
        "<x/>",
        "<x x='' y='' width='' height=''><entry/><entry rgb=''/></x>",
        "<x x='nan' y='inf' width='-1e400' height='1e-400' format='' norm='' aspect-ratio=''/>",
        "<x><entry rgb='#-1' index='99999999999' alpha='-'/><!--c--><entry rgb='#0x'/></x>",
        "<x>   </x>",
        "<x><![CDATA[1 2 3]]></x>",
        "<x>1e99999 -1e99999 nan</x>",
        "<x>\xff\xfe 0x 0xg</x>",
    };
    std::vector<float> scales = {1, 2};
    for (const char* xml : inputs) {
        SCOPED_TRACE(xml);
        TiXmlElement* element = parse(xml);
        ASSERT_NE(element, nullptr);
        auto attempt = [&](auto f) {
            try {
                f();
            } catch (const CError& error) {
                EXPECT_GE(error.getCode(), 0);
                TiXmlDocument report;
                // The report quotes the odd input, including bytes that are not UTF-8, so it is
                // parsed again to show that it stayed well formed.
                report.Parse(error.getXML());
                EXPECT_FALSE(report.Error()) << error.getXML();
            }
        };
        attempt([&] { readRect(element); });
        attempt([&] { readCenteredRect(element, -5, 100000); });
        attempt([&] { readDisplaySystem(element); });
        attempt([&] { readPaletteEntries(element); });
        attempt([&] { readColorSchemeEntries(element); });
        attempt([&] { readLocalizedTexts(element, "entry"); });
        attempt([&] { readVertexData(2, element, &scales); });
        // With zero components a position taken modulo that count would divide by zero, so this
        // case has its own call.
        attempt([&] { readVertexData(0, element, &scales); });
        attempt([&] { readColorData(element); });
        attempt([&] { resolveRelativeSources(element, "/b/"); });
        attempt([&] { getElementText(element); });
        attempt([&] { findElementById(element, "entry", ""); });
    }
}

}  // namespace
}  // namespace reelforge
