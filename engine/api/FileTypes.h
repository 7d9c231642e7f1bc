// The file types the engine reads, one extension and class each, and their
// enumeration.
#pragma once

#include "base/object/Base.h"
#include "base/object/Pointer.h"

#include <cstdint>

namespace reelforge {

class IFileTypes : public virtual peru::IBase {
public:
    virtual const char* const* getMpegExtensions() = 0;
    virtual const char* const* getQuickTimeExtensions() = 0;
};

class IFileType : public virtual peru::IBase {
public:
    // Null when the type has none.
    virtual const char16_t* getMimeType() = 0;
    virtual const char16_t* getExtension() = 0;
    virtual int32_t getMediaClass() = 0;
};

class IFileTypesEnumeration : public virtual peru::IBase {
public:
    virtual void reset() = 0;
    // The next type, or null at the end.
    virtual peru::P<IFileType> next() = 0;
};

}  // namespace reelforge
