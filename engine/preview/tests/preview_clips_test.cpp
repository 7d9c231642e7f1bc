// The preview's clip factories and cache names: which path a clip takes in each mode, the
// letterboxed frames of the preview extractor (judged against ffmpeg-made clips of known
// shapes), lengths up to the end, and the numbering of cache files.
#include "engine/preview/FrameCaches.h"
#include "engine/audio/XMLAudioFactory.h"
#include "engine/preview/PreviewEntries.h"
#include "engine/preview/tests/PreviewFakes.h"
#include "engine/preview/PreviewAnimationFactory.h"
#include "engine/preview/PreviewVideoClips.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace reelforge {
namespace {

// Opaque black with the alpha in the top byte. The tests compare whole pixels with it, so a black
// pixel that is not opaque does not count as a bar.
constexpr uint32_t kBar = 0xFF000000u;

// ffmpeg test pictures of 3 s at 25 frames per second, made once per program.
struct SClips {
    SClips() {
        square = folder.file("square.mpg");    // 320 x 240, square pixels: 4:3
        wide = folder.file("wide.mpg");        // 320 x 240 with 4:3 pixels: 16:9
        // Both files hold the same 320 x 240 pixels and differ only in the shape of a pixel: 320 *
        // 4/3 by 240 is 16:9. A letterbox worked out from the pixel counts alone would treat them
        // alike and fail on the wide one.
        for (const auto& [file, filter] : {std::pair{square, "setsar=1"}, std::pair{wide, "setsar=4/3"}}) {
            const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25:d=3 -vf " +
                                        std::string(filter) + " -c:v mpeg2video -q:v 3 '" + file + "' 2>&1";
            const peru_test::SChildRun run = peru_test::runChild(command);
            // One failed command leaves this false for good, whatever the next one returns.
            ok = ok && run.status == 0;
        }
    }
    peru_test::CTempFolder folder;
    std::string square, wide;
    bool ok = true;
};

// Made on the first call, which comes from the initialiser of the fixture's factory member, and
// then shared by every test of the fixture. Tests may add files to the folder but must leave the
// two clips as they are.
const SClips& clips() {
    static const SClips made;
    return made;
}

class PreviewClipsTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test's body, so no test runs on clips that ffmpeg
    // could not make.
    void SetUp() override { ASSERT_TRUE(clips().ok); }

    // Takes the way a content file takes, through a video element, at 25 frames per second. The
    // result stays null if the factory makes nothing. The document ends with this call, so the
    // clip has to play without it. The path goes in unescaped and must hold no quote or ampersand.
    peru::P<IAnimationExtractor> create(const std::string& src, int32_t width, int32_t height,
                                        const char* extra = "") {
        TiXmlDocument document;
        document.Parse(("<video src=\"" + src + "\" " + extra + "/>").c_str());
        peru::P<IAnimationExtractor> result;
        factory->createFromXML(result, nullptr, width, height, 25, 1, 1, 1, document.RootElement());
        return result;
    }

    // The frame after n steps, as 32-bit pixels top-down.
    static std::vector<uint32_t> frameAfter(IAnimationExtractor& clip, int steps) {
        // The clip is left open; closing it is up to the caller.
        clip.open();
        // EXPECT and not ASSERT: gtest's fatal checks need a function that returns void.
        for (int i = 0; i < steps; ++i) EXPECT_TRUE(clip.next());
        const uint8_t* row = nullptr;
        int32_t stride = 0;
        clip.getFrameBuffer(row, stride);
        const int32_t w = clip.getFrameWidth(), h = clip.getFrameHeight();
        // A positive stride of exactly four bytes a pixel, 1280 for a width of 320, means rows
        // that run top-down without padding.
        EXPECT_EQ(stride, w * 4);
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) std::memcpy(&pixels[static_cast<size_t>(y) * w], row + y * stride, w * 4u);
        return pixels;
    }

    // Must stay above the factory: members are initialised in the order they are declared, and the
    // factory's initialiser takes this pointer.
    peru::P<CClipFactory> store = peru::makeObject<CClipFactory>();
    peru::P<CPreviewAnimationFactory> factory =
        peru::makeObject<CPreviewAnimationFactory>(store.get(), nullptr, "", clips().folder.path().c_str());
};

