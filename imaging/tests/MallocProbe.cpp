/*
 * Puts replacements for the C allocation functions in front of glibc, each of which passes the
 * requested size through one gate before the real allocator is called. The probe's constructor and
 * destructor open and close that gate through process-wide atomics, so requests from every thread
 * count, and two probes alive together would share and reset the same figures. Under a sanitizer
 * the replacements drop out and a hook feeds the same gate, its answer ignored.
 */
#include "MallocProbe.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VL_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VL_SANITIZED_HEAP 1
#endif
#endif

namespace {

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_ceiling{SIZE_MAX};

// Records the request; false when it is to be refused.
bool allowed(size_t size) {
    if (!g_watching.load(std::memory_order_relaxed)) return true;
    size_t seen = g_largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or another thread
    // has stored one at least as large. With 100 recorded, a request for 300 replaces it and one
    // for 50 skips the loop.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
    return size <= g_ceiling.load(std::memory_order_relaxed);
}

}  // namespace

#ifdef VL_SANITIZED_HEAP

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// GCC ships the runtimes' hook without its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {
void onAllocation(const volatile void*, size_t size) { allowed(size); }
void onRelease(const volatile void*) {}
void installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease) != 0;
    (void)installed;
}
}  // namespace

#else

// glibc's own entry points, under the names it exports them for replacements like these.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept {
    if (!allowed(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    size_t total = 0;
    // A product too large for size_t is recorded as SIZE_MAX, which any lower ceiling refuses.
    if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
    if (!allowed(total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
    if (!allowed(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) noexcept {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    // Errors travel in the return value here, not in errno, and *out is left untouched on failure.
    if (!allowed(size)) return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    if (!allowed(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

void* memalign(size_t alignment, size_t size) noexcept { return aligned_alloc(alignment, size); }
}

namespace {
void installHooks() {}
}  // namespace

#endif

namespace imaging_test {

CMallocProbe::CMallocProbe(size_t ceiling) {
    installHooks();
    g_largest = 0;
    g_ceiling = ceiling;
    // Switched on last, so that no request is measured against the previous probe's maximum or
    // ceiling.
    g_watching = true;
}

CMallocProbe::~CMallocProbe() {
    g_watching = false;
    g_ceiling = SIZE_MAX;
}

size_t CMallocProbe::largest() const { return g_largest.load(); }

}  // namespace imaging_test
