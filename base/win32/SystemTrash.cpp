#include "base/win32/SystemTrash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>

#include "base/win32/PosixFile.h"
#include "base/win32/SystemFolders.h"

namespace peru::win32 {

namespace {

std::string absolutePath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!path.empty() && path[0] == '/') return path;
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) return std::string();
    return std::string(buffer) + "/" + path;
}

// Moves the item into trash (a folder with files/ and info/); pathInInfo is
// the "Path=" text. 0 or errno.
int moveInto(const std::string& trash, const std::string& item, const std::string& pathInInfo) {
    if (int error = prepareTrashFolder(trash)) return error;
    std::string base = item.substr(item.find_last_of('/') + 1);
    char date[32];
    std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string info =
        "[Trash Info]\nPath=" + escapeTrashPath(pathInInfo) + "\nDeletionDate=" + date + "\n";
    for (int n = 1; n < 100000; ++n) {
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // The info file claims the name: whoever creates it first owns it.
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        int writeError = writeAll(fd, info);
        if (::close(fd) != 0 && !writeError) writeError = errno;
        if (writeError) {
            ::unlink(infoPath.c_str());
            return writeError;
        }
        std::string target = trash + "/files/" + name;
        if (::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
        int error = errno;
        if (error == EINVAL) {
            // File systems without the flag: the info file reserves the name.
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0) {
                error = EEXIST;  // taken: try the next name
            } else if (::rename(item.c_str(), target.c_str()) == 0) {
                return 0;
            } else {
                error = errno;
            }
        }
        ::unlink(infoPath.c_str());
        if (error == EEXIST || error == ENOTEMPTY) continue;
        return error;
    }
    return EEXIST;
}

// The mount point holding path: the highest folder on the same device.
std::string topFolderOf(const std::string& path, dev_t device) {
    std::string top = path;
    for (;;) {
        std::string up = parentOf(top);
        struct stat st {};
        if (up == top || ::stat(up.c_str(), &st) != 0 || st.st_dev != device) return top;
        top = up;
    }
}

}  // namespace

int prepareTrashFolder(const std::string& trash) {
    // Made here when missing; found ones must be this user's own, since on a
    // shared volume anyone may have put them there.
    for (const std::string& folder : {trash, trash + "/files", trash + "/info"}) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (int error = checkOwnFolder(folder, 022)) return error == ENOENT ? ENOENT : EACCES;
    }
    return 0;
}

std::string escapeTrashPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string("-_.~/!*'()").find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int moveToTrash(const std::string& path) {
    const std::string item = absolutePath(path);
    if (item.empty() || item == "/") return EINVAL;
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) return errno;
    const std::string data = getDataFolderPath();
    makeFolders(data, 0700);
    const std::string home = data + "/Trash";
    int result = moveInto(home, item, item);
    if (result != EXDEV) return result;
    // Another file system: its own trash at its top folder.
    const std::string top = topFolderOf(parentOf(item), st.st_dev);
    const std::string trash = (top == "/" ? std::string() : top) + "/.Trash-" + std::to_string(::getuid());
    std::string relative = item.substr(top == "/" ? 1 : top.size() + 1);
    return moveInto(trash, item, relative);
}

}  // namespace peru::win32
