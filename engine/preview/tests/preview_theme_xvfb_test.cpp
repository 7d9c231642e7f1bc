// A job converted by the "simple" disc theme, previewed in a small Xlib window under Xvfb as
// the application's player panel shows it: the main menu plays, the pointer over the "Play"
// button highlights it in the theme's colours, a click on "Scenes" runs its enter action, and
// releasing the preview while it plays stops its thread and frees it.
#include <gtest/gtest.h>

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "base/tests/XvfbServer.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Context.h"
#include "engine/themes/Theme.h"
#include "engine/preview/tests/SimpleThemeJob.h"
#include "engine/core/Utilities.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/preview/PreviewAnimationFactory.h"
#include "engine/preview/PreviewObject.h"

#include <cstdlib>
#include <filesystem>

// Xlib's macros last: they clash with names of the headers above.
#include "XlibHostSurface.h"

using namespace reelforge;
using namespace preview_test;

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr uint32_t kGold = 0xFFD040;  // the theme's first highlight colour

class SimpleThemeOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (vltest::CXvfbServer::available()) s_server.start("800x600x24");
    }
    static void TearDownTestSuite() { s_server.stop(); }

    void SetUp() override {
        if (s_server.display().empty()) GTEST_SKIP() << "no Xvfb";
        ::setenv("VISTALUME_AUDIO", "null", 1);
        ASSERT_NO_FATAL_FAILURE(preview_test::convertSimpleThemeJob(folder, content));

        auto animations = peru::makeObject<CPreviewAnimationFactory>(store.get(), nullptr, "", folder.path().c_str());
        auto sounds = peru::makeObject<CXMLAudioFactory>(store.get(), store.get(), "");
        preview = new CPreview(animations.get(), sounds.get());
        host = std::make_unique<CXlibHostSurface>(s_server.display(), kWidth, kHeight);
        ASSERT_TRUE(host->ready());
        preview->setWindow(host.get());
        host->attach(preview);
    }
    void TearDown() override {
        if (preview) {
            preview->setWindow(nullptr);
            preview->release();
        }
        host.reset();
    }

    // Gold pixels inside the rectangle of the window's picture.
    int goldIn(const SRect& r) {
        const std::vector<uint32_t> pixels = host->readBack();
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += pixels[size_t(y) * kWidth + x] == kGold ? 1 : 0;
        return n;
    }

    static vltest::CXvfbServer s_server;
    peru_test::CTempFolder folder;
    std::string content;
    peru::P<CClipFactory> store = peru::makeObject<CClipFactory>();
    std::unique_ptr<CXlibHostSurface> host;
    CPreview* preview = nullptr;
};

vltest::CXvfbServer SimpleThemeOnXvfb::s_server;

TEST_F(SimpleThemeOnXvfb, TheHoveredButtonOfTheMainMenuIsHighlighted) {
    auto context = peru::makeObject<CReelforgeContext>(0);
    ASSERT_TRUE(preview->loadContent(content.c_str(), context.get()));
    const int32_t main = preview->getEntryOfType(1, 0);
    ASSERT_GE(main, 0);
    preview->selectMenu(main);
    preview->play();
    host->pump(20000, 3);
    ASSERT_EQ(host->notices, 3);
    EXPECT_EQ(preview->getPlayerState(), 1);
    // The play button at 0.08, 0.36 (0.32 x 0.1 of 640 x 480), centred in 720 x 576.
    const SRect play{91, 221, 296, 269};
    EXPECT_EQ(goldIn(play), 0);
    host->movePointer(193, 245);
    host->pump(20000, 6);
    EXPECT_GT(goldIn(play), 100);
    // The picture is the menu, not black.
    const std::vector<uint32_t> pixels = host->readBack();
    int lit = 0;
    for (uint32_t v : pixels) lit += v != 0 ? 1 : 0;
    EXPECT_GT(lit, kWidth * kHeight / 2);

    // A click on "Scenes" (the next button down) runs its enter action: the first scenes menu.
    host->clickAt(193, 293);
    host->pump(500);
    EXPECT_EQ(preview->getSelectedMenu(), preview->getEntryOfType(3, 0));
    host->pump(20000, 2);

    // Released while playing: the thread stops and everything goes (ASan).
    preview->setWindow(nullptr);
    preview->release();
    preview = nullptr;
}

// With the animation caches on, the menu is written into "previewcache" files of the cache
// folder while it plays; releasing the preview stops its thread and deletes them.
TEST_F(SimpleThemeOnXvfb, ReleasingThePreviewDeletesItsCacheFiles) {
    const auto cacheFiles = [&] {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            n += entry.path().filename().string().rfind("previewcache", 0) == 0 ? 1 : 0;
        return n;
    };
    auto context = peru::makeObject<CReelforgeContext>(0);
    preview->setCacheAnimations(1);
    ASSERT_TRUE(preview->loadContent(content.c_str(), context.get()));
    preview->selectMenu(preview->getEntryOfType(1, 0));
    preview->play();
    host->pump(20000, 3);
    ASSERT_EQ(host->notices, 3);
    EXPECT_GT(cacheFiles(), 0);
    preview->setWindow(nullptr);
    preview->release();
    preview = nullptr;
    EXPECT_EQ(cacheFiles(), 0);
}

}  // namespace
