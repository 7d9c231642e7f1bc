// The project writer, judged by xmllint and python3's ElementTree.
#include <gtest/gtest.h>

#include <wx/image.h>

#include "base/object/Cast.h"
#include "editor/project/ProjectFile.h"
#include "editor/project/XmlWriter.h"
#include "editor/project/tests/ProjectFakes.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicText.h"

namespace {

using vltest::utf8;
using vltest::wx;

// Builds project documents with a CXmlWriter and has outside programs judge the text, so that the
// project's own reader cannot hide a shared mistake. The helpers save the text in the test's
// folder, run xmllint or a python script over it and return the printed output, which is compared
// with literal text; both programs must be available to the shell. A test calls the write and set
// methods first and takes the text with getXML() at the end. Settings come from m_pDurations
// through writeProjectSettings(), and that object keeps its state between the blocks of one test.
class ProjectWriterTest : public vltest::CProjectTest {
protected:
    // Saves the text and answers what the python script prints about it
    // (the parsed root is "root").
    std::string python(const wxString& xml, const std::string& script) {
        // One document is passed on as a list of one, which the script sees as both "root" and
        // roots[0].
        return python(std::vector<wxString>{xml}, script);
    }
    // Several documents at once: "roots" holds them all.
    std::string python(const std::vector<wxString>& xmls, const std::string& script) {
        std::string files;
        for (size_t i = 0; i < xmls.size(); ++i) {
            // The number keeps the files of one call apart. Paths are wrapped in single quotes for
            // the shell, so the folder's path must not contain one.
            const std::string file = m_tmp / ("project" + std::to_string(i) + ".sedprj");
            vltest::writeFile(file, utf8(xmls[i]));
            files += " '" + file + "'";
        }
        // The script is appended directly to these lines, so it has to start at the left margin.
        // The order of the arguments is the order of the documents, which makes roots[i] belong to
        // xmls[i].
        vltest::writeFile(m_tmp / "check.py", "import sys, base64\nimport xml.etree.ElementTree as ET\n"
                                              "roots = [ET.parse(f).getroot() for f in sys.argv[1:]]\n"
                                              "root = roots[0]\n" +
                                                  script);
        // Error output is merged in, so a document that does not parse shows python's traceback in
        // the failed comparison. Expected texts end without a line break although print writes
        // one.
        return vltest::commandOutput("python3 '" + (m_tmp / "check.py") + "'" + files + " 2>&1");
    }
    std::string xmllint(const wxString& xml) {
        const std::string file = m_tmp / "lint.xml";
        vltest::writeFile(file, utf8(xml));
        // With --noout a well-formed document prints nothing, leaving just the echoed status.
        // Comparing with exactly "status 0" thus also fails on a warning that leaves the exit
        // status at 0.
        return vltest::commandOutput("xmllint --noout '" + file + "' 2>&1; echo status $?");
    }
};

TEST_F(ProjectWriterTest, EmptyProject) {
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    {
        // The node dies with its unique_ptr at the end of the block, before getXML() is called. A
        // writer that had merely stored the pointer would then read freed memory.
        auto engine = std::make_unique<wxXmlNode>(wxXML_ELEMENT_NODE, "reelforge-content");
        engine->AddAttribute("version", "1");
        // AddChild takes ownership of the new node, so it must not be deleted here.
        engine->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, "infile"));
        writer->setEngineContent(engine.get());
    }  // The writer keeps a copy of its own.
    writer->setTitle(wx("Holiday \xE2\x82\xAC"));
    const wxString xml = writer->getXML();

    EXPECT_EQ(xmllint(xml), "status 0");
    // Pins down the declaration, the line breaks and the indentation, none of which appear in what
    // the script prints from the parsed tree.
    EXPECT_TRUE(xml.StartsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\">\n "
                               "<tracks/>\n <settings/>\n"))
        << xml;
    // The four item sections are written even when empty. The single 1 among the child counts is
    // the engine content inside reelforge-xml. With nothing set, the display system comes out as
    // pal and 16:9.
    EXPECT_EQ(python(xml, "print(root.tag, root.attrib, [c.tag for c in root])\n"
                          "print([len(c) for c in root])\n"
                          "print(root.find('display-system').attrib, root.find('title').attrib)\n"
                          "print(root.find('reelforge-xml')[0].tag, root.find('reelforge-xml')[0].attrib, "
                          "[c.tag for c in root.find('reelforge-xml')[0]])\n"),
              "rivazadozez {'slideshow': 'true'} ['tracks', 'settings', 'musicitems', 'subtitles', "
              "'display-system', 'reelforge-xml', 'title']\n"
              "[0, 0, 0, 0, 0, 1, 0]\n"
              "{'norm': 'pal', 'aspect-ratio': '16:9'} {'default': '', 'name': 'Holiday \xE2\x82\xAC'}\n"
              "reelforge-content {'version': '1'} ['infile']");

    // Without an engine job there is no "reelforge-xml"; the flag is the writer's.
    const wxString plain = med::createXmlWriter(false)->getXML();
    EXPECT_EQ(python(plain, "print(root.attrib, [c.tag for c in root])\n"),
              "{'slideshow': 'false'} ['tracks', 'settings', 'musicitems', 'subtitles', 'display-system', 'title']");
}

