// Interfaces of the extractors that play a slow source once while writing it to a cache,
// and of whoever watches that (the preview shows the progress).
#pragma once

#include "engine/video/Animation.h"

namespace reelforge {

class IAutoCacheAnimationExtractor : public virtual IAnimationExtractor {
public:
    // The frames delivered now come from the source, not yet from the cache.
    virtual bool isCaching() = 0;
};

// Called on the thread that reads the animation.
class IAutoCacheListener : public virtual peru::IBase {
public:
    // After open and rewind, with isCaching.
    virtual void onCacheState(bool caching) = 0;
    // After every frame delivered while caching: source time / source duration.
    virtual void onCacheProgress(double fraction) = 0;
    // When the source was played to its end while caching, and on every close.
    virtual void onCacheFinished() = 0;
};

}  // namespace reelforge
