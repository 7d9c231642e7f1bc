/*
 * Checks how a video tracklist composes its tracks into frames and how its factory builds one from
 * XML. The first group adds fake contents straight to a list, sorts the tracks, opens the list and
 * steps or seeks it, then reads the first pixel to see which track was on top or what a filter
 * made of the pictures below. The second parses small documents into lists with fake clip and 3D
 * factories, and looks at the tracks, the calls and the errors raised. The last runs filter
 * plug-ins from the filter folder through their description files.
 */
#include "engine/video/AnimationDecorators.h"
#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/video/VideoFilter.h"
#include "engine/video/VideoTracklist.h"

#include "engine/testsupport/VideoFakes.h"
#include "engine/testsupport/XmlFactoryTestSupport.h"

#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace reelforge {
namespace {

using test::CInputRecorder;
using test::CSolidClip;

const std::string kFilters = VL_FILTER_DIR;

// Stands for the whole frame, as the fake contents are told apart by colour. The four bytes are
// copied out before the buffer is released, because the pointer belongs to the source, and memcpy
// avoids an unaligned read.
uint32_t firstPixel(IAnimationExtractor& source) {
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    source.getFrameBuffer(pixels, stride);
    uint32_t value = 0;
    std::memcpy(&value, pixels, 4);
    source.releaseFrameBuffer();
    return value;
}

// ---- composition and clock, over sources made here -------------------------------------

class Tracklist : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so every test starts with an empty list.
    // Frames are 4 by 3 pixels of four bytes, which gives the stride of 16 and the 48 bytes used
    // below, at 25 frames a second.
    peru::P<CVideoTracklistExtractor> list =
        peru::makeObject<CVideoTracklistExtractor>(nullptr, 4, 3, 25, 1, 1, 1);

    // The default of 1000 frames is 40 s of content, far more than these tracks last, so a content
    // runs out only where a test passes a smaller count. Call sortTracks() after the last track is
    // added and before playing.
    peru::P<CSolidClip> add(int32_t index, double start, double duration, uint32_t colour, int32_t frames = 1000) {
        auto clip = peru::makeObject<CSolidClip>(colour, frames);
        list->addTrack(index, start, duration, clip.get(), nullptr);
        return clip;
    }
    peru::P<CInputRecorder> addFilter(int32_t index, double start, double duration, int32_t inputs) {
        auto filter = peru::makeObject<CInputRecorder>(inputs);
        list->addTrack(index, start, duration, filter.get(), nullptr);
        return filter;
    }
    // The first pixel of each frame until the list ends.
    std::vector<uint32_t> play() {
        std::vector<uint32_t> shown;
        list->open();
        while (list->next()) shown.push_back(firstPixel(*list));
        return shown;
    }
};

TEST_F(Tracklist, HigherIndexesShowAndFiltersTakeThePicturesBelow) {
    add(0, 0.0, 1.0, 0x0A);
    add(1, 0.0, 1.0, 0x0B);
    list->sortTracks();
    list->open();
    ASSERT_TRUE(list->next());
    EXPECT_EQ(firstPixel(*list), 0x0Bu);

    // A two-input filter above them: input 1 is the index-1 picture, input 0 the index-0 one.
    auto filter = addFilter(2, 0.0, 1.0, 2);
    list->sortTracks();
    list->rewind();
    ASSERT_TRUE(list->next());
    // The recorder's output is input 0 plus input 1 shifted left by four bits, here 0x0A + 0xB0 =
    // 0xBA. Swapped inputs would give another value, so the pixel proves their order too.
    EXPECT_EQ(firstPixel(*list), 0x0Au + (0x0Bu << 4));
    EXPECT_EQ(filter->received.at(0), 0x0Au);
    EXPECT_EQ(filter->received.at(1), 0x0Bu);
}

// A filter's input keeps its identity while the content below shows its frame again, and
// gets a new one when the content draws another: the filter need not compare the pixels.
TEST_F(Tracklist, AFiltersInputsAreNamedByTheFramesTheyAre) {
    auto still = add(0, 0.0, 1.0, 0x0A);
    auto drawing = add(1, 0.0, 1.0, 0x0B);
    auto filter = addFilter(2, 0.0, 1.0, 2);
    // Set before the first frame, so an identity must be given even when the content claims a
    // repeat from the start.
    still->repeats = true;  // already on its first frame: no identity to keep yet
    list->sortTracks();
    list->open();
    std::vector<std::map<int32_t, uint64_t>> seen;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(list->next());
        EXPECT_EQ(firstPixel(*list), 0x0Au + (0x0Bu << 4));
        seen.push_back(filter->identities);
    }
    // Identities are compared with each other and with zero only; their actual values are left
    // open.
    EXPECT_NE(seen[0].at(0), 0u);
    EXPECT_NE(seen[0].at(1), 0u);
    EXPECT_NE(seen[0].at(0), seen[0].at(1));
    EXPECT_EQ(seen[1].at(0), seen[0].at(0));
    EXPECT_EQ(seen[2].at(0), seen[0].at(0));
    EXPECT_NE(seen[1].at(1), seen[0].at(1));
    EXPECT_NE(seen[2].at(1), seen[1].at(1));
    // Drawing anew, the still content's frame is another one.
    still->repeats = false;
    ASSERT_TRUE(list->next());
    // Read for its effect: getting the frame is what hands the filter its inputs, and so the
    // identities checked next.
    firstPixel(*list);
    EXPECT_NE(filter->identities.at(0), seen[0].at(0));
    EXPECT_NE(filter->identities.at(0), seen[2].at(1));
}

