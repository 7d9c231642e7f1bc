// The listener a caller of the media-information reading may hand in: told
// which decoder is being tried on which stream. The editor's status window
// implements it.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace reelforge {

class IDecoderProgress : public virtual peru::IBase {
public:
    enum EPhase : int32_t { kAudioFromStart = 0, kVideoFromStart = 1, kAudioWithSeek = 2, kVideoWithSeek = 3 };
    virtual void nextDecoder() = 0;
    virtual void finished() = 0;
    // Non-zero aborts the search.
    virtual int32_t tryingDecoder(int32_t phase, const char* decoderName, const char* streamName) = 0;
};

}  // namespace reelforge
