// The disc production dialog under Xvfb: the real engine authors a short
// slideshow, the real burn handler writes it to libburn's file-backed
// pseudo-drives, and the images are judged by isoinfo and lsdvd. A recording
// handler in front of the real one plays what a pseudo-drive cannot: a refused
// erase, failed ends, thrown errors. Labels, the gauge and the preview are fed
// with records of the test's own; the preview is judged by pixels, on screen too.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "appbase/tests/DialogTestSupport.h"
#include "appbase/tests/ScreenSupport.h"
#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "appbase/wxutil/LogManager.h"
#include "base/object/Cast.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/SkinManager.h"
#include "editor/media/ReelforgeError.h"
#include "editor/media/ReelforgeHandler.h"
#include "editor/media/ReelforgeWriter.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/ReelforgeEncodeStatusDialog.h"
#include "platform/zorv/zorv.h"

namespace {

namespace fs = std::filesystem;
using common::kiln::wx::CProjectWriteEvent;
using common::kiln::wx::wxEVT_KILN_WRITE_FINISHED;
using common::kiln::wx::wxEVT_KILN_WRITE_PROGRESS;
using common::kiln::wx::wxEVT_KILN_WRITE_STARTED;
using med::CReelforgeEncodeStatusDialog;
using med::CRivazAdozezApp;
using med::IKilnHandler;

// The slash is part of the value, because names are appended to it directly.
const std::string kData = BUILT_DATA_DIR "/";
constexpr int64_t kMiB = 1048576;
// Has to match the job of the tests: two pictures of one second and a tone of two. The length of
// the authored title is compared with it.
constexpr double kJobSeconds = 2.0;

// Defined before the environment below, which uses it. Objects of one source file are initialised
// in the order they are written.
vltest::CTempFolder g_home;
// An initialiser and not a fixture, so that the folders, drives and hooks are set before the
// services object is first asked for. The variables have to be in place before the toolkit and the
// burning library read them.
const bool g_environment = [] {
    ::setenv("TMPDIR", g_home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_home / "config").c_str(), 1);
    // Only the pseudo-drives of each test, never the machine's own.
    ::setenv("VISTALUME_BURN_SCAN", "0", 1);
    ::setenv("VISTALUME_BURN_DRIVES", "", 1);
    // The desktop's opener is a script of the test's own: it notes what it was asked to open.
    const std::string bin = g_home / "bin";
    std::filesystem::create_directories(bin);
    // The script writes to another name and then renames, so the file appears under its final name
    // with its whole content. The test that waits for it to exist can read it at once.
    vltest::writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + (g_home / "opened.part") + "'\nmv '" +
                                             (g_home / "opened.part") + "' '" + (g_home / "opened.txt") + "'\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    ::setenv("PATH", (bin + ":" + ::getenv("PATH")).c_str(), 1);
    // The services object makes its engine handler and plug-in catalogue through these hooks, here
    // from the built plug-in and the data folder of the build.
    med::SServiceHooks& hooks = CRivazAdozezApp::hooks();
    hooks.makeReelforgeHandler = []() -> peru::P<peru::IBase> {
        return peru::makeObject<med::CReelforgeHandler>(REELFORGE_PLUGIN_PATH);
    };
    hooks.makePluginManager = []() -> peru::P<peru::IBase> {
        auto catalogue = peru::makeObject<med::CPluginManager>(wxString::FromUTF8(kData + "animations"),
                                                               wxString::FromUTF8(kData + "filter"));
        // Checked when the catalogue is made: a data folder without the needed plug-ins is
        // reported here and not as an odd failure of the engine later.
        EXPECT_TRUE(catalogue->hasNeededPlugins());
        return catalogue;
    };
    return wxutil::installStringLocalizer();
}();
// Registered before the tests run, as the dialogs need a display. The test framework owns the
// object and deletes it.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

std::string utf8(const wxString& text) { return text.utf8_string(); }

// Made on first use and kept until the program ends, because the job every test authors names the
// pictures and the sound in it by path. A test's own folder would be gone too early.
vltest::CTempFolder& shared() {
    static vltest::CTempFolder folder;
    return folder;
}

// The status stays at -1 for a command that could not be started or was ended by a signal, so it
// never passes for a success.
struct SRun {
    int status = -1;
    std::string out;
};

SRun run(const std::string& command) {
    SRun r;
    // Error output is dropped, so only what the tools print as their result is parsed.
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The burn handler's calls, passed on to the real one unless the script takes them.
class CRecordingKiln : public peru::CObject, public virtual IKilnHandler {
public:
    explicit CRecordingKiln(const peru::P<IKilnHandler>& real) : m_pReal(real) {}

    // The names of the calls whose order the tests compare, in the order they came. The other
    // calls are passed on without a note, so reading the kind of a drive, for example, does not
    // disturb a comparison.
    std::vector<std::string> calls;
    // What the dialog was told, after a scripted capacity has replaced the real one.
    std::vector<int64_t> capacities;
    // Scripts.
    int emptyAnswer = -1, erasableAnswer = -1;  // -1: the real answer
    // Below zero the drive's own capacity is used; 0 is therefore a scripted answer, that of a
    // disc with no room.
    int64_t capacity = -1;
    // The three ways a start goes wrong: a false answer, and an error thrown out of the erase or
    // the write. They act before the real handler is touched, so nothing reaches the image.
    bool eraseRefused = false, throwOnErase = false, throwOnWrite = false;
    // A finished event of the script's own instead of the real job: success, cancelled.
    bool scriptErase = false, scriptWrite = false;
    // Shared by the scripted erase and the scripted write. They only count when one of those is
    // on.
    bool scriptedSuccess = true, scriptedCancelled = false;

    wxArrayString getDriveNames() override { return m_pReal->getDriveNames(); }
    void openTray(int drive) override { m_pReal->openTray(drive); }
    void closeTray(int drive) override {
        calls.push_back("closeTray");
        m_pReal->closeTray(drive);
    }
    wxString getLogText() override { return m_pReal->getLogText(); }
    wxString getSystemInfoText() override { return m_pReal->getSystemInfoText(); }
    int checkDisc(int drive) override { return m_pReal->checkDisc(drive); }
    bool hasMediumType4To11(int drive) override { return m_pReal->hasMediumType4To11(drive); }
    bool hasMediumType1To3(int drive) override { return m_pReal->hasMediumType1To3(drive); }
    bool isDiscErasable(int drive) override {
        calls.push_back("isDiscErasable");
        return erasableAnswer >= 0 ? erasableAnswer != 0 : m_pReal->isDiscErasable(drive);
    }
    bool isDiscEmpty(int drive) override {
        calls.push_back("isDiscEmpty");
        return emptyAnswer >= 0 ? emptyAnswer != 0 : m_pReal->isDiscEmpty(drive);
    }
    // The real handler is asked even if the answer is scripted, so the drive goes through the same
    // steps in both cases.
    int64_t getFreeBytesOnDisc(int drive) override {
        calls.push_back("getFreeBytesOnDisc");
        const int64_t real = m_pReal->getFreeBytesOnDisc(drive);
        capacities.push_back(capacity >= 0 ? capacity : real);
        return capacities.back();
    }
    int getMaxTitleLength(int drive) override { return m_pReal->getMaxTitleLength(drive); }
    int getDriveKind(int drive) override { return m_pReal->getDriveKind(drive); }
    bool setDriveTarget(int drive, const wxString& path, int64_t capacity) override {
        return m_pReal->setDriveTarget(drive, path, capacity);
    }
    wxString getDriveTarget(int drive) override { return m_pReal->getDriveTarget(drive); }
    wxArrayDouble getWriteSpeeds(int drive) override { return m_pReal->getWriteSpeeds(drive); }
    // The call is noted before the script decides, so a refused or throwing erase is still seen in
    // the calls. An error wins over a refusal, and a refusal over a scripted end.
    bool eraseDisc(int drive, wxEvtHandler* events, double speed) override {
        calls.push_back("eraseDisc");
        if (throwOnErase) throw med::CError(18, "could not cast IDisc to IDataDisc");
        if (eraseRefused) return false;
        if (scriptErase) return post(events);
        return m_pReal->eraseDisc(drive, events, speed);
    }
    // Like the erase, but without a refusal. The scripted end writes nothing, which lets a test
    // check that the image stayed untouched.
    bool writeVideoTS(int drive, const wxFileName& folder, wxEvtHandler* events, double speed,
                      const wxString& title) override {
        calls.push_back("writeVideoTS");
        if (throwOnWrite) throw med::CError(18, "could not cast IDisc to IDataDisc");
        if (scriptWrite) return post(events);
        return m_pReal->writeVideoTS(drive, folder, events, speed, title);
    }

private:
    // Plays a burn without a drive: started, half way, finished. The events are queued and not
    // processed here, so the dialog gets them after the call has returned, as it would from a burn
    // thread. True means only that the job started; its end is told by the last event.
    bool post(wxEvtHandler* events) {
        auto* started = new CProjectWriteEvent(wxEVT_KILN_WRITE_STARTED);
        started->setProgress(1.0);
        // The queue takes over each event, so they are made with new and not deleted here.
        wxQueueEvent(events, started);
        auto* progress = new CProjectWriteEvent(wxEVT_KILN_WRITE_PROGRESS);
        progress->setProgress(0.5);
        wxQueueEvent(events, progress);
        auto* finished = new CProjectWriteEvent(wxEVT_KILN_WRITE_FINISHED);
        finished->setProgress(3.0);
        // Success and cancelled are separate: the cancelled case leaves success at true and still
        // expects the dialog to show a failure.
        finished->setSuccess(scriptedSuccess);
        finished->setCancelled(scriptedCancelled);
        wxQueueEvent(events, finished);
        return true;
    }

    peru::P<IKilnHandler> m_pReal;
};

// The dialog with what it showed along the way: each new text of the message
// label, the preview pictures drawn, and a hook on each burn thread start.
class CObservedDialog : public CReelforgeEncodeStatusDialog {
public:
    using CReelforgeEncodeStatusDialog::CReelforgeEncodeStatusDialog;

    // Only changes are kept, so a text that stays through many progress events appears once. Tests
    // compare the whole list to see that no step was shown in between.
    std::vector<std::string> messages;
    int pictures = 0;
    int starts = 0;
    // Switched on just before the run and off after it, so texts set while the dialog is made or
    // taken down are not recorded.
    bool observing = false;
    std::function<void(CObservedDialog*)> onStarted;

    // What the event is gets read first and the counting is done after the dialog has handled it.
    // The note at the end then sees the label as the handler left it.
    bool ProcessEvent(wxEvent& event) override {
        const bool picture = event.GetId() == kImageEventId;
        const bool started = event.GetEventType() == wxEVT_KILN_WRITE_STARTED;
        const bool handled = CReelforgeEncodeStatusDialog::ProcessEvent(event);
        if (picture) ++pictures;
        if (started) {
            ++starts;
            // Put off until this event is done, because the hook may click and pump events of its
            // own, which must not happen inside the handling of the start.
            if (onStarted) CallAfter([this] { onStarted(this); });
        }
        note();
        return handled;
    }
    void note() {
        if (!observing) return;
        const std::string text = utf8(label("MessageLabel"));
        if (messages.empty() || messages.back() != text) messages.push_back(text);
    }
    // Looks for the name as a text first and as a button second. "?" stands for a control that is
    // missing or of another kind, so a comparison fails with a readable text instead of a null
    // pointer.
    wxString label(const char* name) const {
        if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(XRCID(name)))) return text->GetLabel();
        if (auto* button = dynamic_cast<wxButton*>(FindWindow(XRCID(name)))) return button->GetLabel();
        return "?";
    }
    wxGauge* gauge() const { return dynamic_cast<wxGauge*>(FindWindow(XRCID("ProgressBar"))); }
    wxButton* button() const { return dynamic_cast<wxButton*>(FindWindow(XRCID("AbortButton"))); }
};