// The filter wants two pictures and there is one below it. It must neither be given a partial set
// nor be asked to release a frame it never delivered, while the clip's own frame shows through and
// is released once.
TEST_F(Tracklist, AFilterWithoutEnoughPicturesIsPassedOverAndNotReleased) {
    auto clip = add(0, 0.0, 1.0, 0x0C);
    auto filter = addFilter(2, 0.0, 1.0, 2);
    list->sortTracks();
    list->open();
    ASSERT_TRUE(list->next());
    EXPECT_EQ(firstPixel(*list), 0x0Cu);
    EXPECT_TRUE(filter->received.empty());
    EXPECT_EQ(filter->releases, 0);
    EXPECT_EQ(clip->releases, 1);
}

// A frame repeats the last when one content alone made both and says it shows its frame
// again; a frame of two pictures, and the first of a content after it, do not.
TEST_F(Tracklist, OnlyOneContentShowingItsFrameAgainRepeatsTheLastFrame) {
    // The first runs from 0 to 0.2 s and the second from 0.12 to 0.32 s, which makes eight frames.
    // They overlap at 0.12 and 0.16; at 0.20 the first is over.
    auto first = add(0, 0.0, 0.2, 0x0A);
    auto second = add(1, 0.12, 0.2, 0x0B);
    first->repeats = second->repeats = true;
    list->sortTracks();
    list->open();
    std::vector<uint32_t> shown;
    std::vector<bool> repeats;
    while (list->next()) {
        shown.push_back(firstPixel(*list));
        repeats.push_back(list->repeatsLastFrame());
    }
    // Frames 2 and 3 show both pictures, the second on top; from frame 4 it is alone.
    EXPECT_EQ(shown, (std::vector<uint32_t>{0x0A, 0x0A, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B, 0x0B}));
    // Index 4 is false although one content made it alone, because the frame before was composed
    // of two. From index 5 on, both the frame and its predecessor come from the second content.
    EXPECT_EQ(repeats, (std::vector<bool>{false, true, false, false, false, true, true, true}));
    // A content that draws every frame makes no repeats; a closed list starts afresh.
    second->repeats = false;
    list->close();
    list->open();
    repeats.clear();
    while (list->next()) {
        firstPixel(*list);
        repeats.push_back(list->repeatsLastFrame());
    }
    // Index 1 is still true because the first content goes on repeating.
    EXPECT_EQ(repeats, (std::vector<bool>{false, true, false, false, false, false, false, false}));
}

TEST_F(Tracklist, NoActiveTrackShowsBlack) {
    // The track starts at 1.0 s and the first frame is at 0.04 s, so nothing is active yet.
    add(0, 1.0, 1.0, 0x0D);
    list->sortTracks();
    list->open();
    ASSERT_TRUE(list->next());
    const uint8_t* pixels = nullptr;
    int32_t stride = 0;
    list->getFrameBuffer(pixels, stride);
    EXPECT_EQ(stride, 16);
    EXPECT_TRUE(std::all_of(pixels, pixels + 48, [](uint8_t b) { return b == 0; }));
}

TEST_F(Tracklist, OneTrackOfTwoSecondsGivesFiftyFramesAndTheLastIsNotBlack) {
    add(0, 0.0, 2.0, 0x0E, 50);
    list->sortTracks();
    list->open();
    std::vector<double> times;
    std::vector<uint32_t> shown;
    while (list->next()) {
        times.push_back(list->getTime());
        shown.push_back(firstPixel(*list));
    }
    ASSERT_EQ(times.size(), 50u);
    // The clock moves before a frame is shown, so times run from 0.04 to 2.0 and not from 0 to
    // 1.96. The last frame falls exactly on the track's end and must still show the content.
    EXPECT_DOUBLE_EQ(times.front(), 0.04);
    EXPECT_DOUBLE_EQ(times.back(), 2.0);
    EXPECT_EQ(shown, std::vector<uint32_t>(50, 0x0Eu));
    EXPECT_DOUBLE_EQ(list->getDuration(), 2.0);
}

TEST_F(Tracklist, AContentRunningOutOnTheLastFrameKeepsShowing) {
    add(0, 0.0, 1.0, 0x01, 25);
    // Starting on a frame, the track spans 26 frames; its content has 25.
    add(1, 1.0, 1.0, 0x02, 25);
    list->sortTracks();
    const std::vector<uint32_t> shown = play();
    ASSERT_EQ(shown.size(), 50u);
    // Index 23 is frame 24 at 0.96 s, the last of the first track. Frame 25 falls on 1.0 s, where
    // the second track takes over.
    EXPECT_EQ(shown[23], 0x01u);
    EXPECT_EQ(shown[24], 0x02u);
    EXPECT_EQ(shown[49], 0x02u);
    // The track covers frames 25 to 50, one more than its content has. The missing picture is
    // filled by holding the last one, and the content is not marked as ended.
    EXPECT_FALSE(list->tracks[1]->ended);
}

