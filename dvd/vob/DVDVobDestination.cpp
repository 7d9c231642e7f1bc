/*
 * Writes the cells of a VOB set into files and completes their navigation data. For each cell,
 * addMedia muxes one VOBU at a time, overlays the menu highlight in memory, appends the packs and
 * notes where they went. Search tables need later VOBUs, so writeSearchInfo seeks back once the
 * cell is complete; the video times need the whole VOB and wait for finishVob. Sector count, byte
 * position and the VOB and cell numbers carry over between calls, so cells must be added in
 * playing order and finishVob must come before close.
 */
#include "dvd/vob/DVDVobDestination.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dvd/Error.h"
#include "dvd/PacketDataSource.h"
#include "dvd/disc/DVDMenu.h"
#include "dvd/disc/DVDTitle.h"
#include "dvd/nav/DVDVMCompiler.h"

namespace dms {

namespace {

// 103 bytes up to the highlight, 46 bytes of highlight header and colours, then 36 button entries
// of 18 bytes: 103 + 46 + 648 = 797.
constexpr int32_t kHighlightBytes = 797;
constexpr int32_t kButtonAreaSlots = 36;
// Two coordinate pairs of 3 bytes each, four neighbour bytes and an 8-byte command.
constexpr int32_t kButtonEntryBytes = 18;
// This offset and the next count from the VOBU's DSI offset, not from the start of the file.
constexpr int32_t kSearchInfoOffset = 241;
constexpr int32_t kVobStartPtmOffset = 51;

struct SButtonGroups {
    int32_t count = 0;
    int32_t types[3] = {0, 0, 0};
};

// Gives one group of buttons per display form. Type 1 comes first, 2 is added for letterbox and 4
// for pan and scan. Without an owner there is one group, and without buttons none, so callers must
// test the count before dividing by it.
SButtonGroups buttonGroups(int32_t buttons, const CDVDTitle* owner) {
    SButtonGroups g;
    if (buttons <= 0) return g;
    bool letterbox = owner ? owner->letterboxAllowed : false;
    bool panScan = owner ? owner->panScanAllowed : false;
    if (letterbox && panScan)
        g = SButtonGroups{3, {1, 2, 4}};
    else if (letterbox)
        g = SButtonGroups{2, {1, 2, 0}};
    else if (panScan)
        g = SButtonGroups{2, {1, 4, 0}};
    else
        g = SButtonGroups{1, {1, 0, 0}};
    return g;
}

// Stores the high byte first whatever the byte order of the host.
void putU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

CDVDMenu* menuOf(IMedia* media) {
    auto* dvdMedia = dynamic_cast<CDVDMedia*>(media);
    return dvdMedia ? dvdMedia->getMenu() : nullptr;
}

}  // namespace

CDVDVobDestination::CDVDVobDestination(IFileAllocator* allocator, int32_t titleSetNumber, int64_t fileSizeLimit)
    : m_titleSetNumber(titleSetNumber),
      m_allocator(allocator),
      m_firstVideoPts(noTime()),
      m_fileSizeLimit(fileSizeLimit) {
    // A menu VOB, the video manager's too, is made only when a menu is written into it:
    // the information file declares none otherwise, and an empty VOB is no valid file.
}

CDVDVobDestination::~CDVDVobDestination() = default;

void CDVDVobDestination::openFile() {
    // Replacing m_stream gives up only this reference. The VOBU records and time patches keep the
    // streams of earlier files, which can therefore still be patched after a split.
    peru::P<IOutStream> stream;
    if (!m_allocator->createFile(vobFileName(m_titleSetNumber, m_fileIndex), stream) || !stream)
        throw CStreamError(3, u"Could not create the VOB file", vobFileName(m_titleSetNumber, m_fileIndex));
    m_stream = stream;
}

void CDVDVobDestination::startTitleVobs() {
    // Index 0 is the menu file. Only the step from it to the first title file restarts the
    // numbering; a later call just opens the next file and lets positions run on. Running time and
    // muxer are left to finishVob.
    if (m_fileIndex == 0) {
        m_vobId = 1;
        m_cellId = 1;
        m_bytePosition = 0;
        m_sectorCount = 0;
    }
    ++m_fileIndex;
    openFile();
}

void CDVDVobDestination::finishVob() {
    // The patches must be written before the list and the times are reset. A first time of -1
    // means no video time was recorded, so nothing is patched.
    if (m_firstVideoPts != -1) patchVobVideoTimes(m_ptmPatches, m_firstVideoPts, m_lastVideoPts);
    m_ptmPatches.clear();
    m_runningTime = SFract();
    // Without a muxer the next addMedia starts its clock at zero again, as a new VOB needs.
    m_muxer = nullptr;
    m_cellId = 1;
    m_firstVideoPts = noTime();
    m_lastVideoPts = SFract();
    ++m_vobId;
}

void CDVDVobDestination::close() {
    // Patches still pending are dropped here, not written; finishVob must already have run for the
    // last VOB.
    m_ptmPatches.clear();
    m_muxer = nullptr;
    if (m_stream) m_stream->close();
    m_stream = nullptr;
}

// The returned task has already collected its sources; the muxing and writing happen when it runs.
peru::P<CTask> CDVDVobDestination::createAddMediaTask(CDVDTitle* owner, IMedia* media, SCellRecord* cell) {
    return peru::P<CTask>::adopt(new CAddMediaTask(this, owner, media, cell));
}

// Writes one cell. The cell record may be null, in which case the data is written but no positions
// are reported. A menu gets its highlight in each VOBU.
void CDVDVobDestination::addMedia(const std::vector<peru::P<IPacketSource>>& sources, CTask* task, double weight,
                                  CDVDTitle* owningTitle, IMedia* media, SCellRecord* cell) {
    CDVDMenu* menu = menuOf(media);
    if (menu) {
        // The highlight area has room for 36 buttons shared by the groups.
        int32_t n = static_cast<int32_t>(menu->getButtons().size());
        SButtonGroups groups = buttonGroups(n, owningTitle);
        // Three groups leave 12 buttons each, two leave 18. Checking here stops the menu before a
        // file is opened, and keeps the padding in writeHighlight from going negative.
        if (groups.count > 0 && n > kButtonAreaSlots / groups.count) {
            int32_t limit = kButtonAreaSlots / groups.count;
            throw CError(30, u"A menu with " + asciiToU16(std::to_string(groups.count).c_str()) +
                                 u" button groups may hold at most " + asciiToU16(std::to_string(limit).c_str()) +
                                 u" buttons",
                         asciiToU16(std::to_string(n).c_str()));
        }
        // Compiled once per cell because writeHighlight needs the commands again for each VOBU.
        // The list stays parallel to the menu's buttons: one without commands gets eight zero
        // bytes, and only the first compiled command is kept.
        m_buttonCommands.clear();
        for (const auto& button : menu->getButtons()) {
            DVDCommand command{};
            if (!button->getCommands().empty()) {
                CDVDVMCompiler compiler(button->getCommands(), DomainAll);
                compiler.compile();
                if (!compiler.getCommands().empty()) command = compiler.getCommands().front();
            }
            m_buttonCommands.push_back(command);
        }
    }

    if (!m_stream) openFile();
    for (const auto& s : sources)
        if (auto* data = dynamic_cast<IPacketDataSource*>(s.get())) data->open();

    // The clock must be read before the old muxer is replaced: cells of one VOB continue its SCR,
    // and only a new VOB starts from zero.
    SFract startScr = m_muxer ? m_muxer->getScr() : SFract();
    m_muxer = peru::P<CDVDMuxer>::adopt(new CDVDMuxer(sources, startScr, m_runningTime, SFract()));
    CDVDMuxer& muxer = *m_muxer;
    muxer.setSectorBase(m_sectorCount);
    muxer.setCellId(static_cast<uint8_t>(m_cellId));
    muxer.setVobId(static_cast<uint16_t>(m_vobId));

    if (cell) {
        cell->startByte = m_bytePosition;
        cell->vobId = m_vobId;
        cell->cellId = m_cellId;
        cell->vobus.clear();
    }
    SFract cellStart = muxer.getVobuStartTime();
    SFract accumulated;
    int64_t lastVobuByte = m_bytePosition;
    // Search tables reach only across the VOBUs of one cell, so the records start empty.
    m_searchRecords.clear();
    m_vobuRecords.clear();

    while (muxer.writeVobu()) {
        int64_t vobuByte = m_bytePosition;
        int64_t bytes = muxer.getPackBytes();
        int64_t end = m_stream->tell() + bytes;
        // Checked before writing, so a VOBU goes whole into the next file and is never split.
        // Reaching the limit exactly is allowed: the default 0x3FFFF800 is 524287 sectors. The
        // second test keeps positions within 32 bits if a higher limit is passed.
        if (end > m_fileSizeLimit || end > 0xFFFFFFFFll) {
            if (m_fileIndex == 0) throw CError(28, u"The VOB Size of a menu vob may not exceed 1 GB");
            ++m_fileIndex;
            openFile();
        }
        // Changes the packs while they are still in memory, so it has to come before the write
        // below.
        if (menu) writeHighlight(menu, owningTitle, muxer.getPackData() + muxer.getPciOffset(), muxer);

        SFract start = muxer.getVobuStartTime();
        SFract vobuEnd = start + muxer.getVobuDuration();
        m_searchRecords.push_back(
            SVobuSearchRecord{start, vobuEnd, static_cast<uint64_t>(muxer.getTotalBytes())});
        // Taken before the write, when tell() is still the VOBU's start. The stream is stored too,
        // since a later split may replace m_stream.
        m_vobuRecords.push_back(SVobuRecord{m_stream, m_stream->tell(), muxer.getDsiOffset()});

        if (m_stream->write(muxer.getPackData(), static_cast<int32_t>(bytes)) != bytes)
            throw CStreamError(6, u"Could not write the VOB file");

        m_sectorCount += static_cast<int32_t>(bytes / CDVDMuxer::kPackSize);
        m_runningTime += muxer.getVobuDuration();
        accumulated += muxer.getVobuDuration();

        if (cell) {
            SVobuEntry entry;
            entry.start = start;
            entry.end = vobuEnd;
            entry.nominalStart = muxer.toNominalFrames(start, nullptr);
            entry.nominalEnd = muxer.toNominalFrames(vobuEnd, nullptr);
            entry.elapsed = static_cast<int32_t>(muxer.getElapsedTimeCode(start));
            entry.startByte = vobuByte;
            cell->vobus.push_back(entry);
        }
        lastVobuByte = vobuByte;
        m_bytePosition += bytes;
        // Muxing accounts for progress up to weight; the last tenth of the task's own weight is
        // left to writeSearchInfo.
        if (task) task->setOwnProgress(std::min(accumulated.toDouble(), weight));
    }

    writeSearchInfo(task, weight);

    // The first time is kept from the earliest cell of the VOB that has one, while the last is
    // overwritten by each cell. Together they span the VOB when finishVob patches them.
    if (m_firstVideoPts == -1) m_firstVideoPts = muxer.getFirstVideoPts();
    m_lastVideoPts = muxer.getLastVideoPts();

    if (cell) {
        cell->byteLength = m_bytePosition - cell->startByte;
        cell->duration = m_searchRecords.empty() ? 0.0 : (m_searchRecords.back().end - cellStart).toDouble();
        // Sector where the last VOBU starts, not where it ends. A cell without VOBUs gives its own
        // start.
        cell->lastVobuSector = static_cast<int32_t>(lastVobuByte / CDVDMuxer::kPackSize);
    }
    m_searchRecords.clear();
    m_vobuRecords.clear();

    ++m_cellId;
    // After cell 255 the number becomes 256, which no longer fits the 8-bit cell id, so the next
    // cell opens a new VOB as cell 1.
    if (m_cellId > kMaxCellsPerVob) finishVob();

    for (const auto& s : sources)
        if (auto* data = dynamic_cast<IPacketDataSource*>(s.get())) data->close();
}

// Fills in the search block of each VOBU in the finished cell. The block has 42 words, 21 forward
// and 21 backward: the adjacent VOBU, 19 time steps, and the adjacent VOBU again. That makes the
// 168 bytes of info.
void CDVDVobDestination::writeSearchInfo(CTask* task, double weight) {
    uint8_t info[168];
    uint32_t entries[kVobuSearchEntries];
    size_t count = m_vobuRecords.size();
    for (size_t k = 0; k < count; ++k) {
        if (task) task->setOwnProgress(weight + weight * 0.1 * double(k) / double(count));
        SVobuRecord& rec = m_vobuRecords[k];
        IOutStream* stream = rec.stream.get();
        // The stream may be the current file or one from before a split; its position is restored
        // below so that the next cell appends at the end.
        int64_t keep = stream->tell();
        int64_t d = rec.filePosition + rec.dsiOffset;
        // Only the place is noted, because the VOB's last video time is not known until finishVob.
        m_ptmPatches.push_back(SPtmPatch{d + kVobStartPtmOffset, rec.stream});

        const SVobuSearchRecord& here = m_searchRecords[k];
        uint8_t* p = info;
        // Bit 31 goes with the distance in sectors: a next VOBU 300 sectors on gives 0x8000012C.
        // The last VOBU gets all 30 distance bits set instead.
        uint32_t next = k + 1 < count
                            ? static_cast<uint32_t>((m_searchRecords[k + 1].address - here.address) / 2048) | 0x80000000u
                            : 0xBFFFFFFFu;
        putU32(p, next);
        p += 4;
        computeVobuSearch(true, entries, m_searchRecords, k);
        for (uint32_t e : entries) {
            putU32(p, e);
            p += 4;
        }
        putU32(p, next);
        p += 4;
        if (k == 0) {
            // The first VOBU has nothing behind it: 20 words stand for the previous VOBU and the
            // 19 steps, and a 21st follows with bit 31 set.
            for (int i = 0; i < 20; ++i) {
                putU32(p, 0x3FFFFFFF);
                p += 4;
            }
            putU32(p, 0xBFFFFFFFu);
        } else {
            uint32_t prev =
                static_cast<uint32_t>((here.address - m_searchRecords[k - 1].address) / 2048) | 0x80000000u;
            putU32(p, prev);
            p += 4;
            computeVobuSearch(false, entries, m_searchRecords, k);
            // Reversed, so the backward half runs from 0.5 s out to 120 s while the forward half
            // runs from 120 s down to 0.5 s.
            for (int i = kVobuSearchEntries - 1; i >= 0; --i) {
                putU32(p, entries[i]);
                p += 4;
            }
            putU32(p, prev);
        }
        stream->seek(d + kSearchInfoOffset);
        if (stream->write(info, sizeof info) != static_cast<int32_t>(sizeof info))
            throw CStreamError(6, u"Could not write the VOB file");
        stream->seek(keep);
    }
}

// Rebuilds the first 797 bytes of the PCI in m_hli and copies them back. Bytes 0 to 14 and 19 to
// 102 are kept, 15 to 18 are cleared, and the highlight starts at 103. m_buttonCommands must
// already match this menu.
void CDVDVobDestination::writeHighlight(CDVDMenu* menu, CDVDTitle* owner, uint8_t* pci, const CDVDMuxer& muxer) {
    const auto& buttons = menu->getButtons();
    int32_t n = static_cast<int32_t>(buttons.size());
    SButtonGroups groups = buttonGroups(n, owner);
    bool letterbox = owner ? owner->letterboxAllowed : false;

    CBitWriter& w = m_hli;
    w.reset();
    w.writeBytes(pci, 15);
    w.writeBits(0, 32);
    w.writeBytes(pci + 19, 84);
    w.writeBits(1, 16);
    // Seconds become 90 kHz ticks: a shift of 0.5 s gives 45000.
    w.writeBits(static_cast<uint32_t>((muxer.getTimeShift() * 90000).toInteger()), 32);
    w.writeBits(0x0FFFFFFF, 32);
    w.writeBits(0x0FFFFFFF, 32);
    writeButtonMode(w, groups.count, groups.types[0], groups.types[1], groups.types[2]);
    w.writeBits(0, 8);
    // Buttons per group, not the total over the groups.
    w.writeBits(static_cast<uint64_t>(n), 8);
    w.writeBits(0, 8);
    w.writeBits(0, 8);
    w.writeBits(0, 8);
    w.writeBits(0, 8);
    writeButtonColours(w, menu);

    // A neighbour of zero or less is unset and leads to button 1.
    auto neighbour = [](int32_t v) -> uint64_t { return v > 0 ? static_cast<uint64_t>(v) & 0x3F : 1; };
    int32_t r = 0;
    for (int32_t g = 0; g < groups.count; ++g) {
        for (size_t b = 0; b < buttons.size(); ++b) {
            const CDVDButton* button = buttons[b].get();
            // Rectangles 0, 1 and 2 belong to group types 1, 2 and 4. With letterbox r runs 0, 1,
            // 2; with pan and scan alone it must skip 1 and goes 0, 2.
            const CDVDButton::SRect& rect = button->getRect(r);
            w.writeBits(button->colourScheme & 3, 2);
            w.writeBits(static_cast<uint64_t>(rect.left) & 0x3FF, 10);
            w.writeBits(0, 2);
            w.writeBits(static_cast<uint64_t>(rect.left + rect.width) & 0x3FF, 10);
            w.writeBits(static_cast<uint64_t>(button->autoAction) & 3, 2);
            w.writeBits(static_cast<uint64_t>(rect.top) & 0x3FF, 10);
            w.writeBits(0, 2);
            w.writeBits(static_cast<uint64_t>(rect.top + rect.height) & 0x3FF, 10);
            for (int32_t v : {button->up, button->down, button->left, button->right}) {
                w.writeBits(0, 2);
                w.writeBits(neighbour(v), 6);
            }
            w.writeBytes(m_buttonCommands[b].data(), 8);
        }
        // Pads the group to its full share so the next one starts at a fixed slot. With two groups
        // and 5 buttons, 13 free slots of 18 bytes give 234 zero bytes.
        w.fillBytes((kButtonAreaSlots / groups.count - n) * kButtonEntryBytes, 0);
        r += letterbox ? 1 : 2;
    }
    int32_t length = w.lengthInBytes();
    // Needed when there are no groups: only 149 bytes are written by then, but the copy below
    // reads 797.
    if (length < kHighlightBytes) w.fillBytes(kHighlightBytes - length, 0);
    std::memcpy(pci, w.getData(), kHighlightBytes);
}

CDVDVobDestination::CAddMediaTask::CAddMediaTask(CDVDVobDestination* destination, CDVDTitle* owner, IMedia* media,
                                                 SCellRecord* cell)
    : m_destination(destination), m_owner(owner), m_media(media), m_cell(cell) {
    // Skips empty slots and takes the longest source as the weight, so progress follows the
    // longest stream. Sources are listed as video, audio, then subpicture.
    auto take = [&](int32_t kind, int32_t index) {
        peru::P<IPacketSource> source = media ? media->getStream(kind, index) : nullptr;
        if (!source) return;
        m_weight = std::max(m_weight, source->getDuration());
        m_sources.push_back(source);
    };
    take(kKindVideo, 0);
    for (int32_t i = 0; i < CDVDMedia::kAudioSlots; ++i) take(kKindAudio, i);
    for (int32_t i = 0; i < CDVDMedia::kSubpictureSlots; ++i) take(kKindSubpicture, i);
    prepare();
}

void CDVDVobDestination::CAddMediaTask::run() {
    m_destination->addMedia(m_sources, this, m_weight, m_owner, m_media.get(), m_cell.get());
}

}  // namespace dms
