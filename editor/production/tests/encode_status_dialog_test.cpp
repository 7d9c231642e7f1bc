// The file-encoding status window over the shipped skin and med.xrc (this
// program is built beside the editor's data), on an Xvfb of its own: real
// two-pass encodes of a 2 s engine job through the graph builders, judged by
// what the window showed at every position and by ffprobe; the abort, a
// failing job, the time estimate with a stepped clock, the picture events,
// the fractions, and a screenshot of a preview picture.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <plexo.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "base/io/URI.h"
#include "base/object/Error.h"
#include "base/tests/ChildProgram.h"
#include "editor/shell/Error.h"
#include "editor/shell/Factories.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "engine/api/ReelforgeLibrary.h"
#include "graphics/controls/ImageDisplay.h"
#include "editor/media/EngineBinding.h"
#include "editor/production/EncodeStatusDialog.h"
#include "editor/production/GraphErrorTexts.h"
#include "editor/production/mge/Error.h"
#include "editor/production/mge/GraphBuilder.h"

using med::CEncodeStatusDialog;
using med::CEncodeStatusSetPictureEvent;
using med::CEncodeStatusSetPositionEvent;
using med::CReelforgeEncodeProcess;
using med::CRivazAdozezApp;

namespace {

// Defined before g_environment, which reads its path. Objects of one source file are constructed
// in the order they are written, so this order must stay.
vltest::CTempFolder g_home;
// The initialiser runs before main, so both variables are set before a test can ask for a
// temporary or configuration folder. The last argument of setenv overwrites a value inherited from
// the caller's shell.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    // The program's error texts, as its entry chains them.
    med::installEngineErrorTexts();
    mge::installGraphErrorTexts();
    return wxutil::installStringLocalizer();
}();
// GoogleTest takes ownership of the environment and sets it up before the first test, so the
// pointer is not deleted here. Registration has to happen before the tests are started, hence the
// global.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// Any failure of stat counts as absent, a folder that may not be searched as well as a missing
// file.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// A control that is not found gives the text "missing", so a comparison fails with a readable
// value instead of dereferencing null.
wxString labelOf(wxWindow* window, const char* name) {
    wxWindow* control = window->FindWindow(XRCID(name));
    return control ? control->GetLabel() : wxString("missing");
}

// Null when the control is absent or is no gauge; the callers dereference the result at once, so
// the window's resource must hold a gauge under this name.
wxGauge* gaugeOf(wxWindow* window) { return dynamic_cast<wxGauge*>(window->FindWindow(XRCID("ProgressBar"))); }

