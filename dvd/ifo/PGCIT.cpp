// Tables of program chains: the menu PGCI unit table (one unit per menu
// language) and the title set's PGCIT.
#include "dvd/ifo/DVDIFOBase.h"

namespace dms {

// Works in two passes: first an 8-byte entry per language with an empty pointer, then each
// language's chain table, whose start is patched into the entry. Both passes walk the same map,
// which keeps the pointers in order.
void CDVDIFOBase::writeMenuPgciUt() {
    align();
    const int32_t start = position();
    m_menuPgciUt = start;
    const auto& languages = m_model->getMenus();
    u16(static_cast<uint32_t>(languages.size()));
    u16(0);
    u32(0);

    std::vector<int32_t> pointers;
    for (const auto& [language, menus] : languages) {
        uint32_t exists = 0;
        // The low bytes of all menu kinds are merged, so one byte tells which menus the language
        // has.
        for (const auto& entry : menus) exists |= static_cast<uint32_t>(entry.second) & 0xFF;
        u8(language.size() > 0 ? uint8_t(language[0]) : 0);
        u8(language.size() > 1 ? uint8_t(language[1]) : 0);
        u8(0);
        u8(exists);
        pointers.push_back(position());
        u32(0);
    }
    size_t unit = 0;
    for (const auto& [language, menus] : languages) {
        m_out.patchU32(pointers[unit++], static_cast<uint32_t>(position() - start));
        std::vector<CDVDMovie*> movies;
        std::vector<bool> entries;
        std::vector<int32_t> ids;
        for (const auto& [menu, kind] : menus) {
            // A menu without a movie has no chain to write. Skipping it before any push keeps the
            // three lists parallel.
            if (!menu->getMovie()) continue;
            movies.push_back(menu->getMovie());
            entries.push_back(kind != 0);
            ids.push_back(menuIdOfKind(kind, m_isManager));
        }
        writePgcit(movies, entries, ids, true);
    }
    patchEnd(start, 4);
}

void CDVDIFOBase::writeTitlePgcit() {
    const auto& all = m_model->getMovies();
    if (all.empty()) return;
    align();
    m_pgcit = position();
    std::vector<CDVDMovie*> movies;
    std::vector<bool> entries;
    std::vector<int32_t> ids;
    for (const auto& movie : all) {
        // Every movie is a title of its own, entered through its chain.
        movies.push_back(movie.get());
        entries.push_back(true);
        // Not read for titles: writePgcit() numbers them by position.
        ids.push_back(-1);
    }
    writePgcit(movies, entries, ids, false);
}

// The three lists must be equally long. Pointers count from this table's own start, also inside a
// menu unit: with two chains the first lies at 8 + 2 * 8 = 24.
void CDVDIFOBase::writePgcit(const std::vector<CDVDMovie*>& movies, const std::vector<bool>& entries,
                             const std::vector<int32_t>& menuIds, bool menu) {
    const int32_t start = position();
    u16(static_cast<uint32_t>(movies.size()));
    u16(0);
    u32(0);
    std::vector<int32_t> pointers;
    for (size_t i = 0; i < movies.size(); ++i) {
        uint32_t value = menu ? static_cast<uint32_t>(menuIds[i]) & 0x0F : static_cast<uint32_t>(i + 1) & 0x0F;
        // The high bit marks an entry chain. Title 3 therefore gives 0x83, and a menu that is no
        // entry keeps just its id.
        uint32_t category = value | (entries[i] ? 0x80u : 0u);
        u8(category);
        zeros(3);
        pointers.push_back(position());
        u32(0);
    }
    for (size_t i = 0; i < movies.size(); ++i) {
        m_out.patchU32(pointers[i], static_cast<uint32_t>(position() - start));
        writePgc(movies[i], menu);
    }
    patchEnd(start, 4);
}

}  // namespace dms
