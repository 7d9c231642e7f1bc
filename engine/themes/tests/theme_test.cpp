// Engine themes: loading "theme.xml" and the thumbnail, and turning a job into content XML
// (input tracks, clips, playlists, menu templates expanded into pages, and the failures).
#include "engine/core/Error.h"
#include "engine/themes/Theme.h"
#include "engine/core/Utilities.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace reelforge {
namespace {

const std::string kData = VL_THEME_DATA;

// A folder of its own under the test's temporary folder, removed at the end.
class CScratch {
public:
    // If mkdtemp fails the path stays empty, which the destructor takes as having nothing to
    // remove. Otherwise the path ends in a slash, so that file names can be appended to it.
    CScratch() {
        std::string pattern = ::testing::TempDir() + "vl_theme_XXXXXX";
        if (mkdtemp(pattern.data())) m_sPath = pattern + "/";
    }
    ~CScratch() {
        if (!m_sPath.empty()) std::system(("rm -rf '" + m_sPath + "'").c_str());
    }
    const std::string& path() const { return m_sPath; }
    // Returns the full path of the written file, so a call can be passed straight on to whatever
    // loads it. Missing folders in the name are created first.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string file = m_sPath + name;
        std::system(("mkdir -p '" + getDirectoryPart(file) + "'").c_str());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string m_sPath;
};

std::string readText(const std::string& path) { return readFileToString(path); }

// Sees elements only, so text and comments between them do not show. The names come in document
// order, which lets a test check order and number in one comparison.
std::vector<std::string> childNames(const TiXmlElement* parent) {
    std::vector<std::string> names;
    for (const TiXmlElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement())
        names.push_back(child->ValueStr());
    return names;
}

// A missing attribute, and also a missing element, reads as "<absent>". This keeps it apart from
// an attribute that is present but empty, a difference some tests rely on.
std::string attribute(const TiXmlElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "<absent>";
}

// Looks at direct children only and gives the first match, or null when there is none. The pointer
// belongs to the parsed document and is valid only while that lives.
const TiXmlElement* findById(const TiXmlElement* parent, const char* name, const std::string& id) {
    for (const TiXmlElement* child = parent->FirstChildElement(name); child; child = child->NextSiblingElement(name))
        if (attribute(child, "id") == id) return child;
    return nullptr;
}

// A theme with the given menus and default play; default play left out when empty.
std::string themeText(const std::string& menus, const std::string& defaultPlay = "<default-play menu=\"T0\"/>") {
    return "<theme order=\"1\"><name>T</name>" + defaultPlay + "<menus>" + menus + "</menus></theme>";
}

// count menu entries in playlist "p", each with a clip of its own and a job text.
std::string jobText(int count, const std::string& extra = "") {
    // The plays follow the clips in number, so play i of playlist "p" has index i and shows clip
    // "ci". With a count of 2 the clips are c0 and c1.
    std::string clips, plays;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        clips += "<clip id=\"c" + n + "\"><video src=\"/m/c" + n + ".mpg\"/></clip>";
        plays += "<play clip=\"c" + n + "\" menu-entry=\"true\"/>";
    }
    return "<reelforge-content><display-system format=\"dvd\" norm=\"pal\" aspect-ratio=\"4:3\"/>" + extra +
           "<clips>" + clips + "</clips><playlists><playlist id=\"p\">" + plays +
           "</playlist></playlists><label>L</label></reelforge-content>";
}

// A valid set of buttons for pages of three entries. The failure cases append one wrong button to
// it, so that this button alone can cause the error.
const char* kPagedButtons =
    "<button id=\"movie0\"><action key=\"enter\"><play item=\"movie0\"/></action></button>"
    "<button id=\"movie1\"><action key=\"enter\"><play item=\"movie1\"/></action></button>"
    "<button id=\"movie2\"><action key=\"enter\"><play item=\"movie2\"/></action></button>"
    "<button id=\"nextpage\"><action key=\"enter\"><play item=\"nextpage\"/></action></button>";

