// The project reader against documents written by hand from the format.
#include <gtest/gtest.h>

#include "appbase/wxutil/WXError.h"
#include "editor/project/SettingsReader.h"
#include "editor/project/tests/ProjectFakes.h"

namespace {

using vltest::utf8;
using vltest::wx;

// Feeds project documents, spelled out as strings, to a CSettingsReader and checks what reaches
// its surroundings: the calls recorded by a fake track list, the music list, the aspect ratio and
// norm held by the services, and the reader's own getters. A text normally gets its frame from
// project() and goes in through read(), which answers false for a rejected document and lets
// errors pass. The fixture starts from values that accepted documents do not give, so untouched
// state can be told from applied state. Nothing is reset between two reads in one test, so a
// second read starts from what the first one left.
const char* const kHead = "<title default=\"Mine\" name=\"Trip\"/><display-system norm=\"pal\" aspect-ratio=\"16:9\"/>";

// Only the opening tag can be chosen. The closing tag is fixed, so a root of another name would no
// longer be well formed; the case with such a root writes out its whole text instead. The body
// goes in as it is, with no escaping.
std::string project(const std::string& body, const std::string& root = "<rivazadozez slideshow=\"true\">") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root + body + "</rivazadozez>";
}

class ProjectReaderTest : public vltest::CProjectTest {
protected:
    // The base part runs first, as the lines after it work on objects held by the base class.
    void SetUp() override {
        CProjectTest::SetUp();
        // Lengths the media information gives by file name. The music test also names
        // unreadable.mp3, which has no entry here and therefore stays out of the list.
        m_pMediaInfo->durations = {{"a.mp3", 12.5}, {"b.mp3", 3.0}};
        // Values no document gives, to see that a rejected one changes nothing.
        m_pServices->setAspectRatio(7);
        m_pServices->setTvNorm(7);
        // The reader gets plain pointers to the fakes, so a test can look at the same objects
        // afterwards to see what was passed on.
        m_pReader = peru::makeObject<med::CSettingsReader>(m_pDurations.get(), m_pMusic.get(), &m_trackList,
                                                            m_pServices.get());
    }
    // A file of that name in the test's folder, as a file URI: one that is
    // missing would be kept without being analysed.
    std::string present(const std::string& name) {
        // The name doubles as the content, which is enough for the file to exist. The path is put
        // into the URI without percent-encoding, while the reader decodes %20 and the like, so
        // names should hold no percent sign.
        vltest::writeFile(m_tmp / name, name);
        return "file://" + std::string(m_tmp / name);
    }
    bool read(const std::string& text) {
        // The same reader takes one text after another: set the text, then read it. An exception
        // from readDocument() is not caught here, so tests that expect one must do so themselves.
        m_pReader->setXml(wx(text));
        return m_pReader->readDocument();
    }
    // Holds only as long as this fixture's reader has accepted nothing yet. The probes match what
    // the usual pieces would leave behind: kGoodItems would set pictureduration to 4.0 and kHead
    // would set the title name to Trip. The argument only labels a failure, which matters in loops
    // over many documents.
    void expectUnchanged(const std::string& what) {
        EXPECT_TRUE(m_trackList.calls.empty()) << what;
        EXPECT_EQ(m_pMusic->getCount(), 0) << what;
        EXPECT_EQ(m_pServices->getAspectRatio(), 7) << what;
        EXPECT_EQ(m_pServices->getTvNorm(), 7) << what;
        EXPECT_EQ(m_pReader->getSetting("pictureduration"), "") << what;
        EXPECT_EQ(m_pReader->getTitleName(), "") << what;
    }

    // Declared before m_pReader, which is given its address. Members are destroyed in reverse
    // order, so the list is still alive when the fixture lets go of the reader.
    vltest::CFakeTrackList m_trackList;
    peru::P<med::CSettingsReader> m_pReader;
};

// Everything before the fault would be read if the reader went step by step.
const std::string kGoodItems =
    "<settings><setting key=\"pictureduration\" value=\"4.0\"/></settings>"
    "<tracks><picture filename=\"file:///p/a.jpg\" duration=\"3.0\" index=\"0\" rotation=\"0.0\"/></tracks>"
    "<musicitems><music filename=\"file:///m/a.mp3\" duration=\"12.5\" index=\"1\"/></musicitems>";

