// Reads program stream packs back for the multiplexer and VOB tests: every
// pack is parsed on its own, so a fault is reported at its pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dvdtest {

inline uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
inline uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The 33 bits come as groups of 3, 15 and 15, each followed by a marker bit that the shifts drop.
// Bytes 21 00 05 BF 21 give 0, 2 << 15 = 65536 and 24464, together 90000, which is one second at
// 90 kHz.
inline int64_t readTimestamp(const uint8_t* p) {
    return (int64_t(p[0] >> 1) & 7) << 30 | int64_t(be16(p + 1) >> 1) << 15 | int64_t(be16(p + 3) >> 1);
}

// Numbers left at -1 mean that the packet did not carry the field.
struct SPes {
    uint8_t id = 0;
    int sub = -1;  // first payload byte of private stream 1
    int length = 0;
    uint8_t flagsByte = 0;
    bool hasPts = false;
    bool hasDts = false;
    bool extension = false;
    int pstdScale = -1;
    int pstdSize = -1;
    int64_t pts = -1;
    int64_t dts = -1;
    size_t payload = 0;  // offset in the file
    int payloadLength = 0;
};

struct SPack {
    size_t offset = 0;
    int64_t scr = 0;  // 27 MHz
    uint32_t muxRate = 0;
    int stuffing = 0;
    bool nav = false;
    int paddingLength = -1;  // bytes of a padding packet, -1 without
    std::vector<SPes> pes;
};

struct SWalk {
    std::vector<SPack> packs;
    std::string error;  // first fault found, empty when none
};

inline SWalk walkPacks(const std::vector<uint8_t>& bytes) {
    SWalk w;
    // Keeps the first fault only, since later ones may merely follow from it.
    auto fail = [&](size_t at, const std::string& what) {
        if (w.error.empty()) w.error = what + " at byte " + std::to_string(at);
    };
    // A short tail is reported but not parsed: 5000 bytes yield at most two packs and this error.
    if (bytes.size() % 2048 != 0) fail(bytes.size(), "length not a multiple of 2048");
    for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048) {
        const uint8_t* p = bytes.data() + at;
        SPack pack;
        pack.offset = at;
        // The two top bits 01 mark an MPEG-2 pack header. Without one the walk ends and this block
        // is not added to the packs.
        if (be32(p) != 0x000001BA || (p[4] >> 6) != 1) {
            fail(at, "no pack header");
            break;
        }
        // The 33-bit base is split by marker bits as in readTimestamp(), but at other bit
        // positions, so each piece is masked and shifted on its own.
        int64_t base = (int64_t(p[4] >> 3) & 7) << 30 | (int64_t(p[4] & 3) << 28) | int64_t(p[5]) << 20 |
                       (int64_t(p[6] >> 3) << 15) | (int64_t(p[6] & 3) << 13) | int64_t(p[7]) << 5 | (p[8] >> 3);
        int ext = (p[8] & 3) << 7 | p[9] >> 1;
        // The base ticks at 90 kHz and the extension counts 0 to 299 within a tick, which gives 27
        // MHz.
        pack.scr = base * 300 + ext;
        pack.muxRate = (uint32_t(p[10]) << 14 | uint32_t(p[11]) << 6 | p[12] >> 2);
        pack.stuffing = p[13] & 7;
        size_t pos = 14 + pack.stuffing;
        for (int k = 0; k < pack.stuffing; ++k)
            if (p[14 + k] != 0xFF) fail(at, "stuffing byte not 0xFF");
        while (pos < 2048) {
            // Start code, stream id and length need six bytes. A fault here ends this pack only;
            // it is kept with the packets read so far, and the walk goes on at the next 2048
            // bytes.
            if (pos + 6 > 2048 || be32(p + pos) >> 8 != 1) {
                fail(at + pos, "no start code");
                break;
            }
            uint8_t id = p[pos + 3];
            int len = int(be16(p + pos + 4));
            if (pos + 6 + len > 2048) {
                fail(at + pos, "packet passes the pack end");
                break;
            }
            if (id == 0xBB) {
                pack.nav = true;
            } else if (id == 0xBE) {
                pack.paddingLength = len + 6;
            } else if (id == 0xBF) {
                pack.nav = true;
            } else {
                SPes pes;
                pes.id = id;
                pes.length = len;
                const uint8_t* h = p + pos + 6;
                pes.flagsByte = h[0];
                int flags = h[1];
                int headerLength = h[2];
                pes.hasPts = (flags & 0x80) != 0;
                pes.hasDts = (flags & 0x40) != 0;
                pes.extension = (flags & 0x01) != 0;
                const uint8_t* q = h + 3;
                if (pes.hasPts) {
                    pes.pts = readTimestamp(q);
                    q += 5;
                }
                if (pes.hasDts) {
                    pes.dts = readTimestamp(q);
                    q += 5;
                }
                if (pes.extension) {
                    // Reads the buffer size right after the flag byte, so it holds when no other
                    // optional field comes first. Bytes 60 3A give scale 1 and size 58, that is 58
                    // units of 1024 bytes.
                    if (q[0] & 0x10) {
                        pes.pstdScale = (q[1] >> 5) & 1;
                        pes.pstdSize = int(be16(q + 1) & 0x1FFF);
                    }
                }
                // Nine is the 6-byte packet header plus two flag bytes and the header length. A
                // packet at 14 with length 2028 and header length 5 has its payload at 28, 2020
                // bytes long; in private stream 1 the sub id takes one of them, leaving 2019.
                size_t payload = pos + 9 + headerLength;
                if (id == 0xBD) {
                    pes.sub = p[payload];
                    payload += 1;
                }
                pes.payload = at + payload;
                pes.payloadLength = int(pos + 6 + len - payload);
                pack.pes.push_back(pes);
            }
            pos += 6 + len;
        }
        w.packs.push_back(pack);
    }
    return w;
}

