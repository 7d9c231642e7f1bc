// The entry renderer's highlight mix: contrasts, the area that changes, colour schemes of
// a menu and their limits, and when the mix follows a new menu or button.
#include "engine/preview/MixRenderer.h"
#include "engine/preview/tests/PreviewFakes.h"

#include <gtest/gtest.h>

#include <string>

namespace reelforge::test {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint32_t kOld = 0xAB204060u;  // alpha byte AB, red 20, green 40, blue 60

// A menu whose only button covers x 64..191, y 0..47; schemes and the button's scheme index
// as the test gives them. Slot 1 of the palette is green.
std::string menuXml(const std::string& schemes, const std::string& buttonScheme) {
    return R"(<menu id="main"><background><video/><subpicture><rgb-index-map><entry rgb="#000000"/>
        <entry rgb="#ffffff"/><entry rgb="#808080"/><entry rgb="#0000ff"/></rgb-index-map></subpicture></background>
        <buttons default="a"><button id="a"><rect x="0.1" y="0" width="0.2" height="0.1"/>)" +
           buttonScheme + R"(</button>
        <button id="b"><rect x="0.5" y="0.5" width="0.1" height="0.1"/></button></buttons>
        <palette><entry rgb="#ff0000"/><entry rgb="#00ff00"/><entry rgb="#0000ff"/><entry rgb="#ffffff"/></palette>
        <color-schemes>)" +
           schemes + "</color-schemes></menu>";
}

std::string scheme(int alphaOfValue1, int paletteOfValue1 = 1) {
    return R"(<color-scheme><entry index="0" alpha="0"/><entry index=")" + std::to_string(paletteOfValue1) +
           R"(" alpha=")" + std::to_string(alphaOfValue1) + R"("/><entry/><entry/></color-scheme>)";
}

class MixRendererTest : public ::testing::Test {
protected:
    void build(const std::string& xml) {
        document = parseDocument(xml);
        menu = document->RootElement();
        const TiXmlElement* subpicture = menu->FirstChildElement("background")->FirstChildElement("subpicture");
        auto highlight = peru::makeObject<CSolidClip>(0xFFFFFFu, 50, kWidth, kHeight);
        auto pictures = peru::makeObject<CSubpictureSource>(highlight.get(), subpicture);
        std::vector<uint32_t> palette(16, 0);
        palette[1] = 0x00FF00;
        palette[2] = 0x0000FF;
        video = peru::makeObject<CSolidClip>(kOld, 50, kWidth, kHeight);
        renderer = peru::makeObject<CMixRenderer>(chain.get(), video.get(), pictures.get(), palette, false);
    }
    const TiXmlElement* button(const char* id) {
        return findElementById(menu->FirstChildElement("buttons"), "button", id);
    }
    // Opens and renders the second frame, the first with a highlight picture.
    void renderSecondFrame() {
        renderer->open();
        ASSERT_TRUE(renderer->next());
        ASSERT_TRUE(renderer->next());
        renderer->render();
    }

    peru::P<CFakeBufferChain> chain = peru::makeObject<CFakeBufferChain>();
    peru::P<CSolidClip> video;
    peru::P<CMixRenderer> renderer;
    std::unique_ptr<TiXmlDocument> document;
    const TiXmlElement* menu = nullptr;
};

TEST_F(MixRendererTest, ContrastMixesThePaletteColourIntoTheOldPixelKeepingTheFourthByte) {
    struct Case {
        int contrast;
        uint32_t expected;
    };
    // Green (0x00FF00) over red 0x20, green 0x40, blue 0x60: (k x colour + (15 - k) x old) / 15.
    const Case cases[] = {
        {0, kOld},
        {15, 0xAB00FF00u},
        {7, 0xAB000000u | (((8u * 0x20u) / 15u) << 16) | (((7u * 255u + 8u * 0x40u) / 15u) << 8) | ((8u * 0x60u) / 15u)},
        {20, 0xAB00FF00u},  // above 15 counts as 15
    };
    for (const Case& c : cases) {
        build(menuXml(scheme(c.contrast), R"(<color-scheme index="0"/>)"));
        renderer->setMenu(menu);
        renderer->setButton(button("a"));
        renderSecondFrame();
        EXPECT_EQ(chain->at(100, 20), c.expected) << "contrast " << c.contrast;
        EXPECT_EQ(chain->at(300, 300), kOld) << "contrast " << c.contrast;
    }
    EXPECT_EQ(CMixRenderer::mixChannel(255, 0, 7), 119);
}