// A real click on the dialog's button, once it is on the screen.
void clickButton(CObservedDialog* dialog) {
    // The simulator sends the pointer to a place on the screen, whatever window is there. The
    // button must therefore be shown and the window given a moment to settle before its rectangle
    // is read; otherwise the click would land elsewhere.
    wxButton* button = dialog->button();
    ASSERT_TRUE(vltest::pumpEventsUntil([&] { return button->IsShownOnScreen(); }));
    vltest::pumpEvents(150);
    wxUIActionSimulator sim;
    const wxRect rect = button->GetScreenRect();
    sim.MouseMove(rect.GetPosition() + wxSize(rect.width / 2, rect.height / 2));
    // Lets the button notice the pointer before the press arrives.
    vltest::pumpEvents(50);
    sim.MouseClick();
}

// What one run left behind, read while the dialog still existed. The starting values are ones a
// passing test would not expect, so a field that was never filled shows up.
struct SOutcome {
    bool result = false;
    bool threw = false;
    int errorCode = -1;
    // Starts as true, since the tests expect the dialog to be hidden until the first report.
    bool shownBeforeRun = true;
    // Set when the outcome was shown modally. The texts and gauge values below are taken at that
    // moment and stay at their defaults if the run ended without it; the state is read either way.
    bool modal = false;
    std::vector<std::string> messages;
    std::string message, button, progress, time;
    bool messageShownWhole = false;  // the label is as large as its text
    // The result's place as shown, empty while hidden; whether "Open folder" shows.
    std::string where;
    bool openFolderShown = false;
    int gauge = -1, range = -1, state = -1, pictures = 0;
    // Names of the folders still in the temporary folder once the dialog is gone. A run has to
    // remove its own whichever way it ends.
    std::vector<std::string> jobFoldersLeft;
};

