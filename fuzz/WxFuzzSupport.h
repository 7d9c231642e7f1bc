// The window toolkit for the fuzz targets of the application's readers: an Xvfb of the
// target's own and wxWidgets started on it once per process.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>

#include "base/tests/XvfbServer.h"

// The toolkit keeps caches for the life of the process; they are no leaks of the input.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace vl_fuzz {

inline void startWindowToolkit() {
    static vltest::CXvfbServer* server = [] {
        auto* made = new vltest::CXvfbServer;
        if (!made->start("640x480x24")) std::abort();
        ::setenv("DISPLAY", made->display().c_str(), 1);
        return made;
    }();
    (void)server;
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
