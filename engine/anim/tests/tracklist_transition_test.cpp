// A 3D animation as a transition on a video track, and the complete animation
// factory that builds both: the pictures below the transition reach its
// "direct-image" targets and the frame read back is their crossfade.
#include "engine/core/Context.h"
#include "engine/core/RendererFactory.h"
#include "engine/video/VideoTracklist.h"
#include "engine/anim/CompleteAnimationFactory.h"
#include "engine/anim/M3DAnimation.h"
#include "render3d/RenderDevice.h"

#include "engine/testsupport/VideoFakes.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <tinyxml.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace reelforge {
namespace {

const std::string kCrossfade = std::string(CROSSFADE_DATA) + "crossfade.m3danim";

class TracklistTransition : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("DISPLAY");
        saved = getGraphicsAdapterChoice();
        setGraphicsAdapterChoice(1);
        for (const char* name : {"red.mpg", "blue.mpg"}) std::ofstream(folder.file(name)) << "x";
        clips->colours[folder.file("red.mpg")] = 0x00FF0000;
        clips->colours[folder.file("blue.mpg")] = 0x000000FF;
    }
    void TearDown() override { setGraphicsAdapterChoice(saved); }

    const TiXmlElement* parse(const std::string& text) {
        documents.emplace_back(std::make_unique<TiXmlDocument>());
        documents.back()->Parse(text.c_str());
        EXPECT_FALSE(documents.back()->Error()) << text;
        return documents.back()->RootElement();
    }

    int32_t saved = 0;
    peru_test::CTempFolder folder;
    peru::P<test::CFakeClipFactory> clips = peru::makeObject<test::CFakeClipFactory>();
    std::vector<std::unique_ptr<TiXmlDocument>> documents;
};

// The centre pixel, red, green, blue.
std::array<int, 3> centre(IAnimationExtractor& frames) {
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    frames.getFrameBuffer(pixels, stride);
    const uint8_t* p = pixels + ptrdiff_t(frames.getFrameHeight() / 2) * stride + (frames.getFrameWidth() / 2) * 4;
    std::array<int, 3> rgb{p[2], p[1], p[0]};
    frames.releaseFrameBuffer();
    return rgb;
}