// Sends the button event straight to the handler and returns when it has been handled, without
// mouse input or a running loop. A failed assertion here leaves only this helper; the calling test
// goes on.
void click(wxWindow* window, const char* name) {
    wxWindow* button = window->FindWindow(XRCID(name));
    ASSERT_NE(button, nullptr) << name;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Runs the action inside every modal loop that starts; counts them by kind.
class CInsideModal : public vltest::CInsideModal {
public:
    // The base class gets the action and a second callable that sorts the dialogs. That callable
    // captures this while the object is still under construction, which works as long as it is
    // first called for a dialog opened later, when the counters below have been initialised.
    explicit CInsideModal(std::function<void(wxDialog*)> action)
        : vltest::CInsideModal(std::move(action), [this](wxDialog* dialog) {
              // By the convention of wxWidgets modal hooks, wxID_NONE lets the dialog open as
              // usual, while another value becomes the result of ShowModal and the dialog stays
              // unopened. A stray message box is therefore answered with OK and counted, and
              // cannot block the test.
              if (!dynamic_cast<CEncodeStatusDialog*>(dialog)) {
                  ++otherDialogs;
                  return int(wxID_OK);
              }
              ++statusDialogs;
              return int(wxID_NONE);
          }) {}
    int statusDialogs = 0, otherDialogs = 0;
};

// What the window showed after each position event it handled.
struct SShown {
    double fraction;
    int pass;
    int gauge;
    wxString passLabel, progressLabel, fileLabel;
};

// Listens in on the window's own event handling: each position or picture event first goes through
// the base class, then the controls are read back. The tests thus judge what the user would see,
// not what the event carried.
class CRecordingDialog : public CEncodeStatusDialog {
public:
    using CEncodeStatusDialog::CEncodeStatusDialog;

    bool ProcessEvent(wxEvent& event) override {
        // The base class comes first; read before it, the labels and the gauge would still show
        // the previous position.
        const bool handled = CEncodeStatusDialog::ProcessEvent(event);
        if (auto* position = dynamic_cast<CEncodeStatusSetPositionEvent*>(&event)) {
            shown.push_back({position->getFraction(), position->getPass(), gaugeOf(this)->GetValue(),
                             labelOf(this, "PassLabel"), labelOf(this, "ProgressLabel"),
                             labelOf(this, "FilenameLabel")});
            // Called after the entry was added, so shown.size() inside the callback already counts
            // the current position. It runs within the event's handling, before the encoder gets
            // control back.
            if (afterPosition) afterPosition(*this);
        } else if (dynamic_cast<CEncodeStatusSetPictureEvent*>(&event)) {
            ++pictures;
            // Stays true once a picture event has found the window on screen, even if the window
            // is hidden by the time the run is over.
            wasShown = wasShown || IsShown();
        }
        return handled;
    }

    std::vector<SShown> shown;
    int pictures = 0;
    bool wasShown = false;
    std::function<void(CRecordingDialog&)> afterPosition;
};

// Owns one framework context for the length of a run. The plug-in modules are loaded into the
// context, so it has to be created first. Copying is forbidden because two owners would destroy
// the same context twice.
struct SFramework {
    SFramework() {
        plexo_create(&context);
        plexo_loadPluginModule(context, "brl_ffmpeg05.dll");
        plexo_loadPluginModule(context, "brl_wmf.dll");
    }
    ~SFramework() { plexo_destroy(context); }
    SFramework(const SFramework&) = delete;
    SFramework& operator=(const SFramework&) = delete;
    PlexoContext* context = nullptr;
};

// One run of the window over a real build.
struct SRun {
    // Stays false when building throws. Tests check it first, since the other fields say nothing
    // about a run that was not started.
    bool built = false;
    bool result = false;
    std::string output;
    // Filled from an mge::CError that leaves the try block in encode: the error's additional text,
    // a line break, then its framework log.
    std::string buildError;
    std::vector<SShown> shown;
    int pictures = 0;
    bool shownWhileWorking = false;
    bool buttonDisabledAfterAbort = false;
    // The end state, read inside the closing modal loop.
    int modalRuns = 0, otherModalRuns = 0;
    // The start values differ on purpose: with -1 and 0, a check that the bar is full cannot pass
    // by accident when the closing modal loop never ran.
    int endGauge = -1, endRange = 0;
    wxString endFileLabel, endPassLabel, endProgressLabel, endEstimate, endButton;
    bool endButtonEnabled = false, survivedTitleBarClose = false;
    std::vector<std::string> temporaryLeft;
    // The screen at the end, when asked for.
    wxImage endShot, workingShot;
    // Both are in screen coordinates, matching the screenshots. The gauge's rectangle is taken
    // only together with the working screenshot.
    wxRect previewRect, gaugeRect;
};

// Runs real encodes. The pictures, the tone, the engine and its decode info store are made once
// and shared by the tests of the suite; encode builds a new framework context, window and graph
// for each run and returns what it saw as an SRun.
class EncodeStatusDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(CRivazAdozezApp::getInstance()->loadXrcResources());
        // The log goes to a file in the temporary home, so the failure tests can read back what
        // the window logged.
        CRivazAdozezApp::getInstance()->setLogManager(
            med::createLogManager(wxString::FromUTF8(logPath().c_str()), "1.0", "med.log"));
        media = new vltest::CTempFolder;
        const std::string dir = media->path();
        std::filesystem::create_directories(dir + "/tmp");
        // Three stills and a stereo tone of 2 s. The commands are joined with &&, so the first one
        // that fails stops the chain and gives the status checked below.
        const peru_test::SChildRun made = peru_test::runChild(
            "cd '" + dir + "' && ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240 -frames:v 1 a.png && "
            "ffmpeg -v error -y -f lavfi -i testsrc=s=320x240 -frames:v 1 b.png && "
            "ffmpeg -v error -y -f lavfi -i color=c=blue:s=320x240 -frames:v 1 c.png && "
            "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 tone.wav 2>&1");
        // Kept as text instead of being asserted here; SetUp then reports it for each test of the
        // suite.
        mediaError = made.status == 0 ? std::string() : made.output;
        audioJob = "<audio src=\"" + dir + "/tone.wav\" duration=\"2\"/>";
        baseURI = "file://" + dir + "/";
        engine = new reelforge::CReelforgeLibrary;
        std::string error;
        // If the engine does not load, store stays null and the reason is added to mediaError;
        // SetUp stops the test on either.
        if (engine->load(REELFORGE_PLUGIN_PATH, error)) store = engine->createDecodeInfoStore();
        else mediaError += error;
    }
    static void TearDownTestSuite() {
        // The store came from the engine and is given back before the engine is deleted. The
        // pointers are cleared so that a repeated suite starts from null.
        if (store) engine->releaseDecodeInfoStore(store);
        store = nullptr;
        delete engine;
        engine = nullptr;
        delete media;
        media = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(mediaError.empty()) << mediaError;
        ASSERT_NE(store, nullptr);
    }

    static std::string logPath() { return g_home / "encode.log"; }
    static std::string path(const std::string& name) { return media->path() + "/" + name; }
    static peru::P<peru::IURI> fileURI(const std::string& file) {
        return peru::newURI(peru::String::fromUTF8("file://" + file));
    }

    // Pictures one after another over the length, each in its own track.
    static std::string videoJob(const std::vector<std::string>& pictures, double length) {
        std::string job = "<video><videotracklist duration=\"" + std::to_string(length) + "\">";
        // Three pictures over 2.0 s get 0.666667 s each and start at 0.000000, 0.666667 and
        // 1.333333. An empty list adds no track, and the quotient is then not used.
        const double each = length / static_cast<double>(pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Track indices count up from -100000, so three pictures take -100000, -99999 and
            // -99998 and no two share a track.
            job += "<track index=\"" + std::to_string(static_cast<int>(i) - 100000) + "\" start=\"" +
                   std::to_string(each * static_cast<double>(i)) + "\" duration=\"" + std::to_string(each) +
                   "\"><filter src=\"" + std::string(ANIMATIONS_DATA) + "picture.m3danim\" duration=\"" +
                   std::to_string(each) + "\"><uri name=\"first\" value=\"" + path(pictures[i]) +
                   "\"/></filter></track>";
        }
        return job + "</videotracklist></video>";
    }

    // Lists the folder handed to the graph builder for its temporary files. The folder itself must
    // exist, which SetUpTestSuite sees to; the iterator throws otherwise.
    static std::vector<std::string> temporaryFiles() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(path("tmp")))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Builds format (null: Windows Media) into output and runs the window over it.
    // beforeRun may change things between the build and the run; abortAt aborts
    // after that many position events (0: never).
    static SRun encode(const char* format, const std::string& output, const std::string& job, double length,
                       size_t abortAt = 0, const std::function<void()>& beforeRun = nullptr,
                       const std::string& shot = std::string()) {
        SRun run;
        run.output = output;
        SFramework framework;
        // Created with new because wxWidgets windows are ended with Destroy, not by leaving a
        // scope.
        auto* dialog = new CRecordingDialog(nullptr);
        long clock = 5000;
        // Each reading is one second later than the last: 5000, 5001, 5002. The time the window
        // believes has passed depends on how often it asks, not on the speed of the machine.
        dialog->setClock([&clock] { return clock++; });
        if (abortAt > 0) {
            dialog->afterPosition = [&run, abortAt](CRecordingDialog& shown) {
                // Compared for equality so that the click happens once, at exactly this position,
                // even if further positions should follow.
                if (shown.shown.size() != abortAt) return;
                click(&shown, "AbortButton");
                // Read straight after the click, while the encoder's step is still waiting, so it
                // shows what the click itself did to the button.
                run.buttonDisabledAfterAbort = !shown.FindWindow(XRCID("AbortButton"))->IsEnabled();
            };
        } else if (!shot.empty() && !beforeRun) {
            // The screen in the second pass, while the encoder waits for its next step.
            dialog->afterPosition = [&run, &shot](CRecordingDialog& shown) {
                // Every 11th timestamp is shown, so the sixth position is timestamp 66, the 16th
                // of a second pass that starts after 50. At 0.04 s a frame that is 0.6 s of 2 s:
                // 0.4 + 0.6 * 0.3 = 0.58 of the bar.
                if (shown.shown.size() != 6) return;
                run.workingShot = vltest::takeSettledScreenshot(shot);
                run.previewRect = shown.FindWindow(XRCID("PreviewPanel"))->GetScreenRect();
                run.gaugeRect = gaugeOf(&shown)->GetScreenRect();
            };
        }
        // Runs when the window stays open at the end of an aborted or failed run. It must read
        // everything before its last line, as the click there ends the loop and lets the dialog's
        // run return.
        CInsideModal inside([&run, &shot, &beforeRun, abortAt](wxDialog* modal) {
            if (!shot.empty() && (abortAt > 0 || beforeRun)) {
                run.endShot = vltest::takeSettledScreenshot(shot);
                run.previewRect = modal->FindWindow(XRCID("PreviewPanel"))->GetScreenRect();
            }
            // The end state is copied out here, because after the run the window is destroyed.
            run.endGauge = gaugeOf(modal)->GetValue();
            run.endRange = gaugeOf(modal)->GetRange();
            run.endFileLabel = labelOf(modal, "FilenameLabel");
            run.endPassLabel = labelOf(modal, "PassLabel");
            run.endProgressLabel = labelOf(modal, "ProgressLabel");
            // Long texts are wrapped at spaces.
            run.endEstimate = labelOf(modal, "TimeestimationLabel");
            // The wrapping depends on the font and the window's width; with the breaks turned back
            // into spaces the text can be compared whole.
            run.endEstimate.Replace("\n", " ");
            run.endButton = labelOf(modal, "AbortButton");
            run.endButtonEnabled = modal->FindWindow(XRCID("AbortButton"))->IsEnabled();
            // The title bar's close is refused.
            modal->Close();
            // The events that the close request may have queued are handled before the look at the
            // window, so a delayed closing would be noticed too.
            vltest::pumpEvents(20);
            run.survivedTitleBarClose = modal->IsModal() && modal->IsShown();
            // The same button now closes the window. Without this click the modal loop would go on
            // and the test would hang.
            click(modal, "AbortButton");
        });
        try {
            // Building and running share one try block, so an mge::CError from either ends up in
            // buildError; built tells the two apart.
            auto factory = mge::createGraphBuilderFactory(framework.context, store, REELFORGE_PLUGIN_PATH);
            auto uri = fileURI(output);
            // The Windows Media builder takes no format and no temporary folder; only the ffmpeg
            // one is given the tmp folder that temporaryFiles looks into.
            auto builder = format ? factory->createFfmpegGraphBuilder(uri.get(), format,
                                                                      fileURI(path("tmp/")).get(), true)
                                  : factory->createWmfGraphBuilder(uri.get(), true);
            // Must exist before the build, as the video settings carry it as their listener. It
            // turns the timestamps and pictures of the running graph into events for the window,
            // and length is what a timestamp is divided by.
            auto process = med::createEncodeProcess(dialog, true, length);
            mge::SVideoStreamSettings video;
            video.width = 320;
            video.height = 240;
            video.bitrate = 1000000;
            video.bitrateMax = 2000000;
            // Only pointers are set here and below. They stay valid through the run, since job
            // belongs to the caller and audioJob and baseURI are static.
            video.xml = job.c_str();
            video.baseURI = baseURI.c_str();
            video.listener = process;
            mge::SAudioStreamSettings audio;
            audio.bitrate = 128;
            audio.xml = audioJob.c_str();
            audio.baseURI = baseURI.c_str();
            auto encoder = builder->build({video}, {audio});
            run.built = true;
            // Placed between build and run, so a test can take away a source the graph was built
            // with and make the encoding itself fail, not the building.
            if (beforeRun) beforeRun();
            run.result = dialog->run(builder.get(), encoder.get(), wxString::FromUTF8(output.c_str()));
        } catch (const mge::CError& e) {
            run.buildError = std::string(e.getAdditionalErrorString()) + "\n" + e.getPlexoLog();
        }
        run.modalRuns = inside.statusDialogs;
        run.otherModalRuns = inside.otherDialogs;
        run.shown = dialog->shown;
        run.pictures = dialog->pictures;
        run.shownWhileWorking = dialog->wasShown;
        // Read after the builder and the encoder have left their scope, so files that their
        // release removes are not reported as left over.
        run.temporaryLeft = temporaryFiles();
        // Destroy only queues a top-level window for deletion. The pump that follows gives the
        // loop the chance to carry it out while clock and run, which the callbacks refer to, still
        // exist.
        dialog->Destroy();
        vltest::pumpEvents(20);
        return run;
    }

    // The checks every successful two-pass run must pass.
    static void expectTwoPassProgress(const SRun& run) {
        // An assertion in this helper ends the helper alone; the calling test continues with its
        // own checks.
        ASSERT_TRUE(run.built) << run.buildError;
        ASSERT_FALSE(run.shown.empty());
        EXPECT_TRUE(run.shownWhileWorking);
        EXPECT_GT(run.pictures, 0);
        const wxString fileLabel = "Creating file \"" + wxString::FromUTF8(run.output.c_str()) + "\"";
        int passChanges = 0;
        for (size_t i = 0; i < run.shown.size(); ++i) {
            const SShown& s = run.shown[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(s.fileLabel, fileLabel);
            // The percentage is cut off, not rounded: a fraction of 0.587 reads "58% processed".
            // The expression has to match the window's, or values just below a whole percent would
            // differ by one.
            EXPECT_EQ(s.progressLabel, wxString::Format("%d%% processed", static_cast<int>(s.fraction * 100)));
            if (s.pass == 1) {
                EXPECT_EQ(s.passLabel, "(Analyzing video)");
                // The first pass owns the lower 40 of 100 and the second the rest. Exactly 40 is
                // allowed on both sides, being the end of one and the start of the other.
                EXPECT_LE(s.gauge, 40);
            } else {
                EXPECT_EQ(s.pass, 2);
                EXPECT_EQ(s.passLabel, "(Creating video)");
                EXPECT_GE(s.gauge, 40);
            }
            if (i > 0) {
                // Neighbours are compared, so a single step back anywhere in the run is found and
                // SCOPED_TRACE names its index.
                EXPECT_GE(s.gauge, run.shown[i - 1].gauge);
                if (s.passLabel != run.shown[i - 1].passLabel) ++passChanges;
                // The pass never goes back.
                EXPECT_GE(s.pass, run.shown[i - 1].pass);
            }
        }
        // One change of label over the whole run, together with the first entry in pass 1 and the
        // last in pass 2, means that the window switched once and did not flicker between the
        // passes.
        EXPECT_EQ(passChanges, 1);
        EXPECT_EQ(run.shown.front().pass, 1);
        EXPECT_EQ(run.shown.back().pass, 2);
        // The last position shown is near the end of the second pass.
        EXPECT_GE(run.shown.back().gauge, 90);
        EXPECT_TRUE(run.result);
        // A successful run returns without opening the modal loop in which an aborted or failed
        // one waits for Close.
        EXPECT_EQ(run.modalRuns, 0);
        EXPECT_TRUE(exists(run.output));
        // The streamed front() is evaluated only when the expectation fails, that is when the list
        // has an entry; on an empty list it would be undefined.
        EXPECT_TRUE(run.temporaryLeft.empty()) << run.temporaryLeft.front();
    }

    // The result is a flat map with keys such as "streams.stream.0.codec_name", the number being
    // the stream's index in the file.
    static std::map<std::string, std::string> probe(const std::string& file) {
        return peru_test::probeFlat(file, "format=format_name:stream=codec_type,codec_name,width,height");
    }

    // Static, because GoogleTest creates a new fixture object for each test while these are made
    // once for the suite.
    static inline vltest::CTempFolder* media = nullptr;
    static inline std::string mediaError, audioJob, baseURI;
    static inline reelforge::CReelforgeLibrary* engine = nullptr;
    static inline ReelforgeDecodeInfoStore* store = nullptr;
};