// Rejection has to be decided before anything is applied, whatever the place of the fault: the
// root, the slideshow flag, title and display system, or a later section.
TEST_F(ProjectReaderTest, RejectedDocumentsChangeNothing) {
    // Several entries put a valid sibling ahead of the faulty one, such as key "a" before an empty
    // key, or a complete subtitle before one without a duration. For the music case substr() cuts
    // kGoodItems off before its own musicitems, so the document has one such section, whose second
    // entry has no filename.
    const std::string cases[] = {
        "",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rivazadozez slideshow=\"true\"><title/>",
        "not xml at all",
        "<?xml version=\"1.0\"?><project slideshow=\"true\">" + std::string(kHead) + "</project>",
        project(std::string(kHead) + kGoodItems, "<rivazadozez>"),
        project(std::string(kHead) + kGoodItems, "<rivazadozez slideshow=\"false\">"),
        project(std::string(kHead) + kGoodItems, "<rivazadozez slideshow=\"yes\">"),
        project("<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>" + kGoodItems),
        project("<title name=\"x\"/>" + kGoodItems),
        project("<title/><display-system aspect-ratio=\"16:9\"/>" + kGoodItems),
        project("<title/><display-system norm=\"\" aspect-ratio=\"16:9\"/>" + kGoodItems),
        project("<title/><display-system norm=\"secam\" aspect-ratio=\"16:9\"/>" + kGoodItems),
        project("<title/><display-system norm=\"pal\"/>" + kGoodItems),
        project("<title/><display-system norm=\"pal\" aspect-ratio=\"\"/>" + kGoodItems),
        project("<title/><display-system norm=\"pal\" aspect-ratio=\"21:9\"/>" + kGoodItems),
        project(std::string(kHead) + "<settings><setting value=\"1\"/></settings>" + kGoodItems),
        // A byte sequence beyond the last character, as a damaged file may hold.
        project(std::string(kHead) + "<settings><setting key=\"a\" value=\"\xF4\x9E\x8C\x99\"/></settings>" +
                kGoodItems),
        project(std::string(kHead) + "<settings><setting key=\"a\" value=\"1\"/><setting key=\"\" value=\"2\"/>"
                                     "</settings>" + kGoodItems),
        project(std::string(kHead) + kGoodItems.substr(0, kGoodItems.find("<musicitems>")) +
                "<musicitems><music filename=\"file:///m/a.mp3\"/><music duration=\"1.0\"/></musicitems>"),
        project(std::string(kHead) + kGoodItems +
                "<subtitles><subtitle duration=\"2\"><documentdata/></subtitle></subtitles>"),
        project(std::string(kHead) + kGoodItems +
                "<subtitles><subtitle fromposition=\"1\" duration=\"2\"><documentdata/></subtitle>"
                "<subtitle fromposition=\"2\"><documentdata/></subtitle></subtitles>"),
    };
    for (const std::string& text : cases) {
        // A new recorder for each document, in place before the read, so that a box can be blamed
        // on the text that caused it. Rejection is silent and shows only in the return value.
        vltest::CMessageBoxes boxes;
        EXPECT_FALSE(read(text)) << text;
        expectUnchanged(text);
        EXPECT_TRUE(boxes.boxes.empty()) << text;
    }
}