class ThemeTest : public ::testing::Test {
protected:
    // Each theme gets a folder of its own, t0, t1 and so on. The number matters because the folder
    // name becomes the theme's id.
    peru::P<CTheme> makeTheme(const std::string& text) {
        return peru::makeObject<CTheme>(m_scratch.write("t" + std::to_string(m_nThemes++) + "/theme.xml", text));
    }
    // Converts and parses the result; fails the test on a failure.
    void convert(CTheme& theme, const std::string& job, TiXmlDocument& content, const char* base = nullptr,
                 const char* temporary = nullptr) {
        const char* text = theme.convert(job.c_str(), base, temporary);
        ASSERT_NE(text, nullptr) << getLastError().getWhat();
        // The elements found later live inside content, so the caller owns the document and must
        // keep it while using them.
        content.Parse(text);
        ASSERT_FALSE(content.Error()) << text;
        ASSERT_NE(content.RootElement(), nullptr);
    }
    // The failure's last error.
    CError convertFails(CTheme& theme, const std::string& job) {
        // Plants an error that no case expects. If convert returned null without setting its own
        // error, the 18 would come back and the comparison in the test would fail.
        setLastError(CError(18, 0, "before"));
        EXPECT_EQ(theme.convert(job.c_str(), nullptr, nullptr), nullptr);
        return getLastError();
    }

    // Googletest makes a new fixture for each test, so each starts with an empty folder and with
    // theme number 0.
    CScratch m_scratch;
    int m_nThemes = 0;
};

TEST_F(ThemeTest, LoadsNamesPackOrderAndThumbnail) {
    auto theme = peru::makeObject<CTheme>(kData + "themes/classic/theme.xml");
    // The theme text is loaded from the folder classic, and the id is that folder's name.
    EXPECT_STREQ(theme->getId(), "classic");
    EXPECT_STREQ(theme->getPack(), "classic");
    EXPECT_EQ(theme->getOrder(), 2.0);
    EXPECT_STREQ(theme->getName("en-us"), "Classic");
    EXPECT_STREQ(theme->getName("de-de"), "Klassisch");
    EXPECT_STREQ(theme->getName("fr-fr"), "Classic");  // falls back to en-us
    EXPECT_EQ(theme->getFolderURI(), pathToFileURI(kData + "themes/classic/"));

    // 16 x 9: red left half, blue right half, the bottom row green.
    ASSERT_NE(theme->getThumbnail(), nullptr);
    SReelforgeBitmapInfo info{};
    ASSERT_EQ(theme->getThumbnailInfo(&info), 1);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 9);
    // A row has 16 pixels of 4 bytes, which makes 64. The stride may be larger, so rows must be
    // stepped by the stride and not by the width.
    ASSERT_GE(info.stride, 64);
    // Puts the four bytes together with the first as the lowest, whatever the byte order of the
    // machine. Red is stored as 00 00 FF FF and so reads as 0xFFFF0000.
    auto pixel = [&](int x, int y) {
        const uint8_t* p = static_cast<const uint8_t*>(info.pixels) + y * info.stride + x * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(pixel(0, 0), 0xFFFF0000u);   // BGRA red
    EXPECT_EQ(pixel(15, 0), 0xFF0000FFu);  // blue
    // Row 8 is the last of the nine, so this also shows that rows run from top to bottom.
    EXPECT_EQ(pixel(3, 8), 0xFF00FF00u);   // green
}

TEST_F(ThemeTest, AThemeWithoutUsableThumbnailOrNamesStillLoads) {
    auto plain = peru::makeObject<CTheme>(kData + "themes/plain/theme.xml");  // its thumbnail is no PNG
    EXPECT_EQ(plain->getThumbnail(), nullptr);
    // Filled with values other than zero, with pixels pointing at the structure itself merely to
    // be non-null. Only a call that clears the structure can make the check for null below
    // succeed.
    SReelforgeBitmapInfo info{1, 1, 1, 1, reinterpret_cast<const uint8_t*>(&info)};
    EXPECT_EQ(plain->getThumbnailInfo(&info), 0);
    EXPECT_EQ(info.pixels, nullptr);
    EXPECT_STREQ(plain->getPack(), "");

    // An order that is no number counts as 0. With a German name alone, a request for French finds
    // neither its own language nor en-us and gets an empty string, not the German name.
    auto bare = makeTheme("<theme order=\"x\"><name xml:lang=\"de-de\">Nur</name><default-play/></theme>");
    EXPECT_EQ(bare->getOrder(), 0.0);
    EXPECT_STREQ(bare->getName("fr-fr"), "");
    EXPECT_STREQ(bare->getName("de-de"), "Nur");
    EXPECT_STREQ(bare->getId(), "t0");
}

