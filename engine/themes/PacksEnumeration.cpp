/*
 * Walks a folder's listing lazily and turns pack files into CPack objects, then adds the built-in
 * default if no pack with an empty id came up. The listing and two flags hold the position between
 * calls until reset clears them.
 */
#include "engine/themes/PacksEnumeration.h"

#include "engine/core/Error.h"

namespace reelforge {

namespace {

bool isPackFileName(const std::string& name) {
    static const std::string suffix = ".pack";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

void CPacksEnumeration::reset() {
    m_listing.close();
    m_bExhausted = false;
    m_bDefaultProduced = false;
}

peru::P<CPack> CPacksEnumeration::nextItem() {
    if (!m_bExhausted && !m_listing.isOpen() && !m_listing.open(m_sFolder)) m_bExhausted = true;
    while (!m_bExhausted) {
        const SFolderEntry* entry = m_listing.next();
        if (!entry) {
            m_bExhausted = true;
            break;
        }
        if (entry->directory || !isPackFileName(entry->name)) continue;
        try {
            peru::P<CPack> pack = peru::makeObject<CPack>(m_sFolder + entry->name);
            if (*pack->getId() == '\0') m_bDefaultProduced = true;
            return pack;
        } catch (const CError&) {
            // a broken pack is left out
        }
    }
    if (m_bDefaultProduced) return nullptr;
    // A broken default.pack leaves the flag unset, so the built-in one replaces it; setting it
    // here ends the walk.
    m_bDefaultProduced = true;
    return peru::makeObject<CPack>();
}

}  // namespace reelforge
