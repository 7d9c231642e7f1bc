// Media information of clips and sounds made with ffmpeg, judged against
// ffprobe; the decoder listener; the music list's lengths; the binding
// called from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <wx/filename.h>

#include "base/object/Cast.h"

#include "editor/project/MusicManager.h"
#include "editor/shell/Utilities.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/tests/MediaTestSupport.h"

namespace {

// The program's one display and toolkit are registered in binding_test.cpp: a second
// start of the toolkit would leave the first one's modules behind.

using mediatest::g_clips;

// Turns the decoder callbacks into a list of strings in the order they arrive. The lock lets them
// come from another thread than the one that calls heard().
class CListener : public peru::CObject, public virtual reelforge::IDecoderProgress {
public:
    void nextDecoder() override { record("next"); }
    void finished() override { record("finished"); }
    int32_t tryingDecoder(int32_t, const char* decoder, const char*) override {
        // A null decoder name is replaced by an empty one, since building a std::string from null
        // is undefined.
        record(std::string("trying ") + (decoder ? decoder : ""));
        return 0;
    }
    std::vector<std::string> heard() {
        // Copies the list under the lock, so the caller's vector cannot change while it is being
        // read.
        std::lock_guard<std::mutex> lock(m_lock);
        return m_heard;
    }

private:
    void record(const std::string& what) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_heard.push_back(what);
    }
    std::mutex m_lock;
    std::vector<std::string> m_heard;
};

// Gives each test a services object and an engine binding that know each other, plus a store for
// the decoders found. SetUp ties them together in a fixed order and TearDown undoes it in reverse.
class MediaInfoTest : public vltest::CServicesTest {
protected:
    void SetUp() override {
        CServicesTest::SetUp();
        // Set before the services object is made, so that the handler it hands out is the concrete
        // class on kEngine and the cast below succeeds.
        med::CRivazAdozezApp::hooks().makeReelforgeHandler = []() -> peru::P<peru::IBase> {
            return peru::makeObject<med::CReelforgeHandler>(mediatest::kEngine);
        };
        m_services = makeServices();
        // The services object's own binding, reading this services object.
        m_engine = peru::tryCast<med::CReelforgeHandler>(m_services->getReelforgeHandler());
        // A failure here skips the test body but not TearDown, which is why TearDown checks
        // m_engine for null.
        ASSERT_TRUE(m_engine);
        m_engine->setServices(m_services.get());
        m_services->setDecodeInfoStore(m_engine->createDecodeInfoStore());
    }
    void TearDown() override {
        // The services object holds the store as a plain pointer and the engine that made it must
        // release it. This happens while both still live, and the pointer is cleared so that
        // nothing reaches the released store.
        if (m_engine) m_engine->releaseDecodeInfoStore(m_services->getDecodeInfoStore());
        m_services->setDecodeInfoStore(nullptr);
        CServicesTest::TearDown();
    }
    // Reads at time 0. The tests pass flags 1 for clips with a picture and 2 for sound files.
    peru::P<med::CReelforgeHandlerMovieInfo> read(const std::string& file, int flags, int width = 0, int height = 0,
                                                  reelforge::IDecoderProgress* progress = nullptr) {
        return m_engine->readMediaInfoEx(wxString::FromUTF8(file.c_str()), width, height, 0.0, flags, progress);
    }
    peru::P<med::CRivazAdozezApp> m_services;
    peru::P<med::CReelforgeHandler> m_engine;
};

TEST_F(MediaInfoTest, VideoClipsAgreeWithFfprobe) {
    struct SCase {
        std::string file;
        std::string aspect;
        bool sound;
    };
    for (const SCase& c : std::vector<SCase>{{g_clips.wideClip(), "16:9", true},
                                             {g_clips.narrowClip(), "4:3", false},
                                             {g_clips.silentClip(), "4:3", false}}) {
        SCOPED_TRACE(c.file);
        const mediatest::SProbe probe = mediatest::probe(c.file);
        ASSERT_FALSE(probe.video.empty());
        // Through its file URI, as the time line names files.
        peru::P<med::CReelforgeHandlerMovieInfo> info = read(med::toFileUri(wxString::FromUTF8(c.file.c_str())).ToStdString(), 1);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->getVideoSize(), std::make_pair(int(probe.number(probe.video, "width")),
                                                       int(probe.number(probe.video, "height"))));
        // One frame at 25 frames a second, 0.04 s, is the most by which the two durations may
        // differ.
        const double frame = 1.0 / 25.0;
        EXPECT_NEAR(info->getVideoDuration(), probe.number(probe.video, "duration"), frame);
        EXPECT_FALSE(info->getVideoDecoder().empty());
        EXPECT_FALSE(info->getVideoDecoderModule().empty());
        EXPECT_EQ(info->getAspectRatioText(), c.aspect);
        EXPECT_EQ(!info->getAudioDecoder().empty(), c.sound);
        // ffprobe has to agree with the table too, so a wrongly made clip is not taken for a fault
        // of the engine.
        EXPECT_EQ(!probe.audio.empty(), c.sound);
    }
    // Here the clip is named by its plain path, where the loop used a URI; its length is checked
    // against a fixed 5 s, independent of ffprobe.
    peru::P<med::CReelforgeHandlerMovieInfo> wide = read(g_clips.wideClip(), 1);
    EXPECT_NEAR(wide->getVideoDuration(), 5.0, 1.0 / 25.0);
}

