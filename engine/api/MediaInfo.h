// The engine's answer about a media file: its "media-info" XML and an
// optional thumbnail owned by the answer.
#pragma once

#include "base/object/Base.h"
#include "engine/api/reelforge.h"

namespace gdi {
class Bitmap;
}

namespace reelforge {

class IMediaInfo : public virtual peru::IBase {
public:
    virtual const char* getSource() = 0;
    // The thumbnail, or null; deleted with this object.
    virtual gdi::Bitmap* getBitmap() = 0;
    // "" when the object holds no XML.
    virtual const char* getXML() = 0;
    // False (info untouched) when there is no thumbnail.
    virtual bool getBitmapInfo(SReelforgeBitmapInfo* info) = 0;
};

}  // namespace reelforge
