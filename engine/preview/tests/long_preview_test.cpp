// An hour-long show of a few small pictures and a short clip with crossfades, played by the
// preview as the player panel sets it up (and in its plainest setup), without a clock: each
// frame is drawn as soon as the last one is, and this thread shows every frame notice as the
// panel's window does. Memory stays flat through the hour, and nothing is left in $TMPDIR.
// The program starts as the editor's main() does, with its heap settings.
// Labelled "long", out of the default run; run it with:
//   ctest --test-dir build -L long -R LongPreview --output-on-failure
#include "engine/audio/XMLAudioFactory.h"
#include "engine/core/Context.h"
#include "engine/media/ClipFactory.h"
#include "engine/preview/Player.h"
#include "engine/preview/PreviewAnimationFactory.h"
#include "engine/preview/PreviewObject.h"

#include "base/tests/ChildProgram.h"
#include "base/tests/ResidentMemory.h"
#include "base/util/HeapSettings.h"
#include "base/tests/SystemTestHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace reelforge {
namespace {

// The pictures and the job live outside the run's own $TMPDIR, which starts empty.
peru_test::CTempFolder g_files;
peru_test::CTempFolder g_temporary;
const bool g_environment = [] {
    // As the editor's main() starts.
    peru::keepLargeBlocksInHeap();
    return ::setenv("TMPDIR", g_temporary.path().c_str(), 1) == 0;
}();

constexpr double kShowSeconds = 3600.0;
constexpr double kPictureSeconds = 5.0;
constexpr double kFadeSeconds = 1.0;

// Steps and draws each frame as soon as the one before is drawn: no clock, no sound.
class CUnpacedTiming : public peru::CObject, public virtual IRenderTiming, public virtual IPlayInfo {
public:
    explicit CUnpacedTiming(IAnimationRenderer* renderer) : m_pRenderer(renderer) {}
    void requestRestart() override {}
    void resume() override {}
    void start() override {}
    bool next() override { return m_pRenderer->next(); }
    void render() override { m_pRenderer->render(); }
    double getDelay() override { return 0.0; }
    // A read-ahead's next waits for its frame.
    bool isBuffering() override { return false; }
    void onBuffering() override {}
    void onBufferingStarted() override {}
    void onBufferingEnded() override {}
    double getTime() override { return m_pRenderer->getTime(); }
    double getDuration() override { return m_pRenderer->getDuration(); }

private:
    peru::P<IAnimationRenderer> m_pRenderer;
};

class CUnpacedServices : public CPlayerServices {
public:
    void createTiming(peru::P<IRenderTiming>& timing, peru::P<IPlayInfo>& info, IAnimationRenderer* renderer,
                      IAudioRenderer*) override {
        auto made = peru::makeObject<CUnpacedTiming>(renderer);
        timing = made;
        info = made;
    }
    void sleep(int32_t) override {}
};

// The window: notices are handed to the thread that waits for them.
class CNoticedSurface : public IHostSurface {
public:
    void getClientSize(int32_t& w, int32_t& h) override {
        w = 160;
        h = 120;
    }
    void postFrameReady() override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bPosted = true;
        }
        m_posted.notify_one();
    }
    void show(const uint8_t* pixels, int32_t stride, int32_t w, int32_t h, int32_t) override {
        // The middle pixel: the pictures are solid colours.
        if (w > 0 && h > 0)
            m_nMiddle = *reinterpret_cast<const uint32_t*>(pixels + int64_t(h / 2) * stride + (w / 2) * 4);
        ++m_nShown;
    }
    bool waitForNotice(int milliseconds) {
        std::unique_lock<std::mutex> guard(m_lock);
        if (!m_posted.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return m_bPosted; }))
            return false;
        m_bPosted = false;
        return true;
    }
    uint32_t middle() const { return m_nMiddle & 0xFFFFFFu; }
    int shown() const { return m_nShown; }

private:
    std::mutex m_lock;
    std::condition_variable m_posted;
    bool m_bPosted = false;
    uint32_t m_nMiddle = 0;
    int m_nShown = 0;
};

std::string fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// The job the slideshow writer makes of its media shown kPictureSeconds each, one after the
// other in turn, each fading into the next, for kShowSeconds: pictures through the picture
// animation, a video file as a piece of its own.
std::string hourLongJob(const std::vector<std::string>& media) {
    const std::string animations = std::string("file://") + DATA_OUTPUT_DIR + "animations/";
    const double step = kPictureSeconds - kFadeSeconds;
    const int count = int(kShowSeconds / step);
    std::string tracks;
    for (int i = 0; i < count; ++i) {
        const double start = i * step;
        const double length = std::min(kPictureSeconds, kShowSeconds - start);
        const std::string& file = media[size_t(i) % media.size()];
        tracks += "<track index=\"" + std::to_string(-100000 + i) + "\" start=\"" + fixed(start) +
                  "\" duration=\"" + fixed(length) + "\">";
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".mpg") == 0)
            tracks += "<video src=\"file://" + file + "\" starttime=\"0.000000\" duration=\"" + fixed(length) +
                      "\"/></track>";
        else
            tracks += "<filter src=\"" + animations + "picture.m3danim\" duration=\"" + fixed(length) +
                      "\"><uri name=\"first\" value=\"file://" + file +
                      "\"/><float name=\"rotation\" value=\"0.000000\"/></filter></track>";
        if (i + 1 < count)
            tracks += "<track index=\"0\" start=\"" + fixed(start + step) + "\" duration=\"" + fixed(kFadeSeconds) +
                      "\"><filter src=\"" + animations + "crossfade.m3danim\" duration=\"" + fixed(kFadeSeconds) +
                      "\"/></track>";
    }
    return "<reelforge-content><display-system format=\"dvd\" norm=\"pal\" aspect-ratio=\"4:3\"/><infile>"
           "<videotracklist id=\"movietrack0\" duration=\"" + fixed(kShowSeconds) + "\">" + tracks +
           "</videotracklist></infile><clips><clip id=\"movie0\"><video src=\"#movietrack0\"/></clip></clips>"
           "<playlists><playlist id=\"main\"><play clip=\"movie0\" menu-entry=\"true\"/></playlist></playlists>"
           "<default-play menu=\"main\"/><label>Rivazadozez</label></reelforge-content>";
}

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        names.push_back(entry.path().string());
    return names;
}

