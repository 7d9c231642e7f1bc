// The display aspect of a display system as the engine's display
// information reports it. The engine binding implements it; the theme list
// finds it through the services object.
#pragma once

#include "base/object/Base.h"

namespace med {

class IDisplayInfoSource : public virtual peru::IBase {
public:
    // Width divided by height (16/9 or 4/3). Failures of the engine are thrown.
    virtual double queryDisplayAspect(int displaySystemType, int tvNorm, int aspectRatio) = 0;
};

// Through the services object's engine binding; without one that answers,
// the aspect of the project's ratio (1 = 16:9, else 4:3).
double currentDisplayAspect();

}  // namespace med
