// The test executable's operator new and delete, able to fail on request.
#include "FailingAlloc.h"

#include <cstdlib>
#include <new>

namespace plexo_test {

namespace {
thread_local long t_left = -1; // allocations still allowed; -1: no limit
thread_local bool t_refused = false;
} // namespace

void failAllocationsAfter(long n) {
    t_left = n;
    t_refused = false;
}

void allowAllocations() { t_left = -1; }

bool allocationRefused() { return t_refused; }

} // namespace plexo_test

namespace {
void* allocate(std::size_t size) {
    using namespace plexo_test;
    if (t_left == 0) {
        t_refused = true;
        throw std::bad_alloc();
    }
    if (t_left > 0)
        --t_left;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

// The nothrow forms as the standard library's own: through the replaced form. Left to a
// sanitizer's, they would hand out blocks that the replaced delete then frees with free()
// (FreeImage's new(std::nothrow) at exit: an alloc-dealloc mismatch under AddressSanitizer).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
