// Built into every test program of a sanitized build.
//
// FreeImage's library destructor frees with free() what it allocated with new. The
// mismatch is its own, happens at exit in every program that links it, and cannot be
// suppressed by stack, so this one check is off for sanitized test runs.
extern "C" const char* __asan_default_options() { return "alloc_dealloc_mismatch=0"; }
