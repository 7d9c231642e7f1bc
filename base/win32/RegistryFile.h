// One registry root kept in one file: read on demand, written whole under a
// lock and replaced atomically, so other processes never see half a file.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/win32/RegistryTree.h"

namespace peru {
namespace win32 {
namespace reg {

class CRegistryFile {
public:
    CRegistryFile(std::string path, bool readOnly);
    ~CRegistryFile();
    CRegistryFile(const CRegistryFile&) = delete;
    CRegistryFile& operator=(const CRegistryFile&) = delete;

    const std::string& getPath() const { return m_sPath; }
    bool isReadOnly() const { return m_bReadOnly; }

    // Runs reader on the file's current tree (an empty one when the file is
    // missing or unreadable). Only a stat when the file has not changed.
    template <class F>
    auto read(F&& reader) {
        std::lock_guard<std::mutex> guard(m_mutex);
        refresh();
        return reader(static_cast<const SKey&>(*m_pRoot));
    }

    // Re-reads the file under the lock, lets change edit the tree and writes
    // the file back when change set its flag. change answers an error code
    // (0 for success); it must not leave the tree half changed on failure.
    // A read-only file answers the access-denied code without calling change.
    // File system failures raise CError.
    uint32_t modify(const std::function<uint32_t(SKey& root, bool& changed)>& change);

private:
    enum class EState { Missing, Loaded, Unreadable, Corrupt };
    void refresh();
    void forget();
    void write();

    std::mutex m_mutex;
    std::string m_sPath;
    bool m_bReadOnly;
    std::unique_ptr<SKey> m_pRoot;
    EState m_state = EState::Missing;
    int m_nReadErrno = 0;
    // The loaded file stays open so that its inode cannot be reused: the
    // same inode with the same size and time means the same content.
    int m_fdLoaded = -1;
    struct stat m_loadedStat {};
};

// Where the roots live: the user's settings file and the read-only machine
// file next to the program.
std::string getUserRegistryPath();
std::string getMachineRegistryPath();

// The shared object for one file path: every key of this process on that
// file goes through it.
std::shared_ptr<CRegistryFile> getRegistryFile(const std::string& path, bool readOnly);

}  // namespace reg
}  // namespace win32
}  // namespace peru
