/*
 * Splits an MPEG-2 video elementary stream at its start codes and hands out one packet per
 * readPacket(), stamping picture headers with presentation and decoding times. The reader supplies
 * raw packets; readPacket() looks at the start code, may put a stored sequence header or extension
 * in front of a closed GOP, and passes the bits to a parse method that updates the state behind
 * the getters. Times are counted from picture order and frame rate, so packets have to pass in
 * stream order after open(), which resets the clocks.
 */
#include "dvd/M2VPacketSource.h"

#include <cstring>

#include "dvd/BitReader.h"
#include "dvd/PacketDataPartitioner.h"
#include "dvd/SimplePacketScanner.h"
#include "dvd/StreamPacketReader.h"

namespace dms {

namespace {

constexpr uint8_t kStartPrefix[3] = {0x00, 0x00, 0x01};

enum : int32_t {
    kPictureStart = 0x00,
    kSequenceHeader = 0xB3,
    kSequenceError = 0xB4,
    kExtensionStart = 0xB5,
    kSequenceEnd = 0xB7,
    kGroupStart = 0xB8,
};

}  // namespace

SFract CM2VPacketSource::frameRateOf(int code) {
    switch (code) {
        case 1: return SFract(0, 24000, 1001);
        case 2: return SFract(24, 0, 1);
        case 3: return SFract(25, 0, 1);
        case 4: return SFract(0, 30000, 1001);
        case 5: return SFract(30, 0, 1);
        case 6: return SFract(50, 0, 1);
        case 7: return SFract(0, 60000, 1001);
        case 8: return SFract(60, 0, 1);
        default: return SFract();
    }
}

CM2VPacketSource::CM2VPacketSource(SFract startTime, double duration, IInStream* input, bool insertHeaders,
                                   int32_t endCodeMode, const peru::String& language, int32_t codec)
    : m_language(language), m_codec(codec), m_startTime(startTime), m_insertHeaders(insertHeaders),
      m_endCodeMode(endCodeMode), m_duration(duration) {
    auto scanner = peru::makeObject<CSimplePacketScanner>(kStartPrefix, 3);
    m_reader.takeUpcast(peru::makeObject<CStreamPacketReader>(input, scanner.get()));
    init();
}

CM2VPacketSource::CM2VPacketSource(SFract startTime, double duration, IPacketDataSource* input,
                                   bool insertHeaders, int32_t endCodeMode, const peru::String& language,
                                   int32_t codec)
    : m_language(language), m_codec(codec), m_startTime(startTime), m_insertHeaders(insertHeaders),
      m_endCodeMode(endCodeMode), m_duration(duration) {
    auto scanner = peru::makeObject<CSimplePacketScanner>(kStartPrefix, 3);
    m_reader.takeUpcast(peru::makeObject<CPacketDataPartitioner>(input, scanner.get()));
    init();
}

void CM2VPacketSource::init() {
    m_format = peru::makeObject<CVideoFormat>(SFract(), 0, 0, -1);
    // The shortest rate in the table gives the longest picture.
    for (int code = 1; code <= 8; ++code) {
        SFract rate = frameRateOf(code);
        SFract d = rate.reciprocal();
        if (d.compare(m_maxFrameDuration) > 0) m_maxFrameDuration = d;
    }
}

CM2VPacketSource::~CM2VPacketSource() {
    if (m_isOpen) {
        try {
            m_reader->close();
        } catch (...) {
        }
    }
}

double CM2VPacketSource::getBitrate() {
    // With all 18 bits set the field is not used as a rate. Otherwise it counts units of 400 bit/s
    // and the result is in bytes: 20000 gives 1000000 bytes per second.
    if (m_bitRateValue == 0x3FFFF) return m_altBitRate;
    return static_cast<double>(static_cast<uint32_t>(m_bitRateValue) * 400u / 8u);
}

void CM2VPacketSource::open() {
    m_frameRate = SFract(30, 0, 1);
    m_lastTemporalRef = -1;
    m_lastPictureType = -1;
    m_prevPts = m_decodeClock = m_nextGopTime = m_startTime;
    // Pictures ahead of the first GOP header count from the start time.
    m_gopTime = m_startTime;
    m_prevDuration = SFract();
    m_seqHeaderSinceGop = m_seqExtensionSinceGop = false;
    m_picturesInGop = 0;
    m_vbvBytes = 0;
    m_bitRateValue = 0;
    m_lastWasSequenceEnd = false;
    m_startCode = -1;
    m_pts = m_dts = noTime();
    m_data = nullptr;
    m_size = 0;
    m_advance = true;
    m_reader->open();
    // Set after the reader has opened, so the destructor does not close a reader whose open()
    // threw.
    m_isOpen = true;
}

void CM2VPacketSource::close() {
    m_isOpen = false;
    m_reader->close();
}

void CM2VPacketSource::store(CBuffer& into) {
    if (m_data == into.getData()) return;  // re-parsing the stored copy itself
    into.setSize(m_size);
    std::memcpy(into.getData(), m_data, static_cast<size_t>(m_size));
}

bool CM2VPacketSource::readPacket() {
    // Errors, allocation failures included, leave here: a dropped packet
    // would hand the multiplexer a damaged stream as a good one.
    for (;;) {
        if (m_advance) {
            if (m_reader->readPacket()) {
                m_data = m_reader->getData();
                m_size = m_reader->getSize();
            } else {
                // The appended end code passes through the switch below and sets
                // m_lastWasSequenceEnd, so the following call at the end of input returns false.
                if (m_lastWasSequenceEnd || m_endCodeMode != kEndCodeEnsure) return false;
                m_data = m_endCode;
                m_size = 4;
            }
        } else {
            m_advance = true;
            m_data = m_reader->getData();
            m_size = m_reader->getSize();
        }

        CBitReader bits(m_data, m_size);
        bits.skip(24);
        int32_t code = static_cast<int32_t>(bits.read(8));

        // A closed GOP may take three calls: the first hands out the stored header, the second the
        // stored extension, the third the GOP header itself. The parse methods set the two flags
        // on the way, which is what ends the repetition, and parseGop() clears them.
        if (code == kGroupStart && m_insertHeaders) {
            int64_t mark = bits.getBitPosition();
            bits.skip(25);
            bool closedGop = bits.read(1) != 0;
            bits.setBitPosition(mark);
            const CBuffer* insert = nullptr;
            if (closedGop) {
                if (!m_seqHeaderSinceGop)
                    insert = &m_storedHeader;
                else if (!m_seqExtensionSinceGop && m_storedExtension.getSize() > 0)
                    insert = &m_storedExtension;
            }
            if (insert) {
                m_advance = false;
                m_data = insert->getData();
                m_size = insert->getSize();
                bits = CBitReader(m_data, m_size);
                bits.skip(24);
                code = static_cast<int32_t>(bits.read(8));
            }
        }

        m_startCode = code;
        m_pts = m_dts = noTime();
        m_seqHeaderInPacket = m_seqEndInPacket = false;
        // Slice and extension codes are not listed, so they keep the flag of the picture they
        // follow.
        if (code == kPictureStart || code == kSequenceHeader || code == kSequenceError || code == kSequenceEnd ||
            code == kGroupStart)
            m_inReference = false;

        switch (code) {
            case kSequenceHeader: parseSequenceHeader(bits); break;
            case kExtensionStart: parseExtension(bits); break;
            case kPictureStart: parsePicture(bits); break;
            case kGroupStart: parseGop(bits); break;
            case kSequenceEnd:
                // Goes on to fetch the next packet, so the caller does not see the end code.
                if (m_endCodeMode == kEndCodeRemove) continue;
                m_seqEndInPacket = true;
                break;
            default: break;
        }
        m_lastWasSequenceEnd = m_seqEndInPacket;
        return true;
    }
}

void CM2VPacketSource::parseSequenceHeader(CBitReader& bits) {
    int32_t width = static_cast<int32_t>(bits.read(12));
    int32_t height = static_cast<int32_t>(bits.read(12));
    int32_t aspect = static_cast<int32_t>(bits.read(4));
    int rateCode = static_cast<int>(bits.read(4));
    m_bitRateValue = static_cast<int32_t>(bits.read(18));
    bits.skip(1);
    // The field counts units of 2048 bytes: 112 gives 229376.
    m_vbvBytes = static_cast<int32_t>(bits.read(10)) * 2048;
    bits.skip(1);
    if (bits.read(1)) bits.skip(64 * 8);
    if (bits.read(1)) bits.skip(64 * 8);
    m_frameRate = frameRateOf(rateCode);
    // A rate of zero would have no reciprocal in parsePicture().
    if (m_frameRate == 0) m_frameRate = SFract(30, 0, 1);
    if (m_frameRate != m_format->getFrameRate() || width != m_format->getWidth() ||
        height != m_format->getHeight())
        m_format = peru::makeObject<CVideoFormat>(m_frameRate, width, height, aspect);
    store(m_storedHeader);
    m_seqHeaderInPacket = true;
    m_seqHeaderSinceGop = true;
}

void CM2VPacketSource::parseExtension(CBitReader& bits) {
    int id = static_cast<int>(bits.read(4));
    if (id == 1) {
        bits.skip(8 + 1 + 2 + 2 + 2);
        uint32_t rateExtension = static_cast<uint32_t>(bits.read(12));
        // The header supplies the low 18 bits and the extension the 12 above them. The mask drops
        // bits left from an earlier extension, so parsing a second one replaces them.
        m_bitRateValue = static_cast<int32_t>((rateExtension << 18) | (static_cast<uint32_t>(m_bitRateValue) & 0x3FFFF));
        bits.skip(1);
        uint32_t vbvExtension = static_cast<uint32_t>(bits.read(8));
        // The ten header bits times 2048 fill bits 11 to 20, so the extension starts at bit 21.
        m_vbvBytes = static_cast<int32_t>((vbvExtension << 21) + (static_cast<uint32_t>(m_vbvBytes) & 0x1FFFFF));
        bits.skip(1 + 2 + 5);
        store(m_storedExtension);
        m_seqExtensionSinceGop = true;
    } else if (id == 8) {
        bits.skip(16 + 2 + 2 + 9);
        if (bits.read(1)) bits.skip(1 + 3 + 1 + 7 + 8);
    }
}

void CM2VPacketSource::parseGop(CBitReader& bits) {
    bits.skip(25 + 1 + 1);
    // m_nextGopTime has moved on by one duration per picture, so the new GOP starts where the
    // pictures counted so far end.
    m_gopTime = m_nextGopTime;
    m_picturesInGop = 0;
    m_lastTemporalRef = -1;
    m_seqHeaderSinceGop = m_seqExtensionSinceGop = false;
}

void CM2VPacketSource::parsePicture(CBitReader& bits) {
    int32_t temporalRef = static_cast<int32_t>(bits.read(10));
    int32_t type = static_cast<int32_t>(bits.read(3));
    bits.skip(16);
    m_inReference = type == 1 || type == 2;
    if (type == 2 || type == 3) bits.skip(4);
    if (type == 3) bits.skip(4);
    while (bits.read(1)) bits.skip(8);

    SFract d = m_frameRate.compare(30) > 0 ? (m_frameRate * 2).reciprocal() : m_frameRate.reciprocal();
    // It keeps noTime() and moves no clock, so a field pair counts as one picture.
    if (temporalRef == m_lastTemporalRef && m_picturesInGop != 0) return;  // second field
    int32_t n = m_picturesInGop == 0 ? temporalRef + 1 : temporalRef - m_lastTemporalRef;
    // temporalRef has ten bits and wraps: from 1023 to 0 the difference -1023 becomes 1.
    if (n < -512) n += 1024;
    if (n > 512) n -= 1024;

    // The first picture is placed from the GOP time, later ones relative to the picture before
    // them in stream order, where n may be negative. At 25 pictures per second I0 P3 B1 B2 give n
    // = 1, 3, -2, 1 and, from a GOP time of 0, the times 0, 3/25, 1/25, 2/25.
    SFract p = m_picturesInGop == 0 ? m_gopTime + d * (n - 1) : m_prevPts + m_prevDuration * n;
    SFract dt = m_decodeClock;
    // The clock still stands at the last B picture; step past its slot.
    if (m_lastPictureType == 3 && type != 3) dt += m_prevDuration;
    // A picture shown later than the next slot is decoded half a step after the clock, which
    // itself does not take the half step, so the B pictures after it keep whole slots. In the
    // example above the decoding times are 0, 1/50, 1/25 and 2/25.
    if (n > 1) {
        m_decodeClock = dt;
        // The I picture of an open GOP already sits in the free slot after the
        // previous GOP's B pictures; a half step would take it off the frame grid
        // that readers count on between the stamped pictures of a VOBU.
        bool openGopStart = m_picturesInGop == 0 && m_lastPictureType == 3;
        if (!openGopStart) dt += m_prevDuration / 2;
    } else {
        dt += m_prevDuration;
        m_decodeClock = dt;
    }
    m_prevDuration = d;
    m_lastTemporalRef = temporalRef;
    m_lastPictureType = type;
    m_prevPts = m_pts = p;
    m_dts = dt;
    ++m_picturesInGop;
    m_nextGopTime += d;
}

}  // namespace dms
