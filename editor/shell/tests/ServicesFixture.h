// A program folder with the data folders the services object checks, a
// private temporary folder and settings folder, on an Xvfb of the test
// program's own.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "appbase/tests/TestSupport.h"
#include "editor/shell/RivazAdozezApp.h"

namespace vltest {

class CServicesTest : public ::testing::Test {
protected:
    static constexpr const char* kKey = "Software\\Brindell\\Brindell Vistalume";

    void SetUp() override {
        m_env.set("TMPDIR", m_tmp.path().c_str());
        m_env.set("XDG_CONFIG_HOME", m_config.path().c_str());
        med::CRivazAdozezApp::hooks() = med::SServiceHooks();
    }
    void TearDown() override { med::CRivazAdozezApp::hooks() = med::SServiceHooks(); }

    static constexpr const char* kCheckedFolders[] = {"skins/default", "animations", "profile", "filter",
                                                      "lang",          "themes",     "skins/graphics"};
    // Every checked folder below root, except the one left out.
    static void makeDataFolders(const std::string& root, const std::string& leftOut = std::string()) {
        for (const char* folder : kCheckedFolders) {
            if (leftOut != folder) std::filesystem::create_directories(root + "/" + folder);
        }
    }
    std::string program() const { return m_program.path(); }
    peru::P<med::CRivazAdozezApp> makeServices() {
        makeDataFolders(program());
        return peru::makeObject<med::CRivazAdozezApp>(wxString::FromUTF8(program().c_str()));
    }
    std::string userRegistryFile() const { return m_config / "brindell-vistalume/registry.xml"; }
    std::string xpath(const std::string& expression) const {
        return commandOutput("xmllint --xpath \"" + expression + "\" '" + userRegistryFile() + "' 2>&1");
    }

    CTempFolder m_tmp, m_config, m_program;
    peru_test::CEnvironment m_env;
};

}  // namespace vltest
