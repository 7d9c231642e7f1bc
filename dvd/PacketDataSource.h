// The byte side of an elementary stream: one packet at a time, handed out
// in place.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace dms {

class IPacketDataSource : public virtual peru::IBase {
public:
    // Advances to the next packet; false at the end of the stream.
    virtual bool readPacket() = 0;
    // The current packet, valid until the next readPacket or close.
    virtual const uint8_t* getData() = 0;
    virtual int32_t getSize() = 0;
    // Starts, or starts again, at the beginning of the stream.
    virtual void open() = 0;
    virtual void close() = 0;
    // Fraction of the input consumed; 0 without input.
    virtual double getProgress() = 0;
};

}  // namespace dms