struct SSetup {
    const char* name;
    uint8_t buffered;
    int32_t previewClips, cacheAnimations;
};

TEST(LongPreview, AnHourLongShowPlaysWithFlatMemoryAndLeavesNothingInTheTemporaryFolder) {
    ASSERT_TRUE(g_environment);
    ASSERT_TRUE(entriesOf(g_temporary.path()).empty());
    std::vector<std::string> media;
    for (const char* colour : {"red", "lime", "blue", "yellow"}) {
        media.push_back(g_files / (std::string(colour) + ".png"));
        ASSERT_EQ(peru_test::runShell("ffmpeg -nostdin -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                      ":size=160x120 -frames:v 1 '" + media.back() + "'"),
                  0);
    }
    media.insert(media.begin() + 2, g_files / "clip.mpg");
    ASSERT_EQ(peru_test::runShell("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=6 "
                                  "-c:v mpeg2video '" + media[2] + "'"),
              0);
    const std::string job = hourLongJob(media);

    // The player panel's setup, and the plainest one; at the smallest size.
    const SSetup setups[] = {{"as the player panel", 1, 1, 1}, {"unbuffered, clips through the store", 0, 0, 0}};
    for (const SSetup& setup : setups) {
        SCOPED_TRACE(setup.name);
        CUnpacedServices services;
        CNoticedSurface surface;
        peru_test::CResidentPeaks peaks(100);
        double reached = 0.0;
        int notices = 0;
        bool looped = false;
        std::vector<uint32_t> colourSeen;
        const std::string cacheFolder = g_temporary / "cache";
        std::filesystem::create_directory(cacheFolder);
        {
            auto store = peru::makeObject<CClipFactory>();
            auto animations = peru::makeObject<CPreviewAnimationFactory>(store.get(), nullptr, "file:///",
                                                                          cacheFolder.c_str());
            auto sounds = peru::makeObject<CXMLAudioFactory>(store.get(), store.get(), "file:///");
            auto context = peru::makeObject<CReelforgeContext>(0);
            context->setSizeLimitX(512);
            context->setSizeLimitY(512);
            auto preview = peru::makeObject<CPreview>(animations.get(), sounds.get(), &services);
            preview->setBufferedPlayback(setup.buffered);
            preview->setWindow(&surface);
            preview->setPreviewClips(setup.previewClips);
            preview->setSize(64, 48);
            preview->setRenderMode(2);
            preview->setCacheAnimations(setup.cacheAnimations);
            ASSERT_TRUE(preview->loadContent(job.c_str(), context.get()));
            preview->selectMenu(0);
            preview->play();
            preview->resume();

            // Until the show starts again from its beginning.
            double previous = 0.0;
            for (;;) {
                if (surface.waitForNotice(50)) {
                    preview->onFrameReady();
                    ++notices;
                }
                const double position = preview->getPosition();
                if (position + 10.0 < previous) {
                    looped = true;
                    break;
                }
                previous = position;
                reached = std::max(reached, position);
                peaks.sample(position, kShowSeconds);
                if (notices % 250 == 0 && (colourSeen.empty() || colourSeen.back() != surface.middle()))
                    colourSeen.push_back(surface.middle());
                if (preview->getSubState() == 2) break;
                if (preview->getPlayerState() == CPlayer::kStopped) break;
            }
            if (IError* error = preview->getLastError()) {
                ADD_FAILURE() << error->getCode() << " " << (error->getWhat() ? error->getWhat() : "");
                error->destroy();
            }
            preview->stop();
            preview->setWindow(nullptr);
        }
        EXPECT_TRUE(entriesOf(cacheFolder).empty());
        std::filesystem::remove(cacheFolder);
        EXPECT_TRUE(looped);
        EXPECT_GT(reached, kShowSeconds - 10.0);
        EXPECT_GT(colourSeen.size(), 4u);
        EXPECT_TRUE(peaks.complete());
        if (peru_test::kResidentSizeIsOurs) {
            EXPECT_TRUE(peaks.flat(10.0)) << "first fifth " << peaks.firstFifth() << " kB, last fifth "
                                          << peaks.lastFifth() << " kB";
        }
        std::printf("%s: frame notices shown %d; resident peak: first fifth %lld kB, last fifth %lld kB\n",
                    setup.name, notices, static_cast<long long>(peaks.firstFifth()),
                    static_cast<long long>(peaks.lastFifth()));
        const std::vector<std::string> left = entriesOf(g_temporary.path());
        EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << (left.empty() ? "" : left.front());
    }
}

}  // namespace
}  // namespace reelforge
