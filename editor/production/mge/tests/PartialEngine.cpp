// An engine library of the tests' own that lacks the subtitle node export.
#include <cstddef>

extern "C" {
__attribute__((visibility("default"))) void* Reelforge_getAnimationPlexoNode(const void*, const void*) {
    return nullptr;
}
__attribute__((visibility("default"))) void* Reelforge_getAudioPlexoNode(const void*, const void*) { return nullptr; }
}
