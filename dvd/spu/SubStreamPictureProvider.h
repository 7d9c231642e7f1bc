// Where the pictures of a subpicture stream come from.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "dvd/Fract.h"

namespace dms {

// One 2-bit picture; owned by the provider until given back.
struct SSubpicture {
    SFract time;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    const uint8_t* pixels = nullptr;  // width * height values 0..3, line after line
    uint8_t colours[4] = {0, 0, 0, 0};
    uint8_t contrasts[4] = {0, 0, 0, 0};
};

class IDVDSubStreamPictureProvider : public virtual peru::IBase {
public:
    virtual double getDuration() = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual double getProgress() = 0;
    virtual SFract getStartTime() = 0;
    virtual bool nextPicture(SSubpicture*& picture) = 0;
    virtual void releasePicture(SSubpicture* picture) = 0;
    // Asked when a unit reaches 0xE000 bytes; the answer is readPacket's.
    virtual bool acceptLargeUnit() = 0;
};

}  // namespace dms
