// Cuts the packets of another source into smaller packets found by a
// scanner; a packet never spans two upstream packets and is never copied.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "dvd/PacketDataSource.h"
#include "dvd/PacketScanner.h"

namespace dms {

class CPacketDataPartitioner : public peru::CObject, public IPacketDataSource {
public:
    CPacketDataPartitioner(IPacketDataSource* upstream, IPacketScanner* scanner);
    ~CPacketDataPartitioner() override;

    bool readPacket() override;
    const uint8_t* getData() override { return m_upData ? m_upData + m_offset : nullptr; }
    int32_t getSize() override { return m_size; }
    void open() override;
    void close() override;
    double getProgress() override { return m_upstream ? m_upstream->getProgress() : 0.0; }

    int64_t getPacketCount() const { return m_packetCount; }

private:
    bool m_isOpen = false;
    peru::P<IPacketDataSource> m_upstream;
    peru::P<IPacketScanner> m_scanner;
    int32_t m_startLength;
    int64_t m_packetCount = 0;
    bool m_atEnd = false;
    bool m_resync = true;
    int32_t m_size = -1;
    const uint8_t* m_upData = nullptr;
    int32_t m_upSize = 0;
    int32_t m_offset = 0;
};

}  // namespace dms
