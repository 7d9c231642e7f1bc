// The player's render loop with stand-in renderers, selectors and listeners on a clock that
// moves only when the render thread waits: starting, nothing selected, pause and resume,
// seeking, looping, errors, buffering, selector changes, suspend and restore.
#include "engine/preview/tests/PlayerFakes.h"

#include "base/object/Error.h"
#include "base/tests/ThreadTestHelpers.h"
#include "dvd/Error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

using peru::makeObject;
using peru::P;
using peru_test::eventually;
using reelforge::CError;
using reelforge::CPlayer;
using namespace reelforge::test;

// Seconds per frame. The 30 ms pacing limit and the seek tolerance of three frames below are
// chosen to fit it.
constexpr double kFrame = 0.04;

// Gives each test its own player, with a clock it can count waits on and a log that hears every
// notice from before the first start. The test body runs beside the render thread, so it waits for
// counters to reach a value and checks exact numbers once the thread is stopped or known to be
// idle.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { player->addListener(log.get()); }
    // Some tests end with the thread running and others have stopped it already; both are fine,
    // because a second stopThread does nothing. The thread goes first, so the log is taken off a
    // player that has gone quiet.
    void TearDown() override {
        player->stopThread();
        player->removeListener(log.get());
    }

    // A selector with one long entry, selected.
    P<CPlaySelector> selectOne(CPlayRenderer* renderer, CPlaySound* sound = nullptr) {
        auto selector = makeObject<CPlaySelector>();
        selector->add(renderer, sound);
        selector->index.store(0);
        // Handed over last, with the entry and the index already in place, because the thread may
        // be running and could otherwise see a half-filled selector.
        player->setSelector(selector.get());
        return selector;
    }
    // The thread goes on drawing between two looks at the counter, so a true result means at least
    // this many frames, not exactly this many.
    bool framesReach(CPlayRenderer& renderer, int count) {
        return eventually([&] { return renderer.rendered.load() >= count; });
    }
    // Lets the paused thread time out this many more times.
    bool pausedPolls(int count) {
        // Counting starts at the present end of the wait record, so earlier polls do not help. The
        // paused wait is recognised by its three objects and 200 ms, which sets it apart from the
        // one-object waits for stop and pacing. Once this returns true, the thread has had that
        // many chances to draw a frame it should not.
        const size_t from = services.waitCount();
        return eventually([&] { return services.countSince(from, 3, 200, true) >= count; });
    }

    // Declared before the player, which keeps its address: members are destroyed in reverse order,
    // so the services outlive the player.
    CVirtualServices services;
    P<CPlayer> player = makeObject<CPlayer>(&services);
    P<CPlayLog> log = makeObject<CPlayLog>();
};

TEST_F(PlayerTest, StartTwiceMakesOneThreadAndStopEndsIt) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto selector = selectOne(renderer.get());
    player->start();
    player->start();
    ASSERT_TRUE(framesReach(*renderer, 5));
    EXPECT_TRUE(player->hasThread());
    EXPECT_EQ(player->getState(), CPlayer::kPlaying);
    player->stopThread();
    EXPECT_FALSE(player->hasThread());
    EXPECT_EQ(player->getState(), CPlayer::kStopped);
    // Two calls of start, yet one thread and one opening: the second call finds the thread there
    // and adds nothing.
    EXPECT_EQ(log->count("threadStarted"), 1);
    EXPECT_EQ(log->count("opening 0"), 1);
    EXPECT_EQ(log->count("started"), 1);
    EXPECT_EQ(log->count("closed"), 1);
    EXPECT_EQ(renderer->opens.load(), 1);
    EXPECT_EQ(renderer->closes.load(), 1);
    EXPECT_EQ(selector->activations.load(), 1);
    EXPECT_EQ(selector->deactivations.load(), 1);
    // These equalities hold only because the thread has stopped. While it ran, a frame could lie
    // between its two notices and the counts would differ by one.
    EXPECT_EQ(log->count("before"), renderer->rendered.load());
    EXPECT_EQ(log->count("after"), renderer->rendered.load());

    // A new start after the stop is a new thread.
    player->start();
    // The log was not cleared, so 2 means one thread from each of the two runs.
    ASSERT_TRUE(eventually([&] { return log->count("threadStarted") == 2; }));
    player->stopThread();
    player->stopThread();
    EXPECT_EQ(log->count("threadStarted"), 2);
}

