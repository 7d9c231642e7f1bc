// A picture reader handed to the application: what the engine cannot read
// it delivers as its "File not found" picture naming the file.
#pragma once

#include <cstdint>

#include "base/object/Base.h"

namespace reelforge {

class IImageReader : public virtual peru::IBase {
public:
    virtual bool load() = 0;
    virtual void setRotation(double radians) = 0;
    virtual int32_t getWidth() = 0;
    virtual int32_t getHeight() = 0;
    // getHeight rows of getWidth blue, green, red, alpha pixels, stride
    // bytes apart.
    virtual void readPixels(uint8_t* destination, int32_t stride) = 0;
    virtual void unload() = 0;
    // Released through IBase::release.
};

}  // namespace reelforge
