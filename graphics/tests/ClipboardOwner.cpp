/*
 * Opens the display, asks for the CLIPBOARD selection's owner and disconnects; Xlib's None is 0,
 * like the failed-open result.
 */
#include "graphics/tests/ClipboardOwner.h"

#include <X11/Xlib.h>

namespace vltest {

unsigned long clipboardOwner(const std::string& display) {
    Display* connection = ::XOpenDisplay(display.c_str());
    if (!connection) return 0;
    const Window owner = ::XGetSelectionOwner(connection, ::XInternAtom(connection, "CLIPBOARD", False));
    ::XCloseDisplay(connection);
    return owner;
}

}  // namespace vltest