TEST_F(PlayerTest, WithoutAThreadStopAndPauseReturnAtOnce) {
    player->stopThread();
    player->pause();
    player->resume();
    EXPECT_EQ(player->getState(), CPlayer::kStopped);
    // No wait was made, so pause did not sit waiting for an answer that no thread could give.
    EXPECT_EQ(services.waitCount(), 0u);
    EXPECT_TRUE(log->all().empty());
}

TEST_F(PlayerTest, NothingSelectedIsToldOncePerChangeAndPolledEveryQuarterSecond) {
    player->start();
    // No selector at all: nothing changes, nothing is told, the state stays paused.
    ASSERT_TRUE(eventually([&] { return services.countSince(0, 1, 250, true) >= 5; }));
    EXPECT_EQ(log->count("nothingSelected"), 0);
    EXPECT_EQ(player->getState(), CPlayer::kPaused);

    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto selector = makeObject<CPlaySelector>();
    selector->add(renderer.get());
    player->setSelector(selector.get());
    ASSERT_TRUE(eventually([&] { return log->count("nothingSelected") == 1; }));
    size_t from = services.waitCount();
    ASSERT_TRUE(eventually([&] { return services.countSince(from, 1, 250, true) >= 5; }));
    // At least five more passes went by without a second notice, so it follows the change of
    // selector and not the pass.
    EXPECT_EQ(log->count("nothingSelected"), 1);
    EXPECT_EQ(player->getState(), CPlayer::kPaused);
    // Each pass waits for stop 250 ms; no frame pacing wait happens in between.
    for (const SWait& w : services.waitsSince(from)) {
        // A wait of 0 ms just looks whether stop is set. A pacing wait for these frames would be
        // some other length, up to about 40 ms, and would fail here.
        if (w.count == 1) { EXPECT_TRUE(w.milliseconds == 0 || w.milliseconds == 250) << w.milliseconds; }
        else EXPECT_EQ(w.milliseconds, 200);
    }
    // The entry has been in the selector all along; it stays undrawn until the index names it.
    EXPECT_EQ(renderer->rendered.load(), 0);

    selector->index.store(0);
    ASSERT_TRUE(framesReach(*renderer, 3));
    EXPECT_EQ(player->getState(), CPlayer::kPlaying);
    selector->index.store(-1);
    ASSERT_TRUE(eventually([&] { return log->count("nothingSelected") == 2; }));
    // The state is waited for separately, since the notice may be heard before the state has
    // changed. The closing below is read without waiting, so it has to be complete by now.
    ASSERT_TRUE(eventually([&] { return player->getState() == CPlayer::kPaused; }));
    EXPECT_EQ(log->count("closed"), 1);
    EXPECT_EQ(renderer->closes.load(), 1);
    from = services.waitCount();
    ASSERT_TRUE(eventually([&] { return services.countSince(from, 1, 250, true) >= 3; }));
    EXPECT_EQ(log->count("nothingSelected"), 2);
}

TEST_F(PlayerTest, PauseThenResumeGoesOnFromTheAnimationsTime) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto selector = selectOne(renderer.get());
    player->start();
    ASSERT_TRUE(framesReach(*renderer, 10));
    player->pause();
    const int before = renderer->rendered.load();
    // 20 polls of 200 ms: four seconds on the clock.
    ASSERT_TRUE(pausedPolls(20));
    EXPECT_EQ(player->getState(), CPlayer::kPaused);
    // One frame may still be finishing when the count is taken after pause. Twenty polls later the
    // count has settled, so it is read again as the base for the resumed frames.
    EXPECT_LE(renderer->rendered.load(), before + 1);
    const int paused = renderer->rendered.load();

    const size_t from = services.waitCount();
    player->resume();
    ASSERT_TRUE(framesReach(*renderer, paused + 6));
    EXPECT_EQ(player->getState(), CPlayer::kPlaying);
    // The clock restarted: frames are a frame apart again instead of catching up four
    // seconds without a pause.
    int paced = 0;
    // Adds 1 for each one-object wait of 30 ms or more, a little under the 40 ms between frames.
    // Six further frames leave about five gaps, of which four must be paced. Had the clock run on
    // through the pause, 4 s / 0.04 s = 100 frames would be overdue and the waits would shrink to
    // nothing.
    for (const SWait& w : services.waitsSince(from)) paced += w.count == 1 && w.milliseconds >= 30;
    EXPECT_GE(paced, 4);
    // And no frame was skipped.
    const std::vector<double> times = renderer->times();
    for (size_t i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], kFrame, 1e-9) << i;
}

