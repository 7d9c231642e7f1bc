// A program that crashes on purpose, for the crash-log tests:
//   editor_crash_child <log path> <maps copy> <case>
// It installs the crash handler, copies its /proc/self/maps and then crashes
// as the case says.
#include <fcntl.h>
#include <fenv.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/win32/ThreadManager.h"
#include "editor/shell/crash/CrashHandler.h"

namespace {

// Must run before the crash, since the process does not come back from it. A short write counts as
// failure.
bool copyMaps(const char* target) {
    const int in = ::open("/proc/self/maps", O_RDONLY);
    const int out = ::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) return false;
    char buffer[4096];
    for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;) {
        if (::write(out, buffer, static_cast<size_t>(n)) != n) return false;
    }
    ::close(in);
    return ::close(out) == 0;
}

// Volatile, so the division by it is left to run time.
volatile int g_zero = 0;

// Counts up from 0, so the -1 exit is not met before the stack runs out. At 256 bytes or more a
// call, 8 MB last for at most 32768 calls.
__attribute__((noinline)) int recurse(int depth) {
    if (depth == -1) return 0;
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    const int below = recurse(depth + 1);
    // Keeps the frame alive after the call: no loop can replace the calls.
    asm volatile("" ::"r"(&frame[0]) : "memory");
    return below + frame[0];
}

struct SRecursion : peru::CObject {
    void run() { recurse(0); }
};

// Threads that fault together once both are ready.
std::atomic<int> g_ready{0};
// Each thread spins until both have arrived, so the faults come close together and the handler
// must hold one thread back while the other writes the log. A single thread would spin forever.
struct SNullWrite : peru::CObject {
    void run() {
        g_ready.fetch_add(1);
        while (g_ready.load() < 2) {
        }
        *static_cast<volatile int*>(nullptr) = 1;
    }
};

}  // namespace

// Plain names, so that addr2line names them as they stand here.
extern "C" {
__attribute__((noinline)) void crashInner(volatile int* target) {
    *target = 7;
    asm volatile("" ::: "memory");
}
__attribute__((noinline)) void crashMiddle(volatile int* target) {
    crashInner(target);
    // Work after the call keeps it from becoming a tail jump, so this function's return address
    // stays on the stack for the dump.
    asm volatile("" ::: "memory");
}
__attribute__((noinline)) void crashOuter(volatile int* target) {
    crashMiddle(target);
    asm volatile("" ::: "memory");
}
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <log> <maps copy> <case>\n", argv[0]);
        return 2;
    }
    if (!med::installCrashHandler(argv[1], "Brindell Vistalume", "1.0.0")) return 3;
    const char* name = argv[3];
    // Floating-point exceptions are masked by default, and 1.0 / 0 would quietly give infinity.
    // Unmasked, the division raises SIGFPE.
    if (std::strcmp(name, "float-divide") == 0) feenableexcept(FE_DIVBYZERO);
    if (!copyMaps(argv[2])) return 4;

    if (std::strcmp(name, "null-read") == 0) return *static_cast<volatile int*>(nullptr);
    // The address is not zero, so the report prints it: "Attempted to write at 0x00001234".
    if (std::strcmp(name, "write-1234") == 0) *reinterpret_cast<volatile int*>(0x1234) = 1;
    if (std::strcmp(name, "divide") == 0) {
        // A numerator the compiler cannot see: 1 / x would become a compare.
        volatile int numerator = 7;
        return numerator / g_zero;
    }
    if (std::strcmp(name, "float-divide") == 0) {
        volatile double zero = g_zero;
        volatile double result = 1.0 / zero;
        return static_cast<int>(result);
    }
    if (std::strcmp(name, "trap") == 0) __builtin_trap();
    if (std::strcmp(name, "breakpoint") == 0) asm volatile("int3");
    // getExceptionCode has no case for SIGABRT and falls to kUnknownCode.
    if (std::strcmp(name, "abort") == 0) std::abort();
    if (std::strcmp(name, "recursion") == 0) return recurse(0);
    if (std::strcmp(name, "thread-recursion") == 0) {
        auto work = peru::makeObject<SRecursion>();
        peru::P<peru::IThread> thread;
        peru::getThreadManager()->createThread(thread,
                                               peru::SThreadParams::bind<&SRecursion::run>(work.get(), work.get()));
        // Keeps main from running on to the "no crash" exit while the thread is still recursing.
        thread->join();
    }
    if (std::strcmp(name, "two-threads") == 0) {
        auto work = peru::makeObject<SNullWrite>();
        peru::P<peru::IThread> first, second;
        peru::getThreadManager()->createThread(first, peru::SThreadParams::bind<&SNullWrite::run>(work.get(), work.get()));
        peru::getThreadManager()->createThread(second, peru::SThreadParams::bind<&SNullWrite::run>(work.get(), work.get()));
        first->join();
        second->join();
    }
    if (std::strcmp(name, "three-deep") == 0) crashOuter(static_cast<volatile int*>(nullptr));
    if (std::strcmp(name, "call-null") == 0) {
        // The volatile pointer forces a real call. The instruction pointer is then 0, which no
        // module holds, so the report shows an empty module name and base 0.
        void (*volatile nowhere)() = nullptr;
        nowhere();
    }
    // Reached for an unknown case name, or when the chosen case did not end the process.
    std::fprintf(stderr, "no crash for %s\n", name);
    return 5;
}
