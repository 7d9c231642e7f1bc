// One program chain: header, command table, program map, cell playback and
// cell position tables.
#include <algorithm>

#include "dvd/Error.h"
#include "dvd/PacketSource.h"
#include "dvd/ifo/DVDIFOBase.h"
#include "dvd/nav/DVDVMCompiler.h"

namespace dms {

namespace {

// Bytes ahead of the four table offsets: 12 of counts, time and prohibitions, 16 of audio, 128 of
// subpicture, 8 of links and mode, 64 of palette, together 228. Adding or resizing a field before
// the offsets changes this value.
constexpr int32_t kOffsetTable = 0xE4;

std::vector<DVDCommand> compileScript(const std::string& script, int32_t domain) {
    if (script.empty()) return {};
    CDVDVMCompiler compiler(script, domain);
    compiler.compile();
    return compiler.getCommands();
}

}  // namespace

// Cell commands of all play elements are joined in play order and compiled as one script.
// writePgc() numbers the elements that have commands in that same order, so the two loops must
// keep in step.
void CDVDIFOBase::writeCommandTable(CDVDMovie* movie) {
    std::string cellScript;
    for (const auto& chapter : movie->getChapters()) {
        for (const auto& element : chapter->getPlayElements()) {
            if (!element->getCommands().empty()) cellScript += element->getCommands() + "\n";
        }
    }
    std::vector<DVDCommand> pre = compileScript(movie->getPreCommands(), m_domain);
    std::vector<DVDCommand> post = compileScript(movie->getPostCommands(), m_domain);
    std::vector<DVDCommand> cell = compileScript(cellScript, m_domain);
    size_t total = pre.size() + post.size() + cell.size();
    // The table and the chain address themselves with 16-bit offsets.
    if (total > 128) throw CError(6, u"Too many navigation commands in one program chain");
    u16(static_cast<uint32_t>(pre.size()));
    u16(static_cast<uint32_t>(post.size()));
    u16(static_cast<uint32_t>(cell.size()));
    // The table's last byte, counted from its start: 8 bytes of counts and 8 per command, less
    // one. Three commands give 31.
    u16(static_cast<uint32_t>(8 * total + 7));
    for (const auto* list : {&pre, &post, &cell}) {
        for (const DVDCommand& c : *list) m_out.writeBytes(c.data(), 8);
    }
}

// Offsets inside the chain count from its first byte. Without cell records the duration is 0, the
// palette is written as it stands and both cell tables are left out, their offsets staying 0.
void CDVDIFOBase::writePgc(CDVDMovie* movie, bool menu) {
    const int32_t start = position();
    const auto* cells = cellsOf(movie, menu);
    const double rate = frameRateOf(movie);
    IMedia* media = movie->getFirstMedia();

    zeros(2);
    u8(static_cast<uint32_t>(movie->getChapters().size()));
    u8(static_cast<uint32_t>(movie->getPlayElementCount()));
    double duration = 0.0;
    if (cells) {
        for (const auto& c : *cells) duration += c->duration;
    }
    u32(bcdPlaybackTime(duration, rate));

    uint32_t prohibited = 0;
    const auto& flags = movie->getProhibitedOperations();
    for (int32_t k = 0; k < CDVDMovie::kUserOperations; ++k) {
        // Flag k becomes bit k, so flags 0 and 3 give 9. Flag 4 is left out even when set.
        if (flags[size_t(k)] && k != 4) prohibited |= 1u << k;
    }
    u32(prohibited);

    for (int32_t i = 0; i < 8; ++i) {
        if (movie->getFirstStream(kKindAudio, i)) {
            u8(0x80u | uint32_t(i));
            u8(0);
        } else {
            u16(0);
        }
    }
    for (int32_t i = 0; i < 32; ++i) {
        if (media && media->getStream(kKindSubpicture, i)) {
            // The high bit marks the stream as present; the same number then serves 4:3, wide,
            // letterbox and pan-scan display.
            u8(0x80u | uint32_t(i));
            u8(uint32_t(i) & 0x1F);
            u8(uint32_t(i) & 0x1F);
            u8(uint32_t(i) & 0x1F);
        } else {
            u32(0);
        }
    }

    const auto& movies = m_model->getMovies();
    // Chain numbers start at 1. 0 means no link, and is also the result for a movie that is not in
    // the model's list.
    auto numberOf = [&movies](CDVDMovie* linked) -> uint32_t {
        if (!linked) return 0;
        for (size_t i = 0; i < movies.size(); ++i) {
            if (movies[i].get() == linked) return static_cast<uint32_t>(i + 1);
        }
        return 0;
    };
    u16(numberOf(movie->getNext()));
    u16(numberOf(movie->getPrevious()));
    u16(numberOf(movie->getGoUp()));
    u8(movie->getPlaybackMode() ? 0x80 : 0);
    u8(0);

    for (int32_t i = 0; i < 16; ++i) {
        // This is a reference, so clamping changes the entry that getPaletteEntry() points at, not
        // just the bytes written. A luma of 255 becomes 235 there too.
        CDVDMovie::PaletteEntry& entry = *movie->getPaletteEntry(i);
        if (cells) {
            entry[0] = 0;
            entry[1] = std::clamp<uint8_t>(entry[1], 16, 235);
            entry[2] = std::clamp<uint8_t>(entry[2], 16, 240);
            entry[3] = std::clamp<uint8_t>(entry[3], 16, 240);
        }
        m_out.writeBytes(entry.data(), 4);
    }

    zeros(8);  // table offsets, patched below
    m_out.patchU16(start + kOffsetTable, static_cast<uint16_t>(position() - start));
    writeCommandTable(movie);

    if (!movie->getChapters().empty()) {
        m_out.patchU16(start + kOffsetTable + 2, static_cast<uint16_t>(position() - start));
        uint32_t first = 1;
        for (const auto& chapter : movie->getChapters()) {
            // The number of the chapter's first cell, counted from 1 over the whole chain:
            // chapters of 2, 3 and 1 elements give 1, 3 and 6.
            u8(first);
            first += static_cast<uint32_t>(chapter->getPlayElements().size());
        }
        // The map has one byte per chapter, so an odd length is padded to start the cell tables on
        // an even position.
        if (position() % 2) zeros(1);
    }

    if (cells) {
        std::vector<CDVDPlayElement*> elements;
        for (const auto& chapter : movie->getChapters()) {
            for (const auto& element : chapter->getPlayElements()) elements.push_back(element.get());
        }
        // Elements and cell records are paired by index, so the shorter list sets the limit for
        // both cell tables.
        const size_t count = std::min(elements.size(), cells->size());
        m_out.patchU16(start + kOffsetTable + 4, static_cast<uint16_t>(position() - start));
        uint32_t commandNumber = 0;
        for (size_t i = 0; i < count; ++i) {
            const SCellRecord& c = *(*cells)[i];
            u8(i == 0 ? 0x02 : 0x00);  // STC discontinuity on the first cell only
            u8(0);
            u8(elements[i]->getStillTime());
            // Numbers start at 1; 0 marks a cell without a command.
            u8(elements[i]->getCommands().empty() ? 0 : ++commandNumber);
            u32(bcdPlaybackTime(c.duration, rate));
            u32(static_cast<uint32_t>(c.startByte / kSector));
            u32(0);
            u32(static_cast<uint32_t>(c.lastVobuSector));
            // The last sector is inclusive: a cell starting at byte 20480 with 40960 bytes covers
            // sectors 10 to 29.
            u32(static_cast<uint32_t>((c.startByte + c.byteLength) / kSector - 1));
        }
        m_out.patchU16(start + kOffsetTable + 6, static_cast<uint16_t>(position() - start));
        for (size_t i = 0; i < count; ++i) {
            const SCellRecord& c = *(*cells)[i];
            u16(static_cast<uint32_t>(c.vobId));
            u8(0);
            u8(static_cast<uint32_t>(c.cellId));
        }
    }
}

}  // namespace dms
