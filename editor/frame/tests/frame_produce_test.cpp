// The produce command on the main window: the encode wizard run in its modal
// loop over a profiles file of the test's own (tiny frame sizes), real
// two-pass encodes through the built engine judged with ffprobe, the disc
// road onto a pseudo-drive image judged with isoinfo and lsdvd, the finished
// window's actions with a fake xdg-open, the preview job's fades, what
// the jobs make of a theme's captions, and transitions beside clips in the
// preview, the file and the disc.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/radiobut.h>
#include <wx/sstream.h>
#include <wx/textctrl.h>
#include <wx/xml/xml.h>

#include "base/object/Cast.h"
#include "editor/frame/FrameProduce.h"
#include "editor/frame/NewProjectWizard.h"
#include "editor/frame/tests/MainFrameFixture.h"
#include "editor/plugins/PluginItem.h"
#include "editor/plugins/PluginManager.h"
#include "editor/project/MusicManager.h"
#include "editor/shell/ThemeList.h"
#include "editor/shell/ThemeManager.h"
#include "graphics/GraphicText.h"
#include "graphics/ResourceStores.h"
#include "editor/media/tests/JobSubtitles.h"
#include "editor/production/EncodeStatusDialog.h"
#include "editor/production/EncodeWizard.h"
#include "editor/production/FinishedEncodingDialog.h"
#include "editor/production/GraphErrorTexts.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/ProductionServices.h"
#include "editor/production/ReelforgeEncodeStatusDialog.h"
#include "editor/production/profile/MediaFormats.h"

namespace {

using dialogtest::home;
using mainframetest::picture;

// The file behind the pseudo-drive, which the tests also hand to isoinfo and lsdvd. Its place is
// the same for the whole program, so an image stays when its test ends. Tests that could be misled
// by an older one delete it before they start.
std::string discImage() { return home() / "disc.iso"; }
// The media formats as the test wants them. The file is written once at the program's start and
// read through the hook installed there.
std::string profilesPath() { return home() / "formats.xml"; }
// The fake opener writes what it was asked to open here.
std::string openedPath() { return home() / "opened.txt"; }

// One video quality. The tuned kind carries a buffer size of 917504 and 2 B-frames, and the stream
// records are later expected to show just these values. Without tuning they are expected as 0 and
// 0.
std::string quality(int width, int height, bool tuned) {
    std::string q = "<quality width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" quality=\"1.0\"><param name=\"minbppcalculation\" value=\"0.1\"/>";
    if (tuned) q += "<param name=\"vbvsize\" value=\"917504\"/><param name=\"bframes\" value=\"2\"/>";
    return q + "</quality>";
}

// A profile with a quality for each aspect ratio, 160x90 for 16:9 and 160x120 for 4:3, small
// enough for real encodes in a test. An empty codec name leaves out the type attribute altogether,
// as the WMV profile does. Sound is 48000 Hz, two channels, at 128.
std::string profile(const std::string& id, const std::string& extension, const std::string& videoType,
                    const std::string& audioType, bool tuned) {
    const std::string video = videoType.empty() ? "<video>" : "<video type=\"" + videoType + "\">";
    const std::string audio = audioType.empty() ? "<audio>" : "<audio type=\"" + audioType + "\">";
    return "<profile type=\"normal\" textid=\"" + id + "\" text=\"" + id + "\" extension=\"" + extension +
           "\"><description textid=\"\" text=\"About\"/>" + video +
           "<aspect type=\"16:9\"><param name=\"overheadperframe\" value=\"0.00001\"/>" + quality(160, 90, tuned) +
           "</aspect><aspect type=\"4:3\"><param name=\"overheadperframe\" value=\"0.00001\"/>" +
           quality(160, 120, tuned) + "</aspect></video>" + audio +
           "<quality samplerate=\"48000\" channel=\"2\" bitrate=\"128\" quality=\"1.0\"/></audio></profile>";
}

// Wraps profiles into a format. The type selects the graph builder, while the id is what
// chooseFormat and the log use.
std::string format(const std::string& type, const std::string& id, const std::string& profiles) {
    return "<format type=\"" + type + "\" textid=\"" + id + "\" text=\"" + id +
           "\" icon=\"format_avi.png\"><description textid=\"\" text=\"About\"/>"
           "<param name=\"minbpp\" value=\"0.05\"/><param name=\"maxbpp\" value=\"2.0\"/>" +
           profiles + "</format>";
}

// Three formats that have a builder, then two that have none: "dvd" and the unknown type "film"
// pass through the wizard like the others and fail when the builder is chosen.
std::string profilesXml() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><mediaformats>" +
           format("avi", "test.avi",
                  profile("test.avi.tuned", "avi", "mpeg4", "mp3", true) +
                      profile("test.avi.plain", "avi", "mpeg4", "mp3", false)) +
           format("mpeg2", "test.mpeg2",
                  profile("test.mpeg2.mp2", "mpg", "mpeg2", "mp2", false) +
                      profile("test.mpeg2.ac3", "mpg", "mpeg2", "ac3", false)) +
           format("wmv", "test.wmv", profile("test.wmv.plain", "wmv", "", "", false)) +
           format("dvd", "test.dvdfile", profile("test.dvdfile.a", "mpg", "mpeg2", "mp2", false)) +
           format("film", "test.unknown", profile("test.unknown.a", "mpg", "mpeg2", "mp2", false)) +
           "</mediaformats>";
}

// Runs during static initialisation, before the first test, so that the environment, the opener
// and the services are in place when the application object is first used by a test. The value
// itself is of no interest.
const bool g_production = [] {
    // Only the test's own pseudo-drive, never the machine's.
    ::setenv("VISTALUME_BURN_SCAN", "0", 1);
    ::setenv("VISTALUME_BURN_DRIVES", ("stdio:" + discImage() + ",medium=5").c_str(), 1);
    // The desktop's opener is a script of the test's own.
    mainframetest::putRecordingOpenerOnPath(home() / "bin", openedPath());
    // Has to be written before the encoding profiles are loaded, which SetUpTestSuite does through
    // the hook below.
    vltest::writeFile(profilesPath(), profilesXml());
    med::installProductionServices();
    // Set after the installation, so that nothing done there can replace it. The path it is asked
    // for is ignored in favour of the test's own file.
    med::CRivazAdozezApp::hooks().loadMediaFormats = [](const wxString&) -> peru::P<peru::IBase> {
        return med::profile::loadMediaFormats(wxString::FromUTF8(profilesPath().c_str()));
    };
    return true;
}();

// Set when the guard goes.
class CGuard : public peru::CObject {
public:
    // Reports its own end through the flag, which lets a test see that the command released the
    // guard and did not just create it.
    explicit CGuard(bool* gone) : m_pGone(gone) {}
    ~CGuard() override { *m_pGone = true; }

private:
    // Not owned. It points into the fixture's record, which is reset by assignment and so keeps
    // its address from run to run.
    bool* m_pGone;
};

// The frame under test with two additions: it counts the job writers it hands out, and it can
// pretend that the fade filter is not installed. Everything else is the behaviour of the base
// frame.
class CProduceFrame : public mainframetest::CTestFrame {
public:
    // Set to 0 at the start of each produce run, so a test reads the number of jobs written in
    // that run. 0 means the command stopped before the wizard's size estimate.
    int writers = 0;
    // When set, fadeFilter answers with null, as if the catalogue had no such filter, and the job
    // is expected to hold no fade entries.
    bool withoutFade = false;
    peru::P<med::ITracklistWriter> createJobWriter() override {
        ++writers;
        return mainframetest::CTestFrame::createJobWriter();
    }
    peru::P<med::CPluginItem> fadeFilter() override {
        return withoutFade ? nullptr : mainframetest::CTestFrame::fadeFilter();
    }
};

// A burner whose disc is gone by the time the folder is written.
class CVanishingDisc : public peru::CObject, public virtual med::IKilnHandler {
public:
    // Takes the real burner, to which all questions about drives and discs are passed on. The
    // wizard therefore sees a usable disc, and the failure comes only at the moment of writing.
    explicit CVanishingDisc(med::IKilnHandler* real) : m_pReal(real) {}
    wxArrayString getDriveNames() override { return m_pReal->getDriveNames(); }
    void openTray(int drive) override { m_pReal->openTray(drive); }
    void closeTray(int drive) override { m_pReal->closeTray(drive); }
    wxString getLogText() override { return m_pReal->getLogText(); }
    wxString getSystemInfoText() override { return m_pReal->getSystemInfoText(); }
    int checkDisc(int drive) override { return m_pReal->checkDisc(drive); }
    bool hasMediumType4To11(int drive) override { return m_pReal->hasMediumType4To11(drive); }
    bool hasMediumType1To3(int drive) override { return m_pReal->hasMediumType1To3(drive); }
    bool isDiscErasable(int drive) override { return m_pReal->isDiscErasable(drive); }
    bool isDiscEmpty(int drive) override { return m_pReal->isDiscEmpty(drive); }
    int64_t getFreeBytesOnDisc(int drive) override { return m_pReal->getFreeBytesOnDisc(drive); }
    int getMaxTitleLength(int drive) override { return m_pReal->getMaxTitleLength(drive); }
    wxArrayDouble getWriteSpeeds(int drive) override { return m_pReal->getWriteSpeeds(drive); }
    bool eraseDisc(int drive, wxEvtHandler* events, double speed) override {
        return m_pReal->eraseDisc(drive, events, speed);
    }
    // The one method that is not passed on. The error's text is what the test looks for in the
    // message box.
    bool writeVideoTS(int, const wxFileName&, wxEvtHandler*, double, const wxString&) override {
        throw med::CError(18, "could not cast IDisc to IDataDisc");
    }

private:
    // Borrowed from the services' handler, which has to outlive this object.
    med::IKilnHandler* m_pReal;
};

// Returns the chosen entries as "key=value" lines without section headers, one for each stream
// where a stream entry is asked for. The file name stands in single quotes, so it may contain
// spaces but no single quote.
std::string probe(const std::string& file, const std::string& entries) {
    return vltest::commandOutput("ffprobe -v error -show_entries " + entries + " -of default=nw=1 '" + file + "'");
}

// The mean luma of every picture of a video file, in order, as ffmpeg's
// signalstats measures it (limited range: black is 16).
std::vector<double> frameLumas(const std::string& file) {
    // The file is opened as a source of the filter graph, because signalstats attaches its
    // measurements to the frames that pass through it, and ffprobe then prints one value for each
    // frame.
    const std::string out = vltest::commandOutput("ffprobe -v error -f lavfi -i \"movie='" + file +
                                                  "',signalstats\" -show_entries frame_tags=lavfi.signalstats.YAVG"
                                                  " -of csv=p=0");
    std::vector<double> lumas;
    std::istringstream lines(out);
    // Empty lines are skipped so that the index into the result remains the number of the picture.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) lumas.push_back(std::atof(line.c_str()));
    return lumas;
}

// The same for the numbered pictures of a folder, in name order: their
// full-range luma put on the limited range of a video's.
std::vector<double> pictureLumas(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator gives no particular order, hence the sort below. Name order is time order as
    // long as the numbers in the names have the same width.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".png") names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<double> lumas;
    for (const std::string& name : names) {
        wxImage image;
        // A picture that cannot be read fails the test but does not end the loop, so the other
        // pictures are still measured.
        if (!image.LoadFile(wxString::FromUTF8(name.c_str()), wxBITMAP_TYPE_PNG)) {
            ADD_FAILURE() << name;
            continue;
        }
        const unsigned char* rgb = image.GetData();
        const size_t pixels = size_t(image.GetWidth()) * image.GetHeight();
        double sum = 0;
        // The usual weights for red, green and blue; they add up to 1, so white gives 255 and
        // black 0.
        for (size_t i = 0; i < pixels; ++i, rgb += 3) sum += 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
        // Puts 0 to 255 onto 16 to 235: black becomes 16 and white 16 + 219 = 235. The result can
        // then be compared with the figures that frameLumas returns for a video.
        lumas.push_back(16.0 + sum / double(pixels) * 219.0 / 255.0);
    }
    return lumas;
}

