#include "base/tests/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<int64_t> g_allocations{0};
}  // namespace

// The replaced pair allocates with malloc, so free is the match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

// The nothrow forms as the standard library's own: through the replaced form. Left to a
// sanitizer's, they would hand out blocks that the replaced delete then frees with free()
// (FreeImage's new(std::nothrow) at exit: an alloc-dealloc mismatch under AddressSanitizer).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace peru_test {

int64_t heapAllocations() { return g_allocations.load(); }

}  // namespace peru_test
