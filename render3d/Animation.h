// Animations step on integer frame numbers.
#pragma once

#include <cstdint>

#include "base/object/Base.h"
#include "render3d/Matrix.h"

namespace m3d {

class IAnimation : public virtual peru::IBase {
public:
    // Back to the state before the first step.
    virtual void reset() = 0;
    // The frame of the next step; -1 for never.
    virtual int32_t getNextFrame() = 0;
    // False when the animation has ended.
    virtual bool step() = 0;
};

class IAnimationTransform : public virtual IAnimation {
public:
    // The current matrix, valid after a successful step.
    virtual const ttm::TMatrix44f* getTransform() = 0;
};

}  // namespace m3d