// Navigation pack fields, by offset from the pack start.
struct SNav {
    // Borrowed pointer to the start of a navigation pack; the caller keeps the bytes alive, and
    // the accessors do not check what it points at.
    const uint8_t* pack;
    const uint8_t* pci() const { return pack + 38; }
    const uint8_t* dsi() const { return pack + 1024; }
    // Offset 7 passes the 6-byte packet header and the substream id, so this is the first field of
    // the packet's data.
    uint32_t pciLbn() const { return be32(pci() + 7); }
    uint32_t sPtm() const { return be32(pci() + 19); }
    uint32_t ePtm() const { return be32(pci() + 23); }
    uint32_t seEPtm() const { return be32(pci() + 27); }
    uint32_t eEltm() const { return be32(pci() + 31); }
    uint32_t scr90k() const { return be32(dsi() + 7); }
    uint32_t dsiLbn() const { return be32(dsi() + 11); }
    uint32_t vobuEa() const { return be32(dsi() + 15); }
    // k runs from 0 to 2; the word after that, at 31, already belongs to vobId().
    uint32_t ref(int k) const { return be32(dsi() + 19 + 4 * k); }
    uint32_t vobId() const { return be16(dsi() + 31); }
    uint32_t cellId() const { return dsi()[34]; }
    uint32_t cEltm() const { return be32(dsi() + 35); }
    uint32_t vobStartPtm() const { return be32(dsi() + 51); }
    uint32_t vobEndPtm() const { return be32(dsi() + 55); }
    // 42 words of VOBU_SRI: FWDI Video, FWDI 240..1, FWDI Next, BWDI Prev, BWDI 1..240, BWDI Video.
    uint32_t sri(int k) const { return be32(dsi() + 241 + 4 * k); }
    // Eight two-byte entries, k from 0 to 7, reach up to the subpicture words at 425.
    uint32_t audioSync(int k) const { return be16(dsi() + 409 + 2 * k); }
    uint32_t spSync(int k) const { return be32(dsi() + 425 + 4 * k); }
};

}  // namespace dvdtest