TEST_F(ThemeTest, LoadingFailuresRaiseTheirCodes) {
    // The name element is closed by the wrong tag, so the file exists but does not parse. That
    // separates its code 5 from the 9 of a missing file.
    const std::string broken = m_scratch.write("broken/theme.xml", "<theme><name>x</theme>");
    const struct {
        std::string path;
        int32_t code;
    } cases[] = {{m_scratch.path() + "missing/theme.xml", 9}, {broken, 5}, {kData + "themes/broken/theme.xml", 0}};
    for (const auto& c : cases) {
        try {
            peru::makeObject<CTheme>(c.path);
            // Reached only when the theme loads after all; a CError goes to the handler, where its
            // code is compared.
            ADD_FAILURE() << c.path;
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), c.code) << c.path << ": " << error.getWhat();
        }
    }
}

TEST_F(ThemeTest, ContentOrderAndRawTracks) {
    auto theme = peru::makeObject<CTheme>(kData + "themes/classic/theme.xml");
    const std::string job = readText(kData + "themes/job.xml");
    TiXmlDocument content;
    convert(*theme, job, content, "file:///base/", "/tmp/T");
    const TiXmlElement* root = content.RootElement();
    EXPECT_EQ(root->ValueStr(), "reelforge");
    // Compares the whole list, so a section that is missing, added or moved fails the test.
    EXPECT_EQ(childNames(root), (std::vector<std::string>{"display-system", "raw-tracks", "infile", "clips",
                                                          "playlists", "default-play", "label", "menus"}));

    const TiXmlElement* raw = root->FirstChildElement("raw-tracks");
    // The picture of the infile has no raw track, because only the audio and the video are listed
    // for encoding.
    EXPECT_EQ(childNames(raw), (std::vector<std::string>{"audio-file", "video-file"}));
    const TiXmlElement* audio = raw->FirstChildElement();
    std::vector<std::string> attributes;
    // Collects the attributes in the order they are written, so the comparison covers order as
    // well as values.
    for (const TiXmlAttribute* a = audio->FirstAttribute(); a; a = a->Next())
        attributes.push_back(std::string(a->Name()) + "=" + a->Value());
    // The raw id is the job's id with _RAW added. The number in the file name counts on across
    // both kinds of track: the audio gets 0 and the video 1.
    EXPECT_EQ(attributes, (std::vector<std::string>{"id=a1_RAW", "title=Song", "filename=/tmp/T/temp_encoded0.mp2",
                                                    "duration=12.500000"}));
    EXPECT_EQ(attribute(audio->FirstChildElement("audio"), "src"), "file:///base/song.mp3");
    const TiXmlElement* video = audio->NextSiblingElement();
    EXPECT_EQ(attribute(video, "filename"), "/tmp/T/temp_encoded1.m2v");
    // The title is written even when it is empty; if it were left out, attribute would give
    // "<absent>" here.
    EXPECT_EQ(attribute(video, "title"), "");
    EXPECT_EQ(attribute(video, "duration"), "3.000000");

    const TiXmlElement* infile = root->FirstChildElement("infile");
    // The infile keeps its place for each track: audio and video turn into their encoded forms,
    // while the picture stays between them under its own name.
    EXPECT_EQ(childNames(infile), (std::vector<std::string>{"audio-encoded", "picture", "video-encoded"}));
    const TiXmlElement* encoded = infile->FirstChildElement("audio-encoded");
    attributes.clear();
    for (const TiXmlAttribute* a = encoded->FirstAttribute(); a; a = a->Next())
        attributes.push_back(std::string(a->Name()) + "=" + a->Value());
    // The encoded track names the same file as the raw one and refers back to it by raw-id. The
    // two must agree, or the content would point at a file that no raw track describes.
    EXPECT_EQ(attributes, (std::vector<std::string>{"id=a1", "title=Song", "filename=/tmp/T/temp_encoded0.mp2",
                                                    "raw-id=a1_RAW", "duration=12.500000"}));
    // The source stays with the raw track alone; the encoded element has no children.
    EXPECT_EQ(encoded->FirstChild(), nullptr);
    EXPECT_EQ(attribute(infile->FirstChildElement("video-encoded"), "raw-id"), "v1_RAW");

    // Job clips first, then the theme's "clip" elements with their sources in the theme folder.
    const TiXmlElement* clips = root->FirstChildElement("clips");
    EXPECT_EQ(childNames(clips).size(), 9u);
    EXPECT_EQ(attribute(findById(clips, "clip", "c0")->FirstChildElement("video"), "src"), "file:///base/c0.mpg");
    // Sources from the theme are completed with the theme's folder and not with the base given for
    // the job.
    EXPECT_EQ(attribute(findById(clips, "clip", "theme.background")->FirstChildElement("video"), "src"),
              theme->getFolderURI() + "background.m3danim");
    const TiXmlElement* playlists = root->FirstChildElement("playlists");
    EXPECT_EQ(attribute(playlists->FirstChildElement(), "id"), "movies");
    // The job's playlists come first and the theme's are appended, so the positions of the job's
    // own stay the same.
    EXPECT_EQ(attribute(playlists->LastChild()->ToElement(), "id"), "theme.loop");
    EXPECT_EQ(attribute(root->FirstChildElement("default-play"), "menu"), "main");
    EXPECT_EQ(getElementText(root->FirstChildElement("label")), "HOLIDAYS");
    EXPECT_EQ(attribute(root->FirstChildElement("menus"), "default"), "main");
}

