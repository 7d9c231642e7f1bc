// Whole VIDEO_TS folders authored from content XML through the harness and
// from hand-built disc models, judged by players' libraries (libdvdread,
// libdvdnav), lsdvd and dvdunauthor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

#include "TestMedia.h"
#include "base/string/String.h"
#include "dvd/AuthoringFactory.h"
#include "dvd/FileInStream.h"
#include "dvd/M2VPacketSource.h"
#include "dvd/MPAPacketSource.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/disc/FileAllocator.h"

namespace {

using dvdtest::readAll;
using dvdtest::runCapture;
using dvdtest::TempDir;

// Seconds per picture at the 25 fps used by the streams here; serves as the tolerance for lengths.
constexpr double kFrame = 0.04;

using dvdtest::lines;
using dvdtest::SRun;

SRun run(const std::string& command, const TempDir& dir) { return dvdtest::runWithErrors(command, dir); }

// libdvdread's notice that no CSS library is installed, and the device-name
// probes that a folder cannot answer, are the libraries' own chatter.
bool isLibraryChatter(const std::string& line) {
    // Static, so the expression is compiled once rather than for each line. The three raw strings
    // join into one pattern of alternatives, which is why the first two end with a bar.
    static const std::regex chatter(
        R"(^\*+$|^\*\*.*\*\*$|^$|^libdvdread: (Encrypted DVD support unavailable|Couldn't find device name).*|)"
        R"(^libdvdnav: (vm: dvd_read_name failed|Can't read name block|DVD disk reports itself with Region mask).*|)"
        R"(^Couldn't read enough bytes for title\.$)");
    // regex_match has to cover the whole line, so a message that merely contains one of these
    // texts further in is not taken for chatter.
    return std::regex_match(line, chatter);
}

std::vector<std::string> withoutChatter(const std::string& text) {
    std::vector<std::string> out;
    for (auto& line : lines(text)) {
        // The CSS notice is printed without a line break before the banner.
        std::string l = std::regex_replace(line, std::regex(R"(^libdvdread: Encrypted DVD support unavailable\.)"), "");
        // Judged after the notice has been cut off: a line that held nothing else is now empty and
        // dropped, while text that followed the notice is kept.
        if (!isLibraryChatter(l)) out.push_back(l);
    }
    return out;
}

// Turns line breaks and indentation into single spaces, so the expected strings need not follow a
// tool's layout.
std::string collapse(const std::string& text) {
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// A 16:9 PAL MPEG-2 stream and a stereo MPEG-1 layer II stream of `seconds`.
void makeStreams(const TempDir& dir, const std::string& name, double seconds, bool audio = true) {
    std::string t = std::to_string(seconds);
    std::string video = "ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=720x576:rate=25 -t " + t +
                        " -c:v mpeg2video -b:v 3M -g 12 -bf 2 -aspect 16:9 -f mpeg2video '" + dir.file(name + ".m2v") +
                        "'";
    // A failed ASSERT returns from this helper only. The caller goes on, so a missing stream also
    // shows up later, when authoring tries to use it.
    ASSERT_TRUE(dvdtest::runQuiet(video)) << video;
    if (!audio) return;
    std::string sound = "ffmpeg -nostdin -y -loglevel error -f lavfi -i sine=frequency=440:sample_rate=48000 -t " + t +
                        " -ac 2 -c:a mp2 -b:a 192k -f mp2 '" + dir.file(name + ".mp2") + "'";
    ASSERT_TRUE(dvdtest::runQuiet(sound)) << sound;
}

void writeText(const std::string& path, const std::string& text) {
    dvdtest::writeAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Most significant byte first. There is no bounds check: at + 3 must lie inside the vector.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

// Headers, backups and table alignment of every information file of a folder.
void expectInformationFiles(const std::string& folder, int titleSets) {
    // Number 0 stands for the video manager and 1 to titleSets for the title sets, so a titleSets
    // of 2 checks three pairs of IFO and BUP.
    for (int n = 0; n <= titleSets; ++n) {
        char base[16];
        std::snprintf(base, sizeof base, n == 0 ? "VIDEO_TS" : "VTS_%02d_0", n);
        auto ifo = readAll(folder + "/" + base + ".IFO");
        // Stops before the indexing below, since a missing file is read as an empty vector.
        ASSERT_FALSE(ifo.empty()) << base;
        EXPECT_EQ(ifo, readAll(folder + "/" + base + ".BUP")) << base;
        EXPECT_EQ(ifo.size() % 2048, 0u) << base;
        EXPECT_EQ(std::string(ifo.begin(), ifo.begin() + 12), n == 0 ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS") << base;
        // The version byte keeps major and minor in one nibble each, so 0x11 is 1.1.
        EXPECT_EQ(ifo[0x21], 0x11) << base;
        // The header stores the number of the file's last sector, counted from 0: an IFO of 8192
        // bytes has 4 sectors and must hold 3.
        EXPECT_EQ(be32(ifo, 0x1C), ifo.size() / 2048 - 1) << base;
        if (n > 0) {
            // No title set has a menu VOB: its title VOBs follow the IFO.
            EXPECT_EQ(be32(ifo, 0xC0), 0u) << base;
            // Sectors count from the start of the IFO, so the first one behind an IFO of 8192
            // bytes is 4.
            EXPECT_EQ(be32(ifo, 0xC4), ifo.size() / 2048) << base;
        }
    }
}

// Playlist p1 becomes a title of three plays and p2 one of a single play, which is also the intro.
// Button b1 starts p1 at index 2, counted from 0 and so its third play; b2 plays p2 from its
// start. The tests below spell out title numbers, chapter counts and register values that follow
// from this order and these indexes, so a change here must be carried over to them.
const char* kContent = R"(<reelforge>
  <display-system format="dvd" norm="pal" aspect-ratio="16:9"/>
  <clips><clip id="c1" media-id="m1"/><clip id="c2" media-id="m2"/><clip id="c3" media-id="m3"/></clips>
  <playlists>
    <playlist id="p1"><play clip="c1"/><play clip="c2"/><play clip="c3"/></playlist>
    <playlist id="p2"><play clip="c2"/></playlist>
  </playlists>
  <menus default="main">
    <menu id="main">
      <buttons>
        <button id="b1"><rect x="0.1" y="0.2" width="0.3" height="0.1"/><color-scheme index="0"/>
          <action key="enter"><play playlist="p1" index="2"/></action>
          <action key="down"><select button="b2"/></action></button>
        <button id="b2"><rect x="0.1" y="0.4" width="0.3" height="0.1"/><color-scheme index="0"/>
          <action key="enter"><play playlist="p2"/></action>
          <action key="up"><select button="b1"/></action></button>
      </buttons>
      <palette><entry rgb="#ffffff"/><entry rgb="#ff0000"/><entry rgb="#000000"/></palette>
      <color-schemes><color-scheme><entry index="1" alpha="15"/><entry index="0" alpha="0"/></color-scheme></color-schemes>
      <background media-id="bg"/>
    </menu>
  </menus>
  <intro playlist="p2"/>
  <default-play menu="main"/>
</reelforge>)";

// Authors the disc once for the suite; the tests then read the same folder and run result through
// the static pointers. A test must leave the disc folder as it is, because the others read it too,
// and put its own files elsewhere in the temporary folder.
class AuthorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new TempDir();
        const TempDir& d = *s_dir;
        makeStreams(d, "m1", 2.0);
        makeStreams(d, "m2", 1.0);
        makeStreams(d, "m3", 1.5);
        // The menu background is made without sound, so its media argument further down names a
        // video file only.
        makeStreams(d, "bg", 1.0, false);
        writeText(d.file("content.xml"), kContent);
        // Each media option ties an id from the content to one or more stream files, separated by
        // a comma. The files go to a VIDEO_TS folder inside disc, because the reading tools are
        // given the parent folder.
        s_author = new SRun(run(std::string(REELFORGE_CLI_PATH) + " author-dvd --content '" + d.file("content.xml") +
                                    "' --out '" + d.file("disc/VIDEO_TS") + "' --media m1='" + d.file("m1.m2v") +
                                    "," + d.file("m1.mp2") + "' --media m2='" + d.file("m2.m2v") + "," +
                                    d.file("m2.mp2") + "' --media m3='" + d.file("m3.m2v") + "," + d.file("m3.mp2") +
                                    "' --media bg='" + d.file("bg.m2v") + "'",
                                d));
    }
    static void TearDownTestSuite() {
        delete s_author;
        // Removes the temporary folder along with the authored files, so it has to wait until the
        // suite's last test is done.
        delete s_dir;
    }
    // A fatal failure in SetUp() keeps the test body from running, so a failed authoring run shows
    // its own output instead of follow-on errors.
    void SetUp() override { ASSERT_EQ(s_author->status, 0) << s_author->out << s_author->err; }

    static std::string disc() { return s_dir->file("disc"); }

    static TempDir* s_dir;
    static SRun* s_author;
};

TempDir* AuthorTest::s_dir = nullptr;
SRun* AuthorTest::s_author = nullptr;

TEST_F(AuthorTest, HarnessWritesEveryFileOfTheSet) {
    std::vector<std::string> names;
    // The name is the text before the first space; on a line without one, find() gives npos and
    // the whole line is taken.
    for (const auto& line : lines(s_author->out)) names.push_back(line.substr(0, line.find(' ')));
    for (const char* name : {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB", "VTS_01_0.IFO", "VTS_01_0.BUP",
                             "VTS_01_1.VOB", "VTS_02_0.IFO", "VTS_02_0.BUP", "VTS_02_1.VOB"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << "\n" << s_author->out;
    }
    // Two playlists lead to two title sets, so three information files are checked.
    expectInformationFiles(disc() + "/VIDEO_TS", 2);
}

TEST_F(AuthorTest, LibdvdreadReadsEveryTableCellAndNavigationPack) {
    SRun r = run(std::string(DVDREAD_CHECK_PATH) + " '" + disc() + "'", *s_dir);
    // Exit status, printed FAIL lines and standard error are checked separately, so a complaint by
    // the library fails the test even when the checker itself ends with 0.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
    EXPECT_EQ(withoutChatter(r.err), std::vector<std::string>{}) << r.err;
    std::string out = collapse(r.out);
    EXPECT_NE(out.find("vmg titles 2 title-sets 2 first-play yes"), std::string::npos) << r.out;
    // Three chapters because p1 has three plays, one chapter for each.
    EXPECT_NE(out.find("title 1 vts 1 ttn 1 chapters 3"), std::string::npos) << r.out;
    EXPECT_NE(out.find("vts1 cells 3"), std::string::npos) << r.out;
    EXPECT_NE(out.find("vmgm cells 1"), std::string::npos) << r.out;
    EXPECT_NE(out.find("vts2 vob 1"), std::string::npos) << r.out;
}

TEST_F(AuthorTest, LsdvdListsOneTitlePerPlaylistAndOneChapterPerPlay) {
    SRun r = run("lsdvd -x '" + disc() + "'", *s_dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(withoutChatter(r.err), std::vector<std::string>{}) << r.err;
    std::smatch m;
    std::vector<std::vector<double>> chapters;
    std::vector<double> titles;
    for (const auto& line : lines(r.out)) {
        // A title line opens a new chapter list and the chapter lines after it fill that list, so
        // this relies on titles being printed before their chapters. The groups are hours, minutes
        // and seconds: 00:00:04.500 becomes 4.5.
        if (std::regex_search(line, m, std::regex(R"(^Title: \d+, Length: (\d+):(\d+):([\d.]+) Chapters: (\d+))"))) {
            titles.push_back(std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]));
            chapters.emplace_back();
        } else if (std::regex_search(line, m, std::regex(R"(^\s+Chapter: \d+, Length: (\d+):(\d+):([\d.]+))"))) {
            // Calling back() on an empty vector is undefined, so a chapter line that comes before
            // the first title line has to stop the test here.
            ASSERT_FALSE(chapters.empty());
            chapters.back().push_back(std::stod(m[1]) * 3600 + std::stod(m[2]) * 60 + std::stod(m[3]));
        } else if (line.find("VTS:") != std::string::npos) {
            EXPECT_NE(line.find("Format: PAL, Aspect ratio: 16/9, Width: 720, Height: 576"), std::string::npos)
                << line;
        } else if (line.find("Audio: 1,") != std::string::npos) {
            EXPECT_NE(line.find("Format: mpeg1, Frequency: 48000"), std::string::npos) << line;
            EXPECT_NE(line.find("Channels: 2"), std::string::npos) << line;
        }
    }
    // Clip lengths in play order: p1 holds m1, m2 and m3, p2 holds m2 alone.
    const std::vector<std::vector<double>> media = {{2.0, 1.0, 1.5}, {1.0}};
    // Sizes are asserted first, as the loop indexes the reported and the expected lists together.
    ASSERT_EQ(chapters.size(), media.size()) << r.out;
    for (size_t t = 0; t < media.size(); ++t) {
        ASSERT_EQ(chapters[t].size(), media[t].size()) << r.out;
        double total = 0.0;
        for (size_t c = 0; c < media[t].size(); ++c) {
            // One frame of slack allows for lengths rounded to whole pictures; the extra 1e-6
            // keeps a difference of exactly one frame from failing through floating-point error.
            EXPECT_NEAR(chapters[t][c], media[t][c], kFrame + 1e-6) << t << "/" << c;
            total += chapters[t][c];
        }
        // Compared with the sum of the reported chapters, not of the media, so small deviations of
        // several chapters do not add up against the tolerance.
        EXPECT_NEAR(titles[t], total, kFrame + 1e-6) << t;
    }
}

TEST_F(AuthorTest, LibdvdnavPlaysTheIntroOnceAndTheMenuButtons) {
    SRun r = run(std::string(DVDNAV_WALK_PATH) + " '" + disc() + "' 1", *s_dir);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> trace;
    for (const auto& line : withoutChatter(r.out)) {
        // Passes through first play are left out, so the trace holds the places shown, the button
        // press and the end.
        if (line != "fp") trace.push_back(line);
    }
    // Intro (title 2) while GPRM1 is 0; the menu; button 1 plays title 1 from
    // its third chapter; its end returns through first play to the menu.
    const std::vector<std::string> expected = {"title 2 chapter 1", "vmgm",  "press 1 of 2",
                                               "title 1 chapter 3", "vmgm", "end"};
    EXPECT_EQ(trace, expected) << r.out;
    EXPECT_EQ(withoutChatter(r.err), std::vector<std::string>{}) << r.err;
}

TEST_F(AuthorTest, DvdunauthorDecompilesTheWrittenScripts) {
    std::string work = s_dir->file("unauthor");
    // dvdunauthor writes into the current folder, hence the change of folder first; this keeps its
    // output away from the authored disc.
    ASSERT_TRUE(dvdtest::runQuiet("mkdir -p '" + work + "' && cd '" + work + "' && dvdunauthor '" + disc() + "'"));
    auto bytes = readAll(work + "/dvdauthor.xml");
    std::string xml = collapse(std::string(bytes.begin(), bytes.end()));
    // Register g9 carries a title and a chapter index in one number, index * 100 + title. Button 1
    // stores 201: 201 % 100 = 1 selects title 1, and 201 / 100 = 2 selects program 3. Button 2
    // stores 2, which gives title 2 and index 0, hence program 1. The title resets g9 once it has
    // read it. At its end it sets g1 to 1, so first play skips the intro and goes to the menu.
    const char* expected[] = {
        // First play: the intro while GPRM1 is 0, then the main menu.
        "<fpc> g2 = 0; if (g1 == g2) { jump title 2; } g3 = 1; jump vmgm menu entry title; </fpc>",
        // The main menu: jump to the title a button asked for, then the dispatch.
        "<pre> g6 = g9; g6 = g6 % 100; g2 = 1; if (g6 == g2) { jump title 1; } g2 = 2; if (g6 == g2) { jump title 2; "
        "} g4 = g3; g3 = 0; </pre>",
        "<button name=\"1\"> g9 = 201; jump pgc 1; </button>",
        "<button name=\"2\"> g9 = 2; jump pgc 1; </button>",
        "<post> g2 = 0; if (g9 == g2) { jump cell 1; } </post>",
        // The three-play title starts at the chapter the code asks for.
        "<pre> g4 = g9; g4 = g4 / 100; g9 = 0; g2 = 0; if (g4 == g2) { jump program 1; } g2 = 1; if (g4 == g2) { "
        "jump program 2; } g2 = 2; if (g4 == g2) { jump program 3; } </pre>",
        "<post> g1 = 1; call fpc resume 1; </post>",
    };
    // Each script is looked up on its own anywhere in the XML, so their order is not checked; a
    // miss prints the whole document.
    for (const char* e : expected) EXPECT_NE(xml.find(e), std::string::npos) << e << "\n" << xml;
}

TEST(AuthorErrors, MenuTargetsMustExist) {
    TempDir dir;
    std::string content = kContent;
    // Swaps the 21 characters of the first such element, which is the action of button b2; the
    // intro element begins differently and stays. If that text disappears from kContent, find()
    // gives npos and replace() throws.
    content.replace(content.find("<play playlist=\"p2\"/>"), 21, "<play menu=\"T-1\"/>");
    writeText(dir.file("content.xml"), content);
    // The media paths lead to no files, yet the error has to name the missing menu T-1, so the
    // test also expects the target to be reported in spite of the absent media.
    SRun r = run(std::string(REELFORGE_CLI_PATH) + " author-dvd --content '" + dir.file("content.xml") + "' --out '" +
                     dir.file("out") + "' --media m1=/nonexistent.m2v --media m2=/nonexistent.m2v --media "
                     "m3=/nonexistent.m2v --media bg=/nonexistent.m2v",
                 dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("engine error 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("T-1"), std::string::npos) << r.err;
}

// A disc model built by hand: cell commands reach the
// program chains, and a title set without menus has no menu VOB.
TEST(AuthorModel, CellCommandsReachTheProgramChain) {
    TempDir dir;
    // One second of sound and picture, matching the duration of 1.0 passed to both packet sources.
    makeStreams(dir, "clip", 1.0);
    auto media = peru::makeObject<dms::CDVDMedia>();
    // Decodes the path as UTF-8 and converts it to the UTF-16 string that the file stream is
    // given.
    auto widen = [](const std::string& s) { return peru::toU16String(peru::String::fromUTF8(s)); };
    media->setStream(dms::kKindVideo,
                     peru::makeObject<dms::CM2VPacketSource>(
                         dms::SFract(), 1.0, peru::makeObject<dms::CFileInStream>(widen(dir.file("clip.m2v"))).get(),
                         true, dms::CM2VPacketSource::kEndCodeEnsure, peru::String(""), dms::kCodecMpeg2Video)
                         .get(),
                     0);
    media->setStream(dms::kKindAudio,
                     peru::makeObject<dms::CMPAPacketSource>(
                         dms::SFract(), 1.0, peru::makeObject<dms::CFileInStream>(widen(dir.file("clip.mp2"))).get(),
                         0, peru::String("en"))
                         .get(),
                     0);
    auto disc = peru::makeObject<dms::CDVDDisc>();
    dms::CDVDTitle* title = disc->addTitle();
    dms::CDVDMovie* movie = title->addMovie();
    auto chapter = peru::makeObject<dms::CDVDChapter>();
    auto element = peru::makeObject<dms::CDVDPlayElement>(media.get());
    element->setCommands("GPRM7=3;");
    chapter->addPlayElement(element.get());
    movie->addChapter(chapter.get());
    movie->setPostCommands("CallSS FP,1;");
    // This movie is added to the disc itself rather than to a title; its pre-command is expected
    // back as the first-play script, jump title 1.
    disc->addMovie()->setPreCommands("JumpTT(1);");
    disc->setPAL(true);

    std::string folder = dir.file("disc/VIDEO_TS");
    ASSERT_TRUE(dvdtest::runQuiet("mkdir -p '" + folder + "'"));
    auto allocator = peru::makeObject<dms::CStdFileAllocator>(folder);
    auto factory = peru::makeObject<dms::CDVDAuthoringFactory>();
    // Set before create(), as VOB destinations and information-file writers are obtained through
    // the factory.
    disc->setAuthoringFactory(factory.get());
    disc->create(allocator.get(), nullptr);
    // One title was added, so one title set is expected. It has no menus, which is the case where
    // the menu VOB address must be 0 and the title VOBs follow the IFO.
    expectInformationFiles(folder, 1);

    SRun check = run(std::string(DVDREAD_CHECK_PATH) + " '" + dir.file("disc") + "'", dir);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(withoutChatter(check.err), std::vector<std::string>{}) << check.err;

    std::string work = dir.file("unauthor");
    ASSERT_TRUE(
        dvdtest::runQuiet("mkdir -p '" + work + "' && cd '" + work + "' && dvdunauthor '" + dir.file("disc") + "'"));
    auto bytes = readAll(work + "/dvdauthor.xml");
    std::string xml = collapse(std::string(bytes.begin(), bytes.end()));
    // Follows the three hand-written commands through the disc and back: the cell command, the
    // first-play jump and the title's post-command each have to appear in dvdunauthor's own
    // notation.
    EXPECT_NE(xml.find("g7 = 3;"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<fpc> jump title 1; </fpc>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<post> call fpc resume 1; </post>"), std::string::npos) << xml;
}

}  // namespace
