// The system object's file and folder operations: existence, size, move,
// copy, deletion (at once or into the trash) and folder creation.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/URIPath.h"
#include "base/object/Error.h"
#include "base/win32/PosixFile.h"
#include "base/win32/SystemError.h"
#include "base/win32/SystemObject.h"
#include "base/win32/SystemTrash.h"

namespace peru {
namespace win32 {

namespace {

// Needed before nameOf and parentOf split a path: "/a/b//" becomes "/a/b", while "/" stays as it
// is.
std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name. "/a/b" gives "b", but
// "/a/b/" gives an empty name, so the paths must come in trimmed.
std::string nameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

String systemText(int code) { return getSystemErrorText(static_cast<unsigned>(code)); }

[[noreturn]] void throwDeleteFileFailed(const std::string& path, int code) {
    throw CError(CSystem::formatText(String("peru.CSystem.DeleteFileFailed"),
                                     String("Error deleting the file '%FILE%' (%MSG%)."),
                                     {{"%FILE%", String::fromUTF8(path)}, {"%MSG%", systemText(code)}}));
}

[[noreturn]] void throwDeleteFolderFailed(const std::string& path, int code) {
    throw CError(CSystem::formatText(String("peru.CSystem.DeleteFolderFailed"),
                                     String("Error deleting the folder '%FOLDER%' (%MSG%)."),
                                     {{"%FOLDER%", String::fromUTF8(path)}, {"%MSG%", systemText(code)}}));
}

// Copies the regular file src into a new hidden file beside dest; 0 and
// its path in tmp, or errno (nothing left behind).
int copyToTemp(const std::string& src, const std::string& dest, std::string& tmp) {
    int in = openRegularFile(src, O_RDONLY);
    // openRegularFile hands back a failure as a negated errno; the sign is turned to match the
    // positive codes used here.
    if (in < 0) return -in;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        int e = errno;
        ::close(in);
        return e;
    }
    // The temporary file lies in dest's own folder so that the later rename stays on one file
    // system. For "/a/b.txt" the pattern is "/a/.b.txt.XXXXXX".
    std::string pattern = parentOf(dest) + "/." + nameOf(dest) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkostemp writes the chosen name over the X characters, so it needs a writable, terminated
    // buffer instead of the string.
    name.push_back('\0');
    int out = ::mkostemp(name.data(), O_CLOEXEC);
    if (out < 0) {
        int e = errno;
        ::close(in);
        return e;
    }
    int error = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A signal may interrupt the read before any byte arrives; that is no error and the read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) break;
        if ((error = writeAll(out, buffer.data(), static_cast<size_t>(n))) != 0) break;
    }
    // mkostemp creates the file for its owner alone, so the source's mode is set after the content
    // is written. The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops
    // the file type.
    if (!error && ::fchmod(out, st.st_mode & 07777) != 0) error = errno;
    if (!error) {
        // The times must follow the last write, which would change them again. Their failure does
        // not fail the copy.
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
    }
    // The content is forced to disk before the caller renames the file, so that the final name
    // does not come to stand for data still unwritten.
    if (!error && ::fsync(out) != 0) error = errno;
    // close can report a late write error, so it counts too, but an earlier error keeps
    // precedence.
    if (::close(out) != 0 && !error) error = errno;
    ::close(in);
    if (error) {
        ::unlink(name.data());
        return error;
    }
    tmp = name.data();
    return 0;
}

