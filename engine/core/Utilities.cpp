/*
 * Converts text between UTF-8 and UTF-16, takes paths apart, and probes, reads and creates files
 * through POSIX calls. Reading and creating pass the given name through fileURIToPath and raise
 * error 16 when that yields nothing; a failed system call raises error 9 with errno. fileExists
 * answers false instead of raising.
 */
#include "engine/core/Utilities.h"

#include "engine/core/Error.h"

#include "base/io/URI.h"
#include "base/io/FileReference.h"
#include "base/io/URIPath.h"
#include "base/string/String.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reelforge {

namespace {

// Folds ASCII letters only, independent of the locale; bytes of multi-byte UTF-8 characters stay
// as they are.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(const std::string& a, const char* b) {
    size_t length = std::strlen(b);
    if (a.size() != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

// Only the first occurrence counts: "a.filter" matches, but "a.filter.filter" does not, because
// the first marker ends at 8 of 15 characters.
bool endsWithFirstOccurrence(const std::string& path, const char* marker) {
    size_t at = path.find(marker);
    return at != std::string::npos && at + std::strlen(marker) == path.size();
}

// Closes a descriptor at scope exit.
struct SFile {
    explicit SFile(int descriptor) : fd(descriptor) {}
    ~SFile() {
        if (fd >= 0) ::close(fd);
    }
    SFile(const SFile&) = delete;
    SFile& operator=(const SFile&) = delete;
    int fd;
};

}  // namespace

std::u16string utf8ToWide(const std::string& text) {
    return peru::toU16String(peru::String::fromUTF8(text));
}

std::string wideToUtf8(const std::u16string& text) {
    return peru::toStdString(peru::toUTF8String(peru::String(text.c_str(), static_cast<int32_t>(text.size()))));
}

std::string fileURIToPath(const std::string& text) { return peru::fileReferenceToPath(text); }

std::string pathToFileURI(const std::string& path) {
    peru::P<peru::IURI> uri = peru::pathToURI(peru::String::fromUTF8(path));
    return peru::toStdString(peru::toUTF8String(uri->toString()));
}

// Keeps the slash, so "/a/b.txt" gives "/a/", which can serve directly as the base of
// resolveSourcePath. A bare name gives an empty string.
std::string getDirectoryPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string getExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string resolveSourcePath(const std::string& name, const std::string& base) {
    // A colon anywhere, as in a URI, or a leading '#' or '/' marks a name that does not depend on
    // the base.
    if (name.find(':') != std::string::npos || (!name.empty() && (name[0] == '#' || name[0] == '/'))) {
        return name;
    }
    // No separator is added, so the base has to end in '/' or be empty.
    return base + name;
}

// Only the text is folded, so the word must already be lower case. Bytes compare as unsigned, and
// a text that is a prefix of the word sorts first: "ab" against "abc" gives -1.
int compareNoCase(const std::string& text, const char* lowerWord) {
    size_t length = std::strlen(lowerWord);
    for (size_t i = 0;; ++i) {
        if (i == text.size() || i == length) {
            if (text.size() == length) return 0;
            return i == text.size() ? -1 : 1;
        }
        auto a = static_cast<unsigned char>(lowerAscii(text[i]));
        auto b = static_cast<unsigned char>(lowerWord[i]);
        if (a != b) return a < b ? -1 : 1;
    }
}

// The list must end with a null pointer; a null list counts as empty.
bool isInListNoCase(const std::string& text, const char* const* list) {
    for (; list && *list; ++list) {
        if (equalsNoCase(text, *list)) return true;
    }
    return false;
}

bool isM3DAnimFile(const std::string& path) { return endsWithFirstOccurrence(path, ".m3danim"); }

bool isFilterFile(const std::string& path) { return endsWithFirstOccurrence(path, ".filter"); }

bool fileExists(const std::string& path) {
    // Opening for reading means that a file the process may not read counts as missing.
    SFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) return false;
    // A folder opens too, but it is no file to read.
    struct stat status {};
    return ::fstat(file.fd, &status) == 0 && !S_ISDIR(status.st_mode);
}

std::string readFileToString(const std::string& pathOrURI) {
    std::string path = fileURIToPath(pathOrURI);
    if (path.empty()) throw CError(16, nullptr, pathOrURI.c_str());

    SFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) throw CError(9, errno, path.c_str());
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) throw CError(9, errno, path.c_str());

    // The size is fixed here: bytes appended later are not read, and a size of 0 returns an empty
    // string without any read.
    std::string content(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        // One read may deliver less than asked, so the loop continues behind the bytes already
        // there; an interrupted call is repeated.
        ssize_t got = ::read(file.fd, content.data() + done, content.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw CError(9, errno, path.c_str());
        }
        // The file ended before the size seen above, for instance because it was shortened
        // meanwhile.
        if (got == 0) throw CError(15, nullptr, path.c_str());
        done += static_cast<size_t>(got);
    }
    return content;
}

// Leaves an empty file behind under the returned name, which keeps the form of the folder given,
// path or URI. Numbers start at 0000 and grow wider after 9999.
std::string makeUniqueFileName(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    std::string start = folder;
    // An empty folder gets no slash, which would turn a relative name into one at the root.
    if (!start.empty() && start.back() != '/') start += '/';
    start += prefix;
    for (uint64_t n = 0;; ++n) {
        char number[24];
        std::snprintf(number, sizeof number, "%04llu", static_cast<unsigned long long>(n));
        std::string name = start + number + suffix;
        std::string path = fileURIToPath(name);
        if (path.empty()) throw CError(16, nullptr, name.c_str());
        // Creating the file claims the name: two callers never get the same one.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Only a name already taken leads to the next number; with another error, such as a
        // missing folder, the loop would never end.
        if (errno != EEXIST) throw CError(9, errno, path.c_str());
    }
}

}  // namespace reelforge
