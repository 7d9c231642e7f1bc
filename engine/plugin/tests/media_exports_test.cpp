// Media information and graph nodes as the application gets them: the engine library loaded
// with dlopen, clips made with ffmpeg and judged by ffprobe, and the harness's media-info and
// render and render-audio commands run as a shell runs them.
#include "engine/core/Context.h"
#include "engine/core/Error.h"
#include "engine/preview/Preview.h"
#include "engine/api/ReelforgeLibrary.h"
#include "engine/plugin/MediaInfo.h"
#include "engine/plugin/ReelforgePlexoNode.h"
#include "engine/plugin/tests/LoadedEngineTest.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>
#include <plexo.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace reelforge {
namespace {

using SRun = peru_test::SChildRun;

// Makes small clips with ffmpeg, asks the engine for their media information, thumbnails and graph
// nodes, and compares the answers with ffprobe, with frames ffmpeg decodes, or with other harness
// commands. The clip functions keep their paths in statics, so a clip is encoded once and shared
// between tests. In the MediaExports tests a fixture opens a decode info store, request() fills a
// record and SInfo owns the answer with its parsed XML. The MediaHarness tests run the command
// line program instead and judge its exit status, output and files.
SRun run(const std::string& command) { return peru_test::runChild(command + " 2>&1"); }

// Created on first use and kept until the program ends, so the paths that the clip functions
// remember stay valid for later tests.
peru_test::CTempFolder& media() {
    static peru_test::CTempFolder folder;
    return folder;
}

// Made once per program; empty when ffmpeg failed.
std::string makeMedia(const std::string& name, const std::string& arguments) {
    const std::string path = media().file(name);
    // The arguments reach the shell unquoted because they hold many options; the path is quoted
    // because some names contain spaces.
    const SRun made = run("ffmpeg -v error -y " + arguments + " '" + path + "'");
    EXPECT_EQ(made.status, 0) << made.output;
    // The failure is already recorded, and the empty path lets the caller stop with an assertion
    // of its own.
    return made.status == 0 ? path : std::string();
}

// The static is set once, so a failed encoding stays an empty path for later callers too. That is
// why tests assert that it is not empty before using it.
const std::string& shortClip() {
    static const std::string path =
        // The sound starts a little after the pictures, so that picture n lies at n / 25 s of the file.
        makeMedia("short.mpg", "-f lavfi -i testsrc=s=160x120:r=25:d=3 -itsoffset 0.02 -f lavfi -i sine=f=440:r=48000:d=3 "
                               "-c:v mpeg2video -q:v 3 -g 12 -c:a mp2 -b:a 128k -f vob");
    return path;
}

// 60 s without sound, 1500 pictures: long enough for a thumbnail time of 10 s and short enough
// that 90 s lies past its end.
const std::string& longClip() {
    static const std::string path =
        makeMedia("long.mpg", "-f lavfi -i testsrc=s=160x120:r=25:d=60 -c:v mpeg2video -q:v 3 -g 12 -an -f vob");
    return path;
}

// The first call makes both clips, whichever is asked for. They have the same 720x576 pixels and
// differ in the aspect they declare; a text other than "16:9" selects the 4:3 clip.
const std::string& palClip(const char* aspect) {
    static const std::string wide = makeMedia("wide.mpg", "-f lavfi -i testsrc=s=720x576:r=25:d=1 -c:v mpeg2video "
                                                          "-aspect 16:9 -an -f vob");
    static const std::string narrow = makeMedia("narrow.mpg", "-f lavfi -i testsrc=s=720x576:r=25:d=1 -c:v mpeg2video "
                                                              "-aspect 4:3 -an -f vob");
    return std::strcmp(aspect, "16:9") == 0 ? wide : narrow;
}

// The duration ffprobe gives the stream, or the file's when the stream has none.
double probeDuration(const std::string& file, const char* stream) {
    // The stream letter gets ":0" appended, so "v" selects the first video stream. atof then reads
    // the number at the start of the output and ignores what follows.
    const SRun probe = run("ffprobe -v error -select_streams " + std::string(stream) +
                           ":0 -show_entries stream=duration:format=duration -of csv=p=0 '" + file + "'");
    return std::atof(probe.output.c_str());
}

// One frame at 25/1, the boundary included.
constexpr double kOneFrame = 0.04 + 1e-9;

// A file that cannot be opened gives an empty vector, so callers that compare two files also check
// a size.
std::vector<uint8_t> readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ffmpeg's decoding of frame n, 32-bit blue, green, red, 0.
std::vector<uint8_t> referenceFrame(const std::string& file, int n) {
    // The name holds the frame number but not the clip, so a later call may overwrite the file.
    // The bytes are read back before this function returns.
    const std::string raw = media().file("reference" + std::to_string(n) + ".raw");
    // The comma inside eq() is escaped because ffmpeg would otherwise take it as the start of the
    // next filter. Frames are counted from 0.
    const SRun made = run("ffmpeg -v error -y -i '" + file + "' -vf 'select=eq(n\\," + std::to_string(n) +
                          ")' -frames:v 1 -f rawvideo -pix_fmt bgr0 '" + raw + "'");
    EXPECT_EQ(made.status, 0) << made.output;
    return readBytes(raw);
}

// Sums the differences of the three colour bytes of each pixel, skips the fourth byte, and divides
// by the count of all bytes. A difference of 4 in each colour byte therefore gives 3.0, not 4.
// Buffers of unequal size give 1e9, which loses against a real comparison.
double meanDifference(const std::vector<uint8_t>& a, const uint8_t* b, size_t size) {
    if (a.size() != size) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < size; ++i)
        if (i % 4 != 3) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(size);
}

