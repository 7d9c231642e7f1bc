// Pictures, clips and music whose file was moved away: the reader keeps
// them, marked missing with their element, and the writer puts that element
// back as it was read.
#include <gtest/gtest.h>

#include "editor/project/MusicManager.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/XmlWriter.h"
#include "editor/project/tests/ProjectFakes.h"

namespace {

using vltest::utf8;
using vltest::wx;

// As the editor writes a project, with a picture it never had and one it has.
std::string tracks(const std::string& present) {
    // The test compares this text literally, so attribute order, indentation and six decimals must
    // match the writer's output. The kenburns attribute and the param child have no counterpart in
    // writeMissingPicture's arguments; they can only come back from the stored element. The path
    // in present goes in unescaped and must not need escaping.
    return " <tracks>\n"
           "  <picture filename=\"file://" + present + "\" duration=\"7.500000\" index=\"0\" rotation=\"0.000000\"/>\n"
           "  <picture filename=\"file:///nowhere/moved%20away.jpg\" duration=\"10.000000\" index=\"1\" "
           "rotation=\"90.000000\" kenburns=\"true\">\n"
           "   <param name=\"zoom\" value=\"1.2\"/>\n"
           "  </picture>\n"
           " </tracks>\n";
}

// The other sections are there but empty, so the time line gets nothing except the items in
// tracksText.
std::string document(const std::string& tracksText) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\">\n" + tracksText +
           " <settings/>\n <musicitems/>\n <subtitles/>\n"
           " <display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n <title default=\"\" name=\"Trip\"/>\n"
           "</rivazadozez>\n";
}

std::string tracksOf(const wxString& xml) {
    const std::string text = utf8(xml);
    const size_t begin = text.find(" <tracks>"), end = text.find("</tracks>\n");
    // If the section isn't found, for instance because it was written as an empty <tracks/>, the
    // whole document is returned, so the failed comparison shows what was written.
    if (begin == std::string::npos || end == std::string::npos) return text;
    // The 10 is the length of "</tracks>" plus its line break, so the result ends just as tracks()
    // does.
    return text.substr(begin, end + 10 - begin);
}

class MissingPictureTest : public vltest::CProjectTest {
protected:
    void SetUp() override {
        CProjectTest::SetUp();
        m_present = m_tmp / "here.png";
        // Any content will do: the time line is a fake that never opens the picture, and only its
        // presence on disk sets it apart from the moved one.
        vltest::writeFile(m_present, "a picture");
        m_pReader = peru::makeObject<med::CSettingsReader>(m_pDurations.get(), m_pMusic.get(), &m_trackList,
                                                            m_pServices.get());
        m_pReader->setXml(wx(document(tracks(m_present))));
        // A fatal failure here keeps the test body from running, so the tests can use items[0] and
        // items[1] without checking the size again.
        ASSERT_TRUE(m_pReader->readDocument());
        ASSERT_EQ(m_trackList.items.size(), 2u);
    }
    wxString written() const {
        // A new writer for each save, since getXML finishes the document and may be called just
        // once.
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        m_trackList.writeTracks(*writer);
        return writer->getXML();
    }

    std::string m_present;
    // Declared before the reader, which holds a plain pointer to it: members are destroyed in
    // reverse order, so the reader goes first.
    vltest::CFakeTrackList m_trackList;
    peru::P<med::CSettingsReader> m_pReader;
};

TEST_F(MissingPictureTest, TheReaderKeepsTheItemMarkedMissingWithItsElement) {
    // Both pictures come in through the same two calls, the moved one with its path decoded from
    // %20 to a space. Being marked missing leaves no line in calls, so it is checked on the items
    // below.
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
    // Listed in document order, because the order must survive as well. The filename keeps its %20
    // here, unlike the path given to the time line.
    std::vector<std::string> attributes;
    for (const wxXmlAttribute* a = gone.stored->GetAttributes(); a; a = a->GetNext())
        attributes.push_back(utf8(a->GetName() + "=" + a->GetValue()));
    EXPECT_EQ(attributes, (std::vector<std::string>{"filename=file:///nowhere/moved%20away.jpg",
                                                    "duration=10.000000", "index=1", "rotation=90.000000",
                                                    "kenburns=true"}));
    // The first child has to be the param element itself, so the line break in front of it must
    // not have been kept as a text node.
    const wxXmlNode* param = gone.stored->GetChildren();
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->GetName(), "param");
    EXPECT_EQ(param->GetAttribute("value"), "1.2");
}

