// Global mutexes when the system refuses the file lock. flock is replaced
// in this test program so that it can be made to fail on demand.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/object/Error.h"
#include "base/win32/Factories.h"

using namespace peru;

namespace {
std::atomic<int> g_failWith{0};
}  // namespace

extern "C" int flock(int fd, int operation) {
    if (int e = g_failWith.load(); e != 0 && (operation & LOCK_UN) == 0) {
        errno = e;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

TEST(GlobalMutexFaults, FailedFileLockIsNoLock) {
    char pattern[] = "/tmp/peru-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    {
        P<IMutex> mutex = createGlobalMutex(String("{peru-fault-test}"));
        struct {
            int error;
        } cases[] = {{ENOLCK}, {EBADF}, {EINVAL}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.error);
            g_failWith = c.error;
            // An endless wait that cannot lock raises instead of claiming it.
            EXPECT_THROW(mutex->lock(), CException);
            EXPECT_FALSE(mutex->tryLock(0));
            g_failWith = 0;
            // Nothing was left claimed: another thread gets it.
            bool other = false;
            std::thread t([&] {
                other = mutex->tryLock(0);
                if (other) mutex->unlock();
            });
            t.join();
            EXPECT_TRUE(other);
        }
        mutex->lock();
        mutex->unlock();
    }
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(pattern);
}
