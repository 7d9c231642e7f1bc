// The preview on a real window under Xvfb: frame-ready notices as client messages, pictures
// put with XPutImage and read back with XGetImage, the pointer's motion from the server.
#include <gtest/gtest.h>

#include "base/tests/XvfbServer.h"
#include "engine/core/Context.h"
#include "engine/preview/PreviewObject.h"
#include "PreviewTestSupport.h"

// Xlib's macros last: they clash with names of the headers above.
#include "XlibHostSurface.h"

using namespace reelforge;
using namespace preview_test;

namespace {

class PreviewOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (vltest::CXvfbServer::available()) s_server.start("640x480x24");
    }
    static void TearDownTestSuite() { s_server.stop(); }

    void SetUp() override {
        if (s_server.display().empty()) GTEST_SKIP() << "no Xvfb";
        host = std::make_unique<CXlibHostSurface>(s_server.display(), 320, 240);
        ASSERT_TRUE(host->ready());
        factory = new CFakePreviewFactory();
        factory->release();
        preview = new CPreview(factory.get(), nullptr);
        preview->setWindow(host.get());
        host->attach(preview);
        host->pump(100);
    }
    void TearDown() override {
        if (preview) {
            preview->setWindow(nullptr);
            preview->release();
        }
        host.reset();
    }

    void presentColour(uint32_t colour) {
        uint32_t* back = reinterpret_cast<uint32_t*>(preview->getBackBuffer());
        ASSERT_NE(back, nullptr);
        for (int i = 0; i < 64 * 48; ++i) back[i] = colour;
        preview->present();
    }

    static vltest::CXvfbServer s_server;
    peru::P<CFakePreviewFactory> factory;
    std::unique_ptr<CXlibHostSurface> host;
    CPreview* preview = nullptr;
};

vltest::CXvfbServer PreviewOnXvfb::s_server;

TEST_F(PreviewOnXvfb, TheWindowShowsTheNewestFrameLetterboxed) {
    preview->setBufferSize(64, 48);
    preview->play();
    presentColour(0xFFFF0000u);
    presentColour(0xFF00FF00u);
    host->pump(3000, 1);
    ASSERT_EQ(host->notices, 1);
    // Two frames before the window handled the first notice: one notice, the newer frame.
    host->pump(200);
    EXPECT_EQ(host->notices, 1);
    std::vector<uint32_t> pixels = host->readBack();
    EXPECT_EQ(pixels[120 * 320 + 160], 0x00FF00u);
    EXPECT_EQ(pixels[0], 0x00FF00u);  // 64 x 48 fills 320 x 240 exactly
    // The next frame is noticed again.
    presentColour(0xFF0000FFu);
    host->pump(3000, 1);
    EXPECT_EQ(host->notices, 2);
    pixels = host->readBack();
    EXPECT_EQ(pixels[120 * 320 + 160], 0x0000FFu);

    // A square frame: black bars left and right.
    preview->setBufferSize(10, 10);
    uint32_t* back = reinterpret_cast<uint32_t*>(preview->getBackBuffer());
    for (int i = 0; i < 100; ++i) back[i] = 0xFFFFFFFFu;
    preview->present();
    host->pump(3000, 1);
    pixels = host->readBack();
    EXPECT_EQ(pixels[120 * 320 + 5], 0u);
    EXPECT_EQ(pixels[120 * 320 + 160], 0xFFFFFFu);
    EXPECT_EQ(pixels[120 * 320 + 314], 0u);
}

TEST_F(PreviewOnXvfb, PointerOverThePanelFadesIt) {
    preview->onCacheState(true);
    preview->onCacheProgress(0.25);
    preview->onThreadStarted();
    host->movePointer(160, 230);  // inside the panel at the bottom
    host->pump(300);
    for (int i = 0; i < 100; ++i) preview->onBeforeFrame();
    EXPECT_NEAR(preview->getPanelAlpha(), 0.15, 1e-6);
    host->movePointer(160, 10);
    host->pump(300);
    for (int i = 0; i < 100; ++i) preview->onBeforeFrame();
    EXPECT_NEAR(preview->getPanelAlpha(), 0.75, 1e-6);
    // The panel shows: the bottom rows are no longer all black, the top ones are.
    preview->onPaint();
    const std::vector<uint32_t> pixels = host->readBack();
    int lit = 0;
    for (int y = 200; y < 240; ++y)
        for (int x = 0; x < 320; ++x) lit += pixels[size_t(y) * 320 + x] != 0 ? 1 : 0;
    EXPECT_GT(lit, 500);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(pixels[size_t(5) * 320 + x], 0u);
    for (int y = 0; y < 240; ++y) ASSERT_EQ(pixels[size_t(y) * 320 + 10], 0u);  // left of the panel
}

TEST_F(PreviewOnXvfb, AClickIsHandedToTheButtons) {
    // Two clips and a main menu whose one button covers the left half and plays the second.
    const std::string xml =
        "<reelforge><display-system format=\"dvd\" norm=\"ntsc\" aspect-ratio=\"4:3\"/><clips>"
        "<clip id=\"movie0\"><video/></clip><clip id=\"movie1\"><video/></clip></clips><menus><menu id=\"main\">"
        "<background><video/></background><buttons><button id=\"b\"><rect x=\"0\" y=\"0\" width=\"0.5\" "
        "height=\"1\"/><action key=\"enter\"><play playlist=\"main\" index=\"1\"/></action></button></buttons>"
        "</menu></menus></reelforge>";
    peru::P<CReelforgeContext> context(new CReelforgeContext(0));
    context->release();
    ASSERT_TRUE(preview->loadContent(xml.c_str(), context.get()));
    preview->selectMenu(2);
    preview->onPaint();
    host->clickAt(300, 120);  // right half: no button
    host->pump(300);
    EXPECT_EQ(preview->getSelectedMenu(), 2);
    host->clickAt(60, 120);
    host->pump(300);
    EXPECT_EQ(preview->getSelectedMenu(), 1);
}

}  // namespace
