// Test helpers of the wx-based modules: the shared helpers of base/tests and a virtual
// display of our own with the toolkit started on it.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/tests/SystemTestHelpers.h"
#include "base/tests/XvfbServer.h"

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>

namespace vltest {

using peru_test::CCommaLocale;
using peru_test::CDisplayVariable;
using peru_test::commandOutput;
using peru_test::CTempFolder;
using peru_test::readFile;
using peru_test::writeFile;

// One Xvfb server of 1280x1024x24 for the whole test program, on a display
// number it picks itself; with withToolkit, wxWidgets' GUI runs on it too.
// Register it before the tests run:
//   static auto* display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));
class CXvfbEnvironment : public ::testing::Environment {
public:
    // screen: Xvfb's geometry of screen 0.
    explicit CXvfbEnvironment(bool withToolkit, const char* screen = "1280x1024x24")
        : m_bWithToolkit(withToolkit), m_sScreen(screen) {}

    void SetUp() override {
        ASSERT_TRUE(CXvfbServer::available()) << "Xvfb is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(m_server.start(m_sScreen.c_str())) << "Xvfb did not start";
        s_display = m_server.display();
        ::setenv("DISPLAY", s_display.c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        if (m_bWithToolkit) {
            static char name[] = "vl-test";
            static char* argv[] = {name, nullptr};
            int argc = 1;
            // A failed toolkit check fails the test; its own handler would wait in a message box.
            wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                                  const wxString& message) {
                ADD_FAILURE() << "toolkit check failed: " << file << ":" << line << " " << func << ": " << cond
                              << " " << message;
            });
            wxApp::SetInstance(new wxApp());
            ASSERT_TRUE(wxEntryStart(argc, argv)) << "the toolkit did not start on " << s_display;
            m_bToolkitStarted = true;
        }
    }

    void TearDown() override {
        if (m_bToolkitStarted) wxEntryCleanup();
        m_server.stop();
    }

    // ":N" once the server runs.
    static const std::string& display() { return s_display; }

private:
    bool m_bWithToolkit;
    std::string m_sScreen;
    bool m_bToolkitStarted = false;
    CXvfbServer m_server;
    static inline std::string s_display;
};

}  // namespace vltest