TEST_F(MissingPictureTest, ASaveWritesTheMissingItemBackAsItWasRead) {
    // A full round trip compared character by character. The picture that is there is written from
    // its values, 7.5 becoming 7.500000, and the moved one from its element.
    EXPECT_EQ(tracksOf(written()), tracks(m_present));
}

TEST_F(MissingPictureTest, OnlyWhatTheTimeLineChangedIsWrittenAnew) {
    // Each case departs from the stored duration 10, rotation 90 and index 1 in one point, and the
    // expected text differs from the stored element in that one attribute. The first flag leaves
    // out the picture ahead, so the running index drops from 1 to 0.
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
        // This picture takes index 0, so the missing one after it gets 1, the index it was stored
        // with.
        if (!c.first) writer->writePicture(wxFileName(wx(m_present)), 0.0, 7.5, 0.0, nullptr);
        // All cases share one stored element, so the writer has to work on a copy: a change made
        // to the element itself would show up in the next case.
        writer->writeMissingPicture(gone.file, 7.5, c.duration, c.rotation, gone.stored.get());
        const std::string text = tracksOf(writer->getXML());
        // Searching for the opening tag together with its child also proves that the param element
        // was kept.
        EXPECT_NE(text.find(c.picture + "\n   <param name=\"zoom\" value=\"1.2\"/>\n  </picture>"), std::string::npos)
            << c.what << "\n" << text;
    }
    // Without a stored element it is a picture like any other.
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    // With null there is nothing to put back, so the element is built from the arguments, with the
    // first index of a new writer.
    writer->writeMissingPicture(wxFileName("/nowhere/b.jpg"), 0.0, 5.0, 0.0, nullptr);
    EXPECT_EQ(tracksOf(writer->getXML()),
              " <tracks>\n  <picture filename=\"file:///nowhere/b.jpg\" duration=\"5.000000\" index=\"0\" "
              "rotation=\"0.000000\"/>\n </tracks>\n");
}

// As the editor writes them: a clip and a music file that are there, and a
// clip and a music file moved away.
std::string clipTracks(const std::string& clip) {
    // Clips carry their attributes in another order than pictures: index and starttime come before
    // duration. The volume attribute is the one the writer isn't told about, so it shows whether
    // the stored element was used.
    return " <tracks>\n"
           "  <video filename=\"file://" + clip + "\" index=\"0\" starttime=\"0.000000\" duration=\"4.000000\"/>\n"
           "  <video filename=\"file:///nowhere/moved%20clip.mp4\" index=\"1\" starttime=\"1.500000\" "
           "duration=\"6.000000\" volume=\"80\">\n"
           "   <cuts>\n    <cut from=\"2.000000\" to=\"3.000000\"/>\n   </cuts>\n"
           "  </video>\n"
           " </tracks>\n";
}

std::string musicItems(const std::string& song) {
    // The index goes on from the time line: the two clips have 0 and 1, so the music starts at 2.
    // The fade attribute is known from the stored element alone.
    return " <musicitems>\n"
           "  <music filename=\"file:///nowhere/moved%20song.mp3\" duration=\"95.500000\" index=\"2\" "
           "fade=\"true\"/>\n"
           "  <music filename=\"file://" + song + "\" duration=\"3.000000\" index=\"3\"/>\n"
           " </musicitems>\n";
}

// Like document(), but with the music section given by the caller, as music is read and written
// back here too.
std::string clipDocument(const std::string& tracksText, const std::string& musicText) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\">\n" + tracksText +
           " <settings/>\n" + musicText + " <subtitles/>\n"
           " <display-system norm=\"pal\" aspect-ratio=\"16:9\"/>\n <title default=\"\" name=\"Trip\"/>\n"
           "</rivazadozez>\n";
}

