// The editor's entry with test doings, run as a child process by the
// start-up tests: the environment names a hook that throws and how the
// message boxes are answered; every modal dialog is written to a file.
//   VL_SCENARIO_THROW   "<hook>:<kind>", hook one of createDecodeInfoStore,
//                       startVideoManager, mainLoop; kind med, std, peru, other;
//                       "locale" traces the process's locale instead, "hold"
//                       waits in the start-up until VL_SCENARIO_RELEASE exists;
//                       "modalFrame" traces how med.xrc's frame
//                       "VlScenarioModal" loads; "command:<kind>" throws in
//                       the OK command of a modal main frame; "mainFrame"
//                       makes the program's main window; "toolkitCheck"
//                       fails a check of the toolkit in the start-up
//   VL_SCENARIO_ANSWER  yes, no (default ok)
//   VL_SCENARIO_DIALOGS file that gets "caption|message|style" per dialog
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>
#include <wx/validate.h>
#include <wx/msgdlg.h>

#include "base/object/Error.h"
#include "base/win32/SystemShell.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/EditorApplication.h"
#include "editor/shell/Error.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/Trace.h"
#include "graphics/controls/ModalFrame.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

[[noreturn]] void throwKind(const std::string& kind) {
    if (kind == "med") throw med::CError(19, "x");
    if (kind == "std") throw std::runtime_error("boom");
    if (kind == "peru") throw peru::CError(peru::String("broken"), peru::String("TestError"));
    throw 42;
}

class CDialogRecorder : public wxModalDialogHook {
public:
    CDialogRecorder() { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        std::string line = "dialog";
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            line = std::string(box->GetCaption().utf8_str()) + "|" + std::string(box->GetMessage().utf8_str()) + "|" +
                   std::to_string(box->GetMessageDialogStyle());
        }
        if (FILE* file = std::fopen(environment("VL_SCENARIO_DIALOGS").c_str(), "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
        const std::string answer = environment("VL_SCENARIO_ANSWER");
        if (answer == "yes") return wxID_YES;
        if (answer == "no") return wxID_NO;
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// Fails the OK command's validation with an error of the kind.
class CThrowingValidator : public wxValidator {
public:
    explicit CThrowingValidator(std::string kind) : m_kind(std::move(kind)) {}
    wxObject* Clone() const override { return new CThrowingValidator(m_kind); }
    bool Validate(wxWindow*) override { throwKind(m_kind); }
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }

private:
    std::string m_kind;
};

}  // namespace

int main(int argc, char** argv) {
    static CDialogRecorder recorder;
    const std::string what = environment("VL_SCENARIO_THROW");
    const std::string hook = what.substr(0, what.find(':'));
    const std::string kind = what.find(':') == std::string::npos ? "" : what.substr(what.find(':') + 1);
    med::SStartupHooks& hooks = med::startupHooks();
    // The problem report opens its page; here that is only traced.
    peru::win32::setShellLauncher([](const std::vector<std::string>& arguments) {
        const bool page = arguments.size() == 2 && arguments[1].rfind(".htm") == arguments[1].size() - 4;
        med::trace(page ? "scenario shellOpen report page" : "scenario shellOpen");
    });
    // The error path's hooks and the player's skin leave their mark, so that
    // the tests see where in the order they ran.
    hooks.logEngineTexts = [](med::CRivazAdozezApp&) { med::trace("scenario logEngineTexts"); };
    hooks.logBurnerTexts = [](med::CRivazAdozezApp&) { med::trace("scenario logBurnerTexts"); };
    hooks.sendProblemReport = [report = hooks.sendProblemReport](med::CRivazAdozezApp& services) {
        med::trace("scenario sendProblemReport");
        report(services);
    };
    hooks.initPlayerSkin = [] { med::trace("scenario initPlayerSkin"); };
    if (hook == "createDecodeInfoStore") {
        hooks.createDecodeInfoStore = [kind]() -> ReelforgeDecodeInfoStore* { throwKind(kind); };
    } else if (hook == "startVideoManager") {
        hooks.startVideoManager = [kind] { throwKind(kind); };
    } else if (hook == "locale") {
        // The locale the program runs in once wx has started.
        hooks.createMainFrame = []() -> wxFrame* {
            const std::string line = std::string("scenario locale ") + std::localeconv()->decimal_point + " " +
                                     nl_langinfo(CODESET);
            med::trace(line.c_str());
            return nullptr;
        };
    } else if (hook == "hold") {
        // Stays in the start-up until the release file exists.
        hooks.createMainFrame = []() -> wxFrame* {
            med::trace("scenario holding");
            const std::string release = environment("VL_SCENARIO_RELEASE");
            while (!release.empty() && ::access(release.c_str(), F_OK) != 0) ::usleep(20000);
            return nullptr;
        };
    } else if (hook == "toolkitCheck") {
        hooks.createMainFrame = []() -> wxFrame* {
            wxFAIL_MSG("scenario check");
            med::trace("scenario after the check");
            return nullptr;
        };
    } else if (hook == "modalFrame") {
        // Loaded the way the main frames are: into a frame of the class.
        hooks.createMainFrame = []() -> wxFrame* {
            auto* frame = new graphics::components::CModalFrame();
            const bool loaded = wxXmlResource::Get()->LoadFrame(frame, nullptr, "VlScenarioModal");
            const wxString line = wxString::Format("scenario modal frame %s style %lx extra %lx",
                                                   loaded ? "loaded" : "missing", frame->GetWindowStyleFlag() & 0x20001e40L,
                                                   frame->GetExtraStyle() & 0x40008L);
            med::trace(line.utf8_str().data());
            frame->Destroy();
            return nullptr;
        };
    } else if (hook == "command") {
        // The OK command fails once; the program goes on, and the frame is
        // closed afterwards.
        hooks.createMainFrame = [kind]() -> wxFrame* {
            auto* frame = new graphics::components::CModalFrame(nullptr, wxID_ANY, "main");
            new wxButton(frame, wxID_OK, "OK", wxPoint(10, 10));
            new wxTextCtrl(frame, wxID_ANY, "", wxPoint(10, 60), wxDefaultSize, 0, CThrowingValidator(kind));
            return frame;
        };
        hooks.openInitialProject = [](wxFrame* frame) {
            med::trace("scenario openInitialProject");
            frame->CallAfter([frame] {
                auto* modal = static_cast<graphics::components::CModalFrame*>(frame);
                modal->emulateButtonClick(wxID_OK);
                med::trace("scenario command returned");
                modal->CallAfter([modal] { modal->Close(); });
            });
        };
    } else if (hook == "mainFrame") {
        // The program's own main window over the program folder's catalogue.
        med::installPluginManagerHook();
        med::installMainFrameStartup();
    } else if (hook == "mainLoop") {
        // A frame keeps the main loop running; an event handler's error ends it.
        hooks.createMainFrame = [] { return new wxFrame(nullptr, wxID_ANY, "main"); };
        hooks.openInitialProject = [kind](wxFrame* frame) {
            med::trace("scenario openInitialProject");
            frame->CallAfter([kind] { throwKind(kind); });
        };
    }
    return med::runEditorApplication(argc, argv);
}
