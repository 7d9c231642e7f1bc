// The entry renderer's per-frame path: stepping, copying the frame and mixing the
// highlight take nothing from the heap once the menu and button are applied.
#include "base/tests/AllocationCounter.h"
#include "engine/preview/MixRenderer.h"
#include "engine/preview/tests/PreviewFakes.h"

#include <gtest/gtest.h>

namespace reelforge::test {
namespace {

// Presents without keeping a copy.
class CCountingChain : public CFakeBufferChain {
public:
    void present() override { ++presents; }
};

TEST(MixRendererAllocations, FramesWithAHighlightAllocateNothing) {
    auto document = parseDocument(R"(<menu><background><subpicture><rgb-index-map><entry rgb="#000000"/>
        <entry rgb="#ffffff"/></rgb-index-map></subpicture></background><buttons><button id="a">
        <rect x="0.1" y="0.1" width="0.5" height="0.5"/></button></buttons><color-schemes><color-scheme>
        <entry/><entry index="1" alpha="9"/></color-scheme></color-schemes></menu>)");
    const TiXmlElement* menu = document->RootElement();
    auto chain = peru::makeObject<CCountingChain>();
    auto video = peru::makeObject<CSolidClip>(0x204060u, 1000, 720, 576);
    auto highlight = peru::makeObject<CSolidClip>(0xFFFFFFu, 1000, 720, 576);
    auto pictures = peru::makeObject<CSubpictureSource>(
        highlight.get(), menu->FirstChildElement("background")->FirstChildElement("subpicture"));
    auto renderer = peru::makeObject<CMixRenderer>(chain.get(), video.get(), pictures.get(),
                                                   std::vector<uint32_t>(16, 0xFFD040u), false);
    renderer->setMenu(menu);
    renderer->setButton(menu->FirstChildElement("buttons")->FirstChildElement("button"));
    renderer->open();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(renderer->next());
        renderer->render();
    }
    ASSERT_NE(renderer->getHighlightRect(), SRect{});
    const int64_t before = peru_test::heapAllocations();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(renderer->next());
        renderer->render();
    }
    EXPECT_EQ(peru_test::heapAllocations() - before, 0);
    EXPECT_EQ(chain->presents, 53);
    // The mix did happen: 9 parts of the colour, 6 of the old pixel.
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(chain->getBackBuffer())[200 * 720 + 200];
    EXPECT_EQ(pixel & 0xFF, (9u * 0x40u + 6u * 0x60u) / 15u);
    renderer->close();
}

}  // namespace
}  // namespace reelforge::test
