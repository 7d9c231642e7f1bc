/*
 * Answers questions about the monitors through X11 and about the running processes through /proc.
 * Monitor calls query the display afresh and rebuild the stored list before they read from it, so
 * an index refers to the present state. The process list is gathered in a local vector first and
 * then copied into a plain array that the object owns and lends to the caller. One shared object,
 * reached through the singleton at the end, holds both lists.
 */
#include "base/win32/SystemInformation.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "base/object/Singleton.h"
#include "base/string/UTF8.h"
#include "base/win32/PosixFile.h"
#include "base/win32/SystemInformationX11.h"

namespace peru {
namespace win32 {

namespace {

[[noreturn]] void throwMonitorError() {
    throw CError(localize(String("peru.CSystemInformation.ErrorFetchingMonitorInfo"),
                          String("Error while fetching monitor information")));
}

bool readSmallFile(const std::string& path, std::string& text) { return readWholeFile(path, text) == 0; }

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The executable's file name: from the executable link when it may be read,
// else from the command line, else the kernel's short name.
std::string exeNameOf(const std::string& folder, const std::string& shortName) {
    char link[4096];
    ssize_t n = ::readlink((folder + "/exe").c_str(), link, sizeof link - 1);
    // The link cannot be read for kernel threads or, without the rights, for processes of other
    // users; the command line is tried then.
    if (n > 0) {
        std::string path(link, static_cast<size_t>(n));
        // The kernel adds this to the link's text when the binary was removed or replaced while
        // running; it is not part of the name.
        static const std::string kDeleted = " (deleted)";
        if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            path.resize(path.size() - kDeleted.size());
        return baseName(path);
    }
    std::string commandLine;
    // The arguments are separated by zero bytes, so the first one ends at the first zero. Kernel
    // threads have an empty command line and keep the short name.
    if (readSmallFile(folder + "/cmdline", commandLine) && !commandLine.empty() && commandLine[0]) {
        return baseName(commandLine.substr(0, commandLine.find('\0')));
    }
    return shortName;
}


struct SProcess {
    uint32_t nId;
    uint32_t nParentId;
    std::string sName;
};

// Reads one /proc entry; false for a process that is gone or unreadable.
bool readProcess(uint32_t id, SProcess& process) {
    std::string folder = "/proc/" + std::to_string(id);
    std::string stat;
    if (!readSmallFile(folder + "/stat", stat)) return false;
    // "pid (name) state ppid ...": the name may hold anything, even ')'.
    size_t open = stat.find('(');
    // The last ")" ends the name. In "12 (a) b) S 1" the name is "a) b", and the scan behind it
    // reads state S and parent 1.
    size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    unsigned long parent = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %lu", &state, &parent) != 2) return false;
    process.nId = id;
    process.nParentId = static_cast<uint32_t>(parent);
    process.sName = exeNameOf(folder, stat.substr(open + 1, close - open - 1));
    return true;
}

P<ISystemInformation> createSystemInformation() { return makeObject<CSystemInformation>(); }

}  // namespace

// UTF-8 into a terminated UTF-16 field, cut at a whole character.
void copyUTF8Name(char16_t* out, size_t capacity, const std::string& utf8) {
    size_t used = 0;
    for (size_t i = 0; i < utf8.size();) {
        // Invalid and overlong bytes become U+FFFD, one byte at a time.
        uint32_t cp = 0xFFFD;
        // The decoder gets at most four bytes, the longest UTF-8 sequence, and no more than the
        // string still holds.
        const int size = static_cast<int>(std::min<size_t>(utf8.size() - i, 4));
        const int end = utf8Decode(&cp, utf8.data() + i, size, 0);
        const bool valid = end > 0 && (cp < 0xD800 || cp > 0xDFFF);
        if (!valid) cp = 0xFFFD;
        i += valid ? static_cast<size_t>(end) : 1;
        size_t units = cp >= 0x10000 ? 2 : 1;
        // One unit stays free for the terminator, so capacity must be at least 1. With capacity 4
        // and 2 units used, a pair no longer fits and the text ends before it, not within it.
        if (used + units >= capacity) break;
        if (units == 2) {
            // Characters above U+FFFF take a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
            // upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            out[used++] = static_cast<char16_t>(0xD800 | ((cp - 0x10000) >> 10));
            out[used++] = static_cast<char16_t>(0xDC00 | ((cp - 0x10000) & 0x3FF));
        } else {
            out[used++] = static_cast<char16_t>(cp);
        }
    }
    out[used] = 0;
}

CSystemInformation::CSystemInformation() = default;
CSystemInformation::~CSystemInformation() = default;

void CSystemInformation::enumerateMonitors() {
    m_monitors.clear();
    std::vector<x11::SMonitor> monitors;
    int32_t bitsPerPixel = 0;
    if (!x11::queryMonitors(monitors, bitsPerPixel)) throwMonitorError();
    for (const x11::SMonitor& m : monitors) {
        m_monitors.push_back({m.nX, m.nY, m.nWidth, m.nHeight, bitsPerPixel});
    }
}

const SMonitorInfo& CSystemInformation::monitorAt(int32_t index, const char* method) {
    // The list is rebuilt on each access, so the returned reference holds until the next monitor
    // call. An index that was valid before may throw after a monitor is unplugged.
    enumerateMonitors();
    if (index < 0 || static_cast<size_t>(index) >= m_monitors.size()) {
        throw CInvalidArgError(String("index"), String(method), this);
    }
    return m_monitors[static_cast<size_t>(index)];
}

int32_t CSystemInformation::getMonitorCount() {
    enumerateMonitors();
    return static_cast<int32_t>(m_monitors.size());
}

void CSystemInformation::getMonitorRect(int32_t index, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    const SMonitorInfo& m = monitorAt(index, "getMonitorRect");
    if (x) *x = m.nX;
    if (y) *y = m.nY;
    if (width) *width = m.nWidth;
    if (height) *height = m.nHeight;
}

void CSystemInformation::getWorkArea(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    int32_t ax = 0, ay = 0, aw = 0, ah = 0;
    // Unlike the monitor calls this does not throw: a failed query gives an empty area, and the
    // reset clears values it may have set partway.
    if (!x11::queryWorkArea(ax, ay, aw, ah)) ax = ay = aw = ah = 0;
    if (x) *x = ax;
    if (y) *y = ay;
    if (width) *width = aw;
    if (height) *height = ah;
}

int32_t CSystemInformation::getMonitorBitsPerPixel(int32_t index) {
    return monitorAt(index, "getMonitorBitsPerPixel").nBitsPerPixel;
}

const SProcessEntry* CSystemInformation::getProcesses(int32_t* count) {
    // The array of the previous call is freed here, so its pointer must not be used after a new
    // call. The count is cleared with it to keep the two in step.
    m_pProcesses.reset();
    m_nProcessCount = 0;
    std::vector<SProcess> processes;
    if (DIR* proc = ::opendir("/proc")) {
        while (struct dirent* entry = ::readdir(proc)) {
            char* end = nullptr;
            unsigned long id = std::strtoul(entry->d_name, &end, 10);
            // Processes are the entries with purely numeric names; "self" or "meminfo" leave *end
            // at a letter and are skipped.
            if (!entry->d_name[0] || *end || id == 0 || id > UINT32_MAX) continue;
            SProcess process;
            // A process may end between the listing and the reading of its files; it is then left
            // out.
            if (readProcess(static_cast<uint32_t>(id), process)) processes.push_back(std::move(process));
        }
        ::closedir(proc);
    }
    // The extra element stays zero and ends the list, and it gives a valid pointer even when no
    // process was read.
    m_pProcesses = std::make_unique<SProcessEntry[]>(processes.size() + 1);  // zeroed
    for (size_t i = 0; i < processes.size(); ++i) {
        SProcessEntry& entry = m_pProcesses[i];
        entry.nProcessId = processes[i].nId;
        entry.nParentProcessId = processes[i].nParentId;
        copyUTF8Name(entry.szExeFile, sizeof entry.szExeFile / sizeof entry.szExeFile[0], processes[i].sName);
    }
    m_nProcessCount = static_cast<int32_t>(processes.size());
    // The count leaves out the closing zero entry; a caller may pass null and go by that entry
    // instead.
    if (count) *count = m_nProcessCount;
    return m_pProcesses.get();
}

}  // namespace win32

ISystemInformation* getSystemInformation() {
    return TSingleton<ISystemInformation, &win32::createSystemInformation>::get();
}

}  // namespace peru
