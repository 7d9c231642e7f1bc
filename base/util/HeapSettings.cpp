#include "base/util/HeapSettings.h"

#include <malloc.h>

namespace peru {

void keepLargeBlocksInHeap() {
    // Above a 1080p RGBA frame, below the rare giant picture buffer.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace peru
