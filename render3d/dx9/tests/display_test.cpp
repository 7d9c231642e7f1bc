/*
 * Checks surfaces and display contexts through the factory interfaces: target and depth buffer
 * sizes, locking for read back, swap chain choice and the result of a present. The fixture gives
 * each test a new software factory, while the two window tests make their own after registering
 * their windows. Casts to the concrete classes reach state that the tests compare directly, such
 * as the depth buffer and the read-back copy.
 */
#include "Dx9TestSupport.h"

namespace m3d::dx9 {
namespace {

class m3dDx9Display : public ::testing::Test {
protected:
    void SetUp() override {
        test::forgetDisplay();
        factory = createSoftwareFactory(nullptr);
    }
    peru::P<IFactory> factory;
};

TEST_F(m3dDx9Display, OffscreenStartsAtOnePixelAndResizes) {
    peru::P<IOffscreenDisplayContext> context = factory->createOffscreenDisplayContext();
    peru::P<ISurface> surface = context->getSurface();
    EXPECT_EQ(surface->getWidth(), 1);
    EXPECT_EQ(surface->getHeight(), 1);
    auto* offscreen = peru::tryCast<COffscreenDisplayContext>(context.get());
    ASSERT_NE(offscreen, nullptr);
    gpu9::SurfaceDesc depth;
    ASSERT_NE(offscreen->getDepthBuffer(), nullptr);
    ASSERT_EQ(offscreen->getDepthBuffer()->describe(depth), gpu9::ok);
    EXPECT_EQ(depth.format, gpu9::Format::d16);
    EXPECT_EQ(depth.width, 1u);
    EXPECT_EQ(depth.height, 1u);
    context->setSize(720, 576);
    EXPECT_EQ(context->getSurface()->getWidth(), 720);
    EXPECT_EQ(context->getSurface()->getHeight(), 576);
    // The depth buffer is asked for again after the resize, so the check holds whether setSize
    // replaces it or not. It has to follow the colour target to 720 x 576.
    ASSERT_EQ(offscreen->getDepthBuffer()->describe(depth), gpu9::ok);
    EXPECT_EQ(depth.width, 720u);
    EXPECT_EQ(depth.height, 576u);
}

// The copy's identity is compared by pointer. Holding first keeps the old surface alive, so a new
// copy cannot land at the same address and pass for the old one.
TEST_F(m3dDx9Display, ReadBackCopyIsReusedUntilTheSizeChanges) {
    peru::P<IOffscreenDisplayContext> context = factory->createOffscreenDisplayContext();
    context->setSize(8, 4);
    peru::P<ISurface> surface = context->getSurface();
    auto* dx = peru::tryCast<CSurface>(surface.get());
    ASSERT_NE(dx, nullptr);
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    surface->lockPixels(&pixels, &pitch);
    // A row of 8 four-byte pixels needs 32 bytes; the pitch may be larger, so readers must step by
    // pitch and not by width.
    EXPECT_GE(pitch, 8 * 4);
    const std::shared_ptr<gpu9::Surface> first = dx->getReadBackCopy();
    ASSERT_NE(first, nullptr);
    surface->lockPixels(&pixels, &pitch);  // releases the earlier lock first
    EXPECT_EQ(dx->getReadBackCopy(), first);
    surface->unlockPixels();
    // The surface was fetched before this resize and is used after it, so it must follow the
    // context's new size. Only the width changes, which is enough to need a new copy.
    context->setSize(6, 4);
    surface->lockPixels(&pixels, &pitch);
    EXPECT_NE(dx->getReadBackCopy(), first);
    gpu9::SurfaceDesc desc;
    ASSERT_EQ(dx->getReadBackCopy()->describe(desc), gpu9::ok);
    EXPECT_EQ(desc.width, 6u);
    surface->unlockPixels();
}

// Covers a surface never locked and one unlocked twice after a lock. There is no value to compare:
// the test passes if no call throws or crashes.
TEST_F(m3dDx9Display, UnlockWithoutLockDoesNothing) {
    peru::P<IOffscreenDisplayContext> context = factory->createOffscreenDisplayContext();
    peru::P<ISurface> surface = context->getSurface();
    surface->unlockPixels();
    surface->unlockPixels();
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    surface->lockPixels(&pixels, &pitch);
    surface->unlockPixels();
    surface->unlockPixels();
    SUCCEED();
}

TEST_F(m3dDx9Display, FactorySurfaceHasNoTargetUntilSized) {
    peru::P<ISurface> surface = factory->createSurface();
    EXPECT_EQ(surface->getWidth(), 0);
    EXPECT_EQ(surface->getHeight(), 0);
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    EXPECT_THROW(surface->lockPixels(&pixels, &pitch), CError);
    surface->setSize(3, 5);
    EXPECT_EQ(surface->getWidth(), 3);
    EXPECT_EQ(surface->getHeight(), 5);
}

// The windows are told apart by the addresses of the two statics; their equal values play no part.
TEST_F(m3dDx9Display, FirstWindowUsesTheDevicesOwnSwapChain) {
    static const int windowA = 0, windowB = 0;
    std::vector<std::pair<uint32_t, uint32_t>> presented;
    gpu9::registerWindow(&windowA, 16, 8, [&](const uint8_t*, uint32_t w, uint32_t h, uint32_t) {
        presented.emplace_back(w, h);
    });
    gpu9::registerWindow(&windowB, 4, 4, [](const uint8_t*, uint32_t, uint32_t, uint32_t) {});
    {
        // The inner block ends the lives of the factory and contexts before their windows are
        // unregistered below.
        peru::P<IFactory> fresh = createSoftwareFactory(nullptr);
        peru::P<IWindowDisplayContext> first = fresh->createWindowDisplayContext(&windowA);
        peru::P<IWindowDisplayContext> second = fresh->createWindowDisplayContext(&windowB);
        EXPECT_TRUE(peru::tryCast<CWindowDisplayContext>(first.get())->usesOwnSwapChain());
        EXPECT_FALSE(peru::tryCast<CWindowDisplayContext>(second.get())->usesOwnSwapChain());
        EXPECT_EQ(first->getSurface()->getWidth(), 16);
        EXPECT_EQ(second->getSurface()->getWidth(), 4);
        EXPECT_EQ(first->present(), gpu9::ok);
        // Has to be an ASSERT, because the next line indexes the vector.
        ASSERT_EQ(presented.size(), 1u);
        EXPECT_EQ(presented[0], std::make_pair(16u, 8u));
        // A reset must leave the context usable, with the window's size kept and presenting still
        // working.
        first->reset();
        EXPECT_EQ(first->getSurface()->getWidth(), 16);
        EXPECT_EQ(first->present(), gpu9::ok);
    }
    gpu9::unregisterWindow(&windowA);
    gpu9::unregisterWindow(&windowB);
}

TEST_F(m3dDx9Display, PresentReportsFailureInsteadOfThrowing) {
    static const int window = 0;
    gpu9::registerWindow(&window, 4, 4, [](const uint8_t*, uint32_t, uint32_t, uint32_t) {});
    peru::P<IFactory> fresh = createSoftwareFactory(nullptr);
    peru::P<IWindowDisplayContext> context = fresh->createWindowDisplayContext(&window);
    // Unregistering after the context exists makes the present itself fail, not the creation. The
    // failure comes back as a negative result.
    gpu9::unregisterWindow(&window);
    EXPECT_LT(context->present(), 0);
}

}  // namespace
}  // namespace m3d::dx9