TEST_F(PreviewClipsTest, ModeZeroUsesTheStoresClipsAndModeOneDecodesToTheOutputSize) {
    // No mode has been set yet, so this also pins mode 0 as the one a new factory starts in.
    peru::P<IAnimationExtractor> stored = create(clips().square, 160, 90);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(dynamic_cast<CPreviewVideoExtractor*>(stored.get()), nullptr);
    EXPECT_NE(dynamic_cast<CVideoExtractor*>(stored.get()), nullptr);
    // The cast makes both sides pointers to the same interface, since a base's address within an
    // object may differ from the object's own.
    EXPECT_EQ(factory->getVideoClipFactory().get(), static_cast<IVideoClipFactory*>(store.get()));

    factory->setMode(1);
    EXPECT_EQ(factory->getMode(), 1);
    EXPECT_EQ(factory->getVideoClipFactory().get(), factory->getPreviewClipFactory());
    peru::P<IAnimationExtractor> preview = create(clips().square, 160, 90);
    ASSERT_NE(dynamic_cast<CPreviewVideoExtractor*>(preview.get()), nullptr);
    // The frame has the size of the whole output, bars included: a 4:3 picture fills only 120 of
    // the 160 columns here.
    EXPECT_EQ(preview->getFrameWidth(), 160);
    EXPECT_EQ(preview->getFrameHeight(), 90);
    EXPECT_EQ(preview->getPixelAspectX(), 1);
    EXPECT_EQ(preview->getPixelAspectY(), 1);

    // The same factory goes back to the store's clips, so the mode counts at the moment a clip is
    // created.
    factory->setMode(0);
    EXPECT_EQ(dynamic_cast<CPreviewVideoExtractor*>(create(clips().square, 160, 90).get()), nullptr);
}

TEST_F(PreviewClipsTest, FramesAreLetterboxedInTheDisplayShapeWithOpaqueBlackBars) {
    factory->setMode(1);
    struct Case {
        const std::string* file;
        int width, height;
        SFitResult picture;
    };
    const Case cases[] = {
        // 4:3 into 16:9: bars left and right.
        {&clips().square, 320, 180, fitFrame(320, 240, 1.0, 320, 180)},
        // 16:9 (4:3 pixels) into 4:3: bars above and below.
        {&clips().wide, 320, 240, fitFrame(320, 240, 4.0 / 3.0, 320, 240)},
        // 16:9 into 16:9: no bars.
        {&clips().wide, 320, 180, fitFrame(320, 240, 4.0 / 3.0, 320, 180)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.picture.width * c.picture.height > 0, true);
        peru::P<IAnimationExtractor> clip = create(*c.file, c.width, c.height);
        // At least one step is needed: before the first one the frame is all black, and the
        // picture's area would fail the check on black pixels below.
        const std::vector<uint32_t> pixels = frameAfter(*clip, 3);
        int bars = 0, blackInside = 0, outsideNotBar = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * c.width + x];
                // The right and bottom edges are exclusive: a picture 240 wide from column 40
                // covers columns 40 to 279.
                const bool inside = x >= c.picture.left && x < c.picture.left + c.picture.width &&
                                    y >= c.picture.top && y < c.picture.top + c.picture.height;
                if (!inside) {
                    bars += p == kBar;
                    outsideNotBar += p != kBar;
                } else {
                    // Masks the alpha out, so black counts here whether it is opaque or not,
                    // unlike in the test for a bar.
                    blackInside += (p & 0xFFFFFFu) == 0;
                }
            }
        }
        const std::string name = *c.file + " into " + std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_EQ(outsideNotBar, 0) << name;
        // The first case has 320 * 180 - 240 * 180 = 14400 bar pixels, the third has none.
        EXPECT_EQ(bars, c.width * c.height - c.picture.width * c.picture.height) << name;
        // ffmpeg's test picture has hardly any black.
        EXPECT_LT(blackInside, c.picture.width * c.picture.height / 10) << name;
        clip->close();
    }
    // Fixed numbers for the rectangles the cases above rely on. A 4:3 picture 180 high is 240
    // wide, which leaves (320 - 240) / 2 = 40 at the left; a 16:9 picture 320 wide is 180 high,
    // which leaves (240 - 180) / 2 = 30 at the top.
    EXPECT_EQ(fitFrame(320, 240, 1.0, 320, 180).left, 40);
    EXPECT_EQ(fitFrame(320, 240, 4.0 / 3.0, 320, 240).top, 30);
}

TEST_F(PreviewClipsTest, TheFrameComesAtTheWantedRateAndIsBlackBeforeTheFirstFrame) {
    // Takes the first second of the clip at 50/1 frames per second. The size 64 x 48 is 4:3 like
    // the clip, so there are no bars and a black corner can only come from the frame before the
    // first step.
    auto clip = peru::makeObject<CPreviewVideoExtractor>(store->getContext(), store.get(), clips().square, 0.0, 1.0,
                                                         64, 48, 50, 1);
    clip->open();
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    clip->getFrameBuffer(row, stride);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(row)[0], kBar);
    // 25 frames a second read at 50: twice as many frames, 0.02 s apart.
    int frames = 0;
    double last = -1.0;
    while (clip->next()) {
        const double t = clip->getTime();
        // The first frame has no predecessor to measure from.
        if (frames > 0) {
            EXPECT_NEAR(t - last, 0.02, 1e-6) << frames;
        }
        last = t;
        ++frames;
    }
    EXPECT_NEAR(frames, 50, 2);
    clip->close();
    // Closing a clip that is already closed must do no harm.
    clip->close();
}

