/*
 * Builds the video manager's information file in memory. build() reserves the first sector,
 * appends the tables and then goes back to fill the header from the table positions they left in
 * members. The title sets' start sectors come last, since they depend on the finished length;
 * m_titleEntries remembers where they belong. The sizes, categories and attributes of the title
 * sets must therefore be set before build() runs.
 */
#include "dvd/ifo/DVDIFO_VMG.h"

#include <cstring>

#include "dvd/Error.h"
#include "dvd/nav/DVDVMCompiler.h"

namespace dms {

namespace {

constexpr char kProvider[] = "BRINDELL";
constexpr int32_t kFirstPlayOffset = 0x84;
constexpr int32_t kEndAddressOffset = 0x80;
// Offset of a record's last byte: 4 bytes for this field, 4 of category and 768 of attributes make
// 776, less one.
constexpr uint32_t kAttributeRecordEnd = 775;
constexpr size_t kAttributeCopySize = 768;

// A plain, case-sensitive text search; the script is not parsed.
bool hasJump(const std::string& script) {
    return script.find("Jump") != std::string::npos || script.find("Link") != std::string::npos ||
           script.find("Call") != std::string::npos;
}

}  // namespace

CDVDIFO_VMG::CDVDIFO_VMG(CDVDDisc* disc) : CDVDIFOBase(disc, true), m_disc(disc) {}

// Combines the flags of one title entry. A non-sequential movie whose only jump is in its post
// commands, with operations 0 and 1 allowed, gives 0x40 + 0x10 + 0x04 = 0x54.
uint8_t CDVDIFO_VMG::playbackType(CDVDMovie* movie) {
    uint8_t type = 0;
    if (!movie->isSequential()) type |= 0x40;
    bool inCells = false;
    for (const auto& chapter : movie->getChapters()) {
        for (const auto& element : chapter->getPlayElements()) inCells = inCells || hasJump(element->getCommands());
    }
    bool inPrePost = hasJump(movie->getPreCommands()) || hasJump(movie->getPostCommands());
    if (inCells || inPrePost) {
        if (inCells) type |= 0x20;
        if (inPrePost) type |= 0x10;
        type |= 0x04;
    }
    const auto& flags = movie->getProhibitedOperations();
    if (flags[1]) type |= 0x02;
    if (flags[0]) type |= 0x01;
    return type;
}

int64_t CDVDIFO_VMG::build(int32_t) {
    // Holds the place of the header, which cannot be written until the table positions are known.
    zeros(kSector);
    writeTitleSearchTable();
    m_domain = DomainVMGMenu;
    writeMenuPgciUt();
    writeTitleSetAttributes();
    writeCellAddressTable(true);
    writeVobuAddressMap(true);
    writeHeader();
    int32_t length = getLength();
    writeTitleSetStartSectors(length);
    return length;
}

void CDVDIFO_VMG::writeTitleSearchTable() {
    align();
    const int32_t start = position();
    m_ttSrpt = start;
    // The count covers the movies of all title sets, as they share one table.
    size_t count = 0;
    for (const auto& title : m_disc->getTitles()) count += title->getMovies().size();
    u16(static_cast<uint32_t>(count));
    u16(0);
    u32(0);
    m_firstTtSrptEntry = position();
    uint32_t set = 0;
    for (const auto& title : m_disc->getTitles()) {
        ++set;
        uint32_t number = 0;
        for (const auto& movie : title->getMovies()) {
            u8(playbackType(movie.get()));
            u8(1);
            u16(static_cast<uint32_t>(movie->getChapters().size()));
            u16(0);
            // Sets are numbered from 1 across the disc, movies from 1 within their set.
            u8(set);
            u8(++number);
            // The start sector is still unknown here, so its position is kept for
            // writeTitleSetStartSectors.
            m_titleEntries.push_back(position());
            u32(0);
        }
    }
    patchEnd(start, 4);
}

void CDVDIFO_VMG::writeTitleSetStartSectors(int32_t length) {
    // The first title set follows the manager's IFO, BUP and VOBs. With a length of 8192 and no
    // VOBs it starts at sector 8; if it has a 4096-byte information file and 20480 bytes of VOB,
    // the next starts at sector 22.
    int64_t bytes = m_disc->getMenuVobSize() + m_disc->getTitleVobSize() + 2 * int64_t(length);
    size_t entry = 0;
    for (const auto& title : m_disc->getTitles()) {
        for (size_t i = 0; i < title->getMovies().size(); ++i) {
            // Both loops must walk titles and movies just as writeTitleSearchTable did, or sectors
            // land in the wrong entries. Movies of one set share its start sector.
            m_out.patchU32(m_titleEntries[entry++], static_cast<uint32_t>(bytes / kSector));
        }
        bytes += 2 * title->getInfoFileLength() + title->getMenuVobSize() + title->getTitleVobSize();
    }
}

void CDVDIFO_VMG::writeTitleSetAttributes() {
    const auto& titles = m_disc->getTitles();
    if (titles.empty()) return;
    align();
    const int32_t start = position();
    m_vtsAtrt = start;
    u16(static_cast<uint32_t>(titles.size()));
    u16(0);
    u32(0);
    std::vector<int32_t> pointers;
    // All pointers are reserved before the first record, so offsets are patched in later: with two
    // title sets the records start at 16 and 792.
    for (size_t i = 0; i < titles.size(); ++i) {
        pointers.push_back(position());
        u32(0);
    }
    for (size_t i = 0; i < titles.size(); ++i) {
        m_out.patchU32(pointers[i], static_cast<uint32_t>(position() - start));
        u32(kAttributeRecordEnd);
        m_out.writeBytes(titles[i]->vtsCategory.data(), 4);
        std::vector<uint8_t> copy = titles[i]->vtsAttributes;
        // Cuts or zero-pads the copy to 768 bytes, so the fixed record end holds even for a title
        // without attributes.
        copy.resize(kAttributeCopySize, 0);
        m_out.writeBytes(copy.data(), static_cast<int32_t>(copy.size()));
    }
    patchEnd(start, 4);
}

void CDVDIFO_VMG::writeHeader() {
    int32_t size = writeHeaderStart("DVDVIDEO-VMG");
    u16(1);
    u16(1);
    u8(1);
    zeros(19);
    u16(static_cast<uint32_t>(m_disc->getTitles().size()));
    char provider[32] = {};
    std::memcpy(provider, kProvider, sizeof kProvider - 1);
    m_out.writeBytes(provider, 32);
    zeros(8);
    zeros(24);
    // These two fields fall at 0x80 and 0x84 and are patched below, so the number of bytes written
    // before them must not change.
    u32(0);
    u32(0);
    zeros(56);
    // The menu VOB starts right after this file, so the file's length in sectors is its address; 0
    // means there is none.
    u32(m_disc->getMenuVobSize() != 0 ? sectorOf(size) : 0);
    u32(sectorOf(m_ttSrpt));
    u32(sectorOf(m_menuPgciUt));
    u32(sectorOf(m_ptlMait));
    u32(sectorOf(m_vtsAtrt));
    u32(0);
    u32(sectorOf(m_menuCAdt));
    u32(sectorOf(m_menuVobuAdmap));
    zeros(32);
    writeMenuAttributes();
    // The disc's own first movie becomes the first-play chain. Without one the field at 0x84 stays
    // 0.
    if (!m_disc->getMovies().empty()) {
        m_out.padToMultiple(1024);
        m_out.patchU32(kFirstPlayOffset, static_cast<uint32_t>(position()));
        m_domain = DomainFirstPlay;
        writePgc(m_disc->getMovie(0), false);
    }
    // The tables begin at the second sector.
    if (position() > kSector) throw CError(6, u"The first-play program chain does not fit the VMGI_MAT sector");
    // Taken after the first-play chain, so the end address covers it too.
    m_out.patchU32(kEndAddressOffset, static_cast<uint32_t>(position() - 1));
}

}  // namespace dms
