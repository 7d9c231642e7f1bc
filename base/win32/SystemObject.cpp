/*
 * Sets up and tears down the system object and answers its questions about the operating system,
 * memory, processors and user, mostly by parsing small system text files. Parsers work on text
 * handed to them, apart from the reading, and a missing key leads to a fallback or 0. The registry
 * of sub-systems is guarded by the object's mutex, which its methods take again when they call
 * each other, so that mutex must be recursive. Helpers for error texts and folder URIs complete
 * it, and getSystem hands out the shared instance.
 */
#include "base/win32/SystemObject.h"

#include <pwd.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/object/Localize.h"
#include "base/object/Singleton.h"
#include "base/win32/Factories.h"
#include "base/win32/SystemError.h"
#include "base/win32/PosixFile.h"
#include "base/win32/SystemFolders.h"
#include "base/win32/SystemShell.h"

namespace peru {
namespace win32 {

namespace {

// The result of readWholeFile is not passed on; callers work with whatever text they get, and keys
// absent from it read as false or 0.
std::string readTextFile(const char* path) {
    std::string text;
    readWholeFile(path, text);
    return text;
}

// The value of KEY=value in os-release text, unquoted; false when absent.
bool osReleaseValue(const std::string& text, const std::string& key, std::string& out) {
    std::istringstream lines(text);
    std::string line;
    bool found = false;
    while (std::getline(lines, line)) {
        // Comparing from the line's start with the equals sign included keeps NAME from matching
        // PRETTY_NAME, and VERSION from matching VERSION_ID.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string raw = line.substr(key.size() + 1);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) raw.pop_back();
        std::string value;
        char quote = 0;
        if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) quote = raw[0];
        // Reading ends at the closing quote, or at the end of an unquoted value. A backslash
        // yields the character after it, except within single quotes, where it is literal: "a\"b"
        // in double quotes becomes a"b.
        for (size_t i = quote ? 1 : 0; i < raw.size(); ++i) {
            char c = raw[i];
            if (quote && c == quote) break;
            if (c == '\\' && quote != '\'' && i + 1 < raw.size()) c = raw[++i];
            value += c;
        }
        // The scan goes on after a match, so the last line with the key wins.
        out = value;
        found = true;
    }
    return found;
}

// Returns the value in bytes, or 0 when the key is absent. The file counts in units of 1024 bytes:
// "MemTotal: 1000 kB" gives 1024000.
uint64_t meminfoBytes(const std::string& text, const char* key) {
    const std::string prefix = std::string(key) + ":";
    // The newline in front ties the key to the start of a line. The first line has none before it,
    // so it is compared separately.
    size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) {
        if (text.compare(0, prefix.size(), prefix) != 0) return 0;
        at = 0;
    } else {
        ++at;
    }
    return std::strtoull(text.c_str() + at + prefix.size(), nullptr, 10) * 1024;
}

}  // namespace

// The order matters: the timer needs the window's handle, setTimerInterval needs the timer, and a
// tick runs work(), which uses the mutex and the action list. The timer therefore starts only
// after these exist.
CSystem::CSystem() {
    m_pActions = makeObject<CArray>();
    m_pMutex = createMutex();
    m_sLineSeparator = String("\n");
    m_messageWindow = makeObject<CMessageWindow>();
    m_pTimer = makeObject<CWindowTimer>(m_messageWindow->getHandle());
    m_pTimer->addListener(this);
    setTimerInterval();
    m_pTimer->start();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    m_pProgramURI = peru::pathToURI(String::fromUTF8(getProgramPath()));
}

CSystem::~CSystem() {
    {
        CMutexLock lock(m_pMutex);
        // Each round takes out the front entry, so the loop ends when the list is empty. An entry
        // whose object is gone reads as null and is removed as such.
        while (m_workers.getCount() > 0) {
            PFrail<IWorker> first = m_workers.get(0);
            if (!first) {
                m_workers.remove(nullptr);
                continue;
            }
            CSystem::removeWorker(first.get());
        }
    }
    // The list owns its nodes, so they must have been made with new. They are deleted without
    // running their callbacks, and the link is read before its node goes.
    for (SIdleCallback* node = m_pIdleCallbacks; node;) {
        SIdleCallback* next = node->pNext;
        delete node;
        node = next;
    }
    m_pIdleCallbacks = nullptr;
    m_pTimer->removeListener(this);
}