// An element unknown to the tracks section ends in a thrown error, not in a false result. The
// picture ahead of it is valid, so an empty call record shows that the section is gone through
// completely before the track list hears of it.
TEST_F(ProjectReaderTest, UnknownTrackElementIsAnXmlError) {
    try {
        read(project(std::string(kHead) +
                     "<tracks><picture filename=\"file:///p/a.jpg\"/><transition name=\"fade\"/></tracks>"));
        // Reached only when read() returns normally; without it a reader that throws nothing would
        // go unnoticed in this block.
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 7);
        EXPECT_STREQ(e.getString(), "CSettingsReader::readTracks unknown field \"transition\" in saved file");
    }
    expectUnchanged("transition");

    // A subtitle document with a shape of an unknown kind fails before anything changes too.
    EXPECT_THROW(read(project(std::string(kHead) + kGoodItems +
                              "<subtitles><subtitle fromposition=\"1\" duration=\"2\"><documentdata>"
                              "<shape shape=\"hexagon\"/></documentdata></subtitle></subtitles>")),
                 wxutil::CWXError);
    // The settings, picture and music of kGoodItems are valid and stand before the subtitle, yet
    // none of them may have been applied when the error arises inside the subtitle's document.
    expectUnchanged("table");
}

// The smallest accepted document. The rows vary letter case and attribute order, which must not
// matter: "PAL" with "4:3" gives norm 1 and aspect 2, "NtSc" with "16:9" gives norm 2 and aspect
// 1.
TEST_F(ProjectReaderTest, TitleAndDisplaySystemAloneGiveAnEmptyProject) {
    struct Case {
        const char* root;
        const char* display;
        int aspect, norm;
    } cases[] = {
        {"<rivazadozez slideshow=\"true\">", "<display-system norm=\"pal\" aspect-ratio=\"16:9\"/>", 1, 1},
        {"<rivazadozez slideshow=\"TRUE\">", "<display-system norm=\"PAL\" aspect-ratio=\"4:3\"/>", 2, 1},
        {"<rivazadozez slideshow=\"True\">", "<display-system aspect-ratio=\"16:9\" norm=\"NtSc\"/>", 1, 2},
    };
    for (const Case& c : cases) {
        // All rows go through one reader, so each also shows that a later document replaces the
        // values of the one before.
        ASSERT_TRUE(read(project(std::string("<title/>") + c.display, c.root))) << c.root;
        EXPECT_EQ(m_pServices->getAspectRatio(), c.aspect);
        EXPECT_EQ(m_pServices->getTvNorm(), c.norm);
        EXPECT_EQ(m_pReader->getAspectRatio(), c.aspect);
        EXPECT_EQ(m_pReader->getTvNorm(), c.norm);
    }
    EXPECT_TRUE(m_trackList.calls.empty());
    EXPECT_EQ(m_pMusic->getCount(), 0);
    // The title element has no attributes here. The name then stays empty, while the default title
    // falls back to a text of its own.
    EXPECT_EQ(m_pReader->getTitleName(), "");
    EXPECT_EQ(m_pReader->getDefaultTitle(), "My Movie");
    EXPECT_EQ(m_pReader->getSetting("transition"), "");
    EXPECT_TRUE(m_pReader->getSettingList("randomplugins").empty());
}

TEST_F(ProjectReaderTest, ItemsAndTheirDefaults) {
    ASSERT_TRUE(read(project(
        std::string(kHead) +
        "<tracks>\n"
        "  <picture filename=\"file:///home/u/a%20b.jpg\" duration=\"4.5\" index=\"0\" rotation=\"90\"/>\n"
        "  <!-- written by hand -->\n"
        "  <picture filename=\"file:///home/u/hand written.jpg\"/>\n"
        "  <picture filename=\"file:///p/c.jpg\" duration=\"abc\" rotation=\"x\"/>\n"
        "  <picture duration=\"3\"/>\n"
        "  <video filename=\"" + present("a.mp4") + "\" starttime=\"1.5\" duration=\"8\">"
        "<cuts><cut from=\"2\" to=\"3\"/><cut from=\"4\" to=\"4\"/><cut from=\"6\"/><cut to=\"7\"/></cuts></video>\n"
        "  <video filename=\"" + present("b.mp4") + "\" starttime=\"0\"/>\n"
        "  <video starttime=\"0\" duration=\"1\"/>\n"
        "  <video filename=\"" + present("c.mp4") + "\" starttime=\"0\" duration=\"2\"/>\n"
        "</tracks>")));
    // Both "%20" and a bare space in a name are accepted. A duration that is absent or not a
    // number becomes 30 and such a rotation becomes 0, as for c.jpg. Entries without a filename
    // are skipped, and so is b.mp4, which has no duration; neither makes the read fail.
    EXPECT_EQ(m_trackList.calls, (std::vector<std::string>{
                                     "picture /home/u/a b.jpg 4.500000 -1.000000",
                                     "rotation 90.000000",
                                     "picture /home/u/hand written.jpg 30.000000 -1.000000",
                                     "rotation 0.000000",
                                     "picture /p/c.jpg 30.000000 -1.000000",
                                     "rotation 0.000000",
                                     "video " + std::string(m_tmp / "a.mp4") + " 1.500000 8.000000",
                                     "cuts 3",
                                     "video " + std::string(m_tmp / "c.mp4") + " 0.000000 2.000000",
                                     "cuts 0",
                                 }));
    // Item 3 is a.mp4, after three pictures. The cut from 4 to 4 has no length and is dropped. An
    // absent end is kept as 0, so from="6" alone gives {6, 0} and to="7" alone gives {0, 7}.
    EXPECT_EQ(m_trackList.items[3]->cuts, (med::TCutList{{2.0, 3.0}, {6.0, 0.0}, {0.0, 7.0}}));
}