// How far each picture of a faded run is from black, against the same
// picture of the unfaded run: 0 black, 1 as bright as without the fade.
std::vector<double> fadeRamp(const std::vector<double>& faded, const std::vector<double>& plain) {
    std::vector<double> ramp;
    // Ends with the shorter run, so two movies whose lengths differ by a picture can still be
    // compared. With a plain luma of 136 and a faded one of 76 the value is 60 / 120 = 0.5. Where
    // the plain picture is itself nearly black, at 20 or less, the quotient would say nothing and
    // 1 is taken.
    for (size_t i = 0; i < faded.size() && i < plain.size(); ++i)
        ramp.push_back(plain[i] > 20.0 ? (faded[i] - 16.0) / (plain[i] - 16.0) : 1.0);
    return ramp;
}

// The ramp of a show that fades in and out over one second each, at 25
// frames a second, the first a frame after the start: black at both ends,
// halfway half a second in and half a second before the end, untouched in
// between.
void expectFadedEnds(const std::vector<double>& ramp, double length) {
    // A show of 4.0 s has 100 pictures; one more or less is accepted. The assertion also keeps the
    // fixed indices below within the list, since a run that is much too short ends here.
    const size_t frames = size_t(std::lround(length * 25.0));
    ASSERT_NEAR(double(ramp.size()), double(frames), 1.0);
    const size_t last = ramp.size() - 1;
    EXPECT_LT(ramp.front(), 0.15);
    EXPECT_LT(ramp[last], 0.15);
    // Picture i shows the moment (i + 1) / 25, so index 11 lies at 0.48 s, close to the middle of
    // the first second. Index last - 12 lies 0.48 s before the end in the same way.
    EXPECT_NEAR(ramp[11], 0.5, 0.15);
    EXPECT_NEAR(ramp[last - 12], 0.5, 0.15);
    // Leaves out the first 25 pictures and the last 25 or so, the two seconds in which the fades
    // run. The sum stands on the left because last - 25 would wrap round for a short list of
    // unsigned length.
    for (size_t i = 25; i + 25 < last; ++i) EXPECT_NEAR(ramp[i], 1.0, 0.1) << i;
}

// The loudness (RMS) of a file's sound from a to b seconds.
double soundLevel(const std::string& file, double a, double b) {
    // The sound is decoded to one channel of 16-bit samples at 8000 a second, in a file beside the
    // movie, so that a moment is turned into an index by a multiplication.
    const std::string raw = file + ".s16";
    vltest::commandOutput("ffmpeg -v error -y -i '" + file + "' -vn -ac 1 -ar 8000 -f s16le '" + raw + "'");
    const std::string data = vltest::readFile(raw);
    const auto* samples = reinterpret_cast<const int16_t*>(data.data());
    // Seconds become sample numbers: 0.45 to 0.55 s are about the samples 3600 to 4400. The end is
    // cut to what the file has, so asking beyond the sound reads nothing that is not there.
    const size_t count = data.size() / 2, from = size_t(a * 8000), to = std::min(count, size_t(b * 8000));
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    // An interval without samples counts as silence instead of dividing by zero.
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// One produce run as the test saw it.
struct SRecord {
    // Kept apart because the two can differ: the guard may have been made and still be held. The
    // tests ask for both, or for no guard at all when the user stops at the missing files.
    bool guardMade = false, guardGone = false;
    wxString guardPath;
    // The names of the plugin modules in the order in which the command loaded them.
    std::vector<std::string> modules;
    int builds = 0;
    // Copies of the stream records given to the builder, taken before the real build runs.
    mge::SVideoStreamSettings video;
    mge::SAudioStreamSettings audio;
    // The XML of the picture job and of the sound job, and the base addresses against which their
    // files are resolved.
    std::string videoJob, audioJob, videoBase, audioBase;
    wxString discJob;
    // The wizard's answer at build time.
    int videoKbit = 0, audioKbit = 0, qualityWidth = 0, qualityHeight = 0, sampleRate = 0, channels = 0;
    int fileRuns = 0, discRuns = 0;
    // Starts as true, so a test that expects the frame to be disabled also fails when neither of
    // the status windows was run.
    bool enabledAtRun = true;
    bool finishedShown = false;
    // What the disc title page proposed.
    wxString proposedDiscTitle;
};

// How the script answers the wizard: cancel it at once, or follow the pages to a file or to a
// disc.
enum class EWizard { kCancel, kFile, kDisc };

class ProduceTest : public mainframetest::CMainFrameTest {
protected:
    // Done once for the whole suite, since the texts, the log manager and the profiles belong to
    // the program's services and not to a frame.
    static void SetUpTestSuite() {
        // After the engine binding's texts, as the program's entry orders them.
        mge::installGraphErrorTexts();
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        // The log goes to the file that logMark and logSince read, which is how the tests see what
        // a run has logged.
        services->setLogManager(med::createLogManager(wxString::FromUTF8(logPath().c_str()), "1.0", "med.log"));
        // Goes through the hook set at the program's start and so reads the profiles written
        // there.
        services->loadEncodingProfiles();
    }
    static std::string logPath() { return home() / "produce.log"; }

    // Brings the remembered answers of the wizard to known values, because the services outlive a
    // test, and wraps the produce hooks so that each step of a run leaves its trace in m_record
    // before the real work is done.
    void SetUp() override {
        mainframetest::CMainFrameTest::SetUp();
        m_services = med::CRivazAdozezApp::getInstance();
        m_services->setAspectRatio(1);
        m_services->setLastQualitySliderPosition(50);
        m_services->setLastEncodedFileSaveDir(wxFileName::DirName(wxString::FromUTF8(m_out.path().c_str())));
        m_services->setLastDriveIndex(0);
        m_services->setLastDiscTitle("");
        m_services->setLastAddMenuState(false);
        // A file left from an earlier test would look as if the opener had been called in this
        // one.
        std::filesystem::remove(openedPath());

        med::SProduceHooks& hooks = med::produceHooks();
        // The defaults are put back first. The wrappers below capture the present hook as "real",
        // and without this line they could wrap the wrappers of an earlier test, whose fixture is
        // gone.
        hooks = med::SProduceHooks();
        hooks.engineLibrary = REELFORGE_PLUGIN_PATH;
        // Replaces the guard by one that only notes its making and its end, and keeps the path it
        // was asked to use.
        hooks.makeAutoplayGuard = [this](const wxString& path) -> peru::P<peru::IBase> {
            m_record.guardMade = true;
            m_record.guardPath = path;
            return peru::makeObject<CGuard>(&m_record.guardGone);
        };
        // The capture copies the old hook before the assignment replaces it, so the call inside
        // reaches the real loader and not this lambda again.
        hooks.loadPluginModule = [this, real = hooks.loadPluginModule](PlexoContext* context, const char* module) {
            m_record.modules.push_back(module);
            real(context, module);
        };
        // Looks at the streams just before the graph is built. The command is expected to hand
        // over one video and one audio stream; at(0) throws rather than reading past an empty
        // list.
        hooks.build = [this, real = hooks.build](mge::IGraphBuilder& builder, const mge::VideoStreams& video,
                                                 const mge::AudioStreams& audio) {
            ++m_record.builds;
            EXPECT_EQ(video.size(), 1u);
            EXPECT_EQ(audio.size(), 1u);
            m_record.video = video.at(0);
            m_record.audio = audio.at(0);
            m_record.videoJob = video.at(0).xml;
            m_record.audioJob = audio.at(0).xml;
            m_record.videoBase = video.at(0).baseURI;
            m_record.audioBase = audio.at(0).baseURI;
            // The wizard is still alive when the build runs, so its calculated rates can be read
            // here and later compared with the records made from them.
            if (m_wizard) {
                const peru::P<med::CBitrateCalculatorResult> rates = m_wizard->getBitrateResult();
                m_record.videoKbit = rates->getVideoBitrate();
                m_record.audioKbit = rates->getAudioBitrate();
                m_record.qualityWidth = rates->getVideoQuality()->getWidth();
                m_record.qualityHeight = rates->getVideoQuality()->getHeight();
                m_record.sampleRate = rates->getAudioQuality()->getSampleRate();
                m_record.channels = rates->getAudioQuality()->getChannels();
            }
            return real(builder, video, audio);
        };
        // Counts the run and notes whether the frame was disabled. With m_fakeEncode it reports
        // success without showing the status window, so the command goes on to the finished window
        // while no file is encoded.
        hooks.runFileDialog = [this, real = hooks.runFileDialog](med::CEncodeStatusDialog& dialog,
                                                                 mge::IGraphBuilder* builder, mge::IEncoder* encoder,
                                                                 const wxString& path) {
            ++m_record.fileRuns;
            m_record.enabledAtRun = m_frame->IsEnabled();
            return m_fakeEncode ? true : real(dialog, builder, encoder, path);
        };
        // The counterpart for a disc. The job is recorded before anything is authored, and a
        // test's own burner is put into the dialog before the real run starts. With m_fakeDisc
        // nothing is written and the answer is false.
        hooks.runDiscDialog = [this, real = hooks.runDiscDialog](med::CReelforgeEncodeStatusDialog& dialog, int drive,
                                                                 double speed, const wxString& job,
                                                                 const wxString& title, bool addMenu) {
            ++m_record.discRuns;
            m_record.discJob = job;
            m_record.enabledAtRun = m_frame->IsEnabled();
            if (m_discHandler) dialog.setKilnHandler(m_discHandler);
            return m_fakeDisc ? false : real(dialog, drive, speed, job, title, addMenu);
        };
    }
    // The hooks capture this fixture, so they are replaced before the base class takes its part
    // down.
    void TearDown() override {
        med::produceHooks() = med::SProduceHooks();
        mainframetest::CMainFrameTest::TearDown();
    }

    // A shown frame with three short pictures, bright ones when asked, and
    // music when asked.
    CProduceFrame* makeProject(bool music, bool bright = false) {
        // The frame is owned by wxWidgets and goes away through Destroy. The fixture keeps the
        // pointer for the hooks, which have to see the same frame as the test.
        m_frame = new CProduceFrame();
        m_frame->SetSize(0, 0, 1000, 720);
        m_frame->Show();
        vltest::pumpEvents(50);
        med::CSlideDuration* durations = m_frame->getSlideDuration();
        // Without the automatic mode the times below hold as they are: three pictures of 1.0 s
        // with two transitions of 0.5 s between them make a show of 4.0 s.
        durations->setAutoMode(false);
        durations->setPictureDuration(1.0);
        durations->setTransitionDuration(0.5);
        if (bright)
            addPictures(m_frame, {picture("produce-white", *wxWHITE), picture("produce-yellow", *wxYELLOW),
                                  picture("produce-cyan", *wxCYAN)});
        else
            addPictures(m_frame, {picture("produce-red", *wxRED), picture("produce-green", *wxGREEN),
                                  picture("produce-blue", *wxBLUE)});
        // The tone of 3.0 s is shorter than the show, so it ends before the last picture does.
        if (music) {
            const std::string tone = dialogtest::tone("produce-tone.wav", 3.0);
            m_frame->getMusicManager()->addItem(
                peru::makeObject<med::CMusicItem>("produce-tone", wxFileName(wxString::FromUTF8(tone.c_str())), 3.0)
                    .get());
        }
        return m_frame;
    }

    // A void function because ASSERT returns from it. The short pumping lets the wizard act on the
    // click before the caller looks at the page.
    static void press(wxButton* button) {
        ASSERT_NE(button, nullptr);
        vltest::click(button);
        vltest::pumpEvents(20);
    }
    // "none" stands for a wizard that has no page yet. answerWizard waits until it is replaced by
    // a real key.
    static wxString pageKey(med::CEncodeWizard* wizard) {
        auto* page = dynamic_cast<med::CEncodeWizard::CEncodeWizardPage*>(wizard->GetCurrentPage());
        return page ? page->getKey() : wxString("none");
    }

    // Runs the command with the wizard answered as asked, the status
    // windows closed at their end and the finished window answered with
    // finishedButton (0: its close button).
    void produce(EWizard road, const std::string& output = std::string(), const wxString& discTitle = "MYSHOW",
                 bool addMenu = false, int finishedButton = 0) {
        // The assignment resets the record in place, so the hooks go on writing into the same
        // object.
        m_record = SRecord();
        m_frame->writers = 0;
        // The script outlives this call, as the tests read its boxes afterwards. The arguments are
        // therefore captured by value and only the fixture by pointer.
        m_script = std::make_unique<dialogtest::CDialogScript>([=, this](wxDialog* dialog) {
            if (auto* wizard = dynamic_cast<med::CEncodeWizard*>(dialog)) {
                // Makes the wizard known to the build hook, which runs later within the same
                // command.
                m_wizard = wizard;
                if (road != EWizard::kCancel) answerWizard(wizard, road, output, discTitle, addMenu);
                // A refused page leaves the wizard open: end the test's run.
                if (wizard->IsModal()) {
                    // A failed ASSERT in answerWizard returns from that function alone and leaves
                    // the wizard open as well. Both cases end here, with the page that was reached
                    // in the message.
                    if (road != EWizard::kCancel) ADD_FAILURE() << "the wizard stayed on " << pageKey(wizard);
                    wizard->EndModal(wxID_CANCEL);
                }
            } else if (dynamic_cast<med::CFinishedEncodingDialog*>(dialog)) {
                m_record.finishedShown = true;
                if (finishedButton) vltest::clickId(dialog, finishedButton);
                else dialog->EndModal(wxID_CANCEL);
            } else if (dynamic_cast<med::CEncodeStatusDialog*>(dialog) ||
                       dynamic_cast<med::CReelforgeEncodeStatusDialog*>(dialog)) {
                // The text is read before the click, since the window closes with it.
                m_statusTexts.push_back(dialog->FindWindow(XRCID("MessageLabel"))
                                            ? dialog->FindWindow(XRCID("MessageLabel"))->GetLabel()
                                            : wxString());
                // The same button that aborts a running encode closes the window once it has
                // ended.
                vltest::click(dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("AbortButton"))));
            } else {
                // A dialog nobody planned for would otherwise hold the modal loop for good. It is
                // reported by its title and cancelled.
                ADD_FAILURE() << "an unexpected dialog " << dialog->GetTitle();
                dialog->EndModal(wxID_CANCEL);
            }
        });
        m_script->boxAnswer = m_boxAnswer;
        // The road of the user's click on the footer's encode button. The call returns when the
        // wizard, the run and the finished window are over.
        command(m_frame, wxEVT_BUTTON, XRCID("RivazAdozezFooterPanel_EncodeButton"));
        vltest::pumpEvents(20);
        // The wizard no longer exists after the command, so the pointer is cleared before another
        // run could read it.
        m_wizard = nullptr;
    }

    void answerWizard(med::CEncodeWizard* wizard, EWizard road, const std::string& output, const wxString& discTitle,
                      bool addMenu) {
        // Slow builds show the first page a little later than the loop starts.
        ASSERT_TRUE(vltest::pumpEventsUntil([&] { return wizard->IsShown() && pageKey(wizard) != "none"; }))
            << pageKey(wizard);
        // The pages that follow the first one on each road. The first page needs no answer,
        // because chooseFormat or chooseDisc has already set what it offers.
        const std::vector<wxString> route =
            road == EWizard::kFile
                ? std::vector<wxString>{med::CEncodeWizard::kProfilePage, med::CEncodeWizard::kQualityPage,
                                        med::CEncodeWizard::kFilePage}
                : std::vector<wxString>{med::CEncodeWizard::kNormPage, med::CEncodeWizard::kBurnerPage,
                                        med::CEncodeWizard::kDiscTitlePage};
        for (const wxString& page : route) {
            press(wizard->getNextButton());
            // The next press waits for the expected page. A page that refuses its input leaves the
            // key unchanged, and the failure names the page where the wizard stayed.
            ASSERT_TRUE(vltest::pumpEventsUntil([&] { return pageKey(wizard) == page; })) << pageKey(wizard);
            // Runs when the page is really there and before the loop presses Next again, so a
            // change made here counts for this run.
            if (page == med::CEncodeWizard::kNormPage && m_onNormPage) m_onNormPage(wizard);
        }
        if (road == EWizard::kFile) {
            ASSERT_EQ(pageKey(wizard), med::CEncodeWizard::kFilePage);
            auto* edit = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("FileEdit")));
            ASSERT_NE(edit, nullptr);
            edit->SetValue(wxString::FromUTF8(output.c_str()));
        } else {
            ASSERT_EQ(pageKey(wizard), med::CEncodeWizard::kDiscTitlePage);
            auto* title = dynamic_cast<wxTextCtrl*>(wizard->FindWindow(XRCID("DisclabelEdit")));
            // Taken down before the title is overwritten, since the proposal is what some tests
            // are about.
            m_record.proposedDiscTitle = title->GetValue();
            // An empty answer keeps the proposal.
            if (!discTitle.empty()) title->SetValue(discTitle);
            dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("AddMenuCheckbox")))->SetValue(addMenu);
        }
        // Next on the last page finishes the wizard and ends its modal loop.
        press(wizard->getNextButton());
    }

    // The wizard opens with the selection of the last run, so writing that selection into the
    // services is enough to choose a format without touching its first page.
    void chooseFormat(const char* format, const char* profile) {
        m_services->setLastSelectedFormat(format);
        m_services->setLastSelectedProfile(profile);
    }
    // The disc is one more choice in the list of formats and has no profile of its own.
    void chooseDisc() { chooseFormat(med::CEncodeWizard::kDiscChoice, ""); }

    // The log's text written since the mark.
    std::string logSince(size_t mark) const { return vltest::readFile(logPath()).substr(mark); }
    // The present length of the log in bytes. Taken before a run and given to logSince afterwards,
    // it separates this run's text from that of earlier ones.
    size_t logMark() const { return vltest::readFile(logPath()).size(); }

    med::CRivazAdozezApp* m_services = nullptr;
    // The frame of the present run. Tests that use several frames destroy the old one, pump the
    // events and then set this anew.
    CProduceFrame* m_frame = nullptr;
    med::CEncodeWizard* m_wizard = nullptr;
    std::unique_ptr<dialogtest::CDialogScript> m_script;
    SRecord m_record;
    // Replace the encode or the disc writing by a plain answer in the hooks. The wizard, the jobs
    // and the graph of a file run are real even then.
    bool m_fakeEncode = false, m_fakeDisc = false;
    // How message boxes are answered.
    int m_boxAnswer = wxID_OK;
    // When set, it takes the burner's place in the disc dialog. The wizard has already asked the
    // services' own handler by then.
    peru::P<med::IKilnHandler> m_discHandler;
    // The message each real status window showed when it was closed, or an empty text if it had no
    // such label.
    std::vector<wxString> m_statusTexts;
    // Runs on the TV norm page, before Next.
    std::function<void(med::CEncodeWizard*)> m_onNormPage;
    vltest::CTempFolder m_out;
};

