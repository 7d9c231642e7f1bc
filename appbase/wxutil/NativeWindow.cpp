/*
 * Finds the X11 id of a toolkit window, and keeps a native chooser within the work area of one
 * display, centred on its reference window. The GTK and GDK functions are looked up by name at run
 * time, and a step whose functions are missing does nothing or yields null. Placement has two
 * stages: a size limit set before the chooser is shown, then a correction after its first show,
 * when the real size and frame can be measured.
 */
#include "appbase/wxutil/NativeWindow.h"

#include <dlfcn.h>

#include <algorithm>
#include <memory>

#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>
#include <wx/window.h>

namespace wxutil {

namespace {

// Through the toolkit's own GTK, which is loaded with it: its development
// files are not needed for a few calls.
template <class F>
F gtkCall(const char* name) {
    // Null when no loaded library has the symbol, so callers test the result before use. Nothing
    // checks F against the real C signature; it must be written to match exactly.
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

// GdkGeometry and GdkRectangle as GTK 3 lays them out.
struct SGdkGeometry {
    // GTK reads this memory directly: the order and types of the fields must stay as they are.
    int minWidth, minHeight, maxWidth, maxHeight, baseWidth, baseHeight, widthIncrement, heightIncrement;
    double minAspect, maxAspect;
    int gravity;
};
struct SGdkRectangle {
    int x, y, width, height;
};
// Tells GTK which fields of the geometry count. With this bit alone the maximum size is read and
// the zeroed rest is ignored.
constexpr int kGdkHintMaxSize = 1 << 2;

// The first display serves when there is no holder, when it is hidden, or when it lies on no
// display.
wxRect workAreaFor(const wxWindow* holder) {
    const int index = holder && holder->IsShown() ? wxDisplay::GetFromWindow(holder) : wxNOT_FOUND;
    return wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea();
}

// The window manager's frame around the toolkit window is part of what must fit.
void limitSize(void* widget, const wxSize& most) {
    const auto setHints = gtkCall<void (*)(void*, void*, SGdkGeometry*, int)>("gtk_window_set_geometry_hints");
    if (!setHints) return;
    SGdkGeometry geometry{};
    geometry.maxWidth = std::max(1, most.x);
    geometry.maxHeight = std::max(1, most.y);
    setHints(widget, nullptr, &geometry, kGdkHintMaxSize);
}

// Needs a chooser that already has its GDK window, and gives up before changing anything if that
// or one of the functions is missing.
void fitShown(void* widget, const wxRect& area, const wxRect& around) {
    const auto getSize = gtkCall<void (*)(void*, int*, int*)>("gtk_window_get_size");
    const auto resize = gtkCall<void (*)(void*, int, int)>("gtk_window_resize");
    const auto move = gtkCall<void (*)(void*, int, int)>("gtk_window_move");
    const auto getWindow = gtkCall<void* (*)(void*)>("gtk_widget_get_window");
    const auto getFrame = gtkCall<void (*)(void*, SGdkRectangle*)>("gdk_window_get_frame_extents");
    if (!getSize || !resize || !move || !getWindow || !getFrame) return;
    void* gdkWindow = getWindow(widget);
    if (!gdkWindow) return;
    int width = 0, height = 0;
    getSize(widget, &width, &height);
    SGdkRectangle frame{};
    getFrame(gdkWindow, &frame);
    // What the frame adds around the content: a 2010x1040 frame around a 2000x1000 window gives
    // edges of 10 and 40. In a 1920x1040 area that leaves 1910x1000 for the content.
    const int edgeX = std::max(0, frame.width - width), edgeY = std::max(0, frame.height - height);
    const wxSize most(area.width - edgeX, area.height - edgeY);
    // Replaces the limit set before showing, which still allowed the content the whole area.
    limitSize(widget, most);
    const int fitWidth = std::min(width, most.x), fitHeight = std::min(height, most.y);
    if (fitWidth != width || fitHeight != height) resize(widget, fitWidth, fitHeight);
    const int outerWidth = fitWidth + edgeX, outerHeight = fitHeight + edgeY;
    const int x = around.x + (around.width - outerWidth) / 2;
    const int y = around.y + (around.height - outerHeight) / 2;
    // Centred first, then pushed inside the area. With an area from 0 to 1919, an outer width of
    // 800 and a 400 wide reference at 1500, x is 1300 and becomes 1120. The outer max lets the
    // left and top edges win if both sides can't fit.
    move(widget, std::max(area.x, std::min(x, area.GetRight() + 1 - outerWidth)),
         std::max(area.y, std::min(y, area.GetBottom() + 1 - outerHeight)));
}

}  // namespace

const void* x11WindowOf(wxWindow* window) {
    using Realize = void (*)(void*);
    using GetWindow = void* (*)(void*);
    using GetXid = unsigned long (*)(void*);
    auto realize = gtkCall<Realize>("gtk_widget_realize");
    auto getWindow = gtkCall<GetWindow>("gtk_widget_get_window");
    auto getXid = gtkCall<GetXid>("gdk_x11_window_get_xid");
    void* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !realize || !getWindow || !getXid) return nullptr;
    // A widget has no GDK window until it is realized; this creates it without showing the widget.
    realize(widget);
    void* gdkWindow = getWindow(widget);
    // The id itself is carried in the pointer's value; it must not be dereferenced.
    return gdkWindow ? reinterpret_cast<const void*>(getXid(gdkWindow)) : nullptr;
}

// To be called before the chooser is shown, since the rest of the work hangs on its show event.
void placeNativeChooser(wxWindow* chooser, const wxWindow* reference) {
    if (!chooser || !chooser->GetHandle()) return;
    const wxWindow* holder = reference ? wxGetTopLevelParent(const_cast<wxWindow*>(reference)) : nullptr;
    const wxRect area = workAreaFor(holder);
    // GTK sizes its chooser as it maps it (from its saved size or the font): the limit must
    // be in place before.
    limitSize(chooser->GetHandle(), area.GetSize());
    // The holder may be destroyed before the chooser appears; the weak reference then turns null
    // and the chooser is centred in the work area.
    wxWeakRef<wxWindow> weakHolder(const_cast<wxWindow*>(holder));
    // Shared so that copies of the handler see one flag: only the first show places the chooser,
    // and later ones leave it where the user put it.
    auto done = std::make_shared<bool>(false);
    chooser->Bind(wxEVT_SHOW, [chooser, weakHolder, area, done](wxShowEvent& event) {
        event.Skip();
        if (*done || !event.IsShown()) return;
        *done = true;
        // Deferred until the show event has been dealt with. The call is queued on the chooser
        // itself, so it is dropped if the chooser is destroyed first; the check inside covers one
        // hidden again meanwhile.
        chooser->CallAfter([chooser, weakHolder, area] {
            if (!chooser->IsShown() || !chooser->GetHandle()) return;
            const wxWindow* holder = weakHolder.get();
            wxRect around = holder && holder->IsShown() ? holder->GetScreenRect() : area;
            // The area was chosen earlier; a holder that has since moved off it no longer serves
            // as the centre.
            if (!around.Intersects(area)) around = area;
            fitShown(chooser->GetHandle(), area, around);
        });
    });
}

}  // namespace wxutil