// Runs whole jobs on the dialog. The job is written once for the suite; a log and a folder for
// images are made for each test. runDialog drives the dialog and returns what it showed, and the
// static readers then judge the image with outside tools.
class DiscStatus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            // A fatal assertion only leaves the function it stands in, so the work is in a
            // function of its own. An error of the program thrown there is turned into a failure
            // with its code and text, rather than ending the test program.
            prepare();
        } catch (const med::IError& e) {
            FAIL() << e.getCode() << " " << (e.getString() ? e.getString() : "");
        }
    }
    static void prepare() {
        CRivazAdozezApp* services = CRivazAdozezApp::getInstance();
        ASSERT_TRUE(services);
        ASSERT_TRUE(services->loadXrcResources());
        // The ratio and the norm are set before the job is written, as the writer is given these
        // services.
        services->setAspectRatio(2);
        services->setTvNorm(1);
        s_job = writeJob(services);
    }

    // Two small pictures of a second each and their music: the job every run authors.
    static std::string writeJob(CRivazAdozezApp* services) {
        // Writes the job with the program's own writer, so the engine gets what the editor would
        // give it and not a text that only resembles it.
        auto writer = peru::makeObject<med::CTracklistSlideshowXmlWriter>(false, services);
        const char* colours[] = {"red", "lime"};
        for (int i = 0; i < 2; ++i) {
            const std::string picture = shared() / ("p" + std::to_string(i) + ".png");
            EXPECT_EQ(run("ffmpeg -v error -y -f lavfi -i color=c=" + std::string(colours[i]) +
                          ":s=160x120 -frames:v 1 '" + picture + "'")
                          .status,
                      0);
            // Picture i starts at second i and lasts one second, so the two follow each other
            // without a gap.
            writer->writePicture(wxFileName(wxString::FromUTF8(picture)), i, 1, 0, nullptr);
        }
        const std::string music = shared() / "tone.wav";
        EXPECT_EQ(run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 '" + music +
                      "'")
                      .status,
                  0);
        // The sound list is cleared before the tone is added, so the job holds the tone alone.
        writer->clearAudioTrack(false);
        writer->writeMusic(wxFileName(wxString::FromUTF8(music)), kJobSeconds);
        return utf8(writer->getXML());
    }

    void SetUp() override {
        m_services = CRivazAdozezApp::getInstance();
        m_log = m_dir / "med.log";
        // A log in the test's own folder, so a test that reads the log finds the lines of its own
        // run only.
        m_services->setLogManager(peru::makeObject<wxutil::CLogManager>(wxString::FromUTF8(m_log), "1.0", "test"));
    }
    // The services object outlives the test and its folder, so it must not keep writing to a log
    // there.
    void TearDown() override { m_services->setLogManager(nullptr); }

    peru::P<IKilnHandler> realKiln(const std::string& drives) {
        ::setenv("VISTALUME_BURN_DRIVES", drives.c_str(), 1);
        // The drives are read from the variable, which therefore has to be set before the handler
        // is made. A handler made earlier keeps the drives it found.
        return med::createKilnHandler();
    }

    std::vector<std::string> jobFolders() const {
        std::vector<std::string> folders;
        std::error_code ec;
        // With the error code a temporary folder that does not exist yet gives an empty list
        // instead of an exception.
        for (const auto& entry : fs::directory_iterator(utf8(m_services->getTempDir().GetPath()), ec))
            if (entry.is_directory()) folders.push_back(entry.path().filename());
        return folders;
    }

    // One whole job on a new dialog; firstReport runs inside the engine's first report.
    SOutcome runDialog(const peru::P<IKilnHandler>& kiln, bool menu,
                       std::function<void(CObservedDialog*)> firstReport = {},
                       std::function<void(CObservedDialog*)> started = {},
                       const peru::P<med::CReelforgeHandler>& engine = nullptr, const std::string& title = "HOLIDAYS",
                       const std::string& job = s_job) {
        // The order matters from here on: the handlers are set first, the outcome's script is in
        // place before the run that waits for it, and the dialog is taken down before the leftover
        // folders are counted.
        SOutcome outcome;
        auto* dialog = new CObservedDialog(nullptr);
        dialog->setKilnHandler(kiln);
        // Only tests with a program folder of their own bring an engine; the others use the one
        // the services object makes.
        if (engine) dialog->setReelforgeHandler(engine);
        dialog->onStarted = started;
        // Called while the dialog shows its outcome, which blocks the run until the button is
        // clicked. This is the moment to read the controls, as they are gone after the run.
        vltest::CModalScript modal([&](wxDialog*) {
            outcome.modal = true;
            // Records the final text too, in case it was set without an event passing through the
            // dialog.
            dialog->note();
            outcome.message = utf8(dialog->label("MessageLabel"));
            if (wxWindow* label = dialog->FindWindow(XRCID("MessageLabel"))) {
                // The best size is kept from an earlier, shorter text. It has to be worked out
                // anew for the comparison to show whether the present text is cut off.
                label->InvalidateBestSize();
                const wxSize need = label->GetBestSize(), has = label->GetSize();
                outcome.messageShownWhole = has.GetWidth() >= need.GetWidth() && has.GetHeight() >= need.GetHeight();
            }
            outcome.button = utf8(dialog->label("AbortButton"));
            outcome.progress = utf8(dialog->label("ProgressLabel"));
            outcome.time = utf8(dialog->label("TimeRemainingLabel"));
            outcome.gauge = dialog->gauge()->GetValue();
            outcome.range = dialog->gauge()->GetRange();
            outcome.state = dialog->getState();
            if (auto* where = dynamic_cast<wxStaticText*>(dialog->FindWindow(XRCID("ResultLabel"))))
                outcome.where = where->IsShown() ? utf8(where->GetLabel()) : "";
            auto* open = dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("OpenFolderButton")));
            outcome.openFolderShown = open && open->IsShown();
            // Comes before the click below, as that click closes the dialog.
            if (atOutcome) atOutcome(dialog);
            vltest::click(dialog->button());
        });
        outcome.shownBeforeRun = dialog->IsShown();
        // Queued before the run starts. The dialog handles events for the first time within a
        // report of the engine, so the function runs there, in the middle of the encoding.
        if (firstReport) dialog->CallAfter([dialog, firstReport] { firstReport(dialog); });
        dialog->observing = true;
        // The editor runs the job from inside its main loop.
        wxGUIEventLoop loop;
        wxEventLoopBase* previous = wxEventLoopBase::GetActive();
        // Made active by hand, as no main loop is running in a test. The one active before is put
        // back after the run, also when an engine error was caught, since the loop object ends
        // with this function.
        wxEventLoopBase::SetActive(&loop);
        try {
            outcome.result = dialog->run(m_drive, -1, wxString::FromUTF8(job), wxString::FromUTF8(title), menu);
        } catch (const med::CReelforgeError& e) {
            // Only the engine's errors are kept as an outcome. Any other error leaves this
            // function and fails the test, so a test that gets an outcome also knows that no other
            // error came out of the run.
            outcome.threw = true;
            outcome.errorCode = e.getCode();
        }
        wxEventLoopBase::SetActive(previous);
        dialog->observing = false;
        outcome.messages = dialog->messages;
        outcome.pictures = dialog->pictures;
        // Without the modal display nobody has read the state yet.
        if (!outcome.modal) outcome.state = dialog->getState();
        dialog->Destroy();
        // A top-level window is not deleted at once but when events are handled. Pumping until
        // none is left keeps a dialog from reaching into the next run.
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.empty(); });
        outcome.jobFoldersLeft = jobFolders();
        return outcome;
    }

    // isoinfo's listing of the image: files and folders, without versions.
    static std::vector<std::string> imageFiles(const std::string& image) {
        const SRun listing = run("isoinfo -f -i '" + image + "'");
        EXPECT_EQ(listing.status, 0);
        std::vector<std::string> files;
        std::istringstream lines(listing.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty()) continue;
            // The names on an ISO 9660 image end in a version, as in "VIDEO_TS.IFO;1". It is cut
            // off at the semicolon; folders have none.
            const size_t version = line.find(';');
            files.push_back(version == std::string::npos ? line : line.substr(0, version));
        }
        std::sort(files.begin(), files.end());
        return files;
    }
    static std::string volumeId(const std::string& image) {
        const SRun d = run("isoinfo -d -i '" + image + "'");
        // The label is 11 characters long, so the id is what lies between it and the end of the
        // line. An image without the label gives an empty text.
        const size_t at = d.out.find("Volume id: ");
        return at == std::string::npos ? "" : d.out.substr(at + 11, d.out.find('\n', at) - at - 11);
    }
    static std::vector<double> titleLengths(const std::string& image) {
        const SRun listing = run("lsdvd '" + image + "'");
        EXPECT_EQ(listing.status, 0) << listing.out;
        std::vector<double> lengths;
        // Hours, minutes and seconds with a fraction. "00:00:02.000" becomes 0 * 3600 + 0 * 60 +
        // 2.0, one entry for each title of the disc.
        const std::regex title(R"(Title: \d+, Length: (\d+):(\d+):([\d.]+))");
        for (std::sregex_iterator it(listing.out.begin(), listing.out.end(), title), end; it != end; ++it)
            lengths.push_back(std::stod((*it)[1]) * 3600 + std::stod((*it)[2]) * 60 + std::stod((*it)[3]));
        return lengths;
    }

    CRivazAdozezApp* m_services = nullptr;
    vltest::CTempFolder m_dir;
    std::string m_log;
    // The drive of each run, and what runs while the outcome shows.
    int m_drive = 0;
    // Empty unless a test sets it. It is the place for clicks that need the dialog in its final
    // state.
    std::function<void(CObservedDialog*)> atOutcome;
    // One text for the whole suite. Tests that need a damaged job change a copy.
    static inline std::string s_job;
};

// --- a whole job through the real engine and pseudo-drives ---

TEST_F(DiscStatus, AnEmptyDvdGetsThePlayableDiscOfTheJob) {
    // The image does not exist yet, which makes the pseudo-drive's medium a blank one.
    const std::string image = m_dir / "disc.iso";
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + image + ",medium=4"));
    bool shownAtFirstReport = false;
    std::string firstMessage;
    const SOutcome outcome = runDialog(kiln, false, [&](CObservedDialog* dialog) {
        shownAtFirstReport = dialog->IsShown();
        firstMessage = utf8(dialog->label("MessageLabel"));
        // Files the engine or anyone else leaves beside the disc's own never reach it.
        for (const std::string& folder : jobFolders()) {
            // The engine's folder exists while the first report runs, so foreign files can be
            // planted beside the real ones. The check of the image's listing further down would
            // find them if the dialog did not remove them before the write.
            const std::string videoTs = utf8(m_services->getTempDir().GetPath()) + "/" + folder + "/VIDEO_TS";
            vltest::writeFile(videoTs + "/vidjunk.tmp", "junk");
            vltest::writeFile(videoTs + "/notes.txt", "notes");
        }
    });
    EXPECT_TRUE(outcome.result);
    // The dialog is made hidden and only comes up with the first report, so an engine that fails
    // earlier does not flash a window.
    EXPECT_FALSE(outcome.shownBeforeRun);
    EXPECT_TRUE(shownAtFirstReport);
    EXPECT_EQ(firstMessage, "encoding the DVD");
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{"encoding the DVD", "writing disc", "burning successful"}));
    EXPECT_EQ(outcome.state, CReelforgeEncodeStatusDialog::kSuccess);
    EXPECT_EQ(outcome.button, "&Close");
    EXPECT_EQ(outcome.progress, "");
    EXPECT_EQ(outcome.gauge, outcome.range);
    // The engine's last estimate stays through the write.
    EXPECT_EQ(outcome.time, "less than a minute");
    EXPECT_EQ(outcome.where, "") << "a disc in a burner needs no word of where it went";
    EXPECT_FALSE(outcome.openFolderShown);
    EXPECT_GT(outcome.pictures, 0) << "the engine's pictures are previewed";
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());

    EXPECT_EQ(kiln->capacities, std::vector<int64_t>{4500 * kMiB});
    // 4500 * 1048576, written out so that a change of the constant above cannot hide a change of
    // the capacity.
    EXPECT_EQ(kiln->capacities.front(), 4718592000);
    EXPECT_NE(vltest::readFile(m_log).find("getFreeBytesOnDisc() == 4500 mb"), std::string::npos);
    // An empty disc goes straight to the write: whether it could be erased is not even asked.
    EXPECT_EQ(kiln->calls,
              (std::vector<std::string>{"getFreeBytesOnDisc", "isDiscEmpty", "writeVideoTS"}));

    EXPECT_EQ(volumeId(image), "HOLIDAYS");
    const std::vector<double> titles = titleLengths(image);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_NEAR(titles[0], kJobSeconds, 0.5);
    // Only names of the DVD-Video layout pass: the files of the manager and the numbered ones of
    // the title sets. The planted files match neither form.
    const std::regex dvdFile(R"(/VIDEO_TS/(VIDEO_TS\.(IFO|BUP|VOB)|VTS_\d\d_\d\.(IFO|BUP|VOB)))");
    int files = 0;
    for (const std::string& entry : imageFiles(image)) {
        // The two folders are listed along with the files and do not count as such.
        if (entry == "/VIDEO_TS" || entry == "/AUDIO_TS") continue;
        ++files;
        EXPECT_TRUE(std::regex_match(entry, dvdFile)) << entry;
    }
    // The least a disc with one title has: the manager's IFO and BUP, the title set's IFO and BUP,
    // and one VOB with the movie.
    EXPECT_GE(files, 5);
}