TEST_F(TracklistTransition, ACrossfadeSeesThePicturesBelowAsItsDirectImages) {
    const TiXmlElement* infile = parse(
        "<infile><videotracklist id=\"movietrack0\">"
        "<track start=\"0\" duration=\"0.8\" index=\"0\"><video src=\"" + folder.file("red.mpg") + "\"/></track>"
        "<track start=\"0\" duration=\"0.8\" index=\"1\"><video src=\"" + folder.file("blue.mpg") + "\"/></track>"
        "<track start=\"0\" duration=\"0.8\" index=\"2\"><filter src=\"" + kCrossfade + "\"/></track>"
        "</videotracklist></infile>");
    auto factory = peru::makeObject<CCompleteAnimationFactory>(clips.get(), "", infile);
    peru::P<IAnimationExtractor> frames;
    factory->createFromXML(frames, nullptr, 64, 48, 25, 1, 1, 1, parse(R"(<video src="#movietrack0"/>)"));
    auto* list = dynamic_cast<CVideoTracklistExtractor*>(frames.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->tracks.size(), 3u);

    frames->open();
    ASSERT_TRUE(frames->next());
    // The scene, and with it the count of its direct images, is built on open.
    EXPECT_EQ(list->tracks[2]->content->getInputCount(), 2);
    const auto first = centre(*frames);
    EXPECT_NEAR(first[0], 255, 3);
    EXPECT_NEAR(first[2], 0, 3);
    // The eleventh frame is the animation's 0.4 s of 0.8: half way.
    for (int frame = 2; frame <= 11; ++frame) ASSERT_TRUE(frames->next());
    const auto half = centre(*frames);
    EXPECT_NEAR(half[0], 128, 3);
    EXPECT_NEAR(half[1], 0, 3);
    EXPECT_NEAR(half[2], 128, 3);
    frames->close();
}

// A track is opened a second before it begins, so that its pictures are read while the
// frames before it play; it still shows its own first frame when it begins.
TEST_F(TracklistTransition, ATrackIsOpenedASecondAheadAndBeginsWithItsFirstFrame) {
    const TiXmlElement* infile = parse(
        "<infile><videotracklist id=\"movietrack0\">"
        "<track start=\"0\" duration=\"2\" index=\"0\"><video src=\"" + folder.file("red.mpg") + "\"/></track>"
        "<track start=\"2\" duration=\"1\" index=\"1\"><video src=\"" + folder.file("blue.mpg") + "\"/></track>"
        "</videotracklist></infile>");
    auto factory = peru::makeObject<CCompleteAnimationFactory>(clips.get(), "", infile);
    peru::P<IAnimationExtractor> frames;
    factory->createFromXML(frames, nullptr, 64, 48, 25, 1, 1, 1, parse(R"(<video src="#movietrack0"/>)"));
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(clips->made.size(), 2u);
    test::CSolidClip& later = *clips->made[1];
    frames->open();
    // Frame 24 is at 0.96 s: more than a second before the second track.
    for (int frame = 1; frame <= 24; ++frame) ASSERT_TRUE(frames->next());
    EXPECT_EQ(later.opens, 0);
    ASSERT_TRUE(frames->next());
    EXPECT_GE(later.opens, 1);
    EXPECT_EQ(later.index, -1);
    for (int frame = 26; frame <= 50; ++frame) ASSERT_TRUE(frames->next());
    const auto shown = centre(*frames);
    EXPECT_NEAR(shown[2], 255, 3);
    EXPECT_EQ(later.index, 0);
    frames->close();
}

// The shipped two-picture transitions keep their pictures in targets of the frame's own
// size, here one of no power of two, and show them whole: every pixel of the frame, edges
// and corners too, is the outgoing picture at the start and the mix half way. The
// crossfade mixes them with no scene at all.
TEST_F(TracklistTransition, TheShippedTransitionsShowTheirPicturesWholeFromTargetsOfTheFrameSize) {
    constexpr int32_t kWidth = 90, kHeight = 50;
    struct SCase {
        const char* file;
        // Half way: the red and blue of every pixel, -1 where either picture may show, -2
        // where the frame is not judged (the turn shows both pictures edge-on).
        int red, blue;
        bool computed;
    } cases[] = {{"crossfade.m3danim", 128, 128, true},
                 {"wipe.m3danim", -1, -1, true},
                 {"slide.m3danim", -1, -1, true},
                 {"turn3d.m3danim", -2, -2, true}};
    for (const SCase& item : cases) {
        SCOPED_TRACE(item.file);
        const TiXmlElement* infile = parse(
            "<infile><videotracklist id=\"movietrack0\">"
            "<track start=\"0\" duration=\"0.8\" index=\"0\"><video src=\"" + folder.file("red.mpg") + "\"/></track>"
            "<track start=\"0\" duration=\"0.8\" index=\"1\"><video src=\"" + folder.file("blue.mpg") + "\"/></track>"
            "<track start=\"0\" duration=\"0.8\" index=\"2\"><filter src=\"" + std::string(ANIMATIONS_DATA) +
            item.file + "\" duration=\"0.8\"/></track></videotracklist></infile>");
        auto factory = peru::makeObject<CCompleteAnimationFactory>(clips.get(), "", infile);
        peru::P<IAnimationExtractor> frames;
        factory->createFromXML(frames, nullptr, kWidth, kHeight, 25, 1, 1, 1,
                               parse(R"(<video src="#movietrack0"/>)"));
        auto* list = dynamic_cast<CVideoTracklistExtractor*>(frames.get());
        ASSERT_NE(list, nullptr);
        frames->open();
        ASSERT_TRUE(frames->next());
        auto* transition = dynamic_cast<CM3DAnimation*>(list->tracks[2]->content.get());
        ASSERT_NE(transition, nullptr);
        EXPECT_EQ(transition->getInputCount(), 2);
        EXPECT_EQ(transition->hasScene(), !item.computed);
        for (const char* name : {"direct-image-0", "direct-image-1"}) {
            if (item.computed) break;
            m3d::ITextureDisplayContext* target = transition->findRenderTarget(name);
            ASSERT_NE(target, nullptr) << name;
            EXPECT_EQ(target->getSurface()->getWidth(), kWidth) << name;
            EXPECT_EQ(target->getSurface()->getHeight(), kHeight) << name;
        }
        // Frame 1 is the start; the eleventh stands at 0.4 s of the 0.8 s: half way.
        for (int frame = 1; frame <= (item.red == -2 ? 1 : 11); frame += 10) {
            if (frame > 1) {
                for (int step = 2; step <= frame; ++step) ASSERT_TRUE(frames->next());
            }
            const uint8_t* pixels = nullptr;
            int32_t stride = 0;
            frames->getFrameBuffer(pixels, stride);
            int wrong = 0;
            for (int32_t y = 0; y < kHeight; ++y) {
                for (int32_t x = 0; x < kWidth; ++x) {
                    const uint8_t* p = pixels + ptrdiff_t(y) * stride + ptrdiff_t(x) * 4;
                    const int blue = p[0], green = p[1], red = p[2];
                    bool right = green <= 3;
                    if (frame == 1) {
                        right = right && red >= 252 && blue <= 3;
                    } else if (item.red >= 0) {
                        right = right && std::abs(red - item.red) <= 3 && std::abs(blue - item.blue) <= 3;
                    } else {
                        // Either picture, or a soft edge between them: never black, never
                        // anything but red and blue.
                        right = right && red + blue >= 250;
                    }
                    if (!right && ++wrong <= 3) {
                        ADD_FAILURE() << "frame " << frame << " at " << x << "," << y << ": " << red << " " << green
                                      << " " << blue;
                    }
                }
            }
            frames->releaseFrameBuffer();
            EXPECT_EQ(wrong, 0) << "frame " << frame;
        }
        frames->close();
    }
}

TEST_F(TracklistTransition, TheCompleteFactoryAnswersDurationsAndClipsByTheSameRules) {
    auto factory = peru::makeObject<CCompleteAnimationFactory>(
        clips.get(), "", parse(R"(<infile><video id="clip" src="a.mpg" duration="3"/></infile>)"));
    EXPECT_NEAR(factory->getStreamDuration(kCrossfade.c_str(), "video.0"), 0.8, 1e-9);
    EXPECT_DOUBLE_EQ(factory->getStreamDuration("#CLIP", "video.0"), 3.0);

    peru::P<IAnimationExtractor> clip;
    factory->createVideoClip(clip, nullptr, "b.mpg", 32, 24, 25, 1, 3.0, 5.0, 1, 1);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clips->calls.back().path, "b.mpg");
    EXPECT_DOUBLE_EQ(clips->calls.back().start, 3.0);
    EXPECT_DOUBLE_EQ(clips->calls.back().duration, 5.0);
    factory->createVideoClipInGraph(clip, nullptr, "b.mpg", 32, 24, 25, 1, 0, 1, nullptr, 1, 1);
    EXPECT_EQ(clip, nullptr);
    EXPECT_FALSE(factory->isClipFlagSet("b.mpg"));
}

}  // namespace
}  // namespace reelforge