TEST_F(EncodeStatusDialogTest, TwoPassAviShowsBothPassesAndWritesTheFile) {
    const std::string shot = vltest::screenshotFolder(g_home.path()) + "/encode-working.png";
    const SRun run =
        encode("mux.avi", path("two-pass.avi"), videoJob({"a.png", "b.png", "c.png"}, 2.0), 2.0, 0, nullptr, shot);
    expectTwoPassProgress(run);
    // In the second pass the window is on screen with a picture and a bar
    // more than half full.
    ASSERT_TRUE(run.workingShot.IsOk());
    const wxColour background = med::CSkinManager::getInstance()->getColour(11);
    // The 4:3 picture is narrower than the panel: the panel's centre must show picture, and a
    // point 2 pixels from the left edge must show background.
    const wxPoint centre(run.previewRect.x + run.previewRect.width / 2, run.previewRect.y + run.previewRect.height / 2);
    EXPECT_NE(vltest::pixelAt(run.workingShot, centre.x, centre.y), background) << shot;
    EXPECT_EQ(vltest::pixelAt(run.workingShot, run.previewRect.x + 2, centre.y), background);
    // The bar's fill (the theme's blue) reaches past the middle, not to the end.
    const SShown& sixth = run.shown.at(5);
    int filledLeft = 0, filledRight = 0;
    for (int y = run.gaugeRect.y; y <= run.gaugeRect.GetBottom(); ++y) {
        for (int x = run.gaugeRect.x; x <= run.gaugeRect.GetRight(); ++x) {
            const wxColour c = vltest::pixelAt(run.workingShot, x, y);
            // A pixel counts as fill when its blue is at least 60 above its red. Greys and white
            // have equal channels and are skipped.
            if (c.Blue() < c.Red() + 60) continue;
            const double at = static_cast<double>(x - run.gaugeRect.x) / run.gaugeRect.width;
            // A margin of 5 percent on either side of the expected end is left out of the count,
            // for borders and soft edges. With the gauge at 58, pixels left of 0.53 must be filled
            // and those right of 0.63 must not.
            if (at < sixth.gauge / 100.0 - 0.05) ++filledLeft;
            if (at > sixth.gauge / 100.0 + 0.05) ++filledRight;
        }
    }
    EXPECT_GT(sixth.gauge, 50);
    // filledLeft adds up pixels over all rows of the bar, so a quarter of its width is a low
    // threshold that a thin fill passes as well.
    EXPECT_GT(filledLeft, run.gaugeRect.width / 4);
    EXPECT_EQ(filledRight, 0);
    // 100 timestamps over both passes: every 11th is shown.
    EXPECT_EQ(run.shown.size(), 9u);
    const auto probed = probe(run.output);
    // The map is const and at() throws on a missing key. Asking count first turns a missing entry
    // into an empty text and a readable failure.
    EXPECT_EQ(probed.count("format.format_name") ? probed.at("format.format_name") : "", "avi");
    EXPECT_EQ(probed.count("streams.stream.0.codec_name") ? probed.at("streams.stream.0.codec_name") : "", "mpeg4");
    EXPECT_EQ(probed.count("streams.stream.0.width") ? probed.at("streams.stream.0.width") : "", "320");
    EXPECT_EQ(probed.count("streams.stream.1.codec_type") ? probed.at("streams.stream.1.codec_type") : "", "audio");
}

