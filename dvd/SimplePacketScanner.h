// Packets that begin with a fixed byte pattern and run to its next occurrence.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/object/Base.h"
#include "dvd/PacketScanner.h"

namespace dms {

class CSimplePacketScanner : public peru::CObject, public IPacketScanner {
public:
    CSimplePacketScanner(const uint8_t* pattern, int32_t length)
        : m_pattern(pattern, pattern + (length > 0 ? length : 0)) {}

    int32_t getStartLength() override { return static_cast<int32_t>(m_pattern.size()); }
    bool isPacketStart(const uint8_t* p) override {
        // Most bytes differ from the pattern's first one: answer those at once.
        if (m_pattern.empty()) return true;
        if (p[0] != m_pattern[0]) return false;
        return std::memcmp(p + 1, m_pattern.data() + 1, m_pattern.size() - 1) == 0;
    }
    int32_t getPacketLength(const uint8_t*, int32_t) override { return 0; }

private:
    std::vector<uint8_t> m_pattern;
};

}  // namespace dms