// Stops in the wizard and checks what is left behind: no run, an enabled frame, a released guard
// and an autosave timer that follows the setting.
TEST_F(ProduceTest, ACancelledWizardMakesNothingAndStartsTheAutosaveTimerAgain) {
    // 5 minutes are expected to give a running timer of 300000 ms. 0 means no autosave, so the
    // timer must be stopped even though it ran before.
    const struct {
        int minutes;
        bool running;
    } cases[] = {{5, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minutes);
        m_services->setAutosaveInterval(c.minutes);
        makeProject(false);
        // An interval that no setting here would give. Finding 300000 afterwards proves that the
        // timer was started anew and did not just go on.
        m_frame->getAutosaveTimer()->Start(1000000);
        chooseFormat("test.avi", "test.avi.tuned");
        produce(EWizard::kCancel);
        EXPECT_EQ(m_frame->getAutosaveTimer()->IsRunning(), c.running);
        if (c.running) {
            EXPECT_EQ(m_frame->getAutosaveTimer()->GetInterval(), c.minutes * 60000);
            EXPECT_FALSE(m_frame->getAutosaveTimer()->IsOneShot());
        }
        EXPECT_TRUE(m_record.guardMade);
        EXPECT_TRUE(m_record.guardGone);
        EXPECT_EQ(wxFileName(m_record.guardPath).GetFullName(), "Mutestart2.exe");
        // The one job written is the one the size estimate reads.
        EXPECT_EQ(m_frame->writers, 1);
        EXPECT_EQ(m_record.fileRuns + m_record.discRuns, 0);
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_TRUE(m_script->boxes.empty());
        // The next case makes its own frame, so this one has to be gone from the list of windows
        // first.
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// Each format through its builder into a real file.
TEST_F(ProduceTest, EachProfileGoesThroughItsBuilderIntoAFileFfprobeReads) {
    // For each profile the modules it needs, the name of its builder in the log, and the container
    // and codecs that ffprobe must find in the result. The WMV profile alone loads a second
    // module.
    const struct {
        const char* format;
        const char* profile;
        const char* file;
        std::vector<std::string> modules;
        const char* builderLine;
        std::string container, video, audio;
    } cases[] = {
        {"test.avi", "test.avi.tuned", "show.avi", {"brl_ffmpeg05.dll"}, "IMediaFormat::mf_avi", "avi", "mpeg4",
         "mp3"},
        {"test.mpeg2", "test.mpeg2.mp2", "show-mp2.mpg", {"brl_ffmpeg05.dll"}, "IMediaFormat::mf_mpeg2", "mpeg",
         "mpeg2video", "mp2"},
        {"test.mpeg2", "test.mpeg2.ac3", "show-ac3.mpg", {"brl_ffmpeg05.dll"}, "IMediaFormat::mf_mpeg2_ac3", "mpeg",
         "mpeg2video", "ac3"},
        {"test.wmv", "test.wmv.plain", "show.wmv", {"brl_ffmpeg05.dll", "brl_wmf.dll"}, "IMediaFormat::mf_wmv",
         "asf", "wmv2", "wmav2"},
    };
    // The transitions are drawn at random: a fixed seed makes every run encode the same pictures.
    m_services->getRandomNumberGenerator()->seed(20261217);
    makeProject(true);
    // Read from the time line and used as the measure for every file, since the same project goes
    // through all the formats.
    const double length = m_frame->getTrackList()->getTotalDuration();
    ASSERT_GT(length, 2.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const std::string output = m_out / c.file;
        chooseFormat(c.format, c.profile);
        const size_t mark = logMark();
        produce(EWizard::kFile, output);
        EXPECT_TRUE(m_script->boxes.empty()) << (m_script->boxes.empty() ? wxString() : m_script->boxes[0].message);
        EXPECT_EQ(m_record.modules, c.modules);
        EXPECT_EQ(m_record.builds, 1);
        // Together with the line below this shows both states: disabled while the status window
        // ran, enabled again when the command has returned.
        EXPECT_FALSE(m_record.enabledAtRun);
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_TRUE(m_record.finishedShown);
        const std::string log = logSince(mark);
        // The format's id, its builder and the beginning of the video record have to follow one
        // another directly, so one search checks their order.
        EXPECT_NE(log.find(std::string(c.format) + "\n" + c.builderLine + "\nVideoprofile:"), std::string::npos)
            << log;

        EXPECT_EQ(probe(output, "format=format_name"), "format_name=" + c.container);
        // ffprobe lists the streams in the order of the file, so this also checks that the
        // pictures come first and the sound second.
        EXPECT_EQ(probe(output, "stream=codec_name"), "codec_name=" + c.video + "\ncodec_name=" + c.audio);
        EXPECT_EQ(probe(output, "stream=width,height:stream=r_frame_rate -select_streams v"),
                  "width=" + std::to_string(m_record.qualityWidth) + "\nheight=" +
                      std::to_string(m_record.qualityHeight) + "\nr_frame_rate=25/1");
        const std::string frames =
            vltest::commandOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 '" + output + "'");
        // Counts decoded pictures instead of trusting the header. At 25 a second the movie may be
        // off by one picture, 0.04 s; the tiny addition absorbs the rounding of the division.
        EXPECT_NEAR(std::atof(frames.c_str()) / 25.0, length, 1.0 / 25.0 + 1e-6) << frames;
        // Decodes the whole file and throws the result away. With errors as the only output, an
        // empty text means that each packet could be read.
        EXPECT_EQ(vltest::commandOutput("ffmpeg -v error -i '" + output + "' -f null - 2>&1"), "");
    }
}

TEST_F(ProduceTest, TheStreamRecordsAndTheLogFollowTheChosenProfile) {
    // The build hook still calls the real builder, so the records are the ones an encode would
    // get. Only the encode itself is left out.
    m_fakeEncode = true;
    const struct {
        const char* profile;
        // Expected buffer size and number of B-frames. They come from the parameters that
        // quality() writes for a tuned profile.
        int vbv, bFrames;
    } cases[] = {{"test.avi.tuned", 917504, 2}, {"test.avi.plain", 0, 0}};
    makeProject(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        chooseFormat("test.avi", c.profile);
        const size_t mark = logMark();
        produce(EWizard::kFile, m_out / "records.avi");
        ASSERT_EQ(m_record.builds, 1);
        const mge::SVideoStreamSettings& v = m_record.video;
        ASSERT_GT(m_record.videoKbit, 0);
        EXPECT_EQ(v.width, m_record.qualityWidth);
        EXPECT_EQ(v.height, m_record.qualityHeight);
        // The wizard counts in kilobits of 1024 and the record in bits: 500 would give 512000,
        // with a maximum of twice that, 1024000.
        EXPECT_EQ(v.bitrate, m_record.videoKbit * 1024);
        EXPECT_EQ(v.bitrateMin, 0);
        EXPECT_EQ(v.bitrateMax, m_record.videoKbit * 2048);
        EXPECT_EQ(v.vbvBufferSize, c.vbv);
        EXPECT_EQ(v.bFrames, c.bFrames);
        EXPECT_EQ(v.rateNumerator, 25);
        EXPECT_EQ(v.rateDenominator, 1);
        EXPECT_TRUE(v.listener);
        EXPECT_EQ(m_record.videoBase, "file:///");
        EXPECT_EQ(m_record.audioBase, "file:///");
        // The sound's rate is passed on as the wizard's number, without the factor that the video
        // rate gets.
        EXPECT_EQ(m_record.audio.bitrate, m_record.audioKbit);
        EXPECT_EQ(m_record.audio.sampleRate, 48000);
        EXPECT_EQ(m_record.audio.channels, 2);

        // The whole block is built as one text, so the search also proves the order of the lines
        // and that nothing stands between them.
        const std::string expected =
            "Selectedprofile\ntest.avi\nIMediaFormat::mf_avi\nVideoprofile:\n" +
            std::string(wxString::Format("   Bitrate=%d, MaxBitrate=%d, WidthxHeight=%dx%d, VBVSize=%d, BFrames=%d",
                                         v.bitrate, v.bitrateMax, v.width, v.height, c.vbv, c.bFrames)
                            .utf8_string()) +
            "\nAudioprofile:\n" +
            std::string(wxString::Format("   Bitrate=%d, Samplerate=%d, Channels=%d", m_record.audioKbit, 48000, 2)
                            .utf8_string()) +
            "\n";
        EXPECT_NE(logSince(mark).find(expected), std::string::npos) << logSince(mark);

        // The picture job has no sound; the sound job has the music and no pictures.
        EXPECT_NE(m_record.videoJob.find("videotracklist"), std::string::npos);
        // The two jobs share the project but not their tracks. Each of the pair of checks makes
        // sure that one side is missing from the other.
        EXPECT_EQ(m_record.videoJob.find("audiotracklist"), std::string::npos);
        EXPECT_EQ(m_record.audioJob.find("videotracklist"), std::string::npos);
        EXPECT_NE(m_record.audioJob.find("produce-tone.wav"), std::string::npos) << m_record.audioJob;
    }
}

// A project without music still has a sound stream to build. Its job must refer to no file and
// carry no fade.
TEST_F(ProduceTest, WithoutMusicTheSoundJobHasNoMusicAndNoPictures) {
    m_fakeEncode = true;
    makeProject(false);
    chooseFormat("test.avi", "test.avi.plain");
    produce(EWizard::kFile, m_out / "silent.avi");
    ASSERT_EQ(m_record.builds, 1);
    EXPECT_EQ(m_record.audioJob.find("videotracklist"), std::string::npos) << m_record.audioJob;
    EXPECT_EQ(m_record.audioJob.find("fade-in"), std::string::npos) << m_record.audioJob;
    EXPECT_EQ(m_record.audioJob.find("file:"), std::string::npos) << m_record.audioJob;
}

// The wizard accepts both formats, and the failure comes when the builder is chosen. The command
// then has to restore what it changed: the frame, the timer and the guard.
TEST_F(ProduceTest, AFormatWithoutABuilderIsReportedAndTheTimerRunsAgain) {
    const struct {
        const char* format;
        const char* profile;
        // The number the message names for the format's type: 4 for "dvd" and 0 for a type the
        // program does not know.
        int type;
    } cases[] = {{"test.dvdfile", "test.dvdfile.a", 4}, {"test.unknown", "test.unknown.a", 0}};
    m_services->setAutosaveInterval(5);
    makeProject(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        chooseFormat(c.format, c.profile);
        // Stopped on purpose, so that a running timer afterwards can only come from the command's
        // own clean-up.
        m_frame->getAutosaveTimer()->Stop();
        produce(EWizard::kFile, m_out / "none.mpg");
        // The error comes before the graph is built, so neither the build nor the status window is
        // reached.
        EXPECT_EQ(m_record.builds, 0);
        EXPECT_EQ(m_record.fileRuns, 0);
        ASSERT_EQ(m_script->boxes.size(), 1u);
        EXPECT_EQ(m_script->boxes[0].caption, "Error");
        EXPECT_NE(m_script->boxes[0].message.Find(wxString::Format("no graph builder for format type %d", c.type)),
                  wxNOT_FOUND)
            << m_script->boxes[0].message;
        EXPECT_TRUE(m_frame->IsEnabled());
        EXPECT_TRUE(m_frame->getAutosaveTimer()->IsRunning());
        EXPECT_EQ(m_frame->getAutosaveTimer()->GetInterval(), 5 * 60000);
        EXPECT_TRUE(m_record.guardGone);
        EXPECT_FALSE(std::filesystem::exists(m_out / "none.mpg"));
    }
}

// The encode is faked as successful, which brings up the finished window at once. Each case then
// presses one of its buttons and checks the three things that could follow: a call of the opener,
// an emptied project, a file dialog.
TEST_F(ProduceTest, TheFinishedWindowsActions) {
    m_fakeEncode = true;
    const std::string output = m_out / "done.avi";
    const struct {
        const char* name;
        int button;
        // What the opener must have been given: the folder, the file, or nothing at all.
        std::string opened;
        bool emptied;
        size_t loadDialogs;
    } cases[] = {
        {"open folder", med::CFinishedEncodingDialog::kOpenFolderId, m_out.path(), false, 0},
        {"play file", med::CFinishedEncodingDialog::kPlayFileId, output, false, 0},
        {"new project", med::CFinishedEncodingDialog::kNewProjectId, "", true, 0},
        {"open project", med::CFinishedEncodingDialog::kOpenProjectId, "", false, 1},
        {"closed", 0, "", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeProject(false);
        std::vector<wxString> loadTitles;
        // Stands in for the file dialog. The empty answer is a cancelled choice, so the project in
        // the frame stays as it is.
        med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString& title, const wxString&,
                                                            const wxString&, long) {
            loadTitles.push_back(title);
            return wxArrayString();
        };
        chooseFormat("test.avi", "test.avi.plain");
        // Each case starts without the opener's file, because its mere existence is the sign of a
        // call.
        std::filesystem::remove(openedPath());
        produce(EWizard::kFile, output, "", false, c.button);
        // The lambda refers to a vector of this round and must not be called after it.
        med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
        EXPECT_TRUE(m_record.finishedShown);
        if (!c.opened.empty()) {
            // The opener is a process of its own, so its file turns up some time after the command
            // has returned.
            EXPECT_TRUE(vltest::pumpEventsUntil([] { return std::filesystem::exists(openedPath()); }));
            EXPECT_EQ(vltest::readFile(openedPath()), c.opened);
        } else {
            // Here nothing is to come, so the test waits a moment before it concludes that nothing
            // did.
            vltest::pumpEvents(50);
            EXPECT_FALSE(std::filesystem::exists(openedPath()));
        }
        // Three pictures come from makeProject. Only a new project leaves none.
        EXPECT_EQ(m_frame->getTrackList()->countPictureItems(), c.emptied ? 0 : 3);
        EXPECT_EQ(loadTitles.size(), c.loadDialogs);
        EXPECT_TRUE(m_script->boxes.empty());
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// Without writing a disc, this checks what surrounds the writing: the frame is disabled during the
// run and enabled after it, and the title and the menu choice are kept for the next wizard.
TEST_F(ProduceTest, TheDiscRoadKeepsTheFrameDisabledAndStoresTitleAndMenu) {
    m_fakeDisc = true;
    m_services->setAutosaveInterval(5);
    makeProject(true);
    chooseDisc();
    produce(EWizard::kDisc, "", "HOLIDAYS", true);
    EXPECT_EQ(m_record.discRuns, 1);
    EXPECT_FALSE(m_record.enabledAtRun);
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_EQ(m_services->getLastDiscTitle(), "HOLIDAYS");
    EXPECT_TRUE(m_services->getLastAddMenuState());
    EXPECT_TRUE(m_frame->getAutosaveTimer()->IsRunning());
    EXPECT_TRUE(m_record.guardGone);
    EXPECT_TRUE(m_script->boxes.empty());
}

// The one real disc, of a project without music: authored by the engine,
// written to the image, judged by isoinfo and lsdvd; then a burner whose disc
// has gone is reported.
TEST_F(ProduceTest, TheDiscRoadWritesTheImageAndReportsAVanishedDisc) {
    m_services->setAutosaveInterval(5);
    makeProject(false);
    const double length = m_frame->getTrackList()->getTotalDuration();
    chooseDisc();
    produce(EWizard::kDisc, "", "MYSHOW", false);
    EXPECT_EQ(m_record.discRuns, 1);
    EXPECT_TRUE(m_script->boxes.empty()) << (m_script->boxes.empty() ? wxString() : m_script->boxes[0].message);
    ASSERT_TRUE(std::filesystem::exists(discImage()));
    const std::string volume = vltest::commandOutput("isoinfo -d -i '" + discImage() + "'");
    // The title typed in the wizard arrives as the volume name of the image, through the whole
    // authoring.
    EXPECT_NE(volume.find("Volume id: MYSHOW"), std::string::npos) << volume;
    const std::string files = vltest::commandOutput("isoinfo -f -i '" + discImage() + "'");
    EXPECT_NE(files.find("/VIDEO_TS/VIDEO_TS.IFO"), std::string::npos) << files;
    EXPECT_NE(files.find("/VIDEO_TS/VTS_01_1.VOB"), std::string::npos) << files;
    const std::string titles = vltest::commandOutput("lsdvd '" + discImage() + "' 2>/dev/null");
    EXPECT_NE(titles.find("Title: 01"), std::string::npos) << titles;
    // The show must be a single title, so a second one in the list is a failure.
    EXPECT_EQ(titles.find("Title: 02"), std::string::npos) << titles;
    const size_t at = titles.find("Length: ");
    ASSERT_NE(at, std::string::npos) << titles;
    int h = 0, m = 0;
    double s = 0;
    // Reads the length as hours, minutes and seconds with a fraction: "00:00:04.000" gives 0, 0
    // and 4.0, which is put together again below.
    ASSERT_EQ(std::sscanf(titles.c_str() + at, "Length: %d:%d:%lf", &h, &m, &s), 3);
    // Half a second of tolerance, wider than the one picture allowed for a file.
    EXPECT_NEAR(h * 3600 + m * 60 + s, length, 0.5);

    // The disc is gone by the time the folder is written.
    auto* real = peru::tryCast<med::IKilnHandler>(m_services->getKilnHandler());
    ASSERT_NE(real, nullptr);
    // From here on the disc dialog gets the burner that fails when writing. It passes its
    // questions to the real handler, which the services keep.
    m_discHandler = peru::makeObject<CVanishingDisc>(real);
    m_frame->getAutosaveTimer()->Stop();
    produce(EWizard::kDisc, "", "MYSHOW", false);
    // The error leaves the writing as an exception and has to end in one message box with its
    // text, with the frame and the timer restored as after a success.
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, "Error");
    EXPECT_NE(m_script->boxes[0].message.Find("could not cast IDisc to IDataDisc"), wxNOT_FOUND)
        << m_script->boxes[0].message;
    EXPECT_TRUE(m_frame->IsEnabled());
    EXPECT_TRUE(m_frame->getAutosaveTimer()->IsRunning());
}

// Two seconds of 25 fps, made once.
std::string produceClip() {
    // The file is kept in the program's common folder, so later calls return it without encoding
    // again. Its name contains a space, which is why the command quotes it.
    const std::string path = home() / "produce clip.mp4";
    if (!wxFileExists(path)) {
        const std::string output = vltest::commandOutput(
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=160x90:rate=25:duration=2 "
            "-c:v mpeg4 -q:v 4 '" + path + "' 2>&1");
        // ffmpeg is told to print errors only, so any output means that the clip was not made
        // properly.
        EXPECT_EQ(output, "");
    }
    return path;
}

// A picture, clip or music file gone since it was added is named before
// anything starts (the time line's in time order, then the music): the user
// may stop there, or go on and get a movie with the engine's "File not
// found" picture in its place.
TEST_F(ProduceTest, MissingFilesAreNamedFirstAndTheMovieShowsFileNotFoundInTheirPlace) {
    // Two projects are used. The first has a picture, a clip and music and moves them away singly
    // and together, to check the list in the question. The second loses one picture, and the movie
    // made without it is examined picture by picture.
    m_services->setAutosaveInterval(5);
    {
        makeProject(true);
        wxArrayString suffixes;
        suffixes.Add(".png");
        // The bracket of beginUpdate, endUpdate and onFilesAdded is how the clip joins the three
        // pictures already on the time line.
        m_frame->beginUpdate();
        ASSERT_TRUE(m_frame->addFileAt(wxString::FromUTF8(produceClip()), suffixes, -1.0, -1.0, -1.0));
        m_frame->endUpdate();
        m_frame->onFilesAdded();
        // The worker reads the files in the background. Moving them away while it is still at work
        // would disturb the project instead of testing the command.
        ASSERT_TRUE(
            vltest::pumpEventsUntil([&] { return !m_frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
        vltest::pumpEvents(20);
        chooseFormat("test.avi", "test.avi.plain");
        const std::string red = picture("produce-red", *wxRED), clip = produceClip(),
                          song = dialogtest::tone("produce-tone.wav", 3.0);
        const struct {
            const char* what;
            std::vector<std::string> moved;
        } cases[] = {{"a picture", {red}}, {"the clip", {clip}}, {"the music", {song}}, {"all", {song, clip, red}}};
        // The last case names the files in the opposite order, music first. The message must list
        // them by their place in the show all the same.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<wxString> away;
            for (const std::string& file : c.moved) {
                away.push_back(wxString::FromUTF8(file));
                EXPECT_TRUE(wxRenameFile(away.back(), away.back() + ".elsewhere"));
            }
            m_boxAnswer = wxID_NO;
            produce(EWizard::kFile, m_out / "stopped.avi");
            // Put back before the first assertion, so that a failure does not leave the files
            // renamed for the cases and tests that follow.
            for (const wxString& file : away) wxRenameFile(file + ".elsewhere", file);
            wxArrayString named;
            // Goes through the files in the expected order, picture, clip and music, and takes
            // those that were moved. For the case "all" this gives three names, whatever order
            // they were moved in.
            for (const std::string& file : {red, clip, song})
                if (std::find(c.moved.begin(), c.moved.end(), file) != c.moved.end())
                    named.Add(wxString::FromUTF8(file));
            wxString shown;
            for (const auto& box : m_script->boxes) shown += box.caption + ": " + box.message + "\n";
            ASSERT_EQ(m_script->boxes.size(), 1u) << shown;
            EXPECT_EQ(m_script->boxes[0].caption, "Missing files");
            EXPECT_EQ(m_script->boxes[0].message,
                      wxString::Format("Files not found: %d\n\n", int(named.size())) + wxJoin(named, '\n', 0) +
                          "\n\nThe movie shows \"File not found\" in their place. Do you want to go on?");
            // The question comes before the guard is made and before the wizard, so a No leaves
            // nothing to undo.
            EXPECT_FALSE(m_record.guardMade);
            EXPECT_EQ(m_record.fileRuns, 0);
            EXPECT_TRUE(m_frame->IsEnabled());
        }
        EXPECT_FALSE(std::filesystem::exists(m_out / "stopped.avi"));

        // Going on, the movie has its whole length, the music's place silent.
        const double whole = m_frame->getTrackList()->getTotalDuration();
        for (const std::string& file : {red, clip, song})
            EXPECT_TRUE(wxRenameFile(wxString::FromUTF8(file), wxString::FromUTF8(file) + ".elsewhere"));
        // Yes to the question lets the run go on with the files still missing. They are renamed
        // back only after the movie is finished.
        m_boxAnswer = wxID_YES;
        const std::string movie = m_out / "gone on.avi";
        produce(EWizard::kFile, movie);
        for (const std::string& file : {red, clip, song})
            wxRenameFile(wxString::FromUTF8(file) + ".elsewhere", wxString::FromUTF8(file));
        EXPECT_EQ(m_record.builds, 1);
        EXPECT_TRUE(m_record.finishedShown);
        const std::string frames =
            vltest::commandOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                                  "stream=nb_read_frames -of csv=p=0 '" + movie + "'");
        EXPECT_NEAR(std::atof(frames.c_str()) / 25.0, whole, 1.0 / 25.0 + 1e-6) << frames;
        const std::string audio = vltest::commandOutput("ffprobe -v error -select_streams a -show_entries "
                                                        "format=duration -of csv=p=0 '" + movie + "'");
        // The sound has to cover the whole show although its file was missing. The tolerance of
        // 0.2 s allows for the frames of the audio format.
        EXPECT_NEAR(std::atof(audio.c_str()), whole, 0.2) << audio;
        // The range lies inside the 3 s the tone would fill. Samples reach up to 32767, so a level
        // below 50 is as good as silent.
        EXPECT_LT(soundLevel(movie, 0.2, 2.8), 50.0);
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }

    // A new project with three pictures and no music, of which the green one will be missing.
    makeProject(false);
    const double length = m_frame->getTrackList()->getTotalDuration();
    // The thumbnails are read while the file is there.
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return !m_frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
    vltest::pumpEvents(20);
    const std::string green = picture("produce-green", *wxGREEN);
    // Moves the file away and brings it back in the destructor, so the file returns even when an
    // ASSERT leaves the test early. It remains missing for all that follows in this test.
    struct SMovedAway {
        wxString path;
        explicit SMovedAway(const std::string& file) : path(wxString::FromUTF8(file)) {
            EXPECT_TRUE(wxRenameFile(path, path + ".elsewhere"));
        }
        ~SMovedAway() { wxRenameFile(path + ".elsewhere", path); }
    } away(green);
    chooseFormat("test.avi", "test.avi.plain");
    const wxString question = "Files not found: 1\n\n" + wxString::FromUTF8(green) +
                              "\n\nThe movie shows \"File not found\" in their place. Do you want to go on?";

    m_boxAnswer = wxID_NO;
    const std::string stopped = m_out / "stopped.avi";
    // Stopped at the question: no guard, no job written, no status window and no file.
    produce(EWizard::kFile, stopped);
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].caption, "Missing files");
    EXPECT_EQ(m_script->boxes[0].message, question);
    EXPECT_TRUE(m_script->boxes[0].style & wxYES_NO);
    EXPECT_FALSE(m_record.guardMade);
    // Not even the job for the size estimate was written, so the wizard was not reached.
    EXPECT_EQ(m_frame->writers, 0);
    EXPECT_EQ(m_record.fileRuns, 0);
    EXPECT_FALSE(std::filesystem::exists(stopped));
    EXPECT_TRUE(m_frame->getAutosaveTimer()->IsRunning());
    EXPECT_TRUE(m_frame->IsEnabled());

    m_boxAnswer = wxID_YES;
    const std::string output = m_out / "missing.avi";
    produce(EWizard::kFile, output);
    ASSERT_EQ(m_script->boxes.size(), 1u);
    EXPECT_EQ(m_script->boxes[0].message, question);
    EXPECT_EQ(m_record.builds, 1);
    EXPECT_TRUE(m_record.finishedShown);
    // The job still names the missing file. It is the engine that draws the placeholder, not the
    // editor that leaves the picture out.
    EXPECT_NE(m_record.videoJob.find("<video src=\"file://" + green + "\""), std::string::npos) << m_record.videoJob;
    const std::string frames =
        vltest::commandOutput("ffprobe -v error -count_frames -select_streams v -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + output + "'");
    // The missing picture keeps its time: the movie is as long as the time line, within one
    // picture.
    EXPECT_NEAR(std::atof(frames.c_str()) / 25.0, length, 1.0 / 25.0 + 1e-6) << frames;
    // The green picture's own moment: the placeholder's dark grey ground with
    // its white words, and no green.
    const int width = m_record.qualityWidth, height = m_record.qualityHeight;
    const std::string raw = m_out / "missing.rgb";
    // At 2.0 s the show is in the middle of its second picture: red runs from 0 to 1 s, the
    // transition to 1.5 s and green to 2.5 s. One frame is written as bare bytes, three for each
    // pixel.
    vltest::commandOutput("ffmpeg -v error -y -ss 2.0 -i '" + output + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" +
                          raw + "' 2>&1");
    const std::string rgb = vltest::readFile(raw);
    // The lambda below computes offsets into this text without a check of its own, so the size has
    // to be exactly one frame.
    ASSERT_EQ(rgb.size(), size_t(width) * size_t(height) * 3);
    // Rows follow one another without gaps: the pixel (x, y) starts at byte (y * width + x) * 3,
    // in the order red, green, blue.
    const auto pixel = [&](int x, int y) {
        return reinterpret_cast<const unsigned char*>(&rgb[(size_t(y) * width + size_t(x)) * 3]);
    };
    int white = 0, greenish = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = pixel(x, y);
            // The limits are wide, since the frame has been through a lossy encode and the edges
            // of small letters are blurred.
            if (p[0] > 150 && p[1] > 150 && p[2] > 150) ++white;
            if (p[1] > 150 && p[0] < 90 && p[2] < 90) ++greenish;
        }
    // Two opposite corners, 4 pixels in from the edges, stand for the ground of the placeholder:
    // each channel between 30 and 70 is a dark grey, neither black nor a picture.
    for (const unsigned char* corner : {pixel(4, 4), pixel(width - 5, height - 5)})
        for (int c = 0; c < 3; ++c) {
            EXPECT_GT(corner[c], 30);
            EXPECT_LT(corner[c], 70);
        }
    EXPECT_GT(white, 50);
    // Allows one pixel in fifty for colour noise: in a frame of 160 by 90 that is 288 of 14400.
    // The real picture would be green nearly everywhere.
    EXPECT_LT(greenish, width * height / 50);

    // The disc road takes it too: the engine authors the disc without a word.
    chooseDisc();
    produce(EWizard::kDisc, "", "MISSING", false);
    ASSERT_EQ(m_script->boxes.size(), 1u) << m_script->boxes.back().message;
    // The answer is still Yes, and the question is the same as for a file, as the file is still
    // missing.
    EXPECT_EQ(m_script->boxes[0].message, question);
    EXPECT_EQ(m_record.discRuns, 1);
    const std::string volume = vltest::commandOutput("isoinfo -d -i '" + discImage() + "'");
    EXPECT_NE(volume.find("Volume id: MISSING"), std::string::npos) << volume;
    const std::string titles = vltest::commandOutput("lsdvd '" + discImage() + "' 2>/dev/null");
    const size_t at = titles.find("Length: ");
    ASSERT_NE(at, std::string::npos) << titles;
    int h = 0, m = 0;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(titles.c_str() + at, "Length: %d:%d:%lf", &h, &m, &seconds), 3);
    // The placeholder keeps its time on the disc as well.
    EXPECT_NEAR(h * 3600 + m * 60 + seconds, length, 0.5);
}

// The global fade reaches the video file's pictures, a second at each end
// as the music's fades; the run without it is the measure.
TEST_F(ProduceTest, TheGlobalFadeTakesTheFilesPicturesFromAndToBlack) {
    // Bright pictures are used because the fade is measured as a quotient: a dark picture would
    // leave too little between itself and black.
    makeProject(false, true);
    const double length = m_frame->getTrackList()->getTotalDuration();
    // Music longer than the show: one fade in, one fade out.
    const std::string tone = dialogtest::tone("produce-long-tone.wav", length + 2.0);
    m_frame->getMusicManager()->addItem(
        peru::makeObject<med::CMusicItem>("produce-long-tone", wxFileName(wxString::FromUTF8(tone.c_str())),
                                          length + 2.0)
            .get());
    chooseFormat("test.avi", "test.avi.plain");
    // Indexed by the flag of the loop below: 0 is the run without the fade, 1 the run with it.
    std::vector<double> lumas[2];
    for (const bool fade : {false, true}) {
        SCOPED_TRACE(fade);
        // The only difference between the two runs, so that what differs in their brightness comes
        // from the fade.
        m_frame->getSlideDuration()->setGlobalFadeInOut(fade);
        const std::string output = m_out / (fade ? "faded.avi" : "plain.avi");
        produce(EWizard::kFile, output);
        ASSERT_TRUE(m_script->boxes.empty()) << m_script->boxes[0].message;
        lumas[fade] = frameLumas(output);
        ASSERT_FALSE(lumas[fade].empty());
        const std::vector<double>& y = lumas[fade];
        std::printf("%s: first %.1f, middle %.1f, last %.1f of %zu frames\n", fade ? "faded" : "plain", y.front(),
                    y[y.size() / 2], y.back(), y.size());
    }
    // Makes sure of the measure first: the unfaded movie has to be bright at its start, middle and
    // end, or the quotients would prove nothing.
    for (const double y : {lumas[0].front(), lumas[0][lumas[0].size() / 2], lumas[0].back()}) EXPECT_GT(y, 100.0);
    expectFadedEnds(fadeRamp(lumas[1], lumas[0]), length);

    // The sound is halfway where the pictures are.
    const std::string faded = m_out / "faded.avi";
    // The level in the middle of the show, away from both fades, is the full one against which the
    // two quiet places are compared.
    const double full = soundLevel(faded, 1.5, length - 1.5);
    ASSERT_GT(full, 1000.0);
    // A tenth of a second around the moment 0.5 s, where a fade of one second has reached half.
    // The line below does the same 0.5 s before the end.
    const double in = soundLevel(faded, 0.45, 0.55) / full;
    const double out = soundLevel(faded, length - 0.55, length - 0.45) / full;
    std::printf("sound at 0.5 s %.2f, 0.5 s before the end %.2f\n", in, out);
    EXPECT_NEAR(in, 0.5, 0.15);
    EXPECT_NEAR(out, 0.5, 0.15);
}

// The disc gets the same fade: its title starts and ends near black.
TEST_F(ProduceTest, TheGlobalFadeTakesTheDiscsPicturesFromAndToBlack) {
    // A disc is written for real here, and its video is then taken out of the image and measured
    // picture by picture. There is no unfaded disc to compare with, so fixed limits take the place
    // of the ramp.
    m_services->setAutosaveInterval(5);
    makeProject(false, true);
    m_frame->getSlideDuration()->setGlobalFadeInOut(true);
    chooseDisc();
    // An image left by an earlier test would satisfy the check for existence even if this run
    // wrote nothing.
    std::filesystem::remove(discImage());
    produce(EWizard::kDisc, "", "FADED", false);
    ASSERT_TRUE(m_script->boxes.empty()) << m_script->boxes[0].message;
    ASSERT_TRUE(std::filesystem::exists(discImage()));
    const std::string vob = m_out / "VTS_01_1.VOB";
    // Copies the video object file out of the image. The ";1" is the version number that ISO 9660
    // file names carry.
    vltest::commandOutput("isoinfo -i '" + discImage() + "' -x '/VIDEO_TS/VTS_01_1.VOB;1' > '" + vob + "'");
    const std::vector<double> y = frameLumas(vob);
    // At least two seconds of pictures, so that first, middle and last are clearly different
    // moments.
    ASSERT_GE(y.size(), 50u);
    std::printf("disc: first %.1f, middle %.1f, last %.1f of %zu frames\n", y.front(), y[y.size() / 2], y.back(),
                y.size());
    // Black is 16 on this scale. 40 leaves room for the first picture, which lies a frame after
    // the start, and for the coding.
    EXPECT_LT(y.front(), 40.0);
    EXPECT_GT(y[y.size() / 2], 100.0);
    EXPECT_LT(y.back(), 40.0);
}

using jobtest::subtitleTexts;

// The shipped theme "Classic" applied as a double click in the theme panel
// does, with the themes of a catalogue of the test's own.
void applyClassicTheme(mainframetest::CTestFrame* frame) {
    // Held by this function until the end, because the list is given a bare pointer to it.
    const peru::P<med::CThemeManager> themes = peru::makeObject<med::CThemeManager>();
    themes->load();
    auto* list = new med::CThemeList(frame, wxID_ANY, themes.get());
    list->fill(0);
    long row = -1;
    // The theme is searched by its file name, so neither its position in the list nor its shown
    // name matters.
    for (long r = 0; r < list->GetItemCount(); ++r) {
        if (list->getTheme(int(r))->getFile().GetFullName() == "classic.medtheme") row = r;
    }
    ASSERT_GE(row, 0);
    list->Select(row);
    // The theme is applied with the frame at half a second, which lies within the first picture.
    frame->showTime(0.5, true);
    frame->changeTheme(list);
    // The list was made for this call only. It is a child of the frame and would otherwise stay
    // there with a pointer to a manager that is gone.
    list->Destroy();
}

// A theme's captions are the editor's hints: the preview, the video file and
// the disc show the project's title (the disc's on a disc) for the title and
// nothing for the subtitle, while the editor keeps showing the captions.
TEST_F(ProduceTest, AThemesCaptionsBecomeTheTitleInEveryJob) {
    // Both runs are faked, since the texts are read from the jobs and not from pictures.
    m_fakeEncode = true;
    m_fakeDisc = true;
    makeProject(false);
    // Set before the theme is applied, so the title exists when the jobs are written. The captions
    // in the document are not changed by it.
    m_frame->getSlideDuration()->setTitle("Our Summer");
    applyClassicTheme(m_frame);
    // The theme has put one item on the subtitle row. Its document is what the editor shows, and
    // the jobs are made from it.
    const auto& row = m_frame->getTrackList()->getSubtitleRow();
    ASSERT_EQ(row->getItemCount(), 1);
    auto* item = dynamic_cast<med::CTrackListBoxSubtitleItem*>(row->getItem(0).get());
    ASSERT_NE(item, nullptr);
    std::vector<std::string> hints;
    for (int i = 0; i < item->getDocument()->getCount(); ++i) {
        if (auto* text = dynamic_cast<graphics::CGraphicText*>(item->getDocument()->getElement(i).get()))
            hints.push_back(text->getPlainText().utf8_string());
    }
    // Title and subtitle are one text element here, joined by a space. That explains the expected
    // texts below: the title is replaced, the subtitle becomes nothing, and the space between them
    // stays, as in "Our Summer ".
    ASSERT_EQ(hints, (std::vector<std::string>{"Click here to edit title Click here to edit subtitle"}));

    EXPECT_EQ(subtitleTexts(m_frame->getJobXml()), (std::vector<std::string>{"Our Summer "}));

    chooseFormat("test.avi", "test.avi.plain");
    produce(EWizard::kFile, m_out / "themed.avi");
    ASSERT_EQ(m_record.builds, 1);
    EXPECT_EQ(subtitleTexts(wxString::FromUTF8(m_record.videoJob.c_str())), (std::vector<std::string>{"Our Summer "}));

    chooseDisc();
    produce(EWizard::kDisc, "", "HOLIDAYS", false);
    ASSERT_EQ(m_record.discRuns, 1);
    // The title typed for the disc takes precedence over the project's own title, but in the
    // disc's job alone.
    EXPECT_EQ(subtitleTexts(m_record.discJob), (std::vector<std::string>{"HOLIDAYS "}));

    // An untitled project shows its file's name, an unsaved one no title at all.
    m_frame->getSlideDuration()->setTitle("");
    // With no title set, the name of the project file is used without its folder and extension.
    m_frame->setProjectFile(wxFileName(wxString::FromUTF8((m_out / "Trip to Rome.sedprj").c_str())));
    EXPECT_EQ(subtitleTexts(m_frame->getJobXml()), (std::vector<std::string>{"Trip to Rome "}));
    m_frame->setProjectFile(wxFileName());
    EXPECT_EQ(subtitleTexts(m_frame->getJobXml()), (std::vector<std::string>{" "}));

    std::vector<std::string> kept;
    // Reads the same document again after all the jobs. The replacement must have been made in the
    // jobs only.
    for (int i = 0; i < item->getDocument()->getCount(); ++i) {
        if (auto* text = dynamic_cast<graphics::CGraphicText*>(item->getDocument()->getElement(i).get()))
            kept.push_back(text->getPlainText().utf8_string());
    }
    EXPECT_EQ(kept, hints);
    EXPECT_TRUE(m_script->boxes.empty()) << (m_script->boxes.empty() ? wxString() : m_script->boxes[0].message);
}

// The caption of a theme's title that nobody edited follows one rule whichever
// way the project came: the disc's title on a disc, else the project file's
// name; a project never saved shows none.
TEST_F(ProduceTest, AnUneditedThemeTitleFollowsOneRuleOnEveryRoad) {
    // Builds up one project along its life: new, saved, reopened in two ways, then replaced by a
    // new one. At each stage the caption is read from the preview's job, and at most stages from a
    // file's and a disc's as well.
    m_fakeEncode = true;
    m_fakeDisc = true;
    const std::string saved = m_out / "Trip to Rome.sedprj";
    // Cuts the trailing spaces that the removed subtitle leaves. For a text of spaces alone
    // nothing is found, and the npos that comes back plus 1 is 0, so the whole text is erased.
    const auto caption = [](const wxString& job) {
        std::vector<std::string> texts = subtitleTexts(job);
        for (std::string& text : texts) text.erase(text.find_last_not_of(' ') + 1);
        return texts;
    };
    // Opens the saved project through the start wizard, whose button leads to the file dialog that
    // the hook below answers.
    const auto openWithStartWizard = [&](CProduceFrame* frame) {
        // Only the start wizard's script answers.
        m_script.reset();
        dialogtest::CDialogScript start([](wxDialog* dialog) {
            if (dynamic_cast<med::CNewProjectWizard*>(dialog))
                vltest::clickId(dialog, med::CNewProjectWizard::kOpenProjectButtonId);
        });
        EXPECT_TRUE(frame->startProject(false, true));
    };
    // Opens the same file through the menu command, which ends in the same hook.
    const auto openWithLoad = [&](CProduceFrame* frame) {
        command(frame, wxEVT_MENU, med::CSlideshowRivazAdozezFrame::kLoadProjectMenuId);
        vltest::pumpEvents(20);
    };
    // Answers each file dialog of this test with the saved project. It refers to a local variable,
    // so it is removed at the end.
    med::CRivazAdozezApp::hooks().promptOpenFiles = [&](wxWindow*, const wxString&, const wxString&,
                                                         const wxString&, long) {
        wxArrayString chosen;
        chosen.Add(wxString::FromUTF8(saved.c_str()));
        return chosen;
    };
    // One way to a job: the steps that lead to it, and the captions it must then show.
    struct SRoad {
        const char* name;
        std::function<wxString()> job;
        std::vector<std::string> shown;
    };

    makeProject(false);
    applyClassicTheme(m_frame);
    // The order matters. The first two entries need a project that has never been saved, the third
    // saves it, and the rest depend on that file name.
    const std::vector<SRoad> made = {
        {"new, never saved", [&] { return m_frame->getJobXml(); }, {""}},
        {"new, never saved, to a file",
         [&] {
             chooseFormat("test.avi", "test.avi.plain");
             produce(EWizard::kFile, m_out / "unsaved.avi");
             return wxString::FromUTF8(m_record.videoJob.c_str());
         },
         {""}},
        {"saved",
         [&] {
             // Stopped so that no autosave can come between the steps.
             m_frame->getAutosaveTimer()->Stop();
             m_frame->saveProjectFile(wxFileName(wxString::FromUTF8(saved.c_str())));
             return m_frame->getJobXml();
         },
         {"Trip to Rome"}},
        {"saved, to a file",
         [&] {
             chooseFormat("test.avi", "test.avi.plain");
             produce(EWizard::kFile, m_out / "saved.avi");
             return wxString::FromUTF8(m_record.videoJob.c_str());
         },
         {"Trip to Rome"}},
        {"saved, to a disc",
         [&] {
             chooseDisc();
             // The disc's title replaces the file name in this job. The entries for the opened
             // project check that the next plain job shows the file's name again.
             produce(EWizard::kDisc, "", "HOLIDAYS");
             return m_record.discJob;
         },
         {"HOLIDAYS"}},
    };
    for (const SRoad& road : made) {
        SCOPED_TRACE(road.name);
        EXPECT_EQ(caption(road.job()), road.shown);
    }
    m_frame->Destroy();
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });

    // Two frames, one for each way of opening, go through the same list of jobs.
    for (const auto& open : {std::make_pair("the start wizard", std::function<void(CProduceFrame*)>(openWithStartWizard)),
                             std::make_pair("Load project", std::function<void(CProduceFrame*)>(openWithLoad))}) {
        SCOPED_TRACE(open.first);
        m_frame = new CProduceFrame();
        m_frame->SetSize(0, 0, 1000, 720);
        m_frame->Show();
        vltest::pumpEvents(50);
        open.second(m_frame);
        // Without this the captions could be right for the wrong reason, or all wrong because
        // nothing was opened.
        ASSERT_EQ(m_frame->getProjectFile().GetFullPath().utf8_string(), saved);
        // Again in order: the last entry gives up the opened project, so it has to come after
        // those that need it.
        const std::vector<SRoad> opened = {
            {"opened", [&] { return m_frame->getJobXml(); }, {"Trip to Rome"}},
            {"opened, to a file",
             [&] {
                 chooseFormat("test.avi", "test.avi.plain");
                 produce(EWizard::kFile, m_out / "opened.avi");
                 return wxString::FromUTF8(m_record.videoJob.c_str());
             },
             {"Trip to Rome"}},
            {"opened, to a disc",
             [&] {
                 chooseDisc();
                 produce(EWizard::kDisc, "", "ROME 2026");
                 return m_record.discJob;
             },
             {"ROME 2026"}},
            {"then a new project",
             [&] {
                 m_script.reset();
                 // On the first page the button for a new project is pressed, which leads to the
                 // page for the aspect ratio, and Forward then ends the wizard.
                 dialogtest::CDialogScript start([](wxDialog* dialog) {
                     auto* wizard = dynamic_cast<med::CNewProjectWizard*>(dialog);
                     if (!wizard) return;
                     if (wizard->GetCurrentPage() != wizard->getAspectPage())
                         vltest::clickId(wizard, med::CNewProjectWizard::kNewProjectButtonId);
                     vltest::clickId(wizard, wxID_FORWARD);
                 });
                 // Keeps the question about unsaved changes away, for which this script has no
                 // answer.
                 m_frame->setModified(false);
                 EXPECT_TRUE(m_frame->startProject(false, true));
                 // The new project starts empty. It gets a picture and the theme again, and its
                 // caption must not remember the name of the project opened before.
                 addPictures(m_frame, {picture("produce-red", *wxRED)});
                 applyClassicTheme(m_frame);
                 return m_frame->getJobXml();
             },
             {""}},
        };
        for (const SRoad& road : opened) {
            SCOPED_TRACE(road.name);
            EXPECT_EQ(caption(road.job()), road.shown);
        }
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
    med::CRivazAdozezApp::hooks().promptOpenFiles = nullptr;
}

