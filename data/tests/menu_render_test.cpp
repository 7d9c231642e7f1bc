// The disc themes' menu animations drawn by the harness's play-m3danim with the
// parameters a converted job gives them (the job's texts, its movies, the flags of the
// buttons a page has), in the PAL and the NTSC frame on both adapters: labels and
// highlights lie in the buttons' rectangles of theme.xml, read with the centred mapping.
#include "data/tests/MenuChecks.h"
#include "data/tests/RenderCases.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using data_test::Frame;
using data_test::Rgb;
using data_test::SRect;
using data_test::strayHighlights;

const std::string kSimple = std::string(DATA_OUTPUT_DIR) + "themes/dvd/simple/";

using data_test::SCase;
using data_test::caseName;

// The simple theme as theme.xml describes it.
class SimpleTheme {
public:
    SimpleTheme() { loaded = document.LoadFile((kSimple + "theme.xml").c_str()); }

    const TiXmlElement* menu(const char* kind, const char* id) const {
        const TiXmlElement* menus = document.RootElement()->FirstChildElement("menus");
        for (const TiXmlElement* m = menus->FirstChildElement(kind); m; m = m->NextSiblingElement(kind))
            if (std::strcmp(m->Attribute("id"), id) == 0) return m;
        return nullptr;
    }

    // Button id to its rectangle in the frame.
    std::map<std::string, SRect> buttons(const TiXmlElement* parent, int width, int height) const {
        return data_test::buttonRects(parent, width, height);
    }

    // The reference colours of a menu's subpicture.
    static std::vector<uint32_t> indexMap(const TiXmlElement* menu) {
        return data_test::indexColours(menu->FirstChildElement("background")->FirstChildElement("subpicture"));
    }

    bool loaded = false;
    TiXmlDocument document;
};

class ShippedMenus : public ::testing::TestWithParam<SCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(theme.loaded);
        movie = folder.file("movie.mpg");
        const peru_test::SChildRun made = peru_test::runChild(
            "ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25:d=3 -c:v mpeg2video '" + movie + "' 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
    }

    // Frame 0 of a description of the simple theme with the parameter children given.
    Frame render(const std::string& animation, const std::string& parameters) {
        const std::string element = folder.file("element.xml");
        peru_test::writeFile(element, "<video src=\"" + kSimple + animation + "\" duration=\"0.04\">" + parameters +
                                          "</video>");
        const SCase& c = GetParam();
        std::string failure;
        Frame frame = data_test::drawFirstFrame(REELFORGE_CLI_PATH, element, folder.file("frames"), c.width, c.height,
                                                c.adapter != 0, failure);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
        return frame;
    }

    std::string movies(int count) const {
        std::string xml;
        for (int i = 0; i < count; ++i) xml += "<movie src=\"" + movie + "\"/>";
        return xml;
    }

    static std::string texts(const char* play) {
        return std::string("<text id=\"disc.title\"><![CDATA[Summer at the lake]]></text>"
                           "<text id=\"button.play\"><![CDATA[") +
               play + "]]></text>";
    }

    static std::vector<uint8_t> indices(const Frame& frame, const std::vector<uint32_t>& colours) {
        return data_test::subpictureValues(frame, colours);
    }

    static int labelPixels(const Frame& frame, const SRect& r) { return data_test::brightPixels(frame, r); }

    SimpleTheme theme;
    peru_test::CTempFolder folder;
    std::string movie;
};

TEST_P(ShippedMenus, TheMainMenuLabelsItsButtonsAndTakesPlayFromTheJob) {
    const TiXmlElement* main = theme.menu("menu", "main");
    ASSERT_NE(main, nullptr);
    const auto rects = theme.buttons(main->FirstChildElement("buttons"), GetParam().width, GetParam().height);
    ASSERT_EQ(rects.size(), 3u);
    for (const char* id : {"play", "scenes", "intro"}) ASSERT_TRUE(rects.count(id)) << id;

    const Frame frame = render("menu.m3danim", movies(1) + texts("Play"));
    ASSERT_FALSE(frame.empty());
    for (const auto& [id, rect] : rects) EXPECT_GT(labelPixels(frame, rect), 40) << id;
    // Nothing bright at the edges of a rectangle: the labels fit inside.
    for (const auto& [id, r] : rects) {
        const SRect edges[] = {{r.left, r.top, r.right, r.top + 2}, {r.left, r.bottom - 2, r.right, r.bottom}};
        for (const SRect& e : edges) EXPECT_EQ(labelPixels(frame, e), 0) << id;
    }

    // The label of "play" is the job's text: without it the rectangle stays empty.
    const Frame unlabelled = render("menu.m3danim", movies(1) + texts(""));
    ASSERT_FALSE(unlabelled.empty());
    EXPECT_EQ(labelPixels(unlabelled, rects.at("play")), 0);
    EXPECT_GT(labelPixels(unlabelled, rects.at("scenes")), 40);
}

TEST_P(ShippedMenus, TheMainMenuHighlightsLieInsideTheButtons) {
    const TiXmlElement* main = theme.menu("menu", "main");
    ASSERT_NE(main, nullptr);
    const auto rects = theme.buttons(main->FirstChildElement("buttons"), GetParam().width, GetParam().height);
    const Frame frame = render("menu-highlight.m3danim", movies(1) + texts("Play"));
    ASSERT_FALSE(frame.empty());
    const std::vector<uint32_t> colours = SimpleTheme::indexMap(main);
    ASSERT_EQ(colours.size(), 4u);
    std::map<std::string, int> perButton;
    EXPECT_EQ(strayHighlights(indices(frame, colours), frame.width, rects, perButton), 0);
    for (const char* id : {"play", "scenes", "intro"}) EXPECT_GT(perButton[id], 50) << id;
}

