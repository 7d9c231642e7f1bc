// The size the encode wizard shows against the files production makes:
// short shows of smooth and of detailed photos with pan and zoom, a clip and
// music, and shows of still photos, smooth and grainy, with music, produced
// through
// the encoder graphs as the produce command builds them (two passes, PAL,
// 16:9, the shipped profiles), at the slider's ends and middle, for every
// file format.
#include <gtest/gtest.h>

#include <plexo.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>


#include "appbase/tests/TestSupport.h"
#include "base/io/URI.h"
#include "base/tests/ChildProgram.h"
#include "base/tests/SanitizedBuild.h"
#include "editor/production/BitrateCalculator.h"
#include "editor/production/StreamSettings.h"
#include "editor/production/mge/Error.h"
#include "editor/production/mge/GraphBuilder.h"
#include "editor/production/profile/MediaFormats.h"
#include "engine/api/ReelforgeLibrary.h"

namespace {

namespace profile = med::profile;

constexpr double kLength = 12.0;
constexpr int kAc3AudioType = 3;

vltest::CTempFolder g_folder;

std::string path(const std::string& name) { return g_folder / name; }

peru::P<peru::IURI> fileURI(const std::string& file) {
    return peru::newURI(peru::String::fromUTF8("file://" + file));
}

std::string crossfade(int start) {
    return "<track index=\"0\" start=\"" + std::to_string(start) + "\" duration=\"1\"><filter duration=\"1\" "
           "src=\"file://" + std::string(ANIMATIONS_DATA) + "crossfade.m3danim\"/></track>";
}

// Pictures prefix0.jpg to prefix2.jpg 0-4, 3-7 and 6-10 s, panned and
// zoomed, crossfaded; a clip from 10 to 12 s.
std::string movingJob(const std::string& prefix) {
    const std::string animations = ANIMATIONS_DATA;
    const char* motions[] = {
        "<float name=\"startx\" value=\"-0.125\"/><float name=\"starty\" value=\"0.125\"/><float name=\"startz\" "
        "value=\"0\"/><float name=\"endx\" value=\"0\"/><float name=\"endy\" value=\"0\"/><float name=\"endz\" "
        "value=\"0.25\"/>",
        "<float name=\"startx\" value=\"0\"/><float name=\"starty\" value=\"0\"/><float name=\"startz\" "
        "value=\"0.25\"/><float name=\"endx\" value=\"0\"/><float name=\"endy\" value=\"0\"/><float name=\"endz\" "
        "value=\"0\"/>",
        "<float name=\"startx\" value=\"0\"/><float name=\"starty\" value=\"0\"/><float name=\"startz\" "
        "value=\"0\"/><float name=\"endx\" value=\"0.125\"/><float name=\"endy\" value=\"-0.125\"/><float "
        "name=\"endz\" value=\"0.25\"/>",
    };
    std::string job = "<infile><videotracklist id=\"movietrack0\" duration=\"12.000000\">";
    for (int i = 0; i < 3; ++i) {
        job += "<track index=\"" + std::to_string(i - 100000) + "\" start=\"" + std::to_string(3 * i) +
               "\" duration=\"4\"><filter src=\"file://" + animations +
               "kenburns.m3danim\" duration=\"4\"><uri name=\"first\" value=\"file://" +
               path(prefix + std::to_string(i) + ".jpg") + "\"/><float name=\"rotation\" value=\"0\"/>" +
               motions[i] + "</filter></track>";
    }
    job += "<track index=\"-99997\" start=\"10\" duration=\"2\"><video src=\"file://" + path("clip.mp4") +
           "\" starttime=\"0\" duration=\"2\"/></track>";
    for (int i = 1; i < 3; ++i) job += crossfade(3 * i);
    return job + "</videotracklist></infile>";
}

// Photos held still, as the time line writes pictures without pan and zoom,
// named prefix0.jpg on: picture i from starts[i] until a second after the
// next one starts, crossfaded into it; the last one until 12 s.
std::string stillJob(const std::string& prefix, const std::vector<int>& starts) {
    std::string job = "<infile><videotracklist id=\"movietrack0\" duration=\"12.000000\">";
    for (size_t i = 0; i < starts.size(); ++i) {
        const std::string length = std::to_string(i + 1 < starts.size() ? starts[i + 1] + 1 - starts[i] : 12 - starts[i]);
        job += "<track index=\"" + std::to_string(static_cast<int>(i) - 100000) + "\" start=\"" +
               std::to_string(starts[i]) + "\" duration=\"" + length + "\"><filter src=\"file://" +
               std::string(ANIMATIONS_DATA) + "picture.m3danim\" duration=\"" + length +
               "\"><uri name=\"first\" value=\"file://" + path(prefix + std::to_string(i) + ".jpg") +
               "\"/><float name=\"rotation\" value=\"0\"/></filter></track>";
    }
    for (size_t i = 1; i < starts.size(); ++i) job += crossfade(starts[i]);
    return job + "</videotracklist></infile>";
}

std::string audioJob() {
    return "<infile><audiotracklist id=\"audiotrack0\" duration=\"12.000000\"><track index=\"0\" start=\"0\" "
           "duration=\"12\"><audio starttime=\"0\" duration=\"12\" src=\"file://" + path("music.wav") +
           "\" fade-in=\"1\" fade-out=\"1\"/></track></audiotracklist></infile>";
}

class ProducedSize : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Photo-like pictures: fine detail, a smooth sky with grain, sharp
        // edges. Every source is one that draws the same picture on every run
        // (lavfi's gradients do not), so that the files compare run to run.
        const std::string sky =
            "color=s=1600x1200,format=rgb24,geq=r='70+50*Y/H+25*sin(X/170)':g='120+70*Y/H+20*cos((X+Y)/400)':"
            "b='210-40*Y/H+15*cos(X/230)'";
        const std::string rings =
            "color=s=1600x1200,format=rgb24,geq=r='128+90*cos(hypot(X-W/2\\,Y-H/2)/170)':"
            "g='100+60*sin(hypot(X-W/3\\,Y-H/3)/260)':b='150-80*cos(hypot(X-W/2\\,Y-H/2)/300)'";
        const std::string made = peru_test::commandOutput(
            "cd '" + g_folder.path() + "' && "
            "ffmpeg -v error -y -f lavfi -i 'mandelbrot=s=1600x1200:start_scale=0.3,noise=alls=6:allf=u' "
            "-frames:v 1 photo0.jpg && "
            "ffmpeg -v error -y -f lavfi -i \"" + sky + ",noise=alls=6:allf=u\" -frames:v 1 photo1.jpg && "
            "ffmpeg -v error -y -f lavfi -i 'testsrc2=s=1600x1200,noise=alls=4:allf=u' -frames:v 1 photo2.jpg && "
            // Detailed ones: coarse grain the reduction keeps, fine stripes,
            // a fractal's edge.
            "ffmpeg -v error -y -f lavfi -i 'testsrc2=s=400x300,noise=alls=40:allf=u,scale=1600:1200:flags=neighbor' "
            "-frames:v 1 -q:v 2 detailed0.jpg && "
            "ffmpeg -v error -y -f lavfi -i \"color=s=1600x1200,format=rgb24,geq=r='128+100*sin(X*X/9000+Y/7)':"
            "g='128+90*cos(Y*Y/9000+X/9)':b='128+80*sin((X+Y)/5)'\" -frames:v 1 -q:v 2 detailed1.jpg && "
            "ffmpeg -v error -y -f lavfi -i 'mandelbrot=s=1600x1200:start_scale=0.05,noise=alls=20:allf=u' "
            "-frames:v 1 -q:v 2 detailed2.jpg && "
            "i=0 && for p in 'mandelbrot=s=1600x1200:start_scale=0.5' \"" + sky + "\" 'testsrc2=s=1600x1200' \"" + rings +
            "\"; do "
            "ffmpeg -v error -y -f lavfi -i \"$p\" -frames:v 1 -q:v 2 still$i.jpg && "
            "ffmpeg -v error -y -f lavfi -i \"$p,noise=alls=24:allf=u\" -frames:v 1 -q:v 2 grain$i.jpg && "
            "i=$((i + 1)) || exit; done && "
            "ffmpeg -v error -y -f lavfi -i 'mandelbrot=s=640x360:rate=25' -t 2 -c:v mpeg4 -q:v 3 clip.mp4 && "
            "ffmpeg -v error -y -f lavfi -i 'sine=frequency=330:sample_rate=48000' -f lavfi -i "
            "'sine=frequency=550:sample_rate=48000' -filter_complex amerge -t 12 -ac 2 music.wav 2>&1");
        ASSERT_EQ(made, "");
        std::filesystem::create_directories(path("tmp"));
        std::string error;
        ASSERT_TRUE(s_engine.load(REELFORGE_PLUGIN_PATH, error)) << error;
        s_store = s_engine.createDecodeInfoStore();
        s_formats = profile::loadMediaFormats(wxString::FromUTF8(SHIPPED_PROFILES));
        ASSERT_TRUE(s_formats);
    }
    static void TearDownTestSuite() {
        if (s_store) s_engine.releaseDecodeInfoStore(s_store);
        s_store = nullptr;
        s_formats = nullptr;
    }

    static peru::P<profile::IProfile> profileOf(int type, int index) {
        for (int i = 0; i < s_formats->getFormatCount(); ++i) {
            if (s_formats->getFormat(i)->getType() == type) return s_formats->getFormat(i)->getProfile(index);
        }
        return nullptr;
    }

    // Produces the show as the produce command does; the file's size in MB,
    // or -1 when the run failed.
    static double produce(int type, const profile::IProfile& chosen, const med::CBitrateCalculatorResult& rates,
                          const std::string& video, const std::string& output) {
        PlexoContext* context = nullptr;
        plexo_create(&context);
        bool worked = false;
        const std::string audio = audioJob();
        try {
            plexo_loadPluginModule(context, "brl_ffmpeg05.dll");
            if (type == profile::IMediaFormat::mf_wmv) plexo_loadPluginModule(context, "brl_wmf.dll");
            const auto factory = mge::createGraphBuilderFactory(context, s_store, REELFORGE_PLUGIN_PATH);
            const char* muxer = type == profile::IMediaFormat::mf_avi    ? "mux.avi"
                                : type == profile::IMediaFormat::mf_mpeg ? "mux.mpeg1"
                                : chosen.getAudio(0)->getType() == kAc3AudioType ? "mux.mpeg2.ac3"
                                                                                 : "mux.mpeg2";
            const peru::P<mge::IGraphBuilder> builder =
                type == profile::IMediaFormat::mf_wmv
                    ? factory->createWmfGraphBuilder(fileURI(output).get(), true)
                    : factory->createFfmpegGraphBuilder(fileURI(output).get(), muxer, fileURI(path("tmp/")).get(),
                                                        true);
            mge::SVideoStreamSettings videoSettings = med::videoStreamSettings(rates);
            mge::SAudioStreamSettings audioSettings = med::audioStreamSettings(rates);
            videoSettings.xml = video.c_str();
            videoSettings.baseURI = "file:///";
            audioSettings.xml = audio.c_str();
            audioSettings.baseURI = "file:///";
            {
                peru::P<mge::IEncoder> encoder = builder->build({videoSettings}, {audioSettings});
                worked = encoder->work(nullptr);
            }
            builder->deleteTemporaryFiles();
        } catch (const mge::CError& e) {
            ADD_FAILURE() << e.getErrorString() << ": " << e.getAdditionalErrorString() << "\n" << e.getPlexoLog();
        }
        plexo_destroy(context);
        if (!worked) return -1.0;
        return static_cast<double>(std::filesystem::file_size(output)) / (1024.0 * 1024.0);
    }

    static inline reelforge::CReelforgeLibrary s_engine;
    static inline ReelforgeDecodeInfoStore* s_store = nullptr;
    static inline peru::P<profile::IMediaFormats> s_formats;
};