std::string sectionOf(const wxString& xml, const std::string& name) {
    const std::string text = utf8(xml);
    // Built from the name, so the cut-out length follows from close.size() and isn't tied to one
    // section. A section written as an empty element isn't found, and the whole document is
    // returned.
    const std::string open = " <" + name + ">", close = "</" + name + ">\n";
    const size_t begin = text.find(open), end = text.find(close);
    if (begin == std::string::npos || end == std::string::npos) return text;
    return text.substr(begin, end + close.size() - begin);
}

class MissingClipAndMusicTest : public vltest::CProjectTest {
protected:
    void SetUp() override {
        CProjectTest::SetUp();
        m_clip = m_tmp / "here.mp4";
        m_song = m_tmp / "here.wav";
        vltest::writeFile(m_clip, "a clip");
        vltest::writeFile(m_song, "a song");
        // Keyed by bare file name and set before readDocument, which is when the length is asked
        // for. The moved song gets no entry.
        m_pMediaInfo->durations["here.wav"] = 3.0;
        m_pReader = peru::makeObject<med::CSettingsReader>(m_pDurations.get(), m_pMusic.get(), &m_trackList,
                                                            m_pServices.get());
        m_pReader->setXml(wx(clipDocument(clipTracks(m_clip), musicItems(m_song))));
        ASSERT_TRUE(m_pReader->readDocument());
    }
    wxString written() const {
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        // The time line has to be written before the music, because both draw on the same running
        // index; the other way round, the songs would get 0 and 1.
        m_trackList.writeTracks(*writer);
        m_pMusic->writeItems(writer.get());
        return writer->getXML();
    }

    std::string m_clip, m_song;
    vltest::CFakeTrackList m_trackList;
    peru::P<med::CSettingsReader> m_pReader;
    // As a member it is registered before SetUp runs, so message boxes during the load are caught
    // as well.
    vltest::CMessageBoxes m_boxes;
};

TEST_F(MissingClipAndMusicTest, TheReaderKeepsThemMarkedMissingWithTheirElements) {
    // The moved clip is not analysed: it keeps its stored length and in-point.
    EXPECT_EQ(m_trackList.calls, (std::vector<std::string>{"video " + m_clip + " 0.000000 4.000000", "cuts 0",
                                                           "missing video /nowhere/moved clip.mp4 1.500000 6.000000",
                                                           "cuts 1"}));
    ASSERT_EQ(m_trackList.items.size(), 2u);
    EXPECT_FALSE(m_trackList.items[0]->missing);
    const vltest::CFakeTrackList::SItem& clip = *m_trackList.items[1];
    ASSERT_TRUE(clip.missing);
    ASSERT_NE(clip.stored, nullptr);
    EXPECT_EQ(clip.stored->GetName(), "video");
    EXPECT_EQ(clip.stored->GetAttribute("volume"), "80");
    // The recorded call only gave the count, so the times are checked here.
    EXPECT_EQ(clip.cuts, (med::TCutList{{2.0, 3.0}}));

    // The music list keeps its order; the moved file is not measured and
    // not named as one that could not be opened.
    ASSERT_EQ(m_pMusic->getCount(), 2);
    const peru::P<med::CMusicItem> moved = m_pMusic->getItem(0);
    EXPECT_TRUE(moved->isMissing());
    EXPECT_EQ(moved->getFile().GetFullPath(), "/nowhere/moved song.mp3");
    EXPECT_EQ(moved->getName(), "moved song");
    // The fake engine has no entry for this song and would answer 0, so 95.5 can only be the
    // stored length.
    EXPECT_DOUBLE_EQ(moved->getDuration(), 95.5);
    ASSERT_NE(moved->getStoredElement(), nullptr);
    EXPECT_EQ(moved->getStoredElement()->GetAttribute("fade"), "true");
    EXPECT_FALSE(m_pMusic->getItem(1)->isMissing());
    // The document and the fake engine both say 3.0, so it is the uris check below that shows this
    // file was measured and the moved one wasn't.
    EXPECT_DOUBLE_EQ(m_pMusic->getItem(1)->getDuration(), 3.0);
    EXPECT_EQ(m_pMediaInfo->uris, (std::vector<std::string>{"file://" + m_song}));
    EXPECT_TRUE(m_boxes.boxes.empty());
    EXPECT_FALSE(m_pMusic->hasPendingOpenFailures());
    // The file is still reported as missing, by its decoded path, even though no message box named
    // it.
    const wxArrayString missing = m_pMusic->findMissingFiles();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0], "/nowhere/moved song.mp3");
}