// Puts src at dest on one file system without replacing anything there.
int renameNoReplace(const std::string& src, const std::string& dest) {
    // The kernel tests for dest and renames in one step, so nothing can appear at dest in between.
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int e = errno;
    // EINVAL is the answer of a file system that lacks the flag. Other codes, such as EEXIST or
    // EXDEV, are final; move relies on seeing EXDEV.
    if (e != EINVAL) return e;
    // File systems without the flag: a hard link never replaces.
    struct stat st {};
    if (::lstat(src.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (::link(src.c_str(), dest.c_str()) != 0) return errno;
        ::unlink(src.c_str());
        return 0;
    }
    // Folders cannot be hard linked, so dest is looked up first: a plain rename would replace an
    // empty folder there.
    if (::lstat(dest.c_str(), &st) == 0) return EEXIST;
    return ::rename(src.c_str(), dest.c_str()) == 0 ? 0 : errno;
}

// Declared early because copyItem and copyTree call each other, one level of folders per round.
int copyTree(const std::string& src, const std::string& dest);

// Copies a folder, a file or a link (as a link) to dest, which must not exist.
int copyItem(const std::string& src, const std::string& dest) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) {
        // The new folder starts with mode 0700 so that it can be filled even when the source is
        // read-only; the source's mode follows after the content.
        if (::mkdir(dest.c_str(), 0700) != 0) return errno;
        int e = copyTree(src, dest);
        if (!e && ::chmod(dest.c_str(), st.st_mode & 07777) != 0) e = errno;
        return e;
    }
    if (S_ISLNK(st.st_mode)) {
        // For a link st_size is the length of its target. With a length of 5 the buffer has 7
        // bytes, readlink may fill 6, and one is left for the terminator that readlink does not
        // write.
        std::vector<char> target(static_cast<size_t>(st.st_size) + 2);
        ssize_t n = ::readlink(src.c_str(), target.data(), target.size() - 1);
        if (n < 0) return errno;
        target[static_cast<size_t>(n)] = '\0';
        return ::symlink(target.data(), dest.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISREG(st.st_mode)) {
        std::string tmp;
        // The file is completed under its temporary name first, so dest appears with its full
        // content or not at all.
        int e = copyToTemp(src, dest, tmp);
        if (e) return e;
        e = renameNoReplace(tmp, dest);
        if (e) ::unlink(tmp.c_str());
        return e;
    }
    // A pipe is created anew, with its mode reduced by the umask. Sockets and devices end in
    // ENOTSUP and so stop the copy of the tree around them.
    if (S_ISFIFO(st.st_mode)) return ::mkfifo(dest.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
    return ENOTSUP;
}

int copyTree(const std::string& src, const std::string& dest) {
    // dest must already exist as a folder. The first error ends the copy and leaves what was
    // copied so far; removing it is up to the caller, as move does with discard.
    DIR* dir = ::opendir(src.c_str());
    if (!dir) return errno;
    // The names are collected and the folder closed before descending, so deep trees do not hold
    // one open descriptor per level.
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        if (int e = copyItem(src + "/" + name, dest + "/" + name)) return e;
    }
    return 0;
}

}  // namespace

// --- existence and size ---

bool CSystem::fileExists(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    struct stat st {};
    // stat follows links, so a link to a file counts as a file and a dangling link as absent.
    // Whatever is not a folder counts, devices and pipes included.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool CSystem::folderExists(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    struct stat st {};
    // A link to a folder counts as a folder here, whereas the deletion of trees looks at the link
    // itself.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t CSystem::getFileSize(IURI* uri) {
    // The exact name: no pattern matching.
    const std::string path = uriToSystemPath(uri);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) throw CFileNotFoundError(uri);
    // A folder has no size of its own for callers and reports 0; a missing path has already
    // thrown.
    return S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
}

// --- move and copy ---