// The theme's own clip (an intro that draws the disc title) gets the job's texts in its
// "video", as a menu's background does; the job's clips are left as they are.
TEST_F(ThemeTest, TheThemesClipsShowTheJobsTexts) {
    auto theme = peru::makeObject<CTheme>(kData + "themes/classic/theme.xml");
    TiXmlDocument content;
    convert(*theme, readText(kData + "themes/job.xml"), content, "file:///base/", "/tmp/T");
    const TiXmlElement* clips = content.RootElement()->FirstChildElement("clips");
    // findById would give null if the theme's clip had not been copied into the job's clips, so
    // this line depends on that merge.
    const TiXmlElement* video = findById(clips, "clip", "theme.background")->FirstChildElement("video");
    std::vector<std::string> texts;
    for (const TiXmlElement* t = video->FirstChildElement("text"); t; t = t->NextSiblingElement("text"))
        texts.push_back(attribute(t, "id") + "=" + getElementText(t));
    ASSERT_FALSE(texts.empty());
    // The value comes from the job, although the clip belongs to the theme.
    EXPECT_EQ(texts.front(), "disc.title=Holidays");
    EXPECT_EQ(findById(clips, "clip", "c0")->FirstChildElement("video")->FirstChildElement("text"), nullptr);
}

TEST_F(ThemeTest, InputTracksWithoutTemporaryFolderOrInfile) {
    auto theme = makeTheme(themeText(""));
    TiXmlDocument content;
    // Without a temporary folder there is nowhere to put encoded files, so the infile is copied as
    // it stands. The duration stays "2", whereas a converted track would show six decimals.
    convert(*theme, jobText(1, "<infile><audio-x id=\"a\" duration=\"2\"/></infile>"), content);
    const TiXmlElement* root = content.RootElement();
    EXPECT_EQ(root->FirstChildElement("raw-tracks"), nullptr);
    EXPECT_EQ(attribute(root->FirstChildElement("infile")->FirstChildElement("audio-x"), "duration"), "2");

    TiXmlDocument without;
    // The other half: a temporary folder but no infile in the job. Neither raw-tracks nor infile
    // is written then, not even as an empty element.
    convert(*theme, jobText(1), without, nullptr, "/tmp/T");
    EXPECT_EQ(childNames(without.RootElement()),
              (std::vector<std::string>{"display-system", "clips", "playlists", "default-play", "label", "menus"}));
}

TEST_F(ThemeTest, TextIsTabIndentedWithoutDeclarationAndOutsideToolsReadIt) {
    auto theme = peru::makeObject<CTheme>(kData + "themes/classic/theme.xml");
    const char* text = theme->convert(readText(kData + "themes/job.xml").c_str(), nullptr, "/tmp/T");
    ASSERT_NE(text, nullptr);
    // Copied into a string of its own, which the searches and the file below work on.
    const std::string content = text;
    // A reverse search that may start no later than position 0 can match only at the very
    // beginning, so this is a test for the start of the text.
    EXPECT_EQ(content.rfind("<reelforge>\n\t<display-system ", 0), 0u) << content.substr(0, 80);
    EXPECT_EQ(content.find("<?xml"), std::string::npos);
    // Two tabs stand for two levels, reelforge and menus, which also shows that pages made from a
    // template are indented like the rest.
    EXPECT_NE(content.find("\n\t\t<menu id=\"chapters0\">"), std::string::npos);
    const std::string file = m_scratch.write("content.xml", content);
#ifdef VL_XMLLINT
    // A result of 0 means that the tool could parse the file. The check is built only where the
    // build names such a tool.
    EXPECT_EQ(std::system((std::string(VL_XMLLINT) + " --noout '" + file + "'").c_str()), 0);
#endif
    // A second parser, independent of TinyXML, reads the file and prints one line: the root's tag,
    // the tags of its children, then the ids of the menus.
    const std::string command = "python3 -c 'import sys, xml.etree.ElementTree as E; r = E.parse(sys.argv[1]).getroot(); "
                                "print(r.tag, *[c.tag for c in r], *[m.get(\"id\") for m in r.find(\"menus\")])' '" +
                                file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    // One call is enough because the script prints a single line, which fits in the 512 bytes. The
    // result is kept and asserted after pclose, so that the pipe is closed in either case.
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose gives the exit status of the command, so a parse error in Python shows here as a
    // value other than 0.
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_TRUE(read);
    EXPECT_STREQ(line, "reelforge display-system raw-tracks infile clips playlists default-play label menus main "
                       "chapters0 chapters1 chapters2\n");
}

