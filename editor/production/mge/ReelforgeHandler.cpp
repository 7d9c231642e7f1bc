/*
 * Opens the engine's shared library, looks up three node factories by name and wraps each node
 * they return in a move-only holder that releases it once. Construction either leaves all three
 * entry points set or throws, so the create methods call through their pointers without a check. A
 * null node from the engine comes back as an empty holder, which the caller has to test for.
 */
#include "editor/production/mge/ReelforgeHandler.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "engine/api/ReelforgeLibraryPath.h"
#include "editor/production/mge/Error.h"

namespace mge {

// The old node is released before the other one is taken over; the self test keeps a move onto
// itself from releasing the node it should keep.
CReelforgeNodeHolder& CReelforgeNodeHolder::operator=(CReelforgeNodeHolder&& other) noexcept {
    if (this != &other) {
        reset();
        m_pNode = other.m_pNode;
        other.m_pNode = nullptr;
    }
    return *this;
}

void CReelforgeNodeHolder::reset() {
    // The member is cleared before release() runs, so a second reset() finds it empty and cannot
    // release twice.
    if (reelforge::IReelforgePlexoNode* node = m_pNode) {
        m_pNode = nullptr;
        node->release();
    }
}

std::string CReelforgeHandler::defaultLibraryPath() { return reelforge::libraryPathForThisProgram(); }

CReelforgeHandler::CReelforgeHandler(const std::string& libraryPath) {
    const std::string path = libraryPath.empty() ? defaultLibraryPath() : libraryPath;
    // Kept mapped after the last close: threads and exit handlers the engine
    // left behind must not point into unmapped code.
    m_hLibrary = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_hLibrary) {
        char message[255];
        std::snprintf(message, sizeof message, "Could not load %s", kLibraryName);
        throw CError(IError::kReelforgeDllError, message);
    }
    m_pfnGetAnimationNode =
        reinterpret_cast<decltype(m_pfnGetAnimationNode)>(::dlsym(m_hLibrary, "Reelforge_getAnimationPlexoNode"));
    m_pfnGetAudioNode = reinterpret_cast<decltype(m_pfnGetAudioNode)>(::dlsym(m_hLibrary, "Reelforge_getAudioPlexoNode"));
    m_pfnGetSubtitleNode =
        reinterpret_cast<decltype(m_pfnGetSubtitleNode)>(::dlsym(m_hLibrary, "Reelforge_getSubtitlePlexoNode"));
    // dlsym gives null for a missing export, and one missing export refuses the whole library. The
    // handle is closed by hand because a constructor that throws gets no destructor call.
    if (!m_pfnGetAnimationNode || !m_pfnGetAudioNode || !m_pfnGetSubtitleNode) {
        ::dlclose(m_hLibrary);
        m_hLibrary = nullptr;
        throw CError(IError::kReelforgeDllError, "Could not link all needed functions");
    }
}

CReelforgeHandler::~CReelforgeHandler() {
    if (m_hLibrary) ::dlclose(m_hLibrary);
}

CReelforgeNodeHolder CReelforgeHandler::createAnimationNode(const SPlexoNodeTarget& target,
                                                            const SAnimationNodeRequest& request) {
    return CReelforgeNodeHolder(m_pfnGetAnimationNode(&target, &request));
}

CReelforgeNodeHolder CReelforgeHandler::createAudioNode(const SPlexoNodeTarget& target,
                                                        const SAudioNodeRequest& request) {
    return CReelforgeNodeHolder(m_pfnGetAudioNode(&target, &request));
}

}  // namespace mge