// The disc title page proposes the title this project's last disc had, else
// the project's name, never another project's disc title; the choice stays
// with the project.
TEST_F(ProduceTest, TheDiscTitleProposedIsTheProjectsOwn) {
    // Follows the proposal through one project's life and then through two projects loaded in
    // turn. The discs are faked, as the page is filled before anything is written.
    m_fakeDisc = true;
    // The title last used in the whole program, set as a trap: it must never turn up as the
    // proposal for this project.
    m_services->setLastDiscTitle("Another show");
    makeProject(false);
    chooseDisc();
    m_frame->getAutosaveTimer()->Stop();
    const std::string rome = m_out / "Trip to Rome.sedprj", wedding = m_out / "Wedding.sedprj";

    // The empty title makes the script keep whatever the page proposes and go on.
    produce(EWizard::kDisc, "", "");
    EXPECT_EQ(m_record.proposedDiscTitle, wxString("MySlideshow")) << "a project without a name";

    m_frame->saveProjectFile(wxFileName(wxString::FromUTF8(rome.c_str())));
    // Each disc run stores its title as the program's last one, so the trap has to be set again
    // after it.
    m_services->setLastDiscTitle("Another show");
    produce(EWizard::kDisc, "", "");
    EXPECT_EQ(m_record.proposedDiscTitle, wxString("Trip to Rome"));
    // This title is the project's own choice from now on and takes the place of the file name in
    // the proposal.
    produce(EWizard::kDisc, "", "Rome 2026");
    m_services->setLastDiscTitle("Another show");
    produce(EWizard::kDisc, "", "");
    EXPECT_EQ(m_record.proposedDiscTitle, wxString("Rome 2026"));
    EXPECT_FALSE(m_frame->isModified()) << "a disc alone asks for no save";
    // Saved once more so that the disc title gets into the project file, which the last part of
    // the test loads again.
    m_frame->saveProjectFile(wxFileName(wxString::FromUTF8(rome.c_str())));
    m_frame->Destroy();
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    // Another project, never put on a disc.
    makeProject(false);
    m_frame->getAutosaveTimer()->Stop();
    // The second project is saved but never put on a disc, so after loading it has only its file
    // name to propose.
    m_frame->saveProjectFile(wxFileName(wxString::FromUTF8(wedding.c_str())));
    m_frame->Destroy();
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    m_services->setLastDiscTitle("Another show");

    // The project with a disc behind it is loaded first, the other one after it, so the second
    // case would also show a title carried over from the first.
    const struct {
        std::string file;
        const char* proposed;
    } cases[] = {{rome, "Rome 2026"}, {wedding, "Wedding"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        m_frame = new CProduceFrame();
        m_frame->Show();
        vltest::pumpEvents(50);
        m_frame->loadProjectFile(wxFileName(wxString::FromUTF8(c.file.c_str())), false);
        produce(EWizard::kDisc, "", "");
        EXPECT_EQ(m_record.proposedDiscTitle, wxString(c.proposed));
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}

// NTSC chosen on the wizard's TV norm page makes an NTSC disc, menus too,
// and stays with the project: saved, read back, and offered by the next run.
TEST_F(ProduceTest, NtscChosenInTheWizardMakesAnNtscDiscAndStaysWithTheProject) {
    // Starts from the other norm, 1, so that the 2 found after the wizard comes from the choice
    // made in it.
    m_services->setAspectRatio(2);
    m_services->setTvNorm(1);
    makeProject(false);
    m_frame->getAutosaveTimer()->Stop();
    // A clean state before the run, so that the modified flag checked later was set by the change
    // of the norm.
    m_frame->setModified(false);
    chooseDisc();
    // Takes the place of the user on the norm page: the default for the country is switched off
    // first, because the choice of the norm is open only then.
    m_onNormPage = [](med::CEncodeWizard* wizard) {
        auto* box = dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("DefaultCheckBox")));
        box->SetValue(false);
        // SetValue changes the box without sending an event, so the event that a click would send
        // is made by hand. The page learns of the change through it.
        wxCommandEvent off(wxEVT_CHECKBOX, box->GetId());
        off.SetEventObject(box);
        box->GetEventHandler()->ProcessEvent(off);
        // Brings the enabled states up to date at once. The check below relies on it, as the radio
        // button is enabled by the change of the box.
        wizard->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        auto* ntsc = dynamic_cast<wxRadioButton*>(wizard->FindWindow(XRCID("NtscRadio")));
        EXPECT_TRUE(ntsc->IsEnabled());
        ntsc->SetValue(true);
        wxCommandEvent picked(wxEVT_RADIOBUTTON, ntsc->GetId());
        picked.SetEventObject(ntsc);
        ntsc->GetEventHandler()->ProcessEvent(picked);
    };
    std::filesystem::remove(discImage());
    produce(EWizard::kDisc, "", "NTSC", true);
    ASSERT_TRUE(m_script->boxes.empty()) << m_script->boxes[0].message;
    // The norm has to arrive in the job first, and the checks on the image then show that the
    // authoring followed it.
    EXPECT_NE(m_record.discJob.Find("norm=\"ntsc\""), wxNOT_FOUND);
    const std::string titles = vltest::commandOutput("lsdvd -v '" + discImage() + "' 2>/dev/null");
    EXPECT_NE(titles.find("Format: NTSC"), std::string::npos) << titles;
    EXPECT_NE(titles.find("FPS: 29.97"), std::string::npos) << titles;
    EXPECT_NE(titles.find("Width: 720, Height: 480"), std::string::npos) << titles;
    // The menu's pictures too.
    const std::string menu = m_out / "VIDEO_TS.VOB";
    vltest::commandOutput("isoinfo -i '" + discImage() + "' -x '/VIDEO_TS/VIDEO_TS.VOB;1' > '" + menu + "'");
    // The menu's video is a file of its own in the image and could keep the other norm. 30000/1001
    // is the exact form of 29.97 pictures a second.
    EXPECT_EQ(vltest::commandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                    "stream=width,height,r_frame_rate -of default=nw=1 '" + menu + "'"),
              "width=720\nheight=480\nr_frame_rate=30000/1001");

    // 2 is the value for NTSC, in the services as well as after reading the project back.
    EXPECT_EQ(m_services->getTvNorm(), 2);
    EXPECT_TRUE(m_frame->isModified());
    const std::string project = m_out / "ntsc.sedprj";
    m_frame->saveProjectFile(wxFileName(wxString::FromUTF8(project.c_str())));
    EXPECT_NE(vltest::readFile(project).find("norm=\"ntsc\""), std::string::npos);
    m_frame->Destroy();
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });

    // Read back into a program whose last project was PAL.
    m_services->setTvNorm(1);
    m_frame = new CProduceFrame();
    m_frame->Show();
    vltest::pumpEvents(50);
    m_frame->loadProjectFile(wxFileName(wxString::FromUTF8(project.c_str())), false);
    EXPECT_EQ(m_services->getTvNorm(), 2);
    bool useCountry = true, ntsc = false;
    // This time the page is only read: it must open with NTSC chosen and the country's default
    // switched off, both taken from the loaded project.
    m_onNormPage = [&](med::CEncodeWizard* wizard) {
        useCountry = dynamic_cast<wxCheckBox*>(wizard->FindWindow(XRCID("DefaultCheckBox")))->GetValue();
        ntsc = dynamic_cast<wxRadioButton*>(wizard->FindWindow(XRCID("NtscRadio")))->GetValue();
    };
    // The first disc was written and judged. For the second the job is enough.
    m_fakeDisc = true;
    produce(EWizard::kDisc, "", "NTSC");
    EXPECT_FALSE(useCountry);
    EXPECT_TRUE(ntsc);
    EXPECT_NE(m_record.discJob.Find("norm=\"ntsc\""), wxNOT_FOUND);
}

