/*
 * Interleaves packet sources into a DVD program stream, one VOBU per writeVobu() call until it
 * returns false. The constructor reads a first packet from each source and settles frame rate and
 * time shift. writeVobu() writes a navigation pack with gaps, lets writeVobuPacks() pick streams
 * by decoding time and modelled buffer fill, then patches the gaps. Everything follows one clock,
 * m_scr; setScr() drains the buffers as it moves. Each call clears the pack buffer, so its
 * contents must be taken before the next.
 */
#include "dvd/mux/DVDMuxer.h"

#include <cmath>
#include <cstring>

#include "dvd/Error.h"
#include "dvd/MediaFormat.h"

namespace dms {

namespace {

uint32_t ticks90k(const SFract& t) { return static_cast<uint32_t>((t * 90000).toInteger()); }

SFract seconds(int64_t num, int64_t den) { return SFract(0, num, den); }

// Only an exact -1 means that a time is absent; other negative times count as real ones.
bool isNoTime(const SFract& t) { return t == -1; }

}  // namespace

// Packs hours, minutes, seconds and frames as BCD digits, with the rate code in the top two bits
// of the last byte. 3725 seconds and 12 frames at 25 give 0x01020552. Negative times become 0.
uint32_t toBcdTime(const SFract& time, int32_t rate) {
    int64_t frames = (time * rate).toInteger();
    if (frames < 0) frames = 0;
    int64_t s = frames / rate;
    int64_t ff = frames % rate;
    uint32_t v = 0;
    v |= static_cast<uint32_t>((s / 36000) % 10) << 28;
    v |= static_cast<uint32_t>((s / 3600) % 10) << 24;
    int64_t m = (s / 60) % 60;
    v |= static_cast<uint32_t>(m / 10) << 20;
    v |= static_cast<uint32_t>(m % 10) << 16;
    int64_t sec = s % 60;
    v |= static_cast<uint32_t>(sec / 10) << 12;
    v |= static_cast<uint32_t>(sec % 10) << 8;
    v |= static_cast<uint32_t>(rate == 30 ? 3 : 1) << 6;
    v |= static_cast<uint32_t>(ff / 10) << 4;
    v |= static_cast<uint32_t>(ff % 10);
    return v;
}

CDVDMuxer::CDVDMuxer(const std::vector<peru::P<IPacketSource>>& sources, SFract startScr, SFract startTime,
                     SFract ptmOffset)
    : m_ptmOffset(ptmOffset),
      m_scr(startScr),
      m_scrStep(seconds(kPackSize, kMuxRate * 50)),
      m_sendWindow(seconds(1, 5)),
      m_fillLimit(seconds(3, 10)),
      m_urgency(seconds(1, 20)),
      m_minVobu(seconds(2, 5)) {
    // Room for a typical VOBU, so packs are not copied while they are written.
    m_packs.reserve(512 * 1024);
    m_packs.reset();
    m_streams.reserve(sources.size());
    for (const auto& src : sources) {
        SStream s;
        s.source = src;
        s.data = dynamic_cast<IPacketDataSource*>(src.get());
        if (!s.data) throw CError(29, u"Internal error in packet management.");
        s.kind = src->getKind();
        s.codec = src->getCodec();
        // The counters compared with these limits start at 0 and only rise, so -1 means no limit.
        s.maxUnitsPerPes = s.kind == kKindSubpicture ? 1 : -1;
        s.maxPesPerPack = s.kind == kKindVideo ? 1 : -1;
        s.subHeaderBytes = s.codec == kCodecSubpicture ? 1 : 0;
        s.streamIdBase = s.codec == kCodecMpeg2Video ? 0xE0 : s.codec == kCodecMpegAudio ? 0xC0 : 0xBD;
        // These are 232 KiB, 4 KiB and 58 KiB. writeSystemHeader() announces the same sizes as
        // 232, 32 and 58 units, so both places must change together.
        s.bufferSize = s.codec == kCodecMpeg2Video ? 0x3A000 : s.codec == kCodecMpegAudio ? 4096 : 0xE800;
        s.bufferScale = s.codec == kCodecMpegAudio ? 0 : 1;
        // The stream itself is not in the list yet, so each index counts just the earlier streams
        // of its sort and starts at 0.
        for (const SStream& e : m_streams) {
            if (e.codec == s.codec) ++s.codecIndex;
            if (e.streamIdBase == s.streamIdBase) ++s.idIndex;
            if (e.kind == s.kind) ++s.kindIndex;
        }
        s.buffer.items.reserve(64);
        s.syncList.items.reserve(64);
        if (s.kind == kKindVideo) ++m_videoCount;
        if (s.kind == kKindAudio) ++m_audioCount;
        m_streams.push_back(std::move(s));
    }
    for (SStream& s : m_streams) {
        // The pointer is taken after the last push_back, so growth of the vector can no longer
        // move the stream it refers to.
        if (s.kind == kKindVideo && !m_video) m_video = &s;
        resetTimes(s);
        nextPacket(s);
        if (&s == m_video) {
            // Packets are read and dropped until the format reports a frame rate other than 0. A
            // stream that ends before that falls back to 25.
            for (;;) {
                if (s.finished) {
                    m_frameRate.setIntegral(25);
                    break;
                }
                peru::P<IMediaFormat> format = s.source->getFormat();
                auto* video = dynamic_cast<IVideoFormat*>(format.get());
                m_frameRate = video ? video->getFrameRate() : SFract();
                if (m_frameRate != 0) break;
                resetTimes(s);
                nextPacket(s);
            }
        }
    }
    if (m_video && m_frameRate.compare(0) <= 0) throw CError(26, u"The Video Framerate was invalid");

    SFract target = startTime + seconds(3, 20);
    if (!m_video) {
        m_timeShift = target;
    } else {
        SFract d = m_frameRate.reciprocal();
        // The shift becomes the largest whole number of frames not above the target, and the two
        // steps below correct any rounding of the floating-point quotient. With a start time of 0
        // at 25 frames per second, 0.15 / 0.04 is 3.75, so the shift is 3 frames or 0.12 seconds.
        double k = std::floor(target.toDouble() / d.toDouble());
        m_timeShift = d * static_cast<int64_t>(k);
        while (m_timeShift.compare(target) < 0) m_timeShift += d;
        if (m_timeShift.compare(target) > 0) m_timeShift -= d;
    }
    // The first packets were read before the shift was known, so it is added here. nextPacket()
    // adds it to the later ones.
    for (SStream& s : m_streams) {
        s.dts += m_timeShift;
        s.pts += m_timeShift;
    }
    m_vobuStart = m_timeShift;
}

CDVDMuxer::~CDVDMuxer() = default;

void CDVDMuxer::resetTimes(SStream& s) {
    s.dts = SFract();
    s.pts = SFract();
    s.lastPts = SFract();
    s.firstPts = noTime();
    s.newTimestamp = s.havePts = s.haveDts = false;
}

// Loads the next packet and returns false at the end of the source. A packet without time stamps
// keeps the previous ones, and newTimestamp is set just when a stamp is new, so that
// writePesPackets() does not write the same one again.
bool CDVDMuxer::nextPacket(SStream& s) {
    s.offset = 0;
    bool ok = s.data->readPacket();
    s.finished = !ok;
    s.newTimestamp = false;
    if (!ok) return false;
    SFract p = s.source->getPts();
    if (!isNoTime(p)) {
        p += m_timeShift;
        if (p != s.pts || !s.havePts) {
            s.pts = p;
            s.newTimestamp = true;
            s.havePts = true;
        }
    }
    SFract d = s.source->getDts();
    if (!isNoTime(d)) {
        d += m_timeShift;
        if (d != s.dts || !s.haveDts) {
            s.dts = d;
            s.newTimestamp = true;
            s.haveDts = true;
        }
    }
    return true;
}

SFract CDVDMuxer::getFirstVideoPts() const { return m_video ? m_video->firstPts : SFract(); }
SFract CDVDMuxer::getLastVideoPts() const { return m_video ? m_video->lastPts : SFract(); }

// Counts real frames since the time shift and converts them at a nominal 25 or 30, so time codes
// count frames without gaps. At 30000/1001 frames per second, 10.01 seconds are 300 frames and
// come back as 10 seconds. A missing frame rate counts as 25.
SFract CDVDMuxer::toNominalFrames(const SFract& time, int32_t* fps) const {
    double rateD = m_frameRate.toDouble();
    int32_t nominal = (m_frameRate != 0 && std::fabs(rateD - 30.0) <= 0.25) ? 30 : 25;
    SFract rate = m_frameRate == 0 ? SFract(25, 0, 1) : m_frameRate;
    int64_t f = ((time - m_timeShift) * rate).toInteger();
    if (fps) *fps = nominal;
    return SFract(0, f, nominal);
}

uint32_t CDVDMuxer::getElapsedTimeCode(const SFract& time) const {
    int32_t fps = 25;
    SFract nominal = toNominalFrames(time, &fps);
    return toBcdTime(nominal, fps);
}

// Returns 0 at a pack boundary, both for a full pack and for one not yet begun, so it is useful
// only once the pack header has been written.
int32_t CDVDMuxer::roomInPack() const {
    int32_t rest = m_packs.lengthInBytes() % kPackSize;
    return rest == 0 ? 0 : kPackSize - rest;
}

void CDVDMuxer::writePackHeader(int32_t stuffing) {
    // The clock is split into 90 kHz units and a 27 MHz remainder: 1000 ticks give base 3 and
    // extension 100.
    int64_t v = (m_scr * 27000000).toInteger();
    uint64_t base = static_cast<uint64_t>(v / 300);
    uint32_t ext = static_cast<uint32_t>(v % 300);
    m_packs.writeBits(0x000001BA, 32);
    m_packs.writeBits(1, 2);
    m_packs.writeBits((base >> 30) & 7, 3);
    m_packs.writeBits(1, 1);
    m_packs.writeBits((base >> 15) & 0x7FFF, 15);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(base & 0x7FFF, 15);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(ext, 9);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(kMuxRate, 22);
    m_packs.writeBits(3, 2);
    m_packs.writeBits(0x1F, 5);
    // The field has three bits, so stuffing can be 7 at most. The header takes 14 bytes plus the
    // stuffing.
    m_packs.writeBits(static_cast<uint64_t>(stuffing), 3);
    if (stuffing > 0) m_packs.fillBytes(stuffing, 0xFF);
}

void CDVDMuxer::writeSystemHeader() {
    m_packs.writeBits(0x000001BB, 32);
    // Counts the bytes after this field: 6 of rates and flags, then 3 for each of the four bounds
    // below.
    m_packs.writeBits(18, 16);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(kMuxRate, 22);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(static_cast<uint64_t>(m_audioCount), 6);
    m_packs.writeBits(0, 1);
    m_packs.writeBits(0, 1);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(static_cast<uint64_t>(m_videoCount), 5);
    m_packs.writeBits(0, 1);
    m_packs.writeBits(0x7F, 7);
    // Each row holds a stream id, the scale flag and the size bound, in units of 1024 bytes or of
    // 128 where the flag is 0. 0xB9 and 0xB8 stand for all video and all audio streams.
    static const int32_t kBounds[4][3] = {{0xB9, 1, 232}, {0xB8, 0, 32}, {0xBD, 1, 58}, {0xBF, 1, 2}};
    for (const auto& b : kBounds) {
        m_packs.writeBits(static_cast<uint64_t>(b[0]), 8);
        m_packs.writeBits(3, 2);
        m_packs.writeBits(static_cast<uint64_t>(b[1]), 1);
        m_packs.writeBits(static_cast<uint64_t>(b[2]), 13);
    }
}

// Fills exactly one pack: 14 bytes of pack header, 24 of system header, 986 of PCI packet and 1024
// of DSI packet make 2048. Fields known only when the VOBU is complete are written as 0 and their
// positions kept for writeVobu() to patch.
void CDVDMuxer::writeNavPack() {
    int32_t start = m_packs.lengthInBytes();
    writePackHeader(0);
    writeSystemHeader();
    uint32_t lbn = static_cast<uint32_t>(m_sectorBase + m_navPack);
    uint32_t eltm = getElapsedTimeCode(m_vobuStart);

    m_pciOffset = m_packs.lengthInBytes();
    m_packs.writeBits(0x000001BF, 32);
    m_packs.writeBits(980, 16);
    m_packs.writeBits(0x00, 8);
    m_packs.writeBits(lbn, 32);
    m_packs.writeBits(0, 16);
    m_packs.writeBits(0, 16);
    m_packs.writeBits(0, 32);
    m_packs.writeBits(ticks90k(m_vobuStart + m_ptmOffset), 32);
    m_posVobuEPtm = m_packs.lengthInBytes();
    m_packs.writeBits(0, 32);
    m_posVobuSeEPtm = m_packs.lengthInBytes();
    m_packs.writeBits(0, 32);
    m_packs.writeBits(eltm, 32);
    // One substream byte, 28 bytes of fields and these 951 make the 980 announced above.
    m_packs.fillBytes(951, 0);

    m_dsiOffset = m_packs.lengthInBytes();
    m_packs.writeBits(0x000001BF, 32);
    m_packs.writeBits(1018, 16);
    m_packs.writeBits(0x01, 8);
    m_packs.writeBits(ticks90k(m_vobuStartScr), 32);
    m_packs.writeBits(lbn, 32);
    m_posVobuEa = m_packs.lengthInBytes();
    m_packs.writeBits(0, 32);
    m_posFirstRef = m_packs.lengthInBytes();
    m_packs.writeBits(0, 32);
    m_packs.writeBits(0, 32);
    m_packs.writeBits(0, 32);
    m_packs.writeBits(m_vobId, 16);
    m_packs.writeBits(0, 8);
    m_packs.writeBits(m_cellId, 8);
    m_packs.writeBits(eltm, 32);
    // The first 39 bytes of the DSI packet are written by now. Skipping 202 + 168 more leads to
    // 409, where fillSynci() patches 16 bytes for audio, followed by 128 bytes for subpictures at
    // 425.
    m_packs.fillBytes(202 + 168 + 16 + 128 + 471, 0);
    (void)start;
}

// The call that reaches the end of the sources still delivers its VOBU and returns true; the one
// after it returns false with an empty buffer.
bool CDVDMuxer::writeVobu() {
    m_totalBytes += m_packs.lengthInBytes();
    m_navPack = m_packCount;
    m_packs.reset();
    if (m_finished) return false;

    for (SStream& s : m_streams) s.vobuPes = 0;
    m_vobuStartScr = m_scr;
    // The previous duration has to be added before it is cleared, and dropSyncEntries() needs the
    // new start.
    m_vobuStart += m_vobuDuration;
    dropSyncEntries();
    m_vobuDuration = SFract();
    m_refEnd[0] = m_refEnd[1] = m_refEnd[2] = -1;
    m_refCount = 0;

    writeNavPack();
    // The navigation pack takes up sending time like any other. Buffers are not drained here; the
    // next setScr() catches up.
    m_scr += m_scrStep;
    ++m_packCount;

    writeVobuPacks();

    // The last VOBU ends when its last picture has been shown; a longer tail would stretch
    // every cell (and so every chapter) by a frozen picture. Sound alone keeps a fixed tail.
    if (m_finished) m_vobuDuration += m_video ? m_frameRate.reciprocal() : m_minVobu;
    fillSynci();

    m_packs.patchU32(m_posVobuEPtm, ticks90k(m_vobuStart + m_vobuDuration + m_ptmOffset));
    if (m_video && m_video->sequenceEnd) m_packs.patchU32(m_posVobuSeEPtm, ticks90k(m_video->pts + m_ptmOffset));
    // The distance from the navigation pack to the VOBU's last pack: ten packs in all give 9.
    m_packs.patchU32(m_posVobuEa, static_cast<uint32_t>(m_packCount - m_navPack - 1));
    for (int k = 0; k < 3; ++k)
        m_packs.patchU32(m_posFirstRef + 4 * k, static_cast<uint32_t>(m_refEnd[k] < 0 ? 0 : m_refEnd[k]));
    ++m_vobuCount;
    return true;
}

bool CDVDMuxer::sendable(const SStream& s) const {
    return s.bufferSize >= s.fullness + kPackSize && (s.dts - m_scr).compare(m_sendWindow) <= 0;
}

void CDVDMuxer::writeVobuPacks() {
    int32_t i = 0;
    for (;;) {
        SStream* earliest = nullptr;
        SStream* emptiest = nullptr;
        double emptiestRatio = 0.0;
        bool anyOpen = false;
        for (SStream& s : m_streams) {
            if (s.finished) continue;
            anyOpen = true;
            if (!sendable(s)) continue;
            if (!earliest) {
                earliest = &s;
            } else {
                int c = s.dts.compare(earliest->dts);
                if (c < 0 || (c == 0 && &s == m_video)) earliest = &s;
            }
            double ratio = double(s.fullness) / double(s.bufferSize);
            if (!emptiest || ratio < emptiestRatio || (ratio == emptiestRatio && &s == m_video)) {
                emptiest = &s;
                emptiestRatio = ratio;
            }
        }
        // With all sources finished, the VOBU reaches up to the latest presentation time.
        // writeVobu() then adds the time for which the last picture is shown.
        if (!anyOpen) {
            m_finished = true;
            SFract last = m_vobuStart;
            for (SStream& s : m_streams)
                if (s.pts.compare(last) > 0) last = s.pts;
            m_vobuDuration = last - m_vobuStart;
            return;
        }
        if (earliest) {
            SStream* q = earliest;
            // The earliest stream goes first only when its data is due in less than 0.05 seconds.
            // With more time in hand, the stream with the relatively emptiest buffer is served,
            // which keeps the buffers evenly filled.
            if ((q->dts - m_scr).compare(m_urgency) >= 0) q = emptiest;
            // A boundary counts only after the first pack, so every VOBU makes progress. The
            // packet that starts the next VOBU stays loaded and unwritten.
            if (i > 0 && isVobuBoundary(*q)) {
                m_vobuDuration = q->pts - m_vobuStart;
                return;
            }
            writePack(*q);
            ++i;
            continue;
        }
        // Nothing may be sent yet: move the clock to the next drain or send time.
        const SFract* s = nullptr;
        const SFract* t = nullptr;
        for (SStream& st : m_streams) {
            if (st.finished) continue;
            if (!st.buffer.empty() && (!s || st.buffer.front().time.compare(*s) < 0)) s = &st.buffer.front().time;
            if (st.bufferSize >= st.fullness + kPackSize && (!t || st.dts.compare(*t) < 0)) t = &st.dts;
        }
        // With neither a buffer to drain nor a stream with room, moving the clock would change
        // nothing and the loop would never end.
        if (!s && !t) throw CError(29, u"Internal error in packet management.");
        SFract next;
        if (t) {
            SFract candidate = *t - m_sendWindow;
            // The earlier event wins, so no chance to send is passed over. With a decoding time of
            // 1.5 and a drain at 1.4, the clock goes to 1.5 - 0.2 = 1.3.
            next = (s && candidate.compare(*s) >= 0) ? *s : candidate;
        } else {
            next = *s;
        }
        setScr(next);
    }
}

// While video lasts, only video can end a VOBU; afterwards any stream may. The boundary must lie
// between packets, at an access point, at least 0.4 seconds after the VOBU's start.
bool CDVDMuxer::isVobuBoundary(SStream& q) {
    if (m_video && !m_video->finished && &q != m_video) return false;
    if (q.offset != 0) return false;
    return q.source->isAccessPoint() && (q.pts - m_vobuStart).compare(m_minVobu) >= 0;
}

// The model takes bytes out of a decoder buffer as soon as the clock reaches their decoding time.
void CDVDMuxer::setScr(const SFract& t) {
    m_scr = t;
    for (SStream& s : m_streams) {
        while (!s.buffer.empty() && s.buffer.front().time.compare(t) <= 0) {
            s.fullness -= s.buffer.front().bytes;
            s.buffer.pop();
        }
    }
}

// Bytes stay charged until the stream's current dts. Charges for the same dts are merged into one
// entry, so a packet split over several packs leaves the buffer at once.
void CDVDMuxer::chargeBuffer(SStream& s, int32_t n) {
    if (n <= 0) return;
    if (!s.buffer.empty() && s.buffer.back().time == s.dts)
        s.buffer.back().bytes += n;
    else
        s.buffer.push(SBufferEntry{s.dts, n});
    s.fullness += n;
}

// Grows the buffer at its end and moves the tail up. The gap keeps its old bytes, so the caller
// must overwrite all of it and put the write position back at the end.
void CDVDMuxer::insertBytes(int32_t at, int32_t count) {
    int32_t end = m_packs.lengthInBytes();
    m_packs.fillBytes(count, 0);
    uint8_t* data = m_packs.getData();
    std::memmove(data + at + count, data + at, static_cast<size_t>(end - at));
}

void CDVDMuxer::writePack(SStream& q) {
    SFract ptsBefore = q.pts;
    int32_t packStart = m_packs.lengthInBytes();
    writePackHeader(0);
    writePesPackets(q);
    int32_t room = roomInPack();
    // A padding packet needs 6 bytes for its own header, while pack header stuffing reaches 7. So
    // 20 free bytes become a padding packet with 14 bytes of filling, and 5 free bytes a pack
    // header of 19.
    if (room > 7) {
        m_packs.writeBits(0x000001BE, 32);
        m_packs.writeBits(static_cast<uint64_t>(room - 6), 16);
        m_packs.fillBytes(room - 6, 0xFF);
    } else if (room >= 1) {
        insertBytes(packStart + 14, room);
        int32_t end = m_packs.lengthInBytes();
        m_packs.seek(packStart);
        // Rewrites the header with the same clock value, which is why m_scr must not move before
        // this point.
        writePackHeader(room);
        m_packs.seek(end);
    }
    if (q.kind == kKindAudio || q.kind == kKindSubpicture)
        q.syncList.push(SSyncEntry{ptsBefore, q.pts, m_packCount, m_navPack});
    if (&q == m_video) {
        // Notes once, for each of the first three reference pictures of the VOBU, the pack in
        // which it was completed, counted from the navigation pack.
        for (int k = 0; k < 3; ++k)
            if (m_refEnd[k] == -1 && m_refCount > k) m_refEnd[k] = m_packCount - m_navPack;
    }
    setScr(m_scr + m_scrStep);
    ++m_packCount;
}

void CDVDMuxer::writeTimestamp(uint32_t prefix, const SFract& time) {
    // A time stamp has 33 bits and wraps beyond that. With its prefix and marker bits it takes 5
    // bytes.
    uint64_t v = static_cast<uint64_t>((time * 90000).toInteger()) & 0x1FFFFFFFFull;
    m_packs.writeBits(prefix, 4);
    m_packs.writeBits((v >> 30) & 7, 3);
    m_packs.writeBits(1, 1);
    m_packs.writeBits((v >> 15) & 0x7FFF, 15);
    m_packs.writeBits(1, 1);
    m_packs.writeBits(v & 0x7FFF, 15);
    m_packs.writeBits(1, 1);
}

// Returns the header's length, including the substream byte of a subpicture. The packet length
// stays 0 until writePesPackets() patches it. A dts may be passed only together with a pts, as the
// flags have no value for a dts alone.
int32_t CDVDMuxer::writePesHeader(SStream& q, const SFract& pts, const SFract& dts) {
    int32_t start = m_packs.lengthInBytes();
    bool hasPts = !isNoTime(pts);
    bool hasDts = !isNoTime(dts);
    bool extension = q.totalPes == 0;
    int32_t id = q.streamIdBase == 0xBD ? 0xBD : q.streamIdBase + q.idIndex;
    m_packs.writeBits(0x000001, 24);
    m_packs.writeBits(static_cast<uint64_t>(id), 8);
    m_packs.writeBits(0, 16);
    m_packs.writeBits(0x81, 8);
    m_packs.writeBits(hasPts ? (hasDts ? 3 : 2) : 0, 2);
    m_packs.writeBits(0, 5);
    m_packs.writeBits(extension ? 1 : 0, 1);
    // The closing 1 is the stuffing byte written below. A stream's first packet with just a pts
    // gives 5 + 3 + 1 = 9.
    int32_t dataLength = (hasPts ? 5 : 0) + (hasDts ? 5 : 0) + (extension ? 3 : 0) + 1;
    m_packs.writeBits(static_cast<uint64_t>(dataLength), 8);
    if (hasPts) writeTimestamp(hasDts ? 3 : 2, pts);
    if (hasDts) writeTimestamp(1, dts);
    if (extension) {
        m_packs.writeBits(0x1E, 8);
        m_packs.writeBits(1, 2);
        m_packs.writeBits(static_cast<uint64_t>(q.bufferScale), 1);
        m_packs.writeBits(static_cast<uint64_t>(q.bufferScale ? q.bufferSize / 1024 : q.bufferSize / 128), 13);
    }
    m_packs.writeBits(0xFF, 8);
    if (q.codec == kCodecSubpicture && q.streamIdBase == 0xBD)
        m_packs.writeBits(static_cast<uint64_t>(0x20 + q.codecIndex), 8);
    return m_packs.lengthInBytes() - start;
}

// Writes one or more PES packets into the current pack. j counts the packets and u the source
// packets used up; a source packet that does not fit goes on at q.offset in the stream's next
// pack.
void CDVDMuxer::writePesPackets(SStream& q) {
    int32_t j = 0;
    int32_t u = 0;
    for (;;) {
        SFract pts = noTime();
        SFract dts = noTime();
        if (q.offset == 0 && q.newTimestamp) {
            pts = q.pts;
            if (q.dts != q.pts) dts = q.dts;
        }
        // Within a VOBU only the first video packet carries time stamps.
        if (&q == m_video && q.vobuPes > 0) pts = dts = noTime();

        int32_t h = m_packs.lengthInBytes();
        int32_t headerLength = writePesHeader(q, pts, dts);
        chargeBuffer(q, headerLength);
        if (j == 0) chargeBuffer(q, headerLength);
        bool hasStamp = !isNoTime(pts) || !isNoTime(dts);

        for (;;) {
            int32_t size = q.data->getSize();
            int32_t n = size - q.offset;
            int32_t room = roomInPack();
            if (n > room) n = room;
            if (!isNoTime(q.pts)) {
                if (isNoTime(q.firstPts)) q.firstPts = q.pts;
                q.lastPts = q.pts;
            }
            if (n > 0) m_packs.writeBytes(q.data->getData() + q.offset, n);
            chargeBuffer(q, n);
            if (q.source->isSequenceEnd()) q.sequenceEnd = true;
            q.offset += n;

            if (q.offset >= size) {
                bool starts = false;
                // Has to be asked before nextPacket() moves the source on. A reference picture is
                // complete when the following packet is outside one or starts another, or when the
                // source ends.
                bool r = q.source->inReferencePicture(starts);
                bool complete;
                if (nextPacket(q)) {
                    ++u;
                    bool nextStarts = false;
                    bool nextIn = q.source->inReferencePicture(nextStarts);
                    complete = r && (!nextIn || nextStarts);
                } else {
                    complete = r;
                }
                if (complete && &q == m_video) ++m_refCount;
            }

            if (roomInPack() == 0 || q.finished || u == q.maxUnitsPerPes ||
                (q.dts - m_scr).compare(m_fillLimit) > 0 || isVobuBoundary(q))
                break;
            if (q.offset != 0 || !q.newTimestamp) continue;
            if (hasStamp || (&q == m_video && q.vobuPes > 0)) continue;
            // Two time stamps take 10 bytes, so 11 leave room for at least one byte of data.
            if (roomInPack() < 11) break;
            // Put the new packet's timestamps into the header already written.
            SFract npts = q.pts;
            SFract ndts = q.dts != q.pts ? q.dts : noTime();
            int32_t e = 5 + (isNoTime(ndts) ? 0 : 5);
            // The stamps belong right behind the 9 fixed header bytes, so the payload already
            // written is moved up. Flags and header length are then corrected to match.
            insertBytes(h + 9, e);
            int32_t end = m_packs.lengthInBytes();
            chargeBuffer(q, e);
            uint8_t* data = m_packs.getData();
            int32_t oldLength = data[h + 8];
            data[h + 7] = static_cast<uint8_t>((data[h + 7] & 0x3F) | (isNoTime(ndts) ? 0x80 : 0xC0));
            data[h + 8] = static_cast<uint8_t>(oldLength + e);
            m_packs.seek(h + 9);
            writeTimestamp(isNoTime(ndts) ? 2 : 3, npts);
            if (!isNoTime(ndts)) writeTimestamp(1, ndts);
            m_packs.seek(end);
            hasStamp = true;
        }

        // The length leaves out the first 6 bytes: start code, stream id and the length field
        // itself.
        m_packs.patchU16(h + 4, static_cast<uint16_t>(m_packs.lengthInBytes() - h - 6));
        ++j;
        ++q.totalPes;
        ++q.vobuPes;

        int32_t room = roomInPack();
        if (room == 0 || room < q.subHeaderBytes + 24 || u == q.maxUnitsPerPes || j == q.maxPesPerPack ||
            q.finished || (q.dts - m_scr).compare(m_fillLimit) > 0)
            return;
        // Goes on unless the next packet would begin a new VOBU. Other streams need not check this
        // while video lasts, since video sets the boundaries.
        bool another = (m_video && !m_video->finished && &q != m_video) || q.offset != 0 ||
                       !q.source->isAccessPoint() || (q.pts - m_vobuStart).compare(m_minVobu) < 0;
        if (!another) return;
    }
}

// Removes the packs that lie wholly before the new VOBU. Subpictures are judged by the time before
// the pack, other streams by the time after it.
void CDVDMuxer::dropSyncEntries() {
    for (SStream& s : m_streams) {
        if (s.kind == kKindSubpicture) {
            while (!s.syncList.empty() && s.syncList.front().ptsBefore.compare(m_vobuStart) < 0) s.syncList.pop();
        } else {
            while (!s.syncList.empty() && s.syncList.front().ptsAfter.compare(m_vobuStart) < 0) s.syncList.pop();
        }
    }
}

void CDVDMuxer::fillSynci() {
    int32_t audio = 0;
    int32_t sub = 0;
    for (SStream& s : m_streams) {
        if (s.kind != kKindAudio && s.kind != kKindSubpicture) continue;
        const SSyncEntry* found = nullptr;
        for (size_t k = 0; k < s.syncList.size(); ++k) {
            const SSyncEntry& e = s.syncList.at(k);
            // The first pack whose times reach beyond the VOBU's start, or which begins exactly
            // there, is the one to synchronise with.
            if (e.ptsAfter.compare(m_vobuStart) > 0 || e.ptsBefore == m_vobuStart) {
                found = &e;
                break;
            }
        }
        if (s.kind == kKindAudio) {
            if (audio < 8) {
                uint16_t value = 0x3FFF;
                if (found) {
                    int64_t d = found->packNumber - m_navPack;
                    // Packs before the navigation pack are stored as a distance with the top bit
                    // set: 5 packs back gives 0x8005, 5 ahead gives 5. Without a match 0x3FFF
                    // stays.
                    value = d >= 0 ? static_cast<uint16_t>(d) : static_cast<uint16_t>((-d) | 0x8000);
                }
                m_packs.patchU16(m_dsiOffset + 409 + 2 * audio, value);
            }
            ++audio;
        } else {
            if (sub < 32) {
                uint32_t value = 0x7FFFFFFF;
                if (found) {
                    int64_t d = int64_t(found->navPackNumber) - m_navPack;
                    // Subpictures refer to the navigation pack of the VOBU that holds the data:
                    // 120 packs back gives 0x80000078. A match in the current VOBU keeps the
                    // default value.
                    if (d < 0) value = static_cast<uint32_t>(-d) | 0x80000000u;
                }
                m_packs.patchU32(m_dsiOffset + 425 + 4 * sub, value);
            }
            ++sub;
        }
    }
}

}  // namespace dms
