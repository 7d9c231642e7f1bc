// The title set's time map table (VTS_TMAPT): per title program chain, the
// sector of the VOBU playing at every multiple of the time unit.
#include <cmath>

#include "dvd/ifo/DVDIFOBase.h"

namespace dms {

namespace {
constexpr uint32_t kDiscontinuity = 0x80000000u;
}

void CDVDIFOBase::writeTimeMapTable() {
    align();
    const int32_t start = position();
    m_tmapt = start;
    u16(static_cast<uint32_t>(m_titleOrder.size()));
    u16(0);
    u32(0);
    std::vector<int32_t> pointers;
    for (size_t i = 0; i < m_titleOrder.size(); ++i) {
        pointers.push_back(position());
        u32(0);
    }
    for (size_t i = 0; i < m_titleOrder.size(); ++i) {
        m_out.patchU32(pointers[i], static_cast<uint32_t>(position() - start));
        const auto& cells = m_titleCells.at(m_titleOrder[i]);
        double duration = 0.0;
        for (const auto& c : cells) duration += c->duration;
        // A unit of 0 would never advance; an empty chain still gets 1.
        int64_t unit = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(duration / 2048.0)));
        const int32_t header = position();
        u8(static_cast<uint32_t>(unit));
        u8(0);
        u16(0);
        uint32_t count = 0;
        bool havePending = false;
        uint32_t pending = 0;
        // Map points are counted in chain time; each cell's VOBU times are moved
        // to follow the cells before it, so a new VOB's clock restarting at 0 or
        // a running clock both map once per point.
        int64_t point = unit;
        double chainTime = 0.0;
        for (const auto& c : cells) {
            double shift = c->vobus.empty() ? 0.0 : chainTime - c->vobus.front().nominalStart.toDouble();
            for (const SVobuEntry& vobu : c->vobus) {
                bool first = true;
                while (double(point) < vobu.nominalEnd.toDouble() + shift) {
                    if (!first) pending |= kDiscontinuity;
                    if (havePending) {
                        u32(pending);
                        ++count;
                    }
                    pending = static_cast<uint32_t>(vobu.startByte / kSector);
                    havePending = true;
                    point += unit;
                    first = false;
                }
            }
            if (havePending) pending |= kDiscontinuity;
            if (!c->vobus.empty()) chainTime = c->vobus.back().nominalEnd.toDouble() + shift;
        }
        if (havePending) {
            u32(pending);
            ++count;
        }
        m_out.patchU16(header + 2, static_cast<uint16_t>(count));
    }
    patchEnd(start, 4);
}

}  // namespace dms
