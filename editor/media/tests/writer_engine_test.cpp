// Jobs written by the slideshow writer, rendered by the engine through the
// harness (reelforge-cli render-tracklist) and judged on their frames.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <wx/brush.h>
#include <wx/pen.h>

#include "base/tests/ChildProgram.h"
#include "graphics/GraphicContainer.h"
#include "graphics/GraphicShape.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/media/tests/WriterTestSupport.h"

namespace {

// Builds slideshow jobs with the XML writer, hands them to the reelforge-cli child program and
// judges what comes back: picture jobs by the colours of single frames, sound jobs by the tones
// and peaks of the mixed WAV file. The suite makes three one-colour pictures with ffmpeg once, and
// its tests share them and the services. Frames can be read back after render has run for the same
// name, because both work in a folder of that name under the test's own output folder. Sound tests
// take the clip and music files they synthesise, drop the picture side of the job and pass the
// remaining sound list to the mixer.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Must agree with the --size 320x180 that render passes, because SFrame::at works out byte offsets
// from kWidth.
constexpr int kWidth = 320, kHeight = 180;

struct SFrame {
    std::vector<unsigned char> rgb;
    // Three bytes a pixel, row after row: (160, 90) starts at byte (90 * 320 + 160) * 3 = 86880. A
    // frame that could not be read has an empty buffer and gives -1 for each channel, which near
    // refuses for a wanted colour with a 255 in it.
    std::array<int, 3> at(int x, int y) const {
        const size_t i = (size_t(y) * kWidth + x) * 3;
        if (rgb.size() < i + 3) return {-1, -1, -1};
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A channel may be off by 12, which leaves room for colour conversion: for a wanted 255, 243 still
// passes and 242 does not.
bool near(const std::array<int, 3>& actual, const std::array<int, 3>& wanted) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(actual[i] - wanted[i]) > 12) return false;
    }
    return true;
}