void CSystem::move(IURI* source, IURI* destination, bool overwrite, bool isFolder) {
    // A final slash would leave nameOf with an empty name for the temporary names built below.
    const std::string src = trimmed(uriToSystemPath(source));
    const std::string dest = trimmed(uriToSystemPath(destination));
    if (src.empty() || dest.empty()) throw CInvalidArgError(String(null), String(null), nullptr);

    // Puts from at dest under the overwrite rule and returns 0 or an errno. It runs first on the
    // source itself and, after EXDEV, on the copy made beside dest.
    auto place = [&](const std::string& from) -> int {
        if (!overwrite) return renameNoReplace(from, dest);
        if (::rename(from.c_str(), dest.c_str()) == 0) return 0;
        int e = errno;
        struct stat st {};
        // Just one failure is worked around: a folder moved onto a real folder that still has
        // content. lstat keeps a link at dest from passing as a folder, and e was saved because
        // lstat may change errno.
        if (!isFolder || (e != ENOTEMPTY && e != EEXIST) || ::lstat(dest.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return e;
        }
        // A folder that is not empty: swap both in one step, then remove the
        // old one, so a failure never loses the destination.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, dest.c_str(), RENAME_EXCHANGE) == 0) {
            // After the exchange, from names the old destination, so this removes the replaced
            // folder and not the moved one.
            removeFolderTreePath(from);
            return 0;
        }
        // Without support for the exchange, the old folder steps aside under a hidden name, the
        // new one takes its place, and the old one is removed last.
        if (errno != EINVAL) return errno;
        std::string aside = parentOf(dest) + "/." + nameOf(dest) + ".old-XXXXXX";
        std::vector<char> name(aside.begin(), aside.end());
        name.push_back('\0');
        if (!::mkdtemp(name.data())) return errno;
        // rename may replace an empty folder, so the one that mkdtemp just made reserves a unique
        // name for the old destination.
        if (::rename(dest.c_str(), name.data()) != 0) {
            int r = errno;
            ::rmdir(name.data());
            return r;
        }
        if (::rename(from.c_str(), dest.c_str()) != 0) {
            // The error is saved before the old folder is put back, since that rename may
            // overwrite errno.
            int r = errno;
            ::rename(name.data(), dest.c_str());
            return r;
        }
        removeFolderTreePath(name.data());
        return 0;
    };

    int error = place(src);
    // rename cannot cross file systems and says so with EXDEV; other errors go straight to the
    // throw at the end.
    if (error == EXDEV) {
        // Another file system: copy beside the destination, put the copy in
        // place, then remove the source.
        struct stat st {};
        // Tested before the copy so that an existing destination does not cost a long copy first.
        // place applies the rule again at the end.
        if (!overwrite && ::lstat(dest.c_str(), &st) == 0) {
            error = EEXIST;
        } else if (::lstat(src.c_str(), &st) != 0) {
            error = errno;
        } else {
            std::string tmp;
            // Leftovers of a failed copy go, quietly and without following links.
            auto discard = [&] {
                struct stat left {};
                // An exception from the clean-up would take the place of the move's own error, so
                // it is swallowed.
                try {
                    if (::lstat(tmp.c_str(), &left) != 0) return;
                    if (S_ISDIR(left.st_mode)) removeFolderTreePath(tmp);
                    else deletePath(tmp);
                } catch (...) {
                }
            };
            if (S_ISDIR(st.st_mode)) {
                std::string pattern = parentOf(dest) + "/." + nameOf(dest) + ".XXXXXX";
                std::vector<char> name(pattern.begin(), pattern.end());
                name.push_back('\0');
                if (!::mkdtemp(name.data())) {
                    error = errno;
                } else {
                    // tmp is set before the tree is copied, so that a copy that breaks off halfway
                    // is still found by discard.
                    tmp = name.data();
                    error = copyTree(src, tmp);
                }
            } else if (S_ISREG(st.st_mode)) {
                error = copyToTemp(src, dest, tmp);
            } else {
                error = ENOTSUP;
            }
            // The copy now shares dest's file system, so the same lambda can finish with a rename,
            // including the swap of a folder that has content.
            if (!error) error = place(tmp);
            if (error) {
                // tmp is still empty when no temporary file or folder came to be, because
                // copyToTemp removes its own leftovers.
                if (!tmp.empty()) discard();
            } else if (S_ISDIR(st.st_mode)) {
                // The source's mode only once in place: the copy stays
                // private while it is filled.
                ::chmod(dest.c_str(), st.st_mode & 07777);
                // The source goes last, when its copy is in place. If this fails, the deletion's
                // CError reaches the caller while the copy at dest stays.
                removeFolderTreePath(src);
            } else {
                deletePath(src);
            }
        }
    }
    if (error) {
        throw CFileError(formatText(String(isFolder ? "peru.CSystem.MoveFolderFailed" : "peru.CSystem.MoveFileFailed"),
                                    isFolder ? String("Error moving folder '%SRC%' to '%DEST%'.")
                                             : String("Error moving file '%SRC%' to '%DEST%'."),
                                    {{"%SRC%", source->toString()}, {"%DEST%", destination->toString()}}),
                         nullptr);
    }
}

