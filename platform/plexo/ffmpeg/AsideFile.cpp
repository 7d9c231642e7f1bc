// Files written aside and renamed into place.
#include "AsideFile.h"

#include <cerrno>
#include <cstring>

#include "MediaNode.h"

namespace plexo::ffmpeg {

// Two fields steer the three methods: m_file says whether the part is open, m_made whether there
// is a part to rename or remove. Writing sets both, and commit and discard leave both cleared.
void AsideFile::write(const void* bytes, size_t size) {
    if (!m_file) {
        m_file = std::fopen(m_part.c_str(), "wb");
        if (!m_file)
            fail(PLEXO_ERROR_OPENFILE, "cannot write \"" + m_target + "\": " + std::strerror(errno));
        m_made = true;
    }
    if (size && std::fwrite(bytes, 1, size, m_file) != size)
        fail(PLEXO_ERROR_WRITE, "cannot write to \"" + m_target + "\": " + std::strerror(errno));
}

void AsideFile::commit() {
    bool ok = m_made;
    if (m_file) {
        // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed
        // write and stops the rename.
        ok = std::fclose(m_file) == 0;
        m_file = nullptr;
    }
    if (!ok || std::rename(m_part.c_str(), m_target.c_str()) != 0) {
        discard();
        fail(PLEXO_ERROR_WRITE, "cannot finish \"" + m_target + "\"");
    }
    m_committed = true;
    m_made = false;
}

void AsideFile::discard() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (m_made && !m_committed)
        std::remove(m_part.c_str());
    m_made = false;
}

} // namespace plexo::ffmpeg
