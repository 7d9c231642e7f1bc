// What the start-up needs of the video reader registry: its clean-up thread,
// started after the encoding profiles and stopped after the main loop.
#pragma once

#include "base/object/Base.h"

namespace med {

class IVideoCleanup : public virtual peru::IBase {
public:
    virtual void startCleanupThread() = 0;
    virtual void stopCleanupThread() = 0;
};

}  // namespace med
