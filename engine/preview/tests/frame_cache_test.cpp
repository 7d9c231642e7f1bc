// Frame caches: the first pass plays the source while writing the cache file, later
// passes play that file (judged by ffprobe), the listener's reports, fresh names,
// errors of the source, and the file removed with the cache.
#include "engine/media/ClipFactory.h"
#include "engine/core/Error.h"
#include "engine/preview/FrameCaches.h"
#include "engine/core/Utilities.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace reelforge::test {
namespace {

// Any stat failure counts as absent, so a path that cannot be reached reads the same as a deleted
// file.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// 64 x 48 frames at 25 / 1, frame k grey at level 10 + 4k, 2.0 s long (50 frames).
class CGreyFrames : public peru::CObject, public virtual IAnimationExtractor {
public:
    // The level 10 + 4k fits one byte for up to 62 frames; the default's last frame has 10 + 4 x
    // 49 = 206. More frames would spill into the neighbouring colour byte.
    explicit CGreyFrames(int count = 50) : m_count(count), m_pixels(64 * 48) {}
    void open() override { ++opens; }
    void close() override {
        ++closes;
        // Back before the first frame, so a pass after reopening starts at level 10 again; open
        // itself only counts.
        m_index = -1;
    }
    void rewind() override { m_index = -1; }
    // Stops one frame short because next advances before it draws: 1.0 s gives index 24, and the
    // following next delivers frame 25.
    void seek(double seconds, bool) override { m_index = static_cast<int>(seconds * 25) - 1; }
    bool next() override {
        // m_index + 2 is the 1-based number of the frame about to be made. With failAt 12 the
        // throw comes at index 10, after 11 good frames; the default 0 never matches, since index
        // -1 already gives 1.
        if (m_index + 2 == failAt) throw CError(27, 3, "frame lost");
        // The index stays on the last frame at the end, so getTime keeps its time and further
        // calls return false too.
        if (m_index + 1 >= m_count) return false;
        ++m_index;
        const uint32_t level = static_cast<uint32_t>(10 + 4 * m_index);
        for (uint32_t& p : m_pixels) p = level << 16 | level << 8 | level;
        return true;
    }
    double getTime() override { return m_index < 0 ? 0.0 : m_index / 25.0; }
    double getFrameDuration() override { return 0.04; }
    double getDuration() override { return m_count / 25.0; }
    int32_t getFrameWidth() override { return 64; }
    int32_t getFrameHeight() override { return 48; }
    // A non-square source: the cached clip is square whatever the source says.
    int32_t getPixelAspectX() override { return 16; }
    int32_t getPixelAspectY() override { return 15; }
    int32_t getFrameRateNumerator() override { return 25; }
    int32_t getFrameRateDenominator() override { return 1; }
    void getFrameBuffer(const uint8_t*& firstRow, int32_t& stride) override {
        // Each get needs a release; the tests read this balance to see whether the cache still
        // holds a source frame.
        ++held;
        firstRow = reinterpret_cast<const uint8_t*>(m_pixels.data());
        stride = 64 * 4;
    }
    void releaseFrameBuffer() override { --held; }

