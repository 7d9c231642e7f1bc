// An animation description played as a frame source: its clock, the frames it
// draws on both adapters, and the pictures put into its "direct-image" targets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/object/Cast.h"
#include "engine/core/Context.h"
#include "engine/anim/Crossfade.h"
#include "engine/anim/M3DAnimation.h"
#include "engine/anim/M3DAnimationFactory.h"
#include "engine/anim/tests/AnimFakes.h"
#include "engine/anim/tests/PlaybackFixtures.h"
#include "render3d/dx9/RenderDevice.h"

#include <FreeImage.h>

#include <algorithm>

namespace {

using reelforge::CM3DAnimation;
using reelforge::CM3DAnimationFactory;
using reelforge::IAnimationExtractor;
using namespace reelforge::test;

// Counts the drawn instruction lists.
class CCountingAnimation : public CM3DAnimation {
public:
    using CM3DAnimation::CM3DAnimation;
    void executeRenderInstructions(const RenderInstructions& list) override {
        if (&list == &getRenderInstructions()) ++m_nDraws;
        CM3DAnimation::executeRenderInstructions(list);
    }
    int m_nDraws = 0;
};

class PlaybackTest : public testing::Test {
protected:
    PlaybackTest() : m_choice(1) {
        m_pFactory = peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    }

    peru::P<CCountingAnimation> make(const std::string& file, const std::string& parameters = "<video/>",
                                     int32_t width = 64, int32_t height = 48,
                                     reelforge::IReelforgeContextInt* context = nullptr) {
        CJobElement element(parameters);
        return peru::makeObject<CCountingAnimation>(context, nullptr, nullptr, m_pFactory->getBackEnd(),
                                                    m_pFactory->getRenderDevice(), m_pFactory->getMutex(), file,
                                                    width, height, 25, 1, 1, 1, element.get());
    }

    // The animation of the description, 64 x 48 and opened, under a context whose
    // targets are 128 pixels a side.
    peru::P<CCountingAnimation> openUnderLimit128(const std::string& name, const std::string& description) {
        m_pContext = peru::makeObject<reelforge::CReelforgeContext>(0);
        m_pContext->setSizeLimitX(128);
        m_pContext->setSizeLimitY(128);
        auto animation = make(writeDescription(name, description), "<video/>", 64, 48, m_pContext.get());
        animation->open();
        return animation;
    }

    std::string writeDescription(const std::string& name, const std::string& text) {
        const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
        std::ofstream(path) << text;
        m_written.push_back(path);
        return path.string();
    }
    ~PlaybackTest() override {
        for (const auto& path : m_written) std::filesystem::remove(path);
    }

    CAdapterChoice m_choice;
    peru::P<CM3DAnimationFactory> m_pFactory;
    peru::P<reelforge::CReelforgeContext> m_pContext;
    std::vector<std::filesystem::path> m_written;
};

TEST_F(PlaybackTest, TwoSecondsAtTwentyFiveGiveFiftyFrames) {
    auto animation = make(dataPath("moving.m3danim"));
    EXPECT_EQ(animation->getTime(), 0.0);
    EXPECT_EQ(animation->getFrameDuration(), 0.0);
    for (int frame = 0; frame < 50; ++frame) {
        ASSERT_TRUE(animation->next()) << frame;
        EXPECT_DOUBLE_EQ(animation->getTime(), frame / 25.0);
        EXPECT_DOUBLE_EQ(animation->getFrameDuration(), 0.04);
    }
    EXPECT_NEAR(animation->getTime(), 1.96, 1e-12);
    EXPECT_FALSE(animation->next());
    animation->rewind();
    EXPECT_EQ(animation->getTime(), 0.0);
    EXPECT_EQ(animation->getFrameDuration(), 0.0);
    EXPECT_TRUE(animation->next());
    EXPECT_EQ(animation->getTime(), 0.0);
    // Nothing was drawn: stepping does not render.
    EXPECT_EQ(animation->m_nDraws, 0);
}

TEST_F(PlaybackTest, ADurationOfZeroHasNoFrames) {
    auto animation = make(dataPath("moving.m3danim"), "<video duration='0'/>");
    EXPECT_EQ(animation->getDuration(), 0.0);
    EXPECT_FALSE(animation->next());
}

TEST_F(PlaybackTest, SeekStepsWithoutDrawing) {
    struct SCase {
        double target;
        int32_t frame;
    } cases[] = {{1.0, 25}, {0.0, -1}, {0.03, 1}, {2.0, 50}, {9.0, 50}};
    auto animation = make(dataPath("moving.m3danim"));
    for (const SCase& item : cases) {
        animation->seek(item.target, true);
        EXPECT_EQ(animation->getFrameIndex(), item.frame) << item.target;
        if (item.frame >= 0) {
            EXPECT_DOUBLE_EQ(animation->getTime(), item.frame / 25.0) << item.target;
        }
    }
    EXPECT_EQ(animation->m_nDraws, 0);
}

TEST_F(PlaybackTest, CloseThenNextRebuildsAndPlaysFrameZero) {
    auto animation = make(dataPath("moving.m3danim"));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(animation->next());
    const SFrame first = copyFrame(*animation);
    animation->close();
    EXPECT_FALSE(animation->isOpen());
    EXPECT_EQ(animation->getTime(), 0.0);
    ASSERT_TRUE(animation->next());
    EXPECT_TRUE(animation->isOpen());
    EXPECT_EQ(animation->getFrameIndex(), 0);
    const SFrame again = copyFrame(*animation);
    EXPECT_TRUE(near(again, 2, 2, 255, 64, 0));
    EXPECT_FALSE(first == again);
}

TEST_F(PlaybackTest, EveryFrameBufferCallDraws) {
    auto animation = make(dataPath("moving.m3danim"));
    ASSERT_TRUE(animation->next());
    const SFrame before = copyFrame(*animation);
    // The variables change behind the clock's back: the next call shows it.
    animation->setTimeVariables(1.0);
    const SFrame after = copyFrame(*animation);
    EXPECT_EQ(animation->m_nDraws, 2);
    EXPECT_TRUE(near(before, 2, 2, 255, 64, 0));
    EXPECT_TRUE(near(after, 2, 2, 128, 64, 128));
    // The buffer is the animation's own, handed out again for every frame.
    const uint8_t* first = nullptr;
    const uint8_t* second = nullptr;
    int32_t stride = 0;
    animation->getFrameBuffer(first, stride);
    EXPECT_EQ(stride, 64 * 4);
    ASSERT_TRUE(animation->next());
    animation->getFrameBuffer(second, stride);
    EXPECT_EQ(first, second);
}

TEST_F(PlaybackTest, DirectImageRectangles) {
    struct SCase {
        int32_t target;
        int32_t width, height;
        double scale;
        int32_t x, y, u, c;
    } cases[] = {
        {1024, 720, 576, 1024.0 / 720.0, 0, 102, 1024, 820},
        {576, 720, 576, 0.8, 0, 57, 576, 462},
        {128, 64, 48, 2.0, 0, 16, 128, 96},
        {64, 48, 64, 1.0, 8, 0, 48, 64},
        {1024, 100, 100, 10.24, 0, 0, 1024, 1024},
    };
    for (const SCase& item : cases) {
        const reelforge::SDirectImageRect rect =
            reelforge::computeDirectImageRect(item.target, item.target, item.width, item.height);
        SCOPED_TRACE(std::to_string(item.target) + " " + std::to_string(item.width) + "x" +
                     std::to_string(item.height));
        EXPECT_NEAR(rect.scale, item.scale, 1e-12);
        EXPECT_EQ(rect.x, item.x);
        EXPECT_EQ(rect.y, item.y);
        EXPECT_EQ(rect.width, item.u);
        EXPECT_EQ(rect.height, item.c);
    }
}

// Two direct-image targets of 128 x 128; the frame shows the first stretched over it.
const char* const kDirectImages = R"(<m3danim length='1'>
  <render-targets>
    <render-target texture='direct-image-0' size='128' initial-color='#ff0000ff'/>
    <render-target texture='direct-image-1' size='128' initial-color='#ff0000ff'/>
  </render-targets>
  <worlds><world name='w'><rect><texture render-target='direct-image-0'/></rect></world></worlds>
  <viewports><viewport name='v' world='w'><projection-transform><orthogonal/></projection-transform></viewport></viewports>
  <render-instructions><render-to buffer='back' viewport='v' clear-color='#ff000000'/></render-instructions>
</m3danim>)";

