// Helpers of the burning library's tests: temporary folders, commands, and
// handles that release themselves.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A file that stat calls a regular file of some bytes and that cannot be opened for reading,
// not even by root: a write-only attribute of the kernel's. Empty when the system has none.
inline std::string unreadableFile() {
    for (const char* candidate :
         {"/sys/bus/pci/rescan", "/sys/bus/cpu/uevent", "/sys/bus/platform/uevent", "/sys/module/kernel/uevent"}) {
        struct stat st;
        if (stat(candidate, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) continue;
        const int fd = open(candidate, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return candidate;
        close(fd);
    }
    return "";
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

// The job of the shared DVD-Video folder: one short clip, no menu.
inline const char* const kDvdJob = R"(<reelforge-content>
 <display-system format="dvd" norm="pal" aspect-ratio="4:3"/>
 <clips><clip id="movie0" title="First"><video src="a.avi"/><audio src="a.avi"/></clip></clips>
 <playlists><playlist id="main"><play clip="movie0" menu-entry="true"/></playlist></playlists>
 <label>DVD</label>
</reelforge-content>)";

// A short VIDEO_TS folder authored by the engine harness into fixtureDir/disc, once for
// every test program of the build: the first one to take the lock authors it, the others
// wait and use it. A changed harness or job authors it anew. The theme gives the disc its
// menu ("nomenu": none). Its path, or empty after a failure (reported to the test).
inline std::string sharedVideoTs(const std::string& fixtureDir, const std::string& cli,
                                 const std::string& theme = "simple") {
    const std::string videoTs = fixtureDir + "/disc/VIDEO_TS";
    std::filesystem::create_directories(fixtureDir);
    const int lock = open((fixtureDir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        ADD_FAILURE() << "cannot lock " << fixtureDir;
        if (lock >= 0) close(lock);
        return "";
    }
    struct Unlock {
        int fd;
        ~Unlock() { close(fd); }
    } unlock{lock};
    const std::string stamp =
        std::to_string(std::filesystem::last_write_time(cli).time_since_epoch().count()) + "\n" + theme + "\n" + kDvdJob;
    const std::string marker = fixtureDir + "/done";
    if (readFile(marker) == stamp && std::filesystem::exists(videoTs + "/VIDEO_TS.IFO")) return videoTs;
    std::filesystem::remove(marker);
    std::filesystem::remove_all(fixtureDir + "/disc");
    const std::string avi = fixtureDir + "/a.avi";
    const std::string job = fixtureDir + "/job.xml";
    if (run("ffmpeg -nostdin -y -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
            "sine=frequency=300:sample_rate=48000 -t 1 -c:v mpeg4 -c:a pcm_s16le '" + avi + "'")
            .status != 0) {
        ADD_FAILURE() << "ffmpeg could not make the clip";
        return "";
    }
    writeFile(job, kDvdJob);
    SRun r = run(cli + " encode '" + job + "' '" + videoTs + "' --theme " + theme, true);
    if (r.status != 0) {
        ADD_FAILURE() << r.out;
        return "";
    }
    writeFile(marker, stamp);
    return videoTs;
}

}  // namespace zorvtest