// The menu of the disc lies in VIDEO_TS.VOB, a file a disc can do without if it has no menu.
// Finding it shows that the menu flag got through to the engine.
TEST_F(DiscStatus, WithTheMenuTheDiscStartsInItsMenu) {
    const std::string image = m_dir / "menu.iso";
    const SOutcome outcome = runDialog(realKiln("stdio:" + image + ",medium=4"), true);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.message, "burning successful");
    const std::vector<std::string> files = imageFiles(image);
    EXPECT_NE(std::find(files.begin(), files.end(), "/VIDEO_TS/VIDEO_TS.VOB"), files.end());
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
}

// Without a burner the steps are named for what they make, and the outcome
// says where the DVD went, with a button that opens its folder in the
// desktop's file manager.
TEST_F(DiscStatus, AnImageFileOrAFolderSaysWhereTheDvdWentAndOpensItsFolder) {
    // Where the script standing in for the desktop's opener leaves the folder it was given.
    const std::string opened = g_home / "opened.txt";
    struct SCase {
        const char* name;
        int drive;
        std::string target;
        std::vector<std::string> messages;
        // The text of the result label, the folder the opener should be asked for, and the path
        // lsdvd reads. For an image file the folder is the one around it; for a folder it is the
        // target and not the VIDEO_TS below it.
        std::string where, folder, lsdvdPath;
    };
    const std::string image = m_dir / "films/Holidays.iso", folder = m_dir / "dvd";
    const SCase cases[] = {
        {"image file", 0, image, {"encoding the DVD", "writing the image file", "image file written"},
         "Saved as " + image, m_dir / "films", image},
        {"folder", 1, folder, {"encoding the DVD", "writing the VIDEO_TS folder", "VIDEO_TS folder written"},
         "Saved in " + folder + "/VIDEO_TS", folder, folder},
    };
    fs::create_directories(m_dir / "films");
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken away before each case, or the wait below would end at once on the answer of the
        // case before.
        fs::remove(opened);
        auto kiln = peru::makeObject<CRecordingKiln>(realKiln(""));
        // With no pseudo-drives named, the list still has two entries: the image file first and
        // the folder second.
        ASSERT_EQ(kiln->getDriveKind(c.drive), c.drive == 0 ? ZORV_DRIVE_IMAGE_FILE : ZORV_DRIVE_FOLDER);
        // The target has to be set before the run, as neither of the two has a place to write to
        // otherwise. The capacity given with it is that of a single-layer DVD.
        ASSERT_TRUE(kiln->setDriveTarget(c.drive, wxString::FromUTF8(c.target), ZORV_SINGLE_LAYER_DVD_BYTES));
        m_drive = c.drive;
        atOutcome = [](CObservedDialog* dialog) {
            auto* open = dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("OpenFolderButton")));
            // The click happens while the outcome is shown, after the label and the button's state
            // have been read.
            if (open) vltest::click(open);
            else ADD_FAILURE() << "no button opens the folder";
        };
        const SOutcome outcome = runDialog(kiln, false);
        EXPECT_TRUE(outcome.result);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.state, CReelforgeEncodeStatusDialog::kSuccess);
        EXPECT_EQ(outcome.where, c.where);
        EXPECT_TRUE(outcome.openFolderShown);
        // The opener runs as a process of its own, so its answer may come after the dialog has
        // closed.
        EXPECT_TRUE(vltest::pumpEventsUntil([&] { return fs::exists(opened); }, 10000));
        EXPECT_EQ(vltest::readFile(opened), c.folder) << "xdg-open is asked for the folder";
        EXPECT_EQ(titleLengths(c.lsdvdPath).size(), 1u);
        EXPECT_TRUE(outcome.jobFoldersLeft.empty());
    }
    atOutcome = nullptr;
}

// Abort counts while the engine runs, but a burn that has started is not broken off. The real
// clicks during the erase and the write must change nothing about the result.
TEST_F(DiscStatus, AWrittenRewritableDiscIsErasedFirstAndAbortIsNoLongerHeard) {
    const std::string image = m_dir / "rw.iso";
    // An image with content makes the pseudo-drive's medium a written one, so the dialog has to
    // erase it before it can write.
    vltest::writeFile(image, std::string(65536, 'x'));
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + image + ",medium=5"));
    int clicks = 0;
    // The hook runs once for each started event, so the button is clicked in both burn steps.
    const SOutcome outcome = runDialog(kiln, false, {}, [&](CObservedDialog* dialog) {
        ++clicks;
        clickButton(dialog);
    });
    EXPECT_EQ(clicks, 2) << "once erasing, once writing";
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.messages,
              (std::vector<std::string>{"encoding the DVD", "erasing disc", "writing disc", "burning successful"}));
    // The tray is closed between the two steps, so the disc is in the drive again when the write
    // begins.
    EXPECT_EQ(kiln->calls, (std::vector<std::string>{"getFreeBytesOnDisc", "isDiscEmpty", "isDiscErasable",
                                                     "eraseDisc", "closeTray", "writeVideoTS"}));
    EXPECT_EQ(volumeId(image), "HOLIDAYS");
    EXPECT_EQ(titleLengths(image).size(), 1u);
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
}

TEST_F(DiscStatus, AnEmptyRewritableDiscIsNotErased) {
    const std::string image = m_dir / "rw.iso";
    // The same rewritable medium as before but with no content: what decides about the erase is
    // whether the disc is empty, not its type.
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + image + ",medium=5"));
    const SOutcome outcome = runDialog(kiln, false);
    EXPECT_TRUE(outcome.result);
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{"encoding the DVD", "writing disc", "burning successful"}));
    EXPECT_EQ(std::count(kiln->calls.begin(), kiln->calls.end(), "eraseDisc"), 0);
    EXPECT_EQ(volumeId(image), "HOLIDAYS");
}

TEST_F(DiscStatus, AWriteTheDriveEndsAsFailedShowsTheFailure) {
    struct SCase {
        const char* name;
        std::string drive;
        // Whether the image gets content first. The second case writes to a device file and has no
        // image.
        bool written;
        std::string reason;  // after "burning failed:" on the next line
    };
    const std::string image = m_dir / "r.iso";
    for (const SCase& c : {SCase{"a written DVD-R takes nothing more", "stdio:" + image + ",medium=6", true,
                                 "the medium in stdio:" + image + " cannot be written: it is not blank"},
                           SCase{"a full device", "stdio:/dev/full", false, "cannot write stdio:/dev/full: "}}) {
        SCOPED_TRACE(c.name);
        if (c.written) vltest::writeFile(image, std::string(65536, 'x'));
        // The drives differ in when they fail: a medium that is not blank is refused, while
        // /dev/full answers writing with "no space left". In both cases the reason has to arrive
        // in the label.
        const SOutcome outcome = runDialog(realKiln(c.drive), false);
        EXPECT_FALSE(outcome.result);
        // The failure says why, in the burning library's words; the label wraps a reason as
        // long as a temporary path at a space, after how wide that path's letters are.
        const std::string head = "burning failed:\n";
        ASSERT_EQ(outcome.message.rfind(head, 0), 0u) << outcome.message;
        std::string reason = outcome.message.substr(head.size());
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        // Compared from the start only, since the text after the colon for the full device is the
        // system's own.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << outcome.message;
        EXPECT_TRUE(outcome.messageShownWhole) << "the reason is not cut off";
        EXPECT_EQ(outcome.state, CReelforgeEncodeStatusDialog::kFailure);
        EXPECT_EQ(outcome.button, "&Close");
        EXPECT_LT(outcome.gauge, outcome.range) << "a failed burn does not show a full bar";
        EXPECT_TRUE(outcome.modal);
        EXPECT_TRUE(outcome.jobFoldersLeft.empty());
        if (c.written) {
            // The content must be the same as before: a refused write may not damage the disc that
            // was in the drive.
            EXPECT_EQ(vltest::readFile(image), std::string(65536, 'x'));
        }
    }
}