// A 64 x 48 picture, opaque black on the left half and opaque white on the right.
std::vector<uint8_t> halfWhite() {
    std::vector<uint8_t> picture(64 * 48 * 4, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &picture[(size_t(y) * 64 + size_t(x)) * 4];
            std::memset(p, x < 32 ? 0x00 : 0xFF, 3);
            p[3] = 0xFF;
        }
    return picture;
}

// The pixels of a surface, row after row.
SFrame surfaceFrame(m3d::ISurface& surface) {
    SFrame frame;
    frame.width = surface.getWidth();
    frame.height = surface.getHeight();
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    surface.lockPixels(&pixels, &pitch);
    for (int32_t y = 0; y < frame.height; ++y)
        frame.bytes.insert(frame.bytes.end(), pixels + ptrdiff_t(y) * pitch,
                           pixels + ptrdiff_t(y) * pitch + ptrdiff_t(frame.width) * 4);
    surface.unlockPixels();
    return frame;
}

SFrame readTarget(CM3DAnimation& animation, const char* name) {
    return surfaceFrame(*animation.findRenderTarget(name)->getSurface());
}

TEST_F(PlaybackTest, InputPicturesGoIntoTheirTargetsScaled) {
    const std::string path = writeDescription("direct_images.m3danim", kDirectImages);
    auto plain = peru::makeObject<reelforge::CReelforgeContext>(0);
    auto other = peru::makeObject<reelforge::CReelforgeContext>(1);
    // A context's size limits set the side of every direct-image target.
    for (reelforge::CReelforgeContext* context : {plain.get(), other.get()}) {
        context->setSizeLimitX(128);
        context->setSizeLimitY(128);
    }
    struct SCase {
        const char* name;
        reelforge::IReelforgeContextInt* context;
        bool bilinear;
    } cases[] = {{"no context", nullptr, true}, {"type 0", plain.get(), true}, {"type 1", other.get(), false}};
    const std::vector<uint8_t> picture = halfWhite();
    for (const SCase& item : cases) {
        SCOPED_TRACE(item.name);
        auto animation = make(path, "<video/>", 64, 48, item.context);
        animation->open();
        EXPECT_EQ(animation->getInputCount(), 2);
        const SFrame untouched = readTarget(*animation, "direct-image-1");
        animation->setInputImage(0, picture.data(), 64 * 4);
        const SFrame target = readTarget(*animation, "direct-image-0");
        ASSERT_EQ(target.width, 128);
        // Rows 16 to 111 hold the picture, twice its size; the border is cleared.
        for (int y : {0, 15, 112, 127}) EXPECT_TRUE(near(target, 64, y, 0, 0, 0, 0)) << y;
        EXPECT_EQ(target.at(64, 0)[3], 0);
        EXPECT_TRUE(near(target, 10, 60, 0, 0, 0, 0));
        EXPECT_TRUE(near(target, 120, 60, 255, 255, 255, 0));
        EXPECT_EQ(target.at(120, 60)[3], 0xFF);
        int between = 0;
        for (int x = 0; x < 128; ++x) {
            const uint8_t level = target.at(x, 60)[0];
            if (level != 0 && level != 0xFF) ++between;
        }
        if (item.bilinear) {
            EXPECT_GT(between, 0);
        } else {
            EXPECT_EQ(between, 0);
        }
        // An index without a target changes nothing.
        animation->setInputImage(2, picture.data(), 64 * 4);
        animation->setInputImage(-1, picture.data(), 64 * 4);
        EXPECT_TRUE(readTarget(*animation, "direct-image-1") == untouched);
        EXPECT_TRUE(readTarget(*animation, "direct-image-0") == target);
        // The next frame draws with the uploaded picture.
        ASSERT_TRUE(animation->next());
        const SFrame frame = copyFrame(*animation);
        EXPECT_TRUE(near(frame, 8, 24, 0, 0, 0));
        EXPECT_TRUE(near(frame, 56, 24, 255, 255, 255));
    }
}

