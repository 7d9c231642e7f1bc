// The structure compiler on content XML written here, over media without
// streams: the disc model it builds and the scripts it writes.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <string>

#include "dvd/disc/Palette.h"
#include "dvd/nav/DVDVMCompiler.h"
#include "engine/encode/DVDStructureCompiler.h"
#include "engine/core/Error.h"

using reelforge::CDVDStructureCompiler;
using reelforge::CDisplaySystemInfo;
using reelforge::CError;

namespace {

// Each byte becomes two upper-case digits and a space, which with the end mark fills the four
// characters of buf. The last space is dropped, but not from an empty result, where pop_back would
// be undefined.
std::string hexOf(const std::vector<dms::DVDCommand>& commands) {
    std::string out;
    char buf[4];
    for (const auto& c : commands) {
        for (uint8_t b : c) {
            std::snprintf(buf, sizeof buf, "%02X ", b);
            out += buf;
        }
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Runs the real script compiler, so the tests can compare command bytes and see whether a script
// yields commands in a given domain of the disc.
std::vector<dms::DVDCommand> compileScript(const std::string& script, int32_t domain) {
    dms::CDVDVMCompiler compiler(script, domain);
    compiler.compile();
    return compiler.getCommands();
}

// Clip ids and media ids count from 1 in step: c2 uses m2. The fixture registers m1 to m6, so a
// higher count would refer to unknown media.
std::string clipsXml(int count) {
    std::string xml = "<clips>";
    for (int i = 1; i <= count; ++i) xml += "<clip id='c" + std::to_string(i) + "' media-id='m" + std::to_string(i) + "'/>";
    return xml + "</clips>";
}

// The plays cycle through three clips: four plays give c1, c2, c3, c1. The document therefore
// needs as many clips as there are plays, up to three. Without a menu argument the attribute is
// left out altogether.
std::string playlistXml(const std::string& id, int plays, const std::string& menu = "") {
    std::string xml = "<playlist id='" + id + "'" + (menu.empty() ? "" : " menu='" + menu + "'") + ">";
    for (int i = 0; i < plays; ++i) xml += "<play clip='c" + std::to_string(1 + i % 3) + "'/>";
    return xml + "</playlist>";
}

// All buttons share one rectangle and colour scheme, as the tests look at their commands and
// links. The play argument is the content of the enter action; further actions or elements go into
// more.
std::string button(const std::string& id, const std::string& play, const std::string& more = "") {
    return "<button id='" + id + "'><rect x='0.25' y='0.5' width='0.125' height='0.0625'/><color-scheme index='1'/>" +
           "<action key='enter'>" + play + "</action>" + more + "</button>";
}

class StructureTest : public ::testing::Test {
protected:
    StructureTest() : m_disc(peru::makeObject<dms::CDVDDisc>()) {
        // The media have no streams, which is enough for building the structure. Ids above m6 stay
        // unregistered, and the tests of bad input use m7 and m9 for that reason.
        for (int i = 1; i <= 6; ++i) m_media["m" + std::to_string(i)] = peru::makeObject<dms::CDVDMedia>();
    }

    // Adds to the current m_disc without clearing it, so a test that compiles twice must put in a
    // new disc first. The assertion leaves just this helper, not the calling test.
    void compile(const std::string& body, int32_t aspect = CDisplaySystemInfo::kAspect16to9) {
        std::string xml = "<reelforge>" + body + "</reelforge>";
        // Removes the tree of an earlier call, so that RootElement returns the root of the new
        // text.
        m_document.Clear();
        m_document.Parse(xml.c_str());
        ASSERT_FALSE(m_document.Error()) << m_document.ErrorDesc() << "\n" << xml;
        CDisplaySystemInfo display(CDisplaySystemInfo::kFormatDVD, CDisplaySystemInfo::kNormPAL, aspect);
        CDVDStructureCompiler compiler(m_disc.get(), m_media, display);
        compiler.compile(m_document.RootElement());
    }

    // The error raised by compiling the body: its code and its string.
    std::pair<int32_t, std::string> failure(const std::string& body) {
        // Errors other than CError pass through and fail the test. A successful compile is
        // reported as code -1, which the tables below use for "accepted".
        try {
            compile(body);
        } catch (const CError& error) {
            return {error.getCode(), error.getString()};
        }
        return {-1, "no error"};
    }

    // Menus are stored under the language "en". The pointer is borrowed from the disc, so it must
    // not be used after m_disc has been replaced.
    dms::CDVDMenu* vmgMenu(size_t i) { return m_disc->getMenus().at("en").at(i).first.get(); }

    peru::P<dms::CDVDDisc> m_disc;
    CDVDStructureCompiler::MediaMap m_media;
    // Kept as a member so that the tree is still there after compile has returned.
    TiXmlDocument m_document;
};

// Playlists p1, p2 and p3 become titles 1, 2 and 3 with as many chapters as their number. In the
// main menu b1 and b2 play the same title from different clips and b3 opens another menu, which
// covers both kinds of target.
const std::string kMenuDisc =
    clipsXml(3) + "<playlists>" + playlistXml("p1", 1) + playlistXml("p2", 2, "main") + playlistXml("p3", 3) +
    "</playlists><menus default='main'><menu id='main'><buttons>" +
    button("b1", "<play playlist='p3' index='2'/>", "<action key='down'><select button='b2'/></action>") +
    button("b2", "<play playlist='p3'/>", "<action key='up'><select button='b1'/></action>") +
    button("b3", "<play menu='second'/>") +
    "</buttons><palette><entry rgb='#ffffff'/><entry rgb='#ff0000'/><entry rgb='#000000'/></palette>"
    "<color-schemes><color-scheme><entry index='5' alpha='15'/></color-scheme>"
    "<color-scheme><entry index='1' alpha='2'/><entry index='3' alpha='4'/></color-scheme></color-schemes>"
    "<background media-id='m4'/></menu>"
    "<menu id='second'><buttons>" + button("back", "<play menu='main'/>") + "</buttons></menu></menus>"
    "<default-play menu='main'/>";

TEST_F(StructureTest, TitleScriptsCountPlaysAndReturnThroughFirstPlay) {
    compile(kMenuDisc);
    dms::CDVDMovie* p3 = m_disc->getTitles().at(2)->getMovie(0);
    ASSERT_EQ(p3->getChapters().size(), 3u);
    // GPRM9 holds the play code, title + 100 x index. Dividing by 100 leaves the index: 203 gives
    // 2, which links to program 3. The code is cleared after it has been copied, so it does not
    // act a second time.
    EXPECT_EQ(p3->getPreCommands(),
              "GPRM4=GPRM9;GPRM4/=100;GPRM9=0;"
              "GPRM2=0;if(GPRM4==GPRM2) LinkPGN(0,1);"
              "GPRM2=1;if(GPRM4==GPRM2) LinkPGN(0,2);"
              "GPRM2=2;if(GPRM4==GPRM2) LinkPGN(0,3);");
    // GPRM1 = 1 tells the first-play script that a title has already run, so that it skips the
    // intro on the way back.
    EXPECT_EQ(p3->getPostCommands(), "GPRM1=1;CallSS FP,1;");
    EXPECT_EQ(hexOf(compileScript(p3->getPostCommands(), dms::DomainVTSTitle)),
              "71 00 00 01 00 01 00 00 30 08 00 00 01 00 00 00");
    // One chapter object per clip, shared by the playlists that play it.
    EXPECT_EQ(p3->getChapters()[0].get(), m_disc->getTitles().at(0)->getMovie(0)->getChapters()[0].get());
}

TEST_F(StructureTest, ButtonsSetThePlayCodeAndTheMenuJumpsToItsTitle) {
    compile(kMenuDisc);
    dms::CDVDMenu* main = vmgMenu(0);
    ASSERT_EQ(main->getButtons().size(), 3u);
    const std::string& enter = main->getButtons()[0]->getCommands();
    // 00 CB is 203 = 3 + 100 x 2: title 3, clip index 2, as b1 asks for.
    EXPECT_EQ(hexOf(compileScript(enter, dms::DomainAll)), "71 04 00 09 00 CB 00 01");
    // A button that opens a menu links to it directly by its one-based number and leaves no play
    // code.
    EXPECT_EQ(main->getButtons()[2]->getCommands(), "LinkPGCN(2);");
    EXPECT_EQ(vmgMenu(1)->getButtons()[0]->getCommands(), "LinkPGCN(1);");
    // Two buttons playing title 3 write one jump; the main menu's dispatch follows.
    EXPECT_EQ(main->getMovie()->getPreCommands(),
              "GPRM6=GPRM9;GPRM6%=100;GPRM2=3;if(GPRM6==GPRM2) JumpTT(3);GPRM4=GPRM3;GPRM3=0;");
    // The remainder by 100 is the title number, 203 giving 3. This menu has no button that plays a
    // title, so no jump follows, and the dispatch through GPRM3 belongs to the main menu alone.
    EXPECT_EQ(vmgMenu(1)->getMovie()->getPreCommands(), "GPRM6=GPRM9;GPRM6%=100;");
    // While GPRM9 is 0 no button has set a play code, and the menu starts again from its first
    // cell.
    EXPECT_EQ(main->getMovie()->getPostCommands(), "GPRM2=0;if(GPRM9==GPRM2) LinkCN(0,1);");
    // Neighbours are one-based button numbers: b2 is 2. A direction without an action stays 0, as
    // left does below.
    EXPECT_EQ(main->getButtons()[0]->down, 2);
    EXPECT_EQ(main->getButtons()[1]->up, 1);
    EXPECT_EQ(main->getButtons()[0]->left, 0);
    // The XML index counts from 0 and the stored scheme from 1, so index 1 becomes 2.
    EXPECT_EQ(main->getButtons()[0]->colourScheme, 2);
}

TEST_F(StructureTest, EveryWrittenScriptCompilesInItsDomain) {
    compile(kMenuDisc);
    ASSERT_EQ(m_disc->getMovies().size(), 1u);
    // Each script is compiled for the domain it will run in, because the commands permitted on a
    // DVD differ between first play, menus and titles.
    EXPECT_FALSE(compileScript(m_disc->getMovies()[0]->getPreCommands(), dms::DomainFirstPlay).empty());
    for (const auto& [menu, kind] : m_disc->getMenus().at("en")) {
        EXPECT_FALSE(compileScript(menu->getMovie()->getPreCommands(), dms::DomainVMGMenu).empty());
        EXPECT_FALSE(compileScript(menu->getMovie()->getPostCommands(), dms::DomainVMGMenu).empty());
        // A DVD button has room for a single command, so a script that compiles to two would not
        // fit.
        for (const auto& b : menu->getButtons()) EXPECT_EQ(compileScript(b->getCommands(), dms::DomainAll).size(), 1u);
    }
    for (const auto& title : m_disc->getTitles()) {
        for (const auto& movie : title->getMovies()) {
            // Even a title with one chapter gets a script, since the play code has to be read and
            // cleared there too.
            EXPECT_FALSE(compileScript(movie->getPreCommands(), dms::DomainVTSTitle).empty());
        }
    }
}

TEST_F(StructureTest, MenusKindsPalettesSchemesAndBackground) {
    compile(kMenuDisc);
    const auto& menus = m_disc->getMenus().at("en");
    ASSERT_EQ(menus.size(), 2u);
    // 128 goes to the menu named as default, 0 to the other one.
    EXPECT_EQ(menus[0].second, 128);
    EXPECT_EQ(menus[1].second, 0);

    dms::CDVDMovie* movie = vmgMenu(0)->getMovie();
    auto white = dms::rgbToYCrCb(255, 255, 255);
    auto red = dms::rgbToYCrCb(255, 0, 0);
    auto black = dms::rgbToYCrCb(0, 0, 0);
    // The three entries repeat in groups of four: places 0, 4, 8 and 12 are white, the ones after
    // them red, and the remaining two of each group black.
    for (int i = 0; i < 16; ++i) {
        const auto& expected = i % 4 == 0 ? white : i % 4 == 1 ? red : black;
        EXPECT_EQ(*movie->getPaletteEntry(i), expected) << i;
    }
    // A menu without a palette keeps zeros, which differs from black written as a colour.
    EXPECT_EQ(*vmgMenu(1)->getMovie()->getPaletteEntry(0), (dms::CDVDMovie::PaletteEntry{0, 0, 0, 0}));

    // One entry fills the last place only; the table is written twice.
    EXPECT_EQ(*vmgMenu(0)->getColourTable(0),
              (std::array<uint8_t, 16>{0, 0, 0, 5, 0, 0, 0, 15, 0, 0, 0, 5, 0, 0, 0, 15}));
    // Entries fill a group of four from its end: the first entry (1, 2) takes the last place and
    // the second (3, 4) the one before. The indexes come first, then the alphas, giving 0 0 3 1
    // and 0 0 4 2.
    EXPECT_EQ(*vmgMenu(0)->getColourTable(1),
              (std::array<uint8_t, 16>{0, 0, 3, 1, 0, 0, 4, 2, 0, 0, 3, 1, 0, 0, 4, 2}));
    // Two schemes were given, so the third table stays zero.
    EXPECT_EQ(*vmgMenu(0)->getColourTable(2), (std::array<uint8_t, 16>{}));

    ASSERT_EQ(movie->getChapters().size(), 1u);
    dms::IMedia* background = movie->getFirstMedia();
    // The chapter uses the very object from the media map, not a copy, and the media in turn
    // points back to its menu.
    EXPECT_EQ(background, m_media["m4"].get());
    EXPECT_EQ(m_media["m4"]->getMenu(), vmgMenu(0));
    EXPECT_TRUE(m_disc->isPAL());
}

TEST_F(StructureTest, ButtonRectanglesUseTheCentredDesignFrame) {
    // 0.25 x 640 = 160 and 0.5 x 480 = 240 in the design frame, centred in 720 x 576
    // whatever the aspect, as the menu and its highlights are drawn.
    for (int32_t aspect : {CDisplaySystemInfo::kAspect16to9, CDisplaySystemInfo::kAspect4to3}) {
        // Without a new disc the second round would read the menus of the first aspect again.
        m_disc = peru::makeObject<dms::CDVDDisc>();
        compile(kMenuDisc, aspect);
        const auto& rect = vmgMenu(0)->getButtons()[0]->getRect(0);
        // The 640 x 480 frame leaves 40 pixels at each side and 48 above and below: 160 + 40 = 200
        // and 240 + 48 = 288.
        EXPECT_EQ(rect.left, 200);
        EXPECT_EQ(rect.top, 288);
        // Sizes are scaled but not shifted: 0.125 x 640 = 80 and 0.0625 x 480 = 30.
        EXPECT_EQ(rect.width, 80);
        EXPECT_EQ(rect.height, 30);
        EXPECT_TRUE(vmgMenu(0)->getButtons()[0]->getRect(1).left == 200);  // falls back to the first
    }
}

TEST_F(StructureTest, PlaylistsReturningToOneOtherMenuShareATitleSet) {
    // a, c and e return to "sub", which is not the default menu; b names no menu and d names the
    // default one. The three are mixed with the others to show that grouping does not depend on
    // neighbouring places in the list.
    std::string body = clipsXml(1) + "<playlists>" + playlistXml("a", 1, "sub") + playlistXml("b", 1) +
                       playlistXml("c", 1, "sub") + playlistXml("d", 1, "main") + playlistXml("e", 1, "sub") +
                       "</playlists><menus default='main'><menu id='main'><buttons>" +
                       button("x", "<play playlist='e'/>") + button("y", "<play playlist='b'/>") +
                       "</buttons></menu><menu id='sub'><buttons>" + button("z", "<play playlist='a'/>") +
                       "</buttons></menu></menus><default-play playlist='d'/>";
    compile(body);
    const auto& titles = m_disc->getTitles();
    ASSERT_EQ(titles.size(), 3u);
    // The entries of getTitles are title sets here: the first holds a, c and e as three movies,
    // followed by b and d with one each.
    EXPECT_EQ(titles[0]->getMovies().size(), 3u);
    EXPECT_EQ(titles[1]->getMovies().size(), 1u);
    EXPECT_EQ(titles[2]->getMovies().size(), 1u);
    // Title numbers follow the title sets: a, c, e are 1 to 3, b 4, d 5.
    EXPECT_EQ(vmgMenu(0)->getButtons()[0]->getCommands(), "[0x71 0x04 0x00 0x09 0x00 0x03 0x00 0x01 ];");
    EXPECT_EQ(vmgMenu(0)->getButtons()[1]->getCommands(), "[0x71 0x04 0x00 0x09 0x00 0x04 0x00 0x01 ];");
    // The play code is 1 for playlist a. The last byte is 2 in this button of the second menu,
    // where the buttons of the first menu have 1.
    EXPECT_EQ(vmgMenu(1)->getButtons()[0]->getCommands(), "[0x71 0x04 0x00 0x09 0x00 0x01 0x00 0x02 ];");
    // Playlist d is fourth in the XML but has title number 5, because e was drawn forward into the
    // shared set. Jumps must use the number after grouping.
    EXPECT_EQ(m_disc->getMovies()[0]->getPreCommands(), "JumpTT(5);\n");
    // The shared title set has its own menu of kind 8, without buttons.
    const auto& own = titles[0]->getMenus().at("en");
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].second, 8);
    EXPECT_TRUE(own[0].first->getButtons().empty());
    // A title set that is not shared has a menu entry too, but with kind 0.
    EXPECT_EQ(titles[1]->getMenus().at("en")[0].second, 0);
}

TEST_F(StructureTest, FirstPlayRunsTheIntroOnce) {
    std::string menus = "<menus default='main'><menu id='main'><buttons>" + button("b", "<play playlist='p1'/>") +
                        "</buttons></menu><menu id='m2'><buttons>" + button("b", "<play menu='main'/>") +
                        "</buttons></menu></menus>";
    std::string playlists = "<playlists>" + playlistXml("p1", 1) + playlistXml("p2", 1) + "</playlists>";
    // At the start GPRM1 is 0, so the script jumps to title 2, the intro. Each title ends by
    // setting GPRM1 to 1 and calling first play again; the test then fails, and the script goes on
    // to the main menu.
    compile(clipsXml(1) + playlists + menus + "<intro playlist='p2'/><default-play menu='main'/>");
    EXPECT_EQ(m_disc->getMovies()[0]->getPreCommands(),
              "GPRM2=0;if(GPRM1==GPRM2)JumpTT(2);\nGPRM3=1; JumpSS(VMG_MENU,TITLE_MENU);");
    EXPECT_FALSE(compileScript(m_disc->getMovies()[0]->getPreCommands(), dms::DomainFirstPlay).empty());

    // A menu intro asks the main menu to dispatch to it.
    m_disc = peru::makeObject<dms::CDVDDisc>();
    // GPRM3 = 2 carries the number of the intro menu. The main menu moves it to GPRM4, clears
    // GPRM3 and links to menu 2; without the clearing, each later visit to the main menu would be
    // sent on again.
    compile(clipsXml(1) + playlists + menus + "<intro menu='m2'/><default-play playlist='p1' index='1'/>");
    EXPECT_EQ(m_disc->getMovies()[0]->getPreCommands(),
              "GPRM3=2;GPRM2=0;if(GPRM1==GPRM2) JumpSS(VMG_MENU,TITLE_MENU);JumpTT(2);\n");
    EXPECT_EQ(vmgMenu(0)->getMovie()->getPreCommands(),
              "GPRM6=GPRM9;GPRM6%=100;GPRM2=1;if(GPRM6==GPRM2) JumpTT(1);"
              "GPRM4=GPRM3;GPRM3=0;GPRM2=2;if(GPRM4==GPRM2) LinkPGCN(2);");
    EXPECT_FALSE(compileScript(vmgMenu(0)->getMovie()->getPreCommands(), dms::DomainVMGMenu).empty());
}

TEST_F(StructureTest, PlayAndPlaylistLimits) {
    struct SCase {
        int playlists;
        int plays;
        int32_t code;
    };
    // Both limits are tried on either side: 30 plays pass and 31 give code 28; 63 playlists pass
    // and 64 give code 6.
    for (SCase c : {SCase{1, 30, -1}, SCase{1, 31, 28}, SCase{63, 1, -1}, SCase{64, 1, 6}}) {
        m_disc = peru::makeObject<dms::CDVDDisc>();
        // Three clips are needed because playlistXml cycles through c1 to c3.
        std::string body = clipsXml(3) + "<playlists>";
        for (int i = 0; i < c.playlists; ++i) body += playlistXml("p" + std::to_string(i), c.plays);
        body += "</playlists><default-play playlist='p0'/>";
        EXPECT_EQ(failure(body).first, c.code) << c.playlists << " playlists of " << c.plays;
        if (c.code == -1) {
            // No playlist names a menu to return to, so nothing is grouped and each one has a
            // title set of its own.
            EXPECT_EQ(m_disc->getTitles().size(), size_t(c.playlists));
            EXPECT_EQ(m_disc->getTitles()[0]->getMovie(0)->getChapters().size(), size_t(c.plays));
        }
    }
}

TEST_F(StructureTest, BadStructuresAreRejectedWhileCompiling) {
    std::string clips = clipsXml(1);
    std::string playlists = "<playlists>" + playlistXml("p1", 1) + "</playlists>";
    // Builds a document that is correct apart from what the caller passes in, so the error
    // reported belongs to that part. The extra text lands inside the menu, after its buttons.
    auto withMenu = [&](const std::string& buttons, const std::string& extra = "") {
        return clips + playlists + "<menus default='T0'><menu id='T0'><buttons>" + buttons + "</buttons>" + extra +
               "</menu></menus><default-play menu='T0'/>";
    };
    struct SCase {
        std::string body;
        int32_t code;
        // The exact string of the error. For code 0 it is the missing element, for code 2 the
        // missing attribute, and for code 4 the unknown button that a direction leads to.
        std::string string;
    };
    // Several cases depend on the order of the checks. The one with empty clips also lacks a
    // default-play, yet "clip" has to be reported, so the clips are examined first.
    const SCase cases[] = {
        {playlists + "<default-play playlist='p1'/>", 0, "clips"},
        {clips + "<default-play playlist='p1'/>", 0, "playlists"},
        {clips + playlists, 0, "default-play"},
        {clips + playlists + "<default-play/>", 2, "playlist"},
        {clips + playlists + "<default-play playlist='nope'/>", 3, "nope"},
        {clips + playlists + "<default-play menu='main'/>", 3, "main"},
        {"<clips><clip id='c1' media-id='m9'/></clips>" + playlists + "<default-play playlist='p1'/>", 3, "m9"},
        {"<clips/>" + playlists, 0, "clip"},
        {clips + "<playlists><playlist id='p1'><play clip='zz'/></playlist></playlists><default-play playlist='p1'/>",
         3, "zz"},
        {clips + "<playlists><playlist id='p1'><pause/></playlist></playlists><default-play playlist='p1'/>", 0,
         "play"},
        {clips + "<playlists><playlist id='p1'/></playlists><default-play playlist='p1'/>", 0, "play"},
        // A page-back button on the first page names a menu that does not exist.
        {withMenu(button("prev", "<play menu='T-1'/>")), 3, "T-1"},
        {withMenu(button("empty", "<play/>")), 2, "playlist"},
        {withMenu(button("b", "<play playlist='p1'/>", "<action key='left'><select button='zz'/></action>")), 4,
         "zz"},
        {withMenu(button("b", "<play playlist='p1'/>", "<action key='menu'/>")), 3, "menu"},
        {withMenu(button("b", "<play playlist='p1'/>"), "<background media-id='m7'/>"), 3, "m7"},
        {withMenu(""), 0, "button"},
        {withMenu("<button id='b'><color-scheme/></button>"), 0, "rect"},
        {clips + playlists + "<menus><menu id='a'/></menus><default-play playlist='p1'/>", 2, "default"},
    };
    for (const SCase& c : cases) {
        // A compile that fails may already have added to the disc, so each case starts with a new
        // one.
        m_disc = peru::makeObject<dms::CDVDDisc>();
        auto [code, string] = failure(c.body);
        EXPECT_EQ(code, c.code) << c.body;
        EXPECT_EQ(string, c.string) << c.body;
    }
    m_document.Parse("<other/>");
    CDisplaySystemInfo display(0, 1, 1);
    CDVDStructureCompiler compiler(m_disc.get(), m_media, display);
    EXPECT_THROW(compiler.compile(m_document.RootElement()), CError);
}

TEST_F(StructureTest, MenusKeepTheirButtonsWithinTheHighlightPlaces) {
    std::string buttons;
    // Twelve buttons, b0 to b11, is the highest number accepted. The rectangles coincide, which
    // does not matter for the count.
    for (int i = 0; i < 12; ++i) buttons += button("b" + std::to_string(i), "<play playlist='p1'/>");
    std::string body = clipsXml(1) + "<playlists>" + playlistXml("p1", 1) +
                       "</playlists><menus default='m'><menu id='m'><buttons>" + buttons + "%</buttons></menu>" +
                       "</menus><default-play menu='m'/>";
    std::string twelve = body;
    // The percent sign marks the place for one more button. It must not occur elsewhere in the
    // text, as the first one found is replaced; here it is just removed.
    twelve.replace(twelve.find('%'), 1, "");
    EXPECT_EQ(failure(twelve).first, -1);
    m_disc = peru::makeObject<dms::CDVDDisc>();
    std::string thirteen = body;
    thirteen.replace(thirteen.find('%'), 1, button("b13", "<play playlist='p1'/>"));
    // The thirteenth button makes the compile fail with code 1.
    EXPECT_EQ(failure(thirteen).first, 1);
}

TEST_F(StructureTest, PlayIndexesBeyondTheirCodesAreRefused) {
    std::string playlists = "<playlists>" + playlistXml("p1", 1) + playlistXml("p2", 1) + "</playlists>";
    // The button plays p2, which is title 2, so its code is 2 + 100 x index. Index 656 would give
    // 65602, above 65535. Index 21474837 times 100 is 2147483700, past the 32-bit limit of
    // 2147483647, so the range has to be checked before multiplying.
    auto withButton = [&](const std::string& index) {
        return clipsXml(1) + playlists + "<menus default='m'><menu id='m'><buttons>" +
               button("b", "<play playlist='p2' index='" + index + "'/>") + "</buttons></menu></menus>" +
               "<default-play menu='m'/>";
    };
    // The intro and the default play have a tighter limit than a button. For title 2 the index 97
    // is accepted and 98 refused, as 2 + 97 = 99 and a DVD has at most 99 titles.
    auto withTargets = [&](const std::string& intro, const std::string& play) {
        return clipsXml(1) + playlists + intro + play;
    };
    struct SCase {
        std::string body;
        int32_t code;
    };
    const SCase cases[] = {
        // title 2 + 100 x 655 = 65502 still fits the 16-bit play code; 656 does not
        {withButton("655"), -1},
        {withButton("656"), 3},
        {withButton("21474837"), 3},
        {withButton("2147483647"), 3},
        {withButton("-1"), 3},
        {withTargets("", "<default-play playlist='p2' index='97'/>"), -1},
        {withTargets("", "<default-play playlist='p2' index='98'/>"), 3},
        {withTargets("", "<default-play playlist='p2' index='2147483647'/>"), 3},
        {withTargets("", "<default-play playlist='p2' index='-3'/>"), 3},
        {withTargets("<intro playlist='p2' index='2147483647'/>", "<default-play playlist='p1'/>"), 3},
        {withTargets("<intro playlist='p1' index='-2147483648'/>", "<default-play playlist='p1'/>"), 3},
    };
    for (const SCase& c : cases) {
        m_disc = peru::makeObject<dms::CDVDDisc>();
        auto [code, string] = failure(c.body);
        EXPECT_EQ(code, c.code) << c.body;
        if (c.code == 3) {
            // The error names the attribute, not its value, whichever element carried it.
            EXPECT_EQ(string, "index") << c.body;
        }
    }
}

}  // namespace