// A picture with an overlay from 1 s on: the overlay's source and the filter that
// lays it over the picture run out as a filter does, once their clock passes their
// length. A frame that begins before the overlay's end shows it; the next does not.
TEST_F(Tracklist, AFrameInWhichAnOverlayEndsShowsItAndThePictureBelow) {
    const struct {
        double duration;
        int lastShown;  // the last frame showing the overlay
    } cases[] = {
        {1.45, 61},  // ends at 2.45, inside frame 61 (2.44 to 2.48)
        {1.4, 59},   // ends on frame 60's start
        {1.41, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        list = peru::makeObject<CVideoTracklistExtractor>(nullptr, 4, 3, 25, 1, 1, 1);
        // Whole frames within the duration: 36 for 1.45 s and 35 for both 1.4 s and 1.41 s. The
        // small addition keeps a product such as 1.4 * 25 from being cut to 34 if it comes out
        // just below 35. For 1.45 s the track covers frames 25 to 61, which is 37, so the last one
        // needs a held picture.
        const auto frames = static_cast<int32_t>(std::floor(c.duration * 25 + 1e-6));
        add(0, 0.0, 4.0, 0x01);
        add(1, 1.0, c.duration, 0x02, frames);
        auto overlay = peru::makeObject<CInputRecorder>(2, frames);
        list->addTrack(2, 1.0, c.duration, overlay.get(), nullptr);
        list->sortTracks();
        const std::vector<uint32_t> shown = play();
        ASSERT_EQ(shown.size(), 100u);
        // Frame n shows at index n - 1.
        EXPECT_EQ(shown[24], 0x21u);
        EXPECT_EQ(shown[c.lastShown - 1], 0x21u);
        EXPECT_EQ(shown[c.lastShown], 0x01u);
        // Zero is black. At the end of the overlay the picture below has to come back without a
        // black frame between.
        EXPECT_EQ(std::count(shown.begin(), shown.end(), 0u), 0);
        // A seek to that frame shows the same.
        list->seek(0.04 * (c.lastShown + 0.5), false);
        ASSERT_EQ(list->getFrame(), uint32_t(c.lastShown));
        // A seek leaves the list standing on the frame, so it can be read without next(), and the
        // following next() moves to the one after.
        EXPECT_EQ(firstPixel(*list), 0x21u);
        ASSERT_TRUE(list->next());
        EXPECT_EQ(firstPixel(*list), 0x01u);
    }
}

TEST_F(Tracklist, ATrackIsActiveUpToItsEndLessTheMargin) {
    add(0, 1.0, 1.0, 0x01);
    add(0, 0.0, 3.0, 0x02);  // keeps the list running past 2.0
    add(1, 1.0, 1.0, 0x03);
    list->sortTracks();
    list->open();
    for (int frame = 1; frame <= 50; ++frame) ASSERT_TRUE(list->next());
    // Frame 50 falls exactly on the end of both shorter tracks. As the list goes on to 3.0 s, they
    // are gone here, unlike a track that ends together with the list.
    EXPECT_DOUBLE_EQ(list->getTime(), 2.0);
    EXPECT_EQ(firstPixel(*list), 0x02u);  // both tracks of 1.0 + 1.0 are over at 2.0
    EXPECT_EQ(list->activeTracks.size(), 1u);
}

TEST_F(Tracklist, AContentThatEndsEarlyShowsBlackUntilRewound) {
    // Five frames of content in a track of 25. This gap is far longer than the single frame that
    // may be held, so black shows from the sixth frame on.
    add(0, 0.0, 1.0, 0x0F, 5);
    list->sortTracks();
    std::vector<uint32_t> shown = play();
    ASSERT_EQ(shown.size(), 25u);
    EXPECT_EQ(shown[4], 0x0Fu);
    EXPECT_EQ(shown[5], 0u);
    list->rewind();
    ASSERT_TRUE(list->next());
    EXPECT_EQ(firstPixel(*list), 0x0Fu);
    // seek clears it as well.
    for (int i = 0; i < 10; ++i) list->next();
    list->seek(0.0, false);
    ASSERT_TRUE(list->next());
    EXPECT_EQ(firstPixel(*list), 0x0Fu);
}

TEST_F(Tracklist, SeekSetsTheFrameAndStepsActiveClipsPastTheirOwnTime) {
    auto early = add(0, 0.0, 3.0, 0x01);
    auto clip = add(1, 0.5, 2.0, 0x02);
    auto later = add(2, 1.5, 1.0, 0x03);
    list->sortTracks();
    list->open();
    list->seek(1.0, true);
    EXPECT_EQ(list->getFrame(), 25u);
    EXPECT_DOUBLE_EQ(list->getTime(), 1.0);
    ASSERT_EQ(clip->seeks.size(), 1u);
    // A content is sought in its own time: 1.0 s on the list is 0.5 s into a track that starts at
    // 0.5 s. The list then steps it on, which is why its clock stands beyond 0.5 s.
    EXPECT_DOUBLE_EQ(clip->seeks[0], 0.5);
    EXPECT_GT(clip->getTime(), 0.5);
    EXPECT_DOUBLE_EQ(early->seeks.at(0), 1.0);
    EXPECT_TRUE(later->seeks.empty());
    // The third track starts at 1.5 s and is not active at 1.0 s, so the seek must leave it alone
    // altogether.
    EXPECT_EQ(later->opens, 0);
    ASSERT_TRUE(list->next());
    EXPECT_EQ(firstPixel(*list), 0x02u);
}

TEST_F(Tracklist, ASeekOpensNoTrackThatIsAlreadyOver) {
    auto over = add(0, 0.0, 0.5, 0x01);
    add(0, 0.0, 3.0, 0x02);
    list->sortTracks();
    list->open();
    list->seek(2.0, false);
    // open() opened no content either; otherwise the track at 0 s would already count one.
    EXPECT_EQ(over->opens, 0);
    EXPECT_EQ(list->activeTracks.size(), 1u);
}

TEST_F(Tracklist, TracksArePreparedAboutAPictureAheadAndOpenedASecondAhead) {
    // Tracks at 0, 3, 6 and 9 s: each begins preparing when the one before it starts
    // (three seconds ahead), opens a second ahead, and none is prepared further out;
    // the first is opened with the list's first frame.
    std::vector<peru::P<CSolidClip>> clips;
    // Each track lasts 4 s and starts 3 s after the one before, so neighbours overlap by a second
    // and the list never falls empty.
    for (int i = 0; i < 4; ++i) clips.push_back(add(0, 3.0 * i, 4.0, uint32_t(i + 1)));
    list->sortTracks();
    list->open();
    std::vector<int> preparedAt(clips.size(), -1), openedAt(clips.size(), -1);
    for (int frame = 1; list->next(); ++frame) {
        for (size_t i = 0; i < clips.size(); ++i) {
            if (preparedAt[i] < 0 && clips[i]->prepares > 0) preparedAt[i] = frame;
            if (openedAt[i] < 0 && clips[i]->opens > 0) openedAt[i] = frame;
        }
    }
    // Frame 75 is 3.0 s, three seconds before the track at 6 s, and frame 150 the same for the one
    // at 9 s. The track at 3 s is already that near on frame 1. The first is opened without ever
    // being prepared, hence -1.
    EXPECT_EQ(preparedAt, (std::vector<int>{-1, 1, 75, 150}));
    // Frames 50, 125 and 200 are 2, 5 and 8 s, each one second before its track starts.
    EXPECT_EQ(openedAt, (std::vector<int>{1, 50, 125, 200}));
}

TEST_F(Tracklist, OnlyAFewShortTracksArePreparedAtOnce) {
    // Ten tracks a quarter of a second apart all begin within three seconds: four of
    // those not begun are prepared, the next one once the first of them begins.
    std::vector<peru::P<CSolidClip>> clips;
    for (int i = 0; i < 10; ++i) clips.push_back(add(0, 0.25 * i, 0.5, uint32_t(i + 1)));
    list->sortTracks();
    list->open();
    ASSERT_TRUE(list->next());
    std::vector<int> prepared;
    for (auto& clip : clips) prepared.push_back(clip->prepares > 0);
    // On frame 1 the first track has begun and does not count. The four after it fill the
    // allowance, although the rest also start within three seconds.
    EXPECT_EQ(prepared, (std::vector<int>{0, 1, 1, 1, 1, 0, 0, 0, 0, 0}));
    while (list->getTime() < 0.25) ASSERT_TRUE(list->next());
    // The loop stops at 0.28 s, the first frame past 0.25 s. The second track has begun by then
    // and frees one place, which goes to the sixth track and not yet to the seventh.
    EXPECT_GT(clips[5]->prepares, 0);
    EXPECT_EQ(clips[6]->prepares, 0);
}

TEST_F(Tracklist, CloseClosesEveryContentAndReleasesOnlyWhatWasTaken) {
    auto a = add(0, 0.0, 1.0, 0x01);
    auto b = add(0, 2.0, 1.0, 0x02);
    list->sortTracks();
    list->open();
    ASSERT_TRUE(list->next());
    firstPixel(*list);
    list->close();
    EXPECT_EQ(a->closes, 1);
    // The second track is still 1.96 s away when the list closes, further than the second at which
    // tracks are opened, yet its content gets a close as well.
    EXPECT_EQ(b->closes, 1);
    EXPECT_FALSE(list->isOpened());
}

TEST_F(Tracklist, OnlyASingleTrackHandsOnTheGraphConnection) {
    auto only = add(0, 3.0, 1.0, 0x01);
    PlexoID node = 0, port = 0;
    EXPECT_TRUE(list->connectToGraph(nullptr, node, port));
    EXPECT_EQ(node, 77u);
    add(1, 0.0, 1.0, 0x02);
    EXPECT_FALSE(list->connectToGraph(nullptr, node, port));
    // With two tracks the list refuses by itself and does not ask a content, so the count stays at
    // the one call made while there was a single track.
    EXPECT_EQ(only->connects, 1);
}

class CImageCounter : public peru::CObject, public virtual IProgress {
public:
    int setProgress(double) override { return 0; }
    bool isAborted() override { return false; }
    int setEndTime(double) override { return 0; }
    int reportValue(int32_t) override { return 0; }
    int reportValues(intptr_t, intptr_t, intptr_t) override { return 0; }
    // Only the first pixel is copied, as the row pointer is not kept past the call. The step and
    // row count are checked here because they match the lists of 4 by 3 pixels made in this group.
    int reportImage(const void* firstRow, int32_t rowStep, int32_t rows) override {
        std::memcpy(&last, firstRow, 4);
        ++images;
        EXPECT_EQ(rowStep, 16);
        EXPECT_EQ(rows, 3);
        return 0;
    }
    int images = 0;
    uint32_t last = 0;
};

TEST(TracklistProgress, ComposedFramesAreReportedButBlackOnesAreNot) {
    auto context = peru::makeObject<CReelforgeContext>(0);
    auto sink = peru::makeObject<CImageCounter>();
    context->setProgress(sink.get());
    auto list = peru::makeObject<CVideoTracklistExtractor>(context.get(), 4, 3, 25, 1, 1, 1);
    auto clip = peru::makeObject<CSolidClip>(0x42, 1000);
    list->addTrack(0, 0.0, 0.04, clip.get(), nullptr);
    // Keeps the list running after the first track, so there is a second frame, at 0.08 s, in the
    // gap between the two. It is black and must not raise the image count.
    list->addTrack(0, 1.0, 0.04, clip.get(), nullptr);
    list->sortTracks();
    list->open();
    ASSERT_TRUE(list->next());
    firstPixel(*list);
    ASSERT_TRUE(list->next());
    firstPixel(*list);
    EXPECT_EQ(sink->images, 1);
    EXPECT_EQ(sink->last, 0x42u);
}

// ---- the factories -------------------------------------------------------------------------

class TracklistFactory : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is set through a free function and not on the factory, so it would outlast
        // the test if TearDown did not set it again.
        setFilterFolder(kFilters);
        existing = folder.file("clip.mpg");
        // The content does not matter, as the clip factory is a fake; the file only has to exist,
        // or the track would get the placeholder. The fake's colours are looked up by path.
        std::ofstream(existing) << "x";
        clips->colours[existing] = 0x00204060;
        clips->colours[folder.file("b.mpg")] = 0x00A0C0E0;
        std::ofstream(folder.file("b.mpg")) << "x";
    }
    void TearDown() override { setFilterFolder(""); }

    // TinyXML deletes elements together with their document, so the parsed documents belong to the
    // fixture and the returned pointer holds for the test.
    const TiXmlElement* parse(const std::string& text) { return documents.parse(text); }

    peru::P<CVideoTracklistExtractor> build(const std::string& text, IReelforgeContextInt* context = nullptr) {
        peru::P<IAnimationExtractor> result;
        factory->createFromXML(result, context, 4, 3, 25, 1, 1, 1, parse(text));
        auto* list = dynamic_cast<CVideoTracklistExtractor*>(result.get());
        EXPECT_NE(list, nullptr);
        // The returned pointer needs a reference of its own, because result gives its one up on
        // return. The cast yields null for another type of extractor, which the check above
        // reports.
        return peru::P<CVideoTracklistExtractor>(list);
    }

    CError errorOf(const std::string& text) {
        return test::errorRaised([&] { build(text); }, text);
    }

    std::string track(double start, double duration, int index, const std::string& content) {
        char head[128];
        // %g keeps six significant digits, enough for the 1.0005 used in the sorting test to reach
        // the XML unrounded.
        std::snprintf(head, sizeof head, R"(<track start="%g" duration="%g" index="%d">)", start, duration, index);
        return head + content + "</track>";
    }
    std::string video(const std::string& src, const std::string& extra = "") {
        return "<video src=\"" + src + "\" " + extra + "/>";
    }

    peru_test::CTempFolder folder;
    std::string existing;
    peru::P<test::CFakeClipFactory> clips = peru::makeObject<test::CFakeClipFactory>();
    peru::P<test::CFakeM3DFactory> m3d = peru::makeObject<test::CFakeM3DFactory>();
    peru::P<CVideoTracklistFactory> factory = peru::makeObject<CVideoTracklistFactory>(clips.get(), m3d.get());
    test::CParsedDocuments documents;
};