TEST_F(PlaybackTest, VideoClipsStepWithTheFrames) {
    auto clips = peru::makeObject<CRecordingClipFactory>();
    auto factory = peru::makeObject<CM3DAnimationFactory>(clips.get(), clips.get(), nullptr, "");
    peru::P<IAnimationExtractor> animation =
        create(*factory, "<video src='" + dataPath("clip.m3danim") + "'><movie src='numbers.mpg'/></video>");
    ASSERT_TRUE(animation->next());
    ASSERT_EQ(clips->m_clips.size(), 1u);
    // A relative movie is taken from the description's folder.
    EXPECT_EQ(clips->m_clips[0]->m_request.path, dataPath("numbers.mpg"));
    // Every byte of clip frame n is n + 1; the texture is written while stepping and
    // uploaded at the next draw.
    for (int frame = 0; frame < 50; ++frame) {
        if (frame > 0) {
            ASSERT_TRUE(animation->next());
        }
        if (frame % 7 != 0) continue;
        const SFrame pixels = copyFrame(*animation);
        EXPECT_TRUE(near(pixels, 48, 24, frame + 1, frame + 1, frame + 1, 1)) << frame;
        const int red = int(std::lround(255.0 * frame / 50.0));
        EXPECT_TRUE(near(pixels, 16, 24, 255 - red, 64, red)) << frame;
    }
    // Without a movie the clip is left out, and so is what shows it.
    peru::P<IAnimationExtractor> without = create(*factory, videoElement("clip.m3danim"));
    ASSERT_TRUE(without->next());
    EXPECT_TRUE(near(copyFrame(*without), 48, 24, 255, 64, 0));
}

class PlaybackPixels : public testing::TestWithParam<int> {};

TEST_P(PlaybackPixels, FramesShowTheProgressAndTheMovingSquare) {
    CAdapterChoice choice(GetParam());
    auto factory = peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    peru::P<IAnimationExtractor> animation = create(*factory, videoElement("moving.m3danim"));
    animation->open();
    for (int frame = 0; frame < 50; ++frame) {
        ASSERT_TRUE(animation->next());
        if (frame != 0 && frame != 25 && frame != 49) continue;
        SCOPED_TRACE("frame " + std::to_string(frame));
        const SFrame pixels = copyFrame(*animation);
        const double progress = frame / 50.0;
        const int red = int(std::lround(255.0 * progress));
        for (auto [x, y] : {std::pair{1, 1}, std::pair{62, 46}, std::pair{1, 46}}) {
            EXPECT_TRUE(near(pixels, x, y, 255 - red, 64, red));
        }
        const int centre = int(16 + 0.64 * frame);
        EXPECT_TRUE(near(pixels, centre, 24, 0, 0, 255));
        EXPECT_TRUE(near(pixels, centre, 10, 255 - red, 64, red));
    }
    EXPECT_FALSE(animation->next());
}

INSTANTIATE_TEST_SUITE_P(Adapters, PlaybackPixels, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 0 ? std::string("Hardware") : std::string("Software");
                         });

}  // namespace

namespace {

uint64_t textureUpdates(CM3DAnimationFactory& factory) {
    auto* device = peru::tryCast<m3d::dx9::CRenderDevice>(factory.getRenderDevice());
    return device ? device->getD3DDevice()->counters().of(gpu9::Call::updateTexture) : 0;
}

}  // namespace

// A still picture (nothing animated, no shader reading the time) is drawn once; its later
// frames show the same pixels and say they repeat the last. Closing drops the kept frame,
// so a reopened one draws again.
TEST_F(PlaybackTest, AStillPictureIsDrawnOnceAndShownAgain) {
    auto animation = make(dataPath("solid.m3danim"));
    std::vector<SFrame> frames;
    std::vector<bool> repeats;
    while (animation->next()) {
        frames.push_back(copyFrame(*animation));
        repeats.push_back(animation->repeatsLastFrame());
    }
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(animation->m_nDraws, 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(frames[i] == frames.front());
        EXPECT_TRUE(near(frames[i], 32, 24, 0, 255, 0));
        EXPECT_EQ(repeats[i], i > 0) << i;
    }
    animation->close();
    ASSERT_TRUE(animation->next());
    EXPECT_TRUE(copyFrame(*animation) == frames.front());
    EXPECT_FALSE(animation->repeatsLastFrame());
    EXPECT_EQ(animation->m_nDraws, 2);
    // An animation whose shader reads the time draws every frame, and none repeats.
    auto moving = make(dataPath("moving.m3danim"));
    std::vector<SFrame> movingFrames;
    while (moving->next()) {
        movingFrames.push_back(copyFrame(*moving));
        EXPECT_FALSE(moving->repeatsLastFrame());
    }
    EXPECT_EQ(moving->m_nDraws, static_cast<int>(movingFrames.size()));
    EXPECT_FALSE(movingFrames.front() == movingFrames.back());
}

// A transition's inputs are the same still pictures frame after frame: one handed in
// unchanged is not scaled and uploaded again, one changed in place is.
TEST_F(PlaybackTest, AnInputPictureHandedInAgainUnchangedIsNotUploadedAgain) {
    auto animation = openUnderLimit128("direct_images_again.m3danim", kDirectImages);
    std::vector<uint8_t> picture = halfWhite();
    const uint64_t before = textureUpdates(*m_pFactory);
    animation->setInputImage(0, picture.data(), 64 * 4);
    const SFrame first = readTarget(*animation, "direct-image-0");
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 1);
    animation->setInputImage(0, picture.data(), 64 * 4);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 1);
    EXPECT_TRUE(readTarget(*animation, "direct-image-0") == first);
    // The same buffer, now black: taken.
    std::fill(picture.begin(), picture.end(), uint8_t(0));
    animation->setInputImage(0, picture.data(), 64 * 4);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 2);
    EXPECT_TRUE(near(readTarget(*animation, "direct-image-0"), 120, 60, 0, 0, 0, 0));
    // After a close the targets are new: the picture goes in again.
    animation->close();
    animation->open();
    animation->setInputImage(0, picture.data(), 64 * 4);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 3);
}