// --- environment ---

uint32_t CSystem::getProcessId() { return static_cast<uint32_t>(::getpid()); }

// Tries PRETTY_NAME, then NAME with VERSION appended, then the kernel's name, and finally "Linux".
// An empty value counts as absent. NAME=Foo with VERSION=12 gives "Foo 12".
String CSystem::osNameFromOsRelease(const std::string& text, const std::string& kernelName) {
    std::string value;
    if (osReleaseValue(text, "PRETTY_NAME", value) && !value.empty()) return String::fromUTF8(value);
    std::string name;
    if (osReleaseValue(text, "NAME", name) && !name.empty()) {
        if (osReleaseValue(text, "VERSION", value) && !value.empty()) name += " " + value;
        return String::fromUTF8(name);
    }
    return String::fromUTF8(kernelName.empty() ? std::string("Linux") : kernelName);
}

String CSystem::getOSName() {
    std::string text = readTextFile("/etc/os-release");
    if (text.empty()) text = readTextFile("/usr/lib/os-release");
    struct utsname names {};
    std::string kernel = ::uname(&names) == 0 ? names.sysname : "";
    return osNameFromOsRelease(text, kernel);
}

// Reads up to three numbers separated by dots and stops at the first other character, leaving the
// rest 0: "6.1.0-13" gives 6, 1, 0 and "5.15-rc1" gives 5, 15, 0.
void CSystem::parseKernelRelease(const std::string& release, uint32_t& major, uint32_t& minor, uint32_t& build) {
    uint32_t parts[3] = {0, 0, 0};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        uint64_t v = 0;
        bool any = false;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            v = v * 10 + static_cast<uint64_t>(release[i] - '0');
            // Capping at each digit keeps v * 10 within 64 bits however long the number is, so a
            // huge part ends as 0xFFFFFFFF instead of wrapping.
            if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
            any = true;
            ++i;
        }
        if (!any) break;
        parts[k] = static_cast<uint32_t>(v);
        if (i >= release.size() || release[i] != '.') break;
        ++i;
    }
    major = parts[0];
    minor = parts[1];
    build = parts[2];
}

void CSystem::getOSVersion(SOSVersion& out) {
    out = SOSVersion();
    struct utsname names {};
    if (::uname(&names) == 0) parseKernelRelease(names.release, out.nMajor, out.nMinor, out.nBuild);
    out.sName = getOSName();
    // Nothing here sets nPlatformId after the reset above, so its default in SOSVersion decides
    // this flag.
    out.bNT = out.nPlatformId == 2;
}

void CSystem::getMemoryStatus(SMemoryStatus& out) {
    out = SMemoryStatus();
    const std::string meminfo = readTextFile("/proc/meminfo");
    out.nTotalPhysical = meminfoBytes(meminfo, "MemTotal");
    out.nAvailablePhysical = meminfoBytes(meminfo, "MemAvailable");
    // Kernels that do not report MemAvailable still give MemFree, a lower figure that leaves out
    // reclaimable caches.
    if (out.nAvailablePhysical == 0) out.nAvailablePhysical = meminfoBytes(meminfo, "MemFree");
    // The process's address space: its limit, or the user half of x86-64.
    uint64_t total = uint64_t(1) << 47;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) total = limit.rlim_cur;
    const uint64_t used = meminfoBytes(readTextFile("/proc/self/status"), "VmSize");
    out.nTotalVirtual = total;
    // The values are unsigned, so usage at or above the limit must give 0 rather than wrap to a
    // huge number.
    out.nAvailableVirtual = used < total ? total - used : 0;
}

int CSystem::getProcessorCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure; callers always get at least 1.
    return n > 0 ? static_cast<int>(n) : 1;
}

