/*
 * Wraps raw POSIX calls so that interrupted reads, writes and opens are retried and failures come
 * back as errno values. readWholeFile chains openRegularFile and readAll; the other helpers stand
 * alone. openRegularFile returns its error negated, because a non-negative result is the
 * descriptor, which the caller must close.
 */
#include "base/win32/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace peru::win32 {

int writeAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        // A write may take fewer bytes than asked; the rest goes out in the next round.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

int readWholeFile(const std::string& path, std::string& out, size_t maxSize) {
    out.clear();
    int fd = openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        // /proc files are regular; anything else is no text to read.
        return -fd;
    }
    int error = readAll(fd, out, maxSize);
    ::close(fd);
    return error;
}

int readAll(int fd, std::string& out, size_t maxSize) {
    out.clear();
    char buffer[65536];
    // The limit is checked between reads, so a chunk may overshoot it: with maxSize 100000, two
    // full chunks give 131072 bytes, cut to 100000 below. Cutting is not reported as an error.
    while (out.size() < maxSize) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            out.clear();
            return error;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    if (out.size() > maxSize) out.resize(maxSize);
    return 0;
}

std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int makeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) return ENOENT;
    // Starting at index 1 skips the root slash: /a/b/c tries /a, then /a/b. Failures are ignored,
    // since a folder that exists fails too; a real one shows in the last mkdir.
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        ::mkdir(path.substr(0, at).c_str(), mode);
    }
    if (::mkdir(path.c_str(), mode) == 0) return 0;
    int error = errno;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    return error;
}

int checkOwnFolder(const std::string& path, mode_t forbiddenBits) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return S_ISLNK(st.st_mode) ? EACCES : ENOTDIR;
    if (st.st_uid != ::getuid() || (st.st_mode & forbiddenBits) != 0) return EACCES;
    return 0;
}

int openRegularFile(const std::string& path, int flags, mode_t mode, bool charDevices) {
    // Without O_NONBLOCK a FIFO would hold the open until a peer comes.
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    // Opening a FIFO write-only with no reader fails with ENXIO under O_NONBLOCK; it is reported
    // like the other unsuitable kinds.
    if (fd < 0) return errno == ENXIO ? -EINVAL : -errno;
    struct stat st {};
    int error = 0;
    if (::fstat(fd, &st) != 0) error = errno;
    else if (S_ISDIR(st.st_mode)) error = EISDIR;
    else if (!S_ISREG(st.st_mode) && !(charDevices && S_ISCHR(st.st_mode))) error = EINVAL;
    else if (!(flags & O_NONBLOCK)) {
        // O_NONBLOCK served only the open; it is cleared unless the caller asked for it.
        int current = ::fcntl(fd, F_GETFL);
        if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) error = errno;
    }
    if (error) {
        ::close(fd);
        return -error;
    }
    return fd;
}

}  // namespace peru::win32
