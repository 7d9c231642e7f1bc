/*
 * Finds the user's, the temporary and the program's folders from environment variables, with fixed
 * places or system sources to fall back on. An environment value counts only when it is absolute.
 * The home folder is the base of the other user folders, and the configuration folder leads to the
 * file in which the desktop and media folders are looked up. Nothing is cached, so a changed
 * environment shows at the next call.
 */
#include "base/win32/SystemFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "base/win32/PosixFile.h"

namespace peru::win32 {

namespace {

std::string absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return value;
    return std::string();
}

std::string withoutFinalSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A name below a folder; the root has no slash of its own to add.
std::string below(const std::string& folder, const char* rest) { return (folder == "/" ? "" : folder) + rest; }

std::string xdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string folder = absoluteEnv(variable);
    // An unset, empty or relative variable ends here; with home "/home/u" the cache folder becomes
    // "/home/u/.cache".
    if (folder.empty()) folder = below(getHomeFolderPath(), fallbackBelowHome);
    return withoutFinalSlash(folder);
}

}  // namespace

std::string getHomeFolderPath() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return withoutFinalSlash(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A missing user is reported as success with found null, so both are tested. The strings of
    // entry lie in buffer, which must outlive their use.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        return withoutFinalSlash(found->pw_dir);
    }
    return "/tmp";
}

std::string getConfigFolderPath() { return xdgFolder("XDG_CONFIG_HOME", "/.config"); }
std::string getDataFolderPath() { return xdgFolder("XDG_DATA_HOME", "/.local/share"); }
std::string getCacheFolderPath() { return xdgFolder("XDG_CACHE_HOME", "/.cache"); }

std::string getTempFolderPath() {
    std::string folder = absoluteEnv("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string getProgramPath() {
    for (size_t size = 1024; size <= (1u << 20); size *= 2) {
        std::vector<char> buffer(size);
        // readlink neither terminates the name nor reports that it was cut. The buffer therefore
        // doubles from 1 KiB up to 1 MiB until a byte is left over.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // A full buffer may hold a cut name: ask again with more room.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    }
    return std::string();
}

bool findUserDirEntry(const std::string& text, const std::string& name, const std::string& home,
                      std::string& out) {
    const std::string key = "XDG_" + name + "_DIR";
    bool found = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line.compare(i, key.size(), key) != 0) continue;
        // After the key only blanks and "=" may follow, which keeps a longer name with the same
        // start from matching.
        i = line.find_first_not_of(" \t", i + key.size());
        if (i == std::string::npos || line[i] != '=') continue;
        i = line.find_first_not_of(" \t", i + 1);
        if (i == std::string::npos || line[i] != '"') continue;
        ++i;
        std::string value;
        bool relative = false;
        // "$HOME" must end at a slash, the closing quote or the line's end, so "$HOMER/x" is
        // rejected.
        if (line.compare(i, 5, "$HOME") == 0 && (i + 5 >= line.size() || line[i + 5] == '/' || line[i + 5] == '"')) {
            relative = true;
            i += 5;
        } else if (i >= line.size() || line[i] != '/') {
            continue;  // neither $HOME-relative nor absolute: not a valid entry
        }
        bool closed = false;
        for (; i < line.size(); ++i) {
            if (line[i] == '"') {
                closed = true;
                break;
            }
            // A backslash is dropped and the character after it taken as it stands, so an escaped
            // quote does not end the value.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        if (!closed) continue;
        // "$HOME/Music" leaves "/Music" in value; with home "/home/u" this gives "/home/u/Music",
        // and with home "/" it gives "/Music" without a double slash.
        out = withoutFinalSlash(relative ? below(home, "") + value : value);
        if (out.empty()) out = "/";
        found = true;
    }
    return found;
}

std::string getUserFolderPath(const std::string& name) {
    const std::string home = getHomeFolderPath();
    std::string folder;
    std::string text;
    if (readWholeFile(getConfigFolderPath() + "/user-dirs.dirs", text) == 0 &&
        findUserDirEntry(text, name, home, folder)) {
        return folder;
    }
    const std::string variable = "XDG_" + name + "_DIR";
    if (const char* value = std::getenv(variable.c_str()); value && value[0] == '/') {
        return withoutFinalSlash(value);
    }
    return name == "DESKTOP" ? below(home, "/Desktop") : home;
}

}  // namespace peru::win32