String CSystem::getUserName() {
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    for (;;) {
        int code = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // The buffer doubles from 16 KiB up to 16 MiB. If that is still too small, ERANGE is
        // raised as an error like any other code.
        if (code == ERANGE && buffer.size() < (1u << 24)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (code != 0) throwSystemError(static_cast<unsigned>(code));
        break;
    }
    // No entry in the user database: the number is all there is.
    if (!found || !found->pw_name) return String::fromUTF8(std::to_string(::geteuid()));
    // pw_name points into the local buffer, so the String has to be made before returning.
    return String::fromUTF8(found->pw_name);
}

String CSystem::getLineSeparator() { return m_sLineSeparator; }

void CSystem::shellOpen(IURI* uri) {
    // The true flag lets a URI that is no file pass on as its own text. With no arguments built,
    // nothing is launched.
    std::vector<std::string> arguments = buildShellOpenArguments(toStdString(uriToPath(uri, true)));
    if (!arguments.empty()) runShellLauncher(arguments);
}

// --- sub-systems ---

void CSystem::addSubSystem(String type, IBase* object) {
    CMutexLock lock(m_pMutex);
    m_subSystems.add(type, object);
}

bool CSystem::removeSubSystem(String type, IBase* object) {
    CMutexLock lock(m_pMutex);
    return m_subSystems.remove(type, object);
}

P<IEnum> CSystem::getSubSystems(String type) {
    CMutexLock lock(m_pMutex);
    // A copy: the caller enumerates while others register and unregister.
    P<CArray> copy = makeObject<CArray>();
    copy->add(m_subSystems.enumerate(type).get());
    return copy->enumerate();
}

// Gives the first object of the type, or null when there is none; getSubSystem turns that null
// into an error.
P<IBase> CSystem::findSubSystem(String type) {
    CMutexLock lock(m_pMutex);
    P<IEnum> all = getSubSystems(type);
    return all->hasMore() ? all->next() : P<IBase>();
}

// The lock is held across the search and taken again inside it.
P<IBase> CSystem::getSubSystem(String type) {
    CMutexLock lock(m_pMutex);
    P<IBase> found = findSubSystem(type);
    if (!found) {
        String text = localize(String("peru.win32.CSystem.NoSuchSubSystem"),
                               String("No sub system of type %TYPE% was found."));
        throw CNoSuchObjectError(text.replace(String("%TYPE%"), type->isNull() ? String() : type));
    }
    return found;
}

// --- shared helpers ---

String CSystem::formatText(const String& id, const String& defaultText,
                           const std::vector<std::pair<const char*, String>>& parameters) {
    const std::u16string text = toU16String(localize(id, defaultText));
    std::vector<std::pair<std::u16string, std::u16string>> names;
    for (const auto& [name, value] : parameters) names.emplace_back(toU16String(String(name, -1)), toU16String(value));
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        // Names are tried only at a percent sign, so each must begin with one. The first match in
        // parameter order wins.
        if (text[i] == u'%') {
            for (const auto& [name, value] : names) {
                if (text.compare(i, name.size(), name) == 0) {
                    // The value goes straight to the output and the scan resumes behind the name.
                    // With "%A% %B%", a value of "%B%" for %A% therefore stays as it is, while the
                    // second name is replaced.
                    out += value;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return String(out.c_str(), static_cast<int32_t>(out.size()));
}

// An empty path means no folder and gives null; "/tmp" and "/tmp/" give the same URI.
P<IURI> CSystem::folderPathToURI(const std::string& path) {
    if (path.empty()) return nullptr;
    return peru::pathToURI(String::fromUTF8(path.back() == '/' ? path : path + "/"));
}

}  // namespace win32
}  // namespace peru

namespace peru {
namespace {
// The constructor makes the message window and timer, so this has to run on the thread that will
// run the work step.
P<ISystem> createSystem() { return makeObject<win32::CSystem>(); }
}  // namespace

P<ISystem> getSystem() { return TSingleton<ISystem, &createSystem>::get(); }

}  // namespace peru
