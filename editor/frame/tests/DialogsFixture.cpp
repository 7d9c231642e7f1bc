/*
 * Prepares the process the dialog tests run in and works the dialogs for them. Static initialisers
 * point the temporary and configuration folders at a test folder, install the service hooks and
 * register two global environments, which put up the display and then the resources and the
 * engine's decode store before the first test. During a test, CDialogScript records and answers
 * modal dialogs, while the helpers look up a control by name, change it and send the event that a
 * user's action would have caused.
 */
#include "editor/frame/tests/DialogsFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <map>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>

#include "appbase/wxutil/LocaleManager.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/SkinManager.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/ReelforgeHandler.h"

namespace dialogtest {

vltest::CTempFolder& home() {
    // Built on first use, so it is ready for whichever static initialiser asks for it, even before
    // main.
    static vltest::CTempFolder folder;
    return folder;
}

SMediaProbe& mediaProbe() {
    static SMediaProbe probe;
    return probe;
}

namespace {

// The engine binding, with its media information watched.
class CProbedHandler : public med::CReelforgeHandler {
public:
    explicit CProbedHandler(const wxString& library) : med::CReelforgeHandler(library) {}
    double readMediaDuration(const wxString& fileUri, reelforge::IDecoderProgress* progress) override {
        // Counts the call by its thread, so a test can tell whether a measurement held up the main
        // thread. The test's own function then runs on that same thread, before the real
        // measurement.
        SMediaProbe& probe = mediaProbe();
        if (wxIsMainThread()) ++probe.mainThreadCalls;
        else ++probe.workerCalls;
        if (probe.beforeMeasure) probe.beforeMeasure();
        return med::CReelforgeHandler::readMediaDuration(fileUri, progress);
    }
};

// Before the toolkit and the services object start.
const bool g_environment = [] {
    ::setenv("TMPDIR", home().path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() / "config").c_str(), 1);
    med::installEngineBinding(REELFORGE_PLUGIN_PATH);
    med::SServiceHooks& hooks = med::CRivazAdozezApp::hooks();
    // The factory is replaced before the services object first asks for its handler, so what it
    // gets is the counting one.
    hooks.makeReelforgeHandler = []() -> peru::P<peru::IBase> {
        return peru::makeObject<CProbedHandler>(REELFORGE_PLUGIN_PATH);
    };
    hooks.makePluginManager = []() -> peru::P<peru::IBase> {
        auto catalogue = peru::makeObject<med::CPluginManager>(wxString::FromUTF8(kData + "animations"),
                                                               wxString::FromUTF8(kData + "filter"));
        // An incomplete catalogue is reported here, close to its cause, and not first by a dialog
        // that misses a plug-in.
        EXPECT_TRUE(catalogue->hasNeededPlugins());
        return catalogue;
    };
    hooks.displayHelp = nullptr;
    return wxutil::installStringLocalizer();
}();

// GoogleTest sets environments up in the order they were added and tears them down in reverse. The
// display therefore has to be added before the services, which need it in both phases.
auto* const g_display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));

// The resources, and the engine store the preview and the media information need.
class CServicesEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Errors the toolkit logs go to the test's output, not into boxes.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        // The catalogue's icons are pictures.
        wxInitAllImageHandlers();
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        ASSERT_TRUE(services->loadXrcResources());
        peru::P<med::CReelforgeHandler> handler = med::reelforgeHandler();
        m_pStore = handler->createDecodeInfoStore();
        ASSERT_NE(m_pStore, nullptr);
        // The services and the player's application share one store, which this environment keeps
        // so that it can release it.
        services->setDecodeInfoStore(m_pStore);
        mpl::CApp::getInstance()->setDecodeInfoStore(m_pStore);
    }
    void TearDown() override {
        med::CRivazAdozezApp* services = med::CRivazAdozezApp::getInstance();
        // The store's users let go of it before the handler releases it; the other order would
        // leave them a dangling pointer.
        mpl::forgetDecodeInfoStore(m_pStore);
        services->setDecodeInfoStore(nullptr);
        med::reelforgeHandler()->releaseDecodeInfoStore(m_pStore);
    }

private:
    ReelforgeDecodeInfoStore* m_pStore = nullptr;
};
auto* const g_services = ::testing::AddGlobalTestEnvironment(new CServicesEnvironment());

}  // namespace