    int opens = 0, closes = 0, held = 0;
    int failAt = 0;  // 1-based frame whose next throws

private:
    int m_count;
    int m_index = -1;
    std::vector<uint32_t> m_pixels;
};

// Keeps state changes and the finish in order as text, while progress is only counted, so a test
// can compare the whole event list without fifty progress entries in it.
class CRecordingListener : public peru::CObject, public virtual IAutoCacheListener {
public:
    void onCacheState(bool caching) override { events.push_back(caching ? "state 1" : "state 0"); }
    void onCacheProgress(double fraction) override {
        ++progressReports;
        lastProgress = fraction;
    }
    void onCacheFinished() override { events.push_back("finished"); }
    std::vector<std::string> events;
    int progressReports = 0;
    double lastProgress = -1;
};

// Records what the cached clip was asked for.
class CRecordingClips : public CClipFactory {
public:
    void createVideoClip(peru::P<IAnimationExtractor>& result, IReelforgeContextInt* context, const char* path,
                         int32_t width, int32_t height, int32_t rateNumerator, int32_t rateDenominator, double start,
                         double duration, int32_t pixelAspectX, int32_t pixelAspectY) override {
        // The tests compare the values in this order: size, frame rate, pixel shape. The call then
        // goes on to the real factory, so the clip made does play the file.
        asked.push_back({width, height, rateNumerator, rateDenominator, pixelAspectX, pixelAspectY});
        lastStart = start;
        lastDuration = duration;
        CClipFactory::createVideoClip(result, context, path, width, height, rateNumerator, rateDenominator, start,
                                      duration, pixelAspectX, pixelAspectY);
    }
    std::vector<std::vector<int32_t>> asked;
    double lastStart = -1, lastDuration = -1;
};

// The mean of a frame's blue bytes.
double meanLevel(IAnimationExtractor& frames) {
    const uint8_t* row = nullptr;
    int32_t stride = 0;
    frames.getFrameBuffer(row, stride);
    double sum = 0;
    // Reads a fixed 64 x 48 area. Byte 4 * x is the low byte of a little-endian pixel, which is
    // blue; as the frames are grey, it stands for the whole pixel.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) sum += row[static_cast<ptrdiff_t>(y) * stride + 4 * x];
    frames.releaseFrameBuffer();
    return sum / (64 * 48);
}

std::map<std::string, std::string> probe(const std::string& path) {
    // With -count_frames ffprobe decodes the stream, so nb_read_frames is the number of frames
    // really present. Error text shares the output, and lines without an equals sign are skipped
    // below. A missing key later reads as an empty string and fails the comparison.
    const auto run = peru_test::runChild("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=codec_name,width,height,nb_read_frames -of default=nw=1 '" +
                                         path + "' 2>&1");
    std::map<std::string, std::string> values;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

class FrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(plexo_create(&framework), PLEXO_OK);
        plexo_loadPluginModule(framework, "ffmpeg05");
        clips = peru::makeObject<CRecordingClips>();
        listener = peru::makeObject<CRecordingListener>();
    }
    // Caches are locals of the test bodies, so they are gone before the framework is destroyed
    // here; the folder, clips and listener outlive both.
    void TearDown() override { plexo_destroy(framework); }
    peru::P<CAutoCacheExtractor> makeCache(IAnimationExtractor* source) {
        return CAutoCacheExtractor::createInFolder(nullptr, framework, folder.path(), source, clips.get(),
                                                   listener.get());
    }

    peru_test::CTempFolder folder;
    PlexoContext* framework = nullptr;
    peru::P<CRecordingClips> clips;
    peru::P<CRecordingListener> listener;
};

TEST_F(FrameCacheTest, TheFirstPassCachesTheSourceAndLaterPassesPlayTheFile) {
    auto source = peru::makeObject<CGreyFrames>();
    auto cache = makeCache(source.get());
    const std::string file = folder / "previewcache0000.m2v";
    EXPECT_EQ(cache->getFileName(), file);
    EXPECT_TRUE(exists(file)) << "the name is claimed at once";

    cache->open();
    EXPECT_TRUE(cache->isCaching());
    EXPECT_EQ(listener->events, std::vector<std::string>{"state 1"});
    int frames = 0;
    while (cache->next()) {
        ++frames;
        // One report per delivered frame, giving the frame's time over the duration: frame 1
        // reports 0 and frame 50 reports 1.96 / 2.0 = 0.98.
        EXPECT_EQ(listener->progressReports, frames);
        EXPECT_NEAR(listener->lastProgress, (frames - 1) / 25.0 / 2.0, 1e-9);
        EXPECT_NEAR(meanLevel(*cache), 10 + 4 * (frames - 1), 0.01) << "the source's own frame";
        EXPECT_EQ(source->held, 1) << "held until the next frame";
    }
    EXPECT_EQ(frames, 50);
    // The next that returns false gives the last frame back.
    EXPECT_EQ(source->held, 0);
    EXPECT_EQ(listener->events, (std::vector<std::string>{"state 1", "finished"}));
    EXPECT_FALSE(cache->isCaching()) << "the cached clip is in place";
    ASSERT_EQ(clips->asked.size(), 1u);
    EXPECT_EQ(clips->asked[0], (std::vector<int32_t>{64, 48, 25, 1, 1, 1}));
    EXPECT_EQ(clips->lastStart, 0.0);
    EXPECT_DOUBLE_EQ(clips->lastDuration, 2.0);

    auto stream = probe(file);
    EXPECT_EQ(stream["codec_name"], "mpeg2video");
    EXPECT_EQ(stream["width"], "64");
    EXPECT_EQ(stream["height"], "48");
    EXPECT_EQ(stream["nb_read_frames"], std::to_string(frames));

    cache->rewind();
    EXPECT_EQ(listener->events.back(), "state 0");
    int replayed = 0;
    while (cache->next()) {
        // The file is lossy MPEG-2, so the level may drift, but the tolerance of 3 stays under the
        // step of 4 between neighbouring frames. The first pass allows only 0.01 because it shows
        // the source's pixels.
        EXPECT_NEAR(meanLevel(*cache), 10 + 4 * replayed, 3.0) << "frame " << replayed << " from the file";
        ++replayed;
    }
    EXPECT_EQ(replayed, frames);
    EXPECT_EQ(listener->progressReports, 50) << "nothing is reported while playing the file";
    EXPECT_EQ(source->opens, 1);

    // close then open caches again from the source.
    cache->close();
    // The last event was state 0 from the rewind, so this finish is reported by close itself.
    EXPECT_EQ(listener->events.back(), "finished");
    cache->open();
    EXPECT_TRUE(cache->isCaching());
    EXPECT_EQ(listener->events.back(), "state 1");
    EXPECT_EQ(source->opens, 2);
    int again = 0;
    while (cache->next()) ++again;
    EXPECT_EQ(again, 50);
    EXPECT_EQ(clips->asked.size(), 2u);
    cache->close();

    cache = nullptr;
    EXPECT_FALSE(exists(file)) << "the cache takes its file with it";
}

