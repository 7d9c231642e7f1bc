// The engine-wide adapter choice decides which back end a renderer creation makes.
#include <gtest/gtest.h>

#include "engine/core/RendererFactory.h"

namespace {

// Checks how the process-wide adapter choice and focus window steer the making of renderer
// factories. Both settings are global, so each test first builds this guard, which reads them on
// construction and puts them back in its destructor, even when an ASSERT returns early. Without it
// one test's choice would leak into the next.
struct AdapterChoiceRestorer {
    int32_t saved = reelforge::getGraphicsAdapterChoice();
    reelforge::WindowHandle window = reelforge::getFocusWindow();
    ~AdapterChoiceRestorer() {
        reelforge::setGraphicsAdapterChoice(saved);
        reelforge::setFocusWindow(window);
    }
};

TEST(RendererFactory, ChoiceOutsideHardwareAndSoftwareYieldsNoRenderer) {
    AdapterChoiceRestorer restore;
    for (int32_t choice : {2, -1, 7}) {
        reelforge::setGraphicsAdapterChoice(choice);
        EXPECT_EQ(reelforge::createRendererFactory(nullptr), nullptr) << choice;
    }
    // Here the choice is passed as an argument instead of being taken from the global setting.
    EXPECT_EQ(reelforge::createRendererFactoryFor(nullptr, 2), nullptr);
}

TEST(RendererFactory, SoftwareChoiceMakesAWorkingFactory) {
    AdapterChoiceRestorer restore;
    reelforge::setGraphicsAdapterChoice(1);
    auto factory = reelforge::createRendererFactory(nullptr);
    ASSERT_NE(factory, nullptr);
    EXPECT_TRUE(factory->checkAdapter());
    EXPECT_NE(factory->createRenderDevice(), nullptr);
}

TEST(RendererFactory, FocusWindowIsKeptForLaterCreations) {
    AdapterChoiceRestorer restore;
    // Only its address matters, as a window handle that can be recognised again.
    int dummy = 0;
    reelforge::setFocusWindow(&dummy);
    EXPECT_EQ(reelforge::getFocusWindow(), &dummy);
    reelforge::setGraphicsAdapterChoice(1);
    EXPECT_NE(reelforge::createRendererFactory(nullptr), nullptr);
}

}  // namespace
