#include "appbase/wxutil/NativeWindow.h"

#include <dlfcn.h>

#include <wx/window.h>

namespace wxutil {

// Through the toolkit's own GTK, which is loaded with it: its development
// files are not needed for three calls.
const void* x11WindowOf(wxWindow* window) {
    using Realize = void (*)(void*);
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    auto realize = reinterpret_cast<Realize>(::dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
    auto getWindow = reinterpret_cast<GetWindow>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    auto getXid = reinterpret_cast<GetXid>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    void* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !realize || !getWindow || !getXid) return nullptr;
    realize(widget);
    void* gdkWindow = getWindow(widget);
    return gdkWindow ? reinterpret_cast<const void*>(getXid(gdkWindow)) : nullptr;
}

}  // namespace wxutil
