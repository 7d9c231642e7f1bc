/*
 * Holds the movies and the per-language menus of a title. Construction plants an English
 * placeholder menu, which the first accepted addMenu call discards.
 */
#include "dvd/disc/DVDTitle.h"

namespace dms {

CDVDTitle::CDVDTitle() : CDVDTitle(true, 1) {}

CDVDTitle::CDVDTitle(bool isTitleSet, int32_t maxMovies) : m_isTitleSet(isTitleSet), m_maxMovies(maxMovies) {
    addMenu("en", 0);
    // Raised only after addMenu returns; set earlier, it would mark the placeholder itself as a
    // real menu.
    m_defaultMenu = true;
}

CDVDMovie* CDVDTitle::addMovie() {
    if (static_cast<int32_t>(m_movies.size()) >= m_maxMovies) return nullptr;
    m_movies.push_back(peru::P<CDVDMovie>::adopt(new CDVDMovie()));
    return m_movies.back().get();
}

CDVDMovie* CDVDTitle::getMovie(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(m_movies.size())) return nullptr;
    return m_movies[index].get();
}

CDVDMenu* CDVDTitle::addMenu(const std::string& language, int32_t kind) {
    if (!m_isTitleSet && kind != 0 && kind != 128 && kind != -1) return nullptr;
    // The first real menu replaces the default one.
    if (m_defaultMenu) {
        m_menus.clear();
        m_defaultMenu = false;
    }
    peru::P<CDVDMenu> menu = peru::P<CDVDMenu>::adopt(new CDVDMenu());
    MenuList& list = m_menus[language];
    // A non-zero kind is unique within a language: adding kind 8 twice keeps the later menu, now
    // last in the list. Kind 0 may repeat.
    if (kind != 0) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->second == kind) {
                list.erase(it);
                break;
            }
        }
    }
    list.emplace_back(menu, kind);
    return menu.get();
}

}  // namespace dms