// The classic theme over seven menu entries (the job's third play is none): three pages.
TEST_F(ThemeTest, TemplatePagesButtonsAndNavigation) {
    auto theme = peru::makeObject<CTheme>(kData + "themes/classic/theme.xml");
    TiXmlDocument content;
    // No temporary folder is given, since this test looks at the menus alone.
    convert(*theme, readText(kData + "themes/job.xml"), content, "file:///base/");
    const TiXmlElement* menus = content.RootElement()->FirstChildElement("menus");
    // One plain menu and three pages: seven entries on three movie buttons fill pages of 3, 3 and
    // 1.
    ASSERT_EQ(childNames(menus), (std::vector<std::string>{"menu", "menu", "menu", "menu"}));

    struct SPage {
        const char* id;
        std::vector<std::string> buttons;  // in the order the expansion made them
        std::vector<std::string> movies;
        std::vector<std::string> movieIndexes;  // "index" of each movie button's play
    };
    // The index counts all plays of the playlist, including the third, which is no menu entry. So
    // the entries carry 0, 1, 3, 4, 5, 6 and 7, and the 2 is left out. The first page has no
    // prevpage, the last no nextpage, and the last keeps just the one movie button it can fill.
    const SPage pages[] = {
        {"chapters0", {"movie0", "movie1", "movie2", "nextpage", "pageup"}, {"c0", "c1", "c2"}, {"0", "1", "3"}},
        {"chapters1", {"movie0", "movie1", "movie2", "prevpage", "nextpage", "pageup"}, {"c3", "c4", "c5"},
         {"4", "5", "6"}},
        {"chapters2", {"movie0", "prevpage", "pageup"}, {"c6"}, {"7"}},
    };
    // Number of the page being checked; the targets of prevpage and nextpage are worked out from
    // it.
    int p = 0;
    for (const SPage& page : pages) {
        SCOPED_TRACE(page.id);
        const TiXmlElement* menu = findById(menus, "menu", page.id);
        ASSERT_NE(menu, nullptr);
        // A page has the same three parts whatever its position; the navigation of the template
        // does not appear as an element of its own.
        EXPECT_EQ(childNames(menu), (std::vector<std::string>{"background", "buttons", "palette"}));
        const TiXmlElement* buttons = menu->FirstChildElement("buttons");
        EXPECT_EQ(attribute(buttons, "default"), "movie0");
        std::vector<std::string> ids, indexes;
        for (const TiXmlElement* b = buttons->FirstChildElement(); b; b = b->NextSiblingElement()) {
            ids.push_back(attribute(b, "id"));
            EXPECT_NE(b->FirstChildElement("rect"), nullptr) << ids.back();  // presentation merged in
            // A button may have actions for several keys, so the loop steps on to the first one
            // for enter.
            const TiXmlElement* enter = b->FirstChildElement("action");
            while (enter && attribute(enter, "key") != "enter") enter = enter->NextSiblingElement("action");
            ASSERT_NE(enter, nullptr) << ids.back();
            const TiXmlElement* play = enter->FirstChildElement("play");
            // A movie button plays by playlist and index, whereas the page buttons jump to a menu
            // by its id.
            if (ids.back().rfind("movie", 0) == 0) {
                EXPECT_EQ(attribute(play, "playlist"), "movies");
                indexes.push_back(attribute(play, "index"));
            } else if (ids.back() == "prevpage") {
                // Page 1 leads back to chapters0. Page 0 never gets here, because it has no such
                // button.
                EXPECT_EQ(attribute(play, "menu"), "chapters" + std::to_string(p - 1));
            } else if (ids.back() == "nextpage") {
                // The target is the following page, so chapters0 leads to chapters1; the last page
                // has no such button.
                EXPECT_EQ(attribute(play, "menu"), "chapters" + std::to_string(p + 1));
            } else {
                // What remains is pageup, which leads from each page to the menu above.
                EXPECT_EQ(attribute(play, "menu"), "main");
            }
        }
        // Compared before any sorting, since the order of the buttons is part of what is checked.
        EXPECT_EQ(ids, page.buttons);
        EXPECT_EQ(indexes, page.movieIndexes);

        const TiXmlElement* background = menu->FirstChildElement("background");
        // The background picture and the button layer are drawn separately, so both get the same
        // movies, texts and flags.
        for (const char* stream : {"video", "subpicture"}) {
            SCOPED_TRACE(stream);
            const TiXmlElement* element = background->FirstChildElement(stream);
            ASSERT_NE(element, nullptr);
            std::vector<std::string> movies, texts, flags;
            for (const TiXmlElement* m = element->FirstChildElement("movie"); m; m = m->NextSiblingElement("movie"))
                movies.push_back(attribute(m, "src"));
            for (const TiXmlElement* t = element->FirstChildElement("text"); t; t = t->NextSiblingElement("text"))
                texts.push_back(attribute(t, "id") + "=" + getElementText(t));
            // One flag for each button the page really has, so a drawing can hide what belongs to
            // a button that was left out.
            for (const TiXmlElement* f = element->FirstChildElement("bool"); f; f = f->NextSiblingElement("bool")) {
                flags.push_back(attribute(f, "name"));
                EXPECT_EQ(attribute(f, "value"), "true");
            }
            std::vector<std::string> expectedMovies;
            // Only the clips of this page, in button order, with sources already completed by the
            // base.
            for (const std::string& clip : page.movies) expectedMovies.push_back("file:///base/" + clip + ".mpg");
            EXPECT_EQ(movies, expectedMovies);
            // Job texts, then the page's button texts: entry 7 is the first button of the last page.
            std::vector<std::string> expectedTexts{"disc.title=Holidays", "button.movie7=The last one"};
            // The entry is number 6 counted from 0; with three to a page that is page 2, button 0.
            // The text is repeated under the name of that button and the original stays.
            if (p == 2) expectedTexts.push_back("button.movie0=The last one");
            EXPECT_EQ(texts, expectedTexts);
            // The flags come in the order of the ids while the buttons keep their own. On
            // chapters1 the flags therefore end with nextpage, pageup, prevpage.
            std::vector<std::string> sortedIds = page.buttons;
            std::sort(sortedIds.begin(), sortedIds.end());
            EXPECT_EQ(flags, sortedIds);
            // The flags stand after everything else in the element.
            EXPECT_EQ(childNames(element).back(), "bool");
        }
        EXPECT_EQ(attribute(background->FirstChildElement("video"), "src"), theme->getFolderURI() + "chapters.m3danim");
        ++p;
    }

    // The plain menu: copied, its "movies" replaced by every entry, only the job texts added.
    const TiXmlElement* main = findById(menus, "menu", "main");
    const TiXmlElement* video = main->FirstChildElement("background")->FirstChildElement("video");
    // The two job texts come before the seven movies, one for each menu entry. No flags follow,
    // because a plain menu has no generated buttons.
    EXPECT_EQ(childNames(video), (std::vector<std::string>{"text", "text", "movie", "movie", "movie", "movie", "movie",
                                                           "movie", "movie"}));
    EXPECT_EQ(attribute(video, "src"), theme->getFolderURI() + "main.m3danim");
    // The movies are put in where the menu asks for them, so this layer gets the texts alone.
    EXPECT_EQ(childNames(main->FirstChildElement("background")->FirstChildElement("subpicture")),
              (std::vector<std::string>{"text", "text"}));
}

