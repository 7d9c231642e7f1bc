// Test helpers shared by every module: command output, environment variables set for one
// test, a private temporary folder, whole-file reads and writes, and a decimal-comma locale.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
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
        // Tests may leave the folder read-only.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    std::string file(const std::string& name) const { return *this / name; }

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

// Sets or clears DISPLAY for one scope.
class CDisplayVariable {
public:
    explicit CDisplayVariable(const char* value) { m_environment.set("DISPLAY", value); }

private:
    CEnvironment m_environment;
};

// Switches LC_NUMERIC to a locale with a decimal comma for its lifetime. When none is
// installed, one that defines only LC_NUMERIC is compiled with localedef into a temporary
// folder (a fraction of a second).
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
        CEnvironment environment;
        environment.set("LOCPATH", m_folder.path().c_str());
        use("xx_XX");
    }

    std::string m_sPrevious;
    CTempFolder m_folder;
    bool m_bActive = false;
};

}  // namespace peru_test