TEST_F(ProjectWriterTest, ItemsCarryOneRunningIndex) {
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    // Of the three numbers the first does not reach the document; the second becomes the duration
    // and the third the rotation.
    writer->writePicture(wxFileName("/home/u/a b.jpg"), 0.0, 3.0, 90.0, nullptr);
    // Takes no index and leaves no element, so the picture after it gets index 1.
    writer->writeTransition(nullptr, 3.0, 1.0, 0);
    writer->writePicture(wxFileName(wx("/home/u/\xC3\xA4.png")), 3.0, 4.5, 0.0, nullptr);
    writer->writePicture(wxFileName("/p/c.jpg"), 7.5, 1.0, 270.0, nullptr);
    writer->writeMusic(wxFileName("/m/x.mp3"), 125.25);
    writer->writeMusic(wxFileName("/m/y.ogg"), 60.0);
    const wxString xml = writer->getXML();
    EXPECT_EQ(xmllint(xml), "status 0");
    // Numbering goes on across sections: pictures 0 to 2, then music 3 and 4. In the URIs a space
    // is escaped as %20, but a letter beyond ASCII is kept as it is.
    EXPECT_EQ(python(xml, "for e in root.find('tracks'): print(e.tag, list(e.attrib.items()))\n"
                          "for e in root.find('musicitems'): print(e.tag, list(e.attrib.items()))\n"),
              "picture [('filename', 'file:///home/u/a%20b.jpg'), ('duration', '3.000000'), ('index', '0'), "
              "('rotation', '90.000000')]\n"
              "picture [('filename', 'file:///home/u/\xC3\xA4.png'), ('duration', '4.500000'), ('index', '1'), "
              "('rotation', '0.000000')]\n"
              "picture [('filename', 'file:///p/c.jpg'), ('duration', '1.000000'), ('index', '2'), "
              "('rotation', '270.000000')]\n"
              "music [('filename', 'file:///m/x.mp3'), ('duration', '125.250000'), ('index', '3')]\n"
              "music [('filename', 'file:///m/y.ogg'), ('duration', '60.000000'), ('index', '4')]");
}

TEST_F(ProjectWriterTest, ClipsKeepTheirCutsInOrder) {
    class CParams : public peru::CObject, public med::IExtraParams {
    public:
        // Receives the clip's node and adds to it directly; the parent then owns the new child.
        void writeXml(wxXmlNode* parent) override {
            parent->AddChild(new wxXmlNode(wxXML_ELEMENT_NODE, "float"));
        }
    };
    peru::P<CParams> params = peru::makeObject<CParams>();
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    // Only 1.5 and 8.0 show up in the output, as starttime and duration. The 10.0, the 0.5 and the
    // flag leave no trace there.
    writer->writeVideo(wxFileName("/v/plain.mp4"), {}, 10.0, 1.5, 8.0, 0.5, true, nullptr);
    // The later cut is given first, to see that the writer does not sort them.
    writer->writeVideo(wxFileName("/v/cut.mp4"), {{5.0, 6.0}, {2.0, 3.25}}, 0.0, 0.0, 20.0, 0.0, false,
                       params.get());
    const wxString xml = writer->getXML();
    // An empty cut list gives no cuts element at all. Where there are both, the extra parameters
    // follow the cuts. The iter() call searches at any depth, which is how it finds the cut
    // elements inside cuts.
    EXPECT_EQ(python(xml, "for e in root.find('tracks'):\n"
                          "  print(list(e.attrib.items()), [c.tag for c in e])\n"
                          "  for c in e.iter('cut'): print(' ', c.attrib)\n"),
              "[('filename', 'file:///v/plain.mp4'), ('index', '0'), ('starttime', '1.500000'), "
              "('duration', '8.000000')] []\n"
              "[('filename', 'file:///v/cut.mp4'), ('index', '1'), ('starttime', '0.000000'), "
              "('duration', '20.000000')] ['cuts', 'float']\n"
              "  {'from': '5.000000', 'to': '6.000000'}\n"
              "  {'from': '2.000000', 'to': '3.250000'}");
}

