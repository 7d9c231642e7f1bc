// The editor's entry with the production services, as the program has it,
// run as a child process by the start-up tests. Every message box is traced
// ("scenario box caption|message") and answered with OK; once the video
// manager would start, the services object's burn handler is traced
// ("scenario kiln handler held" or "none").
//   VL_SCENARIO_KILN  "fail": a scripted burning library that fails to start;
//                     "throw": the start-up fails after the drive list was read
#include <cstdlib>
#include <memory>
#include <string>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "base/object/Cast.h"
#include "editor/shell/EditorApplication.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/Trace.h"
#include "editor/production/KilnHandler.h"
#include "editor/production/ProductionServices.h"
#include "editor/production/kiln/tests/ScriptedZorv.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class CBoxRecorder : public wxModalDialogHook {
public:
    CBoxRecorder() { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        std::string line = "scenario box";
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            line += " " + std::string(box->GetCaption().utf8_str()) + "|" + std::string(box->GetMessage().utf8_str());
        }
        med::trace(line.c_str());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    static CBoxRecorder recorder;
    const std::string kiln = environment("VL_SCENARIO_KILN");
    std::unique_ptr<kilntest::CScriptedZorv> scripted;
    if (kiln == "fail") {
        scripted = std::make_unique<kilntest::CScriptedZorv>();
        scripted->createFails = true;
        scripted->createError = ZORV_ERROR_UNSUPPORTED_API_VERSION;
    }
    med::installProductionServices();
    med::startupHooks().startVideoManager = [kiln] {
        auto* handler = peru::tryCast<med::IKilnHandler>(med::CRivazAdozezApp::getInstance()->getKilnHandler());
        med::trace(handler ? "scenario kiln handler held" : "scenario kiln handler none");
        if (kiln == "throw") {
            if (handler) handler->getDriveNames();
            throw med::CError(19, "x");
        }
    };
    return med::runEditorApplication(argc, argv);
}
