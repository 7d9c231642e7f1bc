/*
 * Builds a menu around a movie of its own and hands out its highlight colour tables by pointer, so
 * callers edit them in place.
 */
#include "dvd/disc/DVDMenu.h"

namespace dms {

CDVDMenu::CDVDMenu() : m_movie(peru::P<CDVDMovie>::adopt(new CDVDMovie())) {}

bool CDVDMenu::addButton(CDVDButton* button) {
    if (static_cast<int32_t>(m_buttons.size()) >= kMaxButtons) return false;
    m_buttons.emplace_back(button);
    return true;
}

std::array<uint8_t, 16>* CDVDMenu::getColourTable(int32_t group) {
    if (group < 0 || group > 2) return nullptr;
    return &m_colourTables[group];
}

}  // namespace dms