// A frame handed in under the identity of the one kept is not read at all (here its
// buffer changed behind the caller's back, which a caller naming frames never does); a
// frame of another identity is compared and taken when it differs.
TEST_F(PlaybackTest, AnInputFrameOfTheKeptIdentityIsNotReadAgain) {
    auto animation = openUnderLimit128("direct_images_identity.m3danim", kDirectImages);
    const std::vector<uint8_t> picture = halfWhite();
    const std::vector<uint8_t> black(picture.size(), 0);
    const uint64_t before = textureUpdates(*m_pFactory);
    animation->setInputFrame(0, picture.data(), 64 * 4, 5);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 1);
    const SFrame first = readTarget(*animation, "direct-image-0");
    animation->setInputFrame(0, black.data(), 64 * 4, 5);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 1);
    EXPECT_TRUE(readTarget(*animation, "direct-image-0") == first);
    animation->setInputFrame(0, black.data(), 64 * 4, 6);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 2);
    EXPECT_TRUE(near(readTarget(*animation, "direct-image-0"), 120, 60, 0, 0, 0, 0));
    // Another identity of the same pixels, or none: compared, and passed over.
    animation->setInputFrame(0, black.data(), 64 * 4, 7);
    animation->setInputImage(0, black.data(), 64 * 4);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 2);
    // After a close nothing is kept: the same identity is read again.
    animation->close();
    animation->open();
    animation->setInputFrame(0, black.data(), 64 * 4, 7);
    EXPECT_EQ(textureUpdates(*m_pFactory), before + 3);
}

namespace {

// A picture of the frame's size whose every byte differs from its neighbours, opaque.
std::vector<uint8_t> noisePicture(int32_t width, int32_t height, uint32_t seed) {
    std::vector<uint8_t> picture(size_t(width) * size_t(height) * 4);
    uint32_t state = seed;
    for (size_t i = 0; i < picture.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        picture[i] = i % 4 == 3 ? 0xFF : uint8_t(state >> 24);
    }
    return picture;
}

// The largest difference of any byte of two frames of one size.
int largestDifference(const SFrame& a, const SFrame& b) {
    if (a.bytes.size() != b.bytes.size()) return 256;
    int largest = 0;
    for (size_t i = 0; i < a.bytes.size(); ++i) largest = std::max(largest, std::abs(a.bytes[i] - b.bytes[i]));
    return largest;
}

SFrame frameOf(const std::vector<uint8_t>& bytes, int32_t width, int32_t height) {
    SFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bytes = bytes;
    return frame;
}

}  // namespace

// A shipped description and the files it names, copied without its "computed" word,
// so that the renderer draws what the engine computes from the shipped one. The folder
// is the test's own: ctest runs the tests of one program side by side.
class CDrawnCopy {
public:
    CDrawnCopy(const std::string& description, std::initializer_list<const char*> files) {
        std::filesystem::create_directories(m_folder);
        const std::filesystem::path shipped(ANIMATIONS_DATA);
        for (const char* name : files) {
            std::filesystem::copy_file(shipped / name, m_folder / name,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::ifstream in(shipped / description);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find(" computed=\"");
        EXPECT_NE(at, std::string::npos) << description;
        if (at != std::string::npos) text.erase(at, text.find('"', at + 11) + 1 - at);
        m_path = m_folder / description;
        std::ofstream(m_path) << text;
    }
    ~CDrawnCopy() { std::filesystem::remove_all(m_folder); }
    CDrawnCopy(const CDrawnCopy&) = delete;
    CDrawnCopy& operator=(const CDrawnCopy&) = delete;

    std::string path() const { return m_path.string(); }
    const std::filesystem::path& folder() const { return m_folder; }

private:
    const std::filesystem::path m_folder =
        std::filesystem::path(testing::TempDir()) /
        ("drawn_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
         std::to_string(::getpid()));
    std::filesystem::path m_path;
};

// The shipped crossfade says it is a plain mix of its two inputs ("computed"): the
// engine mixes them itself, with neither upload nor draw, to the pixels the renderer
// draws from the same description without that word, frame for frame, when the
// pictures change under it too.
class ComputedCrossfade : public PlaybackTest {
protected:
    static constexpr int32_t kWidth = 90, kHeight = 50;

    peru::P<CCountingAnimation> computed() {
        return make(std::string(ANIMATIONS_DATA) + "crossfade.m3danim", "<video duration='1'/>", kWidth, kHeight);
    }
    peru::P<CCountingAnimation> drawn() { return make(m_drawn.path(), "<video duration='1'/>", kWidth, kHeight); }

    CDrawnCopy m_drawn{"crossfade.m3danim", {"crossfade.psh", "transition.vsh"}};
};

TEST_F(ComputedCrossfade, GivesTheRenderersPixelsWithoutUploadingOrDrawing) {
    const std::vector<uint8_t> a = noisePicture(kWidth, kHeight, 1), b = noisePicture(kWidth, kHeight, 2);
    auto mixed = computed();
    auto reference = drawn();
    int frames = 0;
    while (reference->next()) {
        ASSERT_TRUE(mixed->next());
        // Half way the pictures trade places, as under a transition over clips.
        const bool traded = frames >= 13;
        const uint64_t before = textureUpdates(*m_pFactory);
        mixed->setInputImage(0, (traded ? b : a).data(), kWidth * 4);
        mixed->setInputImage(1, (traded ? a : b).data(), kWidth * 4);
        const SFrame frame = copyFrame(*mixed);
        EXPECT_EQ(textureUpdates(*m_pFactory), before);
        reference->setInputImage(0, (traded ? b : a).data(), kWidth * 4);
        reference->setInputImage(1, (traded ? a : b).data(), kWidth * 4);
        EXPECT_LE(largestDifference(frame, copyFrame(*reference)), 1) << "frame " << frames;
        if (frames == 0) {
            EXPECT_TRUE(frame == frameOf(a, kWidth, kHeight));
        } else if (frames == 13) {
            EXPECT_GT(largestDifference(frame, frameOf(b, kWidth, kHeight)), 64);
        }
        ++frames;
    }
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(mixed->m_nDraws, 0);
    EXPECT_FALSE(mixed->hasScene());
    EXPECT_EQ(reference->m_nDraws, 25);
}

// The shipped wipe, slide and turn say so too: each is made on the processor, frame for
// frame, to the renderer's pixels, for frames of odd sizes as well. The turn's corners
// come from the renderer's own sine and cosine, which round apart from the processor's:
// a sample point a hair from its slanted edges may fall the other way, and its samples
// land a little apart, within three levels.
TEST_F(ComputedCrossfade, WipeSlideAndTurnGiveTheRenderersPixelsWithoutDrawing) {
    const struct {
        const char* description;
        const char* shader;
        int32_t width, height;
        int tolerance, edgePixels;
    } cases[] = {
        {"wipe.m3danim", "wipe.psh", 90, 50, 1, 0},
        {"wipe.m3danim", "wipe.psh", 37, 21, 1, 0},
        {"slide.m3danim", "slide.psh", 90, 50, 1, 0},
        {"slide.m3danim", "slide.psh", 37, 21, 1, 0},
        {"turn3d.m3danim", "turn3d.psh", 90, 50, 3, 2},
        {"turn3d.m3danim", "turn3d.psh", 37, 21, 3, 2},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.description) + " " + std::to_string(item.width));
        const std::vector<uint8_t> a = noisePicture(item.width, item.height, 3);
        const std::vector<uint8_t> b = noisePicture(item.width, item.height, 4);
        CDrawnCopy copy(item.description, {item.shader, "transition.vsh", "turn3d.vsh"});
        auto mixed = make(std::string(ANIMATIONS_DATA) + item.description, "<video duration='1'/>", item.width,
                          item.height);
        auto reference = make(copy.path(), "<video duration='1'/>", item.width, item.height);
        int frames = 0;
        while (reference->next()) {
            ASSERT_TRUE(mixed->next());
            for (auto* animation : {mixed.get(), reference.get()}) {
                animation->setInputImage(0, a.data(), item.width * 4);
                animation->setInputImage(1, b.data(), item.width * 4);
            }
            const SFrame frame = copyFrame(*mixed);
            const SFrame drawnFrame = copyFrame(*reference);
            int apart = 0;
            for (int32_t y = 0; y < frame.height; ++y) {
                for (int32_t x = 0; x < frame.width; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        if (std::abs(int(frame.at(x, y)[c]) - int(drawnFrame.at(x, y)[c])) > item.tolerance) {
                            ++apart;
                            break;
                        }
                    }
                }
            }
            EXPECT_LE(apart, item.edgePixels) << "frame " << frames;
            for (size_t alpha = 3; alpha < frame.bytes.size(); alpha += 4) ASSERT_EQ(frame.bytes[alpha], 255);
            if (frames == 0) {
                EXPECT_TRUE(frame == frameOf(a, item.width, item.height));
            }
            ++frames;
        }
        EXPECT_EQ(frames, 25);
        EXPECT_EQ(mixed->m_nDraws, 0);
        EXPECT_FALSE(mixed->hasScene());
    }
}