TEST_F(ProjectReaderTest, SettingsKeepTheFirstOfAKeyAndTheItemsOfAList) {
    ASSERT_TRUE(read(project(std::string(kHead) +
                             "<settings>"
                             "<setting key=\"pictureduration\" value=\"4.0\"/>"
                             "<setting key=\"pictureduration\" value=\"9.0\"/>"
                             "<setting key=\"randomplugins\" count=\"5\"><item value=\"fade\"/>"
                             "<other value=\"no\"/><item value=\"wipe\"/></setting>"
                             "<setting key=\"randomplugins\" count=\"1\"><item value=\"late\"/></setting>"
                             "<setting key=\"empty\" count=\"\" value=\"single\"/>"
                             "<ignored key=\"x\" value=\"y\"/>"
                             "</settings>")));
    // The first entry of a key wins, so the later 9.0 is ignored.
    EXPECT_EQ(m_pReader->getSetting("pictureduration"), "4.0");
    const wxArrayString list = m_pReader->getSettingList("randomplugins");
    // The count attribute does not decide the length: it says 5, but two item elements are found.
    // The "other" element between them is passed over, and the second list of the same key is not
    // appended.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], "fade");
    EXPECT_EQ(list[1], "wipe");
    // An empty count does not turn the entry into a list; its value is read as usual.
    EXPECT_EQ(m_pReader->getSetting("empty"), "single");
    EXPECT_EQ(m_pReader->getSetting("x"), "");
    EXPECT_EQ(m_pReader->getTitleName(), "Trip");
    EXPECT_EQ(m_pReader->getDefaultTitle(), "Mine");
}

TEST_F(ProjectReaderTest, MusicGoesToTheListAtOnce) {
    vltest::CMessageBoxes boxes;
    ASSERT_TRUE(read(project(std::string(kHead) +
                             "<musicitems><music filename=\"" + present("a.mp3") + "\" duration=\"99\" index=\"0\"/>"
                             "<music filename=\"" + present("unreadable.mp3") + "\"/>"
                             "<music filename=\"" + present("b.mp3") + "\"/></musicitems>")));
    // Three files are named and two get in. The one without a length is left out, but the read
    // still succeeds and the order of the others is kept.
    ASSERT_EQ(m_pMusic->getCount(), 2);
    // The length is the media information's, not the file's.
    EXPECT_EQ(m_pMusic->getItem(0)->getDuration(), 12.5);
    EXPECT_EQ(m_pMusic->getItem(1)->getName(), "b");
    // The file that was left out is reported in a box, whose text ends with its name and a line
    // break.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].message.EndsWith("unreadable.mp3\n"));
}

