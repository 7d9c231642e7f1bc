/*
 * Supplies the default start-up hooks and ties the service hooks to them. startupHooks() keeps the
 * shared set, whose constructor fills every hook with a local function that writes a trace line;
 * the crash handler and the problem report then pass on to real work. installServiceHooks() makes
 * the player hooks of CRivazAdozezApp forward to that set. Because the set is read at each call,
 * replacing one of its hooks takes effect at the next use.
 */
#include "editor/StartupHooks.h"

#include "editor/ProblemReportHooks.h"
#include "editor/RivazAdozezApp.h"
#include "editor/ThemeManager.h"
#include "editor/Trace.h"

namespace med {

namespace {

void installCrashHandler(const wxString& crashLogPath) {
    trace("hook installCrashHandler");
    installEditorCrashHandler(crashLogPath);
}

// The handle 0 can go back into setPlayerDecodeInfoStore and releaseDecodeInfoStore below, since
// both ignore the handle they get.
int createDecodeInfoStore() {
    trace("hook createDecodeInfoStore");
    return 0;
}

// Answers null; the defaults below that take a wxFrame* ignore it, so they can run without a
// frame.
wxFrame* createMainFrame() {
    trace("hook createMainFrame");
    return nullptr;
}

void startVideoManager() { trace("hook startVideoManager"); }

void stopVideoManager() { trace("hook stopVideoManager"); }

SStartupHooks::Listener createInetListenerBridge(wxFrame*) {
    trace("hook createInetListenerBridge");
    return nullptr;
}

void createMenuBar(wxFrame*) { trace("hook createMenuBar"); }

void showMainFrame(wxFrame*) { trace("hook showMainFrame"); }

void openInitialProject(wxFrame*) { trace("hook openInitialProject"); }

void logEngineTexts(CRivazAdozezApp&) { trace("hook logEngineTexts"); }

void logBurnerTexts(CRivazAdozezApp&) { trace("hook logBurnerTexts"); }

void sendProblemReport(CRivazAdozezApp& services) {
    trace("hook sendProblemReport");
    makeProblemReport(services);
}

void initPlayerSkin() { trace("hook initPlayerSkin"); }

void readPlayerSettings(const wxString&) { trace("hook readPlayerSettings"); }

void writePlayerSettings(const wxString&) { trace("hook writePlayerSettings"); }

void setPlayerDecodeInfoStore(int) { trace("hook setPlayerDecodeInfoStore"); }

void releaseDecodeInfoStore(int) { trace("hook releaseDecodeInfoStore"); }

}  // namespace

// The functions are written with med:: because inside the constructor the bare names would mean
// the members being initialised.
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

// Built at the first call, so other static objects may use it whatever the order in which they are
// constructed.
SStartupHooks& startupHooks() {
    static SStartupHooks hooks;
    return hooks;
}

void installServiceHooks() {
    // Each slot is filled only while it is empty: a hook set beforehand wins, and a second call
    // does not overwrite the first.
    SServiceHooks& service = CRivazAdozezApp::hooks();
    // Called through the start-up hooks at the time of use, so that a hook
    // replaced later still counts.
    if (!service.initPlayerSkin) service.initPlayerSkin = [] { startupHooks().initPlayerSkin(); };
    if (!service.readPlayerSettings)
        service.readPlayerSettings = [](const wxString& key) { startupHooks().readPlayerSettings(key); };
    if (!service.writePlayerSettings)
        service.writePlayerSettings = [](const wxString& key) { startupHooks().writePlayerSettings(key); };
    if (!service.setPlayerDecodeInfoStore)
        service.setPlayerDecodeInfoStore = [](int handle) { startupHooks().setPlayerDecodeInfoStore(handle); };
    if (!service.releaseDecodeInfoStore)
        service.releaseDecodeInfoStore = [](int handle) { startupHooks().releaseDecodeInfoStore(handle); };
    installThemeHooks();
}

}  // namespace med
