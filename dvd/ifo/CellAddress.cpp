// Cell address tables (C_ADT) and VOBU address maps (VOBU_ADMAP), menu or
// title form; sector addresses count from the start of the VOB set.
#include <algorithm>

#include "dvd/ifo/DVDIFOBase.h"

namespace dms {

void CDVDIFOBase::writeCellAddressTable(bool menu) {
    const CellMap& map = menu ? m_menuCells : m_titleCells;
    const auto& order = menu ? m_menuOrder : m_titleOrder;
    // With no cells the table's start position stays 0, which the header then writes as sector 0.
    if (order.empty()) return;
    align();
    const int32_t start = position();
    (menu ? m_menuCAdt : m_titleCAdt) = start;
    u16(0);
    u16(0);
    u32(0);
    int32_t vobs = 0;
    for (CDVDMovie* movie : order) {
        // at() finds each movie, because a movie enters the order list together with its first
        // cell.
        for (const auto& cell : map.at(movie)) {
            // The header takes the highest VOB id, not the number of rows, since several cells may
            // share one VOB.
            vobs = std::max(vobs, cell->vobId);
            u16(static_cast<uint32_t>(cell->vobId));
            u8(static_cast<uint32_t>(cell->cellId));
            u8(0);
            u32(static_cast<uint32_t>(cell->startByte / kSector));
            // The last sector is inclusive: a cell at byte 4096 with 4096 bytes covers sectors 2
            // to 3.
            u32(static_cast<uint32_t>((cell->startByte + cell->byteLength - 1) / kSector));
        }
    }
    m_out.patchU16(start, static_cast<uint16_t>(vobs));
    patchEnd(start, 4);
}

void CDVDIFOBase::writeVobuAddressMap(bool menu) {
    const CellMap& map = menu ? m_menuCells : m_titleCells;
    const auto& order = menu ? m_menuOrder : m_titleOrder;
    if (order.empty()) return;
    align();
    const int32_t start = position();
    (menu ? m_menuVobuAdmap : m_titleVobuAdmap) = start;
    u32(0);
    for (CDVDMovie* movie : order) {
        for (const auto& cell : map.at(movie)) {
            for (const SVobuEntry& vobu : cell->vobus) u32(static_cast<uint32_t>(vobu.startByte / kSector));
        }
    }
    // The end address is the table's first field, hence offset 0 where the cell table uses 4.
    patchEnd(start, 0);
}

}  // namespace dms
