// The VOB files of one VOB set: the video manager's menu VOB, or a title
// set's menu VOB and its title VOBs split before they pass 1 GB.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/BitWriter.h"
#include "dvd/Fract.h"
#include "dvd/OutStream.h"
#include "dvd/disc/AuthoringWriters.h"
#include "dvd/disc/CellRecord.h"
#include "dvd/disc/FileAllocator.h"
#include "dvd/disc/Media.h"
#include "dvd/mux/DVDMuxer.h"
#include "dvd/mux/VobuSearch.h"
#include "dvd/task/Task.h"

namespace dms {

class CDVDTitle;
class CDVDMenu;

class CDVDVobDestination : public peru::CObject, public IVobDestination {
public:
    static constexpr int64_t kFileSizeLimit = 0x3FFFF800;
    static constexpr int32_t kMaxCellsPerVob = 255;

    class CAddMediaTask;

    // titleSetNumber -1 for the video manager; fileSizeLimit is lowered only by tests.
    CDVDVobDestination(IFileAllocator* allocator, int32_t titleSetNumber, int64_t fileSizeLimit = kFileSizeLimit);
    ~CDVDVobDestination() override;

    int64_t getSize() override { return m_bytePosition; }
    void startTitleVobs() override;
    void finishVob() override;
    peru::P<CTask> createAddMediaTask(CDVDTitle* owner, IMedia* media, SCellRecord* cell) override;
    void close() override;

    void addMedia(const std::vector<peru::P<IPacketSource>>& sources, CTask* task, double weight,
                  CDVDTitle* owningTitle, IMedia* media, SCellRecord* cell);

    int32_t getVobId() const { return m_vobId; }
    int32_t getCellId() const { return m_cellId; }
    int32_t getFileIndex() const { return m_fileIndex; }
    int32_t getSectorCount() const { return m_sectorCount; }

private:
    struct SVobuRecord {
        peru::P<IOutStream> stream;
        int64_t filePosition = 0;
        int32_t dsiOffset = 0;
    };

    void openFile();
    void writeHighlight(CDVDMenu* menu, CDVDTitle* owner, uint8_t* pci, const CDVDMuxer& muxer);
    void writeSearchInfo(CTask* task, double weight);

    SFract m_runningTime;
    int32_t m_sectorCount = 0;
    int32_t m_titleSetNumber;
    int32_t m_vobId = 1;
    int32_t m_fileIndex = 0;
    int32_t m_cellId = 1;
    peru::P<IFileAllocator> m_allocator;
    peru::P<IOutStream> m_stream;
    peru::P<CDVDMuxer> m_muxer;
    SFract m_firstVideoPts;
    SFract m_lastVideoPts;
    int64_t m_bytePosition = 0;
    std::vector<SPtmPatch> m_ptmPatches;
    int64_t m_fileSizeLimit;
    // Per-cell scratch kept between cells.
    std::vector<SVobuSearchRecord> m_searchRecords;
    std::vector<SVobuRecord> m_vobuRecords;
    CBitWriter m_hli{1024};
    std::vector<std::array<uint8_t, 8>> m_buttonCommands;  // first command of each button of the menu
};

class CDVDVobDestination::CAddMediaTask : public CTask {
public:
    CAddMediaTask(CDVDVobDestination* destination, CDVDTitle* owner, IMedia* media, SCellRecord* cell);

protected:
    void run() override;
    double getOwnWeight() override { return m_weight * 1.1; }

private:
    peru::P<CDVDVobDestination> m_destination;
    CDVDTitle* m_owner;  // kept alive by the create task
    peru::P<IMedia> m_media;
    peru::P<SCellRecord> m_cell;
    double m_weight = 0.0;
    std::vector<peru::P<IPacketSource>> m_sources;
};

}  // namespace dms