TEST_F(EncodeStatusDialogTest, TwoPassWindowsMediaChangesThePassOnceAndNeverFalls) {
    // The null format chooses the Windows Media builder; the job is the same as in the AVI test,
    // so both containers are held to the same progress rules.
    const SRun run = encode(nullptr, path("two-pass.wmv"), videoJob({"a.png", "b.png", "c.png"}, 2.0), 2.0);
    expectTwoPassProgress(run);
    const auto probed = probe(run.output);
    EXPECT_EQ(probed.count("format.format_name") ? probed.at("format.format_name") : "", "asf");
    EXPECT_EQ(probed.count("streams.stream.0.codec_name") ? probed.at("streams.stream.0.codec_name") : "", "wmv2");
}

TEST_F(EncodeStatusDialogTest, AbortStopsTheEncoderAndLeavesNothingBehind) {
    const std::string output = path("aborted.avi");
    // Checked beforehand, so that the same check after the run says something about this run and
    // not about an older file.
    ASSERT_FALSE(exists(output));
    const std::string shot = vltest::screenshotFolder(g_home.path()) + "/encode-aborted.png";
    // The second position is timestamp 22, which lies in the second third of the film. The preview
    // then holds b.png, the test card, whose many colours the screenshot check below relies on.
    const SRun run = encode("mux.avi", output, videoJob({"a.png", "b.png", "c.png"}, 2.0), 2.0, 2, nullptr, shot);
    ASSERT_TRUE(run.built) << run.buildError;
    EXPECT_TRUE(run.buttonDisabledAfterAbort);
    // The encoder stopped at its next step: no third position was shown.
    EXPECT_EQ(run.shown.size(), 2u);
    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.modalRuns, 1);
    EXPECT_EQ(run.otherModalRuns, 0);
    // The bar is filled at the end of an aborted run too, so a full bar alone does not mean
    // success.
    EXPECT_EQ(run.endGauge, run.endRange);
    EXPECT_EQ(run.endFileLabel, "encoding aborted");
    EXPECT_EQ(run.endPassLabel, "");
    EXPECT_EQ(run.endProgressLabel, "");
    EXPECT_EQ(run.endEstimate, "");
    EXPECT_EQ(run.endButton, "&Close");
    EXPECT_TRUE(run.endButtonEnabled);
    EXPECT_TRUE(run.survivedTitleBarClose);
    EXPECT_FALSE(exists(output));
    EXPECT_TRUE(run.temporaryLeft.empty()) << run.temporaryLeft.front();
    // The last preview, a frame of the test card at 0.8 s, stays in view on
    // the skin's colour 11 at its sides.
    ASSERT_TRUE(run.endShot.IsOk());
    const wxRect& panel = run.previewRect;
    const wxColour background = med::CSkinManager::getInstance()->getColour(11);
    const int middle = panel.y + panel.height / 2;
    EXPECT_EQ(vltest::pixelAt(run.endShot, panel.x + 2, middle), background) << shot;
    EXPECT_EQ(vltest::pixelAt(run.endShot, panel.GetRight() - 2, middle), background);
    // Distinct colours are collected from the middle half of the panel, on every 8th row. The
    // plain red or blue still would give only a few, the test card gives more than 20.
    std::set<unsigned long> colours;
    for (int x = panel.x + panel.width / 4; x < panel.x + panel.width * 3 / 4; ++x) {
        for (int y = panel.y + 4; y < panel.GetBottom() - 4; y += 8) colours.insert(vltest::pixelAt(run.endShot, x, y).GetRGB());
    }
    EXPECT_GT(colours.size(), 20u);
}

