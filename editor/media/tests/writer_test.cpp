// The job writers over the shipped plug-in catalogue: the documents they
// write, judged by xmllint and python3's ElementTree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/brush.h>
#include <wx/mstream.h>
#include <wx/pen.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include "editor/plugins/ExtraParams.h"
#include "editor/shell/Error.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicImage.h"
#include "graphics/GraphicShape.h"
#include "graphics/GraphicText.h"
#include "graphics/ResourceStores.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/media/tests/JobSubtitles.h"
#include "editor/media/tests/WriterTestSupport.h"

namespace {

using jobtest::subtitleTexts;

using writertest::judge;
using writertest::xmllint;

// Writes jobs with the slideshow writer and checks the text it returns: xmllint must find nothing
// to report, and small python scripts print parts of the parsed tree, bound to r, for comparison
// with expected output. A test makes a writer, adds pictures, clips, subtitles, transitions or
// music, then takes the complete document or just its root. The services are shared by the suite,
// so SetUp puts the display settings back before each test. Numbers are compared as printed text,
// so their format and the order of attributes count as well as their values.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

class WriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_services = writertest::makeServices(writertest::kData, writertest::shippedCatalogue()); }
    // Static documents would otherwise live until program exit, after the display environment has
    // been torn down.
    static void TearDownTestSuite() {
        s_documents.clear();
        s_services = nullptr;
    }
    // TheDisplaySystemFollowsTheSettings changes these on the shared services. 0, 1 and 1 stand
    // for dvd, 16:9 and pal in the written job.
    void SetUp() override {
        s_services->setDisplaySystemType(0);
        s_services->setAspectRatio(1);
        s_services->setTvNorm(1);
    }

    // A new writer for each call, since a writer gathers tracks and length from all that is
    // written to it.
    static peru::P<med::CTracklistSlideshowXmlWriter> writer(bool kenBurns = false) {
        return peru::makeObject<med::CTracklistSlideshowXmlWriter>(kenBurns, s_services.get());
    }
    static std::string xml(med::ITracklistWriter& w) { return w.getXML().utf8_string(); }
    static std::string rootXml(med::ITracklistWriter& w) { return w.getRootXML().utf8_string(); }
    static std::string uri(const std::string& path) { return med::toFileUri(wxString::FromUTF8(path)).utf8_string(); }
    // The name need not exist on disk: a b.png goes into many jobs here although no test creates
    // it.
    static wxFileName file(const std::string& name) { return wxFileName(wxString::FromUTF8(m_files / name)); }
    static std::string fileUri(const std::string& name) { return uri(m_files / name); }
    static peru::P<med::CPluginItem> transition(const wxString& textId) {
        return writertest::shippedCatalogue()->findTransition(textId);
    }
    // Returns a bare pointer to a new document. s_documents holds the reference, so the pointer
    // stays good until the suite is torn down, however long the writer uses it.
    static graphics::CGraphicDocument* redBox() {
        auto document = graphics::newGraphicDocument();
        document->add(peru::makeObject<graphics::CGraphicShape>(graphics::CRect2D(10, 10, 100, 50),
                                                                wxPen(*wxRED, 1, wxPENSTYLE_TRANSPARENT),
                                                                wxBrush(*wxRED))
                          .get());
        document->setContentBox(graphics::CRect2D(0, 0, 320, 180));
        s_documents.push_back(document);
        return document.get();
    }

    static peru::P<med::CRivazAdozezApp> s_services;
    // Shared by the whole suite, so a file made by one test is still there for the next.
    // AMissingPictureBecomesAVideoTrackOfItsLength relies on gone/lost one.png not being among
    // them.
    static vltest::CTempFolder m_files;
    static std::vector<peru::P<graphics::CGraphicDocument>> s_documents;
};

peru::P<med::CRivazAdozezApp> WriterTest::s_services;
vltest::CTempFolder WriterTest::m_files;
std::vector<peru::P<graphics::CGraphicDocument>> WriterTest::s_documents;

TEST_F(WriterTest, AFreshWriterGivesTheEmptyTimeLine) {
    const std::string text = xml(*writer());
    EXPECT_EQ(xmllint(text), "");
    // The ids form a chain that has to hold together: default-play names the playlist main, which
    // plays the clip movie0, which refers to movietrack0 and audiotrack0 in infile. Without music
    // or pictures the sound list still has one silent track of length 0, while the picture list
    // has none.
    EXPECT_EQ(judge(text,
                    "print(r.tag, *[c.tag for c in r])\n"
                    "print(repr(r.find('label').text))\n"
                    "print([(l.tag, l.attrib) for l in r.find('infile')])\n"
                    "print([(t.attrib, [(a.tag, a.attrib) for a in t]) for t in r.find('infile/audiotracklist')])\n"
                    "print(len(r.find('infile/videotracklist')))\n"
                    "print(r.find('clips/clip').attrib, [(c.tag, c.attrib) for c in r.find('clips/clip')])\n"
                    "print(r.find('playlists/playlist').attrib, r.find('playlists/playlist/play').attrib)\n"
                    "print(r.find('default-play').attrib)\n"),
              "reelforge-content display-system infile clips playlists default-play label\n"
              "'Rivazadozez'\n"
              "[('videotracklist', {'id': 'movietrack0', 'duration': '0.000000'}), "
              "('audiotracklist', {'id': 'audiotrack0', 'duration': '0.000000'})]\n"
              "[({'index': '0', 'start': '0.000000', 'duration': '0.000000'}, "
              "[('audio', {'starttime': '0.000000', 'duration': '0.000000', 'src': 'silent'})])]\n"
              "0\n"
              "{'id': 'movie0'} [('video', {'src': '#movietrack0'}), ('audio', {'src': '#audiotrack0'})]\n"
              "{'id': 'main'} {'clip': 'movie0', 'menu-entry': 'true'}\n"
              "{'menu': 'main'}\n");
}

