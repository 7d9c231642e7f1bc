/*
 * Implements thread creation, sleeping, yielding and thread identity on the standard library and
 * Linux calls, behind one shared manager.
 */
#include "base/win32/ThreadManager.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/object/Singleton.h"

namespace peru {
namespace win32 {

void CThreadManager::createThread(P<IThread>& out, const SThreadParams& params) {
    // Emptied first, so the caller holds no old thread if creation raises an error.
    out.reset();
    out.takeUpcast(makeObject<CThreadImpl>(params));
}

void CThreadManager::yield(bool sleepOneMillisecond) {
    if (sleepOneMillisecond) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
        sched_yield();
    }
}

void CThreadManager::sleep(int milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    else sched_yield();
}

uint64_t CThreadManager::getCurrentThreadId() {
    // The system call is made once per thread and then remembered. The system may give the number
    // to a new thread after this one ends.
    thread_local const uint64_t id = static_cast<uint64_t>(::syscall(SYS_gettid));
    return id;
}

}  // namespace win32

namespace {
P<IThreadManager> createThreadManager() { return makeObject<win32::CThreadManager>(); }
}  // namespace

IThreadManager* getThreadManager() { return TSingleton<IThreadManager, &createThreadManager>::get(); }

}  // namespace peru
