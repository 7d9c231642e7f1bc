// A file written next to its target ("<target>.part") and renamed into place once whole, so
// that nobody sees half a file under the target's name. Unless committed, the part goes.
#pragma once

#include <cstdio>
#include <string>

namespace plexo::ffmpeg {

class AsideFile {
public:
    explicit AsideFile(std::string target) : m_target(std::move(target)), m_part(m_target + ".part") {}
    ~AsideFile() { discard(); }
    AsideFile(const AsideFile&) = delete;
    AsideFile& operator=(const AsideFile&) = delete;

    const std::string& target() const { return m_target; }
    const std::string& part() const { return m_part; }

    // The part was made by other means (FFmpeg's own I/O); it is now ours to commit or remove.
    void madeElsewhere() { m_made = true; }
    // Appends to the part file, opening it on first use. Throws Failure (OPENFILE, WRITE).
    void write(const void* bytes, size_t size);
    // Puts the part in place (closing what write opened); a failure removes the part.
    void commit();
    // Closes and removes the part; harmless when there is none.
    void discard();

private:
    std::string m_target, m_part;
    FILE* m_file = nullptr;
    bool m_made = false, m_committed = false;
};

} // namespace plexo::ffmpeg
