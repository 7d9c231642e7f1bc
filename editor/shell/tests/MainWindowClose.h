// Asks a program's shown main window to close the way a window manager
// does: the WM_DELETE_WINDOW message of the window-manager protocols.
// Tests that use it link X11.
#pragma once

#include <functional>
#include <string>

#include <X11/Xlib.h>

namespace vltest {

// Finds the shown top-level window whose name begins with prefix and sends
// it the window manager's close request; false while there is none.
inline bool askToClose(const std::string& displayName, const std::string& prefix) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return false;
    // A window may go while the tree is walked; Xlib's default handler
    // would end the test program over it.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    std::function<Window(Window)> find = [&](Window window) -> Window {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            const bool match = std::string(name).rfind(prefix, 0) == 0;
            XFree(name);
            XWindowAttributes attributes;
            if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
                return window;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; ++i) found = find(children[i]);
            if (children) XFree(children);
        }
        return found;
    };
    const Window target = find(DefaultRootWindow(display));
    if (target) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return target != 0;
}

// The windows a started editor shows, in the order a user closes them: the
// offer of an autosave file and the new-project wizard first (the main window
// takes no close while they are open), then the main window. Called again
// until the program has ended.
inline void askProgramToClose(const std::string& displayName) {
    for (const char* window : {"Found an autosave file", "New project", "Brindell Vistalume - "})
        askToClose(displayName, window);
}

}  // namespace vltest

// Xlib's macros clash with names of the code that includes this.
#undef Status
#undef None
#undef Bool