// The fade entries of the preview's job: index 100, in at the start, out until
// the end; its pictures drawn by the engine fade as the file's do.
TEST_F(ProduceTest, ThePreviewJobFadesInAndOutWithTheFadeFilter) {
    // The job is examined twice over: its XML for the two fade entries, and the pictures the
    // engine draws from it for the fade itself.
    makeProject(false, true);
    m_frame->getSlideDuration()->setGlobalFadeInOut(true);
    const double total = m_frame->getTrackList()->getTotalDuration();
    // The run without the filter comes first, because its pictures are the measure for the run
    // with it.
    const struct {
        bool filter;
        int entries;
    } cases[] = {{false, 0}, {true, 2}};
    std::vector<double> plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Hides the filter from the frame. The project still asks for the fade, but the job must
        // then have no fade entry instead of a broken one.
        m_frame->withoutFade = !c.filter;
        wxXmlDocument document;
        wxStringInputStream in(m_frame->getJobXml());
        ASSERT_TRUE(document.Load(in));
        std::vector<wxXmlNode*> fades;
        // Visits the whole tree, since the fade tracks lie deeper than the root's children. The
        // function refers to itself by reference, so the variable has to be a std::function that
        // exists before the call.
        std::function<void(wxXmlNode*)> walk = [&](wxXmlNode* node) {
            for (wxXmlNode* child = node->GetChildren(); child; child = child->GetNext()) {
                if (child->GetName() == "track" && child->GetAttribute("index") == "100") fades.push_back(child);
                walk(child);
            }
        };
        walk(document.GetRoot());
        ASSERT_EQ(static_cast<int>(fades.size()), c.entries);

        // The engine draws the job as long as the time line, fades or not.
        const std::string job = m_out / "preview-job.xml";
        const std::string frames = m_out / (c.filter ? "faded" : "plain");
        // The engine's command line tool reads the job from a file, in UTF-8 as the XML says
        // nothing else.
        vltest::writeFile(job, m_frame->getJobXml().utf8_string());
        // Draws the job as numbered pictures into a folder of its own for each case. The small
        // size is enough for a mean brightness.
        const std::string rendered = vltest::commandOutput(std::string(REELFORGE_CLI_PATH) +
                                                           " render-tracklist '" + job +
                                                           "' --size 32x18 --rate 25/1 --filters '" +
                                                           dialogtest::kData + "filter' --out '" + frames + "' 2>&1");
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(frames))
            count += entry.path().extension() == ".png" ? 1 : 0;
        // The fade must not change the length of the show: with and without it the count agrees
        // with the time line to one picture.
        EXPECT_NEAR(count / 25.0, total, 1.0 / 25.0 + 1e-6) << rendered;
        // The preview draws the job's picture side as this does.
        const std::vector<double> lumas = pictureLumas(frames);
        ASSERT_FALSE(lumas.empty());
        std::printf("preview %s: first %.1f, middle %.1f, last %.1f\n", c.filter ? "faded" : "plain",
                    lumas.front(), lumas[lumas.size() / 2], lumas.back());
        // Nothing to compare yet. The values are kept, and the next round divides its own by them.
        if (!c.filter) {
            plain = lumas;
            continue;
        }
        expectFadedEnds(fadeRamp(lumas, plain), total);
        // The fade in covers the first second, the fade out the last one: in a show of 4.0 s they
        // start at 0.0 and 3.0.
        const struct {
            double start, duration;
            const char* fadeIn;
        } expected[] = {{0.0, 1.0, "true"}, {total - 1.0, 1.0, "false"}};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // -1 is no valid time, so a missing attribute shows up as a wrong value instead of
            // passing as 0.
            double start = -1, duration = -1;
            fades[i]->GetAttribute("start").ToCDouble(&start);
            fades[i]->GetAttribute("duration").ToCDouble(&duration);
            EXPECT_NEAR(start, expected[i].start, 1e-6);
            EXPECT_NEAR(duration, expected[i].duration, 1e-6);
            wxString fadeIn;
            // The flag lies two levels below the track, as a named value of the filter. If it is
            // missing the text stays empty and the comparison fails.
            for (wxXmlNode* filter = fades[i]->GetChildren(); filter; filter = filter->GetNext())
                for (wxXmlNode* value = filter->GetChildren(); value; value = value->GetNext())
                    if (value->GetAttribute("name") == "fadein") fadeIn = value->GetAttribute("value");
            EXPECT_EQ(fadeIn, expected[i].fadeIn);
        }
    }
}