// One movie: one page whose only buttons are "movie0" and "pageup", as the conversion
// flags them.
TEST_P(ShippedMenus, AScenesPageWithOneMovieShowsOneFrameAndNoNextPage) {
    const TiXmlElement* scenes = theme.menu("menu-template", "scenes");
    ASSERT_NE(scenes, nullptr);
    const auto rects = theme.buttons(scenes->FirstChildElement("button-presentation"), GetParam().width,
                                     GetParam().height);
    ASSERT_EQ(rects.size(), 7u);
    const std::string page = movies(1) + texts("Play") +
                             "<bool name=\"movie0\" value=\"true\"/><bool name=\"pageup\" value=\"true\"/>";
    const Frame frame = render("scenes.m3danim", page);
    ASSERT_FALSE(frame.empty());
    // A movie's frame is a white border around its picture.
    EXPECT_GT(labelPixels(frame, rects.at("movie0")), 400);
    for (const char* id : {"movie1", "movie2", "movie3", "prevpage", "nextpage"})
        EXPECT_EQ(labelPixels(frame, rects.at(id)), 0) << id;
    EXPECT_GT(labelPixels(frame, rects.at("pageup")), 20);

    const Frame highlight = render("scenes-highlight.m3danim", page);
    ASSERT_FALSE(highlight.empty());
    std::map<std::string, int> perButton;
    EXPECT_EQ(strayHighlights(indices(highlight, SimpleTheme::indexMap(scenes)), highlight.width, rects, perButton), 0);
    EXPECT_GT(perButton["movie0"], 100);
    EXPECT_GT(perButton["pageup"], 50);
    for (const char* id : {"movie1", "movie2", "movie3", "prevpage", "nextpage"}) EXPECT_EQ(perButton[id], 0) << id;
}

// A full page of four with pages before and after: every button drawn and highlighted.
TEST_P(ShippedMenus, AFullScenesPageHasEveryButton) {
    const TiXmlElement* scenes = theme.menu("menu-template", "scenes");
    ASSERT_NE(scenes, nullptr);
    const auto rects = theme.buttons(scenes->FirstChildElement("button-presentation"), GetParam().width,
                                     GetParam().height);
    std::string page = movies(4) + texts("Play");
    for (const auto& [id, rect] : rects) page += "<bool name=\"" + id + "\" value=\"true\"/>";
    const Frame frame = render("scenes.m3danim", page);
    ASSERT_FALSE(frame.empty());
    for (const auto& [id, rect] : rects) EXPECT_GT(labelPixels(frame, rect), 20) << id;
    const Frame highlight = render("scenes-highlight.m3danim", page);
    ASSERT_FALSE(highlight.empty());
    std::map<std::string, int> perButton;
    EXPECT_EQ(strayHighlights(indices(highlight, SimpleTheme::indexMap(scenes)), highlight.width, rects, perButton), 0);
    for (const auto& [id, rect] : rects) EXPECT_GT(perButton[id], 50) << id;
}

// Every description of the data folders draws its first frame, with a picture, a
// movie, the texts and every button flag given.
TEST_P(ShippedMenus, EveryDescriptionOfTheDataFoldersDrawsAFrame) {
    const std::string picture = folder.file("picture.png");
    ASSERT_TRUE(data_test::writePicture(picture, 64, 48, [](int, int) { return data_test::kGreen; }));
    std::string parameters = movies(4) + texts("Play") + "<uri name=\"first\" value=\"file://" + picture + "\"/>";
    for (const char* id : {"movie0", "movie1", "movie2", "movie3", "prevpage", "nextpage", "pageup"})
        parameters += std::string("<bool name=\"") + id + "\" value=\"true\"/>";
    // The Ken Burns picture moves its view by these, which every picture track gives.
    for (const char* id : {"startx", "starty", "startz", "endx", "endy", "endz"})
        parameters += std::string("<float name=\"") + id + "\" value=\"0.1\"/>";
    int drawn = 0;
    for (const char* folderName : {"animations", "themes/dvd"}) {
        const std::string root = std::string(DATA_OUTPUT_DIR) + folderName;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".m3danim") continue;
            const std::string element = folder.file("any.xml");
            peru_test::writeFile(element, "<video src=\"" + entry.path().string() + "\" duration=\"0.04\">" +
                                              parameters + "</video>");
            const SCase& c = GetParam();
            const std::string out = folder.file("any");
            const peru_test::SChildRun run = peru_test::runHarness(
                REELFORGE_CLI_PATH, "play-m3danim " + element + " --size " + std::to_string(c.width) + "x" +
                                        std::to_string(c.height) + (c.adapter ? " --software" : "") + " --out " +
                                        out + " 2>&1");
            EXPECT_EQ(run.status, 0) << entry.path() << "\n" << run.output;
            EXPECT_EQ(Frame::read(out + "/frame-0000.png").width, c.width) << entry.path();
            ++drawn;
        }
    }
    EXPECT_GE(drawn, 10);
}

TEST(ShippedThemes, ThumbnailsAreSmall32BitPictures) {
    for (const char* theme : {"nomenu", "simple"}) {
        const Frame thumbnail = Frame::read(std::string(DATA_OUTPUT_DIR) + "themes/dvd/" + theme + "/thumbnail.png");
        EXPECT_EQ(thumbnail.bitsPerPixel, 32) << theme;
        EXPECT_EQ(thumbnail.width, 160) << theme;
        EXPECT_EQ(thumbnail.height, 120) << theme;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ShippedMenus, ::testing::ValuesIn(data_test::kRenderCases), caseName);

}  // namespace
