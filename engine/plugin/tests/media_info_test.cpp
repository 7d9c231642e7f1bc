// The media information's rules (aspect classes, thumbnail times, the frame a thumbnail
// comes from), the MPEG audio length reader against ffprobe, and the read-ahead of the
// animation graph node.
#include "engine/media/BufferedVideoExtractor.h"
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/plugin/MediaInfo.h"
#include "engine/plugin/MpegAudioFile.h"
#include "engine/media/PictureReader.h"
#include "engine/media/SharedPictures.h"
#include "engine/plugin/ReelforgePlexoNode.h"
#include "engine/testsupport/FakeExtractors.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace reelforge {
namespace {

// Codes 0 and 2 both mean 4:3 and 1 means 16:9. A code outside the known ones, such as -1, falls
// back to 1.0, the same shape as code 3.
TEST(MediaInfoRules, AspectCodesGiveTheFrameShape) {
    EXPECT_DOUBLE_EQ(aspectValueForCode(2), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(aspectValueForCode(0), 4.0 / 3.0);
    EXPECT_DOUBLE_EQ(aspectValueForCode(1), 16.0 / 9.0);
    EXPECT_DOUBLE_EQ(aspectValueForCode(3), 1.0);
    EXPECT_DOUBLE_EQ(aspectValueForCode(-1), 1.0);
}

TEST(MediaInfoRules, AspectClassesOfDecodedFrames) {
    struct SCase {
        int32_t width, height;
        double pixelAspect;
        const char* expected;
    } const cases[] = {
        {720, 576, 1.0667, "4:3"},   {720, 576, 1.4222, "16:9"}, {720, 480, 0.8889, "4:3"},
        {640, 480, 0.0, "4:3"},      {1920, 1080, 1.0, "16:9"},  {1920, 824, 1.0, "16:9"},
        {1000, 1000, 1.0, nullptr},  {800, 480, 1.0, nullptr},   {720, 576, 1.0, "4:3"},   {1280, 720, 0.0000001, "16:9"},
        {100, 0, 1.0, nullptr},
    };
    for (const SCase& c : cases) {
        const char* got = classifyAspectRatio(c.width, c.height, c.pixelAspect);
        // EXPECT_STREQ accepts null pointers: null matches only null, so the rows without a class
        // need no branch of their own.
        EXPECT_STREQ(got, c.expected) << c.width << "x" << c.height << " " << c.pixelAspect;
    }
}

// A time above 0 and up to the duration is kept, the end itself included (3.0 of 3.0). Otherwise
// the default applies, the smaller of 5 s and half the duration: 1.5 for 3 s, 5.0 for 60 s. A
// negative duration goes through the same rule, so 2.0 of -1.0 gives -0.5.
TEST(MediaInfoRules, ThumbnailTimes) {
    struct SCase {
        double asked, duration, expected;
    } const cases[] = {
        {0.0, 3.0, 1.5}, {10.0, 60.0, 10.0}, {90.0, 60.0, 5.0}, {0.0, 60.0, 5.0},
        {3.0, 3.0, 3.0}, {4.0, 3.0, 1.5},    {2.0, -1.0, -0.5},
    };
    for (const SCase& c : cases)
        EXPECT_DOUBLE_EQ(chooseThumbnailTime(c.asked, c.duration), c.expected) << c.asked << " of " << c.duration;
}

// Numbered frames at 25/1 that note where they were sent.
class CSeekNotingFrames : public test::CNumberedFrames {
public:
    using CNumberedFrames::CNumberedFrames;
    void seek(double seconds, bool flag) override {
        // Noted as asked for, before the base class acts on it, so the tests see exactly the time
        // the caller computed.
        seeks.push_back(seconds);
        CNumberedFrames::seek(seconds, flag);
    }
    std::vector<double> seeks;
};

// One object plays both the clip factory and the duration reader, so the length reported and the
// number of frames delivered come from the same value and cannot disagree.
class CNumberedClips : public peru::CObject, public virtual IVideoClipFactory, public virtual IStreamDurationReader {
public:
    explicit CNumberedClips(double duration) : m_dDuration(duration) {}
    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char*, int32_t width,
                         int32_t height, int32_t, int32_t, double, double, int32_t, int32_t) override {
        // Adding 0.5 before the cut to int rounds to the nearest frame: 3.0 s gives 75 frames,
        // numbered 0 to 74, the last at 2.96 s.
        last = peru::makeObject<CSeekNotingFrames>(int(m_dDuration * 25 + 0.5), width, height);
        result = last;
    }
    void createVideoClipInGraph(peru::P<IAnimationExtractor>& result, IReelforgeContextInt*, const char*, int32_t,
                                int32_t, int32_t, int32_t, double, double, PlexoContext*, int32_t,
                                int32_t) override {
        result = nullptr;
    }
    bool isClipFlagSet(const char*) override { return true; }
    double getStreamDuration(const char*, const char*) override { return m_dDuration; }

    // Holds a reference of its own, so the seeks and the frame size can still be read after the
    // code under test has let go of the clip. It stays null when no clip was asked for.
    peru::P<CSeekNotingFrames> last;

private:
    double m_dDuration;
};

// Plain values copied out of the clip, the bitmap and the XML, so a test can check them after all
// three are gone. The defaults are what a test sees when no clip or no thumbnail was made.
struct SVideoElement {
    std::string xml;
    std::vector<double> seeks;
    int32_t frameWidth = 0, frameHeight = 0;
    // The frame number the thumbnail's centre shows; -1 without a thumbnail.
    int64_t frameShown = -1;
    int32_t bitmapWidth = 0, bitmapHeight = 0;
};

// Runs appendVideoElement against the numbered frames and gathers everything it left behind: the
// element's text, the seeks and size of the clip, and the frame in the thumbnail.
SVideoElement makeVideoElement(double duration, double time, int32_t width, int32_t height, double aspect) {
    auto clips = peru::makeObject<CNumberedClips>(duration);
    TiXmlElement root("media-info");
    CBitmapHolder thumbnail;
    appendVideoElement(root, nullptr, *clips, *clips, "clip", width, height, time, aspect, thumbnail);
    SVideoElement result;
    // The printer's default layout, a line break after each element and four spaces of indent, is
    // part of the exact text WithoutASizeOnlyTheDurationIsGiven compares with.
    TiXmlPrinter printer;
    root.Accept(&printer);
    result.xml = printer.Str();
    if (clips->last) {
        result.seeks = clips->last->seeks;
        result.frameWidth = clips->last->getFrameWidth();
        result.frameHeight = clips->last->getFrameHeight();
    }
    gdi::BitmapInfo info;
    if (thumbnail.get() && gdi::getObject(thumbnail.get(), &info)) {
        result.bitmapWidth = info.width;
        result.bitmapHeight = info.height;
        // The middle pixel at four bytes per pixel: in a 160x120 bitmap, row 60 and column 80, so
        // 60 * stride + 320 bytes from the start.
        const uint8_t* centre = static_cast<const uint8_t*>(info.bits) +
                                ptrdiff_t(info.height / 2) * info.stride + ptrdiff_t(info.width / 2) * 4;
        // The numbered frames carry their number in the first two bytes of a pixel, low byte
        // first. Frame 251 reads as 0xFB, 0x00; one byte alone would run out at 255.
        result.frameShown = centre[0] | (centre[1] << 8);
    }
    return result;
}

// The seek goes two seconds before the chosen time, but not below 0: 10 s seeks to 8, 5 s to 3 and
// 1.5 s to 0. Frames are then read up to the first one strictly later than the time. Frame 250
// lies exactly at 10 s and is passed over, so 251 is shown.
TEST(MediaInfoVideoElement, TheThumbnailIsTheFirstFrameAfterItsTime) {
    struct SCase {
        double duration, time;
        double seek;
        int64_t frame;
    } const cases[] = {
        {3.0, 0.0, 0.0, 38},     // half of 3 s: 1.52 s is the first frame after 1.5 s
        {60.0, 10.0, 8.0, 251},  // 10.04 s
        {60.0, 90.0, 3.0, 126},  // past the end: 5 s
        {60.0, 0.0, 3.0, 126},
    };
    for (const SCase& c : cases) {
        const SVideoElement made = makeVideoElement(c.duration, c.time, 160, 120, 4.0 / 3.0);
        // Fatal, because the next check reads the first entry. It also proves that a thumbnail
        // costs a single seek.
        ASSERT_EQ(made.seeks.size(), 1u) << c.duration << " " << c.time;
        EXPECT_DOUBLE_EQ(made.seeks[0], c.seek) << c.duration << " " << c.time;
        EXPECT_EQ(made.frameShown, c.frame) << c.duration << " " << c.time;
        EXPECT_EQ(made.bitmapWidth, 160);
        EXPECT_EQ(made.bitmapHeight, 120);
    }
}

// The height follows from the width and the aspect, cut down to an even number; the 120 handed in
// has no influence. Width 100 at 16:9 gives 56.25, so 56; width 101 at 4:3 gives 75.75, which is
// cut to 75 and then to 74.
TEST(MediaInfoVideoElement, TheAspectCodeShapesTheDecodedFrame) {
    struct SCase {
        int32_t code, width, expectedHeight;
    } const cases[] = {{1, 160, 90}, {2, 160, 120}, {0, 160, 120}, {3, 160, 160}, {1, 100, 56}, {2, 101, 74}};
    for (const SCase& c : cases) {
        const SVideoElement made = makeVideoElement(3.0, 0.0, c.width, 120, aspectValueForCode(c.code));
        EXPECT_EQ(made.frameWidth, c.width) << c.code;
        EXPECT_EQ(made.frameHeight, c.expectedHeight) << c.code;
        const std::string size = "width=\"" + std::to_string(c.width) + "\" height=\"" +
                                 std::to_string(c.expectedHeight) + "\"";
        EXPECT_NE(made.xml.find(size), std::string::npos) << made.xml;
    }
}

// A width of 0 is enough to leave out the size and the thumbnail, even with a height given. No
// clip is opened then, which the empty seek list shows.
TEST(MediaInfoVideoElement, WithoutASizeOnlyTheDurationIsGiven) {
    const SVideoElement made = makeVideoElement(3.0, 0.0, 0, 120, 4.0 / 3.0);
    EXPECT_TRUE(made.seeks.empty());
    EXPECT_EQ(made.frameShown, -1);
    EXPECT_EQ(made.xml, "<media-info>\n    <video duration=\"3.000000\" />\n</media-info>\n");
}

TEST(MediaInfoVideoElement, NoFrameAfterTheTimeGivesNoThumbnail) {
    // The fake's last frame lies at 2.96 s; asking for 3 s passes none.
    const SVideoElement made = makeVideoElement(3.0, 3.0, 32, 24, 4.0 / 3.0);
    // The time 3.0 equals the duration and is therefore kept, not replaced by the default. The
    // size attributes are still written although no picture follows.
    EXPECT_EQ(made.frameShown, -1);
    EXPECT_NE(made.xml.find("width=\"32\" height=\"24\""), std::string::npos) << made.xml;
}

// ---- MPEG audio lengths ----------------------------------------------------------

double ffprobeDuration(const std::string& file) {
    // ffprobe is told to print the bare number, without section or key, so its output can be
    // parsed directly. A failed run gives -1, which no measured length comes near.
    const peru_test::SChildRun probe = peru_test::runChild(
        "ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + file + "' 2>&1");
    return probe.status == 0 ? std::atof(probe.output.c_str()) : -1.0;
}

// The tolerance is one audio frame of the file: 1152 samples at 44100 Hz are about 26 ms, at 48000
// Hz 24 ms, and the 22050 Hz file has 576 samples per frame. The files cover constant rate with
// and without the Xing header, variable rate, tags at both ends, and Layer II.
TEST(MpegAudioFile, LengthsAgreeWithFfprobe) {
    peru_test::CTempFolder folder;
    struct SCase {
        const char* name;
        int seconds;
        const char* options;
        double frameSeconds;
    } const cases[] = {
        {"lame.mp3", 3, "-ar 44100 -c:a libmp3lame -b:a 128k -f mp3", 1152 / 44100.0},
        {"plain.mp3", 3, "-ar 44100 -c:a libmp3lame -b:a 128k -write_xing 0 -f mp3", 1152 / 44100.0},
        {"variable.mp3", 3, "-ar 22050 -c:a libmp3lame -q:a 5 -f mp3", 576 / 22050.0},
        {"tagged.mp3", 3, "-ar 48000 -c:a libmp3lame -b:a 192k -id3v2_version 3 -write_id3v1 1 "
                          "-metadata title=Tone -f mp3", 1152 / 48000.0},
        {"layer2.mp3", 3, "-ar 48000 -c:a mp2 -b:a 192k -f mp2", 1152 / 48000.0},
        // Longer than one read block.
        {"long.mp3", 70, "-ar 48000 -c:a mp2 -b:a 384k -f mp2", 1152 / 48000.0},
    };
    for (const SCase& c : cases) {
        const std::string file = folder.file(c.name);
        const std::string make = "ffmpeg -v error -y -f lavfi -i sine=f=440:d=" + std::to_string(c.seconds) + " " +
                                 c.options + " '" + file + "' 2>&1";
        // Fatal, so a missing or failing ffmpeg is reported with its command line and not as a
        // wrong length.
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        CMpegAudioFile reader;
        ASSERT_EQ(reader.open(file), 0) << c.name;
        const double seconds = reader.readLengthMilliseconds() / 1000.0;
        reader.close();
        EXPECT_NEAR(seconds, ffprobeDuration(file), c.frameSeconds) << c.name;
    }
}

TEST(MpegAudioFile, WhatHoldsNoFramesHasNoLength) {
    CMpegAudioFile reader;
    EXPECT_EQ(reader.open("/nonexistent/x.mp3"), -1);
    // A complete ID3v2 tag: a ten-byte header giving a size of 2, the two bytes "zz", then text
    // without a frame header.
    const uint8_t text[] = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 2, 'z', 'z', 'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'};
    EXPECT_EQ(CMpegAudioFile::measureMilliseconds(text, sizeof text), 0);
    // A tag claiming more than the file holds ends the scan, not the reader.
    const uint8_t huge[] = {'I', 'D', '3', 3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB};
    EXPECT_EQ(CMpegAudioFile::measureMilliseconds(huge, sizeof huge), 0);
    // Three of the four bytes of a frame header. The reader must not look past the end for the
    // fourth.
    const uint8_t cut[] = {0xFF, 0xFB, 0x90};
    EXPECT_EQ(CMpegAudioFile::measureMilliseconds(cut, sizeof cut), 0);
}

// ---- graph nodes ---------------------------------------------------------------------

TEST(AnimationPlexoNode, LargeFramesAreReadLessFarAhead) {
    struct SCase {
        int32_t width, height, ahead;
    } const cases[] = {{1920, 1080, 10}, {720, 576, 35}, {1200, 750, 10}, {1199, 750, 35}, {352, 288, 35}};
    for (const SCase& c : cases) EXPECT_EQ(getFramesAheadForSize(c.width, c.height), c.ahead);
}

// Gives each test its own framework, graph and short clip. The nodes are locals of the test
// bodies, so they are gone before TearDown releases the graph they joined.
class AnimationPlexoNodeInGraph : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(plexo_create(&framework), PLEXO_OK);
        graph = plexo_newGraph(framework, 0);
        ASSERT_NE(graph, nullptr);
        const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=s=64x48:r=25:d=2 -c:v mpeg2video -f vob '" +
                                 folder.file("clip.mpg") + "' 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    void TearDown() override {
        // The graph goes first, as it was made from the framework.
        plexo_release(graph);
        plexo_destroy(framework);
    }
    // Nodes made with the same size and description belong to one job; the sharing tests rely on
    // this. The request only borrows the text of xml, which the caller keeps alive during the
    // call. The result is null when the description has no root element.
    peru::P<CReelforgePlexoNode> make(int32_t width, int32_t height, const std::string& xml) {
        SAnimationNodeRequest request{};
        request.width = width;
        request.height = height;
        request.xml = xml.c_str();
        request.baseURI = "";
        request.rateNumerator = 25;
        request.rateDenominator = 1;
        return createAnimationPlexoNode(*clips, graph, request);
    }
    // A still picture for the nodes' sources to read.
    void makeStill() {
        // A fatal assertion leaves only the function it stands in, so callers wrap makeStill in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc=s=200x100 -frames:v 1 '" + still() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string still() const { return folder.file("still.png"); }
    // The still read as one of the node's sources reads it, handed the node's share as its
    // animations hand it: how many pictures it took from the share.
    uint64_t fitStill(const CReelforgePlexoNode& node) {
        // A new reader for each call, so a hit can only come from the node's share and not from
        // something an earlier reader remembered.
        auto reader = peru::makeObject<CFreeImageImageReader>(still());
        reader->setTargetSize(64, 48);
        reader->setPictureShare(node.getPictures());
        // The counter runs on across all stores and tests, so only its growth during this decode
        // says anything.
        const uint64_t before = getSharedPictureHits();
        EXPECT_TRUE(reader->decode());
        return getSharedPictureHits() - before;
    }

    peru_test::CTempFolder folder;
    peru::P<CClipFactory> clips = peru::makeObject<CClipFactory>();
    PlexoContext* framework = nullptr;
    PlexoGraph* graph = nullptr;
};