// The mean red, green and blue of every picture of a video file, in order.
std::vector<std::array<double, 3>> frameColours(const std::string& file) {
    const std::string raw = file + ".means";
    // Scaling to a single pixel with the area method gives the mean colour of the frame, so the
    // output is three bytes for each picture.
    vltest::commandOutput("ffmpeg -v error -y -i '" + file + "' -vf scale=1:1:flags=area -f rawvideo -pix_fmt rgb24 '" +
                          raw + "' 2>&1");
    const std::string data = vltest::readFile(raw);
    std::vector<std::array<double, 3>> colours;
    // The bytes are taken as unsigned before the conversion, as a char of 200 could otherwise come
    // out negative. An incomplete triple at the end is left out.
    for (size_t i = 0; i + 3 <= data.size(); i += 3)
        colours.push_back({double(uint8_t(data[i])), double(uint8_t(data[i + 1])), double(uint8_t(data[i + 2]))});
    return colours;
}

// A movie's pictures with the moments they show.
struct STimedColours {
    std::vector<double> times;
    std::vector<std::array<double, 3>> colours;
    // The picture nearest the moment.
    std::array<double, 3> at(double t) const {
        // A plain search over all pictures. Of two that are equally near the earlier one is kept,
        // and a movie without pictures gives -1 in each channel, a colour that cannot occur.
        size_t best = 0;
        for (size_t i = 1; i < times.size(); ++i)
            if (std::fabs(times[i] - t) < std::fabs(times[best] - t)) best = i;
        return colours.empty() ? std::array<double, 3>{-1, -1, -1} : colours[best];
    }
};

