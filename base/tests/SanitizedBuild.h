// Whether this program was built with a sanitizer, and the room its long runs need: the
// sanitized program runs several times slower, ThreadSanitizer's about ten times.
#pragma once

namespace peru_test {

#if defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSlowdown = 10;
#elif __has_feature(address_sanitizer)
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif

constexpr bool kSanitized = kSlowdown > 1;

// A limit for waiting on something that comes in its own time, as long as the build needs;
// never a measure of how fast it came.
constexpr int budget(int seconds) { return seconds * kSlowdown; }

}  // namespace peru_test