// The mix takes a kept input of the same identity without reading the frame handed in,
// and the frame handed in under another identity.
TEST_F(ComputedCrossfade, MixesTheKeptInputOfTheSameIdentity) {
    const std::vector<uint8_t> a = noisePicture(kWidth, kHeight, 5), b = noisePicture(kWidth, kHeight, 6);
    auto mixed = computed();
    auto reference = computed();
    for (int frame = 0; frame <= 12; ++frame) {
        ASSERT_TRUE(mixed->next());
        ASSERT_TRUE(reference->next());
    }
    mixed->setInputFrame(0, a.data(), kWidth * 4, 1);
    mixed->setInputFrame(1, b.data(), kWidth * 4, 2);
    copyFrame(*mixed);
    ASSERT_TRUE(mixed->next());
    ASSERT_TRUE(reference->next());
    // Input 0 is still frame 1, whatever the buffer holds.
    mixed->setInputFrame(0, b.data(), kWidth * 4, 1);
    mixed->setInputFrame(1, b.data(), kWidth * 4, 2);
    reference->setInputImage(0, a.data(), kWidth * 4);
    reference->setInputImage(1, b.data(), kWidth * 4);
    const SFrame kept = copyFrame(*mixed);
    EXPECT_TRUE(kept == copyFrame(*reference));
    EXPECT_GT(largestDifference(kept, frameOf(b, kWidth, kHeight)), 64);
    ASSERT_TRUE(mixed->next());
    mixed->setInputFrame(0, b.data(), kWidth * 4, 3);
    mixed->setInputFrame(1, b.data(), kWidth * 4, 2);
    EXPECT_LE(largestDifference(copyFrame(*mixed), frameOf(b, kWidth, kHeight)), 1);
    EXPECT_EQ(mixed->m_nDraws, 0);
}

