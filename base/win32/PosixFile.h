// Small POSIX file helpers shared by the platform layer: whole writes and
// reads, folder creation, trusted-folder checks and safe opens.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace peru::win32 {

// Writes everything; 0 or errno (a write of nothing counts as EIO).
int writeAll(int fd, const void* data, size_t size);
inline int writeAll(int fd, const std::string& text) { return writeAll(fd, text.data(), text.size()); }

// Reads from fd to its end; 0 or errno.
int readAll(int fd, std::string& out, size_t maxSize = SIZE_MAX);

// Reads the whole regular file (at most maxSize bytes); 0 or errno.
int readWholeFile(const std::string& path, std::string& out, size_t maxSize = 16u << 20);

// The folder holding path: "." without a "/", "/" for items at the root.
std::string parentOf(const std::string& path);

// Creates path and every missing folder above it; 0 when it ends up a
// folder, else errno.
int makeFolders(const std::string& path, mode_t mode);

// 0 when path is a real folder (no link) owned by this user with none of
// the forbidden permission bits set, else EACCES (ENOTDIR, or errno of lstat).
int checkOwnFolder(const std::string& path, mode_t forbiddenBits);

// Opens a regular file without blocking on FIFOs or devices: the fd, or
// -errno (EISDIR for folders, EINVAL for any other kind of file). With
// charDevices, character devices (/dev/null, /dev/full) are let through.
int openRegularFile(const std::string& path, int flags, mode_t mode = 0666, bool charDevices = false);

}  // namespace peru::win32
