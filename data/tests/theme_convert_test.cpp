// The shipped disc themes through the harness: listed with their pack, converting a
// job of the editor's form (with its texts) into content XML that xmllint reads and
// python3's ElementTree judges, which the disc-structure compiler authors into a
// VIDEO_TS folder, and whose menus draw their labels from the job's texts.
#include "data/tests/MenuChecks.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using data_test::Frame;
using SRun = peru_test::SChildRun;

// DATA_OUTPUT_DIR is joined without a separator, so it has to end in a slash itself.
const std::string kThemes = std::string(DATA_OUTPUT_DIR) + "themes/dvd/";
const std::string kAnimations = std::string(DATA_OUTPUT_DIR) + "animations/";

// The arguments travel as one command string, so callers put their own quotes round paths and add
// their own redirections.
SRun harness(const std::string& arguments) { return peru_test::runHarness(REELFORGE_CLI_PATH, arguments); }

// GoogleTest builds a new fixture object for each test, so a test that rewrites the job does not
// disturb the others.
class ShippedThemes : public ::testing::Test {
protected:
    // A failed ASSERT in here makes GoogleTest skip the test body, so no test runs on a job whose
    // pictures are missing.
    void SetUp() override {
        for (const char* name : {"a.png", "b.png"})
            ASSERT_TRUE(data_test::writePicture(folder.file(name), 320, 240, [name](int, int) {
                // The first letter of the file name picks the colour: a.png is plain blue and
                // b.png plain yellow.
                return name[0] == 'a' ? data_test::kBlue : data_test::kYellow;
            }));
        job = folder.file("job.xml");
        peru_test::writeFile(job, sampleJob());
    }

    // Two pictures with a crossfade between them, silence below, one clip and its
    // playlist, the disc title and the play button's text; as the editor writes it.
    std::string sampleJob() const {
        // Each picture lasts three seconds. With starts at 0 and 2 they cover 0 to 3 and 2 to 5,
        // which fills the five-second track and leaves second 2 to 3 as the overlap that the
        // crossfade occupies.
        auto picture = [&](int index, const char* start, const char* name) {
            return std::string("   <track index=\"") + std::to_string(index) + "\" start=\"" + start +
                   "\" duration=\"3.000000\">\n    <filter src=\"file://" + kAnimations +
                   "picture.m3danim\" duration=\"3.000000\">\n     <uri name=\"first\" value=\"file://" +
                   folder.file(name) + "\"/>\n     <float name=\"rotation\" value=\"0.000000\"/>\n    </filter>\n"
                   "   </track>\n";
        };
        // The title holds "&" and "<" on purpose: inside CDATA they are plain text, and the
        // converter has to carry them into its output as valid XML. The exact indentation of the
        // closing clips and playlist tags matters as well, since the five-movie test searches for
        // those strings to insert its own lines.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<reelforge-content>\n"
               " <display-system format=\"dvd\" aspect-ratio=\"4:3\" norm=\"pal\"/>\n <infile>\n"
               "  <videotracklist id=\"movietrack0\" duration=\"5.000000\">\n" +
               picture(-100000, "0.000000", "a.png") + picture(-99999, "2.000000", "b.png") +
               "   <track index=\"0\" start=\"2.000000\" duration=\"1.000000\">\n"
               "    <filter duration=\"1.000000\" src=\"file://" + kAnimations + "crossfade.m3danim\"/>\n   </track>\n"
               "  </videotracklist>\n  <audiotracklist id=\"audiotrack0\" duration=\"5.000000\">\n"
               "   <track index=\"0\" start=\"0.000000\" duration=\"5.000000\">\n"
               "    <audio starttime=\"0.000000\" duration=\"5.000000\" src=\"silent\"/>\n   </track>\n"
               "  </audiotracklist>\n </infile>\n"
               " <clips>\n  <clip id=\"movie0\">\n   <video src=\"#movietrack0\"/>\n   <audio src=\"#audiotrack0\"/>\n"
               "  </clip>\n </clips>\n <playlists>\n  <playlist id=\"main\">\n"
               "   <play clip=\"movie0\" menu-entry=\"true\"/>\n  </playlist>\n </playlists>\n"
               " <default-play menu=\"main\"/>\n <label>Rivazadozez</label>\n"
               " <texts>\n  <text id=\"disc.title\"><![CDATA[Summer & the <lake>]]></text>\n"
               "  <text id=\"button.play\"><![CDATA[Play]]></text>\n </texts>\n</reelforge-content>\n";
    }

