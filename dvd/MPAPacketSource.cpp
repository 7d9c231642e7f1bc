/*
 * Splits an MPEG audio stream into frames and gives each one a time. The scanner takes a frame's
 * length from its header so that the reader can cut the input, and readPacket() parses the header
 * again to set format, duration and clock. The clock is the start time plus the durations of the
 * frames read since open().
 */
#include "dvd/MPAPacketSource.h"

#include "dvd/MPAHeader.h"
#include "dvd/PacketDataPartitioner.h"
#include "dvd/StreamPacketReader.h"

namespace dms {

// Answers -1 when fewer than the four header bytes are available and 0 when they are no valid
// header.
int32_t CMPAPacketSource::CScanner::getPacketLength(const uint8_t* p, int32_t available) {
    if (available < 4) return -1;
    CMPAHeader header;
    return header.parse(p) ? header.frameBytes : 0;
}

// Tries the combinations of layer, version, sample rate, bit rate and padding; index 0 is left out
// because its rate of 0 would become the denominator.
SFract CMPAPacketSource::computeMaxFrameDuration() {
    SFract longest;
    for (int layer = 1; layer <= 3; ++layer)
        for (int versionClass = 0; versionClass < 3; ++versionClass) {
            int lsf = versionClass > 0 ? 1 : 0;
            for (int sr = 0; sr < 3; ++sr)
                for (int index = 1; index <= 14; ++index)
                    for (int padding = 0; padding <= 1; ++padding) {
                        int32_t rate = CMPAHeader::sampleRateOf(versionClass, sr);
                        int32_t kbps = CMPAHeader::bitRateKbps(lsf, layer, index);
                        int32_t bytes = CMPAHeader::frameLength(layer, lsf, kbps, rate, padding);
                        SFract d(0, int64_t(bytes) * 8, int64_t(kbps) * 1000);
                        if (d.compare(longest) > 0) longest = d;
                    }
        }
    return longest;
}

CMPAPacketSource::CMPAPacketSource(SFract startTime, double duration, IInStream* input, int32_t tag,
                                   const peru::String& language)
    : m_startTime(startTime), m_duration(duration), m_language(language), m_tag(tag),
      m_maxFrameDuration(computeMaxFrameDuration()) {
    peru::P<CScanner> scanner = peru::makeObject<CScanner>();
    m_reader.takeUpcast(peru::makeObject<CStreamPacketReader>(input, scanner.get()));
}

CMPAPacketSource::CMPAPacketSource(SFract startTime, double duration, IPacketDataSource* input, int32_t tag,
                                   const peru::String& language)
    : m_startTime(startTime), m_duration(duration), m_language(language), m_tag(tag),
      m_maxFrameDuration(computeMaxFrameDuration()) {
    peru::P<CScanner> scanner = peru::makeObject<CScanner>();
    m_reader.takeUpcast(peru::makeObject<CPacketDataPartitioner>(input, scanner.get()));
}

CMPAPacketSource::~CMPAPacketSource() {
    if (m_isOpen) {
        try {
            m_reader->close();
        } catch (...) {
        }
    }
}

void CMPAPacketSource::open() {
    m_frameDuration = SFract();
    m_pts = m_startTime;
    m_clock = m_startTime;
    m_reader->open();
    // Set last, so the destructor does not close a reader whose open() threw.
    m_isOpen = true;
}

void CMPAPacketSource::close() {
    m_isOpen = false;
    m_reader->close();
}

bool CMPAPacketSource::readPacket() {
    // Allocation failures leave here: a frame lost silently would shift
    // every later time.
    CMPAHeader header;
    for (;;) {
        if (!m_reader->readPacket()) return false;
        // Packets without a valid header are passed over and add nothing to the clock.
        if (m_reader->getSize() >= 4 && header.parse(m_reader->getData())) break;
    }
    if (m_format && (m_format->getSampleRate() != header.sampleRate || m_format->getChannels() != header.channels))
        m_format = nullptr;
    if (!m_format) m_format = peru::makeObject<CAudioFormat>(header.sampleRate, header.channels);
    // Bits divided by bits per second: 576 bytes at 192000 bit/s last 4608/192000 = 3/125 s.
    m_frameDuration = SFract(0, int64_t(header.frameBytes) * 8, header.bitRate);
    // Taken before the clock moves, so the first frame gets the start time.
    m_pts = m_clock;
    m_clock += m_frameDuration;
    return true;
}

}  // namespace dms