// Half a millisecond apart counts as the same start, so index 2 goes before 3. Ten milliseconds
// apart, the earlier track goes first whatever its index, and the third case shows the same with
// the tracks written in reverse order.
TEST_F(TracklistFactory, TracksSortByStartAndByIndexWithinAMillisecond) {
    const struct {
        double startA, startB;
        int indexA, indexB;
        int firstIndex;
    } cases[] = {{1.0, 1.0005, 3, 2, 2}, {1.0, 1.01, 3, 2, 3}, {1.01, 1.0, 2, 3, 3}};
    for (const auto& c : cases) {
        auto list = build("<videotracklist>" + track(c.startA, 1, c.indexA, video(existing)) +
                          track(c.startB, 1, c.indexB, video(existing)) + "</videotracklist>");
        ASSERT_EQ(list->tracks.size(), 2u);
        EXPECT_EQ(list->tracks[0]->index, c.firstIndex) << c.startA << " " << c.startB;
    }
}

TEST_F(TracklistFactory, ClipsAreDeferredToAFrameworkInstanceOfTheirOwn) {
    auto list = build("<videotracklist>" + track(0, 2, 0, video(existing, R"(starttime="1.5" duration="2")")) +
                      "</videotracklist>");
    ASSERT_EQ(clips->calls.size(), 1u);
    EXPECT_TRUE(clips->calls[0].inGraph);
    EXPECT_EQ(clips->calls[0].path, existing);
    EXPECT_DOUBLE_EQ(clips->calls[0].start, 1.5);
    EXPECT_DOUBLE_EQ(clips->calls[0].duration, 2.0);
    list->open();
    ASSERT_TRUE(list->next());
    EXPECT_EQ(firstPixel(*list), 0x00204060u);

    // A clip factory without framework instances of its own still serves the clip.
    clips->offersInGraph = false;
    build("<videotracklist>" + track(0, 2, 0, video(existing)) + "</videotracklist>");
    EXPECT_FALSE(clips->calls.back().inGraph);
    // Without a duration attribute the clip factory is given -1 and not the track's length.
    EXPECT_DOUBLE_EQ(clips->calls.back().duration, -1.0);
}

