/*
 * Checks the local and the named global mutexes: recursion, time-outs, and what happens when an
 * owner goes away without unlocking. Ownership belongs to a thread, so whether a lock is held is
 * probed from a second thread, or from a forked child that reports through a pipe. The global
 * cases cover threads that end, processes that are killed and children that inherit the lock file.
 * The last tests look at thread ids and at which folders are accepted for lock files.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/win32/Factories.h"
#include "base/win32/Mutex.h"
#include "base/win32/ThreadManager.h"

using namespace peru;

namespace {

// The process id keeps two runs of this program at the same time from meeting on one global name.
std::string uniqueName(const char* what) {
    return std::string("{vistalume-test-") + what + "-" + std::to_string(::getpid()) + "}";
}

// Runs fn on another thread and answers its result.
template <class F>
bool onOtherThread(F fn) {
    // Written by the thread and read after the join, so it needs no lock. A lock that fn takes and
    // keeps would belong to a thread that has ended, which is why the callers' functions unlock
    // what they get.
    bool result = false;
    std::thread t([&] { result = fn(); });
    t.join();
    return result;
}

}  // namespace

TEST(Mutex, FactoryIsOnePerProcessAndMutexesAreIndependent) {
    EXPECT_EQ(getMutexFactory(), getMutexFactory());
    P<IMutex> a = createMutex();
    P<IMutex> b = createMutex();
    a->lock();
    EXPECT_TRUE(onOtherThread([&] {
        bool got = b->tryLock(0);
        if (got) b->unlock();
        return got;
    }));
    a->unlock();
}

TEST(Mutex, LocalMutexIsRecursiveAndTryLockNeverWaits) {
    P<IMutex> m = createMutex();
    m->lock();
    EXPECT_TRUE(m->tryLock(0));
    m->lock();
    auto started = std::chrono::steady_clock::now();
    // A local mutex ignores the time-out: despite the 5000 ms it has to answer at once, well
    // within the two seconds allowed below.
    EXPECT_FALSE(onOtherThread([&] { return m->tryLock(5000); }));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    // Three locks were taken above. After two unlocks the mutex must still be closed to others,
    // and only the third opens it.
    m->unlock();
    m->unlock();
    EXPECT_FALSE(onOtherThread([&] { return m->tryLock(0); }));  // one lock still held
    m->unlock();
    EXPECT_TRUE(onOtherThread([&] {
        bool got = m->tryLock(0);
        if (got) m->unlock();
        return got;
    }));
}

TEST(Mutex, ScopedLockUnlocksWhenAnErrorLeaves) {
    P<IMutex> m = createMutex();
    try {
        CMutexLock lock(m);
        // Leaves the block with the lock still held, so only the destructor of CMutexLock can
        // release it.
        throw 1;
    } catch (int) {
    }
    EXPECT_TRUE(onOtherThread([&] {
        bool got = m->tryLock(0);
        if (got) m->unlock();
        return got;
    }));
}

TEST(GlobalMutex, SameNameInOneProcessSharesTheLock) {
    String name = String::fromUTF8(uniqueName("shared"));
    P<IMutex> a = createGlobalMutex(name);
    P<IMutex> b = createGlobalMutex(name);
    ASSERT_TRUE(a->tryLock(0));
    // Two objects, one lock: the owner found through a is also the owner for b, so this counts as
    // a second lock by the same thread and needs an unlock of its own.
    EXPECT_TRUE(b->tryLock(0));  // same thread: recursive
    b->unlock();
    EXPECT_FALSE(onOtherThread([&] { return b->tryLock(0); }));
    a->unlock();
    EXPECT_TRUE(onOtherThread([&] {
        bool got = b->tryLock(0);
        if (got) b->unlock();
        return got;
    }));
}

TEST(GlobalMutex, TryLockWaitsAtMostItsTimeout) {
    String name = String::fromUTF8(uniqueName("timeout"));
    P<IMutex> a = createGlobalMutex(name);
    a->lock();
    std::atomic<bool> gotIt{false};
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(onOtherThread([&] { return a->tryLock(50); }));
    // A little less than the 50 ms asked for, to leave room for rounding between clocks.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));
    // A waiter with a longer time-out gets it once the owner lets go.
    std::thread waiter([&] {
        bool got = a->tryLock(5000);
        gotIt = got;
        if (got) a->unlock();
    });
    // Gives the waiter time to begin waiting. If it starts late it simply finds the mutex free,
    // and the test still passes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a->unlock();
    waiter.join();
    EXPECT_TRUE(gotIt.load());
}

TEST(GlobalMutex, HeldAcrossProcessesAndFreedWhenTheHolderIsKilled) {
    std::string name = uniqueName("cross");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The mutex is made after the fork on each side, so parent and child have nothing in common
    // but the name.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        P<IMutex> m = createGlobalMutex(String::fromUTF8(name));
        char ok = m->tryLock(0) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // The child never returns into the test program; it keeps the lock until it is killed.
        for (;;) ::pause();
    }
    char ok = 0;
    // Blocks until the child has tried its lock, so the check below cannot come too early.
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');

    P<IMutex> m = createGlobalMutex(String::fromUTF8(name));
    EXPECT_FALSE(m->tryLock(0));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The killed child had no chance to unlock. Once it has been reaped its files are closed, and
    // the system has dropped the file lock with them.
    EXPECT_TRUE(m->tryLock(0));
    m->unlock();
    ::close(ready[0]);
    ::close(ready[1]);
}

// A thread that ends owning a global mutex abandons it: whoever waits next
// gets it, and owns it as if it had been unlocked.
TEST(GlobalMutex, ThreadThatEndsOwningItAbandonsIt) {
    String name = String::fromUTF8(uniqueName("abandoned"));
    P<IMutex> m = createGlobalMutex(name);
    struct {
        const char* how;
        int locks;  // times the ending thread locked it
    } cases[] = {{"locked once", 1}, {"locked three times", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        std::thread([&] {
            m->lock();
            for (int i = 1; i < c.locks; ++i) ASSERT_TRUE(m->tryLock(0));
        }).join();
        // Must succeed whether the ended thread had locked once or three times: its count is not
        // handed on to the new owner, so the single unlock below frees the mutex.
        ASSERT_TRUE(m->tryLock(0));
        // Owned normally: once locked, once unlocked, and it is free.
        EXPECT_FALSE(onOtherThread([&] { return m->tryLock(0); }));
        m->unlock();
        EXPECT_TRUE(onOtherThread([&] {
            bool got = m->tryLock(0);
            if (got) m->unlock();
            return got;
        }));
    }

    // A waiter already waiting gets it when the owner ends.
    std::atomic<bool> ownerHasIt{false};
    std::atomic<bool> ownerMayEnd{false};
    std::thread owner([&] {
        m->lock();
        ownerHasIt = true;
        while (!ownerMayEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!ownerHasIt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> waiterGotIt{false};
    std::thread waiter([&] {
        // The 20 seconds are only an upper limit; the wait ends as soon as the owner thread is
        // gone.
        waiterGotIt = m->tryLock(20000);
        if (waiterGotIt) m->unlock();
    });
    ownerMayEnd = true;
    owner.join();
    waiter.join();
    EXPECT_TRUE(waiterGotIt.load());

    // A mutex object released while its owner thread runs on: nothing is
    // left locked when that thread ends.
    std::thread([&] {
        // This object is destroyed while its lock is still held, just before the thread ends. m
        // refers to the same name and would notice if the lock stayed behind.
        P<IMutex> own = createGlobalMutex(name);
        own->lock();
    }).join();
    EXPECT_TRUE(m->tryLock(0));
    m->unlock();
}

// The lock file is freed when the owning thread ends, also for other
// processes, while the process it ran in lives on.
TEST(GlobalMutex, ThreadAbandonmentFreesItForOtherProcesses) {
    std::string name = uniqueName("abandoned-cross");
    // The child reports on the first pipe and waits on the second, so the parent decides when the
    // owning thread ends.
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        P<IMutex> m = createGlobalMutex(String::fromUTF8(name));
        // The lock belongs to this inner thread, not to the child's main thread. It ends after one
        // byte from the parent, and the child then writes 'e' and lives on.
        std::thread([&] {
            char ok = m->tryLock(0) ? 'y' : 'n';
            (void)!::write(ready[1], &ok, 1);
            char byte;
            (void)!::read(go[0], &byte, 1);
        }).join();
        (void)!::write(ready[1], "e", 1);
        for (;;) ::pause();
    }
    struct SEnd {
        pid_t child;
        int fds[4];
        // Runs on each way out of the test, also when an ASSERT returns early, so the paused child
        // and the pipes are not left behind.
        ~SEnd() {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            for (int fd : fds) ::close(fd);
        }
    } end{child, {ready[0], ready[1], go[0], go[1]}};
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    P<IMutex> m = createGlobalMutex(String::fromUTF8(name));
    EXPECT_FALSE(m->tryLock(0));

    // Waiting here while the child's thread ends.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    // The result is kept because the unlock at the end is only allowed if the lock was obtained.
    const bool gotIt = m->tryLock(20000);
    EXPECT_TRUE(gotIt);
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'e');
    // 0 from waitpid with WNOHANG means that the child has not ended, so it was the end of the
    // thread that freed the lock, not the end of the process.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0);  // the child lives on
    if (gotIt) m->unlock();
}

// A child forked while this thread owns the lock shares its file lock; the
// child's exit must leave the parent's lock alone.
TEST(GlobalMutex, ForkedChildThatExitsLeavesTheParentsLockHeld) {
    // A runtime folder of its own gives the lock file a known path, which the test opens directly
    // further down.
    char pattern[] = "/tmp/peru-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", pattern, 1);
    {
        P<IMutex> m = createGlobalMutex(String("{forked-child}"));
        m->lock();
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // A normal exit runs the exit handlers and static destructors in the child. None of them
        // may unlock the inherited file: parent and child share one open file, so an unlock in the
        // child would free the parent's lock too.
        if (child == 0) std::exit(0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        // Another open of the lock file stands for another process.
        const std::string file = std::string(pattern) + "/vistalume-locks/{forked-child}.lock";
        int fd = ::open(file.c_str(), O_RDWR);
        ASSERT_GE(fd, 0) << file;
        // flock locks belong to an open file and not to a process, so this second open conflicts
        // with the mutex even within one process.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        m->unlock();
        // Now it has to succeed, which also shows that the file opened here is the one the mutex
        // locks.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    }
    if (old) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::remove_all(pattern);
}

TEST(ThreadManager, ThreadIdIsStablePerThread) {
    IThreadManager* tm = getThreadManager();
    uint64_t id = tm->getCurrentThreadId();
    EXPECT_EQ(id, tm->getCurrentThreadId());
    uint64_t other = 0;
    std::thread([&] { other = tm->getCurrentThreadId(); }).join();
    // This thread has lived all along, so its id cannot have been given to the other one.
    EXPECT_NE(other, id);
    tm->yield(true);
    tm->yield(false);
}

TEST(GlobalMutex, LockFolderMustBeTheUsersPrivateFolder) {
    // The folder under /tmp may have been made by someone else first.
    char pattern[] = "/tmp/peru-lockdir-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    struct {
        // The order of the rows matters: the link row points to the folder that the first row has
        // made.
        const char* name;
        mode_t mode;  // 0: a link to the good folder instead
        bool usable;
    } cases[] = {
        {"good", 0700, true},
        {"open", 0777, false},
        {"groupread", 0750, false},
        {"noexec", 0600, false},
        {"link", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = root + "/" + c.name;
        if (c.mode) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            // mkdir cuts its mode by the umask, so 0777 could end up as 0755; chmod sets exactly
            // the mode of the row.
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        } else {
            ASSERT_EQ(::symlink((root + "/good").c_str(), folder.c_str()), 0);
        }
        // The link leads to a folder that is accepted by itself, so the path has to be judged
        // without following links.
        EXPECT_EQ(win32::usableLockFolder(folder), c.usable);
    }
    EXPECT_FALSE(win32::usableLockFolder(root + "/missing"));
    // Only root can give a folder to another user, so this case is left out for everyone else. Its
    // mode is 0700, which leaves the owner as the only reason to refuse it.
    if (::getuid() == 0) {
        const std::string theirs = root + "/theirs";
        ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(win32::usableLockFolder(theirs));
    }
    std::filesystem::remove_all(root);
}