TEST_F(ProjectWriterTest, NumbersIgnoreTheLocale) {
    vltest::CCommaLocale comma;
    // Without a locale that really writes a decimal comma the checks below would pass whatever the
    // writer did, so the test stops here.
    ASSERT_TRUE(comma.active());
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    writer->writePicture(wxFileName("/p/a.jpg"), 0.0, 2.5, 0.0, nullptr);
    // The same fraction goes through both places that format numbers, the item's duration and the
    // setting. A whole number would serve less well, since the search for "2,5" needs its
    // decimals.
    m_pDurations->setPictureDuration(2.5);
    med::writeProjectSettings(*writer, *m_pDurations);
    const wxString xml = writer->getXML();
    EXPECT_NE(xml.Find("duration=\"2.500000\""), wxNOT_FOUND) << xml;
    EXPECT_NE(xml.Find("key=\"pictureduration\" value=\"2.500000\""), wxNOT_FOUND) << xml;
    EXPECT_EQ(xml.Find("2,5"), wxNOT_FOUND) << xml;
}

TEST_F(ProjectWriterTest, DisplaySystem) {
    // Aspect 1 gives 16:9 and norm 1 gives pal; the other values tried fall to 4:3 and ntsc. So
    // {7, 1} becomes "4:3 pal" and {1, 0} becomes "16:9 ntsc", with no error for numbers out of
    // range.
    struct Case {
        int aspect, norm;
        const char* want;
    } cases[] = {{1, 1, "16:9 pal"}, {2, 2, "4:3 ntsc"}, {7, 1, "4:3 pal"}, {1, 0, "16:9 ntsc"}, {-1, 5, "4:3 ntsc"}};
    std::vector<wxString> documents;
    std::string want;
    for (const Case& c : cases) {
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        writer->setAspectRatio(c.aspect);
        writer->setTvNorm(c.norm);
        // Each case needs a writer of its own, but the texts are gathered so that python is
        // started once for all of them.
        documents.push_back(writer->getXML());
        // The break goes between lines, not after the last, to match the output as it is returned.
        // The std::string is needed because two plain character pointers cannot be added.
        want += std::string(want.empty() ? "" : "\n") + c.want;
    }
    EXPECT_EQ(python(documents, "for r in roots:\n"
                                "  d = r.find('display-system')\n"
                                "  print(d.get('aspect-ratio'), d.get('norm'))\n"),
              want);
}

TEST_F(ProjectWriterTest, SettingsInTheFormatsOrder) {
    const char* const script =
        "for s in root.find('settings'): print(list(s.attrib.items()), [list(i.attrib.items()) for i in s])\n"
        "print(root.find('title').get('name'))\n";
    vltest::CFakeTransitions transitions({"fade", "wipe"});
    {
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        m_pDurations->setTitle("Trip");
        med::writeProjectSettings(*writer, *m_pDurations);
        // The fixture's defaults. Without auto mode there is no transitionproportion entry, and
        // with no transition chosen an empty randomplugins list is still written, with count 0.
        EXPECT_EQ(python(writer->getXML(), script),
                  "[('key', 'pictureduration'), ('value', '3.000000')] []\n"
                  "[('key', 'transitionduration'), ('value', '2.500000')] []\n"
                  "[('key', 'autolengthenabled'), ('value', 'false')] []\n"
                  "[('key', 'globalfadeinout'), ('value', 'false')] []\n"
                  "[('key', 'kenburnseffect'), ('value', 'false')] []\n"
                  "[('key', 'randomplugins'), ('count', '0')] []\n"
                  "Trip");
    }
    {
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        // Auto mode is what brings in the transitionproportion entry, placed right after
        // autolengthenabled.
        m_pDurations->setAutoMode(true);
        m_pDurations->setProportion(0.25);
        m_pDurations->setGlobalFadeInOut(true);
        m_pDurations->setKenBurns(true);
        // Switching transitions off shows as a duration of 0, not as an absent entry; the chosen
        // "wipe" is written all the same.
        m_pDurations->setTransitionEnabled(false);
        // With a fixed transition the last entry is "transition" in place of the randomplugins
        // list.
        m_pDurations->setFixedTransition(transitions.findTransition("wipe").get());
        med::writeProjectSettings(*writer, *m_pDurations);
        EXPECT_EQ(python(writer->getXML(), script),
                  "[('key', 'pictureduration'), ('value', '3.000000')] []\n"
                  "[('key', 'transitionduration'), ('value', '0.000000')] []\n"
                  "[('key', 'autolengthenabled'), ('value', 'true')] []\n"
                  "[('key', 'transitionproportion'), ('value', '0.250000')] []\n"
                  "[('key', 'globalfadeinout'), ('value', 'true')] []\n"
                  "[('key', 'kenburnseffect'), ('value', 'true')] []\n"
                  "[('key', 'transition'), ('value', 'wipe')] []\n"
                  "Trip");
    }
    {
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        // Takes back the "wipe" of the block before, which m_pDurations would otherwise still
        // hold.
        m_pDurations->setFixedTransition(nullptr);
        m_pDurations->setRandomTransitions({transitions.findTransition("wipe"), transitions.findTransition("fade")});
        med::writeProjectSettings(*writer, *m_pDurations);
        // The choice of transition is the last setting, hence [-1]. The items keep the order in
        // which they were given, wipe before fade, and count is their number.
        EXPECT_EQ(python(writer->getXML(), "s = root.find('settings')[-1]\n"
                                           "print(list(s.attrib.items()), [list(i.attrib.items()) for i in s])\n"),
                  "[('key', 'randomplugins'), ('count', '2')] [[('value', 'wipe')], [('value', 'fade')]]");
    }
}

