#include "base/win32/Mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/object/Error.h"
#include "base/win32/PosixFile.h"

namespace peru {
namespace win32 {

struct CMutexImpl::SState {
    std::recursive_mutex mutex;
};

CMutexImpl::CMutexImpl() : m_state(new SState) {}
CMutexImpl::~CMutexImpl() = default;
void CMutexImpl::lock() { m_state->mutex.lock(); }
void CMutexImpl::unlock() { m_state->mutex.unlock(); }
bool CMutexImpl::tryLock(int) { return m_state->mutex.try_lock(); }

// One named lock per name and process. Threads of this process take turns
// through the condition variable; the process holds an flock on the lock
// file while any of its threads owns the lock, so the kernel frees it when
// the process dies. A thread that ends owning it frees it likewise.
struct SNamedLock {
    std::mutex guard;
    std::condition_variable freed;
    std::thread::id owner;
    pid_t ownerProcess = 0;  // a forked copy of the owner owns nothing
    int depth = 0;
    int fd = -1;
    ~SNamedLock() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

std::string lockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        struct stat st;
        if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && ::access(runtime, W_OK) == 0) {
            return std::string(runtime) + "/vistalume-locks";
        }
    }
    return "/tmp/vistalume-locks-" + std::to_string(::getuid());
}

// Any byte outside a safe set is escaped, so every name maps to one file.
std::string lockFileName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    c == '-' || c == '_' || c == '{' || c == '}' || c == '.';
        if (safe && !(out.empty() && c == '.')) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out + ".lock";
}

}  // namespace

bool usableLockFolder(const std::string& folder) {
    if (checkOwnFolder(folder, 077) != 0) return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && (st.st_mode & 0700) == 0700;
}

namespace {

std::mutex g_registryGuard;
std::map<std::string, std::weak_ptr<SNamedLock>>& registry() {
    static auto* map = new std::map<std::string, std::weak_ptr<SNamedLock>>();
    return *map;
}

std::shared_ptr<SNamedLock> openNamedLock(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_registryGuard);
    auto& map = registry();
    if (auto existing = map[name].lock()) return existing;
    std::string folder = lockFolder();
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    // In a shared /tmp the folder may be someone else's, or a link to it.
    if (!usableLockFolder(folder)) return nullptr;
    std::string path = folder + "/" + lockFileName(name);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    auto state = std::make_shared<SNamedLock>();
    state->fd = fd;
    map[name] = state;
    return state;
}

// The named locks this thread owns. A thread that ends while owning one
// abandons it: it is released then, for the next waiter in this process or
// in any other, as the system does with a mutex whose owner died.
void releaseAbandoned(SNamedLock& state);

struct SOwnedLocks {
    std::vector<std::weak_ptr<SNamedLock>> locks;
    ~SOwnedLocks();
};

thread_local SOwnedLocks t_owned;
// Set once t_owned is gone: a lock taken by a later exit handler of the
// thread is no longer tracked (the process may be ending).
thread_local bool t_ownedGone = false;

SOwnedLocks::~SOwnedLocks() {
    t_ownedGone = true;
    for (auto& weak : locks) {
        if (auto state = weak.lock()) releaseAbandoned(*state);
    }
}

void noteOwned(const std::shared_ptr<SNamedLock>& state) {
    if (!t_ownedGone) t_owned.locks.push_back(state);
}

void noteReleased(const SNamedLock* state) {
    if (t_ownedGone) return;
    auto& locks = t_owned.locks;
    for (size_t i = 0; i < locks.size(); ++i) {
        auto held = locks[i].lock();
        if (!held || held.get() == state) {
            locks[i] = std::move(locks.back());
            locks.pop_back();
            --i;
        }
    }
}

// Takes the process's share of the lock; timeoutMs < 0 waits without limit.
// fresh tells whether the thread took it anew rather than once more.
bool acquire(SNamedLock& state, int timeoutMs, bool& fresh) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::unique_lock<std::mutex> lock(state.guard);
    const auto self = std::this_thread::get_id();
    if (state.depth > 0 && state.owner == self) {
        ++state.depth;
        return true;
    }
    auto isFree = [&] { return state.depth == 0; };
    if (timeoutMs < 0) {
        state.freed.wait(lock, isFree);
    } else if (!state.freed.wait_until(lock, deadline, isFree)) {
        return false;
    }
    // Claim the lock inside the process while waiting for other processes.
    fresh = true;
    state.owner = self;
    state.ownerProcess = ::getpid();
    state.depth = 1;
    lock.unlock();
    bool locked = false;
    if (timeoutMs < 0) {
        for (;;) {
            if (::flock(state.fd, LOCK_EX) == 0) {
                locked = true;
                break;
            }
            if (errno != EINTR) break;
        }
    } else {
        for (;;) {
            if (::flock(state.fd, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            if (Clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!locked) {
        lock.lock();
        state.owner = std::thread::id();
        state.depth = 0;
        state.freed.notify_one();
    }
    return locked;
}

bool acquire(const std::shared_ptr<SNamedLock>& state, int timeoutMs) {
    bool fresh = false;
    if (!acquire(*state, timeoutMs, fresh)) return false;
    if (fresh) noteOwned(state);
    return true;
}

// Gives the lock up entirely; called with the guard held.
void freeLocked(SNamedLock& state) {
    ::flock(state.fd, LOCK_UN);
    state.depth = 0;
    state.owner = std::thread::id();
    state.freed.notify_one();
}

void releaseNamed(SNamedLock& state) {
    {
        std::lock_guard<std::mutex> lock(state.guard);
        if (state.depth == 0 || state.owner != std::this_thread::get_id()) return;
        if (--state.depth > 0) return;
        freeLocked(state);
    }
    noteReleased(&state);
}

void releaseAbandoned(SNamedLock& state) {
    std::lock_guard<std::mutex> lock(state.guard);
    if (state.depth == 0 || state.owner != std::this_thread::get_id()) return;
    // A child that forked from the owner and now exits shares the parent's
    // file lock: unlocking it would free the parent's lock.
    if (state.ownerProcess != ::getpid()) return;
    freeLocked(state);
}

}  // namespace

CGlobalMutexImpl::CGlobalMutexImpl(const String& name) : m_sName(name) {
    m_lock = openNamedLock(toStdString(name));
    if (!m_lock) throw CException(String("Error creating global mutex ") + name, String(null));
}

CGlobalMutexImpl::~CGlobalMutexImpl() = default;

void CGlobalMutexImpl::lock() {
    if (!acquire(m_lock, -1)) {
        throw CException(String("Error locking global mutex ") + m_sName, String(null));
    }
}

void CGlobalMutexImpl::unlock() { releaseNamed(*m_lock); }

bool CGlobalMutexImpl::tryLock(int milliseconds) { return acquire(m_lock, milliseconds); }

}  // namespace win32
}  // namespace peru
