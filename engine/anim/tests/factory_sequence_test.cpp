// The 3D animation factory's job elements and the sequences it makes: transitions
// wired to the animations around them, the sequence clock, seeking and the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/object/Cast.h"
#include "engine/core/Error.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/M3DAnimationFactory.h"
#include "engine/anim/M3DAnimationSequence.h"
#include "engine/anim/tests/PlaybackFixtures.h"

namespace {

using reelforge::CError;
using reelforge::CM3DAnimation;
using reelforge::CM3DAnimationFactory;
using reelforge::CM3DAnimationSequence;
using reelforge::IAnimationExtractor;
using namespace reelforge::test;

// An empty list gives a sequence element without children, which the test of a played-out sequence
// uses.
std::string sequenceOf(const std::vector<std::string>& files) {
    std::string xml = "<video><m3danim-sequence>";
    for (const std::string& file : files) xml += videoElement(file);
    return xml + "</m3danim-sequence></video>";
}

class FactorySequenceTest : public testing::Test {
protected:
    // The choice is a member declared before the factory, so it is in force when the factory is
    // made and is put back after the factory is gone.
    FactorySequenceTest() : m_choice(1) {
        m_pFactory = peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    }

    peru::P<CM3DAnimationSequence> sequence(const std::vector<std::string>& files) {
        peru::P<IAnimationExtractor> made = create(*m_pFactory, sequenceOf(files));
        peru::P<CM3DAnimationSequence> result(peru::tryCast<CM3DAnimationSequence>(made.get()));
        // A function that returns a value cannot use ASSERT, so after a failed cast the caller
        // receives a null pointer.
        EXPECT_TRUE(result);
        return result;
    }

    CAdapterChoice m_choice;
    peru::P<CM3DAnimationFactory> m_pFactory;
};

TEST_F(FactorySequenceTest, ElementsThatNameNoDescriptionAreRefused) {
    // The inner sequence is well formed by itself; what gets it refused is standing inside another
    // one.
    const std::string nested = "<video><m3danim-sequence><video><m3danim-sequence>" + videoElement("solid.m3danim") +
                               "</m3danim-sequence></video></m3danim-sequence></video>";
    // These are near misses: an ending that goes on, one that is doubled, one in capitals, an
    // empty or absent source, a sequence that is not the first child, and bare text.
    const char* const cases[] = {
        "<video src='x.m3danim.bak'/>",
        "<video src='a.m3danim.m3danim'/>",
        "<video src='a.M3DANIM'/>",
        "<video src=''/>",
        "<video/>",
        "<video><other/><m3danim-sequence/></video>",
        "<video>text only</video>",
    };
    for (const char* xml : cases) {
        try {
            create(*m_pFactory, xml);
            // This line is reached just when the element was accepted, and the message names which
            // one. The loop then carries on with the remaining cases.
            ADD_FAILURE() << "no error for " << xml;
        } catch (const CError& error) {
            EXPECT_EQ(error.getCode(), 17) << xml;
            EXPECT_NE(std::string(error.getXML()).find("InvalidFileFormat"), std::string::npos) << error.getXML();
        }
    }
    // Sequences do not nest.
    EXPECT_THROW(create(*m_pFactory, nested), CError);
}

TEST_F(FactorySequenceTest, SourceWinsOverASequenceChild) {
    // The durations tell the two descriptions apart: moving.m3danim lasts 2 s and solid.m3danim
    // 0.4 s.
    peru::P<IAnimationExtractor> made = create(
        *m_pFactory, "<video src='" + dataPath("moving.m3danim") + "'>" +
                         "<m3danim-sequence>" + videoElement("solid.m3danim") + "</m3danim-sequence></video>");
    ASSERT_TRUE(peru::tryCast<CM3DAnimation>(made.get()));
    EXPECT_FALSE(peru::tryCast<CM3DAnimationSequence>(made.get()));
    EXPECT_EQ(made->getDuration(), 2.0);
}

TEST_F(FactorySequenceTest, AnAdapterChoiceWithoutRendererIsAnError) {
    // This overrides the fixture's choice of 1 within the test and restores it on leaving.
    CAdapterChoice none(2);
    try {
        peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
        ADD_FAILURE() << "a factory without a renderer";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 22);
    }
}

TEST_F(FactorySequenceTest, ReleasedResourcesDoNotStopPlayback) {
    peru::P<IAnimationExtractor> animation = create(*m_pFactory, videoElement("solid.m3danim"));
    ASSERT_TRUE(animation->next());
    // The frame was fetched before the release and is copied after it, so the picture must outlive
    // the display context.
    m_pFactory->releaseResources();
    EXPECT_FALSE(m_pFactory->getRenderDevice()->getDisplayContext());
    EXPECT_TRUE(near(copyFrame(*animation), 5, 5, 0, 255, 0));
}

