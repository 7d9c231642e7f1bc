/*
 * Caches one registry file as a tree of keys and keeps the cache in step with the disk. Reads and
 * changes both start with refresh, which parses the file again only when its stat data differ from
 * those of the loaded copy. A change runs under the object's mutex and then an flock on a separate
 * lock file, edits the tree in memory, and write replaces the file by renaming a finished
 * temporary one over it. If anything throws on the way, the cached tree is dropped so that the
 * next access reloads it. getRegistryFile hands out the shared objects.
 */
#include "base/win32/RegistryFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/object/Error.h"
#include "base/win32/RegistryKey.h"
#include "base/win32/PosixFile.h"
#include "base/win32/RegistryXml.h"
#include "base/win32/SystemFolders.h"

namespace peru {
namespace win32 {
namespace reg {

namespace {

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error) {
    throw CError(String::fromUTF8(std::string(what) + " '" + path + "' (" + std::strerror(error) + ")."));
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Holds an exclusive flock for its lifetime; a dead holder frees it.
class CFileLock {
public:
    explicit CFileLock(const std::string& path) {
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) throwFileError("Error opening the registry lock file", path, errno);
        while (::flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                int error = errno;
                ::close(m_fd);
                throwFileError("Error locking the registry lock file", path, error);
            }
        }
    }
    // Closing the only descriptor of this open also drops the flock, so no explicit unlock is
    // needed.
    ~CFileLock() { ::close(m_fd); }
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;

private:
    int m_fd;
};

}  // namespace

CRegistryFile::CRegistryFile(std::string path, bool readOnly)
    : m_sPath(std::move(path)), m_bReadOnly(readOnly), m_pRoot(std::make_unique<SKey>()) {}

CRegistryFile::~CRegistryFile() {
    if (m_fdLoaded >= 0) ::close(m_fdLoaded);
}

// Back to the state of a missing file: an empty tree, no descriptor and no error. m_pRoot is never
// left null.
void CRegistryFile::forget() {
    if (m_fdLoaded >= 0) ::close(m_fdLoaded);
    m_fdLoaded = -1;
    m_pRoot = std::make_unique<SKey>();
    m_state = EState::Missing;
    m_nReadErrno = 0;
}

void CRegistryFile::refresh() {
    struct stat st;
    if (::stat(m_sPath.c_str(), &st) != 0) {
        int error = errno;
        // A file that was missing before and still is needs no new tree.
        if (m_fdLoaded >= 0 || m_state != EState::Missing) forget();
        if (error != ENOENT && error != ENOTDIR) {
            m_state = EState::Unreadable;
            m_nReadErrno = error;
        }
        return;
    }
    if (m_fdLoaded >= 0 && sameFile(st, m_loadedStat)) return;
    // From here on the old tree is gone, so a failure below leaves an empty tree, not stale
    // content.
    forget();
    int fd = ::open(m_sPath.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    // The stat is taken again from the opened descriptor: the path may have been replaced since
    // the first stat, and the stored data must describe the file actually read.
    if (fd < 0 || ::fstat(fd, &st) != 0 || readAll(fd, text) != 0) {
        int error = errno;
        if (fd >= 0) ::close(fd);
        // The file may vanish between stat and open; that counts as missing, the state forget has
        // already set.
        if (error != ENOENT) {
            m_state = EState::Unreadable;
            m_nReadErrno = error;
        }
        return;
    }
    m_fdLoaded = fd;
    m_loadedStat = st;
    if (readRegistryXml(text, *m_pRoot)) {
        m_state = EState::Loaded;
    } else {
        // Kept open and marked, so the same broken file is not parsed again.
        m_pRoot = std::make_unique<SKey>();
        m_state = EState::Corrupt;
    }
}

void CRegistryFile::write() {
    std::string text = writeRegistryXml(*m_pRoot);
    // A fresh name of our own: a fixed one could be a planted link.
    std::string pattern = m_sPath + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) throwFileError("Error writing the registry file", pattern, errno);
    const std::string temporary = name.data();
    struct stat st;
    int error = writeAll(fd, text);
    // The order matters: the data must reach the disk before the rename makes it visible under the
    // real name, or a crash could leave an incomplete file there.
    if (!error && (::fsync(fd) != 0 || ::rename(temporary.c_str(), m_sPath.c_str()) != 0 || ::fstat(fd, &st) != 0)) {
        error = errno;
    }
    if (error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throwFileError("Error writing the registry file", m_sPath, error);
    }
    // The descriptor of the new file replaces the old one, so the next refresh finds the same
    // inode, size and time and does not parse our own output.
    if (m_fdLoaded >= 0) ::close(m_fdLoaded);
    m_fdLoaded = fd;
    m_loadedStat = st;
    m_state = EState::Loaded;
}

uint32_t CRegistryFile::modify(const std::function<uint32_t(SKey& root, bool& changed)>& change) {
    if (m_bReadOnly) return kErrorAccessDenied;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (int error = makeFolders(parentOf(m_sPath), 0700)) throwFileError("Error creating the folder of", m_sPath, error);
    // The lock needs a file of its own: write puts a new inode at m_sPath, so a lock on the old
    // inode would not stop a process that opens the new one.
    CFileLock lock(m_sPath + ".lock");
    // Must follow the lock, so that the change is applied to the latest content and no other
    // writer's update is lost.
    refresh();
    if (m_state == EState::Unreadable) throwFileError("Error reading the registry file", m_sPath, m_nReadErrno);
    if (m_state == EState::Corrupt) {
        // Set aside for the user rather than overwritten; start afresh.
        std::string aside = m_sPath + ".bad";
        // This happens even if change then alters nothing. The rename replaces an earlier .bad
        // file.
        if (::rename(m_sPath.c_str(), aside.c_str()) != 0) {
            throwFileError("Error setting aside the damaged registry file", m_sPath, errno);
        }
        forget();
    }
    bool changed = false;
    uint32_t code;
    try {
        code = change(*m_pRoot, changed);
        if (changed) write();
    } catch (...) {
        // The tree may hold edits that never reached the file; without this, later reads would
        // show them.
        forget();
        throw;
    }
    return code;
}

std::string getUserRegistryPath() { return getConfigFolderPath() + "/brindell-vistalume/registry.xml"; }

std::string getMachineRegistryPath() {
    std::string program = getProgramPath();
    // An empty path is never found by stat, so the machine root then reads as an empty tree.
    if (program.empty()) return std::string();
    return parentOf(program) + "/registry.xml";
}

std::shared_ptr<CRegistryFile> getRegistryFile(const std::string& path, bool readOnly) {
    // Never destroyed: keys may outlive static destruction at exit.
    static std::mutex* guard = new std::mutex;
    static auto* files = new std::map<std::pair<std::string, bool>, std::shared_ptr<CRegistryFile>>;
    std::lock_guard<std::mutex> lock(*guard);
    // The flag is part of the map key: one path opened both read-only and writable gives two
    // objects, each with its own tree and mutex.
    auto& file = (*files)[{path, readOnly}];
    if (!file) file = std::make_shared<CRegistryFile>(path, readOnly);
    return file;
}

}  // namespace reg
}  // namespace win32
}  // namespace peru