std::string describe(const std::array<int, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

class WrittenJobRender : public ::testing::Test {
protected:
    // Runs once for the suite, so the pictures are made a single time. An ASSERT here needs a void
    // function, which this is.
    static void SetUpTestSuite() {
        s_services = writertest::makeServices(writertest::kData, writertest::shippedCatalogue());
        // Aspect 1 and norm 1 come out in the job as 16:9 and pal.
        s_services->setAspectRatio(1);
        s_services->setTvNorm(1);
        s_folder = new vltest::CTempFolder;
        // Names the engine must get back from their escapes.
        const struct {
            const char* name;
            const char* colour;
        } pictures[] = {{"a b.png", "red"}, {"c#1.png", "lime"}, {"ä%.png", "blue"}};
        for (const auto& p : pictures) {
            // With -v error and stderr joined to stdout, ffmpeg prints nothing when it succeeds,
            // so an empty string is the sign of success. The quotes keep the shell from splitting
            // the name with the space in it.
            const std::string made = vltest::commandOutput("ffmpeg -v error -y -f lavfi -i color=c=" +
                                                           std::string(p.colour) + ":s=160x90 -frames:v 1 '" +
                                                           s_folder->file(p.name) + "' 2>&1");
            ASSERT_EQ(made, "") << p.name;
        }
    }
    // The statics are let go here and not at program exit, so the services and the document are
    // gone before the global test environment with the display is torn down.
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        s_document = nullptr;
        s_services = nullptr;
    }

    // Three pictures, 0-3, 2-5 and 4-7 s, with crossfades where they overlap: 7 s.
    static peru::P<med::CTracklistSlideshowXmlWriter> pictureJob() {
        auto w = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, s_services.get());
        peru::P<med::CPluginItem> crossfade = writertest::shippedCatalogue()->findTransition("med.transition.crossfade");
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function has to
        // return the writer.
        EXPECT_TRUE(crossfade);
        w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("a b.png"))), 0, 3, 0, nullptr);
        w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("c#1.png"))), 2, 3, 0, nullptr);
        w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("ä%.png"))), 4, 3, 0, nullptr);
        // Both transitions fill exactly the second in which two pictures overlap: 2..3 s for the
        // first and second picture, 4..5 s for the second and third.
        w->writeTransition(crossfade.get(), 2, 1, 0);
        w->writeTransition(crossfade.get(), 4, 1, 0);
        return w;
    }

    // The harness's frames of the job in a folder of the name; its output.
    peru_test::SChildRun render(const std::string& name, const std::string& job) {
        // The job file and the frame folder share the name, so two renders in one test need
        // different names. Leak detection is off because a leak report would change the child's
        // exit status, which the tests compare with 0. Stderr is joined in so that a failed run
        // explains itself in the test's message.
        const std::string file = writertest::writeText(m_out.file(name + ".xml"), job);
        std::filesystem::create_directories(m_out.file(name));
        return peru_test::runChild("ASAN_OPTIONS=detect_leaks=0 " + std::string(REELFORGE_CLI_PATH) +
                                   " render-tracklist '" + file + "' --filters '" + writertest::kData +
                                   "filter' --size 320x180 --out '" + m_out.file(name) + "' 2>&1");
    }
    // Lets ffmpeg unpack frame n, such as frame-00025.png for 25, into bare RGB bytes beside it.
    // If the frame is missing there is no raw file, the stream yields nothing and the result stays
    // empty; the colour checks then fail instead of this method.
    SFrame frame(const std::string& name, int n) {
        char file[32];
        std::snprintf(file, sizeof file, "/frame-%05d.png", n);
        const std::string png = m_out.file(name) + file;
        const std::string raw = png + ".rgb";
        vltest::commandOutput("ffmpeg -v error -y -i '" + png + "' -f rawvideo -pix_fmt rgb24 '" + raw + "' 2>&1");
        std::ifstream in(raw, std::ios::binary);
        SFrame result;
        result.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return result;
    }
    // Takes the number at the start of the first line that contains " frames of ", so a line
    // beginning "175 frames of " gives 175. Without such a line the result is -1, which no
    // expected count comes near.
    static long frameCount(const std::string& output) {
        std::istringstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            long count = 0;
            if (line.find(" frames of ") != std::string::npos && std::sscanf(line.c_str(), "%ld", &count) == 1)
                return count;
        }
        return -1;
    }

    static peru::P<med::CRivazAdozezApp> s_services;
    // Owned by the suite: made in SetUpTestSuite and deleted in TearDownTestSuite. Tests also put
    // their clips and music here, so those names must differ between tests.
    static vltest::CTempFolder* s_folder;
    static peru::P<graphics::CGraphicDocument> s_document;
    vltest::CTempFolder m_out;
};

peru::P<med::CRivazAdozezApp> WrittenJobRender::s_services;
vltest::CTempFolder* WrittenJobRender::s_folder = nullptr;
peru::P<graphics::CGraphicDocument> WrittenJobRender::s_document;

TEST_F(WrittenJobRender, ThePicturesShowForTheWholeMovie) {
    auto w = pictureJob();
    const double length = w->getDuration();
    ASSERT_DOUBLE_EQ(length, 7.0);
    const peru_test::SChildRun run = render("pictures", w->getXML().utf8_string());
    ASSERT_EQ(run.status, 0) << run.output;
    // 7 s at 25 frames a second are 175 frames, give or take one.
    EXPECT_NEAR(frameCount(run.output), length * 25, 1) << run.output;
    // Each picture in the middle of its own time: its colour, not the placeholder's.
    const struct {
        int frame;
        std::array<int, 3> colour;
    } probes[] = {{25, {255, 0, 0}}, {88, {0, 255, 0}}, {150, {0, 0, 255}}};
    for (const auto& p : probes) {
        const SFrame f = frame("pictures", p.frame);
        // The second point, (80, 45), shows that the picture fills the frame and not just its
        // centre. The probes lie at 1 s, 3.52 s and 6 s, all outside the crossfades at 2..3 s and
        // 4..5 s.
        for (const auto& point : {std::pair<int, int>{kWidth / 2, kHeight / 2}, {kWidth / 4, kHeight / 4}})
            EXPECT_TRUE(near(f.at(point.first, point.second), p.colour))
                << "frame " << p.frame << ": " << describe(f.at(point.first, point.second));
    }
    // Half-way through the first crossfade both pictures mix.
    const std::array<int, 3> mixed = frame("pictures", 63).at(kWidth / 2, kHeight / 2);
    // Frame 63 is at 2.52 s. A picture shown alone would leave red or green at 0, so both channels
    // above 60 prove a mix.
    EXPECT_GT(mixed[0], 60) << describe(mixed);
    EXPECT_GT(mixed[1], 60) << describe(mixed);
}