// Whoever draws the computed crossfade after all (the render command does) finds the
// pictures in its targets; a display context of the caller's is drawn into; a picture
// never handed in is black, as its target would be.
TEST_F(ComputedCrossfade, IsDrawnWhereDrawingIsAskedFor) {
    const std::vector<uint8_t> a = noisePicture(kWidth, kHeight, 3), b = noisePicture(kWidth, kHeight, 4);
    {
        SCOPED_TRACE("drawn by the caller");
        auto mixed = computed();
        for (int frame = 0; frame <= 12; ++frame) ASSERT_TRUE(mixed->next());
        mixed->setInputImage(0, a.data(), kWidth * 4);
        mixed->setInputImage(1, b.data(), kWidth * 4);
        const SFrame frame = copyFrame(*mixed);
        mixed->executeRenderInstructions(mixed->getRenderInstructions());
        EXPECT_LE(largestDifference(surfaceFrame(*mixed->getFrameImage()), frame), 1);
        EXPECT_GT(largestDifference(frame, frameOf(a, kWidth, kHeight)), 64);
    }
    {
        SCOPED_TRACE("into the caller's display context");
        auto mixed = computed();
        peru::P<m3d::ITextureDisplayContext> target = m_pFactory->getRenderDevice()->createTextureDisplayContext();
        target->setSize(kWidth, kHeight);
        mixed->setDisplayContext(target.get());
        for (int frame = 0; frame <= 12; ++frame) ASSERT_TRUE(mixed->next());
        mixed->setInputImage(0, a.data(), kWidth * 4);
        mixed->setInputImage(1, b.data(), kWidth * 4);
        const SFrame frame = copyFrame(*mixed);
        EXPECT_EQ(mixed->m_nDraws, 1);
        EXPECT_LE(largestDifference(surfaceFrame(*target->getSurface()), frame), 1);
    }
    {
        SCOPED_TRACE("a scene that cannot be built");
        const std::string broken = (m_drawn.folder() / "broken.m3danim").string();
        std::ifstream in(std::string(ANIMATIONS_DATA) + "crossfade.m3danim");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("crossfade.psh"), 13, "missing.psh");
        std::ofstream(broken) << text;
        auto mixed = make(broken, "<video duration='1'/>", kWidth, kHeight);
        ASSERT_TRUE(mixed->next());
        mixed->setInputImage(0, a.data(), kWidth * 4);
        EXPECT_TRUE(copyFrame(*mixed) == frameOf(a, kWidth, kHeight));
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_ANY_THROW(mixed->executeRenderInstructions(mixed->getRenderInstructions()));
            // Closed again, with nothing of the half-built scene kept.
            EXPECT_FALSE(mixed->isOpen());
            EXPECT_FALSE(mixed->hasScene());
            EXPECT_EQ(mixed->findRenderTarget("direct-image-0"), nullptr);
            EXPECT_TRUE(mixed->getWorlds().empty());
        }
    }
    {
        SCOPED_TRACE("one picture missing");
        auto mixed = computed();
        auto reference = drawn();
        for (int frame = 0; frame <= 12; ++frame) {
            ASSERT_TRUE(mixed->next());
            ASSERT_TRUE(reference->next());
        }
        mixed->setInputImage(1, b.data(), kWidth * 4);
        reference->setInputImage(1, b.data(), kWidth * 4);
        EXPECT_LE(largestDifference(copyFrame(*mixed), copyFrame(*reference)), 1);
        EXPECT_EQ(mixed->m_nDraws, 0);
    }
}

namespace {

// Writes a picture whose every pixel differs from its neighbours; alpha, when not 255,
// makes it a 32-bit picture with that alpha in its left half.
void writeNoisePicture(const std::string& path, int32_t width, int32_t height, uint8_t alpha = 255) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, alpha == 255 ? 24 : 32);
    const int32_t bytes = alpha == 255 ? 3 : 4;
    uint32_t state = uint32_t(width * 7919 + height);
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            for (int32_t channel = 0; channel < 3; ++channel) {
                state = state * 1664525u + 1013904223u;
                row[bytes * x + channel] = BYTE(state >> 24);
            }
            if (bytes == 4) row[bytes * x + FI_RGBA_ALPHA] = x < width / 2 ? alpha : 255;
        }
    }
    FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
    FreeImage_Unload(bitmap);
}

// Writes a picture of smooth colour ramps with a few hard edges, as a photo has.
void writeGradientPicture(const std::string& path, int32_t width, int32_t height) {
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int32_t y = 0; y < height; ++y) {
        BYTE* row = FreeImage_GetScanLine(bitmap, height - 1 - y);
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x + FI_RGBA_RED] = BYTE(255 * x / std::max(1, width - 1));
            row[3 * x + FI_RGBA_GREEN] = BYTE(255 * y / std::max(1, height - 1));
            row[3 * x + FI_RGBA_BLUE] = BYTE((x / 8 + y / 8) % 2 ? 200 : 40);
        }
    }
    FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
    FreeImage_Unload(bitmap);
}

std::string pictureParameters(const std::string& picture, const std::string& rotation = "",
                              const std::string& attributes = "") {
    std::string xml = "<video duration='0.2' " + attributes + "><uri name='first' value='" + picture + "'/>";
    if (!rotation.empty()) xml += "<float name='rotation' value='" + rotation + "'/>";
    return xml + "</video>";
}

}  // namespace

// The shipped still picture says it is its picture as read ("computed"): the engine
// copies that picture into the frame itself, with no scene, to the pixels the renderer
// draws from the same description without that word: turned, fitted with bars, in the
// frame's pixel shape, opaque.
class ComputedPicture : public PlaybackTest {
protected:
    std::string picturePath(const std::string& name) const { return (m_drawn.folder() / name).string(); }
    peru::P<CCountingAnimation> makeShaped(const std::string& file, const std::string& parameters, int32_t width,
                                           int32_t height, int32_t aspectX, int32_t aspectY,
                                           reelforge::IReelforgeContextInt* context = nullptr) {
        CJobElement element(parameters);
        return peru::makeObject<CCountingAnimation>(context, nullptr, nullptr, m_pFactory->getBackEnd(),
                                                    m_pFactory->getRenderDevice(), m_pFactory->getMutex(), file,
                                                    width, height, 25, 1, aspectX, aspectY, element.get());
    }

    const std::string m_shipped = std::string(ANIMATIONS_DATA) + "picture.m3danim";
    CDrawnCopy m_drawn{"picture.m3danim", {"picture.psh", "picture.vsh"}};
};

