// The start-up and shutdown steps that belong to later parts of the
// program: the main frame, the engine's decode-info store, the video
// manager, the crash handler, the problem report and the engine's and
// burner's texts for the error log. Each default does what the program can
// already do, most of them nothing, and none writes a trace; the parts
// replace them as they arrive, and tests may too.
#pragma once

#include <functional>

#include <wx/string.h>

#include "appbase/inet/BrlInetManager.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"

class wxFrame;

namespace med {

class CRivazAdozezApp;

struct SStartupHooks {
    using Listener = peru::P<brl_manager::IBrlInetManager::IListener>;

    std::function<void(const wxString& crashLogPath)> installCrashHandler;
    // The engine's new decode-info store; null when there is none.
    std::function<ReelforgeDecodeInfoStore*()> createDecodeInfoStore;
    // The main frame, not shown; null while there is none.
    std::function<wxFrame*()> createMainFrame;
    std::function<void()> startVideoManager;
    std::function<void()> stopVideoManager;
    // The main frame's listener of the internet-services wrapper.
    std::function<Listener(wxFrame* frame)> createInetListenerBridge;
    std::function<void(wxFrame* frame)> createMenuBar;
    // Shows the frame and applies its last size, position and state.
    std::function<void(wxFrame* frame)> showMainFrame;
    // Opens initialProject when one is named, else offers a first project.
    std::function<void(wxFrame* frame)> openInitialProject;
    // The project file named on the program's command line, as an absolute
    // path; empty for none.
    wxString initialProject;
    // Error path: the engine's and the burner's texts for the log.
    std::function<void(CRivazAdozezApp& services)> logEngineTexts;
    std::function<void(CRivazAdozezApp& services)> logBurnerTexts;
    // Error path: the problem report, after the user said yes.
    std::function<void(CRivazAdozezApp& services)> sendProblemReport;
    // The player's skin and settings and the engine's store release, which
    // the services object reaches through its own hooks.
    std::function<void()> initPlayerSkin;
    std::function<void(const wxString& keyPath)> readPlayerSettings, writePlayerSettings;
    std::function<void(ReelforgeDecodeInfoStore* store)> setPlayerDecodeInfoStore, releaseDecodeInfoStore;

    // Every hook at its tracing default.
    SStartupHooks();
};

// The process's hooks, read by the start-up and shutdown.
SStartupHooks& startupHooks();

// Hands the services object's empty hooks of the player and the engine
// store to the start-up hooks.
void installServiceHooks();

}  // namespace med
