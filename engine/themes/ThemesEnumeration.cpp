/*
 * Walks the entries of a folder and builds a CTheme from the theme.xml of each subfolder where one
 * loads. The listing opens on the first request, and since reset closes it, the request after a
 * reset scans afresh.
 */
#include "engine/themes/ThemesEnumeration.h"

#include <sys/stat.h>

#include "engine/core/Error.h"

namespace reelforge {

peru::P<CTheme> CThemesEnumeration::nextItem() {
    if (!m_listing.isOpen() && !m_listing.open(m_sFolder)) return nullptr;
    while (const SFolderEntry* entry = m_listing.next()) {
        if (!entry->directory || entry->name == "." || entry->name == "..") continue;
        const std::string candidate = m_sFolder + entry->name + "/theme.xml";
        struct stat status {};
        if (::stat(candidate.c_str(), &status) != 0) continue;
        try {
            return peru::makeObject<CTheme>(candidate);
        } catch (const CError&) {
            // a folder that holds no theme is left out
        }
    }
    return nullptr;
}

}  // namespace reelforge