TEST_F(ThemeTest, PageButtonsOnlyWhereTheTemplateHasThem) {
    auto plain = peru::makeObject<CTheme>(kData + "themes/plain/theme.xml");
    TiXmlDocument content;
    convert(*plain, readText(kData + "themes/job.xml"), content);
    const TiXmlElement* menus = content.RootElement()->FirstChildElement("menus");
    // Two movie buttons to a page spread the seven entries as 2, 2, 2 and 1. The template has a
    // nextpage but no prevpage or pageup, and none are made up for it. The null pointers fill the
    // row of the shorter last page.
    const char* expected[][3] = {{"movie0", "movie1", "nextpage"}, {"movie0", "movie1", "nextpage"},
                                 {"movie0", "movie1", "nextpage"}, {"movie0", nullptr, nullptr}};
    int p = 0;
    for (const TiXmlElement* menu = menus->FirstChildElement("menu"); menu; menu = menu->NextSiblingElement("menu"), ++p) {
        // Stops before a fifth menu would read past the end of the table.
        ASSERT_LT(p, 4);
        EXPECT_EQ(attribute(menu, "id"), "list" + std::to_string(p));
        std::vector<std::string> ids, wanted;
        for (const TiXmlElement* b = menu->FirstChildElement("buttons")->FirstChildElement(); b; b = b->NextSiblingElement())
            ids.push_back(attribute(b, "id"));
        // Drops the null pointers that only fill up the row.
        for (const char* id : expected[p])
            if (id) wanted.push_back(id);
        EXPECT_EQ(ids, wanted) << p;
    }
    // The loop would also pass with too few menus, so their number is checked at the end.
    EXPECT_EQ(p, 4);
}