// Gives a test its own decode info store on top of the loaded library, so what is learned about a
// clip in one test does not come from the store of another.
class MediaExports : public CLoadedEngineTest {
protected:
    void SetUp() override {
        // A fatal failure in the base SetUp returns only from that function; this wrapper stops
        // here too, before rf() is used.
        ASSERT_NO_FATAL_FAILURE(CLoadedEngineTest::SetUp());
        store = rf().createDecodeInfoStore();
        ASSERT_NE(store, nullptr);
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed, so the store may still be null.
        if (store) rf().releaseDecodeInfoStore(store);
    }
    // Reads the code and destroys the copy. -100 stands for "no error object" and matches none of
    // the codes expected here.
    int32_t lastErrorCode() {
        IError* e = rf().getLastError();
        if (!e) return -100;
        const int32_t code = e->getCode();
        e->destroy();
        return code;
    }
    // A known last error: a capacity that cannot hold the lowest rates.
    void failEstimate() {
        const double hours[] = {36000.0};
        ASSERT_EQ(rf().getQuality(0, hours, 1, 1000), -1.0);
        // Reading the code back proves that the starting point is 18, so a later 18 means that
        // nothing was recorded in between.
        ASSERT_EQ(lastErrorCode(), 18);
    }
    // Fills a complete record that asks for both streams. A size of 0 by 0 means no thumbnail.
    SMediaInfoRequest request(const std::string& path, int32_t width, int32_t height, double time, int32_t aspect) {
        SMediaInfoRequest r{};
        r.size = sizeof r;
        r.store = store;
        // Only the pointer is stored, so the string passed in has to live as long as the request
        // is used.
        r.path = path.c_str();
        r.thumbnailWidth = width;
        r.thumbnailHeight = height;
        // Bit 1 asks for the video element and bit 2 for the audio element; 3 asks for both.
        r.flags = 3;
        r.thumbnailTime = time;
        r.aspect = aspect;
        return r;
    }

    ReelforgeDecodeInfoStore* store = nullptr;
};

// Holds the answer and its parsed XML.
struct SInfo {
    // A null answer is allowed: the document then stays empty, element() gives null and
    // attribute() gives "(none)".
    explicit SInfo(IMediaInfo* answer) : info(answer) {
        if (info) document.Parse(info->getXML());
    }
    ~SInfo() {
        if (info) info->release();
    }
    // Two holders of one answer would release it twice, so copying is ruled out.
    SInfo(const SInfo&) = delete;
    SInfo& operator=(const SInfo&) = delete;
    // Looks only at the direct children of the root and gives the first one of that name.
    const TiXmlElement* element(const char* name) const {
        const TiXmlElement* root = document.RootElement();
        return root ? root->FirstChildElement(name) : nullptr;
    }
    // A missing element and a missing attribute both read as "(none)", so a test can expect
    // absence with a plain comparison. As a number that text is 0.
    std::string attribute(const char* name, const char* key) const {
        const TiXmlElement* e = element(name);
        const char* value = e ? e->Attribute(key) : nullptr;
        return value ? value : "(none)";
    }
    IMediaInfo* info;
    TiXmlDocument document;
};

TEST_F(MediaExports, AClipReportsItsStreamsDecodersAndDurations) {
    ASSERT_FALSE(shortClip().empty());
    // No thumbnail size is given, which is why the checks below expect no bitmap and no width on
    // the video element.
    const SMediaInfoRequest r = request(shortClip(), 0, 0, 0.0, 0);
    SInfo answer(rf().readMediaInfoEx(&r));
    ASSERT_NE(answer.info, nullptr);
    EXPECT_STREQ(answer.info->getSource(), shortClip().c_str());
    EXPECT_EQ(answer.info->getBitmap(), nullptr);
    const TiXmlElement* root = answer.document.RootElement();
    ASSERT_NE(root, nullptr) << answer.info->getXML();
    EXPECT_STREQ(root->Value(), "media-info");
    std::vector<std::string> order;
    // The children are collected in document order, so the comparison fixes their sequence as well
    // as their names.
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) order.push_back(e->Value());
    EXPECT_EQ(order, (std::vector<std::string>{"video", "audio", "decodeinfo-audio", "decodeinfo-video"}));

    EXPECT_NEAR(std::atof(answer.attribute("video", "duration").c_str()), probeDuration(shortClip(), "v"), kOneFrame);
    EXPECT_NEAR(std::atof(answer.attribute("audio", "duration").c_str()), probeDuration(shortClip(), "a"), kOneFrame);
    // The width of the video element belongs to the thumbnail; the clip's own size stands in
    // decodeinfo-video.
    EXPECT_EQ(answer.attribute("video", "width"), "(none)");
    EXPECT_EQ(answer.attribute("decodeinfo-video", "width"), "160");
    EXPECT_EQ(answer.attribute("decodeinfo-video", "height"), "120");
    EXPECT_EQ(answer.attribute("decodeinfo-video", "aspect-ratio"), "4:3");
    EXPECT_EQ(answer.attribute("decodeinfo-video", "seek-supported"), "1");
    EXPECT_NE(answer.attribute("decodeinfo-video", "decoder"), "(none)");
    EXPECT_NE(answer.attribute("decodeinfo-video", "dll"), "(none)");
    EXPECT_NE(answer.attribute("decodeinfo-audio", "licensefree"), "(none)");
    // Attributes in their documented order.
    const TiXmlElement* decode = answer.element("decodeinfo-video");
    // TinyXML keeps attributes in the order they were written, so walking them shows the order in
    // the text.
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = decode->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"decoder", "dll", "seek-supported", "width", "height",
                                               "pixel-aspect-ratio", "aspect-ratio", "licensefree"}));

    // The old form asks for both streams with the default aspect.
    SInfo old(rf().readMediaInfo(store, shortClip().c_str(), 0, 0, 3));
    ASSERT_NE(old.info, nullptr);
    EXPECT_STREQ(old.info->getXML(), answer.info->getXML());
}

