/* GLib's own locks (GMutex, GCond's wait, bit locks) are futexes ThreadSanitizer cannot see,
 * so all that GLib, GObject and GIO hand between their threads under them (GIO's "pool" and
 * worker threads around GTK's file chooser) looked unsynchronised. Linked first into every
 * program of the ThreadSanitizer build (CMakeLists.txt), these stand in for GLib's lock
 * functions where the other libraries call them (GObject, GIO, GTK, GLib's modules; GLib's
 * calls of its own stay unseen) and tell ThreadSanitizer of each hand-over. Built without
 * ThreadSanitizer: annotating is all they add to GLib's calls. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>

extern void __tsan_acquire(void* address) __attribute__((weak));
extern void __tsan_release(void* address) __attribute__((weak));

static void acquired(const volatile void* address) {
    if (__tsan_acquire) __tsan_acquire((void*)address);
}

static void releasing(const volatile void* address) {
    if (__tsan_release) __tsan_release((void*)address);
}

static void* glibs(void** slot, const char* name) {
    void* function = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (!function) {
        function = dlsym(RTLD_NEXT, name);
        __atomic_store_n(slot, function, __ATOMIC_RELEASE);
    }
    return function;
}

#define GLIBS(name, ...)   \
    static void* slot;     \
    typedef __VA_ARGS__;   \
    const glibs_t real = (glibs_t)glibs(&slot, name)

void g_mutex_lock(void* mutex) {
    GLIBS("g_mutex_lock", void (*glibs_t)(void*));
    real(mutex);
    acquired(mutex);
}

int g_mutex_trylock(void* mutex) {
    GLIBS("g_mutex_trylock", int (*glibs_t)(void*));
    const int locked = real(mutex);
    if (locked) acquired(mutex);
    return locked;
}

void g_mutex_unlock(void* mutex) {
    GLIBS("g_mutex_unlock", void (*glibs_t)(void*));
    releasing(mutex);
    real(mutex);
}

/* A wait lets the mutex go and takes it again inside GLib. */
void g_cond_wait(void* cond, void* mutex) {
    GLIBS("g_cond_wait", void (*glibs_t)(void*, void*));
    releasing(mutex);
    real(cond, mutex);
    acquired(mutex);
}

int g_cond_wait_until(void* cond, void* mutex, long long endTime) {
    GLIBS("g_cond_wait_until", int (*glibs_t)(void*, void*, long long));
    releasing(mutex);
    const int signalled = real(cond, mutex, endTime);
    acquired(mutex);
    return signalled;
}

void g_bit_lock(volatile int* address, int bit) {
    GLIBS("g_bit_lock", void (*glibs_t)(volatile int*, int));
    real(address, bit);
    acquired(address);
}

int g_bit_trylock(volatile int* address, int bit) {
    GLIBS("g_bit_trylock", int (*glibs_t)(volatile int*, int));
    const int locked = real(address, bit);
    if (locked) acquired(address);
    return locked;
}

void g_bit_unlock(volatile int* address, int bit) {
    GLIBS("g_bit_unlock", void (*glibs_t)(volatile int*, int));
    releasing(address);
    real(address, bit);
}

void g_pointer_bit_lock(volatile void* address, int bit) {
    GLIBS("g_pointer_bit_lock", void (*glibs_t)(volatile void*, int));
    real(address, bit);
    acquired(address);
}

int g_pointer_bit_trylock(volatile void* address, int bit) {
    GLIBS("g_pointer_bit_trylock", int (*glibs_t)(volatile void*, int));
    const int locked = real(address, bit);
    if (locked) acquired(address);
    return locked;
}

void g_pointer_bit_unlock(volatile void* address, int bit) {
    GLIBS("g_pointer_bit_unlock", void (*glibs_t)(volatile void*, int));
    releasing(address);
    real(address, bit);
}