TEST_F(PreviewClipsTest, SeeksLandOnTheFrameAtOrAfterThePositionBothWays) {
    auto clip = peru::makeObject<CPreviewVideoExtractor>(store->getContext(), store.get(), clips().square, 0.0, 3.0,
                                                         64, 48, 25, 1);
    clip->open();
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(clip->next());
    // The first step gives the frame at 0, so after 40 steps the clip stands on frame 39, at 1.56
    // s.
    EXPECT_NEAR(clip->getTime(), 39 * 0.04, 1e-6);
    // From 1.56 s this goes back, then forward, then back again.
    for (double position : {0.4, 2.0, 1.2}) {
        clip->seek(position, false);
        // The seek only sets the place; the frame and its time come with the next step. The two
        // checks together allow a time from the position up to one frame of 0.04 s after it, never
        // before it.
        ASSERT_TRUE(clip->next()) << position;
        EXPECT_NEAR(clip->getTime(), position, 0.041) << position;
        EXPECT_GE(clip->getTime(), position - 1e-6) << position;
        ASSERT_TRUE(clip->next()) << position;
        EXPECT_NEAR(clip->getTime(), position + 0.04, 0.041) << position;
    }
    clip->rewind();
    ASSERT_TRUE(clip->next());
    EXPECT_DOUBLE_EQ(clip->getTime(), 0.0);
    clip->close();
}

TEST_F(PreviewClipsTest, ReferencesAndAnimationsNeverTakeThePreviewPath) {
    CPreviewVideoClipFactory clipFactory(store.get());
    for (const char* path : {"#movietrack0", "/tmp/any.m3danim", "file:///tmp/menu.m3danim"}) {
        peru::P<IAnimationExtractor> made;
        clipFactory.createVideoClip(made, nullptr, path, 64, 48, 25, 1, 0.0, 1.0, 4, 3);
        ASSERT_NE(made, nullptr) << path;
        EXPECT_EQ(dynamic_cast<CPreviewVideoExtractor*>(made.get()), nullptr) << path;
    }
    peru::P<IAnimationExtractor> plain;
    // The counterpart: a plain video file given to the same factory does take the preview path.
    clipFactory.createVideoClip(plain, nullptr, clips().square.c_str(), 64, 48, 25, 1, 0.0, 1.0, 1, 1);
    EXPECT_NE(dynamic_cast<CPreviewVideoExtractor*>(plain.get()), nullptr);
}

TEST_F(PreviewClipsTest, ANegativeLengthLastsToTheEnd) {
    CPreviewVideoClipFactory clipFactory(store.get());
    peru::P<IAnimationExtractor> made;
    clipFactory.createVideoClip(made, nullptr, clips().square.c_str(), 64, 48, 25, 1, 1.0, -1.0, 1, 1);
    const double file = store->getStreamDuration(clips().square.c_str(), "video.0");
    EXPECT_NEAR(file, 3.0, 0.1);
    // An exact match, because the length is the stream's own duration less the start, whatever
    // ffmpeg made of the 3 s asked for.
    EXPECT_DOUBLE_EQ(made->getDuration(), file - 1.0);
    // It plays from 1 s to the end: about 2 s of frames.
    made->open();
    int frames = 0;
    while (made->next()) ++frames;
    EXPECT_NEAR(frames, 50, 3);
    made->close();
}

TEST_F(PreviewClipsTest, CacheExtractorsWriteTheNextFreeFileOfTheFolder) {
    peru_test::CTempFolder cacheFolder;
    // A factory with a folder of its own: the fixture's one caches into the folder shared by all
    // tests, where the numbering might not start at 0000.
    auto cached = peru::makeObject<CPreviewAnimationFactory>(store.get(), nullptr, "", cacheFolder.path().c_str());
    std::vector<peru::P<IAnimationExtractor>> caches;
    for (int i = 0; i < 2; ++i) {
        auto source = peru::makeObject<test::CSolidClip>(0x336699u, 10, 64, 48);
        peru::P<IAnimationExtractor> made;
        cached->createCacheExtractor(made, nullptr, source.get(), nullptr);
        ASSERT_NE(dynamic_cast<CAutoCacheExtractor*>(made.get()), nullptr);
        caches.push_back(made);
    }
    // Each name is claimed when it is given.
    EXPECT_TRUE(peru_test::exists(cacheFolder.file("previewcache0000.m2v")));
    // The second clip got its own number although the first had not played a frame yet.
    EXPECT_TRUE(peru_test::exists(cacheFolder.file("previewcache0001.m2v")));
    // The first pass plays the source while it writes the file.
    IAnimationExtractor& first = *caches[0];
    first.open();
    int frames = 0;
    while (first.next()) ++frames;
    EXPECT_EQ(frames, 10);
    first.close();
}

