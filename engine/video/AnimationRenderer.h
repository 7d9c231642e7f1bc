// What a render timing drives: an animation that also draws its current frame.
#pragma once

#include "engine/video/Animation.h"

namespace reelforge {

class IAnimationRenderer : public virtual IAnimation {
public:
    // Draws the frame the last next stepped to.
    virtual void render() = 0;
    virtual bool isCaching() = 0;
    virtual bool isBuffering() = 0;
};

}  // namespace reelforge