TEST_F(TracklistFactory, AMissingFileShowsThePlaceholderForTheTracksLength) {
    const std::string missing = folder.file("gone.mpg");
    // With and without a stated clip duration, the placeholder must last as long as the track and
    // leave no frame black.
    for (const std::string& extra : {std::string(), std::string(R"(duration="1")")}) {
        auto list = build("<videotracklist>" + track(0, 1, 0, video(missing, extra)) + "</videotracklist>");
        ASSERT_EQ(list->tracks.size(), 1u);
        auto* placeholder = dynamic_cast<CFileNotFoundAnimationExtractor*>(list->tracks[0]->content.get());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_DOUBLE_EQ(placeholder->getDuration(), 1.0);
        list->open();
        int frames = 0, lit = 0;
        while (list->next()) {
            ++frames;
            const uint8_t* pixels = nullptr;
            int32_t stride = 0;
            list->getFrameBuffer(pixels, stride);
            if (std::any_of(pixels, pixels + 48, [](uint8_t b) { return b != 0; })) ++lit;
            list->releaseFrameBuffer();
        }
        EXPECT_EQ(frames, 25);
        EXPECT_EQ(lit, 25) << extra;
    }
    // The missing file is noticed before the clip factory is asked, so it must have seen no call.
    EXPECT_TRUE(clips->calls.empty());
}