TEST_F(AnimationPlexoNodeInGraph, TheNodeJoinsTheGraphWithItsReadAhead) {
    const std::string video = "<video src=\"" + folder.file("clip.mpg") + "\"/>";
    for (auto [width, height, ahead] : {std::tuple{1920, 1080, 10}, std::tuple{720, 576, 35}}) {
        peru::P<CReelforgePlexoNode> node = make(width, height, video);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getFramesAhead(), ahead);
        // Read ahead like the disc's encoder, into a few frame buffers: 21 of a full HD
        // frame would be 174 MB for each of a file's two passes.
        EXPECT_EQ(node->getRingSlots(), kEncoderRingSlots);
        // A handle alone could be stale or made up; finding it in this graph shows that the node
        // was really added to it.
        const PlexoID port = node->getPortHandle();
        EXPECT_NE(port, 0u);
        EXPECT_NE(plexo_graphGetPort(graph, port), nullptr);
    }
}

// The two passes of a file are two nodes of one job: while both live, a picture fitted
// for one is kept for the other; after the last one nothing stays.
TEST_F(AnimationPlexoNodeInGraph, NodesOfOneJobShareTheirPictures) {
    ASSERT_NO_FATAL_FAILURE(makeStill());
    const std::string video = "<video src=\"" + folder.file("clip.mpg") + "\"/>";
    peru::P<CReelforgePlexoNode> first = make(64, 48, video);
    ASSERT_TRUE(first->getPictures());
    EXPECT_EQ(fitStill(*first), 0u);
    EXPECT_EQ(getSharedPictureBytes(), 0u);  // one node of the job: nothing kept
    peru::P<CReelforgePlexoNode> second = make(64, 48, video);
    // Still no hit: the first fit was not kept, so this one decodes again. With two nodes alive
    // its result now stays.
    EXPECT_EQ(fitStill(*second), 0u);
    EXPECT_GT(getSharedPictureBytes(), 0u);
    // The store must outlive the node that goes, as long as another node of the job holds it.
    first = nullptr;
    EXPECT_EQ(fitStill(*second), 1u);
    second = nullptr;
    EXPECT_EQ(getSharedPictureBytes(), 0u);
}