TEST_F(ComputedPicture, GivesTheRenderersPixelsWithoutAScene) {
    const struct {
        const char* what;
        int32_t pictureWidth, pictureHeight, frameWidth, frameHeight, aspectX, aspectY;
        const char* rotation;
        uint8_t alpha;
        bool prepared;
    } cases[] = {
        {"wider than the frame", 120, 60, 90, 50, 1, 1, "", 255, false},
        {"taller than the frame", 60, 100, 90, 50, 1, 1, "", 255, false},
        {"turned", 120, 60, 90, 50, 1, 1, "90", 255, false},
        {"in a frame of wide pixels, decoded ahead", 96, 72, 72, 58, 16, 15, "", 255, true},
        {"smaller than the frame", 33, 21, 90, 50, 1, 1, "", 255, false},
        {"half transparent", 90, 50, 90, 50, 1, 1, "", 100, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string picture = picturePath(std::string("picture_") + std::to_string(&item - cases) + ".png");
        writeNoisePicture(picture, item.pictureWidth, item.pictureHeight, item.alpha);
        const std::string parameters = pictureParameters(picture, item.rotation);
        auto computed = makeShaped(m_shipped, parameters, item.frameWidth, item.frameHeight, item.aspectX,
                                   item.aspectY);
        auto drawn = makeShaped(m_drawn.path(), parameters, item.frameWidth, item.frameHeight, item.aspectX,
                                item.aspectY);
        if (item.prepared) computed->prepare();
        int frames = 0;
        while (drawn->next()) {
            ASSERT_TRUE(computed->next());
            const SFrame frame = copyFrame(*computed);
            EXPECT_LE(largestDifference(frame, copyFrame(*drawn)), 1) << "frame " << frames;
            EXPECT_EQ(computed->repeatsLastFrame(), frames > 0);
            for (size_t alpha = 3; alpha < frame.bytes.size(); alpha += 4) ASSERT_EQ(frame.bytes[alpha], 255);
            ++frames;
        }
        EXPECT_EQ(frames, 5);
        EXPECT_FALSE(computed->next());
        EXPECT_FALSE(computed->hasScene());
        EXPECT_EQ(computed->m_nDraws, 0);
        EXPECT_EQ(drawn->m_nDraws, 1);
    }
}

// A show of pictures and crossfades never draws: the factory makes no renderer until
// something asks to be drawn, and a picture that cannot be read is still an error.
TEST_F(ComputedPicture, TheRendererIsMadeOnlyWhenSomethingIsDrawn) {
    auto factory = peru::makeObject<CM3DAnimationFactory>(nullptr, nullptr, nullptr, "");
    const std::string picture = picturePath("shown.png");
    writeNoisePicture(picture, 64, 48);
    const std::string pictureTrack = "<video src='" + m_shipped + "' duration='0.2'><uri name='first' value='";
    auto still = create(*factory, pictureTrack + picture + "'/></video>");
    const std::vector<SFrame> frames = playAll(*still);
    ASSERT_EQ(frames.size(), 5u);
    auto crossfade = create(*factory, "<video src='" + std::string(ANIMATIONS_DATA) + "crossfade.m3danim' duration='0.2'/>");
    ASSERT_TRUE(crossfade->next());
    crossfade->setInputImage(0, frames[0].bytes.data(), 64 * 4);
    EXPECT_TRUE(copyFrame(*crossfade) == frames[0]);

    auto missing = create(*factory, pictureTrack + picturePath("missing.png") + "'/></video>");
    try {
        missing->next();
        ADD_FAILURE() << "a missing picture was shown";
    } catch (const reelforge::CError& error) {
        EXPECT_EQ(error.getCode(), 3);
    }
    EXPECT_FALSE(factory->hasRenderer());

    // A size limit below the frame's makes the picture smaller than the frame: it is
    // drawn, scaled up, and the renderer is made for it.
    auto limited = peru::makeObject<reelforge::CReelforgeContext>(0);
    limited->setSizeLimitX(32);
    limited->setSizeLimitY(32);
    auto small = create(*factory, pictureTrack + picture + "'/></video>", 64, 48, limited.get());
    ASSERT_TRUE(small->next());
    const SFrame drawn = copyFrame(*small);
    EXPECT_TRUE(factory->hasRenderer());
    EXPECT_TRUE(peru::tryCast<CM3DAnimation>(small.get())->hasScene());
    EXPECT_FALSE(drawn == frames[0]);
    // Still the noise, only coarser: about mid grey on average, as the picture is.
    double sum = 0.0;
    for (size_t i = 0; i < drawn.bytes.size(); ++i) sum += i % 4 == 3 ? 0 : drawn.bytes[i];
    EXPECT_NEAR(sum / (drawn.bytes.size() * 3 / 4), 127.5, 20.0);
}

// The shipped pan and zoom says it is its picture under a moving view ("computed"): the
// engine pans and zooms the picture itself, with no scene, to the pixels the renderer
// draws from the description without that word, frame by frame.
class ComputedKenBurns : public ComputedPicture {
protected:
    static std::string moveParameters(const std::string& picture, const double (&move)[6]) {
        std::string xml = "<video duration='0.4'><uri name='first' value='" + picture + "'/>";
        const char* names[] = {"startx", "starty", "startz", "endx", "endy", "endz"};
        for (int i = 0; i < 6; ++i)
            xml += "<float name='" + std::string(names[i]) + "' value='" + std::to_string(move[i]) + "'/>";
        return xml + "</video>";
    }
    const std::string m_kenBurns = std::string(ANIMATIONS_DATA) + "kenburns.m3danim";
    CDrawnCopy m_drawnKenBurns{"kenburns.m3danim", {"kenburns.vsh", "picture.psh"}};
};

TEST_F(ComputedKenBurns, GivesTheRenderersPixelsWithoutAScene) {
    const struct {
        const char* what;
        int32_t pictureWidth, pictureHeight, frameWidth, frameHeight, aspectX, aspectY;
        double move[6];
        bool smooth;
    } cases[] = {
        {"a still view", 120, 60, 90, 50, 1, 1, {0, 0, 0, 0, 0, 0}, false},
        {"panning down and right while zooming in", 120, 80, 90, 60, 1, 1, {-0.125, 0.125, 0, 0, 0, 1}, true},
        {"zooming out of a corner", 96, 72, 72, 58, 16, 15, {0.125, 0, 1, -0.125, 0, 0.5}, true},
        {"panning past the picture's edge", 80, 60, 80, 60, 1, 1, {0, 0, 0.25, 0.75, -0.6, 0.25}, true},
        {"noise under a slow zoom", 90, 50, 90, 50, 1, 1, {0, 0, 0, 0.05, 0.05, 0.3}, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const std::string picture = picturePath(std::string("moved_") + std::to_string(&item - cases) + ".png");
        if (item.smooth) {
            writeGradientPicture(picture, item.pictureWidth, item.pictureHeight);
        } else {
            writeNoisePicture(picture, item.pictureWidth, item.pictureHeight);
        }
        const std::string parameters = moveParameters(picture, item.move);
        auto computed = makeShaped(m_kenBurns, parameters, item.frameWidth, item.frameHeight, item.aspectX,
                                   item.aspectY);
        auto drawn = makeShaped(m_drawnKenBurns.path(), parameters, item.frameWidth, item.frameHeight,
                                item.aspectX, item.aspectY);
        int frames = 0;
        while (drawn->next()) {
            ASSERT_TRUE(computed->next());
            const SFrame frame = copyFrame(*computed);
            const SFrame reference = copyFrame(*drawn);
            // Within two levels everywhere: the same edges, the same texels, weights in 256ths.
            EXPECT_LE(largestDifference(frame, reference), 2) << "frame " << frames;
            EXPECT_FALSE(computed->repeatsLastFrame());
            for (size_t alpha = 3; alpha < frame.bytes.size(); alpha += 4) ASSERT_EQ(frame.bytes[alpha], 255);
            ++frames;
        }
        EXPECT_EQ(frames, 10);
        EXPECT_FALSE(computed->next());
        EXPECT_FALSE(computed->hasScene());
        EXPECT_EQ(computed->m_nDraws, 0);
    }
}

// A view that zooms out shows the picture smaller than its texture: that is drawn.
TEST_F(ComputedKenBurns, AViewThatZoomsOutIsDrawn) {
    const std::string picture = picturePath("zoomed_out.png");
    writeGradientPicture(picture, 64, 48);
    const double move[6] = {0, 0, -0.25, 0, 0, 0.5};
    auto computed = make(m_kenBurns, moveParameters(picture, move));
    auto drawn = make(m_drawnKenBurns.path(), moveParameters(picture, move));
    ASSERT_TRUE(computed->next());
    ASSERT_TRUE(drawn->next());
    EXPECT_TRUE(copyFrame(*computed) == copyFrame(*drawn));
    EXPECT_TRUE(computed->hasScene());
    EXPECT_EQ(computed->m_nDraws, 1);
}

// A description that says "computed" of a picture not of the frame's size, decoded
// ahead or not, is drawn after all, to the pixels it has without that word.
TEST_F(ComputedPicture, APictureNotOfTheFramesSizeIsDrawn) {
    const std::string picture = picturePath("small.png");
    writeNoisePicture(picture, 40, 30);
    const std::string shaders = std::string(ANIMATIONS_DATA);
    auto description = [&](const char* root) {
        return root + std::string("<worlds><world name='w'><rect><texture static-src='$first' width='32' height='24'/>") +
               "<shader vertexshader='" + shaders + "picture.vsh' pixelshader='" + shaders + "picture.psh'/>" +
               "</rect></world></worlds><viewports><viewport name='v' world='w'><projection-transform><orthogonal/>"
               "</projection-transform></viewport></viewports><render-instructions>"
               "<render-to buffer='back' viewport='v' clear-color='#ff000000'/></render-instructions></m3danim>";
    };
    const std::string computedPath =
        writeDescription("small_computed.m3danim", description("<m3danim length='1' computed='picture'>"));
    const std::string drawnPath = writeDescription("small_drawn.m3danim", description("<m3danim length='1'>"));
    for (bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "decoded ahead" : "read on open");
        auto computed = make(computedPath, pictureParameters(picture));
        auto drawn = make(drawnPath, pictureParameters(picture));
        if (prepared) computed->prepare();
        ASSERT_TRUE(computed->next());
        ASSERT_TRUE(drawn->next());
        EXPECT_TRUE(computed->hasScene());
        EXPECT_TRUE(copyFrame(*computed) == copyFrame(*drawn));
        EXPECT_EQ(computed->m_nDraws, 1);
    }
}

TEST(CrossfadeFrames, EveryLevelLiesWithinHalfAStepOfTheExactMix) {
    // 1001 pixels: whole vector blocks and a tail; every pair of levels 0..255 meets.
    const size_t pixels = 1001;
    std::vector<uint8_t> from(pixels * 4), to(pixels * 4);
    for (size_t i = 0; i < from.size(); ++i) {
        from[i] = uint8_t(i * 7 % 256);
        to[i] = uint8_t(i * 7 / 256 * 11 + i % 3);
    }
    for (float progress : {0.0f, 1e-4f, 0.1f, 1.0f / 3, 0.5f, 0.77f, 0.9999f, 1.0f}) {
        SCOPED_TRACE(progress);
        std::vector<uint8_t> out(from.size());
        reelforge::crossfadeFrames(from.data(), to.data(), out.data(), pixels, progress);
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            if (i % 4 == 3) {
                ASSERT_EQ(out[i], 255) << i;
                continue;
            }
            const double exact = from[i] + (double(to[i]) - from[i]) * progress;
            worst = std::max(worst, std::abs(out[i] - exact));
        }
        EXPECT_LE(worst, 0.505);
        std::vector<uint8_t> inPlace = to;
        reelforge::crossfadeFrames(from.data(), inPlace.data(), inPlace.data(), pixels, progress);
        EXPECT_EQ(inPlace, out);
    }
}