TEST_F(EncodeStatusDialogTest, AFailedRunSaysSoLogsTheErrorAndShowsNoMessageBox) {
    // A copy is used because the picture gets deleted during the test, while b.png is needed by
    // others. Overwriting lets the test run again in the same folder.
    std::filesystem::copy_file(path("b.png"), path("gone.png"), std::filesystem::copy_options::overwrite_existing);
    // The log is shared by the suite and grows; its length before the run marks where this run's
    // part starts.
    const size_t logBefore = vltest::readFile(logPath()).size();
    const std::string output = path("failed.avi");
    const std::string shot = vltest::screenshotFolder(g_home.path()) + "/encode-failed.png";
    // gone.png is there while the graph is built and is removed by the beforeRun step, so the
    // build succeeds and the failure comes out of the encoder's work.
    const SRun run = encode("mux.avi", output, videoJob({"a.png", "gone.png", "c.png"}, 2.0), 2.0, 0,
                            [this] { std::filesystem::remove(path("gone.png")); }, shot);
    ASSERT_TRUE(run.built) << run.buildError;
    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.modalRuns, 1);
    EXPECT_EQ(run.otherModalRuns, 0);
    EXPECT_EQ(run.endFileLabel, "encoding failed");
    // The engine's words name the picture, not only the node that failed.
    EXPECT_EQ(run.endEstimate.utf8_string(), "picture " + path("gone.png") + ": No such file or directory");
    EXPECT_EQ(run.endButton, "&Close");
    EXPECT_EQ(run.endGauge, run.endRange);
    EXPECT_FALSE(exists(output));
    EXPECT_TRUE(run.temporaryLeft.empty()) << run.temporaryLeft.front();
    const std::string written = vltest::readFile(logPath()).substr(logBefore);
    // The failing node's words, logged with the framework's log.
    EXPECT_NE(written.find("Exception: " + run.endEstimate.utf8_string()), std::string::npos) << written;
    EXPECT_NE(written.find("plexo log"), std::string::npos) << written;
    ASSERT_TRUE(run.endShot.IsOk());
}