// A clip reaching beyond its file on both sides, as one beside two
// transitions does: before the file's first frame it shows that frame, after
// the last one that one, never black; a seek lands on what playing shows.
TEST_F(TracklistFactory, AClipReachingBeyondItsFileHoldsItsFirstAndLastFrames) {
    const std::string file = folder.file("two seconds.mpg");
    std::ofstream(file) << "x";
    constexpr uint32_t kColour = 0x00400000;
    clips->colours[file] = kColour;
    clips->lengths[file] = 2.0;  // frames 0 to 49
    // From 1 s for 3 s: 0.48 s before the file and 0.52 s after it.
    auto list = build("<videotracklist>" + track(1, 3, 0, video(file, R"(starttime="-0.48" duration="3")")) +
                      "</videotracklist>");
    ASSERT_EQ(clips->calls.size(), 1u);
    EXPECT_DOUBLE_EQ(clips->calls[0].start, 0.0);
    // The clip is asked for from 0 and not from the negative start. The 0.48 s before the file
    // come off the length: 3 - 0.48 = 2.52.
    EXPECT_DOUBLE_EQ(clips->calls[0].duration, 2.52);
    // The file's frame a moment of the track shows; the list's last frame, at 4 s, is the track's too.
    const auto expected = [](double local) {
        // The fake's pixel is the colour plus the frame number. Frame 0 is due 0.48 s into the
        // track, so 1.0 s gives 0.52 / 0.04 = 13, and anything outside 0 to 49 is held at the
        // nearer end. The limits are long because lround returns long and std::clamp takes one
        // type.
        return kColour + uint32_t(std::clamp(std::lround((local - 0.48) / 0.04), 0L, 49L));
    };
    list->open();
    int frames = 0, held = 0;
    while (list->next()) {
        ++frames;
        const double t = list->time;
        const uint32_t shown = firstPixel(*list);
        if (t < 1.0 - 1e-9) {
            EXPECT_EQ(shown, 0u) << t;
            continue;
        }
        EXPECT_EQ(shown, expected(t - 1.0)) << t;
        held += shown == kColour || shown == kColour + 49 ? 1 : 0;
    }
    EXPECT_EQ(frames, 100);
    // Twelve frames for the 0.48 s before the file and thirteen for the 0.52 s after it. This is a
    // lower bound, as frames 0 and 49 also show at their own times and are counted too.
    EXPECT_GE(held, 12 + 13);

    // Seeking stands the clip on its first frame after the moment, as the tracklist's own seek does,
    // whether or not the clip factory knows the file's length.
    for (const bool known : {true, false}) {
        clips->tellsLengths = known;
        list = build("<videotracklist>" + track(1, 3, 0, video(file, R"(starttime="-0.48" duration="3")")) +
                     "</videotracklist>");
        list->open();
        // The moments cover the hold before the file, its middle and the hold after it. The last
        // one goes back from the end, so a clip already holding its last frame must be able to
        // leave it.
        for (const double t : {1.2, 2.0, 3.52, 3.76, 3.96, 1.6}) {
            list->seek(t, false);
            // The clip stands one step past the moment sought. For 2.0 s that is 1.04 s into the
            // track, which is frame 14, and the following next() gives frame 15.
            EXPECT_EQ(firstPixel(*list), expected(t - 1.0 + 0.04)) << t << " " << known;
            ASSERT_TRUE(list->next()) << t;
            EXPECT_EQ(firstPixel(*list), expected(t - 1.0 + 0.08)) << t << " " << known;
        }
    }
}

TEST_F(TracklistFactory, AContextValueLeavesOutLaterTracks) {
    auto context = peru::makeObject<CReelforgeContext>(0);
    const std::string text = "<videotracklist>" + track(0, 1, 0, video(existing)) +
                             track(12, 1, 0, video(existing)) + "</videotracklist>";
    // The track at 12 s starts after the value of 10 and is left out. A value of 0 sets no limit,
    // or the later track would be missing again.
    context->setValue(10.0);
    EXPECT_EQ(build(text, context.get())->tracks.size(), 1u);
    context->setValue(0.0);
    EXPECT_EQ(build(text, context.get())->tracks.size(), 2u);
}

