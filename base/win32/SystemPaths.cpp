// The system object's paths and folders: URI and path translation, the
// well-known folders and files and folders with unique names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "base/util/RandomNumberGenerator.h"
#include "base/io/URIPath.h"
#include "base/object/Localize.h"
#include "base/win32/SystemError.h"
#include "base/win32/SystemFolders.h"
#include "base/win32/SystemObject.h"

namespace peru {
namespace win32 {

namespace {

// The process-wide generator has no lock of its own.
uint32_t nextUniqueNumber() {
    // The lock covers only the drawing of one number. Two callers may still draw equal values;
    // createUnique leaves it to the file system to settle such a clash.
    static std::mutex guard;
    std::lock_guard<std::mutex> lock(guard);
    return getRandomNumberGenerator()->next();
}

// Bounds the search when names keep colliding; once the attempts run out, EEXIST is the error
// reported.
constexpr int kUniqueAttempts = 10000;

}  // namespace

String CSystem::uriToPath(IURI* uri, bool useUriTextIfNotFile) { return peru::uriToPath(uri, useUriTextIfNotFile); }

P<IURI> CSystem::pathToURI(String path) { return peru::pathToURI(path); }

P<IURI> CSystem::getProgramURI() { return m_pProgramURI; }

P<IURI> CSystem::getTempFolder() { return folderPathToURI(getTempFolderPath()); }

// The folder the operating system lives in: the root.
P<IURI> CSystem::getWindowsFolder() { return folderPathToURI("/"); }

// The length is not known in advance, so the buffer doubles while getcwd answers ERANGE: 1024,
// 2048, 4096 bytes and so on. Any other errno ends the loop as a system error.
P<IURI> CSystem::getCurrentFolder() {
    std::vector<char> buffer(1024);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) throwSystemError(static_cast<unsigned>(errno));
        buffer.resize(buffer.size() * 2);
    }
    return folderPathToURI(buffer.data());
}

P<IURI> CSystem::getLocalAppDataFolder() { return folderPathToURI(getDataFolderPath()); }

P<IURI> CSystem::getDesktopFolder() { return folderPathToURI(getUserFolderPath("DESKTOP")); }

// An unlisted kind gets the documents folder. The shared pictures kind leaves name null and
// reaches the same folder through the last return.
P<IURI> CSystem::getDocumentsFolder(int kind) {
    const char* name = nullptr;
    switch (kind) {
        case kMusicFolder: name = "MUSIC"; break;
        case kVideosFolder: name = "VIDEOS"; break;
        case kPicturesFolder: name = "PICTURES"; break;
        case kSharedPicturesFolder: name = nullptr; break;  // no shared user folders here
        default: name = "DOCUMENTS"; break;
    }
    if (name) return folderPathToURI(getUserFolderPath(name));
    return folderPathToURI(getUserFolderPath("DOCUMENTS"));
}

// The temporary folder URI lives until the whole return expression is done, so the raw pointer
// from get() stays valid during the call.
P<IURI> CSystem::createUniqueTempFile(String prefix, String suffix) {
    return createUniqueFile(getTempFolder().get(), prefix, suffix);
}

P<IURI> CSystem::createUniqueTempFolder(String prefix, String suffix) {
    return createUniqueFolder(getTempFolder().get(), prefix, suffix);
}

P<IURI> CSystem::createUniqueFile(IURI* folder, String prefix, String suffix) {
    return createUnique(folder, prefix, suffix, false);
}

P<IURI> CSystem::createUniqueFolder(IURI* folder, String prefix, String suffix) {
    return createUnique(folder, prefix, suffix, true);
}

// Creates the item instead of merely picking a name, so nobody can take the name between a check
// and its use. The item stays on disk, and removing it is up to the caller.
P<IURI> CSystem::createUnique(IURI* folder, const String& prefix, const String& suffix, bool isFolder) {
    int lastError = EEXIST;
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        char digits[9];
        // Eight hex digits and the terminator fill the nine bytes exactly: 255 becomes 000000FF,
        // so prefix "log" and suffix ".txt" give log000000FF.txt.
        std::snprintf(digits, sizeof digits, "%08X", nextUniqueNumber());
        String name = (prefix->isNull() ? String() : prefix) + digits + (suffix->isNull() ? String() : suffix);
        // With the trailing slash, names resolved against the returned URI land inside the folder
        // and not beside it.
        if (isFolder) name = name + "/";
        P<CURI> uri = makeObject<CURI>(String(null), name, String(null), String(null), String(null),
                                       String(null), String(null));
        if (folder) uri->resolve(folder);
        const std::string path = toStdString(uriToPath(uri.get(), false));
        int result;
        if (isFolder) {
            result = ::mkdir(path.c_str(), 0777);
        } else {
            // O_EXCL makes open fail with EEXIST if the name exists, even as a dangling link;
            // mkdir does the same for folders. The descriptor is closed at once, leaving an empty
            // file.
            result = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (result >= 0) ::close(result);
        }
        if (result >= 0) return uri;
        // Saved right away, because the later calls that build the error text may change errno.
        lastError = errno;
        // Only a taken name is worth another number.
        if (lastError != EEXIST) break;
    }
    String text = isFolder ? localize(String("peru.CSystem.CreateUniqueFolderFailed"),
                                      String("Error creating unique folder name."))
                           : localize(String("peru.CSystem.CreateUniqueFileFailed"),
                                      String("Error creating unique file name."));
    throwSystemError(static_cast<unsigned>(lastError), text + " %ERRORDESC%", folder);
}

}  // namespace win32
}  // namespace peru