// A film whose file holds less than the clip asks for (an MP4 cut short,
// its index in front) fails the run instead of finishing over black.
TEST_F(EncodeStatusDialogTest, AClipThatRunsOutOfFramesFailsTheRun) {
    const std::string whole = path("cut source.mp4");
    const std::string cut = path("cut clip.mp4");
    // The film has 4 s of single key frames, and the first 30 percent of its bytes are kept,
    // roughly 1.2 s, less than the 2 s the clip asks for. With the index in front the cut file can
    // still be opened. The quotes are needed for the spaces in the names.
    const peru_test::SChildRun made = peru_test::runChild(
        "ffmpeg -v error -y -f lavfi -i testsrc=s=320x240:r=25:d=4 -c:v mpeg4 -g 1 -q:v 5 -movflags +faststart '" +
        whole + "' && head -c $(( $(stat -c %s '" + whole + "') * 3 / 10 )) '" + whole + "' > '" + cut + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string job = "<video><videotracklist duration=\"2.000000\"><track index=\"-100000\" start=\"0\" "
                            "duration=\"2\"><video src=\"" + cut + "\" starttime=\"0\" duration=\"2\"/></track>"
                            "</videotracklist></video>";
    const std::string output = path("cut.avi");
    const SRun run = encode("mux.avi", output, job, 2.0);
    ASSERT_TRUE(run.built) << run.buildError;
    EXPECT_FALSE(run.result);
    ASSERT_EQ(run.modalRuns, 1);
    EXPECT_EQ(run.endFileLabel, "encoding failed");
    // Only part of the message is looked for, as the time up to which the file can be read depends
    // on how ffmpeg laid it out.
    EXPECT_NE(run.endEstimate.Find("can only be read to"), wxNOT_FOUND) << run.endEstimate;
    EXPECT_FALSE(exists(output));
}

// An encoder whose first step raises, and a builder that counts its clean-ups.
class CThrowingEncoder : public peru::CObject, public virtual mge::IEncoder {
public:
    explicit CThrowingEncoder(std::function<void()> raise) : m_raise(std::move(raise)) {}
    // Calls the listener first, as a real encoder step would, and raises afterwards. The error
    // thus reaches the window from the middle of a run. The return is reached only if the given
    // function does not throw.
    bool work(mge::IGraphWorkListener* listener) override {
        listener->onGraphWork(this);
        m_raise();
        return true;
    }

private:
    std::function<void()> m_raise;
};

// The encoder is handed to the window directly, so build is not needed and returns null. The two
// counters show which clean-ups the window asked for and how often.
class CCountingBuilder : public peru::CObject, public virtual mge::IGraphBuilder {
public:
    peru::P<mge::IEncoder> build(mge::VideoStreams, mge::AudioStreams) override { return nullptr; }
    void deleteTemporaryFiles() override { ++temporary; }
    void deleteOutputFiles() override { ++output; }
    int temporary = 0, output = 0;
};

TEST_F(EncodeStatusDialogTest, AnErrorOfEveryFamilyIsLoggedByItsFormatterAndShown) {
    // Static and constexpr, so the lambda in the table below can use it without capturing it.
    static constexpr const char* kLongText =
        "could not connect the commandnode \"command:write\" to the muxxer after the second pass had "
        "written its statistics into the temporary folder";
    // Each row throws one kind of exception and names the header expected in the log and the text
    // expected in the window. The last row repeats the graph error with a text long enough to be
    // wrapped.
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* header;
        const char* shown;
    } cases[] = {
        {"graph", [] { throw mge::CError(1, "Could not add statusnode"); }, "Exception: mge::IError",
         "Could not add statusnode"},
        {"editor", [] { throw med::CError(19, "Could not create folder"); }, "Exception: med::IError",
         "Could not create folder"},
        {"base", [] { throw peru::CError(peru::String("disk full")); }, "Exception: peru::CError", "disk full"},
        {"std", [] { throw std::runtime_error("bad state"); }, "Exception: std::exception", "bad state"},
        {"other", [] { throw 7; }, "Exception: unknown exception", "unknown exception"},
        {"long", [] { throw mge::CError(1, kLongText); }, "Exception: mge::IError", kLongText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t logBefore = vltest::readFile(logPath()).size();
        auto* dialog = new CEncodeStatusDialog(nullptr);
        wxString fileLabel, estimate;
        // The labels are copied inside the loop, since the click at its end lets run return.
        // Expectations are used here and no assertions, so a failure cannot skip that click and
        // leave the loop open.
        CInsideModal inside([&](wxDialog* modal) {
            fileLabel = labelOf(modal, "FilenameLabel");
            estimate = labelOf(modal, "TimeestimationLabel");
            estimate.Replace("\n", " ");
            // A long text is wrapped inside the window, every line of it in view.
            wxWindow* label = modal->FindWindow(XRCID("TimeestimationLabel"));
            // One more than the line breaks: a text wrapped once has one break and two lines.
            const int lines = static_cast<int>(labelOf(modal, "TimeestimationLabel").Freq('\n')) + 1;
            const wxImage shot = vltest::takeSettledScreenshot(vltest::screenshotFolder(g_home.path()) +
                                                               "/encode-error-" + c.name + ".png");
            const wxRect rect = label->GetScreenRect();
            EXPECT_TRUE(modal->GetScreenRect().Contains(rect));
            // The label must be at least as tall as its lines together; a height fixed for a
            // single line would cut off the rest.
            EXPECT_GE(rect.height, lines * label->GetCharHeight());
            // As many bands of text rows on screen as the label has lines.
            int bands = 0;
            bool inBand = false;
            for (int y = rect.y; y <= rect.GetBottom(); ++y) {
                bool ink = false;
                // Dark pixels count as text, with red below 100. The inner loop stops at the first
                // one, as a single dark pixel is enough to mark the row.
                for (int x = rect.x; x <= rect.GetRight() && !ink; ++x) ink = vltest::pixelAt(shot, x, y).Red() < 100;
                // A band starts where a row with ink follows one without, so rows in the order
                // blank, ink, ink, blank, ink make two bands.
                if (ink && !inBand) ++bands;
                inBand = ink;
            }
            EXPECT_EQ(bands, lines);
            click(modal, "AbortButton");
        });
        auto builder = peru::makeObject<CCountingBuilder>();
        auto encoder = peru::makeObject<CThrowingEncoder>(c.raise);
        EXPECT_FALSE(dialog->run(builder.get(), encoder.get(), "/nowhere/x.avi"));
        dialog->Destroy();
        EXPECT_EQ(inside.statusDialogs, 1);
        EXPECT_EQ(inside.otherDialogs, 0);
        // A failed run must ask for both clean-ups exactly once, whichever exception ended it.
        EXPECT_EQ(builder->temporary, 1);
        EXPECT_EQ(builder->output, 1);
        EXPECT_EQ(fileLabel, "encoding failed");
        EXPECT_EQ(estimate, c.shown);
        const std::string written = vltest::readFile(logPath()).substr(logBefore);
        EXPECT_NE(written.find(c.header), std::string::npos) << written;
    }
    // The user's abort stays an abort, whatever the last step raised.
    auto* dialog = new CEncodeStatusDialog(nullptr);
    wxString fileLabel;
    CInsideModal inside([&](wxDialog* modal) {
        fileLabel = labelOf(modal, "FilenameLabel");
        click(modal, "AbortButton");
    });
    auto builder = peru::makeObject<CCountingBuilder>();
    // The click comes before the throw within the same step, so the window is already marked as
    // aborted when the error arrives, and the result must read as an abort.
    auto encoder = peru::makeObject<CThrowingEncoder>([dialog] {
        click(dialog, "AbortButton");
        throw mge::CError(1, "stopped");
    });
    EXPECT_FALSE(dialog->run(builder.get(), encoder.get(), "/nowhere/x.avi"));
    dialog->Destroy();
    EXPECT_EQ(fileLabel, "encoding aborted");
    EXPECT_EQ(builder->output, 1);
    // Handles the deletions queued by the Destroy calls above before the test ends.
    vltest::pumpEvents(20);
}

// --- the window without an encoder ----------------------------------------

class StatusDialogTest : public ::testing::Test {
protected:
    // Loaded here as well, so this suite does not depend on the other one having run first, for
    // example under a test filter.
    static void SetUpTestSuite() { ASSERT_TRUE(CRivazAdozezApp::getInstance()->loadXrcResources()); }
    void SetUp() override {
        m_dialog = new CEncodeStatusDialog(nullptr);
        // The window reads its time from m_now, so a test moves the clock by assigning to it and
        // no test has to wait.
        m_dialog->setClock([this] { return m_now; });
    }
    void TearDown() override {
        m_dialog->Destroy();
        vltest::pumpEvents(20);
    }
    // The encode process posts its events instead of calling the window. No event loop runs in
    // these tests, so queued events have to be delivered by hand before the controls are read.
    void dispatch() { wxTheApp->ProcessPendingEvents(); }
    wxString estimate() const { return labelOf(m_dialog, "TimeestimationLabel"); }

    CEncodeStatusDialog* m_dialog = nullptr;
    long m_now = 1000;
};

TEST_F(StatusDialogTest, TimeEstimateWaitsHalfAMinuteThenNeverRisesUntilItReachedNothing) {
    struct SStep {
        long at;  // seconds after the first progress
        double fraction;
        const char* expected;
    };
    // The time left is elapsed / fraction - elapsed, cut to whole minutes: 60 s at 0.25 makes 240
    // s in all and 180 s left, 3 minutes. 90 s at 0.40 leaves 135 s, shown as 2. At 30 s there is
    // still no text, so the wait ends only after that. 120 s at 0.30 leaves 280 s, shown as 4.
    const SStep steps[] = {
        {0, 0.01, ""},
        {10, 0.05, ""},
        {30, 0.10, ""},
        {60, 0.25, "3 minutes remaining..."},
        // 70 s for 0.15: 466 s in all, 6 minutes left, but 3 was shown.
        {70, 0.15, "3 minutes remaining..."},
        {90, 0.40, "2 minutes remaining..."},
        {100, 0.55, "one minute remaining..."},
        {110, 0.90, "less than a minute remaining..."},
        // After nothing was left a larger value shows again.
        {120, 0.30, "4 minutes remaining..."},
        // Nothing done yet: nothing to tell from.
        {130, 0.0, ""},
        {140, -0.1, ""},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE(step.at);
        // The first step puts the clock at 1000, and the elapsed time of the later steps is
        // counted from that first progress. The steps share one window, as its last shown estimate
        // limits the next.
        m_now = 1000 + step.at;
        m_dialog->updateProgress(step.fraction);
        EXPECT_EQ(estimate(), step.expected);
    }
}

TEST_F(StatusDialogTest, FractionTenthsFillTheBarAndTheLabel) {
    const struct {
        double fraction;
        int gauge;
        const char* label;
    } cases[] = {{0.0, 0, "0% processed"}, {0.423, 42, "42% processed"}, {0.4, 40, "40% processed"},
                 {1.0, 100, "100% processed"}};
    // The bar and the label show the same whole percentage; 0.423 appears as 42 in both. The third
    // row goes back from 42 to 40, so a direct update may lower the bar.
    for (const auto& c : cases) {
        m_dialog->updateProgress(c.fraction);
        EXPECT_EQ(gaugeOf(m_dialog)->GetValue(), c.gauge);
        EXPECT_EQ(labelOf(m_dialog, "ProgressLabel"), c.label);
    }
}

TEST_F(StatusDialogTest, OnlyEveryEleventhTimestampMovesTheBar) {
    // A single pass over 0.5 s, so a timestamp's share of the bar is simply time / 0.5.
    auto process = med::createEncodeProcess(m_dialog, false, 0.5);
    // Serves as an identity only. There is no node at this address, so the code under test may
    // compare the pointer but must not follow it.
    PlexoNode* node = reinterpret_cast<PlexoNode*>(0x10);
    // A movie of 10 frames.
    for (int frame = 0; frame < 10; ++frame) process->onProgressTimestamp(node, frame * 0.04);
    dispatch();
    EXPECT_EQ(gaugeOf(m_dialog)->GetValue(), 0);
    EXPECT_EQ(labelOf(m_dialog, "ProgressLabel"), "");
    EXPECT_EQ(labelOf(m_dialog, "PassLabel"), "");
    // The 11th is shown, then again the 22nd.
    process->onProgressTimestamp(node, 0.25);
    dispatch();
    EXPECT_EQ(gaugeOf(m_dialog)->GetValue(), 50);
    EXPECT_EQ(labelOf(m_dialog, "ProgressLabel"), "50% processed");
    EXPECT_EQ(labelOf(m_dialog, "PassLabel"), "(Analyzing video)");
    // Timestamps 12 to 21. The bar stays at 50 although their 0.375 s stands for 75; the next call
    // is the 22nd and moves it.
    for (int frame = 0; frame < 10; ++frame) process->onProgressTimestamp(node, 0.375);
    dispatch();
    EXPECT_EQ(gaugeOf(m_dialog)->GetValue(), 50);
    process->onProgressTimestamp(node, 0.375);
    dispatch();
    EXPECT_EQ(gaugeOf(m_dialog)->GetValue(), 75);
}

TEST_F(StatusDialogTest, FractionsOfOneAndOfTwoPasses) {
    PlexoNode* first = reinterpret_cast<PlexoNode*>(0x10);
    PlexoNode* second = reinterpret_cast<PlexoNode*>(0x20);
    const struct {
        bool twoPass;
        PlexoNode* node;
        // In two passes the first gives 0.4 * t / 2 and the second 0.4 + 0.6 * t / 2. So 1.9 s in
        // the first is 0.38, and 1.0 s in the second is 0.7.
        double time, fraction;
        bool secondPass;
    } steps[] = {
        // One pass: t / duration, clamped.
        {false, first, 1.0, 0.5, false},
        {false, first, 2.0, 1.0, false},
        {false, first, 3.0, 1.0, false},
        {false, first, -1.0, 0.0, false},
        // Two passes over 2 s.
        {true, first, 0.0, 0.0, false},
        {true, first, 1.0, 0.2, false},
        {true, first, 2.0, 0.4, false},
        // A falling time of the first node itself is no second pass.
        {true, first, 1.5, 0.3, false},
        {true, first, 1.9, 0.38, false},
        // The second node's time falls: the second pass.
        {true, second, 0.0, 0.4, true},
        {true, second, 1.0, 0.7, true},
        {true, second, 2.0, 1.0, true},
        {true, second, 2.5, 1.0, true},
    };
    peru::P<CReelforgeEncodeProcess> process;
    // Starts as the opposite of the first row's flag, so the first row creates a process. Later
    // rows reuse it until the flag changes, because the pass is found from the timestamps that
    // came before.
    bool twoPass = !steps[0].twoPass;
    for (const auto& s : steps) {
        if (s.twoPass != twoPass) {
            twoPass = s.twoPass;
            // No window is given. With 4 and 9 timestamps neither process gets to its 11th, the
            // first one that would be shown.
            process = med::createEncodeProcess(nullptr, twoPass, 2.0);
        }
        SCOPED_TRACE(s.time);
        // Must come before the two questions below: the timestamp is what may switch the process
        // to the second pass, and the fraction depends on the pass.
        process->onProgressTimestamp(s.node, s.time);
        EXPECT_EQ(process->isSecondPass(), s.secondPass);
        EXPECT_NEAR(process->fractionAt(s.time), s.fraction, 1e-9);
    }
    // No length: no progress, and no division by it.
    EXPECT_EQ(med::createEncodeProcess(nullptr, true, 0.0)->fractionAt(1.0), 0.0);
}

TEST_F(StatusDialogTest, PositionEventsCarryThePassAndWindowsMediaSwitchesOnce) {
    auto process = med::createEncodeProcess(m_dialog, true, 2.0);
    PlexoNode* first = reinterpret_cast<PlexoNode*>(0x10);
    PlexoNode* second = reinterpret_cast<PlexoNode*>(0x20);
    std::vector<int> gauges;
    std::vector<wxString> passes;
    // Delivers the events after each timestamp and samples the window every time, so a short drop
    // of the bar or a brief change of label is recorded.
    auto report = [&](PlexoNode* node, double time) {
        process->onProgressTimestamp(node, time);
        dispatch();
        gauges.push_back(gaugeOf(m_dialog)->GetValue());
        passes.push_back(labelOf(m_dialog, "PassLabel"));
    };
    // Both chains start together, the second stops early and goes on after
    // the first pass; a late frame of the first node changes nothing.
    for (int frame = 0; frame < 50; ++frame) {
        report(first, frame * 0.04);
        // These three reports repeat the first node's current time, so the time does not fall and
        // the pass stays 1. The second node's next one is 0.12 s after the first node's 1.96 s,
        // and that fall starts the second pass.
        if (frame < 3) report(second, frame * 0.04);
    }
    for (int frame = 3; frame < 50; ++frame) {
        report(second, frame * 0.04);
        // A leftover 1.96 s from the first node arrives when the second is at 0.4 s. The next
        // report of the second node is a fall again, but it must not start anything new.
        if (frame == 10) report(first, 1.96);
    }
    EXPECT_TRUE(std::is_sorted(gauges.begin(), gauges.end()));
    int changes = 0;
    for (size_t i = 1; i < passes.size(); ++i) changes += passes[i] != passes[i - 1] ? 1 : 0;
    EXPECT_EQ(changes, 2);  // "-" to the first pass, then to the second
    EXPECT_EQ(passes.back(), "(Creating video)");
    // The last position shown lies a few frames before the end. Around 1.88 s it is 0.4 + 0.6 *
    // 0.94 = 0.964, a bar of 96.
    EXPECT_GE(gauges.back(), 95);
}

TEST_F(StatusDialogTest, TheTitleBarCannotCloseIt) {
    m_dialog->Show();
    vltest::pumpEvents(20);
    // Close returns false when the window's handler vetoes the request.
    EXPECT_FALSE(m_dialog->Close());
    vltest::pumpEvents(20);
    EXPECT_TRUE(m_dialog->IsShown());
    // Abort only marks the run and disables the button.
    click(m_dialog, "AbortButton");
    // Outside a modal end state the click does not close the window. The mark is there for a
    // running encode to find, and the disabled button keeps the user from asking twice.
    EXPECT_TRUE(m_dialog->isAborted());
    EXPECT_FALSE(m_dialog->FindWindow(XRCID("AbortButton"))->IsEnabled());
    EXPECT_TRUE(m_dialog->IsShown());
}

// Rows of 4 pixels, each row one colour (blue, green, red, 0 in memory order).
std::vector<uint8_t> rows(const std::vector<wxColour>& colours, int width) {
    // The rows are packed without padding, 4 bytes a pixel, so the line distance that goes with
    // them is width * 4.
    std::vector<uint8_t> pixels;
    for (const wxColour& c : colours) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(c.Blue());
            pixels.push_back(c.Green());
            pixels.push_back(c.Red());
            pixels.push_back(0);
        }
    }
    return pixels;
}

