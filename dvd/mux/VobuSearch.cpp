/*
 * Turns the time spans and addresses of VOBUs into encoded search distances, overwrites video
 * times in streams that are already written, and emits button mode and colour fields through a bit
 * writer. The functions share no state and can be called in any order. The search walks its
 * records in one direction only, so they must be sorted by both time and address.
 */
#include "dvd/mux/VobuSearch.h"

#include "dvd/disc/DVDMenu.h"

namespace dms {

SFract vobuSearchStep(int32_t index) {
    static const int64_t kLong[4] = {120, 60, 30, 10};
    // Index 4 gives 15/2, or 7.5 s, and index 18 gives 1/2. Index 19 would give a step of zero, so
    // callers stay below kVobuSearchEntries.
    if (index < 4) return SFract(kLong[index], 0, 1);
    // 7.5 s down to 0.5 s in half seconds.
    return SFract(0, 15 - (index - 4), 2);
}

void computeVobuSearch(bool forward, uint32_t* out, const std::vector<SVobuSearchRecord>& records, size_t current) {
    const SVobuSearchRecord& cur = records[current];
    size_t last = forward ? records.size() - 1 : 0;
    size_t r = current;
    // Runs from the shortest step to the longest, so targets only move away from the current
    // record. That lets r keep its place between entries instead of starting again from current.
    for (int32_t index = kVobuSearchEntries - 1; index >= 0; --index) {
        SFract step = vobuSearchStep(index);
        SFract target = forward ? cur.start + step : cur.start - step;
        uint32_t passed = 0;
        uint32_t entry;
        for (;;) {
            const SVobuSearchRecord& rec = records[r];
            if (rec.start.compare(target) <= 0 && target.compare(rec.end) < 0) {
                // Addresses are bytes and the entry counts 2048-byte sectors: 4,096,000 bytes
                // apart is 2000 sectors, stored as 0x800007D0 with bit 31 marking a hit.
                uint64_t distance = forward ? (rec.address - cur.address) >> 11 : (cur.address - rec.address) >> 11;
                entry = distance >= 0x3FFFFFFF ? 0x3FFFFFFFu : static_cast<uint32_t>(distance) | 0x80000000u;
                break;
            }
            if (r == last) {
                entry = 0x3FFFFFFF;
                break;
            }
            r = forward ? r + 1 : r - 1;
            ++passed;
        }
        // Moving from record 3 to record 5 for one entry makes passed 2, so a VOBU was skipped and
        // bit 30 is set; moving by one record leaves it clear.
        if (passed > 1) entry |= 0x40000000u;
        out[index] = entry;
    }
}

void patchVobVideoTimes(const std::vector<SPtmPatch>& patches, const SFract& first, const SFract& last) {
    uint8_t bytes[8];
    auto put = [&](int at, const SFract& t) {
        // Times become big-endian 90 kHz ticks: 2 s is 180000, written as 00 02 BF 20.
        uint32_t v = static_cast<uint32_t>((t * 90000).toInteger());
        bytes[at] = static_cast<uint8_t>(v >> 24);
        bytes[at + 1] = static_cast<uint8_t>(v >> 16);
        bytes[at + 2] = static_cast<uint8_t>(v >> 8);
        bytes[at + 3] = static_cast<uint8_t>(v);
    };
    put(0, first);
    put(4, last);
    for (const SPtmPatch& p : patches) {
        // The old position is restored so that a writer still appending to the stream carries on
        // where it was.
        int64_t keep = p.stream->tell();
        p.stream->seek(p.position);
        p.stream->write(bytes, 8);
        p.stream->seek(keep);
    }
}

// Fills exactly 16 bits. Two groups with types 1, 0 and 0 give 0x2100.
void writeButtonMode(CBitWriter& writer, int32_t groups, int32_t type1, int32_t type2, int32_t type3) {
    writer.writeBits(0, 2);
    writer.writeBits(static_cast<uint64_t>(groups) & 3, 2);
    for (int32_t type : {type1, type2, type3}) {
        writer.writeBits(0, 1);
        writer.writeBits(static_cast<uint64_t>(type) & 7, 3);
    }
}

void writeButtonColours(CBitWriter& writer, CDVDMenu* menu) {
    for (int32_t g = 0; g < 3; ++g) {
        const std::array<uint8_t, 16>* table = menu->getColourTable(g);
        // A null table still writes its 64 zero bits, which keeps the block at 24 bytes.
        for (int32_t k = 0; k < 16; ++k) writer.writeBits(table ? ((*table)[k] & 0x0F) : 0, 4);
    }
}

int32_t buttonOrdinal(CDVDMenu* menu, const CDVDButton* button) {
    if (!button) return 0;
    int32_t n = 1;
    for (const auto& b : menu->getButtons()) {
        if (b.get() == button) return n;
        ++n;
    }
    return -1;
}

}  // namespace dms
