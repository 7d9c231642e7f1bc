/*
 * Collects cell records per movie and supplies the helpers with which the information file is
 * built in memory. Cells are added first and looked up by the table writers, which follow the
 * order lists because the maps are sorted by pointer. writeHeaderStart runs after the tables, as
 * it needs the final length, and writeTo then copies the finished bytes to a stream, as often as
 * it is called.
 */
#include "dvd/ifo/DVDIFOBase.h"

#include <cmath>
#include <cstring>

#include "dvd/Error.h"
#include "dvd/MediaFormat.h"
#include "dvd/PacketSource.h"

namespace dms {

CDVDIFOBase::CDVDIFOBase(CDVDTitle* model, bool isManager) : m_model(model), m_isManager(isManager) {}

void CDVDIFOBase::addCell(CDVDMovie* movie, SCellRecord* cell, bool menu) {
    if (menu) {
        addMenuCell(movie, cell);
    } else {
        addTitleCell(movie, cell);
    }
}

void CDVDIFOBase::addTitleCell(CDVDMovie* movie, SCellRecord* cell) {
    auto& cells = m_titleCells[movie];
    // Only a movie's first cell enters it in the order list, so each movie appears there once, in
    // order of arrival.
    if (cells.empty()) m_titleOrder.push_back(movie);
    cells.emplace_back(cell);
}

void CDVDIFOBase::addMenuCell(CDVDMovie* movie, SCellRecord* cell) {
    auto& cells = m_menuCells[movie];
    if (cells.empty()) m_menuOrder.push_back(movie);
    cells.emplace_back(cell);
}

void CDVDIFOBase::writeTo(IOutStream* stream) {
    int32_t length = getLength();
    if (stream->write(getData(), length) != length) throw CStreamError(6, u"Error writing file");
}

int32_t CDVDIFOBase::menuIdOfKind(int32_t kind, bool manager) {
    switch (kind) {
    case 0:
    case -1: return 0;
    case 8: return 7;
    case 16: return 6;
    case 32: return 5;
    case 64: return 4;
    case 128: return manager ? 2 : 3;
    default: return -1;
    }
}

// One decimal digit per four bits, with the rate flag above the frame digits: 3661.5 s at 25 fps
// is 91537 frames, or 1:01:01 and 12 frames, giving 0x01010152.
uint32_t CDVDIFOBase::bcdPlaybackTime(double seconds, double frameRate) {
    int64_t frames = static_cast<int64_t>(std::floor(frameRate * seconds));
    if (frames < 0) frames = 0;
    // Real frames are counted off at the nominal rate, so 60 s at 29.97 fps is 1798 frames and
    // reads as 59 s and 28 frames.
    int64_t nominal = std::fabs(frameRate - 30.0) <= 0.25 ? 30 : 25;
    int64_t s = frames / nominal;
    int64_t ff = frames % nominal;
    int64_t hours = s / 3600;
    int64_t minutes = (s / 60) % 60;
    int64_t secs = s % 60;
    uint32_t v = 0;
    v |= static_cast<uint32_t>((s / 36000) & 0xF) << 28;
    v |= static_cast<uint32_t>(hours % 10) << 24;
    v |= static_cast<uint32_t>(minutes / 10) << 20;
    v |= static_cast<uint32_t>(minutes % 10) << 16;
    v |= static_cast<uint32_t>(secs / 10) << 12;
    v |= static_cast<uint32_t>(secs % 10) << 8;
    v |= static_cast<uint32_t>(nominal == 30 ? 3 : 1) << 6;
    v |= static_cast<uint32_t>(ff / 10) << 4;
    v |= static_cast<uint32_t>(ff % 10);
    return v;
}

int32_t CDVDIFOBase::writeHeaderStart(const char* identifier) {
    align();
    // The length must be taken before the seek, which moves the position back to the reserved
    // first sector.
    int32_t size = position();
    m_out.seek(0);
    m_out.writeBytes(identifier, 12);
    // The information file counts twice, for the IFO and its BUP. The field holds the last sector:
    // 4096 bytes and no VOBs give 8192 / 2048 - 1 = 3.
    int64_t setBytes = 2 * int64_t(size) + m_model->getMenuVobSize() + m_model->getTitleVobSize();
    u32(static_cast<uint32_t>(setBytes / kSector - 1));
    zeros(12);
    u32(static_cast<uint32_t>(size / kSector - 1));
    u8(0);
    u8(0x11);
    zeros(4);
    return size;
}

double CDVDIFOBase::frameRateOf(CDVDMovie* movie) const {
    if (IMedia* media = movie->getFirstMedia()) {
        if (peru::P<IPacketSource> video = media->getStream(kKindVideo, 0)) {
            peru::P<IMediaFormat> format = video->getFormat();
            if (auto* v = dynamic_cast<IVideoFormat*>(format.get())) {
                double rate = v->getFrameRate().toDouble();
                if (rate > 0.0) return rate;
            }
        }
    }
    // Reached when any link is missing, from media to video format, or when the stream reports a
    // rate that is not positive.
    return m_model->isPAL() ? 25.0 : 30000.0 / 1001.0;
}

const std::vector<peru::P<SCellRecord>>* CDVDIFOBase::cellsOf(CDVDMovie* movie, bool menu) const {
    const CellMap& map = menu ? m_menuCells : m_titleCells;
    auto it = map.find(movie);
    return it == map.end() || it->second.empty() ? nullptr : &it->second;
}

}  // namespace dms
