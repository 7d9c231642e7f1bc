// Finds where packets begin and how long they are, for the splitters.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace dms {

class IPacketScanner : public virtual peru::IBase {
public:
    // Bytes isPacketStart inspects.
    virtual int32_t getStartLength() = 0;
    virtual bool isPacketStart(const uint8_t* p) = 0;
    // Total length of the packet at p; 0 when the next start ends it; -1
    // when more than `available` bytes are needed to tell.
    virtual int32_t getPacketLength(const uint8_t* p, int32_t available) = 0;
};

}  // namespace dms