TEST_F(PlayerTest, SeekWhilePlayingShowsTheFrameAtThePositionNext) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto selector = selectOne(renderer.get());
    player->start();
    ASSERT_TRUE(framesReach(*renderer, 3));
    player->seek(2.0);
    // The value is negative until a frame has been drawn after the seek, so this waits for that
    // frame and not just for the seek.
    ASSERT_TRUE(eventually([&] { return renderer->frameAfterSeek() >= 0.0; }));
    const double shown = renderer->frameAfterSeek();
    EXPECT_GE(shown, 2.0 - 1e-9);
    // Up to 2.12 s is accepted, which leaves room for a few frames around the seek; the lower
    // limit gives way only to rounding.
    EXPECT_LT(shown, 2.0 + 3 * kFrame);
    player->stopThread();
    EXPECT_EQ(renderer->seekTimes(), std::vector<double>{2.0});
    // seekFlags is a plain vector that the render thread fills, so it is read after the stop.
    // Comparing whole vectors also shows that the one request reached the renderer exactly once.
    EXPECT_EQ(renderer->seekFlags, std::vector<bool>{false});
}

TEST_F(PlayerTest, SeekWhilePausedWaitsForWakeOrResume) {
    for (bool byWake : {true, false}) {
        SCOPED_TRACE(byWake ? "wake" : "resume");
        auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
        auto selector = selectOne(renderer.get());
        player->start();
        ASSERT_TRUE(framesReach(*renderer, 3));
        player->pause();
        player->seek(3.0);
        ASSERT_TRUE(pausedPolls(10));
        // Ten polls are two seconds on the clock, and the position is still pending: a paused
        // thread does not take it up by timing out.
        EXPECT_TRUE(renderer->seekTimes().empty());
        const int before = renderer->rendered.load();
        if (byWake) {
            // One pass takes the seek without drawing; the next wake draws one frame.
            player->wake();
            ASSERT_TRUE(eventually([&] { return renderer->seekTimes().size() == 1; }));
            // Gives a frame drawn by mistake time to appear. Without these polls the unchanged
            // count could simply have been read too early.
            ASSERT_TRUE(pausedPolls(3));
            EXPECT_EQ(renderer->rendered.load(), before);
            player->wake();
            ASSERT_TRUE(framesReach(*renderer, before + 1));
            ASSERT_TRUE(pausedPolls(3));
            EXPECT_EQ(renderer->rendered.load(), before + 1);
        } else {
            player->resume();
            ASSERT_TRUE(framesReach(*renderer, before + 3));
        }
        const double shown = renderer->frameAfterSeek();
        EXPECT_GE(shown, 3.0 - 1e-9);
        EXPECT_LT(shown, 3.0 + 3 * kFrame);
        // The next round needs a new thread, and start would do nothing while this one is there.
        // It also lets the next selector be taken at once.
        player->stopThread();
    }
}

