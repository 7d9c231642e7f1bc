// A small Xlib window standing in for the application's player panel: frame-ready notices
// arrive as a client message, `show` puts the picture with XPutImage, and the window's
// events are handed to the preview the way the application's panel does. Read back with
// XGetImage.
#pragma once

#include "engine/preview/Preview.h"
#include "engine/preview/PreviewInterfaces.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace preview_test {

// Shows a preview in a real X window and feeds it that window's events. After construction a test
// checks ready(), attaches the preview and calls pump(), which takes events off the queue and
// turns them into preview calls. Frame notices travel through the X server: postFrameReady() sends
// a message on a second connection, and pump() receives it on the first and calls onFrameReady().
// Pointer moves and clicks take the same route, so they have no effect on the preview until pump()
// runs. Everything except postFrameReady() uses the main connection and belongs on one thread.
class CXlibHostSurface : public reelforge::IHostSurface {
public:
    CXlibHostSurface(const std::string& display, int32_t width, int32_t height)
        : m_nWidth(width), m_nHeight(height) {
        m_pDisplay = XOpenDisplay(display.c_str());
        // Posting has its own connection because one Xlib Display must not be used by two threads
        // at once without Xlib's thread support, and pump() may be busy on the other.
        m_pPoster = XOpenDisplay(display.c_str());
        // Leaves m_window at 0, so ready() returns false; the destructor closes whichever
        // connection did open.
        if (!m_pDisplay || !m_pPoster) return;
        const int screen = DefaultScreen(m_pDisplay);
        m_window = XCreateSimpleWindow(m_pDisplay, RootWindow(m_pDisplay, screen), 0, 0, unsigned(width),
                                       unsigned(height), 0, BlackPixel(m_pDisplay, screen),
                                       BlackPixel(m_pDisplay, screen));
        // Must precede XMapWindow: without StructureNotifyMask the MapNotify awaited below would
        // not be delivered and the constructor would hang. Client messages need no mask bit.
        XSelectInput(m_pDisplay, m_window,
                     ExposureMask | StructureNotifyMask | PointerMotionMask | ButtonReleaseMask | LeaveWindowMask);
        // Atoms belong to the server, not to a connection, so this value is also valid in messages
        // sent through m_pPoster.
        m_frameReady = XInternAtom(m_pDisplay, "VISTALUME_FRAME_READY", False);
        m_gc = XCreateGC(m_pDisplay, m_window, 0, nullptr);
        XMapWindow(m_pDisplay, m_window);
        XFlush(m_pDisplay);
        // Mapped once the server says so.
        XEvent event;
        // Takes structure events only; an Expose that arrives meanwhile stays queued for pump().
        do XWindowEvent(m_pDisplay, m_window, StructureNotifyMask, &event);
        while (event.type != MapNotify);
    }
    ~CXlibHostSurface() override {
        if (m_pDisplay) {
            if (m_gc) XFreeGC(m_pDisplay, m_gc);
            if (m_window) XDestroyWindow(m_pDisplay, m_window);
            XCloseDisplay(m_pDisplay);
        }
        if (m_pPoster) XCloseDisplay(m_pPoster);
    }
    CXlibHostSurface(const CXlibHostSurface&) = delete;
    CXlibHostSurface& operator=(const CXlibHostSurface&) = delete;

    bool ready() const { return m_pDisplay && m_pPoster && m_window; }
    // The pointer is borrowed and must stay valid while pump() runs. As long as it is null, pump()
    // removes events from the queue and drops them uncounted.
    void attach(reelforge::IPreview* preview) { m_pPreview = preview; }

