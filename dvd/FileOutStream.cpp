/*
 * Creates or truncates a file in the constructor and writes to it through a C FILE handle until
 * close(). Failed calls become CStreamError with the path. After close() the handle is null, so
 * seek() and tell() throw, while a second close() does nothing.
 */
#include "dvd/FileOutStream.h"

#include <cerrno>

#include "dvd/Error.h"
#include "dvd/FileInStream.h"

namespace dms {

CFileOutStream::CFileOutStream(std::u16string path) : m_path(std::move(path)) {
    m_file = std::fopen(pathToUTF8(m_path).c_str(), "wb");
    if (!m_file) throw CStreamError(3, u"Error opening file", m_path, errno);
}

CFileOutStream::~CFileOutStream() {
    try {
        close();
    } catch (const CError&) {
        // Owners that care about the last flush call close themselves.
    }
}

int64_t CFileOutStream::tell() {
    off_t pos = m_file ? ftello(m_file) : -1;
    // Without a handle no C call has set errno, so EBADF is given instead.
    if (pos < 0) throw CStreamError(7, u"Error seeking in file", m_path, m_file ? errno : EBADF);
    return pos;
}

void CFileOutStream::seek(int64_t position) {
    if (!m_file || fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0)
        throw CStreamError(7, u"Error seeking in file", m_path, m_file ? errno : EBADF);
}

int32_t CFileOutStream::write(const void* data, int32_t count) {
    if (count <= 0) return 0;
    if (!m_file) throw CStreamError(6, u"Error writing to file", m_path, EBADF);
    if (std::fwrite(data, 1, static_cast<size_t>(count), m_file) != static_cast<size_t>(count))
        throw CStreamError(6, u"Error writing to file", m_path, errno);
    return count;
}

void CFileOutStream::close() {
    if (!m_file) return;
    FILE* f = m_file;
    // Cleared before the result is checked, so the destructor does not close the same handle again
    // after an error.
    m_file = nullptr;
    if (std::fclose(f) != 0) throw CStreamError(4, u"Error closing file", m_path, errno);
}

}  // namespace dms