TEST_F(MediaInfoTest, ThumbnailIsTheEnginesPictureOfTheClip) {
    // One second in: the engine's picture of the frame after that time.
    peru::P<med::CReelforgeHandlerMovieInfo> info =
        m_engine->readMediaInfoEx(wxString::FromUTF8(g_clips.wideClip().c_str()), 64, 36, 1.0, 1, nullptr);
    ASSERT_TRUE(info);
    const wxImage& thumbnail = info->getThumbnail();
    ASSERT_TRUE(thumbnail.IsOk());
    // The image has the size of the engine's frame for it.
    EXPECT_EQ(thumbnail.GetWidth(), info->getVideoWidth());
    EXPECT_EQ(thumbnail.GetHeight(), info->getVideoHeight());
    // The width must be the 64 asked for; the height is only compared with the engine's own
    // answer.
    EXPECT_EQ(thumbnail.GetWidth(), 64);
    // The test pattern is colourful: many distinct colours.
    std::set<unsigned long> colours;
    int black = 0;
    const unsigned char* p = thumbnail.GetData();
    // A 64 x 36 picture would have 2304 pixels, of which fewer than 1536 may be black.
    const int pixels = thumbnail.GetWidth() * thumbnail.GetHeight();
    // wxImage keeps three bytes a pixel, red, green, blue. They are packed into one number to
    // count distinct colours: 255, 128, 0 becomes 0xFF8000.
    for (int i = 0; i < pixels; ++i, p += 3) {
        colours.insert((unsigned long)p[0] << 16 | p[1] << 8 | p[2]);
        if (p[0] < 8 && p[1] < 8 && p[2] < 8) ++black;
    }
    EXPECT_GT(colours.size(), 20u);
    // The pattern has dark parts of its own, and the engine's frame fills its
    // picture only as far as the clip's shape reaches.
    EXPECT_LT(black, pixels * 2 / 3);
}

TEST_F(MediaInfoTest, ClipWithoutSoundIsSeekableAsItsVideoDecoderSays) {
    const std::string file = g_clips.silentClip();
    peru::P<med::CReelforgeHandlerMovieInfo> info = read(file, 1);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->getAudioDecoder().empty());
    // What the store says of the video decoder it found for the file.
    const std::string report = m_engine->getDecodeInfoStoreXMLDebugInfo().ToStdString();
    // The report is searched as text: first the entry with this path and stream, then the first
    // supported attribute after it. This relies on the store writing the path as it was given and
    // src right before stream.
    const size_t entry = report.find("src=\"" + file + "\" stream=\"video.0\"");
    ASSERT_NE(entry, std::string::npos) << report;
    const size_t seek = report.find("supported=\"", entry);
    ASSERT_NE(seek, std::string::npos) << report;
    // 11 is the length of supported=" with its quote, so the comparison starts at the value
    // itself.
    const bool videoSeeks = report.compare(seek + 11, 4, "true") == 0;
    // The expected answer comes from the report, not from a constant, so the test holds whether or
    // not the decoder found can seek.
    EXPECT_EQ(info->isSeekable(), videoSeeks) << report;
}

TEST_F(MediaInfoTest, SoundFileHasOnlyAnAudioDuration) {
    const std::string file = g_clips.sound(3.0);
    const mediatest::SProbe probe = mediatest::probe(file);
    // The size is asked for although a sound has no picture; the checks at the end look for it in
    // the answer.
    peru::P<med::CReelforgeHandlerMovieInfo> info = read(file, 2, 64, 48);
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->getAudioDuration(), probe.number(probe.audio, "duration"), 0.05);
    EXPECT_DOUBLE_EQ(info->getVideoDuration(), 0.0);
    EXPECT_TRUE(info->getVideoDecoder().empty());
    EXPECT_FALSE(info->getAudioDecoder().empty());
    // Having an audio decoder is not enough to be called seekable.
    EXPECT_FALSE(info->isSeekable());
    // The asked thumbnail size stands in for the missing video size.
    EXPECT_EQ(info->getVideoWidth(), 64);
    EXPECT_EQ(info->getVideoHeight(), 48);
    EXPECT_EQ(info->getThumbnail().GetWidth(), 64);
}

