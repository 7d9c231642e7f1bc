// The windows the UI registered: their sizes and where presented pictures go.
#ifndef GPU9_SRC_WINDOWS_H
#define GPU9_SRC_WINDOWS_H

#include "gpu9.h"

namespace gpu9::detail {

struct WindowEntry {
    std::uint32_t width = 0, height = 0;
    PresentSink sink;
};
bool findWindow(WindowHandle window, WindowEntry& out);

}  // namespace gpu9::detail

#endif