TEST_F(PreviewClipsTest, AClipEntryDecodesToTheOutputSizeAndPlaysItsSound) {
    const std::string tone = clips().folder.file("tone.wav");
    ASSERT_EQ(peru_test::runChild("ffmpeg -v error -y -f lavfi -i sine=f=440:r=44100:d=1 '" + tone + "' 2>&1").status, 0);
    factory->setMode(1);
    auto audio = peru::makeObject<CXMLAudioFactory>(store.get(), store.get(), "");
    auto chain = peru::makeObject<test::CFakeBufferChain>();
    SEntrySettings settings;
    // One factory serves in both roles, so the mode set above holds for the clips of the entry
    // too.
    settings.animationFactory = factory.get();
    settings.previewFactory = factory.get();
    settings.audioFactory = audio.get();
    settings.output = chain.get();
    settings.width = 320;
    settings.height = 180;
    TiXmlDocument document;
    document.Parse(("<reelforge><clips><clip id=\"movie0\"><video src=\"" + clips().square +
                    "\"/><audio src=\"" + tone + "\"/></clip></clips></reelforge>").c_str());
    CPreviewEntries entries;
    entries.build(document.RootElement(), settings);
    ASSERT_EQ(entries.getEntryCount(), 1);
    EXPECT_EQ(entries.getEntryType(0), CPreviewEntries::kMovie);
    peru::P<IAudioRenderer> sound;
    entries.getAudioRenderer(0, sound);
    auto* renderer = dynamic_cast<CAudioRenderer*>(sound.get());
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->getSource(), nullptr);
    EXPECT_NEAR(renderer->getSource()->getDuration(), 1.0, 0.05);

    // The picture: letterboxed into the output size, bars at the sides.
    peru::P<IAnimationRenderer> picture;
    entries.getRenderer(0, picture);
    picture->open();
    // The chain has its size as soon as the renderer is open, before a frame is shown.
    EXPECT_EQ(chain->width, 320);
    EXPECT_EQ(chain->height, 180);
    ASSERT_TRUE(picture->next());
    picture->render();
    // The 4:3 picture covers columns 40 to 279 of 320, so both ends of the middle row are bars and
    // column 160 is picture.
    EXPECT_EQ(chain->at(0, 90), kBar);
    EXPECT_EQ(chain->at(319, 90), kBar);
    EXPECT_NE(chain->at(160, 90), kBar);
    picture->close();
}

// ---- cache names ------------------------------------------------------------------------------

void touch(const std::string& path) {
    // O_EXCL makes this fail if the file exists, so a name used twice shows up as an error. The
    // ASSERT leaves only this function, not the test that called it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

TEST(PreviewCacheNames, NumbersFollowTheFilesPresentAndAreClaimed) {
    peru_test::CTempFolder folder;
    touch(folder.file("previewcache0000.m2v"));
    touch(folder.file("previewcache0001.m2v"));
    // Without a trailing "/" the folder gets one.
    EXPECT_EQ(makePreviewCacheFileName(folder.path()), folder.file("previewcache0002.m2v"));
    EXPECT_TRUE(peru_test::exists(folder.file("previewcache0002.m2v")));
    // The file 0002 exists only because the call before claimed it. A folder given with its "/"
    // must lead to the same names.
    EXPECT_EQ(makePreviewCacheFileName(folder.path() + "/"), folder.file("previewcache0003.m2v"));
}

TEST(PreviewCacheNames, NumberTenThousandHasFiveDigits) {
    peru_test::CTempFolder folder;
    char name[32];
    for (int n = 0; n < 10000; ++n) {
        // %04d sets a least width and cuts nothing off, so the numbers 0 to 9999 fill every name
        // of four digits and the next one needs five.
        std::snprintf(name, sizeof name, "previewcache%04d.m2v", n);
        touch(folder.file(name));
    }
    EXPECT_EQ(makePreviewCacheFileName(folder.path()), folder.file("previewcache10000.m2v"));
}

}  // namespace
}  // namespace reelforge