TEST_F(MixRendererTest, OnlyPixelsInsideBothThePictureAndTheHighlightChange) {
    build(menuXml(scheme(15), ""));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderSecondFrame();
    // The rectangle is 64..191 x 0..47; the picture starts at row 2.
    EXPECT_EQ(renderer->getHighlightRect(), (SRect{64, 0, 192, 48}));
    const uint32_t green = 0xAB00FF00u;
    struct Case {
        int x, y;
        uint32_t expected;
    };
    const Case cases[] = {{64, 2, green},  {191, 47, green}, {64, 1, kOld},  {64, 0, kOld},
                          {63, 2, kOld},   {192, 2, kOld},   {191, 48, kOld}, {320, 240, kOld}};
    for (const Case& c : cases) EXPECT_EQ(chain->at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(MixRendererTest, NothingIsMixedWithoutAButtonOrBeforeTheFirstHighlightPicture) {
    build(menuXml(scheme(15), ""));
    renderer->setMenu(menu);
    renderSecondFrame();
    EXPECT_EQ(chain->at(100, 20), kOld);

    // At time 0 the subpicture has no picture yet: values 0 show nothing.
    build(menuXml(scheme(15), ""));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderer->open();
    ASSERT_TRUE(renderer->next());
    renderer->render();
    EXPECT_EQ(chain->at(100, 20), kOld);
    EXPECT_TRUE(renderer->isSubpictureActive());
}

TEST_F(MixRendererTest, AMenuUsesItsFirstThreeSchemesAndIndexThreeIsAnError) {
    build(menuXml(scheme(1) + scheme(2) + scheme(3) + scheme(4), R"(<color-scheme index="2"/>)"));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderSecondFrame();
    ASSERT_EQ(renderer->getSchemeCount(), 4);
    for (int n = 1; n < 4; ++n) EXPECT_EQ(renderer->getScheme(n)[1].contrast, n) << n;
    // Scheme index 2 is the third of the menu: contrast 3 on value 1.
    EXPECT_NE(chain->at(100, 20), kOld);

    build(menuXml(scheme(1) + scheme(2) + scheme(3) + scheme(4), R"(<color-scheme index="3"/>)"));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderer->open();
    renderer->next();
    renderer->next();
    try {
        renderer->render();
        FAIL() << "no error";
    } catch (const CError& e) {
        EXPECT_EQ(e.getCode(), 3);
        EXPECT_NE(std::string(e.what()).find("index"), std::string::npos) << e.what();
    }
}

TEST_F(MixRendererTest, AButtonOnAPaddingSchemeShowsNoHighlight) {
    build(menuXml(scheme(15), R"(<color-scheme index="1"/>)"));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderSecondFrame();
    EXPECT_EQ(renderer->getSchemeCount(), 4);
    EXPECT_EQ(renderer->getHighlightRect(), SRect{});
    EXPECT_EQ(chain->at(100, 20), kOld);
}

TEST_F(MixRendererTest, ANewButtonOrMenuIsAppliedAtTheNextRender) {
    build(menuXml(scheme(15), ""));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderSecondFrame();
    EXPECT_NE(chain->at(100, 20), kOld);

    // Button b has no colour-scheme element: scheme 0 as well.
    renderer->setButton(button("b"));
    EXPECT_NE(chain->at(100, 20), kOld);  // not before the next render
    ASSERT_TRUE(renderer->next());
    renderer->render();
    EXPECT_EQ(chain->at(100, 20), kOld);
    EXPECT_EQ(chain->at(330, 250), 0xAB00FF00u);

    renderer->setMenu(nullptr);
    renderer->setButton(nullptr);
    ASSERT_TRUE(renderer->next());
    renderer->render();
    EXPECT_EQ(chain->at(330, 250), kOld);
    EXPECT_EQ(renderer->getSchemeCount(), 1);
}

// Selecting an entry without a menu sends the menu first and the button after it; a frame
// drawn in between must neither fail nor show the old button.
TEST_F(MixRendererTest, AButtonWaitsForItsMenu) {
    build(menuXml(scheme(15), ""));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderSecondFrame();
    renderer->setMenu(nullptr);
    ASSERT_TRUE(renderer->next());
    EXPECT_NO_THROW(renderer->render());
    EXPECT_EQ(chain->at(100, 20), kOld);
    EXPECT_EQ(renderer->getHighlightRect(), SRect{});
    // The same button with its menu back shows again.
    renderer->setMenu(menu);
    ASSERT_TRUE(renderer->next());
    renderer->render();
    EXPECT_EQ(chain->at(100, 20), 0xAB00FF00u);
}

TEST_F(MixRendererTest, ReopeningAppliesThePendingSelectionAgain) {
    build(menuXml(scheme(15), ""));
    renderer->setMenu(menu);
    renderer->setButton(button("a"));
    renderSecondFrame();
    renderer->close();
    EXPECT_FALSE(renderer->isOpen());
    renderSecondFrame();
    EXPECT_EQ(chain->at(100, 20), 0xAB00FF00u);
    EXPECT_EQ(chain->presents, 2);
}

TEST_F(MixRendererTest, WithoutASubpictureTheFrameIsCopiedUnchanged) {
    auto clip = peru::makeObject<CSolidClip>(0x12345678u, 3, 8, 6);
    auto plain = peru::makeObject<CMixRenderer>(chain.get(), clip.get(), nullptr, std::vector<uint32_t>(16, 0), false);
    plain->open();
    EXPECT_EQ(chain->width, 8);
    EXPECT_EQ(chain->height, 6);
    ASSERT_TRUE(plain->next());
    plain->render();
    EXPECT_FALSE(plain->isSubpictureActive());
    EXPECT_EQ(chain->at(7, 5), 0x12345678u);
    EXPECT_EQ(clip->releases, 1);
    EXPECT_FALSE(plain->isCaching());
    EXPECT_FALSE(plain->isBuffering());
    ASSERT_TRUE(plain->next());
    ASSERT_TRUE(plain->next());
    EXPECT_FALSE(plain->next());
}

}  // namespace
}  // namespace reelforge::test
