// Test helpers of the wx-based modules: a private folder, whole-file reads,
// a decimal-comma numeric locale, and a virtual display of our own.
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

#include "base/tests/XvfbServer.h"

#include <wx/app.h>
#include <wx/init.h>

namespace vltest {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class CTempFolder {
public:
    CTempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vl-test-XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CTempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The command's standard output.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Switches LC_NUMERIC to a locale with a decimal comma for its lifetime.
// When none is installed, one that defines only LC_NUMERIC is compiled with
// localedef into a temporary folder.
class CCommaLocale {
public:
    CCommaLocale() : m_sPrevious(std::setlocale(LC_NUMERIC, nullptr)) {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
            if (use(name)) return;
        }
        compile();
    }
    ~CCommaLocale() { std::setlocale(LC_NUMERIC, m_sPrevious.c_str()); }
    bool active() const { return m_bActive; }

private:
    bool use(const char* name) {
        m_bActive = std::setlocale(LC_NUMERIC, name) && std::string(std::localeconv()->decimal_point) == ",";
        return m_bActive;
    }
    void compile() {
        if (m_folder.path().empty()) return;
        writeFile(m_folder / "source",
                  "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
        const std::string command =
            "localedef -c -i '" + (m_folder / "source") + "' '" + (m_folder / "xx_XX") + "' >/dev/null 2>&1";
        // localedef warns (exit status 1) about the categories left out.
        if (std::system(command.c_str()) == -1) return;
        const char* previousPath = std::getenv("LOCPATH");
        const std::string saved = previousPath ? previousPath : "";
        ::setenv("LOCPATH", m_folder.path().c_str(), 1);
        use("xx_XX");
        if (previousPath) ::setenv("LOCPATH", saved.c_str(), 1);
        else ::unsetenv("LOCPATH");
    }

    std::string m_sPrevious;
    CTempFolder m_folder;
    bool m_bActive = false;
};

// Sets or clears DISPLAY for one scope.
class CDisplayVariable {
public:
    explicit CDisplayVariable(const char* value) {
        const char* old = std::getenv("DISPLAY");
        m_bHad = old != nullptr;
        if (old) m_sOld = old;
        if (value) ::setenv("DISPLAY", value, 1);
        else ::unsetenv("DISPLAY");
    }
    ~CDisplayVariable() {
        if (m_bHad) ::setenv("DISPLAY", m_sOld.c_str(), 1);
        else ::unsetenv("DISPLAY");
    }

private:
    bool m_bHad = false;
    std::string m_sOld;
};

// One Xvfb server of 1280x1024x24 for the whole test program, on a display
// number it picks itself; with withToolkit, wxWidgets' GUI runs on it too.
// Register it before the tests run:
//   static auto* display = ::testing::AddGlobalTestEnvironment(new vltest::CXvfbEnvironment(true));
class CXvfbEnvironment : public ::testing::Environment {
public:
    explicit CXvfbEnvironment(bool withToolkit) : m_bWithToolkit(withToolkit) {}

    void SetUp() override {
        ASSERT_TRUE(CXvfbServer::available()) << "Xvfb is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(m_server.start("1280x1024x24")) << "Xvfb did not start";
        s_display = m_server.display();
        ::setenv("DISPLAY", s_display.c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        if (m_bWithToolkit) {
            static char name[] = "vl-test";
            static char* argv[] = {name, nullptr};
            int argc = 1;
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
    bool m_bToolkitStarted = false;
    CXvfbServer m_server;
    static inline std::string s_display;
};

}  // namespace vltest