void CSystem::moveFile(IURI* source, IURI* destination, bool overwrite) { move(source, destination, overwrite, false); }

void CSystem::moveFolder(IURI* source, IURI* destination, bool overwrite) {
    move(source, destination, overwrite, true);
}

void CSystem::copyFile(IURI* source, IURI* destination, bool overwrite) {
    const std::string src = uriToSystemPath(source);
    const std::string dest = trimmed(uriToSystemPath(destination));
    if (src.empty() || dest.empty()) throw CInvalidArgError(String(null), String(null), nullptr);
    int error = 0;
    struct stat st {};
    if (!overwrite && ::lstat(dest.c_str(), &st) == 0) {
        error = EEXIST;
    } else {
        std::string tmp;
        error = copyToTemp(src, dest, tmp);
        if (!error) {
            // With overwrite, rename swaps the finished copy in at once, so a reader sees the old
            // file or the new one, not a half. A link at dest is itself replaced; its target is
            // not written to.
            error = overwrite ? (::rename(tmp.c_str(), dest.c_str()) == 0 ? 0 : errno) : renameNoReplace(tmp, dest);
            if (error) ::unlink(tmp.c_str());
        }
    }
    if (error) {
        throw CFileError(formatText(String("peru.CSystem.CopyFileFailed"), String("Error copying file '%SRC%' to '%DEST%'."),
                                    {{"%SRC%", source->toString()}, {"%DEST%", destination->toString()}}),
                         nullptr);
    }
}

// --- deletion ---

bool CSystem::deletePath(const std::string& path) {
    if (::unlink(path.c_str()) == 0) return true;
    const int e = errno;
    // A path that is already gone is not an error for the deleting methods: they answer false, and
    // other failures throw.
    if (e == ENOENT || e == ENOTDIR) return false;
    throwDeleteFileFailed(path, e);
}

bool CSystem::removeFolderPath(const std::string& path) {
    // rmdir takes empty folders only, so a folder with content throws here; removeFolderTreePath
    // is the way to remove content too.
    if (::rmdir(path.c_str()) == 0) return true;
    const int e = errno;
    if (e == ENOENT || e == ENOTDIR) return false;
    throwDeleteFolderFailed(path, e);
}

namespace {

// Removes the folder name in parent (an open folder) with everything in it;
// links are removed, never followed.
bool removeTreeAt(int parent, const std::string& name, const std::string& shown) {
    // Opened relative to the parent's descriptor, so renaming a folder higher up cannot lead the
    // removal elsewhere. The path in shown serves the error messages alone.
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT) return false;
        if (e == ELOOP || e == ENOTDIR) {
            // Replaced by a link or a file meanwhile: remove that, not its target.
            if (::unlinkat(parent, name.c_str(), 0) == 0) return true;
            if (errno == ENOENT) return false;
            throwDeleteFileFailed(shown, errno);
        }
        throwDeleteFolderFailed(shown, e);
    }
    // On success the stream takes over fd and closedir closes it; fd needs its own close only when
    // this call fails.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        throwDeleteFolderFailed(shown, e);
    }
    // The entries are listed before any is removed, because changing a folder while reading it may
    // disturb the listing.
    std::vector<std::pair<std::string, bool>> entries;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        bool isDir = entry->d_type == DT_DIR;
        // Some file systems do not report the type with the name; then the entry itself is asked,
        // without following a link.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        entries.emplace_back(entry->d_name, isDir);
    }
    // Closes the folder when a nested removal throws as well. Until then fd stays usable for the
    // calls relative to it.
    struct SCloser {
        DIR* d;
        ~SCloser() { ::closedir(d); }
    } closer{dir};
    for (const auto& [entryName, isDir] : entries) {
        const std::string entryShown = shown + "/" + entryName;
        if (isDir) {
            removeTreeAt(fd, entryName, entryShown);
        } else if (::unlinkat(fd, entryName.c_str(), 0) != 0 && errno != ENOENT) {
            // EISDIR means that the entry is a folder after all, for instance one that replaced a
            // file since the listing, so it is removed as a tree.
            if (errno == EISDIR) removeTreeAt(fd, entryName, entryShown);
            else throwDeleteFileFailed(entryShown, errno);
        }
    }
    // The folder is empty by now unless something was added meanwhile, in which case this fails
    // and throws.
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) return true;
    if (errno == ENOENT) return false;
    throwDeleteFolderFailed(shown, errno);
}

}  // namespace