// The click is made inside the engine's first report, so the next answer to the engine is the one
// that stops it. The pumping waits until the dialog has taken note of the click.
TEST_F(DiscStatus, AbortDuringTheEngineRunStopsItAndLeavesNoJobFolder) {
    const std::string image = m_dir / "disc.iso";
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + image + ",medium=4"));
    bool heard = false;
    const SOutcome outcome = runDialog(kiln, false, [&](CObservedDialog* dialog) {
        clickButton(dialog);
        vltest::pumpEventsUntil([&] { return dialog->isAbortRequested(); });
        heard = dialog->isAbortRequested();
    });
    EXPECT_TRUE(heard);
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.modal);
    EXPECT_EQ(outcome.messages, (std::vector<std::string>{"encoding the DVD", "process aborted"}));
    EXPECT_EQ(outcome.state, CReelforgeEncodeStatusDialog::kFailure);
    EXPECT_EQ(outcome.button, "&Close");
    EXPECT_LT(outcome.gauge, outcome.range) << "a stopped run does not show a full bar";
    // The capacity is asked for before the encoding. After an abort the drive is left alone, with
    // no question about the disc and no write.
    EXPECT_EQ(kiln->calls, std::vector<std::string>{"getFreeBytesOnDisc"});
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
    // The file may be there but must be empty, because opening the drive can already create it.
    EXPECT_FALSE(fs::exists(image) && fs::file_size(image) > 0);
}

// --- the burn handler's cases that a pseudo-drive does not play ---

TEST_F(DiscStatus, ABurnThatCannotStartOrEndsFailedIsAFailure) {
    struct SCase {
        const char* name;
        // Sets up the handler for the case, before the dialog sees it.
        std::function<void(CRecordingKiln&)> script;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
    };
    // A refused erase brings no started event, so "erasing disc" is never shown; one that starts
    // and fails shows it. The tray is closed in both cases, but no write follows. The write cases
    // leave the disc's state to the real drive, which is empty, and go directly to the write.
    const std::vector<SCase> cases = {
        {"the erase is refused",
         [](CRecordingKiln& k) {
             k.emptyAnswer = 0;
             k.erasableAnswer = 1;
             k.eraseRefused = true;
         },
         {"getFreeBytesOnDisc", "isDiscEmpty", "isDiscErasable", "eraseDisc", "closeTray"},
         {"encoding the DVD", "burning failed"}},
        {"the erase ends failed",
         [](CRecordingKiln& k) {
             k.emptyAnswer = 0;
             k.erasableAnswer = 1;
             k.scriptErase = true;
             k.scriptedSuccess = false;
         },
         {"getFreeBytesOnDisc", "isDiscEmpty", "isDiscErasable", "eraseDisc", "closeTray"},
         {"encoding the DVD", "erasing disc", "burning failed"}},
        {"the write ends failed",
         [](CRecordingKiln& k) {
             k.scriptWrite = true;
             k.scriptedSuccess = false;
         },
         {"getFreeBytesOnDisc", "isDiscEmpty", "writeVideoTS"},
         {"encoding the DVD", "writing disc", "burning failed"}},
        {"the write is cancelled",
         [](CRecordingKiln& k) {
             k.scriptWrite = true;
             k.scriptedCancelled = true;
         },
         {"getFreeBytesOnDisc", "isDiscEmpty", "writeVideoTS"},
         {"encoding the DVD", "writing disc", "burning failed"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one image name; this is possible because none of them writes to it,
        // which the last check confirms.
        const std::string image = m_dir / "s.iso";
        auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + image + ",medium=5"));
        c.script(*kiln);
        const SOutcome outcome = runDialog(kiln, false);
        EXPECT_FALSE(outcome.result);
        EXPECT_TRUE(outcome.modal);
        EXPECT_EQ(outcome.messages, c.messages);
        EXPECT_EQ(outcome.button, "&Close");
        EXPECT_EQ(kiln->calls, c.calls);
        EXPECT_TRUE(outcome.jobFoldersLeft.empty());
        EXPECT_FALSE(fs::exists(image) && fs::file_size(image) > 0) << "nothing was written";
    }
}

// An error thrown by the burn handler is neither an outcome to be shown nor passed on to the
// caller: run answers false. The job's folder must be gone all the same.
TEST_F(DiscStatus, AHandlerErrorEndsTheRunAtOnceWithoutTheModalDisplay) {
    for (const bool onErase : {true, false}) {
        SCOPED_TRACE(onErase ? "erase" : "write");
        auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + (m_dir / "t.iso") + ",medium=5"));
        // A disc that is not empty leads to the erase, an empty one directly to the write. This
        // way each round reaches the call that throws.
        kiln->emptyAnswer = onErase ? 0 : 1;
        kiln->erasableAnswer = 1;
        (onErase ? kiln->throwOnErase : kiln->throwOnWrite) = true;
        const SOutcome outcome = runDialog(kiln, false);
        EXPECT_FALSE(outcome.result);
        EXPECT_FALSE(outcome.threw);
        EXPECT_FALSE(outcome.modal);
        EXPECT_EQ(kiln->calls.back(), onErase ? "eraseDisc" : "writeVideoTS");
        EXPECT_TRUE(outcome.jobFoldersLeft.empty());
    }
}

TEST_F(DiscStatus, WithoutACapacityTheEngineFails) {
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + (m_dir / "c.iso") + ",medium=4"));
    // Zero is a valid script value, unlike -1, and stands for a disc on which nothing fits. The
    // engine, not the dialog, finds the lack of space, and its reason is shown below the general
    // text.
    kiln->capacity = 0;
    const SOutcome outcome = runDialog(kiln, false);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.message.rfind("process aborted:\nNotEnoughSpaceAvailable: ", 0), 0u) << outcome.message;
    EXPECT_NE(outcome.message.find("the capacity is 0 bytes"), std::string::npos) << outcome.message;
    EXPECT_EQ(kiln->calls, std::vector<std::string>{"getFreeBytesOnDisc"});
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
}

TEST_F(DiscStatus, APictureGoneSinceItWasAddedIsNamedWhenTheRunFails) {
    // A copy, as the other tests go on using the shared job. The path is exchanged for one that
    // was never made, which to the engine is the same as a file deleted since.
    std::string job = s_job;
    const std::string kept = (shared() / "p1.png");
    const std::string gone = (shared() / "gone.png");
    ASSERT_NE(job.find(kept), std::string::npos);
    job.replace(job.find(kept), kept.size(), gone);
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + (m_dir / "g.iso") + ",medium=4"));
    const SOutcome outcome = runDialog(kiln, false, {}, {}, nullptr, "HOLIDAYS", job);
    EXPECT_FALSE(outcome.result);
    EXPECT_EQ(outcome.message, "process aborted:\npicture " + gone + ": No such file or directory");
    EXPECT_EQ(kiln->calls, std::vector<std::string>{"getFreeBytesOnDisc"});
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
}

TEST_F(DiscStatus, AJobTheEngineCannotReadEndsAsAborted) {
    // Broken off in its first tag, empty, and well-formed with the wrong root: three ways to fail
    // in reading the job, which must all end with the outcome shown and not with an exception.
    for (const char* job : {"<reelforge-content", "", "<other/>"}) {
        SCOPED_TRACE(job);
        auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + (m_dir / "j.iso") + ",medium=4"));
        SOutcome outcome;
        try {
            outcome = runDialog(kiln, false, {}, {}, nullptr, "HOLIDAYS", job);
        } catch (...) {
            ADD_FAILURE() << "an error escaped";
        }
        EXPECT_FALSE(outcome.result);
        EXPECT_EQ(outcome.message.rfind("process aborted:\nXML Error", 0), 0u) << outcome.message;
        EXPECT_EQ(kiln->calls, std::vector<std::string>{"getFreeBytesOnDisc"});
        EXPECT_TRUE(outcome.jobFoldersLeft.empty());
    }
}