TEST_F(MissingClipAndMusicTest, ASaveWritesThemBackAsTheyWereRead) {
    const wxString xml = written();
    // Each section is compared in full, so the untouched extras, the cut, the attribute order and
    // the running indexes 0 to 3 are all covered.
    EXPECT_EQ(sectionOf(xml, "tracks"), clipTracks(m_clip));
    EXPECT_EQ(sectionOf(xml, "musicitems"), musicItems(m_song));
}

TEST_F(MissingClipAndMusicTest, OnlyWhatChangedIsWrittenAnew) {
    const vltest::CFakeTrackList::SItem& clip = *m_trackList.items[1];
    // The stored values are in-point 1.5, length 6, one cut from 2 to 3 and index 1. The lengths
    // are simply handed over and expected back as given; they aren't worked out from the cuts.
    // Without cuts the whole cuts element has to go, so the clip closes in a single tag.
    const struct {
        const char* what;
        double inPoint, duration;
        med::TCutList cuts;
        bool first;
        std::string element;
    } cases[] = {
        {"trimmed at the start", 2.5, 5.0, {{2.0, 3.0}}, false,
         "  <video filename=\"file:///nowhere/moved%20clip.mp4\" index=\"1\" starttime=\"2.500000\" "
         "duration=\"5.000000\" volume=\"80\">\n   <cuts>\n    <cut from=\"2.000000\" to=\"3.000000\"/>\n"
         "   </cuts>\n  </video>\n"},
        {"now the first item", 1.5, 6.0, {{2.0, 3.0}}, true,
         "  <video filename=\"file:///nowhere/moved%20clip.mp4\" index=\"0\" starttime=\"1.500000\" "
         "duration=\"6.000000\" volume=\"80\">\n   <cuts>\n    <cut from=\"2.000000\" to=\"3.000000\"/>\n"
         "   </cuts>\n  </video>\n"},
        {"without its cut", 1.5, 7.0, {}, false,
         "  <video filename=\"file:///nowhere/moved%20clip.mp4\" index=\"1\" starttime=\"1.500000\" "
         "duration=\"7.000000\" volume=\"80\"/>\n"},
        {"another cut", 1.5, 5.5, {{4.0, 4.5}}, false,
         "  <video filename=\"file:///nowhere/moved%20clip.mp4\" index=\"1\" starttime=\"1.500000\" "
         "duration=\"5.500000\" volume=\"80\">\n   <cuts>\n    <cut from=\"4.000000\" to=\"4.500000\"/>\n"
         "   </cuts>\n  </video>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
        // Takes index 0, so the moved clip keeps its 1; without this clip it becomes 0.
        if (!c.first) writer->writeVideo(wxFileName(wx(m_clip)), {}, 0.0, 0.0, 4.0, 0.0, true, nullptr);
        // The start of 4.0 is where the first clip ends. It appears nowhere in the expected text:
        // starttime holds the in-point, not the place on the time line.
        writer->writeMissingVideo(clip.file, c.cuts, 4.0, c.inPoint, c.duration, clip.stored.get());
        const std::string text = sectionOf(writer->getXML(), "tracks");
        EXPECT_NE(text.find(c.element), std::string::npos) << text;
    }
    // Music moved up the list gets its new place, the rest as it was.
    peru::P<med::CXmlWriter> writer = med::createXmlWriter(true);
    // Read as index 2, it is now the first thing a new writer gets and so becomes 0, while its
    // length and fade attribute stay.
    const peru::P<med::CMusicItem> moved = m_pMusic->getItem(0);
    writer->writeMissingMusic(moved->getFile(), moved->getDuration(), moved->getStoredElement().get());
    EXPECT_EQ(sectionOf(writer->getXML(), "musicitems"),
              " <musicitems>\n  <music filename=\"file:///nowhere/moved%20song.mp3\" duration=\"95.500000\" "
              "index=\"0\" fade=\"true\"/>\n </musicitems>\n");
}

}  // namespace