TEST_F(PlayerTest, AnEntryThatEndsStartsAgainAndTellsLooped) {
    auto renderer = makeObject<CPlayRenderer>(4, kFrame);
    auto selector = selectOne(renderer.get());
    player->start();
    ASSERT_TRUE(framesReach(*renderer, 10));
    player->stopThread();
    const std::vector<double> times = renderer->times();
    // Frame times repeat every four frames: frame 3 is at 0.12, frame 4 back at 0 and frame 5 at
    // 0.04. Ten frames need two rewinds, before frames 4 and 8, hence the lower limit of 2 for the
    // notices.
    for (size_t i = 0; i < 10; ++i) EXPECT_NEAR(times[i], (i % 4) * kFrame, 1e-9) << i;
    EXPECT_GE(log->count("looped"), 2);
    EXPECT_EQ(log->count("looped"), renderer->rewinds.load());
    // No move to another entry: it was opened once.
    EXPECT_EQ(log->count("opening 0"), 1);
    EXPECT_EQ(renderer->opens.load(), 1);
}

TEST_F(PlayerTest, SoundThatCannotOpenOnlySilencesTheEntry) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto sound = makeObject<CPlaySound>();
    // Failing to open with code 30 is forgiven and the entry plays on.
    // SoundThatFailsOtherwiseEndsTheThread uses 31, which is not.
    sound->openCode = 30;
    auto selector = selectOne(renderer.get(), sound.get());
    player->start();
    ASSERT_TRUE(framesReach(*renderer, 5));
    player->stopThread();
    EXPECT_EQ(sound->opens.load(), 1);
    EXPECT_DOUBLE_EQ(sound->bufferLength.load(), 1.0);
    // Paced by the clock: the play information is the animation's.
    EXPECT_EQ(services.audioPacedTimings.load(), 0);
    EXPECT_DOUBLE_EQ(log->openedDuration.load(), 100000 * kFrame);
    for (const std::string& e : log->all()) EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
    // Dropped: the closing of the entry leaves it alone.
    EXPECT_EQ(sound->closes.load(), 0);
}

TEST_F(PlayerTest, MuteAndVolumeReachTheSound) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    // A caching renderer is paced by the clock even with sound.
    renderer->caching = true;
    auto sound = makeObject<CPlaySound>();
    auto selector = selectOne(renderer.get(), sound.get());
    player->start();
    ASSERT_TRUE(framesReach(*renderer, 2));
    EXPECT_EQ(services.audioPacedTimings.load(), 0);
    EXPECT_EQ(sound->mute.load(), 0);
    player->setMute(true);
    player->setVolume(0.25);
    EXPECT_TRUE(player->isMuted());
    EXPECT_DOUBLE_EQ(player->getVolume(), 0.25);
    // The getters answer from the player at once, but the sound is reached later, by the running
    // thread, so it has to be waited for. Comparing with == is exact here, as 0.25 has an exact
    // binary form.
    ASSERT_TRUE(eventually([&] { return sound->mute.load() == 1 && sound->volume.load() == 0.25; }));
    player->stopThread();
    EXPECT_EQ(sound->closes.load(), 1);
}

// What goes wrong, where, and the engine error the listeners get.
struct SFault {
    const char* name;
    // Chooses which of the renderer's two hooks gets raise: drawing a frame, or opening.
    bool whileDrawing;
    std::function<void()> raise;
    int32_t code;
};

TEST_F(PlayerTest, AnyErrorEndsTheThreadWithOnError) {
    // An engine error keeps its own code, here 7. Everything else is translated: the base library
    // gives 33, exhausted memory 34, and the DVD layer, other standard exceptions and unknown
    // types 32, so the DVD error's own 5 is lost. bad_alloc is itself a std::exception and must be
    // caught ahead of the general case, or it would come out as 32.
    const SFault faults[] = {
        {"engine error", false, [] { throw CError(7, 0, static_cast<const char*>(nullptr)); }, 7},
        {"DVD layer", false, [] { throw dms::CError(5, u"disc layer"); }, 32},
        {"base library", false, [] { throw peru::CError(peru::String("base")); }, 33},
        {"out of memory", false, [] { throw std::bad_alloc(); }, 34},
        {"standard", false, [] { throw std::runtime_error("standard"); }, 32},
        {"anything", false, [] { throw 5; }, 32},
        {"out of memory while drawing", true, [] { throw std::bad_alloc(); }, 34},
    };
    for (const SFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A fresh log for each round, since the fixture's log adds up over all rounds and several
        // faults share a code.
        auto local = makeObject<CPlayLog>();
        player->addListener(local.get());
        auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
        (fault.whileDrawing ? renderer->renderFault : renderer->openFault) = fault.raise;
        auto selector = selectOne(renderer.get());
        player->start();
        ASSERT_TRUE(eventually([&] { return local->count("error " + std::to_string(fault.code)) == 1; }));
        // The thread has ended: a pause does not wait, the state stays until the stop.
        player->pause();
        // The thread's work is over, but the player holds on to it until stopThread, which is
        // still needed before another start.
        EXPECT_TRUE(player->hasThread());
        EXPECT_EQ(renderer->closes.load(), 1) << "what the entry opened is closed";
        // The renderer counts a frame even when drawing it throws, so the drawing fault shows 1
        // and the opening faults 0.
        EXPECT_EQ(renderer->rendered.load(), fault.whileDrawing ? 1 : 0);
        player->stopThread();
        EXPECT_EQ(player->getState(), CPlayer::kStopped);
        EXPECT_EQ(local->count("state 2 1"), 1);
        player->removeListener(local.get());
    }
}