// Program folders of the test's own whose themes folder holds what a case needs.
class DiscStatusThemes : public DiscStatus {
protected:
    // Makes an engine over a program folder with the usual subfolders, where the disc themes
    // folder can be missing or hold only the themes named. The other folders are there so that a
    // failure comes from the themes alone.
    peru::P<med::CReelforgeHandler> engineOver(bool withThemesFolder, const std::vector<std::string>& themes) {
        for (const char* folder : {"skins/default", "animations", "profile", "filter", "lang", "skins/graphics"})
            fs::create_directories(m_program / folder);
        fs::create_directories(m_program / "themes");
        if (withThemesFolder) fs::create_directories(m_program / "themes/dvd");
        for (const std::string& theme : themes)
            fs::copy(kData + "themes/dvd/" + theme, m_program / ("themes/dvd/" + theme), fs::copy_options::recursive);
        med::SServiceHooks& hooks = CRivazAdozezApp::hooks();
        // The new services object must not be made with the hooks of this test program. They are
        // cleared for its construction and put back right after, for the shared object still in
        // use.
        const med::SServiceHooks saved = hooks;
        hooks = med::SServiceHooks();
        m_programServices = peru::makeObject<CRivazAdozezApp>(wxString::FromUTF8(m_program.path()));
        hooks = saved;
        // Its making chose the folder's language packs: back to the program's own.
        wxutil::CLocaleManager::getInstance()->setLocalePacks(
            wxString::FromUTF8(kData + "lang"), "RivazAdozez-", "RivazAdozez");
        // The handler is given a plain pointer to the services, so the fixture keeps the reference
        // for as long as the test runs.
        return peru::makeObject<med::CReelforgeHandler>(REELFORGE_PLUGIN_PATH, m_programServices.get());
    }
    // Declared before the services that read it, so it is removed after them: members are
    // destroyed in reverse order.
    vltest::CTempFolder m_program;
    peru::P<CRivazAdozezApp> m_programServices;
};

TEST_F(DiscStatusThemes, AMissingDiscThemeIsAFailure) {
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + (m_dir / "m.iso") + ",medium=4"));
    // The disc before failed in the engine: its error is none of this job's.
    const SOutcome before = runDialog(kiln, false, {}, {}, nullptr, "HOLIDAYS", "<reelforge-content");
    ASSERT_EQ(before.message.rfind("process aborted:\nXML Error", 0), 0u) << before.message;
    // The themes folder exists but lacks the theme the job needs. This ends in a shown failure,
    // without a reason below the text, and the error of the job before must not turn up as one.
    const SOutcome outcome = runDialog(kiln, false, {}, {}, engineOver(true, {"simple"}));
    EXPECT_FALSE(outcome.result);
    EXPECT_TRUE(outcome.modal);
    // No report came: the dialog first shows with the outcome.
    EXPECT_EQ(outcome.messages, std::vector<std::string>{"process aborted"});
    EXPECT_EQ(outcome.state, CReelforgeEncodeStatusDialog::kFailure);
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
}

TEST_F(DiscStatusThemes, TheEnginesErrorPassesThroughUnchanged) {
    auto kiln = peru::makeObject<CRecordingKiln>(realKiln("stdio:" + (m_dir / "m.iso") + ",medium=4"));
    const SOutcome outcome = runDialog(kiln, false, {}, {}, engineOver(false, {}));
    EXPECT_TRUE(outcome.threw);
    // Here the folder of the themes itself is missing. The error leaves run with its code
    // unchanged and without the modal display, but the job's folder still has to be removed on the
    // way.
    EXPECT_EQ(outcome.errorCode, 16);
    EXPECT_FALSE(outcome.modal);
    EXPECT_TRUE(outcome.jobFoldersLeft.empty());
}

// --- the dialog fed with records of the test's own ---

class DiscStatusRecords : public DiscStatus {
protected:
    // The dialog is made but never run: the tests call its callback and send it events directly,
    // and read the controls after each.
    void SetUp() override {
        DiscStatus::SetUp();
        m_dialog = new CObservedDialog(nullptr);
    }
    void TearDown() override {
        // Goes before the base's part, so the dialog is gone while the log manager is still set.
        m_dialog->Destroy();
        vltest::pumpEventsUntil([] { return wxTopLevelWindows.empty(); });
        DiscStatus::TearDown();
    }
    // Passes one record to the callback as the engine would. The answer is the engine's order: 1
    // to go on, 0 to stop. Fields not named are zero, so there is no picture; a negative remaining
    // time means it is not known.
    int report(double fraction, double remaining = -1, int kind = 0) {
        SProgressInfo info{};
        info.progress = fraction;
        info.secondsRemaining = remaining;
        info.kind = kind;
        return CReelforgeEncodeStatusDialog::encodeProgressCallback(m_dialog, &info);
    }
    // A picture record of one colour (red, green, blue), 160 x 120, the
    // engine's byte order.
    int reportPicture(unsigned char r, unsigned char g, unsigned char b) {
        // Kept in the fixture, so the record's pointer stays valid after the callback, until the
        // next picture is made. Four bytes per pixel, filled with blue, green, red and full alpha.
        m_pixels.assign(160 * 120 * 4, 0);
        for (size_t i = 0; i < m_pixels.size(); i += 4) {
            m_pixels[i] = b;
            m_pixels[i + 1] = g;
            m_pixels[i + 2] = r;
            m_pixels[i + 3] = 255;
        }
        SProgressInfo info{};
        info.progress = 0.25;
        info.secondsRemaining = -1;
        info.kind = 3;
        info.picture = m_pixels.data();
        // The step from one row to the next in bytes; positive, so the rows are in order from the
        // top.
        info.rowStep = 160 * 4;
        info.rows = 120;
        return CReelforgeEncodeStatusDialog::encodeProgressCallback(m_dialog, &info);
    }
    // A control without a current frame gives an invalid image, which the preview check refuses at
    // its start.
    wxImage frameOfAnimation1() const {
        wxBitmap* frame = m_dialog->getAnimationControl(1)->getAnimation()->getCurrentFrame();
        return frame ? frame->ConvertToImage() : wxImage();
    }
    CObservedDialog* m_dialog = nullptr;
    std::vector<unsigned char> m_pixels;
};

