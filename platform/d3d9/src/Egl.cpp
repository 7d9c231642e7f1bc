/*
 * Hands out reference-counted EGL displays, one slot for each adapter kind, creates OpenGL
 * contexts on them, and makes a context current for the length of a scope. The first
 * acquireDisplay of a kind opens and initialises the display and pins its drivers; later ones only
 * raise the count, and the release that brings it to zero terminates it. The slots are shared
 * between threads and guarded by displayMutex. createContext needs an initialised display, so
 * acquiring comes first, and each successful acquire is paired with one releaseDisplay of the same
 * kind.
 */
#include "Egl.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace gpu9::egl {
namespace {

// While users is zero the display is not open and name may be left over from earlier; the next
// successful acquire rewrites both.
struct Held {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string name;
    int users = 0;
};

std::mutex displayMutex;
Held held[2];

// Finds a whole word in a space-separated list; a null list has none. Looking for EGL_EXT_device
// in "EGL_EXT_device_base" fails because the match is followed by an underscore. The word must not
// be empty, as the search advances by its length.
bool hasWord(const char* list, const char* word) {
    if (!list) return false;
    const std::size_t n = std::strlen(word);
    for (const char* p = list; (p = std::strstr(p, word)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

EGLDisplay openSoftwareDevice() {
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryString) return EGL_NO_DISPLAY;
    EGLint count = 0;
    // With a null array the call only reports how many devices there are; the second call fills
    // the array and sets count to the number written.
    if (!queryDevices(0, nullptr, &count) || count <= 0) return EGL_NO_DISPLAY;
    std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
    if (!queryDevices(count, devices.data(), &count)) return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        if (hasWord(queryString(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software"))
            return eglGetPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
    }
    return EGL_NO_DISPLAY;
}

// Mesa unloads its driver when the last display is terminated. Keep it loaded: reloading it
// for the next display costs time, and a driver gone before exit leaves its own leftovers
// unattributable to leak checkers. The drivers are pinned after the walk, not inside it: the
// walk holds the loader's list lock, and a dlclose on another thread holding the load lock
// waits for that one, so a dlopen inside would deadlock with it.
void pinLoadedDrivers() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
                static_cast<std::vector<std::string>*>(found)->emplace_back(name);
            // Zero continues the walk; any other value would end it early.
            return 0;
        },
        &drivers);
    // RTLD_NOLOAD touches only libraries still loaded, and RTLD_NODELETE keeps them mapped from
    // then on, whatever is closed later.
    for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

Result acquireDisplay(AdapterKind kind, EGLDisplay& out, std::string& name) {
    std::lock_guard lock(displayMutex);
    Held& h = held[kind == AdapterKind::software ? 1 : 0];
    if (h.users == 0) {
        EGLDisplay display = kind == AdapterKind::software
                                 ? openSoftwareDevice()
                                 : eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA,
                                                         reinterpret_cast<void*>(EGL_DEFAULT_DISPLAY), nullptr);
        // Failing here or below leaves users at zero and the outputs untouched, so the next call
        // tries again from the start.
        if (display == EGL_NO_DISPLAY) return notAvailable;
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) return notAvailable;
        // Has to follow eglInitialize, which is what loads the driver.
        pinLoadedDrivers();
        h.display = display;
        h.name = kind == AdapterKind::software ? "EGL device (software)" : "EGL surfaceless";
    }
    ++h.users;
    out = h.display;
    name = h.name;
    return ok;
}

void releaseDisplay(AdapterKind kind) {
    std::lock_guard lock(displayMutex);
    Held& h = held[kind == AdapterKind::software ? 1 : 0];
    // The first test keeps a surplus release from taking the count below zero.
    if (h.users > 0 && --h.users == 0) {
        eglTerminate(h.display);
        h.display = EGL_NO_DISPLAY;
    }
}

Result createContext(EGLDisplay display, EGLContext& out) {
    // The bound API is a per-thread setting that starts as OpenGL ES, and eglCreateContext obeys
    // it.
    if (!eglBindAPI(EGL_OPENGL_API)) return notAvailable;
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    // Both are required: the context is created without a config, and Current binds it without
    // surfaces.
    if (!hasWord(extensions, "EGL_KHR_surfaceless_context") || !hasWord(extensions, "EGL_KHR_no_config_context"))
        return notAvailable;
    std::vector<EGLint> attributes = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 5,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
    };
    // Indices past the end of a buffer must not read outside it.
    if (hasWord(extensions, "EGL_EXT_create_context_robustness")) {
        attributes.push_back(EGL_CONTEXT_OPENGL_ROBUST_ACCESS_EXT);
        attributes.push_back(EGL_TRUE);
    }
    if (hasWord(extensions, "EGL_KHR_context_flush_control")) {
        attributes.push_back(EGL_CONTEXT_RELEASE_BEHAVIOR_KHR);
        attributes.push_back(EGL_CONTEXT_RELEASE_BEHAVIOR_NONE_KHR);
    }
    // EGL reads the list up to this mark, so optional attributes must be added before it.
    attributes.push_back(EGL_NONE);
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes.data());
    if (context == EGL_NO_CONTEXT) return notAvailable;
    out = context;
    return ok;
}

Current::Current(EGLDisplay display, EGLContext context) : display_(display) {
    // Bound again because this thread may not be the one that created the context, and the query
    // below answers for the bound API.
    eglBindAPI(EGL_OPENGL_API);
    previousContext_ = eglGetCurrentContext();
    // In a nested scope switched_ stays false, so the inner destructor leaves the context current
    // for the outer one.
    if (previousContext_ == context) {
        ok_ = true;
        return;
    }
    previousDisplay_ = eglGetCurrentDisplay();
    previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
    previousRead_ = eglGetCurrentSurface(EGL_READ);
    ok_ = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
    // After a failed switch the previous context is still current, so there is nothing to put
    // back.
    switched_ = ok_;
}

Current::~Current() {
    if (!switched_) return;
    // With no previous context there is no previous display either, so letting go uses the display
    // this scope was given.
    if (previousContext_ != EGL_NO_CONTEXT)
        eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
    else
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace gpu9::egl
