/*
 * Reads a file through a C FILE handle and turns failed C calls into CStreamError with the path
 * and the errno. open() has to come before a read; it takes the length by seeking to the end and
 * back, and getProgress() divides the current position by that length. The handle belongs to the
 * object, and close() or the destructor gives it back.
 */
#include "dvd/FileInStream.h"

#include <cerrno>
#include <sys/types.h>

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit");

#include "base/string/String.h"
#include "dvd/Error.h"

namespace dms {

std::string pathToUTF8(const std::u16string& path) {
    return peru::toStdString(peru::String(path.c_str(), static_cast<int32_t>(path.size())));
}

CFileInStream::CFileInStream(std::u16string path) : m_path(std::move(path)) {}

CFileInStream::~CFileInStream() {
    if (m_file) std::fclose(m_file);
}

void CFileInStream::open() {
    if (m_file) close();
    FILE* f = std::fopen(pathToUTF8(m_path).c_str(), "rb");
    if (!f) throw CStreamError(3, u"Error opening file", m_path, errno);
    if (fseeko(f, 0, SEEK_END) != 0) {
        // Saved before fclose, which may set errno itself.
        int e = errno;
        std::fclose(f);
        throw CStreamError(7, u"Error seeking file", m_path, e);
    }
    off_t length = ftello(f);
    if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        int e = errno;
        std::fclose(f);
        throw CStreamError(7, u"Error seeking file", m_path, e);
    }
    // Members are set once the steps above have succeeded, so a failed open leaves no handle
    // behind.
    m_file = f;
    m_length = length;
    m_isOpen = true;
}

void CFileInStream::close() {
    m_isOpen = false;
    if (!m_file) return;
    FILE* f = m_file;
    m_file = nullptr;  // the handle is gone whatever fclose answers
    if (std::fclose(f) != 0) throw CStreamError(4, u"Error closing file", m_path, errno);
}

int32_t CFileInStream::read(void* data, int32_t count) {
    if (count <= 0) return 0;
    if (!m_file) throw CStreamError(5, u"Error reading file", m_path, EBADF);
    size_t got = std::fread(data, 1, static_cast<size_t>(count), m_file);
    // A short count is an error if ferror says so; otherwise it is the end of the file and goes
    // back to the caller.
    if (got < static_cast<size_t>(count) && std::ferror(m_file))
        throw CStreamError(5, u"Error reading file", m_path, errno);
    return static_cast<int32_t>(got);
}

int32_t CFileInStream::readFully(void* data, int32_t count) {
    int32_t got = static_cast<IInStream*>(this)->read(data, count);
    // A negative count also ends here, since read() answers 0 for it.
    if (got != count) throw CStreamError(1, u"Error reading file", m_path, 0);
    return count;
}

double CFileInStream::getProgress() {
    if (!m_file || m_length <= 0) return 0.0;
    off_t pos = ftello(m_file);
    if (pos < 0) return 0.0;
    return static_cast<double>(pos) / static_cast<double>(m_length);
}

}  // namespace dms
