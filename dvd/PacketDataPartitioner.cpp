/*
 * Scans each upstream packet for starts and hands out the stretches between them as pointers into
 * the upstream's memory. m_offset is where the current packet begins and m_size its length, with
 * -1 for no packet. m_resync tells that m_offset is not yet known to be at a start. open must come
 * before readPacket, and the end of the stream stays in force until the next open.
 */
#include "dvd/PacketDataPartitioner.h"

namespace dms {

CPacketDataPartitioner::CPacketDataPartitioner(IPacketDataSource* upstream, IPacketScanner* scanner)
    : m_upstream(upstream), m_scanner(scanner), m_startLength(scanner->getStartLength()) {}

CPacketDataPartitioner::~CPacketDataPartitioner() {
    if (m_isOpen && m_upstream) {
        try {
            m_upstream->close();
        } catch (...) {
        }
    }
}

void CPacketDataPartitioner::open() {
    m_packetCount = 0;
    m_atEnd = false;
    m_resync = true;
    m_size = -1;
    m_offset = 0;
    m_upData = nullptr;
    m_upSize = 0;
    m_upstream->open();
    // Set only after the upstream has opened, so that the destructor does not close an upstream
    // whose open threw.
    m_isOpen = true;
}

void CPacketDataPartitioner::close() {
    m_isOpen = false;
    m_size = -1;
    m_upData = nullptr;
    m_upSize = 0;
    m_offset = 0;
    m_upstream->close();
}

bool CPacketDataPartitioner::readPacket() {
    if (m_atEnd) return false;
    // The last packet is stepped over only now, because getData had to keep pointing at it between
    // the calls.
    if (m_size != -1) m_offset += m_size;
    m_size = -1;
    for (;;) {
        if (!m_upData || m_offset >= m_upSize) {
            if (!m_upstream->readPacket()) {
                m_upData = nullptr;
                m_upSize = 0;
                m_offset = 0;
                m_size = -1;
                m_atEnd = true;
                return false;
            }
            m_upData = m_upstream->getData();
            m_upSize = m_upstream->getSize();
            m_offset = 0;
            // An empty upstream packet is skipped and does not end the stream.
            if (!m_upData || m_upSize <= 0) {
                m_upData = nullptr;
                continue;
            }
        }
        // In sync, the packet's own start is left out, as it would otherwise end the packet at
        // length 0. With a start length of 3 and m_offset 4, c becomes 8 and the first position
        // tested is 5.
        int32_t c = m_resync ? m_offset : m_offset + m_startLength;
        while (c < m_upSize && m_size == -1) {
            ++c;
            if (c - m_offset < m_startLength) continue;
            int32_t start = c - m_startLength;
            if (!m_scanner->isPacketStart(m_upData + start)) continue;
            if (m_resync) {
                m_offset = start;
                m_resync = false;
                continue;
            }
            int32_t len = m_scanner->getPacketLength(m_upData + m_offset, start - m_offset);
            if (len == -1) continue;
            if (len == 0) {
                m_size = start - m_offset;
            } else if (m_offset + len > m_upSize) {
                // Cut off by the end of the upstream packet: dropped.
                m_resync = true;
            } else {
                m_size = len;
                if (m_offset + len < start) m_resync = true;
            }
        }
        if (m_size != -1) break;
        // No further start in this upstream packet: the rest of it is the last packet, and the
        // next upstream packet needs a fresh search.
        if (!m_resync) {
            m_size = m_upSize - m_offset;
            m_resync = true;
            break;
        }
        m_offset = m_upSize;
    }
    ++m_packetCount;
    return true;
}

}  // namespace dms
