// The top of the editor program: the single-instance guard, the entry body
// that starts wx, makes the services object and runs the start-up, and the
// start-up sequence with its main loop and shutdown; every error that
// escapes is logged and may become a problem report.
#pragma once

#include <wx/string.h>

#include "appbase/inet/BrlInetManager.h"
#include "base/object/Pointer.h"

class wxFrame;

namespace med {

class CRivazAdozezApp;

inline constexpr const char* kInstanceMutexName = "{5b2e9f41-8c3a-4d7e-a1f6-0e4b7c29d853}";
inline constexpr const char* kProductName = "Brindell Vistalume";
inline constexpr const char* kVendorName = "Brindell";
inline constexpr const char* kVersionText = "1.0.0.14 (0001)";
inline constexpr const char* kSettingsKey = "Software\\Brindell\\Brindell Vistalume";
inline constexpr const char* kLogFileName = "med.log";

// 0 for a normal run and for a second instance; 1 when the start failed
// or an error escaped.
int runEditorApplication(int argc, char** argv);

// True while another process holds the named mutex. The first call takes
// it, when it is free, for the rest of the process's life.
bool isOtherInstanceRunning();

// Start-up, main loop and shutdown: 0 when they all ran, 1 when the start
// was given up (the user has been told). Errors are passed on.
int StartWxApp(CRivazAdozezApp& services);

peru::P<brl_manager::IBrlInetManager::IListener> createInetListenerBridge(wxFrame* frame);

}  // namespace med
