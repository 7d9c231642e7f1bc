// The disc themes' menu animations drawn by the harness's play-m3danim with the
// parameters a converted job gives them (the job's texts, its movies, the flags of the
// buttons a page has), in the PAL and the NTSC frame on both adapters: labels and
// highlights lie in the buttons' rectangles of theme.xml, read with the centred mapping.
#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "data/tests/Pictures.h"
#include "engine/PaletteIndexMapper.h"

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

const std::string kSimple = std::string(DATA_OUTPUT_DIR) + "themes/dvd/simple/";

struct SCase {
    int adapter;
    int width;
    int height;
};

std::string caseName(const ::testing::TestParamInfo<SCase>& info) {
    return std::string(info.param.adapter ? "Software" : "Hardware") + std::to_string(info.param.width) + "x" +
           std::to_string(info.param.height);
}

struct SRect {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A button's "rect" in a frame: fractions of the 640 x 480 menu screen, centred.
SRect centredRect(const TiXmlElement& rect, int width, int height) {
    auto value = [&](const char* name) {
        double v = 0;
        rect.QueryDoubleAttribute(name, &v);
        return v;
    };
    const int left = int(value("x") * 640 + 0.5), top = int(value("y") * 480 + 0.5);
    const int dx = (width - 640) / 2, dy = (height - 480) / 2;
    return {left + dx, top + dy, left + int(value("width") * 640 + 0.5) + dx, top + int(value("height") * 480 + 0.5) + dy};
}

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
        std::map<std::string, SRect> rects;
        for (const TiXmlElement* b = parent->FirstChildElement("button"); b; b = b->NextSiblingElement("button"))
            if (const TiXmlElement* rect = b->FirstChildElement("rect")) rects[b->Attribute("id")] = centredRect(*rect, width, height);
        return rects;
    }

    // The reference colours of a subpicture, as 32-bit values.
    static std::vector<uint32_t> indexMap(const TiXmlElement* menu) {
        std::vector<uint32_t> colours;
        const TiXmlElement* map =
            menu->FirstChildElement("background")->FirstChildElement("subpicture")->FirstChildElement("rgb-index-map");
        for (const TiXmlElement* e = map->FirstChildElement("entry"); e; e = e->NextSiblingElement("entry"))
            colours.push_back(uint32_t(std::strtoul(e->Attribute("rgb") + 1, nullptr, 16)));
        return colours;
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
        const std::string out = folder.file("frames");
        const SCase& c = GetParam();
        const peru_test::SChildRun run = peru_test::runHarness(
            REELFORGE_CLI_PATH, "play-m3danim " + element + " --size " + std::to_string(c.width) + "x" +
                                    std::to_string(c.height) + (c.adapter ? " --software" : "") + " --out " + out +
                                    " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        Frame frame = Frame::read(out + "/frame-0000.png");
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

    // The subpicture's pixel values, mapped to the reference colours as the engine maps them.
    static std::vector<uint8_t> indices(const Frame& frame, const std::vector<uint32_t>& colours) {
        std::vector<uint8_t> bgra(size_t(frame.width) * frame.height * 4);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            bgra[i * 4] = uint8_t(frame.pixels[i][2]);
            bgra[i * 4 + 1] = uint8_t(frame.pixels[i][1]);
            bgra[i * 4 + 2] = uint8_t(frame.pixels[i][0]);
            bgra[i * 4 + 3] = 0xFF;
        }
        reelforge::SPaletteIndexMapper mapper(frame.width, frame.height, 2);
        mapper.setPalette(colours);
        std::vector<uint8_t> out(size_t(frame.width) * frame.height);
        mapper.mapToIndices(bgra.data(), frame.width * 4, out.data(), frame.width);
        return out;
    }

    // Pixels of a rectangle bright enough to be a white label.
    static int labelPixels(const Frame& frame, const SRect& r) {
        int count = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const Rgb& p = frame.at(x, y);
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++count;
            }
        return count;
    }

    // Highlight values outside every rectangle, and the non-zero values per button.
    static int strayHighlights(const std::vector<uint8_t>& values, int width, const std::map<std::string, SRect>& rects,
                               std::map<std::string, int>& perButton) {
        int stray = 0;
        for (size_t i = 0; i < values.size(); ++i) {
            if (!values[i]) continue;
            const int x = int(i % size_t(width)), y = int(i / size_t(width));
            bool inside = false;
            for (const auto& [id, r] : rects) {
                if (r.contains(x, y)) {
                    ++perButton[id];
                    inside = true;
                }
            }
            if (!inside) ++stray;
        }
        return stray;
    }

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

const SCase kCases[] = {{0, 720, 576}, {0, 720, 480}, {1, 720, 576}, {1, 720, 480}};
INSTANTIATE_TEST_SUITE_P(Frames, ShippedMenus, ::testing::ValuesIn(kCases), caseName);

}  // namespace
