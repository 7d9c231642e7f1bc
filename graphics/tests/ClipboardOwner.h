// The X window that owns the clipboard, asked on a connection of its own, so
// that tests can tell when another program has taken it. Kept apart from
// the tests because Xlib's macros clash with GoogleTest's names.
#pragma once

#include <string>

namespace vltest {

// The owner's window id; 0 when nobody owns the clipboard or the display
// cannot be reached.
unsigned long clipboardOwner(const std::string& display);

}  // namespace vltest