TEST_F(ProjectWriterTest, SubtitlesKeepFilesByReferenceAndEmbedTheRest) {
    // wxWidgets can save a format only once its handler is registered. The check avoids adding it
    // twice in one process, and wxImage takes ownership of the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    const std::string pictureFile = m_tmp / "logo.png";
    wxImage picture(8, 6);
    picture.SetRGB(wxRect(0, 0, 8, 6), 10, 200, 30);
    ASSERT_TRUE(picture.SaveFile(wx(pictureFile), wxBITMAP_TYPE_PNG));

    peru::P<graphics::CGraphicDocument> document = graphics::newGraphicDocument();
    peru::P<graphics::CGraphicElement> text = graphics::newGraphicText();
    // Holds a letter beyond ASCII and characters that XML must escape, so that the rich text
    // inside the attachment can be checked as XML in its own right.
    peru::cast<graphics::CGraphicText>(text.get())->setPlainText(wx("Caf\xC3\xA9 & <friends>"), true);
    text->setSize(graphics::CVector2D(80, 20));
    document->add(text.get());
    auto byReference = peru::makeObject<graphics::CGraphicImage>(graphics::CRect2D(0, 0, 8, 6), wxBitmap(picture));
    // The file name is the one difference between the two images, and it decides whether the
    // picture is written by reference or embedded.
    byReference->setFileName(wxFileName(wx(pictureFile)));
    document->add(byReference.get());
    auto embedded = peru::makeObject<graphics::CGraphicImage>(graphics::CRect2D(0, 0, 8, 6), wxBitmap(picture));
    document->add(embedded.get());

    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    writer->writeSubtitle(101, document.get(), 2.0, 4.0, 0.5);
    const wxString xml = writer->getXML();
    EXPECT_EQ(xmllint(xml), "status 0");
    const std::string richText = m_tmp / "richtext.xml";
    // The first image carries a plain path, not a URI, and no attachment; the second carries its
    // data, with extension jpg though the source was a PNG. "False False" says that the base64
    // text has neither padding nor line breaks. Python's decoder wants padding, so the script adds
    // it: for 10 characters, -10 % 4 gives two "=" signs.
    EXPECT_EQ(python(xml, "s = root.find('subtitles/subtitle')\n"
                          "print(list(s.attrib.items()), [c.tag for c in s])\n"
                          "d = s.find('documentdata')\n"
                          "print([c.tag for c in d])\n"
                          "images = d.findall('image')\n"
                          "print(images[0].get('filename'), [c.tag for c in images[0]])\n"
                          "print([c.tag for c in images[1]], images[1].find('attachment-bitmap').get('extension'))\n"
                          "b = d.find('text/attachment-richtextbuffer').text.strip()\n"
                          "print('=' in b, '\\n' in b)\n"
                          "open('" + richText + "', 'wb').write(base64.b64decode(b + '=' * (-len(b) % 4)))\n"),
              "[('fromposition', '2.000000'), ('duration', '4.000000'), ('fadeduration', '0.500000'), "
              "('specialuse', '101')] ['documentdata']\n"
              "['bounding-box', 'text', 'image', 'image']\n" +
                  pictureFile + " ['center', 'size']\n['center', 'size', 'attachment-bitmap'] jpg\n"
                  "False False");
    // The script above has written this file, so the check has to come after it.
    EXPECT_EQ(vltest::commandOutput("xmllint --noout '" + richText + "' 2>&1; echo status $?"), "status 0");
    // In the decoded text the accented letter stands as a numeric reference, and the ampersand and
    // angle brackets as entities.
    EXPECT_NE(vltest::readFile(richText).find("Caf&#233; &amp; &lt;friends&gt;"), std::string::npos)
        << vltest::readFile(richText);
}

}  // namespace
