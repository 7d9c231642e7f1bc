// The encoder graphs' own binding of the engine library: it loads the library
// and resolves the exports that hand out engine graph nodes, once. The loader
// counts opens, so this binding shares the one engine instance with the
// editor's other bindings.
#pragma once

#include <string>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"
#include "engine/plugin/ReelforgePlexoNode.h"

namespace mge {

// Holds the one reference the engine handed out with a node.
class CReelforgeNodeHolder {
public:
    CReelforgeNodeHolder() = default;
    explicit CReelforgeNodeHolder(reelforge::IReelforgePlexoNode* node) : m_pNode(node) {}
    CReelforgeNodeHolder(CReelforgeNodeHolder&& other) noexcept : m_pNode(other.m_pNode) { other.m_pNode = nullptr; }
    CReelforgeNodeHolder& operator=(CReelforgeNodeHolder&& other) noexcept;
    CReelforgeNodeHolder(const CReelforgeNodeHolder&) = delete;
    CReelforgeNodeHolder& operator=(const CReelforgeNodeHolder&) = delete;
    ~CReelforgeNodeHolder() { reset(); }

    reelforge::IReelforgePlexoNode* get() const { return m_pNode; }
    explicit operator bool() const { return m_pNode != nullptr; }
    void reset();

private:
    reelforge::IReelforgePlexoNode* m_pNode = nullptr;
};

class CReelforgeHandler : public peru::CObject {
public:
    static constexpr const char* kLibraryName = "libreelforgeplugin.so";

    // libraryPath empty: the library in the program's folder. Raises CError
    // ReelforgeDllError when the library or an export is missing.
    explicit CReelforgeHandler(const std::string& libraryPath = std::string());
    ~CReelforgeHandler() override;
    CReelforgeHandler(const CReelforgeHandler&) = delete;
    CReelforgeHandler& operator=(const CReelforgeHandler&) = delete;

    CReelforgeNodeHolder createAnimationNode(const SPlexoNodeTarget& target, const SAnimationNodeRequest& request);
    CReelforgeNodeHolder createAudioNode(const SPlexoNodeTarget& target, const SAudioNodeRequest& request);

    static std::string defaultLibraryPath();

private:
    void* m_hLibrary = nullptr;
    decltype(&::Reelforge_getAnimationPlexoNode) m_pfnGetAnimationNode = nullptr;
    decltype(&::Reelforge_getAudioPlexoNode) m_pfnGetAudioNode = nullptr;
    decltype(&::Reelforge_getSubtitlePlexoNode) m_pfnGetSubtitleNode = nullptr;
};

}  // namespace mge
