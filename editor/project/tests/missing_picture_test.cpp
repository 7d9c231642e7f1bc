// A picture whose file was moved away: the reader keeps it, marked missing
// with its element, and the writer puts that element back as it was read.
#include <gtest/gtest.h>

#include "editor/project/SettingsReader.h"
#include "editor/project/XmlWriter.h"
#include "editor/project/tests/ProjectFakes.h"

namespace {

using vltest::utf8;
using vltest::wx;

// As the editor writes a project, with a picture it never had and one it has.
std::string tracks(const std::string& present) {
    // Has to match the writer's output to the character, with the same attribute order and six
    // decimals. The second picture carries an attribute and a child that the writer's arguments
    // don't cover, so they show whether its element was kept.
    return " <tracks>\n"
           "  <picture filename=\"file://" + present + "\" duration=\"7.500000\" index=\"0\" rotation=\"0.000000\"/>\n"
           "  <picture filename=\"file:///nowhere/moved%20away.jpg\" duration=\"10.000000\" index=\"1\" "
           "rotation=\"90.000000\" kenburns=\"true\">\n"
           "   <param name=\"zoom\" value=\"1.2\"/>\n"
           "  </picture>\n"
           " </tracks>\n";
}

// Wraps the tracks in an otherwise empty project, so the pictures are the only items to be read.
std::string document(const std::string& tracksText) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\">\n" + tracksText +
           " <settings/>\n <musicitems/>\n <subtitles/>\n"
           " <display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n <title default=\"\" name=\"Trip\"/>\n"
           "</rivazadozez>\n";
}

std::string tracksOf(const wxString& xml) {
    const std::string text = utf8(xml);
    const size_t begin = text.find(" <tracks>"), end = text.find("</tracks>\n");
    // When either tag is absent the complete text comes back, which makes the failure message show
    // the actual document.
    if (begin == std::string::npos || end == std::string::npos) return text;
    // Adds 10 for "</tracks>" and its line break, as the expected text ends with that line break
    // too.
    return text.substr(begin, end + 10 - begin);
}

class MissingPictureTest : public vltest::CProjectTest {
protected:
    void SetUp() override {
        CProjectTest::SetUp();
        m_present = m_tmp / "here.png";
        // The bytes needn't be a real picture; the file just has to exist for the reader to treat
        // it as present.
        vltest::writeFile(m_present, "a picture");
        m_pReader = peru::makeObject<med::CSettingsReader>(m_pDurations.get(), m_pMusic.get(), &m_trackList,
                                                            m_pServices.get());
        m_pReader->setXml(wx(document(tracks(m_present))));
        // Both checks are fatal, and a fatal failure in SetUp skips the test body, so the tests
        // can index the two items directly.
        ASSERT_TRUE(m_pReader->readDocument());
        ASSERT_EQ(m_trackList.items.size(), 2u);
    }
    wxString written() const {
        // getXML can be called once per writer, so each save starts with a new one.
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        m_trackList.writeTracks(*writer);
        return writer->getXML();
    }

    std::string m_present;
    // Must outlive the reader, which is given its address; the order of declaration sees to that.
    vltest::CFakeTrackList m_trackList;
    peru::P<med::CSettingsReader> m_pReader;
};

