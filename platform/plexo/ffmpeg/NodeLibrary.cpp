#include "NodeLibrary.h"

#include <dlfcn.h>

#include <mutex>

#include "Result.h"

namespace plexo::ffmpeg {

namespace {

constexpr const char* kLibrary = "libplexo_ffmpeg.so";

using Lookup = NodeMaker (*)(const char*);

struct SLibrary {
    Lookup lookup = nullptr;
    std::string problem;
};

// Beside this library first (the build tree and an installed prefix both keep the two
// together), then wherever the loader looks. Never closed: its nodes may live to the end.
SLibrary openLibrary() {
    SLibrary library;
    std::string folder;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&nodeMaker), &self) != 0 && self.dli_fname) {
        folder = self.dli_fname;
        const size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    }
    void* handle = folder.empty() ? nullptr : dlopen((folder + kLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        library.problem = why ? why : kLibrary;
        return library;
    }
    library.lookup = reinterpret_cast<Lookup>(dlsym(handle, "plexo_ffmpegNodeMaker"));
    if (!library.lookup) library.problem = std::string(kLibrary) + " has no node makers";
    return library;
}

} // namespace

NodeMaker nodeMaker(const char* name) {
    // Not std::call_once: an allocation failing inside the first open throws, and a
    // once-flag left by an exception waits for ever under some runtimes (ThreadSanitizer's
    // among them). Here the next call simply tries again.
    static std::mutex guard;
    static bool opened = false;
    static SLibrary library;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!opened) {
            library = openLibrary();
            opened = true;
        }
    }
    if (!library.lookup) fail(PLEXO_ERROR_LOADMODULE, "cannot load the FFmpeg node library: " + library.problem);
    const NodeMaker maker = library.lookup(name);
    if (!maker) fail(PLEXO_ERROR_LOADMODULE, std::string("the FFmpeg node library makes no \"") + name + "\"");
    return maker;
}

} // namespace plexo::ffmpeg