TEST_F(WrittenJobRender, ASubtitleShowsWhileItRuns) {
    auto w = pictureJob();
    s_document = graphics::newGraphicDocument();
    // The box covers x from 160 to 320, and its content box has the size of the frame, so it lands
    // on the right half without scaling. The transparent pen keeps an outline from reaching into
    // the left half.
    s_document->add(peru::makeObject<graphics::CGraphicShape>(graphics::CRect2D(160, 0, 160, 180),
                                                              wxPen(*wxYELLOW, 1, wxPENSTYLE_TRANSPARENT),
                                                              wxBrush(*wxYELLOW))
                        .get());
    s_document->setContentBox(graphics::CRect2D(0, 0, 320, 180));
    // Runs from 0.5 s to 1.7 s with fades of 0.25 s, so it is at full strength from 0.75 s to 1.45
    // s. Frame 25, at 1 s, falls inside that stretch.
    w->writeSubtitle(0, s_document.get(), 0.5, 1.2, 0.25);
    const peru_test::SChildRun run = render("subtitle", w->getXML().utf8_string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NEAR(frameCount(run.output), 175, 1) << run.output;
    // At 1 s the right half is the subtitle's, the left half the picture's.
    const SFrame during = frame("subtitle", 25);
    EXPECT_TRUE(near(during.at(kWidth * 3 / 4, kHeight / 2), {255, 255, 0})) << describe(during.at(kWidth * 3 / 4, kHeight / 2));
    EXPECT_TRUE(near(during.at(kWidth / 4, kHeight / 2), {255, 0, 0})) << describe(during.at(kWidth / 4, kHeight / 2));
    // Before and after it, the pictures alone.
    EXPECT_TRUE(near(frame("subtitle", 5).at(kWidth * 3 / 4, kHeight / 2), {255, 0, 0}));
    // Frame 88 is at 3.52 s, when the second picture, the green one, is showing.
    EXPECT_TRUE(near(frame("subtitle", 88).at(kWidth * 3 / 4, kHeight / 2), {0, 255, 0}));
}

// A clip's own sound, mixed by the engine from the written job: its kept
// pieces where the clip plays, over the music, and nothing of it elsewhere.
TEST_F(WrittenJobRender, AClipSoundsItsKeptPiecesOverTheMusic) {
    const std::string clip = s_folder->file("holiday clip.mp4");
    const std::string music = s_folder->file("music.wav");
    // The sound is 1000 Hz for the file's first two seconds and 1500 Hz after them, so a tone
    // tells which part of the file is playing. The backslashes stop ffmpeg from reading the commas
    // inside the expression as separators between filters.
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i testsrc=s=160x90:r=25:d=5 -f lavfi -i "
                                    "aevalsrc='0.5*sin(2*PI*if(lt(t\\,2)\\,1000\\,1500)*t)':d=5 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
                                    clip + "' 2>&1"),
              "");
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=300:d=10 '" + music + "' 2>&1"), "");
    // The kept pieces are 0.5..1.5 s of the file, played at 2..3 s, and 2.5..4.5 s, played at 3..5
    // s. The change of tone at 2 s lies in the cut; if the cut were ignored, it would be heard at
    // 3.5 s, inside the stretch 3.2-3.8.
    const struct {
        const char* name;
        bool music;
        const char* expected;
    } cases[] = {
        {"alone", false, "0.0-1.8: - | 2.2-2.8: first | 3.2-3.8: second | 4.2-4.8: second | 5.2-6.0: -"},
        {"over music", true,
         "0.0-1.8: music | 2.2-2.8: first music | 3.2-3.8: second music | 4.2-4.8: second music | "
         "5.2-6.0: music"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, s_services.get());
        w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("a b.png"))), 0, 2, 0, nullptr);
        // 2..5 s on the time line: the file from 0.5 s, with 1.5..2.5 cut out.
        w->writeVideo(wxFileName(wxString::FromUTF8(clip)), {{1.5, 2.5}}, 2, 0.5, 3, 0, true, nullptr);
        w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("c#1.png"))), 5, 1, 0, nullptr);
        // The sound side alone, as the video-file road writes it.
        w->clearVideoTrack(true);
        if (c.music) w->writeMusic(wxFileName(wxString::FromUTF8(music)), 10);
        // The written root is the infile element with the sound list in it; the wrapping audio
        // element refers to that list by its id, audiotrack0.
        const std::string description = writertest::writeText(
            m_out.file(std::string(c.name) + ".xml"),
            "<audio src=\"#audiotrack0\">" + w->getRootXML().utf8_string() + "</audio>");
        const std::string wav = m_out.file(std::string(c.name) + ".wav");
        const peru_test::SChildRun run = peru_test::runChild(
            "ASAN_OPTIONS=detect_leaks=0 " + std::string(REELFORGE_CLI_PATH) + " mix-audio '" +
            description + "' --out '" + wav + "' 2>&1");
        ASSERT_EQ(run.status, 0) << run.output;
        // Which tones each stretch holds: the clip's first two seconds, its
        // later ones, the music (Goertzel power against the whole signal's).
        const std::string script = writertest::writeText(m_out.file("tones.py"),
            "import sys, wave, array, math\n"
            "w = wave.open(sys.argv[1]); rate = w.getframerate()\n"
            "s = array.array('h', w.readframes(w.getnframes()))[0::2]\n"
            "def power(a, b, f):\n"
            "  x = s[int(a * rate):int(b * rate)]; k = 2 * math.cos(2 * math.pi * f / rate); p = q = 0.0\n"
            "  for v in x: p, q = v + k * p - q, p\n"
            "  return (p * p + q * q - k * p * q) / max(len(x), 1) ** 2\n"
            "out = []\n"
            "for a, b in ((0.0, 1.8), (2.2, 2.8), (3.2, 3.8), (4.2, 4.8), (5.2, 6.0)):\n"
            "  tones = [n for n, f in (('first', 1000), ('second', 1500), ('music', 300)) if power(a, b, f) > 1e4]\n"
            "  out.append('%.1f-%.1f: %s' % (a, b, ' '.join(tones) or '-'))\n"
            "print(' | '.join(out))\n");
        // The script reads the left channel and calls a tone present above a power of 1e4, which
        // is an amplitude of about 200 out of 32767.
        EXPECT_EQ(vltest::commandOutput(writertest::python() + " '" + script + "' '" + wav + "' 2>&1"), c.expected);
    }
}

