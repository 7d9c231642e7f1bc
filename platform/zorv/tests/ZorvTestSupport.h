// Helpers of the burning library's tests: temporary folders, commands, and
// handles that release themselves.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/zorv/zorv.h"

namespace zorvtest {

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorvtest-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

struct SRun {
    int status = -1;
    std::string out;
};

// Runs a shell command; its standard output comes back, its errors are folded in when asked.
inline SRun run(const std::string& command, bool withErrors = false) {
    SRun r;
    FILE* p = popen((command + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

inline std::string narrow(const char16_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(*text < 0x80 ? char(*text) : '?');
    return out;
}

// A handle released at the end of its scope.
class Handle {
public:
    Handle(ZORV_HANDLE h = nullptr) : m_h(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(ZORV_HANDLE h) {
        reset();
        m_h = h;
        return *this;
    }
    void reset() {
        if (m_h) ZORV_Release(m_h);
        m_h = nullptr;
    }
    ZORV_HANDLE get() const { return m_h; }
    operator ZORV_HANDLE() const { return m_h; }

private:
    ZORV_HANDLE m_h;
};

// The library with the pseudo-drives given, real drives left out.
inline ZORV_HANDLE libraryWith(const std::string& drives) {
    setenv("VISTALUME_BURN_SCAN", "0", 1);
    setenv("VISTALUME_BURN_DRIVES", drives.c_str(), 1);
    ZORV_HANDLE lib = ZORV_Create(ZORV_API_VERSION);
    if (lib && !ZORV_EnumerateDrives(lib)) ADD_FAILURE() << "enumeration failed";
    return lib;
}

inline std::string logOf(ZORV_HANDLE lib) { return narrow(ZORV_GetLogTextW(lib)); }

// Records what the progress callback saw, and answers 0 from a chosen report on.
struct SProgress {
    std::vector<std::pair<int, double>> reports;
    double stopAt = 2.0;  // fraction from which to answer 0
    int stopStage = 99;   // or stage from which to answer 0
    static int callback(void* user, int, int stage, double fraction) {
        auto* self = static_cast<SProgress*>(user);
        self->reports.emplace_back(stage, fraction);
        return fraction >= self->stopAt || stage >= self->stopStage ? 0 : 1;
    }
    double maxFraction() const {
        double m = -1;
        for (auto& r : reports) m = std::max(m, r.second);
        return m;
    }
};

}  // namespace zorvtest
