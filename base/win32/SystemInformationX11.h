// Monitors and work area from the X server. Xlib and XRandR are loaded at
// run time, so a machine without them, or without a display, still runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace peru {
namespace win32 {
namespace x11 {

struct SMonitor {
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;
    bool bPrimary;
};

// False when no display could be reached.
bool queryMonitors(std::vector<SMonitor>& monitors, int32_t& bitsPerPixel);
// The desktop's work area within the primary monitor; false without a display.
bool queryWorkArea(int32_t& x, int32_t& y, int32_t& width, int32_t& height);

// Where the current desktop's rectangle starts in _NET_WORKAREA (four
// values per desktop); -1 when the desktop has none there.
long workAreaIndex(const std::vector<long>& currentDesktop, size_t workAreaValues);

}  // namespace x11
}  // namespace win32
}  // namespace peru