TEST_F(StatusDialogTest, PictureEventsCopyRowsUprightAndClonesOwnTheirBuffer) {
    const int width = 3;
    // A bottom-up picture: the last row in memory is the top one.
    const std::vector<uint8_t> memory = rows({*wxBLUE, *wxGREEN, *wxRED}, width);
    const int line = width * 4;
    // The pointer is set to the third row, 24 bytes in, and the distance is -12. Reading line by
    // line walks backwards through memory and gives red, green, blue from the top.
    auto* event = new CEncodeStatusSetPictureEvent(width, 3, memory.data() + 2 * line, -line);
    ASSERT_NE(event->getPixels(), nullptr);
    // The copy is stored top-down, so its distance is positive whatever the sign of the source's.
    EXPECT_EQ(event->getLineDistance(), 12);
    const std::vector<uint8_t> upright = rows({*wxRED, *wxGREEN, *wxBLUE}, width);
    EXPECT_TRUE(std::equal(upright.begin(), upright.end(), event->getPixels()));
    // wxWidgets clones an event when it is queued, so the clone is what a window receives from
    // another thread or a later loop.
    std::unique_ptr<wxEvent> clone(event->Clone());
    auto* copy = dynamic_cast<CEncodeStatusSetPictureEvent*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getPixels(), event->getPixels());
    // Deleted before the clone is looked at: a clone that shared the pixels would now point to
    // freed memory.
    delete event;
    EXPECT_EQ(copy->GetId(), 6358);
    EXPECT_EQ(copy->getWidth(), 3);
    EXPECT_EQ(copy->getHeight(), 3);
    EXPECT_EQ(copy->getLineDistance(), 12);
    EXPECT_TRUE(std::equal(upright.begin(), upright.end(), copy->getPixels()));

    // Shown upright: red on top, blue at the bottom.
    m_dialog->ProcessEvent(*copy);
    const wxBitmap* shown = m_dialog->getPreviewDisplay()->getScaledImage();
    ASSERT_NE(shown, nullptr);
    const wxImage image = shown->ConvertToImage();
    // The three samples lie on the top row, the middle and the bottom row, inside a band each and
    // away from the borders where scaling may mix colours.
    EXPECT_EQ(vltest::pixelAt(image, image.GetWidth() / 2, 0), *wxRED);
    EXPECT_EQ(vltest::pixelAt(image, image.GetWidth() / 2, image.GetHeight() / 2), *wxGREEN);
    EXPECT_EQ(vltest::pixelAt(image, image.GetWidth() / 2, image.GetHeight() - 1), *wxBLUE);

    // Position events copy both values.
    CEncodeStatusSetPositionEvent position(0.25, 2);
    std::unique_ptr<wxEvent> positionClone(position.Clone());
    auto* positionCopy = dynamic_cast<CEncodeStatusSetPositionEvent*>(positionClone.get());
    ASSERT_NE(positionCopy, nullptr);
    EXPECT_EQ(positionCopy->GetId(), 6357);
    EXPECT_EQ(positionCopy->getFraction(), 0.25);
    EXPECT_EQ(positionCopy->getPass(), 2);
}