    // The content XML of a theme, written beside the job.
    std::string convert(const char* theme) {
        const std::string out = folder.file(std::string(theme) + ".xml");
        // Errors go into the same file as the XML. After a failure the file read back below
        // therefore shows the message, and after a success stray output would make the XML
        // unreadable and so be noticed.
        const SRun run = harness("convert-theme '" + kThemes + "' " + theme + " '" + job + "' > '" + out + "' 2>&1");
        // EXPECT is needed here, as a GoogleTest ASSERT cannot be used in a function that returns
        // a value. The test goes on with the path even after a failure.
        EXPECT_EQ(run.status, 0) << peru_test::readFile(out);
        return out;
    }

    // python3's ElementTree reading the content; prints what the script prints.
    std::string judge(const std::string& content, const std::string& script) {
        // Each call overwrites the same script file, which is fine because the child has ended
        // before judge returns.
        const std::string path = folder.file("judge.py");
        // The prologue leaves the root element in r and the content's path in sys.argv[1] for the
        // script. Malformed XML raises in E.parse, which gives a non-zero exit status.
        peru_test::writeFile(path, "import sys, xml.etree.ElementTree as E\nr = E.parse(sys.argv[1]).getroot()\n" +
                                       script);
        // With stderr merged in, a Python traceback appears in the failure text; it also means
        // that a warning would upset the exact comparisons of the callers.
        const SRun run = peru_test::runChild("python3 '" + path + "' '" + content + "' 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    }

    // Holds the pictures, the job, the scripts and all converted or drawn output of one test.
    peru_test::CTempFolder folder;
    // Path of the job that convert hands to the harness; a test wanting another job rewrites this
    // file before converting.
    std::string job;
};

TEST_F(ShippedThemes, TheyAreListedInTheStandardPack) {
    // The whole output is compared, so an added theme, a changed order or another thumbnail size
    // fails here.
    const SRun themes = harness("themes '" + kThemes + "'");
    EXPECT_EQ(themes.status, 0);
    // id, pack, name, thumbnail size, in their order.
    EXPECT_EQ(themes.output, "nomenu\tstandard\tNo menu\t160x120\nsimple\tstandard\tSimple\t160x120\n");
    const SRun packs = harness("packs '" + kThemes + "'");
    EXPECT_EQ(packs.status, 0);
    // Only this one line is searched for, so further packs may be listed beside it.
    EXPECT_NE(packs.output.find("standard\tStandard\n"), std::string::npos) << packs.output;
}

TEST_F(ShippedThemes, NoMenuPlaysTheMovieAtOnce) {
    const std::string content = convert("nomenu");
    // A second, independent parser checks well-formedness; only its exit status counts.
    EXPECT_EQ(peru_test::runChild("xmllint --noout '" + content + "' 2>&1").status, 0);
    // The job asks for the menu "main" as its default play, yet this theme makes no menus, so the
    // default must become the playlist "main". The job's texts element is gone from the output
    // too.
    EXPECT_EQ(judge(content,
                    "print(*[c.tag for c in r])\n"
                    "print(r.find('default-play').attrib)\n"
                    "print([p.get('id') for p in r.find('playlists')])\n"),
              "display-system infile clips playlists default-play label\n"
              "{'playlist': 'main'}\n"
              "['main']\n");
}

TEST_F(ShippedThemes, SimpleHasAMainMenuAScenesPageAndTheIntro) {
    const std::string content = convert("simple");
    EXPECT_EQ(peru_test::runChild("xmllint --noout '" + content + "' 2>&1").status, 0);
    const std::string simple = "file://" + kThemes + "simple/";
    // The script prints one fact per line, matched against the expected lines in order. The theme
    // adds its intro as both a clip and a playlist, and the texts reach the menu as text elements
    // with the job's ids. On the scenes page the bool names of the highlight picture must equal
    // the button ids. The last line requires a non-empty button on every select element, though
    // all() would also be true if there were none.
    EXPECT_EQ(judge(content,
                    "print(*[c.tag for c in r])\n"
                    "print([c.get('id') for c in r.find('clips')], [p.get('id') for p in r.find('playlists')])\n"
                    "print(r.find(\"clips/clip[@id='intro']/video\").get('src').endswith('/simple/intro.m3danim'))\n"
                    "print(r.find('menus').get('default'), [m.get('id') for m in r.find('menus')])\n"
                    "main = r.find(\"menus/menu[@id='main']\")\n"
                    "video = main.find('background/video')\n"
                    "print([m.get('src') for m in video.findall('movie')])\n"
                    "print([(t.get('id'), t.text.strip()) for t in video.findall('text')])\n"
                    "print([b.get('id') for b in main.find('buttons')])\n"
                    "page = r.find(\"menus/menu[@id='scenes0']\")\n"
                    "print([b.get('id') for b in page.find('buttons')], page.find('buttons').get('default'))\n"
                    "print([b.get('name') for b in page.findall('background/subpicture/bool')])\n"
                    "print(page.find(\"buttons/button[@id='movie0']/action[@key='enter']/play\").attrib)\n"
                    "print(page.find(\"buttons/button[@id='pageup']/action[@key='enter']/play\").attrib)\n"
                    "print(all(s.get('button') for s in r.iter('select')))\n"),
              "display-system infile clips playlists default-play label menus\n"
              "['movie0', 'intro'] ['main', 'intro']\n"
              "True\n"
              "main ['main', 'scenes0']\n"
              "['#movietrack0']\n"
              "[('disc.title', 'Summer & the <lake>'), ('button.play', 'Play')]\n"
              "['play', 'scenes', 'intro']\n"
              "['movie0', 'pageup'] movie0\n"
              "['movie0', 'pageup']\n"
              "{'playlist': 'main', 'index': '0'}\n"
              "{'menu': 'main'}\n"
              "True\n");
    (void)simple;
}

// Five movies fill one page of four and begin a second; the pages lead to each other.
TEST_F(ShippedThemes, FiveMoviesMakeTwoScenesPages) {
    std::string text = sampleJob();
    std::string clips, plays;
    // Counting starts at 1 because the sample job already has movie0, which makes five in total.
    // The new clips reuse its video track and have no audio.
    for (int i = 1; i < 5; ++i) {
        clips += "  <clip id=\"movie" + std::to_string(i) + "\"><video src=\"#movietrack0\"/></clip>\n";
        plays += "   <play clip=\"movie" + std::to_string(i) + "\" menu-entry=\"true\"/>\n";
    }
    // Inserting in front of the closing tag puts the new clips after movie0, so list order equals
    // movie number.
    text.insert(text.find(" </clips>"), clips);
    // The position is searched for after the first insertion, since that has moved everything
    // behind it.
    text.insert(text.find("  </playlist>"), plays);
    // This has to come before convert, which reads the job from disk.
    peru_test::writeFile(job, text);
    const std::string content = convert("simple");
    // Button ids restart on each page while the playlist index runs on: movie0 on scenes1 is the
    // fifth movie, so it plays index 1 * 4 + 0 = 4. The first page has no "prevpage" and the last
    // no "nextpage".
    EXPECT_EQ(judge(content,
                    "for page in ('scenes0', 'scenes1'):\n"
                    "  m = r.find(\"menus/menu[@id='%s']\" % page)\n"
                    "  print(page, [b.get('id') for b in m.find('buttons')], len(m.findall('background/video/movie')))\n"
                    "  print([b.find(\"action[@key='enter']/play\").attrib for b in m.find('buttons')])\n"),
              "scenes0 ['movie0', 'movie1', 'movie2', 'movie3', 'pageup', 'nextpage'] 4\n"
              "[{'playlist': 'main', 'index': '0'}, {'playlist': 'main', 'index': '1'}, {'playlist': 'main', 'index': "
              "'2'}, {'playlist': 'main', 'index': '3'}, {'menu': 'main'}, {'menu': 'scenes1'}]\n"
              "scenes1 ['movie0', 'prevpage', 'pageup'] 1\n"
              "[{'playlist': 'main', 'index': '4'}, {'menu': 'scenes0'}, {'menu': 'main'}]\n");
}

// The content of each theme, its clips and menu backgrounds given prepared streams as
// the disc encoder gives them, authored into a VIDEO_TS folder.
TEST_F(ShippedThemes, TheDiscStructureCompilerAuthorsBothThemes) {
    // Writes name.m2v, a bare MPEG-2 video stream of 2 s * 25 = 50 PAL frames, and on request
    // name.mp2 with 48 kHz stereo sound. The two commands are joined by "&&", so a failed video
    // encode also gives a failed result.
    auto stream = [&](const std::string& name, bool sound) {
        std::string command = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=720x576:rate=25 -t 2"
                              " -c:v mpeg2video -b:v 3M -g 12 -bf 2 -aspect 4:3 -f mpeg2video '" +
                              folder.file(name + ".m2v") + "'";
        if (sound)
            command += " && ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2"
                       " -ac 2 -c:a mp2 -b:a 192k -f mp2 '" + folder.file(name + ".mp2") + "'";
        return peru_test::runChild(command + " 2>&1").status == 0;
    };
    for (const char* theme : {"nomenu", "simple"}) {
        const std::string content = convert(theme);
        // Every clip and menu background names its media; prints the media to prepare.
        const std::string ids = judge(content,
                                      "for c in r.find('clips'): c.set('media-id', c.get('id')); print(c.get('id'), "
                                      "c.find('audio') is not None)\n"
                                      "for m in r.iter('menu'):\n"
                                      "  b = m.find('background')\n"
                                      "  if b is not None: b.set('media-id', 'bg-' + m.get('id')); print('bg-' + "
                                      "m.get('id'), False)\n"
                                      "E.ElementTree(r).write(sys.argv[1] + '.authored')\n");
        std::string media;
        size_t at = 0;
        // Walks the printed lines. A last line without a newline is still taken, as substr stops
        // at the end of the text and at is then set to the size, which ends the loop.
        while (at < ids.size()) {
            const size_t end = ids.find('\n', at);
            const std::string line = ids.substr(at, end - at);
            at = end == std::string::npos ? ids.size() : end + 1;
            const std::string id = line.substr(0, line.find(' '));
            const bool sound = line.find("True") != std::string::npos;
            ASSERT_TRUE(stream(id, sound)) << id;
            // Gives one option per id, with the sound file after a comma inside the same quotes:
            // movie0='.../movie0.m2v,.../movie0.mp2', or the video alone when silent.
            media += " --media " + id + "='" + folder.file(id + ".m2v") + (sound ? "," + folder.file(id + ".mp2") : "") +
                     "'";
        }
        // The folder name includes the theme, so the second disc cannot pass on files left by the
        // first.
        const std::string out = folder.file(std::string(theme) + "-disc/VIDEO_TS");
        const SRun authored = harness("author-dvd --content '" + content + ".authored' --out '" + out + "'" + media +
                                      " 2>&1");
        EXPECT_EQ(authored.status, 0) << theme << "\n" << authored.output;
        // Only the presence of the disc's main information file and of the first title set's first
        // content file is checked, not what they contain.
        EXPECT_TRUE(peru_test::exists(out + "/VIDEO_TS.IFO")) << theme;
        EXPECT_TRUE(peru_test::exists(out + "/VTS_01_1.VOB")) << theme;
    }
}

}  // namespace

namespace {

// A menu background's "video" or "subpicture" element of the content, written as a job
// element of its own; the job's movie track is stood in for by a movie file, as the
// description only sees the movies' frames.
std::string extractElement(const TiXmlElement& element, const std::string& movie, const std::string& path) {
    // The copy takes the children along, so the changes below leave the converted content
    // untouched for the next case.
    TiXmlElement copy(element);
    // 0.04 s is a single frame at 25 frames a second, enough since only the first frame is looked
    // at.
    copy.SetAttribute("duration", "0.04");
    // The source "#movietrack0" refers to a track of the job, which means nothing once the element
    // stands alone.
    for (TiXmlElement* m = copy.FirstChildElement("movie"); m; m = m->NextSiblingElement("movie"))
        m->SetAttribute("src", movie);
    TiXmlDocument document;
    document.InsertEndChild(copy);
    document.SaveFile(path.c_str());
    return path;
}

// Gives null when the root, the menus element or the id is absent. The result points into content,
// so the document has to outlive it. Each menu visited needs an id attribute, as strcmp cannot
// take null.
const TiXmlElement* findMenu(const TiXmlDocument& content, const char* id) {
    const TiXmlElement* menus = content.RootElement() ? content.RootElement()->FirstChildElement("menus") : nullptr;
    for (const TiXmlElement* m = menus ? menus->FirstChildElement("menu") : nullptr; m; m = m->NextSiblingElement("menu"))
        if (std::strcmp(m->Attribute("id"), id) == 0) return m;
    return nullptr;
}

}  // namespace

// The converted menus drawn in the PAL and NTSC frames on both adapters: the main
// menu's labels in its buttons, "Play" being the job's text, its highlights only inside
// the buttons; the one scenes page of a one-movie job with one frame and no "nextpage".
TEST_F(ShippedThemes, TheConvertedMenusDrawInsideTheirButtons) {
    TiXmlDocument content;
    ASSERT_TRUE(content.LoadFile(convert("simple").c_str()));
    const TiXmlElement* main = findMenu(content, "main");
    const TiXmlElement* page = findMenu(content, "scenes0");
    ASSERT_NE(main, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(findMenu(content, "scenes1"), nullptr);
    const std::string movie = folder.file("movie.mpg");
    const SRun made = peru_test::runChild("ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25:d=3 -c:v mpeg2video '" +
                                          movie + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    // The theme is converted once and drawn at both heights, so the button rectangles are worked
    // out anew for each case.
    struct SCase {
        bool software;
        int width, height;
    } cases[] = {{false, 720, 576}, {false, 720, 480}, {true, 720, 576}, {true, 720, 480}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.software ? " software" : ""));
        // Draws one background stream of a menu, "video" or "subpicture". A failure is recorded
        // with EXPECT because the lambda returns the frame; callers then stop on an empty frame
        // before measuring it.
        auto draw = [&](const TiXmlElement* menu, const char* stream) {
            const TiXmlElement* element = menu->FirstChildElement("background")->FirstChildElement(stream);
            std::string failure;
            Frame frame = data_test::drawFirstFrame(
                REELFORGE_CLI_PATH, extractElement(*element, movie, folder.file("element.xml")), folder.file("frames"),
                c.width, c.height, c.software, failure);
            EXPECT_EQ(failure, "") << stream;
            return frame;
        };
        const auto mainRects = data_test::buttonRects(main->FirstChildElement("buttons"), c.width, c.height);
        ASSERT_EQ(mainRects.size(), 3u);
        const Frame menu = draw(main, "video");
        ASSERT_FALSE(menu.empty());
        // Well over a handful of bright pixels inside each rectangle shows that a label was drawn
        // there.
        for (const auto& [id, rect] : mainRects) EXPECT_GT(data_test::brightPixels(menu, rect), 40) << id;
        const Frame highlight = draw(main, "subpicture");
        ASSERT_FALSE(highlight.empty());
        std::map<std::string, int> perButton;
        // Turns the drawn colours back into subpicture values, using the colours that the same
        // subpicture element declares.
        const auto values = data_test::subpictureValues(
            highlight, data_test::indexColours(main->FirstChildElement("background")->FirstChildElement("subpicture")));
        // The result counts highlight values outside all the rectangles, while perButton receives
        // the count inside each one, which the next check reads.
        EXPECT_EQ(data_test::strayHighlights(values, highlight.width, mainRects, perButton), 0);
        // A button without any highlight has no entry, so operator[] yields 0 and the check fails
        // instead of throwing.
        for (const auto& [id, rect] : mainRects) EXPECT_GT(perButton[id], 50) << id;

        const auto pageRects = data_test::buttonRects(page->FirstChildElement("buttons"), c.width, c.height);
        ASSERT_EQ(pageRects.size(), 2u);
        // Checked first because at() below would throw on a missing id.
        ASSERT_TRUE(pageRects.count("movie0") && pageRects.count("pageup"));
        const Frame scenes = draw(page, "video");
        ASSERT_FALSE(scenes.empty());
        EXPECT_GT(data_test::brightPixels(scenes, pageRects.at("movie0")), 400);
        // Where a second movie and "nextpage" would stand there is only the backdrop.
        TiXmlDocument theme;
        // The converted page has no rectangles for buttons it left out, so their places are read
        // from the theme's own template.
        ASSERT_TRUE(theme.LoadFile((kThemes + "simple/theme.xml").c_str()));
        const TiXmlElement* templateElement = theme.RootElement()->FirstChildElement("menus")->FirstChildElement("menu-template");
        const auto all = data_test::buttonRects(templateElement->FirstChildElement("button-presentation"), c.width, c.height);
        // The template must define all five ids, as at() throws otherwise. Zero bright pixels also
        // requires the backdrop to be dark in these places.
        for (const char* id : {"movie1", "movie2", "movie3", "nextpage", "prevpage"})
            EXPECT_EQ(data_test::brightPixels(scenes, all.at(id)), 0) << id;
        const Frame scenesHighlight = draw(page, "subpicture");
        ASSERT_FALSE(scenesHighlight.empty());
        // Drops the main menu's counts, so the checks below see this page's values alone.
        perButton.clear();
        const auto pageValues = data_test::subpictureValues(
            scenesHighlight, data_test::indexColours(page->FirstChildElement("background")->FirstChildElement("subpicture")));
        EXPECT_EQ(data_test::strayHighlights(pageValues, scenesHighlight.width, pageRects, perButton), 0);
        EXPECT_GT(perButton["movie0"], 100);
        EXPECT_GT(perButton["pageup"], 50);
    }
}
