// Once an entry plays, a pass of the render loop (waits, notices, drawing through the
// timing) makes no heap allocation of its own.
#include "engine/preview/tests/PlayerFakes.h"

#include "base/tests/AllocationCounter.h"
#include "base/tests/ThreadTestHelpers.h"

#include <gtest/gtest.h>

namespace {

using peru::makeObject;
using peru::P;
using reelforge::CPlayer;
using namespace reelforge::test;

// Timings made by the script; waits and sleeps are the real ones.
class CScriptServices : public reelforge::CPlayerServices {
public:
    void createTiming(P<reelforge::IRenderTiming>& made, P<reelforge::IPlayInfo>& info, reelforge::IAnimationRenderer*,
                      reelforge::IAudioRenderer*) override {
        made = timing;
        info = timing;
    }
    P<CScriptTiming> timing = makeObject<CScriptTiming>(0);
};

// Counts without allocating.
class CCountingListener : public peru::CObject, public virtual reelforge::IPlayerListener {
public:
    void onThreadStarted() override {}
    void onNothingSelected() override {}
    void onOpening(int32_t) override {}
    void onOpened(int32_t, reelforge::IPlayInfo*) override {}
    void onStarted() override {}
    void onLooped() override {}
    void onBeforeFrame() override { ++frames; }
    void onAfterFrame() override {}
    void onClosed() override {}
    void onStateChanged(int32_t, int32_t) override {}
    void onError(const reelforge::CError&) override { ++errors; }
    std::atomic<int> frames{0};
    std::atomic<int> errors{0};
};

TEST(PlayerAllocations, WarmPassesAllocateNothing) {
    CScriptServices services;
    // No pacing wait: one pass a millisecond.
    services.timing->delay = 0.0;
    auto renderer = makeObject<CPlayRenderer>(100000, 0.04);
    auto sound = makeObject<CPlaySound>();
    // Paced by the clock all the same: the script makes the timing.
    auto selector = makeObject<CPlaySelector>();
    selector->add(renderer.get(), sound.get());
    selector->index.store(0);
    auto listener = makeObject<CCountingListener>();
    auto player = makeObject<CPlayer>(&services);
    player->addListener(listener.get());
    player->setSelector(selector.get());
    player->start();
    ASSERT_TRUE(peru_test::eventually([&] { return services.timing->rendered.load() >= 5; }));
    const int64_t before = peru_test::heapAllocations();
    const int warm = services.timing->rendered.load();
    ASSERT_TRUE(peru_test::eventually([&] { return services.timing->rendered.load() >= warm + 100; }));
    const int64_t allocated = peru_test::heapAllocations() - before;
    player->stopThread();
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(listener->errors.load(), 0);
    EXPECT_GE(listener->frames.load(), warm + 100);
    player->removeListener(listener.get());
}

}  // namespace