// Nodes of two jobs alive together hold two stores: a picture one job keeps is not
// handed to the other.
TEST_F(AnimationPlexoNodeInGraph, NodesOfTwoJobsKeepTheirPicturesApart) {
    ASSERT_NO_FATAL_FAILURE(makeStill());
    const std::string one = "<video src=\"" + folder.file("clip.mpg") + "\"/>";
    // The same clip, but the extra space before the slash makes it a different description and so
    // a different job.
    const std::string other = "<video src=\"" + folder.file("clip.mpg") + "\" />";
    peru::P<CReelforgePlexoNode> firstOfOne = make(64, 48, one), secondOfOne = make(64, 48, one);
    peru::P<CReelforgePlexoNode> firstOfOther = make(64, 48, other), secondOfOther = make(64, 48, other);
    EXPECT_EQ(firstOfOne->getPictures()->keptBytes(), 0u);
    EXPECT_EQ(fitStill(*firstOfOne), 0u);
    // Asked through the second node although the first one did the fitting, which shows that both
    // hold the same store.
    EXPECT_GT(secondOfOne->getPictures()->keptBytes(), 0u);
    // The first job already keeps this very picture, so a hit here would mean that the stores are
    // mixed.
    EXPECT_EQ(fitStill(*firstOfOther), 0u);
    EXPECT_EQ(fitStill(*secondOfOne), 1u);
    EXPECT_EQ(fitStill(*secondOfOther), 1u);
    firstOfOne = secondOfOne = nullptr;
    // With the first job gone, the total over all stores must equal what the other job keeps: its
    // own pictures were freed and the other's left alone.
    EXPECT_EQ(getSharedPictureBytes(), firstOfOther->getPictures()->keptBytes());
    firstOfOther = secondOfOther = nullptr;
    EXPECT_EQ(getSharedPictureBytes(), 0u);
}

// Two kinds of refusal: text without a root element gives a null node, while a well-formed
// description with an unknown child throws a CError with code 1.
TEST_F(AnimationPlexoNodeInGraph, ADescriptionWithoutRootGivesNoNode) {
    EXPECT_FALSE(make(64, 48, ""));
    EXPECT_FALSE(make(64, 48, "not xml"));
    try {
        make(64, 48, "<video><nothing/></video>");
        // Reached only when make returns without throwing; otherwise the test would pass silently.
        ADD_FAILURE() << "an unknown child was accepted";
    } catch (const CError& error) {
        EXPECT_EQ(error.getCode(), 1);
    }
}

}  // namespace
}  // namespace reelforge