// Jumps past the pages or entries leave their action out; the button keeps its others.
TEST_F(ThemeTest, ActionsThatWouldPointNowhereAreLeftOut) {
    auto theme = makeTheme(themeText(
        "<menu-template id=\"T\" playlist=\"p\"><button-navigation default=\"movie0\">"
        "<button id=\"movie0\">"
        "<action key=\"left\"><play item=\"prevpage\"/></action>"
        "<action key=\"right\"><play item=\"nextpage\"/></action>"
        "<action key=\"up\"><play item=\"pageup\"/></action>"
        "<action key=\"down\"><select><option button=\"movie1\"/></select></action>"
        "<action key=\"enter\"><play item=\"movie1\"/></action>"
        "<action key=\"enter\"><play item=\"movie0\"/></action>"
        "</button><button id=\"movie1\"/></button-navigation></menu-template>"));
    TiXmlDocument content;
    // Three entries on two movie buttons give page T0 with entries 0 and 1 and page T1 with entry
    // 2.
    convert(*theme, jobText(3), content);
    const TiXmlElement* menus = content.RootElement()->FirstChildElement("menus");
    // Describes each action as its key, then the index and the menu of its play. A jump to a page
    // reads "right:<absent>T1", a movie "enter:1<absent>", and an action without a play just
    // "down".
    auto keysOf = [&](const char* menu, const char* button) {
        std::vector<std::string> keys;
        const TiXmlElement* b = findById(findById(menus, "menu", menu)->FirstChildElement("buttons"), "button", button);
        // A button that is not on the page gives an empty list instead of a crash.
        for (const TiXmlElement* a = b ? b->FirstChildElement("action") : nullptr; a; a = a->NextSiblingElement("action")) {
            const TiXmlElement* play = a->FirstChildElement("play");
            keys.push_back(attribute(a, "key") + (play ? ":" + attribute(play, "index") + attribute(play, "menu") : ""));
        }
        return keys;
    };
    // Page 0: the first two entries; page 1 the third alone.
    EXPECT_EQ(keysOf("T0", "movie0"), (std::vector<std::string>{"right:<absent>T1", "down", "enter:1<absent>",
                                                               "enter:0<absent>"}));
    // There is no page after T1 and no second movie, so right, down and the enter for movie1 go.
    // What is left is the way back and entry 2, which is page 1 times two buttons plus 0. On both
    // pages up is missing, as the template gives no menu above.
    EXPECT_EQ(keysOf("T1", "movie0"), (std::vector<std::string>{"left:<absent>T0", "enter:2<absent>"}));
    // The third entry fills movie0, so the unused movie1 is left out as a whole and not kept as an
    // empty button.
    EXPECT_EQ(findById(findById(menus, "menu", "T1")->FirstChildElement("buttons"), "button", "movie1"), nullptr);
}