TEST_F(FactorySequenceTest, OneAnimationPlaysUnchanged) {
    peru::P<IAnimationExtractor> alone = create(*m_pFactory, videoElement("moving.m3danim"));
    // Playing the animation by itself gives the reference: 2 s at 25 frames a second, or 50
    // frames.
    const std::vector<SFrame> expected = playAll(*alone);
    auto played = sequence({"moving.m3danim"});
    EXPECT_EQ(played->getDuration(), 2.0);
    played->open();
    const std::vector<SFrame> frames = playAll(*played);
    ASSERT_EQ(frames.size(), 50u);
    // The comparison covers size and each byte without tolerance, so a lone animation must come
    // through the sequence unaltered.
    EXPECT_TRUE(frames == expected);
    // With nothing before it, the animation is not given a target for a previous frame.
    EXPECT_FALSE(played->getAnimation(0)->findRenderTarget("last-frame-previous-animation"));
}

TEST_F(FactorySequenceTest, TheSecondOfTwoSeesOnlyThePreviousFrame) {
    // A transition without a following animation may not ask for its first frame.
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "left_only.m3danim";
    // The description lasts 0.2 s and names just the previous frame's target. Its offset of -0.5
    // puts that picture into the left half, over a black clear colour.
    std::ofstream(path) << "<m3danim length='0.2'><worlds><world name='w'><rect>"
                           "<texture render-target='last-frame-previous-animation'/>"
                           "<shader vertexshader='" + dataPath("half.vsh") + "' pixelshader='" +
                               dataPath("show.psh") + "'><float name='offset' value='-0.5'/></shader>"
                           "</rect></world></worlds><viewports><viewport name='v' world='w'><projection-transform>"
                           "<orthogonal/></projection-transform></viewport></viewports><render-instructions>"
                           "<render-to buffer='back' viewport='v' clear-color='#ff000000'/></render-instructions>"
                           "</m3danim>";
    peru::P<IAnimationExtractor> made = create(
        *m_pFactory, "<video><m3danim-sequence>" + videoElement("solid.m3danim") + "<video src='" + path.string() +
                         "'/></m3danim-sequence></video>");
    auto played = peru::P<CM3DAnimationSequence>(peru::tryCast<CM3DAnimationSequence>(made.get()));
    ASSERT_TRUE(played);
    played->open();
    const std::vector<SFrame> frames = playAll(*played);
    // The file goes before the frame count is asserted, so a wrong count does not leave it behind.
    std::filesystem::remove(path);
    // 0.4 s and 0.2 s at 25 frames a second give 10 + 5 frames. Index 12 is therefore the third
    // frame of the transition.
    ASSERT_EQ(frames.size(), 15u);
    EXPECT_TRUE(near(frames[12], 10, 24, 0, 255, 0));
    // The right half has no picture drawn into it and shows the clear colour.
    EXPECT_TRUE(near(frames[12], 50, 24, 0, 0, 0));
    EXPECT_FALSE(played->getAnimation(0)->findRenderTarget("last-frame-previous-animation"));
}

TEST_F(FactorySequenceTest, ATransitionShowsTheScenesAroundIt) {
    peru::P<IAnimationExtractor> alone = create(*m_pFactory, videoElement("moving.m3danim"));
    const std::vector<SFrame> moving = playAll(*alone);
    auto played = sequence({"solid.m3danim", "transition.m3danim", "moving.m3danim"});
    // The parts add up as 0.4 + 0.4 + 2.0 seconds.
    EXPECT_NEAR(played->getDuration(), 2.8, 1e-12);
    played->open();
    std::vector<SFrame> frames;
    std::vector<double> times;
    while (played->next()) {
        times.push_back(played->getTime());
        frames.push_back(copyFrame(*played));
        // The eleventh frame has index 10 and is the first of the transition, since the still
        // scene fills indices 0 to 9.
        if (frames.size() == 11) {
            // Inside the transition: the scene after it was drawn once, into the slot it will use.
            CM3DAnimation* transition = played->getAnimation(1);
            EXPECT_EQ(transition->findRenderTarget("last-frame-previous-animation"), played->getRingEntry(0));
            EXPECT_EQ(transition->findRenderTarget("first-frame-next-animation"), played->getRingEntry(2));
            // Drawing the following scene's first frame ahead of time must not leave that scene
            // open, or its own playback would not begin at the start.
            EXPECT_FALSE(played->getAnimation(2)->isOpen());
        }
    }
    // The scenes contribute 10 + 10 + 50 frames.
    ASSERT_EQ(frames.size(), 70u);
    // The sequence clock runs on across the joins at 0.04 s a frame instead of restarting with
    // each scene.
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], i * 0.04, 1e-9) << i;
    EXPECT_TRUE(near(frames[0], 30, 24, 0, 255, 0));
    // These are the first and last frames of the transition; both neighbours' pictures must hold
    // still between them.
    for (size_t i : {10u, 19u}) {
        SCOPED_TRACE(i);
        // Left: the still scene's green; right: the moving scene's first frame, squeezed.
        EXPECT_TRUE(near(frames[i], 10, 24, 0, 255, 0));
        EXPECT_TRUE(near(frames[i], 60, 10, 255, 64, 0));
        // The square's centre at x = 16 is halved and moved into the right half: 32 + 16 / 2 = 40.
        // At progress 0 the background there is (255, 64, 0), which the check at x = 60 sees.
        EXPECT_TRUE(near(frames[i], 40, 24, 0, 0, 255));
    }
    // The third scene then plays from its first frame.
    for (size_t i = 0; i < moving.size(); ++i) EXPECT_TRUE(frames[20 + i] == moving[i]) << i;
}

