// The editor's entry with its engine binding, run as a child process by the
// program tests. The store's making and releasing leave a trace line.
//   VL_ENGINE_LIBRARY  the library to bind instead of the one beside the program
//   VL_SCENARIO_THROW  "startVideoManager" (an application error) or
//                      "engineError" (an engine error object) after the store
//   VL_SCENARIO_DIALOGS file that gets "caption|message" per dialog; all are
//                      answered no
//   VL_PLAYER_PROGRAM_DIR the folder the player looks for its skin beside
// The video manager's hooks trace whether its clean-up thread runs after them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "base/object/Cast.h"
#include "editor/shell/EditorApplication.h"
#include "editor/shell/Error.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/StartupHooks.h"
#include "editor/shell/Trace.h"
#include "engine/api/ReelforgeError.h"
#include "editor/media/EngineBinding.h"
#include "editor/media/PlayerApp.h"
#include "editor/media/PlexoVideoManager.h"

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class CScenarioError : public reelforge::IError {
public:
    void destroy() override {}
    int32_t getCode() const override { return 5; }
    const char* getString() const override { return "scenario engine failure"; }
    const char* getWhat() const override { return "ScenarioWhat"; }
    int32_t getAdditionalCode() const override { return 2; }
    const char* getXML() const override { return "<scenario/>"; }
};

class CDialogAnswer : public wxModalDialogHook {
public:
    CDialogAnswer() { Register(); }

protected:
    int Enter(wxDialog* dialog) override {
        std::string line = "dialog";
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            line = std::string(box->GetCaption().utf8_str()) + "|" + std::string(box->GetMessage().utf8_str());
        if (FILE* file = std::fopen(environment("VL_SCENARIO_DIALOGS").c_str(), "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
        return wxID_NO;
    }
    void Exit(wxDialog*) override {}
};

}  // namespace

int main(int argc, char** argv) {
    static CDialogAnswer answer;
    med::installEngineBinding(wxString::FromUTF8(environment("VL_ENGINE_LIBRARY").c_str()));
    if (const std::string folder = environment("VL_PLAYER_PROGRAM_DIR"); !folder.empty()) {
        mpl::SAppPlaces places;
        places.libraryPath = wxString::FromUTF8(environment("VL_ENGINE_LIBRARY").c_str());
        places.programDir = wxString::FromUTF8(folder.c_str());
        mpl::installPlayer(places);
    }
    med::SStartupHooks& hooks = med::startupHooks();
    hooks.createDecodeInfoStore = [make = hooks.createDecodeInfoStore]() {
        ReelforgeDecodeInfoStore* store = make();
        if (store) med::trace("scenario store made");
        return store;
    };
    hooks.releaseDecodeInfoStore = [release = hooks.releaseDecodeInfoStore](ReelforgeDecodeInfoStore* store) {
        if (store) med::trace("scenario store released");
        release(store);
    };
    auto cleanupRunning = [] {
        auto* manager = peru::tryCast<med::CPlexoVideoManager>(med::CRivazAdozezApp::getInstance()->getVideoManager());
        return std::string(manager && manager->isCleanupRunning() ? "1" : "0");
    };
    hooks.startVideoManager = [start = hooks.startVideoManager, cleanupRunning] {
        start();
        med::trace(("scenario cleanup running " + cleanupRunning()).c_str());
    };
    hooks.stopVideoManager = [stop = hooks.stopVideoManager, cleanupRunning] {
        stop();
        med::trace(("scenario cleanup after stop " + cleanupRunning()).c_str());
    };
    const std::string what = environment("VL_SCENARIO_THROW");
    if (what == "startVideoManager") {
        hooks.startVideoManager = [] { throw med::CError(19, "x"); };
    } else if (what == "engineError") {
        hooks.startVideoManager = [] { throw CScenarioError(); };
    }
    return med::runEditorApplication(argc, argv);
}