// A file's pictures, the first a frame after the start as the engine draws them.
STimedColours fileColours(const std::string& file) {
    STimedColours movie;
    movie.colours = frameColours(file);
    // Index 0 shows the moment 0.04 s and index 24 the moment 1.0 s. This holds for movies of 25
    // pictures a second.
    for (size_t i = 0; i < movie.colours.size(); ++i) movie.times.push_back(double(i + 1) / 25.0);
    return movie;
}

// A colour as "255,0,0" for the failure messages.
std::string rgbText(const std::array<double, 3>& c) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f,%.0f,%.0f", c[0], c[1], c[2]);
    return text;
}

// A transition between two of the show's items: from a to b seconds.
struct SGap {
    double from, to;
    const char* what;
};

// Every picture of each transition shows its neighbours, none is black, and
// the one halfway through lies halfway between them, channel by channel.
void expectMixedGaps(const STimedColours& movie, const std::vector<SGap>& gaps) {
    ASSERT_FALSE(movie.times.empty());
    for (const SGap& gap : gaps) {
        SCOPED_TRACE(gap.what);
        // Half a second outside the transition both neighbours are shown unmixed. For the gap from
        // 2 to 3 s the samples lie at 1.5 and 3.5 s, so each neighbour has to stand for longer
        // than that.
        const std::array<double, 3> before = movie.at(gap.from - 0.5), after = movie.at(gap.to + 0.5);
        double apart = 0;
        for (int c = 0; c < 3; ++c) apart += std::fabs(before[c] - after[c]);
        // The neighbours must differ clearly, or a middle between them would prove nothing. Pure
        // red and pure lime are 255 + 255 = 510 apart.
        ASSERT_GT(apart, 200.0) << rgbText(before) << " " << rgbText(after);
        for (size_t i = 0; i < movie.times.size(); ++i) {
            if (movie.times[i] < gap.from || movie.times[i] > gap.to) continue;
            const std::array<double, 3>& c = movie.colours[i];
            // The sum over the channels tells a mixture from black: halfway between red and lime
            // it is about 255, well above the limit.
            EXPECT_GT(c[0] + c[1] + c[2], 120.0) << "black at " << movie.times[i] << ": " << rgbText(c);
        }
        const std::array<double, 3> middle = movie.at((gap.from + gap.to) / 2.0);
        // From 255 to 0 the middle is 127.5 and the allowance 0.15 * 255 + 10 = 48.25. A channel
        // that stays the same may move by 10. A wipe meets this too, since halfway through it each
        // neighbour covers about half of the picture.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(middle[c], (before[c] + after[c]) / 2.0, 0.15 * std::fabs(before[c] - after[c]) + 10.0)
                << "channel " << c << " halfway: " << rgbText(before) << " -> " << rgbText(middle) << " -> "
                << rgbText(after);
    }
}