TEST_F(TracklistFactory, XmlErrorsCarryTheirCodesAndStrings) {
    const std::string good = R"(<video src=")" + existing + R"("/>)";
    const struct {
        std::string xml;
        int code;
        const char* string;
        const char* node;
    } cases[] = {
        {"<tracklist/>", 1, nullptr, "tracklist"},
        {R"(<videotracklist><track duration="1" index="0">)" + good + "</track></videotracklist>", 2,
         "expected start attribute", "track"},
        {R"(<videotracklist><track start="0" duration="x" index="0">)" + good + "</track></videotracklist>", 2,
         "expected duration attribute", "track"},
        {R"(<videotracklist><track start="0" duration="1">)" + good + "</track></videotracklist>", 2,
         "expected index attribute", "track"},
        {"<videotracklist>" + track(0, 1, 0, "") + "</videotracklist>", 0, nullptr, "track"},
        {"<videotracklist>" + track(0, 1, 0, "<audio/>") + "</videotracklist>", 1, nullptr, "audio"},
        {"<videotracklist>" + track(0, 1, 0, "<video/>") + "</videotracklist>", 2, "expected src attribute",
         "video"},
        {"<videotracklist>" + track(0, 1, 0, "<filter/>") + "</videotracklist>", 2, "expected src attribute",
         "filter"},
        {"<videotracklist>" + track(0, 1, 0, R"(<filter src="wipe.dll"/>)") + "</videotracklist>", 2,
         "filter is not a m3danim or filter tag", "track"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const CError error = errorOf(c.xml);
        EXPECT_EQ(error.getCode(), c.code);
        if (c.string) {
            EXPECT_STREQ(error.getString(), c.string);
        }
        TiXmlElement report = error.getXMLElement();
        EXPECT_NE(std::string(error.getXML()).find(c.node), std::string::npos);
    }
}

TEST_F(TracklistFactory, A3DAnimationFilterGetsItsElementAndThePicturesBelow) {
    m3d->inputs = 2;
    auto list = build("<videotracklist>" + track(0, 1, 0, video(existing)) +
                      track(0, 1, 1, video(folder.file("b.mpg"))) +
                      track(0, 1, 2, R"(<filter src="fade.m3danim"/>)") + "</videotracklist>");
    EXPECT_EQ(m3d->given, std::vector<std::string>{"filter:fade.m3danim"});
    list->open();
    ASSERT_TRUE(list->next());
    // The two pictures below arrive in track order: 0x00204060 plus 0x00A0C0E0 shifted by four
    // bits, together 0x0A2C4E60.
    EXPECT_EQ(firstPixel(*list), 0x00204060u + (0x00A0C0E0u << 4));
}

// ---- the real plug-ins through their descriptions --------------------------------------

class FilterTracks : public TracklistFactory {
protected:
    // Index 2 puts the filter above the clips at 0 and 1 from twoClips(). The parameters are child
    // elements of the filter tag.
    std::string filterTrack(const std::string& description, const std::string& parameters = "",
                            double duration = 1.0) {
        return track(0, duration, 2, "<filter src=\"" + description + "\">" + parameters + "</filter>");
    }
    std::string twoClips() {
        return track(0, 1, 0, video(existing)) + track(0, 1, 1, video(folder.file("b.mpg")));
    }
};

TEST_F(FilterTracks, TheMixFilterBlendsTheTwoPicturesBelowByItsParameters) {
    // The weight may be given as an attribute or as the text of a passthrough element, and both
    // must give the same blend. Half way between 0x20 and 0xA0 is 0x60, and likewise for the other
    // bytes.
    for (const std::string& weight : {std::string(R"(<float name="weight" value="0.5"/>)"),
                                      std::string(R"(<passthrough name="weight">0.5</passthrough>)")}) {
        auto list = build("<videotracklist>" + twoClips() +
                          filterTrack(kFilters + "/test_mix.filter", weight) + "</videotracklist>");
        list->open();
        ASSERT_TRUE(list->next());
        EXPECT_EQ(firstPixel(*list), 0x006080A0u) << weight;
    }
    // A description named by its file URI, as jobs name it.
    auto named = build("<videotracklist>" + twoClips() +
                       filterTrack("file://" + kFilters + "/test_mix.filter", R"(<float name="weight" value="1"/>)") +
                       "</videotracklist>");
    named->open();
    ASSERT_TRUE(named->next());
    EXPECT_EQ(firstPixel(*named), 0x00A0C0E0u);
    // By time: 0.48 of the way at 0.48 s of a 1 s filter, all of input 1 at its end.
    auto list = build("<videotracklist>" + twoClips() + filterTrack(kFilters + "/test_mix.filter") +
                      "</videotracklist>");
    list->open();
    std::vector<uint32_t> shown;
    while (list->next()) shown.push_back(firstPixel(*list));
    ASSERT_EQ(shown.size(), 25u);
    // Index 11 is the frame at 0.48 s. The lowest byte goes from 0x60 to 0xE0: 96 + 0.48 * 128 =
    // 157.44, cut to 157, which is 0x9D.
    EXPECT_EQ(shown[11], 0x005D7D9Du);
    EXPECT_EQ(shown[24], 0x00A0C0E0u);
}

TEST_F(FilterTracks, AFilterWhoseTrackEndsInsideAFrameStillMixesThere) {
    // The mix over a second clip from 1 s to 2.45 s, inside frame 61 (2.44 to 2.48).
    auto list = build("<videotracklist>" + track(0, 4, 0, video(existing)) +
                      track(1, 1.45, 1, video(folder.file("b.mpg"))) +
                      track(1, 1.45, 2,
                            "<filter src=\"" + kFilters +
                                R"(/test_mix.filter"><float name="weight" value="1"/></filter>)") +
                      "</videotracklist>");
    list->open();
    std::vector<uint32_t> shown;
    while (list->next()) shown.push_back(firstPixel(*list));
    ASSERT_EQ(shown.size(), 100u);
    EXPECT_EQ(shown[59], 0x00A0C0E0u);
    EXPECT_EQ(shown[60], 0x00A0C0E0u);  // frame 61
    EXPECT_EQ(shown[61], 0x00204060u);
}

TEST_F(FilterTracks, TheInvertFilterTakesOnlyTheTopPicture) {
    auto list = build("<videotracklist>" + twoClips() + filterTrack(kFilters + "/test_invert.filter") +
                      "</videotracklist>");
    list->open();
    ASSERT_TRUE(list->next());
    // Each colour byte is 0xFF less that of the upper clip: 0xA0 becomes 0x5F, 0xC0 becomes 0x3F
    // and 0xE0 becomes 0x1F. The top byte stays zero.
    EXPECT_EQ(firstPixel(*list), 0x005F3F1Fu);
}

TEST_F(FilterTracks, AJobCannotChangeTheSizeOfTheFrameAFilterDraws) {
    // The list reads the filter's frame at its own size: a smaller one would be read past
    // its end, a huge one would be drawn for nothing.
    for (const char* parameters : {R"(<integer name="width" value="2"/>)", R"(<float name="height" value="16384"/>)",
                                   R"(<passthrough name="width">1</passthrough><string name="height" value="1"/>)"}) {
        SCOPED_TRACE(parameters);
        auto list = build("<videotracklist>" + twoClips() +
                          filterTrack(kFilters + "/test_invert.filter", parameters) + "</videotracklist>");
        list->open();
        ASSERT_TRUE(list->next());
        // The same pixel as without parameters, whichever element type carries the size.
        EXPECT_EQ(firstPixel(*list), 0x005F3F1Fu);
    }
}

TEST_F(FilterTracks, DescriptionsAndLibrariesOutsideTheFilterFolderAreRefused) {
    std::filesystem::copy_file(kFilters + "/test_invert.filter", folder.file("copy.filter"));
    std::filesystem::copy_file(kFilters + "/test_invert.so", folder.file("test_invert.so"));
    const std::string escaping = kFilters + "/escape-test.filter";
    // This description lies inside the filter folder, but the library it names resolves to a place
    // above it. So the library's path has to be checked as well as the description's.
    std::ofstream(escaping) << R"(<d><filter src="../escape"/></d>)";
    const struct {
        std::string description;
        std::string library;
    } cases[] = {
        {folder.file("copy.filter"), folder.file("test_invert")},
        {"file://" + folder.file("copy.filter"), "file://" + folder.file("test_invert")},
        {escaping, kFilters + "/../escape"},
    };
    for (const auto& c : cases) {
        const CError error = errorOf("<videotracklist>" + filterTrack(c.description) + "</videotracklist>");
        EXPECT_EQ(error.getCode(), 16) << c.description;
        EXPECT_EQ(error.getString(), "filterdll not found: \"" + c.library + ".so\"");
    }
    // Written into the filter folder and not into the temporary one, so nothing else removes it.
    // The loop uses EXPECT, which lets the test go on to this line after a mismatch.
    std::filesystem::remove(escaping);
    // With RTLD_NOLOAD, dlopen gives a handle only for a library already in the process. Null
    // shows that the refused copy is not loaded, which matters because loading alone would run its
    // initialisers.
    EXPECT_EQ(::dlopen(folder.file("test_invert.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(FilterTracks, BadDescriptionsAndParametersRaise) {
    std::ofstream(kFilters + "/broken-test.filter") << "<d><filter src=";
    std::ofstream(kFilters + "/empty-test.filter") << "<d/>";
    const std::string mix = kFilters + "/test_mix.filter";
    const struct {
        std::string tracks;
        int code;
        const char* string;
    } cases[] = {
        {filterTrack(kFilters + "/broken-test.filter"), 5, "could not parse filter xml"},
        {filterTrack(kFilters + "/empty-test.filter"), 5, "could not parse filter xml"},
        {filterTrack(kFilters + "/absent-test.filter"), 5, "could not parse filter xml"},
        {filterTrack(mix, R"(<colour name="c" value="1"/>)"), 2, "unknown parameter type for filter"},
        {filterTrack(mix, R"(<passthrough name="weight"/>)"), 0, nullptr},
        {filterTrack(mix, R"(<string name="fail" value="now"/>)"), 9, nullptr},
        {R"(<track start="0" duration="x" index="2"><filter src=")" + mix + R"("/></track>)", 2,
         "expected duration attribute"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        const CError error = errorOf("<videotracklist>" + c.tracks + "</videotracklist>");
        EXPECT_EQ(error.getCode(), c.code);
        if (c.string) {
            EXPECT_STREQ(error.getString(), c.string);
        }
    }
    std::filesystem::remove(kFilters + "/broken-test.filter");
    std::filesystem::remove(kFilters + "/empty-test.filter");
}

}  // namespace
}  // namespace reelforge