TEST_F(FactorySequenceTest, SeekingSkipsWholeAnimationsOnce) {
    auto played = sequence({"solid.m3danim", "transition.m3danim", "moving.m3danim"});
    played->open();
    // The first two scenes take up 0.4 + 0.4 = 0.8 s, which leaves 0.2 s to step in the third. The
    // next() that follows moves on one frame, to 0.24 s.
    played->seek(1.0, true);
    ASSERT_TRUE(played->next());
    // Both skipped animations count with their whole durations; the scene is stepped
    // to 0.2 s and plays on from there.
    EXPECT_EQ(played->getCurrentIndex(), 2);
    EXPECT_NEAR(played->getTime(), 0.8 + 0.24, 1e-9);
    // Without a rewind in between, this seek does not move the scene again: the time goes from
    // 0.24 to 0.28 s, the single frame of next().
    played->seek(1.6, true);
    ASSERT_TRUE(played->next());
    EXPECT_NEAR(played->getTime(), 0.8 + 0.28, 1e-9);
    played->rewind();
    // After a rewind the whole distance counts again: 1.6 - 0.8 = 0.8 s into the third scene, plus
    // one frame.
    played->seek(1.6, true);
    ASSERT_TRUE(played->next());
    EXPECT_NEAR(played->getTime(), 0.8 + 0.84, 1e-9);
}

TEST_F(FactorySequenceTest, SeekingPastTheCurrentEndOpensTheNextUnstepped) {
    auto played = sequence({"moving.m3danim", "solid.m3danim"});
    played->open();
    ASSERT_TRUE(played->next());
    // The target lies past the 2 s of the open scene, so the second scene has to be current
    // afterwards. The time checked below counts the first scene at its full length.
    played->seek(2.1, true);
    ASSERT_TRUE(played->next());
    EXPECT_EQ(played->getCurrentIndex(), 1);
    EXPECT_NEAR(played->getTime(), 2.0 + 0.16, 1e-9);
}

TEST_F(FactorySequenceTest, APlayedOutSequenceGivesItsLengthAndBlack) {
    auto played = sequence({"solid.m3danim"});
    played->open();
    EXPECT_EQ(playAll(*played).size(), 10u);
    EXPECT_FALSE(played->next());
    // After the end the clock stands at the total length, not at the last frame's 0.36 s, and the
    // frame duration drops to zero.
    EXPECT_NEAR(played->getTime(), 0.4, 1e-9);
    EXPECT_EQ(played->getFrameDuration(), 0.0);
    const SFrame black = copyFrame(*played);
    // The expected bytes are zero in the alpha channel as well, so the picture is transparent
    // black.
    EXPECT_EQ(black.bytes, std::vector<uint8_t>(64 * 48 * 4, 0));

    // A sequence without animations behaves like one that has ended, with a length of zero.
    auto empty = sequence({});
    empty->open();
    EXPECT_FALSE(empty->next());
    EXPECT_EQ(empty->getTime(), 0.0);
    EXPECT_EQ(copyFrame(*empty).bytes, std::vector<uint8_t>(64 * 48 * 4, 0));
}

TEST_F(FactorySequenceTest, OpeningAnOpenSequenceKeepsItsPlace) {
    auto played = sequence({"solid.m3danim", "transition.m3danim", "moving.m3danim"});
    // The menu subpicture source opens before every frame: the sequence still ends.
    int frames = 0;
    for (;;) {
        // If opening restarted an open sequence, next() would deliver the first frame for ever;
        // the limit of 100 below ends the loop in that case.
        played->open();
        if (!played->next()) break;
        // The counter is raised after this check, so it equals the index of the current frame.
        ASSERT_NEAR(played->getTime(), frames * 0.04, 1e-9);
        if (++frames > 100) break;
    }
    EXPECT_EQ(frames, 70);
    played->close();
    EXPECT_FALSE(played->isOpen());
    // Closing also gives up the ring of targets that carried pictures between scenes.
    EXPECT_FALSE(played->getRingEntry(0));
    // Closed, it starts over.
    ASSERT_TRUE(played->next());
    EXPECT_EQ(played->getTime(), 0.0);
    EXPECT_EQ(played->getCurrentIndex(), 0);
}

}  // namespace