// Two clips of 2 s, red and green, and a blue picture of 1.5 s, with the
// transition between them 1 s long: the gaps lie at 2-3 and 5-6 s.
TEST_F(ProduceTest, TransitionsBesideClipsMixTheirPicturesInThePreviewTheFileAndTheDisc) {
    const std::string red = m_out / "clip-red.mp4", green = m_out / "clip-green.mp4", blue = m_out / "still-blue.png";
    // "lime" is the full green, 0,255,0. The colour that ffmpeg calls "green" has only half of
    // that brightness.
    for (const auto& [path, colour] : {std::pair{red, "red"}, std::pair{green, "lime"}}) {
        const std::string made = vltest::commandOutput("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colour) +
                                                       ":s=160x90:r=25:d=2 -c:v mpeg4 -q:v 2 '" + path + "' 2>&1");
        ASSERT_EQ(made, "");
    }
    ASSERT_EQ(vltest::commandOutput("ffmpeg -v error -y -f lavfi -i color=c=blue:s=160x90 -frames:v 1 '" + blue +
                                    "' 2>&1"),
              "");
    // The times follow from the durations: red 0 to 2, transition to 3, lime to 5, transition to
    // 6, blue to 7.5 s.
    const std::vector<SGap> gaps = {{2.0, 3.0, "clip into clip"}, {5.0, 6.0, "clip into picture"}};
    auto* catalogue = peru::tryCast<med::CPluginManager>(m_services->getPluginManager());
    ASSERT_NE(catalogue, nullptr);

    // Both transitions are checked in the preview and the file. The disc is written for the
    // crossfade only.
    const struct {
        const char* transition;
        bool disc;
    } cases[] = {{"med.transition.crossfade", true}, {"med.transition.wipe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.transition);
        m_frame = new CProduceFrame();
        m_frame->SetSize(0, 0, 1000, 720);
        m_frame->Show();
        vltest::pumpEvents(50);
        med::CSlideDuration* durations = m_frame->getSlideDuration();
        durations->setAutoMode(false);
        durations->setPictureDuration(1.5);
        durations->setTransitionDuration(1.0);
        const peru::P<med::CPluginItem> transition = catalogue->findTransition(c.transition);
        ASSERT_TRUE(transition);
        // A fixed transition instead of a random one, so that both gaps use the one under test.
        durations->setFixedTransition(transition.get());
        m_frame->beginUpdate();
        wxArrayString pictures;
        pictures.Add(".png");
        for (const std::string& path : {red, green, blue})
            EXPECT_TRUE(m_frame->addFileAt(wxString::FromUTF8(path), pictures, -1.0, 1.5, -1.0)) << path;
        m_frame->endUpdate();
        m_frame->onFilesAdded();
        // The clips are read in the background, and the number of clips and the total time below
        // are right only when that has ended.
        ASSERT_TRUE(
            vltest::pumpEventsUntil([&] { return !m_frame->getVideoItemResolver()->isWorkerRunning(); }, 60000));
        ASSERT_EQ(m_frame->getTrackList()->countVideoClipItems(), 2);
        // 2 + 2 + 1.5 s of items and twice 1 s of transition. The times in gaps hold only if this
        // does.
        ASSERT_NEAR(m_frame->getTrackList()->getTotalDuration(), 7.5, 1e-6);

        // The preview plays the job the player gets, on a surface of the file's size.
        const std::string job = m_out / "clips-job.xml";
        vltest::writeFile(job, m_frame->getJobXml().utf8_string());
        // 7.5 s at 25 pictures a second are 187.5, so 188 pictures reach the end of the show.
        const std::string shown = vltest::commandOutput(std::string(REELFORGE_CLI_PATH) + " preview '" + job +
                                                        "' --frames 188 --size 160x90 --stats 2>/dev/null");
        STimedColours preview;
        std::istringstream lines(shown);
        for (std::string line; std::getline(lines, line);) {
            int index = 0;
            double position = 0, since = 0, b = 0, g = 0, r = 0;
            // The tool prints blue before red, so the three means are read in that order and
            // stored turned round. Lines of another form give fewer than six values and are passed
            // over.
            if (std::sscanf(line.c_str(), "frame %d %lf %lf %lf %lf %lf", &index, &position, &since, &b, &g, &r) == 6) {
                preview.times.push_back(position);
                preview.colours.push_back({r, g, b});
            }
        }
        {
            SCOPED_TRACE("preview");
            // Most of the 188 pictures must have been reported, since the last sample is taken at
            // 6.5 s.
            ASSERT_GT(preview.times.size(), 150u) << shown;
            expectMixedGaps(preview, gaps);
        }

        chooseFormat("test.avi", "test.avi.plain");
        const std::string file = m_out / (std::string(c.transition) + ".avi");
        produce(EWizard::kFile, file);
        ASSERT_TRUE(m_script->boxes.empty()) << m_script->boxes[0].message;
        {
            SCOPED_TRACE("file");
            const STimedColours movie = fileColours(file);
            // 187.5 pictures are expected, and the file may have 187 or 188.
            EXPECT_NEAR(double(movie.times.size()), 7.5 * 25, 1.0);
            expectMixedGaps(movie, gaps);
        }

        if (c.disc) {
            chooseDisc();
            // Removed first, so that the video taken out below cannot come from the disc of
            // another test.
            std::filesystem::remove(discImage());
            produce(EWizard::kDisc, "", "CLIPS", false);
            ASSERT_TRUE(m_script->boxes.empty()) << m_script->boxes[0].message;
            const std::string vob = m_out / "clips.vob";
            vltest::commandOutput("isoinfo -i '" + discImage() + "' -x '/VIDEO_TS/VTS_01_1.VOB;1' > '" + vob + "'");
            SCOPED_TRACE("disc");
            // The video object file is judged like the AVI file, with the same gaps, as the disc's
            // title starts with the show.
            expectMixedGaps(fileColours(vob), gaps);
        }
        m_frame->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    }
}


}  // namespace
