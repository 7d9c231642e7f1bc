// The subtitle filter called directly, as the engine calls it, in a process
// where wx does not run: off the first thread it refuses without touching wx,
// and without a display it says so.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "engine/api/reelforge_filter.h"

namespace {

// Loads the plug-in on construction and never closes it. Check module before calling get(): with
// glibc a null handle makes dlsym() search the whole program instead. F must match the exported
// function's signature, as the cast cannot verify it.
struct SSubtitleLibrary {
    void* module = ::dlopen(DATA_OUTPUT_DIR "filter/subtitle.so", RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F get(const char* name) const {
        return reinterpret_cast<F>(::dlsym(module, name));
    }
};

TEST(SubtitleFilter, OffTheFirstThreadAndWithoutADisplayItAnswersAnError) {
    SSubtitleLibrary library;
    ASSERT_NE(library.module, nullptr) << ::dlerror();
    auto init = library.get<int (*)(mfilter_store*)>("mfilter_initInfoStore");
    auto release = library.get<void (*)(mfilter_store)>("mfilter_releaseInfoStore");
    auto setParam = library.get<int (*)(mfilter_store, const char*, const char*)>("mfilter_setParam");
    auto lastError = library.get<const char* (*)(mfilter_store)>("mfilter_getLastError");
    ASSERT_TRUE(init && release && setParam && lastError);

    mfilter_store store = nullptr;
    ASSERT_EQ(init(&store), 0);
    ASSERT_EQ(setParam(store, "width", "64"), 0);
    ASSERT_EQ(setParam(store, "height", "36"), 0);
    // The thread writes these through references, and join() ends it before they are read. The
    // message is copied into a string on the same thread that caused the error.
    int offThread = 0;
    std::string offThreadError;
    std::thread([&] {
        offThread = setParam(store, "plugindata", "aGVsbG8=");
        offThreadError = lastError(store);
    }).join();
    EXPECT_LT(offThread, 0);
    EXPECT_EQ(offThreadError, "the subtitle filter must be loaded on the toolkit's thread");

    // getenv() points into the environment itself, so the value is copied before unsetenv() can
    // invalidate it.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The same call as on the other thread, now from the first one: it gets past the thread check,
    // so the error must be the one about the display.
    EXPECT_LT(setParam(store, "plugindata", "aGVsbG8="), 0);
    EXPECT_EQ(std::string(lastError(store)), "the subtitle filter needs a display");
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    release(store);
}

}  // namespace
