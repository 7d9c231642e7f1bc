/*
 * Answers questions about monitors and the work area over an X server connection that is opened
 * for the one call and closed on return. Both queries go through a table of function pointers,
 * filled once per process from the X11 and RandR libraries, and give false when no display opens.
 * The RandR version decides how monitors are listed; when that yields none, one rectangle for the
 * whole screen stands in, so the list is never empty. The work area starts as the primary monitor
 * and is narrowed by root window properties when they hold a usable rectangle.
 */
#include "base/win32/SystemInformationX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <algorithm>
#include <mutex>

namespace peru {
namespace win32 {
namespace x11 {

namespace {

// The few entry points used, looked up once.
struct SApi {
    // Each flag is true only when every pointer of its library was found. Check it before calling
    // through the table, since a failed load leaves pointers null. bRandR implies bX11, because
    // RandR is loaded only after X11 succeeded.
    bool bX11 = false;
    bool bRandR = false;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultScreen) defaultScreen = nullptr;
    decltype(&XRootWindow) rootWindow = nullptr;
    decltype(&XDisplayWidth) displayWidth = nullptr;
    decltype(&XDisplayHeight) displayHeight = nullptr;
    decltype(&XDefaultDepth) defaultDepth = nullptr;
    decltype(&XListPixmapFormats) listPixmapFormats = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getWindowProperty = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XRRQueryExtension) rrQueryExtension = nullptr;
    decltype(&XRRQueryVersion) rrQueryVersion = nullptr;
    decltype(&XRRGetMonitors) rrGetMonitors = nullptr;
    decltype(&XRRFreeMonitors) rrFreeMonitors = nullptr;
    decltype(&XRRGetScreenResourcesCurrent) rrGetScreenResourcesCurrent = nullptr;
    decltype(&XRRFreeScreenResources) rrFreeScreenResources = nullptr;
    decltype(&XRRGetCrtcInfo) rrGetCrtcInfo = nullptr;
    decltype(&XRRFreeCrtcInfo) rrFreeCrtcInfo = nullptr;
    decltype(&XRRGetOutputPrimary) rrGetOutputPrimary = nullptr;
};

// F is deduced from the field passed in, so dlsym's untyped address gets the type declared for
// that entry point. A missing symbol leaves the field null and returns false.
template <class F>
bool lookUp(void* library, const char* name, F& function) {
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

// call_once lets threads race to the first use: one fills the table, the others wait, and
// afterwards it is only read. The libraries are never unloaded, so the pointers stay valid for the
// life of the process.
const SApi& api() {
    static SApi s;
    static std::once_flag once;
    std::call_once(once, [] {
        void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11) return;
        // The chain stops at the first missing symbol and leaves the later fields null, so one gap
        // rules out the whole library.
        s.bX11 = lookUp(x11, "XOpenDisplay", s.openDisplay) && lookUp(x11, "XCloseDisplay", s.closeDisplay) &&
                 lookUp(x11, "XDefaultScreen", s.defaultScreen) && lookUp(x11, "XRootWindow", s.rootWindow) &&
                 lookUp(x11, "XDisplayWidth", s.displayWidth) && lookUp(x11, "XDisplayHeight", s.displayHeight) &&
                 lookUp(x11, "XDefaultDepth", s.defaultDepth) &&
                 lookUp(x11, "XListPixmapFormats", s.listPixmapFormats) &&
                 lookUp(x11, "XInternAtom", s.internAtom) &&
                 lookUp(x11, "XGetWindowProperty", s.getWindowProperty) && lookUp(x11, "XFree", s.free);
        if (!s.bX11) return;
        void* randr = ::dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!randr) return;
        s.bRandR = lookUp(randr, "XRRQueryExtension", s.rrQueryExtension) &&
                   lookUp(randr, "XRRQueryVersion", s.rrQueryVersion) &&
                   lookUp(randr, "XRRGetMonitors", s.rrGetMonitors) &&
                   lookUp(randr, "XRRFreeMonitors", s.rrFreeMonitors) &&
                   lookUp(randr, "XRRGetScreenResourcesCurrent", s.rrGetScreenResourcesCurrent) &&
                   lookUp(randr, "XRRFreeScreenResources", s.rrFreeScreenResources) &&
                   lookUp(randr, "XRRGetCrtcInfo", s.rrGetCrtcInfo) &&
                   lookUp(randr, "XRRFreeCrtcInfo", s.rrFreeCrtcInfo) &&
                   lookUp(randr, "XRRGetOutputPrimary", s.rrGetOutputPrimary);
    });
    return s;
}

// One connection for one question; the answer is always fresh.
class CConnection {
public:
    // The null argument makes Xlib take the display name from the DISPLAY environment variable.
    // The pointer is null without the library or a display, and the destructor then has nothing to
    // close.
    CConnection() : m_pDisplay(api().bX11 ? api().openDisplay(nullptr) : nullptr) {}
    ~CConnection() {
        if (m_pDisplay) api().closeDisplay(m_pDisplay);
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;
    Display* get() const { return m_pDisplay; }

private:
    Display* m_pDisplay;
};

// Calls of a newer RandR than the server knows end the process through
// Xlib's error handler, so the version is checked first.
void randrVersion(Display* display, int& major, int& minor) {
    // Version 0.0 stands for no usable RandR; it fails both version tests in listMonitors and
    // leads to the whole-screen fallback.
    major = minor = 0;
    const SApi& x = api();
    int event, error;
    if (!x.bRandR || !x.rrQueryExtension(display, &event, &error)) return;
    if (!x.rrQueryVersion(display, &major, &minor)) major = minor = 0;
}

// The minor number counts only when the major numbers are equal: 2.0 passes a test for 1.5, while
// 1.4 does not.
bool atLeast(int major, int minor, int wantMajor, int wantMinor) {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

// Replaces the contents of monitors and leaves at least one entry. The display must be open;
// primaryOf relies on the list not being empty.
void listMonitors(Display* display, std::vector<SMonitor>& monitors) {
    const SApi& x = api();
    monitors.clear();
    int screen = x.defaultScreen(display);
    Window root = x.rootWindow(display, screen);
    int major, minor;
    randrVersion(display, major, minor);
    if (atLeast(major, minor, 1, 5)) {
        int count = 0;
        // True asks for active monitors only. The result may be null, which the loop condition and
        // the release below both allow for.
        XRRMonitorInfo* info = x.rrGetMonitors(display, root, True, &count);
        for (int i = 0; info && i < count; ++i) {
            monitors.push_back({info[i].x, info[i].y, info[i].width, info[i].height, info[i].primary != 0});
        }
        if (info) x.rrFreeMonitors(info);
    } else if (atLeast(major, minor, 1, 3)) {
        XRRScreenResources* resources = x.rrGetScreenResourcesCurrent(display, root);
        RROutput primary = x.rrGetOutputPrimary(display, root);
        for (int i = 0; resources && i < resources->ncrtc; ++i) {
            XRRCrtcInfo* crtc = x.rrGetCrtcInfo(display, resources, resources->crtcs[i]);
            if (!crtc) continue;
            // A CRTC without a mode or without outputs shows nothing, so it is not a monitor.
            if (crtc->mode != None && crtc->noutput > 0) {
                SMonitor m{crtc->x, crtc->y, static_cast<int32_t>(crtc->width),
                           static_cast<int32_t>(crtc->height), false};
                // One CRTC can drive several outputs; it is primary if any of them is the primary
                // output.
                for (int k = 0; k < crtc->noutput; ++k) m.bPrimary |= crtc->outputs[k] == primary;
                // Mirrored outputs share one rectangle: one monitor.
                auto same = std::find_if(monitors.begin(), monitors.end(), [&](const SMonitor& o) {
                    return o.nX == m.nX && o.nY == m.nY && o.nWidth == m.nWidth && o.nHeight == m.nHeight;
                });
                if (same == monitors.end()) monitors.push_back(m);
                else same->bPrimary |= m.bPrimary;
            }
            x.rrFreeCrtcInfo(crtc);
        }
        if (resources) x.rrFreeScreenResources(resources);
    }
    // Reached without RandR 1.3, or when RandR reported no active monitor. The whole screen then
    // counts as the one primary monitor.
    if (monitors.empty()) {
        monitors.push_back({0, 0, x.displayWidth(display, screen), x.displayHeight(display, screen), true});
    }
}

// The first monitor flagged primary wins; if none is flagged, the first in the list serves. The
// list must not be empty.
const SMonitor& primaryOf(const std::vector<SMonitor>& monitors) {
    for (const SMonitor& m : monitors) {
        if (m.bPrimary) return m;
    }
    return monitors.front();
}

// A CARDINAL property of the root window as numbers.
std::vector<long> cardinals(Display* display, Window root, const char* name) {
    const SApi& x = api();
    std::vector<long> values;
    // True looks the name up without creating it. None means no client has ever used the name, so
    // the property cannot be set.
    Atom atom = x.internAtom(display, name, True);
    if (atom == None) return values;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, so at most 1024 values are read, enough for the
    // rectangles of 256 desktops. A property of another type comes back with no items and gives an
    // empty list.
    if (x.getWindowProperty(display, root, atom, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                            &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of long, even where long has 64 bits; reading
        // it as 32-bit integers would split the values.
        const long* numbers = reinterpret_cast<const long*>(data);
        values.assign(numbers, numbers + count);
    }
    if (data) x.free(data);
    return values;
}

}  // namespace

// On false both outputs are left as they were. The depth belongs to the default screen, so one
// value serves all monitors.
bool queryMonitors(std::vector<SMonitor>& monitors, int32_t& bitsPerPixel) {
    CConnection connection;
    Display* display = connection.get();
    if (!display) return false;
    const SApi& x = api();
    listMonitors(display, monitors);
    int screen = x.defaultScreen(display);
    int depth = x.defaultDepth(display, screen);
    // Depth counts the significant bits and the pixmap format the stored ones: depth 24 held in
    // 32-bit pixels gives 32. Without a matching format the depth itself is the answer.
    bitsPerPixel = depth;
    int count = 0;
    if (XPixmapFormatValues* formats = x.listPixmapFormats(display, &count)) {
        for (int i = 0; i < count; ++i) {
            if (formats[i].depth == depth) bitsPerPixel = formats[i].bits_per_pixel;
        }
        x.free(formats);
    }
    return true;
}

long workAreaIndex(const std::vector<long>& currentDesktop, size_t workAreaValues) {
    // The desktop number comes from any client: range-check it before use.
    const long desktop = currentDesktop.empty() ? 0 : currentDesktop[0];
    // Dividing by 4 counts complete rectangles only. With 8 values, desktop 1 gives index 4, while
    // desktop 2 gives -1 because only desktops 0 and 1 are present.
    if (desktop < 0 || static_cast<unsigned long>(desktop) >= workAreaValues / 4) return -1;
    return desktop * 4;
}

bool queryWorkArea(int32_t& outX, int32_t& outY, int32_t& outWidth, int32_t& outHeight) {
    CConnection connection;
    Display* display = connection.get();
    if (!display) return false;
    const SApi& x = api();
    std::vector<SMonitor> monitors;
    listMonitors(display, monitors);
    // The full primary monitor is the answer unless a usable intersection replaces it below.
    SMonitor area = primaryOf(monitors);
    Window root = x.rootWindow(display, x.defaultScreen(display));
    std::vector<long> workAreas = cardinals(display, root, "_NET_WORKAREA");
    std::vector<long> desktop = cardinals(display, root, "_NET_CURRENT_DESKTOP");
    const long found = workAreaIndex(desktop, workAreas.size());
    if (found >= 0) {
        const size_t index = static_cast<size_t>(found);
        // The desktop's work area spans every monitor: cut it to the primary.
        long left = std::max<long>(area.nX, workAreas[index]);
        long top = std::max<long>(area.nY, workAreas[index + 1]);
        // Edges are compared rather than sizes. A primary of 1920x1080 at 0,0 and a work area of
        // 3840x1053 at 0,27 give left 0, top 27, right 1920 and bottom 1080, so 1920x1053 remains.
        long right = std::min<long>(area.nX + area.nWidth, workAreas[index] + workAreas[index + 2]);
        long bottom = std::min<long>(area.nY + area.nHeight, workAreas[index + 1] + workAreas[index + 3]);
        // An empty intersection, as when the work area lies wholly on another monitor, keeps the
        // full primary rectangle.
        if (right > left && bottom > top) {
            area = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                    static_cast<int32_t>(bottom - top), true};
        }
    }
    outX = area.nX;
    outY = area.nY;
    outWidth = area.nWidth;
    outHeight = area.nHeight;
    return true;
}

}  // namespace x11
}  // namespace win32
}  // namespace peru