TEST_F(ProducedSize, TheWizardsSizeIsCloseToTheFileForEveryFormatMovingOrStill) {
    const struct {
        const char* name;
        int type, profile;
        const char* extension;
    } formats[] = {
        {"AVI", profile::IMediaFormat::mf_avi, 0, "avi"},
        {"MPEG-1", profile::IMediaFormat::mf_mpeg, 0, "mpg"},
        {"MPEG-2", profile::IMediaFormat::mf_mpeg2, 0, "mpg"},
        {"MPEG-2 AC-3", profile::IMediaFormat::mf_mpeg2, 1, "mpg"},
        {"WMV", profile::IMediaFormat::mf_wmv, 0, "wmv"},
    };
    // Smooth and detailed photos panned and zoomed, where the MPEG encoders
    // reach their finest quantiser on the smooth ones before the rate;
    // smooth photos crossfaded every 3 s, and two held 5 and 6 s; grainy
    // ones held as long, whose grain the reduction to the movie's size
    // smooths away. The file may outgrow the size shown by no more than
    // `over`: a user's budget holds; the size shown may outgrow the file by
    // no more than 15 %.
    const struct {
        const char* name;
        std::string job;
        double over;
        std::vector<int> sliders;
    } shows[] = {
        {"moving", movingJob("photo"), 0.10, {0, 50, 100}},
        {"detailed", movingJob("detailed"), 0.10, {50, 100}},
        {"still", stillJob("still", {0, 3, 6, 9}), 0.15, {0, 50, 100}},
        {"held", stillJob("still", {0, 5}), 0.15, {50, 100}},
        {"grain", stillJob("grain", {0, 5}), 0.15, {0, 50}},
    };
    constexpr double kUnder = 0.15;
    // The target column is what the wizard showed before it reckoned with the encoders.
    std::string table = "show      format        slider  target MB  shown MB  file MB  off\n";
    for (const auto& show : shows) {
        for (const auto& f : formats) {
            const peru::P<profile::IProfile> chosen = profileOf(f.type, f.profile);
            ASSERT_TRUE(chosen) << f.name;
            const peru::P<profile::IVideoAspect> aspect = chosen->getVideo(0)->getAspect169();
            const peru::P<profile::IAudio> audio = chosen->getAudio(0);
            // As the wizard reckons: PAL, the slider's position between the
            // calculator's smallest and largest size, what of the show the
            // job holds still and how detailed its pictures are.
            const auto calculator = peru::makeObject<med::CBitrateCalculator>(aspect, audio, kLength, 1, 25);
            calculator->setStillTime(med::stillTimeOfJob(wxString::FromUTF8(show.job)));
            for (const int slider : show.sliders) {
                // A sanitized build runs the same encoders and sums many times slower: each
                // show's first position is all it needs to check them, and all it has time for.
                if (peru_test::kSanitized && slider != show.sliders.front()) continue;
                SCOPED_TRACE(std::string(show.name) + " " + f.name + " at " + std::to_string(slider));
                const double minimum = calculator->getMinimumSize();
                const double target = minimum + (calculator->getMaximumSize() - minimum) * slider / 100.0;
                const peru::P<med::CBitrateCalculatorResult> rates = calculator->calculate(target, aspect, audio);
                ASSERT_TRUE(rates);
                const double shown = calculator->getProducedSize(target);
                const double made = produce(f.type, *chosen, *rates, show.job,
                                            path(std::string(show.name) + " " + std::to_string(slider) + " " +
                                                 f.name + "." + f.extension));
                ASSERT_GT(made, 0.0);
                char line[128];
                std::snprintf(line, sizeof line, "%-8s  %-12s  %6d  %9.2f  %8.2f  %7.2f  %+4.0f%%\n", show.name,
                              f.name, slider, target, shown, made, (shown / made - 1) * 100);
                table += line;
                EXPECT_LE(made, shown * (1 + show.over)) << "shown " << shown << " MB, the file has " << made << " MB";
                EXPECT_LE(shown, made * (1 + kUnder))
                    << "shown " << shown << " MB, the file has " << made << " MB";
            }
        }
    }
    std::printf("%s", table.c_str());
}

}  // namespace
