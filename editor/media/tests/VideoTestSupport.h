// Shared pieces of the video reader's tests: clips made once with ffmpeg into
// a folder of the build tree (shared by every test process), the engine
// binding over the built engine, and display systems of both norms and
// aspects.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <wx/image.h>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/object/Cast.h"
#include "editor/shell/tests/ServicesFixture.h"
#include "editor/media/MovieInfo.h"
#include "editor/media/PlexoVideo.h"
#include "editor/media/ReelforgeHandler.h"

namespace videotest {

inline const char* const kEngine = REELFORGE_PLUGIN_PATH;

// The services object asks the application's localizer for its texts.
inline const bool g_localizer = wxutil::installStringLocalizer();

// Made on first use; a clip another test process is making is waited for by
// the rename that finishes it.
inline std::string clip(const std::string& name, const std::string& arguments) {
    const std::filesystem::path folder(VIDEO_CLIP_DIR);
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    if (std::filesystem::exists(path)) return path.string();
    const std::string temporary =
        (folder / (".part-" + std::to_string(::getpid()) + "-" + name)).string();
    const std::string command = "ffmpeg -hide_banner -loglevel error -y " + arguments + " '" + temporary + "' 2>&1";
    const std::string output = vltest::commandOutput(command);
    EXPECT_EQ(output, "") << command;
    std::filesystem::rename(temporary, path);
    return path.string();
}

// 5 s of 640 x 360 test pattern at 25 fps.
inline std::string wideClip() {
    return clip("wide.mp4", "-f lavfi -i testsrc=size=640x360:rate=25:duration=5 -c:v mpeg4 -q:v 2");
}
inline std::string narrowClip() {
    return clip("narrow.mp4", "-f lavfi -i testsrc=size=640x480:rate=25:duration=2 -c:v mpeg4 -q:v 2");
}
// First time stamp 10.0.
inline std::string offsetClip() {
    return clip("offset.mkv",
                "-f lavfi -i testsrc=size=320x180:rate=25:duration=2 -c:v mpeg4 -q:v 2 -output_ts_offset 10");
}
// Red 3 s, blue 4 s, green 3 s: hard cuts at 3.00 and 7.00.
inline std::string colourClip() {
    return clip("colours.mp4",
                "-f lavfi -i color=c=red:s=160x90:r=25:d=3 -f lavfi -i color=c=blue:s=160x90:r=25:d=4 "
                "-f lavfi -i color=c=green:s=160x90:r=25:d=3 -filter_complex '[0][1][2]concat=n=3:v=1:a=0' "
                "-c:v mpeg4 -q:v 2");
}
// An MPEG-2 program stream of four still 3 s scenes (colour bars, colour
// ramps, a colour chart, a YUV ramp): hard cuts at 3, 6 and 9 s. Each group
// of pictures starts with a frame a level or two off the one before it, as
// encoders make them; time stamps start at 0.54 s, as ffmpeg's muxer writes
// them, and only some frames carry one.
inline std::string scenesClip() {
    return clip("scenes.mpg",
                "-f lavfi -i smptebars=s=160x90:r=25:d=3 -f lavfi -i rgbtestsrc=s=160x90:r=25:d=3 "
                "-f lavfi -i colorchart=patch_size=16x16:r=25:d=3 -f lavfi -i yuvtestsrc=s=160x90:r=25:d=3 "
                "-filter_complex '[0]format=yuv420p,setsar=1[a];[1]format=yuv420p,setsar=1[b];"
                "[2]scale=160:90,format=yuv420p,setsar=1[c];[3]format=yuv420p,setsar=1[d];"
                "[a][b][c][d]concat=n=4:v=1:a=0' -c:v mpeg2video -b:v 200k -g 12 -f mpeg");
}
// 16 s of one grey: no cut anywhere.
inline std::string stillClip() {
    return clip("still.mp4", "-f lavfi -i color=c=gray:s=160x90:r=25:d=16 -c:v mpeg4 -q:v 2");
}
inline std::string soundFile() {
    return clip("sound.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1");
}

// ffmpeg's frame at time, scaled, as RGB bytes. Converted to RGB before it
// is scaled, as the reader's graph does.
inline std::vector<unsigned char> ffmpegFrame(const std::string& file, double time, int width, int height,
                                              const std::string& before = "format=bgra,") {
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%d-%.3f-%dx%d.bgra", static_cast<int>(::getpid()), time, width, height);
    const std::string out = (std::filesystem::temp_directory_path() / name).string();
    char seek[32];
    std::snprintf(seek, sizeof seek, "%.3f", time);
    const std::string command = std::string("ffmpeg -hide_banner -loglevel error -y -ss ") + seek + " -i '" + file +
                                "' -frames:v 1 -vf " + before + "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                " -pix_fmt bgra -f rawvideo '" + out + "' 2>&1";
    EXPECT_EQ(vltest::commandOutput(command), "") << command;
    std::ifstream in(out, std::ios::binary);
    std::vector<unsigned char> bgra((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(out);
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        rgb.push_back(bgra[i + 2]);
        rgb.push_back(bgra[i + 1]);
        rgb.push_back(bgra[i]);
    }
    return rgb;
}

inline double psnr(const wxImage& image, const std::vector<unsigned char>& rgb) {
    const size_t size = static_cast<size_t>(image.GetWidth()) * image.GetHeight() * 3;
    if (rgb.size() != size) return 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < size; ++i) {
        const double d = static_cast<double>(image.GetData()[i]) - rgb[i];
        sum += d * d;
    }
    if (sum == 0.0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / size));
}

enum { kPAL = 1, kNTSC = 2, kWide = 1, kNarrow = 2 };

// The built engine over a services object of the test's own.
class CVideoTest : public vltest::CServicesTest {
protected:
    void SetUp() override {
        CServicesTest::SetUp();
        med::CRivazAdozezApp::hooks().makeReelforgeHandler = []() -> peru::P<peru::IBase> {
            return peru::makeObject<med::CReelforgeHandler>(kEngine);
        };
        m_services = makeServices();
        m_engine = peru::tryCast<med::CReelforgeHandler>(m_services->getReelforgeHandler());
        ASSERT_TRUE(m_engine);
        m_engine->setServices(m_services.get());
        m_services->setDecodeInfoStore(m_engine->createDecodeInfoStore());
        m_savedLog = med::CPlexoVideo::applicationLog();
        med::CPlexoVideo::applicationLog() = [this](const wxString& text) { m_log.push_back(text.utf8_string()); };
    }
    void TearDown() override {
        med::CPlexoVideo::applicationLog() = m_savedLog;
        if (m_engine) m_engine->releaseDecodeInfoStore(m_services->getDecodeInfoStore());
        m_services->setDecodeInfoStore(nullptr);
        CServicesTest::TearDown();
    }
    peru::P<med::CPlexoVideo> reader(const std::string& file, int mode, int norm = kPAL, int aspect = kWide,
                                     med::CPlexoVideoManager* manager = nullptr) {
        return peru::makeObject<med::CPlexoVideo>(
            wxFileName(wxString::FromUTF8(file.c_str())), mode, m_engine->queryDisplayInfo(0, norm, aspect),
            m_engine->readMediaInfoEx(wxString::FromUTF8(file.c_str()), 0, 0, 0.0, 1, nullptr), manager);
    }
    peru::P<med::CRivazAdozezApp> m_services;
    peru::P<med::CReelforgeHandler> m_engine;
    std::vector<std::string> m_log;
    std::function<void(const wxString&)> m_savedLog;
};

}  // namespace videotest
