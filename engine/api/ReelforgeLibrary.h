// Loads libreelforgeplugin.so as the application does, dlopen(RTLD_NOW | RTLD_LOCAL), and
// resolves every export by name. Header only: programs use it without linking the engine.
#pragma once

#include "engine/api/reelforge.h"

#include <dlfcn.h>

#include <string>

#define REELFORGE_EXPORTS(X)                                                                                         \
    X(init) X(deinit) X(getVersion) X(setFocusWindow) X(setGraphicsAdapter) X(getFormatString) X(getLastError)      \
    X(getMaxMenuMovieLength) X(getMinBytesNeeded) X(getQuality) X(getTempSpaceBytesNeeded) X(createBitrateToSize)    \
    X(queryDisplayInfo) X(createDecodeInfoStore) X(releaseDecodeInfoStore) X(getDecodeInfoStoreXMLDebugInfo)        \
    X(createContext) X(encode) X(createPreview) X(getAnimationPlexoNode) X(getAudioPlexoNode)                       \
    X(getSubtitlePlexoNode) X(readMediaInfoEx) X(readMediaInfo) X(readInfileChildMediaInfoEx)                       \
    X(readInfileChildMediaInfo) X(enumerateFileTypes) X(getValidExtensions) X(enumerateThemes) X(enumeratePacks)    \
    X(getGraphicsInfo) X(checkGraphicsAdapter) X(getImageReader)

namespace reelforge {

class CReelforgeLibrary {
public:
#define REELFORGE_MEMBER(name) decltype(&::Reelforge_##name) name = nullptr;
    REELFORGE_EXPORTS(REELFORGE_MEMBER)
#undef REELFORGE_MEMBER

    static constexpr int kExportCount = 33;

    CReelforgeLibrary() = default;
    CReelforgeLibrary(const CReelforgeLibrary&) = delete;
    CReelforgeLibrary& operator=(const CReelforgeLibrary&) = delete;
    // The library stays loaded until the process ends: objects it handed out, and their
    // threads, may outlive this loader.
    ~CReelforgeLibrary() = default;

    // False with the reason in error when the library does not load or an export is missing.
    bool load(const std::string& path, std::string& error) {
        m_pHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_pHandle) {
            const char* reason = dlerror();
            error = reason ? reason : "cannot load " + path;
            return false;
        }
#define REELFORGE_RESOLVE(name)                                                                \
    name = reinterpret_cast<decltype(name)>(dlsym(m_pHandle, "Reelforge_" #name));             \
    if (!name) {                                                                               \
        error = path + ": no export Reelforge_" #name;                                         \
        return false;                                                                          \
    }
        REELFORGE_EXPORTS(REELFORGE_RESOLVE)
#undef REELFORGE_RESOLVE
        return true;
    }

private:
    void* m_pHandle = nullptr;
};

}  // namespace reelforge
