// EGL displays and contexts, headless: the surfaceless platform for the "hardware" adapter and
// the EGL device that carries EGL_MESA_device_software for the "software" one.
#ifndef GPU9_SRC_EGL_H
#define GPU9_SRC_EGL_H

#define EGL_EGLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

#include "gpu9.h"

namespace gpu9::egl {

// Displays stay initialised while anyone holds them; the last release terminates.
Result acquireDisplay(AdapterKind kind, EGLDisplay& out, std::string& name);
void releaseDisplay(AdapterKind kind);

// An OpenGL 4.5 core context without surface. Releasing it from a thread does not flush.
Result createContext(EGLDisplay display, EGLContext& out);

// Makes a context current on the calling thread for a scope, unless it already is, and puts
// back whatever was current before. A context is current on one thread at a time; releasing it
// at the end of every call lets the device move between threads.
class Current {
public:
    Current(EGLDisplay display, EGLContext context);
    ~Current();
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;
    bool ok() const { return ok_; }

private:
    EGLDisplay previousDisplay_ = EGL_NO_DISPLAY;
    EGLContext previousContext_ = EGL_NO_CONTEXT;
    EGLSurface previousDraw_ = EGL_NO_SURFACE, previousRead_ = EGL_NO_SURFACE;
    EGLDisplay display_;
    bool switched_ = false;
    bool ok_ = false;
};

}  // namespace gpu9::egl

#endif
