// A private settings folder for one registry test: XDG_CONFIG_HOME points
// into a fresh temporary folder, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/string/String.h"
#include "base/win32/RegistryValueStore.h"

namespace peru_test {

class CRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/registry-test-XXXXXX";
        // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // Remembers unset apart from set but empty, so that TearDown can bring back either. The
        // value is copied because setenv may invalidate the pointer from getenv.
        m_bHadConfig = old != nullptr;
        if (old) m_oldConfig = old;
        ::setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1);
    }
    void TearDown() override {
        if (m_bHadConfig) ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        // With an error code remove_all reports failure without throwing, so a folder that cannot
        // be removed does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string userFile() const { return m_folder + "/brindell-vistalume/registry.xml"; }
    std::string folder() const { return m_folder; }

    static std::string readText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Creates the parent folders first, so a test can plant a file before anything else has made
    // them. The stream is a temporary and closes at the end of its statement, so the text can be
    // read back on return.
    static void writeText(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // Runs body in a child process; its exit code is 0 when body returns
    // true and nothing escaped.
    template <class F>
    static pid_t fork(F body) {
        // Without the :: the name would find this static member instead of the system call.
        pid_t child = ::fork();
        if (child == 0) {
            int code = 1;
            try {
                code = body() ? 0 : 1;
            } catch (...) {
                // Code 2 tells an escaped exception from a body that returned false (1). Caught
                // here, it cannot unwind into the test framework's copy in the child.
                code = 2;
            }
            ::_exit(code);
        }
        return child;
    }
    // Blocks until that child ends. A death by signal gives 128 plus its number, as in a shell:
    // SIGKILL (9) gives 137. A failed wait gives -1.
    static int waitFor(pid_t child) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return -1;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

private:
    std::string m_folder;
    std::string m_oldConfig;
    bool m_bHadConfig = false;
};

constexpr uint8_t kRead = peru::IValueStore::kAccessRead;
constexpr uint8_t kReadWrite = peru::IValueStore::kAccessRead | peru::IValueStore::kAccessWrite;

// Makes a new store object on each call, so a test can hold several on one path.
inline peru::P<peru::IValueStore> openUser(const char* path, uint8_t flags) {
    return peru::makeObject<peru::win32::CRegistryValueStore>(peru::win32::ERegistryRoot::CurrentUser,
                                                              peru::String::fromUTF8(path), flags);
}

}  // namespace peru_test
