// Window tests on the test program's Xvfb: letting the toolkit run for a
// while, and screenshots of the whole screen taken by ImageMagick's import,
// so that what is judged is what the X server shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>

#include "appbase/tests/TestSupport.h"

namespace vltest {

// Handles the toolkit's events for about that long.
inline void pumpEvents(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    wxEventLoop own;
    wxEventLoopBase* loop = active ? active : &own;
    if (!active) wxEventLoopBase::SetActive(&own);
    while (std::chrono::steady_clock::now() < end) {
        loop->DispatchTimeout(10);
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
    }
    if (!active) wxEventLoopBase::SetActive(nullptr);
}

// Pumps events, idle handling included (it deletes queued windows), until done() holds or
// the time is up; answers done(). A loaded machine may need many passes, so tests wait on
// the outcome instead of a fixed time.
template <class Done>
inline bool pumpEventsUntil(Done done, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done() && std::chrono::steady_clock::now() < end) {
        pumpEvents(10);
        if (wxTheApp) wxTheApp->ProcessIdle();
    }
    return done();
}

// The whole screen of the test's display, also kept as path (PNG).
inline wxImage takeScreenshot(const std::string& path) {
    const std::string command =
        "import -display " + CXvfbEnvironment::display() + " -window root '" + path + "' 2>&1";
    const std::string output = commandOutput(command);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage image;
    if (!image.LoadFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG)) {
        ADD_FAILURE() << "no screenshot: " << output;
    }
    return image;
}

// The screen once drawing has settled: events are pumped and the screen taken again until
// two shots in a row agree (a slow, sanitized run may still be painting after a fixed wait).
inline wxImage takeSettledScreenshot(const std::string& path, int milliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    pumpEvents(200);
    wxImage last = takeScreenshot(path);
    while (std::chrono::steady_clock::now() < end) {
        pumpEvents(200);
        wxImage next = takeScreenshot(path);
        const bool same = last.IsOk() && next.IsOk() && last.GetSize() == next.GetSize() &&
                          std::memcmp(last.GetData(), next.GetData(),
                                      static_cast<size_t>(last.GetWidth()) * last.GetHeight() * 3) == 0;
        last = next;
        if (same) break;
    }
    return last;
}

inline wxColour pixelAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Where screenshots go: VISTALUME_SCREENSHOTS names a folder to keep them
// in for a look afterwards; otherwise the fallback (a test's own folder).
inline std::string screenshotFolder(const std::string& fallback) {
    const char* folder = std::getenv("VISTALUME_SCREENSHOTS");
    return folder && *folder ? std::string(folder) : fallback;
}

}  // namespace vltest