TEST_F(MediaExports, FlagsChooseTheStreamElements) {
    ASSERT_FALSE(shortClip().empty());
    struct SCase {
        int32_t flags;
        bool video, audio;
    } const cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}};
    for (const SCase& c : cases) {
        SMediaInfoRequest r = request(shortClip(), 0, 0, 0.0, 2);
        // Replaces the 3 that request() sets; flags 0 must leave out both stream elements.
        r.flags = c.flags;
        SInfo answer(rf().readMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        EXPECT_EQ(answer.element("video") != nullptr, c.video) << c.flags;
        EXPECT_EQ(answer.element("audio") != nullptr, c.audio) << c.flags;
        // The decoders are reported whatever was asked.
        EXPECT_NE(answer.element("decodeinfo-audio"), nullptr);
        EXPECT_NE(answer.element("decodeinfo-video"), nullptr);
    }
}

TEST_F(MediaExports, ThumbnailsComeFromTheFirstFrameAfterTheirTime) {
    ASSERT_FALSE(shortClip().empty());
    ASSERT_FALSE(longClip().empty());
    // At 25 pictures per second, picture n lies at n * 0.04 s. Picture 250 lies at exactly 10.0 s
    // and the one after it, 251, is expected; in the same way 5 s gives 126 and not 125.
    struct SCase {
        const std::string& file;
        double time;
        int frame;
    } const cases[] = {
        {shortClip(), 0.0, 38},  // half of about 3 s: the frame at 1.52 s
        {longClip(), 10.0, 251},
        {longClip(), 90.0, 126},  // past the end: 5 s
    };
    for (const SCase& c : cases) {
        const SMediaInfoRequest r = request(c.file, 160, 120, c.time, 2);
        SInfo answer(rf().readMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        SReelforgeBitmapInfo bitmap{};
        ASSERT_TRUE(answer.info->getBitmapInfo(&bitmap)) << c.time;
        ASSERT_NE(answer.info->getBitmap(), nullptr);
        ASSERT_EQ(bitmap.width, 160);
        ASSERT_EQ(bitmap.height, 120);
        // 160 pixels of 4 bytes, with no padding at the end of a row.
        ASSERT_EQ(bitmap.stride, 640);
        EXPECT_EQ(answer.attribute("video", "width"), "160");
        EXPECT_EQ(answer.attribute("video", "height"), "120");
        double best = 1e9;
        int bestFrame = -1;
        // The expected picture has to match better than both of its neighbours, so being off by
        // one is noticed even where pictures look much alike.
        for (int n = c.frame - 1; n <= c.frame + 1; ++n) {
            const double difference = meanDifference(referenceFrame(c.file, n), bitmap.pixels, 160u * 120u * 4u);
            if (difference < best) best = difference, bestFrame = n;
        }
        EXPECT_EQ(bestFrame, c.frame) << "time " << c.time;
        // Being the best of three is not enough: a wrong picture also has a best match, so the
        // difference itself is limited.
        EXPECT_LT(best, 3.0) << "time " << c.time;
    }
}

// A width of 160 stays, and the height follows the aspect: code 1 is 16:9 and gives 160 * 9 / 16 =
// 90, code 2 is 4:3 and gives 120. Codes 0 and 3 give 120 for this 4:3 clip as well.
TEST_F(MediaExports, TheAspectCodeShapesTheThumbnailFrame) {
    ASSERT_FALSE(shortClip().empty());
    struct SCase {
        int32_t aspect;
        const char* height;
    } const cases[] = {{1, "90"}, {2, "120"}, {0, "120"}, {3, "120"}};  // square: the clip's own 4:3
    for (const SCase& c : cases) {
        const SMediaInfoRequest r = request(shortClip(), 160, 120, 1.0, c.aspect);
        SInfo answer(rf().readMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        EXPECT_EQ(answer.attribute("video", "width"), "160") << c.aspect;
        EXPECT_EQ(answer.attribute("video", "height"), c.height) << c.aspect;
    }
}

// Both clips have 720x576 pixels, so the shape comes from the pixel aspect: 720 * 16 / 15 = 768,
// which is 4:3 against 576, and 720 * 64 / 45 = 1024, which is 16:9.
TEST_F(MediaExports, PalFramesAreClassedByTheirPixelAspect) {
    struct SCase {
        const char* aspect;
        double pixelAspect;
    } const cases[] = {{"4:3", 16.0 / 15.0}, {"16:9", 64.0 / 45.0}};
    for (const SCase& c : cases) {
        ASSERT_FALSE(palClip(c.aspect).empty());
        const SMediaInfoRequest r = request(palClip(c.aspect), 0, 0, 0.0, 2);
        SInfo answer(rf().readMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        EXPECT_EQ(answer.attribute("decodeinfo-video", "width"), "720");
        EXPECT_EQ(answer.attribute("decodeinfo-video", "height"), "576");
        EXPECT_NEAR(std::atof(answer.attribute("decodeinfo-video", "pixel-aspect-ratio").c_str()), c.pixelAspect,
                    1e-5);
        EXPECT_EQ(answer.attribute("decodeinfo-video", "aspect-ratio"), c.aspect);
    }
}

TEST_F(MediaExports, RequestsAreCheckedAndCopiedBySize) {
    ASSERT_FALSE(shortClip().empty());
    // The five refusals below must leave this error in place: too large, negative and null for the
    // first request, too large and null for the second.
    failEstimate();
    SMediaInfoRequest r = request(shortClip(), 160, 120, 0.0, 2);
    r.size = sizeof r + 1;
    EXPECT_EQ(rf().readMediaInfoEx(&r), nullptr);
    r.size = -1;
    EXPECT_EQ(rf().readMediaInfoEx(&r), nullptr);
    EXPECT_EQ(rf().readMediaInfoEx(nullptr), nullptr);
    SInfileMediaInfoRequest infile{};
    infile.size = sizeof infile + 1;
    EXPECT_EQ(rf().readInfileChildMediaInfoEx(&infile), nullptr);
    EXPECT_EQ(rf().readInfileChildMediaInfoEx(nullptr), nullptr);
    EXPECT_EQ(lastErrorCode(), 18);

    // A record ending before the thumbnail size asks for no thumbnail and no stream element.
    r.size = int32_t(offsetof(SMediaInfoRequest, thumbnailWidth));
    SInfo answer(rf().readMediaInfoEx(&r));
    ASSERT_NE(answer.info, nullptr);
    EXPECT_EQ(answer.info->getBitmap(), nullptr);
    EXPECT_EQ(answer.element("video"), nullptr);
    EXPECT_NE(answer.element("decodeinfo-video"), nullptr);
}

// A file no decoder reads gets an answer without streams that says why.
TEST_F(MediaExports, FilesNoDecoderReadsSayWhy) {
    const std::string noise = media().file("noise.mpg");
    ASSERT_EQ(run("head -c 65536 /dev/urandom > '" + noise + "'").status, 0);
    const std::string text = media().file("notes.mp4");
    std::ofstream(text) << "no pictures here\n";
    const std::string empty = media().file("empty.mp3");
    // Opening and closing the stream without writing leaves a file of zero bytes, which is
    // reported differently from one that is missing.
    std::ofstream(empty).close();
    // An MP4 whose index sits at its end, cut in half: the index is gone.
    const std::string whole = makeMedia("index at the end.mp4", "-f lavfi -i testsrc=s=160x90:r=25:d=4 -c:v mpeg4");
    ASSERT_FALSE(whole.empty());
    const std::string cut = media().file("index cut off.mp4");
    ASSERT_EQ(run("head -c $(( $(stat -c %s '" + whole + "') / 2 )) '" + whole + "' > '" + cut + "'").status, 0);
    // A codec FFmpeg has no decoder for (nor a name: it is named by its tag).
    const std::string noDecoder = makeMedia("c64.avi", "-f lavfi -i testsrc=s=320x200:r=25:d=1 -c:v a64multi -f nut");
    const std::string subtitles = media().file("subtitles.srt");
    std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:02,000\nhello\n";
    // This file has a subtitle stream and nothing else: readable, but without pictures or sound.
    const std::string noStream = makeMedia("words only.mp4", "-i '" + subtitles + "' -c:s mov_text");
    const struct {
        // Held by value, since request() keeps a pointer into the text and the names made in the
        // table are temporaries.
        std::string file;
        const char* problem;
    } cases[] = {
        {noise, "<problem kind=\"unreadable\" at=\"0.000000\" />"},
        {text, "<problem kind=\"unreadable\" at=\"0.000000\" />"},
        {cut, "<problem kind=\"unreadable\" at=\"0.000000\" />"},
        {media().file("missing.mpg"), "<problem kind=\"missing\" />"},
        {empty, "<problem kind=\"empty\" />"},
        {noDecoder, "<problem kind=\"no-decoder\" stream=\"video\" codec=\"a64m\" />"},
        {noStream, "<problem kind=\"no-stream\" />"},
    };
    for (const auto& c : cases) {
        const SMediaInfoRequest r = request(c.file, 160, 120, 0.0, 2);
        SInfo answer(rf().readMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr) << c.file;
        // The whole text is compared, so the problem must be the only thing in the answer, with no
        // stream or decoder elements beside it.
        EXPECT_EQ(std::string(answer.info->getXML()), "<media-info>\n    " + std::string(c.problem) + "\n</media-info>\n")
            << c.file;
        EXPECT_STREQ(answer.info->getSource(), c.file.c_str());
        // A thumbnail size was asked for, and there must still be no bitmap.
        EXPECT_EQ(answer.info->getBitmap(), nullptr);
    }
}

// An MP4 with its index in front, cut in half, still lists ten seconds: the
// answer gives what the file holds, and what it declares beside it.
TEST_F(MediaExports, AFileCutShortGivesTheLengthItHolds) {
    const std::string whole = makeMedia("ten seconds.mp4", "-f lavfi -i testsrc=s=160x90:r=25:d=10 -f lavfi -i "
                                                           "sine=f=440:d=10 -c:v mpeg4 -q:v 5 -c:a aac -movflags +faststart");
    ASSERT_FALSE(whole.empty());
    const std::string cut = media().file("ten seconds cut.mp4");
    // Keeps the first 55 percent of the bytes. With +faststart the index lies in front and
    // survives the cut, so it still lists all ten seconds.
    ASSERT_EQ(run("head -c $(( $(stat -c %s '" + whole + "') * 55 / 100 )) '" + whole + "' > '" + cut + "'").status, 0);
    // The last picture FFmpeg decodes from the cut file.
    const SRun last = run("ffprobe -v quiet -select_streams v -show_entries frame=pts_time -of csv=p=0 '" + cut +
                          "' | tail -n 1");
    const double decodable = std::atof(last.output.c_str());
    // Makes sure the cut did its work: a clip with nearly all or hardly any of its ten seconds
    // would prove nothing about the shortened length.
    ASSERT_GT(decodable, 3.0) << last.output;
    ASSERT_LT(decodable, 8.0) << last.output;

    const SMediaInfoRequest r = request(cut, 0, 0, 0.0, 2);
    SInfo answer(rf().readMediaInfoEx(&r));
    ASSERT_NE(answer.info, nullptr);
    // The time measured is the start of the last picture, one picture short of the end, and the
    // tolerance of five pictures covers that.
    EXPECT_NEAR(std::atof(answer.attribute("video", "duration").c_str()), decodable, 0.2) << answer.info->getXML();
    EXPECT_EQ(answer.attribute("video", "declared-duration"), "10.000000");
    EXPECT_NEAR(std::atof(answer.attribute("audio", "duration").c_str()), decodable, 0.3) << answer.info->getXML();
    EXPECT_EQ(answer.attribute("audio", "declared-duration"), "10.000000");
    // The whole file declares nothing beside its length.
    const SMediaInfoRequest full = request(whole, 0, 0, 0.0, 2);
    SInfo complete(rf().readMediaInfoEx(&full));
    EXPECT_EQ(complete.attribute("video", "duration"), "10.000000");
    EXPECT_EQ(complete.attribute("video", "declared-duration"), "(none)");
}

TEST_F(MediaExports, PicturesAndMp3FilesTakeTheirOwnReaders) {
    const std::string picture = makeMedia("picture.png", "-f lavfi -i color=c=red:s=64x48 -frames:v 1");
    const std::string tone = makeMedia("tone.mp3", "-f lavfi -i sine=f=440:r=44100:d=3 -c:a libmp3lame -b:a 128k");
    ASSERT_FALSE(picture.empty());
    ASSERT_FALSE(tone.empty());

    // A picture file forces its thumbnail: the picture fitted into the size.
    SMediaInfoRequest r = request(picture, 40, 30, 0.0, 2);
    // With no stream asked for, the text is an empty element, yet the bitmap is still delivered.
    r.flags = 0;
    SInfo still(rf().readMediaInfoEx(&r));
    ASSERT_NE(still.info, nullptr);
    EXPECT_STREQ(still.info->getXML(), "<media-info />\n");
    SReelforgeBitmapInfo bitmap{};
    ASSERT_TRUE(still.info->getBitmapInfo(&bitmap));
    EXPECT_EQ(bitmap.width, 40);
    EXPECT_EQ(bitmap.height, 30);
    // Row 15 and column 20 are the middle of the 40x30 bitmap, at 4 bytes per pixel. Byte 2 is red
    // and byte 0 is blue, so a red picture needs a high value in the first check and a low one in
    // the second.
    const uint8_t* centre = bitmap.pixels + 15 * bitmap.stride + 20 * 4;
    EXPECT_GE(centre[2], 250);
    EXPECT_LE(centre[0], 5);

    // Without a thumbnail size a picture gets its text and no bitmap, not an error.
    SMediaInfoRequest sizeless = request(picture, 0, 0, 0.0, 2);
    SInfo unsized(rf().readMediaInfoEx(&sizeless));
    ASSERT_NE(unsized.info, nullptr);
    EXPECT_STREQ(unsized.info->getXML(), "<media-info />\n");
    EXPECT_EQ(unsized.info->getBitmap(), nullptr);

    const SMediaInfoRequest sound = request(tone, 0, 0, 0.0, 2);
    SInfo mp3(rf().readMediaInfoEx(&sound));
    ASSERT_NE(mp3.info, nullptr);
    const SRun probe = run("ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 '" + tone + "'");
    // The tolerance is one MP3 frame, 1152 samples or about 0.026 s.
    EXPECT_NEAR(std::atof(mp3.attribute("audio", "duration").c_str()), std::atof(probe.output.c_str()),
                1152.0 / 44100.0);
    EXPECT_EQ(mp3.element("video"), nullptr);
    EXPECT_NE(mp3.element("decodeinfo-audio"), nullptr);
}

TEST_F(MediaExports, TracksOfAJobAreReadThroughItsDefinitions) {
    ASSERT_FALSE(shortClip().empty());
    // The id "v1" names one video, while "a1" names both an audio and a video definition.
    const std::string xml = "<infile><video id=\"v1\" src=\"" + shortClip() + "\"/><audio id=\"a1\" src=\"" +
                            shortClip() + "\"/><video id=\"a1\" src=\"" + shortClip() + "\"/></infile>";
    SInfileMediaInfoRequest r{};
    r.size = sizeof r;
    r.store = store;
    r.baseURI = "";
    // The record keeps a pointer into xml, so that string has to outlive the calls that use it.
    r.xml = xml.c_str();
    r.id = "v1";
    r.thumbnailWidth = 160;
    r.thumbnailHeight = 120;
    {
        SInfo answer(rf().readInfileChildMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        // The source of such an answer is the id behind a "#", not the path of the clip.
        EXPECT_STREQ(answer.info->getSource(), "#v1");
        EXPECT_NEAR(std::atof(answer.attribute("video", "duration").c_str()), 3.0, kOneFrame) << answer.info->getXML();
        EXPECT_EQ(answer.attribute("video", "height"), "120");
        EXPECT_NE(answer.info->getBitmap(), nullptr);
        // "v1" has no sound definition, so there is no audio element although the clip itself has
        // sound.
        EXPECT_EQ(answer.element("audio"), nullptr);
    }
    {
        // Both a picture and a sound definition: both elements.
        r.id = "a1";
        SInfo answer(rf().readInfileChildMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        EXPECT_NEAR(std::atof(answer.attribute("audio", "duration").c_str()), 3.0, kOneFrame) << answer.info->getXML();
    }
    {
        SInfo old(rf().readInfileChildMediaInfo(store, "", xml.c_str(), "v1", 0, 0));
        ASSERT_NE(old.info, nullptr);
        // The old form was given a size of 0 by 0, so it brings neither a bitmap nor a width.
        EXPECT_EQ(old.info->getBitmap(), nullptr);
        EXPECT_EQ(old.attribute("video", "width"), "(none)");
    }
    // An id without definition, and a preview that has loaded no content: the engine's error.
    failEstimate();
    r.id = "nothing";
    // The exact code is left open; it only has to differ from the planted 18, which shows that an
    // error was recorded.
    EXPECT_EQ(rf().readInfileChildMediaInfoEx(&r), nullptr);
    EXPECT_NE(lastErrorCode(), 18);
    failEstimate();
    r.id = "v1";
    ReelforgePreview* preview = rf().createPreview(store, nullptr, "", "/tmp");
    ASSERT_NE(preview, nullptr);
    // The XML still defines "v1", but once a preview is set its content decides, and this one has
    // none yet.
    r.preview = preview;
    EXPECT_EQ(rf().readInfileChildMediaInfoEx(&r), nullptr);
    EXPECT_NE(lastErrorCode(), 18);
    // With content loaded, the tracks are its "infile" definitions, whatever the request's XML.
    const std::string content = "<reelforge><display-system format=\"dvd\" norm=\"pal\" aspect-ratio=\"4:3\"/>" +
                                xml + "</reelforge>";
    ReelforgeContext* context = rf().createContext(nullptr, 0);
    ASSERT_TRUE(preview->loadContent(content.c_str(), context));
    // The request's own XML is emptied, so an answer for "v1" can only come from the content of
    // the preview.
    r.xml = "<infile/>";
    {
        SInfo answer(rf().readInfileChildMediaInfoEx(&r));
        ASSERT_NE(answer.info, nullptr);
        EXPECT_STREQ(answer.info->getSource(), "#v1");
        EXPECT_NEAR(std::atof(answer.attribute("video", "duration").c_str()), 3.0, kOneFrame);
    }
    preview->release();
    context->release();
}

TEST_F(MediaExports, NodesJoinTheApplicationsGraph) {
    ASSERT_FALSE(shortClip().empty());
    // The test plays the application: it creates the framework and the graph, and the engine adds
    // its nodes to that graph through the target.
    PlexoContext* framework = nullptr;
    ASSERT_EQ(plexo_create(&framework), PLEXO_OK);
    PlexoGraph* graph = plexo_newGraph(framework, 0);
    ASSERT_NE(graph, nullptr);
    const SPlexoNodeTarget target{store, graph};
    const std::string video = "<video src=\"" + shortClip() + "\"/>";
    SAnimationNodeRequest animation{576, 720, video.c_str(), "", 25, 1};
    IReelforgePlexoNode* frames = rf().getAnimationPlexoNode(&target, &animation);
    ASSERT_NE(frames, nullptr);
    // Looking the port up in the test's own graph proves that the node was put there and not into
    // a graph of the engine.
    EXPECT_NE(plexo_graphGetPort(graph, frames->getPortHandle()), nullptr);
    const std::string audio = "<audio src=\"" + shortClip() + "\"/>";
    SAudioNodeRequest sound{48000, 0, audio.c_str(), ""};
    IReelforgePlexoNode* chunks = rf().getAudioPlexoNode(&target, &sound);
    ASSERT_NE(chunks, nullptr);
    EXPECT_NE(plexo_graphGetPort(graph, chunks->getPortHandle()), nullptr);
    EXPECT_NE(chunks->getPortHandle(), frames->getPortHandle());

    // A description without root gives null; a broken one the factory's error.
    failEstimate();
    // An empty text and a null pointer are treated alike: no node, and the planted 18 remains.
    SAnimationNodeRequest empty{576, 720, "", "", 25, 1};
    EXPECT_EQ(rf().getAnimationPlexoNode(&target, &empty), nullptr);
    SAudioNodeRequest none{48000, 0, nullptr, ""};
    EXPECT_EQ(rf().getAudioPlexoNode(&target, &none), nullptr);
    EXPECT_EQ(lastErrorCode(), 18);
    // This text has a root but an unknown child, so here an error is recorded and 18 gives way to
    // 1.
    SAnimationNodeRequest broken{576, 720, "<video><nothing/></video>", "", 25, 1};
    EXPECT_EQ(rf().getAnimationPlexoNode(&target, &broken), nullptr);
    EXPECT_EQ(lastErrorCode(), 1);

    // The nodes go before the graph that holds them, and the graph before the framework that
    // created it.
    frames->release();
    chunks->release();
    plexo_release(graph);
    plexo_destroy(framework);
}

// ---- the harness ---------------------------------------------------------------------

SRun harness(const std::string& arguments) {
    // Removing DISPLAY makes the program run without a window system. In the tests below its exit
    // status is 0 for success, 1 for a run that failed and 2 for wrong arguments.
    return peru_test::runChild("env -u DISPLAY " + std::string(REELFORGE_CLI_PATH) + " " + arguments + " 2>&1");
}

// The colour bytes of a PNG as ffmpeg reads them.
std::vector<uint8_t> pngPixels(const std::string& png) {
    // Three bytes per pixel, so a 160x120 picture gives 57600. Comparing these instead of the PNG
    // files leaves out differences in compression.
    const std::string raw = png + ".raw";
    const SRun read = run("ffmpeg -v error -y -i '" + png + "' -f rawvideo -pix_fmt rgb24 '" + raw + "'");
    EXPECT_EQ(read.status, 0) << read.output;
    return readBytes(raw);
}

TEST(MediaHarness, MediaInfoPrintsTheXMLAndWritesTheThumbnail) {
    ASSERT_FALSE(shortClip().empty());
    peru_test::CTempFolder folder;
    const std::string png = folder.file("thumb.png");
    const SRun result = harness("media-info '" + shortClip() + "' --thumb 160x120 --time 1 --aspect 16:9 --png '" +
                                png + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    TiXmlDocument document;
    document.Parse(result.output.c_str());
    ASSERT_NE(document.RootElement(), nullptr) << result.output;
    const TiXmlElement* video = document.RootElement()->FirstChildElement("video");
    ASSERT_NE(video, nullptr);
    // At 16:9 the picture takes 90 rows, while the PNG written is still the full 160x120 that was
    // asked for.
    EXPECT_STREQ(video->Attribute("height"), "90");
    const SRun probe = run("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + png + "'");
    EXPECT_EQ(probe.output, "160,120\n");
#ifdef VL_XMLLINT
    std::ofstream(folder.file("info.xml")) << result.output;
    EXPECT_EQ(run(std::string(VL_XMLLINT) + " --noout '" + folder.file("info.xml") + "'").status, 0);
#endif

    // Missing arguments and a zero width are usage errors, status 2; a file that cannot be read is
    // a failed run, status 1.
    EXPECT_EQ(harness("media-info").status, 2);
    EXPECT_EQ(harness("media-info x --thumb 0x4").status, 2);
    const SRun unread = harness("media-info '" + folder.file("none.mpg") + "' --thumb 16x12 --png '" + png + "'");
    EXPECT_EQ(unread.status, 1);
    EXPECT_NE(unread.output.find("no thumbnail"), std::string::npos) << unread.output;
}

// A 16:9 clip of square pixels keeps its shape in a 4:3 thumbnail: 90 rows of
// picture between bars of 15.
TEST(MediaHarness, ASquarePixelThumbnailShowsTheClipsOwnShape) {
    // The clip is plain white, so a bright row is picture and a dark row is bar.
    const std::string clip = makeMedia("hd.avi", "-f lavfi -i color=c=white:s=1920x1080:r=25:d=1 -c:v mpeg4 -q:v 2");
    ASSERT_FALSE(clip.empty());
    peru_test::CTempFolder folder;
    const std::string png = folder.file("thumb.png");
    const SRun result = harness("media-info '" + clip + "' --thumb 160x120 --time 0.5 --aspect square --png '" + png + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("height=\"90\""), std::string::npos) << result.output;
    const std::vector<uint8_t> pixels = pngPixels(png);
    ASSERT_EQ(pixels.size(), size_t(160 * 120 * 3));
    // Takes the green byte at (y * 160 + x) * 3 + 1, which stands for brightness because the
    // picture has only white and black.
    auto luma = [&](int x, int y) { return pixels[(size_t(y) * 160 + size_t(x)) * 3 + 1]; };
    int pictureRows = 0;
    for (int y = 0; y < 120; ++y) {
        if (luma(80, y) > 200) ++pictureRows;
        // The bars are rows 0 to 14 and 105 to 119. Rows 14 and 105 are left out, since scaling
        // may blend the edge into them.
        if (y < 14 || y > 105) {
            EXPECT_LT(luma(80, y), 20) << y;
        }
    }
    EXPECT_NEAR(pictureRows, 90, 2);
}

TEST(MediaHarness, RenderDrawsTheAnimationsOwnFrame) {
    peru_test::CTempFolder folder;
    const std::string data = ANIM_TEST_DATA;
    std::ofstream(folder.file("anim.xml")) << "<video src=\"" << data << "moving.m3danim\"/>";
    const SRun rendered = harness("--adapter software render '" + folder.file("anim.xml") +
                                  "' --frame 25 --size 64x48 --png '" + folder.file("node.png") + "'");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    // Frame 25 at 25 frames per second is exactly one second, which ties the frame number to the
    // time drawn.
    EXPECT_NE(rendered.output.find("frame 25 time 1.000000"), std::string::npos) << rendered.output;
    const SRun played = harness("--adapter software play-m3danim '" + data + "moving.m3danim' --size 64x48 --software --out '" +
                                folder.file("own") + "'");
    ASSERT_EQ(played.status, 0) << played.output;
    const std::vector<uint8_t> node = pngPixels(folder.file("node.png"));
    // Checks 9216 bytes first; otherwise two unreadable pictures, both empty, would compare as
    // equal.
    ASSERT_EQ(node.size(), 64u * 48u * 3u);
    EXPECT_EQ(node, pngPixels(folder.file("own/frame-0025.png")));
    // The neighbouring frame must differ, or a picture that does not move would pass the
    // comparison above.
    EXPECT_NE(node, pngPixels(folder.file("own/frame-0024.png")));
}

TEST(MediaHarness, RenderDrawsATrackListLikeItsFactory) {
    ASSERT_FALSE(shortClip().empty());
    peru_test::CTempFolder folder;
    std::ofstream(folder.file("tracks.xml"))
        << "<videotracklist duration=\"2.000000\"><track index=\"0\" start=\"0.000000\" duration=\"2.000000\">"
        << "<video src=\"" << shortClip() << "\"/></track></videotracklist>";
    const SRun rendered = harness("render '" + folder.file("tracks.xml") + "' --frame 25 --size 80x60 --png '" +
                                  folder.file("node.png") + "'");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    // render counts from 0 and this command names its files from 1, so frame 25 is the file
    // numbered 26 and 26 frames are needed to reach it.
    const SRun listed = harness("render-tracklist '" + folder.file("tracks.xml") + "' --size 80x60 --count 26 --out '" +
                                folder.file("own") + "'");
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(pngPixels(folder.file("node.png")), pngPixels(folder.file("own/frame-00026.png")));

    // Frame 500 lies far past the end of the two-second list and fails with status 1; leaving out
    // --png in the next call is a usage error with status 2.
    EXPECT_EQ(harness("render '" + folder.file("tracks.xml") + "' --frame 500 --size 80x60 --png '" +
                      folder.file("late.png") + "'").status, 1);
    EXPECT_EQ(harness("render '" + folder.file("tracks.xml") + "' --size 80x60").status, 2);
}

TEST(MediaHarness, RenderAudioWritesWhatTheMixerPlays) {
    ASSERT_FALSE(shortClip().empty());
    peru_test::CTempFolder folder;
    std::ofstream(folder.file("sound.xml")) << "<audio src=\"" << shortClip() << "\" duration=\"2\"/>";
    const SRun rendered =
        harness("render-audio '" + folder.file("sound.xml") + "' --rate 44100 --out '" + folder.file("node.wav") + "'");
    ASSERT_EQ(rendered.status, 0) << rendered.output;
    const SRun mixed =
        harness("mix-audio '" + folder.file("sound.xml") + "' --rate 44100 --out '" + folder.file("mix.wav") + "'");
    ASSERT_EQ(mixed.status, 0) << mixed.output;
    const std::vector<uint8_t> node = readBytes(folder.file("node.wav"));
    // The 44 bytes of a WAV header and one second of 16-bit stereo, 176444 bytes in all. This
    // keeps two empty or nearly empty files from passing as equal.
    EXPECT_GT(node.size(), 44u + 44100u * 4u);
    // The files are compared byte for byte, headers included, so the node has to give the mixer's
    // samples and the same length.
    EXPECT_EQ(node, readBytes(folder.file("mix.wav")));
    const SRun probe = run("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 '" +
                           folder.file("node.wav") + "'");
    EXPECT_EQ(probe.output, "44100,2\n");

    EXPECT_EQ(harness("render-audio '" + folder.file("sound.xml") + "'").status, 2);
    // An audio element without a source is a valid command with unusable content, so the status is
    // 1 and the output names an error.
    std::ofstream(folder.file("broken.xml")) << "<audio/>";
    const SRun broken =
        harness("render-audio '" + folder.file("broken.xml") + "' --out '" + folder.file("broken.wav") + "'");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("error "), std::string::npos) << broken.output;
}

}  // namespace
}  // namespace reelforge
