// The real pointer and keyboard on a test program's own display, through
// xdotool, for tests that need what synthetic events do not give (GTK's own
// grabs, entries, key states read from the server).
#pragma once

#include <cstdlib>
#include <functional>
#include <string>

#include <wx/window.h>

#include "appbase/tests/ScreenSupport.h"
#include "base/tests/SystemTestHelpers.h"

namespace vltest {

inline bool haveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// One xdotool command, then the events it caused.
inline void xdo(const std::string& arguments) {
    commandOutput("xdotool " + arguments + " 2>&1");
    pumpEvents(30);
}

// Moves the pointer onto a client point of the window until reached() says the
// window has it. The move comes from the pixel beside it, since the first move
// into a window may arrive as an entry only, and is sent again because a slow
// (sanitized) program may map its window after the first moves.
inline bool movePointerTo(wxWindow* window, const wxPoint& client, const std::function<bool()>& reached) {
    const wxPoint p = window->ClientToScreen(client);
    // Always moved at least once: reached() may already hold (during a drag, say).
    int attempt = 0;
    do {
        xdo("mousemove --sync " + std::to_string(p.x + 1) + " " + std::to_string(p.y + 1));
        xdo("mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y));
        pumpEventsUntil(reached, 1000);
    } while (!reached() && ++attempt < 5);
    return reached();
}

}  // namespace vltest