TEST_F(StatusDialogTest, EmptyOrHugePicturesShowNothing) {
    // 16 bytes are just enough for 2 by 2 pixels. The row with a width of 20000 must therefore be
    // refused before anything is copied, or the copy would read far past the buffer.
    const std::vector<uint8_t> pixels(16, 0xff);
    const struct {
        int width, height;
        const uint8_t* data;
    } cases[] = {{0, 2, pixels.data()}, {2, -1, pixels.data()}, {2, 2, nullptr}, {20000, 1, pixels.data()}};
    for (const auto& c : cases) {
        CEncodeStatusSetPictureEvent event(c.width, c.height, c.data, 8);
        EXPECT_EQ(event.getPixels(), nullptr);
        m_dialog->ProcessEvent(event);
        // The window is new for each test and has shown no picture yet, so null means that the
        // event was ignored, not that an older picture was kept.
        EXPECT_EQ(m_dialog->getPreviewDisplay()->getScaledImage(), nullptr);
    }
    // The listener posts nothing for them.
    auto process = med::createEncodeProcess(m_dialog, false, 1.0);
    process->onPicture(2, 2, nullptr, 8);
    process->onPicture(-2, 2, pixels.data(), 8);
    dispatch();
    EXPECT_EQ(m_dialog->getPreviewDisplay()->getScaledImage(), nullptr);
}

TEST_F(StatusDialogTest, ScreenshotShowsThePreviewOnTheSkinBackground) {
    m_dialog->Show();
    // A 4:3 picture in a wider panel: the skin's colour 11 shows at its sides.
    const int width = 160, height = 120;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        // Red above and green below, so a picture drawn upside down would be noticed.
        const wxColour colour = y < height / 2 ? wxColour(220, 40, 40) : wxColour(40, 200, 60);
        const std::vector<uint8_t> row = rows({colour}, width);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    auto process = med::createEncodeProcess(m_dialog, false, 1.0);
    process->onPicture(width, height, pixels.data(), width * 4);
    // Takes the place of an encoder step: the picture was only posted, and this call gives the
    // window its turn before the screenshot.
    m_dialog->onGraphWork(nullptr);
    const std::string shot = vltest::screenshotFolder(g_home.path()) + "/encode-status.png";
    const wxImage image = vltest::takeSettledScreenshot(shot);
    ASSERT_TRUE(image.IsOk());
    const wxRect panel = m_dialog->FindWindow(XRCID("PreviewPanel"))->GetScreenRect();
    const wxColour background = med::CSkinManager::getInstance()->getColour(11);
    const wxColour red(220, 40, 40), green(40, 200, 60);
    int backgroundCount = 0, redCount = 0, greenCount = 0, redBelowGreen = 0;
    // The start values lie outside any panel. If a colour were missing, the comparison at the end
    // would pass by itself, which is why the counts are checked before it.
    int lowestRed = -1, highestGreen = 1 << 20;
    for (int y = panel.y; y <= panel.GetBottom(); ++y) {
        for (int x = panel.x; x <= panel.GetRight(); ++x) {
            // Exact comparison works because both halves are plain areas; scaling can mix colours
            // only where they meet, and such pixels match none of the three.
            const wxColour c = vltest::pixelAt(image, x, y);
            if (c == background) ++backgroundCount;
            if (c == red) {
                ++redCount;
                lowestRed = std::max(lowestRed, y);
            }
            if (c == green) {
                ++greenCount;
                highestGreen = std::min(highestGreen, y);
            }
        }
    }
    (void)redBelowGreen;
    const int area = panel.width * panel.height;
    // The picture fills the panel's height at 4:3; the rest is background.
    EXPECT_GT(redCount, area / 4) << shot;
    EXPECT_GT(greenCount, area / 4);
    EXPECT_GT(backgroundCount, area / 10);
    // Screen rows count downwards, so the lowest red row must have a smaller y than the highest
    // green one.
    EXPECT_LT(lowestRed, highestGreen);
}

}  // namespace