    void getClientSize(int32_t& width, int32_t& height) override {
        width = m_nWidth;
        height = m_nHeight;
    }
    // Any thread: a client message through a connection of its own.
    void postFrameReady() override {
        // Several threads may post at once, and they share the m_pPoster connection.
        std::lock_guard<std::mutex> guard(m_posterLock);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window;
        event.xclient.message_type = m_frameReady;
        event.xclient.format = 32;
        // With an empty event mask the server delivers to the client that created the window,
        // which is the m_pDisplay connection. The flush is needed because nothing else pushes out
        // this connection's requests.
        XSendEvent(m_pPoster, m_window, False, NoEventMask, &event);
        XFlush(m_pPoster);
    }
    void show(const uint8_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t) override {
        // Wraps the caller's pixels without copying them. The layout is fixed at 32 bits per pixel
        // and depth 24, so the default visual must have that depth.
        XImage* image = XCreateImage(m_pDisplay, DefaultVisual(m_pDisplay, DefaultScreen(m_pDisplay)), 24, ZPixmap, 0,
                                     reinterpret_cast<char*>(const_cast<uint8_t*>(pixels)), unsigned(width),
                                     unsigned(height), 32, stride);
        if (!image) return;
        XPutImage(m_pDisplay, m_window, m_gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height));
        // XDestroyImage frees the data pointer along with the structure, so it is cleared first to
        // leave the caller's buffer alone.
        image->data = nullptr;  // the preview's
        XDestroyImage(image);
        // Waits until the server has processed the picture, so a following readBack() sees it.
        XSync(m_pDisplay, False);
        ++shows;
    }

    // Hands the queued events to the preview until the time is up or the wanted number of
    // frame-ready notices was handled.
    void pump(int milliseconds, int frameNotices = -1) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        int handled = 0;
        // A negative limit means time alone ends the loop, and 0 returns at once. pump(1000, 2)
        // ends after the second notice or after about a second. The clock is checked between
        // events, so a slow handler can overrun it.
        while (std::chrono::steady_clock::now() < end && (frameNotices < 0 || handled < frameNotices)) {
            // XNextEvent blocks on an empty queue and would ignore the time limit, so the queue is
            // polled with a 2 ms sleep between tries.
            if (!XPending(m_pDisplay)) {
                struct timespec pause {0, 2000000};
                nanosleep(&pause, nullptr);
                continue;
            }
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            if (!m_pPreview) continue;
            switch (event.type) {
                case ClientMessage:
                    if (event.xclient.message_type == m_frameReady) {
                        // notices adds up over all pump() calls, while handled starts from zero in
                        // each.
                        ++notices;
                        ++handled;
                        m_pPreview->onFrameReady();
                    }
                    break;
                case Expose:
                    // count tells how many Expose events of the same series follow, so a series of
                    // 2, 1, 0 causes one repaint, at its end.
                    if (event.xexpose.count == 0) m_pPreview->onPaint();
                    break;
                case MotionNotify: m_pPreview->onMouseMove(event.xmotion.x, event.xmotion.y); break;
                case ButtonRelease:
                    if (event.xbutton.button == Button1) m_pPreview->onLeftButtonUp(event.xbutton.x, event.xbutton.y);
                    break;
                case LeaveNotify: m_pPreview->onMouseLeave(); break;
                default: break;
            }
        }
    }

    // The pointer moves there: the server sends the motion event.
    void movePointer(int32_t x, int32_t y) {
        // With a destination window given, x and y are relative to that window's corner, not to
        // the pointer's present place.
        XWarpPointer(m_pDisplay, None, m_window, 0, 0, 0, 0, x, y);
        XFlush(m_pDisplay);
    }

    // A release of the left button there, as the server would send it.
    void clickAt(int32_t x, int32_t y) {
        XEvent event{};
        event.xbutton.type = ButtonRelease;
        event.xbutton.window = m_window;
        event.xbutton.button = Button1;
        event.xbutton.x = x;
        event.xbutton.y = y;
        event.xbutton.same_screen = True;
        // Goes to clients that selected ButtonReleaseMask on the window, as the constructor did,
        // so the event comes back through this object's own queue.
        XSendEvent(m_pDisplay, m_window, False, ButtonReleaseMask, &event);
        XFlush(m_pDisplay);
    }

    // The window's pixels as 0x00RRGGBB.
    std::vector<uint32_t> readBack() {
        std::vector<uint32_t> out(size_t(m_nWidth) * m_nHeight, 0);
        // The window must be mapped and wholly on the screen, or the server answers with BadMatch.
        // If no image comes back, the result is all zeros at full size.
        XImage* image = XGetImage(m_pDisplay, m_window, 0, 0, unsigned(m_nWidth), unsigned(m_nHeight), AllPlanes, ZPixmap);
        if (!image) return out;
        for (int32_t y = 0; y < m_nHeight; ++y)
            for (int32_t x = 0; x < m_nWidth; ++x) out[size_t(y) * m_nWidth + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
        XDestroyImage(image);
        return out;
    }

    int shows = 0;
    int notices = 0;

private:
    Display* m_pDisplay = nullptr;
    Display* m_pPoster = nullptr;
    Window m_window = 0;
    GC m_gc = nullptr;
    Atom m_frameReady = 0;
    std::mutex m_posterLock;
    reelforge::IPreview* m_pPreview = nullptr;
    int32_t m_nWidth, m_nHeight;
};

}  // namespace preview_test
