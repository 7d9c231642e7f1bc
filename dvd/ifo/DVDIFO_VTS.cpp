/*
 * Builds a title set's information file in memory: build() reserves the first sector, appends the
 * tables behind it, and writes the header last because it needs their positions. The finished
 * category and attribute bytes are then copied into the model. createInfoFileWriter() chooses
 * between this writer and the video manager's.
 */
#include "dvd/ifo/DVDIFO_VTS.h"

#include <algorithm>

#include "dvd/Error.h"
#include "dvd/disc/DVDDisc.h"
#include "dvd/ifo/DVDIFO_VMG.h"
#include "dvd/nav/DVDVMCompiler.h"

namespace dms {

namespace {
constexpr int32_t kEndAddressOffset = 0x80;
constexpr int32_t kCategoryOffset = 0x22;
constexpr int32_t kAttributesOffset = 0x100;
constexpr int32_t kAttributesEnd = 0x400;
}  // namespace

CDVDIFO_VTS::CDVDIFO_VTS(CDVDTitle* title) : CDVDIFOBase(title, false) {}

int64_t CDVDIFO_VTS::build(int32_t) {
    zeros(kSector);
    // writeCommandTable() compiles scripts for the domain held here, so it must be switched before
    // each program chain table.
    m_domain = DomainVTSTitle;
    writePartOfTitleSearchTable();
    writeTitlePgcit();
    m_domain = DomainVTSMenu;
    writeMenuPgciUt();
    writeTimeMapTable();
    writeCellAddressTable(true);
    writeVobuAddressMap(true);
    writeCellAddressTable(false);
    writeVobuAddressMap(false);
    writeHeader();
    int32_t length = getLength();
    const uint8_t* data = getData();
    std::copy(data + kCategoryOffset, data + kCategoryOffset + 4, m_model->vtsCategory.begin());
    m_model->vtsAttributes.assign(data + kAttributesOffset, data + kAttributesEnd);
    return length;
}

void CDVDIFO_VTS::writePartOfTitleSearchTable() {
    const auto& movies = m_model->getMovies();
    if (movies.empty()) return;
    align();
    const int32_t start = position();
    m_pttSrpt = start;
    u16(static_cast<uint32_t>(movies.size()));
    u16(0);
    u32(0);
    std::vector<int32_t> pointers;
    for (size_t i = 0; i < movies.size(); ++i) {
        pointers.push_back(position());
        u32(0);
    }
    for (size_t t = 0; t < movies.size(); ++t) {
        // Pointers count from the table's start. With two titles the first is 8 + 2 * 4 = 16; if
        // that title has three chapters of 4 bytes each, the second is 28.
        m_out.patchU32(pointers[t], static_cast<uint32_t>(position() - start));
        for (size_t c = 0; c < movies[t]->getChapters().size(); ++c) {
            u16(static_cast<uint32_t>(t + 1));
            u16(static_cast<uint32_t>(c + 1));
        }
    }
    patchEnd(start, 4);
}

void CDVDIFO_VTS::writeHeader() {
    int32_t size = writeHeaderStart("DVDVIDEO-VTS");
    zeros(90);
    u32(0);
    zeros(4);
    zeros(56);
    int64_t menuVob = m_model->getMenuVobSize();
    u32(menuVob != 0 ? sectorOf(size) : 0);
    // The title VOBs lie behind the menu VOB, so its length in sectors is added. An absent VOB
    // gets sector 0.
    u32(m_model->getTitleVobSize() != 0 ? static_cast<uint32_t>(menuVob / kSector) + sectorOf(size) : 0);
    u32(sectorOf(m_pttSrpt));
    u32(sectorOf(m_pgcit));
    u32(sectorOf(m_menuPgciUt));
    u32(sectorOf(m_tmapt));
    u32(sectorOf(m_menuCAdt));
    u32(sectorOf(m_menuVobuAdmap));
    u32(sectorOf(m_titleCAdt));
    u32(sectorOf(m_titleVobuAdmap));
    zeros(24);
    writeMenuAttributes();
    writeStreamAttributes(m_model->getMovie(0), false);
    // The position still stands behind the attributes here, so this is the header's last byte, not
    // the file's.
    m_out.patchU32(kEndAddressOffset, static_cast<uint32_t>(position() - 1));
}

peru::P<IInfoFileWriter> createInfoFileWriter(CDVDTitle* title, int32_t index) {
    if (index < 0) {
        auto* disc = dynamic_cast<CDVDDisc*>(title);
        if (!disc) throw CError(0, u"The video manager's information file needs the disc");
        return peru::makeObject<CDVDIFO_VMG>(disc);
    }
    return peru::makeObject<CDVDIFO_VTS>(title);
}

}  // namespace dms
