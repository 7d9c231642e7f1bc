// Where a program finds libreelforgeplugin.so: in lib/ of its install prefix
// (<prefix>/bin/<program>), else beside it, as programs of the build folder have it.
// Header only: programs use it without linking the engine.
#pragma once

#include <unistd.h>

#include <string>

namespace reelforge {

inline constexpr const char* kLibraryFileName = "libreelforgeplugin.so";

// For a program in folder (with or without a trailing slash).
inline std::string libraryPathForProgramFolder(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos) {
        const std::string installed = folder.substr(0, slash) + "/lib/" + kLibraryFileName;
        if (::access(installed.c_str(), F_OK) == 0) return installed;
    }
    return folder + "/" + kLibraryFileName;
}

// For the running program.
inline std::string libraryPathForThisProgram() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    const std::string self = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    const size_t slash = self.rfind('/');
    return libraryPathForProgramFolder(slash == std::string::npos ? std::string(".") : self.substr(0, slash));
}

}  // namespace reelforge
