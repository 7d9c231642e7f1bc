// An engine theme and the enumeration of a folder's themes.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"
#include "engine/api/reelforge.h"

#include <cstdint>

namespace gdi {
class Bitmap;
}

namespace reelforge {

class ITheme : public virtual peru::IBase {
public:
    // The folder name (UTF-8), owned by the theme.
    virtual const char* getId() = 0;
    // The name in that language, else the "en-us" name, else "".
    virtual const char* getName(const char* language) = 0;
    // The "pack" attribute, "" when none.
    virtual const char* getPack() = 0;
    // Owned by the theme; null when the folder has no readable thumbnail.
    virtual gdi::Bitmap* getThumbnail() = 0;
    // The content XML, owned by the theme until the next call; null with the last error set.
    // Never raises.
    virtual const char* convert(const char* jobXML, const char* baseURI, const char* temporaryFolder) = 0;
    // Size, stride and pixels of the thumbnail; 0 (info zeroed) when there is none.
    virtual int32_t getThumbnailInfo(SReelforgeBitmapInfo* info) = 0;
};

class IThemesEnumeration : public virtual peru::IBase {
public:
    // Starts again from the first theme.
    virtual void reset() = 0;
    // The next theme, or null at the end.
    virtual peru::P<ITheme> next() = 0;
};

}  // namespace reelforge