TEST_F(PlayerTest, SoundThatFailsOtherwiseEndsTheThread) {
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto sound = makeObject<CPlaySound>();
    sound->openCode = 31;
    auto selector = selectOne(renderer.get(), sound.get());
    player->start();
    ASSERT_TRUE(eventually([&] { return log->count("error 31") == 1; }));
    // The sound is opened before the entry is announced as opened, so a fatal failure there leaves
    // listeners with the error alone.
    EXPECT_EQ(log->count("opened 0"), 0);
    EXPECT_EQ(renderer->rendered.load(), 0);
}

TEST_F(PlayerTest, BufferingHoldsTheFramesBack) {
    P<CScriptTiming> timing = makeObject<CScriptTiming>(3);
    // Has to be in place before start, because the thread asks for a timing when it opens the
    // entry. One scripted object serves as both timing and play information. The lambda holds the
    // local by reference, so the thread is stopped before the test ends.
    services.makeTiming = [&](P<reelforge::IRenderTiming>& t, P<reelforge::IPlayInfo>& i, reelforge::IAnimationRenderer*,
                              reelforge::IAudioRenderer*) {
        t = timing;
        i = timing;
    };
    auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
    auto selector = selectOne(renderer.get());
    player->start();
    ASSERT_TRUE(eventually([&] { return timing->rendered.load() >= 3; }));
    player->stopThread();
    EXPECT_EQ(timing->bufferingStarts.load(), 1);
    EXPECT_EQ(timing->bufferings.load(), 3);
    EXPECT_EQ(timing->bufferingEnds.load(), 1);
    // Three passes of buffering make one change into that state and one back, not three of each.
    EXPECT_EQ(log->count("state 3 1"), 1);
    EXPECT_EQ(log->count("state 1 3"), 1);
    // While buffering the timing is not resumed: only the passes after the first frame resume it.
    EXPECT_EQ(timing->resumes.load(), timing->rendered.load() - 1);
}

TEST_F(PlayerTest, AReplacedSelectorIsTakenOverAndAllCanBeLetGo) {
    auto first = makeObject<CPlayRenderer>(100000, kFrame);
    auto second = makeObject<CPlayRenderer>(100000, kFrame);
    auto a = selectOne(first.get());
    player->start();
    ASSERT_TRUE(framesReach(*first, 3));
    auto b = selectOne(second.get());
    ASSERT_TRUE(framesReach(*second, 3));
    EXPECT_EQ(first->closes.load(), 1);
    EXPECT_EQ(a->deactivations.load(), 1);
    EXPECT_EQ(b->activations.load(), 1);
    EXPECT_EQ(log->count("closed"), 1);
    // Both selectors have index 0, so the second opening comes from the exchanged selector and not
    // from a changed index.
    EXPECT_EQ(log->count("opening 0"), 2);

    // Taking the selector away closes the entry and counts as a change.
    player->setSelector(nullptr);
    ASSERT_TRUE(eventually([&] { return log->count("nothingSelected") == 1; }));
    // Read without waiting, so the entry must be closed before the notice goes out.
    EXPECT_EQ(second->closes.load(), 1);
    player->stopThread();
    // A count of 1 is the test's own reference. It is checked after the stop, when the thread can
    // no longer be holding one too.
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 1);

    // Without a thread a selector is taken at once, and null lets it go at once.
    player->setSelector(a.get());
    EXPECT_EQ(a->getRefCount(), 2);
    player->setSelector(nullptr);
    EXPECT_EQ(a->getRefCount(), 1);

    // Handed over while a thread runs, then the thread is stopped: let go as well.
    player->start();
    // Whether the thread gets to take b over before the stop is left to chance. Setting null must
    // release it in both cases, taken or still waiting to be taken.
    player->setSelector(b.get());
    player->stopThread();
    player->setSelector(nullptr);
    EXPECT_EQ(b->getRefCount(), 1);
}

