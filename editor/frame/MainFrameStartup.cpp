#include <wx/filename.h>

#include "appbase/wxutil/CommandEdge.h"
#include "editor/frame/SlideshowEditorFrame.h"
#include "editor/shell/StartupHooks.h"

namespace med {

void installMainFrameStartup() {
    SStartupHooks& hooks = startupHooks();
    hooks.createMainFrame = []() -> wxFrame* { return new CSlideshowEditorFrame(nullptr); };
    hooks.createInetListenerBridge = [](wxFrame* frame) -> SStartupHooks::Listener {
        auto* main = dynamic_cast<CSlideshowRivazAdozezFrame*>(frame);
        if (!main) return nullptr;
        return peru::makeObject<CSlideshowRivazAdozezFrameBrlInetListenerBridge>(main);
    };
    hooks.showMainFrame = [](wxFrame* frame) {
        if (!frame) return;
        // The minimum size came after the frame centred itself, and GTK
        // applies it only once the frame shows.
        wxSize size = frame->GetSize();
        size.IncTo(frame->GetMinSize());
        frame->SetSize(size);
        frame->Centre(wxBOTH);
        if (auto* main = dynamic_cast<CSlideshowRivazAdozezFrame*>(frame)) main->restoreWindowGeometry();
        frame->Show(true);
    };
    hooks.createMenuBar = [](wxFrame* frame) {
        if (auto* main = dynamic_cast<CSlideshowRivazAdozezFrame*>(frame)) main->createMenuBar();
    };
    hooks.openInitialProject = [](wxFrame* frame) {
        auto* main = dynamic_cast<CSlideshowRivazAdozezFrame*>(frame);
        if (!main) return;
        const wxString project = startupHooks().initialProject;
        // A project that cannot be opened leaves the empty one; the program goes on.
        if (project.empty()) {
            wxutil::runCommand(main, [main] { main->startProject(true, false); });
            return;
        }
        // The project the user opened from the desktop: opened as File > Open
        // opens it, an autosave newer than it offered first, without the wizard.
        wxutil::runCommand(main, [main, project] {
            try {
                main->openProjectFile(wxFileName(project), true);
            } catch (...) {
                main->restartAutosaveTimer();
                throw;
            }
            main->restartAutosaveTimer();
        });
    };
}

}  // namespace med
