// What the job-writer tests share: a services object over the built
// program folder (the shipped plug-ins, skin and disc themes) with a
// temporary folder of the test program's own, and documents judged by
// xmllint and python3's ElementTree.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "appbase/tests/TestSupport.h"
#include "appbase/wxutil/LocaleManager.h"
#include "editor/plugins/PluginManager.h"
#include "editor/shell/RivazAdozezApp.h"

namespace writertest {

inline const std::string kData = BUILT_DATA_DIR "/";

inline vltest::CTempFolder& home() {
    static vltest::CTempFolder folder;
    return folder;
}

// Before any services object reads TMPDIR.
inline const bool g_environment = [] {
    ::setenv("TMPDIR", home().path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() / "config").c_str(), 1);
    return wxutil::installStringLocalizer();
}();

// The shipped catalogue, listed once.
inline peru::P<med::CPluginManager> shippedCatalogue() {
    static peru::P<med::CPluginManager> catalogue = [] {
        auto made = peru::makeObject<med::CPluginManager>(wxString::FromUTF8(kData + "animations"),
                                                          wxString::FromUTF8(kData + "filter"));
        EXPECT_TRUE(made->hasNeededPlugins());
        return made;
    }();
    return catalogue;
}

// A services object over the program folder whose catalogue is the given one.
inline peru::P<med::CRivazAdozezApp> makeServices(const std::string& programDir,
                                                  const peru::P<med::CPluginManager>& catalogue) {
    med::SServiceHooks& hooks = med::CRivazAdozezApp::hooks();
    const med::SServiceHooks saved = hooks;
    hooks = med::SServiceHooks();
    hooks.makePluginManager = [catalogue] { return peru::P<peru::IBase>(catalogue); };
    auto services = peru::makeObject<med::CRivazAdozezApp>(wxString::FromUTF8(programDir.c_str()));
    hooks = saved;
    return services;
}

inline std::string writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// xmllint's complaints about the document; empty when it is well-formed.
inline std::string xmllint(const std::string& xml) {
    const std::string file = writeText(home() / "lint.xml", xml);
    const std::string output = vltest::commandOutput("xmllint --noout '" + file + "' 2>&1 && echo ok");
    return output == "ok" ? std::string() : output;
}

// The system's own interpreter: a version manager's shim in PATH costs a second a run.
inline std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

// What a python3 script prints about the document, parsed as r (its root),
// each line ended by a line break.
inline std::string judge(const std::string& xml, const std::string& script) {
    const std::string file = writeText(home() / "judged.xml", xml);
    const std::string program =
        writeText(home() / "judge.py",
                  "import sys, base64, xml.etree.ElementTree as E\nr = E.parse(sys.argv[1]).getroot()\n" + script);
    return vltest::commandOutput(python() + " '" + program + "' '" + file + "' 2>&1") + "\n";
}

}  // namespace writertest
