// Cuts a byte stream into packets found by a scanner, handing each out in
// place from one reused buffer.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/Buffer.h"
#include "dvd/InStream.h"
#include "dvd/PacketDataSource.h"
#include "dvd/PacketScanner.h"

namespace dms {

class CStreamPacketReader : public peru::CObject, public IPacketDataSource {
public:
    CStreamPacketReader(IInStream* input, IPacketScanner* scanner);
    ~CStreamPacketReader() override;

    bool readPacket() override;
    const uint8_t* getData() override { return m_buffer.getData() + m_head; }
    int32_t getSize() override { return m_size; }
    void open() override;
    void close() override;
    double getProgress() override { return m_input ? m_input->getProgress() : 0.0; }

    int64_t getPacketCount() const { return m_packetCount; }

private:
    static constexpr int32_t kBlock = 8192;

    int32_t buffered() const { return m_fill - m_head; }
    void drop(int32_t n) {
        m_head += n;
        m_scanPos -= n;
    }
    // Reads up to `want` more bytes behind the buffered ones; answers the count.
    int32_t fill(int32_t want);

    bool m_isOpen = false;
    peru::P<IInStream> m_input;
    peru::P<IPacketScanner> m_scanner;
    int32_t m_startLength;
    // Buffered bytes are [m_head, m_fill); the current packet begins at m_head
    // and m_scanPos counts from there. Consumed bytes are moved out only when
    // more input is read.
    CBuffer m_buffer;
    int32_t m_head = 0;
    int32_t m_fill = 0;
    int32_t m_scanPos = 0;
    int64_t m_packetCount = 0;
    bool m_atEnd = false;
    bool m_resync = true;
    int32_t m_size = -1;
};

}  // namespace dms
