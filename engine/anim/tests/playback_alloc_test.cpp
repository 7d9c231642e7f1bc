// Once warm, stepping a frame, reading it back and handing in a direct image make
// no heap allocations of the animation's own (the renderer's drawing is left out).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/tests/AllocationCounter.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/M3DAnimationFactory.h"
#include "engine/anim/tests/PlaybackFixtures.h"

namespace {

using namespace reelforge::test;

// Draws nothing: what remains is the animation's own frame path.
class CUndrawnAnimation : public reelforge::CM3DAnimation {
public:
    using CM3DAnimation::CM3DAnimation;
    void executeRenderInstructions(const RenderInstructions&) override {}
};

TEST(PlaybackAllocations, WarmFramesAllocateNothing) {
    // Adapter 1 is the software one; it is chosen before the factory is made.
    CAdapterChoice choice(1);
    auto factory = peru::makeObject<reelforge::CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    // A moving world and a direct-image target to hand pictures to.
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "alloc.m3danim";
    // The rectangle moves on every frame, because a still picture would be drawn once and then
    // repeated, bypassing the path measured here. At 25 frames a second, a length of 100 seconds
    // leaves room for the loops and the seek.
    std::ofstream(path) << "<m3danim length='100'><render-targets><render-target texture='direct-image-0' size='64'/>"
                           "</render-targets><worlds><world name='w'><rect><texture render-target='direct-image-0'/>"
                           "</rect><transforms><linear-animate length='100'><translate x='-0.5' dx='0.001'/>"
                           "</linear-animate></transforms></world></worlds><viewports><viewport name='v' world='w'>"
                           "<projection-transform><orthogonal/></projection-transform></viewport></viewports>"
                           "<render-instructions><render-to buffer='back' viewport='v'/></render-instructions>"
                           "</m3danim>";
    auto animation = peru::makeObject<CUndrawnAnimation>(nullptr, nullptr, nullptr, factory->getBackEnd(),
                                                         factory->getRenderDevice(), factory->getMutex(),
                                                         path.string(), 64, 48, 25, 1, 1, 1, nullptr);
    animation->open();
    // The description was read by open(), so the steps below do without the file.
    std::filesystem::remove(path);
    ASSERT_EQ(animation->getInputCount(), 1);
    const std::vector<uint8_t> picture(64 * 48 * 4, 0x80);
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    // Three rounds of exactly the calls measured below let buffers made on first use be allocated
    // before counting starts.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(animation->next());
        animation->getFrameBuffer(pixels, stride);
        animation->releaseFrameBuffer();
        animation->setInputImage(0, picture.data(), 64 * 4);
    }
    const int64_t before = peru_test::heapAllocations();
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(animation->next());
        animation->getFrameBuffer(pixels, stride);
        animation->releaseFrameBuffer();
        // The picture is the same each time, so this measures handing in an unchanged input, which
        // is compared with the kept one and not uploaded again.
        animation->setInputImage(0, picture.data(), 64 * 4);
    }
    EXPECT_EQ(peru_test::heapAllocations() - before, 0);
    // A seek steps the same way.
    const int64_t seekBefore = peru_test::heapAllocations();
    // The 103 steps so far end on frame 102, and 50 seconds is frame 1250. With over a thousand
    // frames between them, a single allocation per step would far exceed the 16 allowed for the
    // seek as a whole.
    animation->seek(50.0, true);
    EXPECT_EQ(animation->getTime(), 50.0);
    EXPECT_LE(peru_test::heapAllocations() - seekBefore, 16);
}

}  // namespace