TEST_F(MissingPictureTest, TheReaderKeepsTheItemMarkedMissingWithItsElement) {
    // The two pictures are indistinguishable in the recorded calls; the difference lies in the
    // missing flag and the stored element. The moved file's path arrives decoded.
    EXPECT_EQ(m_trackList.calls, (std::vector<std::string>{"picture " + m_present + " 7.500000 -1.000000",
                                                           "rotation 0.000000",
                                                           "picture /nowhere/moved away.jpg 10.000000 -1.000000",
                                                           "rotation 90.000000"}));
    const vltest::CFakeTrackList::SItem& here = *m_trackList.items[0];
    const vltest::CFakeTrackList::SItem& gone = *m_trackList.items[1];
    EXPECT_FALSE(here.missing);
    EXPECT_EQ(here.stored, nullptr);
    ASSERT_TRUE(gone.missing);
    ASSERT_NE(gone.stored, nullptr);
    EXPECT_EQ(gone.stored->GetName(), "picture");
    // Collected in their stored order and still encoded, so a lost, added or reordered attribute
    // makes the comparison fail.
    std::vector<std::string> attributes;
    for (const wxXmlAttribute* a = gone.stored->GetAttributes(); a; a = a->GetNext())
        attributes.push_back(utf8(a->GetName() + "=" + a->GetValue()));
    EXPECT_EQ(attributes, (std::vector<std::string>{"filename=file:///nowhere/moved%20away.jpg",
                                                    "duration=10.000000", "index=1", "rotation=90.000000",
                                                    "kenburns=true"}));
    const wxXmlNode* param = gone.stored->GetChildren();
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->GetName(), "param");
    EXPECT_EQ(param->GetAttribute("value"), "1.2");
}

TEST_F(MissingPictureTest, ASaveWritesTheMissingItemBackAsItWasRead) {
    // Save after load has to reproduce the section exactly, including the indexes 0 and 1, which
    // the writer counts anew.
    EXPECT_EQ(tracksOf(written()), tracks(m_present));
}

TEST_F(MissingPictureTest, OnlyWhatTheTimeLineChangedIsWrittenAnew) {
    // Starting from duration 10, rotation 90 and index 1, each case changes one of them: 12 gives
    // duration="12.000000", 0 gives rotation="0.000000", and having no picture ahead gives
    // index="0".
    const struct {
        const char* what;
        double duration, rotation;
        bool first;
        std::string picture;
    } cases[] = {
        {"a longer slide", 12.0, 90.0, false,
         "<picture filename=\"file:///nowhere/moved%20away.jpg\" duration=\"12.000000\" index=\"1\" "
         "rotation=\"90.000000\" kenburns=\"true\">"},
        {"turned back", 10.0, 0.0, false,
         "<picture filename=\"file:///nowhere/moved%20away.jpg\" duration=\"10.000000\" index=\"1\" "
         "rotation=\"0.000000\" kenburns=\"true\">"},
        {"now the first item", 10.0, 90.0, true,
         "<picture filename=\"file:///nowhere/moved%20away.jpg\" duration=\"10.000000\" index=\"0\" "
         "rotation=\"90.000000\" kenburns=\"true\">"},
    };
    for (const auto& c : cases) {
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        const vltest::CFakeTrackList::SItem& gone = *m_trackList.items[1];
        // Uses up index 0 unless the missing picture is meant to come first.
        if (!c.first) writer->writePicture(wxFileName(wx(m_present)), 0.0, 7.5, 0.0, nullptr);
        // The 7.5 is the length of the picture ahead. The start isn't part of the element, so it
        // makes no difference even in the case with no picture ahead.
        writer->writeMissingPicture(gone.file, 7.5, c.duration, c.rotation, gone.stored.get());
        const std::string text = tracksOf(writer->getXML());
        EXPECT_NE(text.find(c.picture + "\n   <param name=\"zoom\" value=\"1.2\"/>\n  </picture>"), std::string::npos)
            << c.what << "\n" << text;
    }
    // Without a stored element it is a picture like any other.
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    // Null for the element means there are no extras to keep, so just the four usual attributes
    // are expected and no child.
    writer->writeMissingPicture(wxFileName("/nowhere/b.jpg"), 0.0, 5.0, 0.0, nullptr);
    EXPECT_EQ(tracksOf(writer->getXML()),
              " <tracks>\n  <picture filename=\"file:///nowhere/b.jpg\" duration=\"5.000000\" index=\"0\" "
              "rotation=\"0.000000\"/>\n </tracks>\n");
}

}  // namespace
