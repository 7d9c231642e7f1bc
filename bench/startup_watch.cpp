// Starts a program and reports when each of its top-level windows is mapped,
// in milliseconds since the moment before its exec. It waits on the display's
// events rather than polling, so it costs the measured program no time.
// Usage: startup-watch [--min-width N] [--timeout S] -- program [argument...]
// Lines on stdout: "map <ms> <width>x<height>" for each window, then
// "done <ms>" once a window at least N pixels wide (any, without the option)
// is mapped; the program is then ended. Exits 1 when the program ended first
// or the time ran out, 2 on wrong use.
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The program leads a process group of its own: whatever it started ends
// with it, and one that ignores the polite request is not left behind.
void endChild(pid_t child) {
    kill(-child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) break;
        usleep(10000);
    }
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int minWidth = 0;
    double timeoutMs = 60000;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--min-width") == 0 && first + 1 < argc) {
            minWidth = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--timeout") == 0 && first + 1 < argc) {
            timeoutMs = std::atof(argv[++first]) * 1e3;
        } else if (std::strcmp(argv[first], "--") == 0) {
            ++first;
            break;
        } else {
            break;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: startup-watch [--min-width N] [--timeout S] -- program [argument...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup-watch: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    // Selected before the program exists, so that no map can be missed.
    XSync(display, False);

    const double start = nowMs();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        close(ConnectionNumber(display));
        setpgid(0, 0);
        execvp(argv[first], argv + first);
        std::perror("startup-watch: exec");
        _exit(127);
    }
    // Both sides set the group, so that it stands whichever runs first.
    setpgid(child, child);

    int result = 1;
    bool finished = false;
    while (!finished) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.event != root || event.xmap.override_redirect) continue;
            const double at = nowMs() - start;
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, event.xmap.window, &attributes)) continue;
            std::printf("map %.1f %dx%d\n", at, attributes.width, attributes.height);
            if (attributes.width >= minWidth) {
                std::printf("done %.1f\n", at);
                result = 0;
                finished = true;
                break;
            }
        }
        if (finished) break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::printf("exited %.1f\n", nowMs() - start);
            std::fflush(stdout);
            kill(-child, SIGKILL);
            XCloseDisplay(display);
            return 1;
        }
        const double left = timeoutMs - (nowMs() - start);
        if (left <= 0) {
            std::printf("timeout %.1f\n", nowMs() - start);
            break;
        }
        pollfd descriptor{ConnectionNumber(display), POLLIN, 0};
        // Short waits notice a program that ended without a window.
        poll(&descriptor, 1, left < 20 ? static_cast<int>(left) + 1 : 20);
    }
    std::fflush(stdout);
    endChild(child);
    XCloseDisplay(display);
    return result;
}
