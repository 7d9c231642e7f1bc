#include "base/win32/FileSharing.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace peru::win32 {

namespace {

// One byte each, far beyond any data, for what an open has and denies.
constexpr off_t kBase = 0x7FFFFFFFFFFFFF00;
enum : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool noLocksHere(int e) { return e == EINVAL || e == ENOLCK || e == EOPNOTSUPP; }

// Whether another open holds the byte; -errno on failure.
int heldByOther(int fd, off_t byte) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kBase + byte;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return -errno;
    return probe.l_type != F_UNLCK ? 1 : 0;
}

int holdByte(int fd, off_t byte) {
    struct flock claim {};
    claim.l_type = F_RDLCK;
    claim.l_whence = SEEK_SET;
    claim.l_start = kBase + byte;
    claim.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &claim) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Only one opener at a time checks and claims; held for a few calls only.
int enterGate(int fd) {
    for (int attempt = 0;; ++attempt) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EWOULDBLOCK && errno != EINTR) return errno;
        if (attempt >= 2000) return EBUSY;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace

int claimFileShare(int fd, bool fdReadable, int access, int share, int& lockFd) {
    lockFd = -1;
    int target = fd;
    if (!fdReadable) {
        // Shared claims need a readable description of the same file.
        std::string self = "/proc/self/fd/" + std::to_string(fd);
        target = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (target < 0) return 0;  // write-only for us: no guard possible
        lockFd = target;
    }
    const bool reads = access & 1;
    const bool writes = access & 2;
    const bool deniesRead = share == 0;
    const bool deniesWrite = share != 2;
    int error = enterGate(target);
    if (error) return noLocksHere(error) ? 0 : error;
    struct SCheck {
        bool wanted;
        off_t byte;
    } const checks[] = {{reads, kDeniesRead}, {writes, kDeniesWrite}, {deniesRead, kHasRead}, {deniesWrite, kHasWrite}};
    for (const SCheck& c : checks) {
        if (!c.wanted) continue;
        int held = heldByOther(target, c.byte);
        if (held < 0) {
            error = noLocksHere(-held) ? -1 : -held;
            break;
        }
        if (held) {
            error = EBUSY;
            break;
        }
    }
    if (!error) {
        const SCheck claims[] = {{reads, kHasRead}, {writes, kHasWrite}, {deniesRead, kDeniesRead}, {deniesWrite, kDeniesWrite}};
        for (const SCheck& c : claims) {
            if (c.wanted && (error = holdByte(target, c.byte)) != 0) {
                if (noLocksHere(error)) error = -1;
                break;
            }
        }
    }
    ::flock(target, LOCK_UN);
    return error < 0 ? 0 : error;
}

}  // namespace peru::win32
