/*
 * Keeps a process-wide table from window handles to their size and present sink, with each access
 * made under one mutex.
 */
#include "Windows.h"

#include <map>
#include <mutex>

namespace gpu9 {
namespace {

std::mutex windowsMutex;
// Callers must hold windowsMutex. The map is never destroyed, so it stays usable during process
// exit.
std::map<WindowHandle, detail::WindowEntry>& windows() {
    static auto* w = new std::map<WindowHandle, detail::WindowEntry>;
    return *w;
}

}  // namespace

void registerWindow(WindowHandle window, std::uint32_t width, std::uint32_t height, PresentSink sink) {
    std::lock_guard lock(windowsMutex);
    // Registering a known handle again replaces its size and sink.
    windows()[window] = detail::WindowEntry{width, height, std::move(sink)};
}

void resizeWindow(WindowHandle window, std::uint32_t width, std::uint32_t height) {
    std::lock_guard lock(windowsMutex);
    auto it = windows().find(window);
    if (it != windows().end()) {
        it->second.width = width;
        it->second.height = height;
    }
}

void unregisterWindow(WindowHandle window) {
    std::lock_guard lock(windowsMutex);
    windows().erase(window);
}

namespace detail {

bool findWindow(WindowHandle window, WindowEntry& out) {
    std::lock_guard lock(windowsMutex);
    auto it = windows().find(window);
    if (it == windows().end()) return false;
    // The entry is copied, so the caller can use it after the lock is released, even if the window
    // is unregistered meanwhile.
    out = it->second;
    return true;
}

}  // namespace detail
}  // namespace gpu9