TEST_F(WriterTest, TheDisplaySystemFollowsTheSettings) {
    // A value without a name leaves its attribute out and the rest in place: type 2 gives no
    // format, aspect 3 no aspect-ratio and norm 0 no norm.
    const struct {
        int type, aspect, norm;
        const char* expected;
    } cases[] = {
        {0, 1, 1, "{'format': 'dvd', 'aspect-ratio': '16:9', 'norm': 'pal'}\n"},
        {0, 2, 2, "{'format': 'dvd', 'aspect-ratio': '4:3', 'norm': 'ntsc'}\n"},
        {1, 2, 1, "{'format': 'minidvd', 'aspect-ratio': '4:3', 'norm': 'pal'}\n"},
        {2, 1, 2, "{'aspect-ratio': '16:9', 'norm': 'ntsc'}\n"},
        {0, 3, 1, "{'format': 'dvd', 'norm': 'pal'}\n"},
        {0, 1, 0, "{'format': 'dvd', 'aspect-ratio': '16:9'}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The settings are made before the writer is created, so the case holds whether the writer
        // reads them at its creation or when it writes.
        s_services->setDisplaySystemType(c.type);
        s_services->setAspectRatio(c.aspect);
        s_services->setTvNorm(c.norm);
        EXPECT_EQ(judge(xml(*writer()), "print(r.find('display-system').attrib)\n"), c.expected);
    }
}

TEST_F(WriterTest, PicturesCountFromMinusOneHundredThousandAndSetTheLength) {
    auto w = writer();
    // The caller's extra values follow the writer's own first and rotation inside the filter;
    // pictures without extras have just those two.
    auto extra = peru::makeObject<med::CExtraParamsImpl>();
    extra->addValue(peru::makeObject<med::CExtraParamsIntegerValue>("level", 7));
    w->writePicture(file("a b.png"), 0, 4, 90, extra.get());
    w->writePicture(file("c#1.png"), 3, 4, 0, nullptr);
    w->writePicture(file("ä%.png"), 6, 4, 0, nullptr);
    // The length is the latest end, 6 + 4 = 10 s, and not the sum of the three durations, because
    // the pictures overlap by a second.
    EXPECT_DOUBLE_EQ(w->getDuration(), 10.0);
    const std::string text = xml(*w);
    EXPECT_EQ(xmllint(text), "");
    const std::string picture = uri(writertest::kData + "animations/picture.m3danim");
    // Indexes rise by one from -100000 in the order of the calls. That keeps the pictures below
    // the transitions, which use 0 and 100 in these tests, and the subtitles, which start at
    // 10000000.
    EXPECT_EQ(judge(text,
                    "v = r.find('infile/videotracklist')\n"
                    "print(v.get('duration'), r.find('infile/audiotracklist').get('duration'))\n"
                    "for t in v:\n"
                    "  f = t.find('filter')\n"
                    "  print(t.attrib, list(f.attrib), f.get('src') == '" + picture + "', f.get('duration'))\n"
                    "  print([(c.tag, c.get('name'), c.get('value')) for c in f])\n"),
              "10.000000 10.000000\n"
              "{'index': '-100000', 'start': '0.000000', 'duration': '4.000000'} ['src', 'duration'] True 4.000000\n"
              "[('uri', 'first', '" + fileUri("a b.png") + "'), ('float', 'rotation', '90.000000'), "
              "('integer', 'level', '7')]\n"
              "{'index': '-99999', 'start': '3.000000', 'duration': '4.000000'} ['src', 'duration'] True 4.000000\n"
              "[('uri', 'first', '" + fileUri("c#1.png") + "'), ('float', 'rotation', '0.000000')]\n"
              "{'index': '-99998', 'start': '6.000000', 'duration': '4.000000'} ['src', 'duration'] True 4.000000\n"
              "[('uri', 'first', '" + fileUri("ä%.png") + "'), ('float', 'rotation', '0.000000')]\n");
    // The file references carry the escapes the engine decodes.
    EXPECT_NE(text.find("a%20b.png"), std::string::npos);
    // A bare # in a URI would start a fragment and cut the file name short.
    EXPECT_NE(text.find("c%231.png"), std::string::npos);
    // The percent sign has to be escaped itself, or decoding would take it and the characters
    // after it for an escape.
    EXPECT_NE(text.find("%25.png"), std::string::npos);
}

TEST_F(WriterTest, KenBurnsGivesEachPictureItsOwnMotion) {
    auto on = writer(true);
    auto extra = peru::makeObject<med::CExtraParamsImpl>();
    extra->addValue(peru::makeObject<med::CExtraParamsIntegerValue>("level", 7));
    // The first picture alone gets extras, so both shapes of the filter are seen: nine children
    // with level and eight without.
    for (int i = 0; i < 12; ++i) on->writePicture(file("a b.png"), i, 1, 0, i == 0 ? extra.get() : nullptr);
    const std::string kenBurns = uri(writertest::kData + "animations/kenburns.m3danim");
    // Children 2 to 7 are the six motion values after first and rotation. The check asks for at
    // least two different motions among the twelve pictures, not for twelve different ones.
    EXPECT_EQ(judge(xml(*on),
                    "fs = [t.find('filter') for t in r.find('infile/videotracklist')]\n"
                    "print(set(f.get('src') == '" + kenBurns + "' for f in fs))\n"
                    "print([c.get('name') for c in fs[0]])\n"
                    "print(set(len(f) for f in fs[1:]))\n"
                    "motions = set(tuple(c.get('value') for c in f[2:8]) for f in fs)\n"
                    "print(len(motions) > 1)\n"),
              "{True}\n"
              "['first', 'rotation', 'startx', 'starty', 'startz', 'endx', 'endy', 'endz', 'level']\n"
              "{8}\n"
              "True\n");

    // Without Ken Burns the filter must not carry the motion values at all, not even as zeros.
    auto off = writer(false);
    off->writePicture(file("a b.png"), 0, 4, 0, nullptr);
    const std::string plain = xml(*off);
    EXPECT_EQ(plain.find("startx"), std::string::npos) << plain;
    EXPECT_EQ(judge(plain, "print([c.get('name') for c in r.find('infile/videotracklist/track/filter')])\n"),
              "['first', 'rotation']\n");
}

TEST_F(WriterTest, TransitionsCarryTheCallersIndexAndTheItemsSet) {
    peru::P<med::CPluginItem> crossfade = transition("med.transition.crossfade");
    ASSERT_TRUE(crossfade);
    // This item comes from the catalogue with a parameter of its own, fadein, which the writer
    // must copy into the track's filter.
    peru::P<med::CPluginItem> fade = writertest::shippedCatalogue()->getSpecialUse100();
    auto w = writer();
    w->writePicture(file("a b.png"), 0, 4, 0, nullptr);
    w->writeTransition(crossfade.get(), 3, 1, 0);
    // A null transition writes no track: four calls are made and three tracks follow the picture
    // in the output.
    w->writeTransition(nullptr, 2, 1, 5);
    w->writeTransition(fade.get(), 0, 1, 100);
    // Transitions do not lengthen the movie.
    w->writeTransition(crossfade.get(), 20, 1, 0);
    // The last transition ends at 21 s, yet the movie keeps the 4 s of its picture.
    EXPECT_DOUBLE_EQ(w->getDuration(), 4.0);
    const std::string text = xml(*w);
    EXPECT_EQ(xmllint(text), "");
    // The slice leaves out the picture in front. The transitions keep the order of the calls, and
    // the two crossfades share index 0, so an index need not be unique.
    EXPECT_EQ(judge(text,
                    "for t in r.find('infile/videotracklist')[1:]:\n"
                    "  f = t.find('filter')\n"
                    "  print(t.attrib, list(f.attrib), f.get('src').rsplit('/', 1)[1], [(c.tag, c.attrib) for c in f])\n"),
              "{'index': '0', 'start': '3.000000', 'duration': '1.000000'} ['duration', 'src'] crossfade.m3danim []\n"
              "{'index': '100', 'start': '0.000000', 'duration': '1.000000'} ['duration', 'src'] alphafade.filter "
              "[('string', {'name': 'fadein', 'value': 'true'})]\n"
              "{'index': '0', 'start': '20.000000', 'duration': '1.000000'} ['duration', 'src'] crossfade.m3danim []\n");
}

TEST_F(WriterTest, MusicFillsTheMovieInTurnsOrGivesWayToSilence) {
    const std::string script =
        "a = r.find('infile/audiotracklist')\n"
        "print(len(a), a.get('duration'))\n"
        "for t in a:\n"
        "  x = t.find('audio')\n"
        "  print(t.get('index'), t.get('start'), t.get('duration'), x.get('starttime'), x.get('duration'),\n"
        "        x.get('src').rsplit('/', 1)[-1], x.get('fade-in'), x.get('fade-out'))\n";
    // The files repeat in turn until the movie is full, and the last track is cut to fit: 4 s of
    // music in a 10 s movie gives 4 + 4 + 2. Files of 1 s or less are passed over, and silence
    // fills the movie if none is left. With music but no pictures the sound list stays empty. The
    // last fade-out is written as 1 and the others as 1.000000, which matters in a comparison of
    // text.
    const struct {
        const char* name;
        double movie;
        std::vector<std::pair<const char*, double>> music;
        const char* expected;
    } cases[] = {
        {"one file three times", 10, {{"m.mp3", 4}},
         "3 10.000000\n"
         "0 0.000000 4.000000 0.000000 4.000000 m.mp3 1.000000 1.000000\n"
         "1 4.000000 4.000000 0.000000 4.000000 m.mp3 1.000000 1.000000\n"
         "2 8.000000 2.000000 0.000000 2.000000 m.mp3 1.000000 1\n"},
        {"two files in turn", 10, {{"a.mp3", 3}, {"b.ogg", 5}},
         "3 10.000000\n"
         "0 0.000000 3.000000 0.000000 3.000000 a.mp3 1.000000 1.000000\n"
         "1 3.000000 5.000000 0.000000 5.000000 b.ogg 1.000000 1.000000\n"
         "2 8.000000 2.000000 0.000000 2.000000 a.mp3 1.000000 1\n"},
        {"music of one second is left out", 10, {{"short.mp3", 1.0}},
         "1 10.000000\n0 0.000000 10.000000 0.000000 10.000000 silent None None\n"},
        {"short music among longer", 5, {{"short.mp3", 0.5}, {"long.mp3", 8}},
         "1 5.000000\n0 0.000000 5.000000 0.000000 5.000000 long.mp3 1.000000 1\n"},
        {"music but no pictures", 0, {{"m.mp3", 4}}, "0 0.000000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = writer();
        // The case without pictures must not write one of length 0, as it is there to test a movie
        // that has no picture at all.
        if (c.movie > 0) w->writePicture(file("a b.png"), 0, c.movie, 0, nullptr);
        for (const auto& m : c.music) w->writeMusic(file(m.first), m.second);
        const std::string text = xml(*w);
        EXPECT_EQ(xmllint(text), "");
        EXPECT_EQ(judge(text, script), c.expected);
    }
}

TEST_F(WriterTest, SubtitlesWriteTheirGroupAndNeverLengthenTheMovie) {
    // A picture of an existing file stays a reference to it.
    const std::string png = m_files / "logo.png";
    // The picture has to be a real file here, because the case is about an image whose file
    // exists.
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i color=c=green:s=16x16 -frames:v 1 '" + png + "'"),
              "");
    graphics::CGraphicDocument* document = redBox();
    wxBitmap bitmap(16, 16);
    auto image = peru::makeObject<graphics::CGraphicImage>(graphics::CRect2D(0, 0, 16, 16), bitmap);
    // The bitmap alone carries no path; the file name set here is what the written document can
    // refer to.
    image->setFileName(wxFileName(wxString::FromUTF8(png)));
    document->add(image.get());

    auto w = writer();
    w->writePicture(file("a b.png"), 0, 4, 0, nullptr);
    // Takes 1..4 s with fades of 0.5 s: the fade-in starts with the subtitle at 1 s and the
    // fade-out at 1 + 3 - 0.5 = 3.5 s.
    w->writeSubtitle(0, document, 1, 3, 0.5);
    // Without a fade no fade tracks are written, but their index stays reserved: this group uses
    // 10000003 and 10000005 and skips 10000004. Both calls pass 0 first, so the numbering does not
    // come from that argument.
    w->writeSubtitle(0, redBox(), 2, 10, 0);
    // The second subtitle runs until 12 s, and the movie still ends with its picture at 4 s.
    EXPECT_DOUBLE_EQ(w->getDuration(), 4.0);
    const std::string text = xml(*w);
    EXPECT_EQ(xmllint(text), "");
    const std::string skin = writertest::kData + "skins/default/";
    // The script also unpacks the subtitle's document from its base64 text. It adds the padding
    // the decoder wants, so a text of 10 characters gets two equals signs, and stores the result
    // beside the judged file for the checks below.
    EXPECT_EQ(judge(text,
                    "v = r.find('infile/videotracklist')\n"
                    "print(v.get('duration'))\n"
                    "for t in v[1:]:\n"
                    "  f = t.find('filter')\n"
                    "  print(t.get('index'), t.get('start'), t.get('duration'), list(f.attrib), "
                    "f.get('src').rsplit('/', 1)[1], [(c.tag, c.get('name'), c.get('value')) for c in f "
                    "if c.get('name') != 'plugindata'])\n"
                    "s = v[1].find('filter')\n"
                    "print(s.find('string').get('value') == '" + skin + "')\n"
                    "open(sys.argv[1] + '.doc', 'wb').write(base64.b64decode(s.find('passthrough').text + '==='[:(-len(s.find('passthrough').text)) % 4]))\n"
                    "d = E.parse(sys.argv[1] + '.doc').getroot()\n"
                    "print(d.tag)\n"),
              "4.000000\n"
              "10000000 1.000000 3.000000 ['duration', 'src'] subtitle.filter [('string', 'skinpath', '" + skin +
                  "')]\n"
              "10000001 1.000000 0.500000 ['duration', 'src'] alphafade.filter "
              "[('boolean', 'fadein', 'true'), ('boolean', 'alphafade', 'true')]\n"
              "10000001 3.500000 0.500000 ['duration', 'src'] alphafade.filter "
              "[('boolean', 'fadein', 'false'), ('boolean', 'alphafade', 'true')]\n"
              "10000002 1.000000 3.000000 ['duration', 'src'] overlay.filter []\n"
              "10000003 2.000000 10.000000 ['duration', 'src'] subtitle.filter [('string', 'skinpath', '" + skin +
                  "')]\n"
              "10000005 2.000000 10.000000 ['duration', 'src'] overlay.filter []\n"
              "True\n"
              "graphicdocument\n");
    // Written by the script above, so it can be read here after judge has run.
    const std::string decoded = writertest::home() / "judged.xml.doc";
    EXPECT_EQ(vltest::commandOutput("xmllint --noout '" + decoded + "' 2>&1"), "");
    const std::string documentText = writertest::readText(decoded);
    // The image must be named in the document, so that the job refers to the file on disk.
    EXPECT_NE(documentText.find("logo.png"), std::string::npos) << documentText;
}

// A theme's captions are hints for the editor: the film shows the project's
// title for the title's and nothing for the subtitle's, whatever the form.
TEST_F(WriterTest, ThemeCaptionsLeftAsTheyAreGiveTheTitleAndAnEmptySubtitle) {
    auto document = graphics::newGraphicDocument();
    document->setContentBox(graphics::CRect2D(0, 0, 160, 90));
    // The three cases are a caption for both title and subtitle, a text of the user's own and a
    // caption for the subtitle alone. All are set by the same call, so the kept Lake Garda shows
    // that the call's flag alone does not make a text a hint.
    for (const char* text : {"Click here to edit title\nClick here to edit subtitle", "Lake Garda",
                             "Click here to edit subtitle"}) {
        auto element = peru::makeObject<graphics::CGraphicText>();
        element->setPlainText(text, true);
        document->add(element.get());
    }
    // The first text ends in a space because the line break between the two captions reads as a
    // space in plain text, and the subtitle after it is now empty.
    const std::vector<std::string> filled{"Our Summer ", "Lake Garda", ""};
    // Both ways of finishing a job have to fill in the captions: the complete document, and the
    // root alone after the sound side is removed.
    const struct {
        const char* form;
        std::function<wxString(med::CTracklistSlideshowXmlWriter&)> finish;
    } forms[] = {
        {"complete", [](med::CTracklistSlideshowXmlWriter& w) { return w.getXML(); }},
        {"picture side", [](med::CTracklistSlideshowXmlWriter& w) {
             w.clearAudioTrack(true);
             return w.getRootXML();
         }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        auto w = writer();
        // Set before the subtitle is written, so the title is known by the time its caption is
        // met.
        w->setProjectTitle("Our Summer");
        w->writePicture(file("a b.png"), 0, 4, 0, nullptr);
        w->writeSubtitle(0, document.get(), 0, 4, 0.5);
        const wxString job = f.finish(*w);
        EXPECT_EQ(subtitleTexts(job), filled);
    }
    // The editor's document keeps its hints.
    auto* first = dynamic_cast<graphics::CGraphicText*>(document->getElement(0).get());
    // The cast gives null for another kind of element, and the test must stop here before using
    // it.
    ASSERT_NE(first, nullptr);
    // Writing the job must not change the document it was given, or the editor would lose the
    // hints after the first preview.
    EXPECT_EQ(first->getPlainText(), "Click here to edit title Click here to edit subtitle");
    // Without a project title the caption leaves nothing behind either.
    auto untitled = writer();
    // With no title both captions become empty, and just the space from the line break remains.
    untitled->writeSubtitle(0, document.get(), 0, 4, 0);
    EXPECT_EQ(subtitleTexts(untitled->getXML()), (std::vector<std::string>{" ", "Lake Garda", ""}));
}

// A fade longer than half the subtitle would overlap the other fade, and
// one longer than the subtitle would start before it.
TEST_F(WriterTest, SubtitleFadesAreAtMostHalfTheSubtitle) {
    // The subtitle runs from 1 s to 5 s, so half of it is 2 s. A fade of 1 s gives a fade-in at 1
    // s and a fade-out at 4 s; fades of 2, 3 and 9 s all end as 2 s, with the two meeting at 3 s.
    const struct {
        double fade;
        const char* expected;
    } cases[] = {
        {1.0, "1.000000 1.000000 4.000000 1.000000\n"},
        {2.0, "1.000000 2.000000 3.000000 2.000000\n"},
        {3.0, "1.000000 2.000000 3.000000 2.000000\n"},
        {9.0, "1.000000 2.000000 3.000000 2.000000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fade);
        auto w = writer();
        w->writeSubtitle(0, redBox(), 1, 4, c.fade);
        // Fade-in and fade-out share index 10000001, so one filter picks out both and prints start
        // and duration of each on a single line.
        EXPECT_EQ(judge(xml(*w),
                        "print(*[x for t in r.find('infile/videotracklist') if t.get('index') == '10000001' "
                        "for x in (t.get('start'), t.get('duration'))])\n"),
                  c.expected);
    }
}

TEST_F(WriterTest, TheRootOnlyFormsKeepOneSide) {
    auto sound = writer();
    sound->writePicture(file("a b.png"), 0, 4, 0, nullptr);
    sound->writePicture(file("a b.png"), 4, 3, 0, nullptr);
    // The pictures have to come before this call: they set the 7 s that the music fills, and the
    // length outlasts the list they were in.
    sound->clearVideoTrack(true);
    sound->writeMusic(file("m.mp3"), 5);
    // Nothing is left to take these.
    sound->writePicture(file("a b.png"), 7, 3, 0, nullptr);
    sound->writeTransition(transition("med.transition.crossfade").get(), 0, 1, 0);
    sound->writeSubtitle(0, redBox(), 0, 2, 0.5);
    // A clip that has sound adds none here either, and the end at 9 s does not lengthen the sound
    // list, which stays at 7 s.
    sound->writeVideo(file("clip.mp4"), {}, 7, 0, 2, 0, true, nullptr);
    const std::string root = rootXml(*sound);
    EXPECT_EQ(xmllint(root), "");
    // Music of 5 s in a movie of 7 s plays once in full and then for the 2 s that are left.
    EXPECT_EQ(judge(root,
                    "print(r.tag, [(c.tag, c.attrib) for c in r])\n"
                    "print([(t.get('start'), t.get('duration'), t.find('audio').get('fade-out')) for t in r[0]])\n"),
              "infile [('audiotracklist', {'id': 'audiotrack0', 'duration': '7.000000'})]\n"
              "[('0.000000', '5.000000', '1.000000'), ('5.000000', '2.000000', '1')]\n");

    auto music = writer();
    music->writePicture(file("a b.png"), 0, 6, 0, nullptr);
    // With false the sound list is emptied but stays in the document, so music can still be
    // written and the complete form taken.
    music->clearAudioTrack(false);
    music->writeMusic(file("m.mp3"), 4);
    EXPECT_EQ(judge(xml(*music),
                    "a = r.find('infile/audiotracklist')\n"
                    "print(a.attrib, [(t.get('start'), t.find('audio').get('src').rsplit('/', 1)[1]) for t in a])\n"),
              "{'id': 'audiotrack0', 'duration': '6.000000'} [('0.000000', 'm.mp3'), ('4.000000', 'm.mp3')]\n");

    auto pictures = writer();
    pictures->writePicture(file("a b.png"), 0, 2, 0, nullptr);
    // With true the list itself goes, so the music written after it finds no place and the root
    // holds the pictures alone.
    pictures->clearAudioTrack(true);
    pictures->writeMusic(file("m.mp3"), 4);
    EXPECT_EQ(judge(rootXml(*pictures), "print([(c.tag, c.get('duration'), len(c)) for c in r])\n"),
              "[('videotracklist', '2.000000', 1)]\n");
}

TEST_F(WriterTest, TheDebugCopyHoldsTheReturnedText) {
    const std::string log = s_services->getTempFile("reelforge.log").GetFullPath().utf8_string();
    auto w = writer();
    w->writePicture(file("ä%.png"), 0, 4, 0, nullptr);
    const std::string text = xml(*w);
    // Fetching the text also writes it to reelforge.log in the temporary folder, and the copy must
    // match byte for byte, the escaped umlaut included.
    EXPECT_EQ(writertest::readText(log), text);

    // A folder that takes no file: the text comes back all the same, the
    // old copy is left alone and no temporary file stays behind.
    const std::string folder = s_services->getTempDir().GetPath().utf8_string();
    // Counted while the log exists. At the end a folder stands in the log's place, so the count is
    // the same again unless a temporary file was left over.
    const auto before = std::distance(std::filesystem::directory_iterator(folder), {});
    // Mode 0500 allows the folder to be read and entered but not to take new entries.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
    auto blocked = writer();
    blocked->writePicture(file("a b.png"), 0, 2, 0, nullptr);
    const std::string second = xml(*blocked);
    ::chmod(folder.c_str(), 0700);
    EXPECT_NE(second.find("a%20b.png"), std::string::npos);
    // As root the folder takes files regardless: a folder in the file's way stops the copy.
    std::filesystem::remove(log);
    // The folder has something in it, so it can be neither overwritten by a file nor removed as an
    // empty folder.
    std::filesystem::create_directories(log + "/in-the-way");
    auto third = writer();
    third->writePicture(file("c#1.png"), 0, 2, 0, nullptr);
    const std::string thirdText = xml(*third);
    EXPECT_NE(thirdText.find("c%231.png"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(log));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), before);
    // The services and their temporary folder are shared, so the obstacle must go or later writers
    // could not store their copy.
    std::filesystem::remove_all(log);
}

TEST_F(WriterTest, TimesHaveAPointUnderAGermanLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because the string setlocale returns may be overwritten by the next call.
    const std::string saved = previous ? previous : "C";
    // This locale writes a comma as the decimal sign, which would make the numbers unreadable for
    // the engine. If it is not installed the call changes nothing, so the test can stop without
    // restoring.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the German locale is missing";
    auto w = writer(true);
    w->writePicture(file("a b.png"), 0.5, 4.25, 1.5, nullptr);
    w->writeSubtitle(0, redBox(), 0.5, 2, 0.5);
    w->writeMusic(file("m.mp3"), 2.5);
    const std::string text = xml(*w);
    // Restored before the checks, so a failing one does not leave later tests under the German
    // locale.
    std::setlocale(LC_ALL, saved.c_str());
    // File references, ids and names may hold a comma of their own and are left out. The count
    // above 20 guards against a job with hardly any values, in which finding no comma would prove
    // nothing.
    EXPECT_EQ(judge(text,
                    "import re\n"
                    "values = [v for e in r.iter() for k, v in e.attrib.items() if k not in ('src', 'id', 'name')]\n"
                    "print(len(values) > 20, [v for v in values if ',' in v])\n"),
              "True []\n");
    EXPECT_NE(text.find("4.250000"), std::string::npos);
}

// The slideshow writes a clip as video tracks of its kept pieces, so that
// it does not vanish from the preview and the disc, and its sound as the
// same pieces over the music.
TEST_F(WriterTest, AVideoClipBecomesTracksOfItsKeptPieces) {
    const std::string sound =
        "for t in r.find('infile/audiotracklist'):\n"
        "  x = t.find('audio')\n"
        "  print(t.get('index'), t.get('start'), t.get('duration'), t.get('foreground'),\n"
        "        x.get('src').rsplit('/', 1)[-1], x.get('starttime'), x.get('duration'), x.get('fade-in'),\n"
        "        x.get('fade-out'))\n";
    // The clip's sound is in the foreground: the engine lowers the music under it.
    const std::string clipSound =
        "1000000 4.000000 3.000000 true clip%20one.mp4 2.000000 3.000000 0.050000 0.050000\n"
        "1000001 7.000000 3.000000 true clip%20one.mp4 6.000000 3.000000 0.050000 0.050000\n"
        "1000002 10.000000 4.000000 true clip%20one.mp4 12.000000 4.000000 0.050000 0.050000\n";
    // The file plays from 2 s and the cuts take out 5..6 and 9..12, which leaves 2..5, 6..9 and
    // 12..16. These last 3, 3 and 4 s, so they start at 4, 7 and 10 s on the time line and add up
    // to the 10 s asked for. The cuts are passed out of order, so the writer must not count on a
    // sorted list.
    const struct {
        const char* name;
        bool hasAudio;
        double music;
        std::string expected;
    } cases[] = {
        {"sound, no music", true, 0, "0 0.000000 14.000000 None silent 0.000000 14.000000 None None\n" + clipSound},
        {"sound over music", true, 20,
         "0 0.000000 14.000000 None m.mp3 0.000000 14.000000 1.000000 1\n" + clipSound},
        {"a clip without sound", false, 20, "0 0.000000 14.000000 None m.mp3 0.000000 14.000000 1.000000 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = writer();
        w->writePicture(file("a b.png"), 0, 4, 0, nullptr);
        // 10 s on the time line from 4 s, the file used from 2 s, with 5..6 and 9..12 cut out.
        w->writeVideo(file("clip one.mp4"), {{9, 12}, {5, 6}}, 4, 2, 10, 0.5, c.hasAudio, nullptr);
        if (c.music > 0) w->writeMusic(file("m.mp3"), c.music);
        // 4 s of picture and 10 s of clip: the duration passed is the time on the time line, and
        // the 4 s cut out do not shorten it.
        EXPECT_DOUBLE_EQ(w->getDuration(), 14.0);
        const std::string text = xml(*w);
        EXPECT_EQ(xmllint(text), "");
        // The pieces take their indexes from the same count as the pictures, so they go on from
        // -99999 after the one picture.
        EXPECT_EQ(judge(text,
                        "v = r.find('infile/videotracklist')\n"
                        "print(v.get('duration'))\n"
                        "for t in v[1:]:\n"
                        "  x = t.find('video')\n"
                        "  print(t.get('index'), t.get('start'), t.get('duration'), x.get('src') == '" +
                            fileUri("clip one.mp4") + "', x.get('starttime'), x.get('duration'))\n"),
                  "14.000000\n"
                  "-99999 4.000000 3.000000 True 2.000000 3.000000\n"
                  "-99998 7.000000 3.000000 True 6.000000 3.000000\n"
                  "-99997 10.000000 4.000000 True 12.000000 4.000000\n");
        // The music or silence stays one track under the whole movie, and the pieces follow with
        // indexes from 1000000. Each has fades of 0.05 s at both ends, including where two pieces
        // meet at a cut.
        EXPECT_EQ(judge(text, sound), c.expected);
    }

    // The preview empties the list before the music: the clip's sound stays.
    auto w = writer();
    w->writeVideo(file("clip one.mp4"), {}, 0, 0, 3, 0, true, nullptr);
    // The clip is written first and the list emptied after it, so its sound survives the call and
    // comes out behind the music.
    w->clearAudioTrack(false);
    w->writeMusic(file("m.mp3"), 5);
    EXPECT_EQ(judge(xml(*w), sound),
              "0 0.000000 3.000000 None m.mp3 0.000000 3.000000 1.000000 1\n"
              "1000000 0.000000 3.000000 true clip%20one.mp4 0.000000 3.000000 0.050000 0.050000\n");
}

// Beside transitions a clip's pictures reach under them, the first piece
// earlier and the last one later, in the file as on the time line (before
// the file's start too: the engine holds the first frame there); its sound
// keeps to the kept pieces and the movie to the clip's own end.
TEST_F(WriterTest, AClipBesideTransitionsReachesUnderThemWithItsPicturesOnly) {
    auto w = writer();
    // 6 s on the time line from 4 s, the file used from 0.5 s with 3..4 cut out;
    // a transition of 1 s before it and one of 1.5 s after it.
    w->writeVideoUnderTransitions(file("clip one.mp4"), {{3, 4}}, 4, 0.5, 6, 0, true, nullptr, 1.0, 1.5);
    // The last picture track runs on to 11.5 s, but the movie ends with the clip at 4 + 6 = 10 s.
    EXPECT_DOUBLE_EQ(w->getDuration(), 10.0);
    const std::string text = xml(*w);
    EXPECT_EQ(xmllint(text), "");
    EXPECT_EQ(judge(text,
                    "for t in r.find('infile/videotracklist'):\n"
                    "  x = t.find('video')\n"
                    "  print(t.get('index'), t.get('start'), t.get('duration'),\n"
                    "        x.get('starttime'), x.get('duration'))\n"
                    "for t in r.find('infile/audiotracklist')[1:]:\n"
                    "  x = t.find('audio')\n"
                    "  print(t.get('start'), t.get('duration'), x.get('starttime'), x.get('duration'))\n"),
              "-100000 3.000000 3.500000 -0.500000 3.500000\n"
              "-99999 6.500000 5.000000 4.000000 5.000000\n"
              "4.000000 2.500000 0.500000 2.500000\n"
              "6.500000 3.500000 4.000000 3.500000\n");

    // Without transitions beside it, as writeVideo.
    auto plain = writer();
    // The clip has no sound and no cuts here, so a single video track with its plain times is all
    // that is expected.
    plain->writeVideoUnderTransitions(file("clip one.mp4"), {}, 4, 0.5, 6, 0, false, nullptr, 0, 0);
    EXPECT_EQ(judge(xml(*plain),
                    "for t in r.find('infile/videotracklist'):\n"
                    "  x = t.find('video')\n"
                    "  print(t.get('start'), t.get('duration'), x.get('starttime'), x.get('duration'))\n"),
              "4.000000 6.000000 0.500000 6.000000\n");
}

// A picture whose file is missing plays as the engine's "File not found"
// picture of a missing video; one whose file is back is a picture again.
TEST_F(WriterTest, AMissingPictureBecomesAVideoTrackOfItsLength) {
    // The content is no real image, so the file's presence has to be enough for the writer to
    // treat it as a picture.
    vltest::writeFile(m_files / "back again.png", "a picture");
    auto w = writer();
    w->writeMissingPicture(file("back again.png"), 0, 4, 90, nullptr);
    // The rotation of 90 has no place in a video track and is dropped, and the missing file is
    // played from 0 for the full 5 s.
    w->writeMissingPicture(file("gone/lost one.png"), 3, 5, 90, nullptr);
    // A missing picture counts towards the length like a present one: 3 + 5 = 8 s.
    EXPECT_DOUBLE_EQ(w->getDuration(), 8.0);
    const std::string text = xml(*w);
    EXPECT_EQ(xmllint(text), "");
    EXPECT_EQ(judge(text,
                    "v = r.find('infile/videotracklist')\n"
                    "print(v.get('duration'))\n"
                    "t = v[0]\n"
                    "print(t.get('index'), [(c.get('name'), c.get('value')) for c in t.find('filter')])\n"
                    "t = v[1]\n"
                    "x = t.find('video')\n"
                    "print(t.get('index'), t.get('start'), t.get('duration'), [c.tag for c in t], x.get('src') == '" +
                        fileUri("gone/lost one.png") + "', x.get('starttime'), x.get('duration'))\n"),
              "8.000000\n"
              "-100000 [('first', '" + fileUri("back again.png") + "'), ('rotation', '90.000000')]\n"
              "-99999 3.000000 5.000000 ['video'] True 0.000000 5.000000\n");
}

TEST_F(WriterTest, KeptPiecesOfAClip) {
    using Pieces = std::vector<std::pair<double, double>>;
    // The expected pairs are a start in the file and a length. A cut moves later pieces on in the
    // file without using up duration: from 1 s with 0..2 cut, the full 5 s start at 2 s. Neither a
    // cut that begins just where the duration ends nor two cuts that touch leave a piece of length
    // 0. A cut beyond the used part changes nothing.
    const struct {
        med::TCutList cuts;
        double offset, duration;
        Pieces expected;
    } cases[] = {
        {{}, 1, 5, {{1, 5}}},
        {{{0, 2}}, 1, 5, {{2, 5}}},
        {{{3, 4}}, 0, 5, {{0, 3}, {4, 2}}},
        {{{3, 4}}, 0, 3, {{0, 3}}},
        {{{1, 2}, {2, 3}}, 0, 4, {{0, 1}, {3, 3}}},
        {{{10, 20}}, 0, 5, {{0, 5}}},
    };
    for (const auto& c : cases) {
        const Pieces pieces = med::keptClipPieces(c.cuts, c.offset, c.duration);
        // Stops the test on a wrong count, since the loop below reads both lists by the same
        // index.
        ASSERT_EQ(pieces.size(), c.expected.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_NEAR(pieces[i].first, c.expected[i].first, 1e-9);
            EXPECT_NEAR(pieces[i].second, c.expected[i].second, 1e-9);
        }
    }
}

TEST_F(WriterTest, AMissingSpecialUsePluginRaisesAndWritesNothing) {
    vltest::CTempFolder empty;
    std::filesystem::create_directories(empty / "animations");
    std::filesystem::create_directories(empty / "filter");
    auto catalogue = peru::makeObject<med::CPluginManager>(wxString::FromUTF8(empty / "animations"),
                                                           wxString::FromUTF8(empty / "filter"));
    EXPECT_FALSE(catalogue->hasNeededPlugins());
    // Services of its own, so the shared ones keep the shipped catalogue for the other tests.
    auto bare = writertest::makeServices(writertest::kData, catalogue);
    auto w = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, bare.get());
    // Each call needs a plug-in of a different special use, and the number has to show up in the
    // error's text.
    const struct {
        const char* name;
        std::function<void()> write;
        int use;
    } cases[] = {
        {"picture", [&] { w->writePicture(file("a b.png"), 0, 4, 0, nullptr); }, 2},
        {"subtitle", [&] { w->writeSubtitle(0, redBox(), 0, 4, 1); }, 101},
        {"music preview", [&] { w->writeMusicPreview(0, 4); }, 103},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.write();
            // Reached if the call returns normally; without it a writer that raised nothing would
            // pass.
            ADD_FAILURE() << "no error";
        } catch (const med::CError& e) {
            EXPECT_EQ(e.getCode(), 3);
            EXPECT_EQ(std::string(e.getString()), "missing plug-in for special use " + std::to_string(c.use));
        }
    }
    auto kenBurns = peru::makeObject<med::CTracklistSlideshowXmlWriter>(true, bare.get());
    // The Ken Burns writer has to refuse a picture as well, not fall back on a still one.
    EXPECT_THROW(kenBurns->writePicture(file("a b.png"), 0, 4, 0, nullptr), med::CError);
    // The failed calls must leave no trace: a picture that raised may neither set the length nor
    // leave a half-written track behind, so the job can still be taken from the same writer.
    EXPECT_DOUBLE_EQ(w->getDuration(), 0.0);
    EXPECT_EQ(judge(w->getXML().utf8_string(), "print(len(r.find('infile/videotracklist')))\n"), "0\n");
}

}  // namespace