TEST_F(PlayerTest, ARemovedListenerHearsNoMore) {
    auto other = makeObject<CPlayLog>();
    player->addListener(other.get());
    // Adding it twice must not register it twice, or the single removal below would leave one
    // registration that still hears the stop.
    player->addListener(other.get());
    player->start();
    ASSERT_TRUE(eventually([&] { return other->count("threadStarted") == 1; }));
    player->removeListener(other.get());
    // Read while the thread still runs, so the check below also needs removeListener to return
    // only when no notice to this listener is under way.
    const size_t heard = other->all().size();
    player->stopThread();
    EXPECT_EQ(other->all().size(), heard);
    EXPECT_EQ(log->count("state 2 1") + log->count("state 2 0"), 1);
}

enum class EBefore { Playing, Paused, NeverStarted, StoppedAfterPlaying };

TEST_F(PlayerTest, SuspendAndRestoreBringBackWhatWas) {
    // The rounds share one player, so what a suspend saves must replace what earlier rounds left:
    // NeverStarted follows two rounds that had a thread and must still come back without one.
    for (EBefore before : {EBefore::Playing, EBefore::Paused, EBefore::NeverStarted, EBefore::StoppedAfterPlaying}) {
        SCOPED_TRACE(static_cast<int>(before));
        auto renderer = makeObject<CPlayRenderer>(100000, kFrame);
        auto selector = selectOne(renderer.get());
        if (before != EBefore::NeverStarted) {
            player->start();
            ASSERT_TRUE(framesReach(*renderer, 3));
        }
        if (before == EBefore::Paused) player->pause();
        if (before == EBefore::StoppedAfterPlaying) player->stopThread();

        player->suspend();
        EXPECT_FALSE(player->hasThread());
        EXPECT_EQ(player->getState(), CPlayer::kStopped);
        // No thread is left after suspend, so this count is final and later frames are the work of
        // restore.
        const int drawn = renderer->rendered.load();
        player->restore();

        switch (before) {
            case EBefore::Playing:
                ASSERT_TRUE(framesReach(*renderer, drawn + 3));
                EXPECT_EQ(player->getState(), CPlayer::kPlaying);
                break;
            case EBefore::Paused: {
                EXPECT_TRUE(player->hasThread());
                // Checked straight after restore, without waiting, so restore must return with the
                // new thread already paused.
                EXPECT_EQ(player->getState(), CPlayer::kPaused);
                // The first five polls let the restored thread settle, whatever it draws on its
                // way into the pause. The next five, a second on the clock, must add no frame.
                ASSERT_TRUE(pausedPolls(5));
                const int still = renderer->rendered.load();
                ASSERT_TRUE(pausedPolls(5));
                EXPECT_EQ(renderer->rendered.load(), still);
                break;
            }
            // Both cases without a thread before the suspend: restore must not start one, even
            // though an entry is selected and could play.
            default:
                EXPECT_FALSE(player->hasThread());
                EXPECT_EQ(player->getState(), CPlayer::kStopped);
                break;
        }
        player->stopThread();
    }
}

TEST_F(PlayerTest, RestoreWithNothingSavedDoesNothing) {
    player->restore();
    EXPECT_FALSE(player->hasThread());
    EXPECT_EQ(player->getState(), CPlayer::kStopped);
}

}  // namespace
