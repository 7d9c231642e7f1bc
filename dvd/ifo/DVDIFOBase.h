// The information-file writers (VIDEO_TS.IFO and VTS_nn_0.IFO) and the
// tables they share: program chains, cell addresses, VOBU maps, time maps
// and stream attributes. The whole file is built in memory, then written
// once as the IFO and once as its BUP copy.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/BitWriter.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/CellRecord.h"
#include "dvd/disc/DVDMovie.h"
#include "dvd/disc/DVDTitle.h"

namespace dms {

class CDVDIFOBase : public peru::CObject, public IInfoFileWriter {
public:
    static constexpr int32_t kSector = 2048;

    CDVDTitle* getTitle() override { return m_model.get(); }
    void addCell(CDVDMovie* movie, SCellRecord* cell, bool menu) override;
    void addTitleCell(CDVDMovie* movie, SCellRecord* cell);
    void addMenuCell(CDVDMovie* movie, SCellRecord* cell);
    void writeTo(IOutStream* stream) override;

    // The bytes built so far.
    const uint8_t* getData() const { return m_out.getData(); }
    int32_t getLength() const { return m_out.lengthInBytes(); }

    // Menu ids of the PGCI unit table by menu kind; -1 for an unknown kind.
    static int32_t menuIdOfKind(int32_t kind, bool manager);
    // BCD playback time of a duration at a frame rate.
    static uint32_t bcdPlaybackTime(double seconds, double frameRate);

protected:
    using CellMap = std::map<CDVDMovie*, std::vector<peru::P<SCellRecord>>>;

    CDVDIFOBase(CDVDTitle* model, bool isManager);

    virtual void writeHeader() = 0;

    // ---- layout helpers
    void align() { m_out.padToMultiple(kSector); }
    int32_t position() const { return m_out.bytePosition(); }
    void u8(uint32_t v) { m_out.writeBits(v, 8); }
    void u16(uint32_t v) { m_out.writeBits(v, 16); }
    void u32(uint32_t v) { m_out.writeBits(v, 32); }
    void zeros(int32_t n) { m_out.fillBytes(n, 0); }
    // The end address field at start + offset: last byte of the table.
    void patchEnd(int32_t start, int32_t offset) {
        m_out.patchU32(start + offset, static_cast<uint32_t>(position() - start - 1));
    }
    static uint32_t sectorOf(int32_t bytePosition) { return static_cast<uint32_t>(bytePosition / kSector); }

    // ---- shared header
    // Aligns, takes the file length and writes bytes 0x00 to 0x25.
    int32_t writeHeaderStart(const char* identifier);

    // ---- program chains
    void writeMenuPgciUt();
    void writeTitlePgcit();
    void writePgc(CDVDMovie* movie, bool menu);

    // ---- addresses and time maps
    void writeCellAddressTable(bool menu);
    void writeVobuAddressMap(bool menu);
    void writeTimeMapTable();

    // ---- attributes
    // 256 bytes (menu form) or 472 bytes (title form).
    void writeStreamAttributes(CDVDMovie* movie, bool menuForm);
    void writeMenuAttributes();

    double frameRateOf(CDVDMovie* movie) const;
    const std::vector<peru::P<SCellRecord>>* cellsOf(CDVDMovie* movie, bool menu) const;

    peru::P<CDVDTitle> m_model;
    CellMap m_titleCells;
    CellMap m_menuCells;
    std::vector<CDVDMovie*> m_titleOrder;
    std::vector<CDVDMovie*> m_menuOrder;
    bool m_isManager;
    CBitWriter m_out{kSector};

    int32_t m_pttSrpt = 0;
    int32_t m_pgcit = 0;
    int32_t m_tmapt = 0;
    int32_t m_titleCAdt = 0;
    int32_t m_titleVobuAdmap = 0;
    int32_t m_ttSrpt = 0;
    int32_t m_ptlMait = 0;
    int32_t m_vtsAtrt = 0;
    int32_t m_firstTtSrptEntry = 0;
    int32_t m_menuCAdt = 0;
    int32_t m_menuVobuAdmap = 0;
    int32_t m_menuPgciUt = 0;
    int32_t m_domain = 0;

private:
    void writePgcit(const std::vector<CDVDMovie*>& movies, const std::vector<bool>& entries,
                    const std::vector<int32_t>& menuIds, bool menu);
    void writeCommandTable(CDVDMovie* movie);
    void writeVideoAttributes(CDVDMovie* movie);
};

}  // namespace dms