// Unreadable content gives an object with zero durations and empty names. Null is a different
// answer, given when the engine returns nothing at all, as the next test shows.
TEST_F(MediaInfoTest, RandomBytesGiveAnEmptyAnswer) {
    peru::P<med::CReelforgeHandlerMovieInfo> info = read(g_clips.randomBytes(), 1);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->getVideoDuration(), 0.0);
    EXPECT_DOUBLE_EQ(info->getAudioDuration(), 0.0);
    EXPECT_TRUE(info->getVideoDecoder().empty());
    EXPECT_TRUE(info->getAudioDecoder().empty());
    EXPECT_FALSE(info->isSeekable());
}

TEST_F(MediaInfoTest, NullEngineAnswerGivesNull) {
    // Without a store the engine answers nothing.
    ReelforgeDecodeInfoStore* store = m_services->getDecodeInfoStore();
    // Taken out only for this read and put back afterwards, because TearDown releases whatever
    // store the services object holds.
    m_services->setDecodeInfoStore(nullptr);
    peru::P<med::CReelforgeHandlerMovieInfo> info;
    // The variable is declared outside because the macro runs its statement in a block of its own.
    EXPECT_NO_THROW(info = read(g_clips.wideClip(), 1));
    EXPECT_FALSE(info);
    m_services->setDecodeInfoStore(store);
    // The stand-in engine always answers null.
    peru::P<med::CReelforgeHandler> fake =
        peru::makeObject<med::CReelforgeHandler>(mediatest::kFakeEngine, m_services.get());
    EXPECT_FALSE(fake->readMediaInfoEx(wxString::FromUTF8(g_clips.wideClip().c_str()), 0, 0, 0.0, 1, nullptr));
}

TEST_F(MediaInfoTest, ListenerHearsTheDecodersTriedThenTheEnd) {
    // A clip of its own: the store remembers what it found for a file.
    const std::string file = g_clips.file("listened.mp4", "-f lavfi -i testsrc=size=160x120:rate=25:duration=1 -c:v mpeg4");
    peru::P<CListener> listener = peru::makeObject<CListener>();
    // The read gets a bare pointer; the local smart pointer keeps the listener alive during the
    // call and for the look at its list.
    peru::P<med::CReelforgeHandlerMovieInfo> info = read(file, 1, 0, 0, listener.get());
    ASSERT_TRUE(info);
    const std::vector<std::string> heard = listener->heard();
    ASSERT_FALSE(heard.empty());
    // rfind from position 0 can match only at the start, so a result of 0 means the text begins
    // with the word.
    EXPECT_EQ(heard.front().rfind("trying ", 0), 0u) << heard.front();
    EXPECT_EQ(heard.back(), "finished");
}

TEST_F(MediaInfoTest, MusicListTakesTheSoundsLength) {
    const std::string file = g_clips.sound(12.5);
    peru::P<med::CMusicManager> music = peru::makeObject<med::CMusicManager>(m_services.get());
    wxArrayString paths;
    paths.Add(wxString::FromUTF8(file.c_str()));
    music->addFiles(nullptr, paths);
    ASSERT_EQ(music->getCount(), 1);
    EXPECT_NEAR(music->getItem(0)->getDuration(), 12.5, 0.05);
    // With one item in the list, the total has to equal that item's length.
    EXPECT_NEAR(music->getTotalDuration(), 12.5, 0.05);
}

// Four threads share one binding, each making three rounds of a display query and a media read.
// Even threads read the clip, odd ones the sound. Failures are counted in an atomic and judged
// after the join.
TEST_F(MediaInfoTest, FourThreadsAtOnce) {
    // Both files are made before the threads start, so the clip maker is used by one thread only.
    const std::string clip = g_clips.wideClip();
    const std::string sound = g_clips.sound(3.0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference,
        // which holds because the threads are joined before the function returns.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3; ++i) {
                // The second argument alternates between 1 and 2 from round to round, while the
                // third stays fixed for a thread. Thread 1 asks with 2, 1, 2 and always 2. The
                // width expected is 720 in each case.
                peru::P<med::CReelforgeHandlerDisplaySystemInfo> display =
                    m_engine->queryDisplayInfo(0, 1 + (t + i) % 2, 1 + t % 2);
                if (!display || display->getWidth() != 720) ++failures;
                peru::P<med::CReelforgeHandlerMovieInfo> info =
                    m_engine->readMediaInfoEx(wxString::FromUTF8((t % 2 ? sound : clip).c_str()), 32, 18, 0.0,
                                              t % 2 ? 2 : 1, nullptr);
                if (!info) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
