// The player with a real sound renderer: over the silent wave output it paces the frames by
// the sound; over an output that has no device it plays the frames silently by the clock.
#include "engine/audio/AudioRenderer.h"
#include "engine/preview/tests/PlayerFakes.h"
#include "engine/testsupport/AudioFakes.h"

#include "base/tests/ThreadTestHelpers.h"
#include "platform/waveout/TestBackend.h"

#include <gtest/gtest.h>

namespace {

using peru::makeObject;
using peru_test::eventually;
using reelforge::CAudioRenderer;
using reelforge::CPlayer;
using namespace reelforge::test;

// Seconds per frame, so the renderer's 100000 frames last 4000 s.
constexpr double kFrame = 0.04;
// Far from the animation's 4000 s, so the opened duration alone tells which of the two supplied
// the play information.
constexpr double kSoundSeconds = 3.0;

struct SPlayed {
    double duration = -1.0;
    int frames = 0;
    std::vector<std::string> events;
};

// Plays one entry until eight frames are drawn, then gathers what the listener heard. The results
// are read after stopThread, when no more frames or events can come in. The sound renderer gets
// the backend by address, so the caller keeps it alive for the whole call.
SPlayed playAFewFrames(waveout::Backend& backend) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto source = makeObject<CRampSource>(44100, static_cast<int64_t>(44100 * kSoundSeconds), 4410);
    auto sound = makeObject<CAudioRenderer>(source.get(), false, &backend);
    auto selector = makeObject<CPlaySelector>();
    selector->add(renderer.get(), sound.get());
    selector->index.store(0);
    auto log = makeObject<CPlayLog>();
    auto player = makeObject<CPlayer>();
    player->addListener(log.get());
    player->setSelector(selector.get());
    player->start();
    // A fatal ASSERT would not compile in a function that returns a value. After a timeout the run
    // is still stopped and handed back, and the callers' own frame checks fail too.
    EXPECT_TRUE(eventually([&] { return renderer->rendered.load() >= 8; }));
    player->stopThread();
    player->setSelector(nullptr);
    player->removeListener(log.get());
    SPlayed played;
    played.duration = log->openedDuration.load();
    played.frames = renderer->rendered.load();
    played.events = log->all();
    return played;
}

TEST(PlayerWithSound, PacesByTheSoundOverTheSilentOutput) {
    std::unique_ptr<waveout::Backend> silent = waveout::makeNullBackend();
    const SPlayed played = playAFewFrames(*silent);
    // The play information is the sound's: its duration, not the animation's 4000 s.
    EXPECT_DOUBLE_EQ(played.duration, kSoundSeconds);
    EXPECT_GE(played.frames, 8);
    // With position 0, rfind can match only at the start, so this rejects an event that begins
    // with "error", whatever code follows.
    for (const std::string& e : played.events) EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
}

TEST(PlayerWithSound, WithoutADeviceTheEntryPlaysSilentlyByTheClock) {
    waveout::TestBackend noDevice;
    noDevice.openResult = [](const waveout::Format&) { return waveout::kNoDriver; };
    const SPlayed played = playAFewFrames(noDevice);
    // Tried but not opened: the silence comes from the refused device, not from a sound that was
    // left out.
    EXPECT_GE(noDevice.tried.size(), 1u);
    EXPECT_EQ(noDevice.opens, 0);
    EXPECT_DOUBLE_EQ(played.duration, 100000 * kFrame);
    EXPECT_GE(played.frames, 8);
    for (const std::string& e : played.events) EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
}

}  // namespace