// The time left is told from the first percent on, from the pace so far,
// and told anew with every report; the engine's own guess is not needed.
TEST_F(DiscStatusRecords, TheRemainingTimeShowsFromTheFirstPercentAndIsRefined) {
    double now = 5000;
    // With its own clock the test sets the pace and needs no waiting. The start of 5000 shows that
    // only differences count.
    m_dialog->setClock([&] { return now; });
    // The estimate is elapsed * (1 - fraction) / fraction, shown in whole minutes cut down. At 30
    // s and 10 % that is 270 s, 4 minutes; at 90 s and 20 % it is 360 s, 6 minutes; at 150 s and
    // 60 % it is 100 s, one minute. Below one percent nothing is shown.
    const struct {
        double at;  // seconds after the first report
        double fraction;
        const char* text;
    } steps[] = {
        {0, 0.0, ""},
        {3, 0.005, ""},
        // 6 s for a percent: 594 s to go.
        {6, 0.01, "9 minutes remaining"},
        {30, 0.10, "4 minutes remaining"},
        // Slower than it looked: the estimate grows.
        {90, 0.20, "6 minutes remaining"},
        {120, 0.50, "2 minutes remaining"},
        {150, 0.60, "one minute remaining"},
        {170, 0.90, "less than a minute"},
        {180, 1.0, "less than a minute"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        now = 5000 + step.at;
        // The engine's remaining time, known or not, changes nothing.
        EXPECT_EQ(report(step.fraction, step.at < 100 ? -1 : 7200), 1);
        EXPECT_EQ(m_dialog->label("TimeRemainingLabel"), step.text);
    }
    // 185 s for 30 %: 431 s to go.
    now += 5;
    report(0.3);
    EXPECT_EQ(m_dialog->label("TimeRemainingLabel"), "7 minutes remaining");
    // The burn leaves the last estimate as it is.
    for (const wxEventType type : {wxEVT_KILN_WRITE_STARTED, wxEVT_KILN_WRITE_PROGRESS, wxEVT_KILN_WRITE_FINISHED}) {
        CProjectWriteEvent event(type);
        event.setProgress(0.4);
        m_dialog->ProcessEvent(event);
        EXPECT_EQ(m_dialog->label("TimeRemainingLabel"), "7 minutes remaining");
    }
}

// The gauge is held between nothing and its range, while the label tells the number as it came:
// 1.2 fills the bar and reads 120%. Percents are cut down, so 99.9 % reads 99% and does not look
// finished.
TEST_F(DiscStatusRecords, TheGaugeStaysInItsRangeAndTheLabelShowsWholePercents) {
    wxGauge* gauge = m_dialog->gauge();
    const struct {
        double fraction;
        int gauge;  // in hundredths of the range
        // Null where the text is not checked, as for a progress below zero.
        const char* label;
    } cases[] = {{0.999, 99, "99%"}, {1.2, 100, "120%"}, {-0.1, 0, nullptr}, {0.5, 50, "50%"}, {0, 0, "0%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        report(c.fraction);
        EXPECT_EQ(gauge->GetValue(), gauge->GetRange() * c.gauge / 100);
        if (c.label) {
            EXPECT_EQ(m_dialog->label("ProgressLabel"), c.label);
        }
    }
    // The burn's progress moves the same gauge.
    CProjectWriteEvent event(wxEVT_KILN_WRITE_PROGRESS);
    event.setProgress(1.5);
    m_dialog->ProcessEvent(event);
    EXPECT_EQ(gauge->GetValue(), gauge->GetRange());
    EXPECT_EQ(m_dialog->label("ProgressLabel"), "150%");
    // A progress event of the burn is enough to put the dialog into the writing state, without a
    // started event before it.
    EXPECT_EQ(m_dialog->getState(), CReelforgeEncodeStatusDialog::kWriting);
    // Each burn step starts its bar from nothing.
    CProjectWriteEvent started(wxEVT_KILN_WRITE_STARTED);
    m_dialog->ProcessEvent(started);
    EXPECT_EQ(gauge->GetValue(), 0);
    EXPECT_EQ(m_dialog->label("ProgressLabel"), "0%");
}

TEST_F(DiscStatusRecords, OtherRecordsAnswerAtOnceAndAbortIsAnsweredWithZero) {
    report(0.3);
    bool pumped = false;
    // Tells whether a report has handled pending events. Queued here, the function only runs when
    // one of the reports below lets the event loop work.
    m_dialog->CallAfter([&] { pumped = true; });
    // These records are not progress: they are answered without handling events and without
    // changing a label, though the fraction they carry is 0.9.
    for (const int kind : {1, 2}) {
        EXPECT_EQ(report(0.9, 5, kind), 1);
        EXPECT_FALSE(pumped) << kind;
        EXPECT_EQ(m_dialog->label("ProgressLabel"), "30%") << "untouched";
    }
    EXPECT_EQ(report(0.4), 1);
    EXPECT_TRUE(pumped);
    vltest::click(m_dialog->button());
    EXPECT_TRUE(m_dialog->isAbortRequested());
    // After an abort the answer is 0 whatever the kind of record, so the engine stops at its next
    // call and not only at the next plain progress.
    EXPECT_EQ(report(0.5), 0);
    EXPECT_EQ(report(0.5, -1, 1), 0);
}

TEST_F(DiscStatusRecords, EachStateShowsItsAnimationsAndText) {
    med::CSkinManager* skin = med::CSkinManager::getInstance();
    // The comparison below is for the same animation object, so it has to be asked for with the
    // interval the dialog uses: 1000 ms for the inactive picture and 125 ms for the others.
    const auto anm = [&](const char* name) {
        return skin->getAnimation(name, std::string(name) == "inactive.anm" ? 1000 : 125);
    };
    const struct {
        int state;
        // In the order of the three controls, which are numbered from 1: encoding, burning,
        // outcome. At most one of them is active in a state. An unknown state such as 77 is shown
        // like the idle one.
        const char* animations[3];
        const char* text;
    } cases[] = {
        {CReelforgeEncodeStatusDialog::kPreparing,
         {"preparing.anm", "inactive.anm", "inactive.anm"},
         "encoding the DVD"},
        {CReelforgeEncodeStatusDialog::kErasing, {"inactive.anm", "erase_disc.anm", "inactive.anm"}, "erasing disc"},
        {CReelforgeEncodeStatusDialog::kWriting, {"inactive.anm", "burn.anm", "inactive.anm"}, "writing disc"},
        {CReelforgeEncodeStatusDialog::kSuccess,
         {"inactive.anm", "inactive.anm", "burndone.anm"},
         "burning successful"},
        {CReelforgeEncodeStatusDialog::kFailure, {"inactive.anm", "inactive.anm", "burnfailed.anm"}, "burning failed"},
        {CReelforgeEncodeStatusDialog::kIdle, {"inactive.anm", "inactive.anm", "inactive.anm"}, ""},
        {77, {"inactive.anm", "inactive.anm", "inactive.anm"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m_dialog->setState(c.state);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m_dialog->getAnimationControl(i + 1)->getAnimation(), anm(c.animations[i])) << i;
        EXPECT_EQ(m_dialog->label("MessageLabel"), c.text);
    }
    EXPECT_TRUE(m_dialog->getAnimationControl(1)->getRepeat());
    EXPECT_FALSE(m_dialog->getAnimationControl(3)->getRepeat()) << "the outcome stops on its last frame";
    // Without a burner the steps and outcomes name what is made.
    const struct {
        int kind, state;
        const char* text;
    } named[] = {
        {ZORV_DRIVE_IMAGE_FILE, CReelforgeEncodeStatusDialog::kPreparing, "encoding the DVD"},
        {ZORV_DRIVE_IMAGE_FILE, CReelforgeEncodeStatusDialog::kWriting, "writing the image file"},
        {ZORV_DRIVE_IMAGE_FILE, CReelforgeEncodeStatusDialog::kSuccess, "image file written"},
        {ZORV_DRIVE_IMAGE_FILE, CReelforgeEncodeStatusDialog::kFailure, "writing the image file failed"},
        {ZORV_DRIVE_FOLDER, CReelforgeEncodeStatusDialog::kPreparing, "encoding the DVD"},
        {ZORV_DRIVE_FOLDER, CReelforgeEncodeStatusDialog::kWriting, "writing the VIDEO_TS folder"},
        {ZORV_DRIVE_FOLDER, CReelforgeEncodeStatusDialog::kSuccess, "VIDEO_TS folder written"},
        {ZORV_DRIVE_FOLDER, CReelforgeEncodeStatusDialog::kFailure, "writing the VIDEO_TS folder failed"},
    };
    for (const auto& c : named) {
        SCOPED_TRACE(c.text);
        // The destination goes first, because the text is chosen when the state is set. Only the
        // texts of the burn steps and outcomes depend on it; preparing reads the same.
        m_dialog->setDestination(c.kind, "/tmp/out");
        m_dialog->setState(c.state);
        EXPECT_EQ(m_dialog->label("MessageLabel"), c.text);
    }
    // The shipped animations of the dialog's own have frames.
    for (const char* name : {"inactive.anm", "preparing.anm", "erase_disc.anm", "burn.anm"})
        EXPECT_FALSE(anm(name)->isEmpty()) << name;
}

// The monitor's bezel, the picture's middle and a corner the tilt leaves empty.
void expectPreviewIn(const wxImage& frame, const wxImage& monitor, const wxColour& colour) {
    // Compares a frame with the empty monitor by samples. The picture's place is taken as 62 x 76
    // pixels at (30, 13). Fatal checks come first, as the positions only make sense in an image of
    // the monitor's size.
    ASSERT_TRUE(frame.IsOk());
    ASSERT_EQ(frame.GetSize(), monitor.GetSize());
    // Allows 4 steps per channel, for the rounding of blending and of the turned picture's
    // smoothing.
    const auto near = [](const wxColour& a, const wxColour& b) {
        return std::abs(a.Red() - b.Red()) <= 4 && std::abs(a.Green() - b.Green()) <= 4 &&
               std::abs(a.Blue() - b.Blue()) <= 4;
    };
    const auto at = [](const wxImage& image, int x, int y) { return vltest::pixelAt(image, x, y); };
    // Outside the picture's place the monitor is untouched.
    for (const wxPoint& p : {wxPoint(25, 50), wxPoint(60, 8), wxPoint(60, 110)})
        EXPECT_TRUE(near(at(frame, p.x, p.y), at(monitor, p.x, p.y))) << p.x << "," << p.y;
    // The picture's middle: its colour at alpha 170 over the screen.
    const int cx = 30 + 31, cy = 13 + 38;
    // The blend is worked out from the monitor's own colour at that point: a red of 230 over black
    // is 230 * 170 / 255 = 153. The middle is used because the tilt moves it least.
    const wxColour under = at(monitor, cx, cy);
    const wxColour expected((colour.Red() * 170 + under.Red() * 85) / 255,
                            (colour.Green() * 170 + under.Green() * 85) / 255,
                            (colour.Blue() * 170 + under.Blue() * 85) / 255);
    EXPECT_TRUE(near(at(frame, cx, cy), expected))
        << at(frame, cx, cy).GetAsString(wxC2S_HTML_SYNTAX) << " for " << expected.GetAsString(wxC2S_HTML_SYNTAX);
    // Tilted: the top edge is met at different heights left and right, by
    // about the tangent of the angle over the width between.
    const auto topEdge = [&](int x) {
        // Goes down a column to the first pixel that differs from the monitor, which is where the
        // picture begins. If none differs the answer is -1, and the checks below stop the test.
        for (int y = 13; y < 13 + 76; ++y)
            if (!near(at(frame, x, y), at(monitor, x, y))) return y;
        return -1;
    };
    const int left = topEdge(36), right = topEdge(86);
    ASSERT_GE(left, 13);
    ASSERT_GE(right, 13);
    // Over the 50 pixels between the two columns a tilt of 0.145 shifts the edge by about 7.3. The
    // direction is left open, and 2.5 pixels are allowed for the softened edge.
    EXPECT_NEAR(std::abs(left - right), 50 * std::tan(0.145), 2.5) << left << " " << right;
    // The picture stays inside its rectangle.
    for (int x = 29; x <= 92; ++x) {
        EXPECT_TRUE(near(at(frame, x, 12), at(monitor, x, 12))) << x;
        EXPECT_TRUE(near(at(frame, x, 89), at(monitor, x, 89))) << x;
    }
    for (int y = 13; y < 89; ++y) {
        EXPECT_TRUE(near(at(frame, 29, y), at(monitor, 29, y))) << y;
        EXPECT_TRUE(near(at(frame, 92, y), at(monitor, 92, y))) << y;
    }
}

TEST_F(DiscStatusRecords, EverySixthPictureIsShownTiltedInTheMonitor) {
    // The empty monitor, to tell what the picture has changed.
    const wxImage monitor =
        med::CSkinManager::getInstance()->getBitmap("monitor.png")->getBitmap()->ConvertToImage();
    const auto preparing = m_dialog->getAnimationControl(1)->getAnimation();
    const wxColour colours[] = {wxColour(230, 30, 30), wxColour(30, 200, 40), wxColour(240, 220, 20)};
    // Thirteen records, so that two pictures are drawn and the one after the second is seen to
    // change nothing.
    for (int record = 1; record <= 13; ++record) {
        SCOPED_TRACE(record);
        // Neighbouring records differ in colour, so showing the fifth or the seventh instead of
        // the sixth would be noticed. Both drawn records, 6 and 12, get the first colour.
        const wxColour colour = colours[record % 3];
        EXPECT_EQ(reportPicture(colour.Red(), colour.Green(), colour.Blue()), 1);
        // Plain progress in between is no picture.
        report(0.25);
        report(0.26);
        // Whole division: 0 up to the fifth record, 1 from the sixth, 2 from the twelfth. The
        // plain reports in between are not counted.
        EXPECT_EQ(m_dialog->pictures, record / 6);
        if (record < 6) {
            EXPECT_EQ(m_dialog->getAnimationControl(1)->getAnimation(), preparing);
        }
        if (record == 6 || record == 12) {
            // The preview replaces the preparing animation by one of a single frame, the monitor
            // with the picture in it.
            EXPECT_EQ(m_dialog->getAnimationControl(1)->getAnimation()->getFrameCount(), 1u);
            expectPreviewIn(frameOfAnimation1(), monitor, colour);
        }
    }
    EXPECT_EQ(m_dialog->getAnimationControl(1)->getAnimation()->getInterval(), 1000);

    // And so the screen shows it.
    m_dialog->Raise();
    const wxImage screen = vltest::takeSettledScreenshot(vltest::screenshotFolder(m_dir.path()) + "/preview.png");
    graphics::components::CAnimationControl* control = m_dialog->getAnimationControl(1);
    const wxSize size = control->GetClientSize();
    // The control draws its frame centred, so the part to cut out of the screenshot begins at half
    // of what is left over on each side.
    const wxPoint origin = control->ClientToScreen(
        wxPoint((size.x - monitor.GetWidth()) / 2, (size.y - monitor.GetHeight()) / 2));
    wxImage shown = screen.GetSubImage(wxRect(origin, monitor.GetSize()));
    // What the screen shows over the monitor's see-through surround is the window's own.
    wxImage flattened = monitor.Copy();
    const wxColour background = control->GetBackgroundColour();
    for (int y = 0; y < monitor.GetHeight(); ++y)
        for (int x = 0; x < monitor.GetWidth(); ++x) {
            const int a = monitor.HasAlpha() ? monitor.GetAlpha(x, y) : 255;
            flattened.SetRGB(x, y, (monitor.GetRed(x, y) * a + background.Red() * (255 - a)) / 255,
                             (monitor.GetGreen(x, y) * a + background.Green() * (255 - a)) / 255,
                             (monitor.GetBlue(x, y) * a + background.Blue() * (255 - a)) / 255);
        }
    flattened.ClearAlpha();
    expectPreviewIn(shown, flattened, colours[12 % 3]);
}

TEST_F(DiscStatusRecords, PictureEventsCopyTheirRowsTopDown) {
    // Two rows of two pixels, the engine's byte order: blue, green, red, alpha.
    const unsigned char pixels[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
    // Made from memory rows of 8 bytes, two pixels of four. The event works with rows from the top
    // down whichever way they lie in memory.
    CReelforgeEncodeStatusDialog::CReelforgeImageEvent upright(pixels, 8, 2);
    // The last row first in memory, stepping upwards.
    CReelforgeEncodeStatusDialog::CReelforgeImageEvent bottomUp(pixels + 8, -8, 2);
    EXPECT_EQ(upright.GetId(), 6234);
    EXPECT_EQ(upright.GetEventType(), wxEVT_NULL);
    EXPECT_EQ(upright.getRowLength(), 8);
    EXPECT_EQ(bottomUp.getRowLength(), 8);
    EXPECT_EQ(bottomUp.getRowCount(), 2);
    // Queued events are cloned, and the engine's buffer may be gone when the clone is handled. It
    // therefore needs pixels of its own.
    std::unique_ptr<wxEvent> clone(bottomUp.Clone());
    auto* copy = dynamic_cast<CReelforgeEncodeStatusDialog::CReelforgeImageEvent*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->getPixels(), bottomUp.getPixels());
    const struct {
        const CReelforgeEncodeStatusDialog::CReelforgeImageEvent* event;
        // Enough to know the row: green and blue are the red value less 1 and less 2. The lower
        // right red is 12 for the upright picture and 6 for the reversed one, whose last row is
        // the first in memory.
        int firstRowRed;
    } cases[] = {{&upright, 3}, {&bottomUp, 9}, {copy, 9}};
    for (const auto& c : cases) {
        // The caller owns the bitmap, so it is put into a smart pointer at once.
        std::unique_ptr<wxBitmap> bitmap(c.event->toBitmap());
        ASSERT_EQ(bitmap->GetSize(), wxSize(2, 2));
        const wxImage image = bitmap->ConvertToImage();
        EXPECT_EQ(image.GetRed(0, 0), c.firstRowRed);
        EXPECT_EQ(image.GetGreen(0, 0), c.firstRowRed - 1);
        EXPECT_EQ(image.GetBlue(0, 0), c.firstRowRed - 2);
        EXPECT_EQ(image.GetRed(1, 1), c.firstRowRed == 3 ? 12 : 6);
    }
    // A picture of 2^30 pixels is refused before anything is copied.
    EXPECT_THROW(CReelforgeEncodeStatusDialog::CReelforgeImageEvent(pixels, 4 << 15, 1 << 15), std::bad_alloc);
}

TEST(DiscStatusCleanUp, OnlyTheDiscsOwnFilesStayInTheFolder) {
    // Two folders, so the linked one lies outside the job and its file can be checked after the
    // cleaning.
    vltest::CTempFolder job, outside;
    const std::string folder = job / "VIDEO_TS";
    fs::create_directories(folder + "/sub");
    vltest::writeFile(outside / "outside.txt", "x");
    fs::create_directory_symlink(outside.path(), folder + "/linked");
    // The beginning of the name decides, in capitals: "VTS_x" stays in the subfolder though it is
    // no complete DVD name, and "vts_01_0.ifo" goes. Hidden files are removed too, and real
    // subfolders are searched.
    const struct {
        const char* name;
        bool stays;
    } cases[] = {
        {"VIDEO_TS.IFO", true}, {"VIDEO_TS.BUP", true}, {"VTS_01_1.VOB", true},  {"VIDEO_TS.VOB", true},
        {"vidjunk.tmp", false}, {"notes.txt", false},   {"temp_encoded0", false}, {".hidden", false},
        {"sub/VTS_x", true},    {"sub/y.txt", false},   {"vts_01_0.ifo", false},
    };
    for (const auto& c : cases) vltest::writeFile(folder + "/" + c.name, "data");
    // Static, so the cleaning is tested on a folder alone, without a dialog or a job.
    CReelforgeEncodeStatusDialog::removeForeignFiles(wxString::FromUTF8(folder));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(folder + "/" + c.name), c.stays) << c.name;
    EXPECT_TRUE(fs::exists(outside / "outside.txt")) << "a linked folder is not entered";
}

}  // namespace
