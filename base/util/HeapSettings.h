// Process-wide heap settings that the media programs set once at start.
#pragma once

namespace peru {

// Frames, pictures and textures are blocks of megabytes made and dropped all through a show.
// Left to glibc they become fresh mappings each time, and touching fresh pages is most of
// their cost; kept in the heap, the next block of the same size reuses pages already touched.
// One heap for all threads: a block a decoding thread frees is then there for the next
// picture whichever thread reads it, instead of held in that thread's own arena while
// another arena grows, which made the peak depend on which threads met at start.
// Call from main() before any thread starts.
void keepLargeBlocksInHeap();

}  // namespace peru