bool CSystem::removeFolderTreePath(const std::string& folderPath) {
    const std::string path = trimmed(folderPath);
    // The root is refused before anything is touched; the recursion would otherwise start emptying
    // it.
    if (path == "/") throwDeleteFolderFailed(path, EBUSY);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return false;
        throwDeleteFolderFailed(path, errno);
    }
    // A link names no tree of its own: the link goes, its target stays.
    if (S_ISLNK(st.st_mode)) return deletePath(path);
    if (!S_ISDIR(st.st_mode)) throwDeleteFolderFailed(path, ENOTDIR);
    // AT_FDCWD lets the first level take an absolute or relative path; deeper levels use bare
    // names below an open folder.
    return removeTreeAt(AT_FDCWD, path, path);
}

bool CSystem::deleteFile(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    // An empty path means there is nothing to delete: the answer is false and no system call is
    // made.
    return !path.empty() && deletePath(path);
}

bool CSystem::deleteFolder(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    return !path.empty() && removeFolderPath(path);
}

bool CSystem::deleteFolderTree(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    return !path.empty() && removeFolderTreePath(path);
}

bool CSystem::recycleFile(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    const int code = path.empty() ? EINVAL : moveToTrash(path);
    if (code == 0) return true;
    // The trash reports a code and does not say whether the file was there. If no file is found
    // now, the result is false as in deleteFile; otherwise the code becomes an exception.
    if (!fileExists(uri)) return false;
    throw CError(formatText(String("peru.CSystem.DeleteFileFailed"), String("Error deleting the file '%FILE%' (%MSG%)."),
                            {{"%FILE%", uriToPath(uri, true)}, {"%MSG%", systemText(code)}}));
}

bool CSystem::recycleFolder(IURI* uri) {
    const std::string path = uriToSystemPath(uri);
    const int code = path.empty() ? EINVAL : moveToTrash(path);
    if (code == 0) return true;
    // As for files, but a path that holds something other than a folder also gives false here when
    // the trash refuses it.
    if (!folderExists(uri)) return false;
    throw CError(formatText(String("peru.CSystem.DeleteFolderFailed"),
                            String("Error deleting the folder '%FOLDER%' (%MSG%)."),
                            {{"%FOLDER%", uriToPath(uri, true)}, {"%MSG%", systemText(code)}}));
}

// --- creation ---

void CSystem::createFolder(IURI* uri, bool failIfExists) {
    const std::string path = uriToSystemPath(uri);
    struct stat st {};
    // Judged by what was there before: a folder made on the way is new.
    const bool existed = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    int error = 0;
    if (path.empty()) {
        error = ENOENT;
    } else if (existed) {
        // An existing folder is a success by default, so callers can ask for a folder without
        // testing first.
        error = failIfExists ? EEXIST : 0;
    } else {
        // 0777 is the widest mode; the process's umask normally narrows it.
        error = makeFolders(path, 0777);
    }
    if (error) {
        throw CError(formatText(String("peru.CSystem.CreateFolderFailed"), String("Error creating the folder '%DIR%' (%MSG%)."),
                                {{"%DIR%", uri ? uri->toString() : String()}, {"%MSG%", systemText(error)}}));
    }
}

}  // namespace win32
}  // namespace peru