// The hook works for as long as the object lives, so a test keeps the script in scope around the
// code that opens dialogs.
CDialogScript::CDialogScript(std::function<void(wxDialog*)> action) : onDialog(std::move(action)) { Register(); }
CDialogScript::~CDialogScript() { Unregister(); }

int CDialogScript::Enter(wxDialog* dialog) {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        // Any return value but wxID_NONE becomes the result of ShowModal, and the box is not
        // shown. The caller goes on at once as if the user had pressed that button.
        boxes.push_back({box->GetTitle(), box->GetMessage(), box->GetMessageDialogStyle()});
        return boxAnswer;
    }
    if (auto* file = dynamic_cast<wxFileDialog*>(dialog)) {
        fileDialogs.push_back({file->GetMessage(), file->GetWildcard(), file->GetDirectory()});
        return wxID_CANCEL;
    }
    if (onDialog) {
        // Enter runs before the dialog is shown, so the action is queued for the dialog's own
        // event loop. It works on a copy, which a later change of onDialog doesn't touch.
        auto action = onDialog;
        dialog->CallAfter([action, dialog] { action(dialog); });
    }
    return wxID_NONE;
}

void CDialogTest::SetUp() {
    m_pParent = new wxFrame(nullptr, wxID_ANY, "editor", wxPoint(0, 0), wxSize(1000, 760));
    m_pParent->Show();
    mediaProbe().beforeMeasure = nullptr;
}

void CDialogTest::TearDown() {
    m_pParent->Destroy();
    // Destroy merely schedules a top-level window for deletion. Events are pumped until the list
    // is empty, so that no window reaches into the next test.
    vltest::pumpEventsUntil([] { return wxTopLevelWindows.IsEmpty(); });
    // The hooks and the probe belong to the whole process; a function left in them would run in
    // later tests, after the locals it refers to are gone.
    med::CRivazAdozezApp::hooks().displayHelp = nullptr;
    mediaProbe().beforeMeasure = nullptr;
}

void CDialogTest::click(wxWindow* dialog, const char* name) {
    auto* button = find<wxButton>(dialog, name);
    if (!button) return;
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    // Handled synchronously: the dialog's handler has run when click returns. The button's enabled
    // state is not asked.
    button->GetEventHandler()->ProcessEvent(event);
}

void CDialogTest::drag(wxWindow* dialog, const char* name, int position) {
    auto* slider = find<wxSlider>(dialog, name);
    if (!slider) return;
    slider->SetValue(position);
    // SetValue sends no events, so the three of a finished drag are sent by hand in their usual
    // order. They carry the value read back from the slider, not the one asked for.
    for (wxEventType type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
        wxScrollEvent event(type, slider->GetId(), slider->GetValue(), wxHORIZONTAL);
        event.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(event);
    }
}

void CDialogTest::check(wxWindow* dialog, const char* name, bool value) {
    auto* box = find<wxCheckBox>(dialog, name);
    if (!box) return;
    box->SetValue(value);
    wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
    event.SetEventObject(box);
    // IsChecked reads this number, so it has to agree with the box.
    event.SetInt(value ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

wxString CDialogTest::label(const wxWindow* dialog, const char* name) {
    auto* text = find<wxStaticText>(dialog, name);
    // A missing control gives a text that makes the test's comparison fail readably, with no null
    // pointer followed.
    return text ? text->GetLabel() : wxString("missing");
}

wxImage CDialogTest::screenshot(wxWindow* window, const std::string& name) {
    // The screenshot call gets no window, so this one has to be on top and freshly painted first.
    window->Raise();
    window->Refresh();
    window->Update();
    return vltest::takeSettledScreenshot(vltest::screenshotFolder(m_shots.path()) + "/" + name + ".png");
}

std::string tone(const std::string& name, double seconds) {
    static std::map<std::string, std::string> made;
    // Files are remembered by name alone. After a tone of 2 seconds, asking for 5 under the same
    // name returns the 2-second file, so another length needs another name.
    auto found = made.find(name);
    if (found != made.end()) return found->second;
    const std::string folder = home() / "music";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/" + name;
    const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=22050:duration=" +
                                std::to_string(seconds) + "' -ac 1 '" + path + "' 2>&1";
    // ffmpeg prints nothing but errors here, and they are joined to the output, so an empty output
    // means success.
    EXPECT_EQ(vltest::commandOutput(command), "") << command;
    made[name] = path;
    return path;
}

}  // namespace dialogtest
