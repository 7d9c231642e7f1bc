// Interleaves the elementary streams of one cell into 2048-byte program
// stream packs, one video object unit (navigation pack + data packs) per
// writeVobu call.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/BitWriter.h"
#include "dvd/Fract.h"
#include "dvd/PacketDataSource.h"
#include "dvd/PacketSource.h"

namespace dms {

// 32-bit BCD time code hh:mm:ss:ff with the rate flag (3 for 30, 1 for 25).
uint32_t toBcdTime(const SFract& time, int32_t nominalRate);

// Set the sector base, cell id and VOB id after construction, then call writeVobu until it returns
// false. The inline getters only read members, so they describe the state that the last writeVobu
// call left behind. Pack bytes are held in one bit writer, m_packs, and what is known about each
// input is held in its SStream.
class CDVDMuxer : public peru::CObject {
public:
    static constexpr int32_t kPackSize = 2048;
    // Counted in the 50 bytes per second of an MPEG program stream's mux rate field: 25200 * 50 is
    // 1,260,000 bytes or 10.08 Mbit per second, so one 2048-byte pack takes about 1.63 ms.
    static constexpr int32_t kMuxRate = 25200;
    static constexpr int32_t kPciOffsetInPack = 14 + 24;
    // 38 + 986 is 1024, so the DSI part begins exactly halfway through the 2048-byte pack.
    // Changing either offset moves this one too.
    static constexpr int32_t kDsiOffsetInPack = kPciOffsetInPack + 986;

    struct SSyncEntry {
        SFract ptsBefore;
        SFract ptsAfter;
        int64_t packNumber = 0;
        int32_t navPackNumber = 0;
    };

    struct SBufferEntry {
        SFract time;
        int32_t bytes = 0;
    };

    // A queue that keeps its storage between uses: entries are taken from
    // the head by index and the storage is compacted only when it runs empty.
    template <class T>
    struct SQueue {
        std::vector<T> items;
        size_t head = 0;
        bool empty() const { return head == items.size(); }
        T& front() { return items[head]; }
        T& back() { return items.back(); }
        // Storage is reset here and not in pop, so a reference from front() outlives the pop until
        // the next push. After three pushes and three pops head is 3, equal to the item count, and
        // the next push starts again at index 0. A queue that never runs empty keeps its popped
        // entries and goes on growing.
        void push(const T& v) {
            if (head == items.size()) {
                items.clear();
                head = 0;
            }
            items.push_back(v);
        }
        // Needs a non-empty queue. One pop too many leaves head above items.size(), where empty()
        // is false and size() wraps to a huge value.
        void pop() { ++head; }
        size_t size() const { return items.size() - head; }
        // Counts from the head, not from the start of the storage: after two pops, at(1) is
        // items[3].
        T& at(size_t i) { return items[head + i]; }
    };

    struct SStream {
        peru::P<IPacketSource> source;
        // A raw pointer that keeps nothing alive; only source above holds a reference.
        IPacketDataSource* data = nullptr;
        bool finished = false;
        int32_t offset = 0;
        int32_t kind = 0;
        int32_t codec = 0;
        int32_t maxUnitsPerPes = -1;
        int32_t maxPesPerPack = -1;
        int32_t subHeaderBytes = 0;
        int32_t streamIdBase = 0;
        int32_t totalPes = 0;
        int32_t vobuPes = 0;
        int32_t bufferSize = 0;
        int32_t bufferScale = 0;
        int32_t codecIndex = 0;
        int32_t idIndex = 0;
        int32_t kindIndex = 0;
        SFract dts;
        SFract pts;
        bool newTimestamp = false;
        bool havePts = false;
        bool haveDts = false;
        SQueue<SBufferEntry> buffer;
        int32_t fullness = 0;
        SFract firstPts;
        SFract lastPts;
        bool sequenceEnd = false;
        SQueue<SSyncEntry> syncList;
    };

    // The sources are already open; one reference to each is kept.
    CDVDMuxer(const std::vector<peru::P<IPacketSource>>& sources, SFract startScr, SFract startTime,
              SFract ptmOffset);
    ~CDVDMuxer() override;

    void setSectorBase(int32_t sector) { m_sectorBase = sector; }
    void setCellId(uint8_t id) { m_cellId = id; }
    void setVobId(uint16_t id) { m_vobId = id; }

    // The next VOBU into the pack buffer; false once every stream has ended.
    bool writeVobu();

    // Fetch the pointer again after each writeVobu, because the call writes to the same buffer and
    // may move it.
    uint8_t* getPackData() const { return m_packs.getData(); }
    int32_t getPackBytes() const { return m_packs.lengthInBytes(); }
    int32_t getPciOffset() const { return m_pciOffset; }
    int32_t getDsiOffset() const { return m_dsiOffset; }
    // m_vobuStart is kept without the offset, which is added only here; getScr returns its value
    // as stored.
    SFract getVobuStartTime() const { return m_vobuStart + m_ptmOffset; }
    SFract getVobuDuration() const { return m_vobuDuration; }
    int64_t getTotalBytes() const { return m_totalBytes; }
    SFract getScr() const { return m_scr; }
    SFract getTimeShift() const { return m_timeShift; }
    SFract getFirstVideoPts() const;
    SFract getLastVideoPts() const;
    SFract getFrameRate() const { return m_frameRate; }

    SFract toNominalFrames(const SFract& time, int32_t* fps) const;
    uint32_t getElapsedTimeCode(const SFract& time) const;

private:
    bool nextPacket(SStream& s);
    void resetTimes(SStream& s);
    void writePackHeader(int32_t stuffing);
    void writeSystemHeader();
    void writeNavPack();
    void writeVobuPacks();
    bool isVobuBoundary(SStream& q);
    void setScr(const SFract& t);
    void chargeBuffer(SStream& s, int32_t n);
    void writePack(SStream& q);
    void writePesPackets(SStream& q);
    int32_t writePesHeader(SStream& q, const SFract& pts, const SFract& dts);
    void writeTimestamp(uint32_t prefix, const SFract& time);
    int32_t roomInPack() const;
    void insertBytes(int32_t at, int32_t count);
    void dropSyncEntries();
    void fillSynci();
    bool sendable(const SStream& s) const;

    // Streams are held by value, so a pointer or reference to an element is valid only until the
    // vector is resized.
    std::vector<SStream> m_streams;
    uint16_t m_vobId = 1;
    uint8_t m_cellId = 1;
    int32_t m_sectorBase = 0;
    CBitWriter m_packs{8192};
    SFract m_frameRate;
    int32_t m_audioCount = 0;
    int32_t m_videoCount = 0;
    bool m_finished = false;
    int64_t m_totalBytes = 0;
    SFract m_vobuStartScr;
    SFract m_vobuStart;
    SFract m_vobuDuration;
    SFract m_ptmOffset;
    SFract m_timeShift;
    SFract m_scr;
    int32_t m_pciOffset = 0;
    int32_t m_dsiOffset = 0;
    int32_t m_posVobuEPtm = 0;
    int32_t m_posVobuSeEPtm = 0;
    int32_t m_posVobuEa = 0;
    int32_t m_posFirstRef = 0;
    int32_t m_refEnd[3] = {-1, -1, -1};
    int32_t m_refCount = 0;
    SStream* m_video = nullptr;
    int32_t m_packCount = 0;
    int32_t m_navPack = 0;
    int32_t m_vobuCount = 0;
    // Constants in exact time.
    SFract m_scrStep;
    SFract m_sendWindow;
    SFract m_fillLimit;
    SFract m_urgency;
    SFract m_minVobu;
};

}  // namespace dms
