// The timing side of an elementary stream: what the multiplexer needs to
// know about the current packet.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "base/string/String.h"
#include "dvd/Fract.h"

namespace dms {

class IMediaFormat;

// Stream kinds and codec ids.
enum : int32_t { kKindVideo = 0, kKindAudio = 1, kKindSubpicture = 2 };
enum : int32_t { kCodecMpeg2Video = 2, kCodecMpegAudio = 3, kCodecSubpicture = 4 };

// The integer -1: no time.
inline SFract noTime() { return SFract(-1, 0, 1); }

class IPacketSource : public virtual peru::IBase {
public:
    virtual double getDuration() = 0;
    virtual int32_t getKind() = 0;
    virtual int32_t getCodec() = 0;
    virtual peru::String getLanguage() = 0;
    virtual int32_t getTag() = 0;
    virtual int32_t getBufferSize() = 0;
    // Bytes per second.
    virtual double getBitrate() = 0;
    virtual SFract getMaxFrameDuration() = 0;
    virtual SFract getPts() = 0;
    virtual SFract getDts() = 0;
    virtual bool isAccessPoint() = 0;
    virtual bool isSequenceEnd() = 0;
    virtual bool inReferencePicture(bool& startsPicture) = 0;
    virtual peru::P<IMediaFormat> getFormat() = 0;
};

}  // namespace dms
