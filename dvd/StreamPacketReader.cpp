/*
 * Reads the input in blocks into one buffer and cuts it at the starts the scanner finds. All
 * positions are relative to m_head, so they stay right when fill moves the bytes to the front.
 * While m_resync is set, bytes are thrown away until a start turns up; after that they are kept
 * until the packet's end is known.
 */
#include "dvd/StreamPacketReader.h"

#include <algorithm>
#include <cstring>

namespace dms {

CStreamPacketReader::CStreamPacketReader(IInStream* input, IPacketScanner* scanner)
    : m_input(input), m_scanner(scanner), m_startLength(scanner->getStartLength()) {}

CStreamPacketReader::~CStreamPacketReader() {
    if (m_isOpen && m_input) {
        try {
            m_input->close();
        } catch (...) {
        }
    }
}

void CStreamPacketReader::open() {
    m_packetCount = 0;
    m_atEnd = false;
    m_resync = true;
    m_size = -1;
    m_scanPos = 0;
    m_head = 0;
    m_fill = 0;
    m_input->open();
    m_isOpen = true;
}

void CStreamPacketReader::close() {
    m_isOpen = false;
    m_size = -1;
    m_input->close();
}

int32_t CStreamPacketReader::fill(int32_t want) {
    if (m_head > 0) {
        int32_t keep = buffered();
        if (keep > 0) std::memmove(m_buffer.getData(), m_buffer.getData() + m_head, static_cast<size_t>(keep));
        m_head = 0;
        m_fill = keep;
    }
    int32_t need = m_fill + want;
    // Grows by at least half, so that a long packet does not cause a resize for each block: from
    // 8192 with 8292 needed, it goes to 12288.
    if (m_buffer.getCapacity() < need)
        m_buffer.resize(std::max(need, m_buffer.getCapacity() + m_buffer.getCapacity() / 2));
    int32_t got = m_input->read(m_buffer.getData() + m_fill, want);
    m_fill += got;
    m_buffer.setSize(m_fill);
    return got;
}

bool CStreamPacketReader::readPacket() {
    if (m_atEnd) return false;
    if (m_size != -1) {
        m_head += m_size;
        // After a packet ended by the next start, this leaves m_scanPos just behind that start,
        // which is not tested again: 7 - 4 = 3 for a start length of 3.
        m_scanPos = std::max(0, m_scanPos - m_size);
        m_size = -1;
    }
    while (m_size == -1) {
        if (m_resync) {
            // Drops the searched bytes but keeps the last m_startLength - 1, since a start may
            // straddle two blocks. With 8192 bytes searched and a start length of 3, 8190 go and 2
            // stay.
            int32_t n = std::min(std::max(0, m_scanPos + 1 - m_startLength), buffered());
            drop(n);
        }
        if (m_scanPos >= buffered()) {
            if (fill(kBlock) == 0) {
                m_atEnd = true;
                // At the end of the input there is no next start to wait for, so what is left is
                // the last packet.
                if (!m_resync && buffered() > 0) m_size = buffered();
                break;
            }
        }
        const uint8_t* data = m_buffer.getData() + m_head;
        int32_t end = buffered();
        while (m_scanPos < end) {
            ++m_scanPos;
            if (m_scanPos < m_startLength || !m_scanner->isPacketStart(data + m_scanPos - m_startLength)) continue;
            int32_t pos = m_scanPos - m_startLength;
            if (m_resync) {
                drop(pos);
                // drop moved m_head, so the local pointer and end must move by the same amount.
                data += pos;
                end -= pos;
                m_resync = false;
                continue;
            }
            int32_t len = m_scanner->getPacketLength(data, pos);
            if (len == -1) continue;
            if (len == 0) {
                m_size = pos;
                break;
            }
            if (len > buffered()) {
                // The declared packet runs past the buffered bytes: fetch the rest.
                while (buffered() < len && fill(len - buffered()) > 0) {
                }
            }
            m_size = std::min(len, buffered());
            // The declared length wins over the start that was found. Unless both agree, the next
            // call searches anew from the first byte behind the packet.
            if (m_size != pos) {
                m_scanPos = m_size;
                m_resync = true;
            }
            break;
        }
    }
    if (m_size == -1) return false;
    ++m_packetCount;
    return true;
}

}  // namespace dms