// A clip's full-scale tone over full-scale music: the music gives way while
// the clip plays, and the sum is limited below full scale instead of clipped.
TEST_F(WrittenJobRender, AClipIsHeardOverFullScaleMusicWithoutClipping) {
    const std::string clip = s_folder->file("loud clip.mov");
    const std::string music = s_folder->file("loud music.wav");
    // The sound is uncompressed PCM, so the tone reaches the mixer at full scale without a codec's
    // changes. The bar in the expression separates the two channels.
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i testsrc=s=160x90:r=25:d=3 -f lavfi -i "
                                    "aevalsrc='sin(2*PI*1000*t)|sin(2*PI*1000*t)':s=48000:d=3 -c:v mpeg4 "
                                    "-c:a pcm_s16le -shortest '" + clip + "' 2>&1"),
              "");
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i "
                                    "aevalsrc='sin(2*PI*440*t)|sin(2*PI*440*t)':s=48000:d=10 '" + music + "' 2>&1"),
              "");
    auto w = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, s_services.get());
    w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("a b.png"))), 0, 2, 0, nullptr);
    w->writeVideo(wxFileName(wxString::FromUTF8(clip)), {}, 2, 0, 3, 0, true, nullptr);
    w->writePicture(wxFileName(wxString::FromUTF8(s_folder->file("c#1.png"))), 5, 2, 0, nullptr);
    w->clearVideoTrack(true);
    w->writeMusic(wxFileName(wxString::FromUTF8(music)), 10);
    const std::string description = writertest::writeText(
        m_out.file("loud.xml"), "<audio src=\"#audiotrack0\">" + w->getRootXML().utf8_string() + "</audio>");
    const std::string wav = m_out.file("loud.wav");
    const peru_test::SChildRun run = peru_test::runChild(
        "ASAN_OPTIONS=detect_leaks=0 " + std::string(REELFORGE_CLI_PATH) + " mix-audio '" +
        description + "' --out '" + wav + "' 2>&1");
    ASSERT_EQ(run.status, 0) << run.output;

    // FFmpeg's own reading of the loudest sample: below full scale.
    const std::string volume = vltest::commandOutput("ffmpeg -v info -nostats -i '" + wav +
                                                     "' -af volumedetect -f null - 2>&1 | grep -o 'max_volume: .*'");
    double maxVolume = 0.0;
    // Makes sure that grep found the line and a number was read, so the comparison below judges a
    // measured value.
    ASSERT_EQ(std::sscanf(volume.c_str(), "max_volume: %lf", &maxVolume), 1) << volume;
    EXPECT_LT(maxVolume, 0.0) << volume;
    // Nor does the MPEG-1 profile's sound encoder at its lowest rate push it there.
    const std::string mp2 = m_out.file("loud.mp2");
    // Lossy coding alters the waveform and can raise its peaks, so the coded file is measured
    // again and not assumed to keep the level of the WAV file.
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -i '" + wav + "' -c:a mp2 -b:a 128k '" + mp2 + "' 2>&1"), "");
    const std::string coded = vltest::commandOutput("ffmpeg -v info -nostats -i '" + mp2 +
                                                    "' -af volumedetect -f null - 2>&1 | grep -o 'max_volume: .*'");
    double codedVolume = 0.0;
    ASSERT_EQ(std::sscanf(coded.c_str(), "max_volume: %lf", &codedVolume), 1) << coded;
    EXPECT_LT(codedVolume, 0.0) << coded;

    // Each tone's level in dB of full scale (Goertzel), before, during and
    // after the clip: the music at full level around the clip and 12 dB under
    // the clip's tone while it plays.
    const std::string script = writertest::writeText(m_out.file("levels.py"),
        "import sys, wave, array, math\n"
        "w = wave.open(sys.argv[1]); rate = w.getframerate()\n"
        "s = array.array('h', w.readframes(w.getnframes()))[0::2]\n"
        "def level(a, b, f):\n"
        "  x = s[int(a * rate):int(b * rate)]; k = 2 * math.cos(2 * math.pi * f / rate); p = q = 0.0\n"
        "  for v in x: p, q = v + k * p - q, p\n"
        "  amplitude = 2 * math.sqrt(max(p * p + q * q - k * p * q, 1e-9)) / len(x)\n"
        "  return 20 * math.log10(amplitude / 32767)\n"
        "print('peak', max(abs(v) for v in s))\n"
        "for name, a, b in (('before', 1.0, 1.65), ('clip', 2.3, 4.7), ('after', 5.35, 5.95)):\n"
        "  print(name, round(level(a, b, 440), 1), round(level(a, b, 1000), 1))\n");
    // The output is one line with the peak, then a line for each stretch with its name, the
    // music's level and the clip's level. The stretches keep at least 0.3 s away from the clip's
    // edges at 2 s and 5 s, where the music's level changes.
    std::istringstream levels(vltest::commandOutput(writertest::python() + " '" + script + "' '" + wav + "' 2>&1"));
    std::string word;
    int peak = 0;
    levels >> word >> peak;
    EXPECT_LT(peak, 32767);
    for (const char* stretch : {"before", "clip", "after"}) {
        double music = 0.0, tone = 0.0;
        levels >> word >> music >> tone;
        // Keeps the loop in step with the script's order, and stops here if python printed an
        // error instead of levels.
        ASSERT_EQ(word, stretch) << levels.str();
        if (word == "clip") {
            // The limiter takes the sum of both tones down to its ceiling.
            EXPECT_GT(tone, -3.5) << levels.str();
            // 12 dB is a factor of about four in amplitude. Limiting acts on the sum, so the
            // distance between the two tones holds even where the limiter lowers both.
            EXPECT_NEAR(tone - music, 12.0, 1.5) << levels.str();
        } else {
            // Full scale but the limiter's decibel of headroom.
            EXPECT_GT(music, -1.5) << levels.str();
            // -40 dB is a hundredth of full scale: outside its own time the clip is as good as
            // silent.
            EXPECT_LT(tone, -40.0) << levels.str();
        }
    }
}

}  // namespace
