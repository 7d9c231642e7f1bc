/*
 * Supplies a default for each start-up hook and connects the services object's hooks to them. Most
 * defaults do nothing or return null; those for the crash handler, the video clean-up thread and
 * the problem report do real work. The table of hooks is one shared object that other code can
 * change by assigning to its members. The service hooks look into that table at each call, so the
 * two sets stay in step.
 */
#include "editor/shell/StartupHooks.h"

#include <wx/xrc/xmlres.h>

#include "base/object/Cast.h"

#include "editor/shell/ProblemReportHooks.h"
#include "editor/shell/RivazAdozezApp.h"
#include "editor/shell/ThemeManager.h"
#include "editor/shell/VideoCleanup.h"
#include "graphics/controls/ModalFrame.h"

namespace med {

namespace {

// The defaults: what the program can already do, or nothing. The start-up
// traces its steps; a hook adds no lines of its own.
void installCrashHandler(const wxString& crashLogPath) { installEditorCrashHandler(crashLogPath); }

ReelforgeDecodeInfoStore* createDecodeInfoStore() { return nullptr; }

wxFrame* createMainFrame() { return nullptr; }

// Null when the video manager doesn't offer this interface; starting and stopping then do nothing.
// The manager is looked up anew on each call.
IVideoCleanup* videoCleanup() {
    return peru::tryCast<IVideoCleanup>(CRivazAdozezApp::getInstance()->getVideoManager());
}

void startVideoManager() {
    if (IVideoCleanup* manager = videoCleanup()) manager->startCleanupThread();
}

void stopVideoManager() {
    if (IVideoCleanup* manager = videoCleanup()) manager->stopCleanupThread();
}

SStartupHooks::Listener createInetListenerBridge(wxFrame*) { return nullptr; }

// An empty function rather than an empty hook, so that the table's entry can be called without a
// test.
void createMenuBar(wxFrame*) {}

void showMainFrame(wxFrame*) {}

void openInitialProject(wxFrame*) {}

void logEngineTexts(CRivazAdozezApp&) {}

void logBurnerTexts(CRivazAdozezApp&) {}

void sendProblemReport(CRivazAdozezApp& services) { makeProblemReport(services); }

void initPlayerSkin() {}

void readPlayerSettings(const wxString&) {}

void writePlayerSettings(const wxString&) {}

void setPlayerDecodeInfoStore(ReelforgeDecodeInfoStore*) {}

void releaseDecodeInfoStore(ReelforgeDecodeInfoStore*) {}

}  // namespace

// The med:: prefix is needed: inside the constructor the bare name would mean the member being
// initialised, not the function above.
SStartupHooks::SStartupHooks()
    : installCrashHandler(&med::installCrashHandler),
      createDecodeInfoStore(&med::createDecodeInfoStore),
      createMainFrame(&med::createMainFrame),
      startVideoManager(&med::startVideoManager),
      stopVideoManager(&med::stopVideoManager),
      createInetListenerBridge(&med::createInetListenerBridge),
      createMenuBar(&med::createMenuBar),
      showMainFrame(&med::showMainFrame),
      openInitialProject(&med::openInitialProject),
      logEngineTexts(&med::logEngineTexts),
      logBurnerTexts(&med::logBurnerTexts),
      sendProblemReport(&med::sendProblemReport),
      initPlayerSkin(&med::initPlayerSkin),
      readPlayerSettings(&med::readPlayerSettings),
      writePlayerSettings(&med::writePlayerSettings),
      setPlayerDecodeInfoStore(&med::setPlayerDecodeInfoStore),
      releaseDecodeInfoStore(&med::releaseDecodeInfoStore) {}

// Made on the first call, so it is ready even for code that runs early. The reference lets callers
// replace hooks in the one shared table.
SStartupHooks& startupHooks() {
    static SStartupHooks hooks;
    return hooks;
}

void installServiceHooks() {
    // Only empty entries are filled. A service hook set before this call stays, and a second call
    // doesn't replace the ones already there.
    SServiceHooks& service = CRivazAdozezApp::hooks();
    // Called through the start-up hooks at the time of use, so that a hook
    // replaced later still counts.
    if (!service.initPlayerSkin) service.initPlayerSkin = [] { startupHooks().initPlayerSkin(); };
    if (!service.readPlayerSettings)
        service.readPlayerSettings = [](const wxString& key) { startupHooks().readPlayerSettings(key); };
    if (!service.writePlayerSettings)
        service.writePlayerSettings = [](const wxString& key) { startupHooks().writePlayerSettings(key); };
    if (!service.setPlayerDecodeInfoStore)
        service.setPlayerDecodeInfoStore = [](ReelforgeDecodeInfoStore* store) {
            startupHooks().setPlayerDecodeInfoStore(store);
        };
    if (!service.releaseDecodeInfoStore)
        service.releaseDecodeInfoStore = [](ReelforgeDecodeInfoStore* store) {
            startupHooks().releaseDecodeInfoStore(store);
        };
    // The resource files' modal frames: asked before the stock frame handler.
    if (!service.addXrcHandlers) {
        service.addXrcHandlers = [](wxXmlResource& resources) {
            // The resource object takes over the handler and deletes it. Handlers are asked in the
            // order they were added, so this hook has to run before the stock handlers are added.
            resources.AddHandler(new graphics::components::CModalFrameXmlHandler());
        };
    }
    // Runs on each call, whichever entries above were already filled.
    installThemeHooks();
}

}  // namespace med
