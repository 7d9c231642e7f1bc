// The window toolkit for the fuzz targets of the application's readers: one display for the
// target's whole run and wxWidgets started on it once per process.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "base/tests/XvfbServer.h"

// The toolkit keeps caches for the life of the process; they are no leaks of the input.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace vl_fuzz {

// The display named by VL_FUZZ_DISPLAY: scripts/fuzz.sh starts one per target, so that the
// fork-mode children share it instead of each leaving a server behind. Run alone, the first
// process starts its own, names it there for its children, and stops it when it exits.
inline void useFuzzDisplay() {
    if (const char* given = std::getenv("VL_FUZZ_DISPLAY"); given && *given) {
        ::setenv("DISPLAY", given, 1);
        return;
    }
    static vltest::CXvfbServer server;
    if (!server.start("640x480x24")) std::abort();
    ::setenv("VL_FUZZ_DISPLAY", server.display().c_str(), 1);
    ::setenv("DISPLAY", server.display().c_str(), 1);
}

inline void startWindowToolkit() {
    static bool displayed = (useFuzzDisplay(), true);
    (void)displayed;
    static bool started = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        // A plain application object: the toolkit's own would be a console one.
        wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv) && wxApp::GetInstance()->CallOnInit();
    }();
    if (!started) std::abort();
    // A failed toolkit check would wait on a dialog: make it a finding instead.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                          const wxString& msg) {
        std::fprintf(stderr, "wx assertion %s:%d %s: %s %s\n", static_cast<const char*>(file.utf8_str()), line,
                     static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
                     static_cast<const char*>(msg.utf8_str()));
        std::abort();
    });
}

}  // namespace vl_fuzz