TEST(CrossfadeFrames, MixesEachColourByteRoundedAndMakesThePixelOpaque) {
    // Two pixels: (B, G, R, A) = (0, 100, 255, 0) into (255, 101, 0, 7), then 10 into 20.
    const std::vector<uint8_t> from{0, 100, 255, 0, 10, 10, 10, 10}, to{255, 101, 0, 7, 20, 20, 20, 20};
    const struct {
        float progress;
        std::vector<uint8_t> expected;
    } cases[] = {
        {0.0f, {0, 100, 255, 255, 10, 10, 10, 255}},       {1.0f, {255, 101, 0, 255, 20, 20, 20, 255}},
        {0.5f, {128, 101, 128, 255, 15, 15, 15, 255}},     {0.25f, {64, 100, 191, 255, 13, 13, 13, 255}},
        {-3.0f, {0, 100, 255, 255, 10, 10, 10, 255}},      {7.0f, {255, 101, 0, 255, 20, 20, 20, 255}},
        {std::nanf(""), {0, 100, 255, 255, 10, 10, 10, 255}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.progress);
        std::vector<uint8_t> out(8);
        reelforge::crossfadeFrames(from.data(), to.data(), out.data(), 2, item.progress);
        EXPECT_EQ(out, item.expected);
        // In place, over the outgoing picture.
        std::vector<uint8_t> inPlace = from;
        reelforge::crossfadeFrames(inPlace.data(), to.data(), inPlace.data(), 2, item.progress);
        EXPECT_EQ(inPlace, item.expected);
    }
}