TEST_F(ThemeTest, FailuresAnswerNullWithTheLastErrorAndTheThemeStaysUsable) {
    // The theme that works: with one movie button, each entry gets a page of its own.
    auto theme = makeTheme(themeText("<menu-template id=\"T\" playlist=\"p\"><button-navigation>"
                                     "<button id=\"movie0\"><action key=\"enter\"><play item=\"movie0\"/></action>"
                                     "</button></button-navigation></menu-template>"));
    auto noDefaultPlay = makeTheme(themeText("", ""));
    // The number of movie buttons sets how many entries a page holds, so a navigation without one
    // cannot be spread over pages.
    auto noMovieButton = makeTheme(themeText(
        "<menu-template id=\"T\" playlist=\"p\"><button-navigation><button id=\"nextpage\"/></button-navigation>"
        "</menu-template>"));
    auto noNavigation = makeTheme(themeText("<menu-template id=\"T\" playlist=\"p\"/>"));
    // The wrong item sits in an otherwise valid navigation. A jump to a page that does not exist
    // is merely dropped, but a name that is unknown is an error.
    auto badItem = makeTheme(themeText(std::string("<menu-template id=\"T\" playlist=\"p\"><button-navigation>") +
                                       kPagedButtons +
                                       "<button id=\"movie0\"><action key=\"up\"><play item=\"x\"/></action></button>"
                                       "</button-navigation></menu-template>"));
    // Button ids are limited to the movies and the page buttons, so "home" is refused.
    auto badButton = makeTheme(themeText(std::string("<menu-template id=\"T\" playlist=\"p\"><button-navigation>") +
                                         kPagedButtons + "<button id=\"home\"/></button-navigation></menu-template>"));
    // The job made by jobText has playlist "p" only, so "q" cannot be found, although the
    // attribute itself is there.
    auto unknownPlaylist = makeTheme(themeText("<menu-template id=\"T\" playlist=\"q\"><button-navigation>"
                                               "<button id=\"movie0\"/></button-navigation></menu-template>"));
    // Here the attribute is missing altogether, which gives code 2, while a playlist that is named
    // but unknown gives 3.
    auto moviesWithoutPlaylist = makeTheme(themeText("<menu id=\"m\"><movies/></menu>"));

    const std::string good = jobText(2);
    std::string deepJob = "<reelforge-content>";
    // The elements are never closed. The text must be refused for its depth before the parser
    // descends into it.
    for (int i = 0; i < 300000; ++i) deepJob += "<a>";
    std::string noLabel = good;
    // The 16 is the length of the label element: 7 for the opening tag, 1 for the L and 8 for the
    // closing tag.
    noLabel.replace(noLabel.find("<label>L</label>"), 16, "");
    std::string noDisplay = good;
    // Cuts from the start of the element through its closing "/>". The search for that finds the
    // right one because display-system is the first child and nothing before it closes that way.
    noDisplay.replace(noDisplay.find("<display-system"), noDisplay.find("/>") + 2 - noDisplay.find("<display-system"), "");
    // The themes are held as plain pointers, so the variables above must keep them alive while the
    // table is used. A null string means that only the code is compared.
    const struct {
        const char* name;
        CTheme* theme;
        std::string job;
        int32_t code;
        const char* string;
    } cases[] = {
        {"unparsable job", theme.get(), "<reelforge-content><clips>", 5, nullptr},
        // the parser recurses once per level: 300000 of them would overflow the stack
        {"deeply nested job", theme.get(), deepJob, 5, nullptr},
        {"empty job", theme.get(), "", 5, nullptr},
        {"other root", theme.get(), "<reelforge/>", 0, "reelforge-content"},
        {"no display system", theme.get(), noDisplay, 0, "display-system"},
        {"no label", theme.get(), noLabel, 0, "label"},
        {"theme without default play", noDefaultPlay.get(), good, 0, "default-play"},
        {"no movie button", noMovieButton.get(), good, 3, "button-navigation"},
        {"no button navigation", noNavigation.get(), good, 3, "button-navigation"},
        {"play item x", badItem.get(), good, 3, "item"},
        {"button id", badButton.get(), good, 3, "id"},
        {"unknown playlist", unknownPlaylist.get(), good, 3, "playlist"},
        {"movies without playlist", moviesWithoutPlaylist.get(), good, 2, "playlist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CError error = convertFails(*c.theme, c.job);
        EXPECT_EQ(error.getCode(), c.code) << error.getWhat();
        // The parse failures give no name to compare; the other cases name the element or
        // attribute at fault.
        if (c.string) {
            EXPECT_STREQ(error.getString(), c.string);
        }
        TiXmlDocument content;
        // In the first rows the same object has just failed, so this shows that a failed
        // conversion leaves nothing behind in the theme that disturbs the next one.
        convert(*theme, good, content);  // still usable
        // Two entries at one to a page give exactly two menus; pages left over from an earlier run
        // would raise the number.
        EXPECT_EQ(childNames(content.RootElement()->FirstChildElement("menus")),
                  (std::vector<std::string>{"menu", "menu"}));
    }
}

}  // namespace
}  // namespace reelforge