TEST_F(FrameCacheTest, RewindWhileCachingRestartsTheSourceAndTheFile) {
    auto source = peru::makeObject<CGreyFrames>();
    auto cache = makeCache(source.get());
    // next works without a call to open. These 20 frames come before the rewind; if the file were
    // not restarted, the probe would count 70.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(cache->next());
    cache->rewind();
    EXPECT_TRUE(cache->isCaching());
    EXPECT_EQ(listener->events.back(), "state 1");
    int frames = 0;
    while (cache->next()) ++frames;
    EXPECT_EQ(frames, 50);
    EXPECT_EQ(probe(cache->getFileName())["nb_read_frames"], "50") << "the file holds the second run only";
}

TEST_F(FrameCacheTest, CachesMadeOneAfterTheOtherGetTheirOwnFiles) {
    // The sources are temporaries that are never played; only claiming and removing the names
    // matters here.
    auto first = makeCache(peru::makeObject<CGreyFrames>().get());
    auto second = makeCache(peru::makeObject<CGreyFrames>().get());
    EXPECT_EQ(first->getFileName(), folder / "previewcache0000.m2v");
    EXPECT_EQ(second->getFileName(), folder / "previewcache0001.m2v");
    first = nullptr;
    EXPECT_FALSE(exists(folder / "previewcache0000.m2v")) << "an unused claim goes too";
    EXPECT_TRUE(exists(folder / "previewcache0001.m2v"));
    // A freed name is taken again.
    auto third = makeCache(peru::makeObject<CGreyFrames>().get());
    EXPECT_EQ(third->getFileName(), folder / "previewcache0000.m2v");
}

TEST_F(FrameCacheTest, ASourceErrorWhileCachingPassesUnchangedAndLeavesNoFile) {
    auto source = peru::makeObject<CGreyFrames>();
    source->failAt = 12;
    auto cache = makeCache(source.get());
    const std::string file = cache->getFileName();
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(cache->next());
    try {
        cache->next();
        ADD_FAILURE() << "no error";
    } catch (const CError& error) {
        // Both codes and the text match what the source threw, so the cache has neither wrapped
        // nor replaced the error.
        EXPECT_EQ(error.getCode(), 27);
        EXPECT_EQ(error.getAdditionalCode(), 3);
        EXPECT_STREQ(error.getString(), "frame lost");
    }
    // The failed pass does not switch over to a cached clip.
    EXPECT_TRUE(cache->isCaching());
    cache = nullptr;
    EXPECT_FALSE(exists(file));
    // Nothing written aside stays either.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(FrameCacheTest, TheCachingExtractorPassesFramesThroughAndWritesThemAll) {
    auto source = peru::makeObject<CGreyFrames>(30);
    const std::string file = folder / "pass.m2v";
    auto caching = peru::makeObject<CCachingExtractor>(framework, file, source.get());
    EXPECT_EQ(caching->getFrameWidth(), 64);
    // The pixel shape passes through from the source here, unlike the square shape the automatic
    // cache asks of its clip.
    EXPECT_EQ(caching->getPixelAspectX(), 16);
    int frames = 0;
    while (caching->next()) {
        EXPECT_NEAR(meanLevel(*caching), 10 + 4 * frames, 0.01);
        EXPECT_DOUBLE_EQ(caching->getTime(), frames / 25.0);
        ++frames;
    }
    EXPECT_EQ(frames, 30);
    // Probed before close: the file must be complete once next has returned false.
    EXPECT_EQ(probe(file)["nb_read_frames"], "30");
    caching->close();
    EXPECT_EQ(source->held, 0);
}

}  // namespace
}  // namespace reelforge::test