TEST_F(ProjectReaderTest, SubtitlesOverTheirElements) {
    ASSERT_TRUE(read(project(std::string(kHead) +
                             "<subtitles>"
                             "<subtitle fromposition=\"1.5\" duration=\"4\" fadeduration=\"0.5\" specialuse=\"101\">"
                             "<documentdata version=\"1\"><text/><image/><text-circle/></documentdata></subtitle>"
                             "<subtitle fromposition=\"9\" duration=\"2\"><documentdata><text/></documentdata>"
                             "</subtitle>"
                             "<subtitle fromposition=\"12\" duration=\"2\"/>"
                             "<subtitle fromposition=\"14\" duration=\"1\"><documentdata/></subtitle>"
                             "</subtitles>")));
    // A document with exactly one element takes a different call, "subtitle one". The subtitle at
    // 12 has no documentdata and is skipped, whereas the one at 14 has an empty documentdata and
    // is added with 0 elements. An absent fadeduration arrives as -1, an absent specialuse as 0.
    EXPECT_EQ(m_trackList.calls,
              (std::vector<std::string>{"subtitle 3 1.500000 4.000000", "fade 0.500000", "specialuse 101",
                                        "subtitle one 9.000000 2.000000", "fade -1.000000", "specialuse 0",
                                        "subtitle 0 14.000000 1.000000", "fade -1.000000", "specialuse 0"}));
    const auto& first = m_trackList.items[0];
    ASSERT_EQ(first->document->getCount(), 3);
    EXPECT_EQ(first->document->getElement(0)->getType(), graphics::kGraphicText);
    EXPECT_EQ(first->document->getElement(1)->getType(), graphics::kGraphicImage);
    EXPECT_EQ(first->document->getElement(2)->getType(), graphics::kGraphicTextCircle);
    // Each element points back to its track item through a void pointer, which carries no type. It
    // must therefore hold the address of the ISubtitleTrackItem part, since with several base
    // classes that can differ from the address of the item itself.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first->document->getElement(i)->getUserData(),
                  static_cast<void*>(static_cast<med::ISubtitleTrackItem*>(first.get())));
    EXPECT_TRUE(m_trackList.items[1]->singleElement);
    // The call for a single element has to set the same back pointer.
    EXPECT_EQ(m_trackList.items[1]->document->getElement(0)->getUserData(),
              static_cast<void*>(static_cast<med::ISubtitleTrackItem*>(m_trackList.items[1].get())));
}

TEST_F(ProjectReaderTest, StepsAreReportedInOrder) {
    vltest::CFakeStatus status;
    m_pReader->setStatusWindow(&status);
    ASSERT_TRUE(read(project(std::string(kHead) +
                             "<tracks><video filename=\"" + present("a.mp4") + "\" starttime=\"0\" duration=\"2\"/>"
                             "</tracks>")));
    // All seven steps are reported although the document has only a tracks section, so progress
    // does not depend on which sections are present.
    EXPECT_EQ(status.steps, (std::vector<std::string>{"1/7", "2/7", "3/7", "4/7", "5/7", "6/7", "7/7"}));
    // The clip's analysis is told to the status window's listener.
    ASSERT_EQ(m_trackList.items.size(), 1u);
    EXPECT_EQ(m_trackList.items[0]->progress.get(), status.decoders.get());

    // A document that is rejected stops after the first step.
    status.steps.clear();
    EXPECT_FALSE(read("broken"));
    // Text that cannot be parsed is given up within step 1.
    EXPECT_EQ(status.steps, (std::vector<std::string>{"1/7"}));
}

// An error thrown by the track list while a clip is added leaves the reader with its code and text
// intact. Unlike the faults found in the document itself, this one arises while items are being
// handed over, so nothing is claimed about the picture before it.
TEST_F(ProjectReaderTest, TrackListFailuresPropagate) {
    m_trackList.failingClip = "bad.mp4";
    try {
        read(project(std::string(kHead) + "<tracks><picture filename=\"file:///p/a.jpg\"/>"
                                          "<video filename=\"" + present("bad.mp4") +
                                          "\" starttime=\"0\" duration=\"2\"/>"
                                          "</tracks>"));
        FAIL() << "no error";
    } catch (const med::IError& e) {
        EXPECT_EQ(e.getCode(), 9);
        EXPECT_STREQ(e.getString(), "clip analysis failed");
    }
}

}  // namespace
