// The length of a media file as the engine's media information reports it.
// The engine binding implements it; the music list finds it through the
// services object.
#pragma once

#include <wx/string.h>

#include "base/object/Base.h"

namespace reelforge {
class IDecoderProgress;
}

namespace med {

class IMediaInfoSource : public virtual peru::IBase {
public:
    // The duration in seconds of the file named by the file URI, 0 when the
    // information has none or none could be read. progress may be null.
    // Failures of the engine itself (no library) are thrown.
    virtual double readMediaDuration(const wxString& fileUri, reelforge::IDecoderProgress* progress) = 0;
};

}  // namespace med
