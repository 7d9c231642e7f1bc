/*
 * Implements the file streams over one descriptor, whose kernel offset is the position shared by
 * reads, writes and seeks. The constructor checks its arguments, opens the file, claims the share,
 * empties the file if asked, and stores the descriptor in m_hFile last. A value of -1 there means
 * closed; operations that use the descriptor test for it under the mutex. Both close and the
 * destructor end in closeFile, which does its work once. The one-direction streams only fix the
 * constructor's mode and access.
 */
#include "base/win32/DiskStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "base/io/URIPath.h"
#include "base/object/Cast.h"
#include "base/object/Error.h"
#include "base/win32/Factories.h"
#include "base/win32/FileSharing.h"
#include "base/win32/PosixFile.h"
#include "base/win32/SystemError.h"

namespace peru::win32 {

namespace {

[[noreturn]] void throwInvalidArgument() { throw CInvalidArgError(String(), String(), nullptr); }

void checkCount(int count) {
    if (count < 0) throwInvalidArgument();
}

}  // namespace

bool CDiskIOStream::isServed(const IURI* uri) {
    return uri && (uri->isScheme(String("file")) || !uri->hasScheme());
}

CDiskIOStream::CDiskIOStream(const IURI* uri, int share, int openMode, int access, bool deleteOnClose) {
    if (uri) m_pURI = uri->clone();
    // isServed is false for null, so hasPath is not reached without a URI.
    if (!isServed(uri) || !uri->hasPath()) throw CFileNotFoundError(uri);

    if (share < 0 || share > 2) throwInvalidArgument();
    int flags = 0;
    switch (openMode) {
        case 1: break;
        // O_TRUNC is left out for mode 2, because the open itself would then empty the file before
        // the share is claimed.
        case 2:
        case 3: flags |= O_CREAT; break;
        default: throwInvalidArgument();
    }
    switch (access) {
        case kAccessRead: flags |= O_RDONLY; break;
        case kAccessWrite: flags |= O_WRONLY; break;
        case kAccessRead | kAccessWrite: flags |= O_RDWR; break;
        default: throwInvalidArgument();
    }

    const std::string path = uriToSystemPath(uri);
    if (path.empty()) throw CFileNotFoundError(uri);

    // Folders, FIFOs and sockets are no data streams (and a FIFO would block
    // the open); character devices such as /dev/null are.
    int fd = openRegularFile(path, flags, 0666, true);
    // A failed open comes back as a negative errno. ENOTDIR counts as not found too: a parent in
    // the path is no folder, so the file cannot exist.
    if (fd < 0) {
        int code = -fd;
        if (code == ENOENT || code == ENOTDIR) throw CFileNotFoundError(uri);
        throwSystemError(static_cast<unsigned>(code));
    }
    int lockFd = -1;
    // The destructor does not run when a constructor throws, so both descriptors are closed by
    // hand. The code comes in by value, so the close calls cannot overwrite the errno to report.
    auto fail = [&](int code) {
        ::close(fd);
        if (lockFd >= 0) ::close(lockFd);
        throwSystemError(static_cast<unsigned>(code));
    };
    struct stat info;
    if (::fstat(fd, &info) != 0) fail(errno);
    // Zero means the claim holds or that locks are not available here; a conflict with another
    // opener gives EBUSY. Without read access the claim goes to a second, readable descriptor
    // returned in lockFd.
    if (int code = claimFileShare(fd, (access & kAccessRead) != 0, access, share, lockFd)) fail(code);
    // Emptied only once the share is ours, so that a refused opener
    // destroys nobody's data.
    if (openMode == 2 && info.st_size != 0 && ::ftruncate(fd, 0) != 0) fail(errno);

    m_bDeleteOnClose = deleteOnClose;
    m_sPath = path;
    m_nDevice = info.st_dev;
    m_nInode = info.st_ino;
    m_hLock = lockFd;
    // The descriptors still belong to the locals here, so a failing createMutex must not leave
    // them open.
    try {
        m_pMutex = createMutex();
    } catch (...) {
        ::close(fd);
        if (lockFd >= 0) ::close(lockFd);
        m_hLock = -1;
        throw;
    }
    m_hFile.store(fd);
}

CDiskIOStream::~CDiskIOStream() { closeFile(); }

void CDiskIOStream::closeFile() noexcept {
    // The exchange lets one caller take the descriptor; a later call, such as the destructor after
    // close, sees -1 and returns.
    int fd = m_hFile.exchange(-1);
    if (fd < 0) return;
    if (m_bDeleteOnClose) {
        // Only the file this stream opened: the name may have been taken
        // over by another file since.
        struct stat info;
        if (::stat(m_sPath.c_str(), &info) == 0 && info.st_dev == m_nDevice && info.st_ino == m_nInode) {
            ::unlink(m_sPath.c_str());
        }
    }
    ::close(fd);
    // Locks go with the last descriptor of their open file, so this close ends a claim held apart
    // from m_hFile.
    if (m_hLock >= 0) ::close(m_hLock);
    m_hLock = -1;
}

// Callers hold the mutex already, so close cannot slip in between this test and their system call.
void CDiskIOStream::checkOpen() const {
    if (m_hFile.load() < 0) throw CStreamClosedError();
}

int64_t CDiskIOStream::getPosition() {
    CMutexLock lock(m_pMutex);
    checkOpen();
    // Moving by 0 from the current offset reports it without changing it.
    off_t position = ::lseek(m_hFile.load(), 0, SEEK_CUR);
    if (position < 0) throwSystemError(static_cast<unsigned>(errno));
    return position;
}

int64_t CDiskIOStream::getSize() {
    CMutexLock lock(m_pMutex);
    checkOpen();
    struct stat info;
    if (::fstat(m_hFile.load(), &info) != 0) throwSystemError(static_cast<unsigned>(errno));
    return info.st_size;
}

// Reads the atomic without the mutex, so it does not wait for a long read or write to finish.
bool CDiskIOStream::isClosed() { return m_hFile.load() < 0; }

void CDiskIOStream::close() {
    CMutexLock lock(m_pMutex);
    closeFile();
}

P<IURI> CDiskIOStream::getURI() { return m_pURI; }

// May deliver fewer bytes than asked for; 0 for a positive count means end of file.
int CDiskIOStream::read(void* buffer, int count) {
    CMutexLock lock(m_pMutex);
    checkOpen();
    checkCount(count);
    ssize_t n;
    do {
        n = ::read(m_hFile.load(), buffer, static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    if (n < 0) throwSystemError(static_cast<unsigned>(errno));
    return static_cast<int>(n);
}

// Holds the mutex across all parts, and read locks it again, which needs the re-entrant mutex.
// With 4 bytes left and count 10, the 4 are read into the buffer, the next read gives 0 and the
// call throws, leaving the position at the end.
void CDiskIOStream::readFully(void* buffer, int count) {
    CMutexLock lock(m_pMutex);
    checkOpen();
    checkCount(count);
    auto* bytes = static_cast<unsigned char*>(buffer);
    int done = 0;
    while (done < count) {
        int n = read(bytes + done, count - done);
        if (n == 0) throw CEndOfStreamError();
        done += n;
    }
}

// A plain seek: it may land past the end without an error, and a negative count moves back.
void CDiskIOStream::skipFully(int count) { seekRelative(count); }

int CDiskIOStream::skip(int count) {
    CMutexLock lock(m_pMutex);
    checkOpen();
    int64_t size = getSize();
    int64_t position = getPosition();
    int64_t amount = count;
    // Never backwards for a position already past the end.
    if (position + amount > size) amount = std::max<int64_t>(0, size - position);
    seekRelative(amount);
    return static_cast<int>(amount);
}

bool CDiskIOStream::isAtEnd() {
    CMutexLock lock(m_pMutex);
    // The outer lock keeps other calls on this stream from moving the position between the two
    // queries.
    return getPosition() >= getSize();
}

void CDiskIOStream::writeFully(const void* buffer, int count) {
    CMutexLock lock(m_pMutex);
    checkOpen();
    checkCount(count);
    // A short write is no success: go on until all is written or the
    // system names its reason (a full disk, say).
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t left = static_cast<size_t>(count);
    while (left > 0) {
        ssize_t n = ::write(m_hFile.load(), bytes, left);
        if (n < 0) {
            // Nothing was written in this round, so the same bytes are tried again.
            if (errno == EINTR) continue;
            throwSystemError(static_cast<unsigned>(errno));
        }
        // Without this, a write that takes nothing would keep the loop running forever.
        if (n == 0) throwSystemError(EIO);
        bytes += n;
        left -= static_cast<size_t>(n);
    }
}

int CDiskIOStream::write(const void* buffer, int count) {
    writeFully(buffer, count);
    // writeFully throws unless all bytes were written, so a partial count is not reported.
    return count;
}

void CDiskIOStream::flush() {
    CMutexLock lock(m_pMutex);
    checkOpen();
    // EINVAL and EROFS say that the target cannot be synced, as with /dev/null, not that data was
    // lost.
    if (::fsync(m_hFile.load()) != 0 && errno != EINVAL && errno != EROFS) {
        throwSystemError(static_cast<unsigned>(errno));
    }
}

P<IStreamMarker> CDiskIOStream::mark() { return makeObject<CMarker>(getPosition()); }

void CDiskIOStream::reset(IStreamMarker* marker) {
    if (!marker) throwInvalidArgument();
    // Asks for the interface, not for CMarker, so another class that implements IMarker works too.
    IMarker* diskMarker = tryCast<IMarker>(marker);
    if (!diskMarker) throw CCastError(marker, typeid(IMarker));
    seek(diskMarker->getPosition());
}

// The system refuses a resulting position below zero and leaves the offset where it was.
void CDiskIOStream::seekTo(int64_t offset, int whence) {
    CMutexLock lock(m_pMutex);
    checkOpen();
    if (::lseek(m_hFile.load(), static_cast<off_t>(offset), whence) < 0) {
        throwSystemError(static_cast<unsigned>(errno));
    }
}

void CDiskIOStream::seek(int64_t position) { seekTo(position, SEEK_SET); }
void CDiskIOStream::seekFromEnd(int64_t offset) { seekTo(offset, SEEK_END); }
void CDiskIOStream::seekRelative(int64_t offset) { seekTo(offset, SEEK_CUR); }

// Mode 1 never creates, so a missing file throws.
CDiskInStream::CDiskInStream(const IURI* uri, int share)
    : m_stream(uri, share, 1, CDiskIOStream::kAccessRead, false) {}

CDiskOutStream::CDiskOutStream(const IURI* uri, int share, int openMode, bool deleteOnClose)
    : m_stream(uri, share, openMode, CDiskIOStream::kAccessWrite, deleteOnClose) {}

}  // namespace peru::win32
