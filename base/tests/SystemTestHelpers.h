// Helpers for tests of the system object: command output, environment
// variables set for one test, and a private temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace peru_test {

// The command's standard output without the final line break.
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Sets or clears variables; the old values come back at the end.
class CEnvironment {
public:
    ~CEnvironment() {
        for (const auto& [name, old] : m_old) {
            if (old.first) ::setenv(name.c_str(), old.second.c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const char* value) {
        if (!m_old.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_old[name] = {old != nullptr, old ? old : ""};
        }
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::pair<bool, std::string>> m_old;
};

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it.
class CTempFolder {
public:
    CTempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/system-test-XXXXXX";
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~CTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace peru_test
